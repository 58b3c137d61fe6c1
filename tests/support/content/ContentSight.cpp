// The sight blocks of the map forge.
#include "support/content/ContentSight.h"

#include "support/content/ContentMap.h"

#include <bit>
#include <cstring>

namespace {
// Builds sight blocks and the 16-byte records of models. AddVolumeSet and AddNode append to the
// shapes and tree buffers and return byte offsets, which the caller stores in objects and child
// references; ContentSightBloated then copies both buffers unchanged into their sub-chunks. Values
// are written low byte first.
void SightPut(ContentBytes* b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b->push_back(uint8_t(v >> (8 * k)));
}
void SightPutF(ContentBytes* b, float f) { SightPut(b, std::bit_cast<uint32_t>(f)); }
// Overwrites four bytes that must already exist; it never grows the buffer.
void SightPatch(ContentBytes* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = uint8_t(v >> (8 * k));
}
}  // namespace

uint32_t ContentSight::AddVolumeSet(const std::vector<ContentSightVolume>& volumes) {
  const uint32_t at = uint32_t(shapes.size());
  SightPut(&shapes, uint32_t(volumes.size()));
  // Reserves one offset per volume, filled in below once each volume's start is known.
  for (size_t v = 0; v < volumes.size(); ++v) SightPut(&shapes, 0);
  for (size_t v = 0; v < volumes.size(); ++v) {
    // Offsets count from the start of shapes, not of this set. In empty shapes a single volume
    // starts at 8; with six planes it takes 8 + 6 x 16 = 104 bytes, so the next set starts at 112.
    SightPatch(&shapes, at + 4 + 4 * v, uint32_t(shapes.size()));
    SightPut(&shapes, volumes[v].flags);
    SightPut(&shapes, uint32_t(volumes[v].planes.size()));
    for (const ContentSightPlane& p : volumes[v].planes)
      for (float f : p) SightPutF(&shapes, f);
  }
  return at;
}

uint32_t ContentSight::AddNode(float split, const std::vector<uint32_t>& objectIndices, uint32_t low, uint32_t high) {
  const uint32_t at = uint32_t(tree.size());
  // The children come first because SetChildren patches them at node and node + 4. A node takes 16
  // bytes plus 4 per object index.
  SightPut(&tree, low);
  SightPut(&tree, high);
  SightPutF(&tree, split);
  SightPut(&tree, uint32_t(objectIndices.size()));
  for (uint32_t i : objectIndices) SightPut(&tree, i);
  return at;
}

// Lets a parent be added before its children: add it, add them, then patch in their offsets. The
// node must be an offset that AddNode returned.
void ContentSight::SetChildren(uint32_t node, uint32_t low, uint32_t high) {
  SightPatch(&tree, node, low);
  SightPatch(&tree, node + 4, high);
}

ContentBytes ContentSightBloated(const ContentSight& s) {
  ContentBytes out;
  SightPut(&out, s.magic);
  SightPut(&out, s.version);
  ContentMapBlock block(MapDataForm::Bloated);
  if (s.treeChunk) block.Sub(0, s.tree);
  if (s.objectChunk) {
    ContentBytes records;
    for (const ContentSightObject& o : s.objects) {
      SightPut(&records, o.volumeSet);
      for (const auto& row : o.rows)
        for (float f : row) SightPutF(&records, f);
      // A key of -1 is stored as 0xFFFFFFFF. Each record takes 4 + 48 + 4 = 56 bytes.
      SightPut(&records, uint32_t(o.key));
    }
    records.insert(records.end(), s.objectTail.begin(), s.objectTail.end());
    block.Sub(1, records);
  }
  if (s.shapeChunk) block.Sub(2, s.shapes);
  ContentBytes body = block.Finish();
  // Finish closes the block: one without its end loses those five bytes.
  if (!s.end) body.resize(body.size() - 5);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

ContentBytes ContentSightStripped(uint32_t magic, uint32_t version, bool end) {
  ContentBytes out;
  SightPut(&out, magic);
  SightPut(&out, version);
  if (end) out.push_back(255);
  return out;
}

std::vector<ContentSightPlane> ContentSightBox(const std::array<float, 3>& h, const std::array<float, 3>& c) {
  // Each normal points outward. With h 10 and c 5 on x, the first pair gives x - 15 <= 0 and -x -
  // 5 <= 0, so x runs from -5 to 15.
  return {{1, 0, 0, -(c[0] + h[0])}, {-1, 0, 0, c[0] - h[0]}, {0, 1, 0, -(c[1] + h[1])},
          {0, -1, 0, c[1] - h[1]},   {0, 0, 1, -(c[2] + h[2])}, {0, 0, -1, c[2] - h[2]}};
}

std::array<uint8_t, 16> ContentModelCollisionPoint(uint8_t plane, uint8_t flags, uint8_t link, uint8_t otherPlane,
                                                   const std::array<float, 3>& p) {
  std::array<uint8_t, 16> r{plane, flags, link, otherPlane};
  // The position fills bytes 4 to 15 in the host's float layout.
  std::memcpy(r.data() + 4, p.data(), 12);
  return r;
}

std::array<uint8_t, 16> ContentModelSightPlane(const ContentSightPlane& p) {
  std::array<uint8_t, 16> r{};
  std::memcpy(r.data(), p.data(), 16);
  return r;
}

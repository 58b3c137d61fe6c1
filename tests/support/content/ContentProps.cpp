// The prop blocks of the map forge.
#include "support/content/ContentProps.h"

#include "support/content/ContentMap.h"

#include <bit>

namespace {
// Builds a map's prop block in either form by writing each sub-chunk's payload into a
// little-endian byte buffer, then handing it to a ContentMapBlock by id. Magic and version are
// written separately and joined in front of the finished block, so they lie outside the
// sub-chunks. Both forms share the key and slot sub-chunks; the props payload differs, and only
// the expanded form adds sub-chunks 1 to 3.
struct Out {
  ContentBytes b;
  void U8(uint32_t v) { b.push_back(uint8_t(v)); }
  void U16(uint32_t v) { U8(v), U8(v >> 8); }
  void U32(uint32_t v) { U16(v), U16(v >> 16); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void F32s(const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i) F32(v[i]);
  }
};

ContentBytes Header(const ContentProps& p) {
  Out o;
  o.U32(p.magic), o.U8(p.version);
  return o.b;
}

// The count goes out as 16 bits, so a list must stay below 65536 entries to be described
// correctly.
ContentBytes Pairs(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  Out o;
  o.U16(uint32_t(pairs.size()));
  for (const auto& [a, b] : pairs) o.U16(a), o.U16(b);
  return o.b;
}

// Called after the other sub-chunks, so ids 4 and 6 come last. A flag left on with an empty list
// still adds a payload with count 0.
void KeysAndSlots(const ContentProps& p, ContentMapBlock* block) {
  if (p.keysChunk) block->Sub(4, Pairs(p.keys));
  if (p.slotChunk) {
    // One byte stands before the count: slotZero 0 with the single pair (2, 5) gives 00 01 00 02
    // 00 05 00.
    ContentBytes payload{p.slotZero};
    const ContentBytes entries = Pairs(p.slots);
    payload.insert(payload.end(), entries.begin(), entries.end());
    block->Sub(6, payload);
  }
}

ContentBytes Joined(ContentBytes header, const ContentBytes& block) {
  header.insert(header.end(), block.begin(), block.end());
  return header;
}
}  // namespace

ContentBytes ContentPropsStripped(const ContentProps& p) {
  ContentMapBlock block(MapDataForm::Stripped);
  Out props;
  props.U16(uint32_t(p.props.size()));
  for (const ContentProp& r : p.props) {
    props.U16(r.nameIndex), props.F32s(r.position.data(), 3);
    props.U8(r.angles[0]), props.U8(r.angles[1]), props.U8(r.angles[2]), props.U8(r.scaleCode);
    props.U8(r.flags), props.U8(uint32_t(r.offsets.size()));
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored FE FF.
    for (const auto& d : r.offsets) props.U16(uint16_t(d[0])), props.U16(uint16_t(d[1]));
  }
  block.Sub(0, props.b);
  KeysAndSlots(p, &block);
  return Joined(Header(p), block.Finish());
}

ContentBytes ContentPropsBloated(const ContentProps& p) {
  ContentMapBlock block(MapDataForm::Bloated);
  Out props;
  props.U16(uint32_t(p.props.size()));
  for (const ContentProp& r : p.props) {
    props.U16(r.nameIndex), props.F32s(r.position.data(), 3);
    props.F32s(r.up.data(), 3), props.F32s(r.forward.data(), 3);
    props.F32(r.scale), props.F32(r.radius), props.U8(r.flags), props.U8(uint32_t(r.points.size()));
    for (const auto& q : r.points) props.F32s(q.data(), 2);
  }
  block.Sub(0, props.b);
  Out vertices, owners, edges;
  vertices.U32(uint32_t(p.vertices.size()));
  for (const ContentPropVertex& v : p.vertices)
    vertices.F32(v.x), vertices.F32(v.y), vertices.F32(v.z), vertices.U32(v.plane), vertices.U32(v.flags),
        vertices.U16(v.link), vertices.U16(v.otherPlane);
  owners.U32(uint32_t(p.planeOwners.size()));
  for (uint16_t owner : p.planeOwners) owners.U16(owner);
  edges.U32(uint32_t(p.edgePoints.size()));
  for (const auto& e : p.edgePoints) edges.F32s(e.data(), 2);
  block.Sub(1, vertices.b);
  block.Sub(2, owners.b);
  block.Sub(3, edges.b);
  KeysAndSlots(p, &block);
  return Joined(Header(p), block.Finish());
}

// The zeros are counted in the string's size: "a" and "b" give a 0 b 0 0, five units, and no names
// give one 0.
std::u16string ContentPropsNameList(const std::vector<std::u16string>& names) {
  std::u16string list;
  for (const std::u16string& name : names) list += name + u'\0';
  list += u'\0';
  return list;
}

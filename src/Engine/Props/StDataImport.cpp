// Reading the expanded sight block. Every offset, index and count a query
// will follow is checked here, once, so that the queries read only inside
// the data: tree nodes and their children inside the tree bytes (each node
// reached once, children after their parent, no deeper than the queries
// descend), object indices below the object count, and volume sets and
// volumes inside the shape bytes with at least one entry each.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Props/StInternal.h"
#include "Engine/Services/MsChunkApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

// Loads a sight block into a new StSightSet through one forward reader: header, tree, objects,
// shapes, end mark. The structural checks wait until all three arrays are in, because tree nodes
// refer to objects and objects refer to shapes. The key table and the growth factor are then
// derived from the checked objects, and the per-object stamps and states are sized last. The first
// failing step leaves its reason in `why`, and StImport destroys the partly filled set and returns
// null.
constexpr MapDataForm kStForm = MapDataForm::Bloated;

struct StImporter {
  StSightSet* set;
  ByteReader r;
  const char* why = nullptr;

  bool Fail(const char* reason) {
    why = reason;
    return false;
  }

  bool Header() {
    uint32_t magic = 0, version = 0;
    if (!r.U32(&magic) || magic != ST_MAGIC) return Fail("magic");
    if (!r.U32(&version) || version != ST_VERSION) return Fail("version");
    return true;
  }

  // The payload views the reader's own bytes, and `r` ends up past the chunk. A failure leaves
  // `why` unset, so each caller names the reason.
  bool Chunk(uint32_t id, ByteReader* payload) {
    uint32_t length = 0;
    if (!MsChunkRead(kStForm, &r, id, &length)) return false;
    const uint8_t* p = r.Take(length);
    if (!p) return false;
    *payload = ByteReader(p, length);
    return true;
  }

  bool Chunks() {
    StSightData& d = set->data;
    ByteReader c(nullptr, size_t(0));
    if (!Chunk(ST_CHUNK_TREE, &c)) return Fail("tree chunk missing");
    d.tree.Append(c.pos, uint32_t(c.Left()));
    if (!Chunk(ST_CHUNK_OBJECTS, &c)) return Fail("object chunk missing");
    if (c.Left() % ST_OBJECT_SIZE) return Fail("object chunk not whole records");
    const uint32_t count = uint32_t(c.Left() / ST_OBJECT_SIZE);
    d.objects.GrowToCount(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = c.Take(ST_OBJECT_SIZE);
      StObject& o = d.objects[i];
      o.volumeSet = ByteGetU32(p);
      // Row by row: k = 5 is read from byte 24 and lands in rows[1][1].
      for (int k = 0; k < 12; ++k) o.rows[k / 4][k % 4] = std::bit_cast<float>(ByteGetU32(p + 4 + 4 * k));
      o.key = int32_t(ByteGetU32(p + 52));
    }
    if (!Chunk(ST_CHUNK_SHAPES, &c)) return Fail("shape chunk missing");
    d.shapes.Append(c.pos, uint32_t(c.Left()));
    return true;
  }

  bool End() { return MsChunkRead(kStForm, &r, MS_CHUNK_END) ? true : Fail("end missing"); }

  bool CheckTree() {
    const Array<uint8_t>& tree = set->data.tree;
    const uint64_t size = tree.Count();
    if (!size) return true;
    const uint32_t objects = set->data.objects.Count();
    std::vector<bool> reached(size, false);
    struct Pending {
      uint32_t offset, depth;
    };
    // The root is offset 0 at depth 1. A child's bounds are tested when it is popped, not when it
    // is pushed.
    std::vector<Pending> todo{{0, 1}};
    while (!todo.empty()) {
      const Pending at = todo.back();
      todo.pop_back();
      if (at.depth > ST_MAX_DEPTH) return Fail("tree too deep");
      if (uint64_t(at.offset) + ST_NODE_SIZE > size) return Fail("node outside the tree");
      // The order test below still lets two links share a child, which could double the visits at
      // each level.
      if (reached[at.offset]) return Fail("node reached twice");
      reached[at.offset] = true;
      const uint8_t* node = tree.Data() + at.offset;
      const uint32_t n = StWordAt(node, 12);
      // The bounds test above keeps this subtraction from wrapping. In a 40-byte tree a node at 16
      // leaves 8 bytes: two indices pass, three fail.
      if (uint64_t(n) * 4 > size - at.offset - ST_NODE_SIZE) return Fail("node's objects outside the tree");
      for (uint32_t k = 0; k < n; ++k)
        if (StWordAt(node, ST_NODE_SIZE + 4 * k) >= objects) return Fail("object index out of range");
      for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t child = StWordAt(node, 4 * side);
        if (!child) continue;
        // Children follow their parent, so no walk can come back to a node.
        if (child <= at.offset) return Fail("child before its parent");
        todo.push_back({child, at.depth + 1});
      }
    }
    return true;
  }

  // A volume is a flags word, a plane count and 16 bytes for each plane. At offset 20 of 60 bytes,
  // 32 remain, enough for two planes.
  bool CheckVolume(uint32_t offset) {
    const uint64_t size = set->data.shapes.Count();
    if (uint64_t(offset) + 8 > size) return Fail("volume outside the shapes");
    const uint32_t planes = StWordAt(set->data.shapes.Data(), offset + 4);
    if (!planes) return Fail("volume without planes");
    if (uint64_t(planes) * 16 > size - offset - 8) return Fail("volume's planes outside the shapes");
    return true;
  }

  bool CheckShapes() {
    const StSightData& d = set->data;
    const uint64_t size = d.shapes.Count();
    std::unordered_set<uint32_t> checked;
    for (const StObject& o : d.objects) {
      // Objects may share a volume set; an offset seen before has already passed, since a failure
      // returns at once.
      if (!checked.insert(o.volumeSet).second) continue;
      if (uint64_t(o.volumeSet) + 4 > size) return Fail("volume set outside the shapes");
      const uint32_t n = StWordAt(d.shapes.Data(), o.volumeSet);
      if (!n) return Fail("volume set without volumes");
      if (uint64_t(n) * 4 > size - o.volumeSet - 4) return Fail("volume set's offsets outside the shapes");
      for (uint32_t k = 0; k < n; ++k)
        if (!CheckVolume(StWordAt(d.shapes.Data(), o.volumeSet + 4 + 4 * k))) return false;
    }
    return true;
  }

  // Counts first, then allocates the entries once, because the table is handed pointers into that
  // array. Key -1 means no key. Nine keyed objects give a table size of 16, three give the minimum
  // of 8.
  void Keys() {
    StSightData& d = set->data;
    uint32_t keyed = 0;
    for (const StObject& o : d.objects) keyed += o.key != -1;
    if (!keyed) return;
    d.keyEntries = std::make_unique<StKeyEntry[]>(keyed);
    d.keys.Resize(std::bit_ceil(std::max(keyed, 8u)));
    uint32_t at = 0;
    for (uint32_t i = 0; i < d.objects.Count(); ++i) {
      const int32_t key = d.objects[i].key;
      if (key == -1) continue;
      StKeyEntry* e = &d.keyEntries[at++];
      e->key = key;
      e->object = i;
      d.keys.Add(e, HashDword(uint32_t(key)));
    }
  }

  // The largest world extent along x or y that a unit of model space spans.
  void Growth() {
    // Object rows take world to model space, so the sums come from the inverse: a row of 2, 0, -1
    // gives 3. Queries multiply their radius by the result to widen the tree's splits, which lie
    // on x and y only.
    float growth = 0;
    for (const StObject& o : set->data.objects) {
      const float det = StDeterminant(o.rows);
      float inverse[3][4];
      // Without a usable inverse the margin becomes infinite, so a query with a radius descends
      // both sides of each split.
      if (det == 0 || !std::isfinite(det)) {
        growth = INFINITY;
        break;
      }
      StInvertRows(o.rows, det, inverse);
      for (int axis = 0; axis < 2; ++axis) {
        const float g = std::fabs(inverse[axis][0]) + std::fabs(inverse[axis][1]) + std::fabs(inverse[axis][2]);
        // A NaN takes the widest descent as well.
        growth = std::isnan(g) ? INFINITY : std::max(growth, g);
      }
    }
    set->data.growth = growth;
  }
};

}  // namespace

// Divides the cofactors by `det`, then carries the translation through the result. A uniform scale
// of 2 with an x offset of 6 has det 8 and gives 0.5 and -3. `out` must not overlap `r`, whose
// fourth column is still read after the first output row is written.
void StInvertRows(const float r[3][4], float det, float out[3][4]) {
  const float a = r[0][0], b = r[0][1], c = r[0][2], d = r[1][0], e = r[1][1], f = r[1][2], g = r[2][0],
              h = r[2][1], i = r[2][2];
  const float m[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                         {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                         {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
  for (int row = 0; row < 3; ++row) {
    for (int k = 0; k < 3; ++k) out[row][k] = m[row][k];
    out[row][3] = -(m[row][0] * r[0][3] + m[row][1] * r[1][3] + m[row][2] * r[2][3]);
  }
}

StSightSet* StCreate(const uint32_t extra[4], const MapRect& bounds) {
  StSightSet* set = new StSightSet;
  if (extra) std::memcpy(set->data.extra, extra, sizeof set->data.extra);
  set->data.bounds = bounds;
  return set;
}

StSightSet* StImport(const uint32_t extra[4], const MapRect& bounds, uint32_t size, const void* data) {
  EDASSERTMSG(!size || data, "StImport: a size without data");
  StSightSet* set = StCreate(extra, bounds);
  StImporter im{set, ByteReader(data, data ? size : 0)};
  if (!(im.Header() && im.Chunks() && im.End() && im.CheckTree() && im.CheckShapes())) {
    LogMsg(2, "Sight data refused: %s", im.why);
    StDestroy(set);
    return nullptr;
  }
  im.Keys();
  im.Growth();
  const uint32_t count = set->data.objects.Count();
  set->stamps.GrowToCount(count);
  set->states.GrowToCount(count);
  // Stamp 0 matches no query, since the counter is raised before use and restarts at 1. State 0
  // leaves volumes that require state 1 or 2 disabled.
  for (uint32_t i = 0; i < count; ++i) set->stamps[i] = set->states[i] = 0;
  return set;
}

void StDestroy(StSightSet* set) { delete set; }

// The hash must match the one in Keys. An unknown key, or -1, changes nothing.
void StSetObjectState(StSightSet* set, uint32_t key, uint32_t state) {
  EDASSERTMSG(set, "StSetObjectState: no set");
  const int32_t k = int32_t(key);
  StKeyEntry* e = set->data.keys.Find(HashDword(key), [k](const StKeyEntry& x) { return x.key == k; });
  if (e) set->states[e->object] = state;
}

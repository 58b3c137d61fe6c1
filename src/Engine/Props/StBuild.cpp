// Building the expanded sight block during a map's expansion: the placed
// objects of the props and the solid groundcover, each model's sight
// volumes read once, an x, y box per object from its volumes' corners, a
// k-d tree over the map's bounds, and three walks of the tree that write
// the shapes, the objects and the nodes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Props/StInternal.h"
#include "Engine/Services/MsChunkApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns the placements of props and groundcover into the tree, object and shape chunks of the
// sight block. StBloat passes each placement to StbBuild::Add, which reads a model on first use
// and boxes its corners in world x and y, and then inserts the accepted objects into a k-d tree by
// index. The order of writing is fixed: WriteShapes gives each model its offset, WriteObjects
// stores those offsets and numbers the objects, and WriteTree stores the numbers. Stored offsets
// count from the start of their own chunk's bytes.
constexpr uint32_t kStbListedBeforeSplit = 5;
// Below this, the three normals lie almost in one plane, and their crossing point is missing or
// too inexact to use.
constexpr float kStbCornerDeterminant = 0.01f;
// Rounding can put a true corner slightly outside one of its own planes, so this much is forgiven.
constexpr float kStbCornerTolerance = 0.01f;
// For a turn with a uniform scale the determinant is the scale cubed: 0.01 gives 1e-6 and passes,
// 0.002 gives 8e-9 and is refused.
constexpr float kStbInvertible = 1e-8f;
// Corners come from every triple of planes; a volume with more planes than
// any model needs would cost the build cubic time.
constexpr uint32_t kStbMostPlanes = 64;
// Marks something not written yet; 0 cannot serve, being the offset or index of the first item.
constexpr uint32_t kStbNoOffset = ~0u;

// A model's volumes, read once and shared by its placements. The planes of all volumes lie end to
// end, and `counts` tells where each volume stops. `usable` stays false when anything in the read
// fails, which leaves out every placement of the model.
struct StbModel {
  HashLink link;
  std::u16string name;
  std::vector<uint32_t> flags;   // per volume
  std::vector<uint32_t> counts;  // per volume, its planes
  std::vector<StPlane> planes;
  std::vector<Vec3> corners;  // of every volume
  bool usable = false;
  uint32_t setOffset = kStbNoOffset;
};

struct StbObject {
  StbModel* model;
  float rows[3][4];  // model to world
  int32_t key;
  float box[4];  // x0, y0, x1, y1
  // The record number given by WriteObjects in walk order, which can differ from the position in
  // `objects`.
  uint32_t index = kStbNoOffset;
};

// A node has both children or neither. It can list objects of its own as well as having children,
// because objects large for its area stay with it.
struct StbNode {
  float box[4];
  uint32_t axis;
  float split;
  std::unique_ptr<StbNode> child[2];  // low, high
  std::vector<uint32_t> objects;
  uint32_t offset = kStbNoOffset;

  StbNode(const float b[4], uint32_t a) : axis(a) {
    std::copy(b, b + 4, box);
    // Axis 0 takes elements 0 and 2, axis 1 takes 1 and 3: a box {0, 0, 100, 60} on axis 1 splits
    // at 30.
    split = (box[axis] + box[axis + 2]) * 0.5f;
  }
  float Area() const { return (box[2] - box[0]) * (box[3] - box[1]); }
};

Vec3 StbCross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float StbDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

bool StVolumeCorners(const StPlane* p, uint32_t m, std::vector<Vec3>* out) {
  // At the limit of 64 planes there are 41664 triples, each tested against up to 64 planes.
  if (m > kStbMostPlanes) return false;
  const size_t before = out->size();
  for (uint32_t i = 0; i < m; ++i) {
    const Vec3 ni{p[i].a, p[i].b, p[i].c};
    for (uint32_t j = i + 1; j < m; ++j) {
      const Vec3 nj{p[j].a, p[j].b, p[j].c};
      for (uint32_t k = j + 1; k < m; ++k) {
        const Vec3 nk{p[k].a, p[k].b, p[k].c};
        const Vec3 jk = StbCross(nj, nk), ki = StbCross(nk, ni), ij = StbCross(ni, nj);
        const float det = StbDot(ni, jk);
        // Written as a negated comparison so that a determinant that is not a number is skipped
        // too.
        if (!(std::fabs(det) >= kStbCornerDeterminant)) continue;
        // Cramer's rule for the point on all three planes: (1, 0, 0, -2), (0, 1, 0, -3) and (0, 0,
        // 1, -4) have determinant 1 and meet at (2, 3, 4).
        const Vec3 x{-(p[i].d * jk.x + p[j].d * ki.x + p[k].d * ij.x) / det,
                     -(p[i].d * jk.y + p[j].d * ki.y + p[k].d * ij.y) / det,
                     -(p[i].d * jk.z + p[j].d * ki.z + p[k].d * ij.z) / det};
        bool inside = true;
        // A crossing beyond any other plane is not a corner of the volume. Where more than three
        // planes meet, the same corner can be added several times, which does not change a box
        // built from it.
        for (uint32_t q = 0; q < m && inside; ++q)
          inside = p[q].a * x.x + p[q].b * x.y + p[q].c * x.z + p[q].d <= kStbCornerTolerance;
        if (inside) out->push_back(x);
      }
    }
  }
  // `out` may already hold the corners of earlier volumes, so only growth counts as success.
  return out->size() > before;
}

namespace {

void StbPutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}
void StbPutF32(Array<uint8_t>* out, float f) { StbPutU32(out, std::bit_cast<uint32_t>(f)); }
// Overwrites four bytes that were already appended. The address is taken anew each time because
// appending can move the buffer.
void StbPatchU32(Array<uint8_t>* out, uint32_t at, uint32_t v) {
  uint8_t* p = out->Data() + at;
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

struct StbBuild {
  std::vector<std::unique_ptr<StbModel>> owned;  // outlives the table that links them
  Hash<StbModel> models{HASH_LINK_OFFSET(StbModel, link)};
  std::vector<StbObject> objects;
  Array<uint8_t> tree{1024}, records{1024}, shapes{1024};
  uint32_t leftOut = 0;

  StbModel* Model(const wchar* name) {
    const uint32_t hash = StrHashIW(name);
    if (StbModel* m = models.Find(hash, [name](const StbModel& x) { return StrCmpIW(x.name.c_str(), name) == 0; }))
      return m;
    owned.push_back(std::make_unique<StbModel>());
    StbModel* m = owned.back().get();
    m->name = name;
    // Added before the read, so a model that fails stays in the table as unusable and is not
    // loaded or logged again for its next placement.
    models.Add(m, hash);
    Read(m);
    return m;
  }

  static void Read(StbModel* m) {
    HFile file = ModelLoadCollision(m->name.c_str(), nullptr);
    if (!file) return;
    Array<uint32_t> flags{8}, counts{8};
    Array<ModelStreamRecord> planes{32};
    MdlGetSightVolumes(file, &flags, &counts, &planes);
    HandleClose(file);
    // The sum is 64-bit so that large counts cannot wrap round to the real number of planes.
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    if (flags.Count() != counts.Count() || total != planes.Count()) {
      LogMsg(2, "Sight: a model's volume flags and plane counts disagree; it has no sight volumes");
      return;
    }
    if (!flags.Count()) return;
    for (const ModelStreamRecord& r : planes)
      m->planes.push_back({std::bit_cast<float>(r.words[0]), std::bit_cast<float>(r.words[1]),
                           std::bit_cast<float>(r.words[2]), std::bit_cast<float>(r.words[3])});
    uint32_t at = 0;
    for (uint32_t v = 0; v < flags.Count(); ++v) {
      m->flags.push_back(flags[v] & ST_VOLUME_KEPT);
      m->counts.push_back(counts[v]);
      // One volume without corners rejects the whole model, because its box could not be trusted
      // to cover that volume.
      if (!StVolumeCorners(m->planes.data() + at, counts[v], &m->corners)) {
        LogMsg(2, "Sight: a model's sight volume has no corners; its placements are left out");
        return;
      }
      at += counts[v];
    }
    m->usable = true;
  }

  void Add(const wchar* name, const Vec3& position, const Vec3& forward, const Vec3& up, float scale, int32_t key) {
    StbModel* m = Model(name);
    if (!m->usable) return;
    // The box starts inside out, so the first corner sets all four sides.
    StbObject o{m, {}, key, {INFINITY, INFINITY, -INFINITY, -INFINITY}};
    const float p[3] = {position.x, position.y, position.z}, f[3] = {forward.x, forward.y, forward.z},
                u[3] = {up.x, up.y, up.z};
    MathBasisFromVectors(p, f, u, scale, o.rows);
    // Rows that cannot be inverted would give the queries wrong volumes.
    if (!(StDeterminant(o.rows) > kStbInvertible)) {
      ++leftOut;
      return;
    }
    // Only x and y are worked out, as the tree does not divide by height.
    for (const Vec3& c : m->corners) {
      const float x = o.rows[0][0] * c.x + o.rows[0][1] * c.y + o.rows[0][2] * c.z + o.rows[0][3];
      const float y = o.rows[1][0] * c.x + o.rows[1][1] * c.y + o.rows[1][2] * c.z + o.rows[1][3];
      o.box[0] = std::min(o.box[0], x), o.box[1] = std::min(o.box[1], y);
      o.box[2] = std::max(o.box[2], x), o.box[3] = std::max(o.box[3], y);
    }
    // A placement off every number (from a damaged map) has no place in the tree.
    for (float b : o.box)
      if (!std::isfinite(b)) {
        ++leftOut;
        return;
      }
    objects.push_back(o);
  }

  // ---- The build tree

  void MoveDown(StbNode* n, uint32_t o, uint32_t depth) {
    const float* b = objects[o].box;
    const float lo = b[n->axis], hi = b[n->axis + 2];
    // A box that only touches the split goes to one side. With a split at 50, 50 to 70 goes high,
    // 30 to 50 goes low and 40 to 60 goes to both; a box with no width exactly at 50 goes high.
    if (lo >= n->split) {
      Insert(n->child[1].get(), o, depth + 1);
    } else if (hi <= n->split) {
      Insert(n->child[0].get(), o, depth + 1);
    } else {
      Insert(n->child[0].get(), o, depth + 1);
      Insert(n->child[1].get(), o, depth + 1);
    }
  }

  void Insert(StbNode* n, uint32_t o, uint32_t depth) {
    const float* b = objects[o].box;
    EDASSERTMSG(b[0] <= b[2] && b[1] <= b[3], "sight build: an inverted object box");
    EDASSERTMSG(n->box[0] <= n->box[2] && n->box[1] <= n->box[3], "sight build: an inverted node box");
    const float area = (b[2] - b[0]) * (b[3] - b[1]);
    // A node takes five objects before it divides; a sixth that is small enough makes the
    // children.
    const bool split = n->child[0] || n->objects.size() >= kStbListedBeforeSplit;
    // An object stays here if it covers more than a quarter of the node: in a node of 100 by 100,
    // anything above 2500. The depth limit ends the descent for small objects piled up in one
    // place, which no split would separate.
    if (!split || !(area <= n->Area() / 4) || depth >= ST_BUILD_DEPTH) {
      n->objects.push_back(o);
      return;
    }
    if (!n->child[0]) {
      float low[4], high[4];
      std::copy(n->box, n->box + 4, low);
      std::copy(n->box, n->box + 4, high);
      low[n->axis + 2] = n->split;
      high[n->axis] = n->split;
      n->child[0] = std::make_unique<StbNode>(low, n->axis ^ 1);
      n->child[1] = std::make_unique<StbNode>(high, n->axis ^ 1);
      std::vector<uint32_t> listed;
      // The list is emptied and all of it moves down, whatever the size of the objects; the size
      // test is made again in each child. Larger objects arriving later can still be listed here.
      listed.swap(n->objects);
      for (uint32_t k : listed) MoveDown(n, k, depth);
    }
    MoveDown(n, o, depth);
  }

  // ---- The three walks: a node before its children, the high child first

  template <typename Visit>
  static void Walk(StbNode* n, Visit&& visit) {
    visit(n);
    for (int side : {1, 0})
      if (n->child[side]) Walk(n->child[side].get(), visit);
  }

  void WriteShapes(StbNode* root) {
    Walk(root, [this](StbNode* n) {
      for (uint32_t o : n->objects) {
        StbModel* m = objects[o].model;
        // Placements share their model's volume set, so it is written only when the first of them
        // is met.
        if (m->setOffset != kStbNoOffset) continue;
        m->setOffset = shapes.Count();
        const uint32_t volumes = uint32_t(m->flags.size());
        // A set is its volume count, one offset per volume, then the volumes. The offsets are
        // filled in as each volume is reached: for a set at 0 with two volumes, the first starts
        // at 12, and if it has 6 planes (8 + 96 bytes) the second starts at 116.
        StbPutU32(&shapes, volumes);
        for (uint32_t v = 0; v < volumes; ++v) StbPutU32(&shapes, 0);
        uint32_t at = 0;
        for (uint32_t v = 0; v < volumes; ++v) {
          StbPatchU32(&shapes, m->setOffset + 4 + 4 * v, shapes.Count());
          StbPutU32(&shapes, m->flags[v]);
          StbPutU32(&shapes, m->counts[v]);
          for (uint32_t k = 0; k < m->counts[v]; ++k) {
            const StPlane& p = m->planes[at + k];
            StbPutF32(&shapes, p.a), StbPutF32(&shapes, p.b), StbPutF32(&shapes, p.c), StbPutF32(&shapes, p.d);
          }
          at += m->counts[v];
        }
      }
    });
  }

  void WriteObjects(StbNode* root) {
    Walk(root, [this](StbNode* n) {
      for (uint32_t o : n->objects) {
        StbObject& obj = objects[o];
        // An object that straddles a split is listed in several nodes but gets one record, and all
        // of them refer to its number.
        if (obj.index != kStbNoOffset) continue;
        EDASSERTMSG(records.Count() % ST_OBJECT_SIZE == 0, "sight build: object records out of step");
        obj.index = records.Count() / ST_OBJECT_SIZE;
        EDASSERTMSG(obj.model->setOffset != kStbNoOffset, "sight build: an object without its volume set");
        StbPutU32(&records, obj.model->setOffset);
        float inverse[3][4];
        // The build holds model-to-world rows, but the record needs the opposite direction. Add
        // refused determinants too small for this division.
        StInvertRows(obj.rows, StDeterminant(obj.rows), inverse);
        for (const auto& row : inverse)
          for (float v : row) StbPutF32(&records, v);
        StbPutU32(&records, uint32_t(obj.key));
      }
    });
  }

  void WriteTree(StbNode* root) {
    Walk(root, [this](StbNode* n) {
      EDASSERTMSG(n->offset == kStbNoOffset, "sight build: a node written twice");
      n->offset = tree.Count();
      // Both child offsets start as 0, meaning none. The root is written at 0 and is nobody's
      // child, so no real child has that offset.
      StbPutU32(&tree, 0);
      StbPutU32(&tree, 0);
      StbPutF32(&tree, n->split);
      StbPutU32(&tree, uint32_t(n->objects.size()));
      for (uint32_t o : n->objects) {
        EDASSERTMSG(objects[o].index != kStbNoOffset, "sight build: an object without an index");
        StbPutU32(&tree, objects[o].index);
      }
    });
    // Children are written after their parent, so their offsets are known only now. A node takes
    // 16 bytes and 4 per object: a root listing 2 objects has its high child at 24.
    Walk(root, [this](StbNode* n) {
      for (int side : {0, 1})
        if (n->child[side]) StbPatchU32(&tree, n->offset + 4 * side, n->child[side]->offset);
    });
  }
};

void StbChunk(uint32_t id, const Array<uint8_t>& bytes, Array<uint8_t>* out) {
  MsChunkWriteHeader(MapDataForm::Bloated, id, bytes.Count(), nullptr, out);
  out->Append(bytes.Data(), bytes.Count());
}

}  // namespace

bool StBloat(const MapBloatContext* context, uint32_t, uint32_t size, const void* data, const PrPropSet* props,
             ZnZoneSet* zones, MsProgress*, Array<uint8_t>* out) {
  EDASSERTMSG(context && out, "StBloat: no context or output");
  EDASSERTMSG(!size || data, "StBloat: a size without data");
  ByteReader r(data, data ? size : 0);
  uint32_t magic = 0, version = 0;
  if (!r.U32(&magic) || magic != ST_MAGIC || !r.U32(&version) || version != ST_VERSION) {
    LogMsg(2, "Sight: packed data of another magic or version refused");
    return false;
  }
  const MapRect& bounds = context->params.bounds;
  const float mapBox[4] = {bounds.x0, bounds.y0, bounds.x1, bounds.y1};
  for (float v : mapBox) {
    if (!std::isfinite(v)) {
      LogMsg(2, "Sight: the map's bounds are not numbers");
      return false;
    }
  }
  // Negated so that it passes only when both comparisons hold. Equal sides are allowed, giving a
  // map box without area.
  if (!(mapBox[0] <= mapBox[2] && mapBox[1] <= mapBox[3])) {
    LogMsg(2, "Sight: the map's bounds are inverted");
    return false;
  }

  StbBuild b;
  if (props) {
    Array<PrPropListEntry> list{64};
    PrGetPropList(props, &list);
    // Props with the class flag do not take part in sight.
    for (const PrPropListEntry& e : list)
      if (!(e.flags & PR_FLAG_CLASS)) b.Add(e.fileName, e.position, e.forward, e.up, e.scale, e.key);
  }
  if (zones) {
    Array<ZnPlacement> placements{64};
    ZnCollectPlacements(zones, 1, true, &placements);
    // Groundcover gets a fixed forward vector and the key -1, so its state cannot be switched by
    // key.
    for (const ZnPlacement& z : placements)
      b.Add(z.name, {z.position[0], z.position[1], z.position[2]}, {0, 1, 0}, {z.up[0], z.up[1], z.up[2]}, z.scale,
            -1);
  }
  if (b.leftOut) LogMsg(2, "Sight: %u placements left out (no inverse or no place on the map)", b.leftOut);

  // The root spans the map and splits on x first. An object beyond the bounds is not lost: the
  // descent compares it with the splits only, so it ends up in a node along the edge.
  StbNode root(mapBox, 0);
  for (uint32_t o = 0; o < b.objects.size(); ++o) b.Insert(&root, o, 0);
  b.WriteShapes(&root);
  b.WriteObjects(&root);
  b.WriteTree(&root);

  // Nothing has been appended to `out` before this check, so every refusal leaves the output as it
  // was.
  if (!MsChunkRead(MapDataForm::Stripped, &r, MS_CHUNK_END)) {
    LogMsg(2, "Sight: packed data without its end");
    return false;
  }
  StbPutU32(out, ST_MAGIC);
  StbPutU32(out, ST_VERSION);
  StbChunk(ST_CHUNK_TREE, b.tree, out);
  StbChunk(ST_CHUNK_OBJECTS, b.records, out);
  StbChunk(ST_CHUNK_SHAPES, b.shapes, out);
  MsChunkWriteHeader(MapDataForm::Bloated, MS_CHUNK_END, 0, nullptr, out);
  return true;
}

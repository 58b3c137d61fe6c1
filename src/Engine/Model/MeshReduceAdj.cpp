// Neighbours of a triangle list: raw (by vertex index) and welded (by groups
// of vertices whose positions lie within a tolerance), and the groups of
// coincident vertices that the simplifier moves together.
#include "Base/rtl/AssertApi.h"
#include "Engine/Model/MeshReduceInternal.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kNoBucket = INT32_MIN;
constexpr uint32_t kMeshReduceAdjNone = 0xFFFFFFFFu;

// Bucket of a vertex along x + y + z; kNoBucket for positions that are not
// finite or out of range, which weld with nothing.
int32_t WeldKey(const float p[3], float tolerance) {
  const double k = (double(p[0]) + double(p[1]) + double(p[2])) / (10.0 * double(tolerance));
  if (!(k > -2.0e9 && k < 2.0e9)) return kNoBucket;
  return int32_t(k);  // toward zero
}

void ReadPosition(const uint8_t* vertices, uint32_t stride, uint32_t v, float out[3]) {
  std::memcpy(out, vertices + size_t(v) * stride, 12);
}

uint32_t PowerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 8;
  while (p < n && p < 0x80000000u) p *= 2;
  return p;
}

// The weld groups, by index in the order they were started.
struct WeldGroups {
  Array<float> rep;         // 3 per group: the first member's position
  Array<int32_t> key;       // the first member's bucket
  Array<uint32_t> head;     // latest member; the rest through nextMember
  Array<uint32_t> count;
  Array<uint32_t> nextInCell;
};

// Cells of twice the tolerance (and a margin for rounding) on each axis: a
// representative within the tolerance of a point lies in one of the two
// cells nearest the point on each axis, so a lookup reads eight short chains
// instead of every group of a wide x + y + z bucket.
struct WeldCells {
  WeldCells(uint32_t n, float tolerance)
      : scale(1.0 / (2.02 * double(tolerance))), heads(Array<uint32_t>::Sized(PowerOfTwoAtLeast(n))) {
    mask = heads.Count() - 1;
    std::memset(heads.Data(), 0xFF, sizeof(uint32_t) * heads.Count());
  }
  // floor(f) clamped to +-4e18, for a finite f; the conversion toward zero
  // stepped down for negative fractions costs less than floor's library call.
  int64_t Cell(double f) const {
    if (f <= -4.0e18) return int64_t(-4e18);
    if (f >= 4.0e18) return int64_t(4e18);
    const int64_t t = int64_t(f);
    return double(t) > f ? t - 1 : t;
  }
  uint32_t Slot(int64_t x, int64_t y, int64_t z) const {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull + uint64_t(y) * 0xC2B2AE3D27D4EB4Full +
                 uint64_t(z) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return uint32_t(h) & mask;
  }
  double scale;
  Array<uint32_t> heads;
  uint32_t mask;
};

// Directed edges (from, to), both below 65,536, to the first triangle that
// used them: open addressing on one 32-bit key, at least a quarter of the
// table left empty. Sized once, no allocation per edge.
class DirectedMap {
 public:
  explicit DirectedMap(uint32_t capacity)
      : slots_(Array<Slot>::Sized(PowerOfTwoAtLeast(capacity + capacity / 3))),
        mask_(slots_.Count() - 1) {
    while ((1u << bits_) < slots_.Count()) ++bits_;
    Clear();
  }
  void Clear() { std::memset(slots_.Data(), 0xFF, sizeof(Slot) * slots_.Count()); }
  // Records the triangle unless the edge has one; answers whether it had.
  bool Add(uint32_t from, uint32_t to, int32_t triangle) {
    const uint32_t key = (from << 16) | to;
    for (uint32_t i = Start(key);; i = (i + 1) & mask_) {
      Slot& s = slots_.Data()[i];
      if (s.triangle < 0) {
        s.key = key;
        s.triangle = triangle;
        return false;
      }
      if (s.key == key) return true;
    }
  }
  int32_t Find(uint32_t from, uint32_t to) const {
    const uint32_t key = (from << 16) | to;
    for (uint32_t i = Start(key);; i = (i + 1) & mask_) {
      const Slot& s = slots_.Data()[i];
      if (s.triangle < 0) return -1;
      if (s.key == key) return s.triangle;
    }
  }

 private:
  struct Slot {
    uint32_t key;
    int32_t triangle;  // -1: empty
  };
  // The top bits of the product depend on every bit of the key.
  uint32_t Start(uint32_t key) const { return uint32_t(uint64_t(key * 0x9E3779B1u) << bits_ >> 32); }
  Array<Slot> slots_;
  uint32_t mask_;
  uint32_t bits_ = 0;
};

bool TriangleRepeats(const uint16_t* t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; }

}  // namespace

// Gives every vertex a weld group: a vertex joins the first group, probing its
// bucket - 1, its bucket, then + 1, whose representative lies within the
// tolerance (the earliest such group in the first bucket that has one), else
// starts one in its own bucket. A vertex within the tolerance of a
// representative lies in the same or an adjacent bucket, so whether it welds
// does not depend on the order of the vertices.
static uint32_t MeshReduceWeld(uint32_t stride, uint32_t vertexCount, const uint8_t* vertices, float tolerance,
                               WeldGroups* groups, uint32_t* groupOf, uint32_t* nextMember) {
  WeldCells cells(vertexCount, tolerance);
  const float tol2 = tolerance * tolerance;
  uint32_t used = 0;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    float p[3];
    ReadPosition(vertices, stride, v, p);
    const int32_t k = WeldKey(p, tolerance);
    uint32_t found = kMeshReduceAdjNone;
    int64_t foundKey = 0;
    if (k != kNoBucket) {
      int64_t lo[3], hi[3];
      for (int a = 0; a < 3; ++a) {
        const double f = double(p[a]) * cells.scale;
        lo[a] = cells.Cell(f - 0.5);
        hi[a] = cells.Cell(f + 0.5);
        if (hi[a] > lo[a] + 1) hi[a] = lo[a] + 1;
      }
      for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
          for (int64_t z = lo[2]; z <= hi[2]; ++z) {
            for (uint32_t g = cells.heads.Data()[cells.Slot(x, y, z)]; g != kMeshReduceAdjNone; g = groups->nextInCell.Data()[g]) {
              const int64_t gk = groups->key[g];
              if (gk < int64_t(k) - 1 || gk > int64_t(k) + 1) continue;
              if (found != kMeshReduceAdjNone && (gk > foundKey || (gk == foundKey && g > found))) continue;
              const float* rep = &groups->rep[g * 3];
              const float dx = rep[0] - p[0], dy = rep[1] - p[1], dz = rep[2] - p[2];
              if (!(dx * dx + dy * dy + dz * dz <= tol2)) continue;
              found = g;
              foundKey = gk;
            }
          }
        }
      }
    }
    if (found == kMeshReduceAdjNone) {
      found = used++;
      groups->key[found] = k;
      std::memcpy(&groups->rep[found * 3], p, sizeof p);
      groups->head[found] = v;
      groups->count[found] = 0;
      groups->nextInCell[found] = kMeshReduceAdjNone;
      // Kept out of the cells, a vertex that welds with nothing costs no probes.
      if (k != kNoBucket) {
        uint32_t& slot = cells.heads[cells.Slot(cells.Cell(double(p[0]) * cells.scale),
                                                cells.Cell(double(p[1]) * cells.scale),
                                                cells.Cell(double(p[2]) * cells.scale))];
        groups->nextInCell[found] = slot;
        slot = found;
      }
    } else {
      nextMember[v] = groups->head[found];
    }
    groups->head[found] = v;
    ++groups->count[found];
    groupOf[v] = found;
  }
  return used;
}

// Welded neighbours: the triangle recorded for the reverse welded edge.
static void MeshReduceAdjWelded(uint32_t indexCount, const uint16_t* indices, const uint32_t* groupOf,
                                const DirectedMap& welded, MeshAdjacencyInfo* out) {
  out->welded.GrowToCount(indexCount);
  for (uint32_t t = 0; t * 3 < indexCount; ++t) {
    const uint16_t* tri = indices + t * 3;
    const bool repeats = TriangleRepeats(tri);
    for (uint32_t c = 0; c < 3; ++c) {
      out->welded[t * 3 + c] = repeats ? -1 : welded.Find(groupOf[tri[(c + 1) % 3]], groupOf[tri[c]]);
    }
  }
}

// Raw neighbours: the triangle recorded for the reverse raw edge.
static void MeshReduceAdjRaw(uint32_t indexCount, const uint16_t* indices, const DirectedMap& raw,
                             MeshAdjacencyInfo* out) {
  out->raw.GrowToCount(indexCount);
  for (uint32_t t = 0; t * 3 < indexCount; ++t) {
    const uint16_t* tri = indices + t * 3;
    const bool repeats = TriangleRepeats(tri);
    for (uint32_t c = 0; c < 3; ++c) out->raw[t * 3 + c] = repeats ? -1 : raw.Find(tri[(c + 1) % 3], tri[c]);
  }
}

int MeshReduceAdjacency(uint32_t stride, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                        const uint16_t* indices, float tolerance, MeshAdjacencyInfo* out) {
  EDASSERT(stride >= 12 && indexCount % 3 == 0 && vertices && (indices || indexCount == 0) && out);
  EDASSERT(tolerance > 0);
  out->raw.SetCount(0);
  out->welded.SetCount(0);
  out->groups.SetCount(0);
  // Indices are 16-bit: vertices past that range are never used.
  const uint32_t n = vertexCount < 0x10000 ? vertexCount : 0x10000;
  for (uint32_t i = 0; i < indexCount; ++i) EDASSERTMSG(indices[i] < n, "index beyond the vertices");

  WeldGroups groups;
  groups.rep.GrowToCount(n * 3);
  groups.key.GrowToCount(n);
  groups.head.GrowToCount(n);
  groups.count.GrowToCount(n);
  groups.nextInCell.GrowToCount(n);
  Array<uint32_t> groupOf = Array<uint32_t>::Sized(n);
  Array<uint32_t> nextMember = Array<uint32_t>::Sized(n);
  const uint32_t groupCount = MeshReduceWeld(stride, n, static_cast<const uint8_t*>(vertices), tolerance, &groups,
                                             groupOf.Data(), nextMember.Data());

  // One table, welded edges first, then raw ones.
  int result = 0;
  DirectedMap edges(indexCount);
  for (uint32_t t = 0; t * 3 < indexCount; ++t) {
    const uint16_t* tri = indices + t * 3;
    if (TriangleRepeats(tri)) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      if (edges.Add(groupOf[tri[c]], groupOf[tri[(c + 1) % 3]], int32_t(t))) result = 1;
    }
  }
  MeshReduceAdjWelded(indexCount, indices, groupOf.Data(), edges, out);
  if (groupCount == n) {
    // Nothing welded: each vertex is its own group, numbered as the vertex
    // (groups start in vertex order), so the raw neighbours are the welded ones.
    out->raw.Append(out->welded.Data(), out->welded.Count());
  } else {
    edges.Clear();
    for (uint32_t t = 0; t * 3 < indexCount; ++t) {
      const uint16_t* tri = indices + t * 3;
      if (TriangleRepeats(tri)) continue;
      for (uint32_t c = 0; c < 3; ++c) edges.Add(tri[c], tri[(c + 1) % 3], int32_t(t));
    }
    MeshReduceAdjRaw(indexCount, indices, edges, out);
  }

  for (uint32_t g = 0; g < groupCount; ++g) {
    const uint32_t count = groups.count[g];
    // A record counts its members in 16 bits: a group of every one of 65,536
    // vertices has no record (its vertices then move alone).
    if (count < 2 || count > 0xFFFF) continue;
    out->groups.Add(uint16_t(count));
    for (uint32_t v = groups.head[g], i = 0; i < count; ++i, v = nextMember[v]) out->groups.Add(uint16_t(v));
  }
  return result;
}

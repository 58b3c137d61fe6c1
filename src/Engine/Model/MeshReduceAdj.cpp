// Neighbours of a triangle list: raw (by vertex index) and welded (by groups
// of vertices whose positions lie within a tolerance), and the groups of
// coincident vertices that the simplifier moves together.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Model/MeshReduceInternal.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

struct WeldGroup {
  HashLink link;
  int32_t key = 0;
  float rep[3] = {};
  uint32_t head = 0;   // first member; the rest through nextMember
  uint32_t count = 0;
};

struct DirectedEdge {
  HashLink link;
  uint32_t from = 0, to = 0;
  int32_t triangle = -1;
};

constexpr int32_t kNoBucket = INT32_MIN;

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

uint32_t EdgeKey(uint32_t a, uint32_t b) { return (a << 16) | b; }

DirectedEdge* FindDirected(const Hash<DirectedEdge>& h, uint32_t from, uint32_t to) {
  return h.Find(EdgeKey(from, to), [&](const DirectedEdge& e) { return e.from == from && e.to == to; });
}

}  // namespace

// Gives every vertex a weld group: a vertex joins the first group, probing its
// bucket - 1, its bucket, then + 1, whose representative lies within the
// tolerance, else starts one in its own bucket. A vertex within the tolerance
// of a representative lies in the same or an adjacent bucket, so whether it
// welds does not depend on the order of the vertices.
static uint32_t MeshReduceWeld(uint32_t stride, uint32_t vertexCount, const uint8_t* vertices, float tolerance,
                               MeshPinnedBlock<WeldGroup>* groups, uint32_t* groupOf, uint32_t* nextMember) {
  Hash<WeldGroup> hash(HASH_LINK_OFFSET(WeldGroup, link), vertexCount, vertexCount);
  const float tol2 = tolerance * tolerance;
  uint32_t used = 0;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    float p[3];
    ReadPosition(vertices, stride, v, p);
    const int32_t k = WeldKey(p, tolerance);
    WeldGroup* found = nullptr;
    for (int64_t probe = int64_t(k) - 1; k != kNoBucket && probe <= int64_t(k) + 1 && !found; ++probe) {
      if (probe < INT32_MIN || probe > INT32_MAX) continue;
      const int32_t key = int32_t(probe);
      found = hash.Find(uint32_t(key), [&](const WeldGroup& g) {
        if (g.key != key) return false;
        const float dx = g.rep[0] - p[0], dy = g.rep[1] - p[1], dz = g.rep[2] - p[2];
        return dx * dx + dy * dy + dz * dz <= tol2;
      });
    }
    if (!found) {
      found = &groups->items[used++];
      found->key = k;
      std::memcpy(found->rep, p, sizeof p);
      // Kept out of the table, a vertex that welds with nothing costs no probes.
      if (k != kNoBucket) hash.Add(found, uint32_t(k));
    } else {
      nextMember[v] = found->head;
    }
    found->head = v;
    ++found->count;
    groupOf[v] = uint32_t(found - groups->items);
  }
  return used;
}

static bool TriangleRepeats(const uint16_t* t) { return t[0] == t[1] || t[1] == t[2] || t[2] == t[0]; }

// Welded neighbours: the triangle recorded for the reverse welded edge.
static void MeshReduceAdjWelded(uint32_t indexCount, const uint16_t* indices, const uint32_t* groupOf,
                                const Hash<DirectedEdge>& welded, MeshAdjacencyInfo* out) {
  out->welded.GrowToCount(indexCount);
  for (uint32_t t = 0; t * 3 < indexCount; ++t) {
    const uint16_t* tri = indices + t * 3;
    for (uint32_t c = 0; c < 3; ++c) {
      const DirectedEdge* e =
          TriangleRepeats(tri) ? nullptr : FindDirected(welded, groupOf[tri[(c + 1) % 3]], groupOf[tri[c]]);
      out->welded[t * 3 + c] = e ? e->triangle : -1;
    }
  }
}

// Raw neighbours: the triangle recorded for the reverse raw edge.
static void MeshReduceAdjRaw(uint32_t indexCount, const uint16_t* indices, const Hash<DirectedEdge>& raw,
                             MeshAdjacencyInfo* out) {
  out->raw.GrowToCount(indexCount);
  for (uint32_t t = 0; t * 3 < indexCount; ++t) {
    const uint16_t* tri = indices + t * 3;
    for (uint32_t c = 0; c < 3; ++c) {
      const DirectedEdge* e = TriangleRepeats(tri) ? nullptr : FindDirected(raw, tri[(c + 1) % 3], tri[c]);
      out->raw[t * 3 + c] = e ? e->triangle : -1;
    }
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

  MeshPinnedBlock<WeldGroup> groups(n);
  Array<uint32_t> groupOf = Array<uint32_t>::Sized(n);
  Array<uint32_t> nextMember = Array<uint32_t>::Sized(n);
  const uint32_t groupCount =
      MeshReduceWeld(stride, n, static_cast<const uint8_t*>(vertices), tolerance, &groups, groupOf.Data(),
                     nextMember.Data());

  int result = 0;
  MeshPinnedBlock<DirectedEdge> weldedEdges(indexCount);
  MeshPinnedBlock<DirectedEdge> rawEdges(indexCount);
  Hash<DirectedEdge> welded(HASH_LINK_OFFSET(DirectedEdge, link), indexCount, indexCount);
  Hash<DirectedEdge> raw(HASH_LINK_OFFSET(DirectedEdge, link), indexCount, indexCount);
  uint32_t weldedUsed = 0, rawUsed = 0;
  for (uint32_t t = 0; t * 3 < indexCount; ++t) {
    const uint16_t* tri = indices + t * 3;
    if (TriangleRepeats(tri)) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t a = tri[c], b = tri[(c + 1) % 3];
      const uint32_t ga = groupOf[a], gb = groupOf[b];
      if (FindDirected(welded, ga, gb)) {
        result = 1;
      } else {
        DirectedEdge* e = &weldedEdges.items[weldedUsed++];
        e->from = ga;
        e->to = gb;
        e->triangle = int32_t(t);
        welded.Add(e, EdgeKey(ga, gb));
      }
      if (!FindDirected(raw, a, b)) {
        DirectedEdge* e = &rawEdges.items[rawUsed++];
        e->from = a;
        e->to = b;
        e->triangle = int32_t(t);
        raw.Add(e, EdgeKey(a, b));
      }
    }
  }
  MeshReduceAdjWelded(indexCount, indices, groupOf.Data(), welded, out);
  MeshReduceAdjRaw(indexCount, indices, raw, out);

  for (uint32_t g = 0; g < groupCount; ++g) {
    const WeldGroup& group = groups.items[g];
    // A record counts its members in 16 bits: a group of every one of 65,536
    // vertices has no record (its vertices then move alone).
    if (group.count < 2 || group.count > 0xFFFF) continue;
    out->groups.Add(uint16_t(group.count));
    for (uint32_t v = group.head, i = 0; i < group.count; ++i, v = nextMember[v]) out->groups.Add(uint16_t(v));
  }
  return result;
}

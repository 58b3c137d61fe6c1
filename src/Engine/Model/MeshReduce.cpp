// Edge-collapse simplification by quadric error. Each collapse moves one
// vertex onto another existing one, so the output is a new index list over
// the caller's vertices. Costs come from plane quadrics of the faces (with
// planes that hold open borders and texture seams) and from texture
// coordinates; coincident copies of a vertex share their quadrics and move
// together.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MeshReduceInternal.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

constexpr float kMeshReduceInfinity = std::numeric_limits<float>::infinity();

}  // namespace

// Four float lanes, added lane by lane: each lane the same IEEE addition as
// one float at a time.
typedef float MrFloat4 __attribute__((vector_size(16)));
typedef int32_t MrInt4 __attribute__((vector_size(16)));
typedef float MrFloat2 __attribute__((vector_size(8)));

// The square root of each lane, rounded as std::sqrt rounds one float.
static inline MrFloat4 MrSqrt4(MrFloat4 v) {
#if defined(__SSE__)
  return MrFloat4(_mm_sqrt_ps(__m128(v)));
#else
  return MrFloat4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

namespace {

// Records live in one block taken at setup, vertices first, then room for
// the edges and the faces; the queue names edges by index.
size_t Aligned(size_t n) { return (n + 63) & ~size_t(63); }
size_t EdgesAt(uint32_t vertexCount) { return Aligned(sizeof(MrVertex) * vertexCount); }
size_t FacesAt(uint32_t vertexCount, uint32_t edgeCount) {
  return EdgesAt(vertexCount) + Aligned(sizeof(MrEdge) * edgeCount);
}
size_t PointsAt(uint32_t vertexCount, uint32_t triangleCount) {
  return FacesAt(vertexCount, triangleCount * 3) + Aligned(sizeof(MrFace) * triangleCount);
}

void MeshReduceSub(const float a[3], const float b[3], float out[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float FastSqrt(float x) {
  MathFastSqrt(&x);
  return x;
}

// Normalises in place with the fast reciprocal square root; a zero vector
// stays zero.
void Normalize(float v[3]) {
  float len2 = Dot(v, v);
  if (!(len2 > 0)) {
    if (len2 == 0) v[0] = v[1] = v[2] = 0;
    return;
  }
  MathFastRsqrt(&len2);
  v[0] *= len2;
  v[1] *= len2;
  v[2] *= len2;
}


void SortThree(uint32_t k[3]) {
  if (k[0] > k[1]) std::swap(k[0], k[1]);
  if (k[1] > k[2]) std::swap(k[1], k[2]);
  if (k[0] > k[1]) std::swap(k[0], k[1]);
}

// ---- Corner and half-edge lists ----
// A corner or half is named by face * 4 + slot: the walks along the lists
// find the face and the slot with a shift and a mask, where a division by 3
// lay on every step's chain of loads.

inline uint32_t CornerId(uint32_t face, uint32_t slot) { return face * 4 + slot; }
inline uint32_t SlotOf(uint32_t id) { return id & 3; }
inline MrFace* FaceAt(const MeshReduceState* s, uint32_t id) { return s->faces + (id >> 2); }
inline MrCorner& CornerAt(const MeshReduceState* s, uint32_t id) { return s->faces[id >> 2].corners[id & 3]; }
inline MrHalf& HalfAt(const MeshReduceState* s, uint32_t id) { return s->faces[id >> 2].halves[id & 3]; }
inline MrVertex* CornerVertex(const MeshReduceState* s, const MrFace* f, uint32_t slot) {
  return s->vertices + f->corners[slot].vertex;
}

void LinkCorner(MeshReduceState* s, MrVertex* v, uint32_t id) {
  MrCorner& c = CornerAt(s, id);
  c.vertex = v->index;
  c.prev = MR_NONE;
  c.next = v->corners;
  if (v->corners != MR_NONE) CornerAt(s, v->corners).prev = id;
  v->corners = id;
}
void UnlinkCorner(MeshReduceState* s, uint32_t id) {
  MrCorner& c = CornerAt(s, id);
  if (c.prev != MR_NONE) CornerAt(s, c.prev).next = c.next;
  else s->vertices[c.vertex].corners = c.next;
  if (c.next != MR_NONE) CornerAt(s, c.next).prev = c.prev;
  c.prev = c.next = MR_NONE;
}
void LinkHalf(MeshReduceState* s, MrEdge* e, uint32_t id) {
  MrHalf& h = HalfAt(s, id);
  h.edge = uint32_t(e - s->edges);
  h.prev = MR_NONE;
  h.next = e->halves;
  if (e->halves != MR_NONE) HalfAt(s, e->halves).prev = id;
  e->halves = id;
}
void UnlinkHalf(MeshReduceState* s, uint32_t id) {
  MrHalf& h = HalfAt(s, id);
  if (h.prev != MR_NONE) HalfAt(s, h.prev).next = h.next;
  else s->edges[h.edge].halves = h.next;
  if (h.next != MR_NONE) HalfAt(s, h.next).prev = h.prev;
  h.prev = h.next = MR_NONE;
}

// An edge's endpoints and the one it removes, by index.
inline MrVertex* EdgeEnd(const MeshReduceState* s, const MrEdge* e, int i) { return s->vertices + e->v[i]; }
inline MrVertex* EdgeRemoves(const MeshReduceState* s, const MrEdge* e) { return s->vertices + e->removes; }
MrVertex* Other(const MeshReduceState* s, const MrEdge* e, const MrVertex* v) {
  return s->vertices + (e->v[0] == v->index ? e->v[1] : e->v[0]);
}

// A face's normal (unnormalised) and the doubled area of its triangle.
void FaceCross(const MeshReduceState* s, const MrFace* f, float n[3]) {
  float e1[3], e2[3];
  MeshReduceSub(CornerVertex(s, f, 1)->pos, CornerVertex(s, f, 0)->pos, e1);
  MeshReduceSub(CornerVertex(s, f, 2)->pos, CornerVertex(s, f, 0)->pos, e2);
  Cross(e1, e2, n);
}

// Half the absolute cross product of the texture coordinate differences.
inline float UvArea(const float* a, const float* b, const float* c) {
  const float du1 = b[0] - a[0], dv1 = b[1] - a[1];
  const float du2 = c[0] - a[0], dv2 = c[1] - a[1];
  return std::fabs(du1 * dv2 - dv1 * du2) / 2;
}


}  // namespace

// ---- Quadrics -----------------------------------------------------------------------

// Each coefficient is (p[i] p[j]) area, eight of them in two rows of lanes.
MeshQuadric MeshQuadricPlane(float a, float b, float c, float d, float area) {
  MeshQuadric q;
  const MrFloat4 first = MrFloat4{a, a, a, a} * MrFloat4{a, b, c, d} * area;
  const MrFloat4 second = MrFloat4{b, b, b, c} * MrFloat4{b, c, d, c} * area;
  std::memcpy(q.c, &first, sizeof first);
  std::memcpy(q.c + 4, &second, sizeof second);
  q.c[8] = c * d * area;
  q.c[9] = d * d * area;
  q.weight = area;
  return q;
}

// The eleven floats in three additions of four lanes, the last overlapping
// the second by one lane: all read before any is written, so the shared lane
// gets the same sum twice. Inlined where the setup adds three or more per
// triangle and a collapse one per move.
static inline void QuadricAdd(MeshQuadric* to, const MeshQuadric& q) {
  static_assert(sizeof(MeshQuadric) == 44, "a quadric is eleven floats");
  char* pt = reinterpret_cast<char*>(to);
  const char* pq = reinterpret_cast<const char*>(&q);
  MrFloat4 x[3], y[3];
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&x[i], pt + (i < 2 ? 16 * i : 28), 16);
    std::memcpy(&y[i], pq + (i < 2 ? 16 * i : 28), 16);
  }
  for (int i = 0; i < 3; ++i) {
    x[i] += y[i];
    std::memcpy(pt + (i < 2 ? 16 * i : 28), &x[i], 16);
  }
}

void MeshQuadricAdd(MeshQuadric* to, const MeshQuadric& q) { QuadricAdd(to, q); }

void MeshQuadricScale(MeshQuadric* q, float factor) {
  for (float& c : q->c) c *= factor;
}

static inline float QuadricError(const MeshQuadric& q, const float p[3]) {
  // Only zero-area faces: no error rather than 0 / 0.
  if (q.weight == 0) return 0;
  const float x = p[0], y = p[1], z = p[2];
  const float* c = q.c;
  const float form = c[0] * x * x + 2 * c[1] * x * y + 2 * c[2] * x * z + 2 * c[3] * x + c[4] * y * y +
                     2 * c[5] * y * z + 2 * c[6] * y + c[7] * z * z + 2 * c[8] * z + c[9];
  return std::sqrt(std::fabs(form) / q.weight);
}

float MeshQuadricError(const MeshQuadric& q, const float p[3]) { return QuadricError(q, p); }

void MeshUvQuadricAdd(MeshUvQuadric* to, const MeshUvQuadric& q) {
  to->w += q.w;
  to->su += q.su;
  to->sv += q.sv;
  to->suu += q.suu;
}

static inline float UvQuadricError(const MeshUvQuadric& q, float u, float v) {
  if (q.w == 0) return 0;
  float inner = ((u * u + v * v) * q.w - 2 * (u * q.su + v * q.sv) + q.suu) / q.w;
  // Rounding can take a zero spread just below 0.
  if (!(inner > 0)) inner = inner != inner ? inner : 0;
  float outer = std::sqrt(inner) * q.w * 1.4142135f * 0.15915494f;
  if (outer < 0) outer = 0;
  return std::sqrt(outer);
}

float MeshUvQuadricError(const MeshUvQuadric& q, float u, float v) { return UvQuadricError(q, u, v); }

// ---- State --------------------------------------------------------------------------

MeshReduceState::MeshReduceState(uint32_t vertexCount_, uint32_t triangleCount)
    : vertexCount(vertexCount_),
      edgeCapacity(triangleCount * 3),
      faceCapacity(triangleCount),
      block(MEMALLOC(PointsAt(vertexCount_, triangleCount) + sizeof(MrPoint) * vertexCount_ + 64, 0)),
      vertices(reinterpret_cast<MrVertex*>(Aligned(reinterpret_cast<uintptr_t>(block)))),
      edges(reinterpret_cast<MrEdge*>(reinterpret_cast<uint8_t*>(vertices) + EdgesAt(vertexCount_))),
      faces(reinterpret_cast<MrFace*>(reinterpret_cast<uint8_t*>(vertices) + FacesAt(vertexCount_, triangleCount * 3))),
      points(reinterpret_cast<MrPoint*>(reinterpret_cast<uint8_t*>(vertices) + PointsAt(vertexCount_, triangleCount))),
      // Sized once for every edge there can be: nothing from the heap later.
      queue(edges, triangleCount * 3) {
  // Corner names (face * 4 + slot) stay below MR_NONE; so many faces could
  // not be held anyway.
  EDASSERTMSG(triangleCount < (1u << 30), "mesh too large to reduce");
  // The vertex records are built by the setup, in its one pass over them.
  ring.Reserve(edgeCapacity ? edgeCapacity : 1);
  duplicates.Reserve(edgeCapacity ? edgeCapacity : 1);
  duplicateRemoves.Reserve(edgeCapacity ? edgeCapacity : 1);
}

static_assert(std::is_trivially_destructible_v<MrVertex> && std::is_trivially_destructible_v<MrEdge> &&
                  std::is_trivially_destructible_v<MrFace>,
              "records are dropped with their block");

MeshReduceState::~MeshReduceState() { MemFree(block); }

// The edge between the corner's vertex and `other` when the corner's face
// holds both: the face's half from or to the corner.
static MrEdge* EdgeAtCorner(const MeshReduceState* s, uint32_t c, const MrVertex* other) {
  const MrFace* f = FaceAt(s, c);
  const uint32_t slot = SlotOf(c), next = slot == 2 ? 0 : slot + 1, prev = slot == 0 ? 2 : slot - 1;
  if (f->corners[next].vertex == other->index) return s->edges + f->halves[slot].edge;
  if (f->corners[prev].vertex == other->index) return s->edges + f->halves[prev].edge;
  return nullptr;
}

// An edge lives exactly as long as some face holds both its vertices, and
// every such face's half names it: the edge is found in the faces around
// either vertex. The two corner lists are walked side by side, so the walk
// ends with the shorter one (a vertex shared by thousands of faces costs
// nothing to its small neighbours).
MrEdge* MeshReduceFindEdge(const MeshReduceState* s, uint32_t ia, uint32_t ib) {
  const MrVertex* a = &s->vertices[ia];
  const MrVertex* b = &s->vertices[ib];
  if (a == b) return nullptr;
  for (uint32_t ca = a->corners, cb = b->corners; ca != MR_NONE && cb != MR_NONE;
       ca = CornerAt(s, ca).next, cb = CornerAt(s, cb).next) {
    if (MrEdge* e = EdgeAtCorner(s, ca, b)) return e;
    if (MrEdge* e = EdgeAtCorner(s, cb, a)) return e;
  }
  return nullptr;
}

// Whether the face's corners are the sorted `key`; read from the corners in
// the face's first line.
static bool KeyIs(const MrFace* f, const uint32_t key[3]) {
  uint32_t own[3] = {f->corners[0].vertex, f->corners[1].vertex, f->corners[2].vertex};
  SortThree(own);
  return own[0] == key[0] && own[1] == key[1] && own[2] == key[2];
}

// Faces are unique by their sorted corners; the face with those corners is
// in the corner lists of all three, walked side by side.
MrFace* MeshReduceFindFace(const MeshReduceState* s, uint32_t a, uint32_t b, uint32_t c) {
  uint32_t key[3] = {a, b, c};
  SortThree(key);
  if (key[0] == key[1] || key[1] == key[2]) return nullptr;
  uint32_t at[3] = {s->vertices[key[0]].corners, s->vertices[key[1]].corners, s->vertices[key[2]].corners};
  for (; at[0] != MR_NONE && at[1] != MR_NONE && at[2] != MR_NONE;) {
    for (uint32_t& corner : at) {
      MrFace* f = FaceAt(s, corner);
      if (KeyIs(f, key)) return f;
      corner = CornerAt(s, corner).next;
    }
  }
  return nullptr;
}

static MrEdge* NewEdge(MeshReduceState* s, MrVertex* a, MrVertex* b) {
  MrEdge* e;
  if (s->freeEdges != MR_NONE) {
    e = s->edges + s->freeEdges;
    s->freeEdges = e->nextFree;
  } else {
    EDASSERT(s->edgeUsed < s->edgeCapacity);
    e = new (&s->edges[s->edgeUsed++]) MrEdge();
  }
  e->v[0] = a->index;
  e->v[1] = b->index;
  e->halves = MR_NONE;
  e->flags = 0;
  e->cost = 0;
  e->removes = b->index;
  e->mark = 0;
  e->validBits = 0;
  e->alive = true;
  ++s->liveEdges;
  return e;
}

static void FreeEdge(MeshReduceState* s, MrEdge* e) {
  EDASSERT(e->alive && e->halves == MR_NONE);
  if (s->queue.Contains(e)) s->queue.Remove(e);
  --s->liveEdges;
  e->alive = false;
  e->nextFree = s->freeEdges;
  s->freeEdges = uint32_t(e - s->edges);
}

static MrEdge* FindOrMakeEdge(MeshReduceState* s, MrVertex* a, MrVertex* b) {
  MrEdge* e = MeshReduceFindEdge(s, a->index, b->index);
  return e ? e : NewEdge(s, a, b);
}

// Takes a face out: its half-edges leave their edges (an edge left without
// faces is freed) and its corners leave their vertices.
static void RemoveFace(MeshReduceState* s, MrFace* f) {
  EDASSERT(f->alive);
  --s->liveFaces;
  const uint32_t face = uint32_t(f - s->faces);
  for (uint32_t slot = 0; slot < 3; ++slot) {
    MrEdge* e = s->edges + f->halves[slot].edge;
    UnlinkHalf(s, CornerId(face, slot));
    if (e->halves == MR_NONE) FreeEdge(s, e);
  }
  for (uint32_t slot = 0; slot < 3; ++slot) {
    s->vertices[f->corners[slot].vertex].version++;
    UnlinkCorner(s, CornerId(face, slot));
  }
  f->alive = false;
}

// After a face's corners changed: its shape.
static void SetFaceShape(const MeshReduceState* s, MrFace* f) {
  FaceCross(s, f, f->cross);
  f->crossLength = FastSqrt(Dot(f->cross, f->cross));
  const MrVertex* v0 = CornerVertex(s, f, 0);
  const MrVertex* v1 = CornerVertex(s, f, 1);
  const MrVertex* v2 = CornerVertex(s, f, 2);
  f->uvArea = s->hasUv ? UvArea(v0->uv, v1->uv, v2->uv) : 0;
}

// ---- Setup --------------------------------------------------------------------------

// The edge (a, b) from the triangle across it, when that one was set up
// before: its face holds both vertices. Null otherwise (or for adjacency
// that does not fit the triangles); the caller then searches.
static MrEdge* EdgeOfNeighbour(const MeshReduceState* s, int32_t neighbour, uint32_t t, const MrVertex* a,
                               const MrVertex* b) {
  if (neighbour < 0 || uint32_t(neighbour) >= t) return nullptr;
  const MrFace* g = &s->faces[s->faceOf[uint32_t(neighbour)]];
  for (uint32_t slot = 0; slot < 3; ++slot) {
    const uint32_t p = g->corners[slot].vertex, q = g->corners[slot == 2 ? 0 : slot + 1].vertex;
    if ((p == a->index && q == b->index) || (p == b->index && q == a->index)) return s->edges + g->halves[slot].edge;
  }
  return nullptr;
}

void MeshReduceSetup(MeshReduceState* s, const MeshReduceSetupArgs& args) {
  EDASSERT(args.vertexCount == s->vertexCount && args.indexCount / 3 <= s->faceCapacity);
  EDASSERT(args.stride >= 12 && args.indexCount % 3 == 0 && args.adjacency);
  const MeshAdjacencyInfo& adj = *args.adjacency;
  EDASSERT(adj.raw.Count() == args.indexCount && adj.welded.Count() == args.indexCount);
  s->indexCount = args.indexCount;
  s->indices = args.indices;
  s->faceOf.GrowToCount(args.indexCount / 3);
  s->hasUv = (args.format & GR_FVF_TEX0) != 0;
  const uint32_t uvOffset = s->hasUv ? GrFvfVertexSize(args.format & 0xFF) : 0;
  EDASSERT(!s->hasUv || uvOffset + 8 <= args.stride);
  const uint8_t* bytes = static_cast<const uint8_t*>(args.vertices);

  // 1. Vertices, and the coincident groups they belong to.
  for (uint32_t i = 0; i < s->vertexCount; ++i) {
    MrVertex& v = *new (&s->vertices[i]) MrVertex();
    v.index = i;
    v.movedTo = i;
    std::memcpy(v.pos, bytes + size_t(i) * args.stride, 12);
    if (s->hasUv) std::memcpy(v.uv, bytes + size_t(i) * args.stride + uvOffset, 8);
    MrPoint& p = s->points[i];
    std::memcpy(p.pos, v.pos, sizeof p.pos);
    std::memcpy(p.uv, v.uv, sizeof p.uv);
  }
  for (uint32_t at = 0; at < adj.groups.Count();) {
    const uint16_t* record = adj.groups.Data() + at;
    const uint32_t n = record[0];
    EDASSERT(at + 1 + n <= adj.groups.Count());
    for (uint32_t m = 1; m <= n; ++m) {
      EDASSERT(record[m] < s->vertexCount);
      MrVertex& v = s->vertices[record[m]];
      EDASSERTMSG(!v.group, "vertex in two coincident groups");
      v.group = record;
    }
    at += 1 + n;
  }

  // 2. Faces, their edges and their quadrics.
  for (uint32_t t = 0; t * 3 < args.indexCount; ++t) {
    const uint16_t* tri = args.indices + t * 3;
    // A triangle that repeats an index covers nothing.
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) continue;
    MrVertex* v[3];
    for (int c = 0; c < 3; ++c) {
      EDASSERTMSG(tri[c] < s->vertexCount, "index beyond the vertices");
      v[c] = &s->vertices[tri[c]];
    }
    MrEdge* e[3];
    for (int c = 0; c < 3; ++c) {
      e[c] = EdgeOfNeighbour(s, adj.raw[t * 3 + c], t, v[c], v[(c + 1) % 3]);
      if (!e[c]) e[c] = FindOrMakeEdge(s, v[c], v[(c + 1) % 3]);
      const int32_t welded = adj.welded[t * 3 + c], raw = adj.raw[t * 3 + c];
      if (welded == -1) e[c]->flags |= MESH_EDGE_BORDER;
      if (raw != welded) e[c]->flags |= MESH_EDGE_SEAM;
    }
    // A face with these corners lies on the edge of the first two.
    uint32_t key[3] = {tri[0], tri[1], tri[2]};
    SortThree(key);
    MrFace* f = nullptr;
    for (uint32_t h = e[0]->halves; h != MR_NONE && !f; h = HalfAt(s, h).next) {
      if (KeyIs(FaceAt(s, h), key)) f = FaceAt(s, h);
    }
    const bool made = !f;
    if (made) {
      f = new (&s->faces[s->faceUsed++]) MrFace();
      f->alive = true;
      for (int c = 0; c < 3; ++c) {
        LinkCorner(s, v[c], CornerId(uint32_t(f - s->faces), uint32_t(c)));
        LinkHalf(s, e[c], CornerId(uint32_t(f - s->faces), uint32_t(c)));
      }
      SetFaceShape(s, f);
      ++s->liveFaces;
    }
    s->faceOf[t] = uint32_t(f - s->faces);
    float n[3], area;
    float a[3], b[3];
    MeshReduceSub(v[2]->pos, v[1]->pos, a);
    MeshReduceSub(v[0]->pos, v[1]->pos, b);
    Cross(a, b, n);
    Normalize(n);
    // The face made here holds this cross product and its root already.
    if (made) {
      std::memcpy(f->plane, n, sizeof n);
      area = f->crossLength / 2;
      if (Dot(f->cross, f->cross) == 0) area = 0;
    } else {
      float e1[3], e2[3], c[3];
      MeshReduceSub(v[1]->pos, v[0]->pos, e1);
      MeshReduceSub(v[2]->pos, v[0]->pos, e2);
      Cross(e1, e2, c);
      area = FastSqrt(Dot(c, c)) / 2;
      if (Dot(c, c) == 0) area = 0;
    }
    const MeshQuadric q = MeshQuadricPlane(n[0], n[1], n[2], -Dot(n, v[0]->pos), area);
    for (MrVertex* corner : v) QuadricAdd(&corner->q, q);
  }

  // 3. Texture coordinates, weighted by the area around each vertex.
  if (s->hasUv) {
    for (uint32_t i = 0; i < s->vertexCount; ++i) {
      MrVertex& v = s->vertices[i];
      const float w = v.q.weight;
      v.uq = {w, w * v.uv[0], w * v.uv[1], w * (v.uv[0] * v.uv[0] + v.uv[1] * v.uv[1])};
    }
  }

  // 4. Planes through border and seam edges, perpendicular to their faces.
  for (MrEdge* e : s->LiveEdges()) {
    if (!(e->flags & (MESH_EDGE_BORDER | MESH_EDGE_SEAM))) continue;
    const float factor = ((e->flags & MESH_EDGE_BORDER) ? args.borderWeight : 0) +
                         ((e->flags & MESH_EDGE_SEAM) ? args.seamWeight : 0);
    for (uint32_t h = e->halves; h != MR_NONE; h = HalfAt(s, h).next) {
      // The face's unit normal by (p2 - p1) x (p0 - p1) and its area, as
      // the face's own plane was made.
      const MrFace* f = FaceAt(s, h);
      const float* nf = f->plane;
      float area = f->crossLength / 2;
      if (Dot(nf, nf) == 0) area = 0;
      float along[3], n[3];
      MrVertex* v0 = EdgeEnd(s, e, 0);
      MrVertex* v1 = EdgeEnd(s, e, 1);
      MeshReduceSub(v1->pos, v0->pos, along);
      Cross(nf, along, n);
      Normalize(n);
      MeshQuadric q = MeshQuadricPlane(n[0], n[1], n[2], -Dot(n, v0->pos), area);
      MeshQuadricScale(&q, factor);
      QuadricAdd(&v0->q, q);
      QuadricAdd(&v1->q, q);
    }
  }

  // 5. Coincident copies share their quadrics.
  for (uint32_t at = 0; at < adj.groups.Count(); at += 1u + adj.groups[at]) {
    const uint16_t* record = adj.groups.Data() + at;
    MeshQuadric q;
    MeshUvQuadric uq;
    for (uint32_t m = 1; m <= record[0]; ++m) {
      QuadricAdd(&q, s->vertices[record[m]].q);
      MeshUvQuadricAdd(&uq, s->vertices[record[m]].uq);
    }
    for (uint32_t m = 1; m <= record[0]; ++m) {
      s->vertices[record[m]].q = q;
      s->vertices[record[m]].uq = uq;
    }
  }
}

// Fixes the listed vertices and their coincident copies: a copy that moved
// would tear the mesh open at a vertex that must stay.
void MeshReduceFixVertices(MeshReduceState* s, uint32_t count, const uint32_t* list) {
  EDASSERT(count == 0 || list);
  for (uint32_t i = 0; i < count; ++i) {
    // Vertices past the 16-bit indices are never used: nothing to hold.
    if (list[i] >= s->vertexCount) continue;
    MrVertex& v = s->vertices[list[i]];
    v.fixed = true;
    if (v.group) {
      for (uint32_t m = 1; m <= v.group[0]; ++m) s->vertices[v.group[m]].fixed = true;
    }
  }
}

// ---- Costs --------------------------------------------------------------------------

// The walks around a vertex jump from face to face in no memory order: the
// next face's lines are fetched while this one is worked on.
// The validity walk reads the first line only, the ring walks the halves too.
// At a list's end the walk's own face is fetched again: a test for the end
// here was a second branch on the list's length, missed once per walk.
template <bool Halves>
static inline void PrefetchFace(const MeshReduceState* s, uint32_t next, uint32_t current) {
  uint32_t atEnd = 0u - uint32_t(next == MR_NONE);
  // Kept a value: the compiler would otherwise branch on the test again.
  __asm__("" : "+r"(atEnd));
  const char* f = reinterpret_cast<const char*>(FaceAt(s, (next & ~atEnd) | (current & atEnd)));
  __builtin_prefetch(f);
  if constexpr (Halves) __builtin_prefetch(f + 64);
}

// Pricing an edge reads both endpoints (position, lists, quadrics) and then
// walks the faces around one of them: a loop over edges fetches the ends of
// the edge after next and the first faces of the next one while it prices
// this one.
static inline void PrefetchEnds(const MeshReduceState* s, const MrEdge* e) {
  for (const uint32_t i : e->v) {
    const MrVertex* v = s->vertices + i;
    __builtin_prefetch(v);
    __builtin_prefetch(reinterpret_cast<const char*>(v) + 64);
  }
}
static inline void PrefetchFirstFaces(const MeshReduceState* s, const MrEdge* e) {
  for (const uint32_t i : e->v) {
    const MrVertex* v = s->vertices + i;
    if (v->corners != MR_NONE) __builtin_prefetch(FaceAt(s, v->corners));
  }
}
static void PriceAll(MeshReduceState* s, MrEdge* const* edges, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (i + 2 < n) PrefetchEnds(s, edges[i + 2]);
    if (i + 1 < n) PrefetchFirstFaces(s, edges[i + 1]);
    MeshReduceEdgeCost(s, edges[i]);
    if (!s->queue.Contains(edges[i])) s->queue.Add(edges[i]);
  }
}

float MeshReduceUvArea(const MeshReduceState* s, const MrFace* f, const MrVertex* r, const MrVertex* k) {
  if (!s->hasUv) return 0;
  const float* uv[3];
  for (int i = 0; i < 3; ++i) {
    const MrVertex* v = CornerVertex(s, f, uint32_t(i));
    uv[i] = (v == r ? k : v)->uv;
  }
  return UvArea(uv[0], uv[1], uv[2]);
}

// The first three lanes of a x b, each the same two products and difference
// as Cross; the last lane is not used.
static inline MrFloat4 MrCross4(MrFloat4 a, MrFloat4 b) {
  return __builtin_shufflevector(a, a, 1, 2, 0, 3) * __builtin_shufflevector(b, b, 2, 0, 1, 3) -
         __builtin_shufflevector(a, a, 2, 0, 1, 3) * __builtin_shufflevector(b, b, 1, 2, 0, 3);
}
// The products of the first three lanes added in Dot's order.
static inline float MrDot3(MrFloat4 a, MrFloat4 b) {
  const MrFloat4 p = a * b;
  return p[0] + p[1] + p[2];
}
// UvArea of three points' texture coordinates, in the same operations:
// (du1 dv2, dv1 du2) in two lanes, then their difference.
static inline float MrUvArea2(const MrPoint& a, const MrPoint& b, const MrPoint& c) {
  MrFloat2 ta, tb, tc;
  std::memcpy(&ta, a.uv, sizeof ta);
  std::memcpy(&tb, b.uv, sizeof tb);
  std::memcpy(&tc, c.uv, sizeof tc);
  const MrFloat2 d2 = tc - ta;
  const MrFloat2 p = (tb - ta) * __builtin_shufflevector(d2, d2, 1, 0);
  return std::fabs(p[0] - p[1]) / 2;
}
// A point's position and the next float, in lanes.
static inline MrFloat4 MrLoad4(const float* p) {
  MrFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A face holds a vertex in one corner at most, so the walk over r's corners
// meets each of its faces once. Each face's new normal is worked out in
// lanes, every lane the same operations as one float at a time.
static inline bool CollapseValid(MeshReduceState* s, MrVertex* r, MrVertex* k) {
  const bool hasUv = s->hasUv;
  const uint32_t ri = r->index, ki = k->index;
  const MrPoint* points = s->points;
  float o = 0, before = 0, after = 0;
  for (uint32_t c = r->corners; c != MR_NONE;) {
    const MrFace* f = FaceAt(s, c);
    const uint32_t at = c;
    c = f->corners[SlotOf(c)].next;
    PrefetchFace<false>(s, c, at);
    const uint32_t i0 = f->corners[0].vertex, i1 = f->corners[1].vertex, i2 = f->corners[2].vertex;
    o += f->crossLength;
    // Without texture coordinates both areas stay 0.
    if (hasUv) before += f->uvArea;
    if (i0 == ki || i1 == ki || i2 == ki) continue;
    const MrPoint& w0 = points[i0 == ri ? ki : i0];
    const MrPoint& w1 = points[i1 == ri ? ki : i1];
    const MrPoint& w2 = points[i2 == ri ? ki : i2];
    const MrFloat4 p0 = MrLoad4(w0.pos);
    const MrFloat4 nn = MrCross4(MrLoad4(w1.pos) - p0, MrLoad4(w2.pos) - p0);
    if (MeshFastRootBelowThousandth(MrDot3(nn, nn)) && o >= 0.001f) return false;
    if (MrDot3(nn, MrLoad4(f->cross)) < 0.001f) return false;
    if (hasUv) after += MrUvArea2(w0, w1, w2);
  }
  return !(0.6f * before > after);
}

bool MeshReduceCollapseValid(MeshReduceState* s, MrVertex* r, MrVertex* k) { return CollapseValid(s, r, k); }

// Both directions of an edge priced at once: lane 0 removes a (the errors
// at b's position and texture coordinate), lane 1 removes b. Each lane takes
// the operations of QuadricError, UvQuadricError and DirectionCost in their
// order, so the costs are those of one direction at a time.
static inline void DirectionCosts(const MeshQuadric& q, const MeshUvQuadric& u, const MrVertex* a, const MrVertex* b,
                                  bool hasUv, float* ca, float* cb) {
  const float w = q.weight, wu = u.w;
  MrFloat4 g = {};
  if (w != 0) {
    const MrFloat4 x = {b->pos[0], a->pos[0], 0, 0}, y = {b->pos[1], a->pos[1], 0, 0}, z = {b->pos[2], a->pos[2], 0, 0};
    const float* c = q.c;
    const MrFloat4 form = c[0] * x * x + 2 * c[1] * x * y + 2 * c[2] * x * z + 2 * c[3] * x + c[4] * y * y +
                          2 * c[5] * y * z + 2 * c[6] * y + c[7] * z * z + 2 * c[8] * z + c[9];
    const MrFloat4 ratio = MrFloat4(MrInt4(form) & 0x7FFFFFFF) / w;
    g = MrSqrt4(ratio) * w;
  }
  MrFloat4 t = {};
  if (hasUv && wu != 0) {
    const MrFloat4 uu = {b->uv[0], a->uv[0], 0, 0}, vv = {b->uv[1], a->uv[1], 0, 0};
    MrFloat4 inner = ((uu * uu + vv * vv) * wu - 2 * (uu * u.su + vv * u.sv) + u.suu) / wu;
    // Rounding can take a zero spread just below 0 (a NaN stays).
    inner = MrFloat4(MrInt4(inner) & ((inner > 0) | (inner != inner)));
    MrFloat4 outer = MrSqrt4(inner) * wu * 1.4142135f * 0.15915494f;
    outer = MrFloat4(MrInt4(outer) & ~(outer < 0));
    t = MrSqrt4(outer) * wu;
  }
  const MrFloat4 cost = (t + g) / (wu + w);
  // A fixed vertex is never removed, and a cost that is not a number is never taken.
  *ca = a->fixed || cost[0] != cost[0] ? kMeshReduceInfinity : cost[0];
  *cb = b->fixed || cost[1] != cost[1] ? kMeshReduceInfinity : cost[1];
}

static void SetCost(MeshReduceState* s, MrEdge* e, float cost) {
  EDASSERTMSG(cost == cost, "edge cost is not a number");
  if (cost == e->cost) return;
  e->cost = cost;
  if (s->queue.Contains(e)) s->queue.Update(e);
}

// The quadric and the texture quadric of a vertex lie side by side, 15
// floats in all: their sums for an edge in four additions of four lanes (the
// last overlapping the third), each lane the same addition as one by one.
static_assert(sizeof(MeshQuadric) == 44 && sizeof(MeshUvQuadric) == 16, "quadrics are plain floats");
static_assert(offsetof(MrVertex, uq) == offsetof(MrVertex, q) + sizeof(MeshQuadric), "quadrics side by side");
static inline void SumQuadrics(const MrVertex* a, const MrVertex* b, MeshQuadric* q, MeshUvQuadric* u) {
  const char* pa = reinterpret_cast<const char*>(a) + offsetof(MrVertex, q);
  const char* pb = reinterpret_cast<const char*>(b) + offsetof(MrVertex, q);
  // Written out rather than looped: the loop went through a stack copy.
  auto lanes = [pa, pb](size_t at) {
    MrFloat4 x, y;
    std::memcpy(&x, pa + at, 16);
    std::memcpy(&y, pb + at, 16);
    return x + y;
  };
  const MrFloat4 s0 = lanes(0), s1 = lanes(16), s2 = lanes(32), s3 = lanes(44);
  std::memcpy(q->c, &s0, 16);
  std::memcpy(q->c + 4, &s1, 16);
  q->c[8] = s2[0];
  q->c[9] = s2[1];
  q->weight = s2[2];
  *u = {s3[0], s3[1], s3[2], s3[3]};
}

void MeshReduceEdgeCost(MeshReduceState* s, MrEdge* e) {
  MrVertex* a = EdgeEnd(s, e, 0);  // s in the cost rule: removing it moves it onto b
  MrVertex* b = EdgeEnd(s, e, 1);
  MeshQuadric q;
  MeshUvQuadric u;
  SumQuadrics(a, b, &q, &u);
  float ca, cb;
  DirectionCosts(q, u, a, b, s->hasUv, &ca, &cb);
  // Ties remove the second endpoint.
  MrVertex* removed = cb <= ca ? b : a;
  MrVertex* kept = cb <= ca ? a : b;
  float cost = cb <= ca ? cb : ca;
  e->removes = removed->index;
  // Four times 0 or +infinity is the same cost: no walk needed. A walk's
  // answer is kept with the edge while the removed vertex's faces stay as
  // they were (positions never change).
  bool valid = cost == 0 || cost == kMeshReduceInfinity;
  if (!valid && !removed->group) {
    const uint8_t bits = MR_VALID_KNOWN | (removed == b ? MR_VALID_SECOND : 0);
    if ((e->validBits & ~MR_VALID_YES) == bits && e->validVersion == removed->version) {
      valid = e->validBits & MR_VALID_YES;
    } else {
      valid = CollapseValid(s, removed, kept);
      e->validBits = uint8_t(bits | (valid ? MR_VALID_YES : 0));
      e->validVersion = removed->version;
    }
  } else if (!valid) {
    valid = CollapseValid(s, removed, kept);
  }
  if (valid && removed->group && cost != 0 && cost != kMeshReduceInfinity) {
    for (uint32_t m = 1; m <= removed->group[0] && valid; ++m) {
      MrVertex* copy = &s->vertices[removed->group[m]];
      if (copy != removed) valid = CollapseValid(s, copy, kept);
    }
  }
  // A collapse that would flip or crush a face is dearer, not forbidden.
  if (!valid) cost *= 4;
  SetCost(s, e, cost);
}

// ---- Duplicates ---------------------------------------------------------------------

// A vertex's place (1-based) in its group record; 0 without a group.
static uint32_t PlaceInGroup(const MrVertex* v) {
  if (!v->group) return 0;
  for (uint32_t m = 1; m <= v->group[0]; ++m) {
    if (v->group[m] == v->index) return m;
  }
  return 0;
}

// Copy i of a vertex: the vertex itself, then the other members of its group
// in record order; `place` is the vertex's place in the record.
static MrVertex* CopyAt(const MeshReduceState* s, MrVertex* v, uint32_t place, uint32_t i) {
  if (i == 0) return v;
  if (!v->group) return nullptr;
  const uint32_t m = i < place ? i : i + 1;
  return m <= v->group[0] ? &s->vertices[v->group[m]] : nullptr;
}

// Whether x is a copy of v: v itself or a member of its group.
static inline bool IsCopyOf(const MrVertex* x, const MrVertex* v) {
  return x == v || (v->group && x->group == v->group);
}

// Lists the duplicates of a popped edge (a, b), a the endpoint it removes:
// the edges joining any copy of a (a, then the other members of its group in
// record order) with any copy of b, by a's copy and then by b's, each
// removing its copy of a. Between copies of one vertex the edge is its own
// only duplicate. Each copy of a marks its neighbours among b's copies in one
// walk around it, rather than searching for an edge to every copy of b (a
// pole's copies number in the hundreds). Answers false (and queues the edge
// again at the dearer cost) when a duplicate costs more.
static bool MeshReduceDuplicatesReady(MeshReduceState* s, MrEdge* e) {
  s->duplicates.SetCount(0);
  s->duplicateRemoves.SetCount(0);
  MrVertex* a = EdgeRemoves(s, e);
  MrVertex* b = Other(s, e, a);
  MrEdge* dearer = nullptr;
  auto add = [s, e, &dearer](MrEdge* d, MrVertex* copy) {
    d->removes = copy->index;
    s->duplicates.Add(d);
    s->duplicateRemoves.Add(copy);
    if (!dearer && d->cost > e->cost) dearer = d;
  };
  add(e, a);
  if (a->group ? a->group != b->group : b->group != nullptr) {
    const uint32_t placeA = PlaceInGroup(a), placeB = PlaceInGroup(b);
    for (uint32_t i = 0;; ++i) {
      MrVertex* copy = CopyAt(s, a, placeA, i);
      if (!copy) break;
      // A removed copy has no faces, so no edges.
      if (copy->corners == MR_NONE) continue;
      const uint32_t mark = ++s->vertexMark;
      uint32_t found = 0;
      for (uint32_t c = copy->corners; c != MR_NONE;) {
        const MrFace* f = FaceAt(s, c);
        const uint32_t slot = SlotOf(c);
        const uint32_t next = slot == 2 ? 0 : slot + 1, prev = slot == 0 ? 2 : slot - 1;
        c = f->corners[slot].next;
        // The corner after this one joins it by this corner's half, the one
        // before by its own.
        for (const uint32_t at : {next, prev}) {
          MrVertex* x = CornerVertex(s, f, at);
          // The edge itself was listed first.
          if (x->seen == mark || !IsCopyOf(x, b) || (i == 0 && x == b)) continue;
          x->seen = mark;
          x->seenEdge = s->edges + f->halves[at == next ? slot : prev].edge;
          ++found;
        }
      }
      for (uint32_t j = i == 0 ? 1 : 0; found; ++j) {
        MrVertex* other = CopyAt(s, b, placeB, j);
        if (!other) break;
        if (other->seen != mark) continue;
        add(other->seenEdge, copy);
        --found;
      }
    }
  }
  if (!dearer) return true;
  e->cost = dearer->cost;
  s->queue.Add(e);
  return false;
}

// ---- Collapse -----------------------------------------------------------------------

static void AddHalvesAround(MeshReduceState* s, MrVertex* v, uint32_t mark) {
  for (uint32_t c = v->corners; c != MR_NONE;) {
    const MrFace* f = FaceAt(s, c);
    const uint32_t slot = SlotOf(c), at = c;
    c = f->corners[slot].next;
    PrefetchFace<true>(s, c, at);
    for (uint32_t h : {slot, (slot + 2) % 3}) {
      MrEdge* e = s->edges + f->halves[h].edge;
      if (e->mark == mark) continue;
      e->mark = mark;
      s->ring.Add(e);
    }
  }
}

static bool FaceHas(const MrFace* f, const MrVertex* v) {
  return f->corners[0].vertex == v->index || f->corners[1].vertex == v->index || f->corners[2].vertex == v->index;
}

// Marks each neighbour x of k with the edge (k, x): while a vertex moves
// onto k, its edges and faces are matched with k's through these marks.
static void MarkNeighbours(MeshReduceState* s, MrVertex* k, uint32_t mark) {
  for (uint32_t c = k->corners; c != MR_NONE;) {
    const MrFace* f = FaceAt(s, c);
    const uint32_t slot = SlotOf(c);
    const uint32_t next = slot == 2 ? 0 : slot + 1, prev = slot == 0 ? 2 : slot - 1;
    c = f->corners[slot].next;
    MrVertex* n = CornerVertex(s, f, next);
    n->seen = mark;
    n->seenEdge = s->edges + f->halves[slot].edge;
    MrVertex* p = CornerVertex(s, f, prev);
    p->seen = mark;
    p->seenEdge = s->edges + f->halves[prev].edge;
  }
}

static MrEdge* MarkedEdge(const MrVertex* x, uint32_t mark) { return x->seen == mark ? x->seenEdge : nullptr; }

void MeshReduceMoveVertex(MeshReduceState* s, MrVertex* r, MrVertex* k) {
  if (r == k || r->removed) return;
  EDASSERT(!k->removed);
  // Faces with both vertices disappear.
  for (uint32_t c = r->corners, next; c != MR_NONE; c = next) {
    next = CornerAt(s, c).next;
    MrFace* f = FaceAt(s, c);
    if (FaceHas(f, k)) RemoveFace(s, f);
  }
  const uint32_t seen = ++s->vertexMark;
  MarkNeighbours(s, k, seen);
  // Edges of r become edges of k; one that k already has takes r's faces.
  s->ring.SetCount(0);
  AddHalvesAround(s, r, ++s->mark);
  for (MrEdge* e : s->ring) {
    if (!e->alive) continue;
    MrVertex* x = Other(s, e, r);
    EDASSERT(x != k && x != r);
    if (MrEdge* existing = MarkedEdge(x, seen)) {
      while (e->halves != MR_NONE) {
        const uint32_t h = e->halves;
        UnlinkHalf(s, h);
        LinkHalf(s, existing, h);
      }
      existing->flags |= e->flags;
      FreeEdge(s, e);
    } else {
      e->v[e->v[0] == r->index ? 0 : 1] = k->index;
      e->validBits = 0;
      x->seen = seen;
      x->seenEdge = e;
    }
  }
  // Faces likewise: one that already exists with k absorbs the moved one.
  // Such a face lies on the edge from k to either other corner (an edge
  // freed on the way has no faces left).
  for (uint32_t c = r->corners, next; c != MR_NONE; c = next) {
    next = CornerAt(s, c).next;
    MrFace* f = FaceAt(s, c);
    uint32_t key[3];
    for (int i = 0; i < 3; ++i) key[i] = f->corners[i].vertex == r->index ? k->index : f->corners[i].vertex;
    SortThree(key);
    const uint32_t slot = SlotOf(c);
    bool absorbed = false;
    if (MrEdge* ka = MarkedEdge(CornerVertex(s, f, slot == 2 ? 0 : slot + 1), seen)) {
      for (uint32_t h = ka->halves; h != MR_NONE && !absorbed; h = HalfAt(s, h).next) absorbed = KeyIs(FaceAt(s, h), key);
    }
    if (absorbed) {
      RemoveFace(s, f);
      continue;
    }
    for (const MrCorner& corner : f->corners) s->vertices[corner.vertex].version++;
    k->version++;
    UnlinkCorner(s, c);
    LinkCorner(s, k, c);
    SetFaceShape(s, f);
  }
  EDASSERT(r->corners == MR_NONE);
  QuadricAdd(&k->q, r->q);
  MeshUvQuadricAdd(&k->uq, r->uq);
  r->removed = true;
  r->movedTo = k->index;

  // Every edge around k is priced again, most with a fresh validity walk
  // over the faces of the vertex it would remove: the answer kept with an
  // edge seldom applies here, since k's faces have changed or the edge now
  // removes its other end. These walks and prices are most of a reduction.
  s->ring.SetCount(0);
  AddHalvesAround(s, k, ++s->mark);
  PriceAll(s, s->ring.Data(), s->ring.Count());
}

void MeshReduceCollapse(MeshReduceState* s, MrEdge* e) {
  MrVertex* r = EdgeRemoves(s, e);
  EDASSERTMSG(!r->fixed, "collapse removes a fixed vertex");
  MrVertex* k = Other(s, e, r);
  while (e->halves != MR_NONE) RemoveFace(s, FaceAt(s, e->halves));
  MeshReduceMoveVertex(s, r, k);
}

// The copy of `kept` whose texture coordinate lies nearest to `v`'s: `kept`
// itself first, ties to the earlier.
MrVertex* MeshReduceNearestUvCopy(MeshReduceState* s, MrVertex* v, MrVertex* kept) {
  MrVertex* best = kept;
  float bestD = 0;
  const uint32_t place = PlaceInGroup(kept);
  for (uint32_t i = 0;; ++i) {
    MrVertex* copy = CopyAt(s, kept, place, i);
    if (!copy) break;
    if (copy->removed) continue;
    const float du = copy->uv[0] - v->uv[0], dv = copy->uv[1] - v->uv[1];
    const float d = s->hasUv ? du * du + dv * dv : 0;
    if (i == 0 || d < bestD) {
      best = copy;
      bestD = d;
    }
  }
  return best;
}

// ---- Runs ---------------------------------------------------------------------------

static void Run(MeshReduceState* s, bool byCount, float limit, int64_t count) {
  // No edge is made after setup: the queue never holds more than there are now.
  s->queue.Reserve(s->liveEdges);
  s->ring.SetCount(0);
  for (MrEdge* e : s->LiveEdges()) s->ring.Add(e);
  PriceAll(s, s->ring.Data(), s->ring.Count());
  for (;;) {
    MrEdge* top = s->queue.Top();
    if (!top) break;
    if (byCount ? int64_t(s->collapses) >= count : limit <= top->cost) break;
    s->queue.RemoveTop();
    if (top->cost == kMeshReduceInfinity) break;
    if (!MeshReduceDuplicatesReady(s, top)) continue;
    MrVertex* removed = EdgeRemoves(s, top);
    MrVertex* kept = Other(s, top, removed);
    for (uint32_t i = 0; i < s->duplicates.Count(); ++i) {
      MrEdge* d = s->duplicates[i];
      // An earlier collapse may have taken this one or its removed copy, and
      // priced it again (which may have turned its direction).
      MrVertex* r = s->duplicateRemoves[i];
      if (!d->alive || r->removed || (d->v[0] != r->index && d->v[1] != r->index)) continue;
      d->removes = r->index;
      MeshReduceCollapse(s, d);
    }
    ++s->collapses;
    if (removed->group && removed->group != kept->group) {
      for (uint32_t m = 1; m <= removed->group[0]; ++m) {
        MrVertex* copy = &s->vertices[removed->group[m]];
        if (copy->removed) continue;
        MeshReduceMoveVertex(s, copy, MeshReduceNearestUvCopy(s, copy, kept));
      }
    }
  }
}

void MeshReduceRunToError(MeshReduceState* s, float limit) { Run(s, false, limit, 0); }
void MeshReduceRunToCount(MeshReduceState* s, int64_t count) { Run(s, true, 0, count); }

// ---- Output -------------------------------------------------------------------------

uint32_t MeshReduceFinal(const MeshReduceState* s, uint32_t index) {
  while (s->vertices[index].movedTo != index) index = s->vertices[index].movedTo;
  return index;
}

void MeshReduceOutput(MeshReduceState* s, Array<uint16_t>* out) {
  // Each vertex straight to where it stands now.
  for (uint32_t i = 0; i < s->vertexCount; ++i) {
    const uint32_t root = MeshReduceFinal(s, i);
    for (uint32_t v = i; v != root;) {
      const uint32_t next = s->vertices[v].movedTo;
      s->vertices[v].movedTo = root;
      v = next;
    }
  }
  // Each live face once (a repeated input triangle adds more, by growing).
  out->Reserve(out->Count() + 3 * s->liveFaces);
  for (uint32_t t = 0; t * 3 < s->indexCount; ++t) {
    const uint16_t* tri = s->indices + t * 3;
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[2] == tri[0]) continue;
    const uint32_t a = s->vertices[tri[0]].movedTo, b = s->vertices[tri[1]].movedTo,
                   c = s->vertices[tri[2]].movedTo;
    if (a == b || b == c || c == a) continue;
    // A live record of the triangle stands at the final corners; a dead one
    // may have been absorbed by a live face with the same corners.
    if (!s->faces[s->faceOf[t]].alive && !MeshReduceFindFace(s, a, b, c)) continue;
    out->Add(uint16_t(a));
    out->Add(uint16_t(b));
    out->Add(uint16_t(c));
  }
}

// ---- Entries ------------------------------------------------------------------------

static void Reduce(const MeshReduceInput& in, bool byCount, float limit, uint32_t keep, Array<uint16_t>* out) {
  EDASSERT(out && in.adjacency && in.vertices && (in.indices || in.indexCount == 0));
  EDASSERT(in.indexCount % 3 == 0 && (in.fixed || in.fixedCount == 0));
  const uint32_t stride = GrFvfVertexSize(in.format);
  for (uint32_t i = 0; i < in.fixedCount; ++i) EDASSERTMSG(in.fixed[i] < in.vertexCount, "fixed vertex beyond the vertices");
  const uint32_t n = in.vertexCount < 0x10000 ? in.vertexCount : 0x10000;
  MeshReduceState s(n, in.indexCount / 3);
  MeshReduceSetup(&s, {in.indexCount, in.indices, n, in.vertices, in.format, stride, in.adjacency, in.borderWeight,
                       in.seamWeight});
  MeshReduceFixVertices(&s, in.fixedCount, in.fixed);
  if (byCount) {
    MeshReduceRunToCount(&s, (int64_t(in.indexCount / 3) - int64_t(keep)) >> 1);
  } else {
    MeshReduceRunToError(&s, limit);
  }
  MeshReduceOutput(&s, out);
}

void MeshReduceToError(const MeshReduceInput& in, float errorLimit, Array<uint16_t>* out) {
  Reduce(in, false, errorLimit, 0, out);
}

void MeshReduceToCount(const MeshReduceInput& in, uint32_t keep, Array<uint16_t>* out) {
  Reduce(in, true, 0, keep, out);
}

#pragma once
// Between the files of the mesh reduction, and for its tests: the quadrics,
// the simplifier's records and its steps.
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PriQApi.h"
#include "Engine/Model/MeshReduceApi.h"

#include <new>

// Records with hash links must not move: one block of n records, built in
// place (the mesh reduction's and the cloth's edge sets).
template <typename T>
struct MeshPinnedBlock {
  explicit MeshPinnedBlock(uint32_t n) : count(n) {
    items = static_cast<T*>(MEMALLOC(sizeof(T) * (n ? n : 1), 0));
    for (uint32_t i = 0; i < n; ++i) new (items + i) T();
  }
  ~MeshPinnedBlock() {
    for (uint32_t i = 0; i < count; ++i) items[i].~T();
    MemFree(items);
  }
  MeshPinnedBlock(const MeshPinnedBlock&) = delete;
  MeshPinnedBlock& operator=(const MeshPinnedBlock&) = delete;
  T* items;
  uint32_t count;
};

// ---- Quadrics -----------------------------------------------------------------------

// A symmetric 4 x 4 plane quadric by its ten distinct coefficients (aa, ab,
// ac, ad, bb, bc, bd, cc, cd, dd) and the area it was weighted with.
struct MeshQuadric {
  float c[10] = {};
  float weight = 0;
};
// The quadric of the plane a x + b y + c z + d = 0, scaled by `area`, with
// that area as its weight.
MeshQuadric MeshQuadricPlane(float a, float b, float c, float d, float area);
void MeshQuadricAdd(MeshQuadric* to, const MeshQuadric& q);
// Scales the coefficients, not the weight.
void MeshQuadricScale(MeshQuadric* q, float factor);
// sqrt(|p^T Q p| / weight); 0 for a quadric of weight 0.
float MeshQuadricError(const MeshQuadric& q, const float p[3]);

// Texture coordinates as weight w, w u, w v, w (u^2 + v^2).
struct MeshUvQuadric {
  float w = 0, su = 0, sv = 0, suu = 0;
};
void MeshUvQuadricAdd(MeshUvQuadric* to, const MeshUvQuadric& q);
// How far (u, v) lies from the weighted coordinates, on the scale of a
// distance; 0 for weight 0.
float MeshUvQuadricError(const MeshUvQuadric& q, float u, float v);

// ---- The simplifier's records -------------------------------------------------------

enum : uint32_t {
  MESH_EDGE_BORDER = 0x2,  // no welded neighbour
  MESH_EDGE_SEAM = 0x4,    // the raw neighbour differs from the welded one
};

struct MrVertex;
struct MrEdge;
struct MrFace;

// A face's use of a vertex, in the vertex's list. Its face is the record it
// lies in (MrFaceOf).
struct MrCorner {
  MrVertex* vertex = nullptr;
  MrCorner* prev = nullptr;
  MrCorner* next = nullptr;
};
// A face's use of an edge, in the edge's list.
struct MrHalf {
  MrEdge* edge = nullptr;
  MrHalf* prev = nullptr;
  MrHalf* next = nullptr;
};

// Records are laid out so that the fields read together share a cache line
// (a reduction walks them in no memory order): a vertex's position and lists
// first, an edge's queue link and cost, a face's mark, key and corners.
struct alignas(64) MrVertex {
  float pos[3] = {};
  float uv[2] = {};
  uint32_t index = 0;
  uint32_t movedTo = 0;             // itself until removed
  bool fixed = false;
  bool removed = false;
  const uint16_t* group = nullptr;  // its record {n, members} of the coincident groups
  MrCorner* corners = nullptr;
  MeshQuadric q;
  MeshUvQuadric uq;
};

struct alignas(64) MrEdge {
  PriQLink queue;
  float cost = 0;
  uint32_t flags = 0;
  uint32_t lo = 0, hi = 0;
  MrVertex* v[2] = {};   // first and second endpoint, as the first face gave them
  MrVertex* removes = nullptr;
  uint32_t mark = 0;
  bool alive = false;
  HashLink link;
  MrHalf* halves = nullptr;
  MrEdge* nextFree = nullptr;
};

struct alignas(64) MrFace {
  uint32_t mark = 0;
  bool alive = false;
  uint32_t key[3] = {};  // the corners' indices, sorted
  // Kept with the corners (positions never change, only corners move): the
  // edge cross product (p1 - p0) x (p2 - p0), its length and the face's area
  // in texture space, read by every validity walk.
  float cross[3] = {};
  float crossLength = 0;
  float uvArea = 0;
  MrCorner corners[3];
  MrHalf halves[3];  // halves[i]: corner i to corner i + 1
  HashLink link;
};

// The face record that holds a corner or a half-edge: faces lie in one array.
inline MrFace* MrFaceOf(MrFace* faces, const void* part) {
  return faces + (reinterpret_cast<uintptr_t>(part) - reinterpret_cast<uintptr_t>(faces)) / sizeof(MrFace);
}

inline bool MrEdgeBefore(const MrEdge& a, const MrEdge& b) { return a.cost < b.cost; }
// A sinking edge passes children that cost no more than it.
inline bool MrEdgeSinkPast(const MrEdge& child, const MrEdge& item) { return child.cost <= item.cost; }

// The whole state of one reduction. Room for the records of every vertex,
// edge and face of the input is taken at setup, in one block; a record is
// built when first used, and after setup a collapse takes nothing from the
// heap.
class MeshReduceState {
 public:
  MeshReduceState(uint32_t vertexCount, uint32_t triangleCount);
  ~MeshReduceState();
  MeshReduceState(const MeshReduceState&) = delete;
  MeshReduceState& operator=(const MeshReduceState&) = delete;

  uint32_t vertexCount;
  uint32_t edgeCapacity, edgeUsed = 0;
  uint32_t faceCapacity, faceUsed = 0;
  void* block;  // the vertices, then room for the edges, then for the faces (from a line boundary)
  MrVertex* vertices;
  MrEdge* edges;
  MrEdge* freeEdges = nullptr;
  MrFace* faces;
  Hash<MrEdge> edgeHash;
  Hash<MrFace> faceHash;
  PriQ<MrEdge, MrEdgeBefore, MrEdgeSinkPast> queue;
  uint32_t mark = 0;            // visit generation of the ring walks
  Array<MrEdge*> ring;          // edges around a moving vertex
  Array<MrEdge*> duplicates;    // duplicates of the edge being collapsed
  Array<MrVertex*> duplicateRemoves;  // and the copy each one removes
  bool hasUv = false;
  uint32_t collapses = 0;
  uint32_t indexCount = 0;
  const uint16_t* indices = nullptr;
  Array<uint32_t> faceOf;       // per input triangle: its face record, or none
};

struct MeshReduceSetupArgs {
  uint32_t indexCount;
  const uint16_t* indices;
  uint32_t vertexCount;
  const void* vertices;
  uint32_t format;
  uint32_t stride;
  const MeshAdjacencyInfo* adjacency;
  float borderWeight;
  float seamWeight;
};

void MeshReduceSetup(MeshReduceState* s, const MeshReduceSetupArgs& args);
void MeshReduceFixVertices(MeshReduceState* s, uint32_t count, const uint32_t* list);
MrEdge* MeshReduceFindEdge(const MeshReduceState* s, uint32_t a, uint32_t b);
MrFace* MeshReduceFindFace(const MeshReduceState* s, uint32_t a, uint32_t b, uint32_t c);
void MeshReduceEdgeCost(MeshReduceState* s, MrEdge* e);
bool MeshReduceCollapseValid(MeshReduceState* s, MrVertex* r, MrVertex* k);
// The face's area in texture space, with `r` standing at `k`'s place when given.
float MeshReduceUvArea(const MeshReduceState* s, const MrFace* f, const MrVertex* r, const MrVertex* k);
void MeshReduceRunToError(MeshReduceState* s, float limit);
void MeshReduceRunToCount(MeshReduceState* s, int64_t count);
void MeshReduceOutput(MeshReduceState* s, Array<uint16_t>* out);
// The vertex that `index` stands at now.
uint32_t MeshReduceFinal(const MeshReduceState* s, uint32_t index);

// The duplicates of an edge: the edges joining any copy of one endpoint (it
// and the members of its coincident group) with any copy of the other.
struct MeshReduceIter {
  const MeshReduceState* s;
  MrVertex* a;
  MrVertex* b;
  uint32_t i, j;  // positions in the copy lists of a and b
  uint32_t placeA, placeB;  // of a and b in their group records
  MrVertex* copy; // of a, in the edge found last
  bool single;    // no copies to visit
};
void MeshReduceIterInit(MeshReduceIter* it, const MeshReduceState* s, const MrEdge* e);
MrEdge* MeshReduceIterNext(MeshReduceIter* it);
void MeshReduceCollapse(MeshReduceState* s, MrEdge* e);
void MeshReduceMoveVertex(MeshReduceState* s, MrVertex* r, MrVertex* k);
MrVertex* MeshReduceNearestUvCopy(MeshReduceState* s, MrVertex* v, MrVertex* kept);

#pragma once
// Between the files of the mesh reduction, and for its tests: the quadrics,
// the simplifier's records and its steps.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Model/MeshReduceApi.h"

#include <cstddef>
#include <cstring>
#include <new>

// Records with hash links must not move: one block of n records, built in
// place (the cloth's edge set).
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

// Whether the fast square root (MathFastSqrt) of a squared length lies below
// 0.001, without taking it: that root reads only the top 16 bits of its
// argument, and answers below 0.001 exactly for the patterns under 0x3586
// and from 0xC07F on (negative values and NaNs with the sign bit).
inline bool MeshFastRootBelowThousandth(float lengthSquared) {
  uint32_t bits;
  std::memcpy(&bits, &lengthSquared, sizeof bits);
  const uint32_t top = bits >> 16;
  return top < 0x3586u || top >= 0xC07Fu;
}

// ---- The simplifier's records -------------------------------------------------------

enum : uint32_t {
  MESH_EDGE_BORDER = 0x2,  // no welded neighbour
  MESH_EDGE_SEAM = 0x4,    // the raw neighbour differs from the welded one
};

struct MrVertex;
struct MrEdge;
struct MrFace;

constexpr uint32_t MR_NONE = 0xFFFFFFFFu;

// A face's use of a vertex, in the vertex's list, and a face's use of an
// edge, in the edge's list. Corners, halves and list links are named by
// face * 4 + slot (MR_NONE: none), so that a face with its links fits two
// cache lines.
struct MrCorner {
  uint32_t vertex = MR_NONE;
  uint32_t prev = MR_NONE;
  uint32_t next = MR_NONE;
};
struct MrHalf {
  uint32_t edge = MR_NONE;
  uint32_t prev = MR_NONE;
  uint32_t next = MR_NONE;
};

// Records are laid out so that the fields read together share a cache line
// (a reduction walks them in no memory order): a vertex's position and lists
// first, an edge in one line, a face's corners and shape. Edges and faces
// are found through the faces around their vertices (no table of keys), and
// the queue keeps each edge's cost beside it, so a sift reads no record.
struct alignas(64) MrVertex {
  float pos[3] = {};
  float uv[2] = {};
  uint32_t index = 0;
  uint32_t movedTo = 0;             // itself until removed
  bool fixed = false;
  bool removed = false;
  const uint16_t* group = nullptr;  // its record {n, members} of the coincident groups
  uint32_t corners = MR_NONE;       // first corner of its list
  uint32_t version = 0;             // counts the changes of its faces (corners, shapes)
  uint32_t seen = 0;                // marked in a walk: a neighbour of the vertex walked around
  MrEdge* seenEdge = nullptr;       // then the edge joining them
  MeshQuadric q;
  MeshUvQuadric uq;
};

enum : uint8_t { MR_VALID_KNOWN = 1, MR_VALID_SECOND = 2 /* v[1] removed */, MR_VALID_YES = 4 };

// Two edges to a cache line: the vertices are named by index, and the free
// list's link shares the word of the ring walks' mark (a freed edge is on no
// ring, and is marked afresh when made again).
struct alignas(32) MrEdge {
  float cost = 0;
  uint32_t v[2] = {};               // first and second endpoint, as the first face gave them
  uint32_t removes = 0;             // the endpoint a collapse removes
  uint32_t halves = MR_NONE;        // first half of its list
  union {
    uint32_t mark = 0;              // while alive
    uint32_t nextFree;              // while freed: the next free edge, or MR_NONE
  };
  uint32_t validVersion = 0;        // the removed vertex's version at that walk
  uint8_t flags = 0;                // MESH_EDGE_*
  bool alive = false;
  uint8_t validBits = 0;            // MR_VALID_*: the last validity walk's answer
};
static_assert(MESH_EDGE_BORDER <= 0xFF && MESH_EDGE_SEAM <= 0xFF, "edge flags fit a byte");
static_assert(sizeof(MrEdge) == 32, "two edges to a cache line");

// The first line holds what the validity walk reads: the corners (with the
// links it walks on) and the face's shape.
struct alignas(64) MrFace {
  MrCorner corners[3];
  float uvArea = 0;  // the face's area in texture space
  bool alive = false;
  // Kept with the corners (positions never change, only corners move) and
  // read by every validity walk: the edge cross product (p1 - p0) x
  // (p2 - p0) and its length, as one aligned group of four floats.
  alignas(16) float cross[3] = {};
  float crossLength = 0;
  MrHalf halves[3];  // halves[i]: corner i to corner i + 1
  // The unit normal by (p2 - p1) x (p0 - p1) at setup, for the planes
  // through its border and seam edges.
  float plane[3] = {};
};
static_assert(offsetof(MrFace, crossLength) == offsetof(MrFace, cross) + 12 && offsetof(MrFace, cross) % 16 == 0 &&
                  offsetof(MrFace, crossLength) < 64,
              "the cross product and its length load as four floats from the first line");
static_assert(sizeof(MrFace) == 128, "a face fills two cache lines");

// The edges by cost: a binary heap of (cost, edge index) pairs, so that a
// sift compares costs in the heap itself. An edge sinks past children that
// cost no more than it, and rises only past parents that cost more.
class MrQueue {
 public:
  MrQueue(MrEdge* edges, uint32_t edgeCapacity)
      : edges_(edges), slotOf_(Array<uint32_t>::Sized(edgeCapacity ? edgeCapacity : 1)) {
    std::memset(slotOf_.Data(), 0xFF, sizeof(uint32_t) * slotOf_.Count());
  }
  // Room for n edges: adding up to that many takes nothing from the heap.
  void Reserve(uint32_t n) { heap_.Reserve(n); }
  bool Contains(const MrEdge* e) const { return slotOf_.Data()[e - edges_] != MR_NONE; }
  uint32_t Count() const { return heap_.Count(); }
  MrEdge* Top() const { return heap_.Count() ? edges_ + heap_.Data()[0].edge : nullptr; }
  void Add(MrEdge* e) {
    const uint32_t id = uint32_t(e - edges_);
    EDASSERTMSG(slotOf_.Data()[id] == MR_NONE, "edge is already queued");
    heap_.Add({e->cost, id});
    SiftUp({e->cost, id}, heap_.Count() - 1);
  }
  void Remove(MrEdge* e) { RemoveAt(slotOf_.Data()[e - edges_]); }
  void RemoveTop() { RemoveAt(0); }
  // Re-sorts an edge after its cost changed.
  void Update(MrEdge* e) {
    const uint32_t slot = slotOf_.Data()[e - edges_];
    EDASSERT(slot < heap_.Count());
    heap_.Data()[slot].cost = e->cost;
    Resift(heap_.Data()[slot], slot);
  }
  void Clear() {
    for (const Entry& x : heap_) slotOf_.Data()[x.edge] = MR_NONE;
    heap_.SetCount(0);
  }

 private:
  struct Entry {
    float cost;
    uint32_t edge;
  };
  void Place(const Entry& x, uint32_t slot) {
    heap_.Data()[slot] = x;
    slotOf_.Data()[x.edge] = slot;
  }
  void SiftUp(Entry x, uint32_t slot) {
    Entry* items = heap_.Data();
    while (slot) {
      const uint32_t parent = (slot - 1) / 2;
      if (!(x.cost < items[parent].cost)) break;
      Place(items[parent], slot);
      slot = parent;
    }
    Place(x, slot);
  }
  void SiftDown(Entry x, uint32_t slot) {
    Entry* items = heap_.Data();
    const uint32_t n = heap_.Count();
    for (;;) {
      uint64_t child = uint64_t(slot) * 2 + 1;
      if (child >= n) break;
      if (child + 1 < n && items[child + 1].cost < items[child].cost) ++child;
      if (!(items[child].cost <= x.cost)) break;
      Place(items[child], slot);
      slot = uint32_t(child);
    }
    Place(x, slot);
  }
  void Resift(Entry x, uint32_t slot) {
    if (slot && x.cost < heap_.Data()[(slot - 1) / 2].cost) {
      SiftUp(x, slot);
    } else {
      SiftDown(x, slot);
    }
  }
  void RemoveAt(uint32_t slot) {
    EDASSERT(slot < heap_.Count());
    slotOf_.Data()[heap_.Data()[slot].edge] = MR_NONE;
    const Entry last = heap_.Data()[heap_.Count() - 1];
    heap_.SetCount(heap_.Count() - 1);
    if (slot != heap_.Count()) Resift(last, slot);
  }

  MrEdge* edges_;
  Array<uint32_t> slotOf_;  // per edge record its heap slot, or none
  Array<Entry> heap_{64};
};

// A vertex's position and texture coordinate, packed two to a cache line:
// the validity walk reads only these of the vertices around the one it
// moves, so it reads a small array rather than their whole records.
struct alignas(32) MrPoint {
  float pos[3];
  float uv[2];
};
static_assert(sizeof(MrPoint) == 32, "two points to a cache line");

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
  void* block;  // the vertices, room for the edges, for the faces, then the points (from a line boundary)
  MrVertex* vertices;
  MrEdge* edges;
  uint32_t freeEdges = MR_NONE;  // first free edge record
  MrFace* faces;
  MrPoint* points;  // per vertex
  uint32_t liveEdges = 0, liveFaces = 0;
  MrQueue queue;
  uint32_t mark = 0;            // visit generation of the ring walks
  uint32_t vertexMark = 0;      // generation of the neighbour marks
  Array<MrEdge*> ring;          // edges around a moving vertex
  Array<MrEdge*> duplicates;    // duplicates of the edge being collapsed
  Array<MrVertex*> duplicateRemoves;  // and the copy each one removes
  bool hasUv = false;
  uint32_t collapses = 0;
  uint32_t indexCount = 0;
  const uint16_t* indices = nullptr;
  Array<uint32_t> faceOf;       // per input triangle: its face record, or none

  // The live edges in record order (the order they were made in, until the
  // first collapse frees one).
  struct EdgeIter {
    MrEdge* at;
    MrEdge* last;
    MrEdge* operator*() const { return at; }
    EdgeIter& operator++() {
      do ++at;
      while (at != last && !at->alive);
      return *this;
    }
    bool operator!=(const EdgeIter& o) const { return at != o.at; }
  };
  struct EdgeRange {
    MrEdge* from;
    MrEdge* to;
    EdgeIter begin() const {
      EdgeIter it{from, to};
      if (from != to && !from->alive) ++it;
      return it;
    }
    EdgeIter end() const { return {to, to}; }
  };
  EdgeRange LiveEdges() const { return {edges, edges + edgeUsed}; }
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

void MeshReduceCollapse(MeshReduceState* s, MrEdge* e);
void MeshReduceMoveVertex(MeshReduceState* s, MrVertex* r, MrVertex* k);
MrVertex* MeshReduceNearestUvCopy(MeshReduceState* s, MrVertex* v, MrVertex* kept);

// Cloth expansion: constraints, the reduced simulation mesh and its
// validation, and the packed-to-expanded record rewrite.
#include "Engine/Model/MdlClothApi.h"

#include "Base/rtl/RtlMathApi.h"

#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MeshReduceInternal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Expands packed cloth records into the form the simulation reads, appending them to a byte array.
// MdlClothExpand walks the section and hands each record to ExpandRecord, which reads it through
// ReadPacked, welds the mesh into an adjacency, optionally renumbers and reduces it, and then
// derives the distance constraints. Renumbering has to come before the weights, words and
// constraints are produced, because they are stored under the new vertex numbers. A step that
// returns 0 or false fails the whole section, and MdlClothExpand then cuts the output back and
// restores the cursor.
constexpr uint32_t kNone = UINT32_MAX;

// The position is the first thing in a vertex. Copying the bytes works at any alignment, which
// matters because strides and buffers are plain byte counts; v is not checked here, so the caller
// has to keep it in range.
Vec3 Position(const uint8_t* vertices, uint32_t stride, uint32_t v) {
  Vec3 p;
  std::memcpy(&p, vertices + size_t(v) * stride, sizeof p);
  return p;
}

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Half the length of the cross product of two sides. For (0,0,0), (2,0,0), (0,3,0) the product is
// (0,0,6) and the area 3; corners on one line give 0.
float TriangleArea(Vec3 p, Vec3 q, Vec3 r) {
  const Vec3 n = Vec3Cross(Sub(q, p), Sub(r, p));
  return 0.5f * std::sqrt(Vec3Dot(n, n));
}

// An undirected edge, smaller vertex number first.
struct ClothEdge {
  uint16_t a, b;
  HashLink link;
};

// The edges of a mesh in the order first inserted. The storage is sized once
// for the most edges the caller can insert, so the hash links never move.
class ClothEdgeSet {
 public:
  explicit ClothEdgeSet(uint32_t capacity)
      : items_(capacity),
        hash_(HASH_LINK_OFFSET(ClothEdge, link), capacity,
              capacity > HASH_DEFAULT_AUTO_LIMIT ? capacity : HASH_DEFAULT_AUTO_LIMIT) {}

  // Sorting the ends first makes (5, 2) and (2, 5) the same edge. A repeated edge returns early,
  // so an edge keeps the place of its first insertion and only distinct edges use up capacity.
  void Insert(uint32_t v0, uint32_t v1) {
    const uint16_t a = uint16_t(v0 < v1 ? v0 : v1), b = uint16_t(v0 < v1 ? v1 : v0);
    // The key is spelled out byte by byte, so the hash depends neither on struct padding nor on
    // the machine's byte order. For a = 2 and b = 258 the bytes are 2, 0, 2, 1.
    const uint8_t key[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(b), uint8_t(b >> 8)};
    const uint32_t hash = HashCalc(key, sizeof key);
    if (hash_.Find(hash, [&](const ClothEdge& e) { return e.a == a && e.b == b; })) return;
    EDASSERT(used_ < items_.count);
    ClothEdge* e = &items_.items[used_++];
    e->a = a;
    e->b = b;
    hash_.Add(e, hash);
  }
  uint32_t Count() const { return used_; }
  const ClothEdge& operator[](uint32_t i) const { return items_.items[i]; }

 private:
  MeshPinnedBlock<ClothEdge> items_;  // before the hash, which unlinks them when it goes
  Hash<ClothEdge> hash_;
  uint32_t used_ = 0;
};

// An empty list passes with any limit, while a limit of 0 fails every list that is not empty.
bool IndicesBelow(uint32_t count, const uint16_t* indices, uint32_t limit) {
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= limit) return false;
  }
  return true;
}

// Nothing is handed on for an empty array, so its data pointer does not matter. The size is
// narrowed to 32 bits.
void Append(Array<uint8_t>* out, const void* data, size_t bytes) {
  if (bytes) out->Append(static_cast<const uint8_t*>(data), uint32_t(bytes));
}

template <typename T>
void AppendArray(Array<uint8_t>* out, const Array<T>& a) {
  Append(out, a.Data(), size_t(a.Count()) * sizeof(T));
}

// One packed record as read: its head and where its arrays lie.
struct PackedCloth {
  // The pointers lead into the section's own bytes; nothing is copied or owned, so they hold only
  // as long as those bytes do.
  const uint8_t* head;
  uint32_t groups, bones, texturePairs, vertexCount, indexCount, lockedCount, anchors, weights, words;
  const uint8_t *groupData, *boneData, *wordData, *vertexData, *indexData, *anchorData, *weightData;
};

// Takes the head and then the arrays in stored order. On failure the cursor is left partway
// through the record, which is harmless because MdlClothExpand gives up the whole section.
bool ReadPacked(MdlCursor* r, PackedCloth* p) {
  const uint8_t* head = r->Take(MdlClothPackedHead::SIZE);
  if (!head) return false;
  p->head = head;
  p->groups = MdlGet(head, MdlClothPackedHead::groupCount);
  p->bones = MdlGet(head, MdlClothPackedHead::boneListLength);
  p->texturePairs = MdlGet(head, MdlClothPackedHead::texturePairs);
  p->vertexCount = MdlGet(head, MdlClothPackedHead::vertexCount);
  p->indexCount = MdlGet(head, MdlClothPackedHead::indexCount);
  p->lockedCount = MdlGet(head, MdlClothPackedHead::lockedCount);
  p->anchors = MdlGet(head, MdlClothPackedHead::anchorCount);
  p->weights = MdlGet(head, MdlClothPackedHead::weightCount);
  const uint8_t flags = MdlGet(head, MdlClothPackedHead::flags);
  // With the flag there is a word for every vertex, otherwise only for the locked ones: 10
  // vertices of which 3 are locked carry 10 or 3 words.
  p->words = (flags & MDL_CLOTH_WORD_PER_VERTEX) ? p->vertexCount : p->lockedCount;
  // ExpandRecord later computes V - L without a sign, which would wrap if more vertices were
  // locked than exist. The limit on texture pairs keeps a bad file from reaching the assertion in
  // MdlClothVertexFormat.
  if (p->texturePairs > MDL_CLOTH_TEXTURE_PAIRS_MAX || p->lockedCount > p->vertexCount) return false;
  // Refusing an empty index list also rules out a mesh without vertices, since no index can be
  // below a count of 0.
  if (p->indexCount == 0 || p->indexCount % 3 != 0) return false;
  // Three floats of position and two floats per texture pair, so two pairs make 28 bytes.
  const uint32_t stride = 12 + 8 * p->texturePairs;
  // Each read depends on the one before it, so the last pointer alone tells whether all of them
  // succeeded. An array with a count of 0 must still yield a non-null pointer for the record to
  // pass.
  p->groupData = r->TakeArray(p->groups, 4);
  p->boneData = p->groupData ? r->TakeArray(p->bones, 4) : nullptr;
  p->wordData = p->boneData ? r->TakeArray(p->words, 4) : nullptr;
  p->vertexData = p->wordData ? r->TakeArray(p->vertexCount, stride) : nullptr;
  p->indexData = p->vertexData ? r->TakeArray(p->indexCount, 2) : nullptr;
  p->anchorData = p->indexData ? r->TakeArray(p->anchors, MDL_CLOTH_ANCHOR_SIZE) : nullptr;
  p->weightData = p->anchorData ? r->TakeArray(p->weights, MDL_CLOTH_WEIGHT_ENTRY_SIZE) : nullptr;
  return p->weightData != nullptr;
}

// Expands one record at the cursor onto `out`; false on any broken rule.
bool ExpandRecord(MdlCursor* r, Array<uint8_t>* out) {
  PackedCloth p;
  if (!ReadPacked(r, &p)) return false;
  const uint32_t V = p.vertexCount, I = p.indexCount, L = p.lockedCount;
  const uint32_t format = MdlClothVertexFormat(p.texturePairs);
  // The packed vertices are copied with this stride, so it has to equal the 12 + 8 * texturePairs
  // that ReadPacked used to take them.
  const uint32_t stride = GrFvfVertexSize(format);

  Array<uint8_t> vertices = Array<uint8_t>::Sized(V * stride);
  if (V) std::memcpy(vertices.Data(), p.vertexData, size_t(V) * stride);
  Array<uint16_t> indices = Array<uint16_t>::Sized(I);
  std::memcpy(indices.Data(), p.indexData, size_t(I) * 2);
  if (!IndicesBelow(I, indices.Data(), V)) return false;
  // Weights may name free vertices only: with L = 4 and V = 10 the numbers 4 to 9 pass. The check
  // precedes any renumbering because newNumber is indexed with these values.
  for (uint32_t k = 0; k < p.weights; ++k) {
    const uint32_t v = ByteGetU16(p.weightData + k * MDL_CLOTH_WEIGHT_ENTRY_SIZE);
    if (v < L || v >= V) return false;
  }

  uint8_t flags = MdlGet(p.head, MdlClothPackedHead::flags);
  // With every vertex locked there is nothing to reduce, so the flag is forced on and also reaches
  // the written head.
  if (V == L) flags |= MDL_CLOTH_NO_REDUCED_MESH;
  const bool reduce = !(flags & MDL_CLOTH_NO_REDUCED_MESH);
  const bool bend = MdlGet(p.head, MdlClothPackedHead::bend) != 0;

  // Renumbering keeps the triangles and their order and welding does not
  // depend on vertex order, so one adjacency serves the packed and the
  // renumbered full mesh.
  MeshAdjacencyInfo adjacency;
  MeshReduceAdjacency(stride, V, vertices.Data(), I, indices.Data(), MESH_REDUCE_WELD_TOLERANCE, &adjacency);

  MdlClothLod lod;
  if (reduce) {
    if (!MdlClothBuildLod(V, format, vertices.Data(), I, indices.Data(), L, adjacency, &lod)) return false;
    // From here on vertices and indices are in the new order while the arrays behind p still use
    // the old one; the rest of lod stays in use for translating and for the reduced mesh.
    vertices = std::move(lod.vertices);
    indices = std::move(lod.indices);
  }
  auto renumber = [&](uint32_t v) { return reduce ? uint32_t(lod.newNumber[v]) : v; };

  // A record without weight entries stores no weights at all. Otherwise each free vertex gets one,
  // and those no entry names stay 0.
  const uint32_t F = p.weights ? V - L : 0;
  Array<float> freeWeights = Array<float>::Sized(F, ARRAY_DEFAULT_STEP, ARRAY_FLAG_ZERO_FILL);
  for (uint32_t k = 0; k < p.weights; ++k) {
    const uint8_t* entry = p.weightData + k * MDL_CLOTH_WEIGHT_ENTRY_SIZE;
    // Slots count from the first free vertex: with L = 4, new number 7 goes to slot 3. A number
    // below L would wrap to a huge value and fail the next test.
    const uint32_t at = renumber(ByteGetU16(entry)) - L;
    if (at >= F) return false;
    // A stored 255 becomes 1 and 51 becomes 0.2. When two entries name the same vertex, the later
    // one wins.
    freeWeights[at] = float(entry[2]) / 255.0f;
  }

  Array<uint16_t> pairs;
  Array<float> rest;
  if (!MdlClothBuildConstraints(V, stride, vertices.Data(), I, indices.Data(), L, adjacency, bend, &pairs, &rest))
    return false;
  Array<uint16_t> reducedPairs;
  Array<float> reducedRest;
  uint32_t reducedIndexCount = 0, dropped = 0;
  if (reduce) {
    const uint32_t V2 = lod.reducedVertexCount, I2 = lod.reduced.Count();
    MeshAdjacencyInfo reducedAdjacency;
    // The reduced mesh uses the leading part of the same vertex array, since its vertices were
    // numbered first. V2 is 0 when the reduction left no triangles, and the call is then given a
    // count of 1.
    MeshReduceAdjacency(stride, V2 ? V2 : 1, vertices.Data(), I2, lod.reduced.Data(), MESH_REDUCE_WELD_TOLERANCE,
                        &reducedAdjacency);
    // This runs before the validation, so a reduced constraint that is too short fails the record
    // even if the reduced mesh would have been discarded.
    if (!MdlClothBuildConstraints(V2, stride, vertices.Data(), I2, lod.reduced.Data(), L, reducedAdjacency, bend,
                                  &reducedPairs, &reducedRest))
      return false;
    if (MdlClothValidateMesh(V2, I2, lod.reduced.Data(), L)) {
      reducedIndexCount = I2;
      // With V = 100 and V2 = 60, vertices 60 to 99 are dropped, and each is written below with
      // three weights and three vertex numbers.
      dropped = V - V2;
    } else {
      // A reduced mesh with loose parts does not fail the record; it is left out. Its constraints
      // are emptied so that the counts in the head match the arrays, but the full mesh keeps its
      // new numbering.
      flags |= MDL_CLOTH_NO_REDUCED_MESH;
      reducedPairs.SetCount(0);
      reducedRest.SetCount(0);
    }
  }
  const uint32_t N = pairs.Count() / 2, N2 = reducedPairs.Count() / 2;
  // Both counts are stored in 16-bit head fields, so a larger one fails instead of being cut off.
  if (N > UINT16_MAX || N2 > UINT16_MAX) return false;

  uint8_t head[MdlClothHead::SIZE];
  std::memcpy(head, p.head, MdlClothHead::vertexCount.offset);  // G, B, material, flags, kept values, bend, T
  // The copied flags are replaced because the no-reduced-mesh bit may have been added above.
  MdlPut(head, MdlClothHead::flags, flags);
  MdlPut(head, MdlClothHead::vertexCount, uint16_t(V));
  MdlPut(head, MdlClothHead::indexCount, I);
  MdlPut(head, MdlClothHead::lockedCount, L);
  MdlPut(head, MdlClothHead::anchorCount, p.anchors);
  MdlPut(head, MdlClothHead::freeWeightCount, uint16_t(F));
  MdlPut(head, MdlClothHead::constraintCount, uint16_t(N));
  MdlPut(head, MdlClothHead::reducedConstraintCount, uint16_t(N2));
  MdlPut(head, MdlClothHead::reducedVertexCount, uint16_t(reduce ? lod.reducedVertexCount : 0));
  MdlPut(head, MdlClothHead::reducedIndexCount, reducedIndexCount);

  // The arrays follow the head without padding or stored offsets, so this order is part of the
  // record format and has to match whatever walks the record.
  Append(out, head, sizeof head);
  Append(out, p.groupData, size_t(p.groups) * 4);
  Append(out, p.boneData, size_t(p.bones) * 4);
  // The test is on reduce and not on the flag, because the vertices are renumbered even when the
  // validation discarded the reduced mesh. Each word moves with its vertex.
  if (reduce && (flags & MDL_CLOTH_WORD_PER_VERTEX)) {
    Array<uint8_t> words = Array<uint8_t>::Sized(V * 4);
    for (uint32_t k = 0; k < V; ++k) std::memcpy(&words[renumber(k) * 4], p.wordData + k * 4, 4);
    AppendArray(out, words);
  } else {
    Append(out, p.wordData, size_t(p.words) * 4);  // locked vertices keep their numbers
  }
  AppendArray(out, vertices);
  AppendArray(out, indices);
  Append(out, p.anchorData, size_t(p.anchors) * MDL_CLOTH_ANCHOR_SIZE);
  AppendArray(out, freeWeights);
  AppendArray(out, pairs);
  AppendArray(out, rest);
  AppendArray(out, reducedPairs);
  AppendArray(out, reducedRest);
  if (reducedIndexCount) AppendArray(out, lod.reduced);
  // This count is still 0 when the reduced mesh was discarded, so no mapping is written without
  // the triangles it refers to.
  if (dropped) {
    AppendArray(out, lod.barycentric);
    AppendArray(out, lod.triangles);
  }
  return true;
}

}  // namespace

// Sets one bit per texture pair, upwards from GR_FVF_TEX0: for 3 pairs the factor is (1 << 3) - 1
// = 7, three neighbouring bits. With 0 pairs only the position bit remains.
uint32_t MdlClothVertexFormat(uint32_t texturePairs) {
  EDASSERT(texturePairs <= MDL_CLOTH_TEXTURE_PAIRS_MAX);
  return GR_FVF_POSITION | (((1u << texturePairs) - 1) * GR_FVF_TEX0);
}

// Collects the edges first and measures them afterwards. Triangle edges and bend pairs share one
// set, so a pair that is both gives a single constraint. On failure, constraints appended before
// the bad one stay in the output arrays, so the caller has to discard them.
int MdlClothBuildConstraints(uint32_t vertexCount, uint32_t stride, const uint8_t* vertices, uint32_t indexCount,
                             const uint16_t* indices, uint32_t lockedCount, const MeshAdjacencyInfo& adjacency,
                             bool bend, Array<uint16_t>* pairs, Array<float>* restLengths) {
  const uint32_t triangles = indexCount / 3;
  if (indexCount % 3 != 0 || !IndicesBelow(indexCount, indices, vertexCount)) return 0;
  if (bend && adjacency.welded.Count() != indexCount) return 0;

  // Each triangle adds at most three edges and three bend pairs.
  ClothEdgeSet edges(bend ? 2 * indexCount : indexCount);
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint16_t* tri = indices + 3 * t;
    edges.Insert(tri[0], tri[1]);
    edges.Insert(tri[1], tri[2]);
    edges.Insert(tri[2], tri[0]);
    if (!bend) continue;
    for (uint32_t j = 0; j < 3; ++j) {
      // Entry 3 * t + j names the triangle across the edge from corner j to the next corner; a
      // negative entry means there is none.
      const int32_t n = adjacency.welded[3 * t + j];
      if (n < 0) continue;
      if (uint32_t(n) >= triangles) return 0;
      const uint16_t* other = indices + 3 * uint32_t(n);
      // For triangles (0,1,2) and (2,1,3) with j = 1, the edge is 1-2, off is 0 and far becomes 3,
      // giving the pair (0,3). The other triangle finds the same pair again and the set ignores
      // it.
      const uint32_t e0 = tri[j], e1 = tri[(j + 1) % 3], off = tri[(j + 2) % 3];
      // A neighbour found through welded copies of the edge's vertices holds
      // other numbers: it gives no bend pair.
      bool has0 = false, has1 = false;
      uint32_t far = kNone;
      for (uint32_t k = 0; k < 3; ++k) {
        has0 |= other[k] == e0;
        has1 |= other[k] == e1;
        if (far == kNone && other[k] != e0 && other[k] != e1) far = other[k];
      }
      // The last test drops a neighbour made of the same three vertices, whose far corner would be
      // off itself.
      if (has0 && has1 && far != kNone && far != off) edges.Insert(off, far);
    }
  }

  for (uint32_t i = 0; i < edges.Count(); ++i) {
    const ClothEdge& e = edges[i];
    // Skipping comes before measuring, so two locked vertices at the same place do not fail the
    // mesh.
    if (e.a < lockedCount && e.b < lockedCount) continue;
    const Vec3 d = Sub(Position(vertices, stride, e.a), Position(vertices, stride, e.b));
    const float length = std::sqrt(Vec3Dot(d, d));
    // A length exactly at the minimum fails too. The division-free check also stops NaN and
    // infinite positions from reaching the output.
    if (!std::isfinite(length) || !(length > MDL_CLOTH_MIN_REST_LENGTH)) return 0;
    pairs->Add(e.a);
    pairs->Add(e.b);
    restLengths->Add(length);
  }
  return 1;
}

// Tries every reduced triangle for each vertex, so the cost is the product of the two counts.
// Because areas carry no sign, the weights are not negative and a point outside a triangle is
// rebuilt at some other point; that gap is what ranks the triangles.
int MdlClothMapDropped(uint32_t stride, const uint8_t* vertices, uint32_t first, uint32_t vertexCount,
                       uint32_t reducedCount, const uint16_t* reduced, Array<float>* barycentric,
                       Array<uint16_t>* triangles) {
  for (uint32_t v = first; v < vertexCount; ++v) {
    const Vec3 p = Position(vertices, stride, v);
    float best = std::numeric_limits<float>::infinity();
    uint32_t bestTriangle = kNone;
    float weights[3] = {};
    for (uint32_t t = 0; t + 3 <= reducedCount; t += 3) {
      const Vec3 a = Position(vertices, stride, reduced[t]);
      const Vec3 b = Position(vertices, stride, reduced[t + 1]);
      const Vec3 c = Position(vertices, stride, reduced[t + 2]);
      // Each area lies opposite the corner it weights. For a = (0,0,0), b = (4,0,0), c = (0,4,0)
      // and p = (1,1,0) the areas are 4, 2, 2 and the weights 0.5, 0.25, 0.25, which rebuild p
      // exactly. For p = (4,4,0) all three areas are 8, and the rebuilt point (4/3, 4/3, 0) lies
      // well away from p.
      const float areas[3] = {TriangleArea(p, b, c), TriangleArea(p, c, a), TriangleArea(p, a, b)};
      const float sum = areas[0] + areas[1] + areas[2];
      const float w[3] = {areas[0] / sum, areas[1] / sum, areas[2] / sum};
      const Vec3 rebuilt = {w[0] * a.x + w[1] * b.x + w[2] * c.x, w[0] * a.y + w[1] * b.y + w[2] * c.y,
                            w[0] * a.z + w[1] * b.z + w[2] * c.z};
      const Vec3 d = Sub(rebuilt, p);
      const float distance = Vec3Dot(d, d);
      if (distance < best) {  // a degenerate triangle gives no number and never wins
        best = distance;
        bestTriangle = t;
        std::memcpy(weights, w, sizeof weights);
      }
    }
    if (bestTriangle == kNone) return 0;
    barycentric->Append(weights, 3);
    triangles->Append(reduced + bestTriangle, 3);
  }
  return 1;
}

int MdlClothBuildLod(uint32_t vertexCount, uint32_t format, const uint8_t* vertices, uint32_t indexCount,
                     const uint16_t* indices, uint32_t lockedCount, const MeshAdjacencyInfo& adjacency,
                     MdlClothLod* out) {
  // These are assertions and not error returns, so ExpandRecord has to check the record first. The
  // upper limit lets every new number fit in 16 bits.
  EDASSERT(lockedCount <= vertexCount && vertexCount <= 0x10000 && IndicesBelow(indexCount, indices, vertexCount));
  const uint32_t stride = GrFvfVertexSize(format);
  Array<uint32_t> pinned = Array<uint32_t>::Sized(lockedCount);
  for (uint32_t k = 0; k < lockedCount; ++k) pinned[k] = k;
  MeshReduceInput in;
  in.format = format;
  in.vertexCount = vertexCount;
  in.vertices = vertices;
  in.indexCount = indexCount;
  in.indices = indices;
  in.fixedCount = lockedCount;
  in.fixed = pinned.Data();
  in.adjacency = &adjacency;
  in.borderWeight = 100.0f;
  in.seamWeight = 100.0f;
  out->reduced.SetCount(0);
  // The target is a triangle count: 600 indices are 200 triangles, and 600 / 6 asks for 100.
  MeshReduceToCount(in, indexCount / 6, &out->reduced);

  // Locked vertices keep their numbers; the others are numbered by first
  // use, reduced list first, so the reduced mesh's vertices come next.
  Array<uint32_t> number = Array<uint32_t>::Sized(vertexCount);
  for (uint32_t k = 0; k < vertexCount; ++k) number[k] = k < lockedCount ? k : kNone;
  uint32_t next = lockedCount;
  auto assign = [&](uint16_t v) {
    if (number[v] == kNone) number[v] = next++;
  };
  // With two locked vertices, a reduced list of 0,1,4 and a full list of 0,1,4, 4,1,2, 2,3,5,
  // vertex 4 becomes 2 here. The full list then turns 2 into 3 and 3 into 4, and 5 stays 5.
  for (uint16_t v : out->reduced) assign(v);
  for (uint32_t i = 0; i < indexCount; ++i) assign(indices[i]);
  if (next != vertexCount) return 0;  // a vertex no triangle uses has no place

  out->newNumber = Array<uint16_t>::Sized(vertexCount);
  out->vertices = Array<uint8_t>::Sized(vertexCount * stride);
  for (uint32_t k = 0; k < vertexCount; ++k) {
    out->newNumber[k] = uint16_t(number[k]);
    std::memcpy(&out->vertices[number[k] * stride], vertices + size_t(k) * stride, stride);
  }
  out->indices = Array<uint16_t>::Sized(indexCount);
  for (uint32_t i = 0; i < indexCount; ++i) out->indices[i] = uint16_t(number[indices[i]]);
  uint32_t largest = 0;
  // The reduced list is rewritten in place, which is possible only now that the numbering above
  // has finished reading its old numbers.
  for (uint16_t& v : out->reduced) {
    v = uint16_t(number[v]);
    if (v + 1u > largest) largest = v + 1u;
  }
  out->reducedVertexCount = largest;

  out->barycentric.SetCount(0);
  out->triangles.SetCount(0);
  // An empty reduced mesh maps nothing; the validation drops it.
  if (out->reduced.IsEmpty()) return 1;
  return MdlClothMapDropped(stride, out->vertices.Data(), largest, vertexCount, out->reduced.Count(),
                            out->reduced.Data(), &out->barycentric, &out->triangles);
}

// Floods the mesh along its edges from the locked vertices and then looks for an edge the flood
// missed. Without locked vertices nothing is reached, so any mesh fails.
int MdlClothValidateMesh(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount) {
  if (indexCount == 0 || indexCount % 3 != 0 || !IndicesBelow(indexCount, indices, vertexCount)) return 0;
  Array<uint8_t> visited = Array<uint8_t>::Sized(vertexCount, ARRAY_DEFAULT_STEP, ARRAY_FLAG_ZERO_FILL);
  for (uint32_t i = 0; i < indexCount; ++i) visited[indices[i]] = 1;
  for (uint32_t k = 0; k < lockedCount; ++k) {
    // The range test comes first because a reduced mesh may hold fewer vertices than there are
    // locked ones.
    if (k >= vertexCount || !visited[k]) return 0;
  }
  // The same array now marks vertices the flood has met, so the marks from the usage check must
  // go.
  visited.ZeroRange(0, vertexCount);

  ClothEdgeSet edges(indexCount);
  for (uint32_t t = 0; t < indexCount; t += 3) {
    edges.Insert(indices[t], indices[t + 1]);
    edges.Insert(indices[t + 1], indices[t + 2]);
    edges.Insert(indices[t + 2], indices[t]);
  }
  // Per vertex its edges, as one list with a start per vertex.
  const uint32_t edgeCount = edges.Count();
  Array<uint32_t> start = Array<uint32_t>::Sized(vertexCount + 1, ARRAY_DEFAULT_STEP, ARRAY_FLAG_ZERO_FILL);
  for (uint32_t e = 0; e < edgeCount; ++e) {
    // Counts go one place to the right so that the running sum below turns them into starts. Edges
    // (0,1) and (1,2) give 0,1,3,4: vertex 1 owns places 1 and 2 of edgeOf.
    ++start[edges[e].a + 1];
    ++start[edges[e].b + 1];
  }
  for (uint32_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  // The copy advances as edges are placed, leaving start intact for the flood.
  Array<uint32_t> fill = Array<uint32_t>::Sized(vertexCount);
  for (uint32_t v = 0; v < vertexCount; ++v) fill[v] = start[v];
  Array<uint32_t> edgeOf = Array<uint32_t>::Sized(2 * edgeCount);
  for (uint32_t e = 0; e < edgeCount; ++e) {
    edgeOf[fill[edges[e].a]++] = e;
    edgeOf[fill[edges[e].b]++] = e;
  }

  Array<uint8_t> reached = Array<uint8_t>::Sized(edgeCount, ARRAY_DEFAULT_STEP, ARRAY_FLAG_ZERO_FILL);
  Array<uint32_t> stack;
  for (uint32_t k = 0; k < lockedCount; ++k) {
    if (visited[k]) continue;
    visited[k] = 1;
    stack.Add(k);
    while (!stack.IsEmpty()) {
      const uint32_t v = stack.Pop();
      for (uint32_t i = start[v]; i < start[v + 1]; ++i) {
        const uint32_t e = edgeOf[i];
        if (reached[e]) continue;
        reached[e] = 1;
        const uint32_t other = edges[e].a == v ? edges[e].b : edges[e].a;
        if (!visited[other]) {
          // Marking on push puts each vertex on the stack at most once.
          visited[other] = 1;
          stack.Add(other);
        }
      }
    }
  }
  for (uint32_t e = 0; e < edgeCount; ++e) {
    if (!reached[e]) {
      LogMsg(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", unsigned(edges[e].a),
             unsigned(edges[e].b));
      return 0;
    }
  }
  return 1;
}

// Expands into the caller's array directly, and undoes everything by restoring the old count and
// cursor if any record fails.
int MdlClothExpand(MdlCursor* section, Array<uint8_t>* out) {
  const MdlCursor saved = *section;
  const uint32_t start = out->Count();
  uint32_t recordBytes = 0, recordCount = 0;
  const uint8_t* records = nullptr;
  bool ok = section->U32(&recordBytes) && section->U32(&recordCount) &&
            (records = section->Take(recordBytes)) != nullptr;
  if (ok) {
    // The records get their own cursor, so a bad count inside one cannot read beyond the stated
    // size.
    MdlCursor r(records, size_t(recordBytes));
    uint8_t head[MDL_CLOTH_SECTION_HEAD] = {};
    // The sizes are not known yet; this zeroed head holds the place until the records are done.
    Append(out, head, sizeof head);
    for (uint32_t k = 0; ok && k < recordCount; ++k) ok = ExpandRecord(&r, out);
    // Bytes the records do not account for would be lost.
    ok = ok && r.AtEnd() && uint64_t(out->Count()) - start - MDL_CLOTH_SECTION_HEAD <= UINT32_MAX;
  }
  if (!ok) {
    out->SetCount(start);
    *section = saved;
    return 0;
  }
  const uint32_t expanded = out->Count() - start - MDL_CLOTH_SECTION_HEAD;
  // The pointer is taken only after the last append, since appending may move the array's storage.
  uint8_t* head = out->Data() + start;
  std::memcpy(head, &expanded, 4);
  std::memcpy(head + 4, &recordCount, 4);
  return 1;
}

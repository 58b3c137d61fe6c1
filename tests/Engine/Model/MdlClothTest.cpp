// Cloth expansion: constraints of small meshes, the reduced mesh of a cape
// (renumbering, mapping of dropped vertices, validation) and the record
// rewrite, including the records it must refuse.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MdlClothApi.h"
#include "support/LogLines.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<uint16_t, uint16_t>;

// ---- Reading an expanded record back ---------------------------------------------------

template <typename T>
std::vector<T> ReadArray(const uint8_t*& at, size_t count) {
  // Copies the elements out with memcpy because an array can start at any byte offset: three
  // 16-bit indices take 6 bytes, which leaves the floats behind them off a 4-byte boundary. The
  // cursor is taken by reference, so each call starts where the previous one ended.
  std::vector<T> v(count);
  // An empty vector may hand out a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count) std::memcpy(v.data(), at, count * sizeof(T));
  at += count * sizeof(T);
  return v;
}

// An expanded record taken apart by its own counts, independently of the writer.
struct Expanded {
  // Only flags and size have initial values. The counts below are indeterminate until Parse fills
  // them, so an Expanded should come from Parse.
  uint8_t flags = 0;
  uint32_t G, B, T, V, I, L, A, F, N, N2, V2, I2, C, D;
  std::vector<uint32_t> groups, bones, words;
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> anchors;
  std::vector<float> freeWeights;
  std::vector<Pair> pairs, reducedPairs;
  std::vector<float> rest, reducedRest;
  std::vector<uint16_t> reduced;
  std::vector<float> barycentric;
  std::vector<uint16_t> triangles;
  size_t size = 0;  // bytes the arrays took

  // A vertex is three position floats followed by two floats for each of the T coordinate pairs.
  // With T = 1 the stride is 5, so vertex 2 starts at float 10. The pointer is valid only as long
  // as this object's vertex array.
  const float* Vertex(uint32_t v) const { return vertices.data() + size_t(v) * (3 + 2 * T); }
};

// Turns a flat run of numbers into pairs, with 0xFFFF in the second place marking a pair still
// waiting for its partner. The run 1, 2, 0, 2 becomes (1, open), (1, 2), then (0, open), (0, 2).
// This relies on no pair really ending in 0xFFFF, which holds for the small meshes here.
std::vector<Pair> ReadPairs(const uint8_t*& at, size_t count) {
  std::vector<Pair> out;
  for (uint16_t v : ReadArray<uint16_t>(at, 2 * count)) {
    if (out.empty() || out.back().second != 0xFFFF) {
      out.push_back({v, 0xFFFF});
    } else {
      out.back().second = v;
    }
  }
  return out;
}

// Reads the counts from the head, then walks the arrays in stored order. Nothing is checked
// against the end of the buffer, so call it only on a record whose expansion succeeded.
Expanded Parse(const uint8_t* record) {
  Expanded e;
  e.G = MdlGet(record, MdlClothHead::groupCount);
  e.B = MdlGet(record, MdlClothHead::boneListLength);
  e.flags = MdlGet(record, MdlClothHead::flags);
  e.T = MdlGet(record, MdlClothHead::texturePairs);
  e.V = MdlGet(record, MdlClothHead::vertexCount);
  e.I = MdlGet(record, MdlClothHead::indexCount);
  e.L = MdlGet(record, MdlClothHead::lockedCount);
  e.A = MdlGet(record, MdlClothHead::anchorCount);
  e.F = MdlGet(record, MdlClothHead::freeWeightCount);
  e.N = MdlGet(record, MdlClothHead::constraintCount);
  e.N2 = MdlGet(record, MdlClothHead::reducedConstraintCount);
  e.V2 = MdlGet(record, MdlClothHead::reducedVertexCount);
  e.I2 = MdlGet(record, MdlClothHead::reducedIndexCount);
  // Bit 0x40 means one word for every vertex; without it only the locked vertices have words.
  e.C = (e.flags & 0x40) ? e.V : e.L;
  // Bit 0x02 means there is no reduced mesh and so no mapping arrays. The flag has to decide this,
  // not V2, because V2 can stay nonzero when a reduced mesh was thrown away.
  e.D = (e.flags & 0x02) ? 0 : e.V - e.V2;
  // The reads below are the record layout itself. Each one moves the cursor, so swapping two of
  // them, or getting one count wrong, shifts everything that follows.
  const uint8_t* at = record + MdlClothHead::SIZE;
  e.groups = ReadArray<uint32_t>(at, e.G);
  e.bones = ReadArray<uint32_t>(at, e.B);
  e.words = ReadArray<uint32_t>(at, e.C);
  e.vertices = ReadArray<float>(at, size_t(e.V) * (3 + 2 * e.T));
  e.indices = ReadArray<uint16_t>(at, e.I);
  // An anchor is kept as 36 raw bytes, which lets the tests compare it byte for byte without
  // interpreting it.
  e.anchors = ReadArray<uint8_t>(at, size_t(e.A) * 36);
  e.freeWeights = ReadArray<float>(at, e.F);
  e.pairs = ReadPairs(at, e.N);
  e.rest = ReadArray<float>(at, e.N);
  e.reducedPairs = ReadPairs(at, e.N2);
  e.reducedRest = ReadArray<float>(at, e.N2);
  e.reduced = ReadArray<uint16_t>(at, e.I2);
  e.barycentric = ReadArray<float>(at, size_t(e.D) * 3);
  e.triangles = ReadArray<uint16_t>(at, size_t(e.D) * 3);
  // The distance walked, not a stored value, which makes it an independent check on
  // MdlClothRecordSize.
  e.size = size_t(at - record);
  return e;
}

// Outcome of one expansion. The records are filled only when result is 1, while the raw output and
// the consumed byte count are set either way so that refusals can be checked too.
struct Expansion {
  int result = 0;
  std::vector<uint8_t> out;
  std::vector<Expanded> records;
  size_t consumed = 0;
};

// Runs the expansion and, on success, parses every record and checks the sizes on the way. The
// checks are EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a
// function returning void.
Expansion Expand(const ContentBytes& section) {
  Expansion x;
  MdlCursor cursor(section.data(), section.size());
  Array<uint8_t> out;
  x.result = MdlClothExpand(&cursor, &out);
  x.consumed = section.size() - cursor.Left();
  x.out.assign(out.begin(), out.end());
  // A refused section is expected to leave the output empty, so the head must not be read in that
  // case.
  if (x.result != 1) return x;
  // The section head holds the byte size of what follows it at offset 0 and the record count at
  // offset 4.
  const uint32_t count = ByteGetU32(x.out.data() + 4);
  const uint8_t* at = x.out.data() + MDL_CLOTH_SECTION_HEAD;
  for (uint32_t k = 0; k < count; ++k) {
    x.records.push_back(Parse(at));
    uint64_t size = 0;
    EXPECT_TRUE(MdlClothRecordSize(at, &size));
    EXPECT_EQ(size, x.records.back().size) << "record " << k;
    // Advances by what Parse consumed, so the next record is found without trusting the size
    // formula under test.
    at += x.records.back().size;
  }
  // After the last record the walk must end exactly at the end of the output, and the size word
  // must agree. Together these rule out gaps between records and trailing bytes.
  EXPECT_EQ(size_t(at - x.out.data()), x.out.size());
  EXPECT_EQ(ByteGetU32(x.out.data()), x.out.size() - MDL_CLOTH_SECTION_HEAD);
  return x;
}

Expansion Expand(const ContentModelPackedCloth& c) { return Expand(ContentModelPackedClothSection({c})); }

// ---- Constraints ---------------------------------------------------------------------

// The unit square (0, 0), (1, 0), (1, 1), (0, 1) as triangles (0, 1, 2) and (0, 2, 3).
struct Quad {
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
};

// The bound i + 1 < Count() also copes with an empty array, where Count() - 1 would wrap around as
// an unsigned value.
std::vector<Pair> ToPairs(const Array<uint16_t>& flat) {
  std::vector<Pair> out;
  for (uint32_t i = 0; i + 1 < flat.Count(); i += 2) out.push_back({flat[i], flat[i + 1]});
  return out;
}

// Vertices 0 and 1 are locked, so edge (0, 1) is left out. The first triangle then gives (1, 2)
// and (0, 2), smaller number first; the second adds (2, 3) and (0, 3), since (0, 2) is already
// listed. With bend on, the corners facing each other across (0, 2) give (1, 3), placed right
// after that edge with rest length sqrt(2).
TEST(MdlClothConstraints, QuadGivesEdgesInOrderAndBendPairAfterSharedEdge) {
  const float d = std::sqrt(2.0f);
  struct Case {
    bool bend;
    std::vector<Pair> pairs;
    std::vector<float> rest;
  };
  const Case cases[] = {
      {false, {{1, 2}, {0, 2}, {2, 3}, {0, 3}}, {1, d, 1, 1}},
      {true, {{1, 2}, {0, 2}, {1, 3}, {2, 3}, {0, 3}}, {1, d, d, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bend);
    Quad q;
    MeshAdjacencyInfo adjacency;
    // The positions are tightly packed floats, hence a stride of 12 bytes. The adjacency must be
    // built from the same index list that the constraints are built from, as it describes
    // neighbours triangle by triangle.
    MeshReduceAdjacency(12, 4, q.positions.data(), 6, q.indices.data(), MESH_REDUCE_WELD_TOLERANCE, &adjacency);
    Array<uint16_t> pairs;
    Array<float> rest;
    ASSERT_EQ(MdlClothBuildConstraints(4, 12, reinterpret_cast<const uint8_t*>(q.positions.data()), 6,
                                       q.indices.data(), 2, adjacency, c.bend, &pairs, &rest),
              1);
    EXPECT_EQ(ToPairs(pairs), c.pairs);
    ASSERT_EQ(rest.Count(), c.rest.size());
    for (uint32_t i = 0; i < rest.Count(); ++i) EXPECT_FLOAT_EQ(rest[i], c.rest[i]);
  }
}

// Two triangles that meet only through welded copies of the shared edge's
// vertices are neighbours by position, but hold other numbers: no bend pair.
TEST(MdlClothConstraints, NeighbourThroughWeldedCopiesAddsNoBendPair) {
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
  const std::vector<uint16_t> indices = {0, 1, 2, 4, 5, 3};  // 4 and 5 repeat 0 and 2
  MeshAdjacencyInfo adjacency;
  MeshReduceAdjacency(12, 6, positions.data(), 6, indices.data(), MESH_REDUCE_WELD_TOLERANCE, &adjacency);
  // Without this check the test could pass merely because the triangles were not seen as
  // neighbours at all.
  ASSERT_EQ(adjacency.welded[2], 1);  // the triangles are neighbours by position
  Array<uint16_t> pairs;
  Array<float> rest;
  ASSERT_EQ(MdlClothBuildConstraints(6, 12, reinterpret_cast<const uint8_t*>(positions.data()), 6, indices.data(),
                                     0, adjacency, true, &pairs, &rest),
            1);
  for (const Pair& p : ToPairs(pairs)) EXPECT_FALSE(p == Pair(1, 3)) << "bend pair across welded copies";
  // Twelve numbers are six pairs, three edges for each triangle. The diagonal counts twice, as (0,
  // 2) and as (4, 5), because edges are told apart by vertex number and not by position.
  EXPECT_EQ(pairs.Count(), 12u);
}

// ---- Validation ------------------------------------------------------------------------

TEST(MdlClothValidate, FirstUnreachableEdgeIsLoggedOnce) {
  struct Case {
    const char* name;
    std::vector<uint16_t> indices;
    uint32_t vertexCount, locked;
    int valid;
    std::string line;  // the one expected line, or none
  };
  // The first vertices up to the locked count are the locked ones. In the strip, vertex 0 reaches
  // 1 and 2 through the first triangle and 3 through the second. The island has two unreachable
  // triangles but yields only its first edge, (3, 4). The last three cases are refused without a
  // message; in "locked vertex unused", vertex 1 is locked but appears in no triangle.
  const Case cases[] = {
      {"connected strip", {0, 1, 2, 2, 1, 3}, 4, 1, 1, ""},
      {"island after the locked triangle", {0, 1, 2, 3, 4, 5, 4, 6, 5}, 7, 2, 0,
       "Cloth edge (3, 4) is not connected to a locked vertex."},
      {"no locked vertex", {0, 1, 2}, 3, 0, 0, "Cloth edge (0, 1) is not connected to a locked vertex."},
      {"locked vertex unused", {0, 2, 3}, 4, 2, 0, ""},
      {"locked beyond the vertices", {0, 1, 2}, 3, 4, 0, ""},
      {"empty list", {}, 3, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop so that the expected number of lines refers to this case alone.
    LogLines log;
    EXPECT_EQ(MdlClothValidateMesh(c.vertexCount, uint32_t(c.indices.size()), c.indices.data(), c.locked), c.valid);
    const std::vector<std::string> lines = log.Lines();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
  }
}

// ---- Mapping of dropped vertices -------------------------------------------------------

TEST(MdlClothMapDropped, VertexOnSharedEdgeTakesFirstTriangle) {
  // The square (0, 0), (2, 0), (0, 2), (2, 2) split along the edge from (2,
  // 0) to (0, 2); vertex 4 lies on that edge, exactly rebuilt by both.
  const std::vector<float> positions = {0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 2, 0, 1, 1, 0};
  const auto* bytes = reinterpret_cast<const uint8_t*>(positions.data());
  // The same two triangles in both orders. Vertex 4 is the midpoint of vertices 1 and 2, so either
  // triangle rebuilds it with weights 0.5, 0.5 and 0; the one listed first has to win each time.
  const std::vector<uint16_t> orders[] = {{0, 1, 2, 2, 1, 3}, {2, 1, 3, 0, 1, 2}};
  for (const auto& reduced : orders) {
    Array<float> weights;
    Array<uint16_t> triangles;
    // Vertices 4 up to but not including 5 are mapped, so a single dropped vertex yields one
    // triple of corner numbers.
    ASSERT_EQ(MdlClothMapDropped(12, bytes, 4, 5, 6, reduced.data(), &weights, &triangles), 1);
    ASSERT_EQ(triangles.Count(), 3u);
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()),
              std::vector<uint16_t>(reduced.begin(), reduced.begin() + 3));
  }
  // A triangle of one point gives no weights: nothing to map onto.
  const std::vector<uint16_t> flat = {0, 0, 0};
  Array<float> weights;
  Array<uint16_t> triangles;
  EXPECT_EQ(MdlClothMapDropped(12, bytes, 4, 5, 3, flat.data(), &weights, &triangles), 0);
}

// ---- Whole records ---------------------------------------------------------------------

// The packed position of every expanded vertex, found through its per-vertex
// word (the cape's word of packed vertex k is k + 1000).
std::vector<uint32_t> OldNumbers(const Expanded& e) {
  // Gives a full list only when the record has a word for every vertex. A word below 1000 would
  // wrap to a huge number, which the caller's range check catches.
  std::vector<uint32_t> old;
  for (uint32_t w : e.words) old.push_back(w - 1000);
  return old;
}

// Uses the per-vertex words as tracers: they show where each packed vertex went, and every other
// array is then checked through that mapping.
TEST(MdlClothExpand, CapeIsRenumberedLockedFirstWithWordsAndWeightsFollowing) {
  const ContentModelPackedCloth cape = ContentModelCape(8, 6);
  const Expansion x = Expand(cape);
  ASSERT_EQ(x.result, 1);
  ASSERT_EQ(x.records.size(), 1u);
  const Expanded& e = x.records[0];
  const uint32_t V = cape.VertexCount(), L = cape.lockedCount;
  ASSERT_EQ(e.V, V);
  EXPECT_EQ(e.L, L);
  EXPECT_EQ(e.flags & 0x02, 0);
  EXPECT_EQ(e.I, cape.indices.size());
  EXPECT_EQ(e.groups, cape.groupSizes);
  EXPECT_EQ(e.bones, cape.boneList);
  EXPECT_EQ(e.anchors, std::vector<uint8_t>(cape.anchors[0].begin(), cape.anchors[0].end()));

  // The words give a permutation; locked vertices keep their numbers and
  // every vertex carries its own position and coordinates.
  const std::vector<uint32_t> old = OldNumbers(e);
  ASSERT_EQ(old.size(), V);
  // V distinct values, each below V as asserted in the loop, make the words a permutation.
  EXPECT_EQ(std::set<uint32_t>(old.begin(), old.end()).size(), V);
  std::vector<uint32_t> newOf(V);
  for (uint32_t n = 0; n < V; ++n) {
    ASSERT_LT(old[n], V);
    if (n < L) EXPECT_EQ(old[n], n);
    // The inverse mapping, from packed number to new number. It is needed for the weights, whose
    // entries name packed vertices.
    newOf[old[n]] = n;
    for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(e.Vertex(n)[f], cape.vertices[old[n] * 5 + f]);
  }
  // Free weight of packed vertex k sits at its new number.
  ASSERT_EQ(e.F, V - L);
  // Free weights start at the first unlocked vertex, so the slot is the new number minus L. Bytes
  // scale to floats by 1/255, so that 255 becomes exactly 1.
  for (const auto& [k, w] : cape.weights) EXPECT_EQ(e.freeWeights[newOf[k] - L], float(w) / 255.0f) << k;

  // The full list holds the same triangles, corner by corner.
  for (uint32_t i = 0; i < e.I; ++i) EXPECT_EQ(old[e.indices[i]], cape.indices[i]);
  // The reduced list is the reduction of the packed mesh, renumbered, and
  // its vertices come right after the locked ones.
  ASSERT_GT(e.I2, 0u);
  EXPECT_LT(e.I2, e.I);
  // Repeats the reduction on the packed mesh to obtain the expected list. The stride is 20 bytes,
  // five floats per vertex, and the locked vertices are passed as fixed, as their numbers must
  // survive.
  MeshAdjacencyInfo adjacency;
  MeshReduceAdjacency(20, V, cape.vertices.data(), e.I, cape.indices.data(), MESH_REDUCE_WELD_TOLERANCE,
                      &adjacency);
  std::vector<uint32_t> pinned;
  for (uint32_t k = 0; k < L; ++k) pinned.push_back(k);
  MeshReduceInput in;
  in.format = MdlClothVertexFormat(1);
  in.vertexCount = V;
  in.vertices = cape.vertices.data();
  in.indexCount = e.I;
  in.indices = cape.indices.data();
  in.fixedCount = L;
  in.fixed = pinned.data();
  in.adjacency = &adjacency;
  Array<uint16_t> reduced;
  // The full list has I / 3 triangles, so I / 6 is half of that. Target, tolerance and fixed
  // vertices must match those of the expansion, or the corner by corner comparison below fails.
  MeshReduceToCount(in, e.I / 6, &reduced);
  ASSERT_EQ(reduced.Count(), e.I2);
  uint32_t largest = 0;
  for (uint32_t i = 0; i < e.I2; ++i) {
    EXPECT_EQ(old[e.reduced[i]], reduced[i]);
    largest = std::max<uint32_t>(largest, e.reduced[i]);
  }
  // The reduced mesh uses only a prefix of the vertices, which ends right after the largest number
  // it mentions.
  EXPECT_EQ(e.V2, largest + 1);
  std::set<uint32_t> used(e.reduced.begin(), e.reduced.end());
  // Above the locked vertices that prefix has no holes. The locked ones are left out of this check
  // because they keep their numbers whether or not a reduced triangle uses them.
  for (uint32_t n = L; n < e.V2; ++n) EXPECT_TRUE(used.count(n)) << n;
  EXPECT_GT(e.N2, 0u);
}

// Every vertex from V2 on was dropped and has three weights and three corner numbers. On a flat
// cape the weighted corners must give back its position, since it lies in the plane of its
// triangle.
TEST(MdlClothExpand, DroppedVerticesOfFlatCapeRebuildFromTheirTriangle) {
  const Expansion x = Expand(ContentModelCape(10, 10));
  ASSERT_EQ(x.result, 1);
  const Expanded& e = x.records[0];
  ASSERT_GT(e.D, 0u);
  for (uint32_t k = 0; k < e.D; ++k) {
    const uint32_t v = e.V2 + k;
    const float* w = &e.barycentric[3 * k];
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5f);
    for (uint32_t axis = 0; axis < 3; ++axis) {
      float rebuilt = 0;
      for (uint32_t c = 0; c < 3; ++c) {
        const uint16_t corner = e.triangles[3 * k + c];
        // A corner must be a kept vertex; a dropped one would itself have to be rebuilt first.
        ASSERT_LT(corner, e.V2);
        rebuilt += w[c] * e.Vertex(corner)[axis];
      }
      EXPECT_NEAR(rebuilt, e.Vertex(v)[axis], 1e-4f) << "vertex " << v << " axis " << axis;
    }
  }
}

TEST(MdlClothExpand, WithoutReducedMeshArraysPassUnchanged) {
  // Two ways to end up without a reduced mesh: no free vertex is left, or the input already
  // carries flag 0x02. The weights are cleared because an entry on a locked vertex makes the
  // record invalid.
  ContentModelPackedCloth allLocked = ContentModelCape(3, 2);
  allLocked.lockedCount = uint16_t(allLocked.VertexCount());
  allLocked.weights.clear();
  ContentModelPackedCloth flagged = ContentModelCape(3, 2);
  flagged.flags |= 0x02;
  flagged.bend = 1;
  for (const ContentModelPackedCloth* c : {&allLocked, &flagged}) {
    SCOPED_TRACE(c == &allLocked ? "V = L" : "flag 0x02");
    const Expansion x = Expand(*c);
    ASSERT_EQ(x.result, 1);
    const Expanded& e = x.records[0];
    // The output carries the flag in both cases, even where the input did not set it.
    EXPECT_EQ(e.flags, c->flags | 0x02);
    EXPECT_EQ(e.V2, 0u);
    EXPECT_EQ(e.N2, 0u);
    EXPECT_EQ(e.I2, 0u);
    EXPECT_EQ(e.vertices, c->vertices);
    EXPECT_EQ(e.indices, c->indices);
    EXPECT_EQ(e.words, c->words);
    if (c == &allLocked) {
      // With every vertex locked, each edge joins two locked vertices and none becomes a
      // constraint.
      EXPECT_EQ(e.N, 0u);
      EXPECT_EQ(e.F, 0u);
    } else {
      EXPECT_GT(e.N, 0u);
      ASSERT_EQ(e.F, e.V - e.L);
      // Nothing was renumbered here, so the packed vertex number is used directly.
      for (const auto& [v, w] : c->weights) EXPECT_EQ(e.freeWeights[v - e.L], float(w) / 255.0f);
    }
  }
}

TEST(MdlClothExpand, NoWeightEntriesGiveNoFreeWeights) {
  ContentModelPackedCloth c = ContentModelCape(4, 3);
  c.weights.clear();
  const Expansion x = Expand(c);
  ASSERT_EQ(x.result, 1);
  // The count is 0 although the cape has free vertices: no entries means no array, not an array of
  // zeros.
  EXPECT_EQ(x.records[0].F, 0u);
  EXPECT_TRUE(x.records[0].freeWeights.empty());
}

TEST(MdlClothExpand, RecordsFollowEachOtherAndTheHeadHoldsTheExpandedSize) {
  ContentModelPackedCloth first = ContentModelCape(5, 4);
  ContentModelPackedCloth second = ContentModelCape(3, 3);
  second.flags = 0;  // words for the locked vertices only
  // With bit 0x40 clear the record holds exactly L words, so the list has to shrink along with the
  // flag.
  second.words.resize(second.lockedCount);
  second.bend = 1;
  second.kept13 = 0xA1B2C3D4;
  second.kept17 = 0x5E;
  second.material = 9;
  const ContentBytes section = ContentModelPackedClothSection({first, second});
  const Expansion x = Expand(section);
  ASSERT_EQ(x.result, 1);
  EXPECT_EQ(x.consumed, section.size());
  ASSERT_EQ(x.records.size(), 2u);
  EXPECT_EQ(ByteGetU32(x.out.data() + 4), 2u);
  // Expand() checked that each record's size formula matches what it took
  // and that the second starts where the first ends. The kept values pass.
  const uint8_t* record2 = x.out.data() + MDL_CLOTH_SECTION_HEAD + x.records[0].size;
  EXPECT_EQ(MdlGet(record2, MdlClothHead::kept13), 0xA1B2C3D4u);
  EXPECT_EQ(MdlGet(record2, MdlClothHead::kept17), 0x5E);
  EXPECT_EQ(MdlGet(record2, MdlClothHead::material), 9u);
  EXPECT_EQ(MdlGet(record2, MdlClothHead::bend), 1);
  // The second record's vertices may be renumbered, but its words belong to locked vertices, which
  // stay in place, so they come out unchanged.
  EXPECT_EQ(x.records[1].words, second.words);
  EXPECT_GT(x.records[1].N, x.records[0].N / 2);
}

// A cape with a detached patch of triangles far below it: the patch survives
// the reduction but no locked vertex reaches it.
TEST(MdlClothExpand, ReducedMeshWithIslandIsDroppedWithOneMessage) {
  ContentModelPackedCloth c = ContentModelCape(6, 4);
  const ContentModelPackedCloth patch = ContentModelCape(4, 4);
  // Taken before the patch is appended, so that it is the number of the first patch vertex.
  const uint16_t base = uint16_t(c.VertexCount());
  for (size_t v = 0; v < patch.vertices.size(); v += 5) {
    c.vertices.insert(c.vertices.end(), {patch.vertices[v], patch.vertices[v + 1] - 100, 0, 0, 0});
    // The size is read before the push, so vertex k still gets the word k + 1000. The patch
    // vertices come after the locked ones and are therefore all free.
    c.words.push_back(uint32_t(c.words.size()) + 1000);
  }
  for (uint16_t i : patch.indices) c.indices.push_back(uint16_t(base + i));
  c.weights.clear();
  LogLines log;
  const Expansion x = Expand(c);
  // An unreachable island costs the record its reduced mesh, not its validity.
  ASSERT_EQ(x.result, 1);
  const Expanded& e = x.records[0];
  EXPECT_EQ(e.flags & 0x02, 0x02);
  EXPECT_EQ(e.N2, 0u);
  EXPECT_EQ(e.I2, 0u);
  EXPECT_TRUE(e.barycentric.empty());
  EXPECT_NE(e.V2, 0u);  // kept, the flag tells
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The logged numbers are looked up among the expanded vertices, so they are the new numbers. The
  // patch lies about 100 below the cape, which makes -50 a clear dividing line.
  unsigned a = 0, b = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "Cloth edge (%u, %u) is not connected to a locked vertex.", &a, &b), 2)
      << lines[0];
  // Both named vertices are on the patch.
  EXPECT_LT(e.Vertex(a)[1], -50.0f);
  EXPECT_LT(e.Vertex(b)[1], -50.0f);
}

TEST(MdlClothExpand, NoLockedVertexDropsTheReducedMesh) {
  ContentModelPackedCloth c = ContentModelCape(4, 4);
  // With no locked vertex and bit 0x40 clear the record has zero words, so flags and words are
  // changed together.
  c.lockedCount = 0;
  c.flags = 0;
  c.words.clear();
  c.weights.clear();
  LogLines log;
  const Expansion x = Expand(c);
  ASSERT_EQ(x.result, 1);
  EXPECT_EQ(x.records[0].flags & 0x02, 0x02);
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Every broken record fails the section: nothing appended, the cursor back.
TEST(MdlClothExpand, BrokenRecordsAreRefused) {
  using Edit = std::function<void(ContentModelPackedCloth&)>;
  struct Case {
    const char* name;
    Edit edit;
  };
  // Each edit breaks one rule of an otherwise valid cape. Vertex numbers run from 0 to V - 1, so
  // an index or a weight entry equal to V is already out of range.
  const Case cases[] = {
      {"index count 0", [](ContentModelPackedCloth& c) { c.indices.clear(); }},
      {"index count not a multiple of 3", [](ContentModelPackedCloth& c) { c.indices.pop_back(); }},
      {"L above V", [](ContentModelPackedCloth& c) { c.lockedCount = uint16_t(c.VertexCount() + 1); }},
      {"index at V", [](ContentModelPackedCloth& c) { c.indices[4] = uint16_t(c.VertexCount()); }},
      {"weight entry on a locked vertex", [](ContentModelPackedCloth& c) { c.weights.push_back({1, 5}); }},
      {"weight entry beyond V",
       [](ContentModelPackedCloth& c) { c.weights.push_back({uint16_t(c.VertexCount()), 5}); }},
      {"vertex no triangle uses",
       [](ContentModelPackedCloth& c) {
         c.vertices.insert(c.vertices.end(), {50, 50, 0, 0, 0});
         // The cape has a word for each vertex, so the extra vertex needs one too; otherwise the
         // record would fail for its length instead.
         c.words.push_back(0);
       }},
      {"two joined vertices at one position",
       [](ContentModelPackedCloth& c) {
         // Copies the position only, leaving the coordinates alone. The edge between 5 and 6 then
         // has length zero.
         for (int f = 0; f < 3; ++f) c.vertices[5 * 6 + f] = c.vertices[5 * 5 + f];  // 5 and 6 share an edge
       }},
      {"position not finite", [](ContentModelPackedCloth& c) { c.vertices[5 * 7] = INFINITY; }},
      {"nine texture pairs",
       [](ContentModelPackedCloth& c) {
         std::vector<float> wide;
         for (size_t v = 0; v < c.vertices.size(); v += 5) {
           wide.insert(wide.end(), c.vertices.begin() + long(v), c.vertices.begin() + long(v) + 3);
           // Three position floats plus 18 coordinates make 21, the stride for nine pairs. The
           // vertices are widened along with the count so that the record's length stays
           // consistent.
           wide.insert(wide.end(), 18, 0.5f);
         }
         c.vertices = wide;
         c.texturePairs = 9;
       }},
  };
  for (const Case& k : cases) {
    // Runs each edit with and without a reduced mesh, because the two take different paths and
    // both have to refuse.
    for (uint8_t flags : {0x40, 0x42}) {
      SCOPED_TRACE(std::string(k.name) + (flags & 0x02 ? ", no reduced mesh" : ""));
      ContentModelPackedCloth c = ContentModelCape(4, 3);
      c.flags = flags;
      k.edit(c);
      // The vertex every triangle misses has no place only once renumbered.
      if (std::string(k.name) == "vertex no triangle uses" && (flags & 0x02)) continue;
      const Expansion x = Expand(c);
      EXPECT_EQ(x.result, 0);
      EXPECT_TRUE(x.out.empty());
      // The cursor must be back at its start, as if the call had not been made.
      EXPECT_EQ(x.consumed, 0u);
    }
  }
}

TEST(MdlClothExpand, SectionsThatDoNotAddUpAreRefused) {
  const ContentBytes good = ContentModelPackedClothSection({ContentModelCape(3, 3)});
  struct Case {
    const char* name;
    std::function<ContentBytes()> make;
  };
  // The size word counts the bytes after the head, lowest byte first, so changing b[0] shifts it
  // by one. In "a byte the records leave" the size word matches the longer buffer, and only the
  // walk over the records can notice the extra byte. Six bytes are too few for the head's two
  // 32-bit words.
  const Case cases[] = {
      {"record cut short", [&] { return ContentBytes(good.begin(), good.end() - 1); }},
      {"size word past the bytes",
       [&] {
         ContentBytes b = good;
         b[0] += 1;
         return b;
       }},
      {"size word short of the record",
       [&] {
         ContentBytes b = good;
         b[0] -= 1;
         return b;
       }},
      {"a byte the records leave", [&] {
         ContentBytes b = good;
         b.push_back(0);
         b[0] += 1;
         return b;
       }},
      {"count above the records",
       [&] {
         ContentBytes b = good;
         b[4] = 2;
         return b;
       }},
      {"head cut short", [&] { return ContentBytes(good.begin(), good.begin() + 6); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ContentBytes bytes = k.make();
    const Expansion x = Expand(bytes);
    EXPECT_EQ(x.result, 0);
    EXPECT_TRUE(x.out.empty());
    EXPECT_EQ(x.consumed, 0u);
  }
  // An empty section is fine.
  const Expansion empty = Expand(ContentModelPackedClothSection({}));
  // Zero records is a valid section, and its output is the head alone.
  EXPECT_EQ(empty.result, 1);
  EXPECT_EQ(empty.out.size(), MDL_CLOTH_SECTION_HEAD);
}

}  // namespace

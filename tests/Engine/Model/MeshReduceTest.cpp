// Mesh reduction: adjacency and welding, the quadric costs, and the
// simplifier's behaviour on small meshes, degenerate input and large ones.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MeshReduceInternal.h"
#include "support/content/ContentMeshReduce.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

std::vector<int32_t> ToVector(const Array<int32_t>& a) { return {a.begin(), a.end()}; }
std::vector<uint16_t> ToVector(const Array<uint16_t>& a) { return {a.begin(), a.end()}; }

int Adjacency(const ContentMesh& m, MeshAdjacencyInfo* info, float tolerance = MESH_REDUCE_WELD_TOLERANCE) {
  return ContentMeshAdjacency(m, info, tolerance);
}

// ---- Adjacency ---------------------------------------------------------------------

struct AdjacencyCase {
  const char* name;
  std::vector<std::vector<float>> vertices;  // x, y, z, u, v
  std::vector<uint16_t> indices;
  int result;
  std::vector<int32_t> raw, welded;
  std::vector<uint16_t> groups;
};

TEST(MeshReduceAdjacency, SmallMeshes) {
  const AdjacencyCase cases[] = {
      {"shared edge", {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}}, {0, 1, 2, 2, 1, 3}, 0,
       {-1, 1, -1, 0, -1, -1}, {-1, 1, -1, 0, -1, -1}, {}},
      // Vertices 4 and 5 repeat 1 and 2 with other texture coordinates.
      {"shared edge, split corners",
       {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {1, 0, 0, 5, 5}, {0, 1, 0, 6, 6}},
       {0, 1, 2, 5, 4, 3}, 0, {-1, -1, -1, -1, -1, -1}, {-1, 1, -1, 0, -1, -1}, {2, 4, 1, 2, 5, 2}},
      {"directed edge twice", {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, -1, 0, 0, 0}},
       {0, 1, 2, 0, 1, 3}, 1, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {}},
      {"repeated index", {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {0, 1, 1, 0, 1, 2}, 0,
       {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {}},
  };
  for (const AdjacencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ContentMesh m;
    for (const auto& v : c.vertices) m.Add(v[0], v[1], v[2], v[3], v[4]);
    m.indices = c.indices;
    MeshAdjacencyInfo info;
    EXPECT_EQ(Adjacency(m, &info), c.result);
    EXPECT_EQ(ToVector(info.raw), c.raw);
    EXPECT_EQ(ToVector(info.welded), c.welded);
    EXPECT_EQ(ToVector(info.groups), c.groups);
  }
}

// Two vertices within the tolerance on either side of a bucket boundary (the
// buckets run along x + y + z, ten tolerances wide) weld whichever comes first.
TEST(MeshReduceAdjacency, WeldsAcrossBucketBoundaryInEitherOrder) {
  const float pairs[][2] = {{0.99f, 1.01f}, {1.01f, 0.99f}, {-0.99f, -1.01f}, {-1.01f, -0.99f}, {1.99f, 2.02f}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    ContentMesh m;
    m.Add(pair[0], 0, 0, 0, 0);
    m.Add(pair[1], 0, 0, 1, 1);
    m.Add(50, 50, 0, 0, 0);
    m.Triangle(0, 1, 2);
    MeshAdjacencyInfo info;
    Adjacency(m, &info);
    ASSERT_EQ(info.groups.Count(), 3u);
    EXPECT_EQ(info.groups[0], 2u);
  }
  // Beyond the tolerance nothing welds.
  ContentMesh far;
  far.Add(0.95f, 0, 0, 0, 0);
  far.Add(1.06f, 0, 0, 0, 0);
  far.Add(50, 50, 0, 0, 0);
  far.Triangle(0, 1, 2);
  MeshAdjacencyInfo info;
  Adjacency(far, &info);
  EXPECT_EQ(info.groups.Count(), 0u);
}

TEST(MeshReduceAdjacency, ClosedSphereWeldsItsSeamAndPoles) {
  const ContentMesh m = ContentMeshUvSphere(12, 6);
  MeshAdjacencyInfo info;
  EXPECT_EQ(Adjacency(m, &info), 0);
  for (int32_t n : info.welded) EXPECT_GE(n, 0);
  // The seam column (5 inner rings) pairs up; each pole row is one group of 13.
  uint32_t records = 0, pairs = 0;
  for (uint32_t i = 0; i < info.groups.Count(); i += info.groups[i] + 1u) {
    ++records;
    pairs += info.groups[i] == 2;
  }
  EXPECT_EQ(records, 7u);
  EXPECT_EQ(pairs, 5u);
}

// ---- Quadrics and costs ------------------------------------------------------------

// Position, palette word and colour word: the mesh's 20-byte stride without
// texture coordinates.
constexpr uint32_t kNoUvFormat = GR_FVF_POSITION | GR_FVF_PALETTE | GR_FVF_COLOR;

// A mesh, its adjacency and a simplifier state set up over them.
struct Reduction {
  ContentMesh mesh;
  MeshAdjacencyInfo adjacency;
  std::unique_ptr<MeshReduceState> state;

  Reduction(ContentMesh m, uint32_t format = ContentMesh::FORMAT, float borderWeight = 100, float seamWeight = 100,
            std::vector<uint32_t> fixed = {})
      : mesh(std::move(m)) {
    Adjacency(mesh, &adjacency);
    state = std::make_unique<MeshReduceState>(mesh.VertexCount(), uint32_t(mesh.indices.size() / 3));
    MeshReduceSetup(state.get(), {uint32_t(mesh.indices.size()), mesh.indices.data(), mesh.VertexCount(),
                                  mesh.data.data(), format, ContentMesh::STRIDE, &adjacency, borderWeight,
                                  seamWeight});
    MeshReduceFixVertices(state.get(), uint32_t(fixed.size()), fixed.data());
  }
  MrVertex& V(uint32_t i) { return state->vertices[i]; }
  std::vector<uint16_t> Output() {
    Array<uint16_t> out;
    MeshReduceOutput(state.get(), &out);
    return ToVector(out);
  }
};

MeshReduceInput InputOf(const ContentMesh& m, const MeshAdjacencyInfo& adjacency, const std::vector<uint32_t>& fixed) {
  return ContentMeshInput(m, adjacency, fixed);
}

std::vector<uint16_t> ReduceToError(const ContentMesh& m, float limit) { return ContentMeshReduceToError(m, limit); }

TEST(MeshReduceCost, QuadricErrorsByHand) {
  // The plane z = 0 over an area of 2: a point 3 above it is 3 away.
  const MeshQuadric plane = MeshQuadricPlane(0, 0, 1, 0, 2);
  const float above[3] = {5, -7, 3};
  EXPECT_FLOAT_EQ(MeshQuadricError(plane, above), 3);
  MeshQuadric scaled = plane;
  MeshQuadricScale(&scaled, 4);
  EXPECT_FLOAT_EQ(scaled.weight, 2);
  EXPECT_FLOAT_EQ(MeshQuadricError(scaled, above), 6);
  // Weight 0 (only zero-area faces) has no error instead of 0 / 0.
  EXPECT_EQ(MeshQuadricError(MeshQuadric{}, above), 0);

  // Coordinates (0, 0) and (1, 0), weight 1 each: W = 2, Su = 1, Suu = 1.
  // At (0, 0): sqrt(sqrt(1 / 2) * 2 * 1.4142135 * 0.15915494) = 0.5641896.
  MeshUvQuadric uv{1, 0, 0, 0};
  MeshUvQuadricAdd(&uv, {1, 1, 0, 1});
  EXPECT_NEAR(MeshUvQuadricError(uv, 0, 0), 0.5641896f, 1e-6f);
  // At their mean the spread alone: sqrt(sqrt(0.25) * 2 * 0.2250791) = 0.4744248.
  EXPECT_NEAR(MeshUvQuadricError(uv, 0.5f, 0), 0.4744248f, 1e-6f);
  EXPECT_EQ(MeshUvQuadricError(MeshUvQuadric{}, 1, 1), 0);
  // A single point: the value under the roots rounds to just below 0.
  const MeshUvQuadric point{3, 0.3f, 0.6f, 3 * (0.01f + 0.04f)};
  EXPECT_FALSE(std::isnan(MeshUvQuadricError(point, 0.1f, 0.2f)));
}

// The validity walk's test for a crushed face decides on the bits of the
// squared length; it must answer as the fast root does, for every pattern.
TEST(MeshReduceCost, RootThresholdMatchesTheFastRoot) {
  for (uint32_t top = 0; top < 0x10000; ++top) {
    for (uint32_t low : {0x0000u, 0x0001u, 0x8000u, 0xFFFFu}) {
      const uint32_t bits = top << 16 | low;
      float value, root;
      std::memcpy(&value, &bits, sizeof value);
      root = value;
      MathFastSqrt(&root);
      ASSERT_EQ(MeshFastRootBelowThousandth(value), root < 0.001f) << std::hex << bits;
    }
  }
}

TEST(MeshReduceCost, EqualCostsRemoveTheSecondEndpointAndNeverAFixedOne) {
  // A flat grid without border or seam planes: every collapse costs 0 both ways.
  Reduction r(ContentMeshGrid(3), kNoUvFormat, 0, 0);
  uint32_t edges = 0;
  for (MrEdge* e : r.state->LiveEdges()) {
    MeshReduceEdgeCost(r.state.get(), e);
    EXPECT_EQ(e->cost, 0);
    EXPECT_EQ(e->removes, e->v[1]);
    ++edges;
  }
  EXPECT_EQ(edges, 33u);

  const uint32_t second = (*r.state->LiveEdges().begin())->v[1];
  Reduction fixedSecond(ContentMeshGrid(3), kNoUvFormat, 0, 0, {second});
  for (MrEdge* e : fixedSecond.state->LiveEdges()) {
    MeshReduceEdgeCost(fixedSecond.state.get(), e);
    EXPECT_NE(e->removes, second);
    EXPECT_FALSE(fixedSecond.V(e->removes).fixed);
  }
  // Both endpoints fixed: never collapsed.
  const MrEdge* first = *r.state->LiveEdges().begin();
  Reduction both(ContentMeshGrid(3), kNoUvFormat, 0, 0, {first->v[0], first->v[1]});
  MrEdge* e = MeshReduceFindEdge(both.state.get(), first->v[0], first->v[1]);
  MeshReduceEdgeCost(both.state.get(), e);
  EXPECT_EQ(e->cost, std::numeric_limits<float>::infinity());
}

TEST(MeshReduceCost, CollapseThatFlipsAFaceCostsFourTimesItsError) {
  ContentMesh m;
  m.Add(0, 0, 0, 0, 0);   // r
  m.Add(2, 0, 0, 0, 0);   // k: moving r here turns face (r, b, a) over
  m.Add(1, 1, 0, 0, 0);   // a
  m.Add(1, -1, 0, 0, 0);  // b
  m.Triangle(0, 3, 2);
  m.Triangle(0, 1, 2);
  Reduction r(m, kNoUvFormat, 100, 100, {1});
  EXPECT_FALSE(MeshReduceCollapseValid(r.state.get(), &r.V(0), &r.V(1)));
  EXPECT_TRUE(MeshReduceCollapseValid(r.state.get(), &r.V(1), &r.V(0)));
  MrEdge* e = MeshReduceFindEdge(r.state.get(), 0, 1);
  MeshReduceEdgeCost(r.state.get(), e);
  EXPECT_EQ(e->removes, 0u);
  MeshQuadric q = r.V(0).q;
  MeshQuadricAdd(&q, r.V(1).q);
  const float error = MeshQuadricError(q, r.V(1).pos);
  EXPECT_GT(error, 0);
  EXPECT_FLOAT_EQ(e->cost, 4 * error);
}

// ---- Behaviour ----------------------------------------------------------------------

// The output is the input's triangles in order, each with its vertices
// replaced by where they stand, less those that degenerated or merged away.
void ExpectOutputFollowsInput(const ContentMesh& m, const std::vector<uint16_t>& out, const MeshReduceState* s) {
  ASSERT_EQ(out.size() % 3, 0u);
  size_t at = 0;
  for (size_t t = 0; t < m.indices.size() && at < out.size(); t += 3) {
    const uint32_t a = MeshReduceFinal(s, m.indices[t]), b = MeshReduceFinal(s, m.indices[t + 1]),
                   c = MeshReduceFinal(s, m.indices[t + 2]);
    if (out[at] == a && out[at + 1] == b && out[at + 2] == c) at += 3;
  }
  EXPECT_EQ(at, out.size()) << "output triangle " << at / 3 << " is not the next input triangle";
  for (uint16_t i : out) {
    EXPECT_LT(i, m.VertexCount());
    EXPECT_FALSE(s->vertices[i].removed);
  }
}

bool OnGridBorder(const float* p, float n) { return p[0] == 0 || p[1] == 0 || p[0] == n || p[1] == n; }

TEST(MeshReduceRun, LimitZeroKeepsTheInput) {
  const ContentMesh m = ContentMeshUvSphere(16, 8);
  EXPECT_EQ(ReduceToError(m, 0), m.indices);
}

TEST(MeshReduceRun, UnboundedLimitReducesUntilOnlyFixedEdgesRemain) {
  const std::vector<uint32_t> corners = {0, 8, 72, 80};
  Reduction r(ContentMeshGrid(8), ContentMesh::FORMAT, 100, 100, corners);
  MeshReduceRunToError(r.state.get(), std::numeric_limits<float>::max());
  const MrEdge* top = r.state->queue.Top();
  EXPECT_TRUE(!top || top->cost == std::numeric_limits<float>::infinity());
  for (uint32_t v : corners) EXPECT_EQ(MeshReduceFinal(r.state.get(), v), v);
  const std::vector<uint16_t> out = r.Output();
  EXPECT_LT(out.size(), r.mesh.indices.size() / 4);
  ExpectOutputFollowsInput(r.mesh, out, r.state.get());
}

TEST(MeshReduceRun, OpenBorderStaysOnItsLines) {
  Reduction r(ContentMeshGrid(32), ContentMesh::FORMAT);
  MeshReduceRunToError(r.state.get(), 1.0f);
  EXPECT_GT(r.state->collapses, 100u);
  const std::vector<uint16_t> out = r.Output();
  ExpectOutputFollowsInput(r.mesh, out, r.state.get());
  for (uint32_t v = 0; v < r.mesh.VertexCount(); ++v) {
    if (!OnGridBorder(r.mesh.Vertex(v), 32)) continue;
    EXPECT_TRUE(OnGridBorder(r.mesh.Vertex(MeshReduceFinal(r.state.get(), v)), 32)) << "vertex " << v;
  }
}

TEST(MeshReduceRun, ClosedSphereShrinksAsTheLimitRises) {
  const ContentMesh m = ContentMeshUvSphere(24, 12);
  size_t previous = m.indices.size();
  for (float limit : {0.0f, 0.0005f, 0.002f, 0.01f, 0.05f, 0.2f, 1.0f}) {
    SCOPED_TRACE(limit);
    const size_t count = ReduceToError(m, limit).size();
    EXPECT_LE(count, previous);
    previous = count;
  }
  EXPECT_LT(previous, m.indices.size() / 2);
}

TEST(MeshReduceRun, SeamCopiesMoveTogetherOntoTheNearestTextureCopy) {
  uint32_t splitSeams = 0;
  for (float limit : {1.0f, 5.0f, 50.0f}) {
    SCOPED_TRACE(limit);
    // Coarse enough that only seam and pole copies lie within the weld tolerance.
    Reduction r(ContentMeshUvSphere(12, 6));
    MeshReduceRunToError(r.state.get(), limit);
    ASSERT_GT(r.state->collapses, 5u);
    const Array<uint16_t>& groups = r.adjacency.groups;
    for (uint32_t at = 0; at < groups.Count(); at += groups[at] + 1u) {
      const uint32_t first = MeshReduceFinal(r.state.get(), groups[at + 1]);
      for (uint32_t m = 1; m <= groups[at]; ++m) {
        const uint32_t final = MeshReduceFinal(r.state.get(), groups[at + m]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(r.V(final).pos[k], r.V(first).pos[k]) << groups[at + m];
      }
      // A seam pair that moved onto another seam pair: each copy stands on
      // the side of the texture it came from.
      if (groups[at] != 2) continue;
      const uint32_t a = groups[at + 1], b = groups[at + 2];
      const uint32_t fa = MeshReduceFinal(r.state.get(), a), fb = MeshReduceFinal(r.state.get(), b);
      if (fa == fb || (fa == a && fb == b) || !r.V(fa).group || r.V(fa).group[0] != 2) continue;
      ++splitSeams;
      EXPECT_LT(std::fabs(r.V(fa).uv[0] - r.V(a).uv[0]), 0.5f);
      EXPECT_LT(std::fabs(r.V(fb).uv[0] - r.V(b).uv[0]), 0.5f);
    }
    ExpectOutputFollowsInput(r.mesh, r.Output(), r.state.get());
  }
  EXPECT_GT(splitSeams, 0u);
}

TEST(MeshReduceRun, CountFormOnACloth) {
  const ContentMesh m = ContentMeshUvSphere(10, 6);
  ASSERT_EQ(m.indices.size(), 300u);
  Reduction r(m);
  MeshReduceRunToCount(r.state.get(), (100 - 50) >> 1);
  EXPECT_EQ(r.state->collapses, 25u);
  ExpectOutputFollowsInput(r.mesh, r.Output(), r.state.get());

  // Through the entry, and a keep count above the triangle count collapses nothing.
  MeshAdjacencyInfo adjacency;
  Adjacency(m, &adjacency);
  Array<uint16_t> out;
  MeshReduceToCount(InputOf(m, adjacency, {}), 50, &out);
  EXPECT_LT(out.Count(), 300u);
  Array<uint16_t> none;
  MeshReduceToCount(InputOf(m, adjacency, {}), 1000, &none);
  EXPECT_EQ(ToVector(none), m.indices);
}

// ---- Degenerate input -----------------------------------------------------------------

TEST(MeshReduceRun, DegenerateInputEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    ContentMesh mesh;
    std::vector<uint32_t> fixed;
  };
  std::vector<Case> cases;
  {
    ContentMesh m = ContentMeshGrid(4);
    for (uint32_t v = 0; v < m.VertexCount(); ++v) m.data[v * 5 + 1] = 0;  // every face of zero area
    cases.push_back({"zero-area faces", m, {}});
  }
  {
    ContentMesh m;
    for (int i = 0; i < 8; ++i) m.Add(float(i), float(i), 0, 0, 0);
    for (uint16_t i = 0; i + 2 < 8; ++i) m.Triangle(i, uint16_t(i + 1), uint16_t(i + 2));
    cases.push_back({"collinear strip", m, {}});
  }
  {
    ContentMesh m = ContentMeshGrid(3);
    m.Triangle(0, 1, 5);
    m.Triangle(0, 5, 1);
    m.Triangle(0, 1, 5);
    cases.push_back({"repeated triangle", m, {}});
  }
  {
    ContentMesh m = ContentMeshGrid(3);
    m.Add(9, 9, 9, 0, 0);
    cases.push_back({"isolated vertex", m, {uint32_t(m.VertexCount() - 1)}});
  }
  {
    ContentMesh m = ContentMeshGrid(3);
    std::vector<uint32_t> all;
    for (uint32_t v = 0; v < m.VertexCount(); ++v) all.push_back(v);
    cases.push_back({"every vertex fixed", m, all});
  }
  for (float bad : {nan, inf, -inf}) {
    ContentMesh m = ContentMeshUvSphere(8, 5);
    for (uint32_t v = 0; v < m.VertexCount(); v += 3) m.data[v * 5 + v % 3] = bad;
    cases.push_back({"non-finite positions", m, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (float limit : {0.1f, 1e30f}) {
      Reduction r(c.mesh, ContentMesh::FORMAT, 100, 100, c.fixed);
      MeshReduceRunToError(r.state.get(), limit);
      const std::vector<uint16_t> out = r.Output();
      EXPECT_LE(out.size(), c.mesh.indices.size());
      ExpectOutputFollowsInput(r.mesh, out, r.state.get());
      for (uint32_t v : c.fixed) EXPECT_EQ(MeshReduceFinal(r.state.get(), v), v);
    }
  }
}

// ---- Determinism and memory -------------------------------------------------------------

TEST(MeshReduceRun, SameInputSameOutput) {
  const ContentMesh m = ContentMeshSeamedCube();
  EXPECT_EQ(ReduceToError(m, 10), ReduceToError(m, 10));
  const ContentMesh sphere = ContentMeshUvSphere(30, 15);
  EXPECT_EQ(ReduceToError(sphere, 0.05f), ReduceToError(sphere, 0.05f));
}

// An edge keeps its last validity answer while the removed vertex's faces
// stay as they were: after many collapses, pricing any edge with its kept
// answer must give what a fresh walk gives. (Queued costs may be older: only
// the edges around a collapse are priced again.)
TEST(MeshReduceRun, KeptValidityAnswersMatchFreshWalks) {
  uint32_t kept = 0;  // answers found kept (a vertex with coincident copies keeps none)
  for (const ContentMesh& m : {ContentMeshUvSphere(24, 13), ContentMeshSeamedCube(), ContentMeshGrid(12)}) {
    Reduction r(m);
    const uint32_t triangles = uint32_t(m.indices.size() / 3);
    MeshReduceRunToCount(r.state.get(), triangles / 3);
    ASSERT_GT(r.state->collapses, 0u);
    for (MrEdge* e : r.state->LiveEdges()) {
      kept += (e->validBits & MR_VALID_KNOWN) != 0;
      MeshReduceEdgeCost(r.state.get(), e);
      const float cost = e->cost;
      const uint32_t removes = e->removes;
      const uint8_t bits = e->validBits;
      e->validBits = 0;
      MeshReduceEdgeCost(r.state.get(), e);
      EXPECT_EQ(e->cost, cost) << "edge " << e->v[0] << " " << e->v[1];
      EXPECT_EQ(e->removes, removes);
      EXPECT_EQ(e->validBits, bits);
    }
  }
  EXPECT_GT(kept, 100u);
}

// The outputs of a spread of meshes and settings, pinned: work on the
// simplifier's speed (record layouts, walks, the queue) must not move a
// single collapse. A change to the collapse rules changes these on purpose.
struct MeshReducePinCase {
  const char* name;
  ContentMesh (*mesh)();
  uint32_t format;
  bool byCount;
  float limit;    // the error limit, or the share of triangles kept
  float border, seam;
  std::vector<uint32_t> fixed;
  uint32_t triangles;
  uint32_t hash;  // FNV-1a over the output indices
};

ContentMesh MeshReducePinSphere() { return ContentMeshUvSphere(30, 15); }
ContentMesh MeshReducePinLargeSphere() { return ContentMeshUvSphere(60, 31); }
ContentMesh MeshReducePinGrid() { return ContentMeshGrid(24); }

uint32_t MeshReducePinHash(const std::vector<uint16_t>& out) {
  uint32_t h = 2166136261u;
  for (uint16_t i : out) {
    h = (h ^ (i & 0xFFu)) * 16777619u;
    h = (h ^ (i >> 8)) * 16777619u;
  }
  return h;
}

TEST(MeshReduceRun, OutputsStayAsPinned) {
  constexpr uint32_t kUv = ContentMesh::FORMAT;
  const MeshReducePinCase cases[] = {
      {"sphere-error", MeshReducePinSphere, kUv, false, 0.05f, 100, 100, {}, 546, 0xD014408D},
      {"sphere-count-no-uv", MeshReducePinSphere, kNoUvFormat, true, 0.5f, 100, 100, {}, 420, 0xEB39366F},
      {"sphere-large-error", MeshReducePinLargeSphere, kUv, false, 0.02f, 100, 100, {}, 3580, 0x7ADCA950},
      {"cube-error", ContentMeshSeamedCube, kUv, false, 10, 100, 100, {}, 12, 0x4F81D895},
      {"cube-count-light-planes", ContentMeshSeamedCube, kUv, true, 0.3f, 1, 0.5f, {}, 4, 0xF909F765},
      {"grid-error-fixed", MeshReducePinGrid, kUv, false, 0.2f, 100, 100, {0, 5, 300}, 306, 0x83445884},
      {"grid-count-no-planes", MeshReducePinGrid, kUv, true, 0.25f, 0, 0, {}, 351, 0xB22F89D3},
      {"grid-count-no-uv", MeshReducePinGrid, kNoUvFormat, true, 0.4f, 100, 100, {12}, 464, 0x3A2BAC04},
  };
  for (const MeshReducePinCase& c : cases) {
    const ContentMesh m = c.mesh();
    MeshAdjacencyInfo adjacency;
    ContentMeshAdjacency(m, &adjacency);
    MeshReduceInput in = ContentMeshInput(m, adjacency, c.fixed, c.format);
    in.borderWeight = c.border;
    in.seamWeight = c.seam;
    Array<uint16_t> out;
    if (c.byCount) {
      MeshReduceToCount(in, uint32_t(float(m.indices.size() / 3) * c.limit), &out);
    } else {
      MeshReduceToError(in, c.limit, &out);
    }
    const std::vector<uint16_t> indices = ToVector(out);
    EXPECT_EQ(indices.size() / 3, c.triangles) << c.name;
    EXPECT_EQ(MeshReducePinHash(indices), c.hash) << c.name;
  }
}

TEST(MeshReduceRun, LargeSphereCollapsesWithoutAllocating) {
  const ContentMesh m = ContentMeshUvSphere(100, 110);
  ASSERT_EQ(m.indices.size(), 65400u);
  Reduction r(m);
  const uint32_t triangles = uint32_t(m.indices.size() / 3);
  // The first pass fills the queue; later passes only reuse records.
  MeshReduceRunToCount(r.state.get(), 1);
  AllocCounter counter;
  MeshReduceRunToCount(r.state.get(), (triangles - triangles / 2) / 2);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_EQ(r.state->collapses, (triangles - triangles / 2) / 2);
  const std::vector<uint16_t> out = r.Output();
  EXPECT_LT(out.size() / 3, triangles * 6 / 10);
  EXPECT_GT(out.size() / 3, triangles * 3 / 10);
}

}  // namespace

// Mesh reduction: adjacency and welding, the quadric costs, and the
// simplifier's behaviour on small meshes, degenerate input and large ones.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MeshReduceInternal.h"
#include "support/content/ContentMesh.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

std::vector<int32_t> ToVector(const Array<int32_t>& a) { return {a.begin(), a.end()}; }
std::vector<uint16_t> ToVector(const Array<uint16_t>& a) { return {a.begin(), a.end()}; }

int Adjacency(const ContentMesh& m, MeshAdjacencyInfo* info, float tolerance = MESH_REDUCE_WELD_TOLERANCE) {
  return MeshReduceAdjacency(ContentMesh::STRIDE, m.VertexCount(), m.data.data(), uint32_t(m.indices.size()),
                             m.indices.data(), tolerance, info);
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

MeshReduceInput InputOf(const ContentMesh& m, const MeshAdjacencyInfo& adjacency, const std::vector<uint32_t>& fixed,
                        uint32_t format = ContentMesh::FORMAT) {
  MeshReduceInput in;
  in.format = format;
  in.vertexCount = m.VertexCount();
  in.vertices = m.data.data();
  in.indexCount = uint32_t(m.indices.size());
  in.indices = m.indices.data();
  in.fixedCount = uint32_t(fixed.size());
  in.fixed = fixed.data();
  in.adjacency = &adjacency;
  return in;
}

std::vector<uint16_t> ReduceToError(const ContentMesh& m, float limit, const std::vector<uint32_t>& fixed = {},
                                    uint32_t format = ContentMesh::FORMAT) {
  MeshAdjacencyInfo adjacency;
  Adjacency(m, &adjacency);
  Array<uint16_t> out;
  MeshReduceToError(InputOf(m, adjacency, fixed, format), limit, &out);
  return ToVector(out);
}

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

TEST(MeshReduceCost, EqualCostsRemoveTheSecondEndpointAndNeverAFixedOne) {
  // A flat grid without border or seam planes: every collapse costs 0 both ways.
  Reduction r(ContentMeshGrid(3), kNoUvFormat, 0, 0);
  uint32_t edges = 0;
  for (MrEdge* e : r.state->edgeHash) {
    MeshReduceEdgeCost(r.state.get(), e);
    EXPECT_EQ(e->cost, 0);
    EXPECT_EQ(e->removes, e->v[1]);
    ++edges;
  }
  EXPECT_EQ(edges, 33u);

  const uint32_t second = r.state->edgeHash.First()->v[1]->index;
  Reduction fixedSecond(ContentMeshGrid(3), kNoUvFormat, 0, 0, {second});
  for (MrEdge* e : fixedSecond.state->edgeHash) {
    MeshReduceEdgeCost(fixedSecond.state.get(), e);
    EXPECT_NE(e->removes->index, second);
    EXPECT_FALSE(e->removes->fixed);
  }
  // Both endpoints fixed: never collapsed.
  const MrEdge* first = r.state->edgeHash.First();
  Reduction both(ContentMeshGrid(3), kNoUvFormat, 0, 0, {first->v[0]->index, first->v[1]->index});
  MrEdge* e = MeshReduceFindEdge(both.state.get(), first->v[0]->index, first->v[1]->index);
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
  EXPECT_EQ(e->removes, &r.V(0));
  MeshQuadric q = r.V(0).q;
  MeshQuadricAdd(&q, r.V(1).q);
  const float error = MeshQuadricError(q, r.V(1).pos);
  EXPECT_GT(error, 0);
  EXPECT_FLOAT_EQ(e->cost, 4 * error);
}

}  // namespace

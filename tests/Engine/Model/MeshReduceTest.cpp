// Mesh reduction: adjacency and welding, the quadric costs, and the
// simplifier's behaviour on small meshes, degenerate input and large ones.
#include "Engine/Model/MeshReduceInternal.h"
#include "support/content/ContentMesh.h"

#include <gtest/gtest.h>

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

}  // namespace

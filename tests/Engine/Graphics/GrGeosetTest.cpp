// Geosets: palette groups and their edge cases, adoption, the repair of bad
// vertex and index data, the back end's reads, the merged-mesh helpers, and
// the ray tests against brute-force oracles.
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Builds geosets from small arrays and checks what they hold, both through the handle functions
// and through the callbacks in g_grDdiCallbacks, which return the stored vertices and indices by
// id. Later tests shoot rays at random meshes and compare the distances with slower searches done
// in double precision. The ray functions that take `best` read it as well as write it: it starts
// at infinity and only a nearer hit replaces it. They also apply the top of the object matrix
// stack, so a test that loads a matrix there has to give its oracle the same one.
const float kInf = std::numeric_limits<float>::infinity();

using GrGeosetTest = GrFixture;

// Vertices of format 0x3 (position, palette index).
struct PalVertex {
  // The members follow the bit order of format 0x3, 12 bytes of position and 4 of index, so an
  // array of these can be passed as vertex data unchanged.
  float x, y, z;
  uint32_t group;
};

std::vector<uint32_t> GroupCounts(HGrGeoset g) {
  const uint32_t* counts = nullptr;
  uint32_t n = GrGeosetGetGroupVertexCounts(g, &counts);
  return std::vector<uint32_t>(counts, counts + n);
}

TEST_F(GrGeosetTest, PaletteGroupsAndTransformLimit) {
  float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  uint16_t six[6] = {0, 1, 2, 0, 2, 3};
  // Without a palette index the vertices form one group, which uses one transform.
  HGrGeoset plain = GrGeosetCreate(4, 0x1, quad, 6, six, 0);
  EXPECT_EQ(GroupCounts(plain), std::vector<uint32_t>{4});
  EXPECT_EQ(GrGeosetGetTransformLimit(plain), 1u);
  EXPECT_EQ(GrGeosetGetGroupsInUse(plain), 1u);
  EXPECT_EQ(GrGeosetGetVerticesInUse(plain), 4u);
  HandleClose(plain);

  PalVertex v[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}};
  uint16_t tri[3] = {0, 1, 2};
  // The counts split the list: group 0 takes the entry 3, group 1 takes 5 and 7. The transform
  // limit is the highest entry plus one, here 8.
  const uint32_t counts[2] = {1, 2}, list[3] = {3, 5, 7};
  HGrGeoset g = GrGeosetCreateEx(3, 0x3, v, 3, tri, 2, counts, 3, list, 0);
  EXPECT_EQ(GroupCounts(g), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(GrGeosetGetTransformLimit(g), 8u);
  const uint32_t *outCounts, *outList;
  GrGeosetGetTransformMap(g, &outCounts, &outList);
  EXPECT_EQ(std::vector<uint32_t>(outList, outList + 3), (std::vector<uint32_t>{3, 5, 7}));

  // The list is at least one entry per group, zero-filled; no counts means 1 each.
  HGrGeoset d = GrGeosetCreateEx(3, 0x3, v, 3, tri, 2, nullptr, 1, list, 0);
  // Two groups with one matrix each need two entries, but only the 3 was given, so a 0 is added.
  // The limit is then 3 + 1 = 4.
  GrGeosetGetTransformMap(d, &outCounts, &outList);
  EXPECT_EQ(std::vector<uint32_t>(outList, outList + 2), (std::vector<uint32_t>{3, 0}));
  EXPECT_EQ(std::vector<uint32_t>(outCounts, outCounts + 2), (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(GrGeosetGetTransformLimit(d), 4u);
  HandleClose(d);

  // Groups in use count while the running sum is at most the vertices in use.
  struct Case {
    uint32_t verticesInUse, groups;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}};
  // The groups hold 2 and 1 vertices and so start at 0 and 2. A group counts once the vertices in
  // use reach its start: 1 in use gives one group, 2 already gives two, and 0 still gives one.
  for (const Case& c : cases) {
    uint16_t none[3] = {0, 0, 0};
    // Three indices of 0 are valid as soon as one vertex is in use; with none in use the list has
    // to be empty.
    GrGeosetSetIndices(g, c.verticesInUse ? 3 : 0, none, c.verticesInUse, 0);
    EXPECT_EQ(GrGeosetGetGroupsInUse(g), c.groups) << c.verticesInUse;
    EXPECT_EQ(GrGeosetGetVerticesInUse(g), c.verticesInUse);
  }
  // Creation asserts on a group with a matrix count of 0, on two groups in a format without a
  // palette index, and on a format without positions.
  EXPECT_XQ_ASSERT(GrGeosetCreateEx(3, 0x3, v, 3, tri, 2, (const uint32_t[]){1, 0}, 0, nullptr, 0), "GrGeo");
  EXPECT_XQ_ASSERT(GrGeosetCreateEx(3, 0x1, v, 3, tri, 2, nullptr, 0, nullptr, 0), "GrGeo");
  EXPECT_XQ_ASSERT(GrGeosetCreate(3, 0x4, v, 3, tri, 0), "GrGeo");
  HandleClose(g);
}

// A new index list no longer than the last costs no heap calls, the
// vertices stay, and a geoset derived before keeps its own indices.
TEST_F(GrGeosetTest, SwappingIndicesReusesTheGeosetsStorage) {
  const float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  uint16_t both[6] = {0, 1, 2, 1, 3, 2}, one[3] = {1, 3, 2};
  HGrGeoset g = GrGeosetCreate(4, 0x1, const_cast<float(*)[3]>(v), 6, both, 0);
  HGrGeoset derived = GrGeosetCreateDerived(g, 6, both, 0);
  // Counting starts after both geosets exist, so only the two swaps are measured: one to a shorter
  // list and one back to the full length.
  AllocCounter counter;
  GrGeosetSetIndices(g, 3, one, 4, 0);
  GrGeosetSetIndices(g, 6, both, 4, 0);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  // With 3 vertices in use, index 3 is out of range. The whole triangle 1, 3, 2 becomes 0, 0, 0,
  // not just the one index, and the vertex count stays 4.
  GrGeosetSetIndices(g, 3, one, 3, 0);
  uint32_t count = 0, used = 0;
  const uint16_t* indices = nullptr;
  g_grDdiCallbacks.geosetGetIndices(GrGeosetFromHandle(g)->id, &count, &indices, &used);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), (std::vector<uint16_t>{0, 0, 0}));  // 3 beyond 3 in use
  EXPECT_EQ(GrGeosetGetVerticesInUse(g), 3u);
  EXPECT_EQ(GrGeosetGetVertexCount(g), 4u);
  g_grDdiCallbacks.geosetGetIndices(GrGeosetFromHandle(derived)->id, &count, &indices, &used);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), std::vector<uint16_t>(both, both + 6));
  HandleClose(derived);
  HandleClose(g);
}

// New vertices over old: no heap calls, repaired as at creation, the
// indices and the vertices in use kept; only as many, and no palette.
TEST_F(GrGeosetTest, RewritingVerticesKeepsTheRestOfTheGeoset) {
  float v[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  uint16_t tri[3] = {0, 1, 2};
  HGrGeoset g = GrGeosetCreate(4, 0x1, v, 3, tri, 0);
  // Lowers the vertices in use to 3 of 4, so that the check further down can tell whether a
  // rewrite puts them back to 4.
  GrGeosetSetIndices(g, 3, tri, 3, 0);
  const float next[4][3] = {{5, 5, 5}, {6, 5, 5}, {5, 6, kInf}, {6, 6, 2e9f}};
  AllocCounter counter;
  // The counted write uses good data. The write with bad values follows after the counter has
  // stopped, which keeps repair and its logging out of the measurement.
  GrGeosetSetVertices(g, 4, v);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  GrGeosetSetVertices(g, 4, next);
  uint32_t count = 0, source = 0, used = 0;
  const void* data = nullptr;
  g_grDdiCallbacks.geosetGetStreams(GrGeosetFromHandle(g)->id, &count, &data, &source);
  ASSERT_EQ(count, 4u);
  float got[4][3];
  std::memcpy(got, data, sizeof got);
  // Only the bad coordinate becomes 0, and its neighbours keep their values: (5, 6, infinity)
  // turns into (5, 6, 0). A finite value such as 2e9 is replaced too when it is too large.
  const float want[4][3] = {{5, 5, 5}, {6, 5, 5}, {5, 6, 0}, {6, 6, 0}};
  EXPECT_EQ(std::memcmp(got, want, sizeof want), 0);
  const uint16_t* indices = nullptr;
  g_grDdiCallbacks.geosetGetIndices(GrGeosetFromHandle(g)->id, &count, &indices, &used);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), std::vector<uint16_t>(tri, tri + 3));
  EXPECT_EQ(GrGeosetGetVerticesInUse(g), 3u);
  // A rewrite has to bring exactly as many vertices as the geoset was created with.
  EXPECT_XQ_ASSERT(GrGeosetSetVertices(g, 3, next), "GrGeo");
  PalVertex pv[3] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  HGrGeoset palette = GrGeosetCreateEx(3, 0x3, pv, 3, tri, 2, nullptr, 0, nullptr, 0);
  EXPECT_XQ_ASSERT(GrGeosetSetVertices(palette, 3, pv), "GrGeo");
  HandleClose(palette);
  HandleClose(g);
}

TEST_F(GrGeosetTest, AdoptedBlocksAreUsedInPlaceAndFreedWithTheGeoset) {
  // The blocks come from MemAlloc because the geoset takes them over and frees them itself; stack
  // or vector memory could not be adopted.
  auto* vertices = static_cast<float*>(MemAlloc(4 * 12, 0, __FILE__, __LINE__));
  auto* indices = static_cast<uint16_t*>(MemAlloc(6 * 2, 0, __FILE__, __LINE__));
  const float quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(vertices, quad, sizeof quad);
  std::memcpy(indices, six, sizeof six);
  // Flag 3 hands over both blocks, so from here on the test must not free them. The smaller block
  // below is offered with flag 2, for the vertices alone.
  CIGrGeoset* object = GrGeosetCreateObject(4, 0x1, vertices, 6, indices, 3);
  uint32_t count = 0, format = 0, used = 0;
  const void* streamed = nullptr;
  const uint16_t* listed = nullptr;
  g_grDdiCallbacks.geosetGetStreams(object->id, &count, &streamed, &format);
  g_grDdiCallbacks.geosetGetIndices(object->id, &count, &listed, &used);
  // Equal addresses show that the data was neither copied nor moved.
  EXPECT_EQ(streamed, vertices);
  EXPECT_EQ(listed, indices);
  // The id is copied out first, because the object must not be read after the release.
  const uint32_t id = object->id;
  object->Release();  // ASan reports a second free or a leak
  EXPECT_FALSE(GrIdExists(GrIdManagerOf(GR_ID_GEOSET), id));

  // A block smaller than its count is the caller's fault.
  auto* small = static_cast<float*>(MemAlloc(12, 0, __FILE__, __LINE__));
  // 12 bytes hold one position, while 4 vertices need 48. The refused creation does not take the
  // block over, so the test frees it.
  EXPECT_XQ_ASSERT(GrGeosetCreate(4, 0x1, small, 0, nullptr, 2), "GrGeo");
  MemFree(small);
}

TEST_F(GrGeosetTest, BadVertexAndIndexDataIsRepairedAndLogged) {
  // The bad values are palette index 7 where two groups exist, a z of 1e20 and a z that is not a
  // number. Among the indices 40000 and 9 point past the four vertices.
  PalVertex v[4] = {{0, 0, 1, 0}, {1, 0, 1, 7}, {0, 1, 1e20f, 1}, {1, 1, NAN, 1}};
  uint16_t idx[8] = {1, 0, 2, 1, 40000, 3, 2, 9};
  HGrGeoset g = GrGeosetCreateEx(4, 0x3, v, 8, idx, 2, nullptr, 0, nullptr, 0);
  const uint32_t id = GrGeosetFromHandle(g)->id;
  const std::vector<std::string> log = TakeLog();
  // Five bad values give five messages. Positions are checked before palette indices and those
  // before the index list, so vertex 2 is logged ahead of vertex 1 with its index 7.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_NE(log[0].find(std::to_string(id)), std::string::npos);
  EXPECT_NE(log[0].find("1e+20"), std::string::npos);
  EXPECT_NE(log[2].find("palette index 7"), std::string::npos);
  EXPECT_NE(log[3].find("40000"), std::string::npos);

  uint32_t count = 0, format = 0, used = 0;
  const void* vertices = nullptr;
  const uint16_t* indices = nullptr;
  g_grDdiCallbacks.geosetGetIndices(id, &count, &indices, &used);
  // The first triangle is good and stays. The second contains 40000 and becomes zeros as a whole,
  // and so do the two indices left over at the end, which contain 9.
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), (std::vector<uint16_t>{1, 0, 2, 0, 0, 0, 0, 0}));
  g_grDdiCallbacks.geosetGetStreams(id, &count, &vertices, &format);
  const auto* out = static_cast<const PalVertex*>(vertices);
  EXPECT_EQ(out[1].group, 0u);
  EXPECT_EQ(out[2].z, 0.0f);
  EXPECT_EQ(out[3].z, 0.0f);
  // Palette index 7 became 0, so vertices 0 and 1 form the first group and 2 and 3 the second.
  EXPECT_EQ(GroupCounts(g), (std::vector<uint32_t>{2, 2}));
  GrBound bounds[2];
  EXPECT_EQ(GrGeosetGroupBounds(g, bounds), 2u);
  // Both vertices of group 0 have z = 1, so the box has no depth.
  EXPECT_FLOAT_EQ(bounds[0].extents.z, 0.0f);

  // Every ray test stays inside the vertices.
  float best = kInf;
  // The triangle 1, 0, 2 faces the ray. At y = 0.2 its plane is at z = 0.8, which is 5.8 from the
  // start at z = -5.
  EXPECT_EQ(GrGeosetIntersectRayA(g, {0.2f, 0.2f, -5}, {0, 0, 1}, 0, &best), 1);
  EXPECT_FLOAT_EQ(best, 5.8f);  // on the plane z = 1 - y through the repaired vertex
  best = kInf;
  // From here to the model test the results are not compared; the point is that each kind of query
  // runs over the repaired indices without reading past the vertices.
  GrGeosetIntersectRayA(g, {0.2f, 0.2f, -5}, {0, 0, 1}, 0.5f, &best);
  GrGeosetIntersectRayC(g, {0.2f, 0.2f, -5}, {0, 0, 1}, 0.1f, &best);
  Array<Vec3> points;
  GrGeosetIntersectRayB(g, {0.2f, 0.2f, -5}, {0, 0, 1}, 0.5f, &points);
  const GrMatrix* top = GrTransGetTop(GR_STACK_OBJECT);
  // The model test takes one matrix per palette group, and this geoset has two groups.
  const GrMatrix groups[2] = {*top, *top};
  best = kInf;
  GrGeosetIntersectRayModel(GrGeosetFromHandle(g), groups, {0.2f, 0.2f, -5}, {0, 0, 1}, 0.1f, &best);

  // New indices are checked against the vertices in use; beyond the vertices is clamped.
  uint16_t next[3] = {0, 1, 3};
  // The same list is tried twice. With 3 vertices in use, index 3 makes the triangle collapse to
  // zeros; with 9 asked for, the number is clamped to the 4 that exist and index 3 is in range.
  GrGeosetSetIndices(g, 3, next, 3, 0);
  g_grDdiCallbacks.geosetGetIndices(id, &count, &indices, &used);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + count), (std::vector<uint16_t>{0, 0, 0}));
  GrGeosetSetIndices(g, 3, next, 9, 0);
  EXPECT_EQ(GrGeosetGetVerticesInUse(g), 4u);
  // Indices without any vertex are dropped.
  HGrGeoset empty = GrGeosetCreate(0, 0x1, nullptr, 3, next, 0);
  EXPECT_EQ(GrGeosetGetIndexCount(empty), 0u);
  best = kInf;
  EXPECT_EQ(GrGeosetIntersectRayA(empty, {0, 0, 0}, {0, 0, 1}, 0, &best), 0);
  HandleClose(empty);
  HandleClose(g);
}

TEST_F(GrGeosetTest, DerivedAppendAndTexSets) {
  // Format 0x105: position, normal, set 0.
  const float a[3][8] = {{0, 0, 0, 0, 0, 1, 0.5f, 0.5f}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}};
  uint16_t tri[3] = {0, 1, 2};
  HGrGeoset g = GrGeosetCreate(3, 0x105, const_cast<float*>(&a[0][0]), 3, tri, 0);
  uint16_t back[3] = {2, 1, 0};
  HGrGeoset derived = GrGeosetCreateDerived(g, 3, back, 0);
  EXPECT_EQ(GrGeosetGetVertexCount(derived), 3u);
  // The derived geoset has a data object of its own, which leaves the source untouched when its
  // indices change.
  EXPECT_NE(GrGeosetFromHandle(derived)->data, GrGeosetFromHandle(g)->data);

  // Two appends into 0x301 vertices, moved by a translation, set 0 shifted.
  float merged[6][7] = {};
  uint16_t indices[6] = {};
  uint32_t vertexBase = 0, indexBase = 0;
  GrMatrix move{}, shift{};
  GrMatrixIdentity(&move);
  move.m[2][3] = 10;
  GrMatrixIdentity(&shift);
  shift.m[0][3] = 1;
  // Flags of 0 mark the matrix as a translation, so u gains 1 and v stays as it is.
  shift.flags = 0;
  // Each append writes at the two bases and then moves them on by its own counts. The second call
  // starts at vertex 3, so its indices 2, 1, 0 are stored as 5, 4, 3.
  GrGeosetAppendTo(g, merged, 0x301, indices, &vertexBase, &indexBase, &move, &shift);
  GrGeosetAppendTo(derived, merged, 0x301, indices, &vertexBase, &indexBase, &move, &shift);
  EXPECT_EQ(vertexBase, 6u);
  EXPECT_EQ(indexBase, 6u);
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 1, 2, 5, 4, 3}));
  // Vertex 4 is vertex 1 of the second append: x stays 1, z becomes 0 + 10 and u becomes 1 + 1.
  EXPECT_EQ(merged[4][0], 1.0f);
  EXPECT_EQ(merged[4][2], 10.0f);
  EXPECT_EQ(merged[4][3], 2.0f);  // u + 1
  EXPECT_EQ(merged[4][5], 0.0f);  // set 1 zeroed by the conversion

  // Set 1 is filled because the geoset lacks it; set 0 it has.
  const float pair[2] = {7, 8};
  // 28 is the size of a 0x301 vertex, 12 bytes of position and two sets of 8, or seven floats.
  GrGeosetFillTexSet(g, merged, 0x301, 28, pair, 1);
  EXPECT_EQ(merged[2][5], 7.0f);
  EXPECT_EQ(merged[2][6], 8.0f);
  EXPECT_EQ(merged[3][5], 0.0f);  // only the geoset's vertex count
  GrGeosetZeroTexSet(g, merged, 0x301, 28, 0);
  // Set 0 exists in the geoset, so zeroing it is skipped and u keeps 0.5 + 1.
  EXPECT_EQ(merged[0][3], 1.5f);
  // Format 0x301 has only sets 0 and 1, so set 2 has no place in the vertex.
  EXPECT_XQ_ASSERT(GrGeosetZeroTexSet(g, merged, 0x301, 28, 2), "GrGeo");
  HandleClose(derived);
  HandleClose(g);
}

// ---- Ray tests against brute-force oracles ------------------------------------------------
struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<uint16_t> indices;
};

Mesh RandomMesh(std::mt19937& rng, uint32_t vertices, uint32_t triangles) {
  // The mesh lies at depth 3 to 4, in front of rays that start near the origin and run towards +z,
  // before the object matrix moves it a little.
  std::uniform_real_distribution<float> xy(-1.0f, 1.0f), z(3.0f, 4.0f);
  Mesh m;
  for (uint32_t i = 0; i < vertices; ++i) m.vertices.push_back({xy(rng), xy(rng), z(rng)});
  // Corners are drawn independently, so triangles occur in both windings and may repeat a vertex
  // and have no area. The cast to 16 bits is exact for the small vertex counts used here.
  for (uint32_t i = 0; i < 3 * triangles; ++i) m.indices.push_back(uint16_t(rng() % vertices));
  return m;
}

struct D3 {
  // Double precision keeps the oracles' own rounding far below that of the float results they
  // judge.
  double x, y, z;
};
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 CrossD(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double DotD(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// World positions under the object matrix.
std::vector<D3> World(const Mesh& mesh, const GrMatrix& m) {
  std::vector<D3> out;
  for (const Vec3& p : mesh.vertices) {
    // The point is transformed in float by the library's own function and widened afterwards, so
    // the oracles start from float world positions.
    const Vec3 q = GrMatrixTransformPoint(m, p);
    out.push_back({q.x, q.y, q.z});
  }
  return out;
}

// The cross product is the triangle's normal, and a triangle faces the ray when the normal points
// against it. For (1, -1, 5), (-1, -1, 5), (0, 1, 5) its z is 1 x 0 - 2 x 2 = -4, which faces +z.
// Edge-on and empty triangles give 0 and count as facing.
bool Facing(D3 a, D3 b, D3 c, D3 d) { return DotD(CrossD(Sub(c, b), Sub(a, b)), d) <= 0; }

// The thin ray, triangle by triangle; `ambiguous` when a facing triangle is
// grazed within rounding of its edge.
double ThinOracle(const std::vector<D3>& w, const Mesh& mesh, D3 o, D3 d, bool* ambiguous) {
  double best = INFINITY;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    D3 a = w[mesh.indices[t]], b = w[mesh.indices[t + 1]], c = w[mesh.indices[t + 2]];
    if (!Facing(a, b, c, d)) continue;
    // Solves for the barycentric coordinates u and v and the depth by the Möller-Trumbore method.
    const D3 e1 = Sub(b, a), e2 = Sub(c, a), p = CrossD(d, e2);
    const double det = DotD(e1, p);
    // A determinant near 0 means that the ray runs in the triangle's plane or that the triangle
    // has no area; dividing by it would give meaningless coordinates.
    if (std::fabs(det) < 1e-9) continue;
    const D3 s = Sub(o, a);
    const double u = DotD(s, p) / det;
    const D3 q = CrossD(s, e1);
    const double v = DotD(d, q) / det, depth = DotD(e2, q) / det;
    const double low = std::fmin(u, std::fmin(v, 1 - u - v));
    // Float and double may disagree on which side of an edge such a ray passes. The flag is only
    // ever set here, so the caller has to clear it before the call.
    if (std::fabs(low) < 1e-4) *ambiguous = true;
    // The depth has no lower bound, so a hit behind the start of the ray counts as well.
    if (low >= 0 && depth < best) best = depth;
  }
  return best;
}

// Dense samples of every facing triangle: the smallest distance along the
// line of a sample whose distance from it is within `reach(along)`.
template <typename Reach>
double SampleOracle(const std::vector<D3>& w, const Mesh& mesh, D3 o, D3 d, Reach reach) {
  constexpr int kSteps = 80;
  double best = INFINITY;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    D3 a = w[mesh.indices[t]], b = w[mesh.indices[t + 1]], c = w[mesh.indices[t + 2]];
    if (!Facing(a, b, c, d)) continue;
    for (int i = 0; i <= kSteps; ++i) {
      // i + j at most 80 keeps the samples inside the triangle, 81 x 82 / 2 = 3321 of them with
      // edges and corners included.
      for (int j = 0; i + j <= kSteps; ++j) {
        const double u = double(i) / kSteps, v = double(j) / kSteps;
        const D3 p = {a.x + u * (b.x - a.x) + v * (c.x - a.x), a.y + u * (b.y - a.y) + v * (c.y - a.y),
                      a.z + u * (b.z - a.z) + v * (c.z - a.z)};
        const D3 r = Sub(p, o);
        // This is a distance only because `d` has length 1. Taking that part out of `r` leaves the
        // offset at right angles to the line.
        const double along = DotD(r, d);
        const D3 across = {r.x - along * d.x, r.y - along * d.y, r.z - along * d.z};
        // A sample within reach proves a hit, but finding none does not disprove one, since the
        // contact may lie between samples. The caller therefore searches a second time with a
        // wider reach.
        if (std::sqrt(DotD(across, across)) <= reach(along) && along < best) best = along;
      }
    }
  }
  return best;
}

HGrGeoset MakeGeoset(const Mesh& mesh) {
  // Flag 0 leaves the memory with the mesh. Its vectors free their own storage, so the geoset must
  // not adopt it.
  return GrGeosetCreate(uint32_t(mesh.vertices.size()), 0x1, const_cast<Vec3*>(mesh.vertices.data()),
                        uint32_t(mesh.indices.size()), const_cast<uint16_t*>(mesh.indices.data()), 0);
}

// A turn and a shift on the object stack, so the frame and the matrix combine.
GrMatrix PlaceObject() {
  GrMatrix m{};
  // The axis has length 1, since 0.36 + 0.64 = 1, so the turn does not scale the mesh and
  // distances are kept.
  GrMatrixRotation(&m, {0.6f, 0.0f, 0.8f}, 0.3f);
  m.m[0][3] = 0.25f, m.m[1][3] = -0.5f, m.m[2][3] = 0.5f;
  GrTransLoadTop(GR_STACK_OBJECT, m);
  // Returns the matrix as the stack holds it, so the oracles work with the same one as the ray
  // functions.
  return *GrTransGetTop(GR_STACK_OBJECT);
}

struct Ray {
  Vec3 o, d;
  D3 od, dd;
};
Ray RandomRay(std::mt19937& rng) {
  std::uniform_real_distribution<float> off(-0.6f, 0.6f), lean(-0.15f, 0.15f);
  Ray r;
  r.o = {off(rng), off(rng), 0.0f};
  Vec3 d = {lean(rng), lean(rng), 1.0f};
  const float len = std::sqrt(Vec3Dot(d, d));
  // Distances are measured along the direction, so it needs length 1 to be comparable between the
  // ray functions and the oracles.
  r.d = Vec3Scaled(d, 1.0f / len);
  // The doubles are copied from the finished floats, rounding included, so both sides follow the
  // same ray.
  r.od = {r.o.x, r.o.y, r.o.z};
  r.dd = {r.d.x, r.d.y, r.d.z};
  return r;
}

TEST_F(GrGeosetTest, ThinRayFindsTheNearestFacingTriangle) {
  std::mt19937 rng(66);
  const GrMatrix object = PlaceObject();
  int hits = 0;
  for (int round = 0; round < 20; ++round) {
    const Mesh mesh = RandomMesh(rng, 30, 40);
    HGrGeoset g = MakeGeoset(mesh);
    const std::vector<D3> w = World(mesh, object);
    for (int k = 0; k < 20; ++k) {
      const Ray r = RandomRay(rng);
      bool ambiguous = false;
      const double expected = ThinOracle(w, mesh, r.od, r.dd, &ambiguous);
      // Rays that graze an edge are left out, as either answer would be acceptable for them.
      if (ambiguous) continue;
      float best = kInf;
      const int hit = GrGeosetIntersectRayA(g, r.o, r.d, 0.0f, &best);
      ASSERT_EQ(hit, std::isfinite(expected) ? 1 : 0) << round << " " << k;
      if (hit) {
        EXPECT_NEAR(best, expected, 1e-3) << round << " " << k;
        ++hits;
        // A best already below the hit stays.
        float nearer = float(expected) - 0.01f;
        // A limit 0.01 in front of the known hit has to give no hit and must come back unchanged.
        EXPECT_EQ(GrGeosetIntersectRayA(g, r.o, r.d, 0.0f, &nearer), 0);
        EXPECT_EQ(nearer, float(expected) - 0.01f);
      }
    }
    HandleClose(g);
  }
  EXPECT_GT(hits, 100);  // the meshes are dense enough for the comparison to mean something
}

TEST_F(GrGeosetTest, CylinderAndConeAgreeWithDenseSamples) {
  std::mt19937 rng(67);
  const GrMatrix object = PlaceObject();
  // Samples are at most about 2.9 / 80 apart on these triangles.
  const double h = 0.04;
  int hits[2] = {};
  for (int round = 0; round < 10; ++round) {
    const Mesh mesh = RandomMesh(rng, 12, 8);
    HGrGeoset g = MakeGeoset(mesh);
    const std::vector<D3> w = World(mesh, object);
    for (int k = 0; k < 12; ++k) {
      const Ray r = RandomRay(rng);
      for (int cone = 0; cone < 2; ++cone) {
        // For the cylinder this is the radius. For the cone it is the radius gained per unit of
        // distance, so 0.05 reaches 0.2 at a depth of 4.
        const double width = cone ? 0.05 : 0.2;
        auto exact = [&](double along) { return cone ? width * along : width; };
        // A true contact point has a sample within h of it, which may lie h further along and h
        // further out. Widening the reach by both makes sure that this sample is found.
        auto wider = [&](double along) { return (cone ? width * (along + h) : width) + h; };
        const double low = SampleOracle(w, mesh, r.od, r.dd, exact);
        const double high = SampleOracle(w, mesh, r.od, r.dd, wider);
        float best = kInf;
        const int hit = cone ? GrGeosetIntersectRayC(g, r.o, r.d, float(width), &best)
                             : GrGeosetIntersectRayA(g, r.o, r.d, float(width), &best);
        // A sample inside the exact shape proves a hit, and the nearest contact cannot be farther
        // than that sample.
        if (std::isfinite(low)) {
          ASSERT_EQ(hit, 1) << round << " " << k << " " << cone;
          EXPECT_LE(best, low + 1e-3) << round << " " << k << " " << cone;
        }
        // The other direction: a reported hit needs a sample within the wider reach, and it may be
        // at most h nearer than the nearest of those, plus rounding.
        if (hit) {
          ++hits[cone];
          ASSERT_TRUE(std::isfinite(high)) << round << " " << k << " " << cone;
          EXPECT_GE(best, high - h - 1e-3) << round << " " << k << " " << cone;
        }
      }
    }
    HandleClose(g);
  }
  // Of the 120 rays per shape more than 20 have to hit, or the comparisons above would rarely run.
  EXPECT_GT(hits[0], 20);
  EXPECT_GT(hits[1], 20);
}

TEST_F(GrGeosetTest, FacingAwayIsNeverHitAndCollectingReturnsOwnPositions) {
  // One triangle facing the ray (0, 0, 1) at z = 5 and its mirror at z = 3.
  const float v[6][3] = {{1, -1, 5}, {-1, -1, 5}, {0, 1, 5}, {-1, -1, 3}, {1, -1, 3}, {0, 1, 3}};
  uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
  HGrGeoset g = GrGeosetCreate(6, 0x1, const_cast<float*>(&v[0][0]), 6, idx, 0);
  GrMatrix lift{};
  GrMatrixIdentity(&lift);
  lift.m[2][3] = 1;  // everything one unit further along the ray
  GrTransLoadTop(GR_STACK_OBJECT, lift);
  // A radius of 5 takes in both triangles, and the mirror is the nearer one at 3 + 1 = 4. The
  // answer of 5 + 1 = 6 shows that it is skipped because it faces away.
  for (float w : {0.0f, 0.5f, 5.0f}) {
    float best = kInf;
    EXPECT_EQ(GrGeosetIntersectRayA(g, {0, 0, 0}, {0, 0, 1}, w, &best), 1);
    EXPECT_FLOAT_EQ(best, 6.0f) << w;
    best = kInf;
    EXPECT_EQ(GrGeosetIntersectRayC(g, {0, 0, 0}, {0, 0, 1}, w / 10, &best), 1);
    EXPECT_FLOAT_EQ(best, 6.0f) << w;
    Array<Vec3> points;
    GrGeosetIntersectRayB(g, {0, 0, 0}, {0, 0, 1}, w, &points);
    // Only the facing triangle's three corners are collected, in the order of the index list and
    // in the geoset's own space, so z is 5 and not the lifted 6.
    ASSERT_EQ(points.Count(), 3u) << w;
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(points[i].x, v[i][0]);
      EXPECT_EQ(points[i].z, 5.0f);  // not moved
    }
  }
  // From the other side only the mirror faces the ray.
  float best = kInf;
  EXPECT_EQ(GrGeosetIntersectRayA(g, {0, 0, 10}, {0, 0, -1}, 0, &best), 1);
  // Seen from z = 10, the lifted mirror is at 4, a distance of 6. The other triangle at z = 6
  // would give 4 but now faces away.
  EXPECT_FLOAT_EQ(best, 6.0f);
  HandleClose(g);

  // A triangle across the frame's z = 0 (on the plane z = y) gives a depth below 0.
  GrMatrix identity{};
  GrMatrixIdentity(&identity);
  // Takes the lift off again, so that the triangle's own coordinates are the world positions.
  GrTransLoadTop(GR_STACK_OBJECT, identity);
  const float across[3][3] = {{1, -1, -1}, {-1, -1, -1}, {0, 1, 1}};
  g = GrGeosetCreate(3, 0x1, const_cast<float*>(&across[0][0]), 3, idx, 0);
  for (float w : {0.0f, 0.2f}) {
    best = kInf;
    EXPECT_EQ(GrGeosetIntersectRayA(g, {0, -0.5f, 0}, {0, 0, 1}, w, &best), 1);
    // At y = -0.5 the plane is at z = -0.5, half a unit behind the start. A radius of 0.2 also
    // touches lower points of the slope and gives a smaller value still, so a single upper bound
    // serves both widths.
    EXPECT_LT(best, -0.5f + 0.01f) << w;
  }
  HandleClose(g);
}

}  // namespace

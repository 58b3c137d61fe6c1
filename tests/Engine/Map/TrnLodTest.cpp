// Chunk level of detail: classification by distance and texture detail, the
// level-of-detail scale, the error metric and the peak-vertex table.
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Drives the chunk functions directly on chunks taken from a 3 x 3 table, setting flags, levels
// and error bytes by hand and comparing the chunk's fields with worked-out values. Terrain()
// supplies heights where a test needs them; the box decision tests write the error bytes instead
// and build no terrain. The level-of-detail scale is set without naming a table or terrain, so it
// goes back to 1 both before and after each test. Taken together the tests follow a chunk from
// position and errors through box decision and leaf list to triangles. Smaller z means higher
// ground throughout.
struct TrnLodTest : ::testing::Test {
  TrnChunkTable table;
  TrnTerrain* terrain = nullptr;
  void SetUp() override {
    XqInstallThrowingAssertHook();
    TrnChunkTableInit(&table, 3, 3);
    TrnSetLodScale(nullptr, 1.0f);
  }
  void TearDown() override {
    TrnSetLodScale(nullptr, 1.0f);
    TrnChunkTableDestroy(&table);
    // A test that destroys the terrain itself has to null the pointer, or it would be destroyed a
    // second time here.
    if (terrain) TrnDestroy(terrain);
  }
  // A 64 x 64 cell terrain (2 x 2 chunks) with heights h(x, y).
  void Terrain(const std::function<float(uint32_t, uint32_t)>& h) {
    const float bounds[4] = {0, 0, 64 * 96, 64 * 96};
    // Overwrites the pointer without freeing an older terrain, so a test that calls this twice
    // destroys the first terrain in between.
    terrain = TrnCreate(bounds, 0);
    // 64 cells have 65 vertices a side, hence the inclusive ends.
    for (uint32_t y = 0; y <= 64; ++y)
      for (uint32_t x = 0; x <= 64; ++x) *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)) = h(x, y);
  }
};

// In these rows the answer is 0 while the level stays, even if flags change: the third row drops
// NEAR and WAIT_NEAR and still answers 0. It is 1 where the level changes together with NEAR being
// gained or lost, and 2 for the other level changes. WAIT_NEAR comes with a newly gained NEAR
// only; a chunk that already had NEAR without it keeps its flags.
TEST_F(TrnLodTest, ClassificationByDetailDistanceAndPreviousState) {
  struct Case {
    uint32_t detail;
    float dx;  // viewer distance to the right of the chunk's square
    uint32_t flagsBefore;
    int32_t levelBefore;
    int32_t answer, level;
    uint32_t flagsAfter;
  };
  const uint32_t N = TRN_CHUNK_NEAREST, R = TRN_CHUNK_NEAR, W = TRN_CHUNK_WAIT_NEAR;
  const Case cases[] = {
      {0, 0, 0, -1, 2, 0, N},           {0, 0, N, 0, 0, 0, N},          {1, 1000, R | W, 0, 0, 0, N},
      {1, 1600, N, 0, 2, 1, 0},         {0, 20000, 0, 3, 0, 3, 0},      {2, 0, 0, -1, 1, 0, N | R | W},
      {2, 0, N | R, 0, 0, 0, N | R},    {4, 3000, N | R, 0, 0, 0, N | R}, {2, 3100, N | R | W, 0, 1, 1, 0},
      {4, 3100, 0, 0, 2, 1, 0},         {4, 3100, 0, 1, 0, 1, 0},       {2, 6200, 0, 1, 2, 2, 0},
  };
  for (const Case& c : cases) {
    TrnChunk* chunk = TrnChunkAcquire(&table, 0, 0);
    const float bounds[4] = {0, 0, 9216, 9216};
    TrnChunkSetPosition(chunk, 0, 0, bounds);
    // Flags and level are both inputs and outputs of the classification, so each row sets them
    // afresh and does not depend on the row before.
    chunk->flags = c.flagsBefore;
    chunk->texLevel = c.levelBefore;
    // The chunk covers y 6144 to 9216, so y = 9116 lies within its span and the distance is dx
    // alone.
    const Vec3 viewer{TRN_CHUNK_SIZE + c.dx, 9216 - 100, 0};
    EXPECT_EQ(TrnClassifyChunk(chunk, c.detail, viewer), c.answer) << c.detail << " " << c.dx;
    EXPECT_EQ(chunk->texLevel, c.level) << c.detail << " " << c.dx;
    EXPECT_EQ(chunk->flags, c.flagsAfter) << c.detail << " " << c.dx;
  }
}

TEST_F(TrnLodTest, LodScaleShrinksDistances) {
  TrnChunk* chunk = TrnChunkAcquire(&table, 0, 0);
  const float bounds[4] = {0, 0, 9216, 9216};
  TrnChunkSetPosition(chunk, 0, 0, bounds);
  const Vec3 far{TRN_CHUNK_SIZE + 20000, 9000, 0};
  TrnClassifyChunk(chunk, 0, far);
  EXPECT_EQ(chunk->texLevel, 3);
  TrnSetLodScale(nullptr, 10.0f);
  TrnClassifyChunk(chunk, 0, far);
  EXPECT_EQ(chunk->texLevel, 1);  // 2000 units: past the first threshold
  // Scales too small to use are held at 0.1, whose reciprocal is 10; taken as they are, 0.01 would
  // give 100 and 0 would have no reciprocal.
  for (float s : {0.01f, 0.0f, -5.0f}) {
    TrnSetLodScale(nullptr, s);
    EXPECT_FLOAT_EQ(TrnLodScaleRecip(), 10.0f) << s;
  }
}

TEST_F(TrnLodTest, ErrorIsZeroOnPlanesAndMarksTheBlocksAroundASpike) {
  TrnChunk* chunk = TrnChunkAcquire(&table, 1, 0);
  using Heights = std::function<float(uint32_t, uint32_t)>;
  // The slopes are multiples of a quarter, so every height is exact in a float and the errors can
  // be required to be exactly zero.
  for (const Heights& plane : {Heights([](uint32_t, uint32_t) { return 100.0f; }),
                               Heights([](uint32_t x, uint32_t y) { return 3.5f * float(x) - 7.25f * float(y); })}) {
    Terrain(plane);
    TrnComputeChunkError(terrain, chunk, 1, 0);
    for (uint32_t k = 0; k < TRN_QUAD_SPLITTABLE; ++k) ASSERT_EQ(chunk->errors[k], 0) << k;
    TrnDestroy(terrain);
    terrain = nullptr;
  }
  // A spike at chunk vertex (5, 7): every block holding it as more than a corner errs.
  Terrain([](uint32_t x, uint32_t y) { return x == 32 + 5 && y == 7 ? -1000.0f : 0.0f; });
  TrnComputeChunkError(terrain, chunk, 1, 0);
  const TrnTable& t = TrnTableGet();
  for (uint32_t k = 0; k < TRN_QUAD_SPLITTABLE; ++k) {
    const TrnQuadNode& q = t.quad[k];
    // Blocks of two cells or more start on even vertices and the spike's coordinates are odd, so
    // it lies strictly inside one block of each size from 32 down to 2: five blocks err and the
    // others stay zero.
    const bool inside = 5 >= q.x && 5 <= q.x + q.size && 7 >= q.y && 7 <= q.y + q.size;
    const bool corner = (5 == q.x || 5 == q.x + q.size) && (7 == q.y || 7 == q.y + q.size);
    EXPECT_EQ(chunk->errors[k] > 0, inside && !corner) << k;
  }
  EXPECT_EQ(chunk->errors[0], 4);  // 4 * 1000 / 33^2, rounded
}

// A block's peak is its vertex of smallest z. On ties the answer depends on the search order, so
// the brute force has to visit vertices in the same order as the code under test.
TEST_F(TrnLodTest, PeaksMatchABruteForceSearch) {
  uint32_t seed = 99;
  // The generator advances once per call, so the heights repeat from run to run only because
  // Terrain() asks for each vertex once, row by row.
  Terrain([&](uint32_t x, uint32_t y) {
    seed = seed * 1103515245u + 12345u;
    // Few distinct values, so that ties test the first-found rule.
    return float((seed >> 16) % 7) - float((x + y) % 3);
  });
  TrnChunk* chunk = TrnChunkAcquire(&table, 1, 1);
  TrnComputeChunkPeaks(terrain, chunk, 1, 1);
  const TrnTable& t = TrnTableGet();
  const auto z = [&](uint32_t x, uint32_t y) { return *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, 32 + x, 32 + y)); };
  const uint16_t* peaks = TrnChunkPeaks(chunk);
  std::function<std::pair<uint32_t, uint32_t>(uint32_t)> expected = [&](uint32_t k) {
    const TrnQuadNode& q = t.quad[k];
    std::pair<uint32_t, uint32_t> best{q.x, q.y};
    // A block of two cells is scanned over its 3 x 3 vertices row by row; the strict comparison
    // keeps the first of equal heights.
    if (q.size == 2) {
      for (uint32_t j = 0; j <= 2; ++j)
        for (uint32_t i = 0; i <= 2; ++i)
          if (z(q.x + i, q.y + j) < z(best.first, best.second)) best = {q.x + i, q.y + j};
      return best;
    }
    // Larger blocks compare the winners of their four children, again strictly. If children 1 and
    // 3 hold the same lowest z, child 1's vertex wins even where child 3's would come first in a
    // plain row scan.
    best = expected(4 * k + 1);
    for (uint32_t c = 2; c <= 4; ++c) {
      const auto p = expected(4 * k + c);
      if (z(p.first, p.second) < z(best.first, best.second)) best = p;
    }
    return best;
  };
  for (uint32_t k = 0; k < TRN_QUAD_SPLITTABLE; ++k) {
    const auto [x, y] = expected(k);
    // The table stores mesh vertex numbers, not grid positions, so the expected (x, y) goes
    // through the grid table with 33 vertices to a row.
    ASSERT_EQ(peaks[k], t.grid[33 * y + x]) << k;
  }
  float lo = z(0, 0), hi = lo;
  for (uint32_t y = 0; y <= 32; ++y)
    for (uint32_t x = 0; x <= 32; ++x) lo = std::min(lo, z(x, y)), hi = std::max(hi, z(x, y));
  EXPECT_EQ(chunk->smallestZ, lo);
  EXPECT_EQ(chunk->largestZ, hi);
}

}  // namespace

namespace {

// Works on chunk (1, 1), the middle of the table, with a position, the live flag and zero errors.
// Run() stands for one decision pass over that chunk, and tests that need other errors overwrite
// the bytes before calling it.
struct TrnPredecimateTest : TrnLodTest {
  TrnChunk* chunk = nullptr;
  Array<TrnChunk*> listed;
  void SetUp() override {
    TrnLodTest::SetUp();
    chunk = TrnChunkAcquire(&table, 1, 1);
    const float bounds[4] = {0, 0, 9216, 9216};
    TrnChunkSetPosition(chunk, 1, 1, bounds);
    memset(chunk->errors, 0, TRN_QUAD_SPLITTABLE);
    chunk->flags = TRN_CHUNK_LIVE;
  }
  // A viewer above the chunk's centre whose corner metrics ask for blocks of 2.
  Vec3 Above() const { return {chunk->worldX + 1536, chunk->worldY - 1536, -7178}; }
  void Run(const Vec3& viewer) {
    // Predecimation appends to the list, so it is emptied first and the count belongs to this pass
    // alone.
    listed.SetCount(0);
    TrnChunkPredecimate(chunk, viewer, &listed);
  }
};

// The node count is the number of leaves: the unsplit root gives 1 and each split replaces one
// leaf by four, adding 3. Children of block k are 4k + 1 to 4k + 4, so 0, 1, 5, 21, 85 is the
// chain of first children. Splitting its first four blocks gives 1 + 4 * 3 = 13, as in the last
// row.
TEST_F(TrnPredecimateTest, BoxDecisionByErrorBytes) {
  struct Case {
    std::vector<std::pair<uint32_t, uint8_t>> errors;
    int32_t nodes;
  };
  // Every byte 20 except the listed ones.
  const Case cases[] = {
      {{}, 1},                      // no block is much better than its parent: the root box
      {{{1, 14}}, 1},               // a child only 6 better: coarsen
      {{{1, 13}}, 4},               // 7 better: keep the finer level
      {{{0, 41}}, 4},               // above 40: split once more
      {{{0, 41}, {1, 41}}, 7},
      {{{1, 13}, {5, 6}}, 7},       // the deeper chain is walked for node 1 too
      {{{85, 6}}, 13},              // a better block of 2 keeps its first-descendant chain 0, 1, 5, 21 split
  };
  for (const Case& c : cases) {
    memset(chunk->errors, 20, TRN_QUAD_SPLITTABLE);
    for (const auto& [k, e] : c.errors) chunk->errors[k] = e;
    Run(Above());
    EXPECT_EQ(chunk->working.nodeCount, c.nodes) << c.errors.size();
  }
  // Far away even a rough chunk keeps its root box, unless an error is above 40.
  memset(chunk->errors, 40, TRN_QUAD_SPLITTABLE);
  Run({-100000, 0, 0});
  EXPECT_EQ(chunk->working.nodeCount, 1);
}

TEST_F(TrnPredecimateTest, ChangesListTheChunkAndItsNeighbours) {
  TrnChunk* left = TrnChunkAcquire(&table, 0, 1);
  TrnChunk* top = TrnChunkAcquire(&table, 1, 0);
  left->flags = TRN_CHUNK_LIVE;
  top->flags = 0;  // not built: never listed
  chunk->neighbours[TRN_SIDE_LEFT] = left;
  chunk->neighbours[TRN_SIDE_TOP] = top;
  Run(Above());
  EXPECT_EQ(listed.Count(), 0u);  // the root box again
  // The mark forces one listing although the box is the same, and the pass uses it up. The left
  // neighbour is not listed, since no side changed.
  chunk->flags |= TRN_CHUNK_JUST_BUILT;
  Run(Above());
  ASSERT_EQ(listed.Count(), 1u);  // re-stitched once with an unchanged box
  EXPECT_EQ(listed[0], chunk);
  EXPECT_EQ(chunk->flags & TRN_CHUNK_JUST_BUILT, 0u);
  // Stands in for whoever works through the list and then takes the mark off; the moving-viewer
  // test does the same after rebuilding a box.
  chunk->flags &= ~TRN_CHUNK_ON_DECIMATE;
  chunk->errors[0] = 41;  // splits the root: all four sides change
  Run(Above());
  ASSERT_EQ(listed.Count(), 2u);
  EXPECT_EQ(listed[0], chunk);
  EXPECT_EQ(listed[1], left);
  EXPECT_EQ(chunk->current, &chunk->previous);  // queries keep the box on screen
  EXPECT_EQ(chunk->working.nodeCount, 4);
  // Nearest chunks take the full box.
  chunk->flags = TRN_CHUNK_LIVE | TRN_CHUNK_NEAREST;
  left->flags = TRN_CHUNK_LIVE;
  chunk->current = &chunk->working;
  Run(Above());
  EXPECT_EQ(chunk->working.nodeCount, 1024);
  EXPECT_EQ(chunk->working.signature, -1);
  EXPECT_EQ(listed.Count(), 2u);
  // Deciding a box while requests are outstanding is refused. The mask is cleared again before
  // TearDown destroys the table with the chunk.
  chunk->requestMask = 1;
  EXPECT_XQ_ASSERT(Run(Above()), "TrnChunkLod");
  chunk->requestMask = 0;
}

TEST_F(TrnPredecimateTest, LodScaleMakesBoxesCoarser) {
  memset(chunk->errors, 30, TRN_QUAD_SPLITTABLE);
  // 40 is not above the limit that forces a split, so the root splits only because the viewer is
  // close and its children are 10 better. That leaves the larger scale free to undo it.
  chunk->errors[0] = 40;
  const Vec3 close{chunk->worldX + 1536, chunk->worldY - 1536, -500};
  Run(close);
  const int32_t fine = chunk->working.nodeCount;
  EXPECT_GT(fine, 1);
  TrnSetLodScale(nullptr, 10.0f);
  chunk->current = &chunk->working;
  Run(close);
  EXPECT_LT(chunk->working.nodeCount, fine);
}

}  // namespace

namespace {

TEST_F(TrnLodTest, LodVerticesByBlockNumber) {
  Terrain([](uint32_t x, uint32_t y) { return float(x * x) + 10.0f * float(y); });
  auto buffer = std::make_unique<TrnLodVertexBuffer>();
  const TrnTable& t = TrnTableGet();
  TrnMapBuildLodVertices(buffer.get(), terrain, 1, 1);
  // Normals come from neighbour differences: right minus left for x, upper minus lower for y, over
  // 96, with z fixed at -2 and no normalising. For c = 5 the column is 37, giving (38 * 38 - 36 *
  // 36) / 96 = 148 / 96. In the last row the lower neighbour is the vertex itself, which halves 20
  // to 10.
  struct Case {
    uint32_t c, r;
    float nx, ny;
  };
  // Chunk (1, 1) holds vertices 32..64: column 64 is the terrain's last, so
  // its right neighbour is the vertex itself.
  const Case cases[] = {{0, 0, (33.f * 33 - 31 * 31) / 96, -20.f / 96}, {32, 32, (64.f * 64 - 63 * 63) / 96, -10.f / 96},
                        {5, 7, (38.f * 38 - 36 * 36) / 96, -20.f / 96}};
  for (const Case& c : cases) {
    const TrnLodVertex& v = buffer->vertices[t.grid[33 * c.r + c.c]];
    const uint32_t gx = 32 + c.c, gy = 32 + c.r;
    EXPECT_EQ(v.x, 96.0f * float(gx)) << c.c;
    EXPECT_EQ(v.y, 64 * 96.0f - 96.0f * float(gy)) << c.c;
    EXPECT_EQ(v.z, float(gx * gx) + 10.0f * float(gy)) << c.c;
    EXPECT_FLOAT_EQ(v.nx, c.nx) << c.c;
    EXPECT_FLOAT_EQ(v.ny, c.ny) << c.c;
    EXPECT_EQ(v.nz, -2.0f);
  }
  // Texture coordinates are inset by 1/2048 at both ends; these fractions are exact in a float, so
  // plain equality holds.
  EXPECT_EQ(buffer->vertices[t.grid[0]].u, 0.00048828125f);
  EXPECT_EQ(buffer->vertices[t.grid[0]].v, 0.00048828125f);
  EXPECT_EQ(buffer->vertices[t.grid[33 * 33 - 1]].u, 0.99951171875f);
  EXPECT_EQ(buffer->vertices[t.grid[33 * 33 - 1]].v, 0.99951171875f);
  // The chunk built last is not rebuilt; another one is.
  buffer->vertices[0].z = 12345;
  TrnMapBuildLodVertices(buffer.get(), terrain, 1, 1);
  EXPECT_EQ(buffer->vertices[0].z, 12345);
  TrnMapBuildLodVertices(buffer.get(), terrain, 0, 1);
  EXPECT_NE(buffer->vertices[0].z, 12345);
}

}  // namespace

namespace {

// Marks one triangle node of a block. Bits of all blocks share one array, each block starting at
// its own offset; bit 10, for instance, is mask 4 in byte 1. Bits are only added, never cleared.
void SetBin(TrnChunkBox* box, uint32_t block, uint32_t node) {
  const uint32_t bit = TrnTableGet().quad[block].bitOffset + node;
  box->bintreeBits[bit / 8] |= uint8_t(1 << (bit % 8));
}

TEST_F(TrnLodTest, EmittedTrianglesTileTheBoxWithOneWinding) {
  TrnChunk* chunk = TrnChunkAcquire(&table, 0, 0);
  TrnChunkBox* box = chunk->current;
  // Each block is the first child of the one before. Five splits leave 1 + 5 * 3 = 16 blocks.
  TrnChunkBoxMarkSplit(box, 0);
  TrnChunkBoxMarkSplit(box, 1);
  TrnChunkBoxMarkSplit(box, 5);
  TrnChunkBoxMarkSplit(box, 21);
  TrnChunkBoxMarkSplit(box, 85);  // down to one-cell blocks 341..344
  TrnChunkBoxBuildLeaves(box);
  const uint16_t* leaves;
  uint32_t blocks = 0;
  TrnChunkBoxRewind(box);
  // Leaves arrive in portions and a count of zero ends the list. Each block gets its two root
  // triangles.
  while (uint32_t n = TrnChunkBoxReadLeaves(box, &leaves))
    for (uint32_t i = 0; i < n; ++i, ++blocks) SetBin(box, leaves[i], 0), SetBin(box, leaves[i], 1);
  // Block 2 (16 cells) refined: root 0 into 2, 3, and 2 into 6, 7.
  for (uint32_t node : {2u, 3u, 6u, 7u}) SetBin(box, 2, node);
  chunk->flags |= TRN_CHUNK_ON_TRIANGULATE;
  TrnChunkEmitTriangles(chunk);
  EXPECT_EQ(chunk->flags & TRN_CHUNK_ON_TRIANGULATE, 0u);
  // The count is in indices, three to a triangle. 16 blocks give 32 triangles and the two
  // refinements add one each: 34 triangles, 102 indices.
  ASSERT_EQ(chunk->pendingTriangles, 3 * (2 * blocks + 2));
  const TrnTable& t = TrnTableGet();
  // Twice the signed area from the cross product of two edges; the sign is the winding. It reads
  // three consecutive vertex numbers, which is also how the root triangle is passed below,
  // starting at its apex.
  const auto area2 = [&](const uint16_t* v) {
    const int ax = t.vx[v[0]], ay = t.vy[v[0]];
    return (t.vx[v[1]] - ax) * (t.vy[v[2]] - ay) - (t.vy[v[1]] - ay) * (t.vx[v[2]] - ax);
  };
  const int rootSign = area2(&t.bin[0].apex) > 0 ? 1 : -1;
  int total = 0;
  uint32_t highest = 0;
  for (uint32_t i = 0; i < chunk->pendingTriangles; i += 3) {
    const uint16_t* v = chunk->pendingData + i;
    const uint16_t tri[3] = {v[0], v[1], v[2]};
    ASSERT_EQ(area2(tri) > 0 ? 1 : -1, rootSign) << i;
    total += std::abs(area2(tri));
    for (uint16_t x : tri) highest = std::max<uint32_t>(highest, x);
  }
  EXPECT_EQ(total, 2 * 32 * 32);  // twice the cells covered
  EXPECT_EQ(chunk->pendingVertexRange, highest + 1);
  EXPECT_XQ_ASSERT(TrnChunkEmitTriangles(chunk), "TrnChunkLod");  // no longer listed
  chunk->flags |= TRN_CHUNK_ON_TRIANGULATE;
  EXPECT_XQ_ASSERT(TrnChunkEmitTriangles(chunk), "TrnChunkLod");  // pending triangles not committed
  TrnChunk* nearChunk = TrnChunkAcquire(&table, 1, 0);
  nearChunk->flags |= TRN_CHUNK_ON_TRIANGULATE | TRN_CHUNK_NEAR;
  const uint16_t* before = nearChunk->pendingData;
  const uint32_t capacity = nearChunk->pendingCapacity;
  TrnChunkEmitTriangles(nearChunk);
  EXPECT_EQ(nearChunk->pendingTriangles, 4096u);
  EXPECT_EQ(nearChunk->pendingData, before);  // near geometry has its own triangles
  EXPECT_EQ(nearChunk->pendingCapacity, capacity);
}

}  // namespace

namespace {

// Box decisions and leaf lists over a moving viewer, with chunks released and
// taken again, cost no heap traffic once the pools have grown.
TEST_F(TrnLodTest, MovingTheViewerAllocatesNothingOnceWarm) {
  TrnChunkTableDestroy(&table);
  TrnChunkTableInit(&table, 3, 3);
  Terrain([](uint32_t x, uint32_t y) { return -400.0f * std::sin(float(x) * 0.2f) * std::cos(float(y) * 0.15f); });
  const float bounds[4] = {0, 0, 9216, 9216};
  Array<TrnChunk*> listed;
  uint32_t rebuilt = 0, chained = 0;
  const auto cycle = [&](int step) {
    // Over 40 steps the viewer goes from (200, 9000) to (3710, 6270), crossing from the first
    // chunk column into the second.
    const Vec3 viewer{200.0f + 90.0f * float(step), 9000.0f - 70.0f * float(step), -300.0f};
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 2; ++x) {
        TrnChunk* c = TrnChunkAcquire(&table, x, y);
        // A chunk released in an earlier step comes back without the live flag and is set up again
        // from the terrain.
        if (!(c->flags & TRN_CHUNK_LIVE)) {
          TrnChunkSetPosition(c, x, y, bounds);
          TrnComputeChunkError(terrain, c, x, y);
          c->flags = TRN_CHUNK_LIVE | TRN_CHUNK_JUST_BUILT;
        }
        // Every seventh step the left column takes the full box and drops it a step later, which
        // makes leaf lists swing between long and short.
        c->flags = (c->flags & ~TRN_CHUNK_NEAREST) | (step % 7 == 0 && x == 0 ? TRN_CHUNK_NEAREST : 0);
        TrnChunkPredecimate(c, viewer, &listed);
      }
    for (TrnChunk* c : listed) {
      // The new leaves are built before the working box becomes current, and the old box gives its
      // leaves back for later rebuilds.
      TrnChunkBoxBuildLeaves(&c->working);
      ++rebuilt;
      chained += c->working.chainHead != 0;
      TrnChunkBoxFreeLeaves(&c->previous);
      c->current = &c->working;
      c->flags &= ~TRN_CHUNK_ON_DECIMATE;
    }
    // Emptied before the release below, so the list holds no chunk that has been given back.
    listed.SetCount(0);
    if (step % 5 == 0) TrnChunkRelease(&table, uint32_t(step / 5) % 2, 1);
  };
  // The first round grows the pools. The second repeats the same steps under the counter, so it
  // should need nothing new.
  for (int step = 0; step < 40; ++step) cycle(step);
  AllocCounter counter;
  for (int step = 0; step < 40; ++step) cycle(step);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_GT(rebuilt, 40u);  // the boxes do change, and some need chain blocks
  EXPECT_GT(chained, 0u);
}

}  // namespace

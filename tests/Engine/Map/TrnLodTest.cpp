// Chunk level of detail: classification by distance and texture detail, the
// level-of-detail scale, the error metric and the peak-vertex table.
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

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
    if (terrain) TrnDestroy(terrain);
  }
  // A 64 x 64 cell terrain (2 x 2 chunks) with heights h(x, y).
  void Terrain(const std::function<float(uint32_t, uint32_t)>& h) {
    const float bounds[4] = {0, 0, 64 * 96, 64 * 96};
    terrain = TrnCreate(bounds, 0);
    for (uint32_t y = 0; y <= 64; ++y)
      for (uint32_t x = 0; x <= 64; ++x) *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)) = h(x, y);
  }
};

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
    chunk->flags = c.flagsBefore;
    chunk->texLevel = c.levelBefore;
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
  for (float s : {0.01f, 0.0f, -5.0f}) {
    TrnSetLodScale(nullptr, s);
    EXPECT_FLOAT_EQ(TrnLodScaleRecip(), 10.0f) << s;
  }
}

TEST_F(TrnLodTest, ErrorIsZeroOnPlanesAndMarksTheBlocksAroundASpike) {
  TrnChunk* chunk = TrnChunkAcquire(&table, 1, 0);
  using Heights = std::function<float(uint32_t, uint32_t)>;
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
    const bool inside = 5 >= q.x && 5 <= q.x + q.size && 7 >= q.y && 7 <= q.y + q.size;
    const bool corner = (5 == q.x || 5 == q.x + q.size) && (7 == q.y || 7 == q.y + q.size);
    EXPECT_EQ(chunk->errors[k] > 0, inside && !corner) << k;
  }
  EXPECT_EQ(chunk->errors[0], 4);  // 4 * 1000 / 33^2, rounded
}

TEST_F(TrnLodTest, PeaksMatchABruteForceSearch) {
  uint32_t seed = 99;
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
    if (q.size == 2) {
      for (uint32_t j = 0; j <= 2; ++j)
        for (uint32_t i = 0; i <= 2; ++i)
          if (z(q.x + i, q.y + j) < z(best.first, best.second)) best = {q.x + i, q.y + j};
      return best;
    }
    best = expected(4 * k + 1);
    for (uint32_t c = 2; c <= 4; ++c) {
      const auto p = expected(4 * k + c);
      if (z(p.first, p.second) < z(best.first, best.second)) best = p;
    }
    return best;
  };
  for (uint32_t k = 0; k < TRN_QUAD_SPLITTABLE; ++k) {
    const auto [x, y] = expected(k);
    ASSERT_EQ(peaks[k], t.grid[33 * y + x]) << k;
  }
  float lo = z(0, 0), hi = lo;
  for (uint32_t y = 0; y <= 32; ++y)
    for (uint32_t x = 0; x <= 32; ++x) lo = std::min(lo, z(x, y)), hi = std::max(hi, z(x, y));
  EXPECT_EQ(chunk->smallestZ, lo);
  EXPECT_EQ(chunk->largestZ, hi);
}

}  // namespace

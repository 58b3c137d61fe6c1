// The terrain's update: the generation scheduler, the budget, the update
// step with its factors and active rectangle, releases, suspension, the
// chunk tasks end to end, the near vertices, the preferences and the
// lighting refresh.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"
#include "support/fakes/AllocCounter.h"
#include "support/fixtures/MapContextTest.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using ChunkSet = std::set<std::pair<uint32_t, uint32_t>>;

class TrnUpdateTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
    TrnPrefsSet(2, 2, 2);
    TrnSetRadiusMultiplier(1);
    TrnSetLodScale(nullptr, 1.0f);
  }
  void TearDown() override {
    if (t) TrnDestroy(t);
    MapVisSetSourceForTest(nullptr);
    MapVisSetFootprintForTest(nullptr);
    MapVisReset();
    TrnPrefsSet(2, 2, 2);
    TrnSetRadiusMultiplier(1);
    TrnSetLodScale(nullptr, 1.0f);
    GrFixture::TearDown();
  }

  // A terrain of cw x ch chunks at (0, 0) with the shape's heights (the
  // last vertex column and row repeat their neighbours).
  TrnTerrain* Make(uint32_t cw, uint32_t ch, ContentTrnShape shape = ContentTrnShape::Flat) {
    const float bounds[4] = {0, 0, cw * TRN_CHUNK_SIZE, ch * TRN_CHUNK_SIZE};
    t = TrnCreate(bounds, 0);
    const uint32_t w = 32 * cw, h = 32 * ch;
    const std::vector<float> rows = ContentTrnShapeHeights(shape, w, h);
    for (uint32_t y = 0; y <= h; ++y)
      for (uint32_t x = 0; x <= w; ++x)
        *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = rows[size_t(std::min(y, h - 1)) * w + std::min(x, w - 1)];
    TrnMapUpdateAllRanges(&t->map);
    return t;
  }
  // A point of chunk (cx, cy), fx and fy units into it from its top-left corner.
  void At(uint32_t cx, uint32_t cy, float fx = 700, float fy = 700, float z = -500) {
    viewer[0] = t->x0 + cx * TRN_CHUNK_SIZE + fx;
    viewer[1] = t->y1 - cy * TRN_CHUNK_SIZE - fy;
    viewer[2] = z;
  }
  void Step(bool run = true) { TrnUpdateStep(t, viewer, viewer, run); }
  TrnChunk* Chunk(uint32_t x, uint32_t y) { return t->chunks.slots[TrnChunkIndex(&t->chunks, x, y)]; }
  ChunkSet Slots() {
    ChunkSet s;
    for (uint32_t y = 0; y < t->chunks.chunksY; ++y)
      for (uint32_t x = 0; x < t->chunks.chunksX; ++x)
        if (Chunk(x, y)) s.insert({x, y});
    return s;
  }
  static ChunkSet RectSet(const uint32_t r[4]) {
    ChunkSet s;
    for (uint32_t y = r[1]; y < r[3]; ++y)
      for (uint32_t x = r[0]; x < r[2]; ++x) s.insert({x, y});
    return s;
  }
  std::vector<uint32_t> Rect() { return {t->update.rect[0], t->update.rect[1], t->update.rect[2], t->update.rect[3]}; }
  uint32_t Queued(uint32_t kind) { return t->tasks.queues[kind].count; }
  // The first step, then the texture work's materials stood in for: each
  // chunk gets a material of its kind and the view is rebuilt, so that the
  // commit finds geometry, triangles and material together and makes models.
  void StepWithMaterials() {
    Step();
    for (const auto& s : RectSet(t->update.rect)) {
      HGrMaterial m = GrBuildSolidMaterial(0xFF808080, 0, 0);
      TrnChunkSetNewMaterial(Chunk(s.first, s.second), m);
      HandleClose(m);
    }
    TrnRefreshArea(t, t->update.rect, 0);
    while (t->tasks.total) TrnFlushTasks(t);
  }

  TrnTerrain* t = nullptr;
  float viewer[3] = {};
};

// ---- Scheduler and budget -----------------------------------------------------------------

TEST_F(TrnUpdateTest, SchedulerRunsGenerationsInOrderAndKindsInQueueOrder) {
  Make(4, 4);
  TrnTaskQueues& q = t->tasks;
  // An older generation in a higher queue goes before a newer one in a lower queue.
  t->update.generation = 1;
  TrnTaskPush(t, TRN_TASK_TEXTURE, 0, 0);
  t->update.generation = 2;
  TrnTaskPush(t, TRN_TASK_BUILD, 1, 0);
  TrnTaskPush(t, TRN_TASK_TEXTURE, 1, 0);
  TrnTaskPush(t, TRN_TASK_LIGHT, 2, 0);
  TrnTaskPushDecimate(t);
  TrnTaskPush(t, TRN_TASK_PREDECIMATE, 1, 0);
  TrnTaskPush(t, TRN_TASK_BUILD, 3, 0);
  TrnTaskPush(t, TRN_TASK_LIGHT, 0, 1);
  const std::pair<uint32_t, uint32_t> order[] = {{TRN_TASK_TEXTURE, 1}, {TRN_TASK_BUILD, 2},  {TRN_TASK_BUILD, 2},
                                                 {TRN_TASK_PREDECIMATE, 2}, {TRN_TASK_DECIMATE, 2}, {TRN_TASK_LIGHT, 2},
                                                 {TRN_TASK_LIGHT, 2}, {TRN_TASK_TEXTURE, 2}};
  std::vector<uint32_t> builds, lights;
  for (const auto& [kind, key] : order) {
    ASSERT_EQ(q.current, kind);
    EXPECT_EQ(q.currentKey, key);
    if (kind == TRN_TASK_BUILD) builds.push_back(static_cast<ITerrain::BuildTask*>(TrnTaskHead(t, kind))->x);
    if (kind == TRN_TASK_LIGHT) lights.push_back(static_cast<ITerrain::LightTask*>(TrnTaskHead(t, kind))->y);
    TrnTaskPop(t, kind);
  }
  EXPECT_EQ(builds, (std::vector<uint32_t>{1, 3}));  // each kind in queueing order
  EXPECT_EQ(lights, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(q.current, uint32_t(TRN_TASK_NONE));
  EXPECT_EQ(q.total, 0u);
  // Equal keys: the lowest queue number.
  t->update.generation = 7;
  TrnTaskPush(t, TRN_TASK_LIGHT, 0, 0);
  TrnTaskPush(t, TRN_TASK_PREDECIMATE, 0, 0);
  EXPECT_EQ(q.current, uint32_t(TRN_TASK_LIGHT));  // chosen when the first task came
  TrnTaskPop(t, TRN_TASK_LIGHT);
  EXPECT_EQ(q.current, uint32_t(TRN_TASK_PREDECIMATE));
  TrnTaskPop(t, TRN_TASK_PREDECIMATE);
  EXPECT_XQ_ASSERT(TrnTaskPush(t, TRN_TASK_DECIMATE, 0, 0), "TrnTask");
  EXPECT_XQ_ASSERT(TrnTaskPop(t, TRN_TASK_BUILD), "TrnTask");
}

TEST_F(TrnUpdateTest, ChargeTableAndBuildCosts) {
  struct Case {
    uint32_t kind, a;
    int64_t cost;
  } cases[] = {{2, 0, 45},       {2, 999, 45},     {3, 1, 201},     {3, 400, 759},  {3, 571, 999},
               {3, 572, 1000},   {3, 1024, 1000},  {4, 0, 5},       {5, 1, 101},    {5, 900, 1000},
               {5, 1024, 1000},  {6, 970, 970},    {7, 0, 1000},    {7, 12, 1000}};
  for (const Case& c : cases) EXPECT_EQ(TrnChargeCost(c.kind, c.a), c.cost) << c.kind << " " << c.a;
  for (uint32_t kind : {0u, 1u, 8u, 100u}) EXPECT_XQ_ASSERT(TrnChargeCost(kind, 0), "TrnTask");
  int64_t budget = 1000;
  EXPECT_TRUE(TrnCharge(&budget, 7, 0));
  EXPECT_EQ(budget, 0);
  EXPECT_FALSE(TrnCharge(&budget, 4, 0));  // short: nothing charged
  EXPECT_EQ(budget, 0);
  const uint32_t N = TRN_CHUNK_NEAR, E = TRN_CHUNK_NEED_ERROR;
  struct Build {
    uint32_t flags, phase, cost;
  } builds[] = {{N, 0, 1000}, {0, 0, 120}, {N | E, 1, 1000}, {E, 1, 970}, {N, 1, 130}, {0, 1, 100}};
  for (const Build& b : builds) EXPECT_EQ(TrnBuildCost(b.flags, b.phase), b.cost) << b.flags << " " << b.phase;
}

TEST_F(TrnUpdateTest, ShortBudgetStopsTheRunnerAndResumesWhereItStopped) {
  Make(3, 2, ContentTrnShape::Hill);
  At(1, 1);
  TrnPrefsSet(2, 0, 2);  // no near geometry: every chunk builds as a far one
  TrnPrefsApply(t);
  Step(false);
  ASSERT_EQ(Queued(TRN_TASK_BUILD), 6u);
  TrnRunTasks(t, 1);  // 1000 units: phase 0 (120) fits, phase 1 with the metric (970) does not
  TrnChunk* first = Chunk(0, 0);
  EXPECT_EQ(first->flags & (TRN_CHUNK_PHASE0 | TRN_CHUNK_LIVE), TRN_CHUNK_PHASE0 | TRN_CHUNK_LIVE);
  EXPECT_EQ(static_cast<ITerrain::BuildTask*>(TrnTaskHead(t, TRN_TASK_BUILD))->phase, 1u);
  TrnRunTasks(t, 1);  // phase 1 alone (970 + the next 120 is over)
  EXPECT_FALSE(first->flags & TRN_CHUNK_PHASE0);
  EXPECT_TRUE(first->newGeoset || first->geoset);
  EXPECT_EQ(Queued(TRN_TASK_BUILD), 5u);
  // Slices of 1000 finish the same work as one large run: decimation resumes at its cursors.
  uint32_t slices = 0;
  bool stoppedInside = false;
  while (t->tasks.total && slices < 10000) {
    TrnRunTasks(t, 1);
    ++slices;
    stoppedInside |= t->tasks.current == TRN_TASK_DECIMATE && t->update.cursors[0] + t->update.cursors[2] > 0;
  }
  EXPECT_EQ(t->tasks.total, 0u);
  EXPECT_EQ(t->update.generation, 0u);
  EXPECT_EQ(t->update.running, ~0u);
  EXPECT_TRUE(stoppedInside);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      const TrnChunk* c = Chunk(x, y);
      EXPECT_TRUE(c->flags & TRN_CHUNK_LIVE);
      EXPECT_FALSE(c->flags & (TRN_CHUNK_ON_DECIMATE | TRN_CHUNK_ON_TRIANGULATE | TRN_CHUNK_ON_UPLOAD | 0x1E0000u));
    }
}

// ---- The step -----------------------------------------------------------------------------

TEST_F(TrnUpdateTest, FirstStepIsAJumpThatBuildsTheWholeViewThenTheFactorFalls) {
  Make(16, 12, ContentTrnShape::Noise);
  At(8, 6);
  Step();
  EXPECT_EQ(t->tasks.total, 0u);  // 5,000,000 units built the whole initial view
  EXPECT_EQ(Rect(), (std::vector<uint32_t>{0, 0, 16, 12}));
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 16; ++x) EXPECT_TRUE(Chunk(x, y)->flags & TRN_CHUNK_LIVE) << x << " " << y;
  EXPECT_EQ(t->update.dynamicFactor, 3u);  // 5000 decays to 3 at once
  viewer[0] += 10;
  Step();
  EXPECT_EQ(t->update.dynamicFactor, 3u);
}

TEST_F(TrnUpdateTest, DynamicFactorLatchAndNearWait) {
  Make(8, 8);
  At(4, 4);
  Step(false);  // a jump, not run: latched
  EXPECT_EQ(t->update.dynamicFactor, 5000u);
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_LATCHED);
  viewer[0] += 10;
  Step(false);  // the latch keeps the larger factor
  EXPECT_EQ(t->update.dynamicFactor, 5000u);
  // A chunk next to the viewer waiting for its near geometry (quarter 0 looks up and left).
  TrnChunk* c = Chunk(3, 3);
  c->flags |= TRN_CHUNK_WAIT_NEAR;
  TrnEnableTasks(t, false);
  viewer[0] += 10;
  Step();  // runs (suspended): the latch is spent, the factor is 10 against 5000
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_NEAR_WAITS);
  EXPECT_EQ(t->update.dynamicFactor, 5000u);
  viewer[0] += 10;
  Step();
  EXPECT_EQ(t->update.dynamicFactor, 10u);
  c->flags &= ~TRN_CHUNK_WAIT_NEAR;
  viewer[0] += 10;
  Step();
  EXPECT_EQ(t->update.dynamicFactor, 3u);
  EXPECT_FALSE(t->update.flags & TRN_UPDATE_NEAR_WAITS);
  // Quarter 3 (right and down) does not look at the chunk up and left.
  c->flags |= TRN_CHUNK_WAIT_NEAR;
  At(4, 4, 2000, 2000);
  Step();
  EXPECT_FALSE(t->update.flags & TRN_UPDATE_NEAR_WAITS);
  Chunk(5, 5)->flags |= TRN_CHUNK_WAIT_NEAR;
  Step();
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_NEAR_WAITS);
  EXPECT_EQ(t->update.dynamicFactor, 10u);
}

TEST_F(TrnUpdateTest, ModeTwoRunsEverythingQueued) {
  Make(16, 12, ContentTrnShape::Noise);
  At(8, 6);
  TrnEnableTasks(t, false);
  Step();  // the jump's factor is spent while suspended
  Step();  // standing still: factor 3
  TrnEnableTasks(t, true);
  ASSERT_EQ(t->update.dynamicFactor, 3u);
  const uint32_t queued = t->tasks.total;
  Step();  // 3000 units
  EXPECT_GT(t->tasks.total, 0u);
  EXPECT_LT(t->tasks.total, queued);
  EXPECT_XQ_ASSERT(TrnSetUpdateBudget(t, 3), "TrnUpdate");
  EXPECT_XQ_ASSERT(TrnUpdateStep(nullptr, viewer, viewer, true), "TrnUpdate");
  t->busy = 1;
  EXPECT_XQ_ASSERT(Step(), "TrnUpdate");
  t->busy = 0;
  TrnSetUpdateBudget(t, 2);
  EXPECT_EQ(t->update.modeFactor, 5000000u);
  Step();
  EXPECT_EQ(t->tasks.total, 0u);
}

TEST_F(TrnUpdateTest, ActiveRectangleSizeAndClipping) {
  struct Case {
    uint32_t cw, ch, cx, cy, multiplier;
    int32_t radius;
    std::vector<uint32_t> rect;
  } cases[] = {
      {32, 32, 16, 16, 1, 8, {8, 8, 25, 25}},  // 17 x 17
      {32, 32, 1, 2, 1, 8, {0, 0, 10, 11}},    // clipped at the top-left
      {32, 32, 31, 30, 1, 8, {23, 22, 32, 32}},
      {32, 32, 16, 16, 2, 8, {4, 4, 29, 29}},  // radius 12 at most: 25 x 25
      {32, 32, 16, 16, 9, 3, {4, 4, 29, 29}},
      {32, 32, 16, 16, 1, 3, {13, 13, 20, 20}},
      {3, 2, 1, 1, 1, 8, {0, 0, 3, 2}},  // a terrain smaller than the view
  };
  for (const Case& c : cases) {
    if (t) TrnDestroy(t);
    Make(c.cw, c.ch);
    TrnEnableTasks(t, false);
    t->update.viewRadius = c.radius;
    TrnSetRadiusMultiplier(c.multiplier);
    At(c.cx, c.cy);
    Step();
    EXPECT_EQ(Rect(), c.rect) << c.cx << " " << c.cy << " " << c.multiplier;
    EXPECT_EQ(Slots(), RectSet(t->update.rect));
  }
  TrnSetRadiusMultiplier(0);
  EXPECT_EQ(TrnRadiusMultiplier(), 1u);
}

TEST_F(TrnUpdateTest, MovesQueueNothingInsideAHalfChunkAndMoveTheRectangleByChunks) {
  Make(32, 32);
  TrnEnableTasks(t, false);
  At(10, 10, 100, 100);
  Step();
  const uint32_t generation = t->update.generation, queued = t->tasks.total;
  t->update.flags &= ~TRN_UPDATE_RECLASSIFY;
  At(10, 10, 1400, 1400);  // the same half-chunk
  Step();
  EXPECT_EQ(t->update.generation, generation);
  EXPECT_EQ(t->tasks.total, queued);
  EXPECT_FALSE(t->update.flags & TRN_UPDATE_RECLASSIFY);
  At(10, 10, 1600, 1400);  // the next half-chunk, the same chunk
  Step();
  EXPECT_EQ(t->update.generation, generation + 1);
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_RECLASSIFY);
  EXPECT_EQ(t->tasks.total, queued);
  // Chunk crossings in every direction against the brute-force set difference.
  const uint32_t path[][2] = {{11, 10}, {11, 11}, {10, 11}, {10, 10}, {12, 12}, {2, 3}, {31, 31}};
  for (const auto& p : path) {
    const ChunkSet before = Slots();
    ASSERT_EQ(before, RectSet(t->update.rect));
    const uint32_t buildsBefore = Queued(TRN_TASK_BUILD);
    At(p[0], p[1], 100, 100);
    Step();
    const ChunkSet after = RectSet(t->update.rect);
    EXPECT_EQ(Slots(), after) << p[0] << " " << p[1];
    uint32_t created = 0, releasedQueued = 0;
    for (const auto& s : after) created += !before.count(s);
    for (const auto& s : before) releasedQueued += !after.count(s);  // each had its build queued (never run)
    EXPECT_EQ(Queued(TRN_TASK_BUILD), buildsBefore + created - releasedQueued) << p[0] << " " << p[1];
  }
}

TEST_F(TrnUpdateTest, ViewerOutsideTheGrid) {
  Make(8, 8);
  TrnEnableTasks(t, false);
  TrnChunkAcquire(&t->chunks, 0, 0)->flags |= TRN_CHUNK_WAIT_NEAR;
  viewer[0] = t->x0 - 100;  // just left of the grid: no chunk is looked at
  viewer[1] = t->y1 - 100;
  t->update.flags |= TRN_UPDATE_NEAR_WAITS;
  Step();
  EXPECT_FALSE(t->update.flags & TRN_UPDATE_NEAR_WAITS);
  EXPECT_EQ(t->update.viewerHalf[0], -1);
  EXPECT_EQ(t->update.viewerChunk[0], -1);
  EXPECT_EQ(Rect(), (std::vector<uint32_t>{0, 0, 8, 8}));
  viewer[0] = t->x0 - 100000;  // far away: the rectangle empties
  Step();
  EXPECT_EQ(Rect(), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_TRUE(Slots().empty());
  EXPECT_EQ(t->tasks.total, Queued(TRN_TASK_DECIMATE));  // no chunk work is left
  const float odd[][2] = {{1e30f, 0}, {-1e30f, 1e30f}, {0, 0}};
  for (const auto& o : odd) {
    viewer[0] = o[0];
    viewer[1] = o[1];
    Step();
  }
  viewer[0] = viewer[1] = std::nanf("");
  Step();
  EXPECT_EQ(Rect(), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(TrnUpdateTest, RefreshesQueueTheirRectanglesAndTheStripRightOfAnArea) {
  Make(16, 16, ContentTrnShape::Hill);
  At(8, 8);
  Step();
  ASSERT_EQ(t->tasks.total, 0u);
  TrnEnableTasks(t, false);
  const uint32_t area[4] = {2, 2, 5, 6};
  TrnRefreshArea(t, area, 1);
  const uint32_t kRebuild = TRN_CHUNK_BUILD_QUEUED | TRN_CHUNK_PREDECIMATE_QUEUED | TRN_CHUNK_TEXTURE_QUEUED;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const uint32_t f = Chunk(x, y)->flags;
      if (x >= 2 && x < 5 && y >= 2 && y < 6) {
        EXPECT_EQ(f & (kRebuild | TRN_CHUNK_NEED_ERROR), kRebuild | TRN_CHUNK_NEED_ERROR) << x << " " << y;
      } else if (x >= 5 && x < 7 && y >= 2 && y < 6) {
        EXPECT_EQ(f & kRebuild, TRN_CHUNK_TEXTURE_QUEUED) << x << " " << y;  // far chunks of the strip
      } else {
        EXPECT_EQ(f & kRebuild, 0u) << x << " " << y;
      }
    }
  EXPECT_EQ(Queued(TRN_TASK_DECIMATE), 1u);
  // Textures changed over the view: near chunks are rebuilt, far ones get new textures.
  TrnRefresh(t, t->update.rect, 1);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const TrnChunk* c = Chunk(x, y);
      EXPECT_TRUE(c->flags & TRN_CHUNK_TEXTURE_QUEUED);
      if (c->flags & TRN_CHUNK_NEAR) EXPECT_TRUE(c->flags & TRN_CHUNK_BUILD_QUEUED) << x << " " << y;
    }
  EXPECT_EQ(Queued(TRN_TASK_DECIMATE), 2u);
  EXPECT_EQ(Queued(TRN_TASK_TEXTURE), 256u);  // never twice for one chunk
  TrnEnableTasks(t, true);
  TrnFlushTasks(t);
  EXPECT_EQ(t->tasks.total, 0u);
}

// ---- Releases and suspension -------------------------------------------------------------

TEST_F(TrnUpdateTest, ChunkReleasedBetweenBuildPhasesNeverShows) {
  Make(32, 32);
  TrnPrefsSet(2, 0, 2);
  TrnPrefsApply(t);
  At(16, 16);
  Step(false);
  TrnRunTasks(t, 1);  // the first chunk's phase 0 only
  const ITerrain::BuildTask* head = static_cast<const ITerrain::BuildTask*>(TrnTaskHead(t, TRN_TASK_BUILD));
  ASSERT_EQ(head->phase, 1u);
  const uint32_t x = head->x, y = head->y;
  ASSERT_EQ(x, 8u);
  At(17, 16, 100, 700);  // the rectangle moves right: column 8 leaves
  Step(false);
  EXPECT_EQ(Chunk(x, y), nullptr);
  EXPECT_EQ(static_cast<const ITerrain::BuildTask*>(TrnTaskHead(t, TRN_TASK_BUILD))->phase, 0u);
  TrnSetUpdateBudget(t, 2);
  Step();
  EXPECT_EQ(t->tasks.total, 0u);
  EXPECT_EQ(Chunk(x, y), nullptr);
  EXPECT_TRUE(Chunk(9, y)->flags & TRN_CHUNK_LIVE);
}

TEST_F(TrnUpdateTest, ReleaseAbandonsRunningTextureWork) {
  Make(32, 8);
  TrnEnableTasks(t, false);
  At(8, 4);
  Step();
  ASSERT_EQ(Rect(), (std::vector<uint32_t>{0, 0, 17, 8}));
  // (0, 0)'s texture task, at the head of its queue, is running mid-stage.
  ITerrain::TextureTask* tex = TrnTaskTextureHead(t);
  ASSERT_EQ(tex->x, 0u);
  ASSERT_EQ(tex->y, 0u);
  tex->stage = 3;
  Chunk(0, 0)->flags = (Chunk(0, 0)->flags & ~TRN_CHUNK_TEXTURE_QUEUED) | TRN_CHUNK_TEX_RUNNING;
  t->tex.orderChunk[0] = 0;
  t->tex.orderChunk[1] = 1;
  const uint32_t textures = Queued(TRN_TASK_TEXTURE);
  At(9, 4);  // column 0 leaves, column 17 comes
  Step();
  EXPECT_EQ(t->tex.orderChunk[0], -1);  // the cached order was of a released chunk
  EXPECT_EQ(Queued(TRN_TASK_TEXTURE), textures);
  const auto* head = static_cast<ITerrain::TextureTask*>(TrnTaskHead(t, TRN_TASK_TEXTURE));
  EXPECT_EQ(head->x, 1u);
  EXPECT_EQ(head->stage, 0u);
  // A held order of a chunk that stays is kept.
  t->tex.orderChunk[0] = 5;
  At(10, 4);
  Step();
  EXPECT_EQ(t->tex.orderChunk[0], 5);
  TrnEnableTasks(t, true);
  TrnSetUpdateBudget(t, 2);
  Step();
  EXPECT_EQ(t->tasks.total, 0u);
}

TEST_F(TrnUpdateTest, UploadListRemovalMovesTheLastEntryIntoPlace) {
  Make(32, 8);
  TrnEnableTasks(t, false);
  At(8, 4);
  Step();
  TrnUpdate& u = t->update;
  TrnChunk* a = Chunk(0, 0);
  TrnChunk* b = Chunk(4, 4);
  TrnChunk* c = Chunk(5, 5);
  for (TrnChunk* e : {a, b, c}) {
    e->flags |= TRN_CHUNK_ON_UPLOAD;
    u.upload.Add(e);
  }
  At(9, 4);  // column 0 leaves
  Step();
  ASSERT_EQ(u.upload.Count(), 2u);
  EXPECT_EQ(u.upload[0], c);
  EXPECT_EQ(u.upload[1], b);
  // An upload flag without its entry is an impossible state.
  Chunk(1, 3)->flags |= TRN_CHUNK_ON_UPLOAD;
  At(10, 4);
  EXPECT_XQ_ASSERT(Step(), "TrnUpdate");
  Chunk(1, 3)->flags &= ~TRN_CHUNK_ON_UPLOAD;
}

TEST_F(TrnUpdateTest, SuspendedTasksKeepTrackingAndResumeInGenerationOrder) {
  Make(32, 32, ContentTrnShape::Hill);
  TrnEnableTasks(t, false);
  At(8, 8);
  Step();
  At(9, 8);
  Step();
  At(9, 9);
  Step();
  EXPECT_EQ(t->update.viewerChunk[0], 9);
  EXPECT_EQ(t->update.viewerChunk[1], 9);
  EXPECT_EQ(Rect(), (std::vector<uint32_t>{1, 1, 18, 18}));
  const uint32_t queued = t->tasks.total;
  EXPECT_GT(queued, 0u);
  TrnRunTasks(t, 5000);
  TrnFlushTasks(t);
  EXPECT_EQ(t->tasks.total, queued);
  // Keys never drop from one task run to the next.
  TrnEnableTasks(t, true);
  uint32_t lastKey = 0;
  while (t->tasks.total) {
    EXPECT_GE(t->tasks.currentKey, lastKey);
    lastKey = t->tasks.currentKey;
    TrnRunTasks(t, 1);
  }
  EXPECT_EQ(lastKey, 3u);
  for (const auto& s : RectSet(t->update.rect)) EXPECT_TRUE(Chunk(s.first, s.second)->flags & TRN_CHUNK_LIVE);
}

TEST_F(TrnUpdateTest, RunTasksForChunkRunsUntilItsFirstStitchingEvenWhenSuspended) {
  Make(16, 16, ContentTrnShape::Hill);
  At(8, 8);
  Step(false);
  TrnEnableTasks(t, false);
  TrnChunk* c = Chunk(8, 8);
  t->update.dynamicFactor = 3;
  TrnRunTasksForChunk(t, c, 3);
  EXPECT_FALSE(c->flags & TRN_CHUNK_FIRST_STITCH);
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_SUSPENDED);
  // A chunk that nothing will stitch does not hold the query forever.
  TrnChunk* stray = Chunk(0, 0);
  TrnDropTasks(t);
  stray->flags |= TRN_CHUNK_FIRST_STITCH;
  TrnRunTasksForChunk(t, stray, 3);
  EXPECT_TRUE(stray->flags & TRN_CHUNK_FIRST_STITCH);
}

// ---- Chunks end to end --------------------------------------------------------------------

TEST_F(TrnUpdateTest, FirstStepGivesEveryLiveChunkItsGeometry) {
  struct Case {
    uint32_t cw, ch;
    ContentTrnShape shape;
  } cases[] = {{3, 2, ContentTrnShape::Hill}, {16, 12, ContentTrnShape::Noise}};
  for (const Case& k : cases) {
    if (t) TrnDestroy(t);
    Make(k.cw, k.ch, k.shape);
    At(k.cw / 2, k.ch / 2);
    StepWithMaterials();
    uint32_t nearCount = 0;
    for (const auto& s : RectSet(t->update.rect)) {
      const TrnChunk* c = Chunk(s.first, s.second);
      ASSERT_TRUE(c->flags & TRN_CHUNK_LIVE);
      EXPECT_FALSE(c->flags & (TRN_CHUNK_FIRST_STITCH | TRN_CHUNK_ON_UPLOAD));
      ASSERT_TRUE(c->model && c->geoset && !c->newGeoset) << s.first << " " << s.second;
      HandleRec* g = c->geoset;
      if (c->flags & TRN_CHUNK_NEAR) {
        ++nearCount;
        EXPECT_EQ(GrGeosetGetVertexCount(g), TRN_NEAR_VERTICES);
        EXPECT_EQ(GrGeosetGetIndexCount(g), TRN_NEAR_INDICES);
        EXPECT_EQ(GrGeosetGetFormat(g), TRN_NEAR_FORMAT);
      } else {
        EXPECT_EQ(GrGeosetGetVertexCount(g), TRN_BLOCK_VERTICES);
        EXPECT_EQ(GrGeosetGetFormat(g), TRN_LOD_FORMAT);
        // The triangles its box emits: at least the two of a whole block.
        EXPECT_GE(c->triangles, 2u);
        EXPECT_EQ(GrGeosetGetIndexCount(g), 3 * c->triangles);
      }
    }
    EXPECT_GE(nearCount, 1u);  // texture detail 2: the viewer's chunk and those close to it
  }
}

TEST_F(TrnUpdateTest, NearVerticesByCornerWithNormalsAndChunkCoordinates) {
  Make(3, 2, ContentTrnShape::Hill);
  TrnBuildNearVertices(t, 2, 1);
  const uint8_t* v = t->update.nearVertices;
  ASSERT_TRUE(v);
  EXPECT_EQ(t->tex.random.seed, 1u ^ (2u << 16));
  const auto height = [&](uint32_t x, uint32_t y) { return *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)); };
  const uint32_t cells[][2] = {{0, 0}, {31, 0}, {5, 17}, {31, 31}};
  for (const auto& cell : cells) {
    const uint32_t i = cell[0], j = cell[1];
    for (uint32_t k = 0; k < 4; ++k) {
      float f[14];
      std::memcpy(f, v + (4 * (32 * j + i) + k) * TRN_NEAR_VERTEX_BYTES, sizeof f);
      const uint32_t col = i + (k & 1), row = j + (k >> 1), gx = 64 + col, gy = 32 + row;
      EXPECT_EQ(f[0], t->x0 + 96.0f * gx);
      EXPECT_EQ(f[1], t->y1 - 96.0f * gy);
      EXPECT_EQ(f[2], height(gx, gy));
      // Neighbours outside the vertices are replaced by the vertex itself (the right edge here).
      const float right = gx + 1 <= t->width ? height(gx + 1, gy) : height(gx, gy);
      const float below = gy + 1 <= t->height ? height(gx, gy + 1) : height(gx, gy);
      EXPECT_EQ(f[3], (right - height(gx - 1, gy)) / 96.0f);
      EXPECT_EQ(f[4], (height(gx, gy - 1) - below) / 96.0f);
      EXPECT_EQ(f[5], -2.0f);
      // One texture everywhere: a base layer in its slot (slot 1 of a 2 x 1
      // atlas), and the two other layers on the empty slot's centre.
      const TrnTexAtlas& atlas = TrnTexGetSet(&t->tex)->atlas;
      EXPECT_GE(f[6], 0.5f);
      EXPECT_LT(f[6], 1.0f);
      for (int l = 8; l < 12; l += 2) {
        EXPECT_EQ(f[l], atlas.emptyCentreU + ((k & 1) ? atlas.texelU : 0.0f));
        EXPECT_EQ(f[l + 1], atlas.emptyCentreV + ((k >> 1) ? atlas.texelV : 0.0f));
      }
      EXPECT_EQ(f[12], col / 32.0f);
      EXPECT_EQ(f[13], row / 32.0f);
    }
  }
}

TEST_F(TrnUpdateTest, CollectDrawModelsTakesTheVisibleLiveChunks) {
  Make(16, 16);
  static const MapVisSource source{{0, 0, 16 * TRN_CHUNK_SIZE, 16 * TRN_CHUNK_SIZE},
                                   [](int32_t, int32_t, float* out) { std::fill(out, out + 33 * 33, 0.0f); },
                                   nullptr};
  MapVisSetSourceForTest(&source);
  // Only the window's right half is in view: blocks of column 12 (the viewer's) and right of it.
  MapVisSetFootprintForTest([](const MapVisWindow&, int32_t (*ranges)[2]) {
    for (int32_t r = 0; r < MAPVIS_CELLS; ++r) ranges[r][0] = 200, ranges[r][1] = MAPVIS_CELLS - 1;
  });
  At(8, 8);
  StepWithMaterials();
  bool changed = false, water = false;
  MapVisUpdate(&changed, &water, viewer[0], viewer[1], viewer[2], -1e30f);
  Array<HandleRec*> models;
  t->debug = 1;
  TrnCollectDrawModels(t, 0, &models);
  std::set<HandleRec*> expected, got(models.begin(), models.end());
  const uint32_t* bits = MapGetVisibleList(0, 4, nullptr);
  for (const auto& s : RectSet(t->update.rect)) {
    const TrnChunk* c = Chunk(s.first, s.second);
    const int32_t dx = int32_t(s.first) - 8 + 12, dy = int32_t(s.second) - 8 + 12;
    if (!((bits[dy] >> dx) & 1)) continue;
    EXPECT_GE(dx, 12);
    ASSERT_TRUE(c->model);
    ASSERT_TRUE(c->debugModel);  // made by the collection while the debug flag is on
    expected.insert(c->model);
    expected.insert(c->debugModel);
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(models.Count(), expected.size());
  t->debug = 0;
  models.SetCount(0);
  TrnCollectDrawModels(t, 0, &models);
  EXPECT_EQ(models.Count(), expected.size() / 2);  // the debug models are gone
  for (HandleRec* m : models) EXPECT_TRUE(m && !(m == Chunk(8, 8)->debugModel));
  EXPECT_XQ_ASSERT(TrnCollectDrawModels(nullptr, 0, &models), "TrnUpdate");
}

// ---- Preferences and lighting -----------------------------------------------------------

TEST_F(TrnUpdateTest, PreferencesGetAndSet) {
  struct Case {
    int32_t pass, value;
    uint32_t kind;
    int32_t kind1, kind2;  // after
  } cases[] = {
      {2, 4, 2, 0, 4},  {2, 5, 2, 0, 4},  // refused: the previous value stays
      {2, -1, 2, 0, 4}, {1, 3, 1, 3, 4},  {1, 4, 1, 3, 4},  {0, 1, 0, 3, 4},  // kind 0: nothing changes
      {77, 0, 3, 3, 4}, {9, 0, 2, 3, 0},  {1, 0, 1, 0, 0},
  };
  TrnPrefsSet(1, 0, 1);
  TrnPrefsSet(2, 0, 2);
  TakeLog();
  for (const Case& c : cases) {
    EXPECT_EQ(TrnPrefsSet(c.pass, c.value, c.kind), c.pass);
    EXPECT_EQ(TrnPrefsGet(1), c.kind1) << c.value << " " << c.kind;
    EXPECT_EQ(TrnPrefsGet(2), c.kind2) << c.value << " " << c.kind;
  }
  EXPECT_EQ(TakeLog().size(), 3u);  // one line per refusal
  EXPECT_XQ_ASSERT(TrnPrefsGet(0), "TrnPrefs");
  EXPECT_XQ_ASSERT(TrnPrefsGet(3), "TrnPrefs");
  TrnPrefsSet(1, 1, 1);
}

TEST_F(TrnUpdateTest, ApplyingPreferencesRebuildsTheActiveChunksOnlyOnChange) {
  Make(8, 8, ContentTrnShape::Hill);
  EXPECT_EQ(t->tex.detail, 2u);
  EXPECT_EQ(TrnTexSamplerFlags(), 384u);
  At(4, 4);
  Step();
  ASSERT_EQ(t->tasks.total, 0u);
  TrnEnableTasks(t, false);
  TrnPrefsApply(t);  // unchanged: no chunk is touched
  EXPECT_EQ(t->tasks.total, 0u);
  EXPECT_EQ(t->update.generation, 0u);
  TrnPrefsSet(2, 3, 2);
  TrnPrefsApply(t);
  EXPECT_EQ(t->tex.detail, 3u);
  EXPECT_EQ(TrnTexSamplerFlags(), 8576u);
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_RECLASSIFY);
  const uint32_t count = uint32_t(RectSet(t->update.rect).size());
  EXPECT_EQ(Queued(TRN_TASK_BUILD), count);  // suspended: the flush ran nothing
  EXPECT_EQ(Queued(TRN_TASK_PREDECIMATE), count);
  EXPECT_EQ(Queued(TRN_TASK_TEXTURE), count);
  EXPECT_EQ(Queued(TRN_TASK_DECIMATE), 1u);
  TrnEnableTasks(t, true);
  TrnPrefsSet(2, 1, 2);
  TrnPrefsApply(t);  // the flush with 5,000,000 units runs it all
  EXPECT_EQ(t->tasks.total, 0u);
  EXPECT_EQ(TrnTexSamplerFlags(), 384u);
  EXPECT_FALSE(t->update.flags & TRN_UPDATE_RECLASSIFY);
  EXPECT_FALSE(Chunk(4, 4)->flags & TRN_CHUNK_NEAR);  // detail 1 has no near geometry
  EXPECT_XQ_ASSERT(TrnTexSetDetail(&t->tex, 5), "TrnTex");
}

TEST_F(TrnUpdateTest, ChangedLightingQueuesLightAndTextureTasksForEveryLiveChunk) {
  Make(8, 8, ContentTrnShape::Hill);
  At(4, 4);
  Step();
  ASSERT_EQ(t->tasks.total, 0u);
  TrnEnableTasks(t, false);
  const uint32_t live = uint32_t(RectSet(t->update.rect).size());
  TrnTexSetElevation(&t->tex, t->tex.elevation);  // unchanged
  EXPECT_EQ(t->tasks.total, 0u);
  TrnTexSetElevation(&t->tex, 0.5f);
  EXPECT_EQ(Queued(TRN_TASK_LIGHT), live);
  EXPECT_EQ(Queued(TRN_TASK_TEXTURE), live);
  EXPECT_EQ(Queued(TRN_TASK_BUILD), 0u);
  TrnTexSetAmbient(&t->tex, 0.3f);  // already queued: nothing twice
  TrnTexSetDiffuse(&t->tex, 0.9f);
  TrnTexSetShadeColour(&t->tex, 0x1234);
  EXPECT_EQ(Queued(TRN_TASK_LIGHT), live);
  EXPECT_EQ(Queued(TRN_TASK_TEXTURE), live);
  TrnEnableTasks(t, true);
  TrnFlushTasks(t);
  EXPECT_EQ(t->tasks.total, 0u);
  for (const auto& s : RectSet(t->update.rect))
    EXPECT_FALSE(Chunk(s.first, s.second)->flags & (TRN_CHUNK_LIGHT_QUEUED | TRN_CHUNK_TEXTURE_QUEUED | TRN_CHUNK_RELIT));
}

class TrnUpdateMapTest : public MapContextTest {};

TEST_F(TrnUpdateMapTest, ForwardersReachTheCurrentTerrain) {
  XqInstallThrowingAssertHook();
  MapTerrainEnableTasks(0);  // no map: nothing
  MapSetTerrainBudget(1);
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 3072, &progress);
  ASSERT_NE(map, nullptr);
  TrnTerrain* t = map->terrain;
  ASSERT_NE(t, nullptr);
  MapSetCurrent(map);
  MapTerrainSetUpdating(0);
  EXPECT_TRUE(t->update.flags & TRN_UPDATE_SUSPENDED);
  MapTerrainEnableTasks(1);
  EXPECT_FALSE(t->update.flags & TRN_UPDATE_SUSPENDED);
  MapSetTerrainBudget(1);
  EXPECT_EQ(t->update.modeFactor, 5000u);
  MapSetTerrainBudget(0);
  EXPECT_EQ(t->update.modeFactor, 3000u);
  EXPECT_XQ_ASSERT(MapSetTerrainBudget(3), "TrnUpdate");
}

// ---- Steady flight ------------------------------------------------------------------------

TEST_F(TrnUpdateTest, SteadyFlightAllocatesNothingAfterWarmUp) {
  TrnPrefsSet(2, 0, 2);
  TrnSetLodScale(nullptr, 1.5f);
  Make(8, 8);
  // Laps across the half-chunk lines of one chunk, each crossing a
  // generation with reclassification, predecimation, decimation and a
  // commit; the far columns change texture level (texture work and uploads)
  // while no chunk changes its nearest state, so no geometry is remade.
  const float route[][2] = {{700, 700}, {2200, 700}, {2200, 2200}, {700, 2200}};
  bool levels[5] = {};  // texture levels the texture tasks gave chunk (1, 4)
  const auto fly = [&](int laps) {
    for (int lap = 0; lap < laps; ++lap)
      for (const auto& p : route) {
        for (int frame = 0; frame < 4; ++frame) {
          At(4, 4, p[0] + frame * 10.0f, p[1]);
          Step();
        }
        TrnFlushTasks(t);  // what the frames' budgets left
        const int32_t level = Chunk(1, 4)->texLevelRequested;
        levels[level >= 0 && level < 4 ? level : 4] = true;
      }
  };
  fly(3);
  ASSERT_EQ(t->tasks.total, 0u);
  std::fill(levels, levels + 5, false);
  // A far chunk's texture work makes its colour image unless an earlier
  // task of its level left one, and a texture build its textures and
  // material (a bounded number of renderer records, some shared) unless it
  // rewrites those an earlier build let go of; nothing else is allocated.
  constexpr uint32_t kPerBuild = 16;
  uint32_t perImage = 0;
  {
    AllocCounter probe;
    GrImageFree(GrImageAlloc(PIXEL_DXT1, {256, 256}, 0, nullptr));
    perImage = uint32_t(probe.Stop().allocs);
  }
  const TrnTexSet* set = TrnTexGetSet(&t->tex);
  const uint32_t imagesBefore = set->colourImagesMade, buildsBefore = set->nearFinished + set->farFinished;
  const uint32_t madeBefore = set->buildsMade;
  AllocCounter counter;
  fly(4);
  const MemTestCounts counts = counter.Stop();
  const uint32_t images = set->colourImagesMade - imagesBefore, builds = set->nearFinished + set->farFinished - buildsBefore;
  const uint32_t made = set->buildsMade - madeBefore;
  EXPECT_GT(builds, 0u);
  EXPECT_LT(made, builds);  // most builds reuse
  EXPECT_GE(counts.allocs, perImage * images + made);
  EXPECT_LE(counts.allocs, perImage * images + kPerBuild * made);
  EXPECT_EQ(t->tasks.total, 0u);
  EXPECT_TRUE(levels[1] && levels[2] && !levels[4]);
}

}  // namespace

// Terrain texture layers: the cell order, the near layers and their atlas
// coordinates, and the far colour image of texture task stages 3 and 4.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSide = 64;

// A 64 x 64 terrain whose textures have the given priorities (all solid
// white: no files are named, the table's positions are filled).
class TrnTexBlendTest : public GrFixture {
 protected:
  void Make(std::vector<uint8_t> priorities, std::vector<uint8_t> texIndex = {}, uint32_t side = kSide) {
    ContentTrnBlock b;
    b.width = b.height = side;
    b.byteTable = priorities;
    b.flagTable.assign(priorities.size(), 0);
    b.texIndex = std::move(texIndex);
    const ContentBytes bytes = ContentTrnBlockBytes(b);
    const float bounds[4] = {0, 0, 96.0f * side, 96.0f * side};
    MsProgress progress;
    t = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"\0", &progress);
    ASSERT_TRUE(t);
  }
  void TearDown() override {
    if (t) TrnDestroy(t);
    GrFixture::TearDown();
  }
  uint32_t FirstDraw(uint32_t seed) {
    RandomPm r;
    RandomPmSeed(&r, seed);
    return RandomPmUint(&r);
  }
  TrnTerrain* t = nullptr;
};

TEST_F(TrnTexBlendTest, CellOrderSortsCornersByPriorityKeepingCornerOrderOnTies) {
  struct Case {
    uint8_t textures[4];  // corners 0 to 3
    uint8_t order;
  };
  // Priorities: texture k has priority {5, 1, 3, 3}[k].
  const Case cases[] = {
      {{0, 0, 0, 0}, 0 | 1 << 2 | 2 << 4 | 3 << 6},
      {{0, 1, 2, 3}, 1 | 2 << 2 | 3 << 4 | 0 << 6},
      {{2, 3, 1, 0}, 2 | 1 << 2 | 0 << 4 | 3 << 6},  // the network is not stable on ties
      {{1, 0, 1, 2}, 0 | 2 << 2 | 3 << 4 | 1 << 6},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> index(kSide * kSide, 0);
    index[0] = c.textures[0], index[1] = c.textures[1];
    index[kSide] = c.textures[2], index[kSide + 1] = c.textures[3];
    Make({5, 1, 3, 3}, index);
    TrnTexCellOrder(&t->tex, t, 0, 0);
    EXPECT_EQ(t->tex.cellOrder[0], c.order) << int(c.textures[0]) << int(c.textures[1]) << int(c.textures[2]);
    // Cached: a second ask for the chunk changes nothing.
    t->tex.cellOrder[0] = 0xAA;
    TrnTexCellOrder(&t->tex, t, 0, 0);
    EXPECT_EQ(t->tex.cellOrder[0], 0xAA);
    TrnDestroy(t);
    t = nullptr;
  }
}

TEST_F(TrnTexBlendTest, NearLayersByCornerGroups) {
  Make({1, 2, 2, 3, 4});  // textures A = 0 .. E = 4 by priority
  const uint32_t rot = 0x80000000u, none = TRN_TEX_NO_LAYER;
  struct Case {
    const char* what;
    uint8_t corners[4];
    uint32_t variant;
    uint32_t layers[3];  // base quadrant ~0u: the random draw's
  };
  const uint32_t drawn = ~0u;
  const Case cases[] = {
      {"one texture", {0, 0, 0, 0}, 0, {drawn, none, none}},
      {"forced variant", {0, 0, 0, 0}, 2, {0 | 2 << 16, none, none}},
      {"B on the diagonal (mask 9)", {1, 0, 0, 1}, 0, {drawn, 1 | 3 << 16 | rot, 1 | 3 << 16}},
      // The network leaves corner 2 ahead of corner 1: texture 2 leads the group.
      {"equal priorities group", {0, 1, 2, 0}, 0, {drawn, 2 | 1 << 16 | rot, 2 | 1 << 16}},
      {"one corner above", {0, 0, 0, 3}, 3, {0 | 3 << 16, 3 | 3 << 16, none}},
      {"fourth layer dropped", {0, 2, 3, 4}, 1, {0 | 1 << 16, 2 | 1 << 16, 3 | 1 << 16 | rot}},
  };
  for (const Case& c : cases) {
    // The order the cell's corners sort to.
    uint32_t p[4], k[4] = {0, 1, 2, 3};
    for (uint32_t i = 0; i < 4; ++i) p[i] = t->map.byteTable[c.corners[i]];
    constexpr int kNetwork[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& e : kNetwork)
      if (p[e[0]] > p[e[1]]) {
        std::swap(p[e[0]], p[e[1]]);
        std::swap(k[e[0]], k[e[1]]);
      }
    const uint8_t order = uint8_t(k[0] | k[1] << 2 | k[2] << 4 | k[3] << 6);
    RandomPmSeed(&t->tex.random, 77);
    const uint32_t r = FirstDraw(77);
    LogLines log;
    uint32_t layers[3];
    TrnTexNearLayers(&t->tex, t, c.corners, order, c.variant, layers);
    for (uint32_t l = 0; l < 3; ++l) {
      const uint32_t want = c.layers[l] == drawn ? uint32_t(c.corners[k[0]]) | (r & 3) << 16 : c.layers[l];
      EXPECT_EQ(layers[l], want) << c.what << " layer " << l;
    }
    // One value drawn whatever the variant.
    RandomPm again;
    RandomPmSeed(&again, 77);
    RandomPmUint(&again);
    EXPECT_EQ(t->tex.random.state, again.state) << c.what;
    EXPECT_EQ(log.Has("more texture layers than drawn"), std::string(c.what) == "fourth layer dropped") << c.what;
  }
}

TEST_F(TrnTexBlendTest, LayerCoordinatesUnrotatedRotatedAndEmpty) {
  Make({1, 2, 3});  // three textures: a 2 x 2 atlas, texture 2 in slot 3
  const TrnTexSet* set = TrnTexGetSet(&t->tex);
  const TrnTexAtlas& a = set->atlas;
  ASSERT_EQ(a.columns, 2u);
  const float u = 0.5f + a.quadrant[1][0], v = 0.5f + a.quadrant[1][1], e = a.extentU;
  float c[4][2];
  TrnTexLayerCoords(set, 2 | 1 << 16, c);
  const float plain[4][2] = {{u, v}, {u + e, v}, {u, v + e}, {u + e, v + e}};
  TrnTexLayerCoords(set, 2 | 1 << 16 | 0x80000000u, c);
  const float turned[4][2] = {{u + e, v + e}, {u, v + e}, {u + e, v}, {u, v}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c[k][0], turned[k][0]) << k;
    EXPECT_EQ(c[k][1], turned[k][1]) << k;
  }
  TrnTexLayerCoords(set, 2 | 1 << 16, c);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c[k][0], plain[k][0]) << k;
    EXPECT_EQ(c[k][1], plain[k][1]) << k;
  }
  TrnTexLayerCoords(set, TRN_TEX_NO_LAYER, c);
  EXPECT_EQ(c[0][0], 0.25f);
  EXPECT_EQ(c[0][1], 0.25f);
  EXPECT_EQ(c[3][0], 0.25f + 1.0f / 512);
  EXPECT_XQ_ASSERT(TrnTexLayerCoords(set, 3, c), "TrnTexBlendHi");
}

// Stage 3 at each texture level: calls per blended level, each charged
// 1000; a short budget changes nothing; stage 4 fills the lower mips.
TEST_F(TrnTexBlendTest, FarStagesTakeTheirCallsAndCosts) {
  Make({1, 2});
  TrnEnableTasks(t, false);
  TrnChunk* chunk = TrnChunkAcquire(&t->chunks, 1, 1);
  t->chunks.slots[TrnChunkIndex(&t->chunks, 1, 1)] = chunk;
  struct Case {
    int32_t level;
    std::vector<uint32_t> calls;  // per blended level
  };
  const Case cases[] = {{0, {32, 8, 2, 1}}, {1, {8, 2, 1}}, {3, {1}}};
  for (const Case& c : cases) {
    chunk->texLevelRequested = c.level;
    TrnTaskPush(t, TRN_TASK_TEXTURE, 1, 1);
    ITerrain::TextureTask* task = TrnTaskTextureHead(t);
    task->stage = 3;
    task->progress = 0;
    int64_t budget = 999;
    EXPECT_EQ(TrnTexBlendLoRows(&t->tex, t, &budget), 0);
    EXPECT_EQ(budget, 999);
    EXPECT_EQ(task->progress, 0u);
    std::vector<uint32_t> calls;
    uint32_t step = 0;
    while (task->stage == 3) {
      budget = 1000;
      ASSERT_EQ(TrnTexBlendLoRows(&t->tex, t, &budget), 1);
      EXPECT_EQ(budget, 0);
      if (calls.size() <= step) calls.push_back(0);
      ++calls[step];
      if (task->stage == 3) step = task->progress >> 16;
    }
    EXPECT_EQ(calls, c.calls) << c.level;
    EXPECT_EQ(task->progress, 0u);
    const TrnTexSet* set = TrnTexGetSet(&t->tex);
    ASSERT_TRUE(set->colourImage);
    // Stage 4 reduces every lower level: opaque white everywhere.
    budget = 264;
    EXPECT_EQ(TrnTexBlendLoMips(&t->tex, t, &budget), 0);
    budget = 265;
    EXPECT_EQ(TrnTexBlendLoMips(&t->tex, t, &budget), 1);
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(task->stage, 5u);
    const uint32_t side = 1024u >> c.level, levels = GrImageLevelCount({side, side});
    for (uint32_t l = 0; l < levels; ++l) {
      const auto* b = static_cast<const uint8_t*>(set->colourImage[l]);
      EXPECT_EQ(ByteGetU16(b), 0xFFFFu) << c.level << " " << l;
    }
    TrnTexAbandon(&t->tex);
    EXPECT_EQ(set->colourImage, nullptr);
    TrnTaskPop(t, TRN_TASK_TEXTURE);
  }
  TrnChunkRelease(&t->chunks, 1, 1);
}

// Inside the task runner: under the default budget a far chunk's colour
// image is blended over several steps, and the queues drain.
TEST_F(TrnTexBlendTest, FarColourImageCompletesOverSeveralSteps) {
  Make({1, 2}, {}, 8 * 32);
  const float viewer[3] = {700, 96.0f * 256 - 700, -2000};
  TrnUpdateStep(t, viewer, viewer, true);  // the first step runs everything at once
  ASSERT_EQ(t->tasks.total, 0u);
  const uint32_t made = TrnTexGetSet(&t->tex)->farFinished;
  TrnTexSetElevation(&t->tex, 0.5f);  // light and texture work for every live chunk
  uint32_t midway = 0, steps = 0;
  while (steps < 2000) {
    TrnUpdateStep(t, viewer, viewer, true);
    ++steps;
    if (const auto* task = static_cast<const ITerrain::TextureTask*>(TrnTaskHead(t, TRN_TASK_TEXTURE)))
      midway += task->stage == 3 && task->progress != 0;
    if (t->tasks.total == 0) break;
  }
  EXPECT_EQ(t->tasks.total, 0u);
  EXPECT_GT(TrnTexGetSet(&t->tex)->farFinished, made);
  EXPECT_GT(steps, 1u);
  EXPECT_GT(midway, 1u);
  EXPECT_EQ(TrnTexGetSet(&t->tex)->colourImage, nullptr);
}

}  // namespace

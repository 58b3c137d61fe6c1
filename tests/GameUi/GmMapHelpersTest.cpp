// The map windows' shared rules over the compiled game data: coordinates,
// a location's area and marker point, its status bits, its level status and
// the player's home maps. The player's map, unlocked maps, active quest,
// flags and guild value come through the clients' server messages (the map
// window fixture).
#include "Client/Character/ChCliApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class GmMapHelpersTest : public GmMapKit {};

TEST_F(GmMapHelpersTest, WorldAndMapPixelsRoundTrip) {
  const GmMapRectI area{100, 200, 300, 400};
  for (Vec2 world : {Vec2{0, 0}, Vec2{960, -480}, Vec2{-1234.5f, 777.25f}}) {
    const Vec2 map = GmMapWorldToMap(area, world);
    const Vec2 back = GmMapMapToWorld(area, map);
    EXPECT_NEAR(back.x, world.x, 1e-3);
    EXPECT_NEAR(back.y, world.y, 1e-3);
  }
  // y grows downward in map pixels: a point 96 units north is one pixel up.
  EXPECT_FLOAT_EQ(GmMapWorldToMap(area, {0, 96}).y - GmMapWorldToMap(area, {0, 0}).y, -1);
  // An empty area sends every point to its corner.
  for (const GmMapRectI& empty : {GmMapRectI{50, 60, 50, 90}, GmMapRectI{50, 60, 80, 60}, GmMapRectI{}}) {
    const Vec2 p = GmMapWorldToMap(empty, {12345, -999});
    EXPECT_EQ(p.x, float(empty.left));
    EXPECT_EQ(p.y, float(empty.top));
  }
}

TEST_F(GmMapHelpersTest, MissionAreaByInstanceType) {
  const GmMapRectI none{};
  const GmMapRectI plainArea = GmMapMissionOf(kGdMapFixPlain).area();
  const GmMapRectI plainInstance = GmMapMissionOf(kGdMapFixPlain).instanceArea();
  const GmMapRectI noPosArea = GmMapMissionOf(kGdMapFixNoPos).area();
  const GmMapRectI instanceOnly = GmMapMissionOf(kGdMapFixInstanceOnly).instanceArea();
  struct Row {
    const char* name;
    uint32_t map, instanceType;
    GmMapRectI want;
  };
  const Row rows[] = {
      {"both rects, outside an instance: the area", kGdMapFixPlain, 0, plainArea},
      {"both rects, in an instance: the instance area", kGdMapFixPlain, 1, plainInstance},
      {"area only, in an instance: the area", kGdMapFixNoPos, 1, noPosArea},
      {"area only, outside: the area", kGdMapFixNoPos, 0, noPosArea},
      {"instance area only, outside: the instance area", kGdMapFixInstanceOnly, 0, instanceOnly},
      {"instance area only, in an instance", kGdMapFixInstanceOnly, 2, instanceOnly},
      {"neither, outside", kGdMapFixNoPoint, 0, none},
      {"neither, in an instance", kGdMapFixNoPoint, 1, none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OnMap(kGdMapFixPlain, r.instanceType);
    ASSERT_EQ(MsCliGetInstanceType(), r.instanceType);
    const GmMapRectI got = GmMapMissionArea(r.map);
    EXPECT_EQ(got.left, r.want.left);
    EXPECT_EQ(got.top, r.want.top);
    EXPECT_EQ(got.right, r.want.right);
    EXPECT_EQ(got.bottom, r.want.bottom);
  }
  EXPECT_FALSE(GmMapRectAllZero(plainInstance)) << "the fixture row has both rects";
}

TEST_F(GmMapHelpersTest, LocationPointCases) {
  const GmMapRectI shown{0, 0, 100, 100};
  OnMap(kGdMapFixPlain);
  struct Row {
    const char* name;
    GmMapRectI shown;
    uint32_t map;
    Vec2 want;  // no point: both +infinity
  };
  const Vec2 no = GmMapNoPoint();
  const Row rows[] = {
      {"no map", shown, CONST_MAP_NONE, no},
      {"empty shown area", {0, 0, 0, 100}, kGdMapFixPlain, no},
      {"another region", shown, kGdMapFixElsewhere, no},
      {"its point, 35 up", shown, kGdMapFixPlain, {400, 265}},
      {"its area's integer centre", shown, kGdMapFixNoPos, {200, 150}},
      {"the instance area's centre", shown, kGdMapFixInstanceOnly, {850, 550}},
      {"nothing to place", shown, kGdMapFixNoPoint, no},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Vec2 got = GmMapLocationPoint(r.shown, r.map);
    EXPECT_EQ(got.x, r.want.x);
    EXPECT_EQ(got.y, r.want.y);
  }
}

TEST_F(GmMapHelpersTest, LocationStatusRules) {
  struct Row {
    const char* name;
    uint32_t map, locked, unlocked;
  };
  const Row rows[] = {
      {"plain", kGdMapFixPlain, 0, 7},
      {"type 14 never shown", kGdMapFixHidden, 0, 0},
      {"type 17 with a point: a tag, no travel", kGdMapFixTag, 0, 2},
      {"type 18 without a point: unavailable", kGdMapFixTagNoPos, 0, 0},
      {"type 2: near only", kGdMapFixNear, 0, 4},
      {"flag 0x20: unavailable", kGdMapFixClosed, 0, 0},
      {"flag 0x10000: never locked", kGdMapFixPort, 7, 7},
      {"a redirect answers for its target", kGdMapFixRedirect, 0, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Unlock({});
    EXPECT_EQ(GmMapLocationStatus(r.map), r.locked);
    Unlock({r.map, kGdMapFixPlain});
    EXPECT_EQ(GmMapLocationStatus(r.map), r.unlocked);
  }
  // The redirect's own bit does not count: only its target's.
  Unlock({kGdMapFixRedirect});
  EXPECT_EQ(GmMapLocationStatus(kGdMapFixRedirect), 0u);

  // The current map (the active quest's) keeps its near bit though locked or closed.
  Unlock({});
  Quest(kGdMapFixPlain);
  EXPECT_EQ(GmMapPlayerMissionId(), kGdMapFixPlain);
  EXPECT_EQ(GmMapLocationStatus(kGdMapFixPlain), 4u);
  Quest(kGdMapFixClosed);
  EXPECT_EQ(GmMapLocationStatus(kGdMapFixClosed), 4u);
  Quest(kGdMapFixHidden);
  EXPECT_EQ(GmMapLocationStatus(kGdMapFixHidden), 0u);
}

TEST_F(GmMapHelpersTest, PlayerMissionIdWithoutQuestIsNone) { EXPECT_EQ(GmMapPlayerMissionId(), CONST_MAP_NONE); }

TEST_F(GmMapHelpersTest, LevelStatusOnRegionTwoOnly) {
  EXPECT_EQ(GmMapLevelStatus(kGdMapFixPlain), 4u) << "off region 2";
  EXPECT_EQ(GmMapLevelStatus(kGdMapFixLevel), 1u) << "word 11";
  // Word 11 = 4 with word 10 = 5: 1 while the guild's travel value is below
  // 5, else 0.
  struct Row {
    uint32_t travel, want;
  };
  for (const Row& r : {Row{0, 1}, Row{4, 1}, Row{5, 0}, Row{9, 0}}) {
    GuildTravelValue(r.travel);
    if (r.travel) ASSERT_EQ(GuCliGetContextWord(), r.travel);
    EXPECT_EQ(GmMapLevelStatus(kGdMapFixLevelGuild), r.want) << "travel value " << r.travel;
  }
  // make run's continent: three locations of level 0, two of level 1.
  std::vector<uint32_t> levels;
  for (uint32_t map : kGdDemoLocations) levels.push_back(GmMapLevelStatus(map));
  EXPECT_EQ(levels, (std::vector<uint32_t>{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(GmMapStatusFromFlag(0), 1u);
  EXPECT_EQ(GmMapStatusFromFlag(1), 2u);
  EXPECT_EQ(GmMapStatusFromFlag(7), 5u);
  EXPECT_EQ(GmMapShowPathDots(1, 0), 1u);
  EXPECT_EQ(GmMapShowPathDots(1, GM_MAP_FLAG_NO_PATH_DOTS), 0u);
  EXPECT_EQ(GmMapShowPathDots(0, 0), 0u);
}

TEST_F(GmMapHelpersTest, HomeMapsFromUnlockedSets) {
  const auto list = [](uint32_t region) {
    GmMapHomeList out;
    GmMapHomeMaps(region, &out);
    return std::vector<uint32_t>(out.ids, out.ids + out.count);
  };
  EXPECT_TRUE(list(0).empty()) << "nothing unlocked";
  Unlock({55, 194});
  EXPECT_EQ(list(0), (std::vector<uint32_t>{194, 55, 248})) << "sets down to 1, then set 0";
  Unlock({449, 55, 248});
  EXPECT_EQ(list(1), (std::vector<uint32_t>{449, 55, 248}));
  // 857 follows when a listed map shares its region (449's) and its bit is
  // set: bit 25 of word 26, so 27 words.
  Unlock({449, 55, 248, 857});
  EXPECT_EQ(list(1), (std::vector<uint32_t>{449, 55, 248, 857}));
  Unlock({449, 55, 248}, 26);
  EXPECT_EQ(list(1).size(), 3u);
  // Nothing listed on 857's region: not appended.
  Unlock({55, 857});
  EXPECT_EQ(list(1), (std::vector<uint32_t>{55, 248}));

  // With character flag 11 (0x800 in the player's record): only set 0's map,
  // and none on region 3.
  Unlock({55, 194});
  OwnCharacter(0x800);
  ASSERT_EQ(ChCliPlayerHasFlag11(), 1);
  EXPECT_EQ(list(1), std::vector<uint32_t>{248});
  EXPECT_TRUE(list(3).empty());
}

// An observer has no home map.
TEST_F(GmMapHelpersTest, HomeMapsOfAnObserverNone) {
  Unlock({55, 194});
  OnMap(kGdMapFixPlain, 1, true);
  ASSERT_EQ(MsCliTestMissionFlag4(), 1);
  GmMapHomeList out;
  GmMapHomeMaps(1, &out);
  EXPECT_EQ(out.count, 0u);
}

// The continent rows by name: the fixture's small one has its content short
// of its tiles, the big one content wider than one 2,048-pixel picture.
TEST_F(GmMapHelpersTest, WorldRowsByName) {
  const GmMapWorld small = GmMapWorldOf(kGdWorldSmall), big = GmMapWorldOf(kGdWorldBig);
  EXPECT_EQ(small.detailTiles().x, 4);
  EXPECT_EQ(small.detailTiles().y, 3);
  EXPECT_EQ(small.baseTiles().x, 2);
  EXPECT_EQ(small.exploredTiles().y, 2);
  const GmMapRectI c = small.contentRect();
  const int32_t extent = small.baseTiles().x * int32_t(small.baseTextureSize());
  EXPECT_LT(c.right, extent);
  EXPECT_LT(c.bottom, small.baseTiles().y * int32_t(small.baseTextureSize()));
  EXPECT_GT(big.contentRect().right - big.contentRect().left, 2048);
  // Rows 7 and 8 have no pictures.
  for (uint32_t row : {7u, 8u}) {
    EXPECT_EQ(ConstWorldMapBaseTileName(row, 0, 0), nullptr) << row;
    EXPECT_EQ(ConstWorldMapDetailTileName(row, 0, 0), nullptr) << row;
  }
  // make run's continent: every tile named; 32-pixel explored cells make the
  // grid its script sends (64 x 32), and the demo map's area sits inside the
  // content.
  const GmMapWorld demo = GmMapWorldOf(kGdWorldDemo);
  for (int32_t y = 0; y < demo.detailTiles().y; ++y)
    for (int32_t x = 0; x < demo.detailTiles().x; ++x)
      EXPECT_NE(ConstWorldMapDetailTileName(kGdWorldDemo, x, y), nullptr) << x << "," << y;
  EXPECT_EQ(demo.detailTiles().x * 512 / 32, 64);
  EXPECT_EQ(demo.detailTiles().y * 512 / 32, 32);
  const GmMapRectI area = GmMapMissionOf(kGdDemoLocations[0]).area(), content = demo.contentRect();
  EXPECT_TRUE(area.left >= content.left && area.right <= content.right && area.top >= content.top &&
              area.bottom <= content.bottom);
  for (uint32_t map : kGdDemoLocations) EXPECT_EQ(GmMapMissionOf(map).region(), kGdWorldDemo) << map;
}

// The fixture reaches the player's map state through the server's messages:
// the explored grid bit for bit (cells on band edges, a run past 255 cells),
// the unlocked maps and the active quest.
TEST_F(GmMapHelpersTest, FixtureStateThroughServerMessages) {
  const std::vector<std::pair<uint32_t, uint32_t>> cells = {{0, 0}, {63, 15}, {0, 16}, {40, 20}, {41, 20}, {63, 31}};
  Explored(64, 32, cells);
  uint32_t width = 0, height = 0;
  ChCliGetMapCellGridSize(&width, &height);
  ASSERT_EQ(width, 64u);
  ASSERT_EQ(height, 32u);
  const ChCliBits bits = ChCliGetMapCellBits();
  ASSERT_EQ(bits.count, 64u);
  std::vector<std::pair<uint32_t, uint32_t>> set;
  for (uint32_t k = 0; k < 64 * 32; ++k)
    if (bits.words[k / 32] >> (k % 32) & 1) set.push_back({k % 64, k / 64});
  EXPECT_EQ(set, cells);

  ExploredAround(64, 32, 20, 14);
  EXPECT_EQ(ChCliGetMapCellBits().words[(14 * 64 + 20) / 32] >> ((14 * 64 + 20) % 32) & 1, 1u);

  Unlock({kGdDemoLocations[0], kGdMapFixPlain});
  EXPECT_EQ(GmMapLocationStatus(kGdMapFixPlain), 7u);
  Quest(kGdDemoLocations[0], -1024, 3536);
  EXPECT_EQ(GmMapPlayerMissionId(), kGdDemoLocations[0]);
  OnMap(kGdDemoLocations[0]);
  EXPECT_EQ(MsCliGetWorldMapRow(), kGdWorldDemo);
}
}  // namespace

// Groundcover placement: noise and model choice, the neighbour, terrain and
// zone tests that leave points free, orientation and scale, and the models
// placed instances make.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Map/TrnChunkApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Map/ZnDrawApi.h"
#include "support/TestAssert.h"
#include "support/fixtures/ZnFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Checks groundcover placement on a 6144 by 6144 map, from the noise table up to the model
// instances in the cells. Some tests call one step directly, such as the terrain test, the
// orientation or the neighbour test, with tables of cases around its limits. The placement tests
// run the whole path: make terrain, build a set from definitions and zones, call Show to fill the
// cells, then walk them with EachCell. The fixture's terrain and set are shared by these steps, so
// the order matters: cells hold nothing to check until Show has run. Heights grow downward
// throughout, so a smaller z is higher ground.
constexpr float kZnpBounds[4] = {0, 0, 6144, 6144};
// Places of a cell's five points as fractions of the cell size, indexed by point number. Bit i of
// a cell's entry mask stands for point i, so the order here must match the placement code.
constexpr float kZnpU[5] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
constexpr float kZnpV[5] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};

class ZnPopTest : public ZnFixture {
 protected:
  // Flat ground at -100 under a zone of height 0 over the whole map.
  void Flat() {
    // With z growing downward, -100 is 100 units above the zone height of 0, well beyond the 16
    // units of clearance the terrain test asks for.
    MakeTerrain(kZnpBounds, [](uint32_t, uint32_t) { return -100.0f; });
  }
  // Builds a set with one definition and one zone. Definitions are numbered from 1 in the zone, so
  // the 1 picks "d"; the 3 is the value that the noise test below XORs with the cell coordinates.
  ZnZoneSet* One(const std::vector<ContentZnEntry>& entries, float zoneHeight = 0) {
    ContentZones z;
    z.defs.push_back({0, u"d", entries});
    // Beyond the map, so that every cell lies wholly inside.
    z.zones.push_back(ZnTestZone(1, 3, zoneHeight, -1000, -1000, 7144, 7144));
    return Build(kZnpBounds, z);
  }
  // Every cell of the level's window, the camera at the map's centre.
  void Show() { ZnUpdate(set, {3000, 3000, 0}, {3000, 3100, 0}); }
  // Calls f with the cell's coordinates, its instances and its mask of filled points. The
  // instances are packed, so their index is not the point number; the mask tells which points are
  // taken.
  template <typename F>
  void EachCell(uint32_t level, F&& f) {
    // The window is half open: minimum x and y come first, then the x and y one past the last
    // cell.
    const int32_t* w = set->map.levels[level].window;
    for (int32_t y = w[1]; y < w[3]; ++y)
      for (int32_t x = w[0]; x < w[2]; ++x) f(x, y, Cell(level, x, y), ZnEntryMask(ZnCellGet(&set->map, level, x, y)));
  }
};

// ---- Noise and model choice --------------------------------------------------------------

TEST_F(ZnPopTest, NoiseKindsAndTheTableSamples) {
  const float firstRow[16] = {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f,
                              0.415f,  0.0197f, 0.2829f, 0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f};
  for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(ZnNoiseTable(0, k), firstRow[k]);
  for (uint32_t r = 0; r < 16; ++r)
    for (uint32_t c = 0; c < 16; ++c) {
      EXPECT_GE(ZnNoiseTable(r, c), 0.0f);
      EXPECT_LE(ZnNoiseTable(r, c), 0.989f);
    }
  // Masking with 15 wraps negative indices too: -1 becomes 15.
  const auto T = [](int32_t r, int32_t c) { return ZnNoiseTable(uint32_t(r) & 15, uint32_t(c) & 15); };
  // a times f gives the column and b times f the row. For {12, 4, 0.125} that is column 1.5 and
  // row 0.5, so the result is the mean of rows 0 and 1 at columns 1 and 2.
  const struct {
    float a, b, f, expected;
  } samples[] = {
      {6, 0, 0.5f, T(0, 3)},                                  // integer points read the table
      {-2, 0, 0.5f, T(0, 15)},                                // negative wraps
      {2, 34, 1, T(2, 2)},                                    // row mod 16
      {3, 0, 0.5f, (T(0, 1) + T(0, 2)) / 2},                  // halfway along a row
      {0, 3, 0.5f, (T(1, 0) + T(2, 0)) / 2},                  // halfway down a column
      {8, 8, 0.125f, T(1, 1)},
      {12, 4, 0.125f, (T(0, 1) + T(0, 2) + T(1, 1) + T(1, 2)) / 4},  // the middle of four
  };
  for (const auto& s : samples) EXPECT_NEAR(ZnNoiseSample(s.a, s.b, s.f), s.expected, 1e-6) << s.a << "," << s.b;

  // Kind 0 is one draw; the others draw nothing.
  RandomPm rng, twin;
  // Both generators start from the same seed, so they stay equal only while they have made the
  // same number of draws. The twin gives the expected value and also counts the draws.
  RandomPmSeed(&rng, 77);
  RandomPmSeed(&twin, 77);
  EXPECT_EQ(ZnNoise(&rng, 5, 9, 0), RandomPmFloat(&twin));
  EXPECT_FLOAT_EQ(ZnNoise(&rng, 5, 9, 1), ZnNoiseSample(5, 9, 0.5f) + ZnNoiseSample(5, 9, 0.125f));
  EXPECT_FLOAT_EQ(ZnNoise(&rng, 5, 9, 2), 2 * ZnNoiseSample(5, 9, 0.5f));
  EXPECT_FLOAT_EQ(ZnNoise(&rng, 5, 9, 3), 2.5f * ZnNoiseSample(5, 9, 0.5f));
  EXPECT_EQ(ZnNoise(&rng, 5, 9, 4), 1);
  // The twin has drawn once so far. Equal values here show that kinds 1 to 4 left the generator
  // where kind 0 had put it.
  EXPECT_EQ(RandomPmFloat(&rng), RandomPmFloat(&twin));
  EXPECT_XQ_ASSERT(ZnNoise(&rng, 5, 9, 5), "ZnZonePop");

  // Cumulative weights: the first at or above the draw, else the last.
  for (const std::vector<float>& weights : {std::vector<float>{0.2f, 0.5f, 1}, std::vector<float>{0.1f, 0.3f}}) {
    // Reseeding both for each list keeps the twin's draw equal to the one ZnPickModel makes. The
    // second list ends at 0.3, so larger draws run past it and must give index 1, the last.
    RandomPmSeed(&rng, 5);
    RandomPmSeed(&twin, 5);
    for (int i = 0; i < 200; ++i) {
      const float r = RandomPmFloat(&twin);
      uint32_t expected = uint32_t(weights.size()) - 1;
      for (uint32_t k = 0; k < weights.size(); ++k)
        if (r <= weights[k]) {
          expected = k;
          break;
        }
      ASSERT_EQ(ZnPickModel(&rng, uint32_t(weights.size()), weights.data()), expected) << r;
    }
  }
}

// ---- Terrain test ------------------------------------------------------------------------------

TEST_F(ZnPopTest, TerrainTestOverGroundFlagsModelFlagsAndHeights) {
  Flat();
  // Ground type 1 (flag 2, excludes groundcover) from vertex column 20,
  // type 2 (flag 0x40, marked) below row 40.
  SetGround({0, 2, 0x40}, [](uint32_t x, uint32_t y) { return uint8_t(x >= 20 ? 1 : y >= 40 ? 2 : 0); });
  ASSERT_NE(One({ZnTestEntry(10, 4, 1, {u"m"})}), nullptr);
  const float h = 10;
  // The box reaches h + 96 to the right: column 20 is in it from here on.
  const float edge = 20 * 96 - 96 - h;
  // Ground rows count down from the upper edge. The first value lies near row 5, on plain ground;
  // the second is row 45, far enough below row 40 for the whole box to be on marked ground.
  const float yTop = 6144 - 500, yMarked = 6144 - 45 * 96;
  // A result of 0 accepts the point and 2 refuses it. The ground is at -100, so a zone height of
  // -84 leaves exactly 16 units of clearance and -85 leaves 15, which is refused. With 0x100 the
  // ground must lie at least 120 below: -220 gives 120 and passes, -219 gives 119 and fails.
  const struct {
    const char* what;
    float x, y, zoneHeight;
    uint32_t flags;
    uint32_t expected;
  } cases[] = {
      {"plain ground", 500, yTop, 0, 0, 0},
      {"excluded ground just outside the box", edge - 1, yTop, 0, 0, 0},
      {"excluded ground inside the box", edge + 1, yTop, 0, 0, 2},
      {"excluded ground allowed by 0x200", edge + 1, yTop, 0, ZN_MODEL_ANY_GROUND, 0},
      {"0x400 on unmarked ground", 500, yTop, 0, ZN_MODEL_MARKED_GROUND, 2},
      {"0x400 on marked ground", 500, yMarked, 0, ZN_MODEL_MARKED_GROUND, 0},
      {"ground 16 above the water", 500, yTop, -84, 0, 0},
      {"ground less than 16 above the water", 500, yTop, -85, 0, 2},
      {"0x1 ignores the water", 500, yTop, -85, ZN_MODEL_IGNORE_WATER, 0},
      {"0x100: 120 below", 500, yTop, -220, ZN_MODEL_HIGH_GROUND, 0},
      {"0x100: less", 500, yTop, -219, ZN_MODEL_HIGH_GROUND, 2},
      {"0x40 at the zone height", 500, yTop, -100, ZN_MODEL_AT_ZONE_HEIGHT, 0},
      {"0x40 below", 500, yTop, -99, ZN_MODEL_AT_ZONE_HEIGHT, 2},
      {"0x80 below", 500, yTop, -99, ZN_MODEL_WATER_AT_HEIGHT, 2},
      {"outside the map", -1, yTop, 0, 0, 2},
      {"on the upper edge", 500, 6144, 0, 0, 2},
      {"not a number", NAN, yTop, 0, 0, 2},
  };
  for (const auto& c : cases) {
    // Starts as non-zero so that the check below can tell a cleared normal from one left
    // untouched. It must be cleared for refused points as well.
    Vec3 n{1, 1, 1};
    EXPECT_EQ(ZnTerrainTest(set, {c.x, c.y}, h, c.zoneHeight, c.flags, &n), c.expected) << c.what;
    EXPECT_EQ(n.x, 0) << c.what;  // no slope test: no normal
  }
  // With no terrain attached there is no ground to test, and a point that passed before is
  // refused.
  ZnSetTerrain(set, nullptr);
  Vec3 n{};
  EXPECT_EQ(ZnTerrainTest(set, {500, yTop}, h, 0, 0, &n), 2u);
}

// The slopes close in on both limits: flat-only changes its answer between 0.56 and 0.60,
// steep-only between 1.70 and 1.76. Slopes between the two limits, such as 1.00 and 1.60, are
// refused by the flag they are tried with.
TEST_F(ZnPopTest, SlopeTestsOnTiltedPlanesAndFacingDownTheSlope) {
  const struct {
    float slope;  // rise over run
    uint32_t flags;
    uint32_t expected;
  } cases[] = {
      {0.50f, ZN_MODEL_FLAT_ONLY, 0},  {0.56f, ZN_MODEL_FLAT_ONLY, 0},  {0.60f, ZN_MODEL_FLAT_ONLY, 2},
      {1.00f, ZN_MODEL_FLAT_ONLY, 2},  {1.60f, ZN_MODEL_STEEP_ONLY, 2}, {1.70f, ZN_MODEL_STEEP_ONLY, 2},
      {1.76f, ZN_MODEL_STEEP_ONLY, 0}, {2.50f, ZN_MODEL_STEEP_ONLY, 0}, {0.0f, ZN_MODEL_STEEP_ONLY, 2},
  };
  for (const auto& c : cases) {
    // The ground falls (z grows) toward +x.
    MakeTerrain(kZnpBounds, [&](uint32_t x, uint32_t) { return -5000 + c.slope * 96 * float(x); });
    // A zone height of 1e6 puts the water far below even the steepest plane, so that the slope
    // alone decides the result.
    ASSERT_NE(One({ZnTestEntry(10, 4, 1, {u"m"})}, 1e6f), nullptr);
    Vec3 n{};
    EXPECT_EQ(ZnTerrainTest(set, {3000, 3000}, 10, 1e6f, c.flags, &n), c.expected) << c.slope << " " << c.flags;
    // On a plane rising by s in z per unit of x, the upward normal is proportional to (s, 0, -1),
    // so this ratio gives back the slope. It is checked for refused slopes too, since the normal
    // is written either way.
    EXPECT_NEAR(n.x / -n.z, c.slope, 1e-3) << c.slope;
    if (c.expected == 0 && (c.flags & ZN_MODEL_STEEP_ONLY)) {
      Vec3 fwd{}, up{};
      // The angle of 1.0 must have no effect here: the forward direction comes from the slope,
      // while up stays vertical.
      ZnOrient(terrain, {3000, 3000}, n, c.flags, 1.0f, &fwd, &up);
      EXPECT_NEAR(fwd.x, 1, 0.01);  // down the slope
      EXPECT_NEAR(fwd.y, 0, 1e-6);
      EXPECT_EQ(up.z, -1);
    }
  }
}

// ---- Orientation -----------------------------------------------------------------------------

TEST_F(ZnPopTest, OrientationByFlags) {
  Flat();
  const float a = 0.5f, c = std::cos(a), s = std::sin(a);
  const struct {
    const char* what;
    // A normal whose z is 0 counts as missing, and the terrain at the position is asked instead.
    // That is why {0.5, 0, 0} gives the level ground's result and not a forward of (1, 0, 0).
    Vec3 n;
    uint32_t flags;
    // Without tilt, an angle of exactly 0 is a special case: forward is (0, 1, 0), not the (1, 0,
    // 0) that cosine and sine would give. The tilted cases use angle 0 like any other.
    float angle;
    // For the tilted cases these are read across the three vectors: forward takes the y components
    // of w, v and k, and up takes their z components. On the slope, w = (0, 1, 0), v = (0.8, 0,
    // 0.6) and k = (0.6, 0, -0.8) give (1, 0, 0) and (0, 0.6, -0.8).
    Vec3 forward, up;
  } cases[] = {
      {"no tilt flag, angle 0", {0.6f, 0, -0.8f}, 0, 0, {0, 1, 0}, {0, 0, -1}},
      {"no tilt flag", {0.6f, 0, -0.8f}, 0x800, a, {c, s, 0}, {0, 0, -1}},
      {"steep: the normal's direction", {0, -0.6f, -0.8f}, ZN_MODEL_STEEP_ONLY, a, {0, -1, 0}, {0, 0, -1}},
      {"steep on level ground falls back", {0, 0, -1}, ZN_MODEL_STEEP_ONLY, a, {c, s, 0}, {0, 0, -1}},
      {"steep without a normal asks the (level) terrain", {0.5f, 0, 0}, ZN_MODEL_STEEP_ONLY, 0, {0, 1, 0}, {0, 0, -1}},
      // k = (0, 0, -1), v = k x (1, 0, 0) = (0, -1, 0), w = v x k = (1, 0, 0).
      {"tilt on level ground", {0, 0, -1}, ZN_MODEL_TILT_NORMAL, 0, {0, -1, 0}, {0, 0, -1}},
      {"part tilt, normal from the terrain", {0, 0, 0}, ZN_MODEL_TILT_PART, 0, {0, -1, 0}, {0, 0, -1}},
      // k = (0.6, 0, -0.8), v = k x (0, 1, 0) = (0.8, 0, 0.6), w = v x k = (0, 1, 0).
      {"tilt on a slope", {0.6f, 0, -0.8f}, ZN_MODEL_TILT_NORMAL, 1.5707964f, {1, 0, 0}, {0, 0.6f, -0.8f}},
  };
  for (const auto& k : cases) {
    Vec3 fwd{}, up{};
    ZnOrient(terrain, {3000, 3000}, k.n, k.flags, k.angle, &fwd, &up);
    EXPECT_NEAR(fwd.x, k.forward.x, 0.01) << k.what;
    EXPECT_NEAR(fwd.y, k.forward.y, 0.01) << k.what;
    EXPECT_NEAR(fwd.z, k.forward.z, 0.01) << k.what;
    EXPECT_NEAR(up.x, k.up.x, 0.01) << k.what;
    EXPECT_NEAR(up.y, k.up.y, 0.01) << k.what;
    EXPECT_NEAR(up.z, k.up.z, 0.01) << k.what;
  }
}

// ---- Neighbours ---------------------------------------------------------------------------

TEST_F(ZnPopTest, LargerInstancesNearbyRefuseAPoint) {
  set = ZnCreate(kZnpBounds, 0);
  ZnDefEntry parentEntry{};
  parentEntry.exclusion = 10;
  // Level 0 is the one asking, so only the levels above it need a window. Each is opened to its
  // full bounds by hand, as no camera update runs here, and its ring is restarted at the same
  // corner.
  for (uint32_t l = 1; l < ZN_LEVEL_COUNT; ++l) {
    ZnLevel* lv = &set->map.levels[l];
    std::copy_n(lv->bounds, 4, lv->window);
    ZnLevelResetRing(lv, lv->bounds[0], lv->bounds[1]);
  }
  // Stores a cell from pairs of point number and position. Records are packed in list order, so
  // the pairs must be given by ascending point number to match the taken flags.
  const auto put = [&](uint32_t level, int32_t x, int32_t y, std::vector<std::pair<uint32_t, Vec2>> points) {
    bool taken[5] = {};
    ZnInstance recs[5] = {};
    for (size_t i = 0; i < points.size(); ++i) {
      taken[points[i].first] = true;
      recs[i].level = uint8_t(level);
      recs[i].entry = &parentEntry;
      recs[i].position = {points[i].second.x, points[i].second.y, 0};
    }
    ZnCellStore(&set->map, level, x, y, uint32_t(points.size()), taken, recs);
  };
  const float h = 4;  // reach 14
  // Parent (1, 2) of level-0 cells (2..3, 4..5); its parent (0, 1) at level 2.
  put(1, 1, 2, {{2, {300, 500}}});
  put(2, 0, 1, {{0, {1000, 1000}}});
  // Neighbour cells of the parent: (1, 1) above in rows, (0, 2) to the left.
  put(1, 1, 1, {{0, {250, 380}}, {3, {200, 370}}});
  put(1, 0, 2, {{0, {100, 450}}, {1, {150, 430}}});
  // Each position lies 13.9 or 14.1 from one stored instance, against a reach of 4 + 10 = 14. In
  // the cases naming a point or neighbour that is not asked, the distance is 13.9, so only the
  // choice of neighbour can explain the missing refusal.
  const struct {
    const char* what;
    int32_t x, y;
    Vec2 p;
    bool refused;
  } cases[] = {
      {"the parent's instance within reach", 2, 4, {300, 513.9f}, true},
      {"just beyond", 2, 4, {300, 514.1f}, false},
      {"the grandparent's", 3, 5, {1013.9f, 1000}, true},
      {"x odd, y even: point 0 above", 3, 4, {250, 393.9f}, true},
      {"x odd, y even: not point 3 above", 3, 4, {200, 383.9f}, false},
      {"x even, y even: point 1 to the left", 2, 4, {163.9f, 430}, true},
      {"x even, y even: not point 0 to the left", 2, 4, {100, 463.9f}, false},
      {"x even, y odd: no neighbour", 2, 5, {163.9f, 430}, false},
      {"x odd, y odd: no neighbour", 3, 5, {250, 393.9f}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZnLargerNearby(set, c.p, h, 0, c.x, c.y), c.refused) << c.what;
  // Point 1 is the first record when point 0 is free.
  ZnCellRelease(&set->map, 1, 0, 2);
  put(1, 0, 2, {{1, {150, 430}}});
  EXPECT_TRUE(ZnLargerNearby(set, {163.9f, 430}, h, 0, 2, 4));
  // Outside the level's window nothing is asked.
  set->map.levels[1].window[0] = 1;
  // Level 1 column 0 now lies outside the window. The instance at (150, 430) is still stored and
  // still 13.9 away, but its cell is skipped.
  EXPECT_FALSE(ZnLargerNearby(set, {163.9f, 430}, h, 0, 2, 4));
}

// ---- Placement -------------------------------------------------------------------------------

TEST_F(ZnPopTest, FullDensityFillsEveryPointAtFixedOffsets) {
  Flat();
  const std::u16string model = PutZnModel(0x700, 3);
  ASSERT_NE(One({ZnTestEntry(12, 4, 1, {model})}), nullptr);
  Show();
  const float size = 192, h = 12;
  uint32_t cells = 0;
  // With size 192 and h 12 the fixed offset is 0.4 * 192 - 12 = 64.8. In the corner cell (31, 31),
  // point 0 gets y = 5952 + 153.6 + 64.8 = 6170.4 and point 1 the same x, both off the map, so the
  // expected mask is 28.
  EachCell(1, [&](int32_t x, int32_t y, const std::vector<ZnInstance>& cell, uint32_t mask) {
    // Points beyond the map's upper or right edge are refused.
    uint32_t expected = 0;
    std::vector<Vec2> at;
    for (uint32_t i = 0; i < 5; ++i) {
      const Vec2 p{size * kZnpU[i] + float(x) * size + 0.4f * size - h,
                   size * kZnpV[i] + float(y) * size + 0.4f * size - h};
      if (p.x < 6144 && p.y < 6144) {
        expected |= 1u << i;
        at.push_back(p);
      }
    }
    ASSERT_EQ(mask, expected) << x << "," << y;
    ASSERT_EQ(cell.size(), at.size());
    for (size_t k = 0; k < at.size(); ++k) {
      EXPECT_NEAR(cell[k].position.x, at[k].x, 1e-3);
      EXPECT_NEAR(cell[k].position.y, at[k].y, 1e-3);
      EXPECT_EQ(cell[k].position.z, -100);
    }
    ++cells;
  });
  // 6144 / 192 = 32 cells a side; this also guards against a window that covers just part of the
  // map.
  EXPECT_EQ(cells, 32u * 32u);
}

TEST_F(ZnPopTest, NoiseKindTwoLeavesCellsEmptyAboveHalf) {
  Flat();
  const std::u16string model = PutZnModel(0x701, 3);
  ASSERT_NE(One({ZnTestEntry(12, 2, 1, {model})}), nullptr);
  Show();
  uint32_t empty = 0, filled = 0;
  EachCell(1, [&](int32_t x, int32_t y, const std::vector<ZnInstance>& cell, uint32_t) {
    // Kind 2 doubles the sample, so a sample above 0.5 exceeds the density of 1 and the cell stays
    // empty. The coordinates are XORed with the zone's 3 first: x = 5 becomes 6, which reads
    // column 3 of the table.
    const float s = ZnNoiseSample(float(int32_t(3u ^ uint32_t(x))), float(int32_t(3u ^ uint32_t(y))), 0.5f);
    if (s > 0.5f) EXPECT_TRUE(cell.empty()) << x << "," << y;
    (cell.empty() ? empty : filled)++;
  });
  EXPECT_GT(empty, 100u);
  EXPECT_GT(filled, 100u);
}

TEST_F(ZnPopTest, PointsRefusedByOneEntryStayFreeForTheNext) {
  Flat();
  // Marked ground in the left half only.
  SetGround({0, 0x40}, [](uint32_t x, uint32_t) { return uint8_t(x < 32 ? 1 : 0); });
  const std::u16string model = PutZnModel(0x702, 3);
  // The exclusions 12, 16 and 18 used in this test all fall on level 1, so the entries compete for
  // the same five points of each cell.
  ContentZnEntry marked = ZnTestEntry(12, 4, 1, {model});
  marked.flags = {ZN_MODEL_MARKED_GROUND};
  ContentZnEntry sparse = ZnTestEntry(14, 4, 0, {model});  // density 0: refuses every point
  ContentZnEntry rest = ZnTestEntry(16, 4, 1, {model});
  ContentZones z;
  z.defs.push_back({0, u"d", {sparse, marked, rest}});
  z.defs.push_back({0, u"e", {ZnTestEntry(18, 4, 1, {model})}});
  // A small zone first: its points outside it are refused by the zone test
  // and left to the zone after it.
  z.zones.push_back(ZnTestZone(2, 5, 0, 1000, 1000, 1300, 1300));
  z.zones.push_back(ZnTestZone(1, 3, 0, -1000, -1000, 7144, 7144));
  ASSERT_NE(Build(kZnpBounds, z), nullptr);
  Show();
  const ZnDefinition* d = ZnDefGet(&set->defs, 1);
  const ZnDefinition* e = ZnDefGet(&set->defs, 2);
  uint32_t byMarked = 0, byRest = 0, byZone = 0;
  EachCell(1, [&](int32_t x, int32_t y, const std::vector<ZnInstance>& cell, uint32_t mask) {
    // Cells in the last column or row have points that fall off the map, so a full mask cannot be
    // expected there.
    if (x >= 31 || y >= 31) return;  // points beyond the map edge
    ASSERT_EQ(mask, 31u) << x << "," << y;  // every point filled by someone
    for (const ZnInstance& r : cell) {
      ASSERT_NE(r.entry, &d->entries[0]);
      if (r.entry == &d->entries[1]) {
        ++byMarked;
        // The whole box, exclusion plus 96, must stay on marked ground, which ends at column 32,
        // that is x = 3072.
        EXPECT_LE(r.position.x + 12 + 96, 32 * 96);
      } else if (r.entry == &d->entries[2]) {
        ++byRest;
      } else {
        ASSERT_EQ(r.entry, &e->entries[0]);
        ++byZone;
        // The zone test keeps the full exclusion of 18 inside the small zone, not just the
        // instance's centre.
        EXPECT_GE(r.position.x - 18, 1000);
        EXPECT_LE(r.position.y + 18, 1300);
      }
    }
  });
  // The lower bounds make sure each entry really took part; without them the loop could pass with
  // one entry filling everything.
  EXPECT_GT(byMarked, 500u);
  EXPECT_GT(byRest, 500u);
  EXPECT_GT(byZone, 0u);
}

TEST_F(ZnPopTest, PlacedModelsScalesAndLevelZero) {
  Flat();
  // Drawn as far as 16000 units: the entry's fade start limits it.
  const std::u16string model = PutZnModel(0x703, 3, 5000);
  // Exclusions of 12, 24 and 5 put the three entries on levels 1, 2 and 0, so each level below can
  // be checked for one entry alone. Noise kind 0 at density 0.5 makes the first two depend on
  // random draws.
  ContentZnEntry grow = ZnTestEntry(12, 0, 0.5f, {model});
  grow.scaleVariance = 0.3f;
  ContentZnEntry shrink = ZnTestEntry(24, 0, 0.5f, {model});
  shrink.scaleVariance = 0.3f;
  shrink.flags = {ZN_MODEL_SHRINK_ONLY};
  ContentZnEntry tiny = ZnTestEntry(5, 4, 1, {u"clump", u"other"});
  ContentZones z;
  z.defs.push_back({0, u"d", {grow, shrink, tiny}});
  z.level0 = {{2, 3}};  // "clump" is level-0 model 1
  z.zones.push_back(ZnTestZone(1, 3, 0, -1000, -1000, 7144, 7144));
  ASSERT_NE(Build(kZnpBounds, z), nullptr);
  Show();
  for (uint32_t level : {1u, 2u}) {
    float low = 2, high = 0;
    EachCell(level, [&](int32_t, int32_t, const std::vector<ZnInstance>& cell, uint32_t) {
      for (const ZnInstance& r : cell) {
        ASSERT_NE(r.model, nullptr);
        const ModelInstance* m = ModelFromHandle(r.model);
        const float s = m->scale;
        // Scales come in whole steps of 0.004: 0.7 is 175 steps and 1.3 is 325.
        EXPECT_NEAR(s / 0.004f, std::round(s / 0.004f), 1e-3);
        low = std::min(low, s);
        high = std::max(high, s);
        EXPECT_EQ(GrModelFromHandle(m->mainModel)->layer, ZN_MODEL_LAYER);
        // The first alpha is the distance fade from the camera at placement.
        EXPECT_EQ(r.alpha, ZnInstanceDistanceAlpha(&set->map, &r));
        EXPECT_EQ(m->requestedOpacity, uint32_t(std::lround(r.alpha * 255)));
        EXPECT_EQ(m->position[0], r.position.x);
        EXPECT_EQ(m->forward[1], r.forward.y);
        EXPECT_EQ(r.timer, ZN_OCCLUSION_TIMER);
        EXPECT_EQ(r.stamp, 0xFFFFFFFFu);
      }
    });
    // A variance of 0.3 gives 0.7 to 1.3, and shrink-only caps it at 1.0. The checks after these
    // ask that the scales really spread toward the ends of that range.
    EXPECT_GE(low, 0.7f - 1e-4f);
    EXPECT_LE(high, (level == 2 ? 1.0f : 1.3f) + 1e-4f);
    EXPECT_LT(low, 0.8f);
    if (level == 1) EXPECT_GT(high, 1.2f);
  }
  const ZnDefEntry* entries = ZnDefGet(&set->defs, 1)->entries;
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_NE(entries[i].models[0], nullptr);
    EXPECT_EQ(entries[i].models[0]->drawDistance, 16000);
    // The kept draw distance is the smaller of the model's 16000 and the entry's fade start.
    EXPECT_EQ(entries[i].drawDistances[0], entries[i].fadeStart);
    EXPECT_LT(entries[i].fadeStart, 16000);
  }
  // Level 0 makes no model; its instances name their cluster geometry.
  uint32_t clumps = 0, others = 0;
  EachCell(0, [&](int32_t, int32_t, const std::vector<ZnInstance>& cell, uint32_t) {
    for (const ZnInstance& r : cell) {
      EXPECT_EQ(r.model, nullptr);
      // "clump" is the entry's first model and maps to cluster 1; "other" is not in the level-0
      // list and gets cluster 0.
      EXPECT_EQ(r.cluster, r.modelIndex == 0 ? 1u : 0u);
      (r.modelIndex == 0 ? clumps : others)++;
    }
  });
  EXPECT_GT(clumps, 100u);
  EXPECT_GT(others, 100u);
  // A pending work list is the caller's error.
  set->pop.work.Add(ZnWorkItem{});
  EXPECT_XQ_ASSERT(ZnPopulateCell(set, 1, 0, 0), "ZnZonePop");
  // Removes the item planted above, so that the set is not torn down with work still pending.
  set->pop.work.SetCount(0);
}

TEST_F(ZnPopTest, SmallModelsInFullShadeAreMadeShaded) {
  Flat();
  // The top-left chunk's light texture is opaque at every level: full shade.
  const float v[3] = {1500, 4500, -500};
  // The view point lies inside the top-left chunk. The tasks must be flushed until none is left
  // before the chunk can be taken from its slot.
  TrnUpdateStep(terrain, v, v, true);
  while (terrain->tasks.total) TrnFlushTasks(terrain);
  TrnChunk* chunk = terrain->chunks.slots[TrnChunkIndex(&terrain->chunks, 0, 0)];
  ASSERT_NE(chunk, nullptr);
  const ImgSize size{256, 256};
  ImgLevelTable argb = ImgMemAlloc(PIXEL_ARGB8888, size, 4, nullptr);
  // Alpha 255 in each of the four levels, 256 down to 32 texels a side, so the shade does not
  // depend on which level is sampled.
  for (uint32_t k = 0; k < 4; ++k) std::fill_n(static_cast<uint32_t*>(argb[k]), (256u >> k) * (256u >> k), 0xFF808080u);
  ImgLevelTable dxt = ImgMemAlloc(PIXEL_DXT5, size, 4, nullptr);
  ImgBlt(dxt, nullptr, PIXEL_DXT5, nullptr, argb, nullptr, PIXEL_ARGB8888, nullptr, size, 4, 0, nullptr);
  MemFree(argb);
  HandleRec* tex = GrTextureCreate(dxt, PIXEL_DXT5, size, 4, 0);
  MemFree(dxt);
  // The texture must be on the chunk before Show, because the shaded flag checked below is set on
  // models that Show places.
  TrnChunkSetTexture(chunk, tex);
  HandleClose(tex);

  const std::u16string model = PutZnModel(0x704, 3);
  // Up to 76.8 units a model may stand in shade; a larger one never does
  // (both are of level 4).
  ASSERT_NE(One({ZnTestEntry(76.8f, 0, 0.6f, {model}), ZnTestEntry(80, 4, 1, {model})}), nullptr);
  Show();
  // The 76.8 entry comes first with density 0.6, which leaves points free for the 80 entry. Both
  // sizes therefore occur inside and outside the shaded chunk's level.
  const ZnDefEntry* small = &ZnDefGet(&set->defs, 1)->entries[0];
  uint32_t counts[2][2] = {};  // small?, shaded?
  EachCell(4, [&](int32_t, int32_t, const std::vector<ZnInstance>& cell, uint32_t) {
    for (const ZnInstance& r : cell) {
      const bool inChunk = r.position.x < 3072 && r.position.y >= 3072;
      const bool flagged = (ModelFromHandle(r.model)->state & 0x40) != 0;
      EXPECT_EQ(flagged, r.entry == small && inChunk) << r.position.x << "," << r.position.y;
      ++counts[r.entry == small][flagged];
    }
  });
  // Three of the four combinations must occur. The fourth, a large shaded model, is already ruled
  // out by the check in the loop.
  EXPECT_GT(counts[1][1], 0u);
  EXPECT_GT(counts[1][0], 0u);
  EXPECT_GT(counts[0][0], 0u);
  TrnChunkSetTexture(chunk, nullptr);
}

}  // namespace

// The game camera over forge terrain in the kit's own context (the camera's
// clients stay): following keeps the eye above sloping ground from every
// side and leaves it where flat ground would when the ground falls away
// behind; the view of a ground point stands on the terrain.
#include "Engine/Map/MapTerrainApi.h"
#include "support/fixtures/SlopeMap.h"
#include "support/gameui/GmCamKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kCamForgeAgent = 5;

class GmCamForgeTest : public GmCamKit {
 protected:
  void TearDown() override {
    MapSetCurrent(nullptr);
    GmCamKit::TearDown();
  }
  // A forge slope of `steepness` (0 flat) made current; its middle.
  Vec2 Slope(float steepness) {
    MapState* map = SlopeMapMakeCurrent(steepness);
    if (!map) return {0, 0};
    const Vec2 middle = SlopeMapLookDown(map);
    // The sphere lift meets the drawn triangles: build them all now, whatever
    // the terrain's task queue did before.
    while (map->terrain->tasks.total) TrnFlushTasks(map->terrain);
    return middle;
  }
  // The agent stands on the ground at `at` facing `facing`; the camera
  // follows it for three seconds.
  void FollowOnGround(Vec2 at, Vec2 facing) {
    GmCamKitRestart();
    Agent(kCamForgeAgent, {at.x, at.y, MapGetTerrainAltitude(at.x, at.y)}, facing);
    GmCamSetFollowed(kCamForgeAgent);
    ASSERT_TRUE(Run(3));
  }
};

TEST_F(GmCamForgeTest, FollowingKeepsTheEyeAboveTheSlopeAndStaysPutWhereTheGroundFallsAway) {
  // The slope rises towards -x and -y: the camera behind an agent facing +x
  // or +y stands uphill.
  struct Case {
    Vec2 facing;
    bool uphill;
  };
  const Case cases[] = {{{1, 0}, true}, {{0, 1}, true}, {{-1, 0}, false}, {{0, -1}, false}};
  const Vec2 middle = Slope(0);
  ASSERT_NE(middle.x, 0);
  FollowOnGround(middle, {1, 0});
  const Vec3 flatOffset = Vec3Diff(eye, target);  // the same from every side, turned
  ASSERT_LT(MapGetTerrainAltitude(eye.x, eye.y) - eye.z, 200);
  for (float steepness : {12.0f, 25.0f}) {
    ASSERT_NE(Slope(steepness).x, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "steepness " << steepness << ", facing (" << c.facing.x << ", "
                                      << c.facing.y << ")");
      FollowOnGround(middle, c.facing);
      // The terrain line keeps 40 units at the eye; the ground between its
      // points may rise a little above that line.
      EXPECT_GE(MapGetTerrainAltitude(eye.x, eye.y) - eye.z, 30) << "above the ground";
      const float flatHeight = flatOffset.z, horizontal = std::hypot(flatOffset.x, flatOffset.y);
      const float height = eye.z - target.z;
      if (c.uphill) {
        EXPECT_LT(height, flatHeight - 10) << "raised over the rising ground";
      } else {
        EXPECT_NEAR(height, flatHeight, 0.5f);
        EXPECT_NEAR(std::hypot(eye.x - target.x, eye.y - target.y), horizontal, 0.5f);
      }
      EXPECT_NEAR(eye.x - target.x, -c.facing.x * std::hypot(eye.x - target.x, eye.y - target.y), 0.5f)
          << "still behind the agent";
    }
  }
}

// The view of a ground point looks at 80 units above the terrain there, from
// 400 units away at pitch 0.224, opposite the yaw.
TEST_F(GmCamForgeTest, TheViewOfAGroundPointStandsOnTheTerrain) {
  const Vec2 middle = Slope(12);
  ASSERT_NE(middle.x, 0);
  const struct {
    Vec2 offset;
    float yaw;
  } cases[] = {{{0, 0}, 0}, {{-800, -600}, 1.2f}, {{900, 700}, -2.5f}};
  for (const auto& c : cases) {
    const float x = middle.x + c.offset.x, y = middle.y + c.offset.y;
    const float ground = MapGetTerrainAltitude(x, y);
    Vec3 e, t;
    GmCamViewOfPoint(x, y, &e, c.yaw, &t);
    EXPECT_FLOAT_EQ(t.z, ground - 80) << x << ", " << y;
    EXPECT_FLOAT_EQ(t.x, x);
    EXPECT_NEAR(e.x, x - 400 * std::cos(0.224f) * std::cos(c.yaw), 1e-2);
    EXPECT_NEAR(e.y, y - 400 * std::cos(0.224f) * std::sin(c.yaw), 1e-2);
    EXPECT_NEAR(e.z, ground - 80 - 400 * std::sin(0.224f), 1e-2);
  }
  // The three grounds differ: the slope is read, not a constant.
  EXPECT_NE(MapGetTerrainAltitude(middle.x - 800, middle.y - 600), MapGetTerrainAltitude(middle.x + 900, middle.y + 700));
}

}  // namespace

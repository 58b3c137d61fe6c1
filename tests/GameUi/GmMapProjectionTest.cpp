// The area map's projection: the following kind's clamp against bounds
// wider and narrower than the visible size at zooms 1, 2 and 3.5, the fixed
// kind's clamp of a frame its parent clips on each side, frame points as
// map points at the corners and the centre, and the zoom kept in 1 to 3.5
// in the game context.
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Map/GmMapProjectionApi.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

namespace {

class GmMapProjectionTest : public GmMapKit {};

TEST_F(GmMapProjectionTest, FollowClampKeepsTheViewInsideOrCentred) {
  const GmMapRectI bounds{0, 0, 1000, 600};
  struct Row {
    const char* what;
    float zoom;
    Vec2 asked, want;
  };
  // A view of 400 x 300 frame pixels: 400 x 300 map pixels at zoom 1, 200 x 150 at 2.
  const Row rows[] = {
      {"inside at zoom 1", 1, {500, 300}, {500, 300}},
      {"past the top-left at zoom 1", 1, {10, 10}, {200, 150}},
      {"past the bottom-right at zoom 1", 1, {990, 590}, {800, 450}},
      {"past the top-left at zoom 2", 2, {10, 10}, {100, 75}},
      {"past the bottom-right at zoom 3.5", 3.5f, {999, 599}, {1000 - 200 / 3.5f, 600 - 150 / 3.5f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Vec2 got = GmMapProjectionClamp(bounds, {400, 300}, r.zoom, r.asked);
    EXPECT_NEAR(got.x, r.want.x, 1e-3f);
    EXPECT_NEAR(got.y, r.want.y, 1e-3f);
  }
  // A map smaller than the window stays centred on both axes, whatever is asked.
  for (float zoom : {1.0f, 2.0f, 3.5f}) {
    const Vec2 got = GmMapProjectionClamp({100, 50, 160, 90}, {400, 300}, zoom, {0, 1000});
    EXPECT_FLOAT_EQ(got.x, 130) << zoom;
    EXPECT_FLOAT_EQ(got.y, 70) << zoom;
  }
  // Wider than the view on x only: x clamped, y in the middle.
  const Vec2 mixed = GmMapProjectionClamp({0, 0, 1000, 100}, {400, 300}, 1, {0, 0});
  EXPECT_FLOAT_EQ(mixed.x, 200);
  EXPECT_FLOAT_EQ(mixed.y, 50);
}

// Worked by hand for a 200 x 100 frame asked to centre on (500, 300).
TEST_F(GmMapProjectionTest, FixedClampOfAClippedFrame) {
  struct Row {
    const char* what;
    GmMapRectF visible;  // from the frame's top-left, y down
    Vec2 size, centre;
  };
  const Row rows[] = {
      {"not clipped", {0, 0, 200, 100}, {200, 100}, {500, 300}},
      // l < 1: x + (200 - 150) = 550, then x >= 500: + (150 - 200) x 0.5 = 525.
      {"clipped on the right", {0, 0, 150, 100}, {150, 100}, {525, 300}},
      // l >= 1: x stays at the asked 500, then + (150 - 200) x 0.5 = 475.
      {"clipped on the left", {50, 0, 200, 100}, {150, 100}, {475, 300}},
      // t < 1: y - (100 - 60) = 260, then + (60 - 100) x -0.5 = 280.
      {"clipped at the bottom", {0, 0, 200, 60}, {200, 60}, {500, 280}},
      // t >= 1: y 300, + (60 - 100) x -0.5 = 320.
      {"clipped at the top", {0, 40, 200, 100}, {200, 60}, {500, 320}},
      // Right and bottom: x 525 as above, y 280 as above.
      {"clipped on the right and at the bottom", {0, 0, 150, 60}, {150, 60}, {525, 280}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Vec2 size{200, 100}, centre{500, 300};
    GmMapProjectionFixedClamp(r.visible, &size, &centre);
    EXPECT_FLOAT_EQ(size.x, r.size.x);
    EXPECT_FLOAT_EQ(size.y, r.size.y);
    EXPECT_FLOAT_EQ(centre.x, r.centre.x);
    EXPECT_FLOAT_EQ(centre.y, r.centre.y);
  }
}

TEST_F(GmMapProjectionTest, ScreenToMapAndZoomLimits) {
  OnMap(kGdMapFixPlain);
  GmMapProjection* p = GmMapProjectionCreate(0, 0);
  ASSERT_EQ(p->ops, &GmMapProjectionFollow);
  p->viewSize = {400, 300};
  p->bounds = {-100000, -100000, 100000, 100000};
  GmMapProjectionSetZoom(p, 2);
  p->ops->setCentre(p, {1000, 500}, true);
  struct Row {
    Vec2 frame, map;
  };
  const Row rows[] = {
      {{0, 0}, {1000, 500}},     {{-1, 1}, {900, 425}},  {{1, 1}, {1100, 425}},
      {{-1, -1}, {900, 575}},    {{1, -1}, {1100, 575}},
  };
  for (const Row& r : rows) {
    const Vec2 got = GmMapProjectionScreenToMap(p, r.frame);
    EXPECT_FLOAT_EQ(got.x, r.map.x) << r.frame.x << "," << r.frame.y;
    EXPECT_FLOAT_EQ(got.y, r.map.y) << r.frame.x << "," << r.frame.y;
  }
  for (float z : {0.2f, 1.0f, 2.75f, 3.5f, 9.0f}) {
    GmMapProjectionSetZoom(p, z);
    EXPECT_FLOAT_EQ(GmContextMapZoom(), std::clamp(z, 1.0f, 3.5f)) << z;
    EXPECT_FLOAT_EQ(p->ops->zoom(p), std::clamp(z, 1.0f, 3.5f)) << z;
  }
  GmMapProjectionDestroy(p);
  // The fixed kind draws at 1 and always shows its area's centre.
  GmMapProjection* fixed = GmMapProjectionCreate(0, 4864);
  ASSERT_EQ(fixed->ops, &GmMapProjectionFixed);
  EXPECT_EQ(fixed->ops->zoom(fixed), 1.0f);
  EXPECT_EQ(fixed->ops->follows(fixed), 0u);
  GmMapProjectionDestroy(fixed);
}

}  // namespace

// The map viewport: the visible rect and scale from content, view size, zoom
// and centre; the clamp; the spring that moves the centre.
#include "Game/Windows/Map/GmMapApi.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
GmMapViewport GmMapVpMake(GmMapRectI content, float w, float h) {
  GmMapViewport v;
  ViewSetPoint(&v.worldSize, content.right, content.bottom);
  GmMapViewportSetContent(&v, content);
  GmMapViewportSetViewSize(&v, w, h);
  return v;
}
}  // namespace

// One table: content, view, zoom, asked target (jump) → visible rect, scale.
TEST(GmMapViewportTest, VisibleRectAndScaleFollowContentViewZoomAndCentre) {
  struct Row {
    const char* name;
    GmMapRectI content;
    float w, h, t;
    Vec2 target;
    GmMapRectF rect;
    float scale;
  };
  const Row rows[] = {
      // A wide view: the content's height fills it at t = 0 (g = 1000 / 500).
      {"whole content, wide view", {0, 0, 4000, 1000}, 800, 500, 0, {1000, 300}, {1200, -0, 2800, 1000}, 1},
      // A tall view: the content's width fills it (g = 600 / 300).
      {"whole content, tall view", {0, 0, 600, 3000}, 300, 500, 0, {0, 0}, {0, 1000, 600, 2000}, 1},
      // One map pixel per frame pixel around the clamped centre.
      {"full zoom", {0, 0, 4000, 1000}, 800, 500, 1, {1000, 300}, {600, 50, 1400, 550}, 1},
      {"full zoom clamps to the content", {0, 0, 4000, 1000}, 800, 500, 1, {10, 10}, {0, 0, 800, 500}, 1},
      // Content narrower than the view: the centre stays in its middle.
      {"narrow content", {100, 200, 500, 400}, 800, 500, 1, {3000, -70}, {-100, 50, 700, 550}, 1},
      // Half way: centre and size blend; a content smaller than the view
      // makes a rect smaller than the view, so a scale below 1.
      {"half zoom", {0, 0, 400, 200}, 800, 500, 0.5f, {0, 0}, {-80, -75, 480, 275}, 0.7f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GmMapViewport v = GmMapVpMake(r.content, r.w, r.h);
    GmMapViewportSetZoom(&v, r.t);
    GmMapViewportSetTarget(&v, r.target, true);
    const GmMapRectF got = GmMapViewportVisibleRect(&v);
    EXPECT_FLOAT_EQ(got.left, r.rect.left);
    EXPECT_FLOAT_EQ(got.top, r.rect.top);
    EXPECT_FLOAT_EQ(got.right, r.rect.right);
    EXPECT_FLOAT_EQ(got.bottom, r.rect.bottom);
    EXPECT_FLOAT_EQ(GmMapViewportScale(&v), r.scale);
    EXPECT_LE(GmMapViewportScale(&v), 1.0f);
  }
}

// The rect is cached: asking for the current centre keeps it valid; a jump
// moves centre and target at once; a new zoom or view size invalidates.
TEST(GmMapViewportTest, CacheAndJump) {
  GmMapViewport v = GmMapVpMake({0, 0, 4000, 2000}, 800, 600);
  GmMapViewportSetZoom(&v, 1);
  GmMapViewportSetTarget(&v, {1000, 1000}, true);
  EXPECT_EQ(v.spring.current.x, 1000);
  EXPECT_EQ(v.spring.target.x, 1000);
  GmMapViewportVisibleRect(&v);
  ASSERT_EQ(v.valid, 1u);
  GmMapViewportSetTarget(&v, {1000, 1000}, false);
  EXPECT_EQ(v.valid, 1u);
  GmMapViewportSetZoom(&v, 1);
  EXPECT_EQ(v.valid, 1u);
  EXPECT_EQ(GmMapViewportUpdate(&v, 1.0f / 60), 1u);  // at rest
  GmMapViewportSetViewSize(&v, 800, 600);
  EXPECT_EQ(v.valid, 1u);

  // Without jump only the target moves; the next update reports the change.
  GmMapViewportSetTarget(&v, {2000, 1200}, false);
  EXPECT_EQ(v.spring.current.x, 1000);
  EXPECT_EQ(v.spring.target.x, 2000);
  EXPECT_EQ(GmMapViewportUpdate(&v, 1.0f / 60), 0u);
  EXPECT_GT(GmMapViewportVisibleRect(&v).left, 600);

  GmMapViewportSetZoom(&v, 0.5f);
  EXPECT_EQ(v.valid, 0u);
  GmMapViewportVisibleRect(&v);
  GmMapViewportSetViewSize(&v, 400, 600);
  EXPECT_EQ(v.valid, 0u);
  // A new view size clamps with jump: the centre is on the target.
  EXPECT_EQ(v.spring.current.x, v.spring.target.x);
  // New content must not leave the old rect cached.
  GmMapViewportVisibleRect(&v);
  GmMapViewportSetContent(&v, {0, 0, 100, 100});
  EXPECT_EQ(v.valid, 0u);
}

// The spring: dt = 0 stays; 1/60 s steps approach the target from one side
// without passing it; the first two steps as computed by hand.
TEST(GmMapViewportTest, SpringApproachesWithoutPassing) {
  GmMapViewport v = GmMapVpMake({0, 0, 10000, 10000}, 800, 600);
  GmMapViewportSetTarget(&v, {1000, 1000}, true);
  GmMapViewportSetTarget(&v, {2000, 1500}, false);
  GmMapViewportUpdate(&v, 0);
  EXPECT_EQ(v.spring.current.x, 1000);
  EXPECT_EQ(v.spring.current.y, 1000);

  // By hand, smooth time 0.25: omega 8, x = 8/60, k = 1/(1 + x + x²/2 + x³/6).
  const double w = 8, dt = 1.0 / 60, x = w * dt, k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
  double cur = 1000, vel = 0;
  for (int step = 0; step < 2; ++step) {
    const double change = cur - 2000, temp = (vel + w * change) * dt;
    vel = (vel - w * temp) * k;
    cur = 2000 + (change + temp) * k;
    GmMapViewportUpdate(&v, 1.0f / 60);
    EXPECT_NEAR(v.spring.current.x, cur, 1e-2) << "step " << step;
    EXPECT_NEAR(v.spring.velocity.x, vel, 1e-2) << "step " << step;
  }
  float last = v.spring.current.x;
  for (int step = 0; step < 600; ++step) {
    GmMapViewportUpdate(&v, 1.0f / 60);
    EXPECT_GE(v.spring.current.x, last);
    EXPECT_LE(v.spring.current.x, 2000.0f);
    EXPECT_LE(v.spring.current.y, 1500.0f);
    last = v.spring.current.x;
  }
  EXPECT_NEAR(last, 2000.0f, 0.5f);
}

TEST(GmMapViewportTest, SmoothstepEndsAndMiddle) {
  EXPECT_EQ(GmMapSmoothstep(0), 0.0f);
  EXPECT_EQ(GmMapSmoothstep(1), 1.0f);
  EXPECT_EQ(GmMapSmoothstep(0.5f), 0.5f);
  EXPECT_NEAR(GmMapSmoothstep(0.25f), 3 * 0.0625 - 2 * 0.015625, 1e-6);
}

// The orbit solver and the ground clearance on test maps: the eye on the
// sphere around the pivot, the pitch-mode-1 distance cap, the floors at
// z = -20 and above the surface, the sight test and the clearance with the
// distances and flags that skip them, the sphere lift's cases, and no heap
// use once warm.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Game/Camera/GmCamStateApi.h"
#include "support/fakes/AllocCounter.h"
#include "support/gameui/GmCamMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float kCamObDt = 0.05f;
constexpr float kCamObSize = 6144;

void CamObNear3(const Vec3& expected, const Vec3& actual, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.05f) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.05f) << what;
  EXPECT_NEAR(actual.z, expected.z, 0.05f) << what;
}

// Enough frames at rate 6 and 10 for every value to reach its goal.
void CamObSettle(GmCamState* s, const Vec3& pivot, int frames = 120) {
  for (int i = 0; i < frames; ++i) GmCamOrbit(s, kCamObDt, 6, pivot, {1, 0}, 1.2f);
}

// A state already at yaw, pitch and distance (manual pitch).
void CamObPlace(GmCamState* s, float yaw, float pitch, float distance, uint32_t flags = 0) {
  GmCamSetYawGoal(s, yaw, true);
  s->pitch = s->pitchGoal = pitch;
  s->distance = s->distanceGoal = distance;
  s->flags = flags;
}

Vec3 CamObOnSphere(const Vec3& pv, float yaw, float pitch, float d, float side = 1) {
  return {pv.x - side * d * std::cos(pitch) * std::cos(yaw), pv.y - side * d * std::cos(pitch) * std::sin(yaw),
          pv.z - d * std::sin(pitch)};
}

float CamObFlat(float, float) { return 0; }

TEST(GmCamOrbitTest, OnFlatGroundTheEyeSitsOnTheSphere) {
  GmCamTestMap flat(kCamObSize, CamObFlat);
  ASSERT_TRUE(flat.map);
  struct Case {
    float yaw, pitch, distance;
  } cases[] = {{2.5f, 0.3f, 400}, {-1.0f, 0.6f, 700}, {0.2f, 0.1f, 250}};
  for (const Case& c : cases) {
    const std::string name = "yaw " + std::to_string(c.yaw);
    GmCamState s;
    s.yawGoal = c.yaw;  // the yaw follows it from the facing's start
    s.pitchGoal = c.pitch;
    s.distanceGoal = c.distance;
    s.sinceKeyTurn = 0;
    const Vec3 pivot{100, 200, -150};
    CamObSettle(&s, pivot);
    EXPECT_NEAR(s.distance, c.distance, 1e-2) << name;
    CamObNear3(CamObOnSphere(pivot, c.yaw, c.pitch, c.distance), s.eye.current, name + " eye");
    CamObNear3(CamObOnSphere(pivot, c.yaw, c.pitch, c.distance, -1), s.rearEye.current, name + " rear eye");
    CamObNear3(pivot, s.target.current, name + " target");
    EXPECT_NEAR(s.fov[0], 1.2f, 1e-4) << name;
    EXPECT_NEAR(s.sinceKeyTurn, 120 * kCamObDt, 1e-3) << name;
  }
}

TEST(GmCamOrbitTest, RateAndGoalDefaults) {
  GmCamTestMap flat(kCamObSize, CamObFlat);
  GmCamState s;
  s.rate = 2;
  GmCamOrbit(&s, kCamObDt, 6, {0, 0, -200}, {0, -1}, 1.2f);
  EXPECT_FLOAT_EQ(s.rate, 2.2f) << "eases into 6";
  EXPECT_FLOAT_EQ(s.yawGoal, std::atan2(-1.0f, 0.0f)) << "an unset goal takes the facing";
  EXPECT_EQ(s.yaw, s.yawGoal);
  EXPECT_EQ(s.savedYaw, s.yawGoal);
  GmCamOrbit(&s, kCamObDt, 3, {0, 0, -200}, {1, 0}, 1.2f);
  EXPECT_EQ(s.rate, 3) << "another rate is used as asked";
}

TEST(GmCamOrbitTest, PitchBelowThePivotCapsTheDistance) {
  GmCamTestMap flat(kCamObSize, CamObFlat);
  GmCamState s;
  CamObPlace(&s, 0, 0, 400);
  s.pitchGoal = -0.5235988f;
  s.distanceGoal = 900;
  const Vec3 pivot{0, 0, -500};
  CamObSettle(&s, pivot);
  EXPECT_NEAR(s.distance, 120, 1e-2);
  CamObNear3(CamObOnSphere(pivot, 0, -0.5235988f, 120), s.eye.current, "eye");
}

TEST(GmCamOrbitTest, FloorsAtMinusTwenty) {
  GmCamTestMap flat(kCamObSize, CamObFlat);
  // A pivot lower than 20 units above z = 0 is raised to -20.
  GmCamState s;
  CamObPlace(&s, 0, 0.5f, 400);
  CamObSettle(&s, {0, 0, -10}, 4);
  EXPECT_FLOAT_EQ(s.target.current.z, -20);
  CamObNear3(CamObOnSphere({0, 0, -20}, 0, 0.5f, 400), s.eye.current, "eye around the raised pivot");

  // An eye under the floor lifts eye, rear eye and pivot together.
  GmCamState low;
  CamObPlace(&low, 0, -0.1f, 400, GM_CAM_NO_TERRAIN | GM_CAM_NO_SIGHT);
  CamObSettle(&low, {0, 0, -30}, 4);
  const float lift = -20 - (-30 + 400 * std::sin(0.1f));
  EXPECT_NEAR(low.eye.current.z, -20, 1e-3);
  EXPECT_NEAR(low.rearEye.current.z, -20, 1e-3);
  EXPECT_NEAR(low.target.current.z, -30 + lift, 1e-3);
}

TEST(GmCamOrbitTest, SurfaceFloorKeepsTheEyeAHundredUnitsUp) {
  // The ground rises eastward by a quarter of a unit a unit.
  GmCamTestMap ramp(kCamObSize, [](float x, float) { return -0.25f * x - 800; });
  GmCamState s;
  // Yaw pi puts the eye east of the pivot, over higher ground; the rear eye
  // west, high enough above its ground to stay.
  CamObPlace(&s, 3.14159265f, 0.05f, 400, GM_CAM_SURFACE_FLOOR);
  const Vec3 pivot{0, 0, -820};
  CamObSettle(&s, pivot, 4);
  const Vec3& eye = s.eye.current;
  EXPECT_NEAR(eye.z, MapGetAltitude(PathPosition{eye.x, eye.y, 0, nullptr}, 0) - 100, 1e-2);
  CamObNear3(CamObOnSphere(pivot, 3.14159265f, 0.05f, 400, -1), s.rearEye.current, "rear eye stays");
  // With 0x10 as well the surface is not consulted (the eye, under the
  // ground there, is left where it is without the clearance).
  GmCamState both;
  CamObPlace(&both, 3.14159265f, 0.05f, 400, GM_CAM_SURFACE_FLOOR | GM_CAM_NO_TERRAIN | GM_CAM_NO_SIGHT);
  CamObSettle(&both, pivot, 4);
  CamObNear3(CamObOnSphere(pivot, 3.14159265f, 0.05f, 400), both.eye.current, "no surface floor");
}

TEST(GmCamOrbitTest, RisingGroundRaisesTheEyePitch) {
  // Ground rising westward by half a unit a unit, the pivot 50 units over it
  // and the eye due west: the camera line keeps 40 units (at the eye) above
  // the ground, h(r) = 50 - 0.6 r, and passes where that line is 400 units
  // from the pivot: 1.36 r^2 - 60 r - 157500 = 0.
  GmCamTestMap ramp(kCamObSize, [](float x, float) { return 0.5f * x; });
  GmCamState s;
  CamObPlace(&s, 0, 0, 400, GM_CAM_NO_SIGHT);
  const Vec3 pivot{0, 0, -50};
  CamObSettle(&s, pivot, 4);
  const double r = (60 + std::sqrt(3600.0 + 4 * 1.36 * 157500)) / (2 * 1.36);
  const float pitch = float(std::atan(-(50 - 0.6 * r) / r));
  CamObNear3(CamObOnSphere(pivot, 0, pitch, 400), s.eye.current, "eye raised");
  // The rear eye looks over falling ground: its pitch stays.
  CamObNear3(CamObOnSphere(pivot, 0, 0, 400, -1), s.rearEye.current, "rear eye");
  // Flag 0x10 leaves the pitch alone.
  GmCamState off;
  CamObPlace(&off, 0, 0, 400, GM_CAM_NO_SIGHT | GM_CAM_NO_TERRAIN);
  CamObSettle(&off, pivot, 4);
  CamObNear3(CamObOnSphere(pivot, 0, 0, 400), off.eye.current, "flag 0x10");
}

TEST(GmCamOrbitTest, SightAndClearanceByDistanceAndFlags) {
  GmCamTestMap boxes(kCamObSize, CamObFlat,
                     {{{-200, 0, -200}, {20, 50, 50}}, {{-30, 500, -200}, {10, 10, 10}}});
  ASSERT_TRUE(boxes.map && boxes.map->sight);
  struct Case {
    const char* name;
    Vec3 pivot;
    float distance;
    uint32_t flags;
    Vec3 eye;
  } cases[] = {
      {"a blocker pulls the eye in", {0, 0, -200}, 400, 0, {-180, 0, -200}},
      {"flag 0x4: no sight test", {0, 0, -200}, 400, GM_CAM_NO_SIGHT, {-400, 0, -200}},
      {"distance 55: no sight test", {0, 500, -200}, 55, 0, {-55, 500, -200}},
      {"distance 56: tested", {0, 500, -200}, 56, 0, {-20, 500, -200}},
      {"near the ground: lifted to 50", {0, 1000, -40}, 400, GM_CAM_NO_TERRAIN, {-400, 1000, -50}},
      {"flag 0x4: no clearance", {0, 1000, -40}, 400, GM_CAM_NO_TERRAIN | GM_CAM_NO_SIGHT, {-400, 1000, -40}},
      {"distance 55: no clearance", {0, 1000, -40}, 55, GM_CAM_NO_TERRAIN, {-55, 1000, -40}},
  };
  for (const Case& c : cases) {
    GmCamState s;
    CamObPlace(&s, 0, 0, c.distance, c.flags);
    CamObSettle(&s, c.pivot, 1);
    CamObNear3(c.eye, s.eye.current, c.name);
  }
}

TEST(GmCamOrbitTest, SphereLiftCases) {
  const float root2 = std::sqrt(2.0f);
  {
    GmCamTestMap plane(kCamObSize, [](float, float) { return -200.0f; });
    struct Case {
      const char* name;
      Vec3 q;
      float z;
    } cases[] = {
        {"within 50 of the plane", {10, 20, -180}, -250},
        {"under the plane", {10, 20, 300}, -250},
        {"on a cell corner", {0, 0, -200}, -250},
        {"more than 50 above: beyond the reach", {10, 20, -260}, -260},
        {"off the map rectangle", {3072, 20, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(GmCamSphereLift(c.q).z, c.z, 1e-2) << c.name;
    // A rectangle larger than the terrain: a point beyond the grid stays.
    plane.map->params.bounds.x1 = 5000;
    EXPECT_EQ(GmCamSphereLift({4000, 20, 0}).z, 0);
  }
  // At 45 degrees the sphere rests 50 sqrt 2 above the ground under its centre.
  GmCamTestMap slope(kCamObSize, [](float x, float) { return -x; });
  EXPECT_NEAR(GmCamSphereLift({100, 37, -90}).z, -100 - 50 * root2, 1e-2);
  EXPECT_NEAR(GmCamSphereLift({-700, 437, 800}).z, 700 - 50 * root2, 1e-2);
}

TEST(GmCamOrbitTest, SweptSphereMeetsFaceEdgeOrNothing) {
  // A level triangle at z = 0 wound as the terrain's: its normal points up.
  const Vec3 a{0, 0, 0}, b{100, 0, 0}, c{0, -100, 0};
  struct Case {
    const char* name;
    Vec3 start;
    float t;
  } cases[] = {
      {"face", {20, -20, -1000}, 950},
      {"edge 30 units aside", {-30, -50, -1000}, 960},
      {"corner", {-30, 40, -1000}, 1000 - std::sqrt(2500.0f - 2500.0f)},
      {"more than the radius aside", {-60, -50, -1000}, INFINITY},
      {"beyond the reach", {20, -20, -20000}, INFINITY},
      {"starting behind the plane", {20, -20, 100}, INFINITY},
  };
  for (const Case& k : cases) {
    const float t = GmCamSweepTriangle(k.start, 50, 10000, a, b, c);
    if (std::isinf(k.t))
      EXPECT_TRUE(std::isinf(t)) << k.name << " " << t;
    else
      EXPECT_NEAR(t, k.t, 1e-2) << k.name;
  }
}

TEST(GmCamOrbitTest, WarmOrbitAllocatesNothing) {
  GmCamTestMap hills(kCamObSize, [](float x, float y) { return -150 * (std::sin(x / 300) + std::cos(y / 400)) - 150; },
                     {{{-300, 0, -400}, {40, 40, 200}}});
  GmCamState s;
  CamObPlace(&s, 0.3f, 0.2f, 700);
  const Vec3 pivot{100, 50, MapGetAltitude(PathPosition{100, 50, 0, nullptr}, 0) - 80};
  CamObSettle(&s, pivot, 10);
  AllocCounter counter;
  GmCamOrbit(&s, kCamObDt, 6, pivot, {1, 0}, 1.2f);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  // The eye stays above the hills.
  const Vec3& eye = s.eye.current;
  EXPECT_LT(eye.z, MapGetAltitude(PathPosition{eye.x, eye.y, 0, nullptr}, 0));
}

}  // namespace

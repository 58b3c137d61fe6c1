// The camera state without a map: goal setters and their linked and unwrap
// rules, the approach helpers, the automatic pitch, point and polar
// smoothing, the direct view, the reset, and the terrain slope over profiles
// handed in as the terrain line query fills them.
#include "Game/Camera/GmCamStateApi.h"

#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Exercises the camera state's arithmetic on bare state and smoothing objects. Angles are in
// radians, and z falls with height, so a more negative slope climbs more steeply. Infinity marks a
// value that is not set yet; a smoothing step replaces such a value outright instead of blending
// from it. The smoothing cases use a time step of 0.05, which at rate 10 covers half of the
// remaining way. The terrain cases fill the state's hit list by hand before asking for the slope.
constexpr float kCamStPi = 3.14159265f;

// A relative tolerance of 1e-3 where the fast square roots enter.
void CamStNear(float expected, float actual, const std::string& what) {
  // The allowance never drops below 1e-3, so an expected 0 still has room; an expected 249.5 may
  // be off by about 0.25.
  EXPECT_NEAR(actual, expected, 1e-3f * std::max(1.0f, std::fabs(expected))) << what;
}
void CamStNear3(const Vec3& expected, const Vec3& actual, const std::string& what) {
  CamStNear(expected.x, actual.x, what + " x");
  CamStNear(expected.y, actual.y, what + " y");
  CamStNear(expected.z, actual.z, what + " z");
}

TEST(GmCamStateTest, ApproachesClampTheirStep) {
  struct Case {
    float from, to, rate, dt, expected;
  } cases[] = {
      {10, 20, -2, 0.25f, 10},  // rate x dt below 0: no step
      {10, 20, 2, 0.25f, 15},
      {10, 20, 8, 0.25f, 20},  // above 1: the goal, no overshoot
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GmCamApproach(c.from, c.to, c.rate, c.dt), c.expected) << c.rate;

  // From 3 to -3 the goal counts as -3 + 2 pi = 3.283, so half the way is pi. A full step ends on
  // 3.283 itself, outside [-pi, pi], and callers must accept that. From 10 the start becomes 10 -
  // 4 pi = -2.566, and half the way to 0 is -1.283.
  struct AngleCase {
    const char* name;
    float from, to, k, expected;
  } angles[] = {
      {"across +pi, the short way", 3.0f, -3.0f, 0.5f, kCamStPi},
      {"across -pi, the short way", -3.0f, 3.0f, 0.5f, kCamStPi},
      {"not wrapped again", 3.0f, -3.0f, 1.0f, -3.0f + 2 * kCamStPi},
      {"from 10 rad: reduced, then wrapped", 10.0f, 0.0f, 0.5f, (10.0f - 4 * kCamStPi) / 2},
      {"inside: plain approach", 0.5f, 1.5f, 0.25f, 0.75f},
  };
  for (const AngleCase& c : angles) CamStNear(c.expected, GmCamAngleApproach(c.from, c.to, c.k, 1), c.name);
  EXPECT_FLOAT_EQ(GmCamAngleWrap(7.0f), 7.0f - 2 * kCamStPi);  // below 3 pi: one turn off
  EXPECT_TRUE(std::isinf(GmCamAngleWrap(GM_CAM_UNSET)));
}

TEST(GmCamStateTest, YawGoalsUnwrapTheYawAndLinkTheSavedValues) {
  // The yaw itself is shifted by a turn when the goal lies more than pi away, so that later
  // blending takes the short way. With yaw 3 and goal -3 the gap is 6; the yaw becomes -3.283,
  // which is 0.283 from the goal.
  struct Case {
    const char* name;
    float yaw, goal, expectedYaw;
  } cases[] = {
      {"goal across -pi: the yaw loses a turn", 3.0f, -3.0f, 3.0f - 2 * kCamStPi},
      {"goal across +pi: the yaw gains a turn", -3.0f, 3.0f, -3.0f + 2 * kCamStPi},
      {"within pi: kept", 1.0f, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    GmCamState s;
    s.yaw = c.yaw;
    GmCamSetYawGoal(&s, c.goal, false);
    CamStNear(c.expectedYaw, s.yaw, c.name);
    EXPECT_TRUE(std::isinf(s.savedYaw)) << c.name << ": not linked";
  }
  GmCamState unset;
  // Without the snap argument an unset yaw stays unset, as there is nothing to unwrap; with it the
  // yaw takes the goal exactly.
  GmCamSetYawGoal(&unset, 2.0f, false);
  EXPECT_TRUE(std::isinf(unset.yaw));
  GmCamSetYawGoal(&unset, 2.0f, true);
  EXPECT_EQ(unset.yaw, 2.0f);

  GmCamState s;
  s.flags = GM_CAM_LINKED;
  s.yaw = 3.0f;
  GmCamSetYawGoal(&s, 3.0f, false);
  // The goal 3 + 1 = 4 wraps to -2.283, and the yaw drops from 3 to -3.283, still 1 rad short of
  // it. The saved yaw follows because the state is linked.
  GmCamAddYaw(&s, 1.0f, false);  // wrapped into [-pi, pi]
  CamStNear(4.0f - 2 * kCamStPi, s.yawGoal, "added yaw");
  EXPECT_EQ(s.savedYaw, s.yawGoal);
  CamStNear(3.0f - 2 * kCamStPi, s.yaw, "unwrapped towards the added goal");
  GmCamAddDistance(&s, 10000, false);
  EXPECT_EQ(s.distanceGoal, s.maxDistance);
  EXPECT_EQ(s.savedDistance, s.maxDistance);
  // The snap argument moves the current distance along with the goal. This clamped minimum is also
  // what the restore further down brings back.
  GmCamAddDistance(&s, -10000, true);
  EXPECT_EQ(s.distanceGoal, s.minDistance);
  EXPECT_EQ(s.distance, s.minDistance);

  // Goals set apart from the link are not handed on; restoring takes the
  // saved ones back and links again.
  GmCamSetGoals(&s, 0.5f, 700);
  EXPECT_FALSE(s.flags & GM_CAM_LINKED);
  GmCamSetYawFromDir(&s, 0, 1);
  CamStNear(kCamStPi / 2, s.yawGoal, "yaw from direction");
  CamStNear(4.0f - 2 * kCamStPi, s.savedYaw, "unlinked: the saved yaw stays");
  GmCamRestoreSaved(&s);
  EXPECT_TRUE(s.flags & GM_CAM_LINKED);
  EXPECT_EQ(s.yawGoal, s.savedYaw);
  EXPECT_EQ(s.distanceGoal, s.minDistance);
}

TEST(GmCamStateTest, PitchGoalsStayInTheirRangeAndSwitchTheMode) {
  GmCamState s;
  GmCamSetPitchCurve(&s, -0.3926991f, 0.5235988f, 25, 900);
  EXPECT_EQ(s.pitchMode, 0u);
  // The limit of 0.9424779 rad is 54 degrees either way. Adding 5 rad overshoots it and is
  // clamped, and adding pitch also leaves the curve mode chosen just before. The second call
  // passes no snap, so the goal swings to the lower limit while the pitch stays at the upper one.
  GmCamAddPitch(&s, 5, true);
  EXPECT_EQ(s.pitchMode, 1u);
  EXPECT_FLOAT_EQ(s.pitchGoal, 0.9424779f);
  EXPECT_FLOAT_EQ(s.pitch, 0.9424779f);
  GmCamAddPitch(&s, -5, false);
  EXPECT_FLOAT_EQ(s.pitchGoal, -0.9424779f);
  EXPECT_FLOAT_EQ(s.pitch, 0.9424779f);
  s.pitchMode = 0;
  GmCamSetManualPitch(&s);
  EXPECT_EQ(s.pitchMode, 1u);
}

TEST(GmCamStateTest, AutomaticPitchFollowsTheCurve) {
  GmCamState s;
  EXPECT_NEAR(GmCamAutoPitch(&s, 25), -0.3926991f, 1e-6);
  EXPECT_NEAR(GmCamAutoPitch(&s, 900), 0.5235988f, 1e-6);
  // The base is distance + 1 - near, so it is 1 at the near end and the blend starts at 0. For 400
  // the blend is 6.97 / 9.71 = 0.717, giving about 0.265 rad, well past the 0.43 of a straight
  // line. A distance of 0 would give the base -24, whose fractional power is NaN, hence the clamp
  // tested next.
  const double c = std::pow(400.0 + 1 - 25, 0.35), e = std::pow(900.0 + 1 - 25, 0.35);
  EXPECT_NEAR(GmCamAutoPitch(&s, 400), -0.3926991 + (c - 1) / (e - 1) * (0.5235988 + 0.3926991), 1e-5);
  // Nearer than the near distance: the near end, not NaN.
  EXPECT_FLOAT_EQ(GmCamAutoPitch(&s, 0), -0.3926991f);
  EXPECT_FLOAT_EQ(GmCamAutoPitch(&s, 5000), 0.5235988f);
}

TEST(GmCamStateTest, PointSmoothingSnapsOnJumpsAndLimitsItsSpeed) {
  // Half of 499 is 249.5, with no speed limit to cut it. At speed 100 a step may cover 100 x 0.05
  // = 5, so the half step of 200 is cut to 5, while the half step of 2 passes untouched.
  struct Case {
    const char* name;
    Vec3 goal;
    float speed;
    Vec3 expected;
  } cases[] = {
      {"a jump of 500 snaps", {500, 0, 0}, GM_CAM_UNSET, {500, 0, 0}},
      {"499 is smoothed", {0, 499, 0}, GM_CAM_UNSET, {0, 249.5f, 0}},
      {"a step longer than v dt moves v dt", {0, 0, 400}, 100, {0, 0, 5}},
      {"a shorter one is taken whole", {0, 0, 4}, 100, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    GmCamSmoothPoint p;
    GmCamSmoothStep(&p, 0.05f, c.speed, 10, {0, 0, 0}, true);  // unset: taken at once
    EXPECT_EQ(p.current.x, 0) << c.name;
    GmCamSmoothStep(&p, 0.05f, c.speed, 10, c.goal, true);
    CamStNear3(c.expected, p.current, c.name);
    EXPECT_EQ(p.goal.x, c.goal.x) << c.name;
    EXPECT_EQ(p.goal.y, c.goal.y) << c.name;
  }
}

TEST(GmCamStateTest, PolarSmoothingKeepsTheDistanceAndTurnsTheShortWay) {
  const Vec3 centre{10, 20, -100};
  auto at = [&](float azimuth, float elevation) {
    return Vec3{centre.x + 100 * std::cos(elevation) * std::cos(azimuth),
                centre.y + 100 * std::cos(elevation) * std::sin(azimuth), centre.z + 100 * std::sin(elevation)};
  };
  GmCamSmoothPoint p;
  // The first call finds the point unset and places it directly, giving the second a start to turn
  // from. Azimuth and elevation are blended apart from the distance; averaging the two positions
  // would cut through the sphere and end about 98.6 from the centre.
  GmCamSmoothPolar(&p, 0.05f, centre, at(3.0f, -0.2f));
  GmCamSmoothPolar(&p, 0.05f, centre, at(-3.0f, -0.4f));  // halfway at rate 10
  CamStNear3(at(kCamStPi, -0.3f), p.current, "across pi");
  const Vec3 d = Vec3Diff(p.current, centre);
  CamStNear(100, std::sqrt(Vec3LengthSq(d)), "distance kept");
}

TEST(GmCamStateTest, SetViewMirrorsTheRearEyeAndCutsOrSmooths) {
  GmCamState s;
  const Vec3 eye{100, 50, -300}, target{0, 0, -100};
  // With the target over the origin, the mirrored eye negates x and y but keeps its own z. A cut
  // makes current and goal equal; fov[0] is the current value and fov[1] the goal.
  GmCamSetView(&s, 0.05f, eye, target, 0.9f, false);
  for (const GmCamSmoothPoint* p : {&s.eye, &s.rearEye, &s.target}) EXPECT_EQ(p->current.z, p->goal.z);
  CamStNear3(eye, s.eye.current, "eye");
  CamStNear3({-100, -50, -300}, s.rearEye.current, "rear eye mirrored horizontally");
  CamStNear3(target, s.target.current, "target");
  EXPECT_EQ(s.fov[0], 0.9f);
  EXPECT_EQ(s.fov[1], 0.9f);

  // Smoothed: half of the way at rate 10, the rear eye still mirrored.
  GmCamSetView(&s, 0.05f, eye, {0, 0, -120}, 1.1f, true);
  CamStNear3({0, 0, -110}, s.target.current, "target halfway");
  CamStNear3({-100, -50, -300}, s.rearEye.goal, "rear goal");
  CamStNear(1.0f, s.fov[0], "field of view halfway");
  EXPECT_EQ(s.fov[1], 1.1f);
}

TEST(GmCamStateTest, ResetClearsTheYawAndTakesTheFovSetting) {
  GmCamState s;
  s.yaw = s.savedYaw = 1;
  s.rate = 2;
  s.sinceReset = 9;
  s.heightGoal = -30;
  s.flags = GM_CAM_FREE_LOOK | GM_CAM_LINKED;
  s.fov[0] = s.fov[1] = 0.2f;
  s.eye.current = {1, 2, 3};
  s.distanceGoal = 700;
  // Free look is dropped while the link survives. The unset eye makes the next smoothing step jump
  // to its goal rather than glide from the old view. The field of view goal, 1.3089969 rad, is 75
  // degrees.
  GmCamStateReset(&s);
  EXPECT_TRUE(std::isinf(s.yaw));
  EXPECT_TRUE(std::isinf(s.savedYaw));
  EXPECT_EQ(s.rate, 6.0f);
  EXPECT_EQ(s.sinceReset, 0);
  EXPECT_EQ(s.heightGoal, 0);
  EXPECT_EQ(s.flags, GM_CAM_LINKED);
  EXPECT_EQ(s.fov[0], GmCamGetFovSetting());
  EXPECT_EQ(s.fov[1], 1.3089969f);
  EXPECT_TRUE(std::isinf(s.eye.current.x));
  EXPECT_EQ(s.distanceGoal, 700) << "goals other than the height stay";
}

// The slope through the point of segment (r0, h0)-(r1, h1) at distance D
// from the pivot, found along the segment's parameter.
float CamStChordSlope(float r0, float h0, float r1, float h1, float D) {
  const double dr = r1 - r0, dh = h1 - h0;
  // (r0 + u dr)^2 + (h0 + u dh)^2 = D^2, the root in [0, 1].
  const double a = dr * dr + dh * dh, b = 2 * (r0 * dr + h0 * dh), c = double(r0) * r0 + double(h0) * h0 - double(D) * D;
  // The first point lies inside the circle of radius D, so c is negative and the roots have
  // opposite signs; the plus sign picks the one ahead. For (200, 0)-(210, -621) and D = 400, u is
  // 0.553 and the slope about -1.67. The two points must differ, or a is 0.
  const double u = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
  return float((h0 + u * dh) / (r0 + u * dr));
}

TEST(GmCamStateTest, TerrainSlopeOverProfiles) {
  // The pivot at z = -100 over (0, 0), the camera line at distance 400 along
  // +x; h is a point's z - 40 r / 400 + 100.
  const Vec3 pivot{0, 0, -100};
  const float D = 400;
  std::vector<Vec3> ramp;
  for (float r = 0; r <= 400; r += 50) ramp.push_back({r, 0, -100 - 0.5f * r});
  // On the ramp, r = 50 gives z = -125 and h = -125 - 5 + 100 = -30, a slope of -0.6. The wall top
  // at r = 210 has h = -700 - 21 + 100 = -621. The steeper climb of c and the ground wins, and a
  // profile that cannot be used gives c back and logs.
  struct Case {
    const char* name;
    std::vector<Vec3> profile;
    float c, expected;
    bool logged;
  } cases[] = {
      {"flat ground under the line", {{0, 0, 0}, {400, 0, 0}}, -0.3f, -0.3f, false},
      {"a ramp: its slope plus the margin", ramp, 0, -0.6f, false},
      {"a wall at r 200", {{0, 0, -80}, {200, 0, -80}, {210, 0, -700}}, 0,
       CamStChordSlope(200, 0, 210, -621, D), false},
      {"a repeated r is skipped", {{0, 0, -80}, {200, 0, -80}, {200, 0, -700}, {300, 0, -700}}, 0,
       CamStChordSlope(200, 0, 300, -630, D), false},
      {"one point only", {{0, 0, -80}}, -0.1f, -0.1f, true},
      {"r decreasing after the stop", {{0, 0, -80}, {200, 0, -80}, {190, 0, -700}}, -0.1f, -0.1f, true},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh state: two of them expect a log line from the first call, while the
    // second call on the same state must stay quiet and still return the same slope.
    GmCamState s;
    for (const Vec3& p : c.profile) s.terrainHits.Add(p);
    LogLines log;
    CamStNear(c.expected, GmCamTerrainSlope(&s, c.c, D, pivot), c.name);
    EXPECT_EQ(log.Has("GmCamTerrainSlope:"), c.logged) << c.name;
    // Logged once per map, not every frame.
    LogLines again;
    CamStNear(c.expected, GmCamTerrainSlope(&s, c.c, D, pivot), c.name);
    EXPECT_FALSE(again.Has("GmCamTerrainSlope:")) << c.name;
  }
  GmCamState s;
  // Inputs that leave nothing to measure, a zero distance or a zero direction, hand the given
  // value back unchanged.
  EXPECT_EQ(GmCamTerrainSlope(&s, 0.25f, 0, pivot), 0.25f) << "D = 0";
  EXPECT_EQ(GmCamTerrainPitch(&s, {0, 0}, 0.25f, 400, pivot), 0.25f) << "no direction";
  s.flags = GM_CAM_NO_TERRAIN;
  EXPECT_EQ(GmCamTerrainPitch(&s, {1, 0}, 0.25f, 400, pivot), 0.25f) << "flag 0x10";
}

}  // namespace

// The game camera's per-frame view: the focus agent's fade, shake and its
// noise, the guard against a view straight down, the rear view, and the
// settings, the view of a ground point and the free camera's keys.
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/gameui/GmCamKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks what the camera adds to a controller's view before handing it out. Most tests install a
// stub controller with a fixed eye, rear eye and target, so a difference in the result comes from
// the per-frame steps: the fade, the shake, the guard against a view straight down, or the rear
// view. The others call the noise functions directly, or change settings, keys and drags and read
// the camera's state back.
constexpr uint32_t kCamViewAgent = 5;
constexpr uint32_t kCamViewOwn = 30;

// A controller of the test's: the view it is given, at once.
class GmCamViewFixedCtl : public GmCamController {
 public:
  // Writes the current values directly and ignores the time step, so a view moved by a test shows
  // in full on the next frame. Returning true reports that there is a view.
  bool Update(GmCamState* s, float, uint32_t) override {
    s->eye.current = eye;
    s->rearEye.current = rear;
    s->target.current = target;
    s->fov[0] = 1;
    return true;
  }
  // Smaller z is higher: by default the eye stands 400 units to the side of the target and 200
  // above it, and the rear eye mirrors it in y.
  Vec3 eye{0, -400, -300}, rear{0, 400, -300}, target{0, 0, -100};
};

class GmCamViewTest : public GmCamKit {
 protected:
  // Agent 5 followed under the test's controller, which the return value places.
  GmCamViewFixedCtl* Fixed() {
    Agent(kCamViewAgent, {0, 0, -100});
    // Following comes before the swap because it builds a controller of its own, which would
    // otherwise replace the stub.
    GmCamSetFollowed(kCamViewAgent);
    auto ctl = std::make_unique<GmCamViewFixedCtl>();
    // Taken before the move empties `ctl`. The pointer is good only until the camera rebuilds its
    // controller.
    GmCamViewFixedCtl* raw = ctl.get();
    GmCamGet()->controller = std::move(ctl);
    return raw;
  }
  // The opacities set, as "agent=alpha".
  std::vector<std::string> Alphas() {
    std::vector<std::string> out;
    for (const MsgRecordedCall& c : av->CallsOf("AvSetAgentAlpha"))
      out.push_back(std::to_string(c.args[0].u32) + "=" + std::to_string(c.args[1].u32));
    return out;
  }
};

TEST_F(GmCamViewTest, TheFocusAgentFadesWithinSixtyFiveUnitsOfTheEye) {
  ChCliBase* own = GmCamKitOwn(kCamViewOwn, 1, 0);
  ASSERT_NE(own, nullptr);
  GmCamViewFixedCtl* ctl = Fixed();
  av->SetFocusAgent(kCamViewAgent);
  // Alpha rises linearly from 0 at 55 units to 255 at 65: 60 gives 5 / 10 * 255 = 127.5, about
  // 128, and 64.9 gives about 252. The rows go near, far, near and far again, so that restoring is
  // tested as well as fading.
  struct Case {
    float distance;
    uint32_t alpha;  // 255: left alone (or restored)
    uint32_t slack;  // the approximate square root's
    bool close;
  } cases[] = {{54, 0, 0, true},    {55, 0, 0, true}, {60, 128, 4, false}, {64.9f, 252, 4, false},
               {65, 255, 0, false}, {50, 0, 0, true}, {400, 255, 0, false}};
  for (const Case& c : cases) {
    const std::string name = "distance " + std::to_string(c.distance);
    ctl->eye = {ctl->target.x - c.distance, ctl->target.y, ctl->target.z};
    ASSERT_TRUE(Frames(1)) << name;
    const uint32_t alpha = av->View(kCamViewAgent)->alpha;
    EXPECT_NEAR(double(alpha), double(c.alpha), double(c.slack)) << name;
    // The flag sits on the player's own character, agent 30, though the faded agent is 5. It is
    // set only where the agent is fully hidden, not during the partial fade.
    EXPECT_EQ((own->viewFlags & CH_CLI_VIEW_CAMERA) != 0, c.close) << name;
  }

  // A new focus agent: the old one is restored, the new one hidden.
  ctl->eye = {ctl->target.x - 50, ctl->target.y, ctl->target.z};
  ASSERT_TRUE(Frames(1));
  Agent(6, {0, 0, -100});
  av->SetFocusAgent(6);
  // Drops the calls recorded so far, so that the list below holds just the change of focus: first
  // the old agent restored, then the new one hidden.
  av->TakeCalls();
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(Alphas(), (std::vector<std::string>{"5=255", "6=0"}));
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(av->CallsOf("AvSetAgentAlpha").size(), 2u) << "unchanged: not set again";
}

TEST_F(GmCamViewTest, WhileTransformedTheFocusAgentIsNeverFaded) {
  GmCamViewFixedCtl* ctl = Fixed();
  av->SetFocusAgent(kCamViewAgent);
  GmCamAddEffect({GM_CAM_EFFECT_TRANSFORM, 0, 1});
  ctl->eye = {ctl->target.x - 20, ctl->target.y, ctl->target.z};
  ASSERT_TRUE(Frames(3));
  EXPECT_TRUE(av->CallsOf("AvSetAgentAlpha").empty());
  // The fade is held back only while the effect is present: at 20 units the agent is hidden on the
  // very next frame.
  GmCamRemoveEffect(1);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(Alphas(), std::vector<std::string>{"5=0"});
}

TEST_F(GmCamViewTest, AViewStraightDownGivesThePreviousView) {
  GmCamViewFixedCtl* ctl = Fixed();
  ASSERT_TRUE(Frames(1));
  const Vec3 goodEye = eye, goodTarget = target;
  // The eye is exactly above the target, so the view has no horizontal direction. The camera must
  // then give out the eye and target of the frame before.
  ctl->eye = {ctl->target.x, ctl->target.y, ctl->target.z - 500};
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(eye.z, goodEye.z);
  EXPECT_EQ(eye.y, goodEye.y);
  EXPECT_EQ(target.z, goodTarget.z);
  const Vec3 v = GmCamGetViewVector(0);
  EXPECT_EQ(v.y, goodTarget.y - goodEye.y) << "the view vector has a direction too";
}

TEST_F(GmCamViewTest, TheRearViewUsesTheRearEyeUnlessTheFreeCameraRuns) {
  GmCamViewFixedCtl* ctl = Fixed();
  GmCamSetRearView(1);
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(eye.y, ctl->rear.y);
  Vec3 e, t;
  float f = 0;
  GmCamGetView(&e, &t, &f);
  EXPECT_EQ(e.y, ctl->rear.y);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(GmCamGetViewVector(1).y, ctl->target.y - ctl->rear.y);
  EXPECT_EQ(GmCamGetViewVector(0).y, ctl->target.y - ctl->eye.y) << "argument 0: the front eye";
  GmCamSetRearView(0);
  // Raising the free camera replaces the stub, so `ctl` must not be used from here on. The rear
  // view was turned off first, so the final 0 shows that the new request for it was refused.
  GmCamSetRequest(GM_CAM_REQ_FREE, 1);
  GmCamSetRearView(1);
  EXPECT_EQ(GmCamGet()->rearView, 0u);
}

TEST_F(GmCamViewTest, ARandomShakeDrawsZThenYThenXWithinHalfTheAmplitude) {
  GmCamViewFixedCtl* ctl = Fixed();
  GmCamShake(10, 1);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    RandSeed(seed, seed * 7);
    const float r1 = RandFloat(), r2 = RandFloat(), r3 = RandFloat();
    // The same seed again makes the camera draw the three numbers just read. An extra draw, or
    // another order of axes, would break the match.
    RandSeed(seed, seed * 7);
    ASSERT_TRUE(GmCamFrame(&eye, &target, 0.01f, &fov));
    // Half is subtracted to centre the shake: with amplitude 10 a draw of 0.9 moves the eye by +4
    // and a draw of 0 by -5. The twenty frames use 0.2 s of the one second, so the shake does not
    // end inside the loop.
    EXPECT_NEAR(eye.z - ctl->eye.z, (r1 - 0.5f) * 10, 1e-4) << seed;
    EXPECT_NEAR(eye.y - ctl->eye.y, (r2 - 0.5f) * 10, 1e-4) << seed;
    EXPECT_NEAR(eye.x - ctl->eye.x, (r3 - 0.5f) * 10, 1e-4) << seed;
    EXPECT_NEAR(target.x - ctl->target.x, eye.x - ctl->eye.x, 1e-4) << "the target moves with the eye";
    for (float d : {eye.x - ctl->eye.x, eye.y - ctl->eye.y, eye.z - ctl->eye.z}) EXPECT_LE(std::fabs(d), 5);
  }
  ASSERT_TRUE(Frames(1, 5));  // the time runs out
  EXPECT_EQ(eye.x, ctl->eye.x);
  EXPECT_EQ(GmCamGet()->shakeSeconds, 0);
}

TEST_F(GmCamViewTest, TheSmoothShakeIsContinuousAcrossAKeyShiftAndEndsWithItsTime) {
  RandSeed(3, 4);
  GmCamNoise n;
  GmCamNoiseStart(&n, 20, 0.5f);
  // Keys lie within half the amplitude to either side, so amplitude 20 allows at most 10.
  for (const Vec3& k : n.k)
    for (float v : {k.x, k.y, k.z}) EXPECT_LE(std::fabs(v), 10);
  EXPECT_EQ(GmCamNoiseValue(n).x, n.k[1].x) << "at t = 0 the middle key";
  // Stops just short of the end of a period, at t = 0.9999. The second step of 0.0002 periods
  // crosses it: the keys move down by one, the last becomes the middle one, and t starts again
  // near 0.0001. The curve must meet itself there, or the picture would jump once a period.
  GmCamNoiseAdvance(&n, 0.5f * 0.9999f);
  const Vec3 before = GmCamNoiseValue(n);
  const Vec3 last = n.k[2];
  GmCamNoiseAdvance(&n, 0.5f * 0.0002f);
  ASSERT_LT(n.t, 0.001f);
  EXPECT_EQ(n.k[1].x, last.x) << "shifted once";
  const Vec3 after = GmCamNoiseValue(n);
  EXPECT_NEAR(after.x, before.x, 0.01f);
  EXPECT_NEAR(after.y, before.y, 0.01f);
  EXPECT_NEAR(after.z, before.z, 0.01f);
  GmCamNoiseAdvance(&n, 1e6f);  // a huge step renews the keys without looping on
  EXPECT_LT(n.t, 1);

  GmCamViewFixedCtl* ctl = Fixed();
  GmCamShakeSmooth(20, 0.5f, 1);
  EXPECT_EQ(GmCamGet()->shakePeriod, 0.5f);
  ASSERT_TRUE(Frames(1, 0.1f));
  EXPECT_NE(eye.x, ctl->eye.x);
  // With the first frame this makes 1.1 s, past the shake's one second.
  ASSERT_TRUE(Frames(10, 0.1f));
  EXPECT_EQ(GmCamGet()->shakePeriod, 0) << "cleared when the time ran out";
  EXPECT_EQ(GmCamGet()->noise.amplitude, 0);
  EXPECT_EQ(eye.x, ctl->eye.x);

  // A period that would never advance the noise gives a random shake (logged).
  GmCamShakeSmooth(20, 0, 1);
  EXPECT_EQ(GmCamGet()->shakePeriod, 0);
  EXPECT_EQ(GmCamGet()->shakeAmplitude, 20);
  EXPECT_EQ(log.Count("GmCamShakeSmooth: period 0 is not positive"), 1u);
}

TEST_F(GmCamViewTest, SettingsAndTheViewOfAGroundPoint) {
  // Zero is raised to the smallest rate, 0.001.
  GmCamSetRate(0);
  EXPECT_FLOAT_EQ(GmCamGetRate(), 0.001f);
  GmCamSetRate(2.5f);
  EXPECT_FLOAT_EQ(GmCamGetRate(), 2.5f);
  GmCamSetFov(75);
  EXPECT_FLOAT_EQ(GmCamGetFovSetting(), 1.3089969f);
  GmCamSetFov(90);
  // Refused values must leave the 90 degrees set just before, which is pi / 2 in radians. Four are
  // refused but only the first is logged.
  for (float bad : {0.0f, -10.0f, NAN, INFINITY}) GmCamSetFov(bad);
  EXPECT_FLOAT_EQ(GmCamGetFovSetting(), 1.5707963f);
  EXPECT_EQ(log.Count("GmCamSetFov: 0 degrees refused"), 1u);
  EXPECT_EQ(log.Count("GmCamSetFov:"), 1u) << "logged once";

  for (float yaw : {0.0f, 1.0f, -2.5f}) {
    Vec3 e, t;
    GmCamViewOfPoint(300, -200, &e, yaw, &t);
    EXPECT_EQ(t.x, 300);
    EXPECT_EQ(t.y, -200);
    EXPECT_EQ(t.z, -80) << "no terrain: the ground at 0";
    // At yaw 0 the eye is 400 * cos(0.224), about 390, behind the point, so x is about -90. It is
    // 400 * sin(0.224), about 89, above the target, so z is about -169.
    EXPECT_NEAR(e.x, 300 - std::cos(0.224) * std::cos(yaw) * 400, 1e-3) << yaw;
    EXPECT_NEAR(e.y, -200 - std::cos(0.224) * std::sin(yaw) * 400, 1e-3) << yaw;
    EXPECT_NEAR(e.z, -80 - std::sin(0.224) * 400, 1e-3) << yaw;
    EXPECT_NEAR(std::sqrt(Vec3LengthSq(Vec3Diff(e, t))), 400, 1e-3);
  }
}

TEST_F(GmCamViewTest, FreeCameraKeysSetAndClearOppositeBits) {
  struct Case {
    uint32_t key, bit, opposite;
    bool handled;
  } cases[] = {{87, 0x1, 0x2, true},    {83, 0x2, 0x1, true},     {65, 0x4, 0x8, true},    {68, 0x8, 0x4, true},
               {27, 0x10, 0x20, true},  {26, 0x20, 0x10, true},   {0, 0x40, 0, false},     {81, 0x80, 0x100, true},
               {69, 0x100, 0x80, true}, {50, 0x200, 0x400, true}, {90, 0x400, 0x200, true}};
  for (const Case& c : cases) {
    GmCamKitRestart();
    uint32_t handled = 9;
    // Starts with the opposite bit held and an unrelated bit, 0x800, which must survive. Key 87
    // goes from 0x802 to 0x801, and its release leaves 0x800. Key 0 sets its bit too but reports
    // itself as not handled.
    GmCamMod()->freeKeys = c.opposite | 0x800;
    GmCamKeyAction(c.key, &handled);
    EXPECT_EQ(handled, c.handled ? 1u : 0u) << c.key;
    EXPECT_EQ(GmCamGetFreeKeys(), c.bit | 0x800) << c.key << ": set, opposite cleared";
    GmCamKeyRelease(c.key, &handled);
    EXPECT_EQ(handled, c.handled ? 1u : 0u) << c.key;
    EXPECT_EQ(GmCamGetFreeKeys(), 0x800u) << c.key;
  }
  uint32_t handled = 9;
  for (uint32_t key : {1u, 86u, 91u, 200u}) {
    GmCamKeyAction(key, &handled);
    EXPECT_EQ(handled, 0u) << key;
    GmCamKeyRelease(key, &handled);
    EXPECT_EQ(handled, 0u) << key;
  }
  EXPECT_EQ(GmCamGetFreeKeys(), 0x800u);
  // Each press multiplies the speed factor by 0.75: 1, 0.75, 0.5625, 0.421875. Key 8 undoes one
  // step, and releasing key 7 is not handled, as it holds no bit.
  for (int i = 0; i < 3; ++i) GmCamKeyAction(7, &handled);
  EXPECT_EQ(handled, 1u);
  EXPECT_FLOAT_EQ(GmCamGetFreeSpeedFactor(), 0.421875f);
  GmCamKeyAction(8, &handled);
  EXPECT_FLOAT_EQ(GmCamGetFreeSpeedFactor(), 0.5625f);
  GmCamKeyRelease(7, &handled);
  EXPECT_EQ(handled, 0u);
}

TEST_F(GmCamViewTest, InvertedInputTurnsTheOtherWay) {
  Agent(kCamViewAgent, {0, 0, -100});
  GmCamSetFollowed(kCamViewAgent);
  GmCamState& s = GmCamGet()->state;
  const float pitch = s.pitchGoal;
  GmCamMouseDrag(FrMaskRight, 0, 10);
  const float down = s.pitchGoal - pitch;
  EXPECT_LT(down, 0);
  EXPECT_EQ(s.sinceInput, 0);
  GmCamSetInvertY(1);
  // The same drag with inverted input must cancel the first one exactly, bringing the pitch goal
  // back to its start. The inversion applies to the rotation velocity as well, where 1 is stored
  // as -1.
  GmCamMouseDrag(FrMaskRight, 0, 10);
  EXPECT_NEAR(s.pitchGoal, pitch, 1e-6);
  GmCamSetRotationVelocity(0, 1);
  EXPECT_EQ(GmCamGet()->rotationVelocity.y, -1);
  GmCamSetInvertY(0);
  EXPECT_EQ(s.flags & GM_CAM_INVERT_Y, 0u);
  GmCamSetFreeLook(1);
  EXPECT_NE(GmCamIsFreeLook(), 0u);
  GmCamSetFreeLook(0);
  EXPECT_EQ(GmCamIsFreeLook(), 0u);
}

}  // namespace

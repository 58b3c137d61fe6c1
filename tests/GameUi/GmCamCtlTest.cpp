// The camera controllers on the recording agent view: following and first
// person, the transform and raised pivots, circling, walking's idle zoom,
// the free camera, the pair camera and the cinematic camera.
#include "Client/Cinematic/CiCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/gameui/GmCamKit.h"
#include "support/worldstate/CiScriptAsm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr uint32_t kCamCtlAgent = 5;
constexpr uint32_t kCamCtlOwn = 30;

class GmCamCtlTest : public GmCamKit {
 protected:
  void SetUp() override {
    GmCamKit::SetUp();
    own_ = GmCamKitOwn(kCamCtlOwn, 0, 1);
  }
  void Follow(Vec3 at = {0, 0, -100}, Vec2 facing = {0, 1}) { GmCamKit::Follow(kCamCtlAgent, at, facing); }
  static GmCamState& S() { return GmCamGet()->state; }
  // Plays a script from its scene 0: the camera looks at (1000, 0, 0) from
  // 300 units along +x, and from 600 units after 1 s (a cut); the look-at's
  // second key, at 2 s, is interpolated when `interpolate` is set (the same
  // point, so only the flag differs).
  void PlayLookAt(uint8_t interpolate) {
    CiScriptAsm s;
    s.Token3d(1, 1000, 0, 0);
    s.Token3d(2, 1000, 0, 0);
    s.Cmd(30, 0, 0).U8(1).U8(0);
    s.Cmd(30, 0, 2000).U8(2).U8(interpolate);
    s.Cmd(23, 0, 0).U16(300).U16(0).U8(0).U8(0);
    s.Cmd(23, 0, 1000).U16(600).U16(0).U8(0).U8(0);
    s.Cmd(10, 0, 5000).U16(100);
    Send(262, {{2, WsHexBytes(s.Data(), s.Size())}});
    Send(262, {{1, "0"}});
    Send(261);
    Send(258, {{1, "0"}});
  }
  ChCliBase* own_ = nullptr;
};

TEST_F(GmCamCtlTest, FollowTurnsBehindTheFacingAndFollowsAtHeadHeight) {
  ASSERT_NE(own_, nullptr);
  Follow({200, 100, -50}, {0, 1});
  ASSERT_TRUE(Run(4));
  EXPECT_NEAR(S().yawGoal, 1.5707964f, 1e-4);
  EXPECT_NEAR(S().yaw, 1.5707964f, 1e-3);
  EXPECT_NEAR(target.x, 200, 0.5f);
  EXPECT_NEAR(target.y, 100, 0.5f);
  EXPECT_NEAR(target.z, -50 - 92, 0.5f) << "0.92 of the height above the feet";
  const Vec3 v = GmCamGetViewVector(0);
  EXPECT_NEAR(std::atan2(v.y, v.x), 1.5707964f, 1e-3);
  EXPECT_NEAR(std::sqrt(Vec3LengthSq(Vec3Diff(eye, target))), 400, 1);

  // A crouching character (state bit 0x2000) is followed lower.
  av->Edit(kCamCtlAgent)->charState = 0x2000;
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(target.z, -50 - 33, 0.5f);
}

// While the user walks by keys and the camera is aligned with the player's
// facing, the camera turns the player's character with the followed agent;
// the yaw goal follows the agent at once only after a recent steer.
TEST_F(GmCamCtlTest, WalkingByKeysKeepsThePlayerAlignedAndARecentSteerTurnsTheYaw) {
  ASSERT_NE(own_, nullptr);
  const struct {
    const char* name;
    bool walked, steered;
    float facingX, yawGoal;  // the player's facing x and the yaw goal after one frame
  } cases[] = {
      {"idle", false, false, 0, 1.5707964f},
      {"walking", true, false, 1, 1.5707964f},
      {"walking and steered", true, true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GmCamKitRestart();
    own_->facingTarget[0] = 0, own_->facingTarget[1] = 1;
    own_->capturedTime = 0;
    Follow({0, 0, -100}, {0, 1});
    ASSERT_TRUE(Run(3));
    ASSERT_NEAR(S().yawGoal, 1.5707964f, 1e-4);
    av->Edit(kCamCtlAgent)->facing = {1, 0};
    if (c.walked) GmCamResetTurnTimer();
    if (c.steered) own_->capturedTime = std::max(AgGetServerTime(), 1u);
    ASSERT_TRUE(Frames(1));
    EXPECT_NEAR(own_->facingTarget[0], c.facingX, 1e-4);
    EXPECT_NEAR(S().yawGoal, c.yawGoal, 1e-4);
  }
}

TEST_F(GmCamCtlTest, TheWheelEntersFirstPersonAtTheMinimumAndThreeNotchesOutLeaveIt) {
  Follow();
  ASSERT_TRUE(Run(1));
  GmCamZoomSteps(3);
  EXPECT_FLOAT_EQ(S().distanceGoal, 118.75f);
  EXPECT_EQ(GmCamMod()->firstPerson, 0u);
  GmCamZoomSteps(1);
  EXPECT_FLOAT_EQ(S().distanceGoal, 25);
  EXPECT_EQ(GmCamMod()->firstPerson, 1u);
  ASSERT_TRUE(Run(2));
  EXPECT_EQ(S().minDistance, 1);
  EXPECT_EQ(S().maxDistance, 2);
  EXPECT_LE(S().distance, 2.01f);

  // Two notches and a wait: the count decays and one more does not leave.
  GmCamZoomSteps(-2);
  ASSERT_TRUE(Run(3));
  GmCamZoomSteps(-1);
  ASSERT_TRUE(Run(0.2f));
  EXPECT_EQ(GmCamMod()->firstPerson, 1u);
  ASSERT_TRUE(Run(6));

  for (int i = 0; i < 3; ++i) GmCamZoomSteps(-1);
  EXPECT_EQ(GmCamMod()->firstPerson, 1u) << "until the next frame";
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(GmCamMod()->firstPerson, 0u);
  EXPECT_FLOAT_EQ(S().distanceGoal, 118.75f) << "the normal minimum and one notch out";
  EXPECT_EQ(S().minDistance, 25);
  EXPECT_EQ(S().maxDistance, 900);
}

TEST_F(GmCamCtlTest, EffectsMoveThePivotAndTheLimits) {
  Follow({0, 0, -100}, {1, 0});
  GmCamAddEffect({GM_CAM_EFFECT_TRANSFORM, 0, 1});
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(target.x, 150, 0.5f) << "150 ahead";
  EXPECT_NEAR(target.y, 0, 0.5f);
  EXPECT_NEAR(target.z, -280, 0.5f) << "180 higher";
  EXPECT_EQ(S().minDistance, 400);
  EXPECT_EQ(S().maxDistance, 550);
  for (int i = 0; i < 10; ++i) GmCamZoomSteps(1);
  GmCamZoomSteps(-20);
  EXPECT_EQ(S().distanceGoal, 550);
  for (int i = 0; i < 10; ++i) GmCamZoomSteps(1);
  EXPECT_EQ(S().distanceGoal, 400);
  EXPECT_EQ(GmCamMod()->firstPerson, 0u) << "no first person while transformed";
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(std::sqrt(Vec3LengthSq(Vec3Diff(eye, target))), 400, 1);

  GmCamRemoveEffect(1);
  GmCamAddEffect({GM_CAM_EFFECT_RAISED, 0, 2});
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(target.x, 0, 0.5f);
  EXPECT_NEAR(target.z, -180, 0.5f) << "80 above the feet";
  EXPECT_EQ(S().minDistance, 25);
}

TEST_F(GmCamCtlTest, CirclingTurnsSlowlyUntilTheFirstDragAndSettlesOnADeadAgent) {
  Follow({0, 0, -100}, {1, 0});
  ASSERT_TRUE(Run(1));
  GmCamSetRequest(GM_CAM_REQ_CIRCLE, 1);
  auto* circle = dynamic_cast<GmCamCircleCtl*>(GmCamGet()->controller.get());
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(S().minDistance, 150);
  EXPECT_EQ(S().distanceGoal, 700);
  const float start = S().yawGoal;
  ASSERT_TRUE(Run(10));
  EXPECT_NEAR(std::fabs(GmCamAngleWrap(S().yawGoal - start)), 0.4f, 1e-3) << "0.04 a second";
  EXPECT_NEAR(circle->heightOffset, -92, 1e-3);

  av->Edit(kCamCtlAgent)->healthState = 0x10;
  ASSERT_TRUE(Run(0.5f));
  EXPECT_NEAR(circle->heightOffset, -42, 0.5f) << "100 a second towards 0";
  ASSERT_TRUE(Run(1));
  EXPECT_EQ(circle->heightOffset, 0);

  GmCamMouseDrag(FrMaskMiddle, 0, 0);  // no movement, but the user took over
  const float held = S().yawGoal;
  ASSERT_TRUE(Run(5));
  EXPECT_EQ(S().yawGoal, held);
  GmCamSetRequest(GM_CAM_REQ_CIRCLE, 0);
  EXPECT_EQ(S().minDistance, 25);
}

TEST_F(GmCamCtlTest, WalkingDrawsTheCameraInWhenIdleUntilThePlayerZooms) {
  Follow();
  GmCamSetRequest(GM_CAM_REQ_WALK, 1);
  ASSERT_TRUE(Run(10));
  EXPECT_NEAR(S().distanceGoal, 350, 0.1f) << "5 units a second";
  GmCamNoteMoveOrder();
  ASSERT_TRUE(Run(5));
  EXPECT_NEAR(S().distanceGoal, 350, 0.1f) << "an order a minute ago";
  ASSERT_TRUE(Run(65));
  EXPECT_NEAR(S().distanceGoal, 300, 0.5f) << "again from a minute after the order";
  ASSERT_TRUE(Run(10));
  EXPECT_NEAR(S().distanceGoal, 275, 0.1f) << "not below 275";
  GmCamZoomSteps(-2);
  ASSERT_TRUE(Run(70));
  EXPECT_NEAR(S().distanceGoal, 462.5f, 0.1f) << "the player has zoomed";
}

TEST_F(GmCamCtlTest, SteeringSwingsBehindTheAgentUnlessTheUserTurnedWithinASecond) {
  Follow({0, 0, -100}, {0, 1});
  GmCamSetRequest(GM_CAM_REQ_STEER, 1);
  ASSERT_NE(dynamic_cast<GmCamTurnSteerCtl*>(GmCamGet()->controller.get()), nullptr);
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(S().yawGoal, 1.5707964f, 1e-4);

  // The first drag holds the view where it is; drags while held turn it.
  GmCamMouseDrag(0, 100, 0);
  ASSERT_TRUE(Frames(1));
  const float held = S().yawGoal;
  GmCamMouseDrag(0, 100, 0);
  EXPECT_NEAR(S().yawGoal, held - 0.13962634f, 1e-5) << "whatever the buttons";
  ASSERT_TRUE(Run(0.5f));
  EXPECT_NEAR(S().yawGoal, held - 0.13962634f, 1e-5);
  ASSERT_TRUE(Run(2));
  EXPECT_NEAR(S().yawGoal, 1.5707964f, 1e-4) << "behind the agent again";

  // Mouse steering takes the agent's facing and no input.
  av->Edit(kCamCtlAgent)->facing = {1, 0};
  GmCamSetRequest(GM_CAM_REQ_MOUSE_WALK, 1);
  ASSERT_NE(dynamic_cast<GmCamMouseSteerCtl*>(GmCamGet()->controller.get()), nullptr);
  GmCamMouseDrag(FrMaskRight, 300, 0);
  const float dragged = S().yawGoal;
  ASSERT_TRUE(Run(0.2f));
  EXPECT_EQ(S().yawGoal, dragged) << "the drag changed nothing, and the camera waits";
  ASSERT_TRUE(Run(1));
  EXPECT_NEAR(S().yawGoal, 0, 1e-4);
}

TEST_F(GmCamCtlTest, TheFreeCameraMovesWithItsKeysAndPrintsItsView) {
  Follow();
  ASSERT_TRUE(Run(1));
  GmCamSetRequest(GM_CAM_REQ_FREE, 1);
  auto* free = dynamic_cast<GmCamFreeCtl*>(GmCamGet()->controller.get());
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(S().flags & 0x14, 0x14u);
  uint32_t handled = 0;
  GmCamKeyAction(7, &handled);  // speed factor 0.75
  const Vec3 start = free->point;
  GmCamKeyAction(87, &handled);
  GmCamKeyAction(81, &handled);
  ASSERT_TRUE(Run(10));
  EXPECT_FLOAT_EQ(free->moveSpeed, 3750);
  EXPECT_FLOAT_EQ(free->turnSpeed, 3750);
  EXPECT_GT(std::sqrt(Vec3LengthSq(Vec3Diff(free->point, start))), 1000);
  GmCamKeyRelease(87, &handled);
  GmCamKeyRelease(81, &handled);
  ASSERT_TRUE(Run(5));
  EXPECT_FLOAT_EQ(free->moveSpeed, 37.5f);
  EXPECT_FLOAT_EQ(free->turnSpeed, 37.5f);

  events.Take();
  GmCamKeyAction(0, &handled);
  ASSERT_TRUE(Run(1));
  GmCamKeyRelease(0, &handled);
  ASSERT_TRUE(Frames(1));
  GmCamKeyAction(0, &handled);
  ASSERT_TRUE(Frames(1));
  const auto posted = events.Of<GameEvtCommText>();
  ASSERT_EQ(posted.size(), 2u) << "once a press";
  const GameEvtCommTextRec* rec = posted[0]->RecordAs<GameEvtCommText>();
  EXPECT_EQ(rec->channel, 10u);
  const std::string text = GmTextSpy(rec->text);
  EXPECT_EQ(text.rfind("8{7:\"TargetPos: (", 0), 0u) << text;
  for (const char* part : {"CameraPos: (", "Angle: (", "ViewDistance: (", "Fov: (75)"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;

  GmCamSetRequest(GM_CAM_REQ_FREE, 0);
  EXPECT_EQ(S().flags & 0x14, 0u);
}

TEST_F(GmCamCtlTest, ThePairCameraHoldsBothAgentsFromSixHundredToEightHundred) {
  Follow({0, 0, -100}, {1, 0});
  av->Edit(kCamCtlAgent)->listMask = 0;
  Agent(6, {1000, 0, -100})->listMask = 8;
  GmCamSetRequest(GM_CAM_REQ_PAIR, 1);
  ASSERT_TRUE(Run(5));
  EXPECT_NEAR(target.x, 500, 1);
  EXPECT_NEAR(target.y, 0, 1);
  EXPECT_NEAR(target.z, -192, 1);
  EXPECT_EQ(S().minDistance, 600);
  EXPECT_EQ(S().maxDistance, 800);
  const float d = std::sqrt(Vec3LengthSq(Vec3Diff(eye, target)));
  EXPECT_GE(d, 599);
  EXPECT_LE(d, 801);

  av->Edit(6)->listMask = 0;  // the partner gone
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(target.x, 0, 1);
  EXPECT_EQ(S().minDistance, 25);
}

TEST_F(GmCamCtlTest, ACinematicCameraWithoutACinematicLowersItsRequest) {
  Follow();
  ASSERT_TRUE(Run(1));
  GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 1);
  ASSERT_NE(dynamic_cast<GmCamCinematicCtl*>(GmCamGet()->controller.get()), nullptr);
  EXPECT_FALSE(Frames(1));
  EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_CINEMATIC), 0u);
  EXPECT_EQ(GmCamGetMode(), 0u);
  EXPECT_TRUE(Frames(1)) << "the next frame follows again";
}

// A cinematic of the cinematic client, begun empty by the server (message
// 259); nobody answers its camera query, so it orbits the origin at distance 1.
TEST_F(GmCamCtlTest, TheCinematicCameraShowsTheScriptsViewUntilItEnds) {
  Follow();
  ASSERT_TRUE(Run(1));
  Send(259, {{1, "0"}});
  ASSERT_TRUE(CiCliIsActive());
  GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 1);
  ASSERT_TRUE(Frames(1));
  EXPECT_NEAR(target.x, 0, 1e-4);
  EXPECT_NEAR(target.y, 0, 1e-4);
  EXPECT_NEAR(std::sqrt(Vec3LengthSq(Vec3Diff(eye, target))), 1, 1e-4) << "not smoothed";
  EXPECT_FLOAT_EQ(fov, 1.3089969f);

  Send(256);  // aborted: the next query reports the end
  ASSERT_TRUE(Frames(1));
  EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_CINEMATIC), 0u);
  EXPECT_EQ(GmCamGetMode(), 0u);
  ASSERT_NE(dynamic_cast<GmCamFollowCtl*>(GmCamGet()->controller.get()), nullptr);
  ASSERT_TRUE(Run(3));
  EXPECT_NEAR(target.z, -192, 1) << "following again";
}

// The script's interpolation flag asks for smoothing: the cut at 1 s eases
// the eye over a few frames, then the view is the script's exactly once the
// flag is gone; without the flag the cut is taken at once.
TEST_F(GmCamCtlTest, TheCinematicCameraSmoothsWhileTheScriptInterpolates) {
  for (uint8_t interpolate : {0, 1}) {
    SCOPED_TRACE(interpolate);
    GmCamKitRestart();
    Follow();
    ASSERT_TRUE(Run(1));
    PlayLookAt(interpolate);
    ASSERT_TRUE(CiCliIsActive());
    GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 1);
    ASSERT_TRUE(Frames(1));
    // A new controller has nothing to ease from.
    EXPECT_EQ(target.x, 1000);
    EXPECT_FLOAT_EQ(eye.x, 1300);
    EXPECT_FLOAT_EQ(fov, 1.3089969f);
    int frames = 0;
    while (eye.x == 1300 && frames < 45) frames += Frames(1) ? 1 : 100;
    ASSERT_LT(frames, 45) << "the cut at 1 s moves the eye";
    if (!interpolate) {
      EXPECT_FLOAT_EQ(eye.x, 1600);
      continue;
    }
    EXPECT_GT(eye.x, 1301) << "eased, not cut";
    EXPECT_LT(eye.x, 1599);
    ASSERT_TRUE(Run(0.8f));
    EXPECT_NEAR(eye.x, 1600, 2);
    ASSERT_TRUE(Run(0.5f));  // past the interpolated key
    EXPECT_EQ(target.x, 1000);
    EXPECT_FLOAT_EQ(eye.x, 1600);
    EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_CINEMATIC), 1u);
  }
}

}  // namespace

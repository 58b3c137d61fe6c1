// Movement input by mouse and steering: ground clicks, the hold-to-walk, both
// buttons running forward, the steering vector, the developer requests and
// what clearing the state keeps.
#include "support/TestAssert.h"
#include "support/gameui/GmWalkKit.h"

#include <gtest/gtest.h>

namespace {

using GmWalkMouseLines = std::vector<std::string>;

class GmWalkMouseTest : public GmWalkKit {};

// A click on the ground casts the ray from the near to the far plane through
// the point, shows the marker and walks there (message 68); a short click
// keeps walking after the release.
TEST_F(GmWalkMouseTest, ClickOnTheGroundWalksThere) {
  Press(GM_WALK_AUTO_RUN);
  GmWalkClickGround(Vec2{300, 400});
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"marker (300.00,400.00,2)", "goto (300.00,400.00,2)"}));
  EXPECT_NEAR(rec.rayDirection.z, 1.0f, 0.01f);
  EXPECT_EQ(rec.rayOrigin.z, -1000.0f);
  EXPECT_EQ(State().autoRun, 0u);
  Step(100);
  GmWalkLeftRelease();
  Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
  // The same point again is not sent again.
  GmWalkClickGround(Vec2{300, 400});
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"marker (300.00,400.00,2)"}));
}

// A click that hits nothing still ends auto-run and starts the hold timer.
TEST_F(GmWalkMouseTest, ClickOnNothingStartsTheHoldTimer) {
  rec.hits = false;
  Press(GM_WALK_AUTO_RUN);
  GmWalkClickGround(Vec2{300, 400});
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
  EXPECT_EQ(State().autoRun, 0u);
  EXPECT_NE(State().pressTime, 0u);
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"cam 6=1"})) << "the hold-walk runs; its rays find nothing";
}

// Held on the ground, the walk follows the cursor after 750 ms and then every
// 100 ms with camera request 6; letting go after it stops the character.
TEST_F(GmWalkMouseTest, HoldToWalkFollowsTheCursor) {
  GmWalkClickGround(Vec2{300, 400});
  rec.Take();
  struct Sent {
    uint32_t at;
    std::string line;
  };
  std::vector<Sent> sent;
  for (uint32_t t = 16; t <= 1200; t += 16) {
    GmWalkMouseMove(Vec2{100.0f + float(t), 400});  // the cursor drifts right
    Step();
    for (const std::string& l : rec.Take()) sent.push_back({t, l});
  }
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].at, 752u);
  EXPECT_EQ(sent[0].line, "move (0.97,0.26) f1 d768 s0 a1");
  EXPECT_EQ(sent[1].at, 752u);
  EXPECT_EQ(sent[1].line, "cam 6=1");
  for (size_t i = 2; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].at - sent[i - 1].at, 112u) << "every 100 ms, on the next 16-ms tick";
    EXPECT_EQ(sent[i].line.substr(0, 4), "move");
  }
  GmWalkLeftRelease();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"face (0.00,1.00)", "cam 6=0", "stop"}));
  EXPECT_EQ(State().holdWalk, 0u);
}

// A middle or right press during a hold-walk ends it as the release does;
// while suspended, a release stops nothing.
TEST_F(GmWalkMouseTest, OtherButtonsEndTheHoldWalk) {
  struct Case {
    const char* name;
    uint32_t held;
  };
  for (const Case c : {Case{"middle", FrMaskMiddle}, Case{"right", FrMaskRight}}) {
    SCOPED_TRACE(c.name);
    GmWalkTestForget();
    GmWalkSetPlayer(GmWalkRecorder::kPlayer);
    GmWalkClickGround(Vec2{300, 400});
    Step(800);
    rec.Take();
    GmWalkMouseButtons(c.held | FrMaskLeft, 1);
    EXPECT_EQ(rec.Take(), GmWalkMouseLines({"face (0.00,1.00)", "cam 6=0", "stop"}));
  }
  GmWalkTestForget();
  GmWalkSetPlayer(GmWalkRecorder::kPlayer);
  GmWalkClickGround(Vec2{300, 400});
  Step(800);
  rec.Take();
  GmWalkSuspend();
  GmWalkLeftRelease();
  GmWalkMouseButtons(0, 0);
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
  EXPECT_EQ(State().holdWalk, 1u);
}

// Left and right together run forward, whichever went down first; the
// right button makes it a strafe-mode run (no turning).
TEST_F(GmWalkMouseTest, BothButtonsRunForward) {
  struct Case {
    const char* name;
    bool leftFirst;
  };
  for (const Case c : {Case{"left first", true}, Case{"right first", false}}) {
    SCOPED_TRACE(c.name);
    GmWalkTestForget();
    GmWalkSetPlayer(GmWalkRecorder::kPlayer);
    rec.hits = false;
    if (c.leftFirst) {
      GmWalkClickGround(Vec2{300, 400});
      GmWalkMouseButtons(FrMaskLeft | FrMaskRight, 1);
    } else {
      GmWalkMouseButtons(FrMaskRight, 1);
      GmWalkLeftPress();
      GmWalkMouseButtons(FrMaskLeft | FrMaskRight, 1);
    }
    Step();
    EXPECT_EQ(rec.Take(), GmWalkMouseLines({"face (0.00,1.00)", "move (0.00,1.00) f1 d768 s0 a1", "cam 4=1"}));
    GmWalkLeftRelease();
    Step();
    EXPECT_EQ(rec.Take(), GmWalkMouseLines({"stop", "cam 4=0"}));
  }
  rec.hits = true;
}

// The steering vector (x right, y forward) is turned by the camera's yaw and
// sent at most every 16 ms with camera request 3; a zero vector faces the
// camera, lowers request 3 and stops.
TEST_F(GmWalkMouseTest, SteeringFollowsTheCamera) {
  rec.view = Vec3{-300, 0, 80};  // the camera looks along -x: right is +y
  GmWalkSetSteer(Vec2{1, 0});
  Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"move (0.00,1.00) f1 d768 s0 a1", "cam 3=1"}));
  // A new vector every 8 ms: sent on every other tick only.
  std::vector<uint32_t> sentAt;
  for (uint32_t t = 8; t <= 64; t += 8) {
    GmWalkSetSteer(Vec2{std::cos(float(t) / 100), std::sin(float(t) / 100)});
    Step(8);
    if (!rec.Take().empty()) sentAt.push_back(t);
  }
  EXPECT_EQ(sentAt, std::vector<uint32_t>({16, 32, 48, 64}));
  GmWalkSetSteer(Vec2{0, 0});
  Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"face (-1.00,0.00)", "cam 3=0", "stop"}));
  Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
  EXPECT_EQ(State().steering, 0u);
}

// Suspended, steering sends nothing; the next vector resumes.
TEST_F(GmWalkMouseTest, SteeringResumes) {
  GmWalkSetSteer(Vec2{0, 1});
  GmWalkSuspend();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"cam 3=1"}));
  Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
  GmWalkSetSteer(Vec2{0, 1});
  Step();
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"move (0.00,1.00) f1 d768 s0 a1"}));
}

// A core action's walk suspends the keys and walks to its point once.
TEST_F(GmWalkMouseTest, GoToWalksToThePoint) {
  GmWalkGoTo(AgPos{50, 60, 1, 0});
  GmWalkGoTo(AgPos{50, 60, 1, 0});
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"goto (50.00,60.00,1)"}));
  EXPECT_TRUE(State().mode & GM_WALK_MODE_SUSPENDED);
}

// Developer keys: the ground under a point (message 78 with the hit and its
// plane), and entry n of mission list 1; nothing without a hit, an entry or
// a player.
TEST_F(GmWalkMouseTest, DeveloperRequests) {
  rec.entries = {MapMissionEntry{10, 20, 0, 0}, MapMissionEntry{-30, 40.5f, 1, 2}};
  GmWalkDevPointRequest(Vec2{300, 400});
  GmWalkDevJumpToEntry(1);
  GmWalkDevJumpToEntry(2);
  rec.hits = false;
  GmWalkDevPointRequest(Vec2{300, 400});
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"server-goto (300.00,400.00,2)", "server-goto (-30.00,40.50,0)"}));
  rec.hits = true;
  GmWalkSetPlayer(0);
  GmWalkDevPointRequest(Vec2{300, 400});
  GmWalkDevJumpToEntry(0);
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
}

// Setting the player clears the inputs and lowers the camera requests it had
// raised, but keeps the destination, the last turn rate, the last send time
// and the previous inputs.
TEST_F(GmWalkMouseTest, ClearingKeepsWhatWasSent) {
  Press(GM_WALK_FORWARD);
  Press(GM_WALK_TURN_LEFT);
  Step();
  GmWalkSetSteer(Vec2{0, 1});
  Step();
  GmWalkClickGround(Vec2{300, 400});
  Step(800);
  rec.Take();
  const GmWalkState before = State();
  ASSERT_EQ(before.request4, 0u);
  ASSERT_EQ(before.steering, 1u);
  ASSERT_EQ(before.holdWalk, 1u);
  GmWalkSetPlayer(GmWalkRecorder::kPlayer);
  EXPECT_EQ(rec.Take(), GmWalkMouseLines({"cam 6=0", "cam 3=0"}));
  const GmWalkState& s = State();
  EXPECT_EQ(s.forward + s.turnLeft + s.autoRun + s.mouseWalk + s.pressTime + s.steering, 0u);
  EXPECT_EQ(s.destination.x, before.destination.x);
  EXPECT_EQ(s.destination.plane, before.destination.plane);
  EXPECT_EQ(s.lastTurnRate, before.lastTurnRate);
  EXPECT_NE(s.lastTurnRate, 0.0f);
  EXPECT_EQ(s.lastSendTime, before.lastSendTime);
  EXPECT_EQ(s.prevForward, 1);
  // The reset forgets the player too.
  GmWalkReset();
  Step();
  GmWalkClickGround(Vec2{300, 400});
  EXPECT_EQ(rec.Take(), GmWalkMouseLines{});
}

// Before the camera has a view its direction is (0, 0): the character's own
// facing stands in for it (to walk, to turn round, to steer by), and it is
// never faced nowhere.
TEST_F(GmWalkMouseTest, WithoutACameraViewTheCharacterKeepsItsFacing) {
  rec.view = Vec3{0, 0, 0};
  rec.facing = Vec2{1, 0};
  Press(GM_WALK_FORWARD);
  Step();
  Release(GM_WALK_FORWARD);
  Step();
  Press(GM_WALK_ABOUT_FACE);
  Step();
  GmWalkSetSteer(Vec2{0, 1});
  Step();
  GmWalkSetSteer(Vec2{0, 0});
  Step();
  EXPECT_EQ(rec.Lines("face"), GmWalkMouseLines({"face (1.00,0.00)", "face (-1.00,0.00)"}));
  EXPECT_EQ(rec.Lines("move"), GmWalkMouseLines({"move (1.00,0.00) f1 d768 s0 a1", "move (-1.00,0.00) f1 d2 s0 a1",
                                                 "move (-1.00,0.00) f1 d768 s0 a1"}));
}

// With neither a camera view nor a facing target there is no direction:
// nothing is faced (0, 0), moved along it or turned about.
TEST_F(GmWalkMouseTest, WithoutAnyDirectionNothingIsFacedNowhere) {
  rec.view = Vec3{0, 0, 0};
  rec.facing = Vec2{0, 0};
  Press(GM_WALK_FORWARD);
  Step();
  Press(GM_WALK_ABOUT_FACE);
  Step();
  EXPECT_EQ(rec.Lines("face"), GmWalkMouseLines{});
  EXPECT_EQ(rec.Lines("move"), GmWalkMouseLines{});
}

// A double-tap timer of a slot this module never arms is the program's own
// fault.
TEST_F(GmWalkMouseTest, TimerSlotOutOfRangeIsFatal) {
  GmWalkEnableDoubleTap(1);
  GmWalkTimerProc(6);
  EXPECT_XQ_ASSERT(GmWalkTimerProc(7), "double-tap slot");
}

}  // namespace

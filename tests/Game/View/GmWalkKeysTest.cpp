// Movement input by keys: the keyboard road through the default key map,
// the direction moves, opposite keys, double taps, the about-face, the turn
// ramp and strafe mode.
#include "support/gameui/GmWalkKeysKit.h"

#include <gtest/gtest.h>

namespace {

using GmWalkKeysTest = GmWalkKeysKit;

// The keyboard road: W, S, A, D, Q, E and the arrows through the default key
// map reach the actions, and the tick turns them into the character's move.
// Facing +y, the camera behind: the right-hand side is +x.
TEST_F(GmWalkKeysTest, DefaultKeysMoveTheCharacter) {
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    bool rightButton;
    GmWalkLines lines;
  };
  const Case cases[] = {
      {"W forward", {kGmWalkKeyW}, false, {"face (0.00,1.00)", "move (0.00,1.00) f1 d768 s0 a1", "cam 4=1"}},
      {"up arrow forward", {OS_KEY_UP}, false, {"face (0.00,1.00)", "move (0.00,1.00) f1 d768 s0 a1", "cam 4=1"}},
      {"S backward", {kGmWalkKeyS}, false, {"face (0.00,1.00)", "move (0.00,-1.00) f-1 d768 s0 a1", "cam 4=1"}},
      {"down arrow backward", {OS_KEY_DOWN}, false, {"face (0.00,1.00)", "move (0.00,-1.00) f-1 d768 s0 a1", "cam 4=1"}},
      {"Q strafe left", {kGmWalkKeyQ}, false, {"face (0.00,1.00)", "move (-1.00,0.00) f0 d768 s-1 a1", "cam 4=1"}},
      {"E strafe right", {kGmWalkKeyE}, false, {"face (0.00,1.00)", "move (1.00,0.00) f0 d768 s1 a1", "cam 4=1"}},
      {"W and E", {kGmWalkKeyW, kGmWalkKeyE}, false, {"face (0.00,1.00)", "move (0.45,0.89) f1 d768 s1 a1", "cam 4=1"}},
      {"W and Q", {kGmWalkKeyW, kGmWalkKeyQ}, false, {"face (0.00,1.00)", "move (-0.45,0.89) f1 d768 s-1 a1", "cam 4=1"}},
      {"S and E", {kGmWalkKeyS, kGmWalkKeyE}, false, {"face (0.00,1.00)", "move (0.71,-0.71) f-1 d768 s1 a1", "cam 4=1"}},
      {"S and Q", {kGmWalkKeyS, kGmWalkKeyQ}, false, {"face (0.00,1.00)", "move (-0.71,-0.71) f-1 d768 s-1 a1", "cam 4=1"}},
      // Turning in place: full rate at once, the camera's key-turn timer
      // restarted, the character stopped where it stands.
      {"A turns left", {OS_KEY_A}, false, {"cam turn-timer", "face (-0.03,1.00)", "turn 1.000", "stop", "cam 4=1"}},
      {"left arrow turns left", {OS_KEY_LEFT}, false, {"cam turn-timer", "face (-0.03,1.00)", "turn 1.000", "stop", "cam 4=1"}},
      {"D turns right", {kGmWalkKeyD}, false, {"cam turn-timer", "face (0.03,1.00)", "turn -1.000", "stop", "cam 4=1"}},
      {"right arrow turns right", {OS_KEY_RIGHT}, false, {"cam turn-timer", "face (0.03,1.00)", "turn -1.000", "stop", "cam 4=1"}},
      // The right button held: the turn keys strafe, and beside the strafe
      // key of the same side give side 2.
      {"right button and A", {OS_KEY_A}, true, {"face (0.00,1.00)", "move (-1.00,0.00) f0 d768 s-1 a1", "cam 4=1"}},
      {"right button and D", {kGmWalkKeyD}, true, {"face (0.00,1.00)", "move (1.00,0.00) f0 d768 s1 a1", "cam 4=1"}},
      {"right button, Q and A", {kGmWalkKeyQ, OS_KEY_A}, true, {"face (0.00,1.00)", "move (-1.00,0.00) f0 d768 s-2 a1", "cam 4=1"}},
      {"right button, E and D", {kGmWalkKeyE, kGmWalkKeyD}, true, {"face (0.00,1.00)", "move (1.00,0.00) f0 d768 s2 a1", "cam 4=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.rightButton) GmWalkMouseButtons(FrMaskRight, 1);
    for (uint32_t key : c.keys) Down(key);
    Step();
    EXPECT_EQ(rec.Take(), c.lines);
    // Letting go stops the character once and lowers request 4.
    for (uint32_t key : c.keys) Up(key);
    Step();
    const GmWalkLines stop = rec.Take();
    ASSERT_FALSE(stop.empty());
    EXPECT_EQ(std::count(stop.begin(), stop.end(), "stop"), 1);
    EXPECT_EQ(stop.back(), "cam 4=0");
    Step();
    EXPECT_EQ(rec.Take(), GmWalkLines{});
  }
}

// Only the eight actions are taken, and only the six held ones on release.
TEST_F(GmWalkKeysTest, HandlesItsOwnActionsOnly) {
  for (uint32_t action = 128; action <= 306; ++action) {
    SCOPED_TRACE(action);
    const bool mine = action == 145 || action == 146 || action == 162 || action == 163 || action == 172 ||
                      action == 173 || action == 177 || action == 183;
    const bool held = mine && action != 177 && action != 183;
    EXPECT_EQ(Press(action), mine ? 1u : 0u);
    EXPECT_EQ(Release(action), held ? 1u : 0u);
  }
}

// The last pressed of two opposite keys wins; letting it go falls back to the
// other while that is still held, and does not resume a suspension.
TEST_F(GmWalkKeysTest, OppositeKeysLastPressedWins) {
  Down(kGmWalkKeyW);
  Step();
  Down(kGmWalkKeyS);
  Step();
  EXPECT_EQ(rec.Lines("move"), GmWalkLines({"move (0.00,1.00) f1 d768 s0 a1", "move (0.00,-1.00) f-1 d768 s0 a1"}));
  rec.Take();
  GmWalkSuspend();
  Up(kGmWalkKeyS);
  EXPECT_TRUE(State().mode & GM_WALK_MODE_SUSPENDED);
  EXPECT_EQ(State().forward, 1u);
  EXPECT_EQ(State().backward, 0u);
  GmWalkResume();
  Step();
  EXPECT_EQ(rec.Lines("move"), GmWalkLines({"move (0.00,1.00) f1 d768 s0 a1"}));
  // Turn and strafe pairs fall back the same way.
  Down(kGmWalkKeyQ);
  Down(kGmWalkKeyE);
  EXPECT_EQ(State().strafeRight, 1u);
  EXPECT_EQ(State().strafeLeft, 0u);
  Up(kGmWalkKeyE);
  EXPECT_EQ(State().strafeLeft, 1u);
  Down(OS_KEY_LEFT);
  Down(kGmWalkKeyD);
  Up(kGmWalkKeyD);
  EXPECT_EQ(State().turnLeft, 1u);
  EXPECT_EQ(State().turnRight, 0u);
}

// Forward twice within 0.2 s runs on its own (the second press does not set
// forward); without the gesture they are two plain presses; a timer that
// runs out clears its slot.
TEST_F(GmWalkKeysTest, DoubleTapForwardRunsOnItsOwn) {
  GmWalkEnableDoubleTap(1);
  input().KeyDown(kGmWalkKeyW), input().KeyUp(kGmWalkKeyW);
  Step(100);
  input().KeyDown(kGmWalkKeyW), input().KeyUp(kGmWalkKeyW);
  EXPECT_EQ(State().autoRun, 1u);
  EXPECT_EQ(State().forward, 0u);
  rec.Take();
  Step();
  Step();
  EXPECT_EQ(rec.Lines("move"), GmWalkLines({"move (0.00,1.00) f1 d768 s0 a1"}));
  EXPECT_EQ(rec.Lines("stop"), GmWalkLines{});
  // The auto-run key ends it.
  uint32_t unused = 0;
  GmWalkAction(GM_WALK_AUTO_RUN, &unused);
  EXPECT_EQ(State().autoRun, 0u);

  struct Case {
    const char* name;
    uint32_t taps, gapMs;
  };
  for (const Case c : {Case{"gesture off", 0, 100}, Case{"too slow", 1, 250}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    GmWalkEnableDoubleTap(c.taps);
    input().KeyDown(kGmWalkKeyW), input().KeyUp(kGmWalkKeyW);
    Step(c.gapMs);
    EXPECT_EQ(State().tapSlots[GM_WALK_TAP_FORWARD], 0u);
    input().KeyDown(kGmWalkKeyW);
    EXPECT_EQ(State().autoRun, 0u);
    EXPECT_EQ(State().forward, 1u);
    input().KeyUp(kGmWalkKeyW);
  }
}

// Turning the gesture off forgets a first tap already made.
TEST_F(GmWalkKeysTest, DoubleTapOffForgetsTheFirstTap) {
  GmWalkEnableDoubleTap(1);
  Press(GM_WALK_FORWARD);
  EXPECT_EQ(State().tapSlots[GM_WALK_TAP_FORWARD], 1u);
  GmWalkEnableDoubleTap(0);
  EXPECT_EQ(State().tapSlots[GM_WALK_TAP_FORWARD], 0u);
  Press(GM_WALK_FORWARD);
  EXPECT_EQ(State().autoRun, 0u);
}

// An about-face (backward twice, or its own key) turns the character to
// face the camera, facing = -(camera's ground view), with a move of 2 along
// it and the turn stopped; camera request 4 stays up for 500 ms.
TEST_F(GmWalkKeysTest, AboutFaceTurnsToTheCamera) {
  GmWalkEnableDoubleTap(1);
  rec.view = Vec3{300, 0, 50};  // the camera looks along +x
  // A turn running first, so that stopping it shows.
  Down(OS_KEY_A);
  Step();
  Up(OS_KEY_A);
  Step();
  rec.Take();
  input().KeyDown(kGmWalkKeyS), input().KeyUp(kGmWalkKeyS);
  Step(50);
  rec.Take();
  input().KeyDown(kGmWalkKeyS), input().KeyUp(kGmWalkKeyS);
  EXPECT_EQ(State().tapSlots[GM_WALK_TAP_BACKWARD], 0u);
  Step();
  EXPECT_EQ(rec.Take(), GmWalkLines({"move (-1.00,0.00) f1 d2 s0 a1", "face (-1.00,0.00)", "cam 4=1"}));
  uint32_t elapsed = 16;
  while (rec.Lines("cam").empty() && elapsed < 1000) Step(), elapsed += 16;
  EXPECT_EQ(rec.Take(), GmWalkLines({"cam 4=0"}));
  EXPECT_GE(elapsed, 500u);
  EXPECT_LT(elapsed, 500u + 16u);

  // Its own key, with a turn running: the turn rate goes to 0.
  Down(OS_KEY_A);
  Step();
  rec.Take();
  Press(GM_WALK_ABOUT_FACE);
  Step();
  EXPECT_EQ(rec.Take(), GmWalkLines({"turn 0.000", "move (-1.00,0.00) f1 d2 s0 a1", "face (-1.00,0.00)"}));
}

// No about-face while a left-button walk runs or the middle or right button
// is held.
TEST_F(GmWalkKeysTest, AboutFaceWaitsForTheMouse) {
  struct Case {
    const char* name;
    void (*setUp)();
  };
  const Case cases[] = {
      {"left-button walk", [] { GmWalkLeftPress(); }},
      {"middle held", [] { GmWalkMouseButtons(FrMaskMiddle, 1); }},
      {"right held", [] { GmWalkMouseButtons(FrMaskRight, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.setUp();
    Press(GM_WALK_ABOUT_FACE);
    EXPECT_EQ(State().aboutFacePending, 0u);
    Step();
    EXPECT_EQ(rec.Lines("move"), GmWalkLines{});
  }
}

// Turning while moving eases in: 0.425, 0.565 and 0.752 of the rate before
// 0.5, 0.75 and 1.0 s, the full rate after; each change of rate is handed on.
TEST_F(GmWalkKeysTest, TurnWhileMovingRampsUp) {
  Down(kGmWalkKeyW);
  Down(OS_KEY_A);
  for (int i = 0; i < 12; ++i) Step(125);
  EXPECT_EQ(rec.Lines("turn"), GmWalkLines({"turn 0.425", "turn 0.565", "turn 0.752", "turn 1.000"}));
  // Letting go of the turn stops it.
  rec.Take();
  Up(OS_KEY_A);
  Step();
  EXPECT_EQ(rec.Lines("turn"), GmWalkLines({"turn 0.000"}));
  EXPECT_EQ(State().turnTime, 0.0f);
}

// Turning in place waits while the character still moves or is halted; in
// free look the turn keys turn even with the right button held.
TEST_F(GmWalkKeysTest, TurnInPlaceNeedsAStandingCharacter) {
  struct Case {
    const char* name;
    Vec3 motion;
    uint32_t locked, freeLook, rightButton;
    bool turns;
  };
  const Case cases[] = {
      {"standing", {0, 0, 0}, 0, 0, 0, true},
      {"still sliding", {0, 0.5f, 0}, 0, 0, 0, false},
      {"moving up", {0, 0, -1}, 0, 0, 0, false},
      {"halted by the server", {0, 0, 0}, 1, 0, 0, false},
      {"free look, right button", {0, 0, 0}, 0, 1, FrMaskRight, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    rec.motion = c.motion;
    rec.moveLocked = c.locked;
    rec.freeLook = c.freeLook;
    if (c.rightButton) GmWalkMouseButtons(c.rightButton, 1);
    Down(OS_KEY_A);
    Step();
    EXPECT_EQ(rec.Lines("turn"), c.turns ? GmWalkLines({"turn 1.000"}) : GmWalkLines{});
    EXPECT_EQ(rec.Lines("move"), GmWalkLines{});
  }
  rec.motion = Vec3{0, 0, 0};
  rec.moveLocked = 0;
  rec.freeLook = 0;
}

}  // namespace

// Movement input by keys: the keyboard road through the default key map,
// the direction moves, opposite keys, double taps, the about-face, the turn
// ramp, strafe mode, the thinning of what is sent, suspension and the clock.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/gameui/GmWalkKit.h"

#include <gtest/gtest.h>

namespace {

using GmWalkLines = std::vector<std::string>;
constexpr uint32_t kGmWalkKeyD = OS_KEY_A + 3;
constexpr uint32_t kGmWalkKeyS = OS_KEY_A + 18;
constexpr uint32_t kGmWalkKeyW = OS_KEY_A + 22;
constexpr uint32_t kGmWalkKeyE = OS_KEY_A + 4;
constexpr uint32_t kGmWalkKeyQ = OS_KEY_A + 16;

// A frame that hands its key-binding actions to movement input, as the game
// view does.
uint32_t GmWalkKeysProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if ((msg->message == FR_MSG_KEY_DOWN || msg->message == FR_MSG_KEY_UP) && p1) {
    const uint32_t action = reinterpret_cast<const FrKeyMsgRec*>(p1)->code;
    uint32_t handled = 0;
    if (msg->message == FR_MSG_KEY_DOWN) {
      GmWalkAction(action, &handled);
    } else {
      GmWalkActionRelease(action, &handled);
    }
    if (handled) return 1;
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmWalkKeysTest : public GmWalkKit {
 protected:
  void SetUp() override {
    GmWalkKit::SetUp();
    FrGetKeyMap(FR_KEY_COUNT, savedMap_);
    FrSetKeyMap(CONST_KEY_ACTION_COUNT, ConstGetDefaultKeyMap());
    keys_ = view().Open(60, GmWalkKeysProc);
    GmWalkRegisterKeys(keys_);
  }
  void TearDown() override {
    for (uint32_t key : down_) input().KeyUp(key);
    FrSetKeyMap(FR_KEY_COUNT, savedMap_);
    GmWalkKit::TearDown();
  }
  void Down(uint32_t key) {
    input().KeyDown(key);
    down_.push_back(key);
  }
  void Up(uint32_t key) {
    input().KeyUp(key);
    std::erase(down_, key);
  }
  // Forgets the record and the keys, as a fresh start for one row of a table.
  void Fresh() {
    for (uint32_t key : down_) input().KeyUp(key);
    down_.clear();
    GmWalkTestForget();
    GmWalkSetPlayer(GmWalkRecorder::kPlayer);
    rec.facing = Vec2{0, 1};
    rec.Take();
  }

  FrId keys_ = 0;
  uint32_t savedMap_[FR_KEY_COUNT] = {};
  std::vector<uint32_t> down_;
};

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

TEST_F(GmWalkKeysTest, MoveWorthSendingByTimeAndDrift) {
  struct Case {
    uint32_t ms;
    float dx;  // the difference (dx, 0): dx^2 against 0.268 and 0.0003
    uint32_t worth;
  };
  const Case cases[] = {
      {249, 2.0f, 0},   {250, 0.52f, 1},    {250, 0.51f, 0},         {499, 0.51f, 0},
      {500, 0.0174f, 1}, {500, 0.0172f, 0}, {0xFFFFFFFFu, 0.0174f, 1},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.ms << " ms, " << c.dx);
    EXPECT_EQ(GmWalkMoveWorthSending(c.ms, Vec2{c.dx, 0}), c.worth);
    EXPECT_EQ(GmWalkMoveWorthSending(c.ms, Vec2{0, -c.dx}), c.worth);
  }
}

// Holding a key sends once; a drift of the direction is corrected locally
// after 50 ms and announced after 500 ms (0.0003) or 250 ms (0.268); a target
// within 256 units is announced at once.
TEST_F(GmWalkKeysTest, HeldKeysAreThinned) {
  Down(kGmWalkKeyW);
  Step();
  rec.Take();
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(rec.Take(), GmWalkLines{}) << "no change, nothing sent";

  // A small drift: the facing turned by 0.03 rad.
  Up(kGmWalkKeyW);
  Step();
  Down(kGmWalkKeyW);
  Step();  // the start, announced at t = 0
  rec.Take();
  rec.facing = Vec2{-std::sin(0.03f), std::cos(0.03f)};
  struct Sent {
    uint32_t at;
    std::string line;
  };
  std::vector<Sent> sent;
  for (uint32_t t = 16; t <= 560 && (sent.empty() || sent.back().line.back() != '1'); t += 16) {
    Step();
    for (const std::string& l : rec.Take()) sent.push_back({t, l});
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].at, 64u);
  EXPECT_EQ(sent[0].line, "move (-0.03,1.00) f1 d768 s0 a0");
  const auto announced = std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.line.back() == '1'; });
  ASSERT_NE(announced, sent.end());
  EXPECT_EQ(announced->at, 512u);

  // A large drift is announced from 250 ms after the last announcement.
  rec.facing = Vec2{1, 0};
  sent.clear();
  for (uint32_t t = 16; t <= 320; t += 16) {
    Step();
    for (const std::string& l : rec.Take())
      if (l.back() == '1') sent.push_back({t, l});
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at, 256u);
  EXPECT_EQ(sent[0].line, "move (1.00,0.00) f1 d768 s0 a1");

  // The character came within 256 units of its target: announced at once.
  rec.position = AgPos{rec.position.x + 600, rec.position.y, 0, 0};
  Step();
  EXPECT_EQ(rec.Lines("move"), GmWalkLines({"move (1.00,0.00) f1 d768 s0 a1"}));
}

// Suspended, the keys are read and kept as the previous inputs and camera
// request 4 is kept, but nothing is faced, turned or sent; the next handled
// key resumes.
TEST_F(GmWalkKeysTest, SuspendedKeysSendNothing) {
  Down(kGmWalkKeyW);
  Step();
  rec.Take();
  Down(OS_KEY_A);
  GmWalkSuspend();
  Up(kGmWalkKeyW);
  EXPECT_TRUE(State().mode & GM_WALK_MODE_SUSPENDED) << "a release does not resume";
  for (int i = 0; i < 5; ++i) Step();
  const GmWalkLines lines = rec.Take();
  EXPECT_EQ(lines, GmWalkLines({"cam turn-timer"}));
  EXPECT_EQ(State().prevForward, 0);
  EXPECT_EQ(State().prevTurn, 1.0f);
  EXPECT_EQ(rec.requests[4], 1u);
  Down(kGmWalkKeyW);
  EXPECT_FALSE(State().mode & GM_WALK_MODE_SUSPENDED);
  Step();
  EXPECT_EQ(rec.Lines("move").size(), 1u);
  // Turning began in place, so it goes on at the full rate.
  EXPECT_EQ(rec.Lines("turn"), GmWalkLines({"turn 1.000"}));
}

// Suspension also ends auto-run.
TEST_F(GmWalkKeysTest, SuspendStopsAutoRun) {
  Press(GM_WALK_AUTO_RUN);
  EXPECT_EQ(State().autoRun, 1u);
  GmWalkSuspend();
  EXPECT_EQ(State().autoRun, 0u);
}

// Without a player, or without a character view of its agent, nothing is
// faced, turned, sent or raised.
TEST_F(GmWalkKeysTest, NoCharacterNoMoves) {
  struct Case {
    const char* name;
    uint32_t player, view;
  };
  for (const Case c : {Case{"no player", 0, 1}, Case{"no character view", GmWalkRecorder::kPlayer, 0}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    GmWalkSetPlayer(c.player);
    rec.hasView = c.view;
    Down(kGmWalkKeyW);
    Down(OS_KEY_A);
    Step();
    Press(GM_WALK_ABOUT_FACE);
    Step();
    GmWalkSetSteer(Vec2{1, 0});
    Step();
    GmWalkClickGround(Vec2{300, 400});
    GmWalkGoTo(AgPos{5, 6, 0, 0});
    Step(800);
    EXPECT_EQ(rec.Take(), GmWalkLines{});
  }
  rec.hasView = 1;
}

// Times across the clock's wrap behave as any others; a reading of 0 is
// kept as 1, since 0 means "not set".
TEST_F(GmWalkKeysTest, ClockWrap) {
  Advance(0u - TimeGetMs());
  ASSERT_EQ(TimeGetMs(), 0u);
  Press(GM_WALK_ABOUT_FACE);
  EXPECT_EQ(State().aboutFaceTime, 1u);
  GmWalkClickGround(Vec2{300, 400});
  EXPECT_EQ(State().pressTime, 1u);
  GmWalkLeftRelease();

  Advance(0xFFFFFF00u);
  Fresh();
  Press(GM_WALK_ABOUT_FACE);
  Step();
  rec.Take();
  uint32_t elapsed = 16;
  while (rec.Lines("cam").empty() && elapsed < 1000) Step(), elapsed += 16;
  EXPECT_GE(elapsed, 500u);
  EXPECT_LT(elapsed, 516u);
  EXPECT_LT(TimeGetMs(), 0x1000u) << "the clock wrapped";
  // A hold-walk whose repeat falls on the reading 0 keeps repeating.
  rec.Take();
  Advance(0u - TimeGetMs() - 752);
  GmWalkClickGround(Vec2{300, 400});
  for (int i = 0; i < 47; ++i) Step();
  ASSERT_EQ(TimeGetMs(), 0u);
  EXPECT_EQ(State().pressTime, 1u);
  EXPECT_EQ(rec.requests[6], 1u);
  rec.Take();
  GmWalkMouseMove(Vec2{320, 400});
  for (int i = 0; i < 7; ++i) Step();
  EXPECT_EQ(rec.Lines("move").size(), 1u);
  GmWalkLeftRelease();
  // A double tap across the wrap.
  GmWalkEnableDoubleTap(1);
  Advance(0u - TimeGetMs() - 50);
  Press(GM_WALK_FORWARD);
  Step(100);
  Press(GM_WALK_FORWARD);
  EXPECT_EQ(State().autoRun, 1u);
}

// A warm tick with a key held allocates nothing (the recorder writes no line
// while nothing is handed on).
TEST_F(GmWalkKeysTest, WarmTickAllocatesNothing) {
  Down(kGmWalkKeyW);
  for (int i = 0; i < 100; ++i) Step();
  rec.Take();
  MemTestCountStart(false);
  for (int i = 0; i < 50; ++i) GmWalkTick(0.016f);
  const MemTestCounts counts = MemTestCountStop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
}

}  // namespace

// Movement input's sending by keys: what is worth announcing, the thinning
// of a held key's moves, suspension, no character, the clock's wrap and the
// warm tick's allocations.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/TimeApi.h"
#include "support/gameui/GmWalkKeysKit.h"

#include <gtest/gtest.h>

namespace {

using GmWalkSendTest = GmWalkKeysKit;

TEST_F(GmWalkSendTest, MoveWorthSendingByTimeAndDrift) {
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
TEST_F(GmWalkSendTest, HeldKeysAreThinned) {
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
TEST_F(GmWalkSendTest, SuspendedKeysSendNothing) {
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
TEST_F(GmWalkSendTest, SuspendStopsAutoRun) {
  Press(GM_WALK_AUTO_RUN);
  EXPECT_EQ(State().autoRun, 1u);
  GmWalkSuspend();
  EXPECT_EQ(State().autoRun, 0u);
}

// Without a player, or without a character view of its agent, nothing is
// faced, turned, sent or raised.
TEST_F(GmWalkSendTest, NoCharacterNoMoves) {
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
TEST_F(GmWalkSendTest, ClockWrap) {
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
TEST_F(GmWalkSendTest, WarmTickAllocatesNothing) {
  Down(kGmWalkKeyW);
  for (int i = 0; i < 100; ++i) Step();
  rec.Take();
  MemTestCountStart(false);
  for (int i = 0; i < 50; ++i) GmWalkTick(0.016f);
  const MemTestCounts counts = MemTestCountStop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
}

}  // namespace

// The warm-up window: which activations show a bar, how finished and
// interrupted bars go, the bar ids, and the window's preferred height.
#include "Game/View/GmViewChildIdsApi.h"
#include "support/gameui/GmMonitorKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class GmSkWarmupTest : public GmMonitorKit {
 protected:
  FrId Make() {
    const FrId w = view().Open(GM_CHILD_SKILL_WARMUP, GmSkWarmupProcOwn);
    FrSetRect(w, Vec2{300, 200}, Vec2{300, 24});
    Frame();
    return w;
  }
};

TEST_F(GmSkWarmupTest, OnlyThePlayersLongActivationsShowABar) {
  peers.player = 7;
  const uint32_t hero = 8, enemy = 9;
  struct Case {
    const char* what;
    uint32_t agent;
    float seconds;
    std::string kids;
  };
  const Case cases[] = {
      {"1.4 s: too short", 7, 1.4f, ""},
      {"exactly 1.5 s", 7, 1.5f, "1:12@0.00"},
      {"a hero's", hero, 3, ""},
      {"an enemy's", enemy, 3, ""},
      {"no agent", 0, 3, ""},
      {"not a number", 7, std::numeric_limits<float>::quiet_NaN(), ""},
  };
  for (const Case& c : cases) {
    const FrId w = Make();
    Timing(c.agent, 12, c.seconds);
    EXPECT_EQ(Kids(w), c.kids) << c.what;
    FrDestroy(w);
  }
}

TEST_F(GmSkWarmupTest, ABarFadesInAndFillsOverItsActivation) {
  const FrId w = Make();
  Timing(peers.player, 12, 2.0f);
  const FrId bar = FrGetChild(w, GM_SKWARMUP_ID_FIRST + 1);
  ASSERT_TRUE(bar);
  EXPECT_EQ(FrTestStyle(bar, 0xFFFFFFFF), GM_SKWARMUP_BAR_STYLE);
  Run(0.5f);
  EXPECT_NEAR(FrGetOpacity(bar), 0.5f, 0.1f) << "a second's fade in";
  Run(0.6f);
  EXPECT_EQ(Kids(w), "1:12@1.00");
  // Each use takes the next id and a layer above the last.
  Timing(peers.player, 13, 2.0f);
  EXPECT_EQ(Kids(w), "1:12@1.00 2:13@0.00");
}

TEST_F(GmSkWarmupTest, CompletionAndInterruptionFadeTheCurrentBarOut) {
  struct Case {
    const char* what;
    bool done;
    float seconds;  // of the fade
    std::string message;
  };
  const Case cases[] = {{"completed", true, 1, "1:70"}, {"interrupted", false, 2, "1:72"}};
  for (const Case& c : cases) {
    const FrId w = Make();
    Timing(peers.player, 12, 3.0f);
    Run(1.1f);
    Spy(FrGetChild(w, GM_SKWARMUP_ID_FIRST + 1));
    // Another agent's end changes nothing.
    c.done ? Ended(peers.player + 1, 12) : Stopped(peers.player + 1, 12);
    EXPECT_EQ(TakeSpied(), std::vector<std::string>{}) << c.what;
    c.done ? Ended(peers.player, 12) : Stopped(peers.player, 12);
    EXPECT_EQ(TakeSpied(), std::vector<std::string>{c.message}) << c.what;
    Run(c.seconds / 2);
    EXPECT_NEAR(FrGetOpacity(FrGetChild(w, GM_SKWARMUP_ID_FIRST + 1)), 0.5f, 0.06f) << c.what;
    Run(c.seconds / 2 + 0.2f);
    EXPECT_EQ(Kids(w), "") << c.what << ": released after its fade";
    // The id moved on past the finished bar's, and the next use moves it again.
    Timing(peers.player, 14, 3.0f);
    EXPECT_EQ(Kids(w), "3:14@0.00") << c.what;
    FrDestroy(w);
  }
}

TEST_F(GmSkWarmupTest, AnEndWithoutACurrentBarKeepsTheId) {
  const FrId w = Make();
  // A short activation's end (its start showed no bar).
  Timing(peers.player, 12, 1.0f);
  Ended(peers.player, 12);
  Stopped(peers.player, 12);
  Timing(peers.player, 13, 2.0f);
  EXPECT_EQ(Kids(w), "1:13@0.00") << "the first bar still takes the first id";
  Ended(peers.player, 13);
  Ended(peers.player, 13);
  Timing(peers.player, 14, 2.0f);
  EXPECT_EQ(Kids(w), "1:13@1.00 3:14@0.00") << "one advance for the one bar, one for the new";
}

TEST_F(GmSkWarmupTest, ABarThatRanOutFadesOut) {
  // No end event comes: the bar itself tells the window it is full.
  const FrId w = Make();
  Timing(peers.player, 12, 1.5f);
  Run(1.5f);
  EXPECT_EQ(Kids(w), "1:12@1.00");
  Run(0.6f);
  const float opacity = FrGetOpacity(FrGetChild(w, GM_SKWARMUP_ID_FIRST + 1));
  EXPECT_GT(opacity, 0.2f) << "fading over a second";
  EXPECT_LT(opacity, 0.7f);
  Run(0.6f);
  EXPECT_EQ(Kids(w), "");
}

TEST(GmMonitorIds, IdsWrapAtTheTopOfTheirRange) {
  struct Case {
    int32_t id, first, last, next;
  };
  const Case cases[] = {
      {0x1000000, GM_SKWARMUP_ID_FIRST, GM_SKWARMUP_ID_LAST, 0x1000001},
      {0x1FFFFFD, GM_SKWARMUP_ID_FIRST, GM_SKWARMUP_ID_LAST, 0x1FFFFFE},
      {0x1FFFFFE, GM_SKWARMUP_ID_FIRST, GM_SKWARMUP_ID_LAST, 0x1000000},
      {0x2FFFFFE, GM_SKMON_ACTIVATION_FIRST, GM_SKMON_ACTIVATION_LAST, 0x2000000},
  };
  for (const Case& c : cases) EXPECT_EQ(GmMonitorNextId(c.id, c.first, c.last), c.next) << std::hex << c.id;
}

TEST_F(GmSkWarmupTest, PreferredHeight) {
  const FrId w = Make();
  struct Case {
    float width, offered, height;
  };
  const Case cases[] = {
      {100, 100, 20},  // 8 raised to the minimum
      {500, 40, 40},
      {500, 100, 40},
      {500, 30, 30},   // what is offered
      {100, 10, 20},   // the minimum beyond the offer
  };
  for (const Case& c : cases) {
    const Vec2 size = FrGetPreferredSize(w, Vec2{c.width, c.offered});
    EXPECT_EQ(size.x, c.width);
    EXPECT_EQ(size.y, c.height) << c.width << " x " << c.offered;
  }
}

}  // namespace

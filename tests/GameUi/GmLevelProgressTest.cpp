// The level progress window: the experience bar within the level's bounds,
// its text, the level-up button and its preference, clicks on the bar and
// where the button goes.
#include "support/gameui/GmMissionKit.h"

#include <gtest/gtest.h>

namespace {

// Opens the level window over stub values for experience, level, bounds and preferences, and
// checks what reaches the bar, the button and the peers. A test changes the stub's values first
// and then sends the event, as the window reads them when told of a change. Opening runs a frame,
// so the children are laid out and can be clicked or measured. Tests that open one window a case
// destroy it before the next.
class GmLevelProgressTest : public GmMissionKit {
 protected:
  FrId Make(Vec2 pos = {8, 646}, Vec2 size = {260, 28}) {
    window_ = view().Open(GM_CHILD_LEVEL_PROGRESS, GmLevelProgressProcOwn);
    FrSetRect(window_, pos, size);
    Frame();
    return window_;
  }
  FrId BarOf() const { return FrGetChild(window_, GM_LEVEL_CHILD_BAR); }
  FrId ButtonOf() const { return FrGetChild(window_, GM_LEVEL_CHILD_BUTTON); }
  static void Counter(uint32_t n) { GameEvtSend<GameEvtCharCounterChanged>(n); }

  FrId window_ = 0;
};

TEST_F(GmLevelProgressTest, TheBarShowsTheExperienceWithinItsLevel) {
  // The bar reads as the experience gained in the level over the level's span: 1250 between 1000
  // and 3000 gives 250 of 2000. The top level has no span to show, so its bar is 1 of 1.
  struct Case {
    const char* what;
    uint32_t xp, lower, upper;
    const char* bar;
    bool logged;
  } cases[] = {
      {"within the level", 1250, 1000, 3000, "250/2000", false},
      {"at the level's start", 1000, 1000, 3000, "0/2000", false},
      {"at the maximum level the bar is full", 987654, 900000, GM_LEVEL_TOP, "1/1", false},
      {"below the bounds: clamped to the start", 500, 1000, 3000, "0/2000", true},
      {"above the bounds: clamped to the end", 3500, 1000, 3000, "2000/2000", true},
  };
  for (const Case& c : cases) {
    // The log is cleared before the window is made, so a complaint belongs to this case alone.
    log.Clear();
    peers.xp = c.xp, peers.lower = c.lower, peers.upper = c.upper;
    Make();
    EXPECT_EQ(Bar(BarOf()), c.bar) << c.what;
    EXPECT_EQ(log.Has("outside its level's bounds"), c.logged) << c.what;
    // A gain refreshes without text; the bar follows.
    peers.xp = c.upper == GM_LEVEL_TOP ? c.xp + 1 : c.lower + 1;
    Counter(0);
    // One point above the lower bound gives 1 of 2000, also after the two clamped cases: the
    // clamping does not stick.
    EXPECT_EQ(Bar(BarOf()), c.upper == GM_LEVEL_TOP ? "1/1" : "1/2000") << c.what;
    FrDestroy(window_);
  }
}

TEST_F(GmLevelProgressTest, OnlyALevelChangeWritesTheLevelAndOffersTheButton) {
  peers.level = 7;
  Make();
  // The spy is set after the window is made, so the messages of its first fill are not counted.
  Spy(BarOf());
  Counter(0);
  EXPECT_EQ(TakeSpied(), (std::vector<std::string>{"74:1000", "72:0"})) << "no text with counter 0";
  Counter(3);
  EXPECT_TRUE(TakeSpied().empty()) << "other counters are not the window's";
  EXPECT_FALSE(ButtonOf());
  // The level has to change before the event is sent, as the text is built from it while the event
  // is handled.
  peers.level = 8;
  Counter(9);
  EXPECT_EQ(TakeSpied(), (std::vector<std::string>{"74:1000", "72:0", "76:821{1:8}"}));
  // Nothing here makes the button directly: the level change sets the preference, and the
  // preference's change brings the button.
  EXPECT_EQ(peers.PrefBool(GM_LEVEL_PREF_BUTTON), 1u);
  EXPECT_TRUE(ButtonOf()) << "the preference brings the button";
}

TEST_F(GmLevelProgressTest, TheButtonFollowsItsPreferenceAndClearsItWhenPressed) {
  // Written straight into the stub, so the window finds the preference on while being made.
  // SetPrefBool, used further down, also reaches a window that is already open.
  peers.prefs[GM_LEVEL_PREF_BUTTON] = 1;
  Make();
  ASSERT_TRUE(ButtonOf()) << "made with the window while the preference is on";
  // Spent attribute points take the offer back.
  GameEvtCharAgentValueRec points{peers.player, 0};
  GameEvtSend<GameEvtCharAttribPoints>(&points);
  EXPECT_FALSE(ButtonOf());
  points.value = 3;
  GameEvtSend<GameEvtCharAttribPoints>(&points);
  EXPECT_FALSE(ButtonOf()) << "points left do not bring it";
  peers.SetPrefBool(GM_LEVEL_PREF_BUTTON, 1);
  ASSERT_TRUE(ButtonOf());
  Frame();
  // Emptied just before the click, so that the single notification counted below is the click's
  // own.
  view().calls.clear();
  FrSendMsg(ButtonOf(), 70, 0, 0);  // clicked
  const auto notes = view().CallsOf(FR_MSG_CHILD_NOTIFY);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].word0, uint32_t(GM_CHILD_LEVEL_PROGRESS));
  EXPECT_EQ(notes[0].word1, 6u);
  // The press clears the preference too; otherwise the next window made would offer the button
  // again.
  EXPECT_EQ(peers.PrefBool(GM_LEVEL_PREF_BUTTON), 0u);
  EXPECT_FALSE(ButtonOf());
}

TEST_F(GmLevelProgressTest, AClickOnTheBarTargetsThePlayerAndPingsWithTheAnnounceKey) {
  struct Case {
    const char* what;
    bool view;
    uint32_t announce, button;
    std::vector<std::string> calls;
  } cases[] = {
      {"a plain click targets", true, 0, FrButtonLeft, {"TargetSet(1)"}},
      {"with the announce key it pings too", true, 1, FrButtonLeft, {"TargetSet(1)", "HudPing(2, 1)"}},
      {"without a view only the ping", false, 1, FrButtonLeft, {"HudPing(2, 1)"}},
      {"the right button does nothing", true, 1, FrButtonRight, {}},
  };
  // One window serves all cases, since a click leaves nothing behind in it that the next case
  // depends on.
  Make();
  for (const Case& c : cases) {
    peers.view = c.view, peers.announce = c.announce;
    // The point lies inside the window, which spans x from 8 to 268 and y from 646 to 674.
    input().Click(c.button, Vec2{100, 660});
    EXPECT_EQ(peers.Take(), c.calls) << c.what;
  }
}

TEST_F(GmLevelProgressTest, TheButtonStandsOnTheSideTowardsTheScreensMiddle) {
  struct Case {
    const char* what;
    Vec2 pos, size;
    const char* button;  // its rectangle in the window; "w" its preferred width
  } cases[] = {
      {"horizontal at the top: below the bar, stretched", {8, 646}, {260, 28}, "(0, y-) 260 x h"},
      {"horizontal at the bottom: above the bar", {8, 40}, {260, 28}, "(0, 29) 260 x h"},
      {"vertical on the right: centred", {1000, 200}, {16, 300}, "(c, y+) w x h"},
  };
  peers.prefs[GM_LEVEL_PREF_BUTTON] = 1;
  for (const Case& c : cases) {
    Make(c.pos, c.size);
    Frame();
    // The button's size depends on its content, so the expected rectangle is filled in from the
    // measured size and not from fixed numbers.
    const Vec2 pref = FrGetPreferredSize(ButtonOf(), Vec2{0, 0});
    std::string want = c.button;
    auto put = [&](const std::string& key, float v) {
      char n[32];
      std::snprintf(n, sizeof n, "%g", double(v));
      // A key that does not occur is passed over, so the same five calls serve every case; only
      // the first occurrence is replaced.
      if (size_t at = want.find(key); at != std::string::npos) want.replace(at, key.size(), n);
    };
    // In the window's coordinates y grows upwards: one unit of gap puts a button below the bar at
    // minus its height minus 1, and one above a bar 28 high at 29.
    put("y-", -pref.y - 1);
    put("y+", c.size.y + 1);
    put("c", (c.size.x - pref.x) / 2);
    put("w", pref.x);
    put("h", pref.y);
    EXPECT_EQ(Rect(ButtonOf()), want) << c.what;
    FrDestroy(window_);
  }
}

TEST_F(GmLevelProgressTest, PreferredSizeIsAThinBarAlongTheLongerSide) {
  // The expected thickness is 8 % of the longer side, at least 4 and at most what is offered: 260
  // gives 20.8, an offer of 12 stays 12, 300 gives 24, and 20 would give 1.6 and is raised to 4.
  struct Case {
    Vec2 offered, want;
  } cases[] = {
      {{260, 28}, {260, 20.8f}}, {{260, 12}, {260, 12}}, {{30, 300}, {24, 300}}, {{10, 20}, {4, 20}},
  };
  Make();
  for (const Case& c : cases) {
    const Vec2 got = FrGetPreferredSize(window_, c.offered);
    EXPECT_FLOAT_EQ(got.x, c.want.x) << c.offered.x << " x " << c.offered.y;
    EXPECT_FLOAT_EQ(got.y, c.want.y) << c.offered.x << " x " << c.offered.y;
  }
}

}  // namespace

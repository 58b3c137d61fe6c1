// The skill monitor: panels per agent and which one shows, a panel's
// activation and instant entries, their timers and layout, the
// announcement, the help guide's notes, and the server values it refuses.
#include "Game/View/GmViewChildIdsApi.h"
#include "support/gameui/GmMonitorKit.h"
#include "support/gameui/GmSeamRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMonster = 40, kOther = 41;
constexpr int32_t kAct = GM_SKMON_ACTIVATION_FIRST, kInst = GM_SKMON_INSTANT_FIRST;

class GmSkMonitorTest : public GmMonitorKit {
 protected:
  FrId Make() {
    monitor_ = view().Open(GM_CHILD_SKILL_MONITOR, GmSkMonitorProcOwn);
    FrSetRect(monitor_, Vec2{400, 300}, Vec2{100, 60});
    Frame();
    return monitor_;
  }
  FrId Panel(uint32_t agent) const { return FrGetChild(monitor_, int32_t(agent) + GM_SKMON_PANEL_BASE); }
  // The panel's entries, activation ids as "2…" and instant ones as "1…".
  std::string Entries(uint32_t agent) const { return Panel(agent) ? Kids(Panel(agent), 0) : "no panel"; }
  static std::string Rect(FrId f) {
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    char out[64];
    std::snprintf(out, sizeof out, "(%g, %g) %g x %g", double(pos.x), double(pos.y), double(size.x), double(size.y));
    return out;
  }

  FrId monitor_ = 0;
};

TEST_F(GmSkMonitorTest, ATargetsActivationCompletesAndGoesSevenSecondsAfterItsStart) {
  av->target_ = kMonster;
  Make();
  Timing(kMonster, 12, 2.0f);
  ASSERT_TRUE(Panel(kMonster));
  EXPECT_EQ(FrGetOpacity(Panel(kMonster)), 1.0f) << "the chosen target's panel shows";
  EXPECT_EQ(Entries(kMonster), "2000000:12@0.00") << "one entry: the new panel heard the event once";
  Spy(FrGetChild(Panel(kMonster), kAct));
  Run(2.0f);
  Ended(kMonster, 12);
  EXPECT_EQ(TakeSpied(), std::vector<std::string>{"0:70"});
  Run(4.8f);
  EXPECT_EQ(Entries(kMonster), "2000000:12@1.00") << "still there at 6.8 s";
  Run(0.6f);
  const float fading = FrGetOpacity(FrGetChild(Panel(kMonster), kAct));
  EXPECT_LT(fading, 0.9f) << "fading out after 7 s";
  EXPECT_GT(fading, 0.1f);
  Run(1.0f);
  EXPECT_EQ(Entries(kMonster), "") << "released after its fade";
}

TEST_F(GmSkMonitorTest, AnAgentsFirstEventMakesItsPanelHiddenUnlessItIsTheTarget) {
  av->target_ = kMonster;
  Make();
  Instant(kOther, 7);
  ASSERT_TRUE(Panel(kOther));
  EXPECT_EQ(FrGetOpacity(Panel(kOther)), 0.0f);
  EXPECT_EQ(Entries(kOther), "1000000:7@0.00");
  Timing(kOther, 8, 3.0f);
  Instant(kOther, 9);
  EXPECT_EQ(Entries(kOther), "1000000:7@0.00 2000000:8@0.00 1000001:9@0.00");
  // Each new entry lies above the ones before it.
  EXPECT_EQ(FrGetRelative(Panel(kOther), 7, 0), FrGetChild(Panel(kOther), kInst + 1));
  // A removed view takes its panel along.
  GameEvtSend<GameEvtAgentViewDestroyed>(kOther);
  EXPECT_FALSE(Panel(kOther));
}

TEST_F(GmSkMonitorTest, ChangingTargetFadesTheOldPanelOutAndTheNewOneIn) {
  av->target_ = kMonster;
  Make();
  Timing(kMonster, 12, 10.0f);
  Timing(kOther, 13, 10.0f);
  Run(0.2f);
  Chosen(kOther);
  Run(0.05f);
  EXPECT_GT(FrGetOpacity(Panel(kOther)), 0.2f);
  EXPECT_LT(FrGetOpacity(Panel(kOther)), 0.8f) << "over a tenth of a second";
  Run(0.1f);
  EXPECT_EQ(FrGetOpacity(Panel(kMonster)), 0.0f);
  EXPECT_EQ(FrGetOpacity(Panel(kOther)), 1.0f);
  EXPECT_EQ(FrGetRelative(monitor_, 7, 0), Panel(kOther)) << "raised";
  EXPECT_EQ(Entries(kOther), "2000000:13@1.00") << "with its running entry";
  // No chosen target: both hidden.
  Chosen(0);
  Run(0.2f);
  EXPECT_EQ(FrGetOpacity(Panel(kOther)), 0.0f);
}

TEST_F(GmSkMonitorTest, EntriesOfAPanel) {
  av->target_ = kMonster;
  Make();
  Timing(kMonster, 12, 3.0f);
  // A second activation before the first ended: the first keeps running.
  Timing(kMonster, 13, 3.0f);
  Spy(FrGetChild(Panel(kMonster), kAct));
  Spy(FrGetChild(Panel(kMonster), kAct + 1));
  Stopped(kMonster, 13);
  Stopped(kMonster, 13);  // no entry under the current id: nothing
  Ended(kMonster, 0);     // skill 0: nothing
  EXPECT_EQ(TakeSpied(), std::vector<std::string>{"1:72"});
  Timing(kMonster, 14, 3.0f);
  EXPECT_EQ(Entries(kMonster), "2000000:12@0.00 2000001:13@0.00 2000002:14@0.00");
  // Other agents' events are not this panel's.
  Timing(kOther, 15, 3.0f);
  EXPECT_EQ(Entries(kMonster), "2000000:12@0.00 2000001:13@0.00 2000002:14@0.00");
}

TEST_F(GmSkMonitorTest, AnInstantEntryIsOffsetByHalfTheSmallerSide) {
  av->target_ = kMonster;
  Make();
  Timing(kMonster, 12, 3.0f);
  Instant(kMonster, 13);
  Frame();
  const FrId panel = Panel(kMonster);
  EXPECT_EQ(Rect(FrGetChild(panel, kAct)), "(0, 0) 100 x 60");
  EXPECT_EQ(Rect(FrGetChild(panel, kInst)), "(30, -30) 100 x 60");
  // A new size lays them out again.
  FrSetRect(monitor_, Vec2{400, 300}, Vec2{40, 80});
  Frame();
  EXPECT_EQ(Rect(FrGetChild(panel, kAct)), "(0, 0) 40 x 80");
  EXPECT_EQ(Rect(FrGetChild(panel, kInst)), "(20, -20) 40 x 80");
  EXPECT_EQ(GmSkMonitorEntryRect(40, 80, true).x0, 20);
}

TEST_F(GmSkMonitorTest, APressWithTheAnnounceKeyAnnouncesTheSkill) {
  av->target_ = kMonster;
  Make();
  Timing(kMonster, 12, 3.0f);
  const FrId entry = FrGetChild(Panel(kMonster), kAct);
  struct Case {
    const char* what;
    uint32_t held;
    uintptr_t second;
    std::vector<std::string> announced;
  };
  const Case cases[] = {
      {"held", 1, 0, {"AnnounceSkill(40, 12)"}},
      {"not held", 0, 0, {}},
      {"a second value", 1, 1, {}},
  };
  for (const Case& c : cases) {
    peers.announce = c.held;
    FrNotifyParent(entry, GM_SKPROGRESS_NOTIFY_PRESS, 0, c.second);
    EXPECT_EQ(peers.announced, c.announced) << c.what;
    peers.announced.clear();
  }
}

TEST_F(GmSkMonitorTest, OnlyTheCurrentTargetsSkillsAreNoted) {
  GmSeamRecorder seam({"GmHelpGuideNoteSkill"});
  av->current_ = kMonster;
  Make();
  Timing(kMonster, 12, 3.0f);
  Timing(kOther, 13, 3.0f);
  Instant(kMonster, 14);
  Stopped(kMonster, 12);
  EXPECT_EQ(seam.CallsOf("GmHelpGuideNoteSkill"), (std::vector<std::string>{"12", "14", "12"}));
}

TEST_F(GmSkMonitorTest, ServerValuesItRefuses) {
  av->target_ = kMonster;
  Make();
  struct Case {
    const char* what;
    uint32_t agent, skill;
  };
  const Case cases[] = {{"agent 0", 0, 12}, {"agent at the limit", 65536, 12}, {"skill 0", kMonster, 0}};
  for (const Case& c : cases) {
    log.Clear();
    Timing(c.agent, c.skill, 3.0f);
    Instant(c.agent, c.skill);
    EXPECT_EQ(Kids(monitor_, GM_SKMON_PANEL_BASE), "") << c.what;
    EXPECT_TRUE(log.Has("no such agent or skill")) << c.what;
  }
  // A panel whose entry went before its timer: the timer does nothing.
  Timing(kMonster, 12, 0.5f);
  FrDestroy(FrGetChild(Panel(kMonster), kAct));
  Run(6.0f);
  EXPECT_EQ(Entries(kMonster), "");
  // A time that is not a number shows the entry at once and goes after 5 s.
  Timing(kMonster, 13, std::numeric_limits<float>::quiet_NaN());
  Run(6.5f);
  EXPECT_EQ(Entries(kMonster), "");
}

}  // namespace

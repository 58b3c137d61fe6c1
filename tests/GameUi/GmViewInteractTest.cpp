// The game view's interaction with a selected agent: the core action it
// performs, the attack flag, the key interaction's ping and the quick-click
// hint.
#include "Client/Const/ConstApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewMouseKit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kInteractAgent = 50;

using InteractWords = std::vector<std::vector<uint32_t>>;

class GmViewInteractTest : public GmViewMouseKit {
 protected:
  void SetUp() override {
    GmViewMouseKit::SetUp();
    Agent(kInteractAgent);
  }
  void Select(uint32_t flags, uint32_t agent = kInteractAgent) {
    GameEvtGmSelectAgentRec rec{flags, agent};
    GameEvtSend<GameEvtGmSelectAgent>(&rec);
  }
  // A map of the constant tables whose mission record counts quick clicks.
  static uint32_t ClickCountingMap() {
    for (uint32_t map = 1; map <= 876; ++map)
      if (const ConstMissionRec* m = ConstGetMission(map))
        if ((m->words[2] == 7 || m->words[2] == 11) && !(m->words[4] & 0x40000)) return map;
    return 0;
  }
};

// Interaction as a table: what a click or a key interaction with the agent
// does, by the agent's kind, stance, core action kind and the attack flag.
TEST_F(GmViewInteractTest, InteractingPerformsTheCoreActionOrPings) {
  struct Case {
    const char* name;
    uint32_t flags;  // of the selection; 0x100 marks an attack through GmViewInteract
    uint32_t kind, stance, core, announce, dead;
    const char* perform;  // "kind, agent, quiet", or "" for none
    InteractWords pings;
  } cases[] = {
      {"click on a character of stance 2 only selects", 2, 219, 2, 0, 0, 0, "", {}},
      {"click on a character of stance 3 interacts", 2, 219, 3, 2, 0, 0, "2, 50, 1", {}},
      {"click on another kind ignores the stance", 2, 512, 2, 2, 0, 0, "2, 50, 1", {}},
      {"key interaction is not quiet", 0, 219, 2, 3, 0, 0, "3, 50, 0", {}},
      {"modifier without a click is a key interaction", 1, 219, 2, 3, 0, 0, "3, 50, 0", {}},
      {"attack turns kind 0 into 1", 0x100, 0, 0, 0, 0, 0, "1, 50, 0", {}},
      {"attack turns kind 5 into 1", 0x100, 0, 0, 5, 0, 0, "1, 50, 0", {}},
      {"attack keeps kind 4", 0x100, 0, 0, 4, 0, 0, "4, 50, 0", {}},
      {"kind 6 by click does nothing", 2, 0, 0, 6, 1, 0, "", {}},
      {"kind 6 by key without the announce key does nothing", 0, 0, 0, 6, 0, 0, "", {}},
      {"kind 6 by key pings the agent", 0, 0, 0, 6, 1, 0, "", {{10, 50}}},
      {"kind 6 by key pings a dead agent with kind 0", 0, 0, 0, 6, 1, 1, "", {{0, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmSeamRecorder seam({"GmCoreActionKind", "GmCoreActionPerform", "GmAnnounceKeyHeld"});
    seam.Answer("GmCoreActionKind", c.core);
    seam.Answer("GmAnnounceKeyHeld", c.announce);
    world().kind = c.kind, world().stance = c.stance;
    AvRecorder::Get().Edit(kInteractAgent)->charState = c.dead ? 0x10 : 0;
    (void)SentOf(40);
    if (c.flags & 0x100)
      GmViewInteract(gameView(), kInteractAgent, 1, 0);
    else
      Select(c.flags);
    EXPECT_EQ(seam.CallsOf("GmCoreActionPerform"),
              *c.perform ? std::vector<std::string>{c.perform} : std::vector<std::string>{});
    EXPECT_EQ(SentOf(40), c.pings);
  }
}

// No interaction while the player's own character is dead, for its own
// agent, or with "click only targets" for a click; a key interaction then
// goes on to the ping.
TEST_F(GmViewInteractTest, TheOwnCharacterAndClickTargetingStopTheCoreAction) {
  struct Case {
    const char* name;
    uint32_t flags, agent, ownState, viewFlags;
    bool performs;
  } cases[] = {
      {"alive", 2, kInteractAgent, 0, 0, true},
      {"own character dead", 2, kInteractAgent, 0x10, 0, false},
      {"the own agent", 2, kOwnAgent, 0, 0, false},
      {"click only targets", 2, kInteractAgent, 0, GM_VIEW_CLICK_TARGETS_ONCE, false},
      {"key with click only targets", 0, kInteractAgent, 0, GM_VIEW_CLICK_TARGETS_ONCE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GmSeamRecorder seam({"GmCoreActionPerform", "GmAnnounceKeyHeld", "GmCoreActionKind"});
    seam.Answer("GmAnnounceKeyHeld", 1);
    seam.Answer("GmCoreActionKind", 0);
    AvRecorder::Get().Edit(kOwnAgent)->charState = c.ownState;
    State().flags = (State().flags & ~GM_VIEW_CLICK_TARGETS_ONCE) | c.viewFlags;
    (void)SentOf(40);
    Select(c.flags, c.agent);
    EXPECT_EQ(seam.CallsOf("GmCoreActionPerform").size(), c.performs ? 1u : 0u);
    EXPECT_EQ(SentOf(40).size(), !c.performs && !(c.flags & 2) ? 1u : 0u) << "a key interaction pings instead";
  }
}

// Five quick interactions of the default kind on a map that counts them
// suggest text 2243 once and start counting again; not while the hint frame
// is hidden by preference.
TEST_F(GmViewInteractTest, QuickClicksOnACountingMapShowTheHintOnce) {
  const uint32_t map = ClickCountingMap();
  ASSERT_NE(map, 0u);
  OnMap(map, 1);
  GmSeamRecorder seam({"GmCoreActionPerform", "GmCoreActionKind"});
  seam.Answer("GmCoreActionKind", 0);
  for (int i = 0; i < 9; ++i) Select(GM_SELECT_CLICK);
  const auto hints = events.Of<GameEvtCharNotice122>();
  ASSERT_EQ(hints.size(), 1u);
  const auto* hint = hints[0]->RecordAs<GameEvtCharNotice122>();
  EXPECT_EQ(hint->first, 0x10000000u);
  EXPECT_EQ(hint->third, 0u);
  EXPECT_EQ(hint->millis, 15000u);
  EXPECT_EQ(hint->fourth, 18u);
  EXPECT_FLOAT_EQ(State().clickCounter, 4.0f);

  // The counter decays by the seconds of every tick.
  GmViewSimulate(gameView(), 3.5f, 3.5f);
  EXPECT_FLOAT_EQ(State().clickCounter, 0.5f);

  events.Take();
  State().clickCounter = 4;
  GmViewSetChildHidden(gameView(), GM_CHILD_HINT, 0, GM_HIDE_PREFERENCE);
  Select(GM_SELECT_CLICK);
  EXPECT_TRUE(events.Of<GameEvtCharNotice122>().empty());
  EXPECT_FLOAT_EQ(State().clickCounter, 0.0f);

  // A map that does not count leaves the counter alone.
  OnMap(kGmViewKitMap, 1);
  Select(GM_SELECT_CLICK);
  EXPECT_FLOAT_EQ(State().clickCounter, 0.0f);
}

}  // namespace

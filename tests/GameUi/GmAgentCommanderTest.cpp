// The agent commander: what setting the agent tells the children, the title
// by the hero's commander slot and its refreshes, the commander query and
// close, the behaviour buttons and the target button's states and presses
// as the server reads the requests, the layout.
#include "Client/Character/ChCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "support/gameui/GmCommanderKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using Lines = std::vector<std::string>;

class GmAgentCommanderTest : public GmCommanderKit {
 protected:
  void SetUp() override {
    GmCommanderKit::SetUp();
    Hero(kGmCmdKitHeroId, kGmCmdKitHero, 1);
  }
  static FrId Kid(FrId w, int32_t id) { return FrGetChild(w, id); }
  // The name the character client gives an agent.
  static std::string Name(uint32_t agent) { return GmTextSpy(ChCliGetAgentName(agent)); }
  // The title a hero in commander slot `slot` gets, or (slot -1) another agent's.
  static std::string TitleOf(int32_t slot, const std::string& name) {
    if (slot < 0) return "44155{10:1{},11:" + name + "}";
    return "50497{1:" + std::to_string(slot + 1) + ",10:1{},11:" + name + "}";
  }
};

// Message 70 tells the children the agent in the Part's order, the skill bar
// by its own message and the doll its agent and view; once per new agent.
TEST_F(GmAgentCommanderTest, SettingTheAgentTellsTheChildren) {
  const FrId w = OpenAgent(0, 0);
  for (int32_t id = 0; id <= 9; ++id) FrAddHandler(Kid(w, id), GmCmdKitSpy, 0);
  events.Take();
  FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitHero, 0);
  EXPECT_EQ(GmCmdKitSeen(), (Lines{"4:70:41", "6:70:41", "7:70:41", "9:70:41", "8:70:41", "0:70:41", "1:70:41",
                                   "2:70:41", "5:71:41", "3:84:41", "3:90:3,1"}));
  const auto told = events.Of<GameEvtGmAgentCommanderAgent>();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]->Value(), kGmCmdKitHero);
  GmCmdKitSeen().clear();
  FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitHero, 0);
  EXPECT_EQ(GmCmdKitSeen(), Lines{}) << "the same agent again";
  EXPECT_EQ(events.Of<GameEvtGmAgentCommanderAgent>().size(), 1u);
}

// The title: 50497 with the slot + 1 for a hero in a commander slot, 44155
// for another agent and (logged) for a hero without a slot; the four events
// refresh it only for the window's agent.
TEST_F(GmAgentCommanderTest, TitleBySlotAndItsRefreshes) {
  Hero(kGmCmdKitHero2Id, kGmCmdKitHero2, 0);
  const std::string kai = Name(kGmCmdKitHero), kai2 = Name(kGmCmdKitHero2);
  GmHeroCmdAssign(kGmCmdKitHero2Id);
  GmHeroCmdAssign(kGmCmdKitHeroId);
  EXPECT_EQ(Title(OpenAgent(1, kGmCmdKitHero)), TitleOf(1, kai));
  EXPECT_EQ(Title(OpenAgent(0, kGmCmdKitHero2)), TitleOf(0, kai2));
  NamePlayer(9, u"Gor");
  Character(kGmCmdKitFoe, 3);
  EXPECT_EQ(Title(OpenAgent(2, kGmCmdKitFoe)), TitleOf(-1, Named(u"Gor")));

  GmHeroCmdRemove(kGmCmdKitHeroId);
  const FrId w = OpenAgent(3, kGmCmdKitHero);
  EXPECT_EQ(Title(w), TitleOf(-1, kai));
  EXPECT_TRUE(log.Has("GmAgentCommander (agent 41): a hero without a commander slot; titled as another agent"));

  struct Refresh {
    const char* what;
    void (*send)(uint32_t agent);
  };
  const Refresh refreshes[] = {
      {"level", [](uint32_t a) {
         GameEvtAvCharValueRec rec{a, 3};
         GameEvtSend<GameEvtAvLevel>(&rec);
       }},
      {"professions", [](uint32_t a) {
         GameEvtAvProfessionsRec rec{a, 1, 2};
         GameEvtSend<GameEvtAvProfessions>(&rec);
       }},
      {"name", [](uint32_t a) {
         GameEvtCharAgentNameRec rec{a, u"x"};
         GameEvtSend<GameEvtCharNpcMemberName>(&rec);
       }},
      {"lowered", [](uint32_t a) { GameEvtSend<GameEvtGmHeroLowered>(a); }},
  };
  for (const Refresh& r : refreshes) {
    SCOPED_TRACE(r.what);
    GmHeroCmdRemove(kGmCmdKitHeroId);
    FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitHero2, 0);
    FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitHero, 0);
    GmHeroCmdAssign(kGmCmdKitHeroId);  // slot 1, the first free
    r.send(kGmCmdKitHero2);
    EXPECT_EQ(Title(w), TitleOf(-1, kai)) << "another agent";
    r.send(kGmCmdKitHero);
    EXPECT_EQ(Title(w), TitleOf(1, kai));
  }
}

// 0x10000182 answers 1 only for the window's agent; closing announces
// 0x10000181 with it.
TEST_F(GmAgentCommanderTest, QueryAndClose) {
  const FrId w = OpenAgent(0, kGmCmdKitHero);
  for (const uint32_t agent : {kGmCmdKitHero, kGmCmdKitHero2, 0u}) {
    uint32_t open = 0;
    GameEvtGmAgentCommanderQueryRec rec{agent, &open};
    GameEvtSend<GameEvtGmAgentCommanderQuery>(&rec);
    EXPECT_EQ(open, agent == kGmCmdKitHero ? 1u : 0u) << agent;
  }
  events.Take();
  FrClose(w);
  const auto closed = events.Of<GameEvtGmAgentCommanderClosed>();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]->Value(), kGmCmdKitHero);
}

// Tips 44156-44158; the cell lit by the hero entry's behaviour and redrawn
// on 0x1000003A; a press with the first button sets the behaviour.
TEST_F(GmAgentCommanderTest, BehaviourButtons) {
  const FrId w = OpenAgent(0, kGmCmdKitHero);
  EXPECT_EQ(Shown(Kid(w, 0)), "0 44156{}");
  EXPECT_EQ(Shown(Kid(w, 1)), "3 44157{}") << "the hero's behaviour 1";
  EXPECT_EQ(Shown(Kid(w, 2)), "4 44158{}");
  Mode(kGmCmdKitHero, 2);
  EXPECT_EQ(Shown(Kid(w, 1)), "2 44157{}");
  EXPECT_EQ(Shown(Kid(w, 2)), "5 44158{}");
  Requests();
  Press(Kid(w, 0));
  EXPECT_EQ(Requests(), Lines{"23(41, 0)"});
  for (uint32_t button : {FrButtonRight, FrButtonMiddle}) {
    Press(Kid(w, 1), button);
    EXPECT_EQ(Requests(), Lines{}) << button;
  }
  // An agent that is no hero: nothing lit, nothing sent.
  FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitFoe, 0);
  EXPECT_EQ(Shown(Kid(w, 2)), "4 44158{}");
  Press(Kid(w, 2));
  EXPECT_EQ(Requests(), Lines{});
}

// The target button: enabled only in instances of type 1 for a hero with a
// bundle, a locked target or a foe as current target; its cell, tip and press.
TEST_F(GmAgentCommanderTest, TargetButton) {
  NamePlayer(9, u"Gor");
  Character(kGmCmdKitFoe, 3);
  Character(kGmCmdKitFriend, 1);
  Character(kGmCmdKitHero, 1, 8);  // a character object for the bundle
  const std::string kai = Name(kGmCmdKitHero), gor = Named(u"Gor");
  const FrId w = OpenAgent(0, kGmCmdKitHero);
  const FrId button = Kid(w, GM_ACMD_CHILD_TARGET);
  struct Case {
    const char* what;
    uint32_t instance, current, locked;
    bool bundle;
    bool enabled;
    std::string shown;
    Lines sent;
  };
  const Case cases[] = {
      {"outside instances", 0, kGmCmdKitFoe, kGmCmdKitFoe, false, false, "2 56288{10:" + kai + "}", {}},
      {"instance type 2", 2, kGmCmdKitFoe, 0, false, false, "2 56285{10:" + kai + ",11:" + gor + "}", {}},
      {"a foe as current target", 1, kGmCmdKitFoe, 0, false, true, "0 56285{10:" + kai + ",11:" + gor + "}",
       {"24(41, 60)"}},
      {"a locked target", 1, kGmCmdKitFriend, kGmCmdKitFoe, false, true, "1 56286{10:" + kai + ",11:" + gor + "}",
       {"24(41, 0)"}},
      {"a friend as current target", 1, kGmCmdKitFriend, 0, false, false, "2 56287{10:" + kai + "}", {}},
      {"no target", 1, 0, 0, false, false, "2 56287{10:" + kai + "}", {}},
      {"a bundle", 1, 0, kGmCmdKitFoe, true, true, "3 57912{10:" + kai + ",11:5900{}}", {"25(41)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetInstance(c.instance);
    Target(kGmCmdKitHero, c.locked);
    if (c.bundle) GiveBundle(kGmCmdKitHero);
    else DropBundle(kGmCmdKitHero);
    CurrentTarget(c.current);
    EXPECT_EQ(FrIsEnabled(button) != 0, c.enabled);
    EXPECT_EQ(Shown(button), c.shown);
    Requests();
    Press(button);
    EXPECT_EQ(Requests(), c.sent);
    Press(button, FrButtonRight);
    EXPECT_EQ(Requests(), Lines{}) << "only the first button acts";
  }
  DropBundle(kGmCmdKitHero);
  Target(kGmCmdKitHero, 0);

  // A current target present in the world without a view is no foe (logged).
  Present(kGmCmdKitGadget);
  CurrentTarget(kGmCmdKitGadget);
  EXPECT_EQ(Shown(button), "2 56287{10:" + kai + "}");
  EXPECT_TRUE(log.Has("GmAgentCommander (agent 62): the target has no view; not a foe"));
  // Another agent than a hero: no tip.
  FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitFriend, 0);
  EXPECT_EQ(Shown(button), "2 -");
}

// The player's own drop (message 52): the target button serves only heroes,
// so it reaches the own character's bundle only when the server activated a
// hero on the player's own agent; in an instance of type 1 the press drops
// the bundle by the player's message, not the hero's.
TEST_F(GmAgentCommanderTest, TheOwnCharacterDropsItsBundleByItsOwnMessage) {
  Character(kGmCmdKitOwn, 1, 1);  // the player's character object, for the bundle
  GiveBundle(kGmCmdKitOwn);
  const FrId w = OpenAgent(1, kGmCmdKitOwn);
  const FrId button = Kid(w, GM_ACMD_CHILD_TARGET);
  EXPECT_FALSE(FrIsEnabled(button)) << "the own character is no hero";
  Hero(kGmCmdKitHero2Id, kGmCmdKitOwn);
  FrSendMsg(w, GM_ACMD_MSG_AGENT, 0, 0);
  FrSendMsg(w, GM_ACMD_MSG_AGENT, kGmCmdKitOwn, 0);
  ASSERT_TRUE(FrIsEnabled(button));
  EXPECT_EQ(Shown(button).substr(0, 8), "3 57912{");
  Requests();
  Press(button);
  EXPECT_EQ(Requests(), Lines{"52()"});
  DropBundle(kGmCmdKitOwn);
}

// The target button at the top left, the skill bar beside it, the doll
// below, the behaviour buttons from the right in the order 2, 1, 0, the
// status bars in halves between, the strips above the window.
TEST_F(GmAgentCommanderTest, Layout) {
  const FrId w = OpenAgent(0, 0, Vec2{300, 90});
  for (int32_t id : {GM_ACMD_CHILD_EFFECTS, GM_ACMD_CHILD_UPKEEP}) FrAddHandler(Kid(w, id), GmCmdKitSpy, 0);
  FrRequestLayout(w);
  Frame();
  Vec2 barPos{}, barSize{};
  FrGetGeometry(Kid(w, GM_ACMD_CHILD_SKILLBAR), &barPos, &barSize, nullptr, nullptr);
  EXPECT_EQ(barPos.x, 34);
  EXPECT_EQ(barSize.x, 266);
  EXPECT_EQ(barPos.y + barSize.y, 90) << "across the top";
  EXPECT_EQ(Rect(Kid(w, GM_ACMD_CHILD_TARGET)), "0,58 32x32");
  const float top = std::max(32.0f, barSize.y), rest = 90 - top - 3, side = rest - 4;
  char want[64];
  std::snprintf(want, sizeof want, "3,0 %gx%g", rest, rest);
  EXPECT_EQ(Rect(Kid(w, GM_ACMD_CHILD_DOLL)), want);
  for (int32_t b = 0; b < 3; ++b) {
    std::snprintf(want, sizeof want, "%g,2 %gx%g", 300 - float(3 - b) * side, side, side);
    EXPECT_EQ(Rect(Kid(w, b)), want) << b;
  }
  const float barsX = 3 + rest + 4, barsW = 300 - 3 * side - 2 - barsX;
  std::snprintf(want, sizeof want, "%g,%g %gx%g", barsX, rest / 2, barsW, rest / 2);
  EXPECT_EQ(Rect(Kid(w, GM_ACMD_CHILD_BAR_UPPER)), want);
  std::snprintf(want, sizeof want, "%g,0 %gx%g", barsX, barsW, rest / 2);
  EXPECT_EQ(Rect(Kid(w, GM_ACMD_CHILD_BAR_LOWER)), want);
  const std::string capped = std::to_string(uint32_t(std::min(barSize.y, 26.0f)));
  EXPECT_EQ(GmCmdKitSeen(), (Lines{"9:71:" + capped, "4:71:" + std::to_string(uint32_t(barSize.y))}));
  EXPECT_EQ(Rect(Kid(w, GM_ACMD_CHILD_UPKEEP)).substr(0, 5), "0,99 ") << "9 above the top edge";
}

}  // namespace

// The game view's key-binding actions that name party entries, heroes and
// pets or need the player's flag 11, through the real view with the party
// and character clients filled by server messages (the party's further
// agents and the player's flags set in the clients directly).
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliInternal.h"
#include "AgentView/AvApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKeysKit.h"
#include "support/loopback/LoopbackAccount.h"

#include <gtest/gtest.h>

namespace {

class GmViewKeysPartyTest : public GmViewKeysKit {
 protected:
  // The own party 5 with the one member, as the server builds it.
  void OwnParty(uint32_t member) {
    Send(471, {{1, "5"}});
    Send(464, {{1, "5"}, {2, std::to_string(member)}, {3, "0"}});
    Send(472, {{1, "5"}});
    Send(439, {{1, "5"}, {2, "1"}});
  }
};

// Commander actions name the hero of their commander slot; a pet commander
// opens only for a hero that keeps a pet, named by the owner's agent.
TEST_F(GmViewKeysPartyTest, CommanderActionsNameTheSlotsHeroAndItsPet) {
  static GmHeroCmdEntry s_entry{0, 0, 5};
  const GmWindowsTable fill{.GmHeroCmdBySlot = [](uint32_t slot) -> GmHeroCmdEntry* {
    return slot == 0 ? &s_entry : nullptr;
  }};
  const GmWindowsFillScope filled(fill);
  CreateView();
  Send(115, {{1, "5"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
  Send(114, {{1, "5"}, {2, "77"}, {3, "8"}, {4, "2"}});
  input().Action(220);
  input().Action(221);  // slot 1 holds no hero
  ASSERT_EQ(events.Of<GameEvtGmAgentCommanderOpen>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtGmAgentCommanderOpen>()[0]->Value(), 5u);
  input().Action(224);
  input().Action(223);
  EXPECT_TRUE(events.Of<GameEvtGmPetCommanderOpen>().empty()) << "no pet";
  Send(179, {{1, "90"}, {2, "77"}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, "0"}});
  input().Action(224);
  ASSERT_EQ(events.Of<GameEvtGmPetCommanderOpen>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtGmPetCommanderOpen>()[0]->Value(), 77u);
}

// Party entries: the own party's member (kind 0) selects by player number,
// the party's agents (kind 1) by agent. Cycling from no target starts at the
// first entry forward and the last backward, passes over agents without a
// view, and in the inactive case (no character of the player) takes the
// next entry at once.
TEST_F(GmViewKeysPartyTest, PartyEntriesSelectAndCycle) {
  constexpr uint32_t kMember = GmWalkRecorder::kPlayer, kOwnAgent = 40;
  OwnParty(kMember);
  PyCliParty* party = PyCliGetContext()->Stored(0);
  ASSERT_NE(party, nullptr);
  for (uint32_t agent : {60u, 61u, 62u}) party->extraAgents.Add(agent);
  party->dirty = 1;
  for (uint32_t agent : {60u, 62u}) AvCharSetLevel(agent, 3);  // 61 has no view
  CreateView();
  auto selected = [&] {
    std::vector<std::string> out;
    for (const GameEvtKept& e : events.Take()) {
      if (const auto* a = e.RecordAs<GameEvtGmSelectAgent>()) out.push_back("agent " + std::to_string(a->agent));
      if (const auto* c = e.RecordAs<GameEvtGmSelectChar>()) out.push_back("player " + std::to_string(c->player));
      if (const auto* a = e.RecordAs<GameEvtGmSelectAgent>()) EXPECT_EQ(a->flags, 4u);
    }
    return out;
  };
  events.Take();
  struct Case {
    const char* name;
    uint32_t action, modifiers;
    bool inactive;
    std::vector<std::string> selected;
  };
  const Case cases[] = {
      {"entry 0: the member", 150, 0, false, {"player " + std::to_string(kMember)}},
      {"entry 1: an agent", 151, 0, false, {"agent 60"}},
      {"entry 8: none", 198, 0, false, {}},
      {"forward skips the member without a view", 202, 0, false, {"agent 60"}},
      {"backward wraps to the last", 203, 0, false, {"agent 62"}},
      {"Shift reverses 202", 202, 4, false, {"agent 62"}},
      {"inactive: the first entry at once", 202, 0, true, {"player " + std::to_string(kMember)}},
  };
  ChCliContext* ch = ChCliGetContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ch->players.GrowToCount(kMember + 1);
    ch->players[kMember].agentId = c.inactive ? 0 : kOwnAgent;
    input().Action(c.action, c.modifiers);
    EXPECT_EQ(selected(), c.selected);
  }
}

// Hero skills go to the first commander entry at the party position: with
// select-only held they are announced (message 28 with the hero's agent and
// the slot); an empty slot, hero id 38 and a position no hero holds do
// nothing. Without select-only the hero uses the skill (message 32 {hero's
// agent, skill, copy, target}), in instance type 1 only.
TEST_F(GmViewKeysPartyTest, HeroSkillsNameTheHeroAtThePartyPosition) {
  static GmHeroCmdEntry s_entries[] = {{0, 0, 38}, {1, 3, 5}};
  const GmWindowsTable fill{.GmHeroCmdNext = [](uint32_t* it) -> GmHeroCmdEntry* {
    return *it < 2 ? &s_entries[(*it)++] : nullptr;
  }};
  const GmWindowsFillScope filled(fill);
  CreateView();
  Send(115, {{1, "5"}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
  Send(114, {{1, "5"}, {2, "77"}, {3, "8"}, {4, "2"}});
  Send(219, {{1, "77"}, {3, WsHexWords({0, 0, 33, 0, 0, 0, 0, 0})}, {5, WsHexWords({0, 0, 1, 0, 0, 0, 0, 0})},
             {6, "1"}});
  SentOf(28);
  input().ActionDown(208);
  for (uint32_t action : {231u, 238u, 247u}) input().Action(action);  // hero 38, an empty slot, no hero
  EXPECT_TRUE(SentOf(28).empty());
  input().Action(239);  // position 1, slot 2
  EXPECT_EQ(SentOf(28), (std::vector<std::vector<uint32_t>>{{77, 2}}));
  input().ActionUp(208);
  input().Action(239);
  EXPECT_TRUE(SentOf(28).empty()) << "without select-only, nothing outside instance type 1";
  MsCliGetContext()->instanceType = 1;
  SentOf(32);
  input().Action(239);
  EXPECT_EQ(SentOf(32), (std::vector<std::vector<uint32_t>>{{77, 33, 1, 0}})) << "the hero's skill on no target";
}

// The called-target key (159) selects the agent the party called last
// (message 53 names it for a member); with no call it does nothing, and a
// call taken back (agent 0) leaves nothing to select.
TEST_F(GmViewKeysPartyTest, TheCalledTargetKeySelectsThePartysLastCall) {
  constexpr uint32_t kMember = GmWalkRecorder::kPlayer;
  OwnParty(kMember);
  CreateView();
  auto selected = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const GameEvtKept& e : events.Take())
      if (const auto* a = e.RecordAs<GameEvtGmSelectAgent>()) out.emplace_back(a->flags, a->agent);
    return out;
  };
  using Selections = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char* name;
    const char* called;  // the agent message 53 names first, or none
    Selections selected;
  };
  const Case cases[] = {
      {"no call", nullptr, {}},
      {"a call", "60", {{4, 60}}},
      {"a newer call", "61", {{4, 61}}},
      {"the call taken back", "0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.called) Send(53, {{1, std::to_string(kMember)}, {2, c.called}});
    events.Take();
    input().Action(159);
    EXPECT_EQ(selected(), c.selected);
  }
}

// With the player's flag 11 the PvP item window (218) opens in instance
// type 0 only, and the equipment template keys (209 load, 212 save) open
// their windows.
TEST_F(GmViewKeysPartyTest, FlagElevenOpensThePvpAndEquipmentTemplateWindows) {
  // The keys are the view's: the windows stand in (this player has no equipment bag to ask about).
  GmSeamRecorder seam({"TemplatesLoadProc", "TemplatesSaveProc"});
  ChCliContext* ch = ChCliGetContext();
  ch->ownPlayerNumber = GmWalkRecorder::kPlayer;
  ch->players.GrowToCount(GmWalkRecorder::kPlayer + 1);
  ch->players[GmWalkRecorder::kPlayer].character.data[CH_CLI_DATA_FLAGS] |= CH_CLI_FLAG_11;
  CreateView();
  input().Action(218);
  EXPECT_TRUE(Open(38));
  input().Action(209);
  EXPECT_TRUE(Open(48)) << "equipment template loading";
  input().Action(212);
  EXPECT_TRUE(Open(51)) << "equipment template saving";
  input().Action(218);
  EXPECT_FALSE(Open(38));
  MsCliGetContext()->instanceType = 1;
  input().Action(218);
  EXPECT_FALSE(Open(38)) << "instance type 1";
}

// make run's windows account keeps hero commanders 0 and 1 open and binds
// F2, F3 and F4 in its stored preferences (the loopback server's block).
// Applied as at sign-in, the two heroes joining the player's party open both
// commanders, F4 opens the first hero's pet commander, F3 closes commander
// 1, and every other key keeps its default.
TEST_F(GmViewKeysPartyTest, TheWindowsAccountsPrefsOpenTheCommanders) {
  struct Forget {
    ~Forget() { PrResetAccountPrefs(); }
  } forget;
  const std::vector<uint8_t> block = LoopbackCommanderPrefs();
  PrApplyAccountBlob(uint32_t(block.size()), block.data());
  std::vector<uint32_t> expected(ConstGetDefaultKeyMap(), ConstGetDefaultKeyMap() + CONST_KEY_ACTION_COUNT);
  expected[OS_KEY_F1 + 1] = 220, expected[OS_KEY_F1 + 2] = 221, expected[OS_KEY_F1 + 3] = 224;
  std::vector<uint32_t> installed(CONST_KEY_ACTION_COUNT);
  FrGetKeyMap(CONST_KEY_ACTION_COUNT, installed.data());
  EXPECT_EQ(installed, expected);

  CreateView();
  const std::string player = std::to_string(GmWalkRecorder::kPlayer);
  for (const char* hero : {"1", "2"})
    Send(115, {{1, hero}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
  Send(114, {{1, "1"}, {2, "15"}, {3, "8"}, {4, "1"}});
  Send(114, {{1, "2"}, {2, "16"}, {3, "9"}, {4, "1"}});
  Send(179, {{1, "17"}, {2, "15"}, {3, "\"Rex\""}, {4, "1"}, {5, "2"}, {6, "0"}});
  EXPECT_FALSE(Open(0)) << "no hero is in the party yet";
  Send(471, {{1, "5"}});
  Send(464, {{1, "5"}, {2, player}, {3, "0"}});
  Send(455, {{1, "5"}, {2, player}, {3, "15"}, {4, "1"}, {5, "0"}});
  Send(455, {{1, "5"}, {2, player}, {3, "16"}, {4, "2"}, {5, "0"}});
  Send(472, {{1, "5"}});
  Send(439, {{1, "5"}, {2, "1"}});
  Frame();
  EXPECT_TRUE(Open(0));
  EXPECT_TRUE(Open(1));
  EXPECT_FALSE(Open(31));
  Down(OS_KEY_F1 + 3);
  Up(OS_KEY_F1 + 3);
  EXPECT_TRUE(Open(31)) << "Kai's pet commander";
  Down(OS_KEY_F1 + 2);
  Up(OS_KEY_F1 + 2);
  EXPECT_FALSE(Open(1));
  EXPECT_FALSE(PrIsWindowVisible(52)) << "closed, it stays closed at the next sync";
}

// make run's party account binds F6 to the minion roster (action 253, no key
// by default): F6 opens "PartyMinions" and closes it again; every other key
// keeps its default.
TEST_F(GmViewKeysPartyTest, ThePartyAccountsPrefsBindTheMinionRoster) {
  struct Forget {
    ~Forget() { PrResetAccountPrefs(); }
  } forget;
  const std::vector<uint8_t> block = LoopbackMinionKeyPrefs();
  PrApplyAccountBlob(uint32_t(block.size()), block.data());
  std::vector<uint32_t> expected(ConstGetDefaultKeyMap(), ConstGetDefaultKeyMap() + CONST_KEY_ACTION_COUNT);
  expected[OS_KEY_F1 + 5] = 253;
  std::vector<uint32_t> installed(CONST_KEY_ACTION_COUNT);
  FrGetKeyMap(CONST_KEY_ACTION_COUNT, installed.data());
  EXPECT_EQ(installed, expected);

  CreateView();
  EXPECT_FALSE(Open(28));
  for (const bool open : {true, false}) {
    Down(OS_KEY_F1 + 5);
    Up(OS_KEY_F1 + 5);
    EXPECT_EQ(Open(28), open);
  }
}

}  // namespace

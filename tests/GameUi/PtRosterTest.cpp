// The party roster and its rows: lists, counters and notifications from the
// party client's messages, the selection, join mode, inconsistent events,
// the agent, player, hero and party rows, the hero picker and the layout.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmChildMsgSpy.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives a roster frame with party client messages and directly sent events, then reads back its
// lists, its selection and the notes it sends to its host. The party is built before the roster
// opens, so the first rows come from the party as it stands. Player rows are looked up by agent,
// while member messages and events name the player's number, hence two constants per player. Notes
// and the changed flag are emptied by reading, so a check sees just what happened since the last
// read.
constexpr uint32_t kPtRosTestAsh = 2, kPtRosTestAshAgent = 12, kPtRosTestBryn = 3, kPtRosTestBrynAgent = 13;
using PtRosIds = std::vector<int32_t>;

class PtRosterTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    Player(kPtRosTestAsh, kPtRosTestAshAgent, u"Ash");
    Player(kPtRosTestBryn, kPtRosTestBrynAgent, u"Bryn");
  }
  FrId PlayerRow(uint32_t agent) const { return Row(PT_ROSTER_PLAYERS, int32_t(agent)); }
  // Sends a pick to the row's parent, in the form a row uses. A present of 1 asks for the
  // selection and 0 gives it up. Kind and key go along in both cases, because the roster ignores a
  // clearing that does not match what is selected.
  static void Choose(FrId entry, uint32_t kind, uint32_t present, uint32_t key) {
    const PtPendingAction rec{kind, present, key};
    FrNotifyParent(entry, PT_ENTRY_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&rec), 0);
  }
};

// The steps build on one another: the lists expected in a step are those left by the step before
// plus its own change, so a step that is added or moved shifts what the later ones expect.
TEST_F(PtRosterTest, ListsCountersAndNotificationsFollowTheParty) {
  struct Step {
    const char* what;
    std::function<void()> act;
    PtRosIds players, henchmen, pets, agents;
    // Notes expected from this step alone. "6 1" comes when the roster gains its first player or
    // henchman and "6 0" when the last one goes. Pets and minions do not count, so "6 0" is due
    // while pet 50 is still listed.
    std::vector<std::string> notes;
  };
  OwnParty({kGmPartyKitPlayer}, true);
  BuildParty(6, {4});
  // Agent 50 is known as the player's pet before it joins and agent 51 is not, so the same call
  // puts 50 in the pet list and 51 in the agent list.
  Pet(50, kGmPartyKitPlayerAgent);
  OpenRoster();
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6 1"}));
  const Step steps[] = {
      {"Ash joins", [this] { MemberJoins(kPtRosTestAsh); }, {10, 12}, {}, {}, {}, {}},
      {"two henchmen", [this] { HenchmanJoins(30, "Kai"), HenchmanJoins(31, "Lea"); },
       {10, 12}, {30, 31}, {}, {}, {}},
      {"a pet and a minion", [] { PyCliAddExtraAgent(kGmPartyKitParty, 50), PyCliAddExtraAgent(kGmPartyKitParty, 51); },
       {10, 12}, {30, 31}, {50}, {51}, {}},
      {"another party's member, henchman and agent", [this] {
         MemberJoins(kPtRosTestBryn, 6), HenchmanJoins(32, "Mo", 6), PyCliAddExtraAgent(6, 52); },
       {10, 12}, {30, 31}, {50}, {51}, {}},
      {"a henchman leaves", [this] { HenchmanLeaves(30); }, {10, 12}, {31}, {50}, {51}, {}},
      {"the minion leaves", [] { PyCliRemoveExtraAgent(kGmPartyKitParty, 51); }, {10, 12}, {31}, {50}, {}, {}},
      {"henchmen cleared", [this] { Send(454, {{1, N(0)}}); }, {10, 12}, {}, {50}, {}, {}},
      {"Ash leaves", [this] { MemberLeaves(kPtRosTestAsh); }, {10}, {}, {50}, {}, {}},
      {"the player leaves: the roster is empty", [this] { MemberLeaves(kGmPartyKitPlayer); },
       {}, {}, {50}, {}, {"6 0"}},
      {"the pet goes", [] { PyCliRemoveExtraAgent(kGmPartyKitParty, 50); }, {}, {}, {}, {}, {}},
      {"a henchman comes back", [this] { HenchmanJoins(33, "Ivo"); }, {}, {33}, {}, {}, {"6 1"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    TakeChanged();
    s.act();
    EXPECT_EQ(Items(PT_ROSTER_PLAYERS), s.players);
    EXPECT_EQ(Items(PT_ROSTER_HENCHMEN), s.henchmen);
    EXPECT_EQ(Items(PT_ROSTER_PETS), s.pets);
    EXPECT_EQ(Items(PT_ROSTER_AGENTS), s.agents);
    EXPECT_EQ(TakeNotes(), s.notes);
    EXPECT_EQ(FrIsVisible(FrGetChild(roster, PT_ROSTER_HEADER_PETS)) != 0, !s.pets.empty());
    EXPECT_EQ(FrIsVisible(FrGetChild(roster, PT_ROSTER_HEADER_AGENTS)) != 0, !s.agents.empty());
  }
  // An instance-type-1 roster has no party list and hears no collection.
  EXPECT_EQ(Items(PT_ROSTER_PARTIES_B), PtRosIds{-1});
  Send(457, {{1, "6"}});
  // Items gives {-1} for a list that does not exist and {} for one without rows, so this check
  // tells a missing list from an empty one.
  EXPECT_EQ(Items(PT_ROSTER_PARTIES_B), PtRosIds{-1});
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{});
}

TEST_F(PtRosterTest, SelectionAndTheChangedFlag) {
  OwnParty({kGmPartyKitPlayer, kPtRosTestAsh}, true);
  HenchmanJoins(30, "Kai");
  OpenRoster();
  TakeNotes();
  EXPECT_EQ(TakeChanged(), 1u);
  EXPECT_EQ(TakeChanged(), 0u);
  Choose(PlayerRow(kPtRosTestAshAgent), PT_PICK_PLAYER, 1, kPtRosTestAshAgent);
  Choose(Row(PT_ROSTER_HENCHMEN, 30), PT_PICK_HENCHMAN, 1, 30);
  // Clearing what is not selected is ignored; clearing the selection empties it.
  Choose(PlayerRow(kPtRosTestAshAgent), PT_PICK_PLAYER, 0, kPtRosTestAshAgent);
  Choose(Row(PT_ROSTER_HENCHMEN, 30), PT_PICK_HENCHMAN, 0, 30);
  // A selection note reads 7, kind, present, key. Picking henchman 30 replaces player 12 without a
  // "7 0 0 0" in between, and the late clearing for 12 leaves no note, so four requests make three
  // notes.
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 9 1 12", "7 2 1 30", "7 0 0 0"}));
  // A selected row that goes clears the selection.
  Choose(PlayerRow(kPtRosTestAshAgent), PT_PICK_PLAYER, 1, kPtRosTestAshAgent);
  MemberLeaves(kPtRosTestAsh);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 9 1 12", "7 0 0 0"}));
  EXPECT_EQ(Selection().kind, 0u);
  EXPECT_EQ(TakeChanged(), 1u);
}

TEST_F(PtRosterTest, JoinModeSelectsTheNextParty) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  for (uint32_t p : {6u, 7u, 8u}) BuildParty(p, {p - 2});
  OpenRoster(PT_ROSTER_STYLE_JOIN);
  EXPECT_EQ(Items(PT_ROSTER_PLAYERS), PtRosIds{-1});
  EXPECT_EQ(Items(PT_ROSTER_PARTIES_B), PtRosIds{-1});
  Send(458, {{1, "6"}});
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6 1", "7 4 1 6"}));
  Send(458, {{1, "7"}});
  Send(458, {{1, "8"}});
  EXPECT_EQ(Items(PT_ROSTER_PARTIES_A), (PtRosIds{6, 7, 8}));
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{});
  // The selected party goes: the following one, or the preceding when last.
  Send(460, {{1, "6"}});
  // With 6, 7 and 8 listed and 6 selected, the selection goes straight to 7, without a "7 0 0 0"
  // on the way.
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 4 1 7"}));
  Choose(Row(PT_ROSTER_PARTIES_A, 8), PT_PICK_PARTY_A, 1, 8);
  Send(460, {{1, "8"}});
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 4 1 8", "7 4 1 7"}));
  // Only an entry's own request clears the selection.
  Choose(Row(PT_ROSTER_PARTIES_A, 7), PT_PICK_PARTY_A, 0, 7);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 0 0 0"}));
  Send(460, {{1, "7"}});
  // Nothing is selected any more, so removing the last party reports an empty roster and no second
  // clearing.
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6 0"}));
}

// The events go straight to the roster and not through party messages, so it meets sequences that
// do not fit its rows. A case has to add one log line and leave lists and counters as if the
// misfit had not come.
TEST_F(PtRosterTest, InconsistentEventsAreLoggedAndLeaveConsistentLists) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  OpenRoster();
  TakeNotes();
  const PyCliMember ash{kPtRosTestAsh, 0, 1};
  const PyCliNamedAgent kai{30, {}, 0, 0};
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* logged;
  };
  const Case cases[] = {
      {"a member added twice", [&] { GameEvtPartyMemberRec r{0, &ash}; GameEvtSend<GameEvtPartyMemberAdded>(&r); GameEvtSend<GameEvtPartyMemberAdded>(&r); },
       "player 12 added twice"},
      {"an absent member removed", [] { GameEvtPartyMemberRemovedRec r{0, 9}; GameEvtSend<GameEvtPartyMemberRemoved>(&r); },
       "player 9 left without a row"},
      {"a henchman removed twice", [&] {
         GameEvtPartyNamedAddedRec a{0, &kai}; GameEvtSend<GameEvtPartyNamedAdded>(&a);
         GameEvtPartyAgentRec r{0, 30}; GameEvtSend<GameEvtPartyNamedRemoved>(&r); GameEvtSend<GameEvtPartyNamedRemoved>(&r); },
       "henchman 30 removed without a row"},
      {"an unknown party unlinked", [] { GameEvtPartyUnlinkedRec r{42, 1}; GameEvtSend<GameEvtPartyUnlinked>(&r); },
       "party 42 unlinked without a row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing with the count from before keeps earlier log lines out. Exactly one line may be
    // added, so where an event is sent twice the first must pass silently and the second be
    // logged.
    const size_t before = log.Count(c.logged);
    c.act();
    EXPECT_EQ(log.Count(c.logged), before + 1);
  }
  EXPECT_EQ(Items(PT_ROSTER_PLAYERS), (PtRosIds{10, 12}));
  EXPECT_EQ(Items(PT_ROSTER_HENCHMEN), PtRosIds{});
  // The counters stayed true: the two players leaving empty the roster once.
  GameEvtPartyMemberRemovedRec gone{0, kPtRosTestAsh};
  GameEvtSend<GameEvtPartyMemberRemoved>(&gone);
  // The player is still there, so no note is due yet. Had the duplicate add been counted, the
  // count would go 3, 2, 1 and "6 0" would be missing below; had an unmatched removal been
  // counted, "6 0" would come here, too early.
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{});
  MemberLeaves(kGmPartyKitPlayer);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6 0"}));
}

TEST_F(PtRosterTest, AgentRowsPetsAndMinions) {
  OwnParty({kGmPartyKitPlayer}, true);
  PoolHero(1, 2), PoolHero(2, 3);
  // The two active heroes take numbers 1 and 2, on which the pet's number below depends.
  ActiveHero(1, 40), ActiveHero(2, 41);
  Pet(50, kGmPartyKitPlayerAgent);
  Npc(52, 7, 0x100);
  Npc(53, 8, 0x400);
  Npc(54, 9, 0);
  GmEventHeard heard({}, {GameEvtGmCommanderQuery::kNumber});
  OpenRoster();
  for (uint32_t a : {50u, 51u, 52u, 54u}) PyCliAddExtraAgent(kGmPartyKitParty, a);
  // A flag-0x100 agent that is no pet is never listed.
  EXPECT_EQ(Items(PT_ROSTER_PETS), PtRosIds{50});
  EXPECT_EQ(Items(PT_ROSTER_AGENTS), (PtRosIds{51, 54}));
  const FrId pet = Row(PT_ROSTER_PETS, 50);
  const FrId button = FrGetChild(pet, PT_AGENT_CHILD_COMMANDER);
  ASSERT_NE(button, 0u);
  EXPECT_TRUE(FrIsVisible(button));
  EXPECT_FALSE(FrIsVisible(FrGetChild(Row(PT_ROSTER_AGENTS, 51), PT_AGENT_CHILD_COMMANDER)));
  // Four agents were added and one query was heard: the pet's row asks, the minion rows do not.
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001AC rec"}));
  GameEvtSend<GameEvtGmPetCommanderOpened>(50);
  EXPECT_EQ(CtlGetMsg72(button), 1u);
  GameEvtSend<GameEvtGmPetCommanderClosed>(50);
  EXPECT_EQ(CtlGetMsg72(button), 0u);
  uint32_t number = 0;
  GameEvtGmPetCommanderNumberRec ask{50, &number};
  // The answer is written through the pointer in the record. The number starts at 0, so a question
  // that nobody answers fails the check.
  GameEvtSend<GameEvtGmPetCommanderNumber>(&ask);
  EXPECT_EQ(number, 3u);  // two heroes, then the first pet
  // A minion that becomes a pet moves to the pet list.
  Pet(51, kGmPartyKitPlayerAgent);
  // Agent 51 was listed as a minion above. Becoming a pet has to take it out of that list as well,
  // or it would show twice.
  EXPECT_EQ(Items(PT_ROSTER_PETS), (PtRosIds{50, 51}));
  EXPECT_EQ(Items(PT_ROSTER_AGENTS), PtRosIds{54});
  // Style 0x1000 lists only agents with flag 0x400.
  CloseRoster();
  OpenRoster(PT_ROSTER_STYLE_FLAGGED_ONLY);
  // No call here took the earlier agents out of the party, yet the new roster lists 53 alone, and
  // its pet list stays empty although 50 and 51 are pets.
  PyCliAddExtraAgent(kGmPartyKitParty, 53);
  EXPECT_EQ(Items(PT_ROSTER_AGENTS), PtRosIds{53});
  EXPECT_EQ(Items(PT_ROSTER_PETS), PtRosIds{});
}

TEST_F(PtRosterTest, PlayerRowHeroesAreRenumberedWithoutGaps) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer, kPtRosTestAsh}, true);
  OpenRoster();
  for (uint32_t i = 0; i < 3; ++i) HeroJoins(kGmPartyKitPlayer, 40 + i, 1 + i);
  HeroJoins(kPtRosTestAsh, 45, 5);
  const FrId own = PlayerRow(kGmPartyKitPlayerAgent);
  GmChildMsgSpy slots;
  for (uint32_t hero : {40u, 41u, 42u}) {
    const FrId entry = FrGetChild(own, int32_t(hero + PT_PLAYER_CHILD_HERO_BASE));
    ASSERT_NE(entry, 0u);
    EXPECT_NE(FrGetChild(entry, PT_AGENT_CHILD_COMMANDER), 0u);
    slots.Watch(entry);
  }
  // Another player's heroes have no commander button.
  EXPECT_EQ(FrGetChild(FrGetChild(PlayerRow(kPtRosTestAshAgent), 45 + PT_PLAYER_CHILD_HERO_BASE), PT_AGENT_CHILD_COMMANDER), 0u);
  // Removing the highlighted second hero tells the roster first, then the
  // third hero moves to slot 1 (its button shows 2).
  Choose(FrGetChild(own, 41 + PT_PLAYER_CHILD_HERO_BASE), PT_PICK_HERO, 1, PtPackPair(10, 41));
  TakeNotes();
  slots.Take();
  HeroLeaves(kGmPartyKitPlayer, 41);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 0 0 0"}));
  std::vector<std::string> moved;
  for (const std::string& line : slots.Take())
    if (line.find(" 72 ") != std::string::npos) moved.push_back(line);
  // Message 72 carries the slot counted from 0. Hero 42 goes from slot 2 to slot 1 and is told so;
  // hero 40 keeps slot 0 and gets no message.
  EXPECT_EQ(moved, (std::vector<std::string>{"46 72 1"}));
  EXPECT_EQ(FrGetChild(own, 41 + PT_PLAYER_CHILD_HERO_BASE), 0u);
  // An eighth hero is logged and ignored.
  for (uint32_t i = 0; i < 5; ++i) HeroJoins(kGmPartyKitPlayer, 60 + i, 10 + i);
  // Two heroes are left after 41 went and five more make seven, so agent 70 is the eighth.
  HeroJoins(kGmPartyKitPlayer, 70, 20);
  EXPECT_EQ(log.Count("an eighth hero"), 1u);
  EXPECT_EQ(FrGetChild(own, 70 + PT_PLAYER_CHILD_HERO_BASE), 0u);
}

TEST_F(PtRosterTest, MemberStateMenuOnlyOnTheOwnRowOutsideInstances) {
  struct Case {
    uint32_t instance;
    bool ownMenu;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}}) {
    SCOPED_TRACE(c.instance);
    OnMap(1, c.instance);
    OwnParty({kGmPartyKitPlayer, kPtRosTestAsh}, true);
    OpenRoster();
    EXPECT_EQ(FrGetChild(PlayerRow(kGmPartyKitPlayerAgent), PT_PLAYER_CHILD_MENU) != 0, c.ownMenu);
    EXPECT_EQ(FrGetChild(PlayerRow(kPtRosTestAshAgent), PT_PLAYER_CHILD_MENU), 0u);
    CloseRoster();
  }
  // The choice sends the member state (182) only when it changes.
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer, kPtRosTestAsh}, true);
  OpenRoster();
  const FrId menu = FrGetChild(PlayerRow(kGmPartyKitPlayerAgent), PT_PLAYER_CHILD_MENU);
  ASSERT_NE(menu, 0u);
  Sent(182);
  // Choice 2 asks for the clear state and choice 1 for the set one. The state starts clear, so 2
  // sends nothing and 1 sends one message with the value 1.
  FrNotifyParent(menu, 7, 2, 0);
  EXPECT_EQ(Sent(182).size(), 0u) << "the state is clear already";
  FrNotifyParent(menu, 7, 1, 0);
  EXPECT_EQ(Sent(182), (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(PtRosterTest, AssistButtonFollowsTheCalledTargets) {
  OwnParty({kGmPartyKitPlayer, kPtRosTestAsh, kPtRosTestBryn}, true);
  OpenRoster();
  const FrId ash = FrGetChild(PlayerRow(kPtRosTestAshAgent), PT_PLAYER_CHILD_ASSIST);
  const FrId bryn = FrGetChild(PlayerRow(kPtRosTestBrynAgent), PT_PLAYER_CHILD_ASSIST);
  EXPECT_FALSE(FrIsVisible(bryn));
  // A call names the caller by player number, then the target, here 77. The third field is 0 for a
  // call and names the player when that player's call is cleared.
  GameEvtPartyMemberValueRec call{kPtRosTestBryn, 77, 0};
  GameEvtSend<GameEvtPartyMemberValue>(&call);
  EXPECT_TRUE(FrIsVisible(bryn));
  EXPECT_EQ(PtAssistButtonFlags(bryn) & PT_ASSIST_NEWEST, PT_ASSIST_NEWEST);
  // A newer call by Ash only takes Bryn's newest mark.
  GameEvtPartyMemberValueRec newer{kPtRosTestAsh, 78, 0};
  GameEvtSend<GameEvtPartyMemberValue>(&newer);
  // Both calls stand side by side, so both buttons show; the newest mark belongs to one button and
  // passes from Bryn to Ash.
  EXPECT_TRUE(FrIsVisible(bryn));
  EXPECT_EQ(PtAssistButtonFlags(bryn) & PT_ASSIST_NEWEST, 0u);
  EXPECT_EQ(PtAssistButtonFlags(ash) & PT_ASSIST_NEWEST, PT_ASSIST_NEWEST);
  // The button sits at the right of rows on the left half of the screen,
  // at the left of rows on the right half.
  Frame();
  EXPECT_EQ(PtAssistButtonFlags(ash) & PT_ASSIST_RIGHT, PT_ASSIST_RIGHT);
  FrSetRect(rosterHost, Vec2{700, 100}, Vec2{300, 500});
  Frame();
  EXPECT_EQ(PtAssistButtonFlags(ash) & PT_ASSIST_RIGHT, 0u);
  GameEvtPartyMemberValueRec cleared{0, 0, kPtRosTestBryn};
  GameEvtSend<GameEvtPartyMemberValue>(&cleared);
  EXPECT_FALSE(FrIsVisible(bryn));
  EXPECT_TRUE(FrIsVisible(ash));
}

TEST_F(PtRosterTest, PartyEntryCountTooltipTargetAndPress) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  BuildParty(6, {kPtRosTestAsh});
  OpenRoster();
  Send(457, {{1, "6"}});
  const FrId entry = Row(PT_ROSTER_PARTIES_B, 6);
  ASSERT_NE(entry, 0u);
  const FrId count = FrGetChild(entry, PT_PARTY_CHILD_COUNT);
  EXPECT_FALSE(FrIsVisible(count));
  EXPECT_FALSE(FrHasTooltip(entry));
  MemberJoins(kPtRosTestBryn, 6);
  EXPECT_TRUE(FrIsVisible(count));
  EXPECT_TRUE(FrHasTooltip(entry));
  Array<wchar> text;
  FrSendMsg(count, 70, 0, reinterpret_cast<uintptr_t>(&text));
  EXPECT_EQ(GmTextSpy(text.Data()), "1221{1:2}");
  // The tooltip: each player followed by its heroes, then the henchmen.
  HeroJoins(kPtRosTestAsh, 45, 5, 6);
  HenchmanJoins(30, "Kai", 6);
  const std::string tip = GmTextSpy(PtPartyEntryTipText(6));
  // Players and henchmen both use text 1222 and heroes use 50540, so the three matches of 1222 are
  // Ash, Bryn and Kai in turn. Hero 45 joined after Bryn but has to stand before Bryn, with its
  // owner Ash.
  const size_t ash = tip.find("1222"), hero = tip.find("50540"), bryn = tip.find("1222", ash + 1),
               kai = tip.find("1222", bryn + 1);
  // A missing text gives npos, the largest position, and breaks the chain by itself for the first
  // three. For the last one the largest position would pass, so it is checked on its own.
  EXPECT_TRUE(ash < hero && hero < bryn && bryn < kai && kai != std::string::npos) << tip;
  // Targeting a member notifies the roster, which selects the party.
  TakeNotes();
  GameEvtAvTargetsRec targets{kPtRosTestBrynAgent, 1, 0, 0, kPtRosTestBrynAgent, 1};
  GameEvtSend<GameEvtAvTargets>(&targets);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 5 1 6"}));
  // A double click selects the first member's character.
  GmEventHeard heard({}, {GameEvtGmSelectChar::kNumber});
  Frame();
  Vec2 size{};
  FrGetGeometry(entry, nullptr, &size, nullptr, nullptr);
  ASSERT_GT(size.y, 0.0f);
  input().Press(FrButtonLeft, FrMapPoint(entry, Vec2{size.x / 2, size.y / 2}, 0), true);
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100000B2 rec"}));
}

TEST_F(PtRosterTest, HeroPickerShowsWhileThePartyHasRoom) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  PoolHero(3, 2);
  PoolHero(1, 1, 0, u"Nia");
  PoolHero(2, 12);
  OpenRoster();
  const FrId picker = FrGetChild(PlayerRow(kGmPartyKitPlayerAgent), PT_PLAYER_CHILD_PICKER);
  ASSERT_NE(picker, 0u);
  const FrId list = FrGetChild(picker, PT_PICKER_CHILD_LIST);
  // The prompt, then heroes by profession 1 to 10; profession 12 is absent.
  ASSERT_EQ(CtlDropListGetCount(list), 3u);
  EXPECT_EQ(CtlDropListGetItemData(list, 1), 1u);
  EXPECT_EQ(CtlDropListGetItemData(list, 2), 3u);
  EXPECT_TRUE(FrIsVisible(picker));
  // Row 2 holds hero 3, and the message carries that hero number, not the row's index.
  FrNotifyParent(list, 6, 2, 0);
  EXPECT_EQ(SentOf(35), (std::vector<std::vector<uint32_t>>{{3}}));
  // Three of the pool's three heroes in the party: no room for another.
  ActiveHero(1, 40), ActiveHero(3, 42);
  EXPECT_TRUE(FrIsVisible(picker));
  // Hero 2 counts towards the pool's three although its profession keeps it out of the list. The
  // picker therefore stays while two of three are active and hides with the third.
  ActiveHero(2, 41);
  EXPECT_FALSE(FrIsVisible(picker));
}

}  // namespace

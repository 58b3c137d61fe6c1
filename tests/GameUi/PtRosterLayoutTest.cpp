// The party roster's and the player row's arrangement, and what the rows
// say and do: the hero picker's lines (custom names as they are, marked
// heroes flagged) and its hiding when the party is full, the member-state
// menu's items, the party entry's forms, its tooltip with the no-name text
// and what its press selects, a pet button's first state, a hero removed twice.
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/gameui/GmPartyKit.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kPtRosLayAsh = 2, kPtRosLayAshAgent = 12;

// What a drop list was given: "<message> <value> <text>" for each item added.
std::vector<std::string>& PtRosLayItems() {
  static std::vector<std::string> s_items;
  return s_items;
}
uint32_t PtRosLayListSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if ((msg->message == 70 || msg->message == 71) && p1) {
    const auto* rec = reinterpret_cast<const CtlDropListAddRec*>(p1);
    PtRosLayItems().push_back(std::to_string(msg->message) + " " + std::to_string(rec->value) + " " + GmTextSpy(rec->text));
  }
  return FrCallNextProc(msg, p1, p2);
}

// The character selections the game view was asked for: "<flags> <player>".
std::vector<std::string>& PtRosLaySelects() {
  static std::vector<std::string> s_selects;
  return s_selects;
}
uint32_t PtRosLaySelectSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  if (msg->message == GameEvtGmSelectChar::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtGmSelectChar>(p1);
    PtRosLaySelects().push_back(std::to_string(rec->flags) + " " + std::to_string(rec->player));
  }
  return 0;
}

// A name 17 high at any width (the text's own measure waits for its decoding).
uint32_t PtRosLayNameSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_PREFERRED_SIZE) return FrCallNextProc(msg, p1, p2);
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
  *rec->answer = Vec2{rec->availWidth, 17};
  return 0;
}

class PtRosterLayoutTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    Player(kPtRosLayAsh, kPtRosLayAshAgent, u"Ash");
  }
  void TearDown() override {
    PtRosLayItems().clear();
    PtRosLaySelects().clear();
    GmPartyKit::TearDown();
  }
  static Vec2 Pref(FrId f, Vec2 room) { return FrGetPreferredSize(f, room); }
};

TEST_F(PtRosterLayoutTest, RosterStacksItsNameThenItsShownListsDownward) {
  OwnParty({kGmPartyKitPlayer, kPtRosLayAsh}, true);
  HenchmanJoins(30, "Kai");
  Pet(50, kGmPartyKitPlayerAgent);
  OpenRoster(PT_ROSTER_STYLE_NAME);
  PyCliAddExtraAgent(kGmPartyKitParty, 50);
  const FrId name = FrGetChild(roster, PT_ROSTER_NAME);
  ASSERT_NE(name, 0u);
  FrAddHandler(name, PtRosLayNameSpy, 0);
  FrRequestLayout(roster);
  Frame();
  const float w = 300, h = 500;
  const float a = Pref(name, Vec2{w - 8, 0}).y;
  ASSERT_GT(a, 0.0f);
  EXPECT_EQ(Rect(name), Rect(0, h - a, w - 8, a));
  // Players, henchmen, the pets' header and list, the (empty) agent list;
  // the agents' header is hidden.
  float y = h - a - 2, total = a + 2;
  for (int32_t id : {PT_ROSTER_PLAYERS, PT_ROSTER_HENCHMEN, PT_ROSTER_HEADER_PETS, PT_ROSTER_PETS, PT_ROSTER_AGENTS}) {
    SCOPED_TRACE(id);
    const FrId f = FrGetChild(roster, id);
    const float fh = Pref(f, Vec2{w, h}).y;
    EXPECT_EQ(Rect(f), Rect(0, y - fh, w, fh));
    y -= fh;
    total += fh;
  }
  EXPECT_GT(h - a - 2 - y, 0.0f);
  EXPECT_FALSE(FrIsVisible(FrGetChild(roster, PT_ROSTER_HEADER_AGENTS)));
  EXPECT_EQ(Pref(roster, Vec2{w, 0}).y, total);
}

TEST_F(PtRosterLayoutTest, PlayerRowPlacesMenuLabelAssistHeroesAndPicker) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer, kPtRosLayAsh}, true);
  PoolHero(1, 1);
  OpenRoster();
  HeroJoins(kGmPartyKitPlayer, 40, 1);
  HeroJoins(kGmPartyKitPlayer, 41, 2);
  GameEvtPartyMemberValueRec call{kGmPartyKitPlayer, kPtRosLayAshAgent, 0};
  GameEvtSend<GameEvtPartyMemberValue>(&call);
  Frame();
  const FrId row = Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent));
  const FrId menu = FrGetChild(row, PT_PLAYER_CHILD_MENU), label = FrGetChild(row, PT_ENTRY_CHILD_LABEL),
             assist = FrGetChild(row, PT_PLAYER_CHILD_ASSIST), picker = FrGetChild(row, PT_PLAYER_CHILD_PICKER);
  ASSERT_TRUE(menu && label && assist && picker);
  ASSERT_TRUE(FrIsVisible(picker) && FrIsVisible(assist));
  const Vec2 size = GmSizeOf(row);
  const float w = size.x, h = size.y;
  // The menu at the top left, the label beside it, the heroes in slot
  // order and the picker below the label, each as wide as the label.
  const Vec2 m = Pref(menu, Vec2{w, h});
  EXPECT_EQ(Rect(menu), Rect(0, h - m.y, m.x, m.y));
  float top = h;
  std::vector<FrId> below = {label};
  for (uint32_t hero : {40u, 41u}) below.push_back(FrGetChild(row, int32_t(hero + PT_PLAYER_CHILD_HERO_BASE)));
  below.push_back(picker);
  for (FrId f : below) {
    SCOPED_TRACE(FrGetChildId(f));
    ASSERT_NE(f, 0u);
    const float fh = Pref(f, Vec2{w - m.x, top}).y;
    EXPECT_EQ(Rect(f), Rect(m.x, top - fh, w - m.x, fh));
    top -= fh;
  }
  EXPECT_EQ(top, 0.0f) << "the row is as tall as it asked";
  // The assist button, at its own size, centred on the label and past the
  // row's right edge (the row is on the left half of the screen).
  const Vec2 b = Pref(assist, Vec2{0, 0});
  const float lh = GmSizeOf(label).y;
  EXPECT_EQ(Rect(assist), Rect(w, h - lh + (lh - b.y) / 2, b.x, b.y));
  // On the right half it goes left of the row, past the menu's width.
  FrSetRect(rosterHost, Vec2{800, 100}, Vec2{300, 500});
  Frame();
  Frame();
  EXPECT_EQ(Rect(assist), Rect(m.x - b.x - m.x, h - lh + (lh - b.y) / 2, b.x, b.y));
}

TEST_F(PtRosterLayoutTest, HeroPickerLinesNameCustomHeroesLiterallyAndFlagMarkedOnes) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  PoolHero(1, 1, 0, u"Nia");
  PoolHero(2, 1);
  OpenRoster();
  const FrId picker = FrGetChild(Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent)), PT_PLAYER_CHILD_PICKER);
  ASSERT_NE(picker, 0u);
  const FrId list = FrGetChild(picker, PT_PICKER_CHILD_LIST);
  FrAddHandler(list, PtRosLayListSpy, 0);
  ChCliGetContext()->ChCliHeroDisable(2);
  const std::vector<std::string> items = PtRosLayItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], "70 0 50539{}");
  // A custom name goes in as the player typed it (kind 8), never as a text id.
  EXPECT_EQ(items[1].rfind("70 1 1222{", 0), 0u) << items[1];
  EXPECT_NE(items[1].find("8:\"Nia\""), std::string::npos) << items[1];
  EXPECT_EQ(items[2].rfind("71 2 1222{", 0), 0u) << items[2];
  EXPECT_EQ(items[2].find("8:"), std::string::npos) << items[2];
}

TEST_F(PtRosterLayoutTest, PartyEntryFormTooltipNamesAndPress) {
  for (const wchar* form : {u"PartyEntry", u"PartyEntry-NoCount"}) FrRegisterForm(form, {0, 0}, 0, nullptr);
  auto formOf = [](FrId f) { return FrGetRecord(f)->form.key; };
  OnMap(1, 0);
  Player(4, 14, u"");
  OwnParty({kGmPartyKitPlayer}, true);
  BuildParty(6, {kPtRosLayAsh});
  OpenRoster();
  Send(457, {{1, "6"}});
  const FrId entry = Row(PT_ROSTER_PARTIES_B, 6);
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(formOf(entry), int32_t(StrHashIW(u"PartyEntry-NoCount")));
  MemberJoins(4, 6);
  EXPECT_EQ(formOf(entry), int32_t(StrHashIW(u"PartyEntry")));
  HeroJoins(kPtRosLayAsh, 45, 5, 6);
  // Ash, Ash's hero, the nameless player (text 704), a text-2 break
  // between lines and none after the last.
  const std::string tip = GmTextSpy(PtPartyEntryTipText(6));
  EXPECT_EQ(tip.rfind("1{}+1222{10:1{},11:8{7:\"Ash\"}}+2{}+50540{", 0), 0u) << tip;
  const std::string last = "}+2{}+1222{10:1{},11:704{}}";
  EXPECT_EQ(tip.size() > last.size() ? tip.substr(tip.size() - last.size()) : tip, last) << tip;
  // The party goes back to one member: no count, no tooltip, the form without it.
  HeroLeaves(kPtRosLayAsh, 45, 6);
  MemberLeaves(4, 6);
  EXPECT_EQ(formOf(entry), int32_t(StrHashIW(u"PartyEntry-NoCount")));
  EXPECT_FALSE(FrHasTooltip(entry));
  // A press selects the first member's character: 6, or 3 on a double click.
  const FrId listener = FrCreate(0, 0, 905, PtRosLaySelectSpy, 0, nullptr);
  FrListen(listener, GameEvtGmSelectChar::kNumber);
  Frame();
  const Vec2 size = GmSizeOf(entry);
  for (bool twice : {false, true}) {
    input().Press(FrButtonLeft, FrMapPoint(entry, Vec2{size.x / 2, size.y / 2}, 0), twice);
    input().Release(FrButtonLeft, FrMapPoint(entry, Vec2{size.x / 2, size.y / 2}, 0));
  }
  FrDestroy(listener);
  EXPECT_EQ(PtRosLaySelects(), (std::vector<std::string>{"6 2", "3 2"}));
}


// The member-state menu's items: "<value> <text>".
std::vector<std::string>& PtRosLayMenuItems() {
  static std::vector<std::string> s_items;
  return s_items;
}
uint32_t PtRosLayMenuSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 70 && p1) {
    const auto* item = reinterpret_cast<const UiCtlDropMenuItem*>(p1);
    const auto* desc = reinterpret_cast<const UiCtlDropMenuEntryDesc*>(item->userData);
    const bool face = desc && desc->pictureProc == PtButtonFaceProc && desc->pictureData == item->value;
    PtRosLayMenuItems().push_back(std::to_string(item->value) + (face ? " face " : " ") +
                                  (desc ? GmTextSpy(desc->text) : "-"));
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(PtRosterLayoutTest, MemberStateMenuOffersBothStatesAndNeverWhileObserving) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer, kPtRosLayAsh}, true);
  OpenRoster();
  const FrId menu = FrGetChild(Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent)), PT_PLAYER_CHILD_MENU);
  ASSERT_NE(menu, 0u);
  FrAddHandler(menu, PtRosLayMenuSpy, 0);
  uint32_t button = 0;
  FrSendMsg(menu, 73, 0, reinterpret_cast<uintptr_t>(&button));
  ASSERT_NE(button, 0u);
  EXPECT_TRUE(FrHasHandler(FrId(button), PtButtonFaceProc)) << "the menu's own button wears the party button face";
  FrNotifyParent(button, 7, 0, 0);  // the menu's button opens its list
  // Each item with the party button face of its value.
  EXPECT_EQ(PtRosLayMenuItems(), (std::vector<std::string>{"1 face 65933{}", "2 face 68603{}"}));
  PtRosLayMenuItems().clear();
  CloseRoster();
  Observing(true);
  OpenRoster();
  EXPECT_EQ(FrGetChild(Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent)), PT_PLAYER_CHILD_MENU), 0u);
}

TEST_F(PtRosterLayoutTest, HeroPickerHidesWhenThePartyIsFull) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  PoolHero(1, 1), PoolHero(2, 2);
  OpenRoster();
  const FrId picker = FrGetChild(Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent)), PT_PLAYER_CHILD_PICKER);
  ASSERT_NE(picker, 0u);
  const uint32_t limit = PtMissionPartyLimit();
  ASSERT_GE(limit, 2u);
  for (uint32_t n = 1; n + 1 < limit; ++n) HenchmanJoins(30 + n, "Kai");
  EXPECT_TRUE(FrIsVisible(picker)) << "one place left";
  HenchmanJoins(30, "Kai");
  EXPECT_FALSE(FrIsVisible(picker));
  HenchmanLeaves(30);
  EXPECT_TRUE(FrIsVisible(picker));
}

// Answers the pet commander's question: open for every pet.
uint32_t PtRosLayCommanderOpen(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  if (msg->message == GameEvtGmCommanderQuery::kNumber)
    if (auto* rec = GameEvtRecordOf<GameEvtGmCommanderQuery>(p1); rec && rec->open) *rec->open = 1;
  return 0;
}

TEST_F(PtRosterLayoutTest, PetButtonStartsCheckedWhenItsCommanderIsOpen) {
  OwnParty({kGmPartyKitPlayer}, true);
  Pet(50, kGmPartyKitPlayerAgent);
  const FrId answer = FrCreate(0, 0, 906, PtRosLayCommanderOpen, 0, nullptr);
  FrListen(answer, GameEvtGmCommanderQuery::kNumber);
  OpenRoster();
  PyCliAddExtraAgent(kGmPartyKitParty, 50);
  FrDestroy(answer);
  const FrId button = FrGetChild(Row(PT_ROSTER_PETS, 50), PT_AGENT_CHILD_COMMANDER);
  ASSERT_NE(button, 0u);
  EXPECT_EQ(CtlGetMsg72(button), 1u);
}

TEST_F(PtRosterLayoutTest, AHeroRemovedTwiceIsLoggedOnce) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  OpenRoster();
  HeroJoins(kGmPartyKitPlayer, 40, 1);
  HeroJoins(kGmPartyKitPlayer, 41, 2);
  GameEvtPartyFollowerRemovedRec gone{0, 40, 0, kGmPartyKitPlayer};
  GameEvtSend<GameEvtPartyFollowerRemoved>(&gone);
  GameEvtSend<GameEvtPartyFollowerRemoved>(&gone);
  EXPECT_EQ(log.Count("hero agent 40 removed without its slot"), 1u);
  const FrId row = Row(PT_ROSTER_PLAYERS, int32_t(kGmPartyKitPlayerAgent));
  EXPECT_EQ(FrGetChild(row, 40 + PT_PLAYER_CHILD_HERO_BASE), 0u);
  EXPECT_NE(FrGetChild(row, 41 + PT_PLAYER_CHILD_HERO_BASE), 0u);
}

TEST_F(PtRosterLayoutTest, SecondCollectionPartiesAreListedCountedAndUnlinkedByKind) {
  OnMap(1, 0);
  OwnParty({kGmPartyKitPlayer}, true);
  Player(3, 13, u"Bryn");
  BuildParty(6, {kPtRosLayAsh});
  BuildParty(7, {3});
  OpenRoster();
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{"6 1"});
  using Ids = std::vector<int32_t>;
  Send(457, {{1, "6"}});
  Send(457, {{1, "7"}});
  GameEvtSend<GameEvtPartyLinkedA>(8);  // the first collection is the join roster's alone
  EXPECT_EQ(Items(PT_ROSTER_PARTIES_B), (Ids{6, 7}));
  EXPECT_EQ(Items(PT_ROSTER_PARTIES_A), Ids{-1});
  const PtPendingAction chosen{PT_PICK_PARTY_B, 1, 7};
  FrNotifyParent(Row(PT_ROSTER_PARTIES_B, 7), PT_ENTRY_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&chosen), 0);
  struct Step {
    uint32_t party, how;
    Ids left;
    std::vector<std::string> notes;
  };
  const Step steps[] = {
      {6, 0, {6, 7}, {}},          // kinds 0 and 2 name the first collection's list, absent here
      {6, 2, {6, 7}, {}},
      {6, 1, {7}, {}},
      {7, 3, {}, {"7 0 0 0"}},     // the selected party goes: the selection is cleared
  };
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{"7 5 1 7"});
  for (const Step& st : steps) {
    SCOPED_TRACE(std::to_string(st.party) + " " + std::to_string(st.how));
    GameEvtPartyUnlinkedRec rec{st.party, st.how};
    GameEvtSend<GameEvtPartyUnlinked>(&rec);
    EXPECT_EQ(Items(PT_ROSTER_PARTIES_B), st.left);
    EXPECT_EQ(TakeNotes(), st.notes);
  }
  // The counters stayed true: the player leaving empties the roster.
  MemberLeaves(kGmPartyKitPlayer);
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{"6 0"});
}

}  // namespace

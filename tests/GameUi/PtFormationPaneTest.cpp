// The formation panel's arrangement and its pane's row, the pane's
// invitation target and placeholder, the small-party question before a
// start, and the roster's selection reaching the button that acts on it.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmPartyKit.h"
#include "support/gameui/GmUiSpy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Player numbers and agent ids are different keys for the same person. Targets are set by agent
// and invitations go out by player number, so Cole is targeted as 13 and invited as 3.
constexpr uint32_t kPtFormPaneAsh = 2, kPtFormPaneAshAgent = 12, kPtFormPaneCole = 3, kPtFormPaneColeAgent = 13;

// The placeholder the name field was given last (edit message 76).
std::string& PtFormPaneHint() {
  // The string outlives a single test, so TearDown has to clear it or the next test could read an
  // old placeholder.
  static std::string s_hint;
  return s_hint;
}
// Writes the word none for a null placeholder, which keeps a removed hint apart from one that was
// never sent, and passes the message on so that the field still works.
uint32_t PtFormPaneHintSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == CTL_EDIT_MSG_SET_HINT) PtFormPaneHint() = p1 ? GmTextSpy(reinterpret_cast<const wchar*>(p1)) : "none";
  return FrCallNextProc(msg, p1, p2);
}

class PtFormationPaneTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    OnMap(1, 0);
    Player(kPtFormPaneAsh, kPtFormPaneAshAgent, u"Ash");
    Player(kPtFormPaneCole, kPtFormPaneColeAgent, u"Cole");
  }
  void TearDown() override {
    PtFormPaneHint().clear();
    // The target is dropped while the kit's objects are still up, before the base TearDown, so
    // that it does not carry over to another test.
    av->SetCurrentTarget(0);
    GmPartyKit::TearDown();
  }
  FrId Formation() const { return Kid(PT_FRAME_CHILD_FORMATION); }
  // The frames are looked up afresh on every call, from the window to the formation panel to the
  // pane, because several tests destroy the window and open a new one for each row.
  FrId Part(int32_t id) const { return FrGetChild(Formation(), id); }
  FrId PaneKid(int32_t id) const { return FrGetChild(Part(PT_FORM_CHILD_PANE), id); }
  // The target is stored first and announced second: whoever handles the event and asks for the
  // current target must get the new one.
  void TargetIs(uint32_t agent) {
    av->SetCurrentTarget(agent);
    GameEvtAvTargetsRec rec{agent, 1, 0, 0, agent, 1};
    GameEvtSend<GameEvtAvTargets>(&rec);
  }
  static Vec2 Pref(FrId f, float w, float h) { return FrGetPreferredSize(f, Vec2{w, h}); }
  static std::string BoxText(FrId box) {
    Array<wchar> out(64);
    CtlTextMlGetSourceText(CtlViewGetContent(FrGetChild(box, DLG_MSG_CHILD_VIEW)), &out);
    return out.IsEmpty() ? "" : GmTextSpy(out.Data());
  }
};

TEST_F(PtFormationPaneTest, PanelStacksSelectorJoinPanelButtonsAndPane) {
  MapIs(4);
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  BuildParty(6, {kPtFormPaneCole});
  OpenParty();
  Send(112, {{1, "1"}});  // the party-flag selector
  Send(458, {{1, "6"}});  // an invitation: the join panel
  Frame();
  Frame();
  const FrId selector = Part(PT_FORM_CHILD_SELECTOR), join = Part(PT_FORM_CHILD_JOIN);
  ASSERT_TRUE(selector && join);
  ASSERT_TRUE(FrIsVisible(join));
  const Vec2 size = GmSizeOf(Formation());
  const float w = size.x, h = FrGetLineHeight(Formation()) / 2;
  // y grows upward, so y0 is the lower edge of the free space and y1 the upper one. Each placed
  // part moves one of them and the next is measured in what remains, so these steps must keep the
  // panel's own order. With a height of 400, half a line of 8 and a selector 30 high, the selector
  // starts at 400 - 8 - 30 = 362.
  float y0 = 0, y1 = size.y;
  // The selector half a line under the top edge.
  y1 -= h;
  const Vec2 s = Pref(selector, w, y1 - y0);
  EXPECT_EQ(Rect(selector), Rect(0, y1 - s.y, s.x, s.y));
  y1 -= s.y;
  // The join panel half a line over the bottom edge, the separator half a
  // line over it.
  y0 += h;
  const Vec2 j = Pref(join, w, y1 - y0);
  EXPECT_EQ(Rect(join), Rect(0, y0, j.x, j.y));
  y0 += j.y + h;
  const FrId separator = Part(PT_FORM_CHILD_SEPARATOR);
  const float sh = Pref(separator, w, y1 - y0).y;
  EXPECT_EQ(Rect(separator), Rect(0, y0, w, sh));
  y0 += sh;
  // The shown buttons centred, stacked upward in the order 4, 0, 2, 1.
  int shown = 0;
  for (int32_t id : {PT_FORM_CHILD_SEARCH, PT_FORM_CHILD_MAIN, PT_FORM_CHILD_LEAVE, PT_FORM_CHILD_ACT}) {
    const FrId b = Part(id);
    // A missing or hidden button takes no room: y0 stays, and the next shown button moves down
    // into its place.
    if (!b || !FrIsVisible(b)) continue;
    SCOPED_TRACE(id);
    ++shown;
    const Vec2 p = Pref(b, w, y1 - y0);
    EXPECT_EQ(Rect(b), Rect((w - p.x) / 2, y0, p.x, p.y));
    y0 += p.y;
  }
  // Guards the loop above, which would check nothing if it skipped every button.
  EXPECT_GE(shown, 3);
  // The pane fills the rest; in it the invite button and the name field
  // share the bottom row and the roster view fills what is above, 2 higher.
  const FrId pane = Part(PT_FORM_CHILD_PANE);
  EXPECT_EQ(Rect(pane), Rect(0, y0, w, y1 - y0));
  const FrId invite = PaneKid(PT_PANE_CHILD_INVITE), name = PaneKid(PT_PANE_CHILD_NAME), view = PaneKid(PT_PANE_CHILD_VIEW);
  ASSERT_TRUE(FrIsVisible(invite) && FrIsVisible(name));
  Vec2 paneSize{0, 0};  // its client area, inside the panel's edge
  FrGetGeometry(invite, nullptr, nullptr, &paneSize, nullptr);
  const Vec2 b = Pref(invite, paneSize.x, paneSize.y);
  EXPECT_EQ(Rect(invite), Rect(0, 0, b.x, b.y));
  const float nh = Pref(name, paneSize.x - b.x, paneSize.y).y;
  EXPECT_EQ(Rect(name), Rect(b.x, 0, paneSize.x - b.x, nh));
  // The taller of the two sets the row: a button of 20 and a field of 24 put the roster view at
  // 26, and its height is the pane's less 26.
  const float row = std::max(b.y, nh) + 2;
  EXPECT_EQ(Rect(view), Rect(0, row, paneSize.x, paneSize.y - row));
}

TEST_F(PtFormationPaneTest, PaneTargetsAndPlaceholders) {
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  Npc(60, 7, 0x10);
  av->CreateChar(60, 0, 0);
  // Agent 60 gets an Npc entry and this flag, agent 62 gets neither; that makes one hireable and
  // the other not.
  av->Edit(60)->entryFlag4 = true;
  Player(4, 14, u"");
  av->CreateChar(62, 0, 0);         // not hireable
  OpenParty();
  const FrId name = PaneKid(PT_PANE_CHILD_NAME), invite = PaneKid(PT_PANE_CHILD_INVITE);
  ASSERT_TRUE(name && invite);
  // The spy goes on after the window is open, so the placeholder set during opening is not
  // recorded and the first row reads the one its own target caused.
  FrAddHandler(name, PtFormPaneHintSpy, 0);
  struct Case {
    const char* what;
    uint32_t agent;
    const char* hint;
    uint32_t request;  // 0: none
    std::vector<uint32_t> words;
  };
  // The request depends on the kind of target: 166 carries an agent id, 167 a player number. An
  // empty name changes the placeholder to text 704 but does not prevent the invitation.
  const Case cases[] = {
      {"an agent to hire", 60, "8{7:\"Rex\"}", 166, {60}},
      {"a character outside the party", kPtFormPaneColeAgent, "8{7:\"Cole\"}", 167, {kPtFormPaneCole}},
      {"a nameless character", 14, "704{}", 167, {4}},
      {"a member of the party", kPtFormPaneAshAgent, "none", 0, {}},
      {"an agent not for hire", 62, "none", 0, {}},
      {"no target", 0, "none", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TargetIs(c.agent);
    EXPECT_EQ(PtFormPaneHint(), c.hint);
    EXPECT_EQ(FrIsEnabled(invite) != 0, c.request != 0);
    SentIds();  // what went before
    // Moves the fake clock on by the throttle time, since otherwise the invitation of the previous
    // row could hold this one back.
    TimeAdvanceFake(PT_INVITE_THROTTLE_MS);
    FrSendMsg(invite, PT_IMAGE_MSG_CLICK, 0, 0);
    if (c.request) {
      EXPECT_EQ(Sent(c.request), std::vector<std::vector<uint32_t>>{c.words});
    } else {
      const std::vector<uint32_t> ids = SentIds();
      // Counts the two invitation requests alone, so other traffic does not fail a row that has
      // nobody to invite.
      EXPECT_EQ(std::count(ids.begin(), ids.end(), 166u) + std::count(ids.begin(), ids.end(), 167u), 0);
    }
  }
}

TEST_F(PtFormationPaneTest, ASmallPartyIsAskedBeforeTheStart) {
  auto asks = [](const uint32_t* w) { return (w[MISSION_W_FLAGS] & 0x100) && !(w[MISSION_W_FLAGS] & 0x80000); };
  // The question needs flag 0x100 set, 0x80000 clear and a party below the mission's word PARTY_A.
  // The test party has two members, so the map must have a value above 2 there.
  const uint32_t asking = GmConstMapWhere([&](const uint32_t* w) { return asks(w) && w[MISSION_W_PARTY_A] > 2; });
  const uint32_t plain = GmConstMapWhere([](const uint32_t* w) { return !(w[MISSION_W_FLAGS] & 0x100); });
  const ConstMissionRec* rec = ConstGetMission(asking);
  ASSERT_NE(rec, nullptr);
  struct Case {
    const char* what;
    uint32_t map;
    bool asked;
    uint32_t answer;  // the box's notification; 0: none
    size_t starts;
  };
  const Case cases[] = {
      {"asked and accepted", asking, true, 11, 1},
      {"asked and refused", asking, true, 12, 0},
      {"a mission that does not ask", plain, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnMap(c.map, 0);
    MapIs(0);
    OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
    OpenParty();
    Sent(172);
    FrNotifyParent(Part(PT_FORM_CHILD_MAIN), CTL_NOTIFY_BTN_CLICKED, 0, 0);
    const FrId box = Part(PT_FORM_CHILD_BOX_SMALL);
    EXPECT_EQ(box != 0, c.asked);
    if (box) {
      EXPECT_EQ(Sent(172).size(), 0u) << "nothing before the answer";
      // The question names the mission, its largest party and the present size, 2. The record is
      // that of the asking map, which is enough because the plain map opens no box.
      EXPECT_EQ(BoxText(box), "1223{10:" + GmTextSpy(TextFromId(rec->words[MISSION_W_NAME])) + ",1:" +
                                  N(rec->words[MISSION_W_PARTY_MAX]) + ",2:2}");
      FrNotifyParent(box, c.answer, 0, 0);
    }
    // Builds as many copies of the one-word request {1} as starts are expected: 0 gives an empty
    // list, so a refusal must send nothing at all.
    EXPECT_EQ(Sent(172), std::vector<std::vector<uint32_t>>(c.starts, std::vector<uint32_t>{1}));
    FrDestroy(window);
    // The handle is cleared with the frame so that nothing uses a destroyed window, and the flags
    // are reset because the next row has to begin without a start under way.
    window = 0;
    Flags(0, PY_FLAG_WAITING | PY_FLAG_BUSY);
  }
}

// The choice starts at an entry deep in the roster and must travel up to the formation panel and
// from there to the action button, which is not an ancestor of the entry. The test notifies at one
// end and checks the request at the other.
TEST_F(PtFormationPaneTest, TheRostersSelectionReachesTheActionButton) {
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  HenchmanJoins(30, "Kai");
  OpenParty();
  const FrId act = Part(PT_FORM_CHILD_ACT);
  const FrId paneRoster = CtlViewGetContent(PaneKid(PT_PANE_CHILD_VIEW));
  ASSERT_TRUE(act && paneRoster);
  // Henchmen are listed under their agent id, so 30 finds the row here, names the selection and is
  // the word of request 175.
  const FrId kai = CtlFrameListGetItem(FrGetChild(paneRoster, PT_ROSTER_HENCHMEN), 30);
  ASSERT_NE(kai, 0u);
  EXPECT_FALSE(FrIsEnabled(act));
  const PtPendingAction chosen{PT_PICK_HENCHMAN, 1, 30};
  FrNotifyParent(kai, PT_ENTRY_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&chosen), 0);
  EXPECT_TRUE(FrIsEnabled(act));
  Sent(175);
  FrSendMsg(act, PT_ACTION_MSG_CLICK, 0, 0);
  EXPECT_EQ(Sent(175), (std::vector<std::vector<uint32_t>>{{30}}));
}


TEST_F(PtFormationPaneTest, InvitingNeedsTheLeadAndRoomInTheParty) {
  // Word PARTY_B is at least 8 as well, so on this map a refusal at eight members can only come
  // from PARTY_MAX.
  const uint32_t eight = GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_PARTY_MAX] == 8 && w[MISSION_W_PARTY_B] >= 8; });
  // The reverse choice: PARTY_B plus one is still below PARTY_MAX, so a refusal here comes from
  // PARTY_B. At least 2 is needed so that one member fewer still leaves a player in the party.
  const uint32_t fewMembers = GmConstMapWhere(
      [](const uint32_t* w) { return w[MISSION_W_PARTY_B] >= 2 && w[MISSION_W_PARTY_B] + 1 < w[MISSION_W_PARTY_MAX]; });
  const uint32_t members9 = ConstGetMission(fewMembers)->words[MISSION_W_PARTY_B];
  // Adds to the players of SetUp so that parties of eight can be built from the numbers 1 to 8.
  for (uint32_t p = 4; p <= 9; ++p) Player(p, 10 + p, u"Mo");
  auto party = [](uint32_t n) {
    std::vector<uint32_t> players;
    for (uint32_t p = 1; p <= n; ++p) players.push_back(p);
    return players;
  };
  struct Case {
    const char* what;
    uint32_t map, kind, players, henchmen;
    bool leader, busy, allowed;
  };
  // The two limits count differently. PARTY_MAX includes henchmen: seven players and one henchman
  // fill a party of eight. PARTY_B counts players: if it is 4, four players are refused, but three
  // and a henchman are allowed. On a map of kind 4 eight members of eight may still invite.
  const Case cases[] = {
      {"a leader with room", eight, 0, 2, 0, true, false, true},
      {"a member who does not lead", eight, 0, 2, 0, false, false, false},
      {"a busy party", eight, 0, 2, 0, true, true, false},
      {"eight members of eight", eight, 0, 8, 0, true, false, false},
      {"seven members and a henchman of eight", eight, 0, 7, 1, true, false, false},
      {"seven members of eight", eight, 0, 7, 0, true, false, true},
      {"eight members on a map of kind 4", eight, 4, 8, 0, true, false, true},
      {"as many members as word 9 allows", fewMembers, 0, members9, 0, true, false, false},
      {"one member fewer than word 9", fewMembers, 0, members9 - 1, 1, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnMap(c.map, 0);
    MapIs(c.kind);
    OwnParty(party(c.players), c.leader);
    for (uint32_t i = 0; i < c.henchmen; ++i) HenchmanJoins(30 + i, "Kai");
    Busy(c.busy);
    OpenParty();
    EXPECT_EQ(FrIsVisible(PaneKid(PT_PANE_CHILD_INVITE)) != 0, c.allowed);
    EXPECT_EQ(FrIsVisible(PaneKid(PT_PANE_CHILD_NAME)) != 0, c.allowed);
    FrDestroy(window);
    window = 0;
    Busy(false);
    // Destroying the window does not undo the party held by the client, so it is taken apart here;
    // a smaller party in the next row would otherwise keep members of this one.
    Send(454, {{1, "0"}});
    for (uint32_t p : party(c.players)) MemberLeaves(p);
  }
}

TEST_F(PtFormationPaneTest, SelectorIsEnabledForALeaderOfAnIdleParty) {
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  OpenParty();
  Send(112, {{1, "1"}});
  const FrId selector = Part(PT_FORM_CHILD_SELECTOR);
  ASSERT_NE(selector, 0u);
  EXPECT_TRUE(FrIsEnabled(selector));
  Leader(false);
  EXPECT_FALSE(FrIsEnabled(selector));
  // The lead is given back before the party turns busy, so that being busy is the only thing left
  // that can disable the selector.
  Leader(true);
  Busy(true);
  GameEvtSend<GameEvtPartyReady>(0);
  EXPECT_FALSE(FrIsEnabled(selector));
  Busy(false);
  GameEvtSend<GameEvtPartyReady>(0);
  EXPECT_TRUE(FrIsEnabled(selector));
}

TEST_F(PtFormationPaneTest, JoinPanelDeclinesTheSelectedParty) {
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  BuildParty(6, {kPtFormPaneCole});
  OpenParty();
  Send(458, {{1, "6"}});
  const FrId join = Part(PT_FORM_CHILD_JOIN);
  const FrId accept = FrGetChild(join, PT_JOIN_CHILD_ACCEPT), decline = FrGetChild(join, PT_JOIN_CHILD_DECLINE);
  // No row is picked by hand: the invitation from party 6 must already be selected for the button
  // to be enabled.
  ASSERT_TRUE(FrIsEnabled(decline));
  Sent(165);
  FrNotifyParent(decline, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  FrNotifyParent(accept, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  // The requests are read once for both counts, because reading them empties the record.
  const std::vector<uint32_t> ids = SentIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 165u), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 163u), 0) << "both buttons are off after one answer";
}

TEST_F(PtFormationPaneTest, StartWhileAStartIsPendingAndTheAnswersThatFreeTheButton) {
  struct Case {
    const char* what;
    uint32_t kind, flags;
    bool pending;
    uint32_t request;
    const char* answer;
  };
  // A pending start decides first: the button then sends 170 whatever the map's flags. Otherwise
  // the kind of map chooses, 172 for kind 0 and 159 for the outpost of kind 4. The last column is
  // the event that must enable the button again.
  const Case cases[] = {
      {"a searching map with a start pending", 0, 0x100000, true, 170, "busy 0"},
      {"another map with a start pending", 0, 0, true, 170, "refusal"},
      {"another map", 0, 0, false, 172, "refusal of kind 8"},
      {"an outpost", 4, 0, false, 159, "busy 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapIs(c.kind, c.flags);
    OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
    OpenParty();
    Busy(c.pending);
    SentIds();
    FrNotifyParent(Part(PT_FORM_CHILD_MAIN), CTL_NOTIFY_BTN_CLICKED, 0, 0);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{c.request});
    const FrId main = Part(PT_FORM_CHILD_MAIN);
    EXPECT_FALSE(FrIsEnabled(main));
    // The party is made idle before the answer is sent, so the button finds nothing else that
    // would keep it disabled when it handles the event.
    Busy(false);
    if (std::string(c.answer) == "busy 0") {
      GameEvtSend<GameEvtPartyBusy>(0);
    } else if (std::string(c.answer) == "refusal") {
      GameEvtPartyNoticeRec refusal{1, nullptr};
      GameEvtSend<GameEvtPartyRefused>(&refusal);
    } else {
      GameEvtPartyBattleRefusedRec refusal{5, 8, u"\u0108\u0107No\u0001"};
      GameEvtSend<GameEvtPartyBattleRefused>(&refusal);
    }
    EXPECT_TRUE(FrIsEnabled(main)) << c.answer;
    FrDestroy(window);
    window = 0;
    // PY_FLAG_PENDING_170 is cleared too, because the first two rows send request 170 and the rows
    // after them need a fresh start.
    Flags(0, PY_FLAG_WAITING | PY_FLAG_BUSY | PY_FLAG_PENDING_170);
  }
}

TEST_F(PtFormationPaneTest, EnterInTheNameFieldInvitesAndDropsTheFocus) {
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  OpenParty();
  const FrId name = PaneKid(PT_PANE_CHILD_NAME);
  FrSetFocus(name);
  // Without this check the last one would prove nothing, as a field that never had the focus
  // cannot lose it.
  ASSERT_EQ(FrGetFocus(), name);
  CtlEditSetText(name, u"Dara");
  FrNotifyParent(name, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  Sent(168);
  FrNotifyParent(name, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  // A typed name goes out as request 168, apart from the 166 and 167 used for a target.
  EXPECT_EQ(Sent(168).size(), 1u);
  EXPECT_NE(FrGetFocus(), name);
}

// What the party window told the game view: the code and parameter 1 of its notifications.
std::vector<std::pair<uint32_t, uintptr_t>>& PtFormPaneToView() {
  static std::vector<std::pair<uint32_t, uintptr_t>> s_notes;
  return s_notes;
}
// Sits on the window's parent and keeps just the notes from the party window's child id. Parameter
// 1 is stored as a plain number and later compared with 0, never followed, since its record may be
// gone by then.
uint32_t PtFormPaneViewSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->childId == kGmPartyKitChild) PtFormPaneToView().emplace_back(n->code, n->p1);
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(PtFormationPaneTest, TheMissionListReachesTheGameViewWithItsRecord) {
  OwnParty({kGmPartyKitPlayer, kPtFormPaneAsh}, true);
  OpenParty();
  const FrId parent = FrGetParent(window);
  const uint32_t spy = FrAddHandler(parent, PtFormPaneViewSpy, 0);
  PtFormPaneToView().clear();
  // Even a list without entries must be passed on: what the game view gets is the address of this
  // record, which is not null although its fields are 0 and null.
  GameEvtPartyList476Rec list{0, nullptr};
  GameEvtSend<GameEvtPartyList476>(&list);
  // The spy is removed as soon as the event has been handled; the parent frame is not the test's
  // own window and should not keep it.
  FrPopHandler(parent, spy);
  std::vector<uintptr_t> selects;
  // Empties the shared list while reading it, so no notes remain for a later test; the loop runs
  // over the moved-out copy.
  for (const auto& [code, p1] : std::exchange(PtFormPaneToView(), {}))
    if (code == PT_FRAME_NOTIFY_SELECT_MISSION) selects.push_back(p1);
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_NE(selects[0], 0u) << "the list's record";
  EXPECT_FALSE(FrIsEnabled(Part(PT_FORM_CHILD_MAIN))) << "the start waits for the mission request";
}

}  // namespace

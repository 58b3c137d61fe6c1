// The party window's buttons: the party-flag selector, the action buttons
// with their enabling, tooltips and requests, the image button, the
// member-state menu's faces and the assist button.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

namespace {

// The first child id handed out; Make adds made_ to it, so the buttons of one test get 60, 61, 62
// and never share an id.
constexpr int32_t kPtBtnChild = 60;

// The buttons are opened straight under the test's view instead of inside a party window, so what
// they notify to their parent can be read back with view().TakeCodes().
class PtButtonsTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    OnMap(1, 0);  // heroes are sent away where parties form
    Player(2, 12, u"Ash");
    Player(3, 13, u"Bryn");
  }
  // The id uses made_ before the increment and the position uses it after: the first button has id
  // 60 at x 140, the second id 61 at x 180. A step of 40 against a width of 32 keeps them apart,
  // so a click on one cannot land on its neighbour.
  FrId Make(FrProc proc, uintptr_t datum, uint32_t style = 0x300) {
    const FrId f = view().Open(kPtBtnChild + int32_t(made_++), proc, datum, style, nullptr);
    FrSetRect(f, {100.0f + 40 * float(made_), 100}, {32, 24});
    return f;
  }
  // Runs a frame first so that the rectangle is the laid-out one, then clicks its centre through
  // the input driver. Unlike PT_ACTION_MSG_CLICK sent directly, this depends on the button being
  // visible, enabled and in place.
  void ClickOn(FrId frame) {
    Frame();
    const FrRect r = GmInputDriver::RootRect(frame);
    input().Click(FrButtonLeft, {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
  }
  // Hero `hero` of the player, active on `agent` and in the own party.
  void OwnHero(uint32_t hero, uint32_t agent) {
    // All three steps must carry the same hero and agent, because a selection names the hero by
    // agent while the request names it by hero id: agent 20 is selected below and request 36
    // carries 4.
    Send(115, {{1, N(hero)}, {2, "10"}, {3, "1"}, {4, "2"}, {5, "3"}, {6, "4"}, {7, "5"}, {8, "0"}});
    Send(114, {{1, N(hero)}, {2, N(agent)}, {3, "8"}, {4, "1"}});
    HeroJoins(kGmPartyKitPlayer, agent, hero);
  }
  // The record lives on this function's stack, so it is valid just for the length of the FrSendMsg
  // call; a button that wants the selection later has to copy it.
  static void Pending(FrId button, uint32_t kind, uint32_t key) {
    PtPendingAction action{kind, 1, key};
    FrSendMsg(button, PT_ACTION_MSG_PENDING, reinterpret_cast<uintptr_t>(&action), 0);
  }
  uint32_t made_ = 0;
};

TEST_F(PtButtonsTest, SelectorFacesLabelAndPress) {
  OwnParty({1, 2}, true);
  struct Case {
    bool flag, leader, busy;
    uint32_t on, off;  // the cells of the buttons of value 1 and 0
  };
  // The button that matches the current flag has a fixed face, 4 for on and 1 for off. The other
  // one shows 3 or 0 when it can be pressed, and 5 or 2 when the player does not lead or the party
  // is busy.
  const Case cases[] = {
      {false, true, false, 3, 1},  {true, true, false, 4, 0},  {false, false, false, 5, 1},
      {true, false, false, 4, 2},  {false, true, true, 5, 1},  {true, true, true, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag << " leader " << c.leader << " busy " << c.busy);
    // Each call names the bits to set and the bits to clear, so that no row inherits a flag from
    // the row before it.
    Flags(c.flag ? PY_FLAG_READY : 0, c.flag ? 0 : PY_FLAG_READY);
    Flags(c.leader ? PY_FLAG_LEADER : 0, c.leader ? 0 : PY_FLAG_LEADER);
    Busy(c.busy);
    EXPECT_EQ(PtButtonCell(1), c.on);
    EXPECT_EQ(PtButtonCell(0), c.off);
  }
  // The last row left the party busy with the flag set; the label below is first read for an idle
  // leader whose flag is clear.
  Busy(false);
  Flags(PY_FLAG_LEADER, PY_FLAG_READY);
  const FrId selector = Make(PtPartyFlagSelectorProc, 0);
  FrSetRect(selector, {100, 100}, {200, 30});
  const FrId label = FrGetChild(selector, PT_SELECTOR_CHILD_LABEL);
  auto labelText = [&] {
    Array<wchar> source;
    CtlQueryMsg70(label, &source);
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  };
  EXPECT_EQ(labelText(), "64897{}");
  Flags(PY_FLAG_READY);
  // The refresh is sent by hand, so the label check does not rest on the flag change reaching the
  // selector by itself.
  FrSendMsg(selector, PT_SELECTOR_MSG_REFRESH, 0, 0);
  EXPECT_EQ(labelText(), "61769{}");
  // The buttons stand off (value 0), on (1), then the label.
  Frame();
  EXPECT_LT(GmPosIn(FrGetChild(selector, PT_SELECTOR_CHILD_OFF)).x, GmPosIn(FrGetChild(selector, PT_SELECTOR_CHILD_ON)).x);
  EXPECT_LT(GmPosIn(FrGetChild(selector, PT_SELECTOR_CHILD_ON)).x, GmPosIn(label).x);
  SentIds();
  ClickOn(FrGetChild(selector, PT_SELECTOR_CHILD_OFF));
  // Sent hands over the requests and forgets them, which is why the second press expects {1} alone
  // and not {0}, {1}.
  EXPECT_EQ(Sent(162), (std::vector<std::vector<uint32_t>>{{0}}));
  ClickOn(FrGetChild(selector, PT_SELECTOR_CHILD_ON));
  EXPECT_EQ(Sent(162), (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(PtButtonsTest, ActOnTheSelectionEnablingAndTooltips) {
  OwnParty({1, 2, 3}, true);
  OwnHero(4, 20);
  HeroJoins(2, 21, 5);  // Ash's hero
  HenchmanJoins(30, "Alder");
  const FrId button = Make(PtActionButtonProc, 0);
  EXPECT_TRUE(FrIsVisible(button));
  EXPECT_FALSE(FrIsEnabled(button)) << "nothing selected";
  EXPECT_EQ(PtActionButtonTipId(button), 1209u);
  struct Case {
    const char* what;
    uint32_t kind, key;
    bool leader, enabled;
    uint32_t tip;
  };
  const uint32_t own = kGmPartyKitPlayerAgent;
  // Leading is needed for every kind here except the player's own hero. Another player's hero is
  // refused even to the leader, with its own text 51805, while selecting oneself disables the
  // button but keeps the ordinary tooltip 1209.
  const Case cases[] = {
      {"the henchman", PT_PICK_HENCHMAN, 30, true, true, 1209},
      {"the henchman, not leading", PT_PICK_HENCHMAN, 30, false, false, 51806},
      {"the own hero", PT_PICK_HERO, PtPackPair(own, 20), false, true, 1209},
      {"another's hero", PT_PICK_HERO, PtPackPair(12, 21), true, false, 51805},
      {"a party of the second list", PT_PICK_PARTY_B, 6, true, true, 1211},
      {"a party, not leading", PT_PICK_PARTY_B, 6, false, false, 51806},
      {"a player", PT_PICK_PLAYER, 12, true, true, 1209},
      {"the player", PT_PICK_PLAYER, own, true, false, 1209},
      {"a player, not leading", PT_PICK_PLAYER, 12, false, false, 51806},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Flags(c.leader ? PY_FLAG_LEADER : 0, c.leader ? 0 : PY_FLAG_LEADER);
    // The selection is sent after the flags, so the button judges it with this row's role and not
    // the previous one.
    Pending(button, c.kind, c.key);
    EXPECT_EQ(FrIsEnabled(button) != 0, c.enabled);
    EXPECT_EQ(PtActionButtonTipId(button), c.tip);
  }
  Busy(true);
  // The event follows the state change: a button that refreshes on it must already find the party
  // busy.
  FrBroadcastMsg(GameEvtPartyLeader::kNumber, 0, 0);
  EXPECT_FALSE(FrIsVisible(button)) << "hidden while the party is busy";
  EXPECT_FALSE(FrIsEnabled(button));
  Busy(false);

  // Each click tells the window first, then acts and forgets the selection.
  Flags(PY_FLAG_LEADER);
  struct Click {
    uint32_t kind, key, id;
    std::vector<uint32_t> words;
  };
  // The words show which id each request takes: the hero is picked as the pair of agents (own, 20)
  // but sent as hero 4, and the player is sent by agent 12, not by player number 2.
  const Click clicks[] = {{PT_PICK_HENCHMAN, 30, 175, {30}},
                          {PT_PICK_HERO, PtPackPair(own, 20), 36, {4}},
                          {PT_PICK_PARTY_B, 6, 164, {6}},
                          {PT_PICK_PLAYER, 12, 176, {12}}};
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.id);
    Pending(button, c.kind, c.key);
    // Both records are emptied after the selection and before the click, since selecting may
    // itself notify the view; what is read next comes from the click alone.
    SentIds();
    view().TakeCodes();
    FrSendMsg(button, PT_ACTION_MSG_CLICK, 0, 0);
    EXPECT_EQ(Sent(c.id), std::vector<std::vector<uint32_t>>{c.words});
    EXPECT_EQ(view().TakeCodes(), (std::vector<uint32_t>{PT_ACTION_NOTIFY_CLICK, PT_ACTION_NOTIFY_SHOWN}));
    EXPECT_FALSE(FrIsEnabled(button)) << "the selection is used up";
  }
  // A click with nothing selected sends nothing.
  SentIds();
  ClickOn(button);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{});
}

TEST_F(PtButtonsTest, LeaveAndWindowButtons) {
  OwnParty({1}, true);
  // The datum chooses the button's role: 0 acts on the selection, 1 leaves the party, 2 and 3
  // raise the window events checked at the end.
  const FrId leave = Make(PtActionButtonProc, 1);
  EXPECT_FALSE(FrIsVisible(leave)) << "alone";
  EXPECT_EQ(PtActionButtonTipId(leave), 39942u);
  view().TakeCodes();
  HenchmanJoins(30, "Alder");
  EXPECT_TRUE(FrIsVisible(leave)) << "two with the henchman";
  EXPECT_EQ(view().TakeCodes(), std::vector<uint32_t>{PT_ACTION_NOTIFY_SHOWN});
  Busy(true);
  FrBroadcastMsg(GameEvtPartyBusy::kNumber, 1, 0);
  EXPECT_FALSE(FrIsVisible(leave));
  Busy(false);
  FrBroadcastMsg(GameEvtPartyBusy::kNumber, 0, 0);
  SentIds();
  ClickOn(leave);
  // Leaving is two requests in a fixed order, 169 and then 36. The click after Birch joins looks
  // at the word of 36, which is PT_HERO_ALL here instead of a single hero's id.
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{169, 36}));
  HenchmanJoins(31, "Birch");
  FrSendMsg(leave, PT_ACTION_MSG_CLICK, 0, 0);
  EXPECT_EQ(Sent(36), std::vector<std::vector<uint32_t>>{{PT_HERO_ALL}});

  const FrId items = Make(PtActionButtonProc, 2), search = Make(PtActionButtonProc, 3);
  EXPECT_EQ(PtActionButtonTipId(items), 79355u);
  EXPECT_EQ(PtActionButtonTipId(search), 52266u);
  events.Take();
  FrSendMsg(items, PT_ACTION_MSG_CLICK, 0, 0);
  FrSendMsg(search, PT_ACTION_MSG_CLICK, 0, 0);
  EXPECT_EQ(events.Of<GameEvtGmItemIdle>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtGmPartySearchToggle>().size(), 1u);
}

TEST_F(PtButtonsTest, ImageButtonAndMenuFaces) {
  // With a first argument of 1 the cell is 6 plus the second argument; with 0 it is 8 whatever the
  // second one is.
  EXPECT_EQ(PtImageButtonCell(1, 0), 6u);
  EXPECT_EQ(PtImageButtonCell(1, 1), 7u);
  EXPECT_EQ(PtImageButtonCell(0, 0), 8u);
  EXPECT_EQ(PtImageButtonCell(0, 1), 8u);
  const FrId image = Make(PtImageButtonProc, 2, 0x20100);
  view().TakeCodes();
  ClickOn(image);
  FrSendMsg(image, PT_IMAGE_MSG_CLICK, 0, 0);
  EXPECT_EQ(view().TakeCodes(), (std::vector<uint32_t>{PT_IMAGE_NOTIFY_CLICK, PT_IMAGE_NOTIFY_CLICK}));
  EXPECT_EQ(FrGetPreferredSize(image, {0, 0}).x, 22.0f);

  OwnParty({1, 2}, true);
  struct Case {
    uint32_t state, value;
    int enabled;
    uint32_t cell, list, tip;
  };
  // State 4 with value 0 is the special row: its face comes from the player's own member state,
  // and it is the one row with a tooltip. States 0 and 6 lie outside the known range and give no
  // cell.
  const Case cases[] = {
      {1, 0, 1, 2, 0, 0},  {2, 0, 1, 1, 0, 0},  {1, 0, 0, 0, 0, 0},  {1, 1, 1, PT_CELL_NONE, 0, 0},
      {3, 0, 1, 0, 2, 0},  {4, 1, 1, 19, 1, 0}, {5, 2, 1, 20, 1, 0}, {4, 0, 1, 20, 1, PT_TEXT_STATE_CLEAR},
      {0, 0, 1, PT_CELL_NONE, 0, 0}, {6, 0, 1, PT_CELL_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start at 9, a value no row expects, so an expected 0 proves that the function
    // wrote it.
    uint32_t list = 9, tip = 9;
    EXPECT_EQ(PtFaceCell(c.state, c.value, c.enabled, &list, &tip), c.cell) << c.state << " " << c.value;
    EXPECT_EQ(list, c.list) << c.state << " " << c.value;
    EXPECT_EQ(tip, c.tip) << c.state << " " << c.value;
  }
  // The player's member state set (message 470's flag 2) turns the menu's own face.
  Send(470, {{1, "0"}, {2, N(kGmPartyKitPlayer)}, {3, "2"}});
  uint32_t tip = 0;
  // The same arguments gave cell 20 and the clear text above; only the member state has changed.
  // The null pointer shows that a caller may leave out the list.
  EXPECT_EQ(PtFaceCell(4, 0, 1, nullptr, &tip), 19u);
  EXPECT_EQ(tip, PT_TEXT_STATE_SET);
}

TEST_F(PtButtonsTest, AssistButtonSideAndNewestCall) {
  const FrId assist = Make(PtAssistButtonProc, 0, 32);
  EXPECT_EQ(PtAssistButtonFlags(assist), 0u);
  uint32_t side = 9;
  FrSendMsg(assist, PT_ASSIST_MSG_GET_SIDE, 0, reinterpret_cast<uintptr_t>(&side));
  EXPECT_EQ(side, 0u);
  FrSendMsg(assist, PT_ASSIST_MSG_SET_SIDE, 1, 0);
  FrSendMsg(assist, PT_ASSIST_MSG_GET_SIDE, 0, reinterpret_cast<uintptr_t>(&side));
  EXPECT_EQ(side, 1u);
  FrSendMsg(assist, PT_ASSIST_MSG_SET_NEWEST, 1, 0);
  // Side and newest are separate bits: setting one must keep the other, as the return to side 0
  // checks next.
  EXPECT_EQ(PtAssistButtonFlags(assist), PT_ASSIST_NEWEST | PT_ASSIST_RIGHT);
  FrSendMsg(assist, PT_ASSIST_MSG_SET_SIDE, 0, 0);
  EXPECT_EQ(PtAssistButtonFlags(assist), PT_ASSIST_NEWEST);
  // The two flag bits swap places in the cell number: flags 0, 1, 2, 3 give cells 0, 2, 1, 3.
  for (uint32_t flags = 0; flags < 4; ++flags) EXPECT_EQ(PtAssistCell(flags), 2 * (flags & 1) + (flags >> 1));
  const FrRect m = FrGetMargins(assist);
  EXPECT_EQ(FrGetPreferredSize(assist, {0, 0}).x, 32.0f + m.x0 + m.x1);
  EXPECT_EQ(FrGetPreferredSize(assist, {0, 0}).y, 16.0f + m.y0 + m.y1);
}

}  // namespace

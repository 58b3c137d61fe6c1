// The formation panel of the party window where parties form: the main
// button's visibility, enabling and caption, the start requests by map type
// and their answers, the roster pane's invitations and the join panel.
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The last caption a button was given (message 76), as an encoded-string spy.
std::string& PtFormCaption() {
  static std::string s_caption;
  return s_caption;
}
uint32_t PtFormCaptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 76 && p1) PtFormCaption() = GmTextSpy(reinterpret_cast<const wchar*>(p1));
  return FrCallNextProc(msg, p1, p2);
}

class PtFormationTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    OnMap(1, 0);
    Player(2, 12, u"Ash");
    Player(3, 13, u"Cole");
  }
  void TearDown() override {
    PtFormCaption().clear();
    GmPartyKit::TearDown();
  }
  FrId Formation() const { return Kid(PT_FRAME_CHILD_FORMATION); }
  FrId Part(int32_t id) const { return FrGetChild(Formation(), id); }
  FrId PaneKid(int32_t id) const { return FrGetChild(Part(PT_FORM_CHILD_PANE), id); }
  void PressMain() { FrNotifyParent(Part(PT_FORM_CHILD_MAIN), CTL_NOTIFY_BTN_CLICKED, 0, 0); }
  uint32_t Mode() const { return CtlGetMsg(Formation(), PT_FORM_MSG_MODE, 0, 0); }
};

TEST_F(PtFormationTest, MainButtonShownEnabledAndCaptioned) {
  struct Case {
    uint32_t kind, flags;
    bool leader, busy;
    bool shown;
    const char* caption;
  };
  const Case cases[] = {
      {0, 0, true, false, true, "31437{}"},
      {0, 0x40000, true, false, true, "31436{}"},
      {9, 0, true, false, true, "36701{}"},
      {4, 0, true, false, true, "61767{}"},
      {15, 0, true, false, true, "61768{}"},
      {4, 0x100000, true, false, true, "1214{}"},
      {0, 0, false, false, false, ""},
      {0, 0, true, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.flags) + " " + std::to_string(c.leader));
    MapIs(c.kind, c.flags);
    OwnParty({kGmPartyKitPlayer, 2}, c.leader);
    Busy(c.busy);
    OpenParty();
    const FrId main = Part(PT_FORM_CHILD_MAIN);
    ASSERT_NE(main, 0u);
    FrAddHandler(main, PtFormCaptionProc, 0);
    PtFormCaption().clear();
    GameEvtSend<GameEvtPartyLeader>();
    EXPECT_EQ(FrIsVisible(main) != 0, c.shown);
    EXPECT_EQ(PtFormCaption(), c.caption);
    // A blocked start disables the button until message 73 frees it.
    FrSendMsg(Formation(), PT_FORM_MSG_BLOCK, 1, 0);
    EXPECT_FALSE(FrIsEnabled(main));
    FrSendMsg(Formation(), PT_FORM_MSG_BLOCK, 0, 0);
    EXPECT_TRUE(FrIsEnabled(main));
    FrDestroy(window);
    window = 0;
    Busy(false);
  }
}

TEST_F(PtFormationTest, StartRequestsByMapTypeAndTheirAnswers) {
  struct Case {
    const char* what;
    uint32_t kind, flags;
    bool waiting;
    uint32_t request;
  };
  const Case cases[] = {
      {"an outpost", 4, 0, false, 159},
      {"an outpost while waiting", 4, 0, true, 160},
      {"a searching map", 0, 0x100000, false, 161},
      {"another map", 0, 0, false, 172},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapIs(c.kind, c.flags);
    OwnParty({kGmPartyKitPlayer, 2}, true);
    Flags(c.waiting ? PY_FLAG_WAITING : 0, c.waiting ? 0 : PY_FLAG_WAITING);
    OpenParty();
    Sent(c.request);
    PressMain();
    EXPECT_EQ(Sent(c.request).size(), 1u);
    const FrId main = Part(PT_FORM_CHILD_MAIN);
    EXPECT_FALSE(FrIsEnabled(main));
    // The refusal frees the button again, except after the list request,
    // which blocks the start until the mission selection answers.
    GameEvtPartyNoticeRec refusal{1, nullptr};
    GameEvtSend<GameEvtPartyRefused>(&refusal);
    EXPECT_EQ(FrIsEnabled(main) != 0, c.request != 161);
    FrDestroy(window);
    window = 0;
    Flags(0, PY_FLAG_WAITING | PY_FLAG_BUSY);
  }
}

// With no current map nobody can be invited (no mission gives the room) and
// the main button starts at once (none asks first): 877 is never looked up.
using PtFormationDeathTest = PtFormationTest;
TEST_F(PtFormationDeathTest, WithoutAMapNoMissionIsLookedUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        OnMap(MS_CLI_MAP_NONE, 0);
        OwnParty({kGmPartyKitPlayer, 2}, true);
        OpenParty();
        Sent(172);
        const bool invite = FrIsVisible(PaneKid(PT_PANE_CHILD_INVITE)) != 0;
        PressMain();
        std::_Exit(!invite && Sent(172).size() == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(PtFormationTest, RefusalsOfKind8OpenNoMessageBox) {
  OwnParty({kGmPartyKitPlayer, 2}, true);
  OpenParty();
  GameEvtPartyBattleRefusedRec shownElsewhere{5, 8, u"\u0108\u0107No\u0001"};
  GameEvtSend<GameEvtPartyBattleRefused>(&shownElsewhere);
  EXPECT_EQ(Part(PT_FORM_CHILD_BOX_START), 0u);
  GameEvtPartyBattleRefusedRec empty{5, 3, u""};
  GameEvtSend<GameEvtPartyBattleRefused>(&empty);
  EXPECT_EQ(Part(PT_FORM_CHILD_BOX_START), 0u);
  EXPECT_EQ(log.Count("without its text"), 1u);
  GameEvtPartyBattleRefusedRec other{5, 3, u"\u0108\u0107No\u0001"};
  GameEvtSend<GameEvtPartyBattleRefused>(&other);
  EXPECT_NE(Part(PT_FORM_CHILD_BOX_START), 0u);
}

TEST_F(PtFormationTest, PaneInvitesByNameOncePerSecond) {
  OwnParty({kGmPartyKitPlayer, 2}, true);
  OpenParty();
  const FrId invite = PaneKid(PT_PANE_CHILD_INVITE), name = PaneKid(PT_PANE_CHILD_NAME);
  ASSERT_NE(invite, 0u);
  EXPECT_TRUE(FrIsVisible(invite));
  EXPECT_TRUE(FrIsVisible(name));
  EXPECT_FALSE(FrIsEnabled(invite));
  CtlEditSetText(name, u"Dara");
  FrNotifyParent(name, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  EXPECT_TRUE(FrIsEnabled(invite));
  Sent(168);
  // Presses 300 ms before the millisecond clock wraps and 300 ms after it
  // send one request; one a second after the first sends again.
  TimeAdvanceFake(0u - TimeGetMs() - 300);
  FrNotifyParent(name, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  TimeAdvanceFake(600);
  FrNotifyParent(name, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  EXPECT_EQ(Sent(168).size(), 1u);
  TimeAdvanceFake(400);
  FrNotifyParent(name, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  EXPECT_EQ(Sent(168).size(), 1u);
  // A member of the party does not lead: no invitation.
  Leader(false);
  EXPECT_FALSE(FrIsVisible(invite));
  EXPECT_FALSE(FrIsVisible(name));
}

TEST_F(PtFormationTest, JoinPanelAnswersTheSelectedPartyOnce) {
  OwnParty({kGmPartyKitPlayer, 2}, false);
  BuildParty(6, {3});
  OpenParty();
  const FrId join = Part(PT_FORM_CHILD_JOIN);
  ASSERT_NE(join, 0u);
  EXPECT_EQ(Mode(), 2u);
  Send(458, {{1, "6"}});
  EXPECT_TRUE(FrIsVisible(join));
  EXPECT_EQ(Mode(), 4u);
  const FrId accept = FrGetChild(join, PT_JOIN_CHILD_ACCEPT), decline = FrGetChild(join, PT_JOIN_CHILD_DECLINE);
  EXPECT_FALSE(FrIsVisible(accept));
  EXPECT_FALSE(FrIsVisible(decline));
  Leader(true);
  EXPECT_TRUE(FrIsVisible(accept));
  EXPECT_TRUE(FrIsEnabled(accept));  // the join roster selected the first party
  Sent(163);
  FrNotifyParent(accept, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  FrNotifyParent(accept, CTL_NOTIFY_BTN_CLICKED, 0, 0);
  EXPECT_EQ(Sent(163), (std::vector<std::vector<uint32_t>>{{6}}));
  EXPECT_FALSE(FrIsEnabled(accept));
  EXPECT_FALSE(FrIsEnabled(decline));
}

TEST_F(PtFormationTest, AMissionButtonsValueWaitsForTheWaitingState) {
  OwnParty({kGmPartyKitPlayer, 2}, true);
  OpenParty();
  GmEventHeard heard({GameEvtGmPartyBattleShow::kNumber});
  Sent(172);
  // Not waiting: the value presses the main button and is kept.
  GameEvtSend<GameEvtGmMissionButton>(7);
  EXPECT_EQ(Sent(172).size(), 1u);
  Flags(PY_FLAG_WAITING, PY_FLAG_BUSY);
  GameEvtSend<GameEvtPartyWaiting>(1);
  EXPECT_EQ(Sent(171).size(), 1u) << "the kept value";
  EXPECT_EQ(heard.Take(), std::vector<std::string>{});
  // Nothing kept: the waiting state shows the battles.
  GameEvtSend<GameEvtPartyWaiting>(1);
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001A3 1"}));
  // Waiting: the value goes at once.
  Flags(PY_FLAG_WAITING, PY_FLAG_BUSY);
  GameEvtSend<GameEvtGmMissionButton>(7);
  EXPECT_EQ(Sent(171).size(), 1u);
  EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x100001A3 0"}));
}

TEST_F(PtFormationTest, TheMissionListBlocksTheStartAndTheSelectorFollowsItsWord) {
  OwnParty({kGmPartyKitPlayer, 2}, true);
  OpenParty();
  const FrId main = Part(PT_FORM_CHILD_MAIN);
  GameEvtPartyList476Rec list{0, nullptr};
  GameEvtSend<GameEvtPartyList476>(&list);
  EXPECT_FALSE(FrIsEnabled(main));
  GameEvtPartyNoticeRec refusal{1, nullptr};
  GameEvtSend<GameEvtPartyRefused>(&refusal);
  EXPECT_FALSE(FrIsEnabled(main)) << "blocked until the mission request";
  const PtMissionRequest request{33, 2};
  FrSendMsg(Formation(), PT_FORM_MSG_MISSION, reinterpret_cast<uintptr_t>(&request), 0);
  EXPECT_EQ(Sent(173).size(), 1u);
  // The party-flag selector lives while the character client's word is set.
  EXPECT_EQ(Part(PT_FORM_CHILD_SELECTOR), 0u);
  Send(112, {{1, "1"}});
  EXPECT_NE(Part(PT_FORM_CHILD_SELECTOR), 0u);
  Send(112, {{1, "0"}});
  EXPECT_EQ(Part(PT_FORM_CHILD_SELECTOR), 0u);
}

}  // namespace

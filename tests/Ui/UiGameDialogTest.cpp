// The Game frame's dialogs: the reconnect offers, the wait dialogs, the info
// and confirm dialogs and the screens' dialog.
#include "Ui/UiGameApi.h"

#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiGameKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

using UiGameDialogLines = std::vector<std::string>;
using UiGameDialogTest = UiGameKit;

// Handles no message itself and hands each one to the next procedure, so a frame made with it
// shows only what the procedures after it do.
uint32_t UiGameDialogPassOn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }

TEST_F(UiGameDialogTest, ReconnectOffersAnswered) {
  struct Case {
    int32_t dialog;
    uint32_t code;
    // Goes into reconnectStarts. With 0 the accepted offer cannot start, so the second row expects
    // "logout" and the connection error right after "reconnect"; with 1 the same answer stops at
    // "reconnect".
    int starts;
    UiGameDialogLines calls;
    std::vector<int32_t> children;
  };
  const Case cases[] = {
      {UI_GAME_RECONNECT, 6, 1, {"reconnect"}, {UI_GAME_PREGAME}},
      {UI_GAME_RECONNECT, 6, 0, {"reconnect", "logout"}, {UI_GAME_PREGAME, UI_GAME_CONNECTION_ERROR}},
      {UI_GAME_RECONNECT, 7, 1, {"deleteReconnect", "logout"}, {UI_GAME_PREGAME}},
  };
  for (const Case& c : cases) {
    MakeGame();
    const uint32_t instance[4] = {};
    UiTravelTo(game, 877, instance, 0, 0, nullptr);
    // Set before the travel result arrives, so that the result finds a matching record and the
    // offer is there for Notify to answer.
    reconnectMatches = 1;
    reconnectStarts = c.starts;
    TravelResult(5);
    // Drops the calls made by the travel itself, so the comparison below sees only what the answer
    // caused.
    TakeServerCalls();
    Notify(c.dialog, c.code);
    EXPECT_EQ(TakeServerCalls(), c.calls) << c.code << " " << c.starts;
    EXPECT_EQ(Children(), c.children) << c.code << " " << c.starts;
    DestroyGame();
    TakeServerCalls();
  }
}

TEST_F(UiGameDialogTest, WaitAndScreenDialogsAnswered) {
  struct Case {
    int32_t dialog;
    uint32_t code;
    UiGameDialogLines calls;
    // Whether the answer raises one GameEvtUiTravelDeclined. Both waits send "cancel" for code 7,
    // but only the travel wait also reports a decline.
    bool declined;
  };
  const Case cases[] = {
      {UI_GAME_ENTER_WAIT, 7, {"cancel"}, false},
      {UI_GAME_TRAVEL_WAIT, 7, {"cancel"}, true},
      {UI_GAME_DIALOG, 6, {"logout"}, false},
      {UI_GAME_DIALOG, 7, {}, false},
  };
  for (const Case& c : cases) {
    MakeGame();
    // This dialog is created by hand under its child id, while the two waits come up through the
    // Game frame's own handling of a notification or a travel.
    if (c.dialog == UI_GAME_DIALOG) FrCreate(game, 0, UI_GAME_DIALOG, UiGameDialogPassOn, 0, u"Dialog");
    if (c.dialog == UI_GAME_ENTER_WAIT) Notify(UI_GAME_PREGAME, 14, 0);
    if (c.dialog == UI_GAME_TRAVEL_WAIT) {
      const uint32_t instance[4] = {};
      UiTravelTo(game, 877, instance, 0, 0, nullptr);
    }
    TakeServerCalls();
    // Taken just before the answer and compared as a difference, so declines from earlier rows do
    // not count.
    const size_t declined = EventCount(GameEvtUiTravelDeclined::kNumber);
    Notify(c.dialog, c.code);
    EXPECT_EQ(TakeServerCalls(), c.calls) << c.dialog << " " << c.code;
    EXPECT_EQ(EventCount(GameEvtUiTravelDeclined::kNumber), declined + (c.declined ? 1 : 0)) << c.dialog;
    EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_PREGAME})) << c.dialog << " " << c.code;
    EXPECT_TRUE(FrIsEnabled(Child(UI_GAME_PREGAME))) << c.dialog;
    DestroyGame();
  }
}

TEST_F(UiGameDialogTest, DialogEvents) {
  MakeGame();
  // A record with null text must open nothing. It goes first, because once the real text has
  // opened the dialog this could no longer be seen.
  GameEvtPartyTextRec noText{nullptr};
  GameEvtSend<GameEvtPartyText>(&noText);
  EXPECT_EQ(Child(UI_GAME_INFO), 0u);
  GameEvtPartyTextRec text{u"Hello"};
  GameEvtSend<GameEvtPartyText>(&text);
  ASSERT_NE(Child(UI_GAME_INFO), 0u);
  EXPECT_EQ(FrTestStyle(Child(UI_GAME_INFO), 0x288000u), 0x288000u);
  EXPECT_EQ(TextSentToDraw(FrGetChild(Child(UI_GAME_INFO), 5), 79), u"Text 23");
  // The confirm dialog: 11 sends the pending request again, 9 declines.
  UiTravelRequest request;
  UiTravelRequestToMap(&request, 12);
  inMap = 1;
  UiRequestTravel(game, request, 1);
  // Discards the first sending of the request, so the line expected after answer 11 can only be
  // the repeat; its 12 is the map asked for above.
  TakeServerCalls();
  GameEvtPartyNoticeRec confirm{3, u"Travel?"};
  GameEvtSend<GameEvtPartyStatus>(&confirm);
  ASSERT_NE(Child(UI_GAME_CONFIRM), 0u);
  EXPECT_EQ(FrTestStyle(Child(UI_GAME_CONFIRM), 0x294000u), 0x294000u);
  EXPECT_EQ(TextSentToDraw(FrGetChild(Child(UI_GAME_CONFIRM), 4), 79), u"Text 26");
  EXPECT_EQ(TextSentToDraw(FrGetChild(Child(UI_GAME_CONFIRM), 6), 79), u"Text 25");
  Notify(UI_GAME_CONFIRM, 11);
  EXPECT_EQ(TakeServerCalls(), UiGameDialogLines{"184 12 -3 0 255 0"});
  const size_t declined = EventCount(GameEvtUiTravelDeclined::kNumber);
  GameEvtSend<GameEvtPartyStatus>(&confirm);
  Notify(UI_GAME_CONFIRM, 9);
  EXPECT_EQ(EventCount(GameEvtUiTravelDeclined::kNumber), declined + 1);
  FrBroadcastMsg(0x1000008D, 0, 0);
  // The calls were last taken after answer 11, so finding "disconnect" alone also shows that the
  // second notice and its decline sent nothing to the server.
  EXPECT_EQ(TakeServerCalls(), UiGameDialogLines{"disconnect"});
}

}  // namespace

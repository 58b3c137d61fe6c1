// The trade window through the real trade client: the player's clicks become
// requests one at a time, the server's answers end them, and the buttons,
// carts and main caption follow the state; the accept warning; closing.
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmTradeKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using TradeIds = std::vector<uint32_t>;
// Trade request ids the client sends.
// The sounds of a trade's end.
constexpr uint32_t kSoundClosed = 134907, kSoundCompleted = 134909;
constexpr uint32_t kReqCancel = 1, kReqAdd = 2, kReqSubmit = 3, kReqUnaccept = 4, kReqRemove = 5, kReqUnsubmit = 6,
                   kReqAccept = 7;

class GmTradeWindowTest : public GmTradeKit {
 protected:
  void Done() { Send(1, {{1, "0"}}); }
  void Refused() { Send(1, {{1, "1"}}); }
  void Locked() { Send(1, {{1, "3"}}); }
  void PartnerSubmits(uint32_t gold) { Send(3, {{1, std::to_string(gold)}}); }
  // Carrying `carried`, the window opened and all of it submitted; the gold edit.
  FrId SubmitAllGold(uint32_t carried) {
    CarriedGold(carried);
    Open(false);
    const FrId gold = Kid(GM_TRADE_GOLD_PLAYER);
    FrSendMsg(gold, GM_GOLD_EDIT_MSG_TO_MAXIMUM, 0, 0);
    Press(GM_TRADE_BTN_MODIFY);
    return gold;
  }
  void PartnerOffers(uint32_t item, uint32_t quantity) {
    Send(4, {{1, std::to_string(item)}, {2, std::to_string(quantity)}});
  }
  void PartnerChanges() { Send(8); }

  // One step of a script: what happens, then what the window shows.
  struct Step {
    const char* what;
    std::function<void()> act;
    TradeIds sent;
    std::string enabled;
    std::string caption;  // "" : not checked
    std::string cart;     // the player cart's messages
  };
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act();
      EXPECT_EQ(Requests(), s.sent);
      EXPECT_EQ(Enabled(), s.enabled);
      if (!s.caption.empty()) EXPECT_EQ(Caption(), s.caption);
      EXPECT_EQ(PlayerCart(), s.cart);
    }
  }
};

const std::string kRowan = "8{7:\"Rowan\"}";

TEST_F(GmTradeWindowTest, InvitationToCompletion) {
  Item(30, 0x80000, 4);  // counted: named with its quantity
  Item(90);
  Open(true);
  EXPECT_TRUE(Kid(GM_TRADE_TXT_PROMPT) && !Kid(GM_TRADE_CART_PLAYER)) << "the invitation's children only";
  EXPECT_EQ(FrSendMsg(window, GM_TRADE_MSG_IS_TRADING, 0, 0), 0u);
  CarriedGold(500);
  Run({
      {"invited", [] {}, {}, "View Decline", "", ""},
      {"view", [&] { Press(GM_TRADE_BTN_VIEW); }, {}, "Modify Cancel Gold", "", ""},
      {"place an item", [&] { Placed(30, 4); }, {kReqAdd}, "", "", "74:1"},
      {"the offer is done: the cart keeps it", [&] { Done(); }, {}, "Modify Cancel Gold", "1107{}", "71:30 74:0"},
      {"all the gold", [&] { FrSendMsg(Kid(GM_TRADE_GOLD_PLAYER), GM_GOLD_EDIT_MSG_TO_MAXIMUM, 0, 0); }, {},
       "Modify Cancel Gold", "", ""},
      {"submit", [&] { Press(GM_TRADE_BTN_MODIFY); }, {kReqSubmit}, "", "", "74:1"},
      {"submitted", [&] { Done(); }, {}, "Modify Cancel", "1102{}", "74:1"},
      {"the partner submits", [&] { PartnerOffers(90, 1), PartnerSubmits(100); }, {}, "Modify Cancel Accept", "",
       ""},
      {"accept: nothing special, no warning", [&] { Press(GM_TRADE_BTN_ACCEPT); }, {kReqAccept}, "", "", "74:1"},
      {"accepted", [&] { Done(); }, {}, "Modify Cancel", "1102{}", "74:1"},
  });
  EXPECT_FALSE(Kid(GM_TRADE_TXT_PROMPT) || Kid(GM_TRADE_BTN_VIEW) || Kid(GM_TRADE_BTN_DECLINE));
  EXPECT_EQ(Notified(), TradeIds{7}) << "trading began";
  EXPECT_EQ(PartnerCart(), "72:0 70:90,1");
  EXPECT_TRUE(Shown(GM_TRADE_TXT_PARTNER_OFFER) && Shown(GM_TRADE_CART_PARTNER) && !Shown(GM_TRADE_TXT_PARTNER_MODIFYING));
  EXPECT_EQ(FrSendMsg(window, GM_TRADE_MSG_IS_TRADING, 0, 0), 1u);
  Chat();
  sound.Start();
  Send(9);  // the server completes the trade
  EXPECT_FALSE(FrExists(window));
  EXPECT_TRUE(sound.Played(kSoundCompleted));
  EXPECT_FALSE(sound.Played(kSoundClosed));
  EXPECT_EQ(Notified(), TradeIds{6});
  EXPECT_EQ(Chat(), (std::vector<std::string>{
                        "10 1100{10:" + kRowan + ",11:" + GmTextSpy(ItCliGetItemName(90, 1, 0)) + "+9{}+" +
                            GmTextSpy(ItCliComposeMoneyText(100, false)) + "}",
                        "10 1101{10:" + kRowan + ",11:" + GmTextSpy(ItCliGetItemName(30, 1027, 4)) + "+9{}+" +
                            GmTextSpy(ItCliComposeMoneyText(500, false)) + "}",
                    }));
  EXPECT_FALSE(TrdCliIsPartnerName(u"Rowan")) << "the partner's name is forgotten";
}

TEST_F(GmTradeWindowTest, AnOfferedItemWithoutDetailsIsNamedAsThePlaceholder) {
  // The server may name an item the item client has not been told of: the
  // accept warning leaves it out, the completion line names it text 3.
  Item(90, 0x40000000);
  Open(false);
  PartnerOffers(777, 1);
  PartnerOffers(90, 1);
  TextArray text(128);
  EXPECT_EQ(GmTextSpy(GmTradeWarningText(&text)),
            "77619{10:" + GmTextSpy(ItCliGetItemName(90, 1, 0)) + "}+2{}+2{}+77620{}");
  Chat();
  Send(9);
  EXPECT_EQ(Chat(), std::vector<std::string>{"10 1100{10:" + kRowan + ",11:3{}+9{}+" +
                                             GmTextSpy(ItCliGetItemName(90, 1, 0)) + "}"});
}

TEST_F(GmTradeWindowTest, ThePartnerChangingAfterTheAcceptDropsItBack) {
  Open(false);
  EXPECT_TRUE(TrdCliIsPartnerName(u"Rowan"));
  Run({
      {"submit", [&] { Press(GM_TRADE_BTN_MODIFY), Done(); }, {kReqSubmit}, "Modify Cancel", "1102{}", "74:1 74:1"},
      {"partner submits", [&] { PartnerSubmits(5); }, {}, "Modify Cancel Accept", "", ""},
      {"accept", [&] { Press(GM_TRADE_BTN_ACCEPT), Done(); }, {kReqAccept}, "Modify Cancel", "1102{}", "74:1 74:1"},
      {"the partner changes: back to submitted, not acceptable", [&] { PartnerChanges(); }, {}, "Modify Cancel", "",
       ""},
  });
  EXPECT_TRUE(Shown(GM_TRADE_TXT_PARTNER_MODIFYING));
  EXPECT_FALSE(Shown(GM_TRADE_TXT_WARN_MODIFIED)) << "not until the partner submits again";
  PartnerSubmits(7);
  EXPECT_EQ(Enabled(), "Modify Cancel Accept") << "state 2 again: the accept is open";
  EXPECT_TRUE(Shown(GM_TRADE_TXT_WARN_MODIFIED));
  // The main button now withdraws the submitted offer (state 2), not the accept (3).
  Press(GM_TRADE_BTN_MODIFY);
  EXPECT_EQ(Requests(), TradeIds{kReqUnsubmit});
}

TEST_F(GmTradeWindowTest, AnAcceptConfirmedAfterThePartnersChangeCanBeTakenBack) {
  // The partner changes the offer (message 7) while the accept is on its
  // way; the server confirms the accept after it. The window and the trade
  // client both hold it, and the main button takes it back.
  Item(30);
  Open(false);
  Placed(30, 1);
  Done();
  Press(GM_TRADE_BTN_MODIFY);
  Done();
  PartnerSubmits(5);
  Requests();
  PlayerCart();
  Run({
      {"accept", [&] { Press(GM_TRADE_BTN_ACCEPT); }, {kReqAccept}, "", "", "74:1"},
      {"the partner changes meanwhile", [&] { Send(7); }, {}, "", "", ""},
      {"the accept is done", [&] { Done(); }, {}, "Modify Cancel", "1102{}", "74:1"},
      {"the main button takes the accept back", [&] { Press(GM_TRADE_BTN_MODIFY); }, {kReqUnaccept}, "", "", "74:1"},
      {"back to editing", [&] { Done(); }, {}, "Modify Cancel Gold", "1107{}", "74:0"},
      {"a removal goes out", [&] { TakenOut(30); }, {kReqRemove}, "", "", "74:1"},
  });
}

TEST_F(GmTradeWindowTest, LoweringTheGoldBelowTheSubmittedAmountWithdrawsTheOffer) {
  const FrId gold = SubmitAllGold(300);
  Done();
  EXPECT_EQ(Requests(), TradeIds{kReqSubmit});
  // Raising it does nothing until the next submit.
  FrNotifyParent(gold, GM_GOLD_EDIT_NOTIFY_VALUE, 400, 0);
  EXPECT_EQ(Requests(), TradeIds{});
  FrNotifyParent(gold, GM_GOLD_EDIT_NOTIFY_VALUE, 100, 0);
  EXPECT_EQ(Requests(), TradeIds{kReqUnsubmit});
  PlayerCart();
  Done();
  // Back in state 1 the lowered-gold entry needs no request of its own.
  EXPECT_EQ(Requests(), TradeIds{});
  EXPECT_EQ(Enabled(), "Modify Cancel Gold");
  EXPECT_EQ(Caption(), "1107{}");
  EXPECT_EQ(PlayerCart(), "74:0");
}

TEST_F(GmTradeWindowTest, GoldThatDropsWhileTheSubmitIsOnItsWayWithdrawsTheOffer) {
  // The edit follows the carried gold down while the submit of all of it is
  // in flight; once the server holds the 500, the offer is withdrawn so that
  // it never stays above what the player carries.
  const FrId gold = SubmitAllGold(500);
  EXPECT_EQ(Requests(), TradeIds{kReqSubmit});
  CarriedGold(400);
  uint32_t shown = 0;
  FrSendMsg(gold, GM_GOLD_EDIT_MSG_VALUE, 0, reinterpret_cast<uintptr_t>(&shown));
  EXPECT_EQ(shown, 400u);
  EXPECT_EQ(Requests(), TradeIds{}) << "nothing more while the submit is in flight";
  Done();
  EXPECT_EQ(Requests(), TradeIds{kReqUnsubmit});
  Done();
  EXPECT_EQ(Requests(), TradeIds{});
  EXPECT_EQ(Enabled(), "Modify Cancel Gold");
  EXPECT_EQ(Caption(), "1107{}");
  // Submitted again, the offer holds what the edit shows.
  Press(GM_TRADE_BTN_MODIFY);
  Done();
  EXPECT_EQ(Requests(), TradeIds{kReqSubmit});
  uint32_t offered = 0;
  TrdCliGetOwnOffer(&offered, nullptr, nullptr);
  EXPECT_EQ(offered, 400u);
  EXPECT_EQ(Caption(), "1102{}");
}

TEST_F(GmTradeWindowTest, TakingAnItemOutAfterTheSubmitWithdrawsThenRemoves) {
  Item(30);
  Open(false);
  Placed(30, 1);
  Done();
  Press(GM_TRADE_BTN_MODIFY);
  Done();
  EXPECT_EQ(Requests(), (TradeIds{kReqAdd, kReqSubmit}));
  PlayerCart();
  Run({
      {"taken out: the offer is withdrawn first", [&] { TakenOut(30); }, {kReqUnsubmit}, "", "", "74:1"},
      {"withdrawn: now the removal", [&] { Done(); }, {kReqRemove}, "", "", "74:1"},
      {"removed", [&] { Done(); }, {}, "Modify Cancel Gold", "1107{}", "74:0"},
  });
}

TEST_F(GmTradeWindowTest, LockedRemovalsAreIgnoredAndAQueuedOneRefillsTheCart) {
  Item(30);
  Item(31);
  Open(false);
  Placed(30, 1);
  Done();
  Placed(31, 2);
  Done();
  Press(GM_TRADE_BTN_MODIFY);
  Done();
  Requests();
  // 30 is taken out: the withdrawal goes out; the lock comes while it is in flight.
  TakenOut(30);
  EXPECT_EQ(Requests(), TradeIds{kReqUnsubmit});
  PlayerCart();
  Locked();
  EXPECT_EQ(PlayerCart(), "72:0 70:30,1 70:31,2 75:1") << "the cart shows what is locked";
  TakenOut(31);
  EXPECT_EQ(Requests(), TradeIds{}) << "locked: ignored";
  EXPECT_FALSE(FrIsEnabled(Kid(GM_TRADE_BTN_MODIFY)));
  Press(GM_TRADE_BTN_MODIFY);
  EXPECT_EQ(Requests(), TradeIds{});
}

TEST_F(GmTradeWindowTest, ARequestTheLockHeldEndsLocked) {
  // The lock comes while a removal, then while a withdrawal, is in flight;
  // their answers later leave the trade locked.
  Item(30);
  Item(31);
  struct Case {
    const char* what;
    bool submitted;
    TradeIds sent;
  } cases[] = {{"removal", false, {kReqRemove}}, {"withdrawal", true, {kReqUnsubmit}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrdCliReset();
    Open(false);
    Placed(30, 1);
    Done();
    Placed(31, 1);
    Done();
    if (c.submitted) Press(GM_TRADE_BTN_MODIFY), Done();
    Requests();
    TakenOut(30);
    TakenOut(31);
    EXPECT_EQ(Requests(), c.sent);
    Locked();
    PlayerCart();
    Done();
    EXPECT_EQ(Requests(), TradeIds{}) << "the queued removal was dropped";
    EXPECT_EQ(Enabled(), "Cancel");
    EXPECT_EQ(Caption(), "100298{}");
    EXPECT_EQ(PlayerCart(), "74:1");
    FrDestroy(window);
  }
}

TEST_F(GmTradeWindowTest, RefusedRequestsRestoreTheWindow) {
  Item(30);
  Open(false);
  // A refused offer takes the item back.
  Placed(30, 1);
  Refused();
  EXPECT_EQ(Requests(), TradeIds{kReqAdd});
  EXPECT_EQ(PlayerCart(), "74:1 73:30 74:0");
  EXPECT_EQ(Enabled(), "Modify Cancel Gold");
  // A placed item while the trade client is busy goes back at once.
  Placed(30, 1);
  Placed(30, 1);
  EXPECT_EQ(PlayerCart(), "74:1 73:30");
  Done();
  Requests();
  PlayerCart();
  // A refused removal is dropped from the queue; the window is usable again.
  TakenOut(30);
  Refused();
  EXPECT_EQ(Requests(), TradeIds{kReqRemove});
  EXPECT_EQ(Enabled(), "Modify Cancel Gold");
  // A refused submit leaves state 1.
  Press(GM_TRADE_BTN_MODIFY);
  Refused();
  EXPECT_EQ(Caption(), "1107{}");
}

TEST_F(GmTradeWindowTest, ARefusedCancelInTheInvitationReenablesItsButtons) {
  Open(true);
  Press(GM_TRADE_BTN_DECLINE);
  EXPECT_EQ(Requests(), TradeIds{kReqCancel});
  EXPECT_EQ(Enabled(), "");
  EXPECT_TRUE(FrExists(window));
  Refused();
  EXPECT_EQ(Enabled(), "View Decline");
  EXPECT_TRUE(FrExists(window));
}

TEST_F(GmTradeWindowTest, ClosingSendsACancelAndWaitsForIt) {
  Open(false);
  Chat();
  sound.Start();
  EXPECT_EQ(FrClose(window), 0);
  EXPECT_EQ(Requests(), TradeIds{kReqCancel});
  EXPECT_TRUE(FrExists(window));
  EXPECT_EQ(FrClose(window), 0) << "a second close while the cancel is in flight";
  EXPECT_EQ(Requests(), TradeIds{});
  EXPECT_FALSE(sound.Played(kSoundClosed)) << "not before the cancel is done";
  Done();
  EXPECT_FALSE(FrExists(window));
  EXPECT_TRUE(sound.Played(kSoundClosed));
  EXPECT_FALSE(sound.Played(kSoundCompleted));
  EXPECT_EQ(Notified(), TradeIds{6});
  EXPECT_EQ(Chat(), std::vector<std::string>{"10 1113{}"});
}

TEST_F(GmTradeWindowTest, ClosingWithoutAnOpenTradeClosesAtOnce) {
  // The server ended the trade before the window learned of it: the cancel
  // goes nowhere, so nothing would ever answer it.
  Open(false);
  TrdCliReset();
  Chat();
  sound.Start();
  FrClose(window);
  EXPECT_FALSE(FrExists(window));
  EXPECT_TRUE(sound.Played(kSoundClosed));
  EXPECT_EQ(Requests(), TradeIds{});
  EXPECT_EQ(Notified(), TradeIds{6});
  EXPECT_EQ(Chat(), std::vector<std::string>{"10 1113{}"});
}

TEST_F(GmTradeWindowTest, TheServersCloseNotifiesOnlyAfterTheInvitation) {
  sound.Start();
  for (bool invited : {true, false}) {
    SCOPED_TRACE(invited);
    Open(invited);
    Notified();
    Chat();
    sound.Forget();
    GameEvtSend<GameEvtTradeClosed>();
    EXPECT_FALSE(FrExists(window));
    EXPECT_TRUE(sound.Played(kSoundClosed));
    EXPECT_EQ(Notified(), invited ? TradeIds{} : TradeIds{6});
    EXPECT_EQ(Chat(), std::vector<std::string>{"10 1113{}"});
  }
}

TEST_F(GmTradeWindowTest, TheAcceptWarnsOfCustomizedAndSpecialItems) {
  Item(90);
  Item(91, 0x40000000);
  Item(92, 0x40000000);
  Item(93);
  ItCliItemSetCustomText(93, u"Mine");
  struct Case {
    const char* what;
    std::vector<uint32_t> offer;
    std::string text;  // "" : no warning
  };
  const auto name = [](uint32_t item) { return GmTextSpy(ItCliGetItemName(item, 1, 0)); };
  const std::vector<Case> cases = {
      {"plain", {90}, ""},
      {"list A", {90, 93}, "1110{10:" + name(93) + "}+2{}+2{}+77620{}"},
      {"list B", {91, 92}, "77619{10:" + name(91) + "+2{}+" + name(92) + "}+2{}+2{}+77620{}"},
      {"both", {93, 91}, "1110{10:" + name(93) + "}+2{}+2{}+77619{10:" + name(91) + "}+2{}+2{}+77620{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrdCliReset();
    Open(false);
    for (uint32_t item : c.offer) PartnerOffers(item, 1);
    TextArray text(128);
    const wchar* warning = GmTradeWarningText(&text);
    EXPECT_EQ(warning ? GmTextSpy(warning) : "", c.text);
    Press(GM_TRADE_BTN_MODIFY), Done(), PartnerSubmits(0);
    Requests();
    Press(GM_TRADE_BTN_ACCEPT);
    if (c.text.empty()) {
      EXPECT_EQ(Requests(), TradeIds{kReqAccept});
    } else {
      EXPECT_EQ(Requests(), TradeIds{}) << "the dialog asks first";
      ASSERT_TRUE(Kid(GM_TRADE_WARNING));
      // Button 26 only closes it; button 25 (notification 11) accepts.
      FrNotifyParent(Kid(GM_TRADE_WARNING), 9, 0, 0);
      EXPECT_EQ(Requests(), TradeIds{});
      FrNotifyParent(Kid(GM_TRADE_WARNING), 11, 0, 0);
      EXPECT_EQ(Requests(), TradeIds{kReqAccept});
    }
    Done();
    FrDestroy(window);
  }
}

TEST_F(GmTradeWindowTest, MessagesOfTheGameView) {
  Open(true);
  uint32_t out = 9;
  EXPECT_EQ(FrSendMsg(window, GM_TRADE_MSG_PARTNER, reinterpret_cast<uintptr_t>(&out), 0), kGmTradeKitPartner);
  EXPECT_EQ(out, kGmTradeKitPartner);
  FrSendMsg(window, GM_TRADE_MSG_IS_TRADING, reinterpret_cast<uintptr_t>(&out), 0);
  EXPECT_EQ(out, 0u);
  FrSendMsg(window, GM_TRADE_MSG_VIEW, 0, 0);
  EXPECT_TRUE(Kid(GM_TRADE_CART_PLAYER)) << "70 views the invitation";
  FrSendMsg(window, GM_TRADE_MSG_IS_TRADING, reinterpret_cast<uintptr_t>(&out), 0);
  EXPECT_EQ(out, 1u);
  FrSendMsg(window, GM_TRADE_MSG_VIEW, 0, 0);  // nothing left to view
  EXPECT_EQ(Notified(), TradeIds{7});
}

TEST_F(GmTradeWindowTest, ThePartnersStatusAndNotice) {
  Open(false);
  Chat();
  Send(2, {{1, "0"}, {2, "42"}});
  Send(6);
  EXPECT_EQ(Chat(), std::vector<std::string>{"10 1103{10:" + kRowan + "}"});
  EXPECT_TRUE(Shown(GM_TRADE_TXT_PARTNER_MODIFYING));
  EXPECT_FALSE(Shown(GM_TRADE_TXT_PARTNER_OFFER) || Shown(GM_TRADE_CART_PARTNER) || Shown(GM_TRADE_TXT_WARN_MODIFIED));
  // Both status lines draw as tip boxes.
  for (int32_t id : {GM_TRADE_TXT_PARTNER_MODIFYING, GM_TRADE_TXT_WARN_MODIFIED})
    EXPECT_TRUE(FrHasHandler(Kid(id), UiCtlTipProc)) << id;
  EXPECT_FALSE(FrHasHandler(Kid(GM_TRADE_TXT_PARTNER_OFFER), UiCtlTipProc));
}

TEST_F(GmTradeWindowTest, APartnerWithoutAUsableNameIsShownAsThePlaceholder) {
  for (uint32_t partner : {7u, 0x10000000u}) {
    SCOPED_TRACE(partner);
    TrdCliReset();
    Open(false, partner);
    ASSERT_TRUE(FrExists(window));
    Chat();
    Send(6);  // the partner's notice names the partner
    EXPECT_EQ(Chat(), std::vector<std::string>{"10 1103{10:3{}}"});
    FrDestroy(window);
  }
}

TEST_F(GmTradeWindowTest, LayoutsKeepButtonsWideAndTheRowsTall) {
  for (bool invited : {true, false}) {
    SCOPED_TRACE(invited);
    Open(invited);
    FrSetRect(window, Vec2{100, 100}, Vec2{420, 400});
    if (!invited) PartnerSubmits(10);
    Frame();
    const std::vector<int32_t> buttons = invited ? std::vector<int32_t>{GM_TRADE_BTN_VIEW, GM_TRADE_BTN_DECLINE}
                                                 : std::vector<int32_t>{GM_TRADE_BTN_MODIFY, GM_TRADE_BTN_CANCEL,
                                                                        GM_TRADE_BTN_ACCEPT};
    for (int32_t id : buttons) {
      Vec2 size{};
      FrGetGeometry(Kid(id), nullptr, &size, nullptr, nullptr);
      EXPECT_GE(size.x, 100.0f) << id;
    }
    if (!invited) {
      Vec2 gold{};
      FrGetGeometry(Kid(GM_TRADE_GOLD_PARTNER), nullptr, &gold, nullptr, nullptr);
      EXPECT_FLOAT_EQ(gold.y, 14.0f);
      Vec2 text{};
      FrGetGeometry(Kid(GM_TRADE_TXT_PARTNER_OFFER), nullptr, &text, nullptr, nullptr);
      EXPECT_GE(text.y, 14.0f);
    }
    const Vec2 preferred = FrGetPreferredSize(window, Vec2{420, 0});
    EXPECT_GT(preferred.y, 0.0f);
    FrDestroy(window);
    TrdCliReset();
  }
}

}  // namespace

// The merchant's sell and buy pages opened by the server half's notices,
// with the player's items and gold from the server half: prices, quantity
// bounds, the sale's confirmation, the requests the server half receives,
// one request at a time, refusals and the sounds of a done trade.
#include "Client/Character/ChCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVnMerchantBag = 100, kVnMerchantEquipped = 200;

class VnMerchantTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    PrSetBool(VnBagPrefId(0), 1);
    Bag(0, kVnMerchantBag);
    sound.Start();
  }
  void TearDown() override {
    prefs_.reset();
    GmVendorKit::TearDown();
  }
  // An item: its value (the data record's value word), quantity, data flags and mark.
  void Item(uint32_t id, uint32_t value, uint32_t quantity, uint32_t flags = 0, uint32_t mark = 0) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, "0"}, {4, std::to_string(mark)}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, std::to_string(flags)}, {9, std::to_string(value)}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
  }
  void Carry(uint32_t item, uint32_t slot) {
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)}, {3, std::to_string(kVnMerchantBag)},
               {4, std::to_string(slot)}});
  }
  void Refuse(uint32_t kind, uint32_t code) { Send(199, {{1, std::to_string(kind)}, {2, std::to_string(code)}}); }
  void Done(uint32_t kind) { Send(205, {{1, std::to_string(kind)}}); }

  // The sell page, the pane's row of `item` clicked.
  FrId SellPage() {
    Begin(11);
    Notice196(VN_PAGE_SELL, 0);
    return Page(VN_PAGE_SELL);
  }
  static void Choose(FrId page, uint32_t item) {
    const FrId pane = FrGetChild(page, VN_SELL_CHILD_INVENTORY);
    uint32_t row = 0;
    FrSendMsg(pane, VN_INV_MSG_ROW, item, reinterpret_cast<uintptr_t>(&row));
    ASSERT_TRUE(row) << item;
    FrNotifyParent(row, VN_ITEM_NOTIFY_CLICK, 0, 0);
  }
  // The buy page with these offers (132 collects them before the notice) at `factor`.
  FrId BuyPage(const std::vector<uint32_t>& offers, float factor) {
    Begin(11);
    Send(132, {{2, LoopbackHexWords(offers)}});
    Notice203Factor(VN_PAGE_BUY, factor);
    return Page(VN_PAGE_BUY);
  }
  static FrId Offers(FrId page) { return CtlViewGetContent(FrGetChild(page, VN_BUY_CHILD_LIST)); }
  // The player picks an offer in the list.
  static void Pick(FrId page, uint32_t item) {
    ASSERT_TRUE(CtlFrameListGetItem(Offers(page), int32_t(item))) << item;
    FrSendMsg(Offers(page), 88, item, 0);
  }
  // The detail box's quantity edit: its largest value (asked by setting more), then back to 1.
  static uint32_t Largest(FrId page) {
    const FrId edit = FrGetChild(FrGetChild(page, VN_BUY_CHILD_DETAIL), VN_BUY_ROW_CHILD_QUANTITY);
    FrSendMsg(edit, VN_QUANTITY_MSG_SET, 100000, 0);
    const uint32_t largest = FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0);
    FrSendMsg(edit, VN_QUANTITY_MSG_SET, 1, 0);
    return largest;
  }
  static bool Enabled(FrId page, int32_t button) { return FrIsEnabled(FrGetChild(page, button)) != 0; }
  // A message dialog's text (a message box holds its dialog as child 0).
  static std::string DialogText(FrId dialog) {
    Array<wchar> text;
    CtlTextMlGetSourceText(CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW)), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// {item (value, quantity, flags, mark, custom text, worn), quantity chosen} ->
// {the sale button, a confirmation, the trade the server half gets}.
TEST_F(VnMerchantTest, ASaleSendsTheChosenQuantityAfterAConfirmationWhereNeeded) {
  struct Case {
    const char* name;
    uint32_t value, quantity, flags, mark;
    const char* custom;
    bool worn;        // in the equipped-items bag: its slot kind is the slot, not 9
    uint32_t chosen;  // 0: the whole stack, as offered
    bool enabled, confirm;
    std::vector<std::string> trades;  // "%": the item's id
  };
  const Case cases[] = {
      {"3 of a stack of 10", 5, 10, 0, 0, nullptr, false, 3, true, false, {"83 11: 0 gold, %x3 | 15 gold,"}},
      {"the whole stack: the plain trade", 5, 10, 0, 0, nullptr, false, 0, true, false,
       {"80 11: 0 gold, % | 50 gold,"}},
      {"worth nothing", 0, 1, 0, 0, nullptr, false, 0, false, false, {}},
      {"data flag 0x10", 7, 1, 0x10, 0, nullptr, false, 0, true, true, {"80 11: 0 gold, % | 7 gold,"}},
      {"data flag 0x20000", 7, 1, 0x20000, 0, nullptr, false, 0, true, true, {"80 11: 0 gold, % | 7 gold,"}},
      {"marked", 7, 1, 0, 1, nullptr, false, 0, true, true, {"80 11: 0 gold, % | 7 gold,"}},
      {"its own text", 7, 1, 0, 0, "Mine", false, 0, true, true, {"80 11: 0 gold, % | 7 gold,"}},
      {"worn in slot 3", 7, 1, 0, 0, nullptr, true, 0, true, true, {"80 11: 0 gold, % | 7 gold,"}},
  };
  EquippedBag(kVnMerchantEquipped);
  uint32_t item = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    Item(item, c.value, c.quantity, c.flags, c.mark);
    if (c.custom) Send(317, {{1, std::to_string(item)}, {2, std::string("\"") + c.custom + "\""}});
    if (c.worn)
      Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)},
                 {3, std::to_string(kVnMerchantEquipped)}, {4, "3"}});
    else
      Carry(item, item - 40);
    const FrId page = SellPage();
    ASSERT_TRUE(page);
    // The page's own pane lists no worn item: the page gets it as the pane's selection.
    if (c.worn)
      FrNotifyParent(FrGetChild(page, VN_SELL_CHILD_INVENTORY), VN_INV_NOTIFY_SELECTED, reinterpret_cast<uintptr_t>(&item),
                     0);
    else
      Choose(page, item);
    const FrId detail = FrGetChild(page, VN_SELL_CHILD_DETAIL);
    EXPECT_TRUE(FrIsVisible(detail));
    EXPECT_EQ(Enabled(page, VN_SELL_CHILD_SELL), c.enabled);
    const FrId edit = FrGetChild(detail, VN_SELL_ROW_CHILD_QUANTITY);
    EXPECT_EQ(FrIsVisible(edit) != 0, c.quantity > 1) << "the edit for a stack";
    EXPECT_EQ(FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0), c.quantity) << "the whole stack offered";
    if (c.chosen) FrSendMsg(edit, VN_QUANTITY_MSG_SET, c.chosen, 0);
    Trades();
    Press(page, VN_SELL_CHILD_SELL);
    const FrId dialog = FrGetChild(page, VN_SELL_CHILD_CONFIRM);
    EXPECT_EQ(dialog != 0, c.confirm);
    if (dialog) {
      EXPECT_EQ(DialogText(dialog), "36303{10:" + GmTextSpy(ItCliGetItemName(item, 255, 0)) + "}");
      EXPECT_TRUE(Trades().empty()) << "nothing before the answer";
      FrNotifyParent(dialog, 11, 0, 0);
      EXPECT_FALSE(FrGetChild(page, VN_SELL_CHILD_CONFIRM));
    }
    std::vector<std::string> want;
    for (std::string t : c.trades) want.push_back(t.replace(t.find('%'), 1, std::to_string(item)));
    EXPECT_EQ(Trades(), want);
  }
}

TEST_F(VnMerchantTest, OneSaleAtATimeUntilTheAnswerForItsKind) {
  Item(41, 5, 1);
  Carry(41, 0);
  Item(42, 6, 1, 0, 1);  // marked: asks first
  Carry(42, 1);
  const FrId page = SellPage();
  Choose(page, 41);
  Press(page, VN_SELL_CHILD_SELL);
  Press(page, VN_SELL_CHILD_SELL);
  EXPECT_EQ(Trades().size(), 1u) << "the second press while the first is out";
  EXPECT_FALSE(Enabled(page, VN_SELL_CHILD_SELL));
  // Answers of another kind change nothing.
  Refuse(VN_PAGE_BUY, 3);
  Done(VN_PAGE_BUY);
  EXPECT_FALSE(FrGetChild(page, VN_SELL_CHILD_BOX));
  EXPECT_FALSE(Enabled(page, VN_SELL_CHILD_SELL));
  // A refusal shows its text in a box and frees the button; a second replaces the box.
  Refuse(VN_PAGE_SELL, 3);
  const FrId box = FrGetChild(page, VN_SELL_CHILD_BOX);
  EXPECT_TRUE(box);
  EXPECT_EQ(DialogText(FrGetChild(box, 0)), GmTextSpy(TextFromId(VnErrorTextId(VN_PAGE_SELL, 3))));
  EXPECT_TRUE(Enabled(page, VN_SELL_CHILD_SELL));
  Refuse(VN_PAGE_SELL, 3);
  EXPECT_EQ(FrGetChild(page, VN_SELL_CHILD_BOX), box) << "nothing pending: ignored";
  Press(page, VN_SELL_CHILD_SELL);
  Refuse(VN_PAGE_SELL, 12);
  EXPECT_TRUE(FrGetChild(page, VN_SELL_CHILD_BOX));
  EXPECT_EQ(DialogText(FrGetChild(FrGetChild(page, VN_SELL_CHILD_BOX), 0)),
            GmTextSpy(TextFromId(VnErrorTextId(VN_PAGE_SELL, 12))));
  EXPECT_FALSE(FrExists(box)) << "the earlier box replaced";
  // Done: the sale's sound, once.
  Press(page, VN_SELL_CHILD_SELL);
  EXPECT_FALSE(sound.Played(VN_SOUND_SALE));
  Done(VN_PAGE_SELL);
  EXPECT_TRUE(sound.Played(VN_SOUND_SALE));
  EXPECT_EQ(Trades().size(), 2u);

  // A new selection closes the confirmation without selling.
  Choose(page, 42);
  Press(page, VN_SELL_CHILD_SELL);
  ASSERT_TRUE(FrGetChild(page, VN_SELL_CHILD_CONFIRM));
  Choose(page, 41);
  EXPECT_FALSE(FrGetChild(page, VN_SELL_CHILD_CONFIRM));
  EXPECT_TRUE(Trades().empty());

  // The sender refusing (the own character cannot act, or there is none) leaves the page idle.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_SELL_CHILD_SELL);
  GmOwnCharacterForget();
  Press(page, VN_SELL_CHILD_SELL);
  EXPECT_TRUE(Trades().empty());
  EXPECT_TRUE(Enabled(page, VN_SELL_CHILD_SELL));
}

// {offer (value, stackable), factor, carried gold} -> {largest quantity,
// the buy button}: twice the value times the factor a piece, at most what
// the gold pays for, at least 1, capped at 10 (250 for a stackable offer).
TEST_F(VnMerchantTest, TheOffersQuantityIsBoundedByGoldAndKind) {
  struct Case {
    const char* name;
    uint32_t value, flags;
    float factor;
    uint32_t gold, largest;
    bool enabled;
  };
  const Case cases[] = {
      {"95 gold at 10 a piece", 5, 0, 1.0f, 95, 9, true},
      {"5 gold at 10 a piece", 5, 0, 1.0f, 5, 1, false},
      {"a factor of 1.5: 12 a piece", 4, 0, 1.5f, 24, 2, true},
      {"plenty of gold, one of a kind: 10", 1, 0, 1.0f, 100000, 10, true},
      {"plenty of gold, stackable: 250", 1, 0x80000, 1.0f, 100000, 250, true},
      {"free: the caps alone", 0, 0x80000, 1.0f, 0, 250, true},
  };
  uint32_t item = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    Item(item, c.value, 1, c.flags);
    CarriedGold(c.gold);
    const FrId page = BuyPage({item}, c.factor);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrIsVisible(FrGetChild(page, VN_BUY_CHILD_DETAIL))) << "the first offer is picked at once";
    Pick(page, item);
    EXPECT_TRUE(FrIsVisible(FrGetChild(page, VN_BUY_CHILD_DETAIL)));
    EXPECT_EQ(Largest(page), c.largest);
    EXPECT_EQ(Enabled(page, VN_BUY_CHILD_BUY), c.enabled);
  }
}

// The server may open the buy page before the player's inventory has come:
// no gold is known yet, so nothing can be paid for.
TEST_F(VnMerchantTest, ABuyPageBeforeTheInventoryCountsNoGold) {
  ItCliReset();
  Item(61, 5, 1);
  const FrId page = BuyPage({61}, 1.0f);
  ASSERT_TRUE(page);
  Pick(page, 61);
  EXPECT_EQ(Largest(page), 1u) << "the quantity edit's floor";
  EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BUY));
}

TEST_F(VnMerchantTest, APurchaseFollowsTheGoldAndGoesOutOnce) {
  Item(61, 5, 1);
  Item(62, 3, 1, 0x80000);
  CarriedGold(5);
  const FrId page = BuyPage({61, 62, 999}, 1.0f);
  ASSERT_TRUE(page);
  EXPECT_TRUE(CtlFrameListGetItem(Offers(page), 62));
  EXPECT_FALSE(CtlFrameListGetItem(Offers(page), 999)) << "an offer the client does not hold";
  Pick(page, 61);
  EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BUY));
  // The gold changes while the offer is picked: maximum, price and button follow.
  CarriedGold(95);
  EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BUY));
  EXPECT_EQ(Largest(page), 9u);
  // Two pieces: the price of two given, the item received with its quantity.
  const FrId edit = FrGetChild(FrGetChild(page, VN_BUY_CHILD_DETAIL), VN_BUY_ROW_CHILD_QUANTITY);
  FrSendMsg(edit, VN_QUANTITY_MSG_SET, 2, 0);
  Trades();
  Press(page, VN_BUY_CHILD_BUY);
  Press(page, VN_BUY_CHILD_BUY);
  EXPECT_EQ(Trades(), (std::vector<std::string>{"83 1: 20 gold, | 0 gold, 61x2"}));
  EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BUY));
  Done(VN_PAGE_SELL);
  EXPECT_FALSE(sound.Played(VN_SOUND_PURCHASE)) << "another kind's answer";
  Done(VN_PAGE_BUY);
  EXPECT_TRUE(sound.Played(VN_SOUND_PURCHASE));
  EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BUY)) << "the offer stays picked";
  Refuse(VN_PAGE_BUY, 3);
  EXPECT_FALSE(FrGetChild(page, VN_BUY_CHILD_BOX)) << "nothing pending";
  Press(page, VN_BUY_CHILD_BUY);
  Refuse(VN_PAGE_BUY, 3);
  EXPECT_TRUE(FrGetChild(page, VN_BUY_CHILD_BOX));
  EXPECT_EQ(Trades().size(), 1u);
  // A double click on an offer (its first click picks it) buys it.
  Pick(page, 62);
  FrNotifyParent(CtlFrameListGetItem(Offers(page), 62), 8, 0, 0);
  EXPECT_EQ(Trades(), (std::vector<std::string>{"80 1: 6 gold, | 0 gold, 62"}));
}

// A factor that is no number prices nothing: every offer unaffordable, one log line.
TEST_F(VnMerchantTest, AFactorOutOfRangeLeavesEveryOfferUnaffordable) {
  Item(61, 5, 1);
  Item(62, 3, 1);
  CarriedGold(100000);
  const FrId page = BuyPage({61, 62}, std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(page);
  Pick(page, 61);
  EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BUY));
  Press(page, VN_BUY_CHILD_BUY);
  Pick(page, 62);
  EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BUY));
  Press(page, VN_BUY_CHILD_BUY);
  EXPECT_TRUE(Trades().empty());
  EXPECT_EQ(log.Count("price factor"), 1u) << "one line for both offers";
  CarriedGold(90000);
  EXPECT_EQ(log.Count("price factor"), 1u) << "not again";
}

}  // namespace

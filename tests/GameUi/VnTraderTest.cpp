// The trader's sell and buy pages opened by the server half's notices
// (206 with the category and the batch size), with the player's items and
// gold from the server half: the batches a row shows, the price inquiries,
// the quote, trade and cancel requests the server half receives in each
// state, refusals, and the filters by category and profession.
#include "Client/Character/ChCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Id of bag 0. The test with several bags numbers the others 101 to 104 from it, the same numbers
// as some of its item ids; that does no harm there, because messages carry bag and item in
// separate fields.
constexpr uint32_t kVnTraderBag = 100;
constexpr uint32_t kVnTraderStackable = 0x80000;
constexpr uint32_t kVnTraderRed = 0xFFFC423B, kVnTraderPlain = 0xFFFFEAB8;
constexpr const wchar* kVnTraderName = u"\u0108\u0107Goods\u0001";

// A modifier word: its id in bits 20-29, a wide value in the low 18 bits, a
// narrow one in bits 8-17.
constexpr uint32_t Mod590(uint32_t value) { return (590u << 20) | value; }
// The value must stay below 1024 to fit bits 8-17. Mod603(2) gives 603 << 20 with 0x200 in the low
// part.
constexpr uint32_t Mod603(uint32_t value) { return (603u << 20) | (value << 8); }

// Drives the trader pages from the server's side. Most helpers send one server message, so the
// client's own receive code builds the items, bags and pages, and Out() reads back what the pages
// asked for in return. A test makes items first, carries them into a bag for selling, then opens a
// page, since the page asks for prices as it opens.
class VnTraderTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    // The scope object is made before the first preference is written and dropped again in
    // TearDown, so each bag preference a test sets falls within its life. Bag 0 gets its
    // preference and its id here; a test that needs further bags must set both for each of them.
    prefs_ = std::make_unique<PrDefaultsScope>();
    PrSetBool(VnBagPrefId(0), 1);
    Bag(0, kVnTraderBag);
    sound.Start();
  }
  void TearDown() override {
    // Released by hand, because as a member it would otherwise last until the fixture is
    // destroyed, which is after the kit's own TearDown.
    prefs_.reset();
    GmVendorKit::TearDown();
  }

  // An item of `type` with its quantity, data flags and modifiers.
  void Item(uint32_t id, uint32_t type, uint32_t quantity, uint32_t flags = kVnTraderStackable,
            const std::vector<uint32_t>& mods = {}) {
    // An item takes two messages: 354 brings the id, type and data flags, 356 the quantity and a
    // name built from the id. Being known to the client does not put it in a bag; Carry does that.
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)}, {4, "0"}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, std::to_string(flags)}, {9, "1"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
    // Modifiers are set straight on the client's item instead of by message, with the quantity
    // given again. An empty list skips the call. A failed ASSERT here leaves this helper, while
    // the calling test runs on.
    if (!mods.empty()) ASSERT_TRUE(ItCliItemSetDetails(id, 0, quantity, kVnTraderName, uint32_t(mods.size()), mods.data()));
  }
  void Carry(uint32_t item, uint32_t slot) {
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)}, {3, std::to_string(kVnTraderBag)},
               {4, std::to_string(slot)}});
  }
  // Materials (type 10, dyed: modifier 590 of 20) carried in slot `slot`.
  void Material(uint32_t id, uint32_t quantity, uint32_t slot) {
    // With modifier 590 at 20 the item passes the sell filter of category 10, SellPage's default.
    // The filter test below shows that 0, 1 and 14 would be refused.
    Item(id, 10, quantity, kVnTraderStackable, {Mod590(20)});
    Carry(id, slot);
  }
  void Quantity(uint32_t item, uint32_t quantity) {
    // The quantity is the new total, not a difference: Quantity(41, 9) leaves nine pieces whatever
    // there was before.
    Send(316, {{1, std::to_string(item)}, {2, std::to_string(quantity)}});
  }
  void Gone(uint32_t item) { Send(353, {{1, "0"}, {2, std::to_string(item)}}); }
  void Quote(uint32_t item, uint32_t price) { Send(248, {{1, std::to_string(item)}, {2, std::to_string(price)}}); }
  // A price list is three messages in this order: the item ids, the prices, and the closing one
  // that names the page kind. Prices belong to ids by position, so both vectors need the same
  // length.
  void Prices(uint32_t kind, const std::vector<uint32_t>& items, const std::vector<uint32_t>& prices) {
    Send(132, {{2, LoopbackHexWords(items)}});
    Send(250, {{2, LoopbackHexWords(prices)}});
    Send(134, {{1, std::to_string(kind)}});
  }
  void Refuse(uint32_t kind, uint32_t code) { Send(199, {{1, std::to_string(kind)}, {2, std::to_string(code)}}); }
  void Done(uint32_t kind) { Send(205, {{1, std::to_string(kind)}}); }

  // Opens a page as the server does, with Begin and then notice 206. A result of 0 means no page
  // of that kind, which is why several tests assert it before going on.
  FrId Open(uint32_t kind, uint32_t category, uint32_t batch) {
    Begin(11);
    Send(206, {{1, std::to_string(kind)}, {2, std::to_string(category)}, {3, std::to_string(batch)}, {4, "0"}});
    return Page(kind);
  }
  // Mind the argument order, which differs between the two: SellPage(10) means batches of 10 in
  // category 10, while BuyPage(10) means category 10 in batches of 1.
  FrId SellPage(uint32_t batch, uint32_t category = 10) { return Open(VN_PAGE_TRADE_SELL, category, batch); }
  FrId BuyPage(uint32_t category, uint32_t batch = 1) { return Open(VN_PAGE_TRADE_BUY, category, batch); }

  static FrId PaneRow(FrId page, uint32_t item) {
    // Starts at 0, so an item without a row in the inventory pane reads as no row if the message
    // writes nothing.
    uint32_t row = 0;
    FrSendMsg(FrGetChild(page, VN_TSELL_CHILD_INVENTORY), VN_INV_MSG_ROW, item, reinterpret_cast<uintptr_t>(&row));
    return FrId(row);
  }
  static void Choose(FrId page, uint32_t item) {
    const FrId row = PaneRow(page, item);
    ASSERT_TRUE(row) << item;
    // Sends the notice a clicked row gives its parent, so choosing needs neither a pointer
    // position nor a drawn frame.
    FrNotifyParent(row, VN_ITEM_NOTIFY_CLICK, 0, 0);
  }
  static FrId Offers(FrId page) { return CtlViewGetContent(FrGetChild(page, VN_TBUY_CHILD_LIST)); }
  static void Pick(FrId page, uint32_t item) {
    // Rows in the offer list are keyed by item id, so the id serves both for the lookup and for
    // the selection message 88. The lookup comes first so that a missing offer fails here and not
    // at some later button check.
    ASSERT_TRUE(CtlFrameListGetItem(Offers(page), int32_t(item))) << item;
    FrSendMsg(Offers(page), 88, item, 0);
  }
  static bool Enabled(FrId page, int32_t id) { return FrIsEnabled(FrGetChild(page, id)) != 0; }
  static bool Visible(FrId page, int32_t id) { return FrIsVisible(FrGetChild(page, id)) != 0; }
  static std::string Source(FrId text) {
    Array<wchar> out;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&out));
    // A text control with nothing set may give an empty array or just a terminator; both come back
    // as an empty string without being handed to GmTextSpy.
    return out.Count() && out[0] ? GmTextSpy(out.Data()) : "";
  }
  static uint32_t Colour(FrId text) {
    uint32_t colour = 0;
    FrSendMsg(text, 71, 0, reinterpret_cast<uintptr_t>(&colour));
    return colour;
  }
  // A row's price: "-" while none shows, else the gold display's number
  // (its child 2, text 4 with the amount below 1,000).
  static std::string Price(FrId row) {
    const FrId gold = FrGetChild(row, VN_TRADE_ROW_CHILD_GOLD);
    if (!FrIsVisible(gold)) return "-";
    return Source(FrGetChild(gold, 2));
  }
  // The expected counterpart of Price(): text 4 with the amount, put through the same GmTextSpy.
  // It matches the gold display for amounts below 1,000, so keep test prices under that.
  static std::string Amount(uint32_t gold) { return GmTextSpy(TextFormatId(4, 1, gold, 0)); }

  // The requests the server half got since the last call, decoded:
  // "quote <kind> <inquiry>: <ids given> | <ids received>", "trade <kind>:
  // <gold given> <ids given> | <gold received> <ids received>", "cancel <kind>".
  std::vector<std::string> Out() {
    std::vector<std::string> out;
    // Reading the requests also uses them up. A bare Out() in a test therefore throws away what
    // was sent so far, such as the price inquiries of a page that just opened.
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      std::vector<uint32_t> w(rec.size() / 4);
      // The record is copied into words because the byte buffer need not be aligned for them. The
      // first word is the message number, so a record shorter than four bytes is passed over.
      std::memcpy(w.data(), rec.data(), w.size() * 4);
      if (w.empty()) continue;
      // Reads a counted list: the count at w[at], then the ids right after it, each written with a
      // leading space. An empty list adds nothing, hence expected texts such as "quote 13 0: 41
      // |".
      auto ids = [&](size_t at) {
        std::string s;
        for (uint32_t i = 0; i < w[at]; ++i) s += " " + std::to_string(w[at + 1 + i]);
        return s;
      };
      if (w[0] == 81) {
        out.push_back("cancel " + std::to_string(w[1]));
      } else if (w[0] == 82) {
        out.push_back("quote " + std::to_string(w[1]) + " " + std::to_string(w[2]) + ":" + ids(4) + " |" + ids(22));
      } else if (w[0] == 80) {
        // The words for "trade 13: 0 41 | 60" are 80, 13, gold given 0, count 1 and id 41; then,
        // at the fixed places 20 and 21, gold received 60 and count 0. The second half does not
        // move when the first list is shorter.
        out.push_back("trade " + std::to_string(w[1]) + ": " + std::to_string(w[2]) + ids(3) + " | " +
                      std::to_string(w[20]) + ids(21));
      }
    }
    return out;
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// {batch size, quantity} -> {the row's batch line, its colour, the quote
// button once the item is chosen}.
TEST_F(VnTraderTest, SellRowsCountWholeBatches) {
  // The line shows quantity divided by batch size, rounded down: 25 in batches of 10 gives 2 and
  // the odd 5 are not counted, 7 gives 0 in red. A lone piece in batches of 1 has no line at all,
  // while three such pieces show 3.
  struct Case {
    const char* name;
    uint32_t batch, quantity;
    int32_t batches;  // -1: no line
    bool red, quotable;
  };
  const Case cases[] = {
      {"25 in batches of 10", 10, 25, 2, false, true},
      {"7 in batches of 10: none, in red", 10, 7, 0, true, false},
      {"one of one", 1, 1, -1, false, true},
      {"three single pieces", 1, 3, 3, false, true},
      {"batch size 0 counts as 1", 0, 1, -1, false, true},
  };
  uint32_t item = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    // Ids 41 to 45 in slots 1 to 5: a fresh item for each case, so no price or selection can carry
    // over from the case before.
    Material(item, c.quantity, item - 40);
    // The log keeps the lines of earlier cases, so the check below compares the growth and not the
    // total.
    const size_t logged = log.Count("batch size 0");
    const FrId page = SellPage(c.batch);
    ASSERT_TRUE(page);
    EXPECT_EQ(log.Count("batch size 0") - logged, c.batch ? 0u : 1u);
    const FrId row = PaneRow(page, item);
    ASSERT_TRUE(row);
    const FrId line = FrGetChild(row, VN_TRADE_ROW_CHILD_QUANTITY);
    EXPECT_EQ(FrIsVisible(line) != 0, c.batches >= 0);
    if (c.batches >= 0) {
      EXPECT_EQ(Source(line), GmTextSpy(TextFormatId(1044, 1, uint32_t(c.batches), 0)));
      EXPECT_EQ(Colour(line), c.red ? kVnTraderRed : kVnTraderPlain);
    }
    EXPECT_EQ(Price(row), "-") << "no price before the server names one";
    EXPECT_TRUE(FrIsVisible(FrGetChild(row, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN)));
    Choose(page, item);
    EXPECT_EQ(Enabled(page, VN_TSELL_CHILD_QUOTE), c.quotable);
    // Selling the pieces away below one batch disables it again.
    Quantity(item, c.batch > 1 ? c.batch - 1 : 0);
    // One below the batch size is the largest quantity that must disable the button: 9 for batches
    // of 10, and 0 where the batch is 1 or counts as 1.
    EXPECT_FALSE(Enabled(page, VN_TSELL_CHILD_QUOTE)) << "less than a batch left";
    Gone(item);
  }
}

TEST_F(VnTraderTest, PricesAreAskedSixteenAtATimeFromTheEndOfTheList) {
  // Bags 0-3 with ten items each, bag 4 empty; all shown.
  for (uint32_t bag = 1; bag < 5; ++bag) {
    PrSetBool(VnBagPrefId(bag), 1);
    Bag(bag, kVnTraderBag + bag);
  }
  for (uint32_t i = 0; i < 40; ++i) {
    Item(100 + i, 10, 5, kVnTraderStackable, {Mod590(20)});
    // Ten items to a bag: i = 25 is item 125, in bag 102 at slot 5.
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(100 + i)},
               {3, std::to_string(kVnTraderBag + i / 10)}, {4, std::to_string(i % 10)}});
  }
  // Items 200 and 201 are known to the client but carried in no bag yet, so the inquiries sent on
  // opening must leave both out.
  Item(200, 10, 5, kVnTraderStackable, {Mod590(20)});
  Item(201, 10, 5, kVnTraderStackable, {Mod590(0)});  // not taken by this trader
  Out();
  const FrId page = SellPage(1);
  ASSERT_TRUE(page);
  auto span = [](uint32_t first, uint32_t last) {
    std::string s;
    for (uint32_t i = first; i <= last; ++i) s += " " + std::to_string(100 + i);
    return s;
  };
  const std::vector<std::string> asked = Out();
  // Forty items make batches of 16, 16 and 8. The batches are cut from the end of the list, so the
  // short one with 100 to 107 goes last, yet ids rise within each batch. The 1 after the kind
  // marks a price inquiry; a quote the player asks for carries 0.
  EXPECT_EQ(asked, (std::vector<std::string>{"quote 13 1:" + span(24, 39) + " |", "quote 13 1:" + span(8, 23) + " |",
                                             "quote 13 1:" + span(0, 7) + " |"}));
  // An item arriving later is asked about at once; one the trader does not take, never.
  Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "200"}, {3, std::to_string(kVnTraderBag + 4)}, {4, "0"}});
  Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "201"}, {3, std::to_string(kVnTraderBag + 4)}, {4, "1"}});
  EXPECT_EQ(Out(), (std::vector<std::string>{"quote 13 1: 200 |"}));
  // Prices reach the rows that exist; other kinds' lists and unknown items change nothing.
  Prices(VN_PAGE_TRADE_SELL, {100, 999, 200}, {70, 80, 90});
  Prices(VN_PAGE_TRADE_BUY, {101}, {5});
  EXPECT_EQ(Price(PaneRow(page, 100)), Amount(70));
  // Item 200 gets 90, its own place in the list: the unknown 999 before it is passed over together
  // with its price of 80.
  EXPECT_EQ(Price(PaneRow(page, 200)), Amount(90));
  EXPECT_EQ(Price(PaneRow(page, 101)), "-");
  EXPECT_FALSE(FrIsVisible(FrGetChild(PaneRow(page, 100), VN_TRADE_ROW_CHILD_GOLD_UNKNOWN)));
}

// The sell page's states, one step after another: {what happens} -> {the
// requests the server half gets, the buttons, the quote box shown, the sound}.
TEST_F(VnTraderTest, TheSellPageWalksFromQuoteToSale) {
  Material(41, 25, 0);
  Material(42, 30, 1);
  const FrId page = SellPage(10);
  ASSERT_TRUE(page);
  Choose(page, 41);
  // Drops the inquiries from opening the page, so that the first step sees its own request alone.
  Out();
  enum Act { kPressQuote, kPressSell, kQuote41, kQuote42, kDone, kDoneBuy, kRefuse, kChoose41, kChoose42, kTab,
             kFewer41 };
  struct Step {
    const char* name;
    Act act;
    std::vector<std::string> out;
    bool quote, sell, detail, sound;
  };
  // The steps run on one page and each starts from the state the last one left, so inserting or
  // moving one changes what follows. Choosing 42 during the sale sends nothing and leaves the
  // buttons alone, but the choice is kept: once the sale is done, the next quote goes out for 42.
  // Leaving a quote, awaited or shown, sends a cancel; finishing a sale does not.
  const Step steps[] = {
      {"a quote asked for", kPressQuote, {"quote 13 0: 41 |"}, false, false, false, false},
      {"a quote for another item: ignored", kQuote42, {}, false, false, false, false},
      {"the quote for the item", kQuote41, {}, false, true, true, false},
      {"the sale", kPressSell, {"trade 13: 0 41 | 60"}, false, false, true, false},
      {"another kind's answer", kDoneBuy, {}, false, false, true, false},
      {"a new selection while the sale is out changes nothing", kChoose42, {}, false, false, true, false},
      {"done: the row gets the price", kDone, {}, true, false, false, true},
      {"a quote after the reset: ignored", kQuote42, {}, true, false, false, false},
      {"asked again", kPressQuote, {"quote 13 0: 42 |"}, false, false, false, false},
      {"a new selection cancels", kChoose41, {"cancel 13"}, true, false, false, false},
      {"asked again", kPressQuote, {"quote 13 0: 41 |"}, false, false, false, false},
      {"quoted", kQuote41, {}, false, true, true, false},
      {"a tab switch cancels", kTab, {"cancel 13"}, true, false, false, false},
      {"asked again", kPressQuote, {"quote 13 0: 41 |"}, false, false, false, false},
      {"refused: a box, no cancel needed but sent as for any reset", kRefuse, {"cancel 13"}, true, false, false, false},
      {"asked again", kPressQuote, {"quote 13 0: 41 |"}, false, false, false, false},
      {"quoted", kQuote41, {}, false, true, true, false},
      {"fewer than a batch left: reset", kFewer41, {"cancel 13"}, false, false, false, false},
      {"choose 42", kChoose42, {}, true, false, false, false},
      {"asked", kPressQuote, {"quote 13 0: 42 |"}, false, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Cleared for each step, so a sound from the finished sale cannot satisfy a later one.
    sound.Forget();
    switch (s.act) {
      case kPressQuote: Press(page, VN_TSELL_CHILD_QUOTE); break;
      case kPressSell: Press(page, VN_TSELL_CHILD_SELL); break;
      case kQuote41: Quote(41, 60); break;
      case kQuote42: Quote(42, 61); break;
      case kDone: Done(VN_PAGE_TRADE_SELL); break;
      case kDoneBuy: Done(VN_PAGE_TRADE_BUY); break;
      case kRefuse: Refuse(VN_PAGE_TRADE_SELL, 3); break;
      case kChoose41: Choose(page, 41); break;
      case kChoose42: Choose(page, 42); break;
      case kTab: FrSendMsg(page, VN_PAGE_MSG_TAB_SWITCH, 0, 0); break;
      // Item 41 still holds 25 here, as the confirmation in this test takes no pieces away. Nine
      // is one short of a batch, which ends the shown quote and also disables the quote button.
      case kFewer41: Quantity(41, 9); break;
    }
    EXPECT_EQ(Out(), s.out);
    EXPECT_EQ(Enabled(page, VN_TSELL_CHILD_QUOTE), s.quote);
    // The quote button and its help share their place in the flow with the quote box: they are
    // hidden exactly while the box is shown.
    EXPECT_EQ(Visible(page, VN_TSELL_CHILD_QUOTE), !s.detail);
    EXPECT_EQ(Visible(page, VN_TSELL_CHILD_HELP_QUOTE), !s.detail);
    EXPECT_EQ(Enabled(page, VN_TSELL_CHILD_SELL), s.sell);
    EXPECT_EQ(Visible(page, VN_TSELL_CHILD_DETAIL), s.detail);
    EXPECT_EQ(sound.Played(VN_SOUND_TRADE), s.sound);
  }
  EXPECT_EQ(Price(PaneRow(page, 41)), Amount(60)) << "the sale's price";
  EXPECT_EQ(BoxText(page, VN_TSELL_CHILD_BOX), GmTextSpy(TextFromId(VnErrorTextId(VN_PAGE_TRADE_SELL, 3))));
}

TEST_F(VnTraderTest, TheLastBatchLeavingEndsTheSaleAndTheDetailShowsTheQuote) {
  // Exactly one batch, so the sale takes the whole stack and the row disappears with it.
  Material(41, 10, 0);
  Material(42, 20, 1);
  const FrId page = SellPage(10);
  Choose(page, 41);
  Press(page, VN_TSELL_CHILD_QUOTE);
  Quote(41, 60);
  const FrId detail = FrGetChild(page, VN_TSELL_CHILD_DETAIL);
  uint32_t shown = 0;
  FrSendMsg(detail, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&shown));
  EXPECT_EQ(shown, 41u);
  EXPECT_EQ(Price(detail), Amount(60));
  Press(page, VN_TSELL_CHILD_SELL);
  Out();
  sound.Forget();
  // The server takes the stack before it confirms: idle with the sound, no cancel.
  Gone(41);
  EXPECT_TRUE(sound.Played(VN_SOUND_TRADE));
  // The same loss of an item has two meanings: with the sale out it counts as the sale's success
  // and nothing is cancelled, while with a quote awaited, as for item 42 below, it cancels.
  EXPECT_TRUE(Out().empty());
  EXPECT_FALSE(Visible(page, VN_TSELL_CHILD_DETAIL));
  sound.Forget();
  Done(VN_PAGE_TRADE_SELL);
  EXPECT_FALSE(sound.Played(VN_SOUND_TRADE)) << "the late confirmation finds the page idle";
  // The item leaving the bags while its quote is awaited: the quote is
  // cancelled, and its late answer finds the page idle.
  Choose(page, 42);
  Press(page, VN_TSELL_CHILD_QUOTE);
  Out();
  Gone(42);
  EXPECT_EQ(Out(), (std::vector<std::string>{"cancel 13"}));
  Quote(42, 60);
  EXPECT_FALSE(Visible(page, VN_TSELL_CHILD_DETAIL));
  EXPECT_FALSE(Enabled(page, VN_TSELL_CHILD_SELL));
}

TEST_F(VnTraderTest, DestroyingThePageCancelsAShownQuote) {
  Material(41, 10, 0);
  FrId page = SellPage(10);
  Choose(page, 41);
  Press(page, VN_TSELL_CHILD_QUOTE);
  Quote(41, 60);
  Out();
  FrDestroy(Window());
  // A quote that is merely shown is still open on the server's side, so closing the window must
  // give it up.
  EXPECT_EQ(Out(), (std::vector<std::string>{"cancel 13"}));
  // With the sale out nothing is cancelled.
  page = SellPage(10);
  Choose(page, 41);
  Press(page, VN_TSELL_CHILD_QUOTE);
  Quote(41, 60);
  Press(page, VN_TSELL_CHILD_SELL);
  Out();
  FrDestroy(Window());
  EXPECT_TRUE(Out().empty());
}

// The sender refusing (the own character cannot act) leaves both pages idle.
TEST_F(VnTraderTest, ARequestNotSentLeavesThePagesIdle) {
  Material(41, 10, 0);
  Item(61, 10, 1);
  const FrId sell = SellPage(10);
  Choose(sell, 41);
  // Sent directly because Open() would call Begin a second time; both pages are needed side by
  // side here. Kind 12 is the buy page, 13 the sell page.
  Send(206, {{1, "12"}, {2, "10"}, {3, "1"}, {4, "0"}});
  const FrId buy = Page(VN_PAGE_TRADE_BUY);
  Prices(VN_PAGE_TRADE_BUY, {61}, {5});
  Pick(buy, 61);
  Out();
  // The last argument puts the own character in the state where the sender refuses, and 0 lifts it
  // again. A page may move on only if its request really went out, otherwise it would wait for an
  // answer that cannot come.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(sell, VN_TSELL_CHILD_QUOTE);
  Press(buy, VN_TBUY_CHILD_QUOTE);
  EXPECT_TRUE(Out().empty());
  EXPECT_TRUE(Enabled(sell, VN_TSELL_CHILD_QUOTE));
  EXPECT_TRUE(Enabled(buy, VN_TBUY_CHILD_QUOTE));
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0);
  Press(sell, VN_TSELL_CHILD_QUOTE);
  Press(buy, VN_TBUY_CHILD_QUOTE);
  Quote(41, 60);
  Quote(61, 5);
  // Covers the price of 5, so the buy button is enabled before the refusal and its state
  // afterwards says something about the refusal, not about the gold.
  CarriedGold(100);
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Out();
  Press(sell, VN_TSELL_CHILD_SELL);
  Press(buy, VN_TBUY_CHILD_BUY);
  EXPECT_TRUE(Out().empty());
  EXPECT_TRUE(Enabled(sell, VN_TSELL_CHILD_SELL)) << "the quote still stands";
  EXPECT_TRUE(Enabled(buy, VN_TBUY_CHILD_BUY));
}

TEST_F(VnTraderTest, TheBuyPageQuotesAgainstTheCarriedGold) {
  Item(61, 10, 1);
  Item(62, 10, 1);
  CarriedGold(99);
  const FrId page = BuyPage(10, 5);
  ASSERT_TRUE(page);
  EXPECT_EQ(Source(FrGetChild(page, VN_TBUY_CHILD_HELP)), GmTextSpy(TextFromId(1051)));
  EXPECT_FALSE(FrGetChild(page, VN_TBUY_CHILD_PROFESSION_FIRST)) << "no profession buttons for this category";
  // Item 999 was not made above, so its offer gets no row although the list names it with a price.
  Prices(VN_PAGE_TRADE_BUY, {61, 62, 999}, {100, 99, 1});
  ASSERT_TRUE(CtlFrameListGetItem(Offers(page), 61));
  EXPECT_FALSE(CtlFrameListGetItem(Offers(page), 999)) << "an offer the client does not hold";
  const FrId row = CtlFrameListGetItem(Offers(page), 61);
  EXPECT_EQ(Price(row), Amount(100));
  uint32_t item = 0;
  EXPECT_TRUE(Enabled(page, VN_TBUY_CHILD_QUOTE)) << "the first offer is picked at once";
  Pick(page, 62);
  Pick(page, 61);
  EXPECT_TRUE(Enabled(page, VN_TBUY_CHILD_QUOTE));
  Out();
  Press(page, VN_TBUY_CHILD_QUOTE);
  // Buying puts the item in the second list, the ids to receive; the sell page puts its item in
  // the first.
  EXPECT_EQ(Out(), (std::vector<std::string>{"quote 12 0: | 61"}));
  Quote(61, 100);
  const FrId detail = FrGetChild(page, VN_TBUY_CHILD_DETAIL);
  EXPECT_TRUE(FrIsVisible(detail));
  FrSendMsg(detail, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
  EXPECT_EQ(item, 61u);
  EXPECT_FALSE(Enabled(page, VN_TBUY_CHILD_BUY)) << "one gold short";
  CarriedGold(100);
  // Having exactly the price is enough. The button follows each gold change while the quote is
  // shown: off at 99, on at 100, off again at 99.
  EXPECT_TRUE(Enabled(page, VN_TBUY_CHILD_BUY)) << "exactly the price";
  CarriedGold(99);
  EXPECT_FALSE(Enabled(page, VN_TBUY_CHILD_BUY));
  CarriedGold(150);
  Press(page, VN_TBUY_CHILD_BUY);
  // The request carries the quoted 100 and not the 150 the player holds.
  EXPECT_EQ(Out(), (std::vector<std::string>{"trade 12: 100 | 0 61"}));
  EXPECT_FALSE(Enabled(page, VN_TBUY_CHILD_BUY));
  Done(VN_PAGE_TRADE_SELL);
  EXPECT_FALSE(sound.Played(VN_SOUND_TRADE));
  Done(VN_PAGE_TRADE_BUY);
  EXPECT_TRUE(sound.Played(VN_SOUND_TRADE));
  EXPECT_FALSE(FrIsVisible(detail));
  EXPECT_TRUE(Enabled(page, VN_TBUY_CHILD_QUOTE)) << "the offer stays picked";
  // A gold change while idle leaves the buy button alone.
  CarriedGold(1000);
  EXPECT_FALSE(Enabled(page, VN_TBUY_CHILD_BUY));
  EXPECT_TRUE(Out().empty());
}

// Refusal 10 (the offer is gone) drops the row, whether a quote or the
// purchase was out; other codes keep it. Each shows the box, replacing the last.
TEST_F(VnTraderTest, ARefusedOfferLeavesTheList) {
  struct Case {
    const char* name;
    bool purchase;
    uint32_t code;
    bool kept;
  };
  const Case cases[] = {
      {"gone while a quote is awaited", false, 10, false},
      {"gone while the purchase is out", true, 10, false},
      {"too poor while the purchase is out", true, 3, true},
  };
  CarriedGold(1000);
  uint32_t item = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    Item(item, 10, 1);
    const FrId page = BuyPage(10);
    Prices(VN_PAGE_TRADE_BUY, {item}, {5});
    Pick(page, item);
    Press(page, VN_TBUY_CHILD_QUOTE);
    // Without the purchase the refusal arrives while the quote is still awaited, so the two ways
    // of losing an offer are both covered.
    if (c.purchase) {
      Quote(item, 5);
      Press(page, VN_TBUY_CHILD_BUY);
    }
    Out();
    Refuse(VN_PAGE_TRADE_BUY, c.code);
    EXPECT_EQ(CtlFrameListGetItem(Offers(page), int32_t(item)) != 0, c.kept);
    EXPECT_EQ(BoxText(page, VN_TBUY_CHILD_BOX), GmTextSpy(TextFromId(VnErrorTextId(VN_PAGE_TRADE_BUY, c.code))));
    // A cancel goes out only while no purchase is: once the buy request was sent there is no quote
    // left to give up.
    EXPECT_EQ(Out(), c.purchase ? std::vector<std::string>{} : std::vector<std::string>{"cancel 12"});
    EXPECT_FALSE(Visible(page, VN_TBUY_CHILD_DETAIL));
    // Each case lists a single offer, so dropping it leaves nothing picked and the quote button
    // goes off.
    EXPECT_EQ(Enabled(page, VN_TBUY_CHILD_QUOTE), c.kept);
  }
}

TEST_F(VnTraderTest, ProfessionButtonsFilterTheOffers) {
  OwnCharacterOf(3);
  // The default filter comes from this profession, so the expectations below mean nothing unless
  // it arrived.
  ASSERT_EQ(ChCliAgentSortedFindA(ChCliGetPlayerChar()), 3u);
  struct Offer {
    uint32_t id, profession;
  };
  const Offer offers[] = {{61, 3}, {62, 0}, {63, 11}, {64, 5}, {65, 3}};
  std::vector<uint32_t> ids, prices;
  for (const Offer& o : offers) {
    Item(o.id, 8, 1, 0, {Mod603(0)});
    Send(350, {{1, std::to_string(o.id)}, {2, std::to_string(o.profession)}});
    ids.push_back(o.id);
    prices.push_back(10);
  }
  const FrId page = BuyPage(VN_TRADE_CATEGORY_PROFESSIONS);
  ASSERT_TRUE(page);
  // The buttons left to right: professions 1-8, 10, 9 and 0 (none or any).
  const uint32_t order[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
  for (int32_t child = VN_TBUY_CHILD_PROFESSION_FIRST; child <= VN_TBUY_CHILD_PROFESSION_LAST; ++child) {
    // 99 is no entry of the order table, so a button that does not answer fails the comparison.
    uint32_t profession = 99;
    FrSendMsg(FrGetChild(page, child), VN_PROFESSION_MSG_GET, reinterpret_cast<uintptr_t>(&profession), 0);
    EXPECT_EQ(profession, order[child - VN_TBUY_CHILD_PROFESSION_FIRST]) << child;
  }
  auto shown = [&] {
    std::vector<uint32_t> out;
    // Walks the test's own table, so the result is in that order whatever order the list shows its
    // rows in.
    for (const Offer& o : offers)
      if (CtlFrameListIsItemShown(Offers(page), int32_t(o.id))) out.push_back(o.id);
    return out;
  };
  auto ticked = [&](int32_t child) { return CtlGetMsg72(FrGetChild(page, child)) != 0; };
  Prices(VN_PAGE_TRADE_BUY, ids, prices);
  EXPECT_TRUE(ticked(5)) << "the player's profession";
  EXPECT_EQ(shown(), (std::vector<uint32_t>{61, 65}));
  // A local type called plain Press would hide the Press() that the loop calls.
  struct Press_ {
    int32_t child;
    std::vector<uint32_t> shown;
  };
  // Children count from 3, so child 13 is the last entry of the order, profession 0; it takes 62
  // with profession 0 and also 63 with 11. Child 7 is profession 5 and finds 64, child 3 is
  // profession 1 and finds nothing, child 5 is back at the player's own.
  const Press_ presses[] = {{13, {62, 63}}, {7, {64}}, {3, {}}, {5, {61, 65}}};
  for (const Press_& p : presses) {
    SCOPED_TRACE(p.child);
    Press(page, p.child);
    EXPECT_EQ(shown(), p.shown);
    for (int32_t child = VN_TBUY_CHILD_PROFESSION_FIRST; child <= VN_TBUY_CHILD_PROFESSION_LAST; ++child)
      EXPECT_EQ(ticked(child), child == p.child) << child;
  }
  // A new list goes back to the player's profession, its button ticked alone.
  Press(page, 13);
  Prices(VN_PAGE_TRADE_BUY, ids, prices);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{61, 65}));
  for (int32_t child = VN_TBUY_CHILD_PROFESSION_FIRST; child <= VN_TBUY_CHILD_PROFESSION_LAST; ++child)
    EXPECT_EQ(ticked(child), child == 5) << child;
}

TEST_F(VnTraderTest, CategoryFourteenHasItsOwnHelp) {
  const FrId page = BuyPage(VN_TRADE_CATEGORY_OWN_HELP);
  ASSERT_TRUE(page);
  EXPECT_EQ(Source(FrGetChild(page, VN_TBUY_CHILD_HELP)), GmTextSpy(TextFromId(99907)));
}

// {category, item} -> offered: each category's type, flags and modifiers.
TEST_F(VnTraderTest, TheSellFilterTakesEachCategorysGoods) {
  struct Case {
    const char* name;
    uint32_t category, type, flags;
    std::vector<uint32_t> mods;
    bool offered;
  };
  // The filter is asked directly, without a page. Flag 0x100 keeps goods back in categories 10 and
  // 11, even when 0x20 would admit them (0x120), but category 14 takes them. A category without a
  // rule, such as 99, takes nothing.
  const Case cases[] = {
      {"10: dyed 20", 10, 10, 0, {Mod590(20)}, true},
      {"10: dye 0", 10, 10, 0, {Mod590(0)}, false},
      {"10: dye 1", 10, 10, 0, {Mod590(1)}, false},
      {"10: dye 14", 10, 10, 0, {Mod590(14)}, false},
      {"10: no dye counts as 14", 10, 10, 0, {Mod603(0)}, false},
      {"10: kept (0x100)", 10, 10, 0x100, {Mod590(20)}, false},
      {"10: another type", 10, 11, 0, {Mod590(20)}, false},
      {"11: flag 0x20", 11, 11, 0x20, {}, true},
      {"11: without 0x20", 11, 11, 0, {}, false},
      {"11: kept", 11, 11, 0x120, {}, false},
      {"14: its type", 14, 14, 0x100, {}, true},
      {"14: another type", 14, 31, 0, {}, false},
      {"31: its type", 31, 31, 0, {}, true},
      {"257: an upgrade of slot 0", 257, 8, 0, {Mod603(0)}, true},
      {"257: an upgrade of slot 2", 257, 8, 0, {Mod603(2)}, false},
      {"257: no slot (46)", 257, 8, 0, {Mod590(1)}, false},
      {"257: bit 23", 257, 8, 1u << 23, {Mod603(0)}, false},
      {"258: plain", 258, 11, 0, {}, true},
      {"258: bit 17", 258, 11, 1u << 17, {}, false},
      {"258: flag 0x20", 258, 11, 0x20, {}, false},
      {"99: nothing", 99, 10, 0, {Mod590(20)}, false},
  };
  uint32_t item = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    // Item() skips the modifiers of an empty list, so a case without any gets one 603 word of
    // value 1 and its details are set as in the other cases.
    Item(item, c.type, 1, c.flags, c.mods.empty() ? std::vector<uint32_t>{Mod603(1)} : c.mods);
    // The filter answers 0 for goods the trader takes and something else for a refusal, so the
    // test is for zero.
    EXPECT_EQ(VnTradeSellFilter(item, c.category) == 0, c.offered);
  }
  EXPECT_NE(VnTradeSellFilter(9999, 10), 0u) << "an item the client does not hold";
}

}  // namespace

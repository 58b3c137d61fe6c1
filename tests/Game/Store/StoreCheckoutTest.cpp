// The checkout page on the store kit: the quote it asks for (checked as the
// server reads it), its retries and refusals, the replies it drops, the
// readiness it reports, the purchase record it fills and the idle timer; the
// order totals over replies; the confirmation page.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/LogLines.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::u16string>;

// What the tests' recorders saw: the price records each price text was
// given, the texts each text control was given, and the write and reset
// messages the forms got, in order.
std::map<FrId, StorePriceRecord> s_prices;
std::map<FrId, std::u16string> s_texts;
std::vector<std::pair<FrId, uint32_t>> s_formMsgs;

// The record is copied while the message is handled, so tests can read it after the sender's
// memory is gone. A later record for the same frame replaces the earlier one. The message is then
// passed on, so the control still works as usual.
uint32_t PriceRecorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == STORE_PRICE_MSG_SET && p1) s_prices[msg->frameId] = *reinterpret_cast<const StorePriceRecord*>(p1);
  return FrCallNextProc(msg, p1, p2);
}
// Message 76 with a null p1 leaves the last recorded text in place. The characters are copied, not
// the pointer.
uint32_t TextRecorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 76 && p1) s_texts[msg->frameId] = reinterpret_cast<const wchar*>(p1);
  return FrCallNextProc(msg, p1, p2);
}
// Only 70 to 72 are kept, in order of arrival, so tests can compare the whole list exactly without
// other frame traffic getting in.
uint32_t FormRecorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= 70 && msg->message <= 72) s_formMsgs.push_back({msg->frameId, msg->message});
  return FrCallNextProc(msg, p1, p2);
}

// Decimal digits are plain ASCII, so widening each char gives the UTF-16 text: 16 becomes u"16".
// Request fields are compared in this form.
std::u16string Num(uint32_t n) {
  std::u16string s;
  for (char c : std::to_string(n)) s += char16_t(c);
  return s;
}

// Word 1 of the totals holds the currency and words 3 to 7 the five amounts. The defaults make a
// quote with subtotal 10, total 10 and two payment methods; a test overrides only what it is
// about.
StoreCartReply Quote(uint32_t result, uint32_t currency = 1, std::vector<float> amounts = {10, 0, 0, 0, 10},
                     std::vector<uint32_t> methods = {1, 8}) {
  StoreCartReply r{};
  r.result = result;
  r.totals[1] = currency;
  // The bits are copied, not converted, so fractions, infinities and NaN reach the page exactly as
  // the test wrote them.
  for (size_t i = 0; i < amounts.size() && i < 5; ++i) std::memcpy(&r.totals[3 + i], &amounts[i], 4);
  // The count is the full size of the list, while the loop below stops at 16 entries. With {1, 8}
  // the count is 2 and items start 1, 8.
  r.count = uint32_t(methods.size());
  for (size_t i = 0; i < methods.size() && i < 16; ++i) r.items[i] = methods[i], r.counts[i] = uint32_t(-1);
  return r;
}

class StoreCheckoutTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    Account(0x7, 0, {});
    // The recorders' stores are file-wide and keyed by frame id, so entries left by an earlier
    // test could be mistaken for those of a new frame.
    s_prices.clear(), s_texts.clear(), s_formMsgs.clear();
  }
  void TearDown() override {
    s_prices.clear(), s_texts.clear(), s_formMsgs.clear();
    StoreKit::TearDown();
  }
  // The cart's lines {item, quantity}, in this order.
  void Lines(const std::vector<std::pair<uint32_t, uint32_t>>& lines) {
    // Each item is added first and then given its quantity, which is how a line can stand in the
    // cart at quantity 0.
    for (auto [item, quantity] : lines) {
      StoreShopCartAdd(&cart, item);
      StoreShopCartSetQuantity(&cart, item, quantity);
    }
    Heard();
  }
  // Fill the cart before calling this, because the page asks for its quote as it opens. The
  // recorders go on after creation, so they miss messages sent while the page is being built. A
  // test that opens several pages destroys the old one first, since only the latest is remembered.
  FrId Open() {
    page = FrCreate(host, 0, 0, StoreCtlCheckoutProc, 0, u"Checkout");
    FrSetRect(page, {0, 0}, {1100, 860});
    for (int32_t c = 0; c < 5; ++c) FrAddHandler(FrGetChild(Totals(), c), PriceRecorder, 0);
    FrAddHandler(FrGetChild(page, 1), FormRecorder, 0);
    FrAddHandler(FrGetChild(page, 2), FormRecorder, 0);
    Frame();
    return page;
  }
  FrId Totals() const { return FrGetChild(page, 3); }
  // The totals panel given a reply directly, as the page passes a quote on.
  void ShowTotals(const StoreCartReply& r) {
    // This goes round the page, so no quote has to be outstanding and amounts the page would
    // refuse can still be tried on the panel.
    CtlSendMsg(Totals(), STORE_TOTALS_MSG_SET, reinterpret_cast<uintptr_t>(&r));
    Frame();
  }
  // The reply arrives as connection message 60, and the frame that follows lets the page act on
  // it. Whether it is taken depends on the page having a quote outstanding.
  void Reply(const StoreCartReply& r) {
    PostConn(60, 0, &r, sizeof r);
    Frame();
  }
  // Speaks for a form without filling in its fields: the page hears the same notification from
  // child 1 (payment) or child 2 (billing) as if the form had judged itself.
  void Form(int32_t child, bool complete) {
    FrNotifyParent(FrGetChild(page, child), STORE_FORM_NOTIFY_VALID, complete ? 1 : 0, 0);
    Frame();
  }
  // The readiness values the page reported since the last call.
  std::vector<uintptr_t> Ready() { return Notes(6); }
  // Takes the matching notes out of the shared list and returns their p1 values in order. Other
  // notes stay, so reading readiness (code 6) does not lose an idle report (code 7). A second call
  // returns only what came in between, and tests also call it just to discard old values.
  std::vector<uintptr_t> Notes(uint32_t code) {
    std::vector<uintptr_t> values;
    std::vector<UiKitNote>& notes = UiKitNotes();
    for (auto it = notes.begin(); it != notes.end();) {
      if (it->frame == host && it->from == page && it->msg == 46 && it->code == code) {
        values.push_back(it->p1);
        // erase already returns the next note; stepping on as well would skip one.
        it = notes.erase(it);
      } else {
        ++it;
      }
    }
    return values;
  }
  // Keeps the requests with message 43 and drops the rest. Tests call it without using the result
  // to discard the opening request, so that a later count of 1 means a new one.
  std::vector<StoreKitRequest> Quotes() {
    std::vector<StoreKitRequest> quotes;
    for (StoreKitRequest& r : Requests())
      if (r.message == 43) quotes.push_back(std::move(r));
    return quotes;
  }
  // Reads the price in the record's own currency, or -1 when that currency is out of range.
  // Looking up a price that was never recorded inserts a default entry, so check s_prices.empty()
  // before calling this, or clear the map in between.
  float Shown(int32_t price) {
    const StorePriceRecord& r = s_prices[FrGetChild(Totals(), price)];
    return r.currency < STORE_CURRENCIES ? r.prices[r.currency] : -1;
  }

  FrId page = 0;
};

// The request names only the product of item 16, with quantity 2 as its last field; item 19 does
// not appear in it.
TEST_F(StoreCheckoutTest, QuoteLeavesOutLinesOfQuantityZero) {
  Lines({{19, 0}, {16, 2}});
  Open();
  const std::vector<StoreKitRequest> sent = Quotes();
  ASSERT_EQ(sent.size(), 1u) << "asked at once";
  EXPECT_EQ(sent[0].fields, (Fields{u"1", Num(StoreProductIdOf(16)), u"1", u"2"}));
  Reply(Quote(0));
  // With the quote accepted and both forms complete, the line of quantity 0 is the one thing left
  // to hold readiness at 0.
  Form(1, true), Form(2, true);
  for (uintptr_t v : Ready()) EXPECT_EQ(v, 0u) << "a line of quantity 0: never ready";
}

TEST_F(StoreCheckoutTest, EmptyCartAsksNothingAndShowsZeros) {
  // No quote will come for an empty cart, so the currency of the zeros has to come from the cart
  // itself. It must be set before the page opens.
  cart.currency = 2;
  Open();
  EXPECT_TRUE(Quotes().empty());
  // Children 2 and 4 are the subtotal and the total, the two rows that show even at 0. Child 0 is
  // an optional row and stays hidden.
  for (int32_t price : {2, 4}) {
    EXPECT_EQ(s_prices[FrGetChild(Totals(), price)].currency, 2u);
    EXPECT_EQ(Shown(price), 0.0f);
  }
  EXPECT_FALSE(FrIsVisible(FrGetChild(Totals(), 0)));
}

TEST_F(StoreCheckoutTest, NotReadyIsAskedAgainEverySecond) {
  Lines({{16, 1}});
  Open();
  EXPECT_EQ(Quotes().size(), 1u);
  for (int i = 0; i < 3; ++i) {
    Reply(Quote(34));
    // 900 ms falls short of the one-second wait and the further 200 ms brings it to 1100, past it.
    // Three rounds show that each new refusal with result 34 starts the wait again.
    Frame(900);
    EXPECT_TRUE(Quotes().empty()) << "not before a second";
    Frame(200);
    EXPECT_EQ(Quotes().size(), 1u) << "again after a second, round " << i;
  }
  Reply(Quote(0, 1, {12.5f, 0, 0, 0, 12.5f}, {1, 8, 12, 13}));
  // Long enough for about three more requests if the retry timer were still running.
  Frame(3000);
  EXPECT_TRUE(Quotes().empty()) << "a quote answered asks no more";
  EXPECT_EQ(Shown(2), 12.5f);
  EXPECT_EQ(Shown(4), 12.5f);
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(FrGetChild(page, 1), 18)), 4u) << "the methods reached the payment form";
}

TEST_F(StoreCheckoutTest, RefusalOpensTheErrorDialogWhoseRetryAsksAgain) {
  Lines({{16, 1}});
  Open();
  // Discards the opening request, so the count at the end sees only the one made by the dialog.
  Quotes();
  Reply(Quote(7));
  const FrId dialog = FrGetChild(page, STORE_CHECKOUT_CHILD_ERROR);
  ASSERT_NE(dialog, 0u);
  // Twice the wait after which result 34 is asked again, to show that result 7 starts no such
  // timer.
  Frame(2000);
  EXPECT_TRUE(Quotes().empty()) << "a refusal is not retried by itself";
  FrNotifyParent(dialog, 7, 0, 0);
  Frame();
  EXPECT_EQ(Quotes().size(), 1u);
}

// Both replies carry result 0, so it is their contents that get them dropped: a currency outside
// the known kinds, or more methods than the page takes.
TEST_F(StoreCheckoutTest, MalformedRepliesAreDroppedAndLogged) {
  struct Case {
    const char* what;
    StoreCartReply reply;
  } cases[] = {
      {"currency kind 4", Quote(0, 4)},
      {"14 methods", Quote(0, 1, {10, 0, 0, 0, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines({{16, 1}});
    Open();
    Form(1, true), Form(2, true);
    // Opening the page may already have set prices; clearing here makes any later entry the work
    // of the bad reply.
    s_prices.clear();
    LogLines log;
    Reply(c.reply);
    EXPECT_EQ(log.Count("StoreCheckout"), 1u);
    EXPECT_TRUE(s_prices.empty()) << "the totals stay as they were";
    EXPECT_EQ(CtlDropListGetCount(FrGetChild(FrGetChild(page, 1), 18)), 0u);
    for (uintptr_t v : Ready()) EXPECT_EQ(v, 0u);
    // The next case uses the same host and cart, so the page and the lines must go first or the
    // cases would mix.
    FrDestroy(page);
    StoreShopCartClear(&cart);
    Frame();
  }
}

// A quote is taken only for the cart it was asked for: the reply to the quote
// before a cart change, or one nobody asked for, prices nothing and readies
// nothing; the quote of the changed cart then does.
TEST_F(StoreCheckoutTest, AQuoteIsTakenOnlyForTheCartItWasAskedFor) {
  Lines({{16, 1}});
  Open();
  EXPECT_EQ(Quotes().size(), 1u);
  Form(1, true), Form(2, true);
  Ready();
  // The first quote is still unanswered when the quantity changes. Message 71 is sent by hand to
  // tell the page about it.
  StoreShopCartSetQuantity(&cart, 16, 2);
  FrSendMsg(page, 71, 0, 0);
  s_prices.clear();
  LogLines log;
  // The late reply has total 10 and one method, the proper one further down total 20 and two
  // methods, so the checks can tell which of them was used.
  Reply(Quote(0, 1, {10, 0, 0, 0, 10}, {1}));
  EXPECT_EQ(log.Count("before a change"), 1u);
  EXPECT_TRUE(s_prices.empty()) << "the old cart's totals are not shown";
  EXPECT_EQ(Ready(), std::vector<uintptr_t>{}) << "not ready on the old cart's quote";
  Frame(1100);
  const std::vector<StoreKitRequest> sent = Quotes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields, (Fields{u"1", Num(StoreProductIdOf(16)), u"1", u"2"}));
  Reply(Quote(0, 1, {20, 0, 0, 0, 20}, {1, 8}));
  EXPECT_EQ(Shown(4), 20.0f);
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(FrGetChild(page, 1), 18)), 2u) << "the methods of the cart's own quote";
  // Ready on it (the methods it brought then check the payment form anew).
  const std::vector<uintptr_t> ready = Ready();
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready[0], 1u);
  // A further reply answers no quote.
  s_prices.clear();
  Reply(Quote(0, 1, {99, 0, 0, 0, 99}));
  EXPECT_EQ(log.Count("nobody asked for"), 1u);
  EXPECT_TRUE(s_prices.empty());
}

// A quoted amount that is no amount (not finite, or below 0) makes the quote
// damaged: refused as the server's refusals are, shown nowhere, not ready.
TEST_F(StoreCheckoutTest, AmountsThatAreNoAmountsRefuseTheQuote) {
  // NaN compares false with every number, so a check for "below 0" alone would let it through;
  // infinity needs its own check as well.
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::vector<float> amounts;
  } cases[] = {
      {"a subtotal not a number", {kNan, 0, 0, 0, 10}},
      {"an infinite total", {10, 0, 0, 0, kInf}},
      {"a second amount of minus infinity", {10, -kInf, 0, 0, 10}},
      {"a negative total", {10, 0, 0, 0, -5}},
      {"a negative fourth amount", {10, 0, 0, -0.01f, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lines({{16, 1}});
    Open();
    Form(1, true), Form(2, true);
    Quotes();
    s_prices.clear();
    LogLines log;
    Reply(Quote(0, 1, c.amounts));
    EXPECT_EQ(log.Count("no amounts"), 1u);
    const FrId dialog = FrGetChild(page, STORE_CHECKOUT_CHILD_ERROR);
    EXPECT_NE(dialog, 0u) << "refused with the quote's error";
    EXPECT_TRUE(s_prices.empty()) << "the totals stay as they were";
    EXPECT_EQ(CtlDropListGetCount(FrGetChild(FrGetChild(page, 1), 18)), 0u);
    for (uintptr_t v : Ready()) EXPECT_EQ(v, 0u);
    // A missing dialog is reported above without ending the test, so the cleanup below still runs
    // and the next case starts clean.
    if (dialog) {
      FrNotifyParent(dialog, 7, 0, 0);
      EXPECT_EQ(Quotes().size(), 1u) << "its retry asks again";
    }
    FrDestroy(page);
    StoreShopCartClear(&cart);
    Frame();
  }
}

TEST_F(StoreCheckoutTest, ReadinessIsReportedOnEveryChange) {
  Lines({{16, 1}});
  Open();
  Quotes();
  Reply(Quote(0));
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{0, 0})) << "the lines, then the quote";
  // Billing alone reports 0, payment then completes the set and reports 1, and the repeated
  // payment notice changes nothing and reports nothing.
  Form(2, true);
  Form(1, true);
  Form(1, true);
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{0, 1})) << "ready exactly once";
  Form(2, false);
  Form(2, false);
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{0}));
  // A cart change asks for a new quote in a second; until it comes the page is not ready.
  Form(2, true);
  // Discards the 1 reported when billing became complete again, leaving only the drop caused by
  // the cart change.
  Ready();
  FrSendMsg(page, 71, 0, 0);
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{0}));
  Frame(1100);
  EXPECT_EQ(Quotes().size(), 1u);
  Reply(Quote(0));
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{1}));
}

TEST_F(StoreCheckoutTest, LeftAloneTenMinutesTellsTheWindow) {
  Lines({{16, 1}});
  Open();
  Form(1, true);
  // The two waits add up to 1198 seconds, yet neither reaches 600 by itself. The last 2 seconds
  // bring the time since the change to 601, and the note comes.
  Frame(599000);
  Form(2, true);  // a change starts the ten minutes again
  Frame(599000);
  EXPECT_TRUE(Notes(7).empty());
  Frame(2000);
  EXPECT_EQ(Notes(7).size(), 1u);
  Frame(700000);
  EXPECT_TRUE(Notes(7).empty()) << "once";
}

TEST_F(StoreCheckoutTest, PurchaseRecordAndItsEnd) {
  // The middle line has quantity 0. The quote would leave it out, but the purchase record keeps
  // it, in cart order.
  Lines({{19, 3}, {16, 0}, {49, 1}});
  Open();
  StorePurchaseRecord rec{};
  s_formMsgs.clear();
  // The page writes into rec through the pointer during this call, so the record can be checked
  // right after it.
  FrSendMsg(page, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
  ASSERT_EQ(rec.lineCount, 3u) << "lines of quantity 0 too";
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rec.productIds[i], StoreProductIdOf(cart.lines[i].item->index)) << i;
    EXPECT_EQ(rec.quantities[i], cart.lines[i].quantity) << i;
  }
  const FrId payment = FrGetChild(page, 1), billing = FrGetChild(page, 2), list = FrGetChild(page, 0);
  EXPECT_EQ(s_formMsgs, (std::vector<std::pair<FrId, uint32_t>>{{payment, STORE_PAY_MSG_WRITE},
                                                                 {billing, STORE_BILL_MSG_WRITE}}));
  EXPECT_FALSE(FrIsEnabled(list)) << "the cart is fixed while the purchase runs";
  // Filling restarts the idle timer.
  Frame(599000);
  EXPECT_TRUE(Notes(7).empty());

  s_formMsgs.clear();
  // p1 tells the outcome: 0 is a failure, 1 a success. Either way the cart list must become usable
  // again.
  FrBroadcastMsg(STORE_MSG_PURCHASE_DONE, 0, 0);
  EXPECT_TRUE(FrIsEnabled(list));
  EXPECT_TRUE(s_formMsgs.empty()) << "a failure keeps the payment data";
  // The failure has already enabled the list, so it is disabled by hand to give the success
  // something to undo.
  FrEnable(list, 0);
  FrBroadcastMsg(STORE_MSG_PURCHASE_DONE, 1, 0);
  EXPECT_TRUE(FrIsEnabled(list));
  EXPECT_EQ(s_formMsgs, (std::vector<std::pair<FrId, uint32_t>>{{payment, STORE_PAY_MSG_RESET}}));
}

TEST_F(StoreCheckoutTest, SuccessClearsPaymentAndLines) {
  Lines({{16, 1}});
  Open();
  Reply(Quote(0));
  Form(1, true), Form(2, true);
  EXPECT_EQ(Ready().back(), 1u);
  FrBroadcastMsg(STORE_MSG_PURCHASE_DONE, 1, 0);
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{0}));
  Form(1, true);
  // Payment is complete again and billing still is, but the page keeps reporting 0 because the
  // purchase also took away the approval of the lines.
  EXPECT_EQ(Ready(), (std::vector<uintptr_t>{0})) << "the lines are checked again by the next quote";
}

TEST_F(StoreCheckoutTest, TotalsRowsFollowTheAmounts) {
  struct Case {
    const char* what;
    uint32_t currency;
    std::vector<float> amounts;  // subtotal, second, third, fourth, total
    std::vector<int32_t> shown;  // price children shown
  } cases[] = {
      {"third 0, fourth 2.5", 3, {10, 0, 0, 2.5f, 12.5f}, {2, 3, 4}},
      {"all shown", 0, {10, 1, 2, 3, 16}, {0, 1, 2, 3, 4}},
      {"a negative amount is hidden", 2, {10, -1, 0, 0, 9}, {2, 4}},
      {"subtotal and total always", 1, {0, 0, 0, 0, 0}, {2, 4}},
  };
  Lines({{16, 1}});
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowTotals(Quote(0, c.currency, c.amounts));
    std::vector<int32_t> shown;
    // Children are visited by number, not by place on screen, so the expected lists are in
    // ascending order. Each label is five above its price. In the first case amount 2.5 belongs to
    // child 3, which joins the subtotal (2) and total (4).
    for (int32_t p = 0; p < 5; ++p) {
      const bool visible = FrIsVisible(FrGetChild(Totals(), p));
      EXPECT_EQ(FrIsVisible(FrGetChild(Totals(), 5 + p)), visible) << "label of price " << p;
      if (visible) shown.push_back(p);
      // Hidden prices are checked too: they get the currency even when their row does not show.
      EXPECT_EQ(s_prices[FrGetChild(Totals(), p)].currency, c.currency);
    }
    EXPECT_EQ(shown, c.shown);
    // Price 2 the subtotal, 1 the second, 0 the third, 3 the fourth, 4 the total.
    const int32_t slot[5] = {2, 1, 0, 3, 4};
    for (uint32_t a = 0; a < 5; ++a)
      if (c.amounts[a] > 0 || a == 0 || a == 4) EXPECT_EQ(Shown(slot[a]), c.amounts[a]) << "amount " << a;
  }
  // Shown rows stand one under the other, top to bottom in their order.
  ShowTotals(Quote(0, 0, {10, 1, 2, 3, 16}));
  // Heights grow upwards here, so each lower row must have a smaller y. The huge start value lets
  // the first row pass.
  float last = 1e9f;
  for (int32_t p : {2, 1, 0, 3, 4}) {
    Vec2 pos = {};
    FrGetGeometry(FrGetChild(Totals(), p), &pos, nullptr, nullptr, nullptr);
    EXPECT_LT(pos.y, last) << "price " << p;
    last = pos.y;
  }
}

// At its preferred size every shown price keeps its amount on one line,
// whichever row holds the widest label or the widest price.
TEST_F(StoreCheckoutTest, TotalsKeepEachPriceOnOneLine) {
  Lines({{16, 1}});
  Open();
  for (const std::vector<float>& amounts :
       {std::vector<float>{29.97f, 0, 0, 0, 29.97f}, {9.99f, 1234.5f, 0, 0.01f, 1244.5f}, {5, 0, 0, 0, 5}}) {
    SCOPED_TRACE(amounts[4]);
    ShowTotals(Quote(0, 0, amounts));
    const FrId totals = Totals();
    const Vec2 want = FrGetPreferredSize(totals, {0, 0});
    Vec2 pos = {};
    FrGetGeometry(totals, &pos, nullptr, nullptr, nullptr);
    // The panel gets exactly the size it asked for, with no slack that could hide a price column
    // that is too narrow.
    FrSetRect(totals, pos, want);
    Frame();
    for (int32_t p = 0; p < 5; ++p) {
      const FrId price = FrGetChild(totals, p);
      if (!FrIsVisible(price)) continue;
      Vec2 size = {};
      FrGetGeometry(price, nullptr, &size, nullptr, nullptr);
      // If the amount wrapped at its given width, its preferred height there would exceed the
      // height it wants with no width limit.
      EXPECT_LE(FrGetPreferredSize(price, {size.x, 0}).y, FrGetPreferredSize(price, {0, 0}).y) << "price " << p;
      EXPECT_GE(size.x, FrGetPreferredSize(price, {0, 0}).x) << "price " << p;
    }
  }
}

TEST_F(StoreCheckoutTest, ConfirmationShowsTheOrderNumberAndItsButtonsNotify) {
  const FrId confirm = FrCreate(host, 0, 1, StoreCtlConfirmProc, 0, u"Confirm");
  FrSetRect(confirm, {0, 0}, {700, 480});
  FrAddHandler(FrGetChild(confirm, 2), TextRecorder, 0);
  Frame();
  GcStoreTotalsRecord rec{};
  // The words are laid out like a quote's totals: 1 is the currency, 3 the subtotal and 7 the
  // total. Word 2 is the order number the page prints.
  rec.words[1] = 1;
  rec.words[2] = 1234567;
  const float subtotal = 20, total = 22;
  std::memcpy(&rec.words[3], &subtotal, 4);
  std::memcpy(&rec.words[7], &total, 4);
  FrAddHandler(FrGetChild(FrGetChild(confirm, 3), 4), PriceRecorder, 0);
  FrSendMsg(confirm, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
  // The expected text is built from the same text id and number, so the check does not depend on
  // the wording.
  EXPECT_EQ(s_texts[FrGetChild(confirm, 2)], std::u16string(TextFormatId(34894, 7, u"1234567", 0)));
  const StorePriceRecord shown = s_prices[FrGetChild(FrGetChild(confirm, 3), 4)];
  EXPECT_EQ(shown.currency, 1u);
  EXPECT_EQ(shown.prices[1], total);
  // Earlier notes are dropped so that only the two clicks are counted. Child 0 sends code 7 and
  // child 1 code 6.
  UiKitNotes().clear();
  Click(FrGetChild(confirm, 0));
  Click(FrGetChild(confirm, 1));
  std::vector<uint32_t> codes;
  for (const UiKitNote& n : UiKitNotes())
    if (n.frame == host && n.from == confirm && n.msg == 46) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{7, 6})) << "continue, then close";
}

}  // namespace

// The checkout page's payment and billing-address forms on the store kit,
// whose clock stands at 1 January 2001 (the year lists run 2001-2021 and
// 2000-2001): the methods a quote reply offers,
// the children each kind shows, the completeness each form reports, the
// purchase record they write, the lists' rebuild on a font-set change.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/ArrayApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Store/StoreApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/LogLines.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One offered method. A value of -1 leaves it unselected; any other value has it preselected, and
// kind 13 also shows the value as its balance.
struct StoreFormsMethod {
  uint32_t kind;
  int32_t value;
};

// Drives the two forms as a player would. Offer gives the payment form its methods, Pick and Fill
// change lists and fields, and Valid reads what the form last told its parent. The write messages
// then show what reaches the purchase record.
class StoreFormsTest : public StoreKit {
 protected:
  FrId Payment() {
    const FrId form = FrCreate(host, 0, 1, StorePaymentFormProc, 0, u"Payment");
    FrSetRect(form, {20, 20}, {520, 560});
    Frame();
    return form;
  }
  // Stands to the right of the payment form, which ends at x = 540, so a test can hold both
  // without overlap.
  FrId Billing() {
    const FrId form = FrCreate(host, 0, 2, StoreBillingAddressProc, 0, u"Billing");
    FrSetRect(form, {560, 20}, {520, 560});
    Frame();
    return form;
  }
  // The value is stored unsigned, so -1 travels as 0xFFFFFFFF. Everything past the given methods
  // stays zero.
  static StoreCartReply Reply(const std::vector<StoreFormsMethod>& methods) {
    StoreCartReply r{};
    r.count = uint32_t(methods.size());
    for (size_t i = 0; i < methods.size() && i < 16; ++i) {
      r.items[i] = methods[i].kind;
      r.counts[i] = uint32_t(methods[i].value);
    }
    return r;
  }
  void Offer(FrId form, const std::vector<StoreFormsMethod>& methods) {
    const StoreCartReply r = Reply(methods);
    // The reply is a local passed by address, so it is valid for the form only while the message
    // is being handled.
    FrSendMsg(form, STORE_PAY_MSG_METHODS, reinterpret_cast<uintptr_t>(&r), 0);
    Frame();
  }
  // The player picks list item `item`: selected, then the list's own notice.
  void Pick(FrId list, int32_t item) {
    CtlSendMsg(list, 81, uint32_t(item));
    FrNotifyParent(list, 6, uintptr_t(item), 0);
    Frame();
  }
  // The item holding `value`, -1 when none.
  static int32_t ItemOf(FrId list, uint32_t value) {
    const uint32_t n = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < n; ++i)
      if (CtlDropListGetItemData(list, int32_t(i)) == value) return int32_t(i);
    return -1;
  }
  // A missing value fails the test but leaves only this helper; the steps after it still run with
  // the old selection.
  void PickValue(FrId list, uint32_t value) {
    const int32_t item = ItemOf(list, value);
    ASSERT_GE(item, 0) << value;
    Pick(list, item);
  }
  // The result is also the item data of the country list, so it can go straight to PickValue. The
  // comparison regards case. An unknown code marks the test failed and carries on with index 0.
  static uint32_t CountryIndex(const char* code) {
    for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i)
      if (!std::strcmp(ConstGetCountryCode(i), code)) return i;
    ADD_FAILURE() << code;
    return 0;
  }
  // Works as CountryIndex does, for the state list. "Ot" has to be written in just this case.
  static uint32_t StateIndex(const char* code) {
    for (uint32_t i = 0; i < CONST_STATE_COUNT; ++i)
      if (!std::strcmp(ConstGetStateCode(i), code)) return i;
    ADD_FAILURE() << code;
    return 0;
  }
  // The last completeness the form reported, -1 when none.
  static int32_t Valid(FrId form) {
    const std::vector<UiKitNote>& notes = UiKitNotes();
    // Notes pile up over the test and come from several forms, so the search runs from the newest
    // back and skips those of other forms, codes and messages.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
      if (it->from == form && it->code == STORE_FORM_NOTIFY_VALID && it->msg == 46) return int32_t(it->p1);
    return -1;
  }
  // Each field is a labelled frame whose child 0 is the edit itself. Visibility is asked of the
  // outer frame, text and focus of the inner one.
  static FrId Edit(FrId form, int32_t child) { return FrGetChild(FrGetChild(form, child), 0); }
  // Sets the text directly and so reaches hidden fields too. Tests that care about focus, length
  // limits or recording use Type instead.
  void Fill(FrId form, int32_t child, const std::u16string& text) {
    CtlEditSetText(Edit(form, child), text.c_str());
    Frame();
  }
  // The indices come in ascending order, so the expected lists must be written that way too.
  static std::vector<int32_t> Shown(FrId form, int32_t children) {
    std::vector<int32_t> shown;
    for (int32_t c = 0; c < children; ++c)
      if (FrIsVisible(FrGetChild(form, c))) shown.push_back(c);
    return shown;
  }
  // Copies up to the terminator, so that EXPECT_EQ compares the text and not two addresses.
  static std::u16string Str(const wchar* s) { return std::u16string(s); }
};

TEST_F(StoreFormsTest, MethodsOfferedSkippedAndPreselected) {
  const FrId form = Payment();
  const FrId list = FrGetChild(form, 18);
  // Kind 3 is dropped, which leaves kind 1 as item 0 and kind 8 as item 1. Kind 8 carries a value
  // other than -1 and is therefore selected and applied.
  Offer(form, {{3, -1}, {1, -1}, {8, 5}});
  ASSERT_EQ(CtlDropListGetCount(list), 2u) << "kind 3 is never offered";
  EXPECT_EQ(CtlDropListGetSelection(list), 1) << "the used method is preselected";
  EXPECT_TRUE(FrIsVisible(FrGetChild(form, 17))) << "kind 8 applied";
  EXPECT_EQ(FrGetFocus(), Edit(form, 1));
  Pick(list, 0);
  EXPECT_FALSE(FrIsVisible(FrGetChild(form, 17))) << "kind 1 applied";
  EXPECT_FALSE(FrIsVisible(FrGetChild(form, 6)));

  // Kind 12 has a value and would be preselected in an empty list. The list is already filled, so
  // the two items and the pick of item 0 both stay.
  Offer(form, {{12, 3}});
  EXPECT_EQ(CtlDropListGetCount(list), 2u) << "a second reply does not refill";
  EXPECT_EQ(CtlDropListGetSelection(list), 0);

  // A method the list cannot show is left out, with one log line each.
  const FrId other = Payment();
  // Starts collecting just before the offer, so only this form's lines count. Of the four kinds
  // one is listed and two are logged, so a kind can also be left out without a line.
  LogLines log;
  Offer(other, {{0, -1}, {2, -1}, {14, -1}, {5, -1}});
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(other, 18)), 1u);
  EXPECT_EQ(CtlDropListGetSelection(FrGetChild(other, 18)), 0) << "the first item, not applied";
  EXPECT_EQ(log.Count("payment kind"), 2u);
}

TEST_F(StoreFormsTest, ChildrenAndFocusByKind) {
  // The shown lists hold child indices of the payment form; a focus of -1 means that no frame has
  // it.
  struct Case {
    uint32_t kind;
    std::vector<int32_t> shown;
    int32_t focus;
  } cases[] = {
      {1, {0, 1, 2, 7, 8, 11, 12, 16, 18}, 1},
      {11, {0, 1, 2, 7, 8, 11, 12, 16, 18}, 1},
      {8, {0, 1, 2, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 1},
      {9, {0, 1, 2, 6, 7, 8, 10, 11, 12, 13, 14, 16, 18}, 1},
      {12, {0, 1, 2, 3, 4, 5, 7, 16, 18}, 1},
      {13, {7, 9, 16, 18}, -1},  // the name field it names is hidden: nothing takes the focus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each kind needs a fresh form, because a form whose list is filled ignores a second reply.
    const FrId form = Payment();
    Offer(form, {{c.kind, 4217}});
    EXPECT_EQ(Shown(form, 19), c.shown);
    EXPECT_EQ(FrGetFocus(), c.focus < 0 ? FrId(0) : Edit(form, c.focus));
    FrDestroy(form);
    Frame();
  }
  // The words are needed only for the balance text, which is read after some frames have run. The
  // value 4217 must appear with its thousands separator.
  UseUiWords();
  const FrId form = Payment();
  Offer(form, {{13, 4217}});
  for (int i = 0; i < 10; ++i) Frame();
  Array<wchar> text;
  CtlTextGetDisplayText(FrGetChild(form, 9), &text);
  const std::u16string shown(text.Data(), text.Count());
  // Only the part with the number is searched for, so the rest of the wording may change.
  EXPECT_NE(shown.find(u"balance: 4,217"), std::u16string::npos) << "the kind-13 text shows the method's value: " << std::string(shown.begin(), shown.end());
}

TEST_F(StoreFormsTest, PaymentCompleteness) {
  // Most cases come in pairs that differ in one field and lie on both sides of a rule. Kind 8 with
  // 05/2001 as start and expiry fails, as the start must come before the expiry; with 04/2001 it
  // passes, and without a start date the equal months no longer matter. The issue number
  // 4294967296 is 2^32, one more than 32 bits hold.
  struct Case {
    const char* what;
    uint32_t kind;
    std::u16string name, number, code, bank1, bank2, bank3, issue;
    uint32_t startMonth, startYear, expiryMonth, expiryYear;
    bool noStart;
    int32_t valid;
  } cases[] = {
      {"kind 4, three code digits", 4, u"A Buyer", u"4111111111111111", u"123", u"", u"", u"", u"", 1, 2000, 1, 2001,
       false, 0},
      {"kind 4, four code digits", 4, u"A Buyer", u"4111111111111111", u"1234", u"", u"", u"", u"", 1, 2000, 1, 2001,
       false, 1},
      {"kind 1 without the card number", 1, u"A Buyer", u"", u"123", u"", u"", u"", u"", 1, 2000, 1, 2001, false, 0},
      {"kind 8, start 05/2001 expiry 05/2001", 8, u"A Buyer", u"4111", u"123", u"", u"", u"", u"", 5, 2001, 5, 2001,
       false, 0},
      {"kind 8, start 04/2001 expiry 05/2001", 8, u"A Buyer", u"4111", u"123", u"", u"", u"", u"", 4, 2001, 5, 2001,
       false, 1},
      {"kind 8, no start date", 8, u"A Buyer", u"4111", u"123", u"", u"", u"", u"", 5, 2001, 5, 2001, true, 1},
      {"kind 8, an issue number past 32 bits", 8, u"A Buyer", u"4111", u"123", u"", u"", u"", u"4294967296", 4, 2001,
       5, 2001, false, 0},
      {"kind 12 without bank field 3", 12, u"A Buyer", u"4111", u"123", u"Holder", u"Bank", u"", u"", 1, 2000, 1,
       2001, false, 0},
      {"kind 12 with the bank fields", 12, u"A Buyer", u"4111", u"123", u"Holder", u"Bank", u"12345678", u"", 1, 2000,
       1, 2001, false, 1},
      {"kind 13 needs nothing", 13, u"", u"", u"", u"", u"", u"", u"", 1, 2000, 1, 2001, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId form = Payment();
    // The answer is 0 and not -1: a new form reports itself incomplete without being asked.
    EXPECT_EQ(Valid(form), 0) << "no method yet";
    Offer(form, {{c.kind, 1}});
    // Pairs each text with its child index. All seven are filled whatever the kind, so fields the
    // kind hides are set as well and must not upset the result.
    const std::pair<int32_t, const std::u16string*> texts[] = {{0, &c.name},  {1, &c.number}, {2, &c.code},
                                                              {3, &c.bank1}, {4, &c.bank2},  {5, &c.bank3},
                                                              {6, &c.issue}};
    for (auto [child, text] : texts) Fill(form, child, *text);
    // The date lists hold the month and the full year as item data, so the case's numbers are
    // looked up directly.
    PickValue(FrGetChild(form, 13), c.startMonth);
    PickValue(FrGetChild(form, 14), c.startYear);
    PickValue(FrGetChild(form, 11), c.expiryMonth);
    PickValue(FrGetChild(form, 12), c.expiryYear);
    // Comes after the dates are picked, so the equal months are in place and only the click can
    // make the form complete. It also disables the start month.
    if (c.noStart) {
      Click(FrGetChild(form, 15));
      Frame();
      EXPECT_FALSE(FrIsEnabled(FrGetChild(form, 13)));
    }
    EXPECT_EQ(Valid(form), c.valid);
    FrDestroy(form);
    Frame();
  }
}

TEST_F(StoreFormsTest, ChangingADateChecksAgain) {
  const FrId form = Payment();
  Offer(form, {{9, 1}});
  for (auto [child, text] : {std::pair{0, u"A Buyer"}, {1, u"4111"}, {2, u"123"}}) Fill(form, child, text);
  PickValue(FrGetChild(form, 13), 4);
  PickValue(FrGetChild(form, 14), 2001);
  // Only the expiry month is picked. The year stays at the list's first item, 2001, which makes
  // the expiry 05/2001 against a start of 04/2001.
  PickValue(FrGetChild(form, 11), 5);
  EXPECT_EQ(Valid(form), 1);
  // With the month back at 4 both dates are 04/2001. No text changes here, so the pick alone has
  // to bring the new report.
  PickValue(FrGetChild(form, 11), 4);
  EXPECT_EQ(Valid(form), 0) << "the expiry moved onto the start";
}

TEST_F(StoreFormsTest, PaymentRecord) {
  {
    // Bank kinds use the three bank fields, and the expiry must stay empty although its lists hold
    // a selection.
    SCOPED_TRACE("kind 12");
    const FrId form = Payment();
    Offer(form, {{12, 1}});
    for (auto [child, text] : {std::pair{0, u"A Buyer"}, {1, u"4111"}, {2, u"123"}, {3, u"Holder"}, {4, u"Bank"},
                               {5, u"12345678"}})
      Fill(form, child, text);
    StorePurchaseRecord rec{};
    FrSendMsg(form, STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(rec.paymentKind, 12u);
    EXPECT_EQ(Str(rec.expiry), u"") << "no expiry text";
    EXPECT_EQ(Str(rec.bankField1), u"Holder");
    EXPECT_EQ(Str(rec.bankField2), u"Bank");
    EXPECT_EQ(Str(rec.bankField3), u"12345678");
    EXPECT_EQ(Str(rec.cardNumber), u"4111");
  }
  {
    SCOPED_TRACE("kind 8");
    const FrId form = Payment();
    Offer(form, {{8, 1}});
    // 4294967295 is the largest number 32 bits can hold, the last one before the value refused in
    // the completeness test.
    Fill(form, 6, u"4294967295");
    PickValue(FrGetChild(form, 11), 7);
    PickValue(FrGetChild(form, 12), 2007);
    PickValue(FrGetChild(form, 13), 3);
    PickValue(FrGetChild(form, 14), 2001);
    StorePurchaseRecord rec{};
    FrSendMsg(form, STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(Str(rec.expiry), u"07/2007");
    EXPECT_EQ(rec.issueNumber, 4294967295u);
    EXPECT_EQ(rec.startMonth, 3u);
    EXPECT_EQ(rec.startYear, 1u) << "2001 modulo 100";
    Click(FrGetChild(form, 15));
    Frame();
    // The record is cleared and written anew: a start of 0 now shows that the form did not write 3
    // and 1 again.
    rec = {};
    FrSendMsg(form, STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(rec.startMonth, 0u);
    EXPECT_EQ(rec.startYear, 0u);
  }
}

TEST_F(StoreFormsTest, FieldsFilledToTheirLimitArriveWhole) {
  // Each row names a field and the most characters it takes. Every field has a character of its
  // own, so text that ended up in the wrong place would show in the record.
  struct Limit {
    bool billing;
    int32_t child;
    size_t chars;
    char16_t c;
  } limits[] = {
      {false, 0, 63, u'n'}, {false, 1, 19, u'4'}, {false, 2, 4, u'7'},  {false, 3, 63, u'h'}, {false, 4, 63, u'b'},
      {false, 5, 8, u'3'},  {false, 6, 32, u'1'}, {true, 0, 31, u's'},  {true, 1, 31, u't'},  {true, 2, 27, u'c'},
      {true, 3, 27, u'r'},  {true, 4, 27, u'p'},  {true, 5, 11, u'9'},
  };
  const FrId pay = Payment(), bill = Billing();
  Offer(pay, {{12, 1}});
  // "US" with its "Ot" shows the state-or-region text; no country of the
  // table has the code "Ot" that shows the province, so it is shown by hand.
  PickValue(FrGetChild(bill, 9), CountryIndex("US"));
  PickValue(FrGetChild(bill, 10), StateIndex("Ot"));
  ASSERT_TRUE(FrIsVisible(FrGetChild(bill, 3)));
  for (const Limit& l : limits) {
    SCOPED_TRACE(::testing::Message() << (l.billing ? "billing " : "payment ") << l.child);
    const FrId form = l.billing ? bill : pay;
    // Typing goes to the focused field and a hidden one cannot take the focus, so a field that the
    // chosen kind or country hides is shown first.
    if (l.billing && l.child == 4) FrShow(FrGetChild(form, l.child), 1);
    if (!l.billing) FrShow(FrGetChild(form, l.child), 1);
    // One character more than the limit is typed: the card number gets 20 digits and must keep 19.
    Type(Edit(form, l.child), std::u16string(l.chars + 1, l.c));
    EXPECT_EQ(CtlEditGetTextLength(Edit(form, l.child)), l.chars) << "one character more cannot be typed";
  }
  StorePurchaseRecord rec{};
  FrSendMsg(pay, STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
  // Both forms write into the same record, so this also checks that the billing form leaves the
  // payment form's fields as they were.
  FrSendMsg(bill, STORE_BILL_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(Str(rec.nameOnCard), std::u16string(63, u'n'));
  EXPECT_EQ(Str(rec.cardNumber), std::u16string(19, u'4'));
  EXPECT_EQ(Str(rec.securityCode), std::u16string(4, u'7'));
  EXPECT_EQ(Str(rec.bankField1), std::u16string(63, u'h'));
  EXPECT_EQ(Str(rec.bankField2), std::u16string(63, u'b'));
  EXPECT_EQ(Str(rec.bankField3), std::u16string(8, u'3'));
  // Two full lines and the line feed make 31 + 1 + 31 = 63 characters, the longest street the form
  // can produce.
  EXPECT_EQ(Str(rec.street), std::u16string(31, u's') + u"\n" + std::u16string(31, u't'));
  EXPECT_EQ(Str(rec.city), std::u16string(27, u'c'));
  EXPECT_EQ(Str(rec.stateText), std::u16string(27, u'r'));
  EXPECT_EQ(Str(rec.provinceText), std::u16string(27, u'p'));
  EXPECT_EQ(Str(rec.postalCode), std::u16string(11, u'9'));
}

TEST_F(StoreFormsTest, ResetEmptiesAllButTheName) {
  const FrId form = Payment();
  Offer(form, {{8, 1}});
  for (int32_t child = 0; child <= 6; ++child) Fill(form, child, u"12");
  // Moves the year off the first item, so that the selection of 0 expected below can only come
  // from the reset.
  PickValue(FrGetChild(form, 12), 2010);
  FrSendMsg(form, STORE_PAY_MSG_RESET, 0, 0);
  Frame();
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(form, 18)), 0u);
  for (int32_t child = 0; child <= 6; ++child)
    EXPECT_EQ(CtlEditGetTextLength(Edit(form, child)), child == 0 ? 2u : 0u) << child;
  EXPECT_EQ(CtlDropListGetSelection(FrGetChild(form, 12)), 0);
  // Without a method the form shows the same children as for kind 1.
  EXPECT_EQ(Shown(form, 19), (std::vector<int32_t>{0, 1, 2, 7, 8, 11, 12, 16, 18}));
  EXPECT_EQ(Valid(form), 0);
  Offer(form, {{1, -1}});
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(form, 18)), 1u) << "filled again after the reset";
}

// The state list shows for "US" alone and the state-or-region text for its
// "Ot", which it then needs; elsewhere the state code is "Ot".
TEST_F(StoreFormsTest, BillingByCountry) {
  // Two kinds of incompleteness are kept apart: needsRegion marks the case that also needs the
  // region text, and valid is the result once every needed field is filled.
  struct Case {
    const char* country;  // "__": the first item chosen again
    const char* state;    // nullptr: the list left as it is
    std::vector<int32_t> shown;
    bool needsRegion;
    int32_t valid;
    const char16_t* stateCode;
  } cases[] = {
      {"DE", nullptr, {0, 1, 2, 5, 6, 7, 9}, false, 1, u"Ot"},
      {"CA", nullptr, {0, 1, 2, 5, 6, 7, 9}, false, 1, u"Ot"},
      {"GB", "TX", {0, 1, 2, 5, 6, 7, 9}, false, 1, u"Ot"},
      {"__", nullptr, {0, 1, 2, 5, 6, 7, 9}, false, 0, u"Ot"},
      {"US", "TX", {0, 1, 2, 5, 6, 7, 8, 9, 10}, false, 1, u"TX"},
      {"US", "Ot", {0, 1, 2, 3, 5, 6, 7, 8, 9, 10}, true, 1, u"Ot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.country << " " << (c.state ? c.state : "-"));
    const FrId form = Billing();
    for (auto [child, text] : {std::pair{0, u"1 Main Street"}, {1, u"Flat 2"}, {5, u"12345"}})
      Fill(form, child, text);
    const bool choose = !std::strcmp(c.country, "__");
    // The item "__" stands for no country and holds 0xFFFFFFFF, which no index of the table can
    // equal. Choosing it leaves the form incomplete even with all texts filled.
    PickValue(FrGetChild(form, 9), choose ? 0xFFFFFFFFu : CountryIndex(c.country));
    // For "GB" this sets a state in a list that is hidden. The record must still say "Ot", so the
    // country decides and not the list's selection.
    if (c.state) PickValue(FrGetChild(form, 10), StateIndex(c.state));
    EXPECT_EQ(Shown(form, 11), c.shown);
    EXPECT_EQ(Valid(form), 0) << "no city";
    // The city is left to the end on purpose: the report turns from 0 to 1 here, unless the region
    // is still wanting.
    Type(Edit(form, 2), u"Springfield");
    if (c.needsRegion) {
      EXPECT_EQ(Valid(form), 0) << "no region";
      Type(Edit(form, 3), u"Guam");
    }
    EXPECT_EQ(Valid(form), c.valid);
    StorePurchaseRecord rec{};
    FrSendMsg(form, STORE_BILL_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(Str(rec.stateCode), c.stateCode);
    EXPECT_EQ(Str(rec.stateText), c.needsRegion ? u"Guam" : u"");
    EXPECT_EQ(Str(rec.provinceText), u"");
    // The country code is widened character by character, so "__" too is expected in the record as
    // it stands.
    EXPECT_EQ(Str(rec.countryCode), std::u16string(c.country, c.country + 2));
    EXPECT_EQ(Str(rec.street), u"1 Main Street\nFlat 2");
    EXPECT_EQ(Str(rec.city), u"Springfield");
    EXPECT_EQ(Str(rec.postalCode), u"12345");
    Fill(form, 1, u"");
    rec = {};
    FrSendMsg(form, STORE_BILL_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
    EXPECT_EQ(Str(rec.street), u"1 Main Street") << "no line feed without line 2";
    FrDestroy(form);
    Frame();
  }
}

TEST_F(StoreFormsTest, FontSetChangeRebuildsTheLists) {
  UseUiWords();
  const FrId form = Billing();
  const FrId countries = FrGetChild(form, 9), states = FrGetChild(form, 10);
  for (int i = 0; i < 20; ++i) Frame();
  // One more than the table, for the "__" item that stands before the countries.
  EXPECT_EQ(CtlDropListGetCount(countries), CONST_COUNTRY_COUNT + 1);
  // The order: "__" and the priority codes, then by name without regard to case.
  // "Andorra" and "ANDORRA" differ only in case.
  const char* const first[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US", "AD", "AO"};
  for (int32_t i = 0; i < 10; ++i) {
    // The "__" item has no index in the table, so its code is supplied here and the table is not
    // asked with 0xFFFFFFFF.
    const uint32_t v = CtlDropListGetItemData(countries, i);
    const char* c = v == 0xFFFFFFFFu ? "__" : ConstGetCountryCode(v);
    EXPECT_STREQ(c, first[i]) << i;
  }
  EXPECT_EQ(ConstGetStateCode(CtlDropListGetItemData(states, 0)), std::string("CA"));
  EXPECT_EQ(ConstGetStateCode(CtlDropListGetItemData(states, 1)), std::string("DE"));

  // The blank item is selected when the rebuild comes, so its disappearance also takes away the
  // selection, which then lands on item 1.
  Pick(countries, ItemOf(countries, 0xFFFFFFFFu));
  FrSetFontSet(0, 1);  // fonts kept, the broadcast sent
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(CtlDropListGetCount(countries), CONST_COUNTRY_COUNT) << "rebuilt without the \"__\" item";
  EXPECT_EQ(ItemOf(countries, 0xFFFFFFFFu), -1);
  EXPECT_EQ(CtlDropListGetSelection(countries), 1);

  // A second rebuild with real choices: both are compared by item data, because what must survive
  // is the country and state and not their position.
  PickValue(countries, CountryIndex("FR"));
  PickValue(states, StateIndex("AK"));
  FrSetFontSet(0, 1);  // fonts kept, the broadcast sent
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(CtlDropListGetItemData(countries, CtlDropListGetSelection(countries)), CountryIndex("FR"));
  EXPECT_EQ(CtlDropListGetItemData(states, CtlDropListGetSelection(states)), StateIndex("AK"));
}

// A recording running while the card number is typed into the focused card
// field keeps its key and character records as zeros; typed into an edit of
// no store form after the focus left, they are recorded whole.
TEST_F(StoreFormsTest, RecordingKeepsNoTypedCardDigits) {
  const FrId form = Payment();
  const UiCtlLabelledEditDesc desc = {0, nullptr};
  // A plain edit outside any store form, placed below the payment form. It shows that recording
  // works in general and that only the card field is blanked.
  const FrId other = FrCreate(host, 0, 9, UiCtlLabelledEditProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
  FrSetRect(other, {560, 600}, {300, 30});
  Frame();
  // Recording begins once both edits exist, so it holds just the typed keys and characters.
  StoreKitRecording recording;
  Type(Edit(form, 1), u"4111111111111111");
  Type(FrGetChild(other, 0), u"abc");
  const StoreKitRecording::Typed typed = recording.Stop();
  EXPECT_EQ(typed.chars, std::u16string(16, u'\0') + u"abc");
  // Each of the 16 + 3 characters leaves two key records, 38 in all. The first 32 belong to the
  // card number and are zero; the count is asserted so that the loop cannot pass on an empty list.
  ASSERT_EQ(typed.keys.size(), 2u * 19);
  for (size_t i = 0; i < typed.keys.size(); ++i)
    EXPECT_EQ(typed.keys[i], i < 32 ? 0u : uint32_t(OS_KEY_OTHER)) << i;
  wchar held[20] = {};
  CtlEditGetText(Edit(form, 1), 20, held);
  EXPECT_EQ(Str(held), u"4111111111111111") << "the field itself took the digits";
}

// The last text each edit asked to draw (an edit asks itself, so that a
// handler above it may draw it).
std::map<FrId, std::u16string> s_formsDrawn;
// Sits on an edit as an added handler, notes the text it is about to draw and passes the message
// on, so drawing goes ahead as usual. A later draw replaces the earlier text.
uint32_t StoreFormsDrawRecorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == CTL_EDIT_MSG_DRAW_TEXT && p1) {
    const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
    // A length of UINT32_MAX means that the text ends at its terminator; any other length is taken
    // as it is.
    s_formsDrawn[msg->frameId] =
        rec->length == UINT32_MAX ? std::u16string(rec->text) : std::u16string(rec->text, rec->length);
  }
  return FrCallNextProc(msg, p1, p2);
}

// The security code is drawn as stars, as a password is; the card number
// shows its digits, and the record gets both as typed.
TEST_F(StoreFormsTest, TheSecurityCodeIsMaskedAsAPassword) {
  const FrId form = Payment();
  Offer(form, {{1, -1}});
  // The map is a global keyed by frame, so it is emptied before and after the test to keep out
  // texts of other frames.
  s_formsDrawn.clear();
  for (int32_t child : {1, 2}) FrAddHandler(Edit(form, child), StoreFormsDrawRecorder, 0);
  Type(Edit(form, 1), u"4111111111111111");
  Type(Edit(form, 2), u"987");
  // A frame must run after the last character, or the map could still hold the text of an earlier
  // draw.
  Frame();
  EXPECT_EQ(s_formsDrawn[Edit(form, 2)], u"***");
  EXPECT_EQ(s_formsDrawn[Edit(form, 1)], u"4111111111111111");
  StorePurchaseRecord rec{};
  FrSendMsg(form, STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(Str(rec.securityCode), u"987");
  EXPECT_EQ(Str(rec.cardNumber), u"4111111111111111");
  s_formsDrawn.clear();
}

// Whether a freed block still holds the card number, as typed (16-bit).
void StoreFormsWatchFree(const void* block, size_t size, void* user) {
  static const char16_t kDigits[] = u"4111111111111111";
  const size_t bytes = sizeof kDigits - sizeof(char16_t);
  const auto* p = static_cast<const uint8_t*>(block);
  // Moves by single bytes, so the digits are found at odd offsets as well. Adding on the left
  // keeps blocks under 32 bytes out of the loop, where size - bytes would wrap round.
  for (size_t i = 0; i + bytes <= size; ++i)
    if (!std::memcmp(p + i, kDigits, bytes)) {
      // Stops at the first match, so the count is of blocks and not of copies.
      ++*static_cast<int*>(user);
      return;
    }
}

TEST_F(StoreFormsTest, NoFreedBlockKeepsTheCardNumber) {
  const FrId form = Payment();
  Offer(form, {{8, 1}});
  int kept = 0;
  // The watch covers typing, writing and destroying the form, as each of these may free a buffer
  // that held the digits.
  MemTestWatchFrees(StoreFormsWatchFree, &kept);
  Type(Edit(form, 1), u"4111111111111111");
  // Typing in another field takes the focus from the card number, so what happens on leaving it is
  // watched too.
  Type(Edit(form, 6), u"12");
  StorePurchaseRecord rec{};
  FrSendMsg(form, STORE_PAY_MSG_WRITE, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(Str(rec.cardNumber), u"4111111111111111");
  // The form must be destroyed while the watch still runs, since its own text buffers are freed
  // here.
  FrDestroy(form);
  Frame();
  // Ends the watch before the count goes out of scope, as the watcher keeps its address.
  MemTestWatchFrees(nullptr, nullptr);
  EXPECT_EQ(kept, 0) << "blocks freed with the card number in them";
}

}  // namespace

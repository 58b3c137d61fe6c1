// The payment forms' rules as tables (which children a kind shows, when the
// payment data is complete, the issue number), the country lists' order, the
// quote reply's fields, and the store's edit filter on a real edit: markup
// kept out, nothing copied or cut to the clipboard, the recording mask held
// while the edit has the focus.
#include "Game/Store/StoreApi.h"
#include "Platform/Evt/EvtRecApi.h"
#include "support/controls/CtlEditKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bit n of the mask stands for child n. Children 7, 16 and 18 are always set, so callers list only
// what varies: {9} gives bits 7, 9, 16 and 18, or 0x50280.
uint32_t StorePayTestBits(std::initializer_list<uint32_t> children) {
  uint32_t bits = 1u << 7 | 1u << 16 | 1u << 18;
  for (uint32_t c : children) bits |= 1u << c;
  return bits;
}

TEST(StorePaymentRulesTest, ChildrenByKind) {
  const uint32_t card = StorePayTestBits({0, 1, 2, 8, 11, 12});
  // Kinds 8 and 9 add to the card set, and only 8 also has children 15 and 17. Kind 12 swaps 8, 11
  // and 12 for 3, 4 and 5. Kind 13 shows neither child 0 nor child 1, and its expected focus value
  // is 0.
  for (uint32_t kind = 1; kind <= 13; ++kind) {
    uint32_t want = card;
    if (kind == 8) want = StorePayTestBits({0, 1, 2, 8, 11, 12, 6, 10, 13, 14, 15, 17});
    if (kind == 9) want = StorePayTestBits({0, 1, 2, 8, 11, 12, 6, 10, 13, 14});
    if (kind == 12) want = StorePayTestBits({0, 1, 2, 3, 4, 5});
    if (kind == 13) want = StorePayTestBits({9});
    EXPECT_EQ(StorePaymentShown(kind), want) << kind;
    EXPECT_EQ(StorePaymentFocusChild(kind), kind == 13 ? 0u : 1u) << kind;
  }
}

// Neighbouring rows mostly differ in one field, so a failure points at one rule. Start 05/2019
// fails against expiry 05/2019 while 04/2019 passes: the start must be strictly earlier. The check
// button lifts that for kind 8 but not for kind 9.
TEST(StorePaymentRulesTest, Validation) {
  struct Case {
    const char* what;
    // The rows fill this by position, so reordering the struct's members changes what each row
    // means.
    StorePaymentFields f;
    bool valid;
  } cases[] = {
      {"no method", {0, true, true, 4, {}, 0, 0, 1, 2030, false, u""}, false},
      {"kind 13 needs nothing", {13, false, false, 0, {}, 0, 0, 0, 0, false, nullptr}, true},
      {"kind 4, three digits", {4, true, true, 3, {}, 0, 0, 1, 2030, false, u""}, false},
      {"kind 4, four digits", {4, true, true, 4, {}, 0, 0, 1, 2030, false, u""}, true},
      {"kind 1, three digits", {1, true, true, 3, {}, 0, 0, 1, 2030, false, u""}, true},
      {"kind 1 without a name", {1, false, true, 3, {}, 0, 0, 1, 2030, false, u""}, false},
      {"kind 8, start 05/2019 expiry 05/2019", {8, true, true, 3, {}, 5, 2019, 5, 2019, false, u""}, false},
      {"kind 8, start 04/2019 expiry 05/2019", {8, true, true, 3, {}, 4, 2019, 5, 2019, false, u""}, true},
      {"kind 8, the check button without dates", {8, true, true, 3, {}, 5, 2019, 5, 2019, true, u""}, true},
      {"kind 9 ignores the check button", {9, true, true, 3, {}, 5, 2019, 5, 2019, true, u""}, false},
      {"kind 8, an issue number past 32 bits", {8, true, true, 3, {}, 4, 2019, 5, 2019, false, u"4294967296"},
       false},
      {"kind 8, the largest issue number", {8, true, true, 3, {}, 4, 2019, 5, 2019, false, u"4294967295"}, true},
      {"kind 12 needs the bank fields", {12, true, true, 3, {true, true, false}, 0, 0, 0, 0, false, u""}, false},
      {"kind 12 with the bank fields", {12, true, true, 3, {true, true, true}, 0, 0, 0, 0, false, u""}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(StorePaymentValid(c.f), c.valid) << c.what;
}

TEST(StorePaymentRulesTest, CountryOrder) {
  struct Entry {
    const wchar* code;
    const wchar* name;
  };
  // AO stands before AD here, so a stable sort that saw their names as equal would leave them in
  // the wrong order; only the comparison by code puts AD first.
  std::vector<Entry> list = {{u"US", u"United States"}, {u"at", u"austria"}, {u"DE", u"Germany"},
                             {u"__", u"Choose"},        {u"BE", u"Belgium"}, {u"CA", u"Canada"},
                             {u"AO", u"ANDORRA"},       {u"AL", u"Albania"}, {u"GB", u"United Kingdom"},
                             {u"AD", u"Andorra"}};
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry& a, const Entry& b) { return StoreCountryOrder(a.code, a.name, b.code, b.name); });
  std::vector<std::u16string> codes;
  for (const Entry& e : list) codes.push_back(e.code);
  // "__" leads, then CA, DE, GB and US, then the rest by name without regard to case: AL precedes
  // AD because Albania precedes Andorra, and lower-case austria still precedes Belgium.
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"__", u"CA", u"DE", u"GB", u"US", u"AL", u"AD", u"AO", u"at", u"BE"}))
      << "names equal but for case go by code";
}

// State "Ot" adds bit 3 under US but nothing under DE. Country codes match by exact case: "Ot"
// gives bit 4, "ot" gives nothing.
TEST(StorePaymentRulesTest, BillingChildrenByCountryAndState) {
  struct Case {
    const wchar* country;
    const wchar* state;
    uint32_t shown;
  } cases[] = {
      {nullptr, nullptr, 0},
      {u"US", nullptr, 1u << 8 | 1u << 10},
      {u"US", u"CA", 1u << 8 | 1u << 10},
      {u"US", u"Ot", 1u << 3 | 1u << 8 | 1u << 10},
      {u"DE", u"Ot", 0},
      {u"Ot", nullptr, 1u << 4},
      {u"ot", nullptr, 0},
      {u"__", nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoreBillingShown(c.country, c.state), c.shown)
        << (c.country ? std::u16string(c.country).size() : 0) << " " << (c.state ? 1 : 0);
}

TEST(StorePaymentRulesTest, QuoteReplyFields) {
  StoreCartReply r{};
  r.totals[1] = 2;
  const float amounts[5] = {10.5f, 1, 2, 3, 16.5f};
  // The floats are copied byte for byte from totals[3] on, so amount 0 is the first, 10.5, and
  // amount 4 the last, 16.5.
  std::memcpy(&r.totals[3], amounts, sizeof amounts);
  r.count = 20;
  // Stored as 0xFFFFFFFF, the count must read back as the signed value -1.
  r.items[0] = 8, r.counts[0] = uint32_t(-1);
  EXPECT_EQ(StoreCartReplyCurrency(r), 2u);
  EXPECT_EQ(StoreCartReplyAmount(r, 0), 10.5f);
  EXPECT_EQ(StoreCartReplyAmount(r, 4), 16.5f);
  EXPECT_EQ(StoreCartReplyMethodCount(r), 13u) << "a count above 13 is cut";
  EXPECT_EQ(StoreCartReplyMethodKind(r, 0), 8u);
  EXPECT_EQ(StoreCartReplyMethodValue(r, 0), -1);
}

class StoreEditFilterTest : public CtlEditKit {
 protected:
  // The filter is attached before the focus is set, so it is already in place when the focus
  // arrives; the recording mask test counts on that.
  FrId FilteredEdit() {
    const FrId e = Edit(0, 200, false);
    FrAddHandler(e, StoreEditFilterProc, 0);
    FrSetFocus(e);
    Frame();
    return e;
  }
};

TEST_F(StoreEditFilterTest, MarkupIsKeptOut) {
  const FrId e = FilteredEdit();
  Type(u"<");
  EXPECT_EQ(Text(e), u"");
  // Only the brackets are dropped; the b between them stays.
  Type(u"a<b>c");
  EXPECT_EQ(Text(e), u"abc");
  ClipboardSetText(u"x<y>z");
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"abcxyz") << "pasted text cleaned too";
}

TEST_F(StoreEditFilterTest, NothingLeavesForTheClipboard) {
  const FrId e = FilteredEdit();
  Type(u"4111111111111111");
  // Everything is selected first, since without a selection copy and cut would have nothing to
  // take and the checks would prove little.
  Down(OS_KEY_A, kCtrl);
  ClipboardSetText(u"kept");
  struct Key {
    uint32_t code, mods;
  } keys[] = {{kKeyC, kCtrl}, {kKeyX, kCtrl}, {OS_KEY_INSERT, kCtrl}, {OS_KEY_DELETE, kShift}};
  // The text is checked as well as the clipboard, because a blocked cut must not delete the
  // selection either.
  for (const Key& k : keys) {
    Down(k.code, k.mods);
    EXPECT_EQ(Clipboard(), u"kept") << k.code;
    EXPECT_EQ(Text(e), u"4111111111111111") << k.code;
  }
  // The selection is still there after the four keys, so the paste replaces all sixteen digits
  // instead of adding to them.
  ClipboardSetText(u"5");
  Down(kKeyV, kCtrl);
  EXPECT_EQ(Text(e), u"5") << "pasting in stays allowed";
}

TEST_F(StoreEditFilterTest, RecordingMaskFollowsTheFocus) {
  // The later checks compare exact values, so the mask must start at 0.
  ASSERT_EQ(EvtRecInputHidden(), 0u);
  const FrId e = FilteredEdit();
  EXPECT_EQ(EvtRecInputHidden(), 1u);
  // This edit has no filter, so moving the focus to it must clear the mask.
  const FrId other = Edit(0, 100, false);
  FrSetFocus(other);
  Frame();
  EXPECT_EQ(EvtRecInputHidden(), 0u);
  FrSetFocus(e);
  Frame();
  EXPECT_EQ(EvtRecInputHidden(), 1u);
  FrDestroy(e);
  Frame();
  EXPECT_EQ(EvtRecInputHidden(), 0u) << "off when the edit goes with the focus";
}

}  // namespace

// The item icon's rules as tables: background and highlight states by flag,
// the background tint, key hints, quantity digits and the tool tip a change
// leaves.
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlItemImageInternal.h"
#include "Game/Controls/GmWindowsApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row is one flag word, and the rows with two bits fix the precedence. For the background,
// 0x1 or 0x2 gives -1 and outranks 0x1000, which outranks 0x4: 0x1001 gives -1 and 0x1004 gives 2.
// The highlight ranks differently, 0x4 before 0x8 before 0x800, so 0x80C gives 3 while 0x1800
// still gives 1.
TEST(GmCtlItemImageRulesTest, BackgroundAndHighlightStatesByFlag) {
  struct Row {
    uint32_t flags;
    int32_t background;
    uint32_t highlight;
  };
  const Row rows[] = {
      {0, 0, 0},          {0x1, -1, 0},       {0x2, -1, 0},       {0x4, 3, 3},
      {0x8, 0, 2},        {0x800, 0, 1},      {0x1000, 2, 0},     {0x1004, 2, 3},
      {0x808, 0, 2},      {0x80C, 3, 3},      {0x1001, -1, 0},    {0x1800, 2, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GmItImgBackgroundState(r.flags), r.background) << std::hex << r.flags;
    EXPECT_EQ(GmItImgHighlightState(r.flags), r.highlight) << std::hex << r.flags;
  }
}

// Rows with more than one bit show which tint wins. 0x420010 stays green because 0x10 outranks
// 0x400000 and 0x20000, and 0x420000 takes the colour of 0x400000. Only 0x10000000 together with
// 0x10 beats the green. Whenever a condition named in the test fails, the colour is opaque white
// whatever the word holds.
TEST(GmCtlItemImageRulesTest, TheBackgroundIsTintedOnlyInStateZeroWithAnItemAndThePreference) {
  struct Row {
    int32_t state;
    bool item, pref, hasWord;
    uint32_t word, colour;
  };
  const uint32_t white = 0xFFFFFFFFu;
  const Row rows[] = {
      {0, true, true, true, 0x10, 0xFF00FF00u},
      {0, true, true, true, 0x10000010, 0xFFED1C24u},
      {0, true, true, true, 0x10000000, white},  // the red needs bit 0x10 too
      {0, true, true, true, 0x400000, 0xFFAF78FFu},
      {0, true, true, true, 0x20000, 0xFFFFD232u},
      {0, true, true, true, 0x420010, 0xFF00FF00u},
      {0, true, true, true, 0x420000, 0xFFAF78FFu},
      {0, true, true, true, 0, white},
      {0, true, false, true, 0x10, white},   // preference off
      {2, true, true, true, 0x10, white},    // being dragged
      {3, true, true, true, 0x400000, white},
      {0, false, true, true, 0x10, white},   // no item
      {0, true, true, false, 0x10, white},   // a PvP entry has no flag word
  };
  for (const Row& r : rows)
    EXPECT_EQ(GmItImgBackgroundColour(r.state, r.item, r.pref, r.hasWord, r.word), r.colour)
        << r.state << " " << r.item << r.pref << r.hasWord << " " << std::hex << r.word;
}

// The rows sample the ends of each range. Codes 49 to 57 map to code - 49 and 96 to 104 to code -
// 96, so both runs share cells 0 to 8. Codes 48 and 95 share cell 9, and 32 to 43 map to code -
// 22, for example 43 to 21. The codes just outside each range must give -1.
TEST(GmCtlItemImageRulesTest, KeyHintCells) {
  const std::pair<uint32_t, int32_t> rows[] = {{49, 0},  {53, 4},  {57, 8},  {96, 0},  {104, 8}, {32, 10},
                                               {43, 21}, {48, 9},  {95, 9},  {0, -1},  {31, -1}, {44, -1},
                                               {47, -1}, {58, -1}, {94, -1}, {105, -1}, {200, -1}};
  for (const auto& [code, cell] : rows) EXPECT_EQ(GmItImgKeyCell(code), cell) << code;
}

// Quantities 0 and 1 yield no digits at all, and anything above 9999 is shown as 9999, up to the
// largest 32-bit value.
TEST(GmCtlItemImageRulesTest, QuantityDigitsFromTheLeftCappedAtFourDigits) {
  const std::pair<uint32_t, std::string> rows[] = {{0, ""},         {1, ""},          {2, "2"},
                                                   {10, "10"},      {99, "99"},       {100, "100"},
                                                   {250, "250"},    {1000, "1000"},   {9999, "9999"},
                                                   {10000, "9999"}, {12345, "9999"},  {0xFFFFFFFFu, "9999"}};
  for (const auto& [quantity, text] : rows) {
    // Four entries are enough because of the cap: 12345 becomes 9, 9, 9, 9 with a count of 4. Only
    // the first n entries are read back.
    uint32_t digits[4] = {};
    const uint32_t n = GmItImgDigits(quantity, digits);
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += char('0' + digits[i]);
    EXPECT_EQ(s, text) << quantity;
  }
}

TEST(GmCtlItemImageRulesTest, TheToolTipByKindQuantityAndFlags) {
  struct Row {
    uint32_t flags, kind, item;
    int32_t override;
    GmItImgTipAction action;
    FrProc proc;
    uint32_t length, words[3];
  };
  // An override of 0 or more picks the quantity callback and puts the quantity in the second word,
  // which moves 255 to the third; -1 means no override. Kind 1 ignores its override of 3. The bits
  // 0x8 and 0x400 keep the present tip, but only while there is an item.
  const Row rows[] = {
      {0, 0, 0, -1, GM_ITIMG_TIP_CLEAR, nullptr, 0, {}},
      {0x8, 0, 0, -1, GM_ITIMG_TIP_CLEAR, nullptr, 0, {}},  // no item: removed whatever the flags
      {0x8, 0, 5, -1, GM_ITIMG_TIP_KEEP, nullptr, 0, {}},
      {0x400, 1, 5, -1, GM_ITIMG_TIP_KEEP, nullptr, 0, {}},
      {0, 0, 5, -1, GM_ITIMG_TIP_SET, GmTipItemProc, 8, {5, 255, 0}},
      {0, 0, 5, 0, GM_ITIMG_TIP_SET, GmTipItemQuantityProc, 12, {5, 0, 255}},
      {0, 0, 5, 250, GM_ITIMG_TIP_SET, GmTipItemQuantityProc, 12, {5, 250, 255}},
      {0, 1, 7, 3, GM_ITIMG_TIP_SET, GmTipItemPvpProc, 8, {7, 255, 0}},
      {0, 2, 9, -1, GM_ITIMG_TIP_SET, GmTipItemUnlockProc, 8, {9, 255, 0}},  // the tips read the flags word too
      {0, 3, 9, -1, GM_ITIMG_TIP_CLEAR, nullptr, 0, {}},
  };
  for (const Row& r : rows) {
    const GmItImgTip tip = GmItImgTipOf(r.flags, r.kind, r.item, r.override);
    SCOPED_TRACE(testing::Message() << std::hex << r.flags << " kind " << r.kind << " item " << r.item);
    EXPECT_EQ(tip.action, r.action);
    // For keep and clear only the action counts, so the other fields are not compared.
    if (r.action != GM_ITIMG_TIP_SET) continue;
    EXPECT_EQ(tip.proc, r.proc);
    EXPECT_EQ(tip.length, r.length);
    // The length is in bytes and each word has four, so 8 compares two words and 12 compares
    // three.
    for (uint32_t i = 0; i < r.length / 4; ++i) EXPECT_EQ(tip.words[i], r.words[i]) << i;
  }
  // The two calls differ only in flag 0x100, so the change in both alignments comes from that bit
  // alone.
  const GmItImgTip beside = GmItImgTipOf(0, 0, 5, -1), above = GmItImgTipOf(0x100, 0, 5, -1);
  EXPECT_EQ(beside.frameAlign, 12u);
  EXPECT_EQ(beside.tipAlign, 3u);
  EXPECT_EQ(above.frameAlign, 10u);
  EXPECT_EQ(above.tipAlign, 5u);
}

}  // namespace

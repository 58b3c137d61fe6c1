/*
 * Pins down the character helpers at their borders: letter test, range index, ideograph class bits
 * and ASCII case mapping. Expected values sit in tables, and the ideograph test also walks the
 * whole range and counts how often each class bit occurs.
 */
#include "Base/rtl/CharApi.h"

#include <gtest/gtest.h>

namespace {

TEST(CharClass, LettersAndRanges) {
  struct Case {
    wchar c;
    int letter;
    int range;
  };
  // Rows sit at range borders: 0x9FA5 is still in range 11, while 0x9FA6 is in none, given as -1.
  // Being a letter is separate from the range: 0xFF20 and 0xFF21 share range 14, but only the
  // second is a letter.
  static const Case kCases[] = {
      {0x0000, 0, 0},  {0x001F, 0, 0},   {0x0020, 0, 1},  {0x0030, 0, 1},   {'A', 1, 1},     {'Z', 1, 1},
      {'[', 0, 1},     {'a', 1, 1},      {'z', 1, 1},     {0x007E, 0, 1},   {0x007F, 0, -1}, {0x00A0, 0, -1},
      {0x00A1, 0, 2},  {0x00BF, 0, 2},   {0x00C0, 1, 2},  {0x00D7, 1, 2},   {0x017F, 1, 2},  {0x0180, 0, -1},
      {0x0390, 0, -1}, {0x0391, 1, 3},   {0x045F, 1, 3},  {0x0460, 0, -1},  {0x2010, 0, 4},  {0x20B5, 0, 4},
      {0x20B6, 0, -1}, {0x2100, 0, 5},   {0x266A, 0, 5},  {0x3000, 0, 6},   {0x301F, 0, 6},  {0x3040, 0, -1},
      {0x3041, 1, 7},  {0x3094, 1, 7},   {0x30A1, 1, 8},  {0x30FE, 1, 8},   {0x3105, 1, 9},  {0x3129, 1, 9},
      {0x3131, 1, 10}, {0x318E, 1, 10},  {0x4DFF, 0, -1}, {0x4E00, 1, 11},  {0x9FA5, 1, 11}, {0x9FA6, 0, -1},
      {0xAC00, 1, 12}, {0xD7A3, 1, 12},  {0xD7A4, 0, -1}, {0xF900, 1, 13},  {0xFA6A, 1, 13}, {0xFF01, 0, 14},
      {0xFF20, 0, 14}, {0xFF21, 1, 14},  {0xFF3A, 1, 14}, {0xFF3B, 0, 14},  {0xFF41, 1, 14}, {0xFF5A, 1, 14},
      {0xFF64, 0, 14}, {0xFF65, 0, 15},  {0xFF9F, 0, 15}, {0xFFA0, 0, -1},  {0xFFE0, 0, 16}, {0xFFE6, 0, 16},
      {0xFFE7, 0, -1}, {0xFFFF, 0, -1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CharIsLetter(c.c), c.letter) << std::hex << (unsigned)c.c;
    EXPECT_EQ(CharRangeIndex(c.c), c.range) << std::hex << (unsigned)c.c;
  }
}

// The class table's sets: sizes as derived, and every ideograph in one.
TEST(CharClass, IdeographClassTable) {
  uint32_t perBit[8] = {};
  for (uint32_t c = CHAR_CJK_FIRST; c <= CHAR_CJK_LAST; ++c) {
    uint8_t bits = CharCjkInfo(wchar(c));
    ASSERT_NE(bits, 0) << std::hex << c;
    EXPECT_NE(bits & 0xC0, 0xC0) << std::hex << c;  // simplified-set or the rest, never both
    for (int b = 0; b < 8; ++b) perBit[b] += (bits >> b) & 1;
  }
  // The last two counts add up to 6763 + 14139 = 20902, the number of code points from 0x4E00 to
  // 0x9FA5, so each ideograph carries exactly one of bits 6 and 7.
  const uint32_t kExpected[8] = {4620, 1799, 2966, 3390, 5410, 0, 6763, 14139};
  for (int b = 0; b < 8; ++b) EXPECT_EQ(perBit[b], kExpected[b]) << "bit " << (1 << b);
  // One (U+4E00) is common to every set but the traditional-only ones.
  EXPECT_EQ(CharCjkInfo(0x4E00), 0x57);
  EXPECT_EQ(CharCjkInfo(0x9FA5), 0x80);
  for (wchar c : {wchar(0), wchar('A'), wchar(0x4DFF), wchar(0x9FA6), wchar(0xAC00), wchar(0xFFFF)}) {
    EXPECT_EQ(CharCjkInfo(c), 0) << std::hex << (unsigned)c;
  }
}

TEST(CharClass, AsciiCaseOnly) {
  // The neighbours of the two letter runs (@ [ ` {) and letters outside ASCII, accented or
  // full-width, must come back unchanged.
  const wchar in[] = u"azAZ@[`{\u00E9\u00C9\uFF41";
  const wchar up[] = u"AZAZ@[`{\u00E9\u00C9\uFF41";
  const wchar low[] = u"azaz@[`{\u00E9\u00C9\uFF41";
  for (size_t i = 0; in[i]; ++i) {
    EXPECT_EQ(CharToUpperAscii(in[i]), up[i]) << i;
    EXPECT_EQ(CharToLowerAscii(in[i]), low[i]) << i;
  }
}

}  // namespace

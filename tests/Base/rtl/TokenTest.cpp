#include "Base/rtl/TokenApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TokenHslCases.inc"

namespace {

TEST(TokenTable, SizeIsTwiceTheCountRoundedUpToAPowerOfTwo) {
  static const TokenPair kPairs[] = {{u"a", 1}, {u"bb", 2}, {u"ccc", 3}, {u"dddd", 4}, {u"eeeee", 5}};
  for (auto [count, size] : {std::pair{1u, 2u}, {2u, 4u}, {3u, 8u}, {4u, 8u}, {5u, 16u}}) {
    TokenTable t;
    TokenTableBuild(&t, count, kPairs);
    EXPECT_EQ(t.size, size) << count;
    EXPECT_EQ(t.mask, size - 1);
    EXPECT_EQ(t.shortest, 1u);
  }
}

// Find answers with the first token in probe order that starts the text.
TEST(TokenTable, FindTakesTheFirstTokenInProbeOrder) {
  struct Case {
    TokenPair pairs[2];
    int32_t id;
    ptrdiff_t moved;
  };
  static const Case kCases[] = {
      {{{u"b", 1}, {u"bold", 2}}, 1, 1},
      {{{u"bold", 2}, {u"b", 1}}, 2, 4},
      {{{u"bold", 2}, {u"italic", 3}}, 2, 4},
  };
  for (const Case& c : kCases) {
    TokenTable t;
    TokenTableBuild(&t, 2, c.pairs);
    const wchar* text = u"bold text";
    const wchar* cursor = text;
    int32_t id = 0;
    EXPECT_EQ(TokenTableFind(&t, &cursor, &id), 1);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(cursor - text, c.moved);
  }
}

TEST(TokenTable, LookupMatchesTheWholeStringIgnoringAsciiCase) {
  static const TokenPair kPairs[] = {{u"bold", 7}, {u"italic", 9}, {u"br", 11}, {u"color", 13}};
  TokenTable t;
  TokenTableBuild(&t, 4, kPairs);
  struct Case {
    const wchar* text;
    int found;
    int32_t id;
  };
  static const Case kCases[] = {{u"BOLD", 1, 7},  {u"bold", 1, 7},   {u"Italic", 1, 9}, {u"bol", 0, -1},
                                {u"bolder", 0, -1}, {u"", 0, -1},     {u"bR", 1, 11},    {u"colour", 0, -1}};
  for (const Case& c : kCases) {
    int32_t id = 0;
    EXPECT_EQ(TokenTableLookup(&t, c.text, &id), c.found);
    EXPECT_EQ(id, c.id);
  }
  const wchar* cursor = u"xbold";
  int32_t id = 0;
  EXPECT_EQ(TokenTableFind(&t, &cursor, &id), 0);
  EXPECT_EQ(id, -1);
  EXPECT_STREQ((const char*)nullptr, (const char*)TokenTableGetToken(&t, 8));
  EXPECT_EQ(TokenTableGetToken(&t, 13), kPairs[3].token);
  EXPECT_EQ(TokenTableGetToken(&t, 7), kPairs[0].token);
}

TEST(TokenTable, EmptyTableOrTokenIsAProgrammingError) {
  static const TokenPair kPairs[] = {{u"a", 1}, {u"", 2}};
  TokenTable t;
  EXPECT_XQ_ASSERT(TokenTableBuild(&t, 0, kPairs), "count");
  EXPECT_XQ_ASSERT(TokenTableBuild(&t, 2, kPairs), "len");
}

TEST(CharClass, LettersAndRanges) {
  struct Case {
    wchar c;
    int letter;
    int range;
  };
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
  const wchar in[] = u"azAZ@[`{\u00E9\u00C9\uFF41";
  const wchar up[] = u"AZAZ@[`{\u00E9\u00C9\uFF41";
  const wchar low[] = u"azaz@[`{\u00E9\u00C9\uFF41";
  for (size_t i = 0; in[i]; ++i) {
    EXPECT_EQ(CharToUpperAscii(in[i]), up[i]) << i;
    EXPECT_EQ(CharToLowerAscii(in[i]), low[i]) << i;
  }
}

TEST(Colour, AverageRoundsTheMeanUp) {
  struct Case {
    uint32_t n;
    uint8_t colors[3][3];
    uint8_t out[3];
  };
  static const Case kCases[] = {
      {2, {{0, 0, 255}, {1, 255, 255}}, {1, 128, 255}},
      {3, {{0, 10, 200}, {0, 11, 201}, {1, 11, 201}}, {1, 11, 201}},
      {1, {{7, 8, 9}}, {7, 8, 9}},
      {3, {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}, {255, 0, 0}},
  };
  for (const Case& c : kCases) {
    uint8_t out[3];
    RgbAverage(c.n, c.colors, out);
    EXPECT_EQ(memcmp(out, c.out, 3), 0) << int(out[0]) << "," << int(out[1]) << "," << int(out[2]);
  }
}

// Expected values from Python's colorsys (the table's header says how).
TEST(Colour, HslAgreesWithColorsys) {
  constexpr float kTolerance = 2e-6f;
  for (const auto& row : kRgbToHsl) {
    float h, s, l;
    RgbToHsl(&h, &s, row[0], row[1], row[2], &l);
    EXPECT_NEAR(h, row[3], kTolerance) << row[0] << " " << row[1] << " " << row[2];
    EXPECT_NEAR(l, row[4], kTolerance);
    EXPECT_NEAR(s, row[5], kTolerance);
  }
  // The hue helper's thirds are 0.333333 and 0.666666, a little under the
  // exact thirds of the reference.
  for (const auto& row : kHslToRgb) {
    float r, g, b;
    HslToRgb(&r, &g, row[3], row[5], row[4], &b);
    EXPECT_NEAR(r, row[0], 1e-5f) << row[3] << " " << row[4] << " " << row[5];
    EXPECT_NEAR(g, row[1], 1e-5f);
    EXPECT_NEAR(b, row[2], 1e-5f);
  }
  float r, g, b;
  HslToRgb(&r, &g, 0.7f, 0.0f, 0.5f, &b);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(g, 0.5f);
  EXPECT_EQ(b, 0.5f);
}

// Steps append their version number to the record.
template <uint8_t V>
int AppendVersion(uint32_t size, const void* data, uintptr_t extra, Array<uint8_t>* out) {
  EXPECT_EQ(extra, 99u);
  EXPECT_EQ(out->Count(), 0u);
  out->Append(static_cast<const uint8_t*>(data), size);
  out->Add(V);
  return 1;
}
int Fail(uint32_t, const void*, uintptr_t, Array<uint8_t>* out) {
  out->Add(0xEE);  // half-written
  return 0;
}

TEST(DataUpgrade, StepsRunInTurnAndStopAtAMissingOrFailingStep) {
  const DataUpgradeStep all[] = {AppendVersion<0>, AppendVersion<1>, AppendVersion<2>, AppendVersion<3>,
                                 AppendVersion<4>, AppendVersion<5>, AppendVersion<6>, AppendVersion<7>};
  const DataUpgradeStep gap7[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, AppendVersion<6>, nullptr};
  const DataUpgradeStep fail8[] = {nullptr, nullptr, nullptr, nullptr, nullptr, AppendVersion<5>, AppendVersion<6>,
                                   AppendVersion<7>, Fail};
  const DataUpgradeStep fail5[] = {nullptr, nullptr, nullptr, nullptr, nullptr, Fail};
  struct Case {
    const DataUpgradeStep* steps;
    uint32_t from, to, reached;
    std::vector<uint8_t> record;
  };
  const Case kCases[] = {
      {all, 2, 6, 6, {0xAA, 2, 3, 4, 5}},          // even number of steps: the last lands in out
      {all, 3, 6, 6, {0xAA, 3, 4, 5}},             // odd: copied over from the work array
      {gap7, 6, 8, 7, {0xAA, 6}},                  // step for 7 missing
      {fail8, 5, 9, 8, {0xAA, 5, 6, 7}},           // the failing step's output is dropped
      {fail5, 5, 6, 5, {}},                         // nothing made
      {all, 4, 4, 4, {0x55}},                       // nothing to do: out untouched
  };
  for (const Case& c : kCases) {
    const uint8_t input = 0xAA;
    Array<uint8_t> out;
    if (c.from == c.to) out.Add(0x55);
    EXPECT_EQ(DataUpgrade(1, &input, c.from, c.to, c.steps, 99, &out), c.reached);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), c.record) << c.from << "->" << c.to;
  }
}

}  // namespace

// The chat-text check: scripts refused per territory, control characters and
// the capacity cut.
#include "Net/Check/GmChatTextApi.h"

#include "Base/rtl/CharApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

// 山 is in the Japanese level-1 set, 丐 only in level 2, 这 in neither.
constexpr char16_t kShan = 0x5C71, kGai = 0x4E10, kZheSimplified = 0x8FD9;

struct CheckResult {
  Text out;
  uint32_t bits;
  int result;
};

CheckResult Check(const Text& in, uint32_t territory, int noRestriction, uint32_t capacity = CHAT_LINE_CAPACITY) {
  std::vector<wchar> out(capacity + 1, u'?');
  CheckResult r{{}, 0xDEAD, -1};
  r.result = ChatTextCheck(out.data(), in.c_str(), capacity, territory, noRestriction, &r.bits);
  r.out = out.data();
  return r;
}

TEST(GmChatText, TerritoriesAllowTheirScripts) {
  struct Case {
    uint32_t territory;
    int noRestriction;
    Text in;
    Text out;  // empty: unchanged
    uint32_t bits;
  } cases[] = {
      {0, 0, u"Hi, it's 42! ~{}", u"", 0},
      {0, 0, u"caf\u00E9 \u00BF", u"", 0},
      {0, 0, u"a\uAC00b", u"a#b", CHAT_REFUSED_SCRIPT},
      {0, 0, u"a\tb", u"a#b", CHAT_REFUSED_UNKNOWN},
      {0, 0, u"\u3042\u4E2D", u"##", CHAT_REFUSED_SCRIPT},
      {0, 0, u"\uAC00\t", u"##", CHAT_REFUSED_SCRIPT | CHAT_REFUSED_UNKNOWN},
      {0, 0, u"a\u00A0b", u"a#b", CHAT_REFUSED_UNKNOWN},
      {9, 0, u"a\uAC00b", u"a#b", CHAT_REFUSED_SCRIPT},  // past the table: territory 0
      {4, 0, u"\u3042\u30AB\uFF76!", u"", 0},           // hiragana, katakana, half-width katakana
      {4, 0, Text{kShan, kGai}, u"", 0},
      {4, 0, Text{kShan, kZheSimplified}, Text{kShan, u'#'}, CHAT_REFUSED_SCRIPT},
      {4, 0, u"\uAC00", u"#", CHAT_REFUSED_SCRIPT},
      {7, 0, Text{u'a', u'\u00E9', u'\u3042', u'\uAC00', kZheSimplified, u'\uF900', u'\uFFE6'}, u"", 0},
      {7, 0, u"a\u00A0b\u0007", u"a#b#", CHAT_REFUSED_UNKNOWN},
      {7, 0, Text{char16_t(0xD800), char16_t(0xDC00)}, u"##", CHAT_REFUSED_UNKNOWN},  // outside every range
      {0, 1, Text{u'\uAC00', kZheSimplified, u'\u3042'}, u"", 0},
      {0, 1, u"\u00A0\t", u"##", CHAT_REFUSED_UNKNOWN},
  };
  for (const Case& c : cases) {
    CheckResult r = Check(c.in, c.territory, c.noRestriction);
    const size_t row = &c - cases;
    EXPECT_EQ(r.out, c.out.empty() ? c.in : c.out) << "row " << row;
    EXPECT_EQ(r.bits, c.bits) << "row " << row;
    EXPECT_EQ(r.result, c.bits ? CHAT_TEXT_REFUSED : 0) << "row " << row;
  }
}

TEST(GmChatText, TextFillingTheCapacityLosesItsLastCharacter) {
  CheckResult cut = Check(u"abcdef", 0, 0, 4);
  EXPECT_EQ(cut.out, u"abc");
  EXPECT_EQ(cut.bits, CHAT_REFUSED_CUT);
  EXPECT_EQ(cut.result, CHAT_TEXT_REFUSED);
  // The cut character is not judged; the kept ones are.
  CheckResult mixed = Check(u"a\uAC00c\t", 0, 0, 4);
  EXPECT_EQ(mixed.out, u"a#c");
  EXPECT_EQ(mixed.bits, CHAT_REFUSED_CUT | CHAT_REFUSED_SCRIPT);
  CheckResult fits = Check(u"abc", 0, 0, 4);
  EXPECT_EQ(fits.out, u"abc");
  EXPECT_EQ(fits.bits, 0u);
  CheckResult one = Check(u"a", 0, 0, 1);
  EXPECT_EQ(one.out, u"");
  EXPECT_EQ(one.bits, CHAT_REFUSED_CUT);
  // A full chat line.
  CheckResult line = Check(Text(200, u'x'), 0, 0);
  EXPECT_EQ(line.out, Text(CHAT_LINE_CAPACITY - 1, u'x'));
  EXPECT_EQ(line.bits, CHAT_REFUSED_CUT);
}

TEST(GmChatText, InPlace) {
  Text s = u"a\uAC00b";
  uint32_t bits = 0;
  EXPECT_EQ(ChatTextCheck(s.data(), s.c_str(), 8, 0, 0, &bits), CHAT_TEXT_REFUSED);
  EXPECT_EQ(Text(s.c_str()), u"a#b");
}

// Every character against the masks' meaning, asked in two orders so that the
// one-entry range cache is both hit and missed.
TEST(GmChatText, CharAllowedFollowsRangesAndIdeographSets) {
  const uint32_t rangeMask = 0x1E9FE, cjkMask = 0x0C;  // territory 4
  auto expected = [&](wchar c, uint32_t* bit) {
    const int range = CharRangeIndex(c);
    bool ok;
    if (range <= 0) {
      *bit = CHAT_REFUSED_UNKNOWN;
      return 0;
    }
    ok = range == 11 ? (CharCjkInfo(c) & cjkMask) != 0 : ((rangeMask >> range) & 1) != 0;
    *bit = ok ? 0 : CHAT_REFUSED_SCRIPT;
    return ok ? 1 : 0;
  };
  std::mt19937 rng(8);
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < 0x10000; ++i) {
      const wchar c = pass == 0 ? wchar(i) : wchar(rng());
      for (int again = 0; again < 2; ++again) {
        uint32_t bit = 0xDEAD, want = 0;
        ASSERT_EQ(ChatTextCharAllowed(c, rangeMask, cjkMask, &bit), expected(c, &want)) << int(c);
        ASSERT_EQ(bit, want) << int(c);
      }
    }
  }
}

// Over random texts: the output keeps the length, differs only by '#', and
// the text is judged as its characters are one by one: '#' only at refused
// places, and the bits are theirs (plus the cut).
TEST(GmChatText, MarksMatchBits) {
  const Text alphabet = Text(u"a !\t\u00A0\u00E9\u3042\u30AB\uAC00\uFF21\uFFE6") + char16_t(0xD800) + kShan + kGai + kZheSimplified;
  std::mt19937 rng(106);
  for (int round = 0; round < 3000; ++round) {
    Text in(rng() % 40, u'a');
    for (char16_t& c : in) c = alphabet[rng() % alphabet.size()];
    const uint32_t capacity = 1 + rng() % 48, territory = rng() % 10;
    const int free = rng() % 4 == 0;
    CheckResult r = Check(in, territory, free, capacity);
    const bool cut = in.size() >= capacity;
    ASSERT_EQ(r.out.size(), cut ? capacity - 1 : in.size()) << round;
    uint32_t bits = cut ? CHAT_REFUSED_CUT : 0;
    for (size_t i = 0; i < r.out.size(); ++i) {
      CheckResult one = Check(Text{in[i]}, territory, free, 2);
      ASSERT_EQ(r.out[i], one.out[0]) << round << " at " << i;
      EXPECT_EQ(one.bits == 0, one.out[0] == in[i]);
      bits |= one.bits;
    }
    EXPECT_EQ(r.bits, bits) << round;
    EXPECT_EQ(r.result, r.bits ? CHAT_TEXT_REFUSED : 0);
  }
}

TEST(GmChatText, ProgrammingErrorsAssert) {
  wchar out[8];
  uint32_t bits;
  EXPECT_XQ_ASSERT(ChatTextCheck(nullptr, u"a", 8, 0, 0, &bits), "");
  EXPECT_XQ_ASSERT(ChatTextCheck(out, nullptr, 8, 0, 0, &bits), "");
  EXPECT_XQ_ASSERT(ChatTextCheck(out, u"a", 8, 0, 0, nullptr), "");
  EXPECT_XQ_ASSERT(ChatTextCheck(out, u"a", 0, 0, 0, &bits), "");
}

}  // namespace

#include "Base/rtl/StrApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Utf8(const std::u16string& w) {
  std::string out(StrUtf8Size(w.c_str()), '\0');
  size_t n = StrUtf16ToUtf8(out.data(), w.c_str(), out.size());
  EXPECT_EQ(n + 1, out.size());
  out.resize(n);
  return out;
}

std::u16string Utf16(const std::string& s) {
  std::u16string out(s.size() + 2, u'\0');
  out.resize(StrUtf8ToUtf16(out.data(), s.c_str(), out.size()));
  return out;
}

TEST(StrUtf8, EveryBmpUnitRoundTrips) {
  for (uint32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::u16string w(1, (char16_t)c);
    const std::string bytes = Utf8(w);
    ASSERT_EQ(bytes.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : 3u) << c;
    ASSERT_EQ(Utf16(bytes), w) << c;
  }
}

TEST(StrUtf8, SupplementaryCharactersTravelAsFourBytes) {
  for (uint32_t c = 0x10000; c <= 0x10FFFF; c += 0x1357) {
    const char16_t pair[] = {(char16_t)(0xD800 + ((c - 0x10000) >> 10)), (char16_t)(0xDC00 + (c & 0x3FF)), 0};
    const std::string bytes = Utf8(pair);
    ASSERT_EQ(bytes.size(), 4u) << c;
    const std::string expect = {(char)(0xF0 | (c >> 18)), (char)(0x80 | ((c >> 12) & 0x3F)),
                                (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
    ASSERT_EQ(bytes, expect) << c;
    ASSERT_EQ(Utf16(bytes), std::u16string(pair)) << c;
  }
  EXPECT_EQ(Utf8(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
}

TEST(StrUtf8, TheStringFormMatchesTheBufferForm) {
  for (const std::u16string& text : {std::u16string(), std::u16string(u"abc"),
                                     std::u16string(u"\u00E9\u4E2D\U0001F600"),
                                     std::u16string(u"a\xD800" u"b"), std::u16string(u"\xDC00")}) {
    const std::string got = StrUtf16ToUtf8(text.c_str());
    EXPECT_EQ(got, Utf8(text));
    EXPECT_EQ(got.size(), std::char_traits<char>::length(got.c_str()));  // no stray terminator
  }
}

TEST(StrUtf8, UnpairedSurrogatesBecomeReplacements) {
  EXPECT_EQ(Utf8(u"a\xD800"), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf8(u"\xDC00" "b"), "\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8(u"\xD800\xD800\xDC00"), "\xEF\xBF\xBD\xF0\x90\x80\x80");
  // The size counts what the encoder writes, bounded by the maximum length.
  EXPECT_EQ(StrUtf8Size(u"a\u00e9\u20ac\U0001F600"), 1u + 1 + 2 + 3 + 4);
  EXPECT_EQ(StrUtf8Size(u"\U0001F600", 1), 1u + 3);  // the pair is cut: a lone half
  EXPECT_EQ(StrUtf8Size(u"abc", 2), 3u);
}

TEST(StrUtf8, MalformedInput) {
  struct {
    const char* bytes;
    std::u16string expect;
  } cases[] = {
      {"\x80", u"\ufffd"},                          // stray continuation
      {"\xC3", u"\ufffd"},                          // cut short by the terminator
      {"\xC3" "A", u"\ufffdA"},                     // missing continuation: the A survives
      {"\xC0\xAF", u"\ufffd\ufffd"},                // overlong lead bytes never start a sequence
      {"\xE0\x80\xAF", u"\ufffd\ufffd\ufffd"},      // overlong three-byte form
      {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},      // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xF5\x80", u"\ufffd\ufffd"},
      {"\xFF" "a", u"\ufffd" "a"},
      {"\xE2\x82", u"\ufffd"},                      // one replacement for the maximal run
      {"\xE2\x82" "x", u"\ufffdx"},
      {"\xF0\x9F\x98", u"\ufffd"},
      {"a\xF0\x9F\x98\x80" "b", u"a\U0001F600" "b"},
      {"\xEF\xBB\xBF", u"\ufeff"},                  // a byte-order mark is a character like any other
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Utf16(c.bytes), c.expect);
  }
}

TEST(StrUtf8, BufferLimitsNeverSplitACharacter) {
  // Encoding keeps one byte for the terminator and never writes part of a sequence.
  char out[8];
  EXPECT_EQ(StrUtf16ToUtf8(out, u"ab\U0001F600", 6), 2u);
  EXPECT_EQ(std::string(out), "ab");
  EXPECT_EQ(StrUtf16ToUtf8(out, u"ab\U0001F600", 7), 6u);
  EXPECT_EQ(StrUtf16ToUtf8(out, u"x", 0), 0u);
  // Decoding needs one slot per unit plus the terminator, two for a pair.
  char16_t w[4] = {u'q', u'q', u'q', u'q'};
  EXPECT_EQ(StrUtf8ToUtf16(w, "a\xF0\x9F\x98\x80", 3), 1u);
  EXPECT_EQ(std::u16string(w), u"a");
  EXPECT_EQ(StrUtf8ToUtf16(w, "a\xF0\x9F\x98\x80", 4), 3u);
  EXPECT_EQ(StrUtf8ToUtf16(w, "abc", 1), 0u);
  EXPECT_EQ(w[0], 0);
  w[0] = u'q';
  EXPECT_EQ(StrUtf8ToUtf16(w, "abc", 0), 0u);
  EXPECT_EQ(w[0], u'q');
}

}  // namespace

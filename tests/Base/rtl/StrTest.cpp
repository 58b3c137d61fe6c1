#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/mman.h>
#include <unistd.h>
#include <wctype.h>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* what;
  std::function<void()> check;
};

// The documented edge cases, one row each.
TEST(Str, EdgeCases) {
  const std::vector<Case> cases = {
      {"StrCopyW size 1 writes only the terminator, size 0 nothing",
       [] {
         char16_t buf[4] = {u'x', u'y', u'z', 0};
         StrCopyW(buf, u"abc", 0);
         EXPECT_EQ(std::u16string(buf), u"xyz");
         StrCopyW(buf, u"abc", 1);
         EXPECT_EQ(buf[0], 0);
         EXPECT_EQ(buf[1], u'y');
       }},
      {"StrCatA into a full buffer leaves it unchanged",
       [] {
         char buf[4] = "abc";
         EXPECT_EQ(StrCatA(buf, "de", sizeof buf), buf + 3);
         EXPECT_STREQ(buf, "abc");
       }},
      {"StrChrW for 0 finds the terminator",
       [] {
         const char16_t* s = u"abc";
         EXPECT_EQ(StrChrW(s, 0, STR_ALL), s + 3);
       }},
      {"StrCmpA ranks bytes as signed, StrCmpW units as unsigned",
       [] {
         EXPECT_EQ(StrCmpA("\x80", "\x21"), -1);
         EXPECT_EQ(StrCmpA("\x21", "\x80"), 1);
         EXPECT_EQ(StrCmpW(u"\u00e9", u"z"), 1);
       }},
      {"StrCmpIA stops at the maximum length",
       [] {
         EXPECT_EQ(StrCmpIA("ABC", "abd", 2), 0);
         EXPECT_EQ(StrCmpIA("ABC", "abd", 3), -1);
       }},
      {"StrStrW with an empty pattern returns the text; StrStrIA finds LL in Hello",
       [] {
         const char16_t* t = u"text";
         EXPECT_EQ(StrStrW(t, u""), t);
         const char* h = "Hello";
         EXPECT_EQ(StrStrIA(h, "LL"), h + 2);
       }},
      {"StrTokenW takes a quoted token with its space, then the next, then ends",
       [] {
         const char16_t* cursor = u" \"a b\" c";
         char16_t out[16];
         EXPECT_EQ(StrTokenW(&cursor, out, 16, u" \""), 1);
         EXPECT_EQ(std::u16string(out), u"a b");
         EXPECT_EQ(StrTokenW(&cursor, out, 16, u" \""), 1);
         EXPECT_EQ(std::u16string(out), u"c");
         EXPECT_EQ(StrTokenW(&cursor, out, 16, u" \""), 0);
         EXPECT_EQ(out[0], 0);
       }},
      {"StrTokenW over only delimiters, and over a token longer than the buffer",
       [] {
         const char16_t* cursor = u",,";
         char16_t out[4] = {u'x', 0};
         EXPECT_EQ(StrTokenW(&cursor, out, 4, u","), 0);
         EXPECT_EQ(out[0], 0);
         const char16_t* text = u"abcdef";
         cursor = text;
         EXPECT_EQ(StrTokenW(&cursor, out, 4, u","), 1);
         EXPECT_EQ(std::u16string(out), u"abc");
         EXPECT_EQ(cursor, text + 6);
       }},
      {"StrPrintfA of 12345 into four characters",
       [] {
         char buf[4];
         EXPECT_EQ(StrPrintfA(buf, sizeof buf, "%d", 12345), 3u);
         EXPECT_STREQ(buf, "123");
       }},
      {"StrAppendPrintfA twice on an empty array",
       [] {
         StrCharArrayA array;
         StrAppendPrintfA(&array, "ab");
         StrAppendPrintfA(&array, "cd");
         EXPECT_STREQ(array.Data(), "abcd");
         EXPECT_EQ(array.Count(), 5u);
       }},
      {"StrUtf16ToUtf8 of U+20AC into 3 and 4 bytes",
       [] {
         char buf[4] = {'x', 'x', 'x', 'x'};
         EXPECT_EQ(StrUtf16ToUtf8(buf, u"\u20ac", 3), 0u);
         EXPECT_EQ(buf[0], 0);
         EXPECT_EQ(StrUtf16ToUtf8(buf, u"\u20ac", 4), 3u);
         EXPECT_EQ(std::string(buf), "\xE2\x82\xAC");
       }},
      {"StrUtf8ToUtf16 decodes C3 A9 (a stray 0x80 is malformed: U+FFFD)",
       [] {
         char16_t buf[8];
         EXPECT_EQ(StrUtf8ToUtf16(buf, "\x80\xC3\xA9", 8), 2u);
         EXPECT_EQ(std::u16string(buf), u"\ufffd\u00e9");
       }},
      {"StrHashIW of abc equals StrHashW of ABC",
       [] { EXPECT_EQ(StrHashIW(u"abc", STR_ALL), StrHashW(u"ABC", STR_ALL)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

TEST(Str, CharactersAndLengths) {
  EXPECT_EQ(StrHexDigit(0), '0');
  EXPECT_EQ(StrHexDigit(0x1A), 'A');
  EXPECT_EQ(StrHexDigit(0xFF), 'F');
  struct {
    char16_t in, out;
  } lower[] = {{u'A', u'a'}, {u'Z', u'z'}, {u'a', u'a'}, {u'@', u'@'}, {u'[', u'['}, {0xC0, 0xE0},
               {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xD8}, {0xD9, 0xF9}, {0xDD, 0xFD}, {0xDE, 0xDE},
               {0xDF, 0xDF}, {0x100, 0x100}};
  for (auto c : lower) EXPECT_EQ(StrCharLower(c.in), c.out) << (int)c.in;
  EXPECT_EQ(StrLenA(""), 0u);
  EXPECT_EQ(StrLenW(u"abc"), 3u);
  EXPECT_EQ(StrSizeA("abc"), 4u);
  EXPECT_EQ(StrBytesW(u"abc"), 8u);
  EXPECT_EQ(StrBytesW(u""), 2u);
}

// Lengths of 16-bit strings that start and end at every place in and across
// the 16-byte blocks the count steps by, with a character that is zero in its
// low or high byte only just past the start and before the end; the string
// ends a page's last character in the last case.
TEST(Str, WideLengthAtEveryAlignment) {
  alignas(16) wchar buffer[96];
  for (uint32_t start = 0; start < 16; ++start) {
    for (uint32_t length = 0; start + length < 64; ++length) {
      for (uint32_t i = 0; i < 96; ++i) buffer[i] = i % 3 ? 0x0100 : 0x0041;
      buffer[start + length] = 0;
      EXPECT_EQ(StrLenW(buffer + start), length) << "start " << start << " length " << length;
    }
  }
  const long page = sysconf(_SC_PAGESIZE);
  void* mapped = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(mapped) + page, size_t(page), PROT_NONE), 0);
  auto* last = reinterpret_cast<wchar*>(static_cast<char*>(mapped) + page) - 5;
  for (int i = 0; i < 4; ++i) last[i] = u'x';
  last[4] = 0;
  EXPECT_EQ(StrLenW(last), 4u);
  EXPECT_EQ(StrLenW(last + 3), 1u);
  munmap(mapped, size_t(page) * 2);
}

// The name fold against the C library's towlower in a UTF-8 locale, over
// every letter of the scripts it covers; letters without a one-to-one partner
// and other scripts stand for themselves.
TEST(Str, NameFoldMatchesTowlowerInItsScripts) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  ASSERT_TRUE(utf8);
  const uint32_t ranges[][2] = {{0, 0x17F}, {0x386, 0x3AB}, {0x400, 0x52F}};
  for (const auto& range : ranges) {
    for (uint32_t c = range[0]; c <= range[1]; ++c) {
      uint32_t want = uint32_t(towlower_l(wint_t(c), utf8));
      if (c == 0x130) want = c;  // the dotted capital I has no one-letter partner here
      EXPECT_EQ(StrFoldName(c), want) << std::hex << c;
    }
  }
  for (uint32_t c : {0x370u, 0x3C2u, 0x3C3u, 0x1E9Eu, 0x4E2Du, 0xFF21u, 0x1F600u}) {
    EXPECT_EQ(StrFoldName(c), c) << std::hex << c;
  }
  freelocale(utf8);

  struct {
    const char16_t* a;
    const char16_t* b;
    int want;
  } cases[] = {
      {u"\u00C9t\u00E9.INI", u"\u00E9T\u00C9.ini", 0},  {u"\u0386\u039B\u03A6\u0391", u"\u03AC\u03BB\u03C6\u03B1", 0},
      {u"\u0490\u0430", u"\u0491\u0410", 0},           {u"stra\u00DFe", u"STRASSE", 1},
      {u"\u03C3", u"\u03C2", 1},                          {u"a", u"B", -1},
      {u"abc", u"ABCD", -1},                               {u"", u"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StrCmpNameW(c.a, c.b), c.want) << (&c - cases);
}

TEST(Str, SearchAndCompare) {
  const char* s = "abcabc";
  EXPECT_EQ(StrChrA(s, 'c'), s + 2);
  EXPECT_EQ(StrChrA(s, 'c', 2), nullptr);  // only the first two characters
  EXPECT_EQ(StrChrA(s, 'z'), nullptr);
  EXPECT_EQ(StrChrA(s, 0, 3), nullptr);
  EXPECT_EQ(StrRChrA(s, 'a'), s + 3);
  EXPECT_EQ(StrRChrA(s, 0), nullptr);
  EXPECT_EQ(StrRChrW(u"xyz", u'q'), nullptr);
  // Strings ending together within the length compare equal; a shorter one ranks first.
  EXPECT_EQ(StrCmpA("ab", "ab", 10), 0);
  EXPECT_EQ(StrCmpA("ab", "abc"), -1);
  EXPECT_EQ(StrCmpA("abd", "abc", 2), 0);
  EXPECT_EQ(StrCmpW(u"\xffff", u"a"), 1);
  EXPECT_EQ(StrCmpIW(u"HeLLo", u"hello"), 0);
  EXPECT_EQ(StrCmpIW(u"\u00c0", u"\u00e0"), -1);  // folding is ASCII only
  EXPECT_EQ(StrCmpIA("[", "a"), -1);               // '[' sorts before 'a', not after 'A'
  EXPECT_EQ(StrCmpA("a", "b", 0), 0);
  const char* text = "aaab";
  EXPECT_EQ(StrStrA(text, "aab"), text + 1);
  EXPECT_EQ(StrStrA(text, "abb"), nullptr);
  EXPECT_EQ(StrStrA("", "a"), nullptr);
  EXPECT_EQ(StrStrIW(u"xHELLx", u"hello"), nullptr);
  const char16_t* w = u"xHELLo!";
  EXPECT_EQ(StrStrIW(w, u"hello"), w + 1);
  EXPECT_EQ(StrStrW(w, u"LLo!"), w + 3);
}

TEST(Str, HashesAreStableAndFoldOnlyWhereAsked) {
  EXPECT_EQ(StrHashA(""), 0x325D1EAEu);
  EXPECT_EQ(StrHashA("A"), 0x5B0236BFu);
  EXPECT_EQ(StrHashA("Hello"), 0xBB2AF7AEu);
  EXPECT_EQ(StrHashW(u"Hello"), 0xBB2AF7AEu);
  // 8-bit characters above 0x7F enter sign-extended, 16-bit ones as they are.
  EXPECT_EQ(StrHashA("\xE9"), 0x0367A4BDu);
  EXPECT_EQ(StrHashW(u"\u00e9"), 0x6F0D9DBDu);
  EXPECT_EQ(StrHashA("Hello world", 5), StrHashA("Hello"));
  EXPECT_NE(StrHashW(u"abc"), StrHashW(u"ABC"));
  EXPECT_EQ(StrHashIW(u"Key_1"), StrHashIW(u"KEY_1"));
  EXPECT_EQ(StrHashIW(u"KEY_1"), StrHashW(u"KEY_1"));
}

TEST(Str, CopyAppendAndChange) {
  char16_t w[6];
  EXPECT_EQ(StrCopyLenW(w, u"abcdefgh", 6), 5u);
  EXPECT_EQ(std::u16string(w), u"abcde");
  EXPECT_EQ(StrCopyLenW(w, u"ab", 6), 2u);
  StrCopyLowerW(w, u"AbC\u00c0Z", 6);
  EXPECT_EQ(std::u16string(w), u"abc\u00c0z");
  char16_t lower[] = u"ABCDEF";
  StrLowerW(lower, 4);
  EXPECT_EQ(std::u16string(lower), u"abcDEF");

  char a[8];
  StrCopyA(a, "abc", sizeof a);
  EXPECT_EQ(StrCatA(a, "defgh", sizeof a), a + 7);
  EXPECT_STREQ(a, "abcdefg");
  // A destination with no terminator in reach is cut before appending.
  char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(StrCatA(full, "q", sizeof full), full + 3);
  EXPECT_STREQ(full, "wxy");
  char16_t cat[8] = u"ab";
  EXPECT_EQ(StrCatW(cat, u"cd", 8), cat + 4);
  EXPECT_EQ(std::u16string(cat), u"abcd");
  EXPECT_EQ(StrCatA(a, "x", 0), a);

  char* dupA = StrDupA("copy");
  char16_t* dupW = StrDupW(u"");
  EXPECT_STREQ(dupA, "copy");
  EXPECT_EQ(dupW[0], 0);
  MemFree(dupA);
  MemFree(dupW);
}

TEST(Str, NumbersReadLikeTheCLibraryIn32Bits) {
  struct {
    const char* text;
    int radix;
    int32_t asInt;
    uint32_t asUint;
    size_t end;
  } cases[] = {
      {"42", 10, 42, 42, 2},
      {"  \t-42xyz", 10, -42, (uint32_t)-42, 6},
      {"+7", 0, 7, 7, 2},
      {"0x1F", 0, 31, 31, 4},
      {"0X1f", 16, 31, 31, 4},
      {"1f", 16, 31, 31, 2},
      {"017", 0, 15, 15, 3},
      {"09", 0, 0, 0, 1},  // octal stops at the 9
      {"0x", 0, 0, 0, 1},  // the 0 is the number, reading stops at the x
      {"0xg", 16, 0, 0, 1},
      {"z", 36, 35, 35, 1},
      {"2147483647", 10, INT_MAX, 2147483647u, 10},
      {"2147483648", 10, INT_MAX, 2147483648u, 10},
      {"-2147483648", 10, INT_MIN, 2147483648u, 11},
      {"-2147483649", 10, INT_MIN, 2147483647u, 11},
      {"4294967295", 10, INT_MAX, 4294967295u, 10},
      {"4294967296", 10, INT_MAX, 4294967295u, 10},
      {"-4294967296", 10, INT_MIN, 4294967295u, 11},
      {"99999999999999999999999", 10, INT_MAX, 4294967295u, 23},
      {"-1", 10, -1, 4294967295u, 2},
      {"", 10, 0, 0, 0},
      {"   ", 10, 0, 0, 0},
      {"-", 10, 0, 0, 0},
      {"+ 5", 10, 0, 0, 0},
      {"12", 1, 0, 0, 0},  // bad radix
      {"12", 37, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* end = nullptr;
    EXPECT_EQ(StrToIntA(c.text, &end, c.radix), c.asInt);
    EXPECT_EQ((size_t)(end - c.text), c.end);
    EXPECT_EQ(StrToUintA(c.text, &end, c.radix), c.asUint);
    EXPECT_EQ((size_t)(end - c.text), c.end);
    std::u16string w(c.text, c.text + strlen(c.text));
    const char16_t* wend = nullptr;
    EXPECT_EQ(StrToIntW(w.c_str(), &wend, c.radix), c.asInt);
    EXPECT_EQ((size_t)(wend - w.c_str()), c.end);
    EXPECT_EQ(StrToUintW(w.c_str(), nullptr, c.radix), c.asUint);
  }
}

// Texts for the float reader: forms, stops, and values where only a correctly
// rounded conversion gets the last bit (halfway cases, the subnormal and
// overflow edges).
const char* const kFloatTexts[] = {
    "1.5", "  -2.5e3x", "0x1p4", "inf", "-Infinity", "nan", "1e400", "1e-400", ".5", "5.", "", "abc", "1e",
    "1e+", "0x", "  +.e1", "-0", "nan(123)", "infinit", "0.1", "1,5", "9007199254740993",
    "1.00000000000000011102230246251565404236316680908203125",
    "1.00000000000000011102230246251565404236316680908203126", "0x1.fffffffffffff8p0",
    "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062328e-324",
    "2.4703282292062327e-324", "1.7976931348623158e308", "1.7976931348623159e308",
    "123456789012345678901234567890"};

// A locale that writes numbers with a decimal comma, built for the test (the
// machine need not have one installed); null when that is not possible.
locale_t MakeCommaLocale() {
  char dir[] = "/tmp/xq-locale-XXXXXX";
  if (!mkdtemp(dir)) return locale_t(0);
  const std::string source = std::string(dir) + "/comma.def";
  FILE* f = fopen(source.c_str(), "w");
  if (!f) return locale_t(0);
  fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
  fclose(f);
  // Only LC_NUMERIC is defined, so localedef warns and exits non-zero.
  const std::string make = "localedef -c -i " + source + " " + dir + "/xq_comma >/dev/null 2>&1";
  (void)system(make.c_str());
  const char* old = getenv("LOCPATH");
  const std::string saved = old ? old : "";
  setenv("LOCPATH", dir, 1);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();  // newlocale keeps its copy of LOCPATH for good
#endif
  locale_t comma = newlocale(LC_NUMERIC_MASK, "xq_comma", locale_t(0));
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  if (old) setenv("LOCPATH", saved.c_str(), 1);
  else unsetenv("LOCPATH");
  (void)system((std::string("rm -rf ") + dir).c_str());
  return comma;
}

TEST(Str, FloatsReadLikeStrtod) {
  for (const char* text : kFloatTexts) {
    SCOPED_TRACE(text);
    char* refEnd;
    double ref = strtod(text, &refEnd);
    std::u16string w(text, text + strlen(text));
    const char16_t* end = nullptr;
    double got = StrToFloatW(w.c_str(), &end);
    if (std::isnan(ref)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, ref);
    EXPECT_EQ(end - w.c_str(), refEnd - text);
  }
  // Text beyond ASCII ends the number; a long run of digits still reads whole.
  const char16_t* end;
  EXPECT_EQ(StrToFloatW(u"2\u00bd", &end), 2.0);
  EXPECT_EQ(*end, u'\u00bd');
  std::u16string longText(400, u'0');
  longText += u"1.25";
  EXPECT_EQ(StrToFloatW(longText.c_str(), &end), 1.25);
  EXPECT_EQ(*end, 0);
}

// A locale with a decimal comma, set for this thread as a library or the
// user's settings may set it, leaves numbers read as in the C locale.
TEST(Str, FloatsIgnoreTheLocale) {
  std::vector<double> want;
  std::vector<ptrdiff_t> wantEnd;
  for (const char* text : kFloatTexts) {
    char* end;
    want.push_back(strtod(text, &end));
    wantEnd.push_back(end - text);
  }
  const locale_t comma = MakeCommaLocale();
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma can be built here";
  const locale_t before = uselocale(comma);
  char shown[8];
  snprintf(shown, sizeof shown, "%.1f", 1.5);
  EXPECT_STREQ(shown, "1,5") << "the comma locale is not in force";
  for (size_t i = 0; i < CountOf(kFloatTexts); ++i) {
    SCOPED_TRACE(kFloatTexts[i]);
    std::u16string w(kFloatTexts[i], kFloatTexts[i] + strlen(kFloatTexts[i]));
    const char16_t* end = nullptr;
    const double got = StrToFloatW(w.c_str(), &end);
    if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, want[i]);
    EXPECT_EQ(end - w.c_str(), wantEnd[i]);
  }
  uselocale(before);
  freelocale(comma);
}

TEST(Str, Tokens) {
  struct {
    const char16_t* text;
    const char16_t* delimiters;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"a b  c ", u" ", {u"a", u"b", u"c"}},
      {u"\"\" x", u" \"", {u"", u"x"}},                  // an empty quoted token counts
      {u"\"a,b\",c", u",\"", {u"a,b", u"c"}},            // delimiters inside quotes belong to the token
      {u"\"a b\" c", u" ", {u"\"a", u"b\"", u"c"}},      // without the quote in the set, no quoting
      {u"\"open ended", u" \"", {u"open ended"}},         // unterminated quote runs to the end
      {u"", u" ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::u16string(c.text).size()));
    const char16_t* cursor = c.text;
    const char16_t* cursor2 = c.text;
    char16_t out[32];
    for (const auto& expected : c.tokens) {
      ASSERT_EQ(StrTokenW(&cursor, out, 32, c.delimiters), 1);
      EXPECT_EQ(std::u16string(out), expected);
      StrCharArrayW array;
      ASSERT_EQ(StrTokenizeW(&cursor2, &array, c.delimiters), 1);
      EXPECT_EQ(std::u16string(array.Data()), expected);
      EXPECT_EQ(array.Count(), expected.size() + 1);
      EXPECT_EQ(cursor2, cursor);
    }
    EXPECT_EQ(StrTokenW(&cursor, out, 32, c.delimiters), 0);
    StrCharArrayW array;
    EXPECT_EQ(StrTokenizeW(&cursor2, &array, c.delimiters), 0);
  }
  // The array takes a token of any length; a non-empty array is a programming error.
  std::u16string big(1000, u'q');
  const char16_t* cursor = big.c_str();
  StrCharArrayW array;
  EXPECT_EQ(StrTokenizeW(&cursor, &array, u" "), 1);
  EXPECT_EQ(std::u16string(array.Data()), big);
  cursor = big.c_str();
  EXPECT_XQ_ASSERT(StrTokenizeW(&cursor, &array, u" "), "Count() == 0");
}

}  // namespace

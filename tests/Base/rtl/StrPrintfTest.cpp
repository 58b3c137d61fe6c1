// The printf engine against the C library's snprintf, in both widths, at
// every buffer size around the output's length.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace {

std::u16string Widen(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w += (char16_t)c;
  return w;
}

// Arguments for the 16-bit run: 8-bit strings become 16-bit ones, the rest
// passes unchanged.
struct WideArgs {
  std::deque<std::u16string> keep;
  template <typename T>
  T operator()(T v) { return v; }
  const char16_t* operator()(const char* s) {
    if (!s) return nullptr;
    keep.push_back(Widen(s));
    return keep.back().c_str();
  }
};

// Runs our engine at buffer sizes 0 .. n + 1 (n = the reference's length)
// in exactly sized heap buffers, so a write past the end is caught.
template <typename Ch, typename Run>
void CheckSizes(const std::basic_string<Ch>& expect, Run run) {
  const size_t n = expect.size();
  for (size_t size = 0; size <= n + 1; ++size) {
    if (size > 8 && size + 2 < n) size = n - 2;  // long outputs: the interesting sizes only
    std::unique_ptr<Ch[]> buf(new Ch[size ? size : 1]);
    size_t got = run(size ? buf.get() : nullptr, size);
    if (!size) {
      EXPECT_EQ(got, 0u);
      continue;
    }
    size_t want = n < size ? n : size - 1;
    ASSERT_EQ(got, want) << "size " << size;
    EXPECT_EQ(std::basic_string<Ch>(buf.get(), got), expect.substr(0, want)) << "size " << size;
    EXPECT_EQ(buf[got], 0) << "size " << size;
  }
}

template <typename... A>
void Check(const char* format, A... args) {
  SCOPED_TRACE(format);
  char ref[8192];
  // The C library is the reference for every format of the table, literal or not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  int n = snprintf(ref, sizeof ref, format, args...);
#pragma GCC diagnostic pop
  ASSERT_GE(n, 0);
  ASSERT_LT((size_t)n, sizeof ref);
  const std::string expect(ref, (size_t)n);
  CheckSizes(expect, [&](char* buf, size_t size) { return StrPrintfA(buf, size, format, args...); });

  WideArgs wide;
  const std::u16string wformat = Widen(format);
  CheckSizes(Widen(expect), [&](char16_t* buf, size_t size) {
    return StrPrintfW(buf, size, wformat.c_str(), wide(args)...);
  });
}

TEST(StrPrintf, IntegersMatchTheCLibrary) {
  Check("%d|%i|%d|%d|%d", 0, 12345, -12345, INT_MIN, INT_MAX);
  Check("[%5d|%-5d|%05d|%5d]", 42, 42, 42, -42);
  Check("[%+d|% d|%+d|% d|%+ d|%-+5d|%+05d]", 5, 5, -5, -5, 7, 7, 7);
  Check("[%.0d|%.0x|%.0o|%#.0o|%#.0x|%5.0d|%+.0d]", 0, 0u, 0u, 0u, 0u, 0, 0);
  Check("[%.5d|%8.5d|%-8.5d|%08.5d|%.5x|%08.3x]", -42, 42, 42, 42, 0xabu, 0xabu);
  Check("[%u|%u|%o|%x|%X]", 0u, 4294967295u, 4294967295u, 0xdeadbeefu, 0xdeadbeefu);
  Check("[%#x|%#X|%#o|%#5o|%#.5o|%#08x|%#-8x|%#x|%#o]", 255u, 255u, 8u, 8u, 8u, 255u, 255u, 0u, 0u);
  Check("[%hd|%hu|%hhd|%hhu|%hx|%hhx]", 70000, 70000, 300, 300, -1, -1);
  Check("[%ld|%lu|%lld|%llu|%lx|%llX|%lo]", LONG_MIN, ULONG_MAX, LLONG_MIN, ULLONG_MAX, 0x123456789abcdefUL,
        0xFEDCBA9876543210ULL, ULONG_MAX);
  Check("[%zu|%zd|%jd|%td|%zx]", (size_t)-1, (ptrdiff_t)-3, (intmax_t)INT64_MIN, (ptrdiff_t)99, (size_t)48879);
  Check("[%*d|%-*d|%*d|%.*d|%.*d|%*.*d]", 6, 1, 6, 2, -6, 3, 3, 7, -1, 8, 8, 4, 9);
  Check("[%-08.3d|%0-8d|%08d]", 5, 5, -5);
}

TEST(StrPrintf, CharactersStringsAndPointersMatchTheCLibrary) {
  Check("[%c|%3c|%-3c|%c]", 'a', 'b', 'c', 'z');
  Check("[%c]", 0);  // a zero character is written and counted
  Check("[%s|%10s|%-10s|%.2s|%10.2s|%-10.2s|%.0s|%s]", "hello", "hello", "hello", "hello", "hello", "hello",
        "hello", "");
  Check("[%05s|%*s|%-*s|%.*s]", "ab", 4, "ab", 4, "ab", 1, "ab");
  Check("[%s|%10s|%.3s|%.6s|%-8s]", (const char*)nullptr, (const char*)nullptr, (const char*)nullptr,
        (const char*)nullptr, (const char*)nullptr);
  Check("[%p|%20p|%-20p|%p|%10p|%+p]", (void*)0x1234, (void*)0xdeadbeef, (void*)0x10, (void*)nullptr,
        (void*)nullptr, (void*)16);
  Check("100%% [%%]");
  Check("text only, no conversions at all");
  Check("[%y|%5y|%k]");
}

TEST(StrPrintf, FloatingPointMatchesTheCLibraryExactly) {
  Check("[%f|%f|%f|%f|%f]", 0.0, -0.0, 1.5, -2.25, 1e300);
  Check("[%.0f|%.0f|%.0f|%.1f|%.1f|%.2f|%.0f]", 0.5, 1.5, 2.5, 0.25, 0.35, 2.675, 1e22);
  Check("[%.20f|%.3f|%.17f|%.30f]", 0.1, 1e-10, 1.0 / 3, DBL_MIN);
  Check("[%e|%e|%E|%.0e|%#.0e|%.15e|%e|%e]", 0.0, 123.456, 1e-300, 5e10, 1.0, DBL_MAX, DBL_TRUE_MIN, -0.0);
  Check("[%#.0f|%#f|%#.3e|%#.0E]", 1.0, 2.0, 3.0, 4.0);
  Check("[%g|%g|%g|%g|%g|%g|%g]", 0.0, 100000.0, 1000000.0, 1e-4, 1e-5, 123456789.0, -0.0);
  Check("[%.3g|%#g|%#.3g|%G|%.0g|%.17g|%g|%.1g|%.2g]", 0.0001234, 1.0, 100.0, 1e-20, 0.5, 0.1, 9.9999995, 0.95,
        99.5);
  Check("[%#g|%#.0g|%#g|%#G|%g|%g]", 0.0, 3.0, 1e-5, 1e100, 1e-300, DBL_MAX);
  Check("[%010.3f|%-10.3f|%+.2f|% .2f|%+010.2e|%-+12.3g|% 010.3g|%08.3f]", -3.14159, 3.14159, 2.0, 2.0, -1e5,
        12.5, 1e-5, -0.5);
  Check("[%f|%F|%e|%E|%g|%G|%5f|%-6f|%+f|%010f]", INFINITY, INFINITY, -INFINITY, -INFINITY, INFINITY, INFINITY,
        INFINITY, INFINITY, INFINITY, -INFINITY);
  Check("[%f|%F|%e|%g|%f|%010f]", NAN, NAN, NAN, NAN, -NAN, NAN);
  Check("[%Lf|%Le|%Lg]", 1.5L, -2.5L, 1e10L);
  Check("[%*.*f|%-*.*e]", 12, 3, 2.5, 12, 2, 2.5);
  // Precisions beyond a double's exact expansion: the tail is zeros.
  Check("%.1100f", 1e-300);
  Check("%.1200f", DBL_TRUE_MIN);
  Check("%.900e", 0.1);
  Check("%#.900g", 0.1);
  Check("%.900g", 0.1);
  Check("%.320f", DBL_MAX);
}

// %a and %A: the exact hexadecimal form, rounded to nearest (ties to even) at
// a precision, and the arguments after them still in their places.
TEST(StrPrintf, HexFloatingPointMatchesTheCLibrary) {
  Check("[%a|%a|%a|%A|%a|%a|%a|%a]", 0.0, -0.0, 1.0, -0.1, 1e300, DBL_MAX, DBL_MIN, -DBL_MIN / 3);
  Check("[%a|%a|%A|%a]", DBL_TRUE_MIN, 0x0.fffffffffffffp-1022, 0x1.fffffffffffffp-1020, 3.0);
  Check("[%a|%A|%a|%A|%5a|%-6A|%+a|%010a]", INFINITY, -INFINITY, NAN, -NAN, INFINITY, NAN, INFINITY, -INFINITY);
  Check("[%.0a|%.0a|%.0a|%.0a|%.0a|%.0a]", 1.5, 2.5, 1.25, 1.75, 0x1.fp0, 0x1.08p0);
  Check("[%.1a|%.1a|%.1a|%.1a|%.2a|%.3a|%.12a|%.13a|%.20a]", 0x1.08p0, 0x1.18p0, 0x1.181p0, 0x1.f8p0, 0.1, 0.1,
        0.1, 0.1, 0.1);
  Check("[%.0a|%.1a|%.0a|%.2a|%.13a]", 0x0.8p-1022, 0x0.ffp-1022, DBL_TRUE_MIN, DBL_TRUE_MIN, DBL_TRUE_MIN);
  Check("[%#a|%#.0a|%#.0A|%#a]", 1.0, 1.0, 2.5, 0.0);
  Check("[%010a|%-12a|%+a|% a|%+ a|%12.3A|%-+14.1a|%012.2a|%0*.*a]", 1.5, 1.5, 1.5, 1.5, -1.5, 0.1, -0.1, -0.1,
        14, 3, 1.0 / 3);
  Check("[%La|%La|%La|%La|%.0La|%.1La|%.3La|%LA]", 1.0L, 0.1L, 0.0L, LDBL_MIN / 4, 15.5L, 15.5L, -0.1L,
        LDBL_MAX);
  // The argument is used up: what follows prints as given.
  Check("[%a %d %s %.2a %x]", 0.5, 42, "after", 3.75, 0xbeefu);
}

TEST(StrPrintf, WindowsRulesForTextOfTheOtherWidth) {
  char a[64];
  char16_t w[64];
  // 8-bit format: %s is 8-bit, %S, %ls and %ws are 16-bit (converted to UTF-8).
  EXPECT_EQ(StrPrintfA(a, sizeof a, "%s|%S|%ls|%ws|%hS", "x", u"\u00e9\u20ac", u"y", u"z", "n"), 13u);
  EXPECT_STREQ(a, "x|\xC3\xA9\xE2\x82\xAC|y|z|n");
  // 16-bit format: %s is 16-bit, %S and %hs are 8-bit (decoded from UTF-8).
  EXPECT_EQ(StrPrintfW(w, 64, u"%s|%S|%hs|%ls", u"x", "\xC3\xA9", "q", u"\U0001F600"), 8u);
  EXPECT_EQ(std::u16string(w), u"x|\u00e9|q|\U0001F600");
  // Characters: %c is the format's width, %C the other one.
  EXPECT_EQ(StrPrintfA(a, sizeof a, "%c%C%lc%hc", 'a', 0x20AC, 0xE9, 'b'), 7u);
  EXPECT_STREQ(a, "a\xE2\x82\xAC\xC3\xA9" "b");
  EXPECT_EQ(StrPrintfW(w, 64, u"%c%C%hc%C", 0x20AC, 'a', 'b', 0xE9), 4u);
  EXPECT_EQ(std::u16string(w), u"\u20acab\ufffd");  // a lone byte above 0x7F is no UTF-8
  // Precision and width count output characters; a character is never split.
  EXPECT_EQ(StrPrintfA(a, sizeof a, "[%.4S][%6S][%-6.3S]", u"\u00e9\u20ac", u"\u00e9", u"ab\u00e9"), 20u);
  EXPECT_STREQ(a, "[\xC3\xA9][    \xC3\xA9][ab    ]");
  EXPECT_EQ(StrPrintfW(w, 64, u"[%.1S][%3S]", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"), 7u);
  EXPECT_EQ(std::u16string(w), u"[][ \U0001F600]");
  // Bad text of the other width: unpaired surrogates and malformed UTF-8.
  EXPECT_EQ(StrPrintfA(a, sizeof a, "%S", u"a\xD800" "b"), 5u);
  EXPECT_STREQ(a, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(StrPrintfW(w, 64, u"%S", "a\xC3"), 2u);
  EXPECT_EQ(std::u16string(w), u"a\ufffd");
  EXPECT_EQ(StrPrintfW(w, 64, u"%S|%s", (const char*)nullptr, (const char16_t*)nullptr), 13u);
  EXPECT_EQ(std::u16string(w), u"(null)|(null)");
}

TEST(StrPrintf, WindowsSizesAndTheCutEdge) {
  char a[64];
  EXPECT_EQ(StrPrintfA(a, sizeof a, "%I64d|%I64x|%I32d|%Id|%Iu", INT64_MIN, (uint64_t)-1, -7, (ptrdiff_t)-8,
                       (size_t)9),
            45u);
  EXPECT_STREQ(a, "-9223372036854775808|ffffffffffffffff|-7|-8|9");
  // The documented cut: 12345 into four characters leaves three digits.
  EXPECT_EQ(StrPrintfA(a, 4, "%d", 12345), 3u);
  EXPECT_STREQ(a, "123");
  // A huge width never writes past the buffer and costs nothing once full.
  EXPECT_EQ(StrPrintfA(a, sizeof a, "%2147483647d|%*s", 1, INT_MAX, "x"), 63u);
  // So does the largest precision, also where %g adds digits for a small value.
  EXPECT_EQ(StrPrintfA(a, 16, "%#.2147483647g", 1e-4), 15u);
  EXPECT_STREQ(a, "0.0001000000000");
  EXPECT_EQ(StrPrintfA(a, 16, "%.*f", INT_MAX, 0.5), 15u);
  EXPECT_STREQ(a, "0.5000000000000");
  // A format cut short inside a conversion is copied as it stands.
  EXPECT_EQ(StrPrintfA(a, sizeof a, "end %-5"), 7u);
  EXPECT_STREQ(a, "end %-5");
  // %n writes nothing and uses up its argument.
  int untouched = -1;
  EXPECT_EQ(StrPrintfA(a, sizeof a, "a%nb%d", &untouched, 5), 3u);
  EXPECT_STREQ(a, "ab5");
  EXPECT_EQ(untouched, -1);
}

TEST(StrPrintf, AppendingGrowsTheArray) {
  StrCharArrayA array;
  StrAppendPrintfA(&array, "ab");
  StrAppendPrintfA(&array, "%s", "cd");
  EXPECT_STREQ(array.Data(), "abcd");
  EXPECT_EQ(array.Count(), 5u);
  // Text far beyond the first chunk, and a continuation of it.
  std::string big(5000, 'x');
  StrAppendPrintfA(&array, "%s|%d", big.c_str(), 7);
  EXPECT_EQ(array.Count(), 4u + 5002u + 1u);
  EXPECT_EQ(std::string(array.Data()), "abcd" + big + "|7");
  EXPECT_GE(array.Capacity(), array.Count());
  // An array without a terminator is continued as it stands.
  StrCharArrayW wide;
  wide.Add(u'k');
  StrAppendPrintfW(&wide, u"%s=%d", u"v", -1);
  EXPECT_EQ(std::u16string(wide.Data()), u"kv=-1");
  EXPECT_EQ(wide.Count(), 6u);
}

}  // namespace

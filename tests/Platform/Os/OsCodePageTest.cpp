// Code-page conversions checked against the iconv command, the locale
// numbers, and the ANSI code page setting.
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsLocaleApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs the iconv command on the bytes; fails the test when it fails.
std::string Iconv(const char* from, const char* to, const std::string& input) {
  // mkstemp writes the final name over the X's, so this must be a writable array.
  char path[] = "/tmp/xq-iconv-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
  close(fd);
  // The names go to the shell unquoted, so callers must pass plain encoding names.
  std::string cmd = std::string("iconv -f ") + from + " -t " + to + " " + path;
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  // pclose yields the command's exit status, so input that iconv rejects shows up here together
  // with the command that failed.
  EXPECT_EQ(pclose(p), 0) << cmd;
  unlink(path);
  return out;
}

// Naming the byte order explicitly keeps iconv from putting a byte order mark in front. The bytes
// are copied straight into 16-bit units, which is right only on a little-endian host.
std::u16string Utf16(const std::string& utf8) {
  std::string bytes = Iconv("UTF-8", "UTF-16LE", utf8);
  std::u16string text(bytes.size() / 2, 0);
  memcpy(text.data(), bytes.data(), bytes.size());
  return text;
}

// Each sample must be fully representable in its code page, since iconv fails on a character it
// cannot map. The samples also stay free of surrogate pairs, which the truncation test relies on
// when it cuts after each UTF-16 unit.
struct CodePageSample {
  uint32_t codePage;
  const char* utf8;
};
const CodePageSample kSamples[] = {
    {1252, "Caf\u00e9 d\u00e9j\u00e0 vu \u2014 na\u00efve \u00c6sir \u00df \u20ac100 \u201equotes\u201c"},
    {1250, "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 \u0160\u010d\u0159"},
    {1251, "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 \u0411\u0443\u043b\u043e\u043a"},
    {932, "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3001\uff76\uff80\uff76\uff85 abc"},
    {936, "\u7b80\u4f53\u4e2d\u6587\u6d4b\u8bd5 abc \u3002"},
    {949, "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8 \ud14c\uc2a4\ud2b8"},
    {950, "\u7e41\u9ad4\u4e2d\u6587\u6e2c\u8a66 xyz"},
};

std::string CpName(uint32_t cp) { return "CP" + std::to_string(cp); }

TEST(OsCodePage, ConversionsMatchTheIconvCommand) {
  for (const CodePageSample& s : kSamples) {
    SCOPED_TRACE(s.codePage);
    const std::u16string wide = Utf16(s.utf8);
    const std::string bytes = Iconv("UTF-8", CpName(s.codePage).c_str(), s.utf8);

    char out[256];
    // The returned count leaves out the terminator, unlike the size passed in, which includes it.
    EXPECT_EQ(OsWideToCodePage(out, wide.c_str(), sizeof(out), s.codePage), int(bytes.size()));
    EXPECT_EQ(std::string(out), bytes);

    wchar back[256];
    EXPECT_EQ(OsCodePageToWide(back, bytes.c_str(), 256, s.codePage), int(wide.size()));
    EXPECT_EQ(std::u16string(back), wide);
  }
}

TEST(OsCodePage, CutTextEndsOnAWholeCharacter) {
  for (const CodePageSample& s : kSamples) {
    SCOPED_TRACE(s.codePage);
    const std::u16string wide = Utf16(s.utf8);
    const std::string bytes = Iconv("UTF-8", CpName(s.codePage).c_str(), s.utf8);
    // Where each character ends in the code page's bytes.
    std::vector<size_t> ends{0};
    // Converting ever longer prefixes gives the byte offset after each character. For 932 the list
    // starts 0, 2, 4, because the first two characters take two bytes each.
    for (size_t k = 1; k <= wide.size(); ++k) {
      std::string prefix(reinterpret_cast<const char*>(wide.data()), k * 2);
      ends.push_back(Iconv("UTF-16LE", CpName(s.codePage).c_str(), prefix).size());
    }
    ASSERT_EQ(ends.back(), bytes.size());
    for (size_t size = 1; size <= bytes.size() + 1; ++size) {
      // The four extra '#' bytes are a guard: out[size] is the first one past the size passed in
      // and must survive.
      std::vector<char> out(size + 4, '#');
      const int n = OsWideToCodePage(out.data(), wide.c_str(), int(size), s.codePage);
      // The expected length is the largest character end that leaves room for the terminator. With
      // ends 0, 2, 4 and size 4, three bytes are usable, so the result is 2 and one byte stays
      // unused.
      size_t want = 0;
      for (size_t e : ends)
        if (e <= size - 1) want = e;
      EXPECT_EQ(n, int(want)) << "size " << size;
      EXPECT_EQ(std::string(out.data()), bytes.substr(0, want)) << "size " << size;
      EXPECT_EQ(out[size], '#') << "wrote past the buffer at size " << size;
    }
    // In this direction the size counts UTF-16 units, and each sample character is one unit, so a
    // cut can fall after any of them.
    for (size_t size = 1; size <= wide.size() + 1; ++size) {
      std::vector<wchar> out(size + 1, u'#');
      const int n = OsCodePageToWide(out.data(), bytes.c_str(), int(size), s.codePage);
      EXPECT_EQ(n, int(std::min(size - 1, wide.size())));
      EXPECT_EQ(std::u16string(out.data()), wide.substr(0, size - 1));
      EXPECT_EQ(out[size], u'#');
    }
  }
}

TEST(OsCodePage, ThreeHundredCharactersIntoAHundredBytes) {
  std::u16string text(300, u'x');
  char out[100];
  // The terminator takes the last of the 100 bytes, leaving 99 for text.
  EXPECT_EQ(OsWideToAnsi(out, text.c_str(), 100), 99);
  EXPECT_EQ(std::string(out), std::string(99, 'x'));
}

TEST(OsCodePage, PairsAreNeverSplit) {
  const std::u16string smile = u"a\U0001F600b";
  wchar out[8];
  // The literal is split before "b" because a hex escape would otherwise swallow it as another
  // digit. Size 3 has room for two units, but "a" plus the pair needs three, so only "a" is
  // written; size 4 fits all three.
  EXPECT_EQ(OsCodePageToWide(out, "a\xF0\x9F\x98\x80" "b", 3, OS_CP_UTF8), 1);
  EXPECT_EQ(std::u16string(out), u"a");
  EXPECT_EQ(OsCodePageToWide(out, "a\xF0\x9F\x98\x80" "b", 4, OS_CP_UTF8), 3);
  EXPECT_EQ(std::u16string(out), smile.substr(0, 3));
  char bytes[8];
  // The pair becomes four UTF-8 bytes, so "a", the pair and the terminator need six; with five,
  // the conversion stops after "a".
  EXPECT_EQ(OsWideToCodePage(bytes, smile.c_str(), 5, OS_CP_UTF8), 1);
  EXPECT_EQ(std::string(bytes), "a");
}

TEST(OsCodePage, UnmappableAndBrokenInputIsReplaced) {
  struct Case {
    uint32_t codePage;
    std::u16string wide;
    std::string bytes;
  } toBytes[] = {
      {1252, u"a\u4E00b", "a?b"},
      {1252, u"a\U0001F600b", "a?b"},      // one mark for the whole pair
      {1251, u"x\xD800y", "x?y"},          // a lone high surrogate
      {932, u"\u65E5\xDC00", "\x93\xFA?"},  // a lone low surrogate at the end
  };
  for (const Case& c : toBytes) {
    char out[32];
    EXPECT_EQ(OsWideToCodePage(out, c.wide.c_str(), sizeof(out), c.codePage), int(c.bytes.size()));
    EXPECT_EQ(std::string(out), c.bytes);
  }
  struct BackCase {
    uint32_t codePage;
    std::string bytes;
    std::u16string wide;
  } toWide[] = {
      {1252, "a\x81z", u"a\uFFFDz"},     // a byte with no character
      {932, "ab\x93", u"ab\uFFFD"},      // a lead byte cut off by the end
      {OS_CP_UTF8, "\xC3(", u"\uFFFD("},  // a broken sequence
  };
  for (const BackCase& c : toWide) {
    wchar out[32];
    EXPECT_EQ(OsCodePageToWide(out, c.bytes.c_str(), 32, c.codePage), int(c.wide.size()));
    EXPECT_EQ(std::u16string(out), c.wide);
  }
}

TEST(OsCodePage, SizesAndUnknownCodePages) {
  // The buffer starts filled so that an untouched buffer can be told from an emptied one: sizes 0
  // and 1 both return 0, but only size 1 writes a terminator.
  char out[4] = "abc";
  EXPECT_EQ(OsWideToCodePage(out, u"xyz", 0, 1252), 0);
  EXPECT_EQ(std::string(out), "abc");  // size 0 writes nothing
  EXPECT_EQ(OsWideToCodePage(out, u"xyz", 1, 1252), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_XQ_ASSERT(OsWideToCodePage(out, u"xyz", -1, 1252), "size != -1");
  EXPECT_XQ_ASSERT(OsWideToCodePage(nullptr, u"xyz", 4, 1252), "out");
  wchar wide[4];
  EXPECT_XQ_ASSERT(OsCodePageToWide(wide, "xyz", -1, 1252), "size != -1");
  EXPECT_XQ_ASSERT(OsCodePageToWide(nullptr, "xyz", 4, 1252), "out");

  // An unknown code page is an ordinary failure that returns 0, whereas a size of -1 or a null
  // output is fatal.
  EXPECT_FALSE(OsCodePageIsValid(12345));
  EXPECT_EQ(OsWideToCodePage(out, u"\u00e9", 4, 12345), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(OsCodePageToWide(wide, "\xe9", 4, 12345), 0);
  EXPECT_EQ(wide[0], 0);
}

TEST(OsCodePage, AnsiCodePageSettingAndGroups) {
  // The setting outlives a single call and is shared by later ones, so this expects the default to
  // be in force on entry, and the test puts it back at the end.
  EXPECT_EQ(OsGetAnsiCodePage(), 1252u);
  EXPECT_EQ(OsGetAnsiLanguage(), 1);
  const struct {
    uint32_t codePage;
    int group;
  } groups[] = {{1252, 1}, {949, 2}, {950, 3}, {936, 4}, {932, 5}, {1250, 6}, {1251, 7}, {1253, 0}, {OS_CP_UTF8, 0}};
  // 1253 and UTF-8 can be set but belong to no group, hence 0.
  for (const auto& g : groups) {
    ASSERT_TRUE(OsSetAnsiCodePage(g.codePage));
    EXPECT_EQ(OsGetAnsiLanguage(), g.group) << g.codePage;
  }
  ASSERT_TRUE(OsSetAnsiCodePage(1251));
  char out[8];
  // U+0416 has no place in 1252, where byte C6 is a different letter, so both conversions succeed
  // only if they follow the new setting.
  EXPECT_EQ(OsWideToAnsi(out, u"\u0416", 8), 1);
  EXPECT_EQ(out[0], '\xC6');
  wchar wide[8];
  EXPECT_EQ(OsAnsiToWide(wide, "\xC6", 8), 1);
  EXPECT_EQ(wide[0], u'\u0416');
  // A refused page leaves the previous setting alone, so 1251 is still reported afterwards.
  EXPECT_FALSE(OsSetAnsiCodePage(12345));
  EXPECT_FALSE(OsSetAnsiCodePage(OS_CP_ACP));
  EXPECT_EQ(OsGetAnsiCodePage(), 1251u);
  ASSERT_TRUE(OsSetAnsiCodePage(OS_CP_DEFAULT_ANSI));
}

// -- Locale ---------------------------------------------------------------------

class OsLocale : public ::testing::Test {
 protected:
  // The values are copied into strings because a later setenv may invalidate what getenv returned.
  // Whether a variable existed is kept separately, since unset and empty are different states to
  // restore.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* v = getenv(kVars[i]);
      m_saved[i] = v ? v : "";
      m_had[i] = v != nullptr;
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      if (m_had[i]) setenv(kVars[i], m_saved[i].c_str(), 1);
      else unsetenv(kVars[i]);
    }
  }
  // A null argument unsets the variable, while "" leaves it set but empty.
  static void Set(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[] = {lcAll, lcMessages, lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(kVars[i], values[i], 1);
      else unsetenv(kVars[i]);
    }
  }
  // Set and the saved arrays pair their entries with these names by index, so the order must match
  // Set's parameters.
  static constexpr const char* kVars[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string m_saved[3];
  bool m_had[3] = {};
};

// Only LANG is set, so it alone decides. Encoding and modifier suffixes do not matter:
// "it_IT@euro" gives 4. Chinese depends on the territory, with TW, HK and MO giving 6, CN and SG
// giving 7, and a bare "zh" falling back to 0. Unrecognised names give language 0 and region -1.
TEST_F(OsLocale, LanguageAndRegionTable) {
  struct Case {
    const char* locale;
    int language;
    int region;
  } cases[] = {
      {"ko_KR.UTF-8", 1, 1},      {"fr_FR.UTF-8", 2, -1},   {"fr_CA.UTF-8", 2, 0},
      {"de_DE", 3, -1},           {"it_IT@euro", 4, -1},    {"es_ES.UTF-8", 5, -1},
      {"ca_ES", 5, -1},           {"eu_ES", 5, -1},         {"gl_ES", 5, -1},
      {"zh_TW.UTF-8", 6, -1},     {"zh_HK", 6, -1},         {"zh_MO", 6, -1},
      {"zh_CN.GB18030", 7, -1},   {"zh_SG", 7, -1},         {"zh", 0, -1},
      {"ja_JP.eucJP", 8, -1},     {"pl_PL", 9, -1},         {"ru_RU.KOI8-R", 10, -1},
      {"pt_BR.UTF-8", 0, -1},     {"pt_PT", 0, -1},         {"en_US.UTF-8", 0, 0},
      {"en_PR", 0, 0},            {"en_GB", 0, -1},         {"C", 0, -1},
      {"POSIX", 0, -1},           {"", 0, -1},              {"garbage_lonGER", 0, -1},
  };
  for (const Case& c : cases) {
    Set(nullptr, nullptr, c.locale);
    // The environment changes on each pass, so the functions must read it again at each call
    // instead of keeping a first answer.
    EXPECT_EQ(OsGetUserLanguage(), c.language) << c.locale;
    EXPECT_EQ(OsGetUserRegion(), c.region) << c.locale;
    EXPECT_EQ(OsGetCountryClass(), c.region) << c.locale;
  }
}

TEST_F(OsLocale, VariablesAreReadInOrder) {
  Set("de_DE", "fr_FR", "ko_KR");
  EXPECT_EQ(OsGetUserLanguage(), 3);
  // An empty LC_ALL counts as absent, so LC_MESSAGES decides and French, 2, is returned.
  Set("", "fr_FR", "ko_KR");
  EXPECT_EQ(OsGetUserLanguage(), 2);
  Set(nullptr, nullptr, "ko_KR");
  EXPECT_EQ(OsGetUserLanguage(), 1);
  Set(nullptr, nullptr, nullptr);
  EXPECT_EQ(OsGetUserLanguage(), 0);
  EXPECT_EQ(OsGetUserRegion(), -1);
}

}  // namespace

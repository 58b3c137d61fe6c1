// Web page addresses: every kind, the language rules, URL encoding, the
// search page, and opening through the shell.
#include "Base/rtl/UrlApi.h"

#include "Host/Shell/HostShellApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The chosen language outlives a test, so each one ends by putting it back to 0.
class Url : public ::testing::Test {
 protected:
  void TearDown() override { UrlSetLanguage(0); }
  static std::string Page(uint32_t page, const char* extra = "") {
    char buf[512];
    UrlBuild(page, extra, sizeof(buf), buf);
    return buf;
  }
};

TEST_F(Url, EveryKindBuildsItsAddress) {
  // Expected addresses are put together from the settings, so the cases check the choice of site,
  // path and language code rather than fixed host names.
  const UrlSettings& s = UrlGetSettings();
  const std::string main = s.mainSite, help = s.helpCentre, wiki = s.wiki, news = s.newsPage;
  struct Case {
    int language;
    uint32_t page;
    const char* extra;
    std::string want;
  } cases[] = {
      {0, 4, "", main + "/en"},                                  // main site, empty text
      {3, 4, "ignored", main + "/de"},
      {0, 11, "", std::string(s.accountSite) + "/password-reset"},
      {0, 21, "", news + "?id=2&lang=en"},                       // news
      {10, 25, "", news + "?id=3&lang=ru"},
      {2, 40, "any", news + "?id=11&lang=fr"},                   // news without the check
      {0, 51, "", news + "?id=23&lang=en"},
      {0, 10, "", s.pageAddress[10]},                            // whole address
      {0, 1, "", help + "/hc/en-us/3d-init-failure"},            // help: en-us only for language 0
      {3, 1, "", help + "/hc/de/3d-init-failure"},
      {8, 39, "", help + "/hc/jpn/articles/115015910888-Error-Code-45"},
      {0, 3, "", wiki + "/wiki/List_of_fansites"},               // wiki: entry text
      {0, 3, "Other_Page", wiki + "/wiki/Other_Page"},           // extra text wins
      {0, 20, "", wiki + "/wiki/Main_Page"},                     // both empty
      {1, 18, "", s.passwordKr},                                 // forgotten password
      {2, 18, "", s.passwordFr},
      {3, 18, "", s.passwordDe},
      {4, 18, "", s.passwordIt},
      {5, 18, "", s.passwordEs},
      {8, 18, "", s.passwordJpn},
      {6, 18, "", s.passwordOther},
      {0, 18, "", s.passwordOther},
  };
  for (const Case& c : cases) {
    UrlSetLanguage(c.language);
    EXPECT_EQ(Page(c.page, c.extra), c.want) << "page " << c.page << " language " << c.language;
  }
}

TEST_F(Url, EveryPageHasAnAddressOfItsSites) {
  const char* sites[] = {"https://"};
  for (int language = 0; language < int(URL_LANGUAGE_COUNT); ++language) {
    UrlSetLanguage(language);
    for (uint32_t page = 1; page <= URL_PAGE_MAX; ++page) {
      const std::string address = Page(page);
      EXPECT_EQ(address.rfind(sites[0], 0), 0u) << "page " << page << ": " << address;
    }
  }
}

TEST_F(Url, LanguageOutsideTheTableSelectsEnglish) {
  for (int bad : {11, -1, 1000}) {
    // Language 3 goes in first, so a bad value that merely left the old one in place would fail
    // here. 11 is the nearest value past the table, which ends at 10.
    UrlSetLanguage(3);
    UrlSetLanguage(bad);
    EXPECT_EQ(UrlGetLanguage(), 0) << bad;
    EXPECT_EQ(Page(4), std::string(UrlGetSettings().mainSite) + "/en");
  }
}

TEST_F(Url, AddressIsCutToTheBuffer) {
  char buf[12];
  UrlGetPage(4, sizeof(buf), buf);
  // Twelve bytes hold 11 characters and the terminator, so the cut falls before the language path
  // is reached.
  EXPECT_EQ(std::string(buf), std::string(UrlGetSettings().mainSite).substr(0, 11));
}

TEST_F(Url, MisuseIsFatal) {
  char buf[64];
  // Valid pages run from 1 to 51, so 0 and 52 are the nearest bad values.
  EXPECT_XQ_ASSERT(UrlBuild(0, "", sizeof(buf), buf), "page");
  EXPECT_XQ_ASSERT(UrlBuild(52, "", sizeof(buf), buf), "page");
  EXPECT_XQ_ASSERT(UrlBuild(4, nullptr, sizeof(buf), buf), "extra");
  EXPECT_XQ_ASSERT(UrlBuild(4, "", 0, buf), "size");
  EXPECT_XQ_ASSERT(UrlBuild(4, "", sizeof(buf), nullptr), "buffer");
  // These pages refuse extra text, unlike page 4, which ignores it, and page 40, a news page that
  // skips the check.
  for (uint32_t forbidding : {21u, 10u, 1u})  // news, whole address, help
    EXPECT_XQ_ASSERT(UrlBuild(forbidding, "x", sizeof(buf), buf), "extra[0]");
  EXPECT_XQ_ASSERT(UrlGetSearch(u"", sizeof(buf), buf), "text");
  char out[4];
  EXPECT_XQ_ASSERT(UrlEncode(out, "a", 0), "size");
}

// The size includes the terminator, and an escape is written whole or not at all: a slash needs 4
// bytes, so 3 give an empty string. A space becomes a single plus sign, and UTF-8 characters are
// escaped byte by byte.
TEST(UrlEncode, KeepsWordCharactersAndEscapesTheRest) {
  struct Case {
    const char* in;
    size_t size;
    const char* want;
  } cases[] = {
      {"a b/", 32, "a+b%2F"},
      {"/", 3, ""},  // "%2F" and the terminator need 4
      {"/", 4, "%2F"},
      {"ab", 2, "a"},
      {"Az09_-.~", 64, "Az09_%2D%2E%7E"},
      {"\xC3\xA9", 64, "%C3%A9"},
      {"x y", 3, "x+"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    // The non-zero fill keeps a leftover zero byte from hiding a missing terminator.
    memset(out, 'Z', sizeof(out));
    UrlEncode(out, c.in, c.size);
    EXPECT_STREQ(out, c.want) << c.in << " size " << c.size;
    EXPECT_LE(strlen(out) + 1, UrlEncodedSize(c.in));
  }
  // The size allows three bytes for each input byte plus the terminator, 3 x 3 + 1 = 10, even
  // though abc needs no escapes.
  EXPECT_EQ(UrlEncodedSize("abc"), 10u);
}

TEST_F(Url, SearchEncodesTheQueryAsUtf8OnTheWikiSearchPage) {
  char buf[512];
  UrlGetSearch(u"caf\u00e9 & co", sizeof(buf), buf);
  EXPECT_EQ(std::string(buf), std::string(UrlGetSettings().wiki) + "/wiki/?search=caf%C3%A9+%26+co");
  // A long query is cut to what the 256-byte query text holds, at a whole escape.
  std::u16string longQuery(300, u'/');
  UrlGetSearch(longQuery.c_str(), sizeof(buf), buf);
  const std::string query = strstr(buf, "?search=");
  // The 8 characters of "?search=" share the 256 bytes: 8 + 3 x 82 + 1 is 255, and one more escape
  // would need 258. The caller's 512-byte buffer is not the limit here.
  EXPECT_EQ(query.size(), 8u + 3 * 82);
}

// Kept at file scope because the opener is a plain function, which cannot capture a local list.
std::vector<std::string> s_opened;
int RecordOpen(const char* target) {
  s_opened.push_back(target);
  return 1;
}

TEST_F(Url, OpenByIdHandsTheAddressToTheShell) {
  s_opened.clear();
  HostShellSetOpener(RecordOpen);
  UrlSetLanguage(2);
  UrlOpenById(4);
  // Taken out before the ASSERT, which leaves the test on failure and would otherwise keep the
  // recorder installed for later tests.
  HostShellSetOpener(nullptr);
  ASSERT_EQ(s_opened.size(), 1u);
  EXPECT_EQ(s_opened[0], std::string(UrlGetSettings().mainSite) + "/fr");
}

}  // namespace

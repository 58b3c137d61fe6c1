// Web pages by number: the page table, the web language and the address rules.
#include "Base/rtl/UrlApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BaseOsApi.h"
#include "Base/rtl/StrApi.h"

#include <atomic>

namespace {

struct UrlPage {
  UrlKind kind;
  const char* text;  // for URL_KIND_ADDRESS the settings hold the address
};

// The index is the page number that callers pass, so entries must keep their places; UrlGetSearch
// also relies on entry 20 being a wiki page with empty text.
constexpr UrlPage kPages[URL_PAGE_MAX + 1] = {
    {URL_KIND_ADDRESS, ""},  // 0: not a page
    {URL_KIND_HELP, "3d-init-failure"},
    {URL_KIND_HELP, "unsupported-hardware"},
    {URL_KIND_WIKI, "List_of_fansites"},
    {URL_KIND_MAIN, ""},
    {URL_KIND_WIKI, "Category:Guides"},
    {URL_KIND_HELP, "graphics-driver-failure"},
    {URL_KIND_HELP, "hardware-failure"},
    {URL_KIND_HELP, "networknews"},
    {URL_KIND_HELP, "new-player-faq"},
    {URL_KIND_ADDRESS, nullptr},  // 10
    {URL_KIND_ACCOUNT, "password-reset"},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_HELP, "blocked-region"},
    {URL_KIND_HELP, "gold-buying"},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_HELP, "open-proxy"},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_PASSWORD, ""},
    {URL_KIND_WIKI, "Game_updates"},
    {URL_KIND_WIKI, ""},  // 20: wiki search
    {URL_KIND_NEWS, "2"},
    {URL_KIND_NEWS, "4"},
    {URL_KIND_NEWS, "5"},
    {URL_KIND_NEWS, "1"},
    {URL_KIND_NEWS, "3"},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},  // 30
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_HELP, "articles/115015910888-Error-Code-45"},
    {URL_KIND_NEWS_ANY, "11"},  // 40
    {URL_KIND_NEWS_ANY, "12"},
    {URL_KIND_NEWS_ANY, "13"},
    {URL_KIND_NEWS_ANY, "14"},
    {URL_KIND_NEWS_ANY, "15"},
    {URL_KIND_NEWS_ANY, "16"},
    {URL_KIND_NEWS_ANY, "17"},
    {URL_KIND_NEWS_ANY, "18"},
    {URL_KIND_ADDRESS, nullptr},
    {URL_KIND_NEWS_ANY, "20"},
    {URL_KIND_NEWS_ANY, "21"},  // 50
    {URL_KIND_NEWS_ANY, "23"},
};

// Indexed by the language number. Entry 0 is also the fallback for a number out of range.
constexpr const char* kLanguageCodes[URL_LANGUAGE_COUNT] = {"en", "kr",  "fr",  "de", "it", "es",
                                                            "cht", "chs", "jpn", "pl", "ru"};
// Positions in kLanguageCodes of the languages with a password page of their own; the two must
// change together. The remaining languages share passwordOther.
enum : int { LANG_KR = 1, LANG_FR = 2, LANG_DE = 3, LANG_IT = 4, LANG_ES = 5, LANG_JPN = 8 };

// Relaxed access is enough because the number stands alone and no other data is published through
// it.
std::atomic<int> s_language{0};

const char* PasswordPage(const UrlSettings& s, int language) {
  switch (language) {
    case LANG_KR: return s.passwordKr;
    case LANG_FR: return s.passwordFr;
    case LANG_DE: return s.passwordDe;
    case LANG_IT: return s.passwordIt;
    case LANG_ES: return s.passwordEs;
    case LANG_JPN: return s.passwordJpn;
    default: return s.passwordOther;
  }
}

}  // namespace

// A number out of range is stored as 0, so UrlBuild can index kLanguageCodes without a check of
// its own.
void UrlSetLanguage(int index) {
  s_language.store(index >= 0 && index < int(URL_LANGUAGE_COUNT) ? index : 0, std::memory_order_relaxed);
}

int UrlGetLanguage() { return s_language.load(std::memory_order_relaxed); }

// The kind of the page picks the pattern and the setting that supplies the site. Only wiki pages
// put `extra` into the address, where it replaces the page's own text; news, address and help
// pages require it to be empty.
void UrlBuild(uint32_t page, const char* extra, size_t size, char* buffer) {
  EDASSERT(page >= 1 && page <= URL_PAGE_MAX);
  EDASSERT(extra);
  EDASSERT(size && buffer);
  const UrlSettings& s = UrlGetSettings();
  const UrlPage& entry = kPages[page];
  // Read once, so that the language code and the password page agree even if another thread
  // changes the language meanwhile.
  const int language = UrlGetLanguage();
  const char* code = kLanguageCodes[language];
  switch (entry.kind) {
    case URL_KIND_MAIN:
      // An empty text gets its own pattern, as the general one would leave two slashes in a row.
      if (entry.text[0]) StrPrintfA(buffer, size, "%s/%s/%s", s.mainSite, entry.text, code);
      else StrPrintfA(buffer, size, "%s/%s", s.mainSite, code);
      break;
    case URL_KIND_ACCOUNT:
      StrPrintfA(buffer, size, "%s/%s", s.accountSite, entry.text);
      break;
    case URL_KIND_NEWS:
      // Differs from URL_KIND_NEWS_ANY only in this check. Page 21 in French ends in
      // "?id=2&lang=fr" after the news page.
      EDASSERT(!extra[0]);
      [[fallthrough]];
    case URL_KIND_NEWS_ANY:
      StrPrintfA(buffer, size, "%s?id=%s&lang=%s", s.newsPage, entry.text, code);
      break;
    case URL_KIND_ADDRESS:
      EDASSERT(!extra[0]);
      StrCopyA(buffer, s.pageAddress[page], size);
      break;
    case URL_KIND_HELP:
      EDASSERT(!extra[0]);
      // Language 0 is written "en-us" here instead of its table code "en"; page 9 in German gives
      // "/hc/de/new-player-faq".
      StrPrintfA(buffer, size, "%s/hc/%s/%s", s.helpCentre, language ? code : "en-us", entry.text);
      break;
    case URL_KIND_WIKI:
      // First choice is `extra`, then the page's text, then the main page: page 5 gives
      // "/wiki/Category:Guides", page 20 without `extra` gives "/wiki/Main_Page".
      StrPrintfA(buffer, size, "%s/wiki/%s", s.wiki,
                 extra[0] ? extra : entry.text[0] ? entry.text : "Main_Page");
      break;
    case URL_KIND_PASSWORD:
      StrCopyA(buffer, PasswordPage(s, language), size);
      break;
  }
}

void UrlGetPage(uint32_t page, size_t size, char* buffer) { UrlBuild(page, "", size, buffer); }

void UrlGetSearch(const wchar* text, size_t size, char* buffer) {
  EDASSERT(text && text[0]);
  constexpr char kPrefix[] = "?search=";
  char query[URL_OPEN_BYTES];
  StrCopyA(query, kPrefix, sizeof(query));
  // Every encoded byte takes at least one, so more text than fits is never needed.
  char utf8[URL_OPEN_BYTES];
  // The conversion comes first because UrlEncode works on bytes: U+00E9 becomes C3 A9 and then two
  // escapes.
  StrUtf16ToUtf8(utf8, text, sizeof(utf8));
  // sizeof counts the terminator, so the prefix is 8 characters and the encoded text overwrites
  // the zero that ended it.
  const size_t prefix = sizeof(kPrefix) - 1;
  UrlEncode(query + prefix, utf8, sizeof(query) - prefix);
  UrlBuild(20, query, size, buffer);
}

void UrlOpenById(uint32_t page) {
  char address[URL_OPEN_BYTES];
  UrlGetPage(page, sizeof(address), address);
  BaseOs().shellOpen(address);
}

void UrlEncode(char* out, const char* in, size_t size) {
  EDASSERT(out && in && size);
  size_t pos = 0;
  for (; *in; ++in) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and spoil the shift below.
    const unsigned char c = static_cast<unsigned char>(*in);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (keep || c == ' ') {
      // One byte stays free for the terminator; with a size of 1 the result is the empty string.
      if (pos + 1 >= size) break;
      out[pos++] = keep ? char(c) : '+';
    } else {
      // An escape is written whole or not at all: at position 0 it needs a size of at least 4,
      // terminator included.
      if (pos + 3 >= size) break;
      out[pos++] = '%';
      out[pos++] = StrHexDigit(c >> 4);
      out[pos++] = StrHexDigit(c);
    }
  }
  out[pos] = 0;
}

// The worst case, three characters for each byte and the terminator, so UrlEncode never stops
// early in a buffer of this size. "a b" asks for 10 bytes and uses 4.
size_t UrlEncodedSize(const char* in) { return 3 * StrLenA(in) + 1; }

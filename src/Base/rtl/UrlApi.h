#pragma once
// Pages of the game's web sites, named by number, opened in the user's
// browser; and the one table of site addresses and server domains.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t URL_PAGE_MAX = 51;       // pages are numbered 1 to 51
constexpr uint32_t URL_LANGUAGE_COUNT = 11;  // web languages 0 to 10
constexpr size_t URL_OPEN_BYTES = 256;       // the address buffer of UrlOpenById

// Page kinds: how an entry's address is built.
enum UrlKind : uint8_t {
  URL_KIND_MAIN = 0,      // main site / text / language, or main site / language
  URL_KIND_ACCOUNT = 1,   // account site / text
  URL_KIND_NEWS = 2,      // news page ?id=text&lang=language (no extra text)
  URL_KIND_ADDRESS = 3,   // the text is the whole address (no extra text)
  URL_KIND_HELP = 4,      // help centre / "hc" / locale / text (no extra text)
  URL_KIND_WIKI = 5,      // wiki / "wiki" / extra text, else text, else "Main_Page"
  URL_KIND_PASSWORD = 6,  // the forgotten-password page of the language
  URL_KIND_NEWS_ANY = 7,  // as URL_KIND_NEWS, extra text ignored
};

// Every address the program knows of the maker's and the publisher's sites,
// and the two domains of the servers' host names.
struct UrlSettings {
  const char* mainSite;
  const char* accountSite;
  const char* newsPage;
  const char* helpCentre;
  const char* wiki;
  // Forgotten-password pages: Korean, French, German, Italian, Spanish,
  // Japanese, and the one for every other language.
  const char* passwordKr;
  const char* passwordFr;
  const char* passwordDe;
  const char* passwordIt;
  const char* passwordEs;
  const char* passwordJpn;
  const char* passwordOther;
  // The whole addresses of the URL_KIND_ADDRESS pages, by page number (others null).
  const char* pageAddress[URL_PAGE_MAX + 1];
  // The product's web site and its support page (installation texts 11 and 12).
  const char* productSite;
  const char* supportPage;
  // Server domains: 0 the maker's servers, 1 the publisher's platform.
  const char* serverDomain[2];
};
const UrlSettings& UrlGetSettings();

// The web language: 0 to 10 ("en", "kr", "fr", "de", "it", "es", "cht",
// "chs", "jpn", "pl", "ru"); any other index selects 0.
void UrlSetLanguage(int index);
int UrlGetLanguage();

// Writes the page's address, cut to the buffer. A page outside 1 to 51, a
// null extra text, an extra text where the page's kind forbids one, a size
// of 0 or a null buffer is a programming error.
void UrlBuild(uint32_t page, const char* extra, size_t size, char* buffer);
// UrlBuild with an empty extra text.
void UrlGetPage(uint32_t page, size_t size, char* buffer);
inline void UrlFormatPage(uint32_t page, size_t size, char* buffer) { UrlGetPage(page, size, buffer); }
inline void UrlOpenPage(uint32_t page, size_t size, char* buffer) { UrlGetPage(page, size, buffer); }
// The wiki search page for a (non-empty) 16-bit query: the query in UTF-8,
// URL-encoded, as "?search=<query>" (at most 255 bytes) on page 20.
void UrlGetSearch(const wchar* text, size_t size, char* buffer);
inline void UrlOpenSearch(const wchar* text, size_t size, char* buffer) { UrlGetSearch(text, size, buffer); }
// Builds the page's address and opens it in the browser.
void UrlOpenById(uint32_t page);

// Letters, digits and '_' stay, a space becomes '+', every other byte "%XX"
// (upper-case hex). Stops before an encoding that does not fit; always
// terminates. A size of 0 is a programming error.
void UrlEncode(char* out, const char* in, size_t size);
// The most UrlEncode can need for the input: 3 x its length + 1.
size_t UrlEncodedSize(const char* in);

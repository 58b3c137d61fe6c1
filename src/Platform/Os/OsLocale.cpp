// The user's language and country from the POSIX locale name
// ("language[_TERRITORY][.codeset][@modifier]").
#include "Platform/Os/OsLocaleApi.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct LocaleName {
  char language[8];
  char territory[4];
};

// The locale that names the user's language: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty.
LocaleName UserLocale() {
  LocaleName name{};
  const char* text = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    text = getenv(var);
    if (text && *text) break;
    text = nullptr;
  }
  if (!text) return name;
  size_t i = 0;
  for (; text[i] >= 'a' && text[i] <= 'z'; ++i) {
    if (i + 1 >= sizeof(name.language)) return LocaleName{};
    name.language[i] = text[i];
  }
  if (text[i] != '_') return name;
  const char* t = text + i + 1;
  size_t j = 0;
  for (; t[j] >= 'A' && t[j] <= 'Z'; ++j) {
    if (j + 1 >= sizeof(name.territory)) break;
    name.territory[j] = t[j];
  }
  if (t[j] && t[j] != '.' && t[j] != '@') name.territory[0] = name.territory[1] = name.territory[2] = 0;
  return name;
}

bool Is(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The sublanguage numbers of Chinese: 1 Taiwan, 2 China, 3 Hong Kong,
// 4 Singapore, 5 Macau; 0 for any other territory.
int ChineseSublanguage(const char* territory) {
  static const char* const kTerritories[] = {"TW", "CN", "HK", "SG", "MO"};
  for (int i = 0; i < 5; ++i)
    if (Is(territory, kTerritories[i])) return i + 1;
  return 0;
}

// The telephone country code of a territory, as far as the region groups
// need it: 1 for the United States and the other members of the North
// American numbering plan, 2 for Canada, 82 for Korea, 0 otherwise.
int CountryCode(const char* territory) {
  static const char* const kNorthAmerica[] = {
      "US", "PR", "VI", "GU", "AS", "MP", "UM", "AG", "AI", "BB", "BM", "BS", "DM", "DO",
      "GD", "JM", "KN", "KY", "LC", "MS", "SX", "TC", "TT", "VC", "VG"};
  if (Is(territory, "CA")) return 2;
  if (Is(territory, "KR")) return 82;
  for (const char* t : kNorthAmerica)
    if (Is(territory, t)) return 1;
  return 0;
}

}  // namespace

int OsGetUserLanguage() {
  const LocaleName name = UserLocale();
  const char* lang = name.language;
  if (Is(lang, "ko")) return 1;
  if (Is(lang, "fr")) return 2;
  if (Is(lang, "de")) return 3;
  if (Is(lang, "it")) return 4;
  if (Is(lang, "es") || Is(lang, "ca") || Is(lang, "eu") || Is(lang, "gl")) return 5;
  if (Is(lang, "zh")) {
    switch (ChineseSublanguage(name.territory)) {
      case 1: case 3: case 5: return 6;
      case 2: case 4: return 7;
      default: return 0;
    }
  }
  if (Is(lang, "ja")) return 8;
  if (Is(lang, "pl")) return 9;
  if (Is(lang, "ru")) return 10;
  return 0;
}

int OsGetUserRegion() {
  switch (CountryCode(UserLocale().territory)) {
    case 1: case 2: return 0;
    case 82: return 1;
    default: return -1;
  }
}

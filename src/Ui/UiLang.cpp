// The text and audio languages: the chosen one of each (kept in the
// preferences), a temporary override of each, and the rules that say which
// language the player may use where.
#include "Ui/UiStartApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

// Lies above UI_LANG_COUNT, so a plain range check also rejects an unset language.
constexpr uint32_t kUiLangNone = 0xFFFFFFFFu;
constexpr uint32_t kUiLangChineseChina = 7;   // never usable for text
constexpr uint32_t kUiLangChineseTaiwan = 6;
constexpr uint32_t kUiLangDistrictLast = 10;

// Both arrays are indexed by UI_LANG_TEXT or UI_LANG_AUDIO. An override leaves `chosen` untouched,
// which is what lets it be taken back later.
struct UiLangState {
  uint32_t chosen[2] = {kUiLangNone, kUiLangNone};
  uint32_t override[2] = {kUiLangNone, kUiLangNone};
};
UiLangState s_uiLang;

void UiLangCheck(uint32_t language, uint32_t index) {
  EDASSERTMSG(index <= UI_LANG_AUDIO, "UiLang: index above 1");
  EDASSERTMSG(language < UI_LANG_COUNT, "UiLang: language of 18 or more");
}

bool UiLangTerritoryIs56(int32_t territory) { return territory == 5 || territory == 6; }

bool UiLangRefuse(uint32_t* reason, uint32_t why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

// Applies the rules in a fixed order, and the first that refuses supplies the reason: usability,
// then the login rules or, on later screens, the store and territory rules. `reason` may be null;
// when it is given, it is 0 on success.
bool UiLangIsAllowed(uint32_t language, uint32_t index, uint32_t* reason) {
  UiLangCheck(language, index);
  if (reason) *reason = 0;
  const bool usable = index == UI_LANG_TEXT ? language != kUiLangChineseChina : LangIsSupported(language) != 0;
  if (!usable) return UiLangRefuse(reason, UI_LANG_REFUSED_UNUSABLE);
  const uint32_t screen = UiGetScreen();
  if (screen == UI_SCREEN_LOGIN || screen == UI_SCREEN_NONE) {
    // On the login screen, or with no screen, the territory comes from the executable's services;
    // further on GcGetTerritory supplies it.
    if (!UiLangTerritoryIs56(ExeDriverGetServices()->inGetTerritory())) return true;
    const bool own = language == kUiLangChineseChina || (index == UI_LANG_AUDIO && language == 0);
    return own || UiLangRefuse(reason, UI_LANG_REFUSED_REGION);
  }
  // The mission flag lifts the store and territory rules, but not the usability test above.
  if (MsCliTestMissionFlag3()) return true;
  if (screen == UI_SCREEN_STORE && (language > kUiLangDistrictLast || language == kUiLangChineseTaiwan))
    return UiLangRefuse(reason, UI_LANG_REFUSED_STORE);
  // Outside territories 5 and 6 only language 7 is refused. Text never gets here with 7, so this
  // refusal concerns audio.
  if (!UiLangTerritoryIs56(GcGetTerritory()))
    return language != kUiLangChineseChina || UiLangRefuse(reason, UI_LANG_REFUSED_TERRITORY);
  const bool own = language == kUiLangChineseChina || (index == UI_LANG_AUDIO && language == 0);
  return own || UiLangRefuse(reason, UI_LANG_REFUSED_REGION);
}

bool UiLangTrySet(uint32_t language, uint32_t index, uint32_t* reason) {
  if (!UiLangIsAllowed(language, index, reason)) return false;
  UiLangSetChosen(language, index);
  return true;
}

void UiLangSetChosen(uint32_t language, uint32_t index) {
  UiLangCheck(language, index);
  // Choosing the same language again does nothing at all, so an override in force stays in force.
  if (s_uiLang.chosen[index] == language) return;
  s_uiLang.chosen[index] = language;
  // Dropped so that the new choice is also the effective language at once.
  s_uiLang.override[index] = kUiLangNone;
  if (index == UI_LANG_TEXT) {
    PrSetValue(PR_VALUE_LANGUAGE, language);
    TextSetLanguage(language);
    GcSetLanguage(language);
    UrlSetLanguage(int(language));
    MsCliSetTextLanguage(language);
    FrSetFontSet(language, 0);
  } else {
    MsCliSetAudioLanguage(language);
    PrSetValue(PR_VALUE_LANGUAGE_AUDIO, language);
  }
}

uint32_t UiLangGetChosen(uint32_t index) {
  EDASSERTMSG(index <= UI_LANG_AUDIO, "UiLangGetChosen: index above 1");
  return s_uiLang.chosen[index] == kUiLangNone ? 0 : s_uiLang.chosen[index];
}

uint32_t UiLangGetEffective(uint32_t index) {
  EDASSERTMSG(index <= UI_LANG_AUDIO, "UiLangGetEffective: index above 1");
  return s_uiLang.override[index] != kUiLangNone ? s_uiLang.override[index] : UiLangGetChosen(index);
}

void UiLangSetOverride(uint32_t a, uint32_t b, uint32_t index) {
  UiLangCheck(a, index);
  UiLangCheck(b, index);
  // Example: with 2 in effect, the call (0, 2) overrides with 0. The same call again finds 0 in
  // effect, swaps to 2 and stores 2 as the override; it does not clear it.
  if (UiLangGetEffective(index) == a) {
    if (a == b) return;
    a = b;  // a second call goes back: the call toggles between the two
  }
  // Tested after the swap, so the rules judge the language about to be applied. A refusal keeps
  // the previous one.
  if (!UiLangIsAllowed(a, index)) {
    LogMsg(2, "UiLangSetOverride (%u, %u): the language is not allowed here", a, index);
    return;
  }
  s_uiLang.override[index] = a;
  // Only the text and the fonts follow a text override; the preference and the other modules that
  // UiLangSetChosen informs keep the chosen language. An audio override is merely stored, to be
  // read through UiLangGetEffective.
  if (index == UI_LANG_TEXT) {
    TextSetLanguage(a);
    FrSetFontSet(a, 2 | (a == 0 ? 1 : 0));
  }
}

void UiLangClearOverride(uint32_t index) {
  EDASSERTMSG(index <= UI_LANG_AUDIO, "UiLangClearOverride: index above 1");
  const uint32_t chosen = s_uiLang.chosen[index];
  // Does nothing without an override or without a choice to return to. If the chosen language is
  // not allowed on the present screen, the override stays.
  if (s_uiLang.override[index] >= UI_LANG_COUNT || chosen >= UI_LANG_COUNT || !UiLangIsAllowed(chosen, index))
    return;
  s_uiLang.override[index] = kUiLangNone;
  if (index == UI_LANG_TEXT) {
    TextSetLanguage(chosen);
    FrSetFontSet(chosen, 2);
  }
}

void UiLangClearOverrides() {
  UiLangClearOverride(UI_LANG_TEXT);
  UiLangClearOverride(UI_LANG_AUDIO);
}

uint32_t UiLangGetDefault() {
  const int user = OsGetUserLanguage();
  // The sign is tested before the cast, since a negative answer would turn into a huge index.
  if (user >= 0 && uint32_t(user) < UI_LANG_COUNT && UiLangIsAllowed(uint32_t(user), UI_LANG_TEXT)) return uint32_t(user);
  for (uint32_t language = 0; language <= kUiLangDistrictLast; ++language)
    if (UiLangIsAllowed(language, UI_LANG_TEXT)) return language;
  // Reached when the user's language and languages 0 to 10 are all refused. The result is then a
  // refused language too, which UiLangSetChosen accepts because it checks only the range.
  return user >= 0 && uint32_t(user) < UI_LANG_COUNT ? uint32_t(user) : 0;
}

uint32_t UiLangGetDefaultAudio() {
  const uint32_t text = UiLangGetChosen(UI_LANG_TEXT);
  return LangIsSupported(text) ? text : LangChooseSupported(text);
}

void UiLangResetToDefaults() {
  // Text must come first: the audio default is derived from the chosen text language.
  UiLangSetChosen(UiLangGetDefault(), UI_LANG_TEXT);
  UiLangSetChosen(UiLangGetDefaultAudio(), UI_LANG_AUDIO);
}

void UiLangToggleDefault() { UiLangSetOverride(0, UiLangGetDefault(), UI_LANG_TEXT); }

void UiLangTestReset() { s_uiLang = UiLangState(); }

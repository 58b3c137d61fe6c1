#pragma once
// The start and stop of the user interface, the UI context (the signed-in
// account's identity and the play clock), the text and audio languages and
// the frame-rate limit.
//
// The start-up driver calls UiStart once the connection layer runs, then
// UiCreateRoot; its shutdown handler calls UiStop, also after a start that
// failed (UiStop undoes only what the start did). All of it runs on the
// thread of the interactive event context.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Main/ExeStartupApi.h"

#include <cstdint>

// ---- Start and stop -----------------------------------------------------------------------
// Opens the window and device, starts the frame framework, chooses the
// languages, registers fonts, text styles, key map and form file and applies
// the start settings. False when the program cannot run (the player was told
// why and the event context closes).
bool UiStart(const ExeClientSettings* settings);
void UiCreateRoot();
void UiStop();
// The frame-rate limit of the interactive context for a request (0: as fast
// as allowed).
void UiSetFrameRateLimit(uint32_t request);
// The copy of the start settings the UI keeps (its password is wiped at
// UiStop, or once the automatic sign-in used it).
ExeClientSettings* UiGetClientSettings();

// The root frame's procedure (UiRoot.cpp; what it owns is in UiRootApi.h).
uint32_t UiRootProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The start's steps, each usable alone (tests and the options window).
// The game window and its device: options by preference, full screen or
// windowed, and the fall-back modes. False when no mode commits; *device is
// the device made (null when none could be).
bool UiCreateWindow(HGrDevice* device, uint32_t safeStart);
// Whether the program may go on with this adapter (the player may be asked).
bool UiCheckDisplayAdapter(HGrDevice device);
// The handler of the device-error event (8).
struct EvtDispatchInfo;
void UiOnDriverError(const EvtDispatchInfo* info, const void* data);
void UiLoadLanguageFiles();
// The text cache's request for a string file it lacks.
void UiTextFileRequest(uint32_t fileId);
void UiInitKeyMap();
void UiApplyClientSettings();
void UiRegisterFonts();
void UiDefineTextStyles();
void UiInitTextImageSheet();

// The languages in the order their string files are registered.
inline constexpr uint32_t kUiLangFileOrder[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// The model effects file the start loads.
constexpr uint32_t UI_MODEL_EFFECTS_FILE = 206255;
// The device-error event of the interactive context.
constexpr uint32_t UI_EVT_DEVICE_ERROR = 8;
// The window title.
inline constexpr const wchar* kUiWindowTitle = u"Harrowmere";

// ---- UI context ---------------------------------------------------------------------------
struct UiContext {
  uint8_t identity[16];      // the signed-in account; zero until sign-in
  uint32_t playStart;        // minute stamp
  uint32_t lastPlayReminder;  // minute stamp
  uint32_t chatPresent;       // 1 while the chat window exists
  uint32_t onlineStatus;      // the select screen's last online status choice (its item's value)
};
// A second creation is a fatal assertion; UiContextsDestroy with none does nothing.
void UiContextsCreate();
void UiContextsDestroy();
UiContext* UiContextGet();  // fatal without a context
UiContext* UiContextFind();  // null without a context
void UiContextReset(UiContext* context);
// A new identity clears the district counts, resets the game-UI context and restamps.
void UiContextSetAccount(const uint8_t identity[16]);

// ---- Languages ----------------------------------------------------------------------------
// Index 0 text, 1 audio; language numbers 0 to 17. An index above 1 or a
// language of 18 or more is a fatal assertion.
constexpr uint32_t UI_LANG_TEXT = 0;
constexpr uint32_t UI_LANG_AUDIO = 1;
constexpr uint32_t UI_LANG_COUNT = 18;
// Why a language is refused.
enum UiLangRefusal : uint32_t {
  UI_LANG_REFUSED_TERRITORY = 1,  // not for the account's territory
  UI_LANG_REFUSED_UNUSABLE = 2,   // not usable for this index at all
  UI_LANG_REFUSED_STORE = 3,      // not in the store
  UI_LANG_REFUSED_REGION = 4,     // the account's territory allows only its own
};
bool UiLangIsAllowed(uint32_t language, uint32_t index, uint32_t* reason = nullptr);
// Sets it when allowed; true when it was.
bool UiLangTrySet(uint32_t language, uint32_t index, uint32_t* reason = nullptr);
void UiLangSetChosen(uint32_t language, uint32_t index);
uint32_t UiLangGetEffective(uint32_t index);
uint32_t UiLangGetChosen(uint32_t index);
void UiLangSetOverride(uint32_t a, uint32_t b, uint32_t index);
void UiLangClearOverride(uint32_t index);
void UiLangClearOverrides();
uint32_t UiLangGetDefault();
uint32_t UiLangGetDefaultAudio();
void UiLangResetToDefaults();
void UiLangToggleDefault();
// The names the game's windows use.
inline uint32_t UiGetLanguageCode(uint32_t index) { return UiLangGetEffective(index); }
inline bool UiLanguageIsUsable(uint32_t language, uint32_t index, uint32_t* reason = nullptr) {
  return UiLangIsAllowed(language, index, reason);
}
inline void UiLanguageRestore() { UiLangClearOverrides(); }
inline void UiLanguageUseFallback() { UiLangToggleDefault(); }

// ---- Test seams ---------------------------------------------------------------------------
// The language state back to none chosen (an impossible number, so the first
// choice applies), no overrides.
void UiLangTestReset();
// Forgets the start's state (settings copy, what was started) after a test
// that stopped the UI.
void UiStartTestReset();

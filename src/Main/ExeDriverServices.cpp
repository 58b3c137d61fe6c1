// The driver's built-in services: the real entry points of the modules that
// exist, through small adapters where the driver's argument forms differ, and
// for modules not built yet a stand-in that logs the call and answers so that
// the program goes as far as it can and then ends.
#include "Main/ExeStartupApi.h"

#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/UrlApi.h"
#include "Host/Win/HostWinApi.h"
#include "Main/EdApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Os/OsPatchApi.h"
#include "Platform/Os/OsShellApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"

#include <atomic>
#include <cstring>

static_assert(EXE_INSTALL_TEXT_COUNT == IN_STRING_COUNT);
static_assert(EXE_CRASH_TEXT_COUNT == ED_CRASH_TEXT_COUNT);

namespace {

// Once per module and 10 seconds, whatever the number of calls.
void NotBuilt(const char* entry) { LOG_AT(1, "%s: module not built", entry); }

int DefLanguage() { return OsGetUserLanguage(); }

// The compiled-in texts in the language the user's code page can show, as
// 16-bit text. Asked on the main thread only; each row keeps its own buffer,
// since callers hold on to the texts.
constexpr size_t kEmbeddedChars = 512;
const wchar* EmbeddedText(uint32_t id, int language) {
  static wchar rows[CONST_EMBEDDED_TEXT_COUNT][kEmbeddedChars];
  const char* text = ConstGetEmbeddedText(id, language, OsGetAnsiCodePage());
  wchar* out = rows[id];
  OsAnsiToWide(out, text ? text : "", int(kEmbeddedChars));
  return out;
}

// The crash report keeps 8-bit texts in the ANSI code page. An empty text
// (no text module yet) leaves the report's own text in place.
void SetCrashText(uint32_t index, const wchar* text) {
  if (!text || !text[0]) return;
  char bytes[1024];
  OsWideToAnsi(bytes, text, int(sizeof bytes));
  EdSetCrashText(index, bytes);
}

// The game's fixed identifier, {A0452FA2-35CD-4E03-90D9-F707F6BEF08C} in memory order.
constexpr uint8_t kGameId[IN_GUID_BYTES] = {0xA2, 0x2F, 0x45, 0xA0, 0xCD, 0x35, 0x03, 0x4E,
                                            0x90, 0xD9, 0xF7, 0x07, 0xF6, 0xBE, 0xF0, 0x8C};
// The installation keeps the text pointers: the 8-bit copies (ANSI code page)
// live as long as the process.
constexpr size_t kInstallTextBytes = 1024;
char s_installTexts[EXE_INSTALL_TEXT_COUNT][kInstallTextBytes];
void InitInstall(const wchar* const texts[EXE_INSTALL_TEXT_COUNT]) {
  InStrings strings;
  for (uint32_t i = 0; i < EXE_INSTALL_TEXT_COUNT; ++i) {
    OsWideToAnsi(s_installTexts[i], texts[i], int(kInstallTextBytes));
    strings.text[i] = s_installTexts[i];
  }
  InInit(strings, kGameId);
  InFolderSetChooser(OsShellChooseFolder);  // the desktop's folder dialog, when it has one
}
void UserDir(wchar* out, uint32_t size) { InGetUserDir(out, size); }
// A crash report cannot look the folder up while it fails: tell it now.
void SetReportDir(const wchar* folder) {
  ExeSetReportDir(folder);
  EdGatherCrashFacts();
}
void InstallPath(wchar* out, uint32_t size) { InGetInstallPath(out, size); }
void Uninstall() { InUninstall(); }  // the uninstall tells the user how it went
// The driver passes the territory preference, a number stored unsigned.
void SetTerritory(int territory) { InSetTerritory(static_cast<uint32_t>(territory)); }

uint32_t DefInstallMenu(const wchar*, uint32_t, void*) {
  NotBuilt("DnInstallMenuRun");
  return EXE_MENU_CLOSED;
}
// The installed program starts with this program's arguments; no new image.
void RunInstalled(const wchar* installPath, void*) { OsPatchRun(nullptr, 0, installPath, 0); }

const wchar* DefDiagName() { return u"NetworkDiag.log"; }
void DefDiagRun(const wchar* path) { LogMsgW(1, u"NetDiagRun (%s): module not built", path); }

void DefDnInit(int) { NotBuilt("DnInit"); }
int DefDnStartUp() {
  NotBuilt("DnStartUp");
  return 1;
}
int DefDnUpdateCheck(int, uint32_t, int, void*, uint32_t) {
  NotBuilt("DnUpdateCheck");
  return 1;
}
void DefDnSplashClose() { NotBuilt("DnSplashClose"); }
void DefDnShutdown() { NotBuilt("DnShutdown"); }
uint32_t DefClientPort() { return 6112; }

int32_t PrNumber(uint32_t id) { return static_cast<int32_t>(PrGetValue(id)); }

void DefAuthAddress(const wchar* address) {
  LogMsgW(1, u"GcAuthSetFixedAddress (%s): module not built", address);
}
int DefGcStart(uint32_t) {
  NotBuilt("GcStart");
  return 1;
}
void DefGcStop() { NotBuilt("GcStop"); }

// Without a user interface nothing could ever end the game. The stand-in
// lets the game run until the authentication server, which the connection
// layer reaches as it starts, has answered the greeting (or cannot be
// reached, or stays silent), then ends the program with a line that says
// where the built program stops.
constexpr float kAuthWaitSeconds = 30.0f;

void OnPosted(const EvtDispatchInfo* info, const void* data);
void OnAuthSilent(const EvtDispatchInfo*, const void*);

void StopHere(const char* why, int status) {
  EvtUnregister(EVT_POSTED, OnPosted);
  EvtKillTimer(OnAuthSilent, 0);
  ExeQuitWith(why, status);
}

void OnAuthSilent(const EvtDispatchInfo*, const void*) {
  StopHere("no answer from the authentication server; the built program stops before the login screen "
           "(the user interface is not built)",
           EXE_EXIT_STARTUP_FAILED);
}

void OnPosted(const EvtDispatchInfo* info, const void* data) {
  EvtPostBody body;
  if (info->size < sizeof body) return;
  std::memcpy(&body, data, sizeof body);
  if (body.code == EXE_POSTED_AUTH_ANSWERED) {
    StopHere("the authentication server answered the greeting; the built program stops here, at the login "
             "screen (the user interface is not built)",
             EXE_EXIT_OK);
  } else if (body.code == EXE_POSTED_CONNECT_FAILED) {
    StopHere("the authentication server cannot be reached; the built program stops before the login screen "
             "(the user interface is not built)",
             EXE_EXIT_STARTUP_FAILED);
  }
}

int DefUiStart(const ExeClientSettings*) {
  LogMsg(1, "UiStart: module not built; waiting for the authentication server");
  EvtRegister(EVT_POSTED, OnPosted, 0);
  EvtSetTimer(OnAuthSilent, 0, kAuthWaitSeconds);
  return 1;
}
void DefUiCreateRoot() { NotBuilt("UiCreateRoot"); }
void DefUiStop() { NotBuilt("UiStop"); }
void DefFrameRateLimit(uint32_t request) {
  EvtSetFrameRate(ExeFrameRateFor(request, ParamGetNumber(PARAM_FPS), 0, 0));
}
uint32_t DefDeviceMode() { return 0; }
const void* DefStringTable() { return nullptr; }
void DefStringSource(uint32_t, const void*) { NotBuilt("TextSetStringSource"); }

void DefKeepCaches(int) { NotBuilt("ModelSetKeepCaches"); }
void DefFadeOff(int) { NotBuilt("ModelPushFadeOff"); }
void DefFullDetail(int) { NotBuilt("ModelPushFullDetail"); }
void DefReleaseCaches() { NotBuilt("ModelReleaseCaches"); }
void DefCpsLoad() { NotBuilt("CpsLoadData"); }
void DefCpsShutdown() { NotBuilt("CpsShutdown"); }
void DefWorldClear(int) { NotBuilt("AgWorldClear"); }

void DefSndDevice(uint32_t) { NotBuilt("SndSetDeviceType"); }
void DefSndVar(uint32_t, uint32_t) { NotBuilt("SndSetVar"); }
void DefSndCategories(const wchar*) { NotBuilt("SndInitCategories"); }
void DefSndEax(const wchar*) { NotBuilt("SndInitEax"); }
void DefSndInit(void*) { NotBuilt("SndInit"); }
void DefSndShutdown() { NotBuilt("SndShutdown"); }
void DefSndActive(int) { NotBuilt("SndSetActiveState"); }

int DefWindowsHidden() { return HostWinAllHidden() ? 1 : 0; }

constexpr ExeDriverServices kDefaults = {
    OsSetCurrentDirToExe, DefLanguage,       UrlSetLanguage,    EmbeddedText,
    SetCrashText,         ExeWatchdogStart,  OsKeyIsDown,

    InitInstall,          UserDir,           SetReportDir,      InstallPath,
    InRequireAdmin,       Uninstall,         InGetTerritory,    SetTerritory,
    InReturnToMediaCenter, InRelaunchElevated, DefInstallMenu, RunInstalled,

    DefDiagName,          DefDiagRun,

    DefDnInit,            DefDnStartUp,      DefDnUpdateCheck,  DefDnSplashClose,
    DefDnShutdown,        DefClientPort,

    PrLoad,               PrSaveOnExit,      PrGetBool,         PrGetOption,
    PrNumber,             PrGetString,

    DefAuthAddress,       DefGcStart,        DefGcStop,

    DefUiStart,           DefUiCreateRoot,   DefUiStop,         DefFrameRateLimit,
    DefDeviceMode,        DefStringTable,    DefStringSource,

    DefKeepCaches,        DefFadeOff,        DefFullDetail,     DefReleaseCaches,
    DefCpsLoad,           DefCpsShutdown,    DefWorldClear,

    DefSndDevice,         DefSndVar,         DefSndCategories,  DefSndEax,
    DefSndInit,           DefSndShutdown,    DefSndActive,

    DefWindowsHidden,
};

// Modules fill in their entries at static initialisation, through
// ExeDriverGetServices, into the built-in table: constant-initialised, so that
// works from any static initialiser. A test's table stands in for it for a
// while; the reset returns to it, entries of the modules included.
constinit ExeDriverServices s_builtIn = kDefaults;
constinit ExeDriverServices s_replacement = kDefaults;
constinit std::atomic<ExeDriverServices*> s_active{&s_builtIn};

}  // namespace

ExeDriverServices* ExeDriverGetServices() { return s_active.load(); }
void ExeDriverSetServices(const ExeDriverServices* services) {
  if (!services) {
    s_active.store(&s_builtIn);
    return;
  }
  s_replacement = *services;
  s_active.store(&s_replacement);
}
const ExeDriverServices* ExeDriverDefaultServices() { return &s_builtIn; }

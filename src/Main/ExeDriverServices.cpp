// The driver's built-in services: the platform's own procedures where they
// exist, and for modules not built yet a stand-in that logs the call and
// answers so that the program goes as far as it can and then ends.
#include "Main/ExeStartupApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/LogApi.h"
#include "Platform/EvtApi.h"
#include "Platform/ExeThreadApi.h"
#include "Platform/OsDirApi.h"
#include "Platform/OsLocaleApi.h"
#include "Platform/ParamApi.h"

namespace {

// Once per module and 10 seconds, whatever the number of calls.
void NotBuilt(const char* entry) { LOG_AT(1, "%s: module not built", entry); }

int DefLanguage() { return OsGetUserLanguage(); }
void DefUrlSetLanguage(int) { NotBuilt("UrlSetLanguage"); }
const wchar* DefEmbeddedText(uint32_t, int) {
  NotBuilt("ConstGetEmbeddedText");
  return u"";
}
void DefSetCrashText(uint32_t, const wchar*) { NotBuilt("EdSetCrashText"); }
int DefKeyIsDown(uint32_t) { return 0; }

void DefInInit(const wchar* const*) { NotBuilt("InInit"); }
// The user's files lie in a folder named after the game in the documents folder.
void DefUserDir(wchar* out, uint32_t size) {
  wchar personal[OS_MAX_PATH];
  GetPersonalDir(personal, OS_MAX_PATH);
  if (!personal[0]) {
    out[0] = 0;
    return;
  }
  PathMake(out, static_cast<int>(size), nullptr, personal, AppGetName(), nullptr);
}
void DefInstallPath(wchar* out, uint32_t) { out[0] = 0; }
int DefRequireAdmin() {
  NotBuilt("InRequireAdmin");
  return 1;
}
void DefUninstall() { NotBuilt("InUninstall"); }
int DefGetTerritory() { return -1; }
void DefSetTerritory(int) { NotBuilt("InSetTerritory"); }
void DefMediaCenter() { NotBuilt("InReturnToMediaCenter"); }
int DefRestartRequested() { return 0; }
void DefRunElevated(const wchar*, const wchar*) { NotBuilt("ShellRunElevated"); }
uint32_t DefInstallMenu(const wchar*, uint32_t, void*) {
  NotBuilt("DnInstallMenuRun");
  return EXE_MENU_CLOSED;
}
void DefPatchRun(const wchar*, void*) { NotBuilt("OsPatchRun"); }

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

void DefPrLoad() { NotBuilt("PrLoad"); }
void DefPrSaveOnExit() { NotBuilt("PrSaveOnExit"); }
uint32_t DefPrBool(uint32_t) { return 0; }
int32_t DefPrOption(uint32_t) { return 0; }
int32_t DefPrNumber(uint32_t) { return 0; }
const wchar* DefPrString(uint32_t) { return u""; }

void DefAuthAddress(const wchar* address) {
  LogMsgW(1, u"GcAuthSetFixedAddress (%s): module not built", address);
}
int DefGcStart(uint32_t) {
  NotBuilt("GcStart");
  return 1;
}
void DefGcStop() { NotBuilt("GcStop"); }

// Without a user interface nothing could ever end the game: close the
// context, as a failed UiStart does.
int DefUiStart(const ExeClientSettings*) {
  LogMsg(1, "UiStart: module not built; the game closes");
  EvtContextClose();
  return 0;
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

constexpr ExeDriverServices kDefaults = {
    OsSetCurrentDirToExe, DefLanguage,       DefUrlSetLanguage, DefEmbeddedText,
    DefSetCrashText,      ExeWatchdogStart,  DefKeyIsDown,

    DefInInit,            DefUserDir,        ExeSetReportDir,   DefInstallPath,
    DefRequireAdmin,      DefUninstall,      DefGetTerritory,   DefSetTerritory,
    DefMediaCenter,       DefRestartRequested, DefRunElevated,  DefInstallMenu,
    DefPatchRun,

    DefDiagName,          DefDiagRun,

    DefDnInit,            DefDnStartUp,      DefDnUpdateCheck,  DefDnSplashClose,
    DefDnShutdown,        DefClientPort,

    DefPrLoad,            DefPrSaveOnExit,   DefPrBool,         DefPrOption,
    DefPrNumber,          DefPrString,

    DefAuthAddress,       DefGcStart,        DefGcStop,

    DefUiStart,           DefUiCreateRoot,   DefUiStop,         DefFrameRateLimit,
    DefDeviceMode,        DefStringTable,    DefStringSource,

    DefKeepCaches,        DefFadeOff,        DefFullDetail,     DefReleaseCaches,
    DefCpsLoad,           DefCpsShutdown,    DefWorldClear,

    DefSndDevice,         DefSndVar,         DefSndCategories,  DefSndEax,
    DefSndInit,           DefSndShutdown,    DefSndActive,
};

// Constant-initialised, so a module may fill in its entries from any static initialiser.
constinit ExeDriverServices s_services = kDefaults;

}  // namespace

ExeDriverServices* ExeDriverGetServices() { return &s_services; }
void ExeDriverSetServices(const ExeDriverServices* services) {
  s_services = services ? *services : kDefaults;
}
const ExeDriverServices* ExeDriverDefaultServices() { return &kDefaults; }

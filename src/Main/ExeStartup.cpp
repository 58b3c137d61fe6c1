// The start-up and shut-down driver: ExeStartup and ExeRelaunch on the main
// thread, ExeStartupCallback, the activation handlers and
// ExeShutdownCallback inside the interactive context, and the install check.
#include "Main/ExeStartupApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsStopApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"

#include <atomic>
#include <cstring>

namespace {

// Highest territory number the start callback keeps; 0 to 6 pass, while -1 (absent) or 7 is
// replaced by the territory preference.
constexpr uint32_t kTerritoryLast = 6;
// ExeExitStatus hands on OsStopExitStatus unchanged, so the two constants must stay equal for a
// lost display to return the documented status.
static_assert(EXE_EXIT_DISPLAY_LOST == OS_STOP_EXIT_DISPLAY_LOST);

// Each flag is written by one phase only (see the header), so no lock.
LogCapture* s_capture;
// Set just before dnInit, so ExeRelaunch also shuts the download layer down after a refused start,
// and skips it when ExeStartup quit earlier.
bool s_downloadStarted;
// Written by MainInstCheck on the main thread and read inside the context, where its inverse goes
// to the update check.
std::atomic<int> s_installedHere{0};
std::atomic<int> s_exeStartupActive{0};
// What the process returns: set once a start-up step failed.
std::atomic<int> s_exitStatus{EXE_EXIT_OK};

// Fetched anew by each function instead of being cached, so a table put in use by
// ExeDriverSetServices is picked up.
ExeDriverServices& Svc() { return *ExeDriverGetServices(); }

// A status of EXE_EXIT_OK is not stored, so a later ordinary quit cannot hide a failure recorded
// earlier.
void Quit(const char* why, int status = EXE_EXIT_OK) {
  LogMsg(1, "ExeStartup: %s; the program ends", why);
  if (status != EXE_EXIT_OK) s_exitStatus.store(status);
  EvtQuit();
}

// Wipes a secret on every way out of a scope.
struct WipeOnExit {
  void* p;
  size_t n;
  ~WipeOnExit() { MemWipe(p, n); }
};

// The password of the "password" switch into `out` (unless it already holds
// one), and the switches forget it.
void TakePassword(wchar (&out)[EXE_PASSWORD_CHARS]) {
  if (!out[0]) StrCopyW(out, ParamGetString(PARAM_PASSWORD), EXE_PASSWORD_CHARS);
  ParamSetString(PARAM_PASSWORD, u"");
}

// Needs ParamParse and prLoad to have run. The account and character switches win over the
// preferences, which fill in only when the switch is empty. The record travels as raw bytes, so it
// is cleared first to give unset fields, the password included, a defined value.
void FillSettings(ExeClientSettings* s) {
  ExeDriverServices& svc = Svc();
  std::memset(s, 0, sizeof *s);
  s->flags = 0;
  s->soundEax = svc.prGetBool(PR_BOOL_SOUND_EAX);
  s->soundOptimizeStereo = svc.prGetBool(PR_BOOL_SOUND_OPTIMIZE_STEREO);
  const wchar* account = ParamGetString(PARAM_EMAIL);
  StrCopyW(s->account, account[0] ? account : svc.prGetString(PR_STRING_EMAIL), EXE_ACCOUNT_CHARS);
  s->safeStart = svc.keyIsDown(0) && svc.keyIsDown(1) && svc.keyIsDown(2);
  s->postProcess = svc.prGetBool(PR_BOOL_POST_PROCESS);
  s->soundGlobalFocus = svc.prGetBool(PR_BOOL_SOUND_GLOBAL_FOCUS);
  s->soundHardware3d = svc.prGetBool(PR_BOOL_SOUND_HARDWARE_3D);
  // No password: the start record is queued (and recorded when the context
  // records); the start callback takes it from the switches itself.
  const wchar* character = ParamGetString(PARAM_CHARACTER);
  StrCopyW(s->character,
           character[0] ? character : svc.prGetString(PR_STRING_SECURITY_CHARACTER_NAME),
           EXE_CHARACTER_CHARS);
  s->reflections = static_cast<uint32_t>(svc.prGetOption(PR_OPTION_REFLECTIONS));
  s->shadowQuality = static_cast<uint32_t>(svc.prGetOption(PR_OPTION_SHADOW_QUALITY));
  s->terrainQuality = static_cast<uint32_t>(svc.prGetOption(PR_OPTION_TERRAIN_QUALITY));
  s->textureLod = svc.prGetNumber(PR_VALUE_TEXTURE_LOD);
  s->noLod = svc.prGetBool(PR_BOOL_NO_LOD);
  s->volMaster = svc.prGetNumber(PR_VALUE_VOL_MASTER);
  s->volMusic = svc.prGetNumber(PR_VALUE_VOL_MUSIC);
  s->volBackground = svc.prGetNumber(PR_VALUE_VOL_BACKGROUND);
  s->volDialog = svc.prGetNumber(PR_VALUE_VOL_DIALOG);
  s->volEffect = svc.prGetNumber(PR_VALUE_VOL_EFFECT);
  s->volUi = svc.prGetNumber(PR_VALUE_VOL_UI);
  s->soundQuality = svc.prGetNumber(PR_VALUE_SOUND_QUALITY);
}

}  // namespace

// ---- Main thread ------------------------------------------------------------------------

void ExeStartup() {
  ExeDriverServices& svc = Svc();
  svc.setCurrentDirToExe();
  int language = svc.getUserLanguage();
  svc.urlSetLanguage(language);
  // Done before the switches are parsed, so that a crash in any later step already finds the texts
  // in the user's language. Index 0 takes row 42 and index 9 takes row 51.
  for (uint32_t i = 0; i < EXE_CRASH_TEXT_COUNT; ++i) {
    svc.setCrashText(i, svc.getEmbeddedText(EXE_CRASH_TEXT_FIRST + i, language));
  }
  // A capture that is already open is kept; ExeRelaunch ends it and clears the pointer.
  if (!s_capture) s_capture = LogCaptureBegin(0);
  svc.watchdogStart(EXE_WATCHDOG_DUMP_KEYS, 0);
  LogMsg(1, "ExeStartup: build %u", AppGetBuildId());
  ParamParse();
  if (ParamGetFlag(PARAM_EXIT)) return Quit("switch \"exit\"");

  const wchar* texts[EXE_INSTALL_TEXT_COUNT];
  for (uint32_t i = 0; i < EXE_INSTALL_TEXT_COUNT; ++i) {
    texts[i] = svc.getEmbeddedText(EXE_INSTALL_TEXT_FIRST + i, language);
  }
  svc.inInit(texts);
  wchar userDir[OS_MAX_PATH];
  // Emptied first so that a service that writes nothing reads as "no folder"; the report folder is
  // then left as it was.
  userDir[0] = 0;
  svc.inGetUserDir(userDir, OS_MAX_PATH);
  if (userDir[0]) svc.setReportDir(userDir);

  if (ParamGetFlag(PARAM_DIAG)) {
    wchar logPath[OS_MAX_PATH];
    PathMake(logPath, OS_MAX_PATH, nullptr, userDir, svc.netDiagLogName(), nullptr);
    svc.netDiagRun(logPath);
    return Quit("network diagnostic done");
  }
  // Must come before the download layer starts: a 0 means that another copy was started, an
  // uninstall ran or the user declined, and this process should touch nothing more.
  if (!MainInstCheck(nullptr)) return Quit("install check");

  const wchar* authServer = ParamGetString(PARAM_AUTHSRV);
  if (authServer[0]) svc.gcAuthSetFixedAddress(authServer);

  s_downloadStarted = true;
  svc.dnInit(1);
  if (!svc.dnStartUp()) return Quit("download layer refused the start", EXE_EXIT_STARTUP_FAILED);
  // FillSettings reads the preferences on this thread, so they have to be loaded before it.
  svc.prLoad();

  // A signal during the steps above: the archive is open, the context never starts.
  if (OsStopRequested()) return Quit("stop asked before the game started");

  ExeClientSettings settings;
  FillSettings(&settings);
  EvtRun(ExeStartupCallback, sizeof settings, &settings, nullptr);
  MemWipe(settings.password, sizeof settings.password);
}

// The download layer goes down while the log capture is still open, so its last lines can be
// captured. Both flags are cleared as they are handled, which makes a second call skip these two
// steps.
void ExeRelaunch() {
  ExeDriverServices& svc = Svc();
  if (s_downloadStarted) {
    s_downloadStarted = false;
    svc.dnShutdown();
  }
  if (s_capture) {
    LogCaptureEnd(s_capture);
    s_capture = nullptr;
  }
  if (ParamGetFlag(PARAM_MCE)) svc.inReturnToMediaCenter();
  svc.inRelaunchElevated();
  LogMsg(1, "ExeRelaunch: the program ends");
}

// Goes on at once when nothing is installed or the program's path lacks a program extension, even
// with the uninstall switch. Without that switch it also goes on when this is the installed
// program or an archive lies beside it. Otherwise administrator rights are required and the
// install menu decides.
int MainInstCheck(void* p) {
  ExeDriverServices& svc = Svc();
  wchar installPath[OS_MAX_PATH];
  installPath[0] = 0;
  svc.inGetInstallPath(installPath, OS_MAX_PATH);
  if (!installPath[0]) return 1;  // not installed
  uint32_t uninstall = ParamGetFlag(PARAM_UNINSTALL);
  wchar program[OS_MAX_PATH];
  OsGetExePath(program, OS_MAX_PATH);
  if (!OsPathHasProgramExt(program)) return 1;
  if (!uninstall) {
    // Either separator may appear in either path.
    wchar a[OS_MAX_PATH], b[OS_MAX_PATH];
    // When a path cannot be resolved, the comparison falls back to its unresolved form rather than
    // failing the check.
    if (!OsGetFullPath(a, program, OS_MAX_PATH)) StrCopyW(a, program, OS_MAX_PATH);
    if (!OsGetFullPath(b, installPath, OS_MAX_PATH)) StrCopyW(b, installPath, OS_MAX_PATH);
    if (StrCmpIW(a, b) == 0) {
      s_installedHere = 1;
      return 1;
    }
    wchar drive[PATH_DRIVE_MAX], dir[PATH_DIR_MAX], archive[OS_MAX_PATH];
    PathSplit(program, drive, dir, nullptr, nullptr);
    // The archive is looked for in the program's own folder, named after the application's short
    // name with the extension "dat".
    PathMake(archive, OS_MAX_PATH, drive, dir, AppGetShortName(), u"dat");
    if (OsFileExists(archive)) {
      s_installedHere = 1;
      return 1;
    }
  }
  if (!svc.inRequireAdmin()) return 0;
  uint32_t choice = svc.installMenuRun(installPath, uninstall, p);
  switch (choice) {
    case EXE_MENU_RUN_INSTALLED:
      // If the installed program's file is gone there is nothing to hand over to, so this copy
      // goes on instead.
      if (!OsFileExists(installPath)) return 1;
      svc.patchRunInstalled(installPath, p);
      return 0;
    case EXE_MENU_INSTALL_HERE:
      // The update check then gets 1 for "not installed here".
      s_installedHere = 0;
      return 1;
    case EXE_MENU_UNINSTALL:
      svc.inUninstall();
      return 0;
    case EXE_MENU_CLOSED:
      return 0;
    default:
      EDASSERTMSG(false, "MainInstCheck: unknown install menu answer");
      return 0;
  }
}

void ExeQuitWith(const char* why, int status) { Quit(why, status); }

int MainInstIsInstalledHere() { return s_installedHere.load(); }

int ExeExitStatus() {
  // A stop asked from outside decides: whatever step it cut short failed for it.
  return OsStopRequested() ? OsStopExitStatus() : s_exitStatus.load();
}

// ---- Interactive context ----------------------------------------------------------------

uint32_t ExeFrameRateFor(uint32_t request, uint32_t fpsSwitch, uint32_t preference,
                         uint32_t vsyncRefresh) {
  // Zero means "not set" for each input, so each limit is tested before it is compared. Request 0
  // with switch 120 and preference 60 gives 60; request 10 is raised to 15. The refresh test comes
  // after the clamp, because its result 0 lies outside the range and would be raised to 15: rate
  // 60 on a 60 Hz display gives 0, on a 144 Hz display it stays 60.
  uint32_t rate = request ? request : EXE_FRAME_RATE_MAX;
  if (fpsSwitch && fpsSwitch < rate) rate = fpsSwitch;
  if (preference && preference < rate) rate = preference;
  if (rate < EXE_FRAME_RATE_MIN) rate = EXE_FRAME_RATE_MIN;
  if (rate > EXE_FRAME_RATE_MAX) rate = EXE_FRAME_RATE_MAX;
  if (vsyncRefresh && rate >= vsyncRefresh) rate = 0;  // the display paces the frames
  return rate;
}

namespace {
// The rate the frames ask for: the fastest while active, the background rate
// while not, the lowest while nothing of the program shows.
uint32_t ExeFrameRequest(int active) {
  // Hidden is tested first, so it holds even while the program still has the focus.
  if (Svc().windowsHidden()) return EXE_FRAME_RATE_HIDDEN;
  return active ? 0 : EXE_FRAME_RATE_BACKGROUND;
}
}  // namespace

void ExeSetActive(int active) {
  int value = active != 0;
  // The exchange stores the new state and returns the old one in a single step, so activation and
  // focus events that report the same state tell the sound and frame-rate services only once. The
  // value is reduced to 0 or 1 above so that the comparison works.
  if (s_exeStartupActive.exchange(value) == value) return;
  ExeDriverServices& svc = Svc();
  svc.sndSetActiveState(value);
  svc.uiSetFrameRateLimit(ExeFrameRequest(value));
}

int ExeIsActive() { return s_exeStartupActive.load(); }

namespace {

// Data too short for the value counts as inactive. Activation is heeded only in device mode 0; the
// focus events below act in every mode.
void OnActivate(const EvtDispatchInfo* info, const void* data) {
  uint32_t value = 0;
  if (info->size >= sizeof value) std::memcpy(&value, data, sizeof value);
  if (Svc().grDeviceGetMode() == 0) ExeSetActive(value != 0);
}
void OnFocusGained(const EvtDispatchInfo*, const void*) { ExeSetActive(1); }
void OnFocusLost(const EvtDispatchInfo*, const void*) { ExeSetActive(0); }
// None of the handlers here is told when the windows become hidden or shown again, so the request
// is worked out anew on each tick.
void OnTick(const EvtDispatchInfo*, const void*) { Svc().uiSetFrameRateLimit(ExeFrameRequest(s_exeStartupActive.load())); }

// From the context's clock, which a playback sets from the recording.
void SeedRandom() {
  // Both seeds mix the two halves of the clock value, and the first also takes bits 10 to 41, so
  // that starts close together still differ before hashing.
  uint64_t t = TimeGetFileTime();
  uint32_t low = static_cast<uint32_t>(t), high = static_cast<uint32_t>(t >> 32);
  uint32_t a = static_cast<uint32_t>(t >> 10) ^ ~low;
  uint32_t b = ~high ^ low;
  RandSeed(HashDword(a), HashDword(b));
}

// The first matching switch wins, so "no sound" beats mute. Variables are set before the device
// type, and all of it has to precede sndInit.
void ChooseSoundDevice() {
  ExeDriverServices& svc = Svc();
  if (ParamGetFlag(PARAM_NOSOUND)) {
    svc.sndSetDeviceType(EXE_SND_DEVICE_NONE);
  } else if (ParamGetFlag(PARAM_MUTE)) {
    svc.sndSetDeviceType(EXE_SND_DEVICE_MUTE);
  } else if (ParamGetFlag(PARAM_DSOUND)) {
    svc.sndSetDeviceType(EXE_SND_DEVICE_DSOUND);
  } else if (ParamGetFlag(PARAM_SNDASIO)) {
    svc.sndSetVar(EXE_SND_VAR_ASIO, 1);
    svc.sndSetDeviceType(EXE_SND_DEVICE_FMOD);
  } else if (ParamGetFlag(PARAM_SNDWINMM)) {
    svc.sndSetVar(EXE_SND_VAR_WINMM, 1);
    svc.sndSetDeviceType(EXE_SND_DEVICE_FMOD);
  } else if (ParamGetFlag(PARAM_SNDFASTBUF)) {
    // Sets only the variable; the device type stays whatever the sound layer starts with, as it
    // does when no switch is given.
    svc.sndSetVar(EXE_SND_VAR_FASTBUF, 1);
  }
}

}  // namespace

void ExeStartupCallback(const EvtDispatchInfo* info, const void* data) {
  ExeDriverServices& svc = Svc();
  // A played-back start event is outside input: take what it holds, zeros
  // for the rest.
  ExeClientSettings settings;
  std::memset(&settings, 0, sizeof settings);
  WipeOnExit wipe{settings.password, sizeof settings.password};
  // The test also keeps the unsigned subtraction from wrapping. With 100 bytes behind the header
  // those 100 are copied and the other 1040 stay zero; anything beyond 1140 bytes is ignored.
  if (info->size > sizeof(EvtStartHeader)) {
    size_t n = info->size - sizeof(EvtStartHeader);
    std::memcpy(&settings, static_cast<const uint8_t*>(data) + sizeof(EvtStartHeader),
                n < sizeof settings ? n : sizeof settings);
  }
  // The copied texts may lack a terminator, so the last character of each is forced to zero before
  // anyone reads them as strings.
  settings.account[EXE_ACCOUNT_CHARS - 1] = 0;
  settings.password[EXE_PASSWORD_CHARS - 1] = 0;
  settings.character[EXE_CHARACTER_CHARS - 1] = 0;
  // A playback keeps the password field of the recorded event and leaves the switches untouched.
  if (!(info->flags & EVT_DISPATCH_PLAYBACK)) TakePassword(settings.password);
  // Registered before any module starts, so the early quits below already have their shutdown
  // handler in place.
  EvtRegister(EVT_SHUTDOWN, ExeShutdownCallback, 0);
  EvtRegister(EVT_ACTIVATE, OnActivate, 0);
  EvtRegister(EVT_FOCUS_GAINED, OnFocusGained, 0);
  EvtRegister(EVT_FOCUS_LOST, OnFocusLost, 0);
  EvtRegister(EVT_TICK, OnTick, 0);
  EvtSetFrameRate(EXE_FRAME_RATE_BACKGROUND);
  SeedRandom();
  svc.textSetStringSource(EXE_STRING_SOURCE_ID, svc.constStringTable());
  svc.modelSetKeepCaches(1);
  if (EvtIsPlayback()) svc.modelPushFadeOff(1);
  // Settled before the update check, so the download layer finds a valid stored territory.
  int territory = svc.inGetTerritory();
  if (territory < 0 || territory > static_cast<int>(kTerritoryLast)) {
    svc.inSetTerritory(svc.prGetNumber(PR_VALUE_TERRITORY));
  }
  // A refusal here is an ordinary end, for instance after an update, so the exit status is left
  // alone, unlike the failures further down.
  if (!svc.dnUpdateCheck(!s_installedHere.load(), ParamGetFlag(PARAM_IMAGE),
                         ParamGetFlag(PARAM_UPDATE) || ParamGetFlag(PARAM_REPAIR), nullptr,
                         ParamGetFlag(PARAM_FQDN))) {
    LogMsg(1, "ExeStartupCallback: the update check ends the program");
    EvtQuit();
    return;
  }
  svc.cpsLoadData();
  if (!svc.gcStart(svc.fcGetClientPort())) {
    LogMsg(1, "ExeStartupCallback: the connection layer did not start");
    s_exitStatus.store(EXE_EXIT_STARTUP_FAILED);
    EvtQuit();
    return;
  }
  int started = svc.uiStart(&settings);
  // The user interface has had its look, so the password is wiped now rather than when the
  // function ends; the scope guard covers the earlier returns.
  MemWipe(settings.password, sizeof settings.password);
  if (!started) {
    s_exitStatus.store(EXE_EXIT_STARTUP_FAILED);
    return;  // the user interface has shown why and closes the context
  }

  ChooseSoundDevice();
  wchar categories[FILE_NAME_CHARS], eax[FILE_NAME_CHARS];
  FileIdToName(EXE_SOUND_CATEGORY_FILE, categories);
  FileIdToName(EXE_SOUND_EAX_FILE, eax);
  svc.sndInitCategories(categories);
  svc.sndInitEax(eax);
  svc.sndInit(nullptr);
  svc.uiCreateRoot();
  if (ParamGetFlag(PARAM_LODFULL)) {
    svc.modelPushFullDetail(1);
    svc.modelPushFadeOff(1);
  }
  svc.dnSplashClose();
  LogMsg(1, "ExeStartupCallback: the game runs");
}

// Makes the same calls however far the start got, so each stop service must bear a call without a
// matching start. Preferences are saved first, while the modules still run. The download layer is
// left to ExeRelaunch on the main thread.
void ExeShutdownCallback(const EvtDispatchInfo*, const void*) {
  ExeDriverServices& svc = Svc();
  LogMsg(1, "ExeShutdownCallback: stopping the modules");
  svc.prSaveOnExit();
  svc.uiStop();
  svc.agWorldClear(1);
  svc.gcStop();
  svc.cpsShutdown();
  svc.modelReleaseCaches();
  svc.sndShutdown();
}

// Leaves the service table as it is and does not shut the download layer down; a test restores the
// table through ExeDriverSetServices.
void ExeDriverTestReset() {
  if (s_capture) LogCaptureEnd(s_capture);
  s_capture = nullptr;
  s_downloadStarted = false;
  s_installedHere = 0;
  s_exeStartupActive = 0;
  s_exitStatus = EXE_EXIT_OK;
}

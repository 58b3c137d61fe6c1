#pragma once
// The start-up and shut-down driver. On the main thread ExeStartup decides
// whether the game runs at all and creates the interactive event context with
// ExeStartupCallback as its start procedure; inside that context the callback
// brings up the game's modules and ExeShutdownCallback stops them; after the
// main loop ExeRelaunch tidies up on the main thread.
//
// Every entry point of another module that the driver calls goes through one
// table, ExeDriverServices, so that modules not built yet have a stand-in and
// tests can watch the driver. The built-in table calls the modules that exist
// (the installation, preferences, crash report, web pages, self-patch) and
// logs each call to a missing one, answering so that the program goes as far
// as it can and then ends.
#include "Base/rtl/BaseTypesApi.h"

// ---- The start settings record ---------------------------------------------------------

constexpr uint32_t EXE_ACCOUNT_CHARS = 256;
constexpr uint32_t EXE_PASSWORD_CHARS = 256;
constexpr uint32_t EXE_CHARACTER_CHARS = 20;

// Handed, behind the start event's 16-byte header, to the user interface.
// Each preference field carries the preference of the same name (soundEax:
// PR_BOOL_SOUND_EAX, reflections: PR_OPTION_REFLECTIONS, volMaster:
// PR_VALUE_VOL_MASTER ...); their meaning belongs to the user interface.
struct ExeClientSettings {
  uint32_t flags;
  uint32_t soundEax;
  uint32_t soundOptimizeStereo;
  wchar account[EXE_ACCOUNT_CHARS];
  uint32_t safeStart;  // Alt, Ctrl and Shift were held at start-up
  uint32_t postProcess;
  uint32_t soundGlobalFocus;
  uint32_t soundHardware3d;
  wchar password[EXE_PASSWORD_CHARS];
  wchar character[EXE_CHARACTER_CHARS];
  uint32_t reflections;
  uint32_t shadowQuality;
  uint32_t terrainQuality;
  int32_t textureLod;
  uint32_t noLod;
  int32_t volMaster;
  int32_t volMusic;
  int32_t volBackground;
  int32_t volDialog;
  int32_t volEffect;
  int32_t volUi;
  int32_t soundQuality;
};
static_assert(sizeof(ExeClientSettings) == 1140);

// ---- The driver ------------------------------------------------------------------------

// On the main thread, once, before the program entry waits in ExeRun.
void ExeStartup();
// The start procedure of the interactive context (its event 4): the data is
// the 16-byte start header followed by the ExeClientSettings copy.
struct EvtDispatchInfo;
void ExeStartupCallback(const EvtDispatchInfo* info, const void* data);
// The interactive context's handler of event 6: stops the modules in order.
void ExeShutdownCallback(const EvtDispatchInfo* info, const void* data);
// On the main thread after ExeRun returned.
void ExeRelaunch();
// What the program returns: after a stop asked from outside (OsStopRequest)
// its status, 0 for a signal and EXE_EXIT_DISPLAY_LOST for a lost display;
// else EXE_EXIT_STARTUP_FAILED once the download layer, the connection layer
// or the user interface failed to start; EXE_EXIT_OK otherwise, also for a
// quit the user or a switch asked for.
constexpr int EXE_EXIT_OK = 0;
constexpr int EXE_EXIT_STARTUP_FAILED = 1;
constexpr int EXE_EXIT_DISPLAY_LOST = 2;
int ExeExitStatus();
// Ends the program from inside the interactive context with a log line that
// says why; `status` is what it returns (unless a stop from outside decides).
void ExeQuitWith(const char* why, int status);

// Codes of events the connection layer posts (EVT_POSTED) that the user
// interface's stand-in waits for: a connection could not be made, and the
// authentication server answered the greeting (its message 1).
constexpr uint32_t EXE_POSTED_CONNECT_FAILED = 4;
constexpr uint32_t EXE_POSTED_AUTH_ANSWERED = 10;

// The install-location and self-update decision: 1 go on, 0 stop. `p` is
// handed on to the install menu and the self-patch start.
int MainInstCheck(void* p);
// Whether the program runs from its install location or beside its archive.
int MainInstIsInstalledHere();

// Whether the program's window has the focus; a change tells sound and asks
// for the frame rate of the new state.
void ExeSetActive(int active);
int ExeIsActive();

// The frame rate asked of the event system for a frame-rate request of the
// user interface (0: the fastest, else frames per second): lowered by the
// "fps" switch and the frame-rate preference (0: not set), clamped to 15 to
// 400, and 0 (no pacing) when vertical sync is on (refresh rate not 0) and
// the rate reaches the refresh rate.
constexpr uint32_t EXE_FRAME_RATE_MIN = 15;
constexpr uint32_t EXE_FRAME_RATE_MAX = 400;
constexpr uint32_t EXE_FRAME_RATE_BACKGROUND = 60;
// While nothing of the program shows on the display (minimised or hidden).
constexpr uint32_t EXE_FRAME_RATE_HIDDEN = EXE_FRAME_RATE_MIN;
uint32_t ExeFrameRateFor(uint32_t request, uint32_t fpsSwitch, uint32_t preference,
                         uint32_t vsyncRefresh);

// Archive files of the sound categories and of the EAX profiles.
constexpr uint32_t EXE_SOUND_CATEGORY_FILE = 175192;
constexpr uint32_t EXE_SOUND_EAX_FILE = 175191;
// The text system's string-file source.
constexpr uint32_t EXE_STRING_SOURCE_ID = 100298;

// Sound devices and variables that the sound switches choose.
enum ExeSoundDevice : uint32_t {
  EXE_SND_DEVICE_FMOD = 1,
  EXE_SND_DEVICE_DSOUND = 2,
  EXE_SND_DEVICE_MUTE = 3,
  EXE_SND_DEVICE_NONE = 4,
};
constexpr uint32_t EXE_SND_VAR_ASIO = 0x30027BEA;
constexpr uint32_t EXE_SND_VAR_WINMM = 0x30311CD0;
constexpr uint32_t EXE_SND_VAR_FASTBUF = 0x636FFF0F;

// Answers of the install menu.
enum ExeInstallMenuChoice : uint32_t {
  EXE_MENU_RUN_INSTALLED = 0,
  EXE_MENU_INSTALL_HERE = 1,
  EXE_MENU_UNINSTALL = 2,
  EXE_MENU_CLOSED = 3,
};

// ---- Services of other modules ---------------------------------------------------------

// Rows of the embedded texts: the installation's and the crash dialog's.
constexpr uint32_t EXE_INSTALL_TEXT_FIRST = 27;
constexpr uint32_t EXE_INSTALL_TEXT_COUNT = 15;
constexpr uint32_t EXE_CRASH_TEXT_FIRST = 42;
constexpr uint32_t EXE_CRASH_TEXT_COUNT = 10;

struct ExeDriverServices {
  // Process set-up (main thread).
  int (*setCurrentDirToExe)();
  int (*getUserLanguage)();
  void (*urlSetLanguage)(int language);
  const wchar* (*getEmbeddedText)(uint32_t id, int language);  // never null
  void (*setCrashText)(uint32_t index, const wchar* text);
  void (*watchdogStart)(uint32_t set, uint32_t clear);
  int (*keyIsDown)(uint32_t key);  // 0 Alt, 1 Ctrl, 2 Shift

  // Installation.
  void (*inInit)(const wchar* const texts[EXE_INSTALL_TEXT_COUNT]);
  void (*inGetUserDir)(wchar* out, uint32_t size);
  void (*setReportDir)(const wchar* folder);
  void (*inGetInstallPath)(wchar* out, uint32_t size);
  int (*inRequireAdmin)();
  void (*inUninstall)();
  int (*inGetTerritory)();  // -1 when absent
  void (*inSetTerritory)(int territory);
  void (*inReturnToMediaCenter)();
  void (*inRelaunchElevated)();
  uint32_t (*installMenuRun)(const wchar* installPath, uint32_t uninstall, void* p);
  void (*patchRunInstalled)(const wchar* installPath, void* p);

  // Network diagnostic.
  const wchar* (*netDiagLogName)();
  void (*netDiagRun)(const wchar* logPath);

  // Download layer.
  void (*dnInit)(int startupWindow);
  int (*dnStartUp)();
  int (*dnUpdateCheck)(int notInstalledHere, uint32_t image, int updateOrRepair, void* p,
                       uint32_t fqdn);
  void (*dnSplashClose)();
  void (*dnShutdown)();
  uint32_t (*fcGetClientPort)();

  // Preferences.
  void (*prLoad)();
  void (*prSaveOnExit)();
  uint32_t (*prGetBool)(uint32_t id);
  int32_t (*prGetOption)(uint32_t id);
  int32_t (*prGetNumber)(uint32_t id);
  const wchar* (*prGetString)(uint32_t id);  // never null

  // Connection layer.
  void (*gcAuthSetFixedAddress)(const wchar* address);
  int (*gcStart)(uint32_t port);
  void (*gcStop)();

  // User interface, text and graphics.
  int (*uiStart)(const ExeClientSettings* settings);
  void (*uiCreateRoot)();
  void (*uiStop)();
  void (*uiSetFrameRateLimit)(uint32_t request);
  uint32_t (*grDeviceGetMode)();
  const void* (*constStringTable)();
  void (*textSetStringSource)(uint32_t id, const void* table);

  // Models, agent views and the world.
  void (*modelSetKeepCaches)(int keep);
  void (*modelPushFadeOff)(int on);
  void (*modelPushFullDetail)(int on);
  void (*modelReleaseCaches)();
  void (*cpsLoadData)();
  void (*cpsShutdown)();
  void (*agWorldClear)(int all);

  // Sound.
  void (*sndSetDeviceType)(uint32_t device);
  void (*sndSetVar)(uint32_t variable, uint32_t value);
  void (*sndInitCategories)(const wchar* fileName);
  void (*sndInitEax)(const wchar* fileName);
  void (*sndInit)(void* p);
  void (*sndShutdown)();
  void (*sndSetActiveState)(int active);

  // Windows: whether nothing of the program shows on the display.
  int (*windowsHidden)();
};

// The table in use (the built-in one until replaced). A module that is built
// fills in its own entries at static initialisation, which puts them into the
// built-in table.
ExeDriverServices* ExeDriverGetServices();
// Puts a copy of the given table in use, for tests; null returns to the
// built-in table, with the entries the modules filled in.
void ExeDriverSetServices(const ExeDriverServices* services);
// The built-in table: stand-ins, the modules that exist, and the entries the
// modules filled in.
const ExeDriverServices* ExeDriverDefaultServices();

// Test seam: forgets the driver's flags and ends its log capture.
void ExeDriverTestReset();

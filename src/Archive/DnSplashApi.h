#pragma once
// The start-up update: asks the file servers for the current build, hands a
// new program image over when it differs, installs the program in install
// mode, copies from discs when asked and fetches the start-up list of files,
// all behind the update window (normal starts) or the install window (install
// mode). The same source holds the install menu the start-up driver shows
// when an installed copy is started from elsewhere.
//
// Runs on the interactive context's thread, blocking its event loop; its loop
// pumps the window itself.
#include "Archive/FcClientApi.h"
#include "Base/rtl/BaseTypesApi.h"

// Run states of DnSplashRun.
enum DnSplashState : uint32_t {
  DN_SPLASH_QUERY = 0,
  DN_SPLASH_IMAGE = 1,
  DN_SPLASH_IMAGE_DONE = 2,
  DN_SPLASH_DISCS = 3,
  DN_SPLASH_MANIFEST = 4,
  DN_SPLASH_DONE = 5,
  DN_SPLASH_FAILED = 6,
};

// 1 when start-up may go on with the data in place; 0 when the program must
// end (an image was handed over, the user gave up, a failure was acknowledged,
// elevation is needed, or image mode finished). A non-null `patchArgs` asks
// the hand-over to start the new program with its image switch.
int DnSplashRun(int installMode, uint32_t imageMode, int installFromDiscs, void* patchArgs);
// Destroys the window the run left open (none: nothing).
void DnSplashDestroyWindow();
// Installs (install mode) or hands over the fetched image of that build;
// nonzero on success.
int DnSplashSaveExecutable(uint32_t build, void* patchArgs);
// The install menu: 0 run the installed copy, 1 reinstall, 2 uninstall, 3 closed.
uint32_t DnInstallMenuRun(const wchar* installPath, uint32_t uninstall, void* p);

// The update window's texts, each formatted into `out` (at most 64 bytes used).
constexpr uint32_t DN_SPLASH_TEXT_BYTES = 64;
// The status label; false (and `out` untouched) for a status without a text.
bool DnSplashStatusText(uint32_t status, uint32_t bytes, uint32_t rate, char* out);
// The remaining-files label: empty for a negative count (unknown).
void DnSplashFilesText(int32_t filesLeft, char* out);
// The install window's connecting bar `elapsedMs` after its first step.
uint32_t DnSplashConnectProgress(uint32_t elapsedMs);

// ---- Test seams ---------------------------------------------------------------
struct DnSplashOps {
  // The file client.
  uint32_t (*queryBusy)(FcQueryRecord* out);
  uint32_t (*requestBase)();
  uint32_t (*requestFiles)(const uint32_t* ids, uint32_t count, uint32_t flags);
  uint32_t (*groupState)(uint32_t group);
  uint32_t (*getStats)(FcStats* out);
  int (*archiveStep)();
  // The start-up list of files (manifest 0).
  const uint32_t* (*manifest)(uint32_t* count);
  int (*installFromDiscs)();
  // The hand-over outside install mode.
  void (*patchRun)(const void* image, uint32_t size, const wchar* target, int imageFlag);
  // The program's own path, beside which the patch file is probed.
  void (*programPath)(wchar* out, int size);
  // The progress report of the windows.
  void (*trackPoll)(uint32_t state, const FcStats& stats, uint32_t* token, uint32_t* percent,
                    uint32_t* progress, uint32_t* status, uint32_t* bytes, uint32_t* rate,
                    int32_t* filesLeft);
};
// Null puts the real ones back.
void DnSplashTestSetOps(const DnSplashOps* ops);
// The open window (null when none), the run state and the chosen folder of the last run.
class CDnDlg;
CDnDlg* DnSplashTestWindow();
uint32_t DnSplashTestRunState();
const wchar* DnSplashTestFolder();

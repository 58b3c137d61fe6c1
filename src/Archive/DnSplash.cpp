// The start-up update run, its two windows and the install menu.
#include "Archive/DnSplashApi.h"

#include "Archive/DnApi.h"
#include "Archive/DnArchiveApi.h"
#include "Archive/DnDlgApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ConstManifestApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsPatchApi.h"
#include "Platform/Os/OsPathApi.h"

#include <memory>
#include <vector>

namespace {

// Runs a blocking loop that moves one shared run record from the build query to either an image
// hand-over or the fetch of the file list, with an optional disc copy before the latter. Each pass
// polls the file client through the s_ops table, gives the window one step and sleeps briefly. The
// run record and the window are file-wide, so only one run can be active at a time. A run that
// ends in DN_SPLASH_DONE leaves its window open, and the caller has to close it with
// DnSplashDestroyWindow. The install menu at the end is separate and shares only the dialog
// helpers.
constexpr uint32_t kDnSplashPathChars = 260;
constexpr uint32_t kPassMs = 10;
constexpr uint32_t kDnSplashRefreshMs = 200;
constexpr uint32_t kShineDelayMs = 750;
constexpr uint32_t kShineMs = 500;
constexpr uint32_t kAccessDenied = 4;

// Embedded texts.
enum : uint32_t {
  kTextInstalledAt = 0, kTextWhatNext = 1, kTextRunHere = 3, kTextReinstall = 4,
  kTextUninstall = 5, kTextUnableToConnect = 8, kTextUnableToInstall = 9, kTextChange = 12,
  kTextOk = 13, kTextConnecting = 14, kTextConnectingDots = 15, kTextDownloadingDots = 16,
  kTextDownloadingMb = 17, kTextDownloadingKb = 18, kTextDecompressing = 19, kTextLoading = 20,
  kTextFailed = 21, kTextOneFile = 22, kTextFiles = 23,
};

constexpr uint32_t kDnSplashGrey = DnRgba(70, 70, 70);
constexpr uint32_t kDnSplashLight = DnRgba(224, 224, 224);
constexpr uint32_t kButtonFace = DnRgba(212, 208, 200);
constexpr uint32_t kBlack = DnRgba(0, 0, 0);
constexpr DnRect kDnSplashCorner = {415, 292, 495, 356};

const uint32_t* RealManifest(uint32_t* count) { return ConstManifestGet(0, count); }

const DnSplashOps kDnSplashRealOps = {FcQueryBusy,      FcRequestBase, FcRequestFiles, FcGroupState,
                              FcGetStats,       FcArchiveStep, RealManifest,   DnInstallFromDiscs,
                              OsPatchRun,       OsGetExePath,  DnTrackPoll};
// Not null: DnSplashTestSetOps turns a null table into the real one, so callers use it unchecked.
const DnSplashOps* s_ops = &kDnSplashRealOps;

// ---- Window base ---------------------------------------------------------------

class CDnSplashWindow : public CDnDlg {
 public:
  // Answers 0 to close.
  virtual int Step(uint32_t lastState, const FcStats& stats) = 0;
  // The run loop hands over a fetched image only while this is true, so a window can hold the
  // hand-over back, for instance until a folder is chosen.
  virtual bool Ready() const = 0;
};

// The tracking started here is ended by DnSplashDestroyWindow, so a window made here should be
// closed through that function.
void Create(CDnSplashWindow* win, bool installMode) {
  DnDlgCreateWindow(win, true);
  DnTrackBegin(0, 0);
  LogMsg(1, "DnSplash: the %s window is open", installMode ? "install" : "update");
}

// The layouts of every window start with the background.
void Relayout(CDnDlg* win, DnCtl* const* controls) {
  // The old controls go first, so the values and texts they held are lost and the new list has to
  // carry the current ones.
  DnDlgClearControls(win);
  DnDlgAddBackground(win);
  DnDlgAddControls(win, controls);
  win->redraw = true;
}

// ---- The update window ---------------------------------------------------------

enum : uint32_t { kUpdNew = 0, kUpdProgress = 1, kUpdFailure = 2, kUpdAcknowledged = 3 };
constexpr uint32_t kDnSplashPercentId = 2, kStatusId = 3, kFilesId = 4, kFailureOkId = 6;

class CDnUpdateWindow final : public CDnSplashWindow {
 public:
  void OnCommand(uint32_t id) override {
    if (id == kFailureOkId) state = kUpdAcknowledged;
  }
  bool Ready() const override { return state == kUpdProgress; }

  // A failure is reported once and then the panel stays until OK is pressed: the kUpdFailure
  // branch returns before Report, so nothing below the panel changes any more. The pump's answer
  // is passed on, so a pump that answers 0 ends the run as well.
  int Step(uint32_t lastState, const FcStats& stats) override {
    if (state == kUpdAcknowledged) return 0;
    if (state == kUpdFailure) return OsWindowPump(false);
    if (state == kUpdNew) {
      Build();
      state = kUpdProgress;
    }
    Report(lastState, stats);
    if (lastState > FC_STATE_DONE) {
      AddFailurePanel();
      state = kUpdFailure;
    }
    return OsWindowPump(false);
  }

 private:
  void Build() {
    DnCtl* controls[] = {
        DnCtlLabel(kStatusId, {28, 234, 484, 254}, kDnSplashLight, DN_TEXT_BOLD, DnText(kTextConnecting)),
        DnCtlPercent(kDnSplashPercentId, {28, 254, 484, 278}, kDnSplashGrey, kDnSplashLight, 0),
        // Below the bar: on the status's row a long rate and a large count
        // would run into each other.
        DnCtlLabel(kFilesId, {28, 280, 484, 300}, kDnSplashLight, DN_TEXT_BOLD | OS_TEXT_RIGHT, ""),
        nullptr,
    };
    Relayout(this, controls);
  }

  // Polls on each step but touches the labels only when the token has changed and the last refresh
  // is old enough. A skipped poll leaves lastToken_ alone, so a change seen too early is still
  // picked up on a later pass.
  void Report(uint32_t lastState, const FcStats& stats) {
    uint32_t token = 0, percent = 0, progress = 0, status = 0, bytes = 0, rate = 0;
    int32_t filesLeft = -1;
    s_ops->trackPoll(lastState, stats, &token, &percent, &progress, &status, &bytes, &rate,
                     &filesLeft);
    uint32_t now = ExeTimeGetMs();
    // With a refresh at 1000 ms, a poll at 1150 is dropped and one at 1200 goes through; 100
    // percent does not wait. The unsigned difference stays right when the millisecond counter
    // wraps.
    if (refreshed_ && now - lastRefresh_ < kDnSplashRefreshMs && percent != 100) return;
    if (refreshed_ && token == lastToken_) return;
    refreshed_ = true;
    lastToken_ = token;
    lastRefresh_ = now;
    DnDlgSetValue(this, kDnSplashPercentId, percent);
    char text[DN_SPLASH_TEXT_BYTES];
    // A status without a text keeps the label as it was. The buffer is then unset, but
    // DnSplashFilesText writes it before its next use.
    if (DnSplashStatusText(status, bytes, rate, text)) DnDlgSetText(this, kStatusId, text);
    DnSplashFilesText(filesLeft, text);
    DnDlgSetText(this, kFilesId, text);
    redraw = true;
  }

  // Adds to the existing controls instead of going through Relayout, so the progress display stays
  // in place.
  void AddFailurePanel() {
    const DnRect box = {20, 180, 492, 340};
    const uint32_t panel = DnRgba(192, 32, 64);
    DnCtl* controls[] = {
        DnCtlFill(box, DnRgba(192, 32, 64, 192)),
        DnCtlOutline(box, panel),
        DnCtlLabel(0, {24, 184, 470, 334}, DnRgba(255, 255, 224), DN_TEXT_BOLD | OS_TEXT_WRAP,
                   DnText(kTextUnableToConnect)),
        DnCtlButton(kFailureOkId, {400, 308, 484, 332}, DnRgba(224, 224, 192, 224),
                    DnRgba(32, 32, 32), DN_CTL_DEFAULT, DnText(kTextOk)),
        nullptr,
    };
    DnDlgAddControls(this, controls);
    redraw = true;
  }

  bool refreshed_ = false;
  uint32_t lastToken_ = 0;
  uint32_t lastRefresh_ = 0;
};

// ---- The install window --------------------------------------------------------

enum : uint32_t {
  // The usual path is new, connecting, choosing (skipped when an install path is already known),
  // chosen, installing. Either failure state waits for the panel's OK button, which leads to
  // kInsAcknowledged and ends the run.
  kInsNew = 0, kInsConnecting = 1, kInsChoosing = 2, kInsChosen = 3, kInsInstalling = 4,
  kInsNoConnection = 5, kInsNoInstall = 6, kInsAcknowledged = 7,
};
constexpr uint32_t kShineId = 1, kChangeId = 2, kChoiceOkId = 3, kPanelOkId = 4, kDnSplashBarId = 5;

class CDnInstallWindow final : public CDnSplashWindow {
 public:
  // The buffer belongs to the caller and is changed in place by browsing and validation. It must
  // hold kDnSplashPathChars characters and outlive the window; DnSplashRun passes the folder of
  // the run record, which DnSplashSaveExecutable reads later.
  explicit CDnInstallWindow(wchar* folder) : folder_(folder) {}

  void OnCommand(uint32_t id) override {
    switch (id) {
      case kChangeId:
        // A successful browse rebuilds the layout, because the folder label holds a converted copy
        // of the path.
        if (InFolderBrowse(kDnSplashPathChars, folder_)) ShowFolderChoice();
        break;
      case kChoiceOkId:
        // Only shows the download layout; the folder is checked in the next Step, which may bring
        // the choice back.
        ShowDownloading(kInsChosen);
        break;
      case kPanelOkId:
        state = kInsAcknowledged;
        break;
      default:
        break;
    }
  }
  bool Ready() const override { return state == kInsInstalling; }

  // A failed connection is looked at only while connecting or installing. If it comes while the
  // user is choosing a folder, the panel appears after the choice has been confirmed and
  // validated.
  int Step(uint32_t lastState, const FcStats& stats) override {
    if (state == kInsNew) {
      ShowConnecting();
      state = kInsConnecting;
    }
    switch (state) {
      case kInsConnecting:
        if (lastState > FC_STATE_DONE) {
          ShowFailure(kInsNoConnection);
        } else if (Connect(lastState == 2 || lastState == FC_STATE_DONE)) {
          wchar installed[kDnSplashPathChars];
          InGetInstallPath(installed, kDnSplashPathChars);
          // The installed path is only tested for being non-empty. The target stays folder_, which
          // DnSplashRun filled before the window was made.
          if (!installed[0]) ShowFolderChoice();
          else ShowDownloading(kInsChosen);
        }
        break;
      case kInsChosen:
        // Entering kInsInstalling is what makes Ready true, so no image is installed into a folder
        // that has not passed this check.
        if (InFolderValidate(nullptr, kDnSplashPathChars, folder_)) ShowDownloading(kInsInstalling);
        else ShowFolderChoice();
        break;
      case kInsInstalling:
        if (lastState > FC_STATE_DONE) {
          ShowFailure(kInsNoConnection);
        } else {
          uint32_t token = 0, status = 0, bytes = 0, rate = 0, progress = 0;
          int32_t filesLeft = -1;
          s_ops->trackPoll(lastState, stats, &token, nullptr, &progress, &status, &bytes, &rate,
                           &filesLeft);
          if (progress != lastProgress_) {
            lastProgress_ = progress;
            DnDlgSetValue(this, kDnSplashBarId, progress);
            redraw = true;
          }
        }
        break;
      case kInsAcknowledged:
        return 0;
      default:
        break;
    }
    return OsWindowPump(state == kInsChoosing);
  }

  // Public because DnSplashRun also calls it when the installation itself fails. Any value other
  // than kInsNoInstall shows the connection text, and it becomes the window's state, so pass only
  // one of the two failure states.
  void ShowFailure(uint32_t which) {
    const DnRect box = {32, 158, 480, 294};
    DnCtl* controls[] = {
        DnCtlFill(box, DnRgba(128, 64, 64, 240)),
        DnCtlOutline(box, kBlack),
        DnCtlLabel(0, {36, 162, 458, 290}, DnRgba(255, 255, 255), DN_TEXT_BOLD | OS_TEXT_WRAP,
                   DnText(which == kInsNoInstall ? kTextUnableToInstall : kTextUnableToConnect)),
        DnCtlButton(kPanelOkId, {388, 258, 468, 282}, kButtonFace, kBlack, 0, DnText(kTextOk)),
        nullptr,
    };
    Relayout(this, controls);
    state = which;
  }

 private:
  // The progress layout without (connecting) or with (downloading) the corner picture.
  void ShowProgress(bool downloading, uint32_t value) {
    // Zero-filled and one longer than the three possible controls, so the list ends in a null
    // whether or not the picture is present.
    DnCtl* controls[4] = {};
    size_t n = 0;
    if (downloading) controls[n++] = DnCtlPicture(kDnSplashCorner, DN_PICTURE_CORNER, false);
    if (!controls[0]) n = 0;  // a picture that did not decode is left out
    controls[n++] = DnCtlLabel(0, {60, 298, 502, 326}, kDnSplashGrey, DN_TEXT_SIZE22,
                               DnText(downloading ? kTextDownloadingDots : kTextConnectingDots));
    controls[n++] = DnCtlProgress(kDnSplashBarId, {80, 330, 404, 334}, kDnSplashGrey, value);
    Relayout(this, controls);
    // Kept equal to the value just drawn, so the next step sets the bar only when it really moves.
    lastProgress_ = value;
  }

  // A zero startMs_ means that the clock has not started; the first Connect call sets it.
  void ShowConnecting() {
    ShowProgress(false, 0);
    startMs_ = 0;
    shineMs_ = 0;
    shineStarted_ = false;
  }

  void ShowDownloading(uint32_t next) {
    ShowProgress(true, 0);
    state = next;
  }

  void ShowFolderChoice() {
    // Two bytes for each wide character leave room for double-byte code pages.
    char folder[kDnSplashPathChars * 2];
    OsWideToAnsi(folder, folder_, int(sizeof folder));
    DnCtl* controls[] = {
        DnCtlPicture(kDnSplashCorner, DN_PICTURE_CORNER, false),
        DnCtlPicture({0, 214, 512, 298}, DN_PICTURE_BAND, true),
        DnCtlFill({15, 230, 404, 254}, kButtonFace),
        DnCtlOutline({15, 230, 404, 254}, DnRgba(64, 64, 64)),
        DnCtlPicture({22, 234, 38, 252}, DN_PICTURE_FOLDER, false),
        DnCtlLabel(0, {42, 234, 402, 252}, kBlack, 0, folder),
        DnCtlButton(kChoiceOkId, {417, 258, 496, 282}, kButtonFace, kBlack, DN_CTL_DEFAULT,
                    DnText(kTextOk)),
        DnCtlButton(kChangeId, {417, 230, 496, 254}, kButtonFace, kBlack, 0, DnText(kTextChange)),
    };
    // The list ends at its first null, so a failed picture left in the middle would cut off the
    // buttons after it.
    std::vector<DnCtl*> list;
    for (DnCtl* ctl : controls) {
      if (ctl) list.push_back(ctl);  // pictures that did not decode are left out
    }
    list.push_back(nullptr);
    Relayout(this, list.data());
    state = kInsChoosing;
    LogMsg(1, "DnSplash: choosing the install folder");
  }

  // The connecting bar, then (connected, and a while after the first step)
  // the full bar with the shine; true once the shine has swept.
  bool Connect(bool connected) {
    uint32_t now = ExeTimeGetMs();
    uint32_t progress;
    bool moved = false, done = false;
    // The delay counts from the first Connect call, which finds startMs_ zero and takes the other
    // branch. With a first call at 5000 ms and a connection by then, the shine starts at about
    // 5750 and this returns true at about 6250. Without a connection the bar just keeps creeping.
    if (connected && startMs_ && now - startMs_ >= kShineDelayMs) {
      if (!shineStarted_) {
        shineStarted_ = true;
        shineMs_ = now;
        DnCtl* controls[] = {
            DnCtlPicture(kDnSplashCorner, DN_PICTURE_CORNER, false),
            DnCtlShine(kShineId, kDnSplashCorner, kDnSplashLight, DnRgba(106, 106, 106), DnRgba(64, 64, 64), 0),
            nullptr,
        };
        // Closes the gap left by a missing picture; a null in the first place would end the list
        // before the shine.
        if (!controls[0]) controls[0] = controls[1], controls[1] = nullptr;
        DnDlgAddControls(this, controls);
      }
      // The shine moves one unit for every two milliseconds, so it stands at 125 after 250 ms.
      DnDlgSetValue(this, kShineId, (now - shineMs_) / 2);
      progress = DN_PROGRESS_FULL;
      // The bar stays full during the sweep and would not ask for a redraw itself, so the moving
      // shine has to.
      moved = true;
      done = now - shineMs_ >= kShineMs;
    } else {
      if (!startMs_) startMs_ = now;
      progress = DnSplashConnectProgress(now - startMs_);
    }
    if (progress != lastProgress_) {
      lastProgress_ = progress;
      DnDlgSetValue(this, kDnSplashBarId, progress);
      redraw = true;
    } else if (moved) {
      redraw = true;
    }
    return done;
  }

  wchar* folder_;
  uint32_t startMs_ = 0;
  uint32_t shineMs_ = 0;
  bool shineStarted_ = false;
  uint32_t lastProgress_ = 0;
};

// ---- The run -------------------------------------------------------------------

struct Run {
  bool installMode = false;
  uint32_t state = DN_SPLASH_QUERY;
  uint32_t serverBuild = 0;
  // The file client's request being waited for; 0 means none, and new requests are made only then.
  uint32_t group = 0;
  // The start value lets the run loop assert that the file client has answered before the window's
  // first step.
  uint32_t lastState = UINT32_MAX;  // none yet
  FcStats stats{};
  wchar folder[kDnSplashPathChars] = {};
};
Run s_run;
// Can outlive DnSplashRun: a run that ends in DN_SPLASH_DONE leaves it set.
std::unique_ptr<CDnSplashWindow> s_window;

void SetRunState(uint32_t state) {
  if (s_run.state != state) LogMsg(1, "DnSplash: run state %u", state);
  s_run.state = state;
}

// Asks once more when the statistics show that the client got ahead of the answer.
uint32_t Settle(uint32_t state, uint32_t bound, uint32_t (*ask)(void*), void* arg) {
  // Both callers pass a bound of 2. If the first answer is 2 while getStats answers 3, the
  // question is put again and the second answer counts, whatever it is. There is no further
  // repeat; the next pass of the run loop asks afresh.
  FcStats stats;
  if (s_ops->getStats(&stats) > 2 && state <= bound) state = ask(arg);
  return state;
}

void QueryBuild() {
  s_ops->archiveStep();
  // Both questions fill the same record, so after a repeat it holds the later answer. The build
  // number is taken from it only when the state is done.
  FcQueryRecord record{};
  auto ask = [](void* out) { return s_ops->queryBusy(static_cast<FcQueryRecord*>(out)); };
  s_run.lastState = Settle(ask(&record), 2, ask, &record);
  if (s_run.lastState == FC_STATE_DONE) s_run.serverBuild = record.baseFileId;
}

// Moves to the next enum value on success, so it fits only the two waiting states: DN_SPLASH_IMAGE
// becomes DN_SPLASH_IMAGE_DONE and DN_SPLASH_MANIFEST becomes DN_SPLASH_DONE. Keep each of these
// pairs adjacent when adding states. Clearing the group on success or failure lets a later request
// start.
void DnSplashPoll() {
  s_ops->archiveStep();
  auto ask = [](void* group) { return s_ops->groupState(*static_cast<uint32_t*>(group)); };
  s_run.lastState = Settle(ask(&s_run.group), 2, ask, &s_run.group);
  if (s_run.lastState > FC_STATE_DONE) {
    SetRunState(DN_SPLASH_FAILED);
    s_run.group = 0;
  } else if (s_run.lastState == FC_STATE_DONE) {
    SetRunState(s_run.state + 1);
    s_run.group = 0;
  }
}

// Whether a new image can be written beside the program; false when the run
// must end for want of rights.
bool ProbePatchFile() {
  wchar self[kDnSplashPathChars], probe[kDnSplashPathChars];
  s_ops->programPath(self, kDnSplashPathChars);
  // The second extension is tried only when the first could not be opened. Denied access ends the
  // run only if InRequireAdmin also answers false; other errors just move on, and the result is
  // true even when neither file opens.
  for (const wchar* ext : {u"tmp", u"000"}) {
    PathSetExt(probe, self, ext, kDnSplashPathChars);
    uint32_t error = 0;
    HFile file = FileOpen(probe, FILE_OPEN_WRITE, &error);
    if (file) HandleClose(file);
    if (error == kAccessDenied && !InRequireAdmin()) return false;
    if (file || error == 0) {
      OsOpenFileSecurity(probe);
      break;
    }
  }
  return true;
}

void DnSplashRequestManifest(uint32_t imageMode) {
  if (!s_run.group) {
    uint32_t count = 0;
    const uint32_t* ids = s_ops->manifest(&count);
    s_run.group = s_ops->requestFiles(ids, count, imageMode ? 66 : 2);
  }
  // The state must be set before polling, because DnSplashPoll steps on from it; a request that is
  // already complete then finishes in this same pass.
  SetRunState(DN_SPLASH_MANIFEST);
  DnSplashPoll();
}

}  // namespace

bool DnSplashStatusText(uint32_t status, uint32_t bytes, uint32_t rate, char* out) {
  // Rounds to the nearest kilobyte: a rate of 1535 gives 1 and 1536 gives 2.
  const uint32_t kb = uint32_t((uint64_t(rate) + 512) / 1024);  // no wrap at the top
  switch (status) {
    case DN_STATUS_CONNECTING:
      StrPrintfA(out, DN_SPLASH_TEXT_BYTES, "%s", DnText(kTextConnecting));
      return true;
    case DN_STATUS_DOWNLOADING:
      // The limit keeps the kilobyte figure to three digits, as 1023999 bytes give 999. Above it,
      // one megabyte counts as 1024000 bytes and the tenths are cut off, not rounded: 1536000
      // bytes give 1 and 5.
      if (bytes < 1024000) {
        StrPrintfA(out, DN_SPLASH_TEXT_BYTES, DnText(kTextDownloadingKb), bytes / 1024, kb);
      } else {
        StrPrintfA(out, DN_SPLASH_TEXT_BYTES, DnText(kTextDownloadingMb), bytes / 1024000,
                   bytes / 102400 % 10, kb);
      }
      return true;
    case DN_STATUS_DECOMPRESSING:
      StrPrintfA(out, DN_SPLASH_TEXT_BYTES, "%s", DnText(kTextDecompressing));
      return true;
    case DN_STATUS_LOADING:
      StrPrintfA(out, DN_SPLASH_TEXT_BYTES, "%s", DnText(kTextLoading));
      return true;
    case DN_STATUS_FAILED:
      StrPrintfA(out, DN_SPLASH_TEXT_BYTES, "%s", DnText(kTextFailed));
      return true;
    default:
      return false;
  }
}

void DnSplashFilesText(int32_t filesLeft, char* out) {
  if (filesLeft < 0) {  // unknown
    out[0] = 0;
  } else {
    // Zero takes the plural text, and the count is passed to both texts.
    StrPrintfA(out, DN_SPLASH_TEXT_BYTES, DnText(filesLeft == 1 ? kTextOneFile : kTextFiles),
               uint32_t(filesLeft));
  }
}

uint32_t DnSplashConnectProgress(uint32_t elapsedMs) {
  // Each step costs a little more than the one before: the bar starts quickly
  // and slows down the longer the connection takes.
  uint64_t elapsed = elapsedMs;
  // The cost is in 1/4096 of a millisecond, so the first step is priced just under 1 ms and each
  // step adds about 1/1024. Only whole milliseconds are taken off: the cost grows by 3 a step and
  // reaches 4096 after 32 steps, which until then take nothing. An elapsed time of 1 ms therefore
  // gives 33, as far as the full bar allows.
  uint64_t cost = 4000;
  uint32_t p = 0;
  if (elapsed * 4096 / cost == 0) return 0;
  while (p < DN_PROGRESS_FULL) {
    uint64_t take = cost / 4096;
    // Stops at zero, since an unsigned value would otherwise wrap and fill the bar at once.
    elapsed = elapsed > take ? elapsed - take : 0;
    cost += cost / 1024;
    ++p;
    if (elapsed * 4096 / cost == 0) break;
  }
  return p;
}

int DnSplashRun(int installMode, uint32_t imageMode, int installFromDiscs, void* patchArgs) {
  if (installMode && !InRequireAdmin()) return 0;
  // Resets the record but not s_window: a window still open from an earlier run would be used
  // again instead of a new one being created.
  s_run = Run();
  s_run.installMode = installMode != 0;
  InFolderFind(kDnSplashPathChars, s_run.folder);
  LogMsg(1, "DnSplash: run state %u", s_run.state);
  for (;;) {
    switch (s_run.state) {
      case DN_SPLASH_QUERY:
        QueryBuild();
        if (s_run.lastState > FC_STATE_DONE) {
          SetRunState(DN_SPLASH_FAILED);
        } else if (s_run.lastState == FC_STATE_DONE) {
          const bool newBuild = s_run.serverBuild != BuildNumber();
          // Checked before the image is requested, so a run that lacks the rights ends without
          // downloading it.
          if (newBuild && !ProbePatchFile()) {
            DnSplashDestroyWindow();
            return 0;
          }
          // Install mode fetches the image even when the builds match, because it needs the
          // program itself to install.
          if (!s_run.installMode && !newBuild) {
            SetRunState(DN_SPLASH_DISCS);
          } else {
            if (!s_run.group) s_run.group = s_ops->requestBase();
            SetRunState(DN_SPLASH_IMAGE);
            DnSplashPoll();
          }
        }
        break;
      case DN_SPLASH_IMAGE:
        DnSplashPoll();
        break;
      case DN_SPLASH_MANIFEST:
        DnSplashPoll();
        break;
      default:
        break;
    }
    if (s_run.state == DN_SPLASH_DISCS) {
      if (installFromDiscs) {
        // If the copy succeeds, a fresh window is created further down in this same pass.
        DnSplashDestroyWindow();  // the disc copy shows its own
        if (!s_ops->installFromDiscs()) return 0;
      }
      DnSplashRequestManifest(imageMode);
    }
    if (!s_window) {
      if (s_run.installMode) s_window = std::make_unique<CDnInstallWindow>(s_run.folder);
      else s_window = std::make_unique<CDnUpdateWindow>();
      Create(s_window.get(), s_run.installMode);
    }
    EDASSERTMSG(s_run.lastState != UINT32_MAX, "DnSplash: a window step before any file-client state");
    s_ops->getStats(&s_run.stats);
    if (!s_window->Step(s_run.lastState, s_run.stats)) {
      DnSplashDestroyWindow();
      return 0;
    }
    // The image may arrive while the user is still choosing a folder; the run then stays in this
    // state, pass after pass, until the window is ready.
    if (s_run.state == DN_SPLASH_IMAGE_DONE && s_window->Ready()) {
      // The save is tried in both modes. Outside install mode the run ends whatever the result; in
      // install mode a failure keeps the window open to show the panel.
      if (DnSplashSaveExecutable(s_run.serverBuild, patchArgs) || !s_run.installMode) {
        DnSplashDestroyWindow();
        return 0;
      }
      // The cast holds because this point is reached only in install mode, where the window was
      // created as a CDnInstallWindow.
      static_cast<CDnInstallWindow*>(s_window.get())->ShowFailure(kInsNoInstall);
      // Leaving DN_SPLASH_IMAGE_DONE prevents another installation attempt on the next pass.
      SetRunState(DN_SPLASH_FAILED);
    }
    // Reached only in normal starts, since install mode does not get past the image. The window
    // stays open for the caller to destroy, after one last redraw.
    if (s_run.state == DN_SPLASH_DONE) {
      s_window->redraw = true;
      OsWindowPump(false);
      return imageMode ? 0 : 1;
    }
    ExeSleep(kPassMs);
  }
}

// Does nothing without a window, so it can be called on any way out, and more than once.
void DnSplashDestroyWindow() {
  if (!s_window) return;
  DnTrackEnd();
  DnDlgDestroy(s_window.get());
  s_window.reset();
}

int DnSplashSaveExecutable(uint32_t build, void* patchArgs) {
  uint32_t error = 0;
  // The build number doubles as the file id: QueryBuild took it from the answer's baseFileId.
  HFile file = FileOpenId(build, FILE_OPEN_READ, &error);
  // The build number is the server's: an image it names but never delivered
  // fails the hand-over instead of ending the process.
  if (!file) {
    LogMsg(1, "DnSplash: the program image of build %u is missing (error %u)", build, error);
    return 0;
  }
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  // A private copy, because the file is unlocked and closed before the hand-over uses the bytes. A
  // failed lock leaves it empty and is caught by the check below.
  std::vector<uint8_t> image;
  if (data) image.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  // The hand-over takes an empty image as "start the target as it is": an
  // image that cannot be read must not pass for the new program.
  if (image.empty()) {
    LogMsg(1, "DnSplash: the program image of build %u cannot be read", build);
    return 0;
  }
  size = uint32_t(image.size());

  // The program's own name with the platform's program extension (none here).
  wchar path[kDnSplashPathChars], name[kDnSplashPathChars];
  PathSetExt(name, AppGetShortName(), OsGetProgramExt(), kDnSplashPathChars);
  if (!PathJoin(path, s_run.folder, name, kDnSplashPathChars)) {
    LogMsg(1, "DnSplash: the program's path is too long to hand over build %u", build);
    return 0;
  }
  const int imageFlag = patchArgs ? 1 : 0;
  LogMsgW(1, u"DnSplash: handing over build %u (%u bytes) as %s", build, size, path);
  // Install mode returns the installer's own result. The other hand-over reports nothing back, so
  // it counts as a success once called.
  if (s_run.installMode) return InInstallRun(image.data(), size, path, imageFlag);
  s_ops->patchRun(image.data(), size, path, imageFlag);
  return 1;
}

// ---- The install menu ----------------------------------------------------------

namespace {

constexpr uint32_t kMenuNone = UINT32_MAX;

class CDnMenuWindow final : public CDnDlg {
 public:
  void OnCommand(uint32_t id) override {
    // Button ids 1 to 3 become the choices 0 to 2 that the caller receives; other ids leave the
    // menu open.
    if (id >= 1 && id <= 3) choice = id - 1;
  }
  uint32_t choice = kMenuNone;
};

}  // namespace

uint32_t DnInstallMenuRun(const wchar* installPath, uint32_t uninstall, void*) {
  CDnMenuWindow win;
  DnDlgCreateWindow(&win, true);
  char path[kDnSplashPathChars * 2];
  OsWideToAnsi(path, installPath, int(sizeof path));
  const DnRect box = {54, 204, 466, 228};
  // With uninstall set, the first option is left out and the question moves down 24 units to stay
  // directly above the options that remain, which start at 288.
  const DnRect question = uninstall ? DnRect{54, 264, 502, 288} : DnRect{54, 240, 502, 264};
  auto option = [](uint32_t id, int32_t top, uint32_t text) {
    return DnCtlOption(id, {54, top, 502, top + 24}, kDnSplashGrey, kDnSplashLight, DN_TEXT_SIZE18, 0, DnText(text));
  };
  std::vector<DnCtl*> list = {
      DnCtlFill(box, DnRgba(148, 144, 136)),
      DnCtlOutline(box, DnRgba(64, 64, 64)),
      DnCtlPicture({61, 208, 77, 224}, DN_PICTURE_FOLDER, false),
      DnCtlLabel(0, {81, 208, 464, 226}, kBlack, 0, path),
      DnCtlLabel(0, {54, 180, 502, 204}, kDnSplashGrey, DN_TEXT_SIZE18, DnText(kTextInstalledAt)),
      DnCtlLabel(0, question, kDnSplashGrey, DN_TEXT_SIZE18, DnText(kTextWhatNext)),
  };
  if (!uninstall) list.push_back(option(1, 264, kTextRunHere));
  list.push_back(option(2, 288, kTextReinstall));
  list.push_back(option(3, 312, kTextUninstall));
  // Must come before the terminator is added, or it would remove that too.
  std::erase(list, nullptr);  // a picture that did not decode is left out
  list.push_back(nullptr);
  DnDlgAddControls(&win, list.data());
  LogMsg(1, "DnInstallMenuRun: shown");
  // Returned unchanged when the window pump ends the loop before an option has been picked.
  uint32_t choice = EXE_MENU_CLOSED;
  while (win.choice == kMenuNone) {
    if (!OsWindowPump(true)) break;
  }
  if (win.choice != kMenuNone) choice = win.choice;
  DnDlgDestroy(&win);
  LogMsg(1, "DnInstallMenuRun: choice %u", choice);
  return choice;
}

// Only the pointer is kept, so the table must stay alive until another one is set.
void DnSplashTestSetOps(const DnSplashOps* ops) { s_ops = ops ? ops : &kDnSplashRealOps; }
CDnDlg* DnSplashTestWindow() { return s_window.get(); }
uint32_t DnSplashTestRunState() { return s_run.state; }
// Points into the run record itself, so the text changes when the next run starts.
const wchar* DnSplashTestFolder() { return s_run.folder; }

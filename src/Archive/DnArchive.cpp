// Opening the data archive, its repair window, and the install from discs.
#include "Archive/DnArchiveApi.h"

#include "Archive/ArchiveFileApi.h"
#include "Archive/DnDlgApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Opens the program's data archive under a count of opens, repairs it behind a small progress
// window and fills it from installation discs. The state in s_state ties these together: the open
// stores the handle and its object there, the repair callback keeps its window there, and the disc
// copy fetches its target through DnArchiveGetObject. The archive therefore has to be open before
// DnInstallFromDiscs reaches its first copy. The install loop reads a disc's description, checks
// it against the disc it wants, copies, and prompts whenever something does not match. Both
// windows stay alive by pumping messages from inside the work.
constexpr uint32_t kOpenTries = 10;
constexpr uint32_t kRetryMs = 500;
constexpr uint32_t kPumpMs = 10;
constexpr uint32_t kRefreshMs = 500;
constexpr int kPathChars = 260;
constexpr size_t kMessageBytes = 520;

constexpr uint32_t kOpenFailedText = 10;
constexpr uint32_t kRepairingText = 7;
constexpr uint32_t kInstallingText = 24;
constexpr uint32_t kInsertDiscText = 25;
constexpr uint32_t kVirusText = 26;
constexpr uint32_t kOkText = 13;

constexpr uint32_t kBarId = 1;      // the repair window's progress bar
constexpr uint32_t kPercentId = 2;  // the disc window's percent bar
// Shares the value 1 with kBarId without a clash, because the two belong to different windows.
constexpr uint32_t kOkId = 1;

const uint32_t kGrey = DnRgba(70, 70, 70);
const uint32_t kLight = DnRgba(224, 224, 224);

struct ArchiveState {
  // Counts calls of DnArchiveOpen, failed ones included, so it can be above zero while archive is
  // null.
  uint32_t openCount = 0;
  HArchive archive = nullptr;
  // Belongs to the archive handle, so it is set and cleared together with it.
  ExeArchiveFile* object = nullptr;
  // Non-null only while a repair is being shown.
  CDnDlg* repair = nullptr;
  wchar folder[kPathChars] = {};  // test seam: empty is the program's folder
};
ArchiveState s_state;

// Scales to 0-4096, the range of the progress bar. The product is taken in 64 bits because done *
// 4096 passes 32 bits from 1048576 units on. 1 of 4 units gives 1024, and a total of 0 counts as
// finished.
uint32_t RepairValue(uint32_t done, uint32_t total) {
  if (!total) return 4096;
  return uint32_t(std::min<uint64_t>(uint64_t(done) * 4096 / total, 4096));
}

// ---- The disc window -------------------------------------------------------------

class CDnDiscWindow : public CDnDlg {
 public:
  // Only records the press; PromptForDisc polls state and leaves its loop once it is no longer 0.
  void OnCommand(uint32_t id) override {
    if (id == kOkId) state = 1;
  }
  uint64_t before = 0;  // bytes copied from earlier discs
  uint64_t discBytes = 0;
  uint64_t total = 0;
  // Kept here as well as in the control, so that rebuilding the layout after a prompt shows the
  // last figure again.
  uint32_t percent = 0;
  uint32_t lastRefresh = 0;
  bool cancelled = false;
};

// Clears what is there first, so it serves both as the initial layout and as the way back from a
// disc prompt.
void AddProgressLayout(CDnDiscWindow* win) {
  DnDlgClearControls(win);
  DnDlgAddBackground(win);
  DnCtl* controls[] = {
      DnCtlLabel(0, {28, 234, 484, 254}, kLight, DN_TEXT_BOLD, DnText(kInstallingText)),
      DnCtlPercent(kPercentId, {28, 254, 484, 278}, kGrey, kLight, win->percent),
      DnCtlLabel(0, {56, 310, 484, 350}, kLight, DN_TEXT_BOLD | OS_TEXT_WRAP, DnText(kVirusText)),
      nullptr,
  };
  DnDlgAddControls(win, controls);
}

// 1 when OK was pressed (try again), 0 when the window is gone (cancel).
int PromptForDisc(CDnDiscWindow* win, uint32_t disc) {
  LogMsg(1, "Disc install: asking for disc %u", disc);
  char text[128];
  StrPrintfA(text, sizeof text, DnText(kInsertDiscText), disc);
  DnCtl* controls[] = {
      DnCtlStripes({0, 230, 512, 360}, DN_STRIPE_COLOURS, 4),
      DnCtlLabel(0, {28, 250, 484, 300}, kLight, DN_TEXT_SIZE22 | OS_TEXT_WRAP, text),
      DnCtlButton(kOkId, {350, 308, 484, 332}, kGrey, kLight, DN_CTL_DEFAULT, DnText(kOkText)),
      nullptr,
  };
  // Laid over the progress layout without clearing it; the stripes cover the rows from 230 to 360
  // where the progress texts stand.
  DnDlgAddControls(win, controls);
  // A press from an earlier prompt would still read 1 here and end the wait at once.
  win->state = 0;
  int answer = 1;
  while (win->state == 0) {
    if (!OsWindowPump(false)) {
      answer = 0;
      break;
    }
    // Keeps the wait from spinning while no message arrives.
    ExeSleep(kPumpMs);
  }
  AddProgressLayout(win);
  return answer;
}

// Called by the archive copy with the window as its user value. The redraw is limited to one per
// 500 ms, but messages are pumped on every call, and the pump's answer goes back to the copy.
int CopyProgress(uintptr_t user, uint64_t copied, uint64_t toCopy) {
  auto* win = reinterpret_cast<CDnDiscWindow*>(user);
  uint32_t now = ExeTimeGetMs();
  // The signed difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
  // 0x00000100 it gives 512, which is due.
  if (int32_t(now - win->lastRefresh) >= int32_t(kRefreshMs)) {
    win->percent = DnDiscPercent(win->before, win->discBytes, win->total, copied, toCopy);
    DnDlgSetValue(win, kPercentId, win->percent);
    OsWindowRedraw(win);
    win->lastRefresh = now;
  }
  return OsWindowPump(false);
}

// A count of the disc description: decimal, saturating; the default when
// absent or without digits.
uint64_t DiscCount(HProfile ini, const wchar* key, uint32_t index, uint64_t def) {
  const wchar* text = ProfileGetString(ini, u"CDROM", key, nullptr, index);
  if (!text) return def;
  while (*text == ' ') ++text;
  // Checked before the loop so that text without a leading digit gives the default rather than 0.
  // "12 MB" reads as 12, since reading stops at the first other character.
  if (*text < '0' || *text > '9') return def;
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    uint64_t digit = uint64_t(*text - '0');
    // The bound is tested before multiplying, so nothing wraps. Once at the maximum, the value
    // stays there for any further digits.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return value;
}

struct DiscInfo {
  uint64_t bytes, totalBytes, disc, discs, chapter;
};

// Fills info only when the description loads; on false its fields are unset and must not be read.
// Each key holds a pair, index 0 for this disc and index 1 for the whole set.
bool LoadDisc(const wchar* source, DiscInfo* info) {
  wchar path[kPathChars];
  // The description lies one folder above the install source.
  if (!PathJoin(path, source, u"..\\CDROM.ini", kPathChars)) {
    LogMsgW(1, u"Disc install: the path of %s is too long", source);
    return false;
  }
  HProfile ini = ProfileCreate();
  bool loaded = ProfileLoad(ini, path) != 0;
  if (loaded) {
    // Missing counts become 1 and a missing chapter 0, so a description without these keys
    // describes a single first disc.
    info->bytes = DiscCount(ini, u"Bytes", 0, 1);
    info->totalBytes = DiscCount(ini, u"Bytes", 1, 1);
    info->disc = DiscCount(ini, u"Disc", 0, 1);
    info->discs = DiscCount(ini, u"Disc", 1, 1);
    info->chapter = DiscCount(ini, u"Chapter", 0, 0);
  }
  HandleClose(ini);
  return loaded;
}

HArchive OpenDiscArchive(const wchar* source, uint32_t disc) {
  wchar name[kPathChars], path[kPathChars];
  // The first disc's archive has the bare short name and later ones add their number: with the
  // short name X, X.dat and then X2.dat. The caller closes the handle; null means the name did not
  // fit or the open failed.
  if (disc == 1) {
    StrPrintfW(name, kPathChars, u"%s", AppGetShortName());
  } else {
    StrPrintfW(name, kPathChars, u"%s%u", AppGetShortName(), disc);
  }
  PathSetDefaultExt(name, name, u".dat", kPathChars);
  if (!PathJoin(path, source, name, kPathChars)) {
    LogMsgW(1, u"Disc install: the path of %s is too long", name);
    return nullptr;
  }
  uint32_t error = 0;
  HArchive archive = FileOpenArchive(path, FILE_OPEN_READ, &error, nullptr);
  if (!archive) LogMsgW(1, u"Disc install: cannot open %s (error %u)", path, error);
  return archive;
}

// Copies one disc; false when the copy must end the install (cancelled or refused).
bool CopyDisc(CDnDiscWindow* win, HArchive archive) {
  auto* source = static_cast<ExeArchiveFile*>(FileGetObject(archive));
  bool cancelled = false;
  ExeArchiveFile* data = DnArchiveGetObject();
  uint32_t error = ExeArchiveCopyFiles(source, data, CopyProgress, uintptr_t(win), &cancelled);
  // Writes complete after the copy returns: a disc counts as copied only once
  // its bytes are on the disk.
  ExeFileWaitPending(1);
  // An error of the copy itself comes first; otherwise the archive is asked whether a write failed
  // while completing.
  if (!error) error = ExeArchiveGetError(data);
  if (error) LogMsg(1, "Disc install: the data archive refused a write (error %u)", error);
  return !cancelled && !error;
}

}  // namespace

uint32_t DnDiscPercent(uint64_t before, uint64_t discBytes, uint64_t total, uint64_t copied,
                       uint64_t toCopy) {
  // A disc with nothing to copy counts as done; the total is at least the
  // bytes up to the end of this disc and at least 1, so no share passes the
  // whole and nothing divides by zero.
  double share = toCopy ? double(std::min(copied, toCopy)) / double(toCopy) : 1.0;
  // With 512 bytes before, a disc of 512, a total of 1024 and half the disc copied, the sum is
  // (0.5 * 0.5 + 0.5) * 100 = 75.
  double whole = std::max({double(total), double(before) + double(discBytes), 1.0});
  double value = (share * (double(discBytes) / whole) + double(before) / whole) * 100.0;
  return value >= 0 ? uint32_t(std::min(value, 100.0)) : 0;
}

// ---- The data archive ------------------------------------------------------------

bool DnArchiveGetPath(wchar* path, uint32_t chars) {
  wchar name[kPathChars];
  // The test folder takes the place of the program's folder; the file name is the same in both
  // cases.
  if (s_state.folder[0]) {
    StrPrintfW(name, kPathChars, u"%s", s_state.folder);
  } else {
    PathGetExeDir(name, kPathChars);
  }
  const bool whole = PathJoin(path, name, AppGetShortName(), chars);
  PathSetExt(path, path, u".dat", chars);
  return whole;
}

int DnArchiveOpen(int open) {
  // Counted before any way out, so each call needs its own DnArchiveClose even when the open
  // fails.
  ++s_state.openCount;
  if (s_state.archive || !open) return 1;
  wchar path[kPathChars];
  // A cut path names another file: no open is tried, the error window shows it.
  const bool whole = DnArchiveGetPath(path, kPathChars);
  if (!whole) LogMsgW(1, u"DnArchiveOpen: the path %s is too long", path);

  HArchive archive = nullptr;
  for (uint32_t attempt = 0; whole && attempt < kOpenTries && !archive; ++attempt) {
    // No wait before the first try, so ten failures cost nine waits, 4.5 seconds in all.
    if (attempt) ExeSleep(kRetryMs);
    uint32_t error = 0;
    archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, DnArchiveRepairProgress);
    if (archive) break;
    LogMsgW(1, u"DnArchiveOpen: %s failed with error %u", path, error);
    // Without administrator rights, a restart with them has been arranged
    // (or the user told): retrying cannot help.
    if (attempt == 0 && !InRequireAdmin()) return 0;
  }
  if (!archive) {
    char message[kMessageBytes];
    StrPrintfA(message, sizeof message, DnText(kOpenFailedText), path);
    DnErrorShow(message);
    return 0;
  }
  OsOpenFileSecurity(path);
  // From here on file ids resolve against this archive, and the cached handle makes later opens
  // answer 1 without another open.
  FileSetDefaultArchive(archive);
  s_state.archive = archive;
  s_state.object = static_cast<ExeArchiveFile*>(FileGetObject(archive));
  return 1;
}

void DnArchiveClose() {
  EDASSERTMSG(s_state.openCount > 0, "DnArchiveClose: the archive is not open");
  // The count falls even when no archive was opened; only the last close with an archive present
  // goes on to release it.
  if (--s_state.openCount || !s_state.archive) return;
  // Turned on again before the handle closes, in case DnArchiveSetAutoCommit left it off.
  FileArchiveSetAutoCommit(s_state.archive, true);
  HandleClose(s_state.archive);
  s_state.archive = nullptr;
  s_state.object = nullptr;
}

void DnArchiveSetAutoCommit(bool on) {
  EDASSERTMSG(s_state.archive && s_state.openCount > 0, "DnArchiveSetAutoCommit: no archive open");
  FileArchiveSetAutoCommit(s_state.archive, on);
}

ExeArchiveFile* DnArchiveGetObject() {
  EDASSERTMSG(s_state.object && s_state.openCount > 0, "DnArchiveGetObject: no archive open");
  return s_state.object;
}

// The window is created lazily, so an open that needs no repair shows nothing: a call with done
// equal to total and no window returns without effect.
void DnArchiveRepairProgress(uint32_t done, uint32_t total) {
  CDnDlg* win = s_state.repair;
  if (done != total && !win) {
    LogMsg(1, "DnArchive: repairing the data archive (%u units)", total);
    win = s_state.repair = new CDnDlg;
    DnDlgCreateWindow(win, false);
    DnCtl* controls[] = {
        DnCtlLabel(0, {80, 298, 404, 326}, kGrey, DN_TEXT_SIZE22, DnText(kRepairingText)),
        DnCtlProgress(kBarId, {80, 330, 404, 334}, kGrey, 0),
        nullptr,
    };
    DnDlgAddControls(win, controls);
  }
  if (!win) return;
  // Also runs on the final call, so the bar is drawn full before the window goes.
  DnDlgSetValue(win, kBarId, RepairValue(done, total));
  OsWindowRedraw(win);
  if (done != total) {
    // The answer is ignored: closing the window does not stop the repair.
    OsWindowPump(false);
    return;
  }
  delete win;
  s_state.repair = nullptr;
}

// ---- Discs ---------------------------------------------------------------------

int DnInstallFromDiscs() {
  wchar source[kPathChars];
  InGetSourcePath(source, kPathChars);
  if (!source[0]) return 1;

  CDnDiscWindow win;
  DnDlgCreateWindow(&win, true);
  // Set back by one interval so that the first progress call refreshes at once.
  win.lastRefresh = ExeTimeGetMs() - kRefreshMs;
  AddProgressLayout(&win);

  uint32_t disc = 1;
  bool known = false;
  uint64_t discs = 1, chapter = 0;
  bool cancelled = false;
  for (;;) {
    DiscInfo info;
    // An unreadable description leads to a prompt for the same disc number, and OK reads it again.
    if (!LoadDisc(source, &info)) {
      if (!PromptForDisc(&win, disc)) {
        cancelled = true;
        break;
      }
      continue;
    }
    // The total, the number of discs and the chapter come from the first description that loads
    // and hold for the whole install; later discs are compared with that chapter.
    if (!known) {
      known = true;
      win.total = info.totalBytes;
      discs = std::max<uint64_t>(info.discs, 1);
      chapter = info.chapter;
    }
    HArchive archive = nullptr;
    // The archive is opened last in the condition, so a disc with the wrong number or chapter
    // leaves no handle to close.
    if (info.disc != disc || info.chapter != chapter || !(archive = OpenDiscArchive(source, disc))) {
      if (!PromptForDisc(&win, disc)) {
        cancelled = true;
        break;
      }
      continue;  // the disc in the drive may have changed: read its description again
    }

    // Counts that contradict each other are taken as far as they hold.
    uint64_t end = win.before + info.bytes;
    // An end below the start means the addition wrapped. With 700 bytes before, 400 on this disc
    // and a total of 1000, the end is 1100 and the total is raised to it, which keeps the percent
    // from passing 100.
    if (end < win.before || win.total < end) {
      LogMsg(1, "Disc install: disc %u counts %llu bytes after %llu of a total of %llu", disc,
             (unsigned long long)info.bytes, (unsigned long long)win.before,
             (unsigned long long)win.total);
      if (end < win.before) end = UINT64_MAX;
      win.total = end;
    }
    win.total = std::max<uint64_t>(win.total, 1);
    win.discBytes = info.bytes;
    bool copied = CopyDisc(&win, archive);
    // Closed before the result is looked at, so a failed copy releases the disc's archive too.
    HandleClose(archive);
    if (!copied) {
      cancelled = true;
      break;
    }
    if (disc >= discs) {
      // Reached only after the last disc is copied; an install that was cancelled or refused
      // leaves the chapter unmarked.
      InSetChapterInstalled(int(chapter));
      break;
    }
    // Moves on only after a complete copy, so the bytes of finished discs are counted once.
    win.before = end;
    ++disc;
  }
  DnDlgDestroy(&win);
  return cancelled ? 0 : 1;
}

// ---- Test seams ------------------------------------------------------------------

void DnArchiveTestSetFolder(const wchar* folder) {
  StrPrintfW(s_state.folder, kPathChars, u"%s", folder ? folder : u"");
}

void DnArchiveTestReset() {
  if (s_state.archive) {
    // Forces the count to 1 so that a single close really closes, however many opens were counted.
    s_state.openCount = 1;
    DnArchiveClose();
  }
  // Has to precede the reset below, which overwrites the pointer along with the test folder.
  delete s_state.repair;
  s_state = {};
}

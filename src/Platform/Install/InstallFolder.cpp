// The install folder: the proposal, the usability test and the user's choice.
#include "Platform/Install/InstallApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Install/InstallInternal.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsRegApi.h"
#include "Platform/Os/OsShellApi.h"

#include <atomic>
#include <unistd.h>

namespace {

// Proposes an install folder, tests whether a folder can be used and lets the user pick one. Both
// the proposal and the user's choice go through the same trial, which creates the folder, writes a
// file in it and then removes the folders that the trial made. The chooser loop repeats validation
// until a folder passes or the user cancels. Two replaceable function pointers are the only state
// kept here.
constexpr wchar kTestFileName[] = u"_temp$.dat";
constexpr uint64_t kMegabyte = 1000000;

// Null means the system query, OsGetDiskFree, is used.
std::atomic<InDiskFreeProc> s_diskFree{nullptr};
std::atomic<InFolderChooserProc> s_chooser{nullptr};

// Keeps the separator of a root: "C:\Games\" becomes "C:\Games", but "C:\" stays because a colon
// precedes the separator, and a lone "\" stays because one character is always left.
void StripSeparator(wchar* path) {
  size_t n = StrLenW(path);
  while (n > 1 && OsPathIsSeparator(path[n - 1]) && path[n - 2] != u':') path[--n] = 0;
}

// The program runs under one of the setup names (program extension and all).
bool IsSetupProgram() {
  wchar exe[OS_MAX_PATH];
  OsGetExePath(exe, CountOf(exe));
  const wchar* name = OsPathFindName(exe);
  const wchar* ext = OsGetProgramExt();
  for (const wchar* base : {u"XqSetup", u"XqSetupFull"}) {
    wchar setup[64];
    // Without a program extension the dot is dropped too, so the bare name is compared.
    StrPrintfW(setup, CountOf(setup), ext[0] ? u"%s.%s" : u"%s%s", base, ext);
    if (StrCmpW(name, setup) == 0) return true;
  }
  return false;
}

// Tests the folder and removes again what the test made.
uint32_t TestAndClean(size_t size, wchar* path) {
  wchar full[OS_MAX_PATH];
  if (!OsGetFullPath(full, path, int(CountOf(full)))) StrCopyW(full, path, CountOf(full));
  // Must be measured before InFolderTest creates anything; afterwards, new folders could not be
  // told from those that were already there.
  const size_t existing = InExistingFolderPrefix(full);
  wchar work[OS_MAX_PATH];
  const uint32_t error = InFolderTest(size, path, work);
  // An empty path leaves `work` empty, so there is nothing to remove.
  if (work[0]) InRemoveMadeFolders(work, existing);
  return error;
}

// `base` joined with the product folder name, when that folder passes the test.
bool TryBase(const wchar* base, size_t size, wchar* out) {
  if (!base[0]) return false;
  wchar path[OS_MAX_PATH];
  if (!PathJoin(path, base, InGetAppFolderName(), CountOf(path))) return false;
  if (TestAndClean(CountOf(path), path) != 0) return false;
  // `out` is written only on success, so a refused base leaves it as it was for the next
  // candidate.
  StrCopyW(out, path, size);
  return true;
}

}  // namespace

void InFolderFind(size_t size, wchar* out) {
  EDASSERT(size && out);
  EDASSERT(InGetAppFolderName()[0]);
  out[0] = 0;
  wchar path[OS_MAX_PATH];
  InGetInstallPath(path, CountOf(path));
  // The recorded path names the program file, so its directory is the answer. Neither this folder
  // nor the program's own is tested for use.
  if (path[0]) {
    PathGetDir(out, path, int(size));
    StripSeparator(out);
    return;
  }
  if (!IsSetupProgram()) {
    PathGetExeDir(out, int(size));
    StripSeparator(out);
    return;
  }
  for (uint32_t folder : {IN_FOLDER_PROGRAM_FILES, IN_FOLDER_PERSONAL}) {
    wchar base[OS_MAX_PATH];
    if (InGetSpecialFolder(folder, CountOf(base), base) && TryBase(base, size, out)) return;
  }
  // Starts empty so that a missing key ends in TryBase refusing the base.
  wchar base[OS_MAX_PATH] = u"";
  if (OsRegKey key = OsRegOpenKey(OsRegLocalMachine(), u"Software\\Microsoft\\Windows\\CurrentVersion", OS_KEY_READ)) {
    OsRegGetString(key, u"ProgramFilesDir", CountOf(base), base);
    OsRegCloseKey(key);
  }
  if (TryBase(base, size, out)) return;
  // The last resort is proposed without a test; `out` is empty if the joined path does not fit.
  if (!PathJoin(out, u"C:\\", InGetAppFolderName(), int(size))) out[0] = 0;
}

uint32_t InFolderTest(size_t size, wchar* path, wchar* work) {
  EDASSERT(size && path && work);
  work[0] = 0;
  if (!path[0]) return OS_ERROR_PATH_NOT_FOUND;
  if (!OsGetFullPath(work, path, int(size))) {
    const uint32_t error = OsGetLastError();
    // 0 means success to callers, so a failure that left no error number still gets a nonzero one.
    return error ? error : OS_ERROR_INVALID_NAME;
  }
  // From here on the caller holds the full path, even if a later step fails.
  StrCopyW(path, work, size);
  const uint32_t error = OsPathCreateDirs(work, OS_DIRS_ALL_LEVELS | OS_DIRS_SYSTEM_ERRORS);
  if (error) return error;
  wchar testFile[OS_MAX_PATH];
  if (!PathJoin(testFile, work, kTestFileName, CountOf(testFile))) return OS_ERROR_FILENAME_EXCED_RANGE;
  // An existing folder may still refuse writes, so only creating a file settles it.
  const int fd = OsCreateFile(testFile, OS_GENERIC_WRITE, 0, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL);
  if (fd < 0) {
    const uint32_t openError = OsGetLastError();
    return openError ? openError : OS_ERROR_ACCESS_DENIED;
  }
  close(fd);
  OsDeleteFile(testFile);
  return 0;
}

int InFolderValidate(void*, size_t size, wchar* path) {
  EDASSERT(size && path);
  const uint32_t error = TestAndClean(size, path);
  char text[1024];
  if (error) {
    wchar message[512];
    OsFormatError(error, int(CountOf(message)), message);
    StrPrintfA(text, sizeof(text), "%s %S (%u)", InString(error == OS_ERROR_PATH_NOT_FOUND ? 4 : 5), message,
               error);
    OsShellMessageBox(text, InString(4), OS_MB_OK);
    return 0;
  }
  uint64_t freeBytes = 0;
  InDiskFreeProc diskFree = s_diskFree.load();
  const int known = diskFree ? diskFree(path, &freeBytes) : OsGetDiskFree(path, &freeBytes);
  // A disk whose free space cannot be read is not refused for it.
  if (known && freeBytes < uint64_t(IN_FOLDER_MB_NEEDED) * kMegabyte) {
    // Rounds down, so 3,599,999,999 free bytes are refused and shown as 3599 MB, below the 3600
    // needed.
    const uint64_t freeMb = freeBytes / kMegabyte;
    StrPrintfA(text, sizeof(text), InString(13), IN_FOLDER_MB_NEEDED, uint32_t(freeMb));
    OsShellMessageBox(text, InString(0), OS_MB_OK);
    return 0;
  }
  return 1;
}

int InFolderBrowse(size_t size, wchar* path) {
  EDASSERT(size && path);
  // Without a window layer to ask, the answer is the user's Cancel.
  InFolderChooserProc chooser = s_chooser.load();
  if (!chooser) return 0;
  wchar start[OS_MAX_PATH];
  StrCopyW(start, path, CountOf(start));
  for (;;) {
    wchar choice[OS_MAX_PATH];
    // If the chooser reports success but writes nothing, validation sees an empty path and refuses
    // it.
    choice[0] = 0;
    if (!chooser(start, CountOf(choice), choice)) return 0;
    if (InFolderValidate(nullptr, CountOf(choice), choice)) {
      // The caller's `path` changes only here, so a cancel after refused choices leaves it
      // untouched.
      StrCopyW(path, choice, size);
      return 1;
    }
    StrCopyW(start, choice, CountOf(start));  // the dialog stays with the user's text
  }
}

void InFolderSetChooser(InFolderChooserProc chooser) { s_chooser.store(chooser); }

void InTestSetDiskFree(InDiskFreeProc proc) { s_diskFree.store(proc); }

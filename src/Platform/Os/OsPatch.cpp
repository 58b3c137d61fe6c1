#include "Platform/Os/OsPatchApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/WaitApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsMutexApi.h"
#include "Platform/Os/OsPathInternal.h"
#include "Platform/Os/OsTextInternal.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint32_t kBusyRetryMs = 50;
constexpr uint32_t kStartupWaitMs = 2000;

std::mutex g_mutexLock;
OsNamedMutex* g_patchMutex;  // held from the start of a step to the end of the process

void AcquirePatchMutex() {
  std::lock_guard<std::mutex> hold(g_mutexLock);
  if (g_patchMutex) return;
  OsNamedMutex* mutex = OsMutexOpen("QB-Mutex-OsPatch");
  EDASSERT(mutex);
  // A previous step's process ends while holding it: its lock goes with it.
  OsMutexAcquire(mutex, OS_WAIT_INFINITE);
  g_patchMutex = mutex;
}

void ReleasePatchMutex() {
  std::lock_guard<std::mutex> hold(g_mutexLock);
  EDASSERT(g_patchMutex);
  OsMutexRelease(g_patchMutex);
  OsMutexClose(g_patchMutex);
  g_patchMutex = nullptr;
}

[[noreturn]] void PatchFatal(const char* format, const wchar* path, unsigned line) {
  char text[OS_MAX_PATH + 64];
  StrPrintfA(text, sizeof text, format, path);
  EdAssertFail(text, XQ_SOURCE_NAME, line);
}

// Starts the program detached from this process (it outlives it and is never
// left for this process to reap): a short-lived child starts it and ends. A
// failed exec reaches this process through a pipe that a successful one closes.
bool Spawn(const std::string& file, std::vector<std::string>& args, int* error) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    *error = errno;
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only calls that are safe between fork and exec from here on.
    pid_t grandchild = fork();
    if (grandchild == 0) execve(file.c_str(), argv.data(), environ);
    if (grandchild <= 0) {
      int e = errno;
      ssize_t ignored = write(report[1], &e, sizeof e);
      (void)ignored;
    }
    _exit(grandchild > 0 ? 0 : 127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t n;
  while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    *error = e;
    return false;
  }
  return true;
}

// The arguments of a command line: from the first blank after the program's
// name on.
const wchar* ArgumentsOf(const wchar* current) {
  const wchar* args = current;
  if (*args == u'"') {
    const wchar* close = StrChrW(args + 1, u'"');
    args = close ? close + 1 : args + StrLenW(args);
  }
  while (*args && *args != u' ') ++args;
  return args;
}

bool StartProgram(const wchar* path, int imageFlag) {
  std::vector<wchar> line(StrLenW(OsGetCommandLine()) + StrLenW(path) * 2 + 16);
  char file[OS_POSIX_PATH_MAX];
  if (!OsPatchMakeCommandLine(OsGetCommandLine(), path, imageFlag, line.data(), line.size()) ||
      !OsPathToPosix(path, file, sizeof file)) {
    return false;
  }
  std::vector<std::string> args = OsSplitArguments(line.data());
  args[0] = file;  // the program sees the name it was started by
  int error = 0;
  if (Spawn(file, args, &error)) return true;
  // The arguments may hold a password: the log shows them masked.
  StrCharArrayW shown;
  ParamMaskSecrets(ArgumentsOf(OsGetCommandLine()), &shown);
  PLATFORM_LOG(2, "CreateProcess(\"%S\"%S%S) failed [%u]", path, shown.Data(), imageFlag ? u" -image" : u"",
               OsErrorFromErrno(error));
  return false;
}

}  // namespace

bool OsPatchMakeCommandLine(const wchar* current, const wchar* path, int imageFlag, wchar* out,
                            size_t size) {
  EDASSERT(current && path && out && size);
  const wchar* args = ArgumentsOf(current);
  // Always in quotes; quotes inside the path (legal on Linux) are escaped.
  std::u16string line;
  OsAppendQuotedArg(line, path, true);
  line += args;
  if (imageFlag) line += u" -image";
  out[0] = 0;
  if (line.size() >= size) return false;
  StrCopyW(out, line.c_str(), size);
  return true;
}

int OsPatchWriteFile(const wchar* path, const void* data, uint32_t size, uint32_t waitMs) {
  EDASSERT(path && (data || !size));
  char target[OS_POSIX_PATH_MAX];
  if (!OsPathToPosix(path, target, sizeof target)) return 0;
  struct stat st;
  bool exists = stat(target, &st) == 0;
  // Never writable by others; the read-only state of an old file is cleared.
  mode_t mode = exists ? ((st.st_mode & 0775) | S_IRUSR | S_IWUSR) : 0755;
  // The host's whole-file writer: beside, flushed, moved over, folder flushed.
  // A running program's image may refuse the move for a while.
  bool written = false;
  int error = 0;
  WaitUntil(
      [&] {
        written = HostShellWriteFile(target, data, size, mode);
        error = written ? 0 : errno;
        return written || (error != EBUSY && error != ETXTBSY);
      },
      WaitEvery(kBusyRetryMs), waitMs);
  if (written) return 1;
  PLATFORM_LOG(2, "OsPatch: write failed [%u]", OsErrorFromErrno(error));
  return 0;
}

void OsPatchRun(const void* image, uint32_t size, const wchar* target, int imageFlag) {
  AcquirePatchMutex();
  wchar path[OS_MAX_PATH];
  if (target && OsFileExists(target)) StrCopyW(path, target, OS_MAX_PATH);
  else OsGetExePath(path, OS_MAX_PATH);
  wchar run[OS_MAX_PATH];
  if (size) {
    PathSetExt(run, path, u"tmp", OS_MAX_PATH);
    if (!OsPatchWriteFile(run, image, size, 0)) PatchFatal("Unable to write patch file '%S'", run, __LINE__);
  } else {
    StrCopyW(run, path, OS_MAX_PATH);
  }
  if (!StartProgram(run, imageFlag)) PatchFatal("Unable to execute patch file '%S'", run, __LINE__);
}

static bool ReadWhole(const wchar* path, std::vector<uint8_t>* data) {
  char file[OS_POSIX_PATH_MAX];
  if (!OsPathToPosix(path, file, sizeof file)) return false;
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && st.st_size <= 0xFFFFFFFF;
  if (ok) {
    data->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < data->size()) {
      ssize_t n = read(fd, data->data() + done, data->size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return ok;
}

int OsPatchStartup() {
  AcquirePatchMutex();
  wchar exe[OS_MAX_PATH];
  OsGetExePath(exe, OS_MAX_PATH);
  if (exe[0] && !OsPathHasProgramExt(exe)) {
    // A patch copy: become the program.
    wchar program[OS_MAX_PATH];
    PathSetExt(program, exe, OsGetProgramExt(), OS_MAX_PATH);
    std::vector<uint8_t> image;
    if (ReadWhole(exe, &image) &&
        OsPatchWriteFile(program, image.data(), static_cast<uint32_t>(image.size()), kStartupWaitMs) &&
        StartProgram(program, 0)) {
      return 0;
    }
    ReleasePatchMutex();
    return 1;
  }
  // The program itself: the patch copy has ended (it held the mutex until then).
  if (exe[0]) {
    wchar copy[OS_MAX_PATH];
    PathSetExt(copy, exe, u"tmp", OS_MAX_PATH);
    OsFileDelete(copy);
  }
  ReleasePatchMutex();
  return 1;
}

void OsPatchTestRelease() {
  std::lock_guard<std::mutex> hold(g_mutexLock);
  OsMutexClose(g_patchMutex);
  g_patchMutex = nullptr;
}

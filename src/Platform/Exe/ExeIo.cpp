// The portable entry points of the platform: argument checks, start on first
// use, and the calls through the procedure table.
#include "Platform/Exe/ExeIoApi.h"

#include "Base/rtl/AssertApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Exe/ExeIoInternal.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Exe/ExeTimerApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/PlatformLogInternal.h"
#include "Platform/W9x/W9xInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

// Zero until the platform layer fills it from its static initialiser; being
// constant-initialised, it is ready before any initialiser runs.
static ExeIoProcs s_procs;

// 1 at load; the first ExeIoStartup exchanges it to 0 and registers the
// shut-down with the exit list.
static std::atomic<uint32_t> s_once{1};
// Around every call of the start-up slot, so that two threads starting the
// platform at once create the workers once.
static OsCritSec s_startupLock = OS_CRITSEC_STATIC_INIT;
// How long the shut-down at exit waits for each thread that must end (and
// for a worker request that makes no progress). A thread stuck past it, in a
// host lookup that never answers for one, is abandoned and its late result
// dropped, so the process still ends.
static constexpr uint32_t kShutdownTimeoutMs = 10000;
static std::atomic<uint32_t> s_shutdownTimeoutMs{kShutdownTimeoutMs};

ExeIoProcs* ExeIoGetProcs() { return &s_procs; }

void ExeIoFillProcs(const ExeIoProcs& procs) {
  EDASSERTMSG(!s_procs.startup, "ExeIoProcs filled twice");
  EDASSERT(procs.startup);
  s_procs = procs;
}

// ---- Errors ---------------------------------------------------------------------

uint32_t ExeIoErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return EXE_ERROR_NONE;
    case ENOENT:
      return EXE_ERROR_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return EXE_ERROR_BAD_PATH;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
      return EXE_ERROR_ACCESS;
    default:
      PLATFORM_LOG(1, "Unexpected Win32 error [%#x]", static_cast<unsigned>(err));
      return EXE_ERROR_BAD_PATH;
  }
}

uint32_t ExeIoLastError() { return ExeIoErrorFromErrno(errno); }

// ---- Running ------------------------------------------------------------------------

void ExeIoStartup() {
  if (s_once.exchange(0) == 1) atexit(ExeIoShutdown);
  OsLockScope hold(&s_startupLock);
  s_procs.startup();
}

void ExeIoShutdown() {
  const uint32_t timeoutMs = s_shutdownTimeoutMs.load();
  s_procs.shutdown(timeoutMs);
  ExeTimerShutdown(timeoutMs);
  ExeAddrShutdown(timeoutMs);
  ExeThreadShutdown(timeoutMs);
}

void ExeIoTestSetShutdownTimeout(uint32_t timeoutMs) {
  s_shutdownTimeoutMs.store(timeoutMs ? timeoutMs : kShutdownTimeoutMs);
}

void ExeIoTestReset() {
  ExeIoShutdown();
  W9xTestReset();
}

void ExeRun() { s_procs.run(); }
void ExeQuit() { s_procs.quit(); }
void ExeSleep(uint32_t ms) { s_procs.sleep(ms); }

// ---- Files --------------------------------------------------------------------------------

HExeFile ExeFileOpen(const wchar* path, ExeFileCompleteFn proc, uint32_t* error, uint32_t flags,
                     uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime) {
  EDASSERT(path);
  EDASSERT(proc);
  EDASSERT(error);
  // Checked before the form, which such paths cannot be brought to.
  if (ExeIoIsUnreachable(path)) {
    *error = EXE_ERROR_BAD_PATH;
    return nullptr;
  }
  EDASSERTMSG(ExeIoIsFullPath(path), "ExeFileOpen: not a full path");
  ExeIoStartup();
  return s_procs.fileOpen(path, proc, error, flags, userData, size, lastWriteTime);
}

void ExeFileClose(HExeFile file, uint64_t end) {
  EDASSERT(file);
  s_procs.fileClose(file, end);
}

uint32_t ExeFileRead(HExeFile file, uint64_t offset, void* buffer, uint32_t size, uint32_t flags,
                     void* requestData) {
  EDASSERT(file);
  EDASSERT(buffer);
  EDASSERT(size);
  return s_procs.fileRead(file, buffer, offset, size, flags, requestData);
}

uint32_t ExeFileWrite(HExeFile file, uint64_t offset, const void* buffer, uint32_t size,
                      uint32_t flags, void* requestData) {
  EDASSERT(file);
  EDASSERT(buffer);
  EDASSERT(size);
  return s_procs.fileWrite(file, buffer, offset, size, flags, requestData);
}

uint32_t ExeFileFlush(HExeFile file, uint32_t notify, uint64_t end, void* requestData) {
  return s_procs.fileFlush(file, notify, end, requestData);
}

uint32_t ExeFileMarker(HExeFile file, uint32_t notify, void* requestData) {
  return s_procs.fileMarker(file, notify, requestData);
}

uint32_t ExeFileWait(uint32_t requestId, uint32_t timeoutMs) {
  return s_procs.requestWait(requestId, timeoutMs);
}

bool ExeFileDelete(const wchar* path) {
  EDASSERT(path);
  return ExeIoDeletePath(path);
}

bool ExeFileReplace(const wchar* from, const wchar* to) {
  EDASSERT(from && to);
  return ExeIoReplacePath(from, to);
}

// ---- Sockets ---------------------------------------------------------------------------------

uint32_t ExeSocketConnect(HExeSocket* out, const SockAddr* dest, SockNotifyFn notify,
                          uintptr_t user, const void* initData, uint32_t initLength,
                          uint32_t sendBufferSize, uint32_t recvBufferSize) {
  EDASSERT(out);
  EDASSERT(dest);
  EDASSERT(notify);
  EDASSERT(initData || !initLength);
  ExeIoStartup();
  return s_procs.socketConnect(out, dest, notify, user, initData, initLength, 0, 0, 0,
                               sendBufferSize, recvBufferSize);
}

void ExeSocketRecheck(SockNotifyFn notify, uint32_t socketId) {
  EDASSERT(notify || socketId);
  s_procs.socketRecheck(notify, socketId);
}

int ExeSocketSend(HExeSocket socket, const void* data, uint32_t length) {
  EDASSERT(socket);
  EDASSERT(data || !length);
  return s_procs.socketSend(socket, data, length);
}

void ExeSocketShutdown(HExeSocket socket, int post) {
  EDASSERT(socket);
  s_procs.socketShutdown(socket, post);
}

void ExeSocketClose(HExeSocket socket) {
  EDASSERT(socket);
  s_procs.socketClose(socket);
}

void ExeSocketSetNoDelay(HExeSocket socket, int delay) { s_procs.socketSetNoDelay(socket, delay); }

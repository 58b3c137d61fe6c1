// Named threads, the activity counters, the crash-report folder and the
// application identity.
#include "Platform/Exe/ExeThreadApi.h"
#include "Host/Crash/HostCrashApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Exe/ExeThreadInternal.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

// ---- Thread list ------------------------------------------------------------

OsCritSec g_exeThreadListLock = OS_CRITSEC_STATIC_INIT;
// Both ends are guarded by g_exeThreadListLock and are null together when no named thread is
// listed.
static ExeThreadRec* s_exeThreadFirst;
static ExeThreadRec* s_exeThreadLast;

// The caller holds the list lock. Adding at the tail is what keeps the list in start order for
// ExeThreadEnum and the deadlock report.
static void ListAppend(ExeThreadRec* rec) {
  rec->prev = s_exeThreadLast;
  rec->next = nullptr;
  if (s_exeThreadLast) {
    s_exeThreadLast->next = rec;
  } else {
    s_exeThreadFirst = rec;
  }
  s_exeThreadLast = rec;
}

// The caller holds the list lock. A record without a neighbour on one side was that end of the
// list, so the head or tail pointer is moved instead; for a sole record both become null.
static void ListUnlink(ExeThreadRec* rec) {
  (rec->prev ? rec->prev->next : s_exeThreadFirst) = rec->next;
  (rec->next ? rec->next->prev : s_exeThreadLast) = rec->prev;
  rec->prev = rec->next = nullptr;
}

// A record is good only during its visit: once the lock is free, ExeThreadProc may unlink and free
// it.
void ExeThreadEnum(void (*visit)(const ExeThreadRec* thread, void* ctx), void* ctx) {
  OsLockScope hold(&g_exeThreadListLock);
  for (ExeThreadRec* rec = s_exeThreadFirst; rec; rec = rec->next) visit(rec, ctx);
}

bool ExeThreadListEmpty() {
  OsLockScope hold(&g_exeThreadListLock);
  return s_exeThreadFirst == nullptr;
}

static std::atomic<ExeDeadlockReportFn> s_deadlockReport{nullptr};

void ExeSetDeadlockReport(ExeDeadlockReportFn report) { s_deadlockReport.store(report); }

void ExeThreadReportLocked(const ExeThreadRec* hung) {
  // Loaded once, so the null check and the call below use the same procedure even if another is
  // installed meanwhile.
  ExeDeadlockReportFn report = s_deadlockReport.load();
  if (!report) return;
  size_t count = 0;
  for (ExeThreadRec* rec = s_exeThreadFirst; rec; rec = rec->next) ++count;
  // The lock held by the caller keeps this count true for the second pass. An empty list still
  // allocates one slot, so the size is never 0. The array lives only until the report returns.
  const ExeThreadRec** threads =
      static_cast<const ExeThreadRec**>(MEMALLOC((count ? count : 1) * sizeof *threads, 0));
  size_t i = 0;
  for (ExeThreadRec* rec = s_exeThreadFirst; rec; rec = rec->next) threads[i++] = rec;
  report(threads, count, hung);
  MemFree(threads);
}

// ---- Counters -----------------------------------------------------------------

static std::atomic<uint32_t> s_counters[EXE_COUNTER_COUNT];

static void CheckCounterIndex(uint32_t index) {
  if (index >= EXE_COUNTER_COUNT) EdAssertFail("index < 17", "exeapi", __LINE__);
}

uint32_t ExeGetCounter(uint32_t index) {
  CheckCounterIndex(index);
  return s_counters[index].load();
}

void ExeCounterIncrement(uint32_t index) {
  CheckCounterIndex(index);
  s_counters[index].fetch_add(1);
}

// The count is unsigned: lowering it at 0 would wrap to 0xFFFFFFFF, so each call must pair with an
// earlier increment.
void ExeCounterDecrement(uint32_t index) {
  CheckCounterIndex(index);
  s_counters[index].fetch_sub(1);
}

// ---- Named threads --------------------------------------------------------------

// Shared by the thread and its owner; whichever lets go last frees it.
struct ExeThreadHandle {
  pthread_t thread;
  OsEvent* ended;  // manual reset, set when the procedure has returned
  // Written before `ended` is set; read by ExeThreadWait after the join.
  uint32_t result;
  std::atomic<int> refs;
};

static void HandleRelease(ExeThreadHandle* handle) {
  // fetch_sub returns the value before the subtraction, so 1 means this was the last holder.
  if (handle->refs.fetch_sub(1) == 1) {
    OsEventDestroy(handle->ended);
    MemFree(handle);
  }
}

// The kernel takes at most 15 bytes of a thread name; the conversion cuts at
// a whole character.
static void SetSystemThreadName(const wchar* name) {
  char utf8[16];
  StrUtf16ToUtf8(utf8, name, sizeof utf8);
  pthread_setname_np(pthread_self(), utf8);
}

static void* ExeThreadStart(void* arg) {
  auto* rec = static_cast<ExeThreadRec*>(arg);
  // The record was allocated zeroed, so a listed thread that has not got this far shows 0.
  rec->systemId = static_cast<uint64_t>(syscall(SYS_gettid));
  SetSystemThreadName(rec->name);
  HostCrashThreadInit();  // so the thread can report its own stack overflow
  // This frees the record, so `rec` must not be used afterwards.
  uint32_t result = ExeThreadProc(rec);
  HostCrashThreadExit();
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

// The order of the steps after the procedure matters. The record leaves the list before it is
// freed, and the result and the running count are settled before `ended` wakes a waiter. The
// thread's reference goes last, because the owner may already have dropped its own.
uint32_t ExeThreadProc(ExeThreadRec* rec) {
  uint32_t result = rec->proc(rec);
  // Taken out now, because the record is freed before the handle is needed.
  ExeThreadHandle* handle = rec->handle;
  {
    OsLockScope hold(&g_exeThreadListLock);
    ListUnlink(rec);
  }
  MemFree(rec);
  s_counters[EXE_COUNTER_THREADS_RUNNING].fetch_sub(1);
  handle->result = result;
  OsEventSet(handle->ended);
  HandleRelease(handle);
  return result;
}

// The handle returned carries one reference, to be given up exactly once: by ExeThreadWait, by a
// successful ExeThreadWaitTimeout or by ExeThreadClose.
HExeThread ExeThreadCreate(ExeThreadProcFn proc, void* data, const wchar* name) {
  EDASSERT(proc);
  auto* rec = static_cast<ExeThreadRec*>(MEMALLOC(sizeof(ExeThreadRec), MEM_FLAG_ZERO));
  rec->proc = proc;
  rec->data = data;
  size_t n = 0;
  if (name) {
    // Stops at 15 characters to leave room for the terminator: a name of 20 keeps its first 15,
    // and the 0 goes into name[15]. A null name gives an empty one.
    for (; n + 1 < CountOf(rec->name) && name[n]; ++n) rec->name[n] = name[n];
  }
  rec->name[n] = 0;

  auto* handle = static_cast<ExeThreadHandle*>(MEMALLOC(sizeof(ExeThreadHandle), MEM_FLAG_ZERO));
  handle->ended = OsEventCreate(true, false);
  // One reference for the new thread, dropped at the end of ExeThreadProc, and one for the caller.
  handle->refs.store(2);
  rec->handle = handle;

  // The list lock is held across the start, so the record is listed before
  // its procedure can run and unlink it. The thread is counted before it
  // starts: a shut-down must wait for a thread that is listed but has not
  // run yet, not report it as hung.
  s_counters[EXE_COUNTER_THREADS_STARTED].fetch_add(1);
  s_counters[EXE_COUNTER_THREADS_RUNNING].fetch_add(1);
  OsLock(&g_exeThreadListLock);
  int err = pthread_create(&handle->thread, nullptr, ExeThreadStart, rec);
  // The new thread may already be in its procedure here; what the lock holds back is its
  // ListUnlink, which needs the record linked first.
  if (err == 0) ListAppend(rec);
  OsUnlock(&g_exeThreadListLock);
  if (err != 0) {
    // No thread will reach ExeThreadProc to lower the running count, so both counts are taken back
    // here.
    s_counters[EXE_COUNTER_THREADS_STARTED].fetch_sub(1);
    s_counters[EXE_COUNTER_THREADS_RUNNING].fetch_sub(1);
    PLATFORM_LOG(2, "%s (%u)", "ExeThread", static_cast<unsigned>(err));
    EdAssertFail("_beginthreadex", __FILE__, __LINE__);
  }
  return handle;
}

uint32_t ExeThreadWait(HExeThread thread) {
  EDASSERT(thread);
  // After the join the thread has dropped its reference, so the release below frees the handle;
  // the result must be read before it.
  pthread_join(thread->thread, nullptr);
  uint32_t result = thread->result;
  HandleRelease(thread);
  return result;
}

bool ExeThreadWaitTimeout(HExeThread thread, uint32_t timeoutMs) {
  EDASSERT(thread);
  // A time-out leaves the references alone, so the caller may wait again. Once the event is set,
  // the join has only the thread's last few steps to wait for. The result is discarded.
  if (!OsEventWait(thread->ended, timeoutMs)) return false;
  ExeThreadWait(thread);
  return true;
}

void ExeThreadClose(HExeThread thread) {
  EDASSERT(thread);
  // Detaching comes first, since the release may free the handle if the thread has already ended.
  pthread_detach(thread->thread);
  HandleRelease(thread);
}

// ---- Report folder and application identity ---------------------------------------

static const char kDefaultAppName[] = "The application";

namespace {
struct Identity {
  Identity() { snprintf(appName, sizeof appName, "%s", kDefaultAppName); }
  std::mutex mutex;
  wchar reportDir[EXE_PATH_CHARS] = {};
  char appName[256] = {};
  uint32_t appNumber = 0;
};
}  // namespace

static Identity& TheIdentity() {
  // Built on the first call, so static initialisers in other files can use it too.
  static Identity identity;
  return identity;
}

void ExeThreadTestResetIdentity() {
  Identity& id = TheIdentity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.reportDir[0] = 0;
  snprintf(id.appName, sizeof id.appName, "%s", kDefaultAppName);
  id.appNumber = 0;
}

// Failures to create the folder show when it is used.
static void SetReportDirLocked(Identity& id, const wchar* folder) {
  // An empty reportDir means "not set", so an empty folder leaves the choice open for a later
  // call.
  StrCopyW(id.reportDir, folder, EXE_PATH_CHARS);
  OsPathCreateDirs(id.reportDir, OS_DIRS_ALL_LEVELS);
}

void ExeSetReportDir(const wchar* folder) {
  if (!folder) return;
  Identity& id = TheIdentity();
  std::lock_guard<std::mutex> hold(id.mutex);
  if (id.reportDir[0] == 0) SetReportDirLocked(id, folder);
}

// Reading also decides: the fallback is stored, so a later ExeSetReportDir has no effect.
void ExeGetReportDir(uint32_t size, wchar* out) {
  Identity& id = TheIdentity();
  std::lock_guard<std::mutex> hold(id.mutex);
  if (id.reportDir[0] == 0) {
    wchar exeDir[EXE_PATH_CHARS];
    PathGetExeDir(exeDir, EXE_PATH_CHARS);
    SetReportDirLocked(id, exeDir);
  }
  StrCopyW(out, id.reportDir, size);
}

void ExeSetAppInfo(const char* displayName, uint32_t number) {
  Identity& id = TheIdentity();
  std::lock_guard<std::mutex> hold(id.mutex);
  // A null name gives an empty string, not the default one; a name over 255 bytes is cut.
  snprintf(id.appName, sizeof id.appName, "%s", displayName ? displayName : "");
  id.appNumber = number;
}

// Returns the shared buffer itself, not a copy, so a later ExeSetAppInfo would change the text
// under a caller that kept the pointer.
const char* ExeGetAppName() {
  // Set once during start-up, then only read.
  return TheIdentity().appName;
}

uint32_t ExeGetAppNumber() {
  Identity& id = TheIdentity();
  std::lock_guard<std::mutex> hold(id.mutex);
  return id.appNumber;
}

// The watchdog thread (thread reports on request) and the wait for the named
// threads at the end of the platform's shut-down.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/WaitApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Exe/ExeThreadInternal.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cstdio>

static constexpr uint32_t kWatchdogIntervalMs = 5000;
static constexpr uint32_t kShutdownWaitMs = 10000;
static constexpr uint32_t kShutdownStepMs = 10;

static std::atomic<uint32_t> s_watchdogIntervalMs{kWatchdogIntervalMs};
static std::atomic<uint32_t> s_shutdownWaitMs{kShutdownWaitMs};

static std::atomic<uint32_t> s_flags{0};
static std::atomic<int> s_started{0};
static std::atomic<int (*)()> s_keyProbe{nullptr};
static std::atomic<uint32_t> s_lastAlive{0};

// Written by the starter before the thread exists, read by ExeThreadShutdown.
static pthread_t s_watchdogThread;
static OsEvent* s_exeWatchdogWake;     // auto reset
static OsEvent* s_stopped;  // manual reset: the thread has left its loop
static std::atomic<bool> s_stop{false};

static void* WatchdogProc(void*) {
  for (;;) {
    bool signalled = OsEventWait(s_exeWatchdogWake, s_watchdogIntervalMs.load());
    if (s_stop.load()) break;
    OsLockScope hold(&g_exeThreadListLock);
    int (*probe)() = s_keyProbe.load();
    bool keys = (s_flags.load() & EXE_WATCHDOG_DUMP_KEYS) && probe && probe();
    if (keys || signalled) ExeThreadReportLocked(nullptr);
  }
  OsEventSet(s_stopped);
  return nullptr;
}

static void FatalWithCode(const char* format, unsigned code) {
  char text[256];
  snprintf(text, sizeof text, format, code);
  EdAssertFail(text, __FILE__, __LINE__);
}

void ExeWatchdogStart(uint32_t set, uint32_t clear) {
  uint32_t flags = s_flags.load();
  while (!s_flags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
  }
  if (set == 0 || s_started.exchange(1) != 0) return;
  s_stop.store(false);
  s_exeWatchdogWake = OsEventCreate(false, false);
  s_stopped = OsEventCreate(true, false);
  int err = pthread_create(&s_watchdogThread, nullptr, WatchdogProc, nullptr);
  if (err != 0) FatalWithCode("_beginthreadex %#x", static_cast<unsigned>(err));
  // Raising the thread above the others needs privileges a game does not
  // have on Linux; the watchdog sleeps nearly always, so it keeps the default.
}

void ExeWatchdogSetKeyProbe(int (*probe)()) { s_keyProbe.store(probe); }

void ExeMarkAlive() { s_lastAlive.store(ExeTimeGetMs()); }
uint32_t ExeLastAlive() { return s_lastAlive.load(); }

void ExeThreadTestSetWaits(uint32_t watchdogIntervalMs, uint32_t shutdownWaitMs) {
  s_watchdogIntervalMs.store(watchdogIntervalMs ? watchdogIntervalMs : kWatchdogIntervalMs);
  s_shutdownWaitMs.store(shutdownWaitMs ? shutdownWaitMs : kShutdownWaitMs);
}

static void StopWatchdog(uint32_t timeoutMs) {
  if (s_started.load() == 0) return;
  s_stop.store(true);
  OsEventSet(s_exeWatchdogWake);
  if (OsEventWait(s_stopped, timeoutMs)) {
    pthread_join(s_watchdogThread, nullptr);
    OsEventDestroy(s_exeWatchdogWake);
    OsEventDestroy(s_stopped);
  } else {
    // Stuck in a report: let it finish on its own; its events stay alive.
    pthread_detach(s_watchdogThread);
  }
  s_exeWatchdogWake = s_stopped = nullptr;
  s_started.store(0);
}

void ExeThreadShutdown(uint32_t timeoutMs) {
  StopWatchdog(timeoutMs);
  WaitUntil([] { return ExeGetCounter(EXE_COUNTER_THREADS_RUNNING) == 0; },
            WaitEvery(kShutdownStepMs), s_shutdownWaitMs.load());
  OsLockScope hold(&g_exeThreadListLock);
  if (!ExeThreadListEmpty()) {
    PLATFORM_LOG(2, "Deadlock on shutdown");
    ExeThreadReportLocked(nullptr);
  }
}

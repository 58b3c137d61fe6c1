#pragma once
// Named threads: started through ExeThreadCreate, listed while they run and
// counted, so that the watchdog and the shut-down can see them. Beside them:
// the platform's activity counters, the crash-report folder, the application
// identity, and the watchdog thread with the wait for named threads at exit.
#include "Base/rtl/BaseTypesApi.h"

struct ExeThreadRec;
using ExeThreadProcFn = uint32_t (*)(ExeThreadRec* thread);

// One running named thread. The procedure receives this record and finds its
// data in it. Fields are read-only for everybody but this module.
struct ExeThreadRec {
  ExeThreadRec* prev;  // link in the thread list
  ExeThreadRec* next;
  ExeThreadProcFn proc;
  struct ExeThreadHandle* handle;
  void* data;
  uint64_t systemId;  // the kernel's thread id, for reports
  wchar name[16];     // cut and terminated
};

// Owned by whoever started the thread; released by ExeThreadWait (or by
// ExeThreadWaitTimeout when the thread ended, or by ExeThreadClose).
using HExeThread = struct ExeThreadHandle*;

HExeThread ExeThreadCreate(ExeThreadProcFn proc, void* data, const wchar* name);
// Waits without limit for the thread to end, then releases the handle;
// returns the procedure's result.
uint32_t ExeThreadWait(HExeThread thread);
// Waits at most timeoutMs; when the thread ended, releases the handle and
// returns true. On time-out the handle stays valid.
bool ExeThreadWaitTimeout(HExeThread thread, uint32_t timeoutMs);
// Releases the handle without waiting; the thread runs on.
void ExeThreadClose(HExeThread thread);

inline uint32_t ExeThreadJoin(HExeThread thread) { return ExeThreadWait(thread); }

// Activity counters 0 to 16: 1 named threads running, 2 named threads ever
// started, 14 and 15 host lookups in progress and started.
constexpr uint32_t EXE_COUNTER_COUNT = 17;
constexpr uint32_t EXE_COUNTER_THREADS_RUNNING = 1;
constexpr uint32_t EXE_COUNTER_THREADS_STARTED = 2;
constexpr uint32_t EXE_COUNTER_LOOKUPS_RUNNING = 14;
constexpr uint32_t EXE_COUNTER_LOOKUPS_STARTED = 15;
uint32_t ExeGetCounter(uint32_t index);
void ExeCounterIncrement(uint32_t index);
void ExeCounterDecrement(uint32_t index);

// Crash-report folder: the first ExeSetReportDir wins and creates the folder;
// ExeGetReportDir falls back to the program's own folder.
constexpr uint32_t EXE_PATH_CHARS = 260;
void ExeSetReportDir(const wchar* folder);
void ExeGetReportDir(uint32_t size, wchar* out);

// Application identity printed by crash reports.
void ExeSetAppInfo(const char* displayName, uint32_t number);
const char* ExeGetAppName();
uint32_t ExeGetAppNumber();
inline void OsSetAppName(const char* displayName, uint32_t number) {
  ExeSetAppInfo(displayName, number);
}

// Visits every named thread in the list, in start order, with the list locked.
void ExeThreadEnum(void (*visit)(const ExeThreadRec* thread, void* ctx), void* ctx);

// The deadlock report, installed by the crash report: called with the thread
// list locked, the threads in start order, and the hung thread or null.
using ExeDeadlockReportFn = void (*)(const ExeThreadRec* const* threads, size_t count,
                                     const ExeThreadRec* hung);
void ExeSetDeadlockReport(ExeDeadlockReportFn report);

// Watchdog. Flags bit 0: dump the threads when the key probe reports the dump
// combination (Ctrl, Shift, Alt, D and L held). Starts the thread when `set` is
// not 0 and it does not run yet.
constexpr uint32_t EXE_WATCHDOG_DUMP_KEYS = 1;
void ExeWatchdogStart(uint32_t set, uint32_t clear);
// Installed by the input layer: nonzero while the dump combination is held.
void ExeWatchdogSetKeyProbe(int (*probe)());
// Records a sign of life (ExeTimeGetMs); ExeLastAlive reads it.
void ExeMarkAlive();
uint32_t ExeLastAlive();

// End of the platform's shut-down: stops the watchdog (waiting for it at most
// timeoutMs), then waits up to 10,000 ms in 10 ms steps for the named threads
// to end, and reports the ones that remain.
void ExeThreadShutdown(uint32_t timeoutMs);

// Test seams: the watchdog's wake interval (5,000 ms) and the shut-down's
// wait for named threads (10,000 ms); a 0 restores the built-in value.
void ExeThreadTestSetWaits(uint32_t watchdogIntervalMs, uint32_t shutdownWaitMs);
// Forgets the report folder and application identity.
void ExeThreadTestResetIdentity();

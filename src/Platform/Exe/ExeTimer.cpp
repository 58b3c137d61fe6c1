// Platform timers: a min-heap of due times served by the "ExeTimer" thread,
// which sleeps exactly until the first due time.
#include "Platform/Exe/ExeTimerApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/WaitApi.h"
#include "Platform/Exe/ExeServiceInternal.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <vector>

struct ExeTimerRec {
  int32_t heapIndex;  // -1 when not queued
  uint32_t due;       // ExeTimeGetMs units
  ExeTimerProcFn proc;
  uintptr_t userData;
  PropSet* block;
  ExeTimerRec* nextKilled;
  bool killed;
  bool negativeReported;
};

static OsCritSec s_exeTimerLock = OS_CRITSEC_STATIC_INIT;
static std::vector<ExeTimerRec*> s_heap;       // guarded by s_exeTimerLock
static ExeTimerRec* s_killFirst;               // guarded by s_exeTimerLock
static ExeTimerRec* s_killLast;                // guarded by s_exeTimerLock
static ExeTimerProcFn s_calling;               // guarded by s_exeTimerLock
static HExeThread s_exeTimerThread;                    // guarded by s_exeTimerLock
static bool s_running;                         // guarded by s_exeTimerLock
static OsEvent* s_exeTimerWake;                        // made once, never released; set under s_exeTimerLock
static bool s_idle;                            // guarded by s_exeTimerLock: the thread waits, no wake pending
static uint32_t s_idleNow;                     // guarded by s_exeTimerLock: the clock it last read
static std::atomic<uint32_t> s_live{0};
static thread_local bool t_onTimerThread = false;

// ---- Heap by due time (signed differences, so order survives the wrap) ----

static bool DueBefore(const ExeTimerRec* a, const ExeTimerRec* b) {
  return ExeTimeBefore(a->due, b->due);
}

static void HeapPlace(ExeTimerRec* timer, size_t index) {
  s_heap[index] = timer;
  timer->heapIndex = static_cast<int32_t>(index);
}

static void SiftUp(size_t index) {
  ExeTimerRec* timer = s_heap[index];
  while (index > 0) {
    size_t parent = (index - 1) / 2;
    if (!DueBefore(timer, s_heap[parent])) break;
    HeapPlace(s_heap[parent], index);
    index = parent;
  }
  HeapPlace(timer, index);
}

static void SiftDown(size_t index) {
  ExeTimerRec* timer = s_heap[index];
  size_t count = s_heap.size();
  for (;;) {
    size_t child = index * 2 + 1;
    if (child >= count) break;
    if (child + 1 < count && DueBefore(s_heap[child + 1], s_heap[child])) ++child;
    if (!DueBefore(s_heap[child], timer)) break;
    HeapPlace(s_heap[child], index);
    index = child;
  }
  HeapPlace(timer, index);
}

static void HeapInsert(ExeTimerRec* timer) {
  if (s_heap.size() == s_heap.capacity()) s_heap.reserve(s_heap.size() + 64);
  s_heap.push_back(timer);
  SiftUp(s_heap.size() - 1);
}

static void HeapRemove(ExeTimerRec* timer) {
  size_t index = static_cast<size_t>(timer->heapIndex);
  ExeTimerRec* last = s_heap.back();
  s_heap.pop_back();
  timer->heapIndex = -1;
  if (last == timer) return;
  HeapPlace(last, index);
  SiftUp(index);
  SiftDown(static_cast<size_t>(last->heapIndex));
}

// Wakes the timer thread. Caller holds s_exeTimerLock, so the thread, which drops the
// pending wake under that lock before it looks at the queue, never misses one
// nor wakes again for one it has already answered.
static void WakeLocked() {
  OsEventSet(s_exeTimerWake);
  s_idle = false;
}

// ---- Arming -------------------------------------------------------------------

// Queues or moves the timer to now + delay. Caller holds s_exeTimerLock.
static void Arm(ExeTimerRec* timer, int32_t delayMs, uint32_t now, bool earlierOnly) {
  if (delayMs < 0) {
    if (!timer->negativeReported) {
      timer->negativeReported = true;
      PLATFORM_LOG(2, "ExeTimer: negative sleep from %p", reinterpret_cast<void*>(timer->proc));
    }
    delayMs = EXE_TIMER_NEGATIVE_DELAY_MS;
  }
  uint32_t due = now + static_cast<uint32_t>(delayMs);
  if (timer->heapIndex < 0) {
    timer->due = due;
    HeapInsert(timer);
  } else if (!earlierOnly || ExeTimeBefore(due, timer->due)) {
    timer->due = due;
    size_t index = static_cast<size_t>(timer->heapIndex);
    SiftUp(index);
    SiftDown(static_cast<size_t>(timer->heapIndex));
  }
  // The thread sleeps until the first due time: wake it when that moved.
  if (s_heap[0] == timer && !t_onTimerThread) WakeLocked();
}

static void FreeTimer(ExeTimerRec* timer) {
  MemFree(timer);
  s_live.fetch_sub(1);
}

// Releases every killed timer. Caller holds s_exeTimerLock.
static void ReleaseKilled() {
  while (ExeTimerRec* timer = s_killFirst) {
    s_killFirst = timer->nextKilled;
    if (!s_killFirst) s_killLast = nullptr;
    if (timer->heapIndex >= 0) HeapRemove(timer);
    FreeTimer(timer);
  }
}

// ---- The timer thread ------------------------------------------------------------

static uint32_t TimerThreadProc(ExeThreadRec*) {
  t_onTimerThread = true;
  OsLock(&s_exeTimerLock);
  while (s_running) {
    // Whatever woke us so far is seen by the look at the queue below.
    OsEventReset(s_exeTimerWake);
    uint32_t now = ExeTimeGetMs();
    ReleaseKilled();
    uint32_t wait = OS_WAIT_INFINITE;
    if (!s_heap.empty()) {
      ExeTimerRec* timer = s_heap[0];
      int32_t ahead = ExeTimeDiff(timer->due, now);
      if (ahead > 0) {
        wait = static_cast<uint32_t>(ahead);
      } else {
        HeapRemove(timer);
        s_calling = timer->proc;
        OsUnlock(&s_exeTimerLock);
        ExeSetContext(timer->block);
        int32_t next = timer->proc(timer->userData);
        ExeSetContext(nullptr);
        OsLock(&s_exeTimerLock);
        s_calling = nullptr;
        // A shut-down that stopped waiting for this thread may have released
        // the timer meanwhile.
        if (!s_running) break;
        if (next != EXE_TIMER_NONE) Arm(timer, next, ExeTimeGetMs(), true);
        continue;
      }
    }
    s_idle = true;
    s_idleNow = now;
    OsUnlock(&s_exeTimerLock);
    OsEventWait(s_exeTimerWake, wait);
    OsLock(&s_exeTimerLock);
    s_idle = false;
  }
  OsUnlock(&s_exeTimerLock);
  return 0;
}

// ---- Interface -------------------------------------------------------------------

void ExeTimerCreate(ExeTimerRec** out, ExeTimerProcFn proc, int32_t delayMs, uintptr_t userData,
                    PropSet* block) {
  EDASSERT(out && proc);
  auto* timer = static_cast<ExeTimerRec*>(MEMALLOC(sizeof(ExeTimerRec), MEM_FLAG_ZERO));
  timer->heapIndex = -1;
  timer->proc = proc;
  timer->userData = userData;
  timer->block = block;
  s_live.fetch_add(1);
  OsLockScope hold(&s_exeTimerLock);
  *out = timer;
  if (!s_exeTimerThread) {
    if (!s_exeTimerWake) s_exeTimerWake = OsEventCreate(false, false);
    s_running = true;
    s_exeTimerThread = ExeThreadCreate(TimerThreadProc, nullptr, u"ExeTimer");
  }
  if (delayMs != EXE_TIMER_NONE) Arm(timer, delayMs, ExeTimeGetMs(), false);
}

void ExeTimerSetDelay(ExeTimerRec* timer, int32_t delayMs, bool earlierOnly) {
  EDASSERT(timer);
  OsLockScope hold(&s_exeTimerLock);
  if (delayMs == EXE_TIMER_NONE) {
    if (!earlierOnly && timer->heapIndex >= 0) HeapRemove(timer);
    return;
  }
  Arm(timer, delayMs, ExeTimeGetMs(), earlierOnly);
}

void ExeTimerKill(ExeTimerRec* timer, bool wait) {
  EDASSERT(timer);
  ExeTimerProcFn proc = timer->proc;
  if (wait) {
    EDASSERTMSG(!ExeServiceRanOnThread(), "AssertCanWait");
    if (t_onTimerThread) {
      OsLockScope hold(&s_exeTimerLock);
      // The procedure being called is the caller itself: it would wait for
      // its own return for ever.
      EDASSERTMSG(s_calling != proc,
                  "ExeTimerKill: waiting for a timer procedure from inside that procedure");
    }
  }
  {
    OsLockScope hold(&s_exeTimerLock);
    EDASSERTMSG(!timer->killed, "ExeTimerKill: timer killed twice");
    timer->killed = true;
    timer->nextKilled = nullptr;
    if (s_killLast) {
      s_killLast->nextKilled = timer;
    } else {
      s_killFirst = timer;
    }
    s_killLast = timer;
  }
  if (!wait) return;
  WaitUntil(
      [proc] {
        OsLockScope hold(&s_exeTimerLock);
        return s_calling != proc;
      },
      WaitEvery(1));
}

void ExeTimerShutdown(uint32_t timeoutMs) {
  HExeThread thread;
  {
    OsLockScope hold(&s_exeTimerLock);
    thread = s_exeTimerThread;
    s_exeTimerThread = nullptr;
    s_running = false;
    if (s_exeTimerWake) WakeLocked();
  }
  if (thread && !ExeThreadWaitTimeout(thread, timeoutMs)) {
    // Stuck in a procedure: it leaves without touching a timer when it returns.
    ExeThreadClose(thread);
  }
  // A process that ends without its modules' shut-down (an exit from a
  // library, a start-up step that gave up) still has timers and services:
  // they are cancelled, never called again, and their owners keep the records.
  size_t queued;
  {
    OsLockScope hold(&s_exeTimerLock);
    ReleaseKilled();
    queued = s_heap.size();
    for (ExeTimerRec* timer : s_heap) timer->heapIndex = -1;
    s_heap.clear();
  }
  const size_t services = ExeServiceRemoveAll();
  if (queued) PLATFORM_LOG(1, "ExeTimerShutdown: %zu timers still queued; cancelled", queued);
  if (services) PLATFORM_LOG(1, "ExeTimerShutdown: %zu services still registered; removed", services);
}

void ExeTimerTestWake() {
  OsLockScope hold(&s_exeTimerLock);
  if (s_exeTimerWake) WakeLocked();
}

bool ExeTimerTestGetDue(ExeTimerRec* timer, uint32_t* due) {
  OsLockScope hold(&s_exeTimerLock);
  if (timer->heapIndex < 0) return false;
  *due = timer->due;
  return true;
}

bool ExeTimerTestIsIdle(uint32_t* now) {
  OsLockScope hold(&s_exeTimerLock);
  *now = s_idleNow;
  return s_exeTimerThread && s_idle;
}

bool ExeTimerTestIsKilled(ExeTimerRec* timer) {
  OsLockScope hold(&s_exeTimerLock);
  return timer->killed;
}

uint32_t ExeTimerTestLiveCount() { return s_live.load(); }

void ExeTimerTestReset() {
  OsLockScope hold(&s_exeTimerLock);
  EDASSERTMSG(!s_exeTimerThread, "ExeTimerTestReset: the timer thread still runs");
  ReleaseKilled();
  for (ExeTimerRec* timer : s_heap) FreeTimer(timer);
  s_heap.clear();
  s_calling = nullptr;
  s_idle = false;
  ExeServiceTestClear();
}

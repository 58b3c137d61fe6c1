// The two "W9xWorker" threads. Each loops over two duties: the service role
// (at most one worker at a time runs the platform services, which step the
// event contexts) and the work queue (requests on platform objects, executed
// in queue order by either worker). The main thread only waits for the quit.
#include "Platform/W9xInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/MemApi.h"
#include "Platform/ExeThreadApi.h"
#include "Platform/ExeTimeApi.h"
#include "Platform/ExeTimerApi.h"

#include <new>

namespace {

// One thread waiting for a request; lives on the waiting thread's stack.
struct W9xWaiter {
  OsEvent* event;
  W9xWaiter* next;
};

struct W9xWorkItem {
  ListLink link;  // in the pending or the running list
  W9xObject* object;
  void* arg;
  uint32_t id;
  W9xWaiter* waiters;
};

constexpr int kWorkerCount = 2;

// The workers' lock guards both lists, the stopping flag, the id counter and
// the waiter lists.
OsCritSec s_lock = OS_CRITSEC_STATIC_INIT;
List<W9xWorkItem> s_pending(LIST_LINK_OFFSET(W9xWorkItem, link));
List<W9xWorkItem> s_running(LIST_LINK_OFFSET(W9xWorkItem, link));
bool s_stopping;
uint32_t s_lastId;

// -1 while the role is free, 0 while a worker holds it.
std::atomic<int32_t> s_role{-1};

// The events and the worker threads change only under the platform start-up
// lock (start-up) or at exit (shut-down); the event lock orders them against
// W9xQuit and W9xRun, which any thread may call at any time.
OsCritSec s_eventLock = OS_CRITSEC_STATIC_INIT;
OsEvent* s_exit;  // manual reset: the workers end
OsEvent* s_wake;  // auto reset: work was queued
OsEvent* s_quit;  // manual reset: ExeRun returns
// A quit is never undone: it survives until the quit event exists and every
// later start-up.
bool s_quitAsked;
HExeThread s_workers[kWorkerCount];

W9xWorkItem* FindLocked(List<W9xWorkItem>& list, uint32_t id) {
  for (W9xWorkItem* item = list.First(); item; item = list.Next(item)) {
    if (item->id == id) return item;
  }
  return nullptr;
}

W9xWorkItem* FindRequestLocked(uint32_t id) {
  W9xWorkItem* item = FindLocked(s_pending, id);
  return item ? item : FindLocked(s_running, id);
}

// After the object executed the request: its own completion outside the lock,
// then the waiters are released and the request's reference dropped.
void CompleteRequest(W9xWorkItem* item) {
  item->object->Complete(item->arg);
  {
    OsLockScope hold(&s_lock);
    s_running.Unlink(item);
    for (W9xWaiter* waiter = item->waiters; waiter;) {
      W9xWaiter* next = waiter->next;
      OsEventSet(waiter->event);
      waiter = next;
    }
    item->waiters = nullptr;
  }
  item->object->Release();
  item->~W9xWorkItem();
  MemFree(item);
}

// Runs the first pending request, if any; true when there was one.
bool RunOneRequest() {
  OsLock(&s_lock);
  W9xWorkItem* item = s_pending.First();
  if (!item) {
    OsUnlock(&s_lock);
    return false;
  }
  s_pending.Unlink(item);
  s_running.AddTail(item);
  // Execute leaves the workers' lock once it holds the object's own.
  item->object->Execute(item->arg, &s_lock, item->id);
  CompleteRequest(item);
  return true;
}

uint32_t W9xWorkerProc(ExeThreadRec* thread) {
  const uint32_t worker = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thread->data)) + 1;
  ExeSmoothClock clock;
  ExeSmoothClockInit(&clock);
  bool holds = false;
  for (;;) {
    uint32_t wait = OS_WAIT_INFINITE;
    if (!holds) {
      if (s_role.fetch_add(1) + 1 == 0) {
        holds = true;
      } else {
        s_role.fetch_sub(1);
      }
    }
    if (holds) {
      wait = ExeRunServices(ExeSmoothClockRead(&clock), worker);
      if (wait != 0) {
        s_role.fetch_sub(1);
        holds = false;
      }
    }
    // While the services ask to run again at once, the holder keeps the role
    // and leaves the queue to the other worker.
    if (!holds && RunOneRequest()) wait = 0;
    if (wait != 0) OsEventWait(s_wake, wait);
    if (OsEventWait(s_exit, 0)) {
      // The wake event wakes one waiter: hand it on so the other worker sees the exit too.
      OsEventSet(s_wake);
      break;
    }
  }
  if (holds) s_role.fetch_sub(1);
  return 0;
}

}  // namespace

// ---- Platform objects ----------------------------------------------------------------

W9xObject::~W9xObject() { EDASSERTMSG(m_refs.load() == 0, "W9xObject destroyed while referenced"); }

void W9xObject::Release() {
  uint32_t before = m_refs.load(std::memory_order_relaxed);
  do {
    if (before == 0) EdAssertFail("W9xObject released with no reference", "Handle", __LINE__);
  } while (!m_refs.compare_exchange_weak(before, before - 1, std::memory_order_acq_rel));
  if (before == 1) Destroy();
}

void W9xSequencer::Enter(OsCritSec* workersLock) {
  uint64_t ticket = m_next++;
  OsUnlock(workersLock);
  std::unique_lock<std::mutex> hold(m_mutex);
  m_turn.wait(hold, [&] { return m_serving == ticket; });
}

void W9xSequencer::Leave() {
  std::lock_guard<std::mutex> hold(m_mutex);
  ++m_serving;
  m_turn.notify_all();
}

// ---- Queue ------------------------------------------------------------------------------------

uint32_t W9xQueueWork(W9xObject* object, void* arg) {
  EDASSERT(object);
  uint32_t id;
  {
    OsLockScope hold(&s_lock);
    EDASSERTMSG(!s_stopping, "W9xQueueWork: platform shutting down");
    EDASSERTMSG(s_wake, "W9xQueueWork: platform not started");
    auto* item = new (MEMALLOC(sizeof(W9xWorkItem), 0)) W9xWorkItem();
    object->AddRef();
    item->object = object;
    item->arg = arg;
    item->waiters = nullptr;
    id = ++s_lastId;
    if (id == 0) id = ++s_lastId;
    item->id = id;
    s_pending.AddTail(item);
  }
  OsEventSet(s_wake);
  return id;
}

uint32_t W9xRequestWait(uint32_t requestId, uint32_t timeoutMs) {
  W9xWaiter waiter;
  {
    OsLockScope hold(&s_lock);
    W9xWorkItem* item = FindRequestLocked(requestId);
    if (!item) return 1;
    if (timeoutMs == 0) return 0;
    waiter.event = OsEventCreate(false, false);
    waiter.next = item->waiters;
    item->waiters = &waiter;
  }
  bool signalled = OsEventWait(waiter.event, timeoutMs);
  if (!signalled) {
    // The request may have finished after the time-out: then completion has
    // already unlinked us and set the event.
    OsLockScope hold(&s_lock);
    W9xWorkItem* item = FindRequestLocked(requestId);
    if (item) {
      for (W9xWaiter** link = &item->waiters; *link; link = &(*link)->next) {
        if (*link == &waiter) {
          *link = waiter.next;
          break;
        }
      }
    } else {
      signalled = true;
    }
  } else {
    // The completing worker sets the event under the workers' lock; once we
    // hold it, the event is no longer touched.
    OsLockScope hold(&s_lock);
  }
  OsEventDestroy(waiter.event);
  return signalled ? 1 : 0;
}

uint32_t W9xTestQueuedCount() {
  OsLockScope hold(&s_lock);
  uint32_t count = 0;
  for (W9xWorkItem* item = s_pending.First(); item; item = s_pending.Next(item)) ++count;
  for (W9xWorkItem* item = s_running.First(); item; item = s_running.Next(item)) ++count;
  return count;
}

// ---- Start-up, run, quit, shut-down ----------------------------------------------------------

void W9xStartup() {
  {
    OsLockScope hold(&s_lock);
    s_stopping = false;
  }
  {
    OsLockScope hold(&s_eventLock);
    if (s_exit) {
      OsEventReset(s_exit);
    } else {
      s_exit = OsEventCreate(true, false);
    }
    if (!s_wake) s_wake = OsEventCreate(false, false);
    // Created set when a quit came first; never reset, or a quit asked for
    // before this start-up would be lost and ExeRun would wait for ever.
    if (!s_quit) s_quit = OsEventCreate(true, s_quitAsked);
    EDASSERTMSG(s_exit && s_wake && s_quit, "W9xThread: event creation failed");
  }
  for (int i = 0; i < kWorkerCount; ++i) {
    if (!s_workers[i]) {
      s_workers[i] = ExeThreadCreate(W9xWorkerProc, reinterpret_cast<void*>(uintptr_t(i)),
                                     u"W9xWorker");
    }
  }
}

void W9xQuit() {
  OsLockScope hold(&s_eventLock);
  s_quitAsked = true;
  if (s_quit) OsEventSet(s_quit);
}

void W9xRun() {
  OsEvent* quit;
  {
    OsLockScope hold(&s_eventLock);
    if (s_wake) OsEventSet(s_wake);
    quit = s_quitAsked ? nullptr : s_quit;
  }
  // Never started, or already asked to quit: nothing to wait for.
  if (quit) OsEventWait(quit, OS_WAIT_INFINITE);
}

void W9xShutdown(uint32_t timeoutMs) {
  (void)timeoutMs;  // the workers are awaited without limit
  {
    OsLockScope hold(&s_eventLock);
    if (!s_exit) return;  // never started
  }
  // Let the queue drain; a long request is waited for, polling every 10 ms.
  for (;;) {
    {
      OsLockScope hold(&s_lock);
      if (s_pending.IsEmpty() && s_running.IsEmpty()) {
        s_stopping = true;
        break;
      }
    }
    OsSleepMs(10);
  }
  OsEventSet(s_exit);
  OsEventSet(s_wake);
  for (int i = kWorkerCount - 1; i >= 0; --i) {
    if (s_workers[i]) {
      ExeThreadWait(s_workers[i]);
      s_workers[i] = nullptr;
    }
  }
  OsLockScope hold(&s_eventLock);
  OsEventDestroy(s_exit);
  OsEventDestroy(s_wake);
  OsEventDestroy(s_quit);
  s_exit = s_wake = s_quit = nullptr;
}

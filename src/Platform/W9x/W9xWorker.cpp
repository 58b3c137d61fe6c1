// The two "W9xWorker" threads. Each loops over two duties: the service role
// (at most one worker at a time runs the platform services, which step the
// event contexts) and the work queue (requests on platform objects, executed
// in queue order by either worker). The main thread only waits for the quit.
#include "Platform/W9x/W9xInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/WaitApi.h"
#include "Platform/Exe/ExeServiceApi.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsWordLockApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// One thread waiting for a request; lives on the waiting thread's stack.
//
// The waiter watches its word rather than sleeping until a worker wakes it: a
// wake-up call costs the calling thread tens of microseconds on a virtual
// machine (an interrupt sent to another processor), and a worker that paid it
// for every waiter would leave the requests queued behind it waiting too. The
// waiter spins for the first 200 us, then naps, each nap an eighth of the time
// waited so far (from 25 us to 1 ms), so a release is seen within an eighth of
// the wait, or 1 ms. The spin is that long because a nap lasts longer than
// asked (the timer's slack, and on a virtual machine its exit: a 20 us nap
// took about 100 us on one), so shorter waits would end late by several times
// their length; a reader that streams waits for about that long per pass.
struct W9xWaiter {
  std::atomic<uint32_t> done{0};
  W9xWaiter* next = nullptr;
};

// Releases the waiters of a finished request. Each waiter may return as soon
// as it sees its word set, so its link is read first.
void ReleaseWaiters(W9xWaiter* waiter) {
  while (waiter) {
    W9xWaiter* next = waiter->next;
    waiter->done.store(1, std::memory_order_release);
    waiter = next;
  }
}

static_assert(OS_WAIT_INFINITE == WAIT_NO_LIMIT);

// True once released, false when the time ran out first.
bool WaiterWait(W9xWaiter* waiter, uint32_t timeoutMs) {
  constexpr WaitPace kPace = {200, 25, 1000, 8};
  return WaitUntil([waiter] { return waiter->done.load(std::memory_order_acquire) != 0; }, kPace,
                   timeoutMs);
}

}  // namespace

struct W9xWorkItem {
  ListLink link;  // in the pending or the running list
  W9xWorkItem* nextInObject;
  W9xObject* object;
  void* arg;
  uint32_t id;
  bool shares;  // taken from the object when the request starts
  W9xWaiter* waiters;
};

namespace {

constexpr int kWorkerCount = 2;

// The workers' lock guards both lists, the stopping flag, the id counter and
// the waiter lists. Held for a few instructions at a time by the queuing
// thread and both workers: a contender backs off and retries before it
// sleeps, so a burst of queued requests does not put a worker to sleep on the
// lock (each sleep costs the releasing thread a wake-up call).
uint32_t s_w9xWorkerLock = 0;  // an OsWordLock word
List<W9xWorkItem> s_pending(LIST_LINK_OFFSET(W9xWorkItem, link));
List<W9xWorkItem> s_w9xWorkerRunning(LIST_LINK_OFFSET(W9xWorkItem, link));
bool s_w9xWorkerStopping;
uint32_t s_lastId;
uint32_t s_finished;  // requests completed so far: the shut-down's sign of progress
W9xObject* s_firstReady;
W9xObject* s_lastReady;

// -1 while the role is free, 0 while a worker holds it.
std::atomic<int32_t> s_role{-1};
// Set when the services must run again (one was added); cleared by the
// holder before it runs them. A holder that gives the role up finds it set
// when the wake-up went to the other worker while the role was still held.
std::atomic<bool> s_servicesAgain{false};

// The events and the worker threads change only under the platform start-up
// lock (start-up) or at exit (shut-down); the event lock orders them against
// W9xQuit and W9xRun, which any thread may call at any time.
OsCritSec s_eventLock = OS_CRITSEC_STATIC_INIT;
// Counted up by each shut-down: the workers started before it end. A count
// rather than an event, so the check after every request costs no system
// call, and one rather than a flag, so a worker that a shut-down left behind
// in a stuck request still ends after a later start-up.
std::atomic<uint32_t> s_era{0};
OsEvent* s_w9xWorkerWake;  // auto reset: work was queued
OsEvent* s_quit;  // manual reset: ExeRun returns
// A quit is never undone: it survives until the quit event exists and every
// later start-up.
bool s_quitAsked;
HExeThread s_workers[kWorkerCount];
bool s_workerLeftBehind;  // a shut-down gave up waiting for a worker
std::atomic<int> s_workersAlive{0};  // worker threads that have not returned, left behind or not

W9xWorkItem* FindLocked(List<W9xWorkItem>& list, uint32_t id) {
  for (W9xWorkItem* item = list.First(); item; item = list.Next(item)) {
    if (item->id == id) return item;
  }
  return nullptr;
}

W9xWorkItem* FindRequestLocked(uint32_t id) {
  W9xWorkItem* item = FindLocked(s_pending, id);
  return item ? item : FindLocked(s_w9xWorkerRunning, id);
}

}  // namespace

// The objects' own request lists and the ready list; callers hold the workers' lock.
struct W9xQueue {
  static void MakeReady(W9xObject* object) {
    object->m_ready = true;
    object->m_nextReady = nullptr;
    (s_lastReady ? s_lastReady->m_nextReady : s_firstReady) = object;
    s_lastReady = object;
  }

  // Whether the object's first request may start now: the object runs
  // nothing, or it and everything running share.
  static bool CanStart(const W9xObject* object) {
    W9xWorkItem* head = object->m_first;
    if (!head) return false;
    if (object->m_running == 0) return true;
    return object->m_runningAlone == 0 && object->Shares(head->arg);
  }

  static void ReadyIfStartable(W9xObject* object) {
    if (!object->m_ready && CanStart(object)) MakeReady(object);
  }

  // True when the request made its object ready: a worker must wake for it.
  // Behind a request that runs, the worker running it goes on by itself.
  static bool Append(W9xWorkItem* item) {
    W9xObject* object = item->object;
    item->nextInObject = nullptr;
    (object->m_last ? object->m_last->nextInObject : object->m_first) = item;
    object->m_last = item;
    if (object->m_ready || !CanStart(object)) return false;
    MakeReady(object);
    return true;
  }

  static bool AnyReady() { return s_firstReady != nullptr; }

  static void Start(W9xWorkItem* item) {
    W9xObject* object = item->object;
    item->shares = object->Shares(item->arg);
    ++object->m_running;
    if (!item->shares) ++object->m_runningAlone;
    s_pending.Unlink(item);
    s_w9xWorkerRunning.AddTail(item);
  }

  // The first request of the first ready object, now running; null when none.
  // An object stays ready while its next request may run beside this one. A
  // ready object whose next request can no longer start (a waiter ran one
  // before it) is passed over.
  static W9xWorkItem* TakeNext() {
    while (W9xObject* object = s_firstReady) {
      s_firstReady = object->m_nextReady;
      if (!s_firstReady) s_lastReady = nullptr;
      object->m_ready = false;
      if (!CanStart(object)) continue;
      W9xWorkItem* item = object->m_first;
      object->m_first = item->nextInObject;
      if (!object->m_first) object->m_last = nullptr;
      Start(item);
      ReadyIfStartable(object);
      return item;
    }
    return nullptr;
  }

  // Takes a pending request out of its object's queue for the calling thread
  // to run, when it shares and everything before it in the queue, and
  // everything running on the object, shares too. False otherwise.
  static bool TakeForWaiter(W9xWorkItem* item) {
    W9xObject* object = item->object;
    if (object->m_runningAlone || !object->Shares(item->arg)) return false;
    W9xWorkItem* before = nullptr;
    for (W9xWorkItem* at = object->m_first; at != item; at = at->nextInObject) {
      if (!at || !object->Shares(at->arg)) return false;
      before = at;
    }
    (before ? before->nextInObject : object->m_first) = item->nextInObject;
    if (object->m_last == item) object->m_last = before;
    // A ready object keeps a request, whose reference keeps the object.
    if (!object->m_first && object->m_ready) Unready(object);
    Start(item);
    return true;
  }

  static void Unready(W9xObject* object) {
    W9xObject* before = nullptr;
    for (W9xObject* at = s_firstReady; at != object; at = at->m_nextReady) before = at;
    (before ? before->m_nextReady : s_firstReady) = object->m_nextReady;
    if (s_lastReady == object) s_lastReady = before;
    object->m_ready = false;
  }

  // One of the object's requests finished: the next may start. True when
  // that made the object ready.
  static bool Finished(W9xWorkItem* item) {
    W9xObject* object = item->object;
    --object->m_running;
    if (!item->shares) --object->m_runningAlone;
    if (object->m_ready || !CanStart(object)) return false;
    MakeReady(object);
    return true;
  }
};

namespace {

// After the object executed the request: its own completion outside the lock,
// then, under it, the request's reference is dropped (the last one destroys
// the object) before the waiters are released, so that a waiter never sees a
// finished request whose object still holds its file.
// True when the object's next request may now start. With `next`, the next
// ready request (null when none) is taken for the caller under the same hold
// of the lock, so a worker going through a stream of requests takes the lock
// once a request, not twice; the other worker is woken for any left ready.
bool CompleteRequest(W9xWorkItem* item, W9xWorkItem** next = nullptr) {
  W9xObject* object = item->object;
  object->Complete(item->arg);
  W9xWaiter* waiters;
  bool ready;
  bool more = false;
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    s_w9xWorkerRunning.Unlink(item);
    ++s_finished;
    ready = W9xQueue::Finished(item);
    object->Release();
    waiters = item->waiters;
    if (next) {
      *next = W9xQueue::TakeNext();
      more = *next && W9xQueue::AnyReady();
    }
  }
  ReleaseWaiters(waiters);
  item->~W9xWorkItem();
  MemFree(item);
  if (more) OsEventSet(s_w9xWorkerWake);
  return ready;
}

// Requests a worker runs one after another before it looks at the services
// and for an exit again (a stream of 64 KiB reads: about a quarter of a ms).
constexpr int kRequestsPerRun = 64;

// Runs the ready requests, up to kRequestsPerRun; true when there was one.
bool W9xWorkerRunRequests() {
  W9xWorkItem* item;
  bool more;
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    item = W9xQueue::TakeNext();
    more = item && W9xQueue::AnyReady();
  }
  if (!item) return false;
  // Requests that may run beside this one: the other worker takes them.
  if (more) OsEventSet(s_w9xWorkerWake);
  for (int run = 1; item; ++run) {
    item->object->Execute(item->arg, item->id);
    W9xWorkItem* next = nullptr;
    CompleteRequest(item, run < kRequestsPerRun ? &next : nullptr);
    item = next;
  }
  return true;
}

uint32_t W9xWorkerProc(ExeThreadRec* thread) {
  const uintptr_t data = reinterpret_cast<uintptr_t>(thread->data);
  const uint32_t worker = static_cast<uint32_t>(data & 1) + 1;
  const uint32_t era = static_cast<uint32_t>(data >> 1);
  s_workersAlive.fetch_add(1);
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
      s_servicesAgain.store(false);
      wait = ExeRunServices(ExeSmoothClockRead(&clock), worker);
      if (wait != 0) {
        s_role.fetch_sub(1);
        holds = false;
        if (s_servicesAgain.load()) wait = 0;
      } else {
        // Keeping the role: work that this worker left ready goes to the other.
        bool ready;
        {
          OsWordLockScope hold(&s_w9xWorkerLock);
          ready = W9xQueue::AnyReady();
        }
        if (ready) OsEventSet(s_w9xWorkerWake);
      }
    }
    // While the services ask to run again at once, the holder keeps the role
    // and leaves the queue to the other worker.
    if (!holds && W9xWorkerRunRequests()) wait = 0;
    if (wait != 0) OsEventWait(s_w9xWorkerWake, wait);
    if (s_era.load(std::memory_order_acquire) != era) {
      // The wake event wakes one waiter: hand it on so the other worker sees the exit too.
      OsEventSet(s_w9xWorkerWake);
      break;
    }
  }
  if (holds) s_role.fetch_sub(1);
  s_workersAlive.fetch_sub(1);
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

// ---- Queue ------------------------------------------------------------------------------------

uint32_t W9xQueueWork(W9xObject* object, void* arg) {
  EDASSERT(object);
  // Allocated before the lock, which the workers take between requests.
  auto* item = new (MEMALLOC(sizeof(W9xWorkItem), 0)) W9xWorkItem();
  item->object = object;
  item->arg = arg;
  item->waiters = nullptr;
  uint32_t id;
  bool wake;
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    if (s_w9xWorkerStopping || !s_w9xWorkerWake) {
      item->~W9xWorkItem();
      MemFree(item);
      EDASSERTMSG(!s_w9xWorkerStopping, "W9xQueueWork: platform shutting down");
      EDASSERTMSG(s_w9xWorkerWake, "W9xQueueWork: platform not started");
      return 0;
    }
    object->AddRef();
    id = ++s_lastId;
    if (id == 0) id = ++s_lastId;
    item->id = id;
    s_pending.AddTail(item);
    wake = W9xQueue::Append(item);
  }
  if (wake) OsEventSet(s_w9xWorkerWake);
  return id;
}

uint32_t W9xRequestWait(uint32_t requestId, uint32_t timeoutMs) {
  W9xWaiter waiter;
  W9xWorkItem* mine = nullptr;
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    W9xWorkItem* item = FindLocked(s_pending, requestId);
    if (item && W9xQueue::TakeForWaiter(item)) {
      mine = item;
    } else if (!item) {
      item = FindLocked(s_w9xWorkerRunning, requestId);
    }
    if (!mine) {
      if (!item) return 1;
      if (timeoutMs == 0) return 0;
      waiter.next = item->waiters;
      item->waiters = &waiter;
    }
  }
  if (mine) {
    mine->object->Execute(mine->arg, mine->id);
    // A request held back behind this one (a write after reads) may start
    // now, and the workers may all be asleep: a worker finds it by itself.
    if (CompleteRequest(mine)) OsEventSet(s_w9xWorkerWake);
    return 1;
  }
  if (WaiterWait(&waiter, timeoutMs)) return 1;
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    if (W9xWorkItem* item = FindRequestLocked(requestId)) {
      for (W9xWaiter** link = &item->waiters; *link; link = &(*link)->next) {
        if (*link == &waiter) {
          *link = waiter.next;
          break;
        }
      }
      return 0;
    }
  }
  // The request finished after the time-out: its worker has taken us off the
  // list and is about to release us; it must be done with our word before
  // this frame goes.
  WaiterWait(&waiter, OS_WAIT_INFINITE);
  return 1;
}

void W9xTestReset() {
  for (HExeThread worker : s_workers) EDASSERTMSG(!worker, "W9xTestReset: the workers run");
  // A worker that a shut-down left behind ends once its request returns.
  bool ended = WaitUntil([] { return s_workersAlive.load() == 0; }, WaitEvery(1), 10000);
  EDASSERTMSG(ended, "W9xTestReset: a worker left behind still runs");
  OsLockScope hold(&s_eventLock);
  if (s_w9xWorkerWake) {
    OsEventDestroy(s_w9xWorkerWake);
    OsEventDestroy(s_quit);
    s_w9xWorkerWake = s_quit = nullptr;
  }
  s_workerLeftBehind = false;
  s_quitAsked = false;
}

uint32_t W9xTestQueuedCount() {
  OsWordLockScope hold(&s_w9xWorkerLock);
  uint32_t count = 0;
  for (W9xWorkItem* item = s_pending.First(); item; item = s_pending.Next(item)) ++count;
  for (W9xWorkItem* item = s_w9xWorkerRunning.First(); item; item = s_w9xWorkerRunning.Next(item)) ++count;
  return count;
}

// ---- Start-up, run, quit, shut-down ----------------------------------------------------------

void W9xStartup() {
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    s_w9xWorkerStopping = false;
  }
  {
    OsLockScope hold(&s_eventLock);
    if (!s_w9xWorkerWake) s_w9xWorkerWake = OsEventCreate(false, false);
    // Created set when a quit came first; never reset, or a quit asked for
    // before this start-up would be lost and ExeRun would wait for ever.
    if (!s_quit) s_quit = OsEventCreate(true, s_quitAsked);
    EDASSERTMSG(s_w9xWorkerWake && s_quit, "W9xThread: event creation failed");
    // A start-up while the workers run may bring them work they cannot see
    // (a service added, or a context scheduled, after both went to wait
    // without limit): one of them looks. Workers started now look by
    // themselves.
    if (s_workers[0] || s_workers[1]) {
      s_servicesAgain.store(true);
      OsEventSet(s_w9xWorkerWake);
    }
  }
  for (int i = 0; i < kWorkerCount; ++i) {
    if (!s_workers[i]) {
      const uintptr_t data = uintptr_t(i) | uintptr_t(s_era.load()) << 1;
      s_workers[i] = ExeThreadCreate(W9xWorkerProc, reinterpret_cast<void*>(data),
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
    if (s_w9xWorkerWake) OsEventSet(s_w9xWorkerWake);
    quit = s_quitAsked ? nullptr : s_quit;
  }
  // Never started, or already asked to quit: nothing to wait for.
  if (quit) OsEventWait(quit, OS_WAIT_INFINITE);
}

void W9xShutdown(uint32_t timeoutMs) {
  {
    OsLockScope hold(&s_eventLock);
    if (!s_w9xWorkerWake) return;  // never started
  }
  // Let the queue drain, polling every 10 ms, for as long as requests keep
  // finishing: queued writes are not dropped for being slow. A queue that
  // finishes nothing in a whole time-out is stuck (a request hangs in a
  // system call) and is left behind.
  auto drained = [] {
    OsWordLockScope hold(&s_w9xWorkerLock);
    return s_pending.IsEmpty() && s_w9xWorkerRunning.IsEmpty();
  };
  for (;;) {
    uint32_t finished;
    {
      OsWordLockScope hold(&s_w9xWorkerLock);
      finished = s_finished;
    }
    if (WaitUntil(drained, WaitEvery(10), timeoutMs)) break;
    OsWordLockScope hold(&s_w9xWorkerLock);
    if (s_finished == finished) {
      PLATFORM_LOG(1, "W9xShutdown: work requests stuck for %u ms; not waited for", timeoutMs);
      break;
    }
  }
  {
    OsWordLockScope hold(&s_w9xWorkerLock);
    s_w9xWorkerStopping = true;
  }
  s_era.fetch_add(1, std::memory_order_release);
  OsEventSet(s_w9xWorkerWake);
  for (int i = kWorkerCount - 1; i >= 0; --i) {
    if (!s_workers[i]) continue;
    if (!ExeThreadWaitTimeout(s_workers[i], timeoutMs)) {
      ExeThreadClose(s_workers[i]);  // runs on in its request until the process ends
      s_workerLeftBehind = true;
    }
    s_workers[i] = nullptr;
  }
  // A worker left behind still uses the events, after this shut-down and
  // any later one: they stay.
  if (s_workerLeftBehind) return;
  OsLockScope hold(&s_eventLock);
  OsEventDestroy(s_w9xWorkerWake);
  OsEventDestroy(s_quit);
  s_w9xWorkerWake = s_quit = nullptr;
}

// Event contexts, their steps and the scheduler that runs them as the
// platform's service.
#include "Platform/Evt/EvtInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

const int32_t EvtTypeSize[EVT_TYPE_COUNT] = {
    4, 4, 4, 12, -1, 4, 0,  16, 0,  0,  4,  4, 28, 8,  8,  -1, 0,  -1, 12, 12, -1,
    0, 12, -1, 4, 12, 12, 0, 24, 24, 0,  24, 24, 24, 8, -1, 0,  8,  0,  8,  4,  8};

// ---- Platform seams ---------------------------------------------------------------

static uint64_t SystemNowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

static void SystemSleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    OsSleepMs(ms);
  }
}

static const EvtPlatform kSystemPlatform = {ExeAddService, ExeRemoveService, ExeQuit,
                                            SystemNowUs,   SystemSleepMs,    ExeWakeServices};
static EvtPlatform s_platform = kSystemPlatform;

void EvtTestSetPlatform(const EvtPlatform* platform) {
  s_platform = platform ? *platform : kSystemPlatform;
}

// ---- Scheduler state --------------------------------------------------------------

static bool ContextBefore(const EvtContext& a, const EvtContext& b) {
  int32_t d = static_cast<int32_t>(a.due - b.due);
  if (d != 0) return d < 0;
  return static_cast<int32_t>(a.sequence - b.sequence) < 0;
}

namespace {
struct Scheduler {
  OsCritSec lock = OS_CRITSEC_STATIC_INIT;
  PriQ<EvtContext, ContextBefore> queue{PRIQ_LINK_OFFSET(EvtContext, schedNode)};
  std::atomic<uint32_t> sequence{0};
  uint32_t contexts = 0;           // guarded by lock
  std::atomic<bool> quitting{false};
  std::atomic<uint32_t> rate{0};
  std::atomic<uint64_t> periodUs{0};
  // How much later than asked a 1 ms sleep of the frame wait woke, at worst
  // lately (decaying): a sleep is taken only while it leaves that much before
  // the frame. Touched by the worker that steps the interactive context.
  std::atomic<uint32_t> oversleepUs{0};
  void (*exitHook)() = nullptr;
};
Scheduler s_sched;

EvtRecordHooks s_record;
std::atomic<EvtInputPumpFn> s_pump{nullptr};
}  // namespace

static uint32_t NextSequence() { return s_sched.sequence.fetch_add(1) + 1; }

void EvtSetRecordHooks(const EvtRecordHooks* hooks) { s_record = hooks ? *hooks : EvtRecordHooks{}; }
void EvtSetInputPump(EvtInputPumpFn pump) { s_pump.store(pump); }

void EvtTestResetScheduler() {
  OsLockScope hold(&s_sched.lock);
  EDASSERTMSG(s_sched.contexts == 0, "EvtTestResetScheduler: contexts exist");
  s_sched.queue.Clear();
  s_sched.quitting = false;
  s_sched.rate = 0;
  s_sched.periodUs = 0;
  s_sched.oversleepUs = 0;
  s_sched.exitHook = nullptr;
}

void EvtTestRecordStepEnd(EvtContext* c) {
  if (c->sink && s_record.stepEnd) s_record.stepEnd(c, c->sink);
}

uint32_t EvtTestContextCount() {
  OsLockScope hold(&s_sched.lock);
  return s_sched.contexts;
}

// ---- Slot constructor and destructor ----------------------------------------------

static void* EvtContextCreate() {
  {
    OsLockScope hold(&s_sched.lock);
    if (s_sched.contexts++ == 0) {
      s_sched.queue.Clear();
      if (s_platform.addService) s_platform.addService(EvtRunContexts);
    }
  }
  auto* c = new (MEMALLOC(sizeof(EvtContext), MEM_FLAG_ZERO)) EvtContext();
  OsInitLock(&c->signalLock);
  return c;
}

static void EvtContextDestroy(void* value) {
  auto* c = static_cast<EvtContext*>(value);
  if (c->flags & EVT_CTX_INTERACTIVE) {
    void (*hook)();
    {
      OsLockScope hold(&s_sched.lock);
      hook = s_sched.exitHook;
      s_sched.exitHook = nullptr;
    }
    if (hook) hook();
    // The game is over: every other context gets its shutdown next.
    OsLockScope hold(&s_sched.lock);
    if (!s_sched.quitting.exchange(true)) EvtWakeAll(c->lastStepMs);
  }
  {
    OsLockScope hold(&s_sched.lock);
    if (s_sched.queue.Contains(c)) s_sched.queue.Remove(c);
  }
  if (c->source) c->source->ops->destroy(c->source);
  if (c->sink) c->sink->ops->destroy(c->sink);
  if (c->recorder && s_record.release) s_record.release(c);
  OsDeleteLock(&c->signalLock);
  c->~EvtContext();
  MemFree(c);

  void (*quit)() = nullptr;
  {
    OsLockScope hold(&s_sched.lock);
    EDASSERTMSG(s_sched.contexts != 0, "EvtContextDestroy: no context counted");
    if (--s_sched.contexts == 0) {
      if (s_platform.removeService) s_platform.removeService(EvtRunContexts);
      s_sched.queue.Clear();
      quit = s_platform.quit;
    }
  }
  if (quit) quit();
}

static const bool s_registered = [] {
  PropRegisterCtor(PROP_SLOT_EVENT_CONTEXT, EvtContextCreate);
  PropRegisterDtor(PROP_SLOT_EVENT_CONTEXT, EvtContextDestroy);
  return true;
}();

// ---- Creation and the current context ----------------------------------------------

EvtContext* EvtGetContext() {
  auto* c = static_cast<EvtContext*>(PropGet(PROP_SLOT_EVENT_CONTEXT));
  EDASSERTMSG(c, "EvtGetContext: the thread runs no event context");
  return c;
}

EvtContext* EvtContextNew(uint32_t flags, const EvtStartRecord* start) {
  EDASSERTMSG(start, "EvtContextNew: null start record");
  PropSet* block = PropCreate(flags & EVT_CTX_INTERACTIVE);
  EDASSERTMSG(block, "EvtContextNew: no property block");
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  auto* c = static_cast<EvtContext*>(block->slots[PROP_SLOT_EVENT_CONTEXT]);
  EDASSERTMSG(c, "EvtContextNew: the block has no event context");
  uint32_t now = TimeGetRealMs();
  c->frame.timeSliceMs = EVT_TIME_SLICE_MS;
  c->flags = flags;
  c->kind = flags & (EVT_CTX_INTERACTIVE | EVT_CTX_PLAYBACK);
  c->block = block;
  c->lastStepMs = c->startMs = c->due = now;
  c->contextMs = c->startContextMs = now;
  c->mapId = start->mapId;
  if (!(flags & EVT_CTX_PLAYBACK)) EvtQueueSetMarkPosts(&c->posted, true);
  c->sequence = NextSequence();
  if (start->recordFile) {
    uint32_t i = 0;
    for (; i + 1 < EVT_FILE_NAME_CHARS && start->recordFile[i]; ++i) c->recordFile[i] = start->recordFile[i];
    c->recordFile[i] = 0;
  }
  if (start->playback) {
    c->source = start->playback;
    c->source->ops->open(c->source, c);
  }
  c->sink = start->sink;
  if (start->startProc) EvtHandlerAdd(&c->handlers, EVT_START, start->startProc, 0);
  if (!(flags & EVT_CTX_PLAYBACK)) {
    EDASSERTMSG(start->dataSize <= EVT_RECORD_MAX_DATA - sizeof(EvtStartHeader),
                "EvtContextNew: start data longer than 65,519 bytes");
    EDASSERTMSG(!start->dataSize || start->data, "EvtContextNew: size without data");
    uint64_t fileTime = ExeTimeGetFileTime();
    EvtStartHeader header = {static_cast<uint32_t>(fileTime), static_cast<uint32_t>(fileTime >> 32),
                             now, start->dataSize};
    EvtQueuePostTwo(&c->posted, EVT_START, sizeof header, &header, start->dataSize, start->data);
  }
  ExeSetContext(previous);
  return c;
}

int EvtSchedule(EvtContext* c) {
  {
    OsLockScope hold(&s_sched.lock);
    if (s_sched.quitting) return 0;
    s_sched.queue.Add(c);
  }
  // The services may have run since the context was made, found nothing
  // queued and left both workers waiting without a time limit.
  if (s_platform.wakeServices) s_platform.wakeServices();
  return 1;
}

// A context the scheduler refused ends at once, without a step.
static void DiscardContext(EvtContext* c) { PropDestroy(c->block); }

void EvtRun(EvtHandlerFn startProc, uint32_t size, const void* data, const wchar* recordFile) {
  PropSet* current = ExeGetContext();
  EDASSERTMSG(!current || current == PROP_NO_CONTEXT, "EvtRun: the thread runs a context");
  EDASSERTMSG(startProc, "EvtRun: null start procedure");
  EvtStartRecord start = {0, startProc, size, data, nullptr, nullptr, recordFile};
  EvtContext* c = EvtContextNew(EVT_CTX_INTERACTIVE, &start);
  if (!EvtSchedule(c)) DiscardContext(c);
}

void EvtPlaybackStart(EvtHandlerFn startProc, EvtPlaybackSource* source) {
  EDASSERTMSG(source, "EvtPlaybackStart: null source");
  EvtStartRecord start = {0, startProc, 0, nullptr, source, nullptr, nullptr};
  EvtContext* c = EvtContextNew(
      EVT_CTX_INTERACTIVE | EVT_CTX_PLAYBACK | EVT_CTX_CLOSE_WHEN_DRAINED, &start);
  if (!EvtSchedule(c)) DiscardContext(c);
}

void EvtRegister(uint32_t type, EvtHandlerFn proc, int32_t priority) {
  EDASSERTMSG(type < EVT_REGISTER_LIMIT, "EvtRegister: type");
  EDASSERTMSG(proc, "EvtRegister: null procedure");
  EvtHandlerAdd(&EvtGetContext()->handlers, type, proc, priority);
}

void EvtUnregister(uint32_t type, EvtHandlerFn proc) {
  EDASSERTMSG(type < EVT_REGISTER_LIMIT, "EvtUnregister: type");
  EvtHandlerRemove(&EvtGetContext()->handlers, type, proc);
}

void EvtSetTimer(EvtHandlerFn proc, uintptr_t userData, float delaySeconds) {
  EDASSERTMSG(proc, "EvtSetTimer: null procedure");
  EvtContext* c = EvtGetContext();
  EvtTimer* timer = EvtTimerAdd(&c->timers, c->contextMs, delaySeconds, proc, userData);
  if (!(c->flags & (EVT_CTX_INTERACTIVE | EVT_CTX_PLAYBACK))) {
    EvtContextWakeAt(c, c->lastStepMs + (timer->due - c->contextMs));
  }
}

void EvtKillTimer(EvtHandlerFn proc, uintptr_t userData) {
  EvtTimerKillMatch(&EvtGetContext()->timers, proc, userData);
}

void EvtContextClose() {
  EvtContext* c = EvtGetContext();
  EvtQueuePost(&c->posted, EVT_SHUTDOWN, 0, nullptr);
  EvtContextWakeNow(c);
}

int EvtIsPlayback() { return (EvtGetContext()->flags & EVT_CTX_PLAYBACK) != 0; }
void EvtSetMapId(uint32_t mapId) { EvtGetContext()->mapId = mapId; }
uint32_t EvtGetMapId() { return EvtGetContext()->mapId; }
void EvtSetReplayNoWait() { EvtGetContext()->flags |= EVT_CTX_REPLAY_NO_WAIT; }

void EvtSetExitHook(void (*hook)()) {
  OsLockScope hold(&s_sched.lock);
  s_sched.exitHook = hook;
}

void EvtCaptureMouse(uint32_t button) {
  EvtContext* c = EvtGetContext();
  if (c->flags & EVT_CTX_PLAYBACK) return;
  EvtMouseCapture(button, &c->posted);
}

// ---- Posting -------------------------------------------------------------------------

int EvtPostEx(EvtContext* c, uint32_t source, uint32_t code, uint32_t count,
              const void* const* pieces, const uint32_t* sizes) {
  EDASSERTMSG(c, "EvtPostEx: null context");
  // A playback context gets the live world's notices from the recording.
  if ((c->kind & EVT_CTX_PLAYBACK) && source == 0) return 1;
  if (!EvtQueuePostGather(&c->posted, source, code, count, sizes, pieces)) return 0;
  if (!(c->kind & EVT_CTX_INTERACTIVE)) EvtContextWakeNow(c);
  return 1;
}

int EvtPost(EvtContext* c, uint32_t source, uint32_t code, const void* data, uint32_t size) {
  return EvtPostEx(c, source, code, 1, &data, &size);
}

int EvtPostPlayback(EvtContext* c, const void* data, uint32_t size) {
  EDASSERTMSG(c && (data || !size), "EvtPostPlayback: null argument");
  EDASSERTMSG(s_record.parse, "EvtPostPlayback: no recording layer");
  uint32_t consumed = size;
  int ok = s_record.parse(&c->playback, data, &consumed);
  EvtContextWakeNow(c);
  return ok;
}

static bool SignalIsSet(EvtContext* c, uint32_t bit) {
  OsLockScope hold(&c->signalLock);
  uint32_t word = bit >> 5;
  return word < c->signalBits.Count() && ((c->signalBits[word] >> (bit & 31)) & 1);
}

void EvtSignal(EvtContext* c, uint32_t bit) {
  EDASSERTMSG(c, "EvtSignal: null context");
  if (!(c->kind & EVT_CTX_PLAYBACK)) {
    EvtQueuePost(&c->posted, EVT_SIGNAL, sizeof bit, &bit);
    if (!(c->kind & EVT_CTX_INTERACTIVE)) EvtContextWakeNow(c);
    return;
  }
  bool wake;
  {
    OsLockScope hold(&c->signalLock);
    uint32_t word = bit >> 5;
    if (word >= c->signalBits.Count()) c->signalBits.GrowToCount(word + 1);
    c->signalBits[word] |= 1u << (bit & 31);
    wake = __atomic_load_n(&c->waitBit, __ATOMIC_RELAXED) == bit;
  }
  if (wake) EvtContextWakeNow(c);
}

// ---- Waking -------------------------------------------------------------------------

void EvtContextWakeAt(EvtContext* c, uint32_t time) {
  OsLockScope hold(&s_sched.lock);
  if (!s_sched.queue.Contains(c)) return;  // being stepped: its next due time follows
  if (static_cast<int32_t>(time - c->due) <= 0) {
    c->due = time;
    s_sched.queue.Update(c);
  }
}

void EvtContextWakeNow(EvtContext* c) { EvtContextWakeAt(c, TimeGetRealMs()); }

void EvtWakeAll(uint32_t time) {
  OsLockScope hold(&s_sched.lock);
  uint32_t n = s_sched.queue.Count();
  for (uint32_t i = 0; i < n; ++i) s_sched.queue.At(i)->due = time;
  // All due times are equal now: rebuild the order by sequence.
  EvtContext* stack[64];
  Array<EvtContext*> many;
  EvtContext** all = n <= CountOf(stack) ? stack : (many.GrowToCount(n), many.Data());
  for (uint32_t i = 0; i < n; ++i) all[i] = s_sched.queue.At(i);
  s_sched.queue.Clear();
  for (uint32_t i = 0; i < n; ++i) s_sched.queue.Add(all[i]);
}

void EvtQuit() {
  PropSet* block = ExeGetContext();
  if (block && block != PROP_NO_CONTEXT) {
    auto* c = static_cast<EvtContext*>(block->slots[PROP_SLOT_EVENT_CONTEXT]);
    if (c && (c->flags & EVT_CTX_PLAYBACK)) return;
  }
  void (*quit)() = nullptr;
  {
    OsLockScope hold(&s_sched.lock);
    s_sched.quitting = true;
    if (s_sched.contexts) {
      EvtWakeAll(TimeGetRealMs());
    } else {
      quit = s_platform.quit;
    }
  }
  if (quit) quit();
}

void EvtSetFrameRate(uint32_t fps) {
  s_sched.rate.store(fps);
  s_sched.periodUs.store(fps ? 1000000u / fps : 0);
}

uint32_t EvtGetFrameRate() { return s_sched.rate.load(); }

// ---- Dispatch ------------------------------------------------------------------------

static uint32_t ReadWord(const void* data, uint32_t size, uint32_t index) {
  uint32_t value = 0;
  if (data && size >= (index + 1) * 4) std::memcpy(&value, static_cast<const uint8_t*>(data) + index * 4, 4);
  return value;
}

void EvtDispatchEvent(EvtContext* c, uint32_t type, uint32_t size, const void* data,
                      bool fromPlayback, bool mark) {
  EvtTrackInput(type, size, data);
  uint32_t dispatchFlags = (fromPlayback ? EVT_DISPATCH_PLAYBACK : 0) | (mark ? EVT_DISPATCH_MARKED : 0);
  void* extra = nullptr;
  switch (type) {
    case EVT_TICK:
      if (c->flags & EVT_CTX_STARTED) c->contextMs = TimeAdvanceFake(ReadWord(data, size, 0));
      break;
    case EVT_DRAW:
      EvtTimerRunDue(&c->timers, c->contextMs);
      c->frame = {0, 0, EVT_TIME_SLICE_MS};
      extra = &c->frame;
      break;
    case EVT_START:
      // Only the first start sets the clocks; a recording may hold another.
      if (!(c->flags & EVT_CTX_STARTED) && size >= sizeof(EvtStartHeader)) {
        EvtStartHeader header;
        std::memcpy(&header, data, sizeof header);
        uint64_t fileTime = (static_cast<uint64_t>(header.fileTimeHigh) << 32) | header.fileTimeLow;
        TimeSetFake(header.startMs, fileTime ? fileTime : 1);
        c->contextMs = c->startContextMs = header.startMs;
      }
      c->flags |= EVT_CTX_STARTED;
      break;
    case EVT_SHUTDOWN:
      c->flags |= EVT_CTX_CLOSING;
      break;
    case EVT_PLAYBACK_BEGIN:
      c->flags |= EVT_CTX_PLAYBACK_BEGUN;
      break;
    case EVT_FRAME_CHECK: {
      uint32_t a = ReadWord(data, size, 0), b = ReadWord(data, size, 1);
      if (a != c->frame.checkA || b != c->frame.checkB) {
        uint32_t mismatch[4] = {a, b, c->frame.checkA, c->frame.checkB};
        EvtHandlerDispatch(&c->handlers, dispatchFlags, EVT_CHECK_MISMATCH, sizeof mismatch, mismatch,
                           nullptr);
      }
      break;
    }
    default:
      break;
  }
  if ((c->recordFile[0] || c->sink) && s_record.record) {
    if (!s_record.record(c, type, size, data, mark)) c->recordFile[0] = 0;
  }
  if (type < EVT_HANDLER_LISTS) {
    c->flags = (c->flags & ~(EVT_CTX_FROM_PLAYBACK | EVT_CTX_MARKED)) |
               (fromPlayback ? EVT_CTX_FROM_PLAYBACK : 0) | (mark ? EVT_CTX_MARKED : 0);
    EvtHandlerDispatch(&c->handlers, dispatchFlags, type, size, data, extra);
  }
}

// Records posted while the reader works are read in the same pass.
static void DispatchPosted(EvtContext* c) {
  do {
    EvtQueueReader reader;
    EvtQueueReadBegin(&reader, &c->posted);
    uint32_t type, length;
    bool marked;
    while (const void* data = EvtQueueReadNext(&reader, &type, &length, &marked)) {
      EvtDispatchEvent(c, type, length, data, false, marked);
    }
    EvtQueueReadEnd(&reader);
  } while (!EvtQueueIsEmpty(&c->posted));
}

// Recorded events in order, up to a draw or to one that must wait.
static void DispatchPlayback(EvtContext* c) {
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &c->playback);
  uint32_t type, length;
  bool marked;
  while (const void* data = EvtQueueReadNext(&reader, &type, &length, &marked)) {
    if (type == EVT_TICK && !(c->flags & EVT_CTX_REPLAY_NO_WAIT)) {
      uint32_t recorded = c->contextMs - c->startContextMs + ReadWord(data, length, 0);
      uint32_t real = c->lastStepMs - c->startMs;
      if (static_cast<int32_t>(recorded - real) > 0) {
        c->frame.timeSliceMs = recorded - real;
        c->flags |= EVT_CTX_WAIT_RECORDED;
        EvtQueueUnread(&reader, type, length, marked);
        break;
      }
      c->flags &= ~EVT_CTX_WAIT_RECORDED;
    } else if (type == EVT_SHUTDOWN || type == 24 || type == EVT_PLAYBACK_BEGIN) {
      continue;  // the context makes its own
    } else if (type == EVT_DRAW) {
      DispatchPosted(c);
      if (c->flags & EVT_CTX_CLOSING) {
        EvtQueueUnread(&reader, type, length, marked);
      } else {
        EvtDispatchEvent(c, type, length, data, true, marked);
      }
      break;
    } else if (type == EVT_SIGNAL) {
      uint32_t bit = ReadWord(data, length, 0);
      __atomic_store_n(&c->waitBit, bit, __ATOMIC_RELAXED);
      if (!SignalIsSet(c, bit)) {
        EvtQueueUnread(&reader, type, length, marked);
        break;
      }
      __atomic_store_n(&c->waitBit, 0u, __ATOMIC_RELAXED);
    }
    EvtDispatchEvent(c, type, length, data, true, marked);
  }
  EvtQueueReadEnd(&reader);
}

// ---- Steps ------------------------------------------------------------------------

uint32_t EvtContextNextDue(EvtContext* c) {
  uint32_t clock = c->lastStepMs;
  if (c->flags & EVT_CTX_INTERACTIVE) {
    uint64_t period = s_sched.periodUs.load();
    if (period) {
      uint64_t since = s_platform.nowUs() - c->frameStartUs;
      if (since < period) return clock + static_cast<uint32_t>((period - since) / 1000);
    }
    return clock;
  }
  if (s_sched.quitting) return clock;
  if (c->flags & EVT_CTX_WAIT_RECORDED) return clock + c->frame.timeSliceMs;
  uint32_t waitBit = __atomic_load_n(&c->waitBit, __ATOMIC_RELAXED);
  if (waitBit && !SignalIsSet(c, waitBit)) return clock + EVT_TIME_SLICE_MS;
  if (!EvtQueueIsEmpty(&c->playback)) return clock;
  if (c->source) return clock + EVT_TIME_SLICE_MS;
  if (!EvtQueueIsEmpty(&c->posted)) return clock;
  uint32_t due;
  if (EvtTimerNextDue(&c->timers, &due)) {
    int32_t wait = static_cast<int32_t>(due - c->contextMs);
    if (wait < static_cast<int32_t>(c->frame.timeSliceMs)) return clock + (wait > 0 ? wait : 0);
  }
  return clock + c->frame.timeSliceMs;
}

int EvtContextStep(EvtContext* c, uint32_t now) {
  int32_t sinceLast = static_cast<int32_t>(now - c->lastStepMs);
  uint32_t elapsed = sinceLast <= 0 ? 0 : static_cast<uint32_t>(sinceLast);
  if (elapsed > EVT_TIME_SLICE_MS) elapsed = EVT_TIME_SLICE_MS;
  c->lastStepMs = now;
  ExeSetContext(c->block);

  if (c->flags & EVT_CTX_INTERACTIVE) {
    if (EvtInputPumpFn pump = s_pump.load()) pump(&c->posted);
  }
  bool m = !(c->flags & EVT_CTX_PLAYBACK);
  if (s_sched.quitting) {
    EvtDispatchEvent(c, EVT_SHUTDOWN, 0, nullptr, false, m);
  } else if (c->source || !EvtQueueIsEmpty(&c->playback)) {
    DispatchPlayback(c);
    if (c->source && !c->source->ops->feed(c->source, EvtQueuePendingBytes(&c->playback))) {
      c->source->ops->destroy(c->source);
      c->source = nullptr;
    }
  } else if ((c->flags & EVT_CTX_PLAYBACK) && (c->flags & EVT_CTX_CLOSE_WHEN_DRAINED)) {
    EvtDispatchEvent(c, EVT_SHUTDOWN, 0, nullptr, false, false);
  } else {
    if (c->flags & EVT_CTX_PLAYBACK) {
      if (!(c->flags & EVT_CTX_STARTED)) {
        uint64_t fileTime = ExeTimeGetFileTime();
        EvtStartHeader header = {static_cast<uint32_t>(fileTime),
                                 static_cast<uint32_t>(fileTime >> 32), c->lastStepMs, 0};
        EvtDispatchEvent(c, EVT_START, sizeof header, &header, false, false);
      }
      if (!(c->flags & EVT_CTX_PLAYBACK_BEGUN)) {
        EvtDispatchEvent(c, EVT_PLAYBACK_BEGIN, 0, nullptr, false, false);
      }
    }
    if (c->flags & EVT_CTX_STARTED) {
      EvtDispatchEvent(c, EVT_TICK, sizeof elapsed, &elapsed, false, m);
      DispatchPosted(c);
      if (!(c->flags & EVT_CTX_CLOSING)) {
        EvtDispatchEvent(c, EVT_DRAW, sizeof elapsed, &elapsed, false, m);
        uint32_t check[2] = {c->frame.checkA, c->frame.checkB};
        EvtDispatchEvent(c, EVT_FRAME_CHECK, sizeof check, check, false, m);
      }
    } else {
      DispatchPosted(c);  // the first of them is the start event
    }
  }
  if (c->sink && s_record.stepEnd) s_record.stepEnd(c, c->sink);
  if (c->flags & EVT_CTX_CLOSING) {
    if ((c->flags & EVT_CTX_INTERACTIVE) && c->recordFile[0] && s_record.end) {
      s_record.end(c, c->recordFile);
    }
    PropDestroy(c->block);  // runs EvtContextDestroy among the slot destructors
    return 0;
  }
  return 1;
}

// ---- The scheduler service ----------------------------------------------------------

// Whether a living interactive context is pinned to the worker. At the end of
// a pass every living context is back in the queue: only the role holder
// steps them. Caller holds the scheduler lock.
static bool HoldsInteractiveLocked(uint32_t worker) {
  for (uint32_t i = 0, n = s_sched.queue.Count(); i < n; ++i) {
    const EvtContext* c = s_sched.queue.At(i);
    if ((c->flags & EVT_CTX_INTERACTIVE) && c->pinnedWorker == worker) return true;
  }
  return false;
}

// The last microseconds before a paced frame are spun, not slept or yielded.
constexpr uint64_t kEvtSpinUs = 250;

// One step of the wait for a paced frame `waitUs` away. A 1 ms sleep wakes
// late on a busy machine (a median of 1.2 ms and one in ten past 2.2 ms at a
// load of 9), so a fixed "sleep while 2 ms remain" starts frames late: the
// wait sleeps only while the sleep, its recent worst lateness and the spin
// fit before the frame, and yields after that.
static void EvtFrameWaitStep(uint64_t waitUs) {
  // At first a sleep is trusted to wake within 1 ms of asked; the worst
  // lateness counted is 4 ms, so a wild wake-up costs a few frames of yields.
  constexpr uint32_t kTrustUs = 1000, kWorstUs = 4000;
  const uint32_t late = std::max(s_sched.oversleepUs.load(std::memory_order_relaxed), kTrustUs);
  if (waitUs < 1000 + late + kEvtSpinUs) {
    s_platform.sleepMs(0);
    return;
  }
  const uint64_t before = s_platform.nowUs();
  s_platform.sleepMs(1);
  const uint64_t slept = s_platform.nowUs() - before;
  const uint32_t over = static_cast<uint32_t>(std::min<uint64_t>(slept > 1000 ? slept - 1000 : 0, kWorstUs));
  // The worst lateness decays by an eighth a sleep, and a later one sets it again.
  const uint32_t held = s_sched.oversleepUs.load(std::memory_order_relaxed);
  s_sched.oversleepUs.store(std::max(over, held - held / 8), std::memory_order_relaxed);
}

uint32_t EvtRunContexts(uint32_t now, uint32_t worker) {
  EDASSERTMSG(worker != 0, "EvtRunContexts: worker 0");
  uint32_t pass = NextSequence();
  uint32_t result = 0xFFFFFFFFu;
  bool haveNext = false;
  uint32_t next = 0;
  bool interactive = false;
  // Paced: the interactive frame's start and period, for the wait's step
  // (the time left is read when the wait begins: other contexts may step first).
  bool pacedWait = false;
  uint64_t pacedFrom = 0, pacedPeriod = 0;
  OsLock(&s_sched.lock);
  while (EvtContext* c = s_sched.queue.Top()) {
    bool isInteractive = c->flags & EVT_CTX_INTERACTIVE;
    uint64_t period = s_sched.periodUs.load();
    uint32_t t;
    if (isInteractive) {
      if (c->pinnedWorker && c->pinnedWorker != worker) {
        result = 1;  // the pinned worker must take the service role
        break;
      }
      c->pinnedWorker = worker;
      interactive = true;
      result = 0;
      t = now;
    } else {
      t = TimeGetRealMs();
    }
    bool due = static_cast<int32_t>(pass - c->sequence) > 0 && static_cast<int32_t>(t - c->due) >= 0;
    if (!due) {
      result = static_cast<int32_t>(c->due - t) > 0 ? c->due - t : 0;
      if (isInteractive && !period) result = 0;
      if (isInteractive && period) {
        pacedWait = true;
        pacedFrom = c->frameStartUs;
        pacedPeriod = period;
      }
      if (!interactive) {
        // Bounded like a pass that stepped: a missed wake-up costs 16 ms at most.
        haveNext = true;
        next = c->due;
      }
      break;
    }
    // The frame never starts before its period has passed: sleep and yield
    // while more than kEvtSpinUs remain (EvtFrameWaitStep), then spin. The
    // context leaves the queue first, so the spin runs without the lock that
    // posting threads take.
    bool paced = isInteractive && period;
    if (paced) {
      uint64_t since = s_platform.nowUs() - c->frameStartUs;
      if (since < period && period - since > kEvtSpinUs) {
        result = 1;
        pacedWait = true;
        pacedFrom = c->frameStartUs;
        pacedPeriod = period;
        break;
      }
    }
    s_sched.queue.RemoveTop();
    OsUnlock(&s_sched.lock);
    if (paced) {
      uint64_t stamp = s_platform.nowUs();
      while (stamp - c->frameStartUs < period) stamp = s_platform.nowUs();
      c->frameStartUs = stamp;
    }
    int alive = EvtContextStep(c, t);
    OsLock(&s_sched.lock);
    if (alive) {
      c->sequence = NextSequence();
      c->due = EvtContextNextDue(c);
      s_sched.queue.Add(c);
    }
    if (!interactive) {
      if (EvtContext* head = s_sched.queue.Top()) {
        haveNext = true;
        next = head->due;
      }
    } else if (alive && period) {
      uint64_t since = s_platform.nowUs() - c->frameStartUs;
      if (since < period) {
        result = static_cast<uint32_t>((period - since) / 1000);
        pacedWait = true;
        pacedFrom = c->frameStartUs;
        pacedPeriod = period;
      }
    }
  }
  // The worker that steps the interactive context keeps the service role
  // even when another context comes first: given up, the role would let this
  // worker take queued file requests and stall the frames behind them.
  if (!interactive && HoldsInteractiveLocked(worker)) {
    interactive = true;
    haveNext = false;
  }
  OsUnlock(&s_sched.lock);
  ExeSetContext(nullptr);
  if (interactive && result != 0) {
    if (pacedWait) {
      const uint64_t since = s_platform.nowUs() - pacedFrom;
      EvtFrameWaitStep(since < pacedPeriod ? pacedPeriod - since : 0);
    } else {
      // Sleep in 1 ms steps while 2 ms or more remain, yield at 1 ms.
      s_platform.sleepMs(result == 1 ? 0 : 1);
    }
    result = 0;
  }
  if (haveNext) {
    int32_t wait = static_cast<int32_t>(next - now);
    uint32_t untilNext = wait > 0 ? static_cast<uint32_t>(wait) : 0;
    if (untilNext < result) result = untilNext;
    if (result > 16) result = 16;
  }
  return result;
}

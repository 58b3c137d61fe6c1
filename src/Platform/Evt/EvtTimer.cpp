// One-shot event timers: a min-heap by due time in context milliseconds.
#include "Platform/Evt/EvtApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cmath>

bool EvtTimerDueBefore(const EvtTimer& a, const EvtTimer& b) { return PriQTimeBefore(a.due, b.due); }

EvtTimerSet::~EvtTimerSet() { EvtTimerClearAll(this); }

// Whole milliseconds of a delay. Due times are ordered by their signed
// difference, so two of them must stay within 2^31 ms of each other: a
// negative delay (or NaN) is due at once, and the longest is about 12 days.
constexpr int32_t kMaxDelayMs = 0x3FFFFFFF;
static int32_t DelayMs(float seconds) {
  double ms = static_cast<double>(seconds) * 1000.0;
  if (!(ms > 0.0)) return 0;
  if (ms >= kMaxDelayMs) return kMaxDelayMs;
  return static_cast<int32_t>(ms);  // truncates
}

EvtTimer* EvtTimerAdd(EvtTimerSet* set, uint32_t nowMs, float delaySeconds, EvtHandlerFn proc,
                      uintptr_t userData) {
  EDASSERTMSG(proc, "EvtTimerAdd: null procedure");
  EvtTimer* timer = MEMNEW(EvtTimer);
  timer->proc = proc;
  timer->userData = userData;
  timer->setMs = nowMs;
  timer->due = nowMs + static_cast<uint32_t>(DelayMs(delaySeconds));
  set->heap.Add(timer);
  return timer;
}

void EvtTimerRunDue(EvtTimerSet* set, uint32_t nowMs) {
  while (EvtTimer* top = set->heap.Top()) {
    if (static_cast<int32_t>(top->due - nowMs) > 0) break;
    set->heap.RemoveTop();
    EvtTimerInfo info;
    info.userData = top->userData;
    info.ms = nowMs - top->setMs;
    info.seconds = static_cast<float>(info.ms) * 0.001f;
    info.zero = 0;
    EvtHandlerFn proc = top->proc;
    MemFree(top);
    // Called as a handler of type 39; the stop word means nothing here.
    uint32_t stop = 0;
    EvtDispatchInfo dispatch = {0, EVT_TIMER, 8, &stop, nullptr};
    proc(&dispatch, &info);
  }
}

void EvtTimerKillMatch(EvtTimerSet* set, EvtHandlerFn proc, uintptr_t userData) {
  for (uint32_t slot = 0; slot < set->heap.Count(); ++slot) {
    EvtTimer* timer = set->heap.At(slot);
    if (timer->proc == proc && timer->userData == userData) {
      set->heap.RemoveAt(slot);
      MemFree(timer);
      return;
    }
  }
}

int EvtTimerNextDue(EvtTimerSet* set, uint32_t* due) {
  EDASSERTMSG(due, "EvtTimerNextDue: null argument");
  EvtTimer* top = set->heap.Top();
  if (!top) return 0;
  *due = top->due;
  return 1;
}

void EvtTimerClearAll(EvtTimerSet* set) {
  while (set->heap.Count()) MemFree(set->heap.RemoveTop());
}

// A world's clock and its queue of timed objects: a heap ordered by due time
// (the earlier by the sign of the 32-bit difference, so the order survives
// the wrap) and, among equal due times, by the smaller tie-break id.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Agent/AgentInternal.h"

#include <cstddef>

namespace {

// The header's queue and row words are the heap's link: the heap writes its
// own address and the row there.
struct LinkProbe final : AgTimerLink {
  void OnDue() override {}
};

uint32_t LinkOffset() {
  static const uint32_t offset = [] {
    LinkProbe probe;
    const AgTimerLink* base = &probe;
    const char* at = reinterpret_cast<const char*>(base);
    const ptrdiff_t queue = reinterpret_cast<const char*>(&probe.queue) - at;
    const ptrdiff_t row = reinterpret_cast<const char*>(&probe.row) - at;
    EDASSERTMSG(row - queue == ptrdiff_t(offsetof(PriQLink, slot)), "timed-object header does not fit the heap link");
    return uint32_t(queue);
  }();
  return offset;
}

static_assert(sizeof(AgTimerQueue*) == sizeof(PriQRaw*));

bool DueBefore(const void* pa, const void* pb) {
  const auto* a = static_cast<const AgTimerLink*>(pa);
  const auto* b = static_cast<const AgTimerLink*>(pb);
  if (a->due != b->due) return int32_t(a->due - b->due) < 0;
  return a->tieBreak < b->tieBreak;
}

void* Item(AgTimerLink* link) { return link; }

}  // namespace

AgTimer::AgTimer() {
  PriQRawSetOffset(&queue.heap, LinkOffset());
  queue.heap.before = DueBefore;
}

AgTimer::~AgTimer() { PriQRawClear(&queue.heap); }

uint32_t AgTimerCount(const AgTimer* t) { return t->queue.heap.items.Count(); }

AgTimerLink* AgTimerAt(const AgTimer* t, uint32_t row) {
  return static_cast<AgTimerLink*>(t->queue.heap.items[row]);
}

AgTimerLink* AgTimerEarliest(const AgTimer* t) { return AgTimerCount(t) ? AgTimerAt(t, 0) : nullptr; }

int32_t AgTimerInsert(AgTimer* t, AgTimerLink* link) {
  EDASSERT(link && !link->queue);
  int32_t r = int32_t(link->due - t->clock);
  EDASSERTMSG(r >= 0, "AgTimerInsert: due time before the clock");
  // An object due now while a run of same-millisecond objects is under way
  // waits for the next millisecond, so that the run ends.
  if (r == 0 && t->runaway) {
    link->due = t->clock + 1;
    r = 1;
  }
  PriQRawAdd(&t->queue.heap, Item(link));
  return r;
}

void AgTimerReschedule(AgTimer* t, AgTimerLink* link) {
  EDASSERT(link->queue == reinterpret_cast<AgTimerQueue*>(&t->queue.heap));
  EDASSERTMSG(int32_t(link->due - t->clock) >= 0, "AgTimerInsert: due time before the clock");
  if (link->due == t->clock && t->runaway) link->due = t->clock + 1;
  // Moved within the heap where it is: a removal and an insertion would
  // sift twice.
  PriQRawUpdate(&t->queue.heap, Item(link));
}

void AgTimerUnqueue(AgTimerLink* link) {
  if (!link->queue) return;
  PriQRaw* heap = &link->queue->heap;
  EDASSERT(link->row < heap->items.Count() && heap->items[link->row] == Item(link));
  PriQRawRemove(heap, link->row);
  link->queue = nullptr;
}

void AgTimerSchedule(AgTimer* t, AgTimerLink* link, uint32_t due) {
  // Queued here at the same time ahead of the clock: its place in the heap
  // stays (an agent's next event is often unchanged by what lowered one of
  // its times).
  if (link->due == due && int32_t(due - t->clock) > 0 &&
      link->queue == reinterpret_cast<AgTimerQueue*>(&t->queue.heap))
    return;
  link->due = due;
  if (link->queue) {
    AgTimerReschedule(t, link);
  } else {
    AgTimerInsert(t, link);
  }
}

void AgTimerSetTime(AgTimer* t, uint32_t time) {
  // Distances to the clock stay, so the heap order stays too.
  const uint32_t shift = time - t->clock;
  for (void* item : t->queue.heap.items) static_cast<AgTimerLink*>(item)->due += shift;
  t->clock = time;
}

int32_t AgTimerAdvance(AgTimer* t, int32_t ms) {
  EDASSERTMSG(ms >= 0, "AgTimerAdvance: negative step");
  EDASSERTMSG(!t->advancing, "AgTimerAdvance: re-entered");
  t->advancing = true;
  uint32_t run = 0;
  for (;;) {
    if (t->world) AgNotifyDeliver(t->world);
    AgTimerLink* next = AgTimerEarliest(t);
    if (!next) break;
    const int32_t r = int32_t(next->due - t->clock);
    if (r <= 0) {
      // Due now, or overdue after a run was cut short.
      if (run >= AG_TIMER_RUN_LIMIT) {
        LogMsg(2, "AgTimerAdvance (%d): %u objects due at %u in a row; the rest wait for the next step", ms,
               run, t->clock);
        break;
      }
      t->runaway = run >= AG_TIMER_RUNAWAY_AT;
      ++run;
    } else {
      if (r > ms) break;
      t->clock += uint32_t(r);
      ms -= r;
      run = 0;
    }
    next->OnDue();
  }
  if (ms > 0) {
    t->runaway = false;
    t->clock += uint32_t(ms);
  }
  int32_t result = -1;
  if (AgTimerLink* next = AgTimerEarliest(t)) {
    const int32_t r = int32_t(next->due - t->clock);
    result = r > 0 ? r : 0;
  }
  t->advancing = false;
  return result;
}

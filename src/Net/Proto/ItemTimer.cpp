// Item timers: sorted events behind one link of the agent world's queue.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Net/Proto/ItemTimerApi.h"
#include "Platform/Exe/ExeTimeApi.h"

#include <new>

ItemTimer::ItemTimer() : events(LIST_LINK_OFFSET(ItemTimerEvent, link)) {}

ItemTimer::~ItemTimer() {
  EDASSERT(events.IsEmpty());
  AgTimerRemove(this);
}

void ItemTimer::OnDue() { ItemTimerFire(this); }

void ItemTimer::OnCancel(uint32_t, uint32_t) {}

// After the first event changed: the link follows the new first event, or
// leaves the queue when none is left.
static void Rearm(ItemTimer* timer) {
  if (ItemTimerEvent* first = timer->events.First()) {
    AgTimerSetDue(timer, first->due);
  } else {
    AgTimerRemove(timer);
  }
}

static void FreeEvent(ItemTimerEvent* event) {
  event->~ItemTimerEvent();
  MemFree(event);
}

void ItemTimerAdd(ItemTimer* timer, uint32_t key, uint32_t delay, uint32_t value) {
  EDASSERT(timer);
  if (delay == 0) {
    timer->OnEvent(key, value);
    return;
  }
  auto* event = new (MEMALLOC(sizeof(ItemTimerEvent), 0)) ItemTimerEvent{AgWorldGetTime() + delay, key, value, {}};
  // Before the first event due no earlier, so the newest of equal times comes
  // first. Due times are compared by their signed difference: the world
  // clock wraps, and a due time past the wrap is still later.
  ItemTimerEvent* at = nullptr;
  for (ItemTimerEvent* e : timer->events) {
    if (ExeTimeDiff(e->due, event->due) >= 0) {
      at = e;
      break;
    }
  }
  timer->events.InsertBefore(event, at);
  if (timer->events.First() == event) AgTimerSetDue(timer, event->due);
}

void ItemTimerFire(ItemTimer* timer) {
  EDASSERT(timer);
  ItemTimerEvent* event = timer->events.First();
  EDASSERTMSG(event, "item timer fired without events");
  timer->events.Unlink(event);
  Rearm(timer);
  const uint32_t key = event->key;
  const uint32_t value = event->value;
  FreeEvent(event);
  timer->OnEvent(key, value);
}

void ItemTimerCancel(ItemTimer* timer, uint32_t key) {
  EDASSERT(timer);
  for (ItemTimerEvent* event : timer->events) {
    if (event->key != key) continue;
    const bool wasFirst = timer->events.First() == event;
    timer->events.Unlink(event);
    if (wasFirst) Rearm(timer);
    const uint32_t value = event->value;
    FreeEvent(event);
    timer->OnCancel(key, value);
    return;
  }
}

void ItemTimerDestroy(ItemTimer* timer) {
  EDASSERT(timer);
  while (ItemTimerEvent* event = timer->events.First()) {
    timer->events.Unlink(event);
    const uint32_t key = event->key;
    const uint32_t value = event->value;
    FreeEvent(event);
    timer->OnCancel(key, value);
  }
  delete timer;
}

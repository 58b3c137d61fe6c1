#pragma once
// A timer of timed events, each with a key and a value, hung in the agent
// world's timer queue. Events are kept in order of due time; the link's due
// time is the first event's, and the link is queued exactly while events
// are held. The owner's subclass receives each event when it is due.
#include "Base/rtl/ListApi.h"
#include "Net/Proto/AgTimerLinkApi.h"

struct ItemTimerEvent {
  uint32_t due;  // world milliseconds
  uint32_t key;
  uint32_t value;
  ListLink link;
};

class ItemTimer : public AgTimerLink {
 public:
  ItemTimer();
  // The events must be gone (ItemTimerDestroy cancels them first).
  ~ItemTimer() override;
  void OnDue() override;
  virtual void OnEvent(uint32_t key, uint32_t value) = 0;
  virtual void OnCancel(uint32_t key, uint32_t value);

  List<ItemTimerEvent> events;
};

// Delay in milliseconds; 0 hands the event over at once and stores nothing.
void ItemTimerAdd(ItemTimer* timer, uint32_t key, uint32_t delay, uint32_t value);
// The queue's call: takes the first event, re-arms or dequeues, then hands
// the event to OnEvent.
void ItemTimerFire(ItemTimer* timer);
// Removes the first event with the key, through OnCancel; no match, no change.
void ItemTimerCancel(ItemTimer* timer, uint32_t key);
inline void ItemTimerRemove(ItemTimer* timer, uint32_t key) { ItemTimerCancel(timer, key); }
// Cancels every event from the first, then deletes the timer.
void ItemTimerDestroy(ItemTimer* timer);

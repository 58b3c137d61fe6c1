#pragma once
// The agent world's clock and timer queue as seen from the protocol blocks.
// The queue itself belongs to the agent world, which sits above this layer:
// it installs these procedures at start-up, and tests install a fake queue
// on a fake clock.
#include "Base/rtl/BaseTypesApi.h"

struct AgTimerQueue;  // owned by the agent world; opaque here

// The header every timed object starts with. The queue calls OnDue when the
// due time is reached; the object then re-arms itself or leaves the queue.
class AgTimerLink {
 public:
  AgTimerLink() = default;
  AgTimerLink(const AgTimerLink&) = delete;
  AgTimerLink& operator=(const AgTimerLink&) = delete;
  virtual ~AgTimerLink() = default;
  virtual void OnDue() = 0;

  AgTimerQueue* queue = nullptr;  // the queue while queued, else null
  uint32_t row = 0;               // the queue's own bookkeeping
  uint32_t due = 0;               // milliseconds of the world clock
  uint32_t tieBreak = 0;          // order among equal due times
};

struct AgTimerProcs {
  uint32_t (*getTime)();                          // the world clock in milliseconds
  void (*setDue)(AgTimerLink* link, uint32_t due);  // set the due time; queue it when not queued
  void (*remove)(AgTimerLink* link);                // take a queued link out of its queue
};

// Installs the procedures (null uninstalls); returns the previous table.
const AgTimerProcs* AgTimerInstall(const AgTimerProcs* procs);

uint32_t AgWorldGetTime();
void AgTimerSetDue(AgTimerLink* link, uint32_t due);
// Takes the link out of the queue it is in; a link in none is left alone.
void AgTimerRemove(AgTimerLink* link);
inline bool AgTimerIsQueued(const AgTimerLink* link) { return link->queue != nullptr; }

// Names the agent world's own service list gives the same operations.
inline uint32_t AgGetServerTime() { return AgWorldGetTime(); }
inline void AgScheduleServer(AgTimerLink* link, uint32_t due) { AgTimerSetDue(link, due); }

// Animation triggers and the trigger clock: records from a block pool in a
// binary heap by fire time, each knowing its slot so that a cancelled one
// leaves from the middle in logarithmic time. The clock counts seconds in
// double precision from the view's start; fire times are floats on it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/LogApi.h"
#include "AgentView/AvInternal.h"

#include <cmath>

using IAgentView::CTrigger;

namespace {

// Earlier fire time first; at equal times the one scheduled first, which a
// heap alone does not keep once triggers leave it.
bool AvTriggerBefore(const CTrigger& a, const CTrigger& b) {
  if (a.fireTime != b.fireTime) return a.fireTime < b.fireTime;
  return a.order < b.order;
}
using AvTriggerQueue = PriQ<CTrigger, AvTriggerBefore>;

struct AvTriggerState {
  double clock = 0;
  uint64_t scheduled = 0;
  uint32_t live = 0;
  TBlockPool<CTrigger>* pool = nullptr;
  AvTriggerQueue* queue = nullptr;
};
AvTriggerState s_avTrig;

// The fire-on-flush column of the types 0 to 21.
constexpr bool kAvTriggerFlushFires[AV_TRIGGER_TYPES] = {
    false, true, true, true, true, true, true, true, true, false, false,  // 0-10
    false, false, true, true, true, true, false, true, true, false, true,  // 11-21
};

CTrigger* AvTriggerNew(uint32_t type, uint32_t agentId, IAgentView::TriggerCallback callback, float delay,
                       uint32_t valueA, uint32_t valueB) {
  EDASSERTMSG(type < AV_TRIGGER_TYPES, "AvTriggerAdd: trigger type out of range");
  AvTriggerState& s = s_avTrig;
  if (!s.pool) {
    s.pool = new TBlockPool<CTrigger>("IAgentView::CTrigger");
    s.queue = new AvTriggerQueue(PRIQ_LINK_OFFSET(CTrigger, heap));
  }
  CTrigger* t = s.pool->New();
  // A delay that is not a number would sit in the queue unordered and, at
  // its top, hold back every trigger behind it: it fires at the next step.
  if (std::isnan(delay)) {
    LogMsg(2, "AvTriggerAdd: trigger type %u for agent %u has no delay; it fires at the next step", type, agentId);
    delay = 0;
  }
  t->fireTime = float(s.clock + double(delay));
  t->agentId = agentId;
  t->type = type;
  t->callback = callback;
  t->valueA = valueA;
  t->valueB = valueB;
  t->order = s.scheduled++;
  t->live = 1;
  ++s.live;
  s.queue->Add(t);
  return t;
}

void AvTriggerLeaveQueue(CTrigger* t) {
  if (s_avTrig.queue && s_avTrig.queue->Contains(t)) s_avTrig.queue->Remove(t);
}

// Frees the record and its action records; it has left the queue.
void AvTriggerFree(CTrigger* t) {
  EDASSERTMSG(t->live, "AvTrigger: a trigger freed twice");
  for (IAgentView::ActionChar* action : t->actions) AvFreeActionChar(action);
  ListLinkUnlink(&t->viewLink);
  AvTallyLeave(&t->tally);
  t->live = 0;
  --s_avTrig.live;
  s_avTrig.pool->Delete(t);
}

}  // namespace

CTrigger* AvTriggerAdd(uint32_t type, uint32_t agentId, float delay, uint32_t valueA, uint32_t valueB) {
  return AvTriggerNew(type, agentId, nullptr, delay, valueA, valueB);
}

CTrigger* AvTriggerAddCallback(uint32_t type, IAgentView::TriggerCallback callback, float delay, uint32_t valueA,
                               uint32_t valueB) {
  return AvTriggerNew(type, 0, callback, delay, valueA, valueB);
}

void AvTriggerFire(CTrigger* t) {
  EDASSERTMSG(t && t->live, "AvTriggerFire: no trigger");
  t->fired = 1;
  if (t->agentId) {
    // A trigger whose agent lost its view fires without effect.
    if (AvAgent* view = AvGetAgentView(t->agentId)) view->OnTrigger(t);
  } else if (t->callback) {
    t->callback(t);
  }
  AvTriggerLeaveQueue(t);
  ListLinkUnlink(&t->viewLink);
  AvTallyLeave(&t->tally);
}

void AvTriggerFireAndFree(CTrigger* t) {
  AvTriggerFire(t);
  AvTriggerFree(t);
}

void AvTriggerCancel(CTrigger* t) {
  EDASSERTMSG(t && t->live, "AvTriggerCancel: no trigger");
  AvTriggerLeaveQueue(t);
  ListLinkUnlink(&t->viewLink);
  AvTallyLeave(&t->tally);
  // A trigger cancelled by its own handler is freed by the step that fires it.
  if (!t->fired) AvTriggerFree(t);
}

void AvTriggerStep(float elapsed) {
  AvTriggerState& s = s_avTrig;
  // The clock only moves forward, by a finite step.
  if (elapsed > 0 && std::isfinite(elapsed)) s.clock += double(elapsed);
  if (!s.queue) return;
  // Compared on the fire times' own scale: a trigger scheduled with delay 0
  // during the step is due at once.
  const float now = float(s.clock);
  while (CTrigger* top = s.queue->Top()) {
    if (!(top->fireTime <= now)) break;
    AvTriggerFire(top);
    AvTriggerFree(top);
  }
}

void AvTriggerResetClock() { s_avTrig.clock = 0; }

double AvTriggerClock() { return s_avTrig.clock; }

void AvTriggerShutdown() {
  AvTriggerState& s = s_avTrig;
  if (s.queue) {
    // Taken out of the queue first: a freed block's first word is the pool's.
    Array<CTrigger*> queued{64};
    for (uint32_t slot = 0; slot < s.queue->Count(); ++slot) queued.Add(s.queue->At(slot));
    s.queue->Clear();
    for (CTrigger* t : queued) AvTriggerFree(t);
  }
  delete s.queue;
  delete s.pool;
  s.queue = nullptr;
  s.pool = nullptr;
  // Fired triggers that no step freed went with the pool.
  s.live = 0;
}

bool AvTriggerFiresOnFlush(uint32_t type) {
  EDASSERTMSG(type < AV_TRIGGER_TYPES, "AvTriggerFiresOnFlush: trigger type out of range");
  return kAvTriggerFlushFires[type];
}

const CTrigger* AvTriggerQueued(uint32_t slot) { return s_avTrig.queue ? s_avTrig.queue->At(slot) : nullptr; }

uint32_t AvTriggerQueuedCount() { return s_avTrig.queue ? s_avTrig.queue->Count() : 0; }

uint32_t AvTriggerLiveCount() { return s_avTrig.live; }

// Assignment timers: how long an item stays assigned, on the server world's
// timer queue, and the mark on the item's view while it lies in the world.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "AgentView/AvApi.h"
#include "Client/Item/ItCliInternal.h"


using namespace ItemClient;

namespace {

// Ends the item's assignment: its timer (when there is one) leaves the table
// and is destroyed, and the view in the world loses its mark.
void End(ItCliContext* ctx, CItem* item) {
  auto it = ctx->timers.find(item->id);
  if (it != ctx->timers.end()) {
    AssignTimer* timer = it->second;
    ctx->timers.erase(it);
    ItemTimerDestroy(timer);
  }
  if (item->agentId) AvItemSetAssignment(item->agentId, 0);
  item->state &= ~IT_STATE_ASSIGNED;
}

void Expire(ItCliContext* ctx, CItem* item) {
  EDASSERTMSG(item->state & IT_STATE_ASSIGNED, "ItCliApi.cpp: expiry of an item without an assignment");
  End(ctx, item);
}

}  // namespace

void AssignTimer::OnEvent(uint32_t, uint32_t) {
  ItCliContext* ctx = ItCliCtx();
  Expire(ctx, ItCliItemGet(itemId));
}

void ItCliRecvMsg312(uint32_t id, uint32_t value, uint32_t ms) {
  CItem* item = ItCliItemFromServer("ItCliRecvMsg312", id, true);
  if (!item) return;
  if (item->state & IT_STATE_ASSIGNED) ItCliAssignCancel(id);
  item->state |= IT_STATE_ASSIGNED;
  ItCliAssignStart(id, ms, value);
}

void ItCliAssignStart(uint32_t id, uint32_t ms, uint32_t value) {
  ItCliContext* ctx = ItCliCtx();
  CItem* item = ItCliItemGet(id);
  if (ms == 0) {
    // Over at once: no timer is made.
    Expire(ctx, item);
    return;
  }
  AssignTimer*& timer = ctx->timers[id];
  if (!timer) timer = new AssignTimer(id);
  timer->assignValue = value;
  ItemTimerAdd(timer, 0, ms, 0);
}

void ItCliAssignCancelIn(ItCliContext* ctx, CItem* item) {
  if (item->state & IT_STATE_ASSIGNED) End(ctx, item);
}

void ItCliAssignCancel(uint32_t id) { ItCliAssignCancelIn(ItCliCtx(), ItCliItemGet(id)); }

uint32_t ItCliAssignValue(uint32_t id) {
  auto& timers = ItCliCtx()->timers;
  auto it = timers.find(id);
  return it == timers.end() ? 0 : it->second->assignValue;
}

// The installed clock and timer-queue procedures of the agent world.
#include "Base/rtl/AssertApi.h"
#include "Net/Proto/AgTimerLinkApi.h"

#include <atomic>

// Forwards the clock and timer-queue calls to one process-wide procedure table, which
// AgTimerInstall must set first, as Procs asserts on a null one.
static std::atomic<const AgTimerProcs*> s_procs{nullptr};

static const AgTimerProcs* Procs() {
  const AgTimerProcs* procs = s_procs.load(std::memory_order_acquire);
  EDASSERTMSG(procs, "agent world timer procedures not installed");
  return procs;
}

const AgTimerProcs* AgTimerInstall(const AgTimerProcs* procs) {
  return s_procs.exchange(procs, std::memory_order_acq_rel);
}

uint32_t AgWorldGetTime() { return Procs()->getTime(); }

void AgTimerSetDue(AgTimerLink* link, uint32_t due) {
  EDASSERT(link);
  Procs()->setDue(link, due);
}

void AgTimerRemove(AgTimerLink* link) {
  EDASSERT(link);
  // This returns before Procs is reached, so an unqueued link can be removed even with no table
  // installed.
  if (!link->queue) return;
  Procs()->remove(link);
}

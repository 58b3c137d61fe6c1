// Notices to the modules that own the agents' kinds. They are queued while
// state changes and handed over in batches; a removed agent's records are
// freed only once its removal has been handed over.
#include "Base/rtl/AssertApi.h"
#include "Engine/Agent/AgentInternal.h"

void AgNotifySetRecord(AgNotify* n, uint32_t agentId, AgNoticeFn callback, void* record) {
  EDASSERT(agentId != 0 && callback);
  if (n->records.size() <= agentId) n->records.resize(size_t(agentId) + 1, AgModuleRec{});
  n->records[agentId] = {callback, record};
}

void AgNotifyClearRecord(AgNotify* n, uint32_t agentId) {
  EDASSERT(agentId != 0);
  if (agentId < n->records.size()) n->records[agentId] = {};
}

static bool BeingRemoved(AgWorld* w, const AgentRec* a) {
  const AgentRec* server = a ? AgFind(w, AG_WORLD_SERVER, a->id) : nullptr;
  return server && (server->flags & AG_FLAG_REMOVED);
}

static AgModuleRec RecordOf(const AgNotify* n, uint32_t id) {
  return id < n->records.size() ? n->records[id] : AgModuleRec{};
}

uint32_t AgNotifyQueue(AgWorld* w, uint32_t kind, const AgentRec* agent, const AgentRec* other, uint32_t value) {
  EDASSERT(agent && kind <= AG_NOTICE_TURN_ENDED);
  if (BeingRemoved(w, agent) || BeingRemoved(w, other)) return AG_NOTICE_DROPPED;
  AgNotify* n = &w->notify;
  const AgModuleRec mine = RecordOf(n, agent->id);
  EDASSERTMSG(mine.callback, "AgNotifyQueue: agent without a notice callback");
  AgQueuedNotice q{};
  q.callback = mine.callback;
  q.notice.kind = kind;
  q.notice.agentId = agent->id;
  q.notice.agentKind = agent->kind;
  q.notice.record = mine.record;
  if (other) {
    q.notice.otherId = other->id;
    q.notice.otherKind = other->kind;
    q.notice.otherRecord = RecordOf(n, other->id).record;
  }
  q.notice.value = value;
  n->queues[n->current].push_back(q);
  return value;
}

// Hands over one queue; a removal notice frees the agent in both worlds.
static void DeliverQueue(AgWorld* w, uint32_t which) {
  std::vector<AgQueuedNotice>& queue = w->notify.queues[which];
  // Callbacks queue into the other queue only, so `queue` does not move;
  // index it all the same.
  for (size_t i = 0; i < queue.size(); ++i) {
    const AgQueuedNotice q = queue[i];
    q.callback(&q.notice);
    if (q.notice.kind == AG_NOTICE_REMOVED) {
      AgentRec* server = AgExpect(w, AG_WORLD_SERVER, q.notice.agentId);
      AgAgentDestroy(w, server);
      if (AgentRec* client = AgFind(w, AG_WORLD_CLIENT, q.notice.agentId)) AgAgentDestroy(w, client);
    }
  }
  queue.clear();
}

void AgNotifyDeliver(AgWorld* w) {
  AgNotify* n = &w->notify;
  DeliverQueue(w, n->current ^ 1);
  if (n->queues[n->current].empty()) return;
  // Once more for what was queued before this delivery began (or during the
  // first round); what callbacks queue now waits for the next delivery.
  const uint32_t was = n->current;
  n->current ^= 1;
  DeliverQueue(w, was);
}

bool AgNotifyIsEmpty(const AgNotify* n) { return n->queues[0].empty() && n->queues[1].empty(); }

// Items in the world: the agents of kind 4 that show items lying on the ground.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Agent/AgentApi.h"
#include "AgentView/AvApi.h"
#include "Client/Item/ItCliInternal.h"

using namespace ItemClient;

namespace {

constexpr uint32_t kItemAgentKind = 4;

void OnNotice(const AgNotice* notice) {
  auto* rec = static_cast<ItemAgent*>(notice->record);
  // The item client may have ended before the agent world (a context ending
  // without a clear): the record still goes at its removal.
  auto* ctx = static_cast<ItCliContext*>(ItClientGet());
  CItem* item = ctx && rec->itemId < ctx->items.size() ? ctx->items[rec->itemId] : nullptr;
  if (notice->kind == AG_NOTICE_CREATED) {
    rec->agentId = notice->agentId;
    if (!item) {
      LogMsg(2, "ItCliAgentCreate (agent %u, item %u): unknown item", notice->agentId, rec->itemId);
      return;
    }
    item->agentId = notice->agentId;
    rec->viewed = true;
    AvItemAgentCreate(notice->agentId, item->id);
    if (item->state & IT_STATE_ASSIGNED) {
      auto it = ctx->timers.find(item->id);
      EDASSERTMSG(it != ctx->timers.end(), "ItCliApi.cpp: assigned item without its timer");
      AvItemSetAssignment(notice->agentId, it->second->assignValue);
    }
  } else if (notice->kind == AG_NOTICE_REMOVED) {
    // The item may have been freed since: the view goes all the same.
    if (item && item->agentId == notice->agentId) item->agentId = 0;
    if (rec->viewed) AvItemAgentRemove(notice->agentId);
    delete rec;
  }
}

AgKindAgent Construct(uint32_t, uint32_t itemId, uint32_t reserved) {
  EDASSERTMSG(reserved == 0, "ItCliApi.cpp: item agent constructed with a flag");
  auto* rec = new ItemAgent;
  rec->itemId = itemId;
  return AgKindAgent{OnNotice, rec};
}

}  // namespace

void ItCliAgentInit() { AgRegisterKind(kItemAgentKind, Construct); }

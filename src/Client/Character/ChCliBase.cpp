// The character client: character objects and morale. The per-agent object
// holds what the lookups read (ChCliBaseInternal.h); morale is not built yet
// and its message changes nothing.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"

namespace {

constexpr uint32_t kCharacterKind = 1;

// Out of its owner's list, whichever client the slot holds by now.
void Unlink(ChCliBase* obj) {
  ChCliContext* c = obj->owner;
  if (obj->prev)
    obj->prev->next = obj->next;
  else if (c)
    c->charObjects = obj->next;
  if (obj->next) obj->next->prev = obj->prev;
  if (c && c->ownObject == obj) c->ownObject = nullptr;
}

void OnNotice(const AgNotice* notice) {
  auto* obj = static_cast<ChCliBase*>(notice->record);
  if (notice->kind != AG_NOTICE_REMOVED || !obj) return;
  Unlink(obj);
  delete obj;
}

AgKindAgent Construct(uint32_t agentId, uint32_t characterId, uint32_t) {
  auto* obj = new ChCliBase;
  obj->agentId = agentId;
  obj->baseId = characterId;
  // Without a client in the slot the object is freed with its agent alone.
  if (ChCliContext* c = ChCliGetContext()) {
    obj->owner = c;
    obj->next = c->charObjects;
    if (obj->next) obj->next->prev = obj;
    c->charObjects = obj;
  }
  return AgKindAgent{OnNotice, obj};
}

}  // namespace

void ChCliBaseRegisterKind() { AgRegisterKind(kCharacterKind, Construct); }

void ChCliBaseStop(ChCliBase* obj) {
  AgUntrackAgent(obj->agentId);
  if (obj->owner && obj->owner->ownObject == obj) GameEvtSend<GameEvtCharOwnStopped>();
}

void ChCliBaseFreeAll(ChCliBase* head) {
  while (head) {
    ChCliBase* next = head->next;
    delete head;
    head = next;
  }
}

void ChCliContext::ChCliMoraleMsg157(uint32_t, uint32_t) {}

void ChCliMoraleClear(ChCliMorale* table) { *table = {}; }

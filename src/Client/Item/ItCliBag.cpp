// The bag table: bags by id, with the places of freed bags taken again first.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Item/ItCliInternal.h"

using namespace ItemClient;

// Keeps the bag table: a pool block and a place in a vector for each bag, with an index by id
// beside them. ItCliBagCreate gives a bag its place, ItCliBagInit then enters it under its id with
// empty slots, and ItCliBagFreeIn cuts the links from items before it gives place and block back.
// ItCliBagCreate tests no limit, so ItCliBagHasRoom has to be asked first.
uint32_t ItCliBagIndexOfKind(uint32_t kind, uint32_t fromMessage) {
  switch (kind) {
    case 1:
    case 4: return fromMessage;
    case 3: return 6;
    case 5: return 5;
    default: return IT_BAG_INDEX_NONE;
  }
}

namespace {

// The bag leaves the index unless another bag took its id there.
void Unindex(ItCliContext* ctx, const CBag* bag) {
  auto kept = ctx->bagById.find(bag->id);
  if (kept != ctx->bagById.end() && kept->second == bag) ctx->bagById.erase(kept);
}

}  // namespace

bool ItCliBagHasRoom(const char* op, uint32_t id) {
  ItCliContext* ctx = ItCliCtx();
  // An id already in the index passes even at the cap, because the new bag takes the place of the
  // old one and the count does not grow.
  if (ctx->bagById.size() < IT_BAG_TABLE_MAX || ctx->bagById.count(id)) return true;
  if (!ctx->bagTableFullLogged) LogMsg(2, "%s (bag %u): more than %u bags; dropped", op, id, IT_BAG_TABLE_MAX);
  ctx->bagTableFullLogged = true;
  return false;
}

CBag* ItCliBagCreate() {
  ItCliContext* ctx = ItCliCtx();
  CBag* bag = ctx->bagPool.New();
  if (!ctx->bagFree.empty()) {
    bag->place = ctx->bagFree.back();
    ctx->bagFree.pop_back();
    ctx->bags[bag->place] = bag;
  } else {
    // Grows by 64 places at a time, so 64 pointers at full capacity become room for 128.
    if (ctx->bags.size() == ctx->bags.capacity()) ctx->bags.reserve(ctx->bags.size() + 64);
    bag->place = uint32_t(ctx->bags.size());
    ctx->bags.push_back(bag);
  }
  return bag;
}

void ItCliBagInit(CBag* bag, uint32_t kind, uint32_t index, uint32_t id, uint32_t slotCount, CItem* bagItem) {
  ItCliContext* ctx = ItCliCtx();
  // A bag initialised again under another id must not stay reachable by its former one.
  Unindex(ctx, bag);
  ctx->bagById[id] = bag;
  bag->kind = kind;
  bag->index = index;
  bag->id = id;
  bag->slots.assign(slotCount, nullptr);
  bag->usedSlots = 0;
  bag->bagItem = bagItem;
}

CBag* ItCliBagFind(uint32_t id) {
  const auto& byId = ItCliCtx()->bagById;
  auto found = byId.find(id);
  return found == byId.end() ? nullptr : found->second;
}

void ItCliBagClearSlots(CBag* bag) {
  for (CItem*& item : bag->slots) {
    if (!item) continue;
    item->bag = nullptr;
    item->slot = 0;
    item->state &= ~IT_STATE_PLACED;
    item = nullptr;
  }
  bag->usedSlots = 0;
}

void ItCliBagFree(CBag* bag) { ItCliBagFreeIn(ItCliCtx(), bag); }

void ItCliBagFreeIn(ItCliContext* ctx, CBag* bag) {
  EDASSERT(bag->place < ctx->bags.size() && ctx->bags[bag->place] == bag);
  // Whatever still names the bag lets go of it, so nothing points at a freed block.
  ItCliBagClearSlots(bag);
  if (bag->bagItem && bag->bagItem->providedBag == bag) bag->bagItem->providedBag = nullptr;
  Unindex(ctx, bag);
  // A place is free now, so the next refusal is logged again.
  ctx->bagTableFullLogged = false;
  ctx->bags[bag->place] = nullptr;
  ctx->bagFree.push_back(bag->place);
  ctx->bagPool.Delete(bag);
}

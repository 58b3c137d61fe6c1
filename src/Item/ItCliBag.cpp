// The bag table: bags by id, with the places of freed bags taken again first.
#include "Base/rtl/AssertApi.h"
#include "Item/ItCliInternal.h"

using namespace ItemClient;

// Kinds 1 and 4 keep the index the message gave; kinds 3 and 5 ignore it for a fixed one, so kind
// 3 sent with index 2 still yields 6.
uint32_t ItCliBagIndexOfKind(uint32_t kind, uint32_t fromMessage) {
  switch (kind) {
    case 1:
    case 4: return fromMessage;
    case 3: return 6;
    case 5: return 5;
    default: return IT_BAG_INDEX_NONE;
  }
}

CBag* ItCliBagCreate() {
  ItCliContext* ctx = ItCliCtx();
  CBag* bag = ctx->bagPool.New();
  if (!ctx->bagFree.empty()) {
    bag->place = ctx->bagFree.back();
    ctx->bagFree.pop_back();
    ctx->bags[bag->place] = bag;
  } else {
    // Grows in steps of 64 places, and only when no freed place is left to take over. Either
    // branch ends with `ctx->bags[bag->place] == bag`, which ItCliBagFreeIn asserts.
    if (ctx->bags.size() == ctx->bags.capacity()) ctx->bags.reserve(ctx->bags.size() + 64);
    bag->place = uint32_t(ctx->bags.size());
    ctx->bags.push_back(bag);
  }
  return bag;
}

void ItCliBagInit(CBag* bag, uint32_t kind, uint32_t index, uint32_t id, uint32_t slotCount, CItem* bagItem) {
  bag->kind = kind;
  bag->index = index;
  bag->id = id;
  bag->slots.assign(slotCount, nullptr);
  bag->usedSlots = 0;
  bag->bagItem = bagItem;
}

CBag* ItCliBagFind(uint32_t id) {
  for (CBag* bag : ItCliCtx()->bags)
    if (bag && bag->id == id) return bag;
  return nullptr;
}

void ItCliBagClearSlots(CBag* bag) {
  // Taken by reference so that the slot itself can be emptied after its item has been unlinked.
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
  // The entry becomes a hole instead of being erased, because erasing would shift later bags away
  // from their `place`. ItCliBagFind skips such holes.
  ctx->bags[bag->place] = nullptr;
  ctx->bagFree.push_back(bag->place);
  ctx->bagPool.Delete(bag);
}

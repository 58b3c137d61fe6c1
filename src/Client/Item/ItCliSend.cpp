// The windows' item requests: checked here, packed by the block's senders.
#include "Base/rtl/AssertApi.h"
#include "Client/Item/ItCliInternal.h"

namespace {

// Checks the item requests of the windows before they are sent. The windows name bags by index, so
// the helpers look the index up in the player's inventory, and most of the placing work is finding
// a bag whose id can be sent. Arguments a caller should never pass are asserted, while a request
// that does not fit the current bags or quantities returns 0 and sends nothing. Otherwise the
// sender's result is returned.
constexpr uint32_t kTypeBagProvider = 3;  // the item type that may provide a bag

CInventory* PlayerInv() {
  CInventory* inv = ItCliCtx()->playerInventory;
  EDASSERT(inv);
  return inv;
}

CBag* PlayerBagAt(int32_t index) {
  // Valid indices run from 0 to IT_BAG_INDEX_NONE - 1. The result can be null inside that range
  // too, where the position holds no bag.
  return index >= 0 && uint32_t(index) < IT_BAG_INDEX_NONE ? PlayerInv()->bags[index] : nullptr;
}

// The bag a placing request names: -1 for the first carried bag with a free
// slot; null when there is none, or when the item already lies at the slot.
CBag* TargetBag(const CItem* item, int32_t bagIndex, uint32_t slot) {
  CBag* bag = nullptr;
  if (bagIndex == -1) {
    for (uint32_t i = 0; i < IT_CARRIED_BAGS && !bag; ++i) {
      CBag* b = PlayerInv()->bags[i];
      // A bag with 20 slots and 20 used is full and skipped; the loop ends at the first bag that
      // has room.
      if (b && b->usedSlots < b->slots.size()) bag = b;
    }
  } else {
    bag = PlayerBagAt(bagIndex);
  }
  if (bag && item->bag == bag && item->slot == slot) return nullptr;
  return bag;
}

}  // namespace

int ItCliSendMsg107(uint32_t item) { return ItCliMsgSend107(ItCliItemGet(item)->id); }
int ItCliSendMsg111(uint32_t item) { return ItCliMsgSend111(ItCliItemGet(item)->id); }
int ItCliSendMsg118(uint32_t item) { return ItCliMsgSend118(ItCliItemGet(item)->id); }

int ItCliSendMsg108(uint32_t item, uint32_t second, uint32_t value) {
  // The returned records are not needed; the calls are made for the check of the two ids.
  ItCliItemGet(item);
  ItCliItemGet(second);
  return ItCliMsgSend108(item, second, value);
}

int ItCliSendMsg109(uint32_t item, uint32_t value, int32_t bagIndex, uint32_t value2) {
  EDASSERT(value <= 17);
  uint32_t bagId = 0;
  // Both -1 and IT_BAG_INDEX_NONE mean "no bag" and go out as bag id 0. Another index must name an
  // existing bag, or nothing is sent.
  if (bagIndex != -1 && bagIndex != int32_t(IT_BAG_INDEX_NONE)) {
    const CBag* bag = PlayerBagAt(bagIndex);
    if (!bag) return 0;
    bagId = bag->id;
  }
  return ItCliMsgSend109(item, value, bagId, value2);
}

int ItCliSendMsg112(uint32_t item, uint32_t count, const uint32_t* ids) {
  EDASSERT(count >= 1 && count <= IT_MSG_VALUES_MAX && ids);
  ItCliItemGet(item);
  for (uint32_t i = 0; i < count; ++i) ItCliItemGet(ids[i]);
  return ItCliMsgSend112(item, count, ids);
}

int ItCliSendMsg113(uint32_t item, uint32_t value) {
  const CItem* it = ItCliItemGet(item);
  // The item must be able to provide a bag and must not be providing one yet; message 131 asserts
  // the opposite state.
  EDASSERT(it->data.type == kTypeBagProvider && !it->providedBag);
  return ItCliMsgSend113(item, value);  // the sender adds 1
}

int ItCliSendMsg114(uint32_t item, uint32_t second) { return ItCliMsgSend114(item, second); }
int ItCliSendMsg115(uint32_t item, uint32_t value) { return ItCliMsgSend115(item, value); }

int ItCliSendMsg120(uint32_t item, int32_t bagIndex, uint32_t slot) {
  const CBag* bag = TargetBag(ItCliItemGet(item), bagIndex, slot);
  return bag ? ItCliMsgSend120(item, bag->id, slot) : 0;
}

int ItCliSendMsg123(uint32_t item, uint32_t quantity, int32_t bagIndex, uint32_t slot) {
  const CItem* it = ItCliItemGet(item);
  const CBag* bag = TargetBag(it, bagIndex, slot);
  // The whole stack may be asked for but no more: with 10 in the stack, 10 passes and 11 returns
  // 0.
  if (!bag || it->quantity < quantity) return 0;
  return ItCliMsgSend123(item, quantity, bag->id, slot);
}

int ItCliSendMsg121(int32_t bagIndex) {
  // Index 6 is the only one accepted; any other returns 0 before a bag is looked up.
  if (bagIndex != 6) return 0;
  const CBag* bag = PlayerBagAt(6);
  return bag ? ItCliMsgSend121(bag->id) : 0;
}

int ItCliSendMsg122(int32_t bagIndex, int32_t value) {
  if (bagIndex < 0 || value < 0 || !PlayerBagAt(bagIndex)) return 0;
  // This message carries the bag's index, not its id; the lookup above only proves that a bag is
  // there.
  return ItCliMsgSend122(uint32_t(bagIndex), uint32_t(value));
}

int ItCliSendMsg125(uint32_t ownerKey, uint32_t item, uint32_t second) {
  EDASSERT(ownerKey && item && second);
  EDASSERT(ItCliInvFind(ownerKey));
  return ItCliMsgSend125(ownerKey, item, second);
}

int ItCliSendMsg126() { return ItCliMsgSend126(); }
int ItCliSendMsg127() { return ItCliMsgSend127(); }
int ItCliSendMsg128() { return ItCliMsgSend128(); }
int ItCliSendMsg129(uint32_t value) { return ItCliMsgSend129(value); }
int ItCliSendMsg130(uint32_t a, uint32_t b) { return ItCliMsgSend130(a, b); }

int ItCliSendMsg131(uint32_t item, uint32_t bagIndex, uint32_t value) {
  const CItem* it = ItCliItemGet(item);
  EDASSERT(it->data.type == kTypeBagProvider && it->providedBag);
  // An index out of range or an empty position is sent as bag id 0, where message 109 would give
  // up on an empty position.
  const CBag* bag = bagIndex < IT_BAG_INDEX_NONE ? PlayerInv()->bags[bagIndex] : nullptr;
  return ItCliMsgSend131(item, bag ? bag->id : 0, value);  // the sender adds 1
}

int ItCliSendMsg132(uint32_t item) {
  EDASSERT(item);
  return ItCliMsgSend132(item);
}

int ItCliSendMsg133(uint32_t value, uint32_t item) {
  EDASSERT(item);
  return ItCliMsgSend133(value, item);
}

int ItCliSendMsg134(uint32_t ownerKey, uint32_t item) {
  EDASSERT(ownerKey && item && ItCliInvFind(ownerKey));
  return ItCliMsgSend134(ownerKey, item);
}

int ItCliSendMsg135() { return ItCliMsgSend135(); }
int ItCliSendMsg136() { return ItCliMsgSend136(); }

int ItCliSendMsg138(uint32_t a, uint32_t b) {
  EDASSERT(a <= 8 && b <= 13);
  return ItCliMsgSend138(a, b);
}

int ItCliSendMsg140(uint32_t ownerKey, uint32_t pvpIndex, uint32_t count, const uint32_t* values, uint32_t a,
                    uint32_t b, uint32_t c) {
  EDASSERT(ItCliInvFind(ownerKey));
  EDASSERT(pvpIndex < IT_PVP_ITEM_COUNT && count <= IT_MSG_SHORTS_MAX && b <= 9);
  // `values` may be null only when the count is 0; each value given must then be below
  // IT_PVP_ENTRY_COUNT.
  EDASSERT(count == 0 || values);
  for (uint32_t i = 0; i < count; ++i) EDASSERT(values[i] < IT_PVP_ENTRY_COUNT);
  return ItCliMsgSend140(ownerKey, pvpIndex, count, values, a, b, c);
}

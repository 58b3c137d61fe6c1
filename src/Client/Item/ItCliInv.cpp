// Inventories: the bags a character carries, its equipped items, weapon sets,
// held item and gold, with one game event for each change the windows follow.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Proto/ItemMsgApi.h"
#include "Net/Proto/ItemNameApi.h"

#include <algorithm>

using namespace ItemClient;

// Applies item operations to inventories, bags and items, and sends the matching game events.
// Public operations test their arguments, then hand over to helpers such as Place, TakeOut and
// Detach, which test nothing and rely on those checks. A bag's slot and the item's bag and slot
// fields describe the same fact and are written together. Equipping ties in further: a change in
// slot 0 or 1 refreshes the other hand and is copied into the active weapon set. The accessors at
// the end read the player's inventory or one found by owner key.
size_t ItemClient::OwnerKeyHash::operator()(uint32_t key) const { return HashCalc(&key, sizeof key); }

namespace {

// Last usable position in an inventory's bags array; IT_BAG_INDEX_NONE itself stands for no
// position.
constexpr uint32_t kMaxIndex = IT_BAG_INDEX_NONE - 1;

// The result is always false, so a caller can log and return in one statement.
bool Refuse(const char* op, const char* why) {
  LogMsg(2, "%s: %s", op, why);
  return false;
}

// Kinds whose slot changes are sent as placed and left events. Kind 2 is handled apart with its
// equipped events, and other kinds change silently.
bool Announced(const CBag* bag) { return bag->kind == 1 || bag->kind == 3 || bag->kind == 4 || bag->kind == 5; }

// 0: first of a weapon set, 1: second, 2: neither.
uint32_t HandClass(const CItem* item) {
  const uint32_t kind = ItemTypeSlotKind(item->data.type);
  return kind < 2 ? kind : 2;
}

void SendPlaced(const CInventory* inv, const CItem* item, const CBag* bag, uint32_t slot) {
  GameEvtInvItemSlotRec r{inv->ownerKey, item->id, bag->index, slot};
  GameEvtSend<GameEvtInvItemPlaced>(&r);
}
void SendLeft(const CInventory* inv, const CItem* item, const CBag* bag, uint32_t slot) {
  GameEvtInvItemSlotRec r{inv->ownerKey, item->id, bag->index, slot};
  GameEvtSend<GameEvtInvItemLeft>(&r);
}
void SendEquipped(const CInventory* inv, const CItem* item, uint32_t slot, uint32_t visible) {
  GameEvtInvEquippedRec r{inv->ownerKey, item->id, slot, visible};
  GameEvtSend<GameEvtInvEquipped>(&r);
}

// Works out whether an equipped item shows. Slots from 2 up always do; a held item hides both
// hands; slot 1 is also hidden by a two-handed item in slot 0. With such an item in slot 0 and
// nothing held, slot 0 gives 1 and slot 1 gives 0.
uint32_t Visible(const CInventory* inv, const CItem* item) {
  const CBag* eq = inv->equippedBag;
  if (!(item->state & IT_STATE_PLACED) || item->bag != eq) return 0;
  if (item->slot >= 2) return 1;
  if (inv->heldItem) return 0;
  if (item->slot == 0) return 1;
  const CItem* first = eq->slots.empty() ? nullptr : eq->slots[0];
  return first && (first->data.flags & IT_ITEM_FLAG_TWO_HANDED) ? 0 : 1;
}

// Sends a hand's state again, because its visibility depends on the other hand and on the held
// item, and can change while its own slot does not.
void RefreshHand(const CInventory* inv, uint32_t hand) {
  const CBag* eq = inv->equippedBag;
  if (eq && hand < eq->slots.size() && eq->slots[hand]) SendEquipped(inv, eq->slots[hand], hand, Visible(inv, eq->slots[hand]));
  // Comes after the equipped item's event, which reported that item as hidden, so the held item of
  // type 6 is the last word on hand 0.
  if (hand == 0 && inv->heldItem && inv->heldItem->data.type == 6) SendEquipped(inv, inv->heldItem, 0, 1);
}

// The bag is announced before its items, so a listener knows the bag when the first item arrives;
// AnnounceCarriedRemoved goes the other way round.
void AnnounceCarried(const CInventory* inv, const CBag* bag) {
  GameEvtInvBagAttachedRec r{inv->ownerKey, bag->index, bag->bagItem ? bag->bagItem->id : 0};
  GameEvtSend<GameEvtInvBagAttached>(&r);
  for (uint32_t s = 0; s < bag->slots.size(); ++s)
    if (bag->slots[s]) SendPlaced(inv, bag->slots[s], bag, s);
}

void AnnounceCarriedRemoved(const CInventory* inv, const CBag* bag) {
  for (uint32_t s = 0; s < bag->slots.size(); ++s)
    if (bag->slots[s]) SendLeft(inv, bag->slots[s], bag, s);
  GameEvtInvBagRec r{inv->ownerKey, bag->index};
  GameEvtSend<GameEvtInvBagRemoved>(&r);
}

// Puts a pair into a weapon set; null empties a position. An unchanged position sends no mask
// event, but the stored event at the end goes out in either case. Foreign inventories keep no
// sets.
void StoreWeaponSet(CInventory* inv, uint32_t set, CItem* first, CItem* second) {
  if (inv->foreign) return;
  CItem* wanted[2] = {first, second};
  // One bit for each set in the item's mask: set 0 is 1, set 1 is 2.
  const uint8_t bit = uint8_t(1u << set);
  for (int p = 0; p < 2; ++p) {
    CItem* old = inv->weaponSets[set][p];
    if (old == wanted[p]) continue;
    inv->weaponSets[set][p] = wanted[p];
    if (old) {
      old->weaponSetMask &= uint8_t(~bit);
      GameEvtInvWeaponMaskRec r{inv->ownerKey, old->id, old->weaponSetMask};
      GameEvtSend<GameEvtInvWeaponMask>(&r);
    }
    if (wanted[p]) {
      wanted[p]->weaponSetMask |= bit;
      GameEvtInvWeaponMaskRec r{inv->ownerKey, wanted[p]->id, wanted[p]->weaponSetMask};
      GameEvtSend<GameEvtInvWeaponMask>(&r);
    }
  }
  GameEvtInvWeaponSetRec r{inv->ownerKey, set};
  GameEvtSend<GameEvtInvWeaponSetStored>(&r);
}

// Copies what both hands hold into the active set, empty hands included. A bag with fewer than two
// slots has no pair to copy.
void SyncActiveSet(CInventory* inv) {
  const CBag* eq = inv->equippedBag;
  if (!eq || eq->slots.size() < 2) return;
  StoreWeaponSet(inv, inv->activeWeaponSet, eq->slots[0], eq->slots[1]);
}

// Takes the item out of each set its mask names, clearing the position its hand class gives and
// keeping the partner. A second-hand item with mask 3 leaves sets 0 and 1 as (first, null).
void LeaveWeaponSets(CInventory* inv, CItem* item) {
  if (inv->foreign || !item->weaponSetMask) return;
  const uint32_t hand = HandClass(item);
  if (hand == 2) return;
  for (uint32_t set = 0; set < IT_WEAPON_SETS; ++set) {
    if (!(item->weaponSetMask & (1u << set))) continue;
    CItem* const* pair = inv->weaponSets[set];
    if (hand == 1)
      StoreWeaponSet(inv, set, pair[0], nullptr);
    else
      StoreWeaponSet(inv, set, nullptr, pair[1]);
  }
}

// The caller must have made sure that the slot exists and is empty and that the item lies in no
// other slot; otherwise the used count and the old slot would go wrong.
void Place(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
  bag->slots[slot] = item;
  ++bag->usedSlots;
  // State, bag and slot are set before any event, since Visible reads all three.
  item->state |= IT_STATE_PLACED;
  item->bag = bag;
  item->slot = uint8_t(slot);
  if (bag->kind == 2) {
    SendEquipped(inv, item, slot, Visible(inv, item));
    if (slot < 2) {
      // The other hand may have become hidden or shown: a two-handed item placed in slot 0 hides
      // slot 1.
      RefreshHand(inv, 1 - slot);
      SyncActiveSet(inv);
    }
  } else if (Announced(bag)) {
    SendPlaced(inv, item, bag, slot);
  }
}

// Needs an item that InSlot accepts. Apart from the active set, which follows the hands, weapon
// sets are left alone; callers that want the item out of them call LeaveWeaponSets.
void TakeOut(CInventory* inv, CItem* item) {
  CBag* bag = item->bag;
  // Kept in a local because the item's own fields are cleared before the events that still need
  // the slot.
  const uint32_t slot = item->slot;
  bag->slots[slot] = nullptr;
  --bag->usedSlots;
  item->state &= ~IT_STATE_PLACED;
  item->bag = nullptr;
  item->slot = 0;
  if (bag->kind == 2) {
    GameEvtInvUnequippedRec r{inv->ownerKey, item->id, slot};
    GameEvtSend<GameEvtInvUnequipped>(&r);
    // The slot is empty by now, so after a two-handed item leaves slot 0 the item in slot 1 is
    // reported as visible.
    if (slot < 2) RefreshHand(inv, 1 - slot);
    SendLeft(inv, item, bag, slot);
    if (slot < 2) SyncActiveSet(inv);
  } else if (Announced(bag)) {
    SendLeft(inv, item, bag, slot);
  }
}

// The item lies in the slot its record names.
bool InSlot(const CItem* item) {
  return item->bag && item->slot < item->bag->slots.size() && item->bag->slots[item->slot] == item;
}

// Gives the address of the pointer that holds such a bag, so that callers can read, fill or clear
// it. The result is null for a bag without a position in an inventory.
CBag** PlaceOf(CInventory* inv, const CBag* bag) {
  if (bag->kind == 2) return &inv->equippedBag;
  return bag->index <= kMaxIndex ? &inv->bags[bag->index] : nullptr;
}

// Call only when Attached holds, as the result of PlaceOf is used unchecked. The items stay in the
// bag's slots and lose just the placed flag and their weapon sets; the bag itself is not freed.
void Detach(CInventory* inv, CBag* bag) {
  for (CItem* item : bag->slots) {
    if (!item) continue;
    item->state &= ~IT_STATE_PLACED;
    LeaveWeaponSets(inv, item);
  }
  *PlaceOf(inv, bag) = nullptr;
  if (bag->kind == 4) --inv->storageBagCount;
  if (bag->kind == 1) AnnounceCarriedRemoved(inv, bag);
  bag->owner = nullptr;
}

bool Attached(CInventory* inv, const CBag* bag) {
  CBag** place = PlaceOf(inv, bag);
  return place && *place == bag;
}

}  // namespace

// ---- Inventories ------------------------------------------------------------------------------

CInventory* ItCliInvFind(uint32_t ownerKey) {
  auto& table = ItCliCtx()->inventories;
  auto it = table.find(ownerKey);
  return it == table.end() ? nullptr : it->second.get();
}

CInventory* ItCliInvFromServer(const char* op, uint32_t ownerKey) {
  CInventory* inv = ItCliInvFind(ownerKey);
  if (!inv) LogMsg(2, "%s (owner %u): no such inventory", op, ownerKey);
  return inv;
}

bool ItCliInvCreate(uint32_t ownerKey, uint32_t foreign) {
  ItCliContext* ctx = ItCliCtx();
  if (ctx->inventories.count(ownerKey)) {
    LogMsg(2, "ItCliInvCreate (owner %u): the inventory exists", ownerKey);
    return false;
  }
  auto inv = std::make_unique<CInventory>();
  inv->ownerKey = ownerKey;
  inv->foreign = foreign != 0;
  // Taken before the move below; moving the unique_ptr leaves the inventory at the same address.
  if (!foreign) ctx->playerInventory = inv.get();
  ctx->inventories.emplace(ownerKey, std::move(inv));
  return true;
}

namespace {

// Works on the context it is given, so it can run during teardown. The items must still exist,
// because their weapon set masks are written.
void DestroyIn(ItCliContext* ctx, CInventory* inv) {
  for (CBag*& bag : inv->bags) {
    if (!bag) continue;
    ItCliBagFreeIn(ctx, bag);
    bag = nullptr;
  }
  // Freed too: a bag left behind would name an inventory that no longer exists.
  if (inv->equippedBag) ItCliBagFreeIn(ctx, inv->equippedBag);
  inv->equippedBag = nullptr;
  // Bags that name this inventory without standing in one of its positions stay in the table and
  // only lose their owner.
  for (CBag* bag : ctx->bags)
    if (bag && bag->owner == inv) bag->owner = nullptr;
  for (auto& pair : inv->weaponSets)
    for (CItem*& item : pair)
      if (item) {
        item->weaponSetMask = 0;
        item = nullptr;
      }
  inv->heldItem = nullptr;
  inv->storageBagCount = 0;
  if (ctx->playerInventory == inv) ctx->playerInventory = nullptr;
  // This destroys the inventory, so inv must not be used afterwards.
  ctx->inventories.erase(inv->ownerKey);
}

}  // namespace

bool ItCliInvDestroy(uint32_t ownerKey) {
  CInventory* inv = ItCliInvFromServer("ItCliInvDestroy", ownerKey);
  if (!inv) return false;
  DestroyIn(ItCliCtx(), inv);
  return true;
}

void ItCliInvResetIn(ItCliContext* ctx) {
  while (!ctx->inventories.empty()) DestroyIn(ctx, ctx->inventories.begin()->second.get());
  // What is left belongs to no inventory. These bags are deleted directly, without handing back
  // places one by one, since the table, free list and index are emptied as a whole below.
  for (CBag* bag : ctx->bags)
    if (bag) {
      ItCliBagClearSlots(bag);
      if (bag->bagItem && bag->bagItem->providedBag == bag) bag->bagItem->providedBag = nullptr;
      ctx->bagPool.Delete(bag);
    }
  ctx->bags.clear();
  ctx->bagFree.clear();
  ctx->bagById.clear();
  ctx->bagTableFullLogged = false;
}

// Removes pointers without sending events. An item does not record its inventory, so all of them
// are searched for the held item and the weapon sets.
void ItCliInvForgetItem(ItCliContext* ctx, CItem* item) {
  if (InSlot(item)) {
    item->bag->slots[item->slot] = nullptr;
    --item->bag->usedSlots;
  }
  item->bag = nullptr;
  // The bag's link is cut only if it leads back to this item; the bag may have been given to
  // another one.
  if (item->providedBag && item->providedBag->bagItem == item) item->providedBag->bagItem = nullptr;
  item->providedBag = nullptr;
  for (auto& [key, inv] : ctx->inventories) {
    if (inv->heldItem == item) inv->heldItem = nullptr;
    for (auto& pair : inv->weaponSets)
      for (CItem*& p : pair)
        if (p == item) p = nullptr;
  }
}

// ---- Bags in an inventory ---------------------------------------------------------------------

bool ItCliInvAttachBag(CInventory* inv, CBag* bag) {
  if (bag->kind != 2 && bag->index > kMaxIndex) return true;  // lives in the bag table only
  CBag** place = PlaceOf(inv, bag);
  if (*place) return Refuse("ItCliInvAttachBag", bag->kind == 2 ? "a second equipped-items bag" : "bag place taken");
  *place = bag;
  if (bag->kind == 4) ++inv->storageBagCount;
  // Items may already lie in the bag, for instance after a detach took their flag away.
  for (CItem* item : bag->slots)
    if (item) item->state |= IT_STATE_PLACED;
  bag->owner = inv;
  if (bag->kind == 1) AnnounceCarried(inv, bag);
  return true;
}

bool ItCliInvDetachBag(CInventory* inv, CBag* bag) {
  if (!Attached(inv, bag)) return Refuse("ItCliInvDetachBag", "the bag is not attached to the inventory");
  Detach(inv, bag);
  return true;
}

// Unlike ItCliInvAttachBag, this sets the bag's index itself and links the item that provides the
// bag.
bool ItCliInvAttachCarriedBag(CInventory* inv, CBag* bag, uint32_t index) {
  if (index >= IT_CARRIED_BAGS) return Refuse("ItCliInvAttachCarriedBag", "bag index out of range");
  if (inv->bags[index]) return Refuse("ItCliInvAttachCarriedBag", "bag place taken");
  bag->owner = inv;
  bag->index = index;
  if (CItem* item = bag->bagItem) {
    item->providedBag = bag;
    // The item is now the bag, not the content of a slot, yet it still counts as placed.
    item->bag = nullptr;
    item->state |= IT_STATE_PLACED;
  }
  inv->bags[index] = bag;
  if (bag->kind == 1) AnnounceCarried(inv, bag);
  return true;
}

// The bag stays in the bag table with its contents, and unlike in Detach the items keep their
// placed flag and weapon sets.
bool ItCliInvRemoveCarriedBag(CInventory* inv, CBag* bag) {
  if (bag->index >= IT_CARRIED_BAGS || inv->bags[bag->index] != bag)
    return Refuse("ItCliInvRemoveCarriedBag", "the bag is not a carried bag of the inventory");
  inv->bags[bag->index] = nullptr;
  if (bag->kind == 1) AnnounceCarriedRemoved(inv, bag);
  bag->owner = nullptr;
  return true;
}

CBag* ItCliInvCreateBag(CInventory* inv, uint32_t kind, uint32_t index, uint32_t id, uint32_t slotCount,
                        CItem* bagItem) {
  if (slotCount > IT_BAG_SLOTS_MAX) {
    Refuse("ItCliInvCreateBag", "slot count out of range");
    return nullptr;
  }
  if (!ItCliBagHasRoom("ItCliInvCreateBag", id)) return nullptr;
  // The message's index counts only for kinds 1 and 4: a bag of kind 3 goes to position 6 whatever
  // index came with it.
  const uint32_t at = ItCliBagIndexOfKind(kind, index);
  CBag* old = ItCliBagFind(id);
  CBag* taken = kind == 2 ? inv->equippedBag : at <= kMaxIndex ? inv->bags[at] : nullptr;
  // The position may be held by the very bag that is being replaced; any other bag there is a
  // conflict.
  if (taken && taken != old) {
    Refuse("ItCliInvCreateBag", kind == 2 ? "a second equipped-items bag" : "bag place taken");
    return nullptr;
  }
  if (old) {
    // Freed while an inventory still pointed at it, the old bag would be used after its end.
    if (old->owner && Attached(old->owner, old)) Detach(old->owner, old);
    ItCliBagFree(old);
  }
  CBag* bag = ItCliBagCreate();
  ItCliBagInit(bag, kind, at, id, slotCount, bagItem);
  if (bagItem) {
    bagItem->providedBag = bag;
    bagItem->state |= IT_STATE_PLACED;
  }
  // The checks above and the removal of the old bag leave the position empty, so this finds it
  // free.
  ItCliInvAttachBag(inv, bag);
  return bag;
}

bool ItCliInvMakeCarriedBag(CInventory* inv, CItem* bagItem, uint32_t index, uint32_t id, uint32_t slotCount) {
  const char* op = "ItCliInvMakeCarriedBag";
  if (index >= IT_CARRIED_BAGS) return Refuse(op, "bag index out of range");
  if (slotCount > IT_BAG_SLOTS_MAX) return Refuse(op, "slot count out of range");
  if (bagItem->providedBag) return Refuse(op, "the item provides a bag already");
  if (!ItCliBagHasRoom(op, id)) return false;
  CBag* old = ItCliBagFind(id);
  if (inv->bags[index] && inv->bags[index] != old) return Refuse(op, "bag place taken");
  // Also refuses an item whose record and slot disagree, which TakeOut would otherwise turn into
  // clearing another item's slot.
  if (bagItem->bag && !InSlot(bagItem)) return Refuse(op, "the item's slot does not hold it");
  if (bagItem->bag) {
    // Done before the old bag is freed, because the item may lie in that very bag.
    TakeOut(inv, bagItem);
    LeaveWeaponSets(inv, bagItem);
  }
  if (old) {
    if (old->owner && Attached(old->owner, old)) Detach(old->owner, old);
    ItCliBagFree(old);
  }
  CBag* bag = ItCliBagCreate();
  ItCliBagInit(bag, 1, index, id, slotCount, bagItem);
  return ItCliInvAttachCarriedBag(inv, bag, index);
}

bool ItCliInvTakeOffCarriedBag(CInventory* inv, CItem* bagItem, CBag* bag, uint32_t slot) {
  const char* op = "ItCliInvTakeOffCarriedBag";
  CBag* provided = bagItem->providedBag;
  if (!provided || provided->index >= IT_CARRIED_BAGS || inv->bags[provided->index] != provided)
    return Refuse(op, "the item provides no carried bag of the inventory");
  // The provided bag is about to leave the inventory, so an item put into it would go along with
  // it.
  if (bag == provided) return Refuse(op, "the item cannot go into its own bag");
  if (slot >= bag->slots.size()) return Refuse(op, "slot beyond the bag");
  if (bag->slots[slot]) return Refuse(op, "slot occupied");
  // Cannot refuse here, as the same two conditions were tested above.
  ItCliInvRemoveCarriedBag(inv, provided);
  bagItem->providedBag = nullptr;
  Place(inv, bagItem, bag, slot);
  return true;
}

// The second position may be empty, which makes this a move: with a bag at 1 and none at 3,
// position 3 gets the bag and 1 becomes empty. Items need no change, since they point at their bag
// and not at its index.
bool ItCliInvSwapBags(CInventory* inv, uint32_t first, uint32_t second) {
  if (first >= IT_CARRIED_BAGS || second >= IT_CARRIED_BAGS) return Refuse("ItCliInvSwapBags", "bag index out of range");
  if (!inv->bags[first]) return Refuse("ItCliInvSwapBags", "no bag at the first index");
  std::swap(inv->bags[first], inv->bags[second]);
  if (inv->bags[first]) inv->bags[first]->index = first;
  inv->bags[second]->index = second;
  GameEvtInvBagsSwappedRec r{inv->ownerKey, first, second};
  GameEvtSend<GameEvtInvBagsSwapped>(&r);
  return true;
}

// Moves the items to the front in their order: (empty, A, empty, B) becomes (A, B, empty, empty).
// The used count stays the same.
bool ItCliInvCompactBag(CInventory* inv, CBag* bag) {
  uint32_t to = 0;
  for (uint32_t from = 0; from < bag->slots.size(); ++from) {
    CItem* item = bag->slots[from];
    if (!item) continue;
    // Cleared before the write below, so an item that is already in the right slot is put straight
    // back.
    bag->slots[from] = nullptr;
    bag->slots[to] = item;
    item->slot = uint8_t(to++);
  }
  if (bag->kind == 1) {
    GameEvtInvBagRec r{inv->ownerKey, bag->index};
    GameEvtSend<GameEvtInvBagCompacted>(&r);
  }
  return true;
}

bool ItCliInvResizeBag(CInventory* inv, CBag* bag, uint32_t slotCount) {
  if (slotCount > IT_BAG_SLOTS_MAX) return Refuse("ItCliInvResizeBag", "slot count out of range");
  // Items beyond the new end are taken out first: left in place they would
  // name slots the bag no longer has.
  for (uint32_t s = slotCount; s < bag->slots.size(); ++s) {
    CItem* item = bag->slots[s];
    if (!item) continue;
    // Going from 10 slots to 5 takes out whatever lies in slots 5 to 9. Those items live on
    // without a bag.
    TakeOut(inv, item);
    LeaveWeaponSets(inv, item);
  }
  bag->slots.resize(slotCount, nullptr);
  GameEvtInvBagResizedRec r{inv->ownerKey, bag->index, slotCount};
  GameEvtSend<GameEvtInvBagResized>(&r);
  return true;
}

// ---- Items in slots ---------------------------------------------------------------------------

bool ItCliInvPlaceItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
  if (slot >= bag->slots.size()) return Refuse("ItCliInvPlaceItem", "slot beyond the bag");
  if (bag->slots[slot]) return Refuse("ItCliInvPlaceItem", "slot occupied");
  // An item that already lies somewhere has to go through ItCliInvMoveItem, which empties its old
  // slot first.
  if (item->bag) return Refuse("ItCliInvPlaceItem", "the item lies in a slot");
  Place(inv, item, bag, slot);
  return true;
}

// Keeps the item in its inactive weapon sets, where ItCliInvRemoveItem takes it out of them too.
bool ItCliInvTakeOut(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
  if (slot >= bag->slots.size() || bag->slots[slot] != item || !InSlot(item))
    return Refuse("ItCliInvTakeOut", "the slot does not hold the item");
  TakeOut(inv, item);
  return true;
}

bool ItCliInvRemoveItem(CInventory* inv, CItem* item) {
  if (!InSlot(item)) return Refuse("ItCliInvRemoveItem", "the item lies in no slot");
  TakeOut(inv, item);
  LeaveWeaponSets(inv, item);
  return true;
}

bool ItCliInvMoveItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot) {
  if (slot >= bag->slots.size()) return Refuse("ItCliInvMoveItem", "slot beyond the bag");
  // The item's own slot is allowed as a target; it is then taken out and placed again, with the
  // events of both steps.
  if (bag->slots[slot] && bag->slots[slot] != item) return Refuse("ItCliInvMoveItem", "slot occupied");
  if (item->bag && !InSlot(item)) return Refuse("ItCliInvMoveItem", "the item's slot does not hold it");
  if (item->bag) TakeOut(inv, item);
  Place(inv, item, bag, slot);
  // An item put into storage cannot stay in a weapon set; in other bags it keeps its sets.
  if (bag->kind == 4) LeaveWeaponSets(inv, item);
  return true;
}

bool ItCliInvSwapItems(CInventory* inv, CItem* first, CItem* second) {
  if (first == second || !InSlot(first) || !InSlot(second))
    return Refuse("ItCliInvSwapItems", "both items must lie in slots");
  // Whichever item is heading for a storage bag leaves its weapon sets.
  if (first->bag->kind == 4) LeaveWeaponSets(inv, second);
  if (second->bag->kind == 4) LeaveWeaponSets(inv, first);
  // Both positions are noted first because TakeOut clears them, and both items come out before
  // either goes in because Place needs empty slots.
  CBag* bagA = first->bag;
  CBag* bagB = second->bag;
  const uint32_t slotA = first->slot, slotB = second->slot;
  TakeOut(inv, first);
  TakeOut(inv, second);
  Place(inv, first, bagB, slotB);
  Place(inv, second, bagA, slotA);
  return true;
}

// ---- Weapon sets, hands and gold --------------------------------------------------------------

bool ItCliInvSetWeaponSet(CInventory* inv, uint32_t set, CItem* first, CItem* second) {
  if (set >= IT_WEAPON_SETS) return Refuse("ItCliInvSetWeaponSet", "weapon set out of range");
  StoreWeaponSet(inv, set, first, second);
  return true;
}

bool ItCliInvSetActiveWeaponSet(CInventory* inv, uint32_t set) {
  if (set >= IT_WEAPON_SETS) return Refuse("ItCliInvSetActiveWeaponSet", "weapon set out of range");
  if (inv->foreign || inv->activeWeaponSet == set) return true;
  // Equips nothing by itself; from now on SyncActiveSet stores changes of the hands in this set.
  inv->activeWeaponSet = set;
  GameEvtInvWeaponSetRec r{inv->ownerKey, set};
  GameEvtSend<GameEvtInvActiveWeaponSet>(&r);
  return true;
}

// Null empties the hand. Both hands are refreshed since a held item hides both.
void ItCliInvSetHeldItem(CInventory* inv, CItem* item) {
  inv->heldItem = item;
  RefreshHand(inv, 0);
  RefreshHand(inv, 1);
}

void ItCliInvAddCarriedGold(CInventory* inv, int32_t amount) {
  // A negative amount subtracts through unsigned wrap-around: 200 plus -50 gives 150. Nothing
  // stops the total from wrapping below zero.
  inv->carriedGold += uint32_t(amount);
  GameEvtInvGoldRec r{inv->ownerKey, inv->carriedGold};
  GameEvtSend<GameEvtInvCarriedGold>(&r);
}

void ItCliInvAddStorageGold(CInventory* inv, int32_t amount) {
  inv->storageGold += uint32_t(amount);
  GameEvtInvGoldRec r{inv->ownerKey, inv->storageGold};
  GameEvtSend<GameEvtInvStorageGold>(&r);
}

// Appends behind the ids already counted, so several groups can fill one array. With *count at 8
// and a maximum of 10, at most two ids are added and the rest are left out silently.
void ItCliInvCollectItemIds(CInventory* inv, uint32_t group, uint32_t maximum, uint32_t* ids, uint32_t* count) {
  EDASSERT(group >= 1 && group <= 5);
  if (*count >= maximum) return;
  auto collect = [&](const CBag* bag) {
    if (!bag) return;
    for (const CItem* item : bag->slots) {
      if (*count >= maximum) return;
      if (item) ids[(*count)++] = item->id;
    }
  };
  // Groups follow the bag kinds, with the fixed positions 5 and 6 for kinds 5 and 3 and storage
  // from 7 up.
  switch (group) {
    case 1: for (uint32_t i = 0; i < IT_CARRIED_BAGS; ++i) collect(inv->bags[i]); break;
    case 2: collect(inv->equippedBag); break;
    case 3: collect(inv->bags[6]); break;
    case 4: for (uint32_t i = 7; i <= kMaxIndex; ++i) collect(inv->bags[i]); break;
    default: collect(inv->bags[5]); break;
  }
}

bool ItCliInvSetEquipRecord(uint32_t ownerKey, uint32_t count, const uint32_t* values) {
  CInventory* inv = ItCliInvFind(ownerKey);
  // Without a record nobody has asked through ItCliRequestEquipRecord, so the message is ignored
  // and not treated as a refusal.
  if (!inv || !inv->equipRecord) return true;
  if (count > IT_EQUIP_RECORD_ENTRIES || (count && !values))
    return Refuse("ItCliInvSetEquipRecord", "group count out of range");
  EquipRecord& rec = *inv->equipRecord;
  // Wipes the former contents, so entries past the new count read as zero.
  rec = EquipRecord{};
  rec.count = count;
  for (uint32_t e = 0; e < count; ++e)
    for (uint32_t v = 0; v < IT_EQUIP_RECORD_VALUES; ++v) rec.entries[e][v] = values[e * IT_EQUIP_RECORD_VALUES + v];
  // Set before the event, so that a listener can fetch the record at once.
  rec.valid = 1;
  GameEvtInvEquipRecordRec r{ownerKey};
  GameEvtSend<GameEvtInvEquipRecordArrived>(&r);
  return true;
}

// ---- Accessors --------------------------------------------------------------------------------

namespace {

// The accessors built on this assert that a player inventory exists; ItCliHasPlayerInventory is
// the way to ask beforehand.
CInventory* Player() {
  CInventory* inv = ItCliCtx()->playerInventory;
  EDASSERT(inv);
  return inv;
}

const CBag* PlayerBag(uint32_t index) {
  EDASSERT(index <= kMaxIndex);
  return Player()->bags[index];
}

}  // namespace

bool ItCliHasPlayerInventory() { return ItCliCtx()->playerInventory != nullptr; }
uint32_t ItCliGetPlayerOwnerKey() { return Player()->ownerKey; }

// Gives the bag's own id, while ItCliGetInventoryBagId gives the id of the item that provides the
// bag. Index -1 and an empty position both give 0.
uint32_t ItCliInventoryFind(int32_t bagIndex) {
  if (bagIndex == -1) return 0;
  EDASSERT(bagIndex >= 0);
  const CBag* bag = PlayerBag(uint32_t(bagIndex));
  return bag ? bag->id : 0;
}

uint32_t ItCliGetInventoryBagId(uint32_t bagIndex) {
  const CBag* bag = PlayerBag(bagIndex);
  return bag && bag->bagItem ? bag->bagItem->id : 0;
}
uint32_t ItCliGetBagUsedSlots(uint32_t bagIndex) {
  const CBag* bag = PlayerBag(bagIndex);
  return bag ? bag->usedSlots : 0;
}
uint32_t ItCliGetBagSlotCount(uint32_t bagIndex) {
  const CBag* bag = PlayerBag(bagIndex);
  return bag ? uint32_t(bag->slots.size()) : 0;
}

uint32_t ItCliGetBagItems(uint32_t bagIndex, std::vector<uint32_t>* ids) {
  const CBag* bag = PlayerBag(bagIndex);
  if (!bag) return 0;
  // The vector grows but does not shrink, so the returned slot count, not its size, tells how many
  // entries belong to this bag. Empty slots are 0, which keeps the position equal to the slot.
  if (ids->size() < bag->slots.size()) ids->resize(bag->slots.size());
  for (size_t s = 0; s < bag->slots.size(); ++s) (*ids)[s] = bag->slots[s] ? bag->slots[s]->id : 0;
  return uint32_t(bag->slots.size());
}

uint32_t ItCliGetStorageBagCount() { return Player()->storageBagCount; }
uint32_t ItCliGetCarriedGold() { return Player()->carriedGold; }
uint32_t ItCliGetStorageGold() { return Player()->storageGold; }
uint32_t ItCliGetActiveWeaponSet() { return Player()->activeWeaponSet; }

void ItCliGetWeaponSet(uint32_t set, uint32_t out[2]) {
  EDASSERT(set < IT_WEAPON_SETS);
  CItem* const* pair = Player()->weaponSets[set];
  out[0] = pair[0] ? pair[0]->id : 0;
  // A two-handed first item hides the second, although the set still holds it.
  out[1] = pair[1] && !(pair[0] && (pair[0]->data.flags & IT_ITEM_FLAG_TWO_HANDED)) ? pair[1]->id : 0;
}

// Pass 0 to start and the last result to go on; 0 comes back when nothing more matches. After an
// item in bag 1, slot 4, the search resumes at bag 1, slot 5.
uint32_t ItCliFindItemByLookupId(uint32_t lookupId, uint32_t previousItem) {
  CInventory* inv = Player();
  uint32_t index = 0, slot = 0;
  if (previousItem) {
    const CItem* prev = ItCliItemFind(previousItem);
    // If the previous item has left the player's carried bags there is no point to resume from, so
    // the search ends.
    if (!prev || !InSlot(prev) || prev->bag->kind != 1 || prev->bag->owner != inv ||
        prev->bag->index > kMaxIndex || inv->bags[prev->bag->index] != prev->bag)
      return 0;
    index = prev->bag->index;
    slot = prev->slot + 1u;
  }
  for (; index <= kMaxIndex; ++index, slot = 0) {
    const CBag* bag = inv->bags[index];
    if (!bag || bag->kind < 1) continue;
    // Carried bags stand before the other kinds, so the first bag of a higher kind ends the
    // search.
    if (bag->kind > 1) break;
    for (; slot < bag->slots.size(); ++slot)
      if (bag->slots[slot] && bag->slots[slot]->data.lookupId == lookupId) return bag->slots[slot]->id;
  }
  return 0;
}

void ItCliCollectCarriedItems(uint32_t ownerKey, uint32_t maximum, uint32_t* ids, uint32_t* count) {
  *count = 0;
  CInventory* inv = ItCliInvFind(ownerKey);
  if (!inv) return;
  // Carried items go first, so a small maximum cuts off equipped items before carried ones.
  ItCliInvCollectItemIds(inv, 1, maximum, ids, count);
  ItCliInvCollectItemIds(inv, 2, maximum, ids, count);
}

// The id is returned even when the item is hidden; visible tells the two cases apart. An unknown
// owner or an empty slot gives 0 for both.
uint32_t ItCliGetEquippedItem(uint32_t ownerKey, uint32_t slot, uint32_t* visible) {
  EDASSERT(slot <= 8 && visible);
  *visible = 0;
  const CInventory* inv = ItCliInvFind(ownerKey);
  const CBag* eq = inv ? inv->equippedBag : nullptr;
  if (!eq || slot >= eq->slots.size() || !eq->slots[slot]) return 0;
  *visible = Visible(inv, eq->slots[slot]);
  return eq->slots[slot]->id;
}

uint32_t ItCliGetEquipRecord(uint32_t ownerKey, ItCliEquipRecord* out) {
  const CInventory* inv = ItCliInvFind(ownerKey);
  *out = ItCliEquipRecord{};
  if (!inv || !inv->equipRecord || !inv->equipRecord->valid) return 0;
  out->count = inv->equipRecord->count;
  // Copies the rows as one run of values, which relies on both tables having the same row length.
  std::copy(&inv->equipRecord->entries[0][0], &inv->equipRecord->entries[0][0] + sizeof out->entries / sizeof(uint32_t),
            &out->entries[0][0]);
  return 1;
}

uint32_t ItCliHasEquipRecord(uint32_t ownerKey) {
  const CInventory* inv = ItCliInvFind(ownerKey);
  return inv && inv->equipRecord && inv->equipRecord->valid ? 1 : 0;
}

void ItCliRequestEquipRecord(uint32_t ownerKey) {
  CInventory* inv = ItCliInvFind(ownerKey);
  if (!inv) {
    LogMsg(2, "ItCliRequestEquipRecord (owner %u): no such inventory", ownerKey);
    return;
  }
  // The record made here is what lets ItCliInvSetEquipRecord accept the answer. Clearing valid
  // hides an older record until then.
  if (!inv->equipRecord) inv->equipRecord = std::make_unique<EquipRecord>();
  inv->equipRecord->valid = 0;
  ItCliMsgSend139(ownerKey);
}

bool ItCliCheckRange4(uint32_t value) { return value <= 4; }

const wchar* ItCliFormatGold(uint32_t amount, bool flag) {
  return reinterpret_cast<const wchar*>(ItemNameFormatGold(amount, flag));
}

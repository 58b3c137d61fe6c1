// The item messages. The server decides every outcome; a message naming an
// inventory, bag or item the client does not know, or breaking a rule of the
// inventory, is dropped with one log line and changes nothing.
#include "Base/rtl/LogApi.h"
#include "Item/ItCliInternal.h"

namespace {

// Wraps ItCliBagFind with the log line, so callers need only test for null; `op` names the message
// in the log.
CBag* BagFromServer(const char* op, uint32_t id) {
  CBag* bag = ItCliBagFind(id);
  if (!bag) LogMsg(2, "%s (bag %u): no such bag", op, id);
  return bag;
}

// A bag named by id that no other inventory holds (bags of the table only have no owner).
CBag* OwnBag(const char* op, CInventory* inv, uint32_t id) {
  CBag* bag = BagFromServer(op, id);
  // A bag without an owner passes, so null here means either an unknown id, already logged by
  // BagFromServer, or a bag held by another inventory.
  if (bag && bag->owner && bag->owner != inv) {
    LogMsg(2, "%s (bag %u): not a bag of inventory %u", op, id, inv->ownerKey);
    return nullptr;
  }
  return bag;
}

// An item that may be none (0); `ok` turns false, with the log line, for an unknown one.
CItem* OptionalItem(const char* op, uint32_t id, bool* ok) {
  // Id 0 returns null and leaves `ok` alone, so the caller must read `ok`, not the pointer, to
  // tell "no item" from "unknown item".
  if (!id) return nullptr;
  CItem* item = ItCliItemFromServer(op, id, false);
  // `ok` is only ever lowered, so one flag can be carried through several lookups and stays false
  // after the first failure.
  if (!item) *ok = false;
  return item;
}

// Shared by messages 323, 324, 338 and 339, which differ only in the two flags: `storage` picks
// the purse and `subtract` the sign.
void AddGold(const char* op, uint32_t key, uint32_t amount, bool storage, bool subtract) {
  CInventory* inv = ItCliInvFromServer(op, key);
  if (!inv) return;
  // The amount arrives unsigned and the direction comes from the message number: 250 in message
  // 338 becomes a delta of -250 on the carried gold, while in message 324 it adds 250 to the
  // storage gold.
  const int32_t delta = subtract ? -int32_t(amount) : int32_t(amount);
  storage ? ItCliInvAddStorageGold(inv, delta) : ItCliInvAddCarriedGold(inv, delta);
}

}  // namespace

// ---- Inventories, bags, gold, weapon sets and the held item

void ItCliContext::ItCliRecvMsg327(uint32_t key, uint32_t foreign) { ItCliInvCreate(key, foreign); }
void ItCliContext::ItCliInventoryRemove(uint32_t key) { ItCliInvDestroy(key); }
void ItCliContext::ItCliRecvMsg328(uint32_t key) { ItCliInvDestroy(key); }

void ItCliContext::ItCliRecvMsg322(uint32_t key, uint32_t kind, uint32_t index, uint32_t id, uint32_t slots,
                                   uint32_t bagItem) {
  const char* op = "item message 322";
  CInventory* inv = ItCliInvFromServer(op, key);
  bool ok = true;
  // The bag item is optional here: id 0 leaves `item` null and `ok` true, so the bag is created
  // without one. An unknown id leaves `ok` false and no bag is created. The lookup runs even when
  // the inventory was not found.
  CItem* item = OptionalItem(op, bagItem, &ok);
  if (inv && ok) ItCliInvCreateBag(inv, kind, index, id, slots, item);
}

void ItCliContext::ItCliRecvMsg329(uint32_t key, uint32_t index, uint32_t id, uint32_t slots, uint32_t bagItem) {
  const char* op = "item message 329";
  CInventory* inv = ItCliInvFromServer(op, key);
  // Unlike in message 322 the bag item is required: id 0 gets no special treatment and goes
  // through the same lookup as other ids, and a null result ends the message.
  CItem* item = inv ? ItCliItemFromServer(op, bagItem, false) : nullptr;
  if (item) ItCliInvMakeCarriedBag(inv, item, index, id, slots);
}

void ItCliContext::ItCliRecvMsg326(uint32_t key, uint32_t id) {
  CInventory* inv = ItCliInvFromServer("item message 326", key);
  // The conditional keeps OwnBag from running without an inventory, which it would dereference for
  // `ownerKey` in its log line.
  if (CBag* bag = inv ? OwnBag("item message 326", inv, id) : nullptr) ItCliInvCompactBag(inv, bag);
}

void ItCliContext::ItCliRecvMsg332(uint32_t key, uint32_t id, uint32_t slots) {
  CInventory* inv = ItCliInvFromServer("item message 332", key);
  if (CBag* bag = inv ? OwnBag("item message 332", inv, id) : nullptr) ItCliInvResizeBag(inv, bag, slots);
}

void ItCliContext::ItCliRecvMsg337(uint32_t key, uint32_t id) {
  CInventory* inv = ItCliInvFromServer("item message 337", key);
  // Looks the bag up by id alone, without the owner comparison OwnBag makes, so ItCliInvDetachBag
  // can be handed a bag whose owner is not `inv`.
  if (CBag* bag = inv ? BagFromServer("item message 337", id) : nullptr) ItCliInvDetachBag(inv, bag);
}

void ItCliContext::ItCliRecvMsg335(uint32_t key, uint32_t first, uint32_t second) {
  // `first` and `second` are passed on as received; no bag is looked up at this level.
  if (CInventory* inv = ItCliInvFromServer("item message 335", key)) ItCliInvSwapBags(inv, first, second);
}

void ItCliContext::ItCliRecvMsg323(uint32_t key, uint32_t amount) { AddGold("item message 323", key, amount, false, false); }
void ItCliContext::ItCliRecvMsg324(uint32_t key, uint32_t amount) { AddGold("item message 324", key, amount, true, false); }
void ItCliContext::ItCliRecvMsg338(uint32_t key, uint32_t amount) { AddGold("item message 338", key, amount, false, true); }
void ItCliContext::ItCliRecvMsg339(uint32_t key, uint32_t amount) { AddGold("item message 339", key, amount, true, true); }

void ItCliContext::ItCliRecvMsg321(uint32_t key, uint32_t itemId, uint32_t bagId, uint32_t slot) {
  const char* op = "item message 321";
  CInventory* inv = ItCliInvFromServer(op, key);
  // Each lookup runs only if the one before it succeeded, so the first failure ends the chain and
  // a non-null `bag` proves that `inv` and `item` are valid too. Messages 334 and 343 rely on the
  // same chain.
  CItem* item = inv ? ItCliItemFromServer(op, itemId, false) : nullptr;
  CBag* bag = item ? OwnBag(op, inv, bagId) : nullptr;
  // The composite request below comes after the placement has succeeded, so an item that was
  // refused a slot requests nothing.
  if (!bag || !ItCliInvPlaceItem(inv, item, bag, slot)) return;
  if (item->data.flags & IT_FLAG_COMPOSITE) ItCliFileTableRequestComposite(item->data.fileId);
}

void ItCliContext::ItCliRecvMsg334(uint32_t key, uint32_t itemId, uint32_t bagId, uint32_t slot) {
  const char* op = "item message 334";
  CInventory* inv = ItCliInvFromServer(op, key);
  CItem* item = inv ? ItCliItemFromServer(op, itemId, false) : nullptr;
  if (CBag* bag = item ? OwnBag(op, inv, bagId) : nullptr) ItCliInvMoveItem(inv, item, bag, slot);
}

void ItCliContext::ItCliRecvMsg336(uint32_t key, uint32_t itemId) {
  CInventory* inv = ItCliInvFromServer("item message 336", key);
  // Uses the plain find instead of ItCliItemFromServer because an unknown item is an expected case
  // here and should end quietly.
  CItem* item = ItCliItemFind(itemId);
  if (!inv || !item) return;  // an item already gone is no fault of the server's
  // Must come before the call below, which reads the item's own `bag` and `slot`.
  // ItCliBagClearSlots leaves items in just this state, with a null bag, when their bag is emptied
  // or freed.
  if (!item->bag) {
    LogMsg(2, "item message 336 (item %u): the item lies in no slot", itemId);
    return;
  }
  ItCliInvTakeOut(inv, item, item->bag, item->slot);
}

void ItCliContext::ItCliRecvMsg341(uint32_t key, uint32_t first, uint32_t second) {
  const char* op = "item message 341";
  CInventory* inv = ItCliInvFromServer(op, key);
  CItem* a = inv ? ItCliItemFromServer(op, first, false) : nullptr;
  CItem* b = a ? ItCliItemFromServer(op, second, false) : nullptr;
  // Testing `b` is enough: it can be non-null only when the inventory and the first item were
  // found as well.
  if (b) ItCliInvSwapItems(inv, a, b);
}

void ItCliContext::ItCliRecvMsg343(uint32_t key, uint32_t bagItem, uint32_t bagId, uint32_t slot) {
  const char* op = "item message 343";
  CInventory* inv = ItCliInvFromServer(op, key);
  CItem* item = inv ? ItCliItemFromServer(op, bagItem, false) : nullptr;
  CBag* bag = item ? OwnBag(op, inv, bagId) : nullptr;
  // `item` is the bag item being taken off, while `bag` and `slot` come from the message's
  // separate bag id and slot; the bag must pass OwnBag's owner test first.
  if (bag) ItCliInvTakeOffCarriedBag(inv, item, bag, slot);
}

void ItCliContext::ItCliRecvMsg330(uint32_t key, uint32_t set, uint32_t first, uint32_t second) {
  const char* op = "item message 330";
  CInventory* inv = ItCliInvFromServer(op, key);
  // Starts false without an inventory, and OptionalItem cannot raise it again, so the final test
  // covers the inventory and both items at once.
  bool ok = inv != nullptr;
  CItem* a = OptionalItem(op, first, &ok);
  // Skipped once something has failed, so an unknown first item does not also produce a log line
  // for the second. With ids 0 and 7, `a` is null, `ok` stays true, and item 7 alone decides
  // whether the set is changed.
  CItem* b = ok ? OptionalItem(op, second, &ok) : nullptr;
  if (ok) ItCliInvSetWeaponSet(inv, set, a, b);
}

void ItCliContext::ItCliRecvMsg331(uint32_t key, uint32_t set) {
  if (CInventory* inv = ItCliInvFromServer("item message 331", key)) ItCliInvSetActiveWeaponSet(inv, set);
}

void ItCliContext::ItCliRecvMsg340(uint32_t key, uint32_t itemId) {
  CInventory* inv = ItCliInvFromServer("item message 340", key);
  bool ok = inv != nullptr;
  CItem* item = OptionalItem("item message 340", itemId, &ok);
  // Item id 0 reaches this call as a null item with `ok` still true, whereas an unknown id stops
  // before it and leaves the held item as it was.
  if (ok) ItCliInvSetHeldItem(inv, item);
}

void ItCliContext::ItCliRecvMsg352(uint32_t key, const uint32_t* groups) {
  // The first word is split off as its own argument and the rest is passed as an array, so
  // `groups` must hold at least one element. The key is handed on without an inventory lookup
  // here, unlike in the handlers above.
  ItCliInvSetEquipRecord(key, groups[0], groups + 1);
}

// ---- Not built yet: taken and ignored

void ItCliContext::AvAgentTakeValue(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg313(uint32_t) {}
void ItCliContext::ItCliRecvMsg314(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg316(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg317(uint32_t, const wchar*) {}
void ItCliContext::ItCliRecvMsg319(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg344(uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg345(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg346(uint32_t) {}
void ItCliContext::ItCliRecvMsg349(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg350(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg351(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg353(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg354(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg355(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg356(uint32_t, uint32_t, uint32_t, const wchar*, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg357(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg358(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg359(uint32_t, uint32_t, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg360() {}
void ItCliContext::ItCliRecvMsg361() {}
void ItCliContext::ItCliRecvMsg362() {}
void ItCliContext::ItCliRecvMsg363(uint32_t) {}
void ItCliContext::ItCliRecvMsg365(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg366(uint32_t, uint32_t, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg367() {}
void ItCliContext::ItCliRecvMsg368() {}
void ItCliContext::ItCliRecvMsg369(uint32_t) {}

// The item messages. The server decides every outcome; a message naming an
// inventory, bag or item the client does not know, or breaking a rule of the
// inventory, is dropped with one log line and changes nothing.
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "AgentView/AvApi.h"
#include "Client/Item/ItCliInternal.h"

namespace {

// Turns the server's item messages into changes of the client's records. Ids are resolved to
// inventory, bag and item records first, and a failed lookup ends the handler before the inventory
// or item functions are called. Messages that define an item either update the record under its
// id, with a change notice if there was one, or drop the old record and build another. The
// remaining messages carry plain values, which are passed on as game events.
CBag* BagFromServer(const char* op, uint32_t id) {
  CBag* bag = ItCliBagFind(id);
  if (!bag) LogMsg(2, "%s (bag %u): no such bag", op, id);
  return bag;
}

// A bag named by id that no other inventory holds (bags of the table only have no owner).
CBag* OwnBag(const char* op, CInventory* inv, uint32_t id) {
  CBag* bag = BagFromServer(op, id);
  if (bag && bag->owner && bag->owner != inv) {
    LogMsg(2, "%s (bag %u): not a bag of inventory %u", op, id, inv->ownerKey);
    return nullptr;
  }
  return bag;
}

// An item that may be none (0); `ok` turns false, with the log line, for an unknown one.
CItem* OptionalItem(const char* op, uint32_t id, bool* ok) {
  if (!id) return nullptr;
  CItem* item = ItCliItemFromServer(op, id, false);
  // The flag is only ever lowered here, so one flag can serve several lookups, and a caller that
  // starts it at false keeps it false.
  if (!item) *ok = false;
  return item;
}

void AddGold(const char* op, uint32_t key, uint32_t amount, bool storage, bool subtract) {
  CInventory* inv = ItCliInvFromServer(op, key);
  if (!inv) return;
  // The totals wrap; negating in unsigned keeps an amount of 2^31 defined.
  const int32_t delta = int32_t(subtract ? 0u - amount : amount);
  // Adding the negated amount is the subtraction: 5 becomes 0xFFFFFFFB, which is -5 as int32_t.
  storage ? ItCliInvAddStorageGold(inv, delta) : ItCliInvAddCarriedGold(inv, delta);
}

// An item about to be rebuilt or freed by the server leaves its slot and weapon
// sets with their events, and the market lists, so that nothing names the old record.
void Unplace(CItem* item) {
  // This reads the item's bag and owner, so it has to run while the record still exists. An item
  // in no bag, or in a bag without an owner, has only the market lists to leave.
  if (item->bag && item->bag->owner) ItCliInvRemoveItem(item->bag->owner, item);
  ItCliMarketRemoveItem(item->id);
}

// Messages 354/355 (with `replace`) and the first half of 357/358.
bool SetItem(uint32_t id, uint32_t file, uint32_t type, uint32_t auxByte, uint32_t auxShort, uint32_t defIdPlus1,
             uint32_t defByte, uint32_t flags, uint32_t auxWord, bool replace, bool* existed) {
  if (replace) {
    // With the old record gone, the set below meets no record under this id. An id that is not
    // known yet is no error here; there is simply nothing to drop.
    if (CItem* old = ItCliItemFind(id)) {
      Unplace(old);
      ItCliItemFreeIn(ItCliCtx(), old);
    }
  }
  return ItCliItemSet(id, file, type, auxByte, auxShort, defIdPlus1, defByte, flags, auxWord, existed);
}

// A group argument: its repeat count, then the words.
bool SetDetails(uint32_t id, uint32_t lookupId, uint32_t quantity, const wchar* name, const uint32_t* mods) {
  // `mods` must hold at least the count word, which is read even when no words follow: {2, x, y}
  // passes 2 and the address of x.
  return ItCliItemSetDetails(id, lookupId, quantity, name, mods[0], mods + 1);
}

// The event is chosen by the template argument, so messages 359 and 366 share one record layout.
// `v` must point to at least three words.
template <class E>
void SendList(uint32_t a, uint32_t b, const uint32_t* v) {
  GameEvtItemListRec r{a, b, v[0], v[1], v[2]};
  GameEvtSend<E>(&r);
}

}  // namespace

// ---- Values relayed to the windows

void ItCliContext::ItCliRecvMsg313(uint32_t value) { GameEvtSend<GameEvtItemMsg313>(value); }
void ItCliContext::ItCliRecvMsg314(uint32_t a, uint32_t b) {
  // The record is a local, so its address is good only until this function returns. The same holds
  // for the other events sent with a record here.
  GameEvtItemPairRec r{a, b};
  GameEvtSend<GameEvtItemMsg314>(&r);
}
void ItCliContext::ItCliRecvMsg319(uint32_t code, uint32_t value) {
  // Other codes are ignored without a log line. The code itself is not passed on; the first word
  // of the record is 0.
  if (code != 3) return;
  GameEvtItemPairRec r{0, value};
  GameEvtSend<GameEvtItemNotice3>(&r);
}
void ItCliContext::ItCliRecvMsg344(uint32_t a, uint32_t b, uint32_t c) {
  GameEvtItemTripleRec r{a, b, c};
  GameEvtSend<GameEvtItemMsg344>(&r);
}
void ItCliContext::ItCliRecvMsg351(uint32_t a, uint32_t b) {
  // Only two equal, nonzero words raise the event: (7, 7) sends 7, while (7, 8) and (0, 0) send
  // nothing.
  if (a != 0 && a == b) GameEvtSend<GameEvtItemMsg351>(a);
}
void ItCliContext::ItCliRecvMsg359(uint32_t a, uint32_t b, const uint32_t* v) { SendList<GameEvtItemMsg359>(a, b, v); }
void ItCliContext::ItCliRecvMsg360() { GameEvtSend<GameEvtItemMsg360>(); }
void ItCliContext::ItCliRecvMsg361() { GameEvtSend<GameEvtItemMsg361>(); }
void ItCliContext::ItCliRecvMsg362() { GameEvtSend<GameEvtItemMsg362>(); }
void ItCliContext::ItCliRecvMsg363(uint32_t value) { GameEvtSend<GameEvtItemMsg363>(value); }
void ItCliContext::ItCliRecvMsg365(uint32_t a, uint32_t b) {
  GameEvtItemPairRec r{a, b};
  GameEvtSend<GameEvtItemMsg365>(&r);
}
void ItCliContext::ItCliRecvMsg366(uint32_t a, uint32_t b, const uint32_t* v) { SendList<GameEvtItemMsg366>(a, b, v); }
void ItCliContext::ItCliRecvMsg367() { GameEvtSend<GameEvtItemMsg367>(); }
void ItCliContext::ItCliRecvMsg368() { GameEvtSend<GameEvtItemMsg368>(); }
void ItCliContext::ItCliRecvMsg369(uint32_t value) { GameEvtSend<GameEvtItemMsg369>(value); }
void ItCliContext::AvAgentTakeValue(uint32_t value, uint32_t agent) { AvAgentItemEvent(value, agent); }

// ---- Item records

void ItCliContext::ItCliRecvMsg316(uint32_t id, uint32_t quantity) {
  // The record is not used here; the lookup only guards the two calls below, which work by id. The
  // notice comes after the change so that listeners read the new quantity.
  if (!ItCliItemFromServer("item message 316", id, false)) return;
  ItCliItemSetQuantity(id, quantity);
  ItCliNotifyItemChanged(id);
}

void ItCliContext::ItCliRecvMsg317(uint32_t id, const wchar* text) {
  if (!ItCliItemFromServer("item message 317", id, false)) return;
  ItCliItemSetCustomText(id, text);
  ItCliNotifyItemChanged(id);
}

void ItCliContext::ItCliRecvMsg345(uint32_t id, uint32_t value) {
  if (!ItCliItemFromServer("item message 345", id, false)) return;
  ItCliItemSetNameParam(id, value);
  ItCliNotifyItemChanged(id);
}

// Shares the path of message 345 with a value of 0, so an unknown id is also reported under the
// name of 345.
void ItCliContext::ItCliRecvMsg346(uint32_t id) { ItCliRecvMsg345(id, 0); }

void ItCliContext::ItCliRecvMsg349(uint32_t id, uint32_t value) {
  CItem* item = ItCliItemFromServer("item message 349", id, false);
  if (!item) return;
  // A pending assignment is cancelled while the item's flags are still as they were; bit 0x2000
  // alone is cleared afterwards.
  if (item->state & IT_STATE_ASSIGNED) ItCliAssignCancelIn(this, item);
  item->data.flags &= ~0x2000u;
  // An item without an agent (id 0) has nothing to update. The value is cut to 16 bits, so 65537
  // arrives as 1.
  if (item->agentId) AvItemSetValue(item->agentId, uint16_t(value));
}

void ItCliContext::ItCliRecvMsg350(uint32_t id, uint32_t classCode) {
  // Only the low byte is kept: 258 is stored as 2.
  if (CItem* item = ItCliItemFromServer("item message 350", id, false)) item->classCode = uint8_t(classCode);
}

// The two words select the case: (5, 5) sends the "same" event and frees nothing, (5, 7) frees
// item 7 and then sends value 5, (0, 7) only frees, (5, 0) only sends the value. When the item to
// free is unknown, the value event is not sent either.
void ItCliContext::ItCliRecvMsg353(uint32_t a, uint32_t id) {
  if (a != 0 && a == id) {
    GameEvtSend<GameEvtItemMsg353Same>(a);
    return;
  }
  if (id != 0) {
    CItem* item = ItCliItemFromServer("item message 353", id, false);
    if (!item) return;
    Unplace(item);
    ItCliItemFreeIn(this, item);
    // The record no longer exists at this point, so the event carries the id and handlers cannot
    // be given the item.
    GameEvtSend<GameEvtItemFreedByServer>(id);
  }
  if (a != 0) GameEvtSend<GameEvtItemMsg353Value>(a);
}

void ItCliContext::ItCliRecvMsg354(uint32_t id, uint32_t file, uint32_t type, uint32_t auxByte, uint32_t auxShort,
                                   uint32_t defIdPlus1, uint32_t defByte, uint32_t flags, uint32_t auxWord) {
  bool existed = false;
  // The notice is for an item that was already known; a newly created one gets none from here.
  if (SetItem(id, file, type, auxByte, auxShort, defIdPlus1, defByte, flags, auxWord, false, &existed) && existed)
    ItCliNotifyItemChanged(id);
}

void ItCliContext::ItCliRecvMsg355(uint32_t id, uint32_t file, uint32_t type, uint32_t auxByte, uint32_t auxShort,
                                   uint32_t defIdPlus1, uint32_t defByte, uint32_t flags, uint32_t auxWord) {
  // No `existed` result is asked for, because the old record is dropped before the new one is set.
  SetItem(id, file, type, auxByte, auxShort, defIdPlus1, defByte, flags, auxWord, true, nullptr);
}

void ItCliContext::ItCliRecvMsg356(uint32_t id, uint32_t lookupId, uint32_t quantity, const wchar* name,
                                   const uint32_t* mods) {
  SetDetails(id, lookupId, quantity, name, mods);
}

void ItCliContext::ItCliRecvMsg357(uint32_t id, uint32_t file, uint32_t type, uint32_t auxByte, uint32_t auxShort,
                                   uint32_t defIdPlus1, uint32_t defByte, uint32_t flags, uint32_t auxWord,
                                   uint32_t lookupId, uint32_t quantity, const wchar* name, const uint32_t* mods) {
  bool existed = false;
  if (!SetItem(id, file, type, auxByte, auxShort, defIdPlus1, defByte, flags, auxWord, false, &existed)) return;
  // One notice after both halves, so that listeners do not see the new base values beside the old
  // details.
  if (SetDetails(id, lookupId, quantity, name, mods) && existed) ItCliNotifyItemChanged(id);
}

void ItCliContext::ItCliRecvMsg358(uint32_t id, uint32_t file, uint32_t type, uint32_t auxByte, uint32_t auxShort,
                                   uint32_t defIdPlus1, uint32_t defByte, uint32_t flags, uint32_t auxWord,
                                   uint32_t lookupId, uint32_t quantity, const wchar* name, const uint32_t* mods) {
  // The details are applied only if the first half was accepted.
  if (SetItem(id, file, type, auxByte, auxShort, defIdPlus1, defByte, flags, auxWord, true, nullptr))
    SetDetails(id, lookupId, quantity, name, mods);
}

// ---- Inventories, bags, gold, weapon sets and the held item

void ItCliContext::ItCliRecvMsg327(uint32_t key, uint32_t foreign) { ItCliInvCreate(key, foreign); }
void ItCliContext::ItCliInventoryRemove(uint32_t key) { ItCliInvDestroy(key); }
void ItCliContext::ItCliRecvMsg328(uint32_t key) { ItCliInvDestroy(key); }

void ItCliContext::ItCliRecvMsg322(uint32_t key, uint32_t kind, uint32_t index, uint32_t id, uint32_t slots,
                                   uint32_t bagItem) {
  const char* op = "item message 322";
  CInventory* inv = ItCliInvFromServer(op, key);
  bool ok = true;
  CItem* item = OptionalItem(op, bagItem, &ok);
  // A bag item of 0 leaves `ok` true and `item` null, so the bag is made without one; an unknown
  // nonzero id lowers `ok` and stops the call.
  if (inv && ok) ItCliInvCreateBag(inv, kind, index, id, slots, item);
}

void ItCliContext::ItCliRecvMsg329(uint32_t key, uint32_t index, uint32_t id, uint32_t slots, uint32_t bagItem) {
  const char* op = "item message 329";
  CInventory* inv = ItCliInvFromServer(op, key);
  // The item is required here, unlike in message 322, so 0 is not taken to mean "none".
  CItem* item = inv ? ItCliItemFromServer(op, bagItem, false) : nullptr;
  if (item) ItCliInvMakeCarriedBag(inv, item, index, id, slots);
}

void ItCliContext::ItCliRecvMsg326(uint32_t key, uint32_t id) {
  CInventory* inv = ItCliInvFromServer("item message 326", key);
  // OwnBag reads the inventory's key for its log line, so it must not be called with a null
  // inventory; the conditional keeps that order.
  if (CBag* bag = inv ? OwnBag("item message 326", inv, id) : nullptr) ItCliInvCompactBag(inv, bag);
}

void ItCliContext::ItCliRecvMsg332(uint32_t key, uint32_t id, uint32_t slots) {
  CInventory* inv = ItCliInvFromServer("item message 332", key);
  if (CBag* bag = inv ? OwnBag("item message 332", inv, id) : nullptr) ItCliInvResizeBag(inv, bag, slots);
}

void ItCliContext::ItCliRecvMsg337(uint32_t key, uint32_t id) {
  CInventory* inv = ItCliInvFromServer("item message 337", key);
  if (CBag* bag = inv ? BagFromServer("item message 337", id) : nullptr) ItCliInvDetachBag(inv, bag);
}

void ItCliContext::ItCliRecvMsg335(uint32_t key, uint32_t first, uint32_t second) {
  if (CInventory* inv = ItCliInvFromServer("item message 335", key)) ItCliInvSwapBags(inv, first, second);
}

// The two flags of these four messages are storage, then subtract: 323 adds to carried gold, 324
// adds to storage, 338 takes from carried gold and 339 takes from storage.
void ItCliContext::ItCliRecvMsg323(uint32_t key, uint32_t amount) { AddGold("item message 323", key, amount, false, false); }
void ItCliContext::ItCliRecvMsg324(uint32_t key, uint32_t amount) { AddGold("item message 324", key, amount, true, false); }
void ItCliContext::ItCliRecvMsg338(uint32_t key, uint32_t amount) { AddGold("item message 338", key, amount, false, true); }
void ItCliContext::ItCliRecvMsg339(uint32_t key, uint32_t amount) { AddGold("item message 339", key, amount, true, true); }

void ItCliContext::ItCliRecvMsg321(uint32_t key, uint32_t itemId, uint32_t bagId, uint32_t slot) {
  const char* op = "item message 321";
  CInventory* inv = ItCliInvFromServer(op, key);
  CItem* item = inv ? ItCliItemFromServer(op, itemId, false) : nullptr;
  CBag* bag = item ? OwnBag(op, inv, bagId) : nullptr;
  // The composite is requested only once the item really lies in the slot; a refused placement
  // ends here.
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
  CItem* item = ItCliItemFind(itemId);
  if (!inv || !item) return;  // an item already gone is no fault of the server's
  // A bag without an owner passes. An item in no bag, or in a bag of another inventory, is
  // refused.
  if (!item->bag || (item->bag->owner && item->bag->owner != inv)) {
    LogMsg(2, "item message 336 (item %u): the item lies in no slot of inventory %u", itemId, key);
    return;
  }
  // The message names no place, so the bag and slot come from the item's own record.
  ItCliInvTakeOut(inv, item, item->bag, item->slot);
}

void ItCliContext::ItCliRecvMsg341(uint32_t key, uint32_t first, uint32_t second) {
  const char* op = "item message 341";
  CInventory* inv = ItCliInvFromServer(op, key);
  CItem* a = inv ? ItCliItemFromServer(op, first, false) : nullptr;
  // The second item is looked up only after the first was found, so one bad message does not
  // produce two lines.
  CItem* b = a ? ItCliItemFromServer(op, second, false) : nullptr;
  if (b) ItCliInvSwapItems(inv, a, b);
}

void ItCliContext::ItCliRecvMsg343(uint32_t key, uint32_t bagItem, uint32_t bagId, uint32_t slot) {
  const char* op = "item message 343";
  CInventory* inv = ItCliInvFromServer(op, key);
  CItem* item = inv ? ItCliItemFromServer(op, bagItem, false) : nullptr;
  CBag* bag = item ? OwnBag(op, inv, bagId) : nullptr;
  if (bag) ItCliInvTakeOffCarriedBag(inv, item, bag, slot);
}

void ItCliContext::ItCliRecvMsg330(uint32_t key, uint32_t set, uint32_t first, uint32_t second) {
  const char* op = "item message 330";
  CInventory* inv = ItCliInvFromServer(op, key);
  // Starting from the inventory's result lets one flag cover all three lookups. It also tells an
  // id of 0, a valid empty hand, from an unknown id, since both give a null item.
  bool ok = inv != nullptr;
  CItem* a = OptionalItem(op, first, &ok);
  CItem* b = ok ? OptionalItem(op, second, &ok) : nullptr;
  if (ok) ItCliInvSetWeaponSet(inv, set, a, b);
}

void ItCliContext::ItCliRecvMsg331(uint32_t key, uint32_t set) {
  if (CInventory* inv = ItCliInvFromServer("item message 331", key)) ItCliInvSetActiveWeaponSet(inv, set);
}

void ItCliContext::ItCliRecvMsg340(uint32_t key, uint32_t itemId) {
  CInventory* inv = ItCliInvFromServer("item message 340", key);
  bool ok = inv != nullptr;
  // An id of 0 passes as a null item with `ok` still true, so it reaches the call below.
  CItem* item = OptionalItem("item message 340", itemId, &ok);
  if (ok) ItCliInvSetHeldItem(inv, item);
}

void ItCliContext::ItCliRecvMsg352(uint32_t key, const uint32_t* groups) {
  // The first word is the count and the words follow it, so `groups` must hold at least one word.
  // The key is handed on without a lookup here.
  ItCliInvSetEquipRecord(key, groups[0], groups + 1);
}

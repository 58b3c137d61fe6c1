#pragma once
// The item client: the client's copy of every item the game server has told
// it about on the current map, in property slot 16 of the interactive
// context. Items change only through the item messages; the windows read
// them through the accessors below and hear of changes through game events.
//
// Accessors take an id that must exist (a fatal assertion otherwise); those
// marked (complete) also need the item's details. Operations named by a
// server message drop a message that breaks the rules of WorldInputApi.h
// with one log line.
#include "Base/rtl/BaseTypesApi.h"

#include <vector>

// Item state bits.
enum : uint32_t {
  IT_STATE_ASSIGNED = 0x1,  // an assignment timer runs
  IT_STATE_COMPLETE = 0x2,  // the details have arrived
  IT_STATE_PLACED = 0x4,    // lies in a bag slot or provides a bag
};
// Item flags the client acts on.
enum : uint32_t {
  IT_FLAG_COMPOSITE = 0x4,
  IT_FLAG_COLLECT_ALT = 0x40,
  IT_FLAG_NOT_CUSTOMIZABLE = 0x80,
  IT_FLAG_PVP = 0x10000000,
  IT_FLAG_EXTRA_LINE = 0x40000000,
};
constexpr uint32_t IT_DEF_NONE = 1498;
constexpr uint32_t IT_CLASS_ANY = 11;
constexpr uint32_t IT_BAG_INDEX_NONE = 21;  // also the number of bag places
constexpr uint32_t IT_CARRIED_BAGS = 5;     // places 0 to 4
constexpr uint32_t IT_WEAPON_SETS = 4;
constexpr uint32_t IT_BAG_SLOTS_MAX = 256;  // an item's slot is one byte
constexpr uint32_t IT_EQUIP_RECORD_ENTRIES = 7;
constexpr uint32_t IT_EQUIP_RECORD_VALUES = 7;
constexpr uint32_t IT_ITEM_FLAG_TWO_HANDED = 0x200000;
constexpr uint32_t IT_MOD_END = 0xC0000000;
constexpr uint32_t IT_MOD_COUNT_MAX = 64;  // modifier words of one detail message
constexpr uint32_t IT_MARKET_LISTS = 6;
constexpr uint32_t IT_CUSTOM_TEXT_MAX = 32;
constexpr uint32_t IT_PVP_ITEM_COUNT = 340;
constexpr uint32_t IT_PVP_ENTRY_COUNT = 390;

// The fields the windows read in place (ItCliGetItemData): their order and
// widths are part of the interface.
struct ItCliItemData {
  uint32_t fileId;
  uint8_t type;
  uint8_t auxByte;
  uint16_t auxShort;
  uint32_t auxWord;
  uint32_t flags;
  uint32_t lookupId;
};

// ---- Life cycle (the item messages' handlers)
// Creates or updates an item from the fields of messages 354 and 355 (file
// id with bit 31 asking for its files, defIdPlus1 0 for none). False when the
// message was dropped; else *existed (may be null) tells whether the item was
// known before.
bool ItCliItemSet(uint32_t id, uint32_t fileField, uint32_t type, uint32_t auxByte, uint32_t auxShort,
                  uint32_t defIdPlus1, uint32_t defByte, uint32_t flags, uint32_t auxWord, bool* existed);
// Completes an item: `count` modifier words without the end word. False when dropped.
bool ItCliItemSetDetails(uint32_t id, uint32_t lookupId, uint32_t quantity, const wchar* name, uint32_t count,
                         const uint32_t* modifiers);
void ItCliItemFree(uint32_t id);
// The player's text for an item (message 317); null removes it, an empty text is kept.
void ItCliItemSetCustomText(uint32_t id, const wchar* text);
void ItCliItemSetNameParam(uint32_t id, uint32_t value);
// Message 316: the quantity, with the names composed again for a complete item.
void ItCliItemSetQuantity(uint32_t id, uint32_t quantity);
void ItCliNotifyItemChanged(uint32_t id);

// ---- Context
void ItCliReset();
void ItCliEnableFileNotices();

// ---- Accessors
bool ItCliItemExists(uint32_t id);
const ItCliItemData* ItCliGetItemData(uint32_t id);
uint32_t ItCliGetItemQuantity(uint32_t id);
uint32_t ItCliGetItemDefId(uint32_t id);
uint32_t ItCliGetItemDefByte(uint32_t id);
uint32_t ItCliGetItemWeaponSetMask(uint32_t id);
uint32_t ItCliGetItemClassCode(uint32_t id);  // (complete)
uint32_t ItCliGetItemSlot(uint32_t id);
uint32_t ItCliItemFlagBit2(uint32_t id);
// The one-byte mark of the item's record (its data's auxByte). The id comes
// from the server's events: an id the client does not hold answers 0 and is
// logged.
uint32_t ItCliItemMarked(uint32_t id);
uint32_t ItCliGetItemState(uint32_t id);
bool ItCliHasCustomText(uint32_t id);  // (complete)
bool ItCliIsCustomizable(uint32_t id);
uint32_t ItCliGetItemClass(uint32_t id);      // (complete)
uint32_t ItCliItemClassTest(uint32_t id);     // (complete)
uint32_t ItCliTypeSlotKind(uint32_t type);
uint32_t ItCliGetItemSlotKind(uint32_t id);
void ItCliGetItemEquipPlace(uint32_t id, uint32_t* bagIndex, uint32_t* usedSlots);
uint32_t ItCliGetItemBagIndex(uint32_t id);
uint32_t ItCliGetItemOwner(uint32_t id);
// 1 with the item's lookupId in *out when it is complete and its flag 0x40 is clear (Alt: set); else 0 and 0.
uint32_t ItCliGetItemCollect(uint32_t id, uint32_t* out);
uint32_t ItCliGetItemCollectAlt(uint32_t id, uint32_t* out);
// Modifiers (complete), with their defaults when the item has none.
uint32_t ItCliGetItemMod587(uint32_t id);
uint32_t ItCliGetItemMod590(uint32_t id, uint32_t* value);
uint32_t ItCliGetItemMod592(uint32_t id);
uint32_t ItCliGetItemMod598(uint32_t id);
uint32_t ItCliGetItemMod603(uint32_t id);
// The item's profession (its class code; 11 any). The id comes from the
// server's lists: an id the client does not hold, or an item without its
// details, answers 0 and is logged.
uint32_t ItCliGetItemProfession(uint32_t id);
uint32_t ItCliGetItemMod606(uint32_t id);
uint32_t ItCliGetItemMod614(uint32_t id);
uint32_t ItCliGetItemMod647(uint32_t id);
uint32_t ItCliGetItemMod648(uint32_t id);
uint32_t ItCliGetItemPvpIndex(uint32_t id);
bool ItCliCanApplyUpgrade(uint32_t targetId, uint32_t upgradeId);
const wchar* ItCliGetItemTypeName(uint32_t type);

// ---- Names and texts (complete); composed texts live until the text buffers are flushed
const wchar* ItCliGetItemName(uint32_t id, uint32_t flags, uint32_t quantity);
void ItCliGetItemTexts(uint32_t id, uint32_t flags, uint32_t quantity, uint32_t extra, const wchar** outName,
                       const wchar** outDescription);
inline void ItCliGetItemTexts2(uint32_t id, uint32_t flags, uint32_t quantity, const wchar** outName,
                               const wchar** outDescription) {
  ItCliGetItemTexts(id, flags, quantity, 0, outName, outDescription);
}
const wchar* ItCliComposeItemLabel(uint32_t id, uint32_t flags, uint32_t extra);
void ItCliComposePvpItemName(uint32_t pvpIndex, uint32_t flags, const wchar** outName, const wchar** outDescription);
void ItCliComposePvpEntryName(uint32_t entry, uint32_t flags, uint32_t count, const uint32_t* modifiers,
                              const wchar** outName, const wchar** outDescription);
uint32_t ItCliGetPvpItemMod633(uint32_t pvpIndex, uint32_t* outValue, uint32_t* outByte);

// ---- Item files
void ItCliFileTableAdd(uint32_t itemId, uint32_t count, const uint32_t* fileIds);
void ItCliFileTableRequestComposite(uint32_t compositeId);
void ItCliFileTableClear();

// ---- Assignment timers
void ItCliRecvMsg312(uint32_t id, uint32_t value, uint32_t ms);
void ItCliAssignStart(uint32_t id, uint32_t ms, uint32_t value);
void ItCliAssignCancel(uint32_t id);
// The value of the item's running assignment; 0 when none runs.
uint32_t ItCliAssignValue(uint32_t id);

// ---- Items in the world
void ItCliAgentInit();

// ---- Market lists
void ItCliMarketStage(uint32_t a, uint32_t b, uint32_t c, uint32_t ageSeconds);
void ItCliMarketCommit(uint32_t list, uint32_t value);
void ItCliMarketRemoveItem(uint32_t itemId);
void ItCliMarketClear();
// Entries of list n (0 when it does not exist); `out` (may be null) gets the entries' words, four each.
uint32_t ItCliMarketGetList(uint32_t list, const uint32_t** out);

// ---- Labels
// Cells the table holds at most over all rows; a message that would grow it further is dropped.
constexpr uint32_t IT_LABEL_CELLS_MAX = 16384;
void ItCliLabelSet(uint32_t row, uint32_t column, const wchar* a, const wchar* b, const wchar* c, const wchar* d);
// 1 when the cell of the item's row (modifier 647) and `column` exists; else the four are null and 0.
uint32_t ItCliGetItemLabel(uint32_t id, uint32_t column, const wchar* out[4]);

// ---- Inventories, bags and gold
// Those reading the player's inventory need it (a fatal assertion otherwise).
struct ItCliEquipRecord {
  uint32_t count;
  uint32_t entries[IT_EQUIP_RECORD_ENTRIES][IT_EQUIP_RECORD_VALUES];
};
bool ItCliHasPlayerInventory();
uint32_t ItCliGetPlayerOwnerKey();
uint32_t ItCliInventoryFind(int32_t bagIndex);  // bag id; 0 for -1 or no bag
uint32_t ItCliGetInventoryBagId(uint32_t bagIndex);
uint32_t ItCliGetBagUsedSlots(uint32_t bagIndex);
uint32_t ItCliGetBagSlotCount(uint32_t bagIndex);
// Writes each slot's item id (0 when empty) and returns the slot count; 0 when there is no bag.
uint32_t ItCliGetBagItems(uint32_t bagIndex, std::vector<uint32_t>* ids);
uint32_t ItCliGetStorageBagCount();
// The gold totals as the server's additions and subtractions leave them, modulo 2^32.
uint32_t ItCliGetCarriedGold();
uint32_t ItCliGetStorageGold();
uint32_t ItCliGetActiveWeaponSet();
void ItCliGetWeaponSet(uint32_t set, uint32_t out[2]);
uint32_t ItCliFindItemByLookupId(uint32_t lookupId, uint32_t previousItem);
void ItCliCollectCarriedItems(uint32_t ownerKey, uint32_t maximum, uint32_t* ids, uint32_t* count);
uint32_t ItCliGetEquippedItem(uint32_t ownerKey, uint32_t slot, uint32_t* visible);
uint32_t ItCliGetEquipRecord(uint32_t ownerKey, ItCliEquipRecord* out);
uint32_t ItCliHasEquipRecord(uint32_t ownerKey);
void ItCliRequestEquipRecord(uint32_t ownerKey);
bool ItCliCheckRange4(uint32_t value);
const wchar* ItCliFormatGold(uint32_t amount, bool flag);

// ---- Requests to the server (ItCliSend.cpp)
// The windows' item actions. Arguments are checked with assertions; the
// requests that can decline return 0 and send nothing, else the sender's
// result (0 without a game connection). Bag indexes are of the player's
// inventory; nothing changes here until the server answers.
int ItCliSendMsg107(uint32_t item);
int ItCliSendMsg108(uint32_t item, uint32_t second, uint32_t value);
// A bag index of -1 or 21 sends bag id 0 (no bag).
int ItCliSendMsg109(uint32_t item, uint32_t value, int32_t bagIndex, uint32_t value2);
int ItCliSendMsg111(uint32_t item);
int ItCliSendMsg112(uint32_t item, uint32_t count, const uint32_t* ids);
int ItCliSendMsg113(uint32_t item, uint32_t value);
int ItCliSendMsg114(uint32_t item, uint32_t second);
int ItCliSendMsg115(uint32_t item, uint32_t value);
int ItCliSendMsg118(uint32_t item);
// A bag index of -1 picks the first of carried bags 0 to 4 with a free slot.
int ItCliSendMsg120(uint32_t item, int32_t bagIndex, uint32_t slot);
int ItCliSendMsg121(int32_t bagIndex);
int ItCliSendMsg122(int32_t bagIndex, int32_t value);
int ItCliSendMsg123(uint32_t item, uint32_t quantity, int32_t bagIndex, uint32_t slot);
int ItCliSendMsg125(uint32_t ownerKey, uint32_t item, uint32_t second);
int ItCliSendMsg126();
int ItCliSendMsg127();
int ItCliSendMsg128();
int ItCliSendMsg129(uint32_t value);
int ItCliSendMsg130(uint32_t a, uint32_t b);
int ItCliSendMsg131(uint32_t item, uint32_t bagIndex, uint32_t value);
int ItCliSendMsg132(uint32_t item);
int ItCliSendMsg133(uint32_t value, uint32_t item);
int ItCliSendMsg134(uint32_t ownerKey, uint32_t item);
int ItCliSendMsg135();
int ItCliSendMsg136();
int ItCliSendMsg138(uint32_t a, uint32_t b);
int ItCliSendMsg140(uint32_t ownerKey, uint32_t pvpIndex, uint32_t count, const uint32_t* values, uint32_t a,
                    uint32_t b, uint32_t c);

// ---- Names the windows call these operations by -------------------------------------------
// Thin forwards: each is the operation it names, never a second implementation.
inline uint32_t ItCliGetBagSlotItem(uint32_t ownerKey, uint32_t slot, uint32_t* visible) {
  return ItCliGetEquippedItem(ownerKey, slot, visible);
}
inline uint32_t ItCliGetInventoryBagFlags(uint32_t bagIndex) { return ItCliGetBagUsedSlots(bagIndex); }
inline uint32_t ItCliBagFindItem(uint32_t bagIndex, std::vector<uint32_t>* ids) {
  return ItCliGetBagItems(bagIndex, ids);
}
inline uint32_t ItCliGetItemBagKind(uint32_t id) { return ItCliGetItemBagIndex(id); }
// Owner keys, not objects: callers pass them on and compare them.
inline uint32_t ItCliGetItemContainer(uint32_t id) { return ItCliGetItemOwner(id); }
inline uint32_t ItCliGetFirstBag() { return ItCliGetPlayerOwnerKey(); }
inline const wchar* ItCliComposeItemName(uint32_t amount, bool flag) { return ItCliFormatGold(amount, flag); }
// Takes a worn bag off into a slot of a carried bag.
inline int ItCliGetAgentItem(uint32_t item, uint32_t bagIndex, uint32_t slot) {
  return ItCliSendMsg131(item, bagIndex, slot);
}

// The item requests under the windows' names.
inline int ItCliSendBookAction(uint32_t book) { return ItCliSendMsg107(book); }
inline int ItCliSendBookInsertPage(uint32_t book, uint32_t page, uint32_t index) {
  return ItCliSendMsg108(book, page, index);
}
inline int ItCliSendBookRemovePage(uint32_t book, uint32_t index, int32_t bagIndex, uint32_t slot) {
  return ItCliSendMsg109(book, index, bagIndex, slot);
}
inline int ItCliDestroyItem(uint32_t item) { return ItCliSendMsg111(item); }
inline int ItCliUseOnItems(uint32_t item, uint32_t count, const uint32_t* ids) {
  return ItCliSendMsg112(item, count, ids);
}
// Bag index -1 puts the bag into the first free bag slot.
inline int ItCliPlaceBag(uint32_t bagItem, int32_t bagIndex) { return ItCliSendMsg113(bagItem, uint32_t(bagIndex)); }
inline int ItCliApplyItem(uint32_t item, uint32_t target) { return ItCliSendMsg114(item, target); }
inline int ItCliAcceptAll() { return ItCliSendMsg121(6); }
inline int ItCliSwapBagSlots(int32_t bagIndex, int32_t other) { return ItCliSendMsg122(bagIndex, other); }
inline int ItCliSalvageItem(uint32_t ownerKey, uint32_t item, uint32_t target) {
  return ItCliSendMsg125(ownerKey, item, target);
}
inline int ItCliSalvageComponent(uint32_t component) { return ItCliSendMsg129(component); }
inline int ItCliMoveGold(uint32_t carried, uint32_t stored) { return ItCliSendMsg130(carried, stored); }
inline int ItCliMoveToBag(uint32_t bagItem, uint32_t bagIndex, uint32_t slot) {
  return ItCliSendMsg131(bagItem, bagIndex, slot);
}
inline int ItCliUseItem(uint32_t item) { return ItCliSendMsg132(item); }
inline int ItCliUpgradeCancel() { return ItCliSendMsg135(); }
inline int ItCliUpgradeAccept() { return ItCliSendMsg136(); }
inline int ItCliRequestStartDye(uint32_t slotKind, uint32_t dye) { return ItCliSendMsg138(slotKind, dye); }

// The windows' names for the item reads and requests above.
inline bool ItCliHasInventory() { return ItCliHasPlayerInventory(); }
inline uint32_t ItCliGetStoragePaneCount() { return ItCliGetStorageBagCount(); }
inline const wchar* ItCliComposeMoneyText(uint32_t amount, bool flag) { return ItCliFormatGold(amount, flag); }
inline uint32_t ItCliFindItemOfModel(uint32_t model, uint32_t previousItem) {
  return ItCliFindItemByLookupId(model, previousItem);
}
inline uint32_t ItCliGetBookPageTexts(uint32_t item, uint32_t page, const wchar* out[4]) {
  return ItCliGetItemLabel(item, page, out);
}
// Both name the 8-bit value that goes with the item's definition (0 without one).
inline uint32_t ItCliGetItemKindByte(uint32_t id) { return ItCliGetItemDefByte(id); }
inline uint32_t ItCliGetItemBatch(uint32_t id) { return ItCliGetItemDefByte(id); }
inline uint32_t ItCliGetItemCollect2(uint32_t id, uint32_t* out) { return ItCliGetItemCollectAlt(id, out); }
inline uint32_t ItCliGetPvpItemIndex(uint32_t id) { return ItCliGetItemPvpIndex(id); }
inline bool ItCliItemCanCustomize(uint32_t id) { return ItCliIsCustomizable(id); }
inline bool ItCliItemHasCustomText(uint32_t id) { return ItCliHasCustomText(id); }
inline bool ItCliItemIsCustomized(uint32_t id) { return ItCliHasCustomText(id); }
// The upgrade first, then the item it would go on.
inline bool ItCliUpgradeFits(uint32_t component, uint32_t item) { return ItCliCanApplyUpgrade(item, component); }
inline uint32_t ItCliPvpItemRequirement(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value) {
  return ItCliGetPvpItemMod633(pvpIndex, attribute, value);
}
inline void ItCliListInventoryItems(uint32_t ownerKey, uint32_t capacity, uint32_t* ids, uint32_t* count) {
  ItCliCollectCarriedItems(ownerKey, capacity, ids, count);
}
// The bag template is the inventory's equipment record.
inline uint32_t ItCliBagHasTemplate(uint32_t ownerKey) { return ItCliHasEquipRecord(ownerKey); }
inline uint32_t ItCliGetBagTemplate(uint32_t ownerKey, ItCliEquipRecord* out) {
  return ItCliGetEquipRecord(ownerKey, out);
}
inline void ItCliRequestBagTemplate(uint32_t ownerKey) { ItCliRequestEquipRecord(ownerKey); }
inline void ItCliFileTableSetFlag() { ItCliEnableFileNotices(); }
inline void ItCliItemTimerArm(uint32_t item, uint32_t ms, uint32_t value) { ItCliAssignStart(item, ms, value); }
inline void ItCliItemTimerStop(uint32_t item) { ItCliAssignCancel(item); }
inline int ItCliSendDyeRequest(uint32_t item, uint32_t count, const uint32_t* dyes) {
  return ItCliSendMsg112(item, count, dyes);
}
inline int ItCliUseItemOnSkill(uint32_t item, uint32_t skill) { return ItCliSendMsg115(item, skill); }
inline int ItCliSendPvpItemCreate(uint32_t ownerKey, uint32_t pvpIndex, uint32_t count, const uint32_t* upgrades,
                                  uint32_t a, uint32_t b, uint32_t c) {
  return ItCliSendMsg140(ownerKey, pvpIndex, count, upgrades, a, b, c);
}

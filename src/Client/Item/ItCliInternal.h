#pragma once
// The item client's context and records, shared by its source files.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/ItemMsgApi.h"
#include "Net/Proto/ItemTimerApi.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ItemNameComposer;

// Distinct files the table keeps: every item of a map names one model file,
// and a session meets a few thousand at most; past this a new file is neither
// kept nor requested.
constexpr uint32_t IT_FILE_TABLE_MAX = 16384;

// Entries staged before a commit: one merchant's offer, each entry an item the
// server made for it (a few hundred at most); later ones are dropped.
constexpr uint32_t IT_MARKET_STAGED_MAX = 4096;

namespace ItemClient {

// A 16-bit text that may be absent (null) as well as empty.
struct OwnedText {
  std::u16string text;
  bool set = false;
  const wchar* Get() const { return set ? text.c_str() : nullptr; }
  // Keeps the storage it has when the new text fits.
  void Assign(const wchar* t) {
    set = t != nullptr;
    if (t)
      text.assign(t);
    else
      text.clear();
  }
  void Clear() { Assign(nullptr); }
};

struct CItem;
struct CInventory;

// A bag: carried (kind 1), equipped items (2), bag 6 (3), storage (4), bag 5 (5);
// any other kind lives in the bag table only.
struct CBag {
  uint32_t kind = 7;
  uint32_t index = IT_BAG_INDEX_NONE;
  uint32_t id = 0;
  CItem* bagItem = nullptr;
  uint32_t usedSlots = 0;
  CInventory* owner = nullptr;
  std::vector<CItem*> slots;
  uint32_t place = 0;  // in the bag table
};

struct EquipRecord {
  uint32_t count = 0;
  uint32_t entries[IT_EQUIP_RECORD_ENTRIES][IT_EQUIP_RECORD_VALUES] = {};
  uint32_t valid = 0;
};

struct CInventory {
  uint32_t ownerKey = 0;
  CBag* bags[IT_BAG_INDEX_NONE] = {};
  CBag* equippedBag = nullptr;
  CItem* heldItem = nullptr;
  uint32_t storageBagCount = 0;
  CItem* weaponSets[IT_WEAPON_SETS][2] = {};
  uint32_t activeWeaponSet = 0;
  std::unique_ptr<EquipRecord> equipRecord;
  uint32_t foreign = 0;
  uint32_t carriedGold = 0;
  uint32_t storageGold = 0;
};

// Buckets by the owner key's four bytes.
struct OwnerKeyHash {
  size_t operator()(uint32_t key) const;
};

struct CItem {
  uint32_t id = 0;
  uint32_t agentId = 0;
  CBag* providedBag = nullptr;
  CBag* bag = nullptr;
  std::vector<uint32_t> modifiers;  // ends with IT_MOD_END; empty when none
  OwnedText customText;
  ItCliItemData data{};
  OwnedText description;
  OwnedText baseName;
  OwnedText composedName;
  OwnedText composedNameShort;
  uint32_t state = 0;
  uint32_t nameParam = 0;
  // A quantity or name value changed since the stored texts were composed:
  // their next reader composes them again.
  bool textsStale = false;
  uint16_t defId = IT_DEF_NONE;
  uint8_t defByte = 0;
  uint16_t quantity = 0;
  uint8_t weaponSetMask = 0;
  uint8_t classCode = IT_CLASS_ANY;
  uint8_t slot = 0;
};

class AssignTimer : public ItemTimer {
 public:
  explicit AssignTimer(uint32_t item) : itemId(item) {}
  void OnEvent(uint32_t key, uint32_t value) override;
  uint32_t itemId;
  uint32_t assignValue = 0;
};

struct FileDef {
  uint32_t fileId = 0;
  uint32_t ready = 0;
};

struct FileTable {
  FileTable() : defs("ItemClient::CFileTable::FileDef") {}
  TBlockPool<FileDef> defs;
  std::unordered_map<uint32_t, FileDef*> byId;
  std::vector<uint32_t> waiting;
  Array<uint32_t> scratch;
  bool waitRegistered = false;
  bool noticesEnabled = false;
  bool fullLogged = false;  // one line per run of files dropped
};

struct MarketEntry {
  uint32_t a, b, c, time;
};
struct MarketList {
  std::vector<MarketEntry> entries;
  uint32_t value = 0;
};

using LabelCell = std::array<OwnedText, 4>;

struct ItemAgent {
  uint32_t agentId = 0;
  uint32_t itemId = 0;
  bool viewed = false;  // its item's view was made
};

}  // namespace ItemClient

// The context: the ItClient of slot 16, members in the module's order.
class ItCliContext : public ItClient {
 public:
  ItCliContext();
  ~ItCliContext() override;

  std::unordered_map<uint32_t, ItemClient::AssignTimer*> timers;
  std::vector<ItemClient::CBag*> bags;  // null at free places
  std::vector<uint32_t> bagFree;         // most recently freed last
  std::unordered_map<uint32_t, ItemClient::CBag*> bagById;
  bool bagTableFullLogged = false;  // one line per run of bags refused
  TBlockPool<ItemClient::CBag> bagPool{"ItemClient::CBag"};
  std::unordered_map<uint32_t, std::unique_ptr<ItemClient::CInventory>, ItemClient::OwnerKeyHash> inventories;
  ItemClient::CInventory* playerInventory = nullptr;
  std::vector<std::vector<ItemClient::LabelCell>> labels;
  uint32_t labelCells = 0;  // cells of every row
  ItemClient::FileTable files;
  std::vector<ItemClient::CItem*> items;
  TBlockPool<ItemClient::CItem> itemPool{"ItemClient::CItem"};
  std::unique_ptr<ItemClient::MarketList> markets[IT_MARKET_LISTS];
  std::vector<ItemClient::MarketEntry> staging;
  bool stagingFullLogged = false;  // one line per run of entries dropped
  std::unique_ptr<ItemNameComposer> composer;

  // The item messages' operations; those of other modules' messages are in ItCliMsg.cpp.
  void AvAgentTakeValue(uint32_t a0, uint32_t a1) override;
  void ItCliFileTableAdd(uint32_t a0, uint32_t a1, const uint32_t* a2) override;
  void ItCliInventoryRemove(uint32_t a0) override;
  void ItCliMarketCommit(uint32_t a0, uint32_t a1) override;
  void ItCliMarketStage(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override;
  void ItCliRecvMsg312(uint32_t a0, uint32_t a1, uint32_t a2) override;
  void ItCliRecvMsg313(uint32_t a0) override;
  void ItCliRecvMsg314(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg316(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg317(uint32_t a0, const wchar* a1) override;
  void ItCliRecvMsg319(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg321(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override;
  void ItCliRecvMsg322(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5) override;
  void ItCliRecvMsg323(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg324(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg326(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg327(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg328(uint32_t a0) override;
  void ItCliRecvMsg329(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) override;
  void ItCliRecvMsg330(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override;
  void ItCliRecvMsg331(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg332(uint32_t a0, uint32_t a1, uint32_t a2) override;
  void ItCliRecvMsg334(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override;
  void ItCliRecvMsg335(uint32_t a0, uint32_t a1, uint32_t a2) override;
  void ItCliRecvMsg336(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg337(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg338(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg339(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg340(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg341(uint32_t a0, uint32_t a1, uint32_t a2) override;
  void ItCliRecvMsg343(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override;
  void ItCliRecvMsg344(uint32_t a0, uint32_t a1, uint32_t a2) override;
  void ItCliRecvMsg345(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg346(uint32_t a0) override;
  void ItCliRecvMsg349(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg350(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg351(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg352(uint32_t a0, const uint32_t* a1) override;
  void ItCliRecvMsg353(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg354(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8) override;
  void ItCliRecvMsg355(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8) override;
  void ItCliRecvMsg356(uint32_t a0, uint32_t a1, uint32_t a2, const wchar* a3, const uint32_t* a4) override;
  void ItCliRecvMsg357(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9, uint32_t a10, const wchar* a11, const uint32_t* a12) override;
  void ItCliRecvMsg358(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7, uint32_t a8, uint32_t a9, uint32_t a10, const wchar* a11, const uint32_t* a12) override;
  void ItCliRecvMsg359(uint32_t a0, uint32_t a1, const uint32_t* a2) override;
  void ItCliRecvMsg360() override;
  void ItCliRecvMsg361() override;
  void ItCliRecvMsg362() override;
  void ItCliRecvMsg363(uint32_t a0) override;
  void ItCliRecvMsg365(uint32_t a0, uint32_t a1) override;
  void ItCliRecvMsg366(uint32_t a0, uint32_t a1, const uint32_t* a2) override;
  void ItCliRecvMsg367() override;
  void ItCliRecvMsg368() override;
  void ItCliRecvMsg369(uint32_t a0) override;
  void ItCliTextGridSet(uint32_t a0, uint32_t a1, const wchar* a2, const wchar* a3, const wchar* a4, const wchar* a5) override;
};

// The calling context's item client; asserts that it exists.
ItCliContext* ItCliCtx();
// The item, asserting that it exists (and, with `complete`, that its details have arrived).
ItemClient::CItem* ItCliItemGet(uint32_t id, bool complete = false);
ItemClient::CItem* ItCliItemFind(uint32_t id);
// A server message's item: null, with one log line naming `op`, when unknown or out of range.
ItemClient::CItem* ItCliItemFromServer(const char* op, uint32_t id, bool complete);
// A PvP record's words: the first id 633, else the last id 1, else (51, 0); 1 only for 633.
uint32_t ItCliScanMod633(uint32_t count, const uint32_t* words, uint32_t* outValue, uint32_t* outByte);
uint32_t ItCliModifier(const ItemClient::CItem* item, uint32_t modId, bool wide, uint32_t fallback);

// The text system's builders the module uses beside the composer (ItCliText.cpp).
const wchar* ItCliTextFromId(uint32_t id);
const wchar* ItCliTextAppendLine(const wchar* text, uint32_t id, const wchar* literal);
bool ItCliTextIsEncoded(const wchar* text);
// The pieces of a reset, on a context that may be going away (no one hears of
// the market lists then).
void ItCliResetContext(ItCliContext* ctx, bool announce);
void ItCliItemFreeIn(ItCliContext* ctx, ItemClient::CItem* item);
void ItCliFileTableClearIn(ItCliContext* ctx);
void ItCliMarketClearIn(ItCliContext* ctx, bool announce);
void ItCliAssignCancelIn(ItCliContext* ctx, ItemClient::CItem* item);

// ---- Inventories and bags (ItCliInv.cpp, ItCliBag.cpp)
// The operations of the item messages. Each checks what the server named
// before changing anything: a refusal logs one line, returns false and leaves
// the state as it was.
using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;
CInventory* ItCliInvFind(uint32_t ownerKey);
// The inventory, or null with one log line naming `op`.
CInventory* ItCliInvFromServer(const char* op, uint32_t ownerKey);
bool ItCliInvCreate(uint32_t ownerKey, uint32_t foreign);
bool ItCliInvDestroy(uint32_t ownerKey);
bool ItCliInvAttachBag(CInventory* inv, CBag* bag);
bool ItCliInvDetachBag(CInventory* inv, CBag* bag);
bool ItCliInvAttachCarriedBag(CInventory* inv, CBag* bag, uint32_t index);
bool ItCliInvRemoveCarriedBag(CInventory* inv, CBag* bag);
bool ItCliInvPlaceItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot);
bool ItCliInvTakeOut(CInventory* inv, CItem* item, CBag* bag, uint32_t slot);
bool ItCliInvRemoveItem(CInventory* inv, CItem* item);
bool ItCliInvMoveItem(CInventory* inv, CItem* item, CBag* bag, uint32_t slot);
bool ItCliInvSwapItems(CInventory* inv, CItem* first, CItem* second);
bool ItCliInvSwapBags(CInventory* inv, uint32_t first, uint32_t second);
bool ItCliInvCompactBag(CInventory* inv, CBag* bag);
bool ItCliInvResizeBag(CInventory* inv, CBag* bag, uint32_t slotCount);
bool ItCliInvSetWeaponSet(CInventory* inv, uint32_t set, CItem* first, CItem* second);
bool ItCliInvSetActiveWeaponSet(CInventory* inv, uint32_t set);
void ItCliInvSetHeldItem(CInventory* inv, CItem* item);
void ItCliInvAddCarriedGold(CInventory* inv, int32_t amount);
void ItCliInvAddStorageGold(CInventory* inv, int32_t amount);
void ItCliInvCollectItemIds(CInventory* inv, uint32_t group, uint32_t maximum, uint32_t* ids, uint32_t* count);
// Message 352: `count` groups of seven values; ignored without the inventory or its record.
bool ItCliInvSetEquipRecord(uint32_t ownerKey, uint32_t count, const uint32_t* values);
// Creates (replacing a bag with the id), initialises and attaches a bag (message 322); item may be null.
CBag* ItCliInvCreateBag(CInventory* inv, uint32_t kind, uint32_t index, uint32_t id, uint32_t slotCount,
                        CItem* bagItem);
// Message 329: the bag item leaves its slot and becomes carried bag `index`
// (a bag with the id is replaced).
bool ItCliInvMakeCarriedBag(CInventory* inv, CItem* bagItem, uint32_t index, uint32_t id, uint32_t slotCount);
// Message 343: the carried bag the item provides goes off, and the item into the slot.
bool ItCliInvTakeOffCarriedBag(CInventory* inv, CItem* bagItem, CBag* bag, uint32_t slot);
// Every inventory and bag goes; items are left to the caller.
void ItCliInvResetIn(ItCliContext* ctx);
// An item about to be freed leaves every slot, bag, weapon set and hand that points at it.
void ItCliInvForgetItem(ItCliContext* ctx, CItem* item);

// Bags the table holds: a character holds its 21 numbered bags and its
// equipped items, and the server shows the player's inventory and those of at
// most 63 other characters at once (a full match with heroes).
constexpr uint32_t IT_BAGS_PER_CHARACTER = IT_BAG_INDEX_NONE + 1;
constexpr uint32_t IT_BAG_TABLE_MAX = 64 * IT_BAGS_PER_CHARACTER;
// Room for a bag with the id: one with that id is replaced, else the table
// must be below its cap (a refusal logs one line per run of them).
bool ItCliBagHasRoom(const char* op, uint32_t id);
CBag* ItCliBagCreate();
void ItCliBagInit(CBag* bag, uint32_t kind, uint32_t index, uint32_t id, uint32_t slotCount, CItem* bagItem);
CBag* ItCliBagFind(uint32_t id);
void ItCliBagFree(CBag* bag);
void ItCliBagFreeIn(ItCliContext* ctx, CBag* bag);
void ItCliBagClearSlots(CBag* bag);
// The index a bag of the kind takes: `fromMessage` for kinds 1 and 4.
uint32_t ItCliBagIndexOfKind(uint32_t kind, uint32_t fromMessage);

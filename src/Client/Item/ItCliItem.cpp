// Item records: their life cycle, the accessors the windows read, and the
// names and texts composed for them.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Proto/ItemNameApi.h"

#include <cstddef>

using namespace ItemClient;

// Holds the client's item records, indexed by id, and answers the windows' questions about them. A
// record is filled in two steps: ItCliItemSet creates or resets it, then ItCliItemSetDetails adds
// quantity, modifiers and base name, composes the texts and marks it complete. Later changes of
// quantity or name value only mark the texts stale, and the text getters compose them again before
// reading. All composing goes through the one composer in the shared context, which is initialised
// before each use. Custom text and the extra line are not part of the stored texts; they are
// joined on when a text is read.
static_assert(offsetof(ItCliItemData, fileId) == 0 && offsetof(ItCliItemData, type) == 4 &&
                  offsetof(ItCliItemData, auxByte) == 5 && offsetof(ItCliItemData, auxShort) == 6 &&
                  offsetof(ItCliItemData, auxWord) == 8 && offsetof(ItCliItemData, flags) == 12 &&
                  offsetof(ItCliItemData, lookupId) == 16 && sizeof(ItCliItemData) == 20,
              "the windows read the data record in place");

namespace {

constexpr uint32_t kItemTypeRows = 41;  // rows of the constant item-type table
// All eight low bits are set, so the stored texts can answer the getters' requests that have the
// bits they test for (0x3, 0xFD or 0xE5).
constexpr uint32_t kNamesAll = 255;  // the composer's flags for the stored texts
constexpr uint32_t kStringCustom = 2503;
constexpr uint32_t kStringExtraLine = 77462;

HText ItCliItemH(const wchar* t) { return reinterpret_cast<HText>(const_cast<wchar*>(t)); }
const wchar* ItCliItemW(HText t) { return reinterpret_cast<const wchar*>(t); }

// Compares under the mask, so a word counts as the end word when it has all bits of IT_MOD_END,
// whatever its other bits are.
bool IsEnd(uint32_t word) { return (word & IT_MOD_END) == IT_MOD_END; }
// The id sits in bits 20 to 29. For example 0x25B00500 gives id 0x25B, which is 603, and Value10
// of it gives 5.
uint32_t ModId(uint32_t word) { return (word >> 20) & 0x3FF; }
uint32_t Value10(uint32_t word) { return (word >> 8) & 0x3FF; }
// Overlaps Value10: these 18 bits are the 10-bit value followed by the low byte, so 0x25B00500
// gives 5 here through Value10 but 0x500 through Value18. The modifier's id decides which reading
// applies.
uint32_t Value18(uint32_t word) { return word & 0x3FFFF; }

// Returns the first word with this id, so later duplicates are ignored. The pointer goes into the
// item's own list and is lost once the modifiers are assigned or cleared.
const uint32_t* FindModifier(const CItem* item, uint32_t modId) {
  for (const uint32_t& w : item->modifiers) {
    if (IsEnd(w)) break;
    if (ModId(w) == modId) return &w;
  }
  return nullptr;
}

struct Texts {
  const wchar* full = nullptr;
  const wchar* single = nullptr;
  const wchar* description = nullptr;
};

// Runs the composer over one record. The quantity is passed separately so that a caller can ask
// for the text of another stack size than the one held, and the options decide what goes into the
// texts.
Texts Compose(const CItem* item, uint32_t quantity, uint32_t extra, uint32_t options) {
  ItemNameComposer* c = ItCliCtx()->composer.get();
  ItemNameInit(c);
  HText full = nullptr, single = nullptr, description = nullptr;
  // The modifier count includes the end word that ItCliItemSetDetails appends. A record without
  // details has an empty list and passes null with count 0.
  ItemNameGetTexts(c, ItCliItemH(item->baseName.Get()), quantity, item->data.type, extra, options, item->data.flags,
                   item->data.auxWord, item->nameParam, uint32_t(item->modifiers.size()),
                   item->modifiers.empty() ? nullptr : item->modifiers.data(), &full, &single, &description);
  return Texts{ItCliItemW(full), ItCliItemW(single), ItCliItemW(description)};
}

// Refreshes the three stored texts together and clears the stale mark, so they agree with the
// current quantity, modifiers and name value. The base name must already be set.
void ComposeStored(CItem* item) {
  const Texts t = Compose(item, item->quantity, 0, kNamesAll);
  item->composedName.Assign(t.full);
  item->composedNameShort.Assign(t.single);
  item->description.Assign(t.description);
  item->textsStale = false;
}

// Quantities and name values change often (a stack used up one by one) and
// the texts are read far less: they are composed again when next read.
void MarkTextsStale(CItem* item) {
  // A record that is not complete has no base name to compose from; ItCliItemSetDetails composes
  // its texts when the details come.
  if (item->state & IT_STATE_COMPLETE) item->textsStale = true;
}
// Getters must pass through here before they read a stored text. It writes to a const item because
// refreshing is only a delayed part of an earlier change, and it returns the same item so that the
// call can wrap the lookup.
const CItem* WithStoredTexts(const CItem* item) {
  if (item->textsStale) ComposeStored(const_cast<CItem*>(item));
  return item;
}

// Also drops the modifiers and the base name, so nothing can be composed for the item until its
// details are set again. Clearing the stale mark keeps WithStoredTexts from trying.
void ClearTexts(CItem* item) {
  item->textsStale = false;
  item->modifiers.clear();
  item->customText.Clear();
  item->baseName.Clear();
  item->composedName.Clear();
  item->composedNameShort.Clear();
  item->description.Clear();
}

// The custom text and the extra line that texts composed with flags 0x4 and 0x10 get.
const wchar* Appendices(const CItem* item, uint32_t flags, const wchar* text) {
  // The custom text goes first, so the extra line ends up below it when both apply.
  if ((flags & 0x4) && item->customText.set) text = ItCliTextAppendLine(text, kStringCustom, item->customText.Get());
  if ((flags & 0x10) && (item->data.flags & IT_FLAG_EXTRA_LINE))
    text = ItCliTextAppendLine(text, kStringExtraLine, nullptr);
  return text;
}

}  // namespace

// A wide read takes all 18 value bits, otherwise the 10-bit value is taken. The fallback is
// returned only when the modifier is absent; a modifier whose value is 0 still returns 0.
uint32_t ItCliModifier(const CItem* item, uint32_t modId, bool wide, uint32_t fallback) {
  const uint32_t* w = FindModifier(item, modId);
  return w ? (wide ? Value18(*w) : Value10(*w)) : fallback;
}

// ---- Life cycle ------------------------------------------------------------------------------

bool ItCliItemSet(uint32_t id, uint32_t fileField, uint32_t type, uint32_t auxByte, uint32_t auxShort,
                  uint32_t defIdPlus1, uint32_t defByte, uint32_t flags, uint32_t auxWord, bool* existed) {
  // Must come before the resize below, since the id directly sets how large the item table grows.
  if (id >= WORLD_ITEM_ID_LIMIT) {
    LogMsg(2, "ItCliItemSet (item %u): item id out of range", id);
    return false;
  }
  // The top bit is a request flag, not part of the file id: 0x80000123 means file 0x123 with the
  // flag set. A field of 0x80000000 therefore counts as file id 0 and is refused.
  const uint32_t fileId = fileField & 0x7FFFFFFF;
  if (fileId == 0) {
    LogMsg(2, "ItCliItemSet (item %u): FileId=0, type=%d", id, int(type));
    return false;
  }
  ItCliContext* ctx = ItCliCtx();
  CItem* item = ItCliItemFind(id);
  uint32_t placed = 0, nameParam = 0;
  // Written only once the arguments have passed; after a refused call the caller's variable is
  // unchanged.
  if (existed) *existed = item != nullptr;
  if (item) {
    // Has to happen while the assigned bit is still there, because the state is overwritten
    // further down.
    if (item->state & IT_STATE_ASSIGNED) ItCliAssignCancelIn(ctx, item);
    // Being placed and the name value outlive a reset of the record; they are carried over here
    // and written back below.
    placed = item->state & IT_STATE_PLACED;
    nameParam = item->nameParam;
    ClearTexts(item);
  } else {
    // Grows the table just far enough and fills the gap with nulls: id 7 in a table of 3 makes it
    // 8 long, with 3 to 6 empty.
    if (ctx->items.size() <= id) ctx->items.resize(id + 1, nullptr);
    item = ctx->itemPool.New();
    item->id = id;
    ctx->items[id] = item;
  }
  item->data.fileId = fileId;
  item->data.type = uint8_t(type);
  item->data.auxByte = uint8_t(auxByte);
  item->data.auxShort = uint16_t(auxShort);
  item->data.flags = flags;
  item->data.auxWord = auxWord;
  item->data.lookupId = 0;
  // Drops the complete and assigned bits, so the item counts as without details until
  // ItCliItemSetDetails runs again.
  item->state = placed;
  item->nameParam = nameParam;
  item->quantity = 1;
  item->defId = IT_DEF_NONE;
  item->defByte = 0;
  item->classCode = IT_CLASS_ANY;
  // The id arrives one higher so that 0 can mean none: 1 stands for definition 0.
  if (defIdPlus1 != 0) {
    item->defId = uint16_t(defIdPlus1 - 1);
    item->defByte = uint8_t(defByte);
  }
  // A placed item keeps its bag, slot and weapon set mask, so setting it again does not move it.
  if (!placed) {
    // A slot or set that still named it (a detached bag keeps its slots) would be left pointing at it.
    ItCliInvForgetItem(ctx, item);
    item->bag = nullptr;
    item->slot = 0;
    item->weaponSetMask = 0;
  }
  // The file is added to the table only when the field's top bit asks for it, and not for a
  // composite item.
  if ((fileField & 0x80000000u) && !(flags & IT_FLAG_COMPOSITE)) ItCliFileTableAdd(id, 1, &fileId);
  return true;
}

// Second step of filling a record. All checks come before the first write, so a refused call
// leaves the record as it was.
bool ItCliItemSetDetails(uint32_t id, uint32_t lookupId, uint32_t quantity, const wchar* name, uint32_t count,
                         const uint32_t* modifiers) {
  CItem* item = ItCliItemFromServer("ItCliItemSetDetails", id, false);
  if (!item) return false;
  if (count > IT_MOD_COUNT_MAX || (count && !modifiers)) {
    LogMsg(2, "ItCliItemSetDetails (item %u, count %u): modifier count out of range", id, count);
    return false;
  }
  // The end word is appended below; a list that already carried one would end up with two.
  if (count && IsEnd(modifiers[count - 1])) {
    LogMsg(2, "ItCliItemSetDetails (item %u): modifier list ends with the end word", id);
    return false;
  }
  // The field is 16 bits wide; without this check 65536 would be stored as 0.
  if (quantity > 0xFFFF) {
    LogMsg(2, "ItCliItemSetDetails (item %u, quantity %u): quantity out of range", id, quantity);
    return false;
  }
  // The composer needs a name to build on.
  if (!ItCliTextIsEncoded(name)) {
    LogMsg(2, "ItCliItemSetDetails (item %u): name missing or not a well-formed text", id);
    return false;
  }
  item->data.lookupId = lookupId;
  item->quantity = uint16_t(quantity);
  item->modifiers.assign(modifiers, modifiers + count);
  // Added even to an empty list, so the list of a complete item has an end word for the scans to
  // stop at.
  item->modifiers.push_back(IT_MOD_END);
  item->baseName.Assign(name);
  // Needs the quantity, modifiers and base name stored above. The complete bit follows only after
  // the texts exist.
  ComposeStored(item);
  item->state |= IT_STATE_COMPLETE;
  return true;
}

// The assignment and the inventory must let go while the record is still alive, and its table
// entry is nulled before the pool takes it back, so a lookup cannot find a deleted record. The
// table itself does not shrink.
void ItCliItemFreeIn(ItCliContext* ctx, CItem* item) {
  if (item->state & IT_STATE_ASSIGNED) ItCliAssignCancelIn(ctx, item);
  ItCliInvForgetItem(ctx, item);
  ctx->items[item->id] = nullptr;
  ctx->itemPool.Delete(item);
}

void ItCliItemFree(uint32_t id) {
  if (CItem* item = ItCliItemFromServer("ItCliItemFree", id, false)) ItCliItemFreeIn(ItCliCtx(), item);
}

// The value is kept when ItCliItemSet resets the same item, so it may be set before the details
// arrive.
void ItCliItemSetNameParam(uint32_t id, uint32_t value) {
  CItem* item = ItCliItemFromServer("ItCliItemSetNameParam", id, false);
  if (!item) return;
  item->nameParam = value;
  MarkTextsStale(item);
}

void ItCliItemSetQuantity(uint32_t id, uint32_t quantity) {
  CItem* item = ItCliItemFromServer("ItCliItemSetQuantity", id, false);
  if (!item) return;
  // Refuses rather than cuts off: 70000 would otherwise be stored as 4464. A quantity of 0 is
  // accepted.
  if (quantity > 0xFFFF) {
    LogMsg(2, "ItCliItemSetQuantity (item %u, quantity %u): quantity out of range", id, quantity);
    return;
  }
  item->quantity = uint16_t(quantity);
  MarkTextsStale(item);
}

// The setters above do not call this, so changing a record and announcing the change are separate
// steps. The agent view is refreshed only for an item that has an agent.
void ItCliNotifyItemChanged(uint32_t id) {
  CItem* item = ItCliItemGet(id);
  if (item->agentId) AvItemRefresh(item->agentId);
  GameEvtSend<GameEvtItemChanged>(id);
  CpsItemChanged(id);
}

// ---- Accessors -------------------------------------------------------------------------------

bool ItCliItemExists(uint32_t id) { return ItCliItemFind(id) != nullptr; }
// Points into the live record, so later changes show through it, and it must not be used after the
// item is freed.
const ItCliItemData* ItCliGetItemData(uint32_t id) { return &ItCliItemGet(id)->data; }
uint32_t ItCliGetItemQuantity(uint32_t id) { return ItCliItemGet(id)->quantity; }
uint32_t ItCliGetItemDefId(uint32_t id) { return ItCliItemGet(id)->defId; }
uint32_t ItCliGetItemDefByte(uint32_t id) {
  const CItem* item = ItCliItemGet(id);
  return item->defId == IT_DEF_NONE ? 0 : item->defByte;
}
uint32_t ItCliGetItemWeaponSetMask(uint32_t id) { return ItCliItemGet(id)->weaponSetMask; }
uint32_t ItCliGetItemClassCode(uint32_t id) { return ItCliItemGet(id, true)->classCode; }
uint32_t ItCliGetItemSlot(uint32_t id) { return ItCliItemGet(id)->slot; }
// Answers 0 and logs for an id that is not held, so 0 alone does not tell a missing item from an
// unmarked one.
uint32_t ItCliItemMarked(uint32_t id) {
  const CItem* item = ItCliItemFind(id);
  if (!item) {
    LogMsg(2, "ItCliItemMarked (item %u): not held", id);
    return 0;
  }
  return item->data.auxByte;
}
uint32_t ItCliGetItemProfession(uint32_t id) {
  const CItem* item = ItCliItemFind(id);
  if (!item || !(item->state & IT_STATE_COMPLETE)) {
    LogMsg(2, "ItCliGetItemProfession (item %u): %s", id, item ? "no details" : "not held");
    return 0;
  }
  return item->classCode;
}
uint32_t ItCliItemFlagBit2(uint32_t id) { return (ItCliItemGet(id)->state & IT_STATE_PLACED) ? 1 : 0; }
uint32_t ItCliGetItemState(uint32_t id) { return ItCliItemGet(id)->state; }
bool ItCliHasCustomText(uint32_t id) { return ItCliItemGet(id, true)->customText.set; }
// A stack of two or more is refused, and so is an item that already has a custom text, even an
// empty one.
bool ItCliIsCustomizable(uint32_t id) {
  const CItem* item = ItCliItemGet(id);
  return item->quantity <= 1 && !item->customText.set && !(item->data.flags & IT_FLAG_NOT_CUSTOMIZABLE);
}
uint32_t ItCliGetItemClass(uint32_t id) { return ItemTypeClassMask(ItCliItemGet(id, true)->data.type); }
uint32_t ItCliItemClassTest(uint32_t id) {
  const CItem* item = ItCliItemGet(id, true);
  // Items lying in the bag with index 6 fail the test whatever their type.
  if (item->bag && item->bag->index == 6) return 0;
  return ItemTypeClassMask(item->data.type) != 0 && item->data.type != 0;
}
uint32_t ItCliTypeSlotKind(uint32_t type) { return ItemTypeSlotKind(type); }
// In a bag of kind 2 the slot number is itself the slot kind; anywhere else the item has none.
uint32_t ItCliGetItemSlotKind(uint32_t id) {
  const CItem* item = ItCliItemGet(id);
  return item->bag && item->bag->kind == 2 ? item->slot : ItemKindNone;
}
// Reports the bag that the item provides, not the one it lies in; ItCliGetItemBagIndex gives the
// latter. Only type 3 items with such a bag yield a real index.
void ItCliGetItemEquipPlace(uint32_t id, uint32_t* bagIndex, uint32_t* usedSlots) {
  EDASSERT(bagIndex && usedSlots);
  const CItem* item = ItCliItemGet(id);
  const bool bagItem = item->data.type == 3 && item->providedBag;
  *bagIndex = bagItem ? item->providedBag->index : IT_BAG_INDEX_NONE;
  *usedSlots = bagItem ? item->providedBag->usedSlots : 0;
}
uint32_t ItCliGetItemBagIndex(uint32_t id) {
  const CItem* item = ItCliItemGet(id);
  return item->bag ? item->bag->index : IT_BAG_INDEX_NONE;
}
uint32_t ItCliGetItemOwner(uint32_t id) {
  const CItem* item = ItCliItemFind(id);
  if (!item) return 0;
  // The bag the item lies in decides. If that bag has no owner the answer is 0, and the provided
  // bag is not tried.
  if (item->bag) return item->bag->owner ? item->bag->owner->ownerKey : 0;
  return item->providedBag && item->providedBag->owner ? item->providedBag->owner->ownerKey : 0;
}

// Serves two queries that split the items by one flag: for a complete item exactly one of them
// succeeds. Success means the item qualifies, so the id written may still be 0.
static uint32_t Collect(uint32_t id, uint32_t* out, bool alt) {
  EDASSERT(out);
  const CItem* item = ItCliItemFind(id);
  const bool ok = item && (item->state & IT_STATE_COMPLETE) && bool(item->data.flags & IT_FLAG_COLLECT_ALT) == alt;
  *out = ok ? item->data.lookupId : 0;
  return ok ? 1 : 0;
}
uint32_t ItCliGetItemCollect(uint32_t id, uint32_t* out) { return Collect(id, out, false); }
uint32_t ItCliGetItemCollectAlt(uint32_t id, uint32_t* out) { return Collect(id, out, true); }

uint32_t ItCliGetItemMod587(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 587, false, 14); }
// The two results differ when the modifier is absent: the value becomes 0 while the return is 14.
uint32_t ItCliGetItemMod590(uint32_t id, uint32_t* value) {
  EDASSERT(value);
  const uint32_t* w = FindModifier(ItCliItemGet(id, true), 590);
  *value = w ? Value18(*w) : 0;
  return w ? Value18(*w) : 14;
}
uint32_t ItCliGetItemMod592(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 592, false, 41); }
uint32_t ItCliGetItemMod598(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 598, true, 0); }
// Other types than 8 get the fallback of 46 even if they carry the modifier.
uint32_t ItCliGetItemMod603(uint32_t id) {
  const CItem* item = ItCliItemGet(id, true);
  return item->data.type == 8 ? ItCliModifier(item, 603, false, 46) : 46;
}
uint32_t ItCliGetItemMod606(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 606, false, 10); }
uint32_t ItCliGetItemMod614(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 614, true, 0); }
uint32_t ItCliGetItemMod647(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 647, true, 33); }
uint32_t ItCliGetItemMod648(uint32_t id) { return ItCliModifier(ItCliItemGet(id, true), 648, true, 0); }

uint32_t ItCliGetItemPvpIndex(uint32_t id) {
  const CItem* item = ItCliItemGet(id, true);
  if (!(item->data.flags & IT_FLAG_PVP)) return 0;
  const uint32_t index = ItCliModifier(item, 630, true, 0);
  // Index 0 doubles as the answer for none. The range test must come first because it guards the
  // table access, and a row without an item id is treated as none too.
  return index < IT_PVP_ITEM_COUNT && ConstGetPvpItem(index)->itemId != 0 ? index : 0;
}

// The upgrade must be of type 8, match the target's class code unless it is open to any, fit by
// type and flags, and have a modifier 603 that suits the target's type.
bool ItCliCanApplyUpgrade(uint32_t targetId, uint32_t upgradeId) {
  const CItem* target = ItCliItemGet(targetId, true);
  const CItem* upgrade = ItCliItemGet(upgradeId, true);
  if (upgrade->data.type != 8) return false;
  if (upgrade->classCode != IT_CLASS_ANY && upgrade->classCode != target->classCode) return false;
  if (!ItemUpgradeFits(upgrade->data.flags, target->data.type, target->data.flags, false)) return false;
  // Looks at the whole list instead of using FindModifier, since an upgrade may carry several 603
  // words and one fitting word is enough.
  for (uint32_t w : upgrade->modifiers) {
    if (IsEnd(w)) break;
    if (ModId(w) == 603 && ItemUpgradeSlotFits(Value10(w), target->data.type)) return true;
  }
  return false;
}

const wchar* ItCliGetItemTypeName(uint32_t type) {
  return ItCliTextFromId(type < kItemTypeRows ? ConstGetItemType(type)->nameId : TextIdNone);
}

// ---- Names and texts -------------------------------------------------------------------------

const wchar* ItCliGetItemName(uint32_t id, uint32_t flags, uint32_t quantity) {
  const CItem* item = WithStoredTexts(ItCliItemGet(id, true));
  // A quantity of 0 means the item's own, which is what the stored name was composed with. With
  // flags 0x1 the name is composed afresh and the single form is returned.
  if ((flags & 0x3) == 0x3 && quantity == 0) return item->composedName.Get();
  const Texts t = Compose(item, quantity ? quantity : item->quantity, 0, flags);
  return (flags & 0x2) ? t.full : t.single;
}

void ItCliGetItemTexts(uint32_t id, uint32_t flags, uint32_t quantity, uint32_t extra, const wchar** outName,
                       const wchar** outDescription) {
  const CItem* item = WithStoredTexts(ItCliItemGet(id, true));
  const wchar* name;
  const wchar* description;
  // The mask leaves out 0x2 because that bit only picks between two names that are both stored:
  // 0xFD takes the short one, 0xFF the full one.
  if ((flags & 0xFD) == 0xFD && quantity == 0) {
    name = (flags & 0x2) ? item->composedName.Get() : item->composedNameShort.Get();
    description = item->description.Get();
  } else {
    const Texts t = Compose(item, quantity ? quantity : item->quantity, extra, flags);
    name = (flags & 0x2) ? t.full : t.single;
    description = t.description;
  }
  // A caller that wants no description gets the custom text in place of the name; otherwise it
  // becomes a line of the description and the name stays.
  if ((flags & 0x4) && item->customText.set) {
    if (!outDescription)
      name = item->customText.Get();
    else
      description = ItCliTextAppendLine(description, kStringCustom, item->customText.Get());
  }
  if ((flags & 0x10) && outDescription && (item->data.flags & IT_FLAG_EXTRA_LINE))
    description = ItCliTextAppendLine(description, kStringExtraLine, nullptr);
  if (outName) *outName = name;
  if (outDescription) *outDescription = description;
}

const wchar* ItCliComposeItemLabel(uint32_t id, uint32_t flags, uint32_t extra) {
  const CItem* item = WithStoredTexts(ItCliItemGet(id, true));
  // The stored description was composed with extra 0, so another extra forces a new one. The mask
  // ignores 0x2, 0x8 and 0x10: a request with 0xE5 is served from the store, one with 0x65 is
  // composed.
  const wchar* text = extra == 0 && (flags & 0xE5) == 0xE5 ? item->description.Get()
                                                            : Compose(item, item->quantity, extra, flags).description;
  return Appendices(item, flags, text);
}

// Composes texts from table data, with no item record behind it: quantity 1, and 0 for the extra,
// auxiliary and name values. Nothing is stored, and either output may be null.
static void ComposeRecord(uint32_t nameId, uint32_t type, uint32_t itemFlags, uint32_t flags, uint32_t count,
                          const uint32_t* modifiers, const wchar** outName, const wchar** outDescription) {
  ItemNameComposer* c = ItCliCtx()->composer.get();
  ItemNameInit(c);
  HText full = nullptr, single = nullptr, description = nullptr;
  ItemNameGetTexts(c, ItCliItemH(ItCliTextFromId(nameId)), 1, type, 0, flags, itemFlags, 0, 0, count, modifiers, &full,
                   &single, &description);
  if (outName) *outName = ItCliItemW((flags & 0x2) ? full : single);
  if (outDescription) *outDescription = ItCliItemW(description);
}

void ItCliComposePvpItemName(uint32_t pvpIndex, uint32_t flags, const wchar** outName, const wchar** outDescription) {
  EDASSERT(pvpIndex < IT_PVP_ITEM_COUNT);
  const ConstPvpItemRec* rec = ConstGetPvpItem(pvpIndex);
  // The lowest flag bit of the record is masked off before composing, so flags of 5 reach the
  // composer as 4.
  ComposeRecord(rec->nameId, rec->kind, rec->flags & ~1u, flags, rec->count, rec->list, outName, outDescription);
}

// Composed as type 8, the type that ItCliCanApplyUpgrade asks of an upgrade, with no item flags
// and with modifiers chosen by the caller.
void ItCliComposePvpEntryName(uint32_t entry, uint32_t flags, uint32_t count, const uint32_t* modifiers,
                              const wchar** outName, const wchar** outDescription) {
  EDASSERT(entry < IT_PVP_ENTRY_COUNT);
  ComposeRecord(ConstGetPvpItemEntry(entry)->nameId, 8, 0, flags, count, modifiers, outName, outDescription);
}

// The first word with id 633 wins at once and returns 1. Failing that, the last word with id 1
// supplies the values, or 51 and 0 if there is none, and the return is 0. Two id 1 words with
// values 7 and 9 give 9. The scan goes by count, not by the end word, and both outputs must be
// valid pointers.
uint32_t ItCliScanMod633(uint32_t count, const uint32_t* words, uint32_t* outValue, uint32_t* outByte) {
  const uint32_t* last1 = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t w = words[i];
    if (ModId(w) == 633) {
      *outValue = Value10(w);
      *outByte = w & 0xFF;
      return 1;
    }
    if (ModId(w) == 1) last1 = &words[i];
  }
  *outValue = last1 ? Value10(*last1) : 51;
  *outByte = last1 ? (*last1 & 0xFF) : 0;
  return 0;
}

uint32_t ItCliGetPvpItemMod633(uint32_t pvpIndex, uint32_t* outValue, uint32_t* outByte) {
  EDASSERT(pvpIndex < IT_PVP_ITEM_COUNT && outValue && outByte);
  const ConstPvpItemRec* rec = ConstGetPvpItem(pvpIndex);
  return ItCliScanMod633(rec->count, rec->list, outValue, outByte);
}

// The stored texts need no stale mark here, because the getters add the custom text at reading
// time. A text that is too long leaves the earlier one in place.
void ItCliItemSetCustomText(uint32_t id, const wchar* text) {
  CItem* item = ItCliItemFromServer("ItCliItemSetCustomText", id, false);
  if (!item) return;
  if (text && std::char_traits<wchar>::length(text) > IT_CUSTOM_TEXT_MAX) {
    LogMsg(2, "ItCliItemSetCustomText (item %u): text longer than %u characters", id, IT_CUSTOM_TEXT_MAX);
    return;
  }
  // An empty text is the player's too: the item counts as having one.
  item->customText.Assign(text);
}

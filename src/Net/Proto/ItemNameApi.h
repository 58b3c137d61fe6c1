#pragma once
// Item names and descriptions: the item type table, and the composer that
// turns an item's base name, type, flags, quantity and modifier words into
// its full name, single name and description. The composer never builds
// characters: it joins string ids with parameters through the text system,
// and reads the game's constant tables, both through the seams below.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t TextIdNone = 100298;  // "no text"
constexpr uint32_t ItemTypeCount = 46;
constexpr uint32_t ItemKindNone = 9;     // not equipped

// ---- Item type table
uint32_t ItemTypeSlotMask(uint32_t type);  // 1 << kind; 0 for kind 9 or an unknown type
uint32_t ItemTypeKind(uint32_t type);      // 9 for an unknown type
uint32_t ItemTypeNameId(uint32_t type);    // TextIdNone for an unknown type
uint32_t ItemTypeFlags(uint32_t type);
// 1 when the code is the type itself, else the type's slot bit for the code.
uint32_t ItemTypeTestSlot(uint32_t slotCode, uint32_t type);
uint32_t ItemTypeCanEquip(uint32_t equipFlags, uint32_t type, uint32_t charFlags, bool strict);
// The names the item client and the upgrade windows use.
inline uint32_t ItemTypeSlotKind(uint32_t type) { return ItemTypeKind(type); }
inline uint32_t ItemTypeClassMask(uint32_t type) { return ItemTypeSlotMask(type); }
inline uint32_t ItemUpgradeFits(uint32_t upgradeFlags, uint32_t type, uint32_t targetFlags, bool strict) {
  return ItemTypeCanEquip(upgradeFlags, type, targetFlags, strict);
}
inline uint32_t ItemUpgradeSlotFits(uint32_t slotCode, uint32_t type) { return ItemTypeTestSlot(slotCode, type); }

// ---- Text system seam. An encoded string is owned by the text system;
// null is the empty string. Number parameters have tags 1 and 2, text
// parameters tags 10, 11 and 12.
struct EncText;
using HText = EncText*;
struct TextParam {
  uint32_t tag;
  uint32_t number;
  HText text;
};
struct ItemTextProcs {
  HText (*fromId)(uint32_t id);
  HText (*formatId)(uint32_t id, const TextParam* params, uint32_t count);
  HText (*concat)(HText first, HText second);
  // An array of encoded strings is itself an encoded string; these change it in place.
  void (*arraySetId)(HText* array, uint32_t id);
  void (*arraySetIdFormat)(HText* array, uint32_t id, const TextParam* params, uint32_t count);
  void (*arrayAppendId)(HText* array, uint32_t id);
  void (*arrayAppendIdFormat)(HText* array, uint32_t id, const TextParam* params, uint32_t count);
  void (*arrayAppend)(HText* array, HText text);
};
// Installs the text system's procedures; returns the previous ones.
const ItemTextProcs* ItemNameSetTextProcs(const ItemTextProcs* procs);

// ---- Constant tables seam.
struct ItemSkillInfo {
  uint32_t nameId;
  uint32_t valueTextId;  // template of the skill's value line, {1: value}
  uint32_t flags;        // 0x10000 and 0x20000 choose the line's secondary text
  uint32_t low, high;    // bounds of the value over the ranks
};
struct ItemConstProcs {
  uint32_t (*attributeNameId)(uint32_t attribute);  // attribute below 51
  bool (*getSkill)(uint32_t skill, ItemSkillInfo* out);  // false: no such skill
  uint32_t (*skillValueAtRank)(uint32_t rank, uint32_t low, uint32_t high);
  uint32_t (*itemNamePartId)(uint32_t part);         // part at most 548
  uint32_t (*tableAId)(uint32_t index);              // index below 12
  uint32_t (*itemTextId)(uint32_t index);            // index below 14
  uint32_t (*professionNameId)(uint32_t profession); // profession below 14
  uint32_t (*professionPrefixId)(uint32_t profession);
};
const ItemConstProcs* ItemNameSetConstProcs(const ItemConstProcs* procs);

// ---- Texts
uint32_t ItemNameUpgradeText(uint32_t upgradeKind);
HText ItemNameAmount(uint32_t value, bool shortForm);
inline HText ItemNameFormatGold(uint32_t value, bool shortForm) { return ItemNameAmount(value, shortForm); }
HText ItemNameAttribText(uint32_t attribute, uint32_t rankIndex);

// Options of ItemNameBuild.
enum : uint32_t {
  ITEMNAME_OPT_COLOURED = 0x1,
  ITEMNAME_OPT_QUANTITY_SUFFIX = 0x8,  // with flag g
  ITEMNAME_OPT_TYPE_FOOTER = 0x20,
  ITEMNAME_OPT_TYPE_HEADER = 0x40,
  ITEMNAME_OPT_AMOUNT_LINE = 0x80,
  ITEMNAME_OPT_NO_NAME_PARTS = 0x100,
  ITEMNAME_OPT_REQ_MARK = 0x200,
  ITEMNAME_OPT_PLURAL = 0x400,
};

// Composer flags.
enum : uint32_t {
  ITEMNAME_F_KIND_BY_FLAGS = 1u << 0,
  ITEMNAME_F_PROFESSION_PREFIX = 1u << 1,
  ITEMNAME_F_COLOURED = 1u << 2,
  ITEMNAME_F_PLURAL = 1u << 3,
  ITEMNAME_F_SPECIAL_SET = 1u << 4,
  ITEMNAME_F_PREFIX_SET = 1u << 5,
  ITEMNAME_F_SUFFIX_SET = 1u << 6,
  ITEMNAME_F_NO_MODIFIERS = 1u << 7,
  ITEMNAME_F_QUANTITY_SUFFIX = 1u << 8,
  ITEMNAME_F_REQ_MARK = 1u << 9,
  ITEMNAME_F_REQ_PENDING = 1u << 10,
  ITEMNAME_F_TYPE_FOOTER = 1u << 11,
  ITEMNAME_F_NO_NAME_PARTS = 1u << 12,
  ITEMNAME_F_ALT_SUFFIX = 1u << 13,
};

// Name-part flags of ItemNameSetNameParts.
enum : uint32_t { ITEMNAME_PART_SPECIAL = 1, ITEMNAME_PART_PREFIX = 2, ITEMNAME_PART_SUFFIX = 4 };

// One composer per text request, owned by the caller.
struct ItemNameComposer {
  HText baseName = nullptr;
  uint32_t attribute = 51, attributeValue = 0;
  uint32_t lineKind = 1;
  uint32_t profession = 14;
  uint32_t flags = 0;
  uint32_t specialName = TextIdNone;
  uint32_t itemFlags = 0;
  uint32_t itemType = 0;
  uint32_t extraValue = 0;
  uint32_t rememberedValue = 0, rememberedAttribute = 0, rememberedSkill = 0;
  uint32_t targetList = 2;
  HText line = nullptr, secondary = nullptr;
  HText prefix = nullptr, suffix = nullptr;
  HText lists[3] = {nullptr, nullptr, nullptr};
  uint32_t partFlags = 0, partCountdown = 0;
};
void ItemNameInit(ItemNameComposer* c);

// Any out pointer may be null.
void ItemNameBuild(ItemNameComposer* c, HText baseName, uint32_t quantity, uint32_t itemType,
                   uint32_t extraValue, uint32_t options, uint32_t itemFlags, uint32_t amount,
                   uint32_t g, uint32_t modifierCount, const uint32_t* modifiers, HText* outFullName,
                   HText* outSingleName, HText* outDescription);
inline void ItemNameGetTexts(ItemNameComposer* c, HText baseName, uint32_t quantity, uint32_t itemType,
                             uint32_t extraValue, uint32_t options, uint32_t itemFlags, uint32_t amount, uint32_t g,
                             uint32_t modifierCount, const uint32_t* modifiers, HText* outFullName,
                             HText* outSingleName, HText* outDescription) {
  ItemNameBuild(c, baseName, quantity, itemType, extraValue, options, itemFlags, amount, g, modifierCount, modifiers,
                outFullName, outSingleName, outDescription);
}
// One run of words [first, end); allEnd ends the whole list (some words look ahead).
void ItemNameCompose(ItemNameComposer* c, const uint32_t* first, const uint32_t* end,
                     const uint32_t* allEnd);
// False (and nothing changed) when the name part lies outside the table.
bool ItemNameSetNameParts(ItemNameComposer* c, uint32_t word, uint32_t* outPartFlags);
void ItemNameFlush(ItemNameComposer* c);
HText ItemNameFinal(ItemNameComposer* c, uint32_t quantity);
HText ItemNameJoinLists(ItemNameComposer* c);

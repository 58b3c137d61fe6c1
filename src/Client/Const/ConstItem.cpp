// Item words, dye colours, formulas, types, upgrades and a new character's items.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers item words, name parts, dye bytes, formulas, types, upgrades and starting items from
// constant tables. Most lookups only assert their range; ConstGetDefaultItem also has an answer
// for a campaign or profession without items.
uint32_t ConstGetItemWord(uint32_t index) {
  EDASSERT(index < 14);
  return kConstItemWords[index];
}

uint32_t ConstGetItemNamePartId(uint32_t part) {
  EDASSERT(part <= 548);
  return kConstItemNameParts[part];
}

uint32_t ConstGetItemModWord(uint32_t index) {
  EDASSERT(index <= 353);
  return kConstItemModWords[index];
}

// Points at five bytes inside the table, in the layout ConstUnpackDyeColor reads.
const uint8_t* ConstGetItemColorBytes(uint32_t dye, uint32_t level) {
  EDASSERT(dye < 14 && level < 50);
  return kConstItemColorBytes[dye][level];
}

// Dye names have consecutive text ids, so dye 13 gives 56414.
uint32_t ConstGetDyeColorName(uint32_t dye) {
  constexpr uint32_t kConstDyeNameFirst = 56401;
  EDASSERT(dye < 14);
  return kConstDyeNameFirst + dye;
}

const ConstItemFormulaRec* ConstItemFormula(uint32_t index) {
  EDASSERT(index <= 1497);
  return &kConstItemFormulas[index];
}

const ConstItemTypeRec* ConstGetItemType(uint32_t type) {
  EDASSERT(type <= 40);
  return &kConstItemTypes[type];
}

const ConstItemRecord33* ConstGetItemRecord33(uint32_t index) {
  EDASSERT(index <= 32);
  return &kConstItemRecords33[index];
}

// The second word is optional: pass null to get only the first. a counts from 1, while b and c
// count from 0.
uint32_t ConstGetItemUpgrade(uint32_t a, uint32_t b, uint32_t c, uint32_t* second) {
  EDASSERT(a >= 1 && a <= 5 && b <= 10 && c <= 5);
  if (second) *second = kConstItemUpgrade2[a - 1][b][c];
  return kConstItemUpgrade[a - 1][b][c];
}

ConstDefaultItem ConstGetDefaultItem(uint32_t campaign, uint32_t profession, uint32_t slot) {
  EDASSERT(slot <= 5);
  // Must come before the lookup, because campaign 0 would wrap in campaign - 1. Campaign 0 or
  // profession 11 is logged and gets a zeroed item.
  if (campaign < 1 || campaign > 5 || profession > 10 || slot > 5) {
    LogMsg(2, "ConstGetDefaultItem: no default items for campaign %u, profession %u, slot %u", campaign, profession,
           slot);
    return {0, 0};
  }
  return kConstDefaultItems[campaign - 1][profession][slot];
}

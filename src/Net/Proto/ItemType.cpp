// The item type table that the item client and the windows consult.
#include "Net/Proto/ItemNameApi.h"

namespace {

struct ItemTypeRow {
  // slotBits packs one yes-or-no answer per bit, read through SlotBit: ItemTypeTestSlot asks for
  // bits 0 to 5 and ItemTypeCanEquip for bits 6 to 9.
  uint32_t kind, nameId, flags, slotBits;
};

struct ItemTypeTable {
  ItemTypeRow rows[ItemTypeCount];
  constexpr ItemTypeTable() : rows() {
    // Types missing from the list below, such as 3, 14 and 23, keep these values, so a lookup of
    // one answers the same as a lookup past the table's end.
    for (auto& r : rows) r = {ItemKindNone, TextIdNone, 0, 0};
    const struct { uint32_t type; ItemTypeRow row; } set[] = {
        {0, {2, 37284, 0x2, 0}},          {1, {0, TextIdNone, 0, 1024}},
        {2, {0, 37285, 0x2000000, 489}},  {4, {5, 37287, 0x2, 386}},
        {5, {0, 37288, 0x2200000, 489}},  {6, {0, TextIdNone, 0x800, 1024}},
        {7, {2, 37289, 0x2, 386}},        {8, {9, 37290, 0x1000000, 0}},
        {9, {9, 37291, 0x1080000, 0}},    {10, {9, 37292, 0x1080000, 0}},
        {11, {9, 37293, 0x80000, 0}},     {12, {1, 37294, 0, 849}},
        {13, {6, 37295, 0x2, 386}},       {15, {0, 37297, 0x2200000, 489}},
        {16, {4, 37308, 0x2, 386}},       {17, {9, 37309, 0, 0}},
        {18, {9, 37310, 0x1080000, 0}},   {19, {3, 37311, 0x2, 386}},
        {20, {9, 37312, 0x80000, 0}},     {21, {9, 37313, 0, 0}},
        {22, {0, 37314, 0x2000000, 869}}, {24, {1, 37316, 0, 849}},
        {25, {2, TextIdNone, 0, 1024}},   {26, {0, 37317, 0x2200000, 485}},
        {27, {0, 37318, 0x2000000, 489}}, {28, {0, 37319, 0, 1024}},
        {29, {9, 37320, 0x1000000, 0}},   {30, {9, 37322, 0x80000, 0}},
        {31, {9, 37379, 0x1080000, 0}},   {32, {0, 37380, 0x2200000, 489}},
        {33, {9, TextIdNone, 0x1000000, 0}}, {34, {9, 37381, 0x1000000, 0}},
        {35, {0, 37382, 0x2200000, 489}}, {36, {0, 37383, 0x2000000, 489}},
        {37, {9, 37395, 0, 1024}},        {38, {9, 37384, 0, 1024}},
        {39, {9, 37403, 0, 1024}},        {40, {9, 37397, 0, 1024}},
        {41, {9, 56061, 0, 1024}},        {42, {0, 57908, 0, 1024}},
        {43, {9, 69414, 0x1000000, 0}},   {44, {7, 89031, 0x2, 2}},
        {45, {8, 89032, 0x2, 2}},
    };
    for (const auto& s : set) rows[s.type] = s.row;
  }
};
// Built at compile time, so a listed type at or past ItemTypeCount stops the build instead of
// writing outside the rows.
constexpr ItemTypeTable kTypes;

bool SlotBit(uint32_t type, uint32_t bit) {
  // The range test must come first, as it guards the index. A row with 489 (0x1E9) answers yes for
  // bits 0, 3, 5, 6, 7 and 8.
  return type < ItemTypeCount && (kTypes.rows[type].slotBits >> bit & 1);
}

}  // namespace

uint32_t ItemTypeKind(uint32_t type) { return type < ItemTypeCount ? kTypes.rows[type].kind : ItemKindNone; }

uint32_t ItemTypeSlotMask(uint32_t type) {
  const uint32_t kind = ItemTypeKind(type);
  // Kind 5 gives 0x20. ItemKindNone is sorted out first because it stands for no kind and must not
  // become a shift count.
  return kind == ItemKindNone ? 0 : 1u << kind;
}

uint32_t ItemTypeNameId(uint32_t type) { return type < ItemTypeCount ? kTypes.rows[type].nameId : TextIdNone; }

uint32_t ItemTypeFlags(uint32_t type) { return type < ItemTypeCount ? kTypes.rows[type].flags : 0; }

uint32_t ItemTypeTestSlot(uint32_t slotCode, uint32_t type) {
  // Equality decides before the table is read: type 0 passes for code 0 although its slotBits are
  // 0. Otherwise code 0 asks for bit 1, which type 4 (386) has.
  if (slotCode == type) return 1;
  switch (slotCode) {
    case 0: return SlotBit(type, 1);
    case 37: return SlotBit(type, 5);
    case 38: return SlotBit(type, 3);
    case 39: return SlotBit(type, 4);
    case 40: return SlotBit(type, 0);
    case 41: return SlotBit(type, 2);
    default: return 0;
  }
}

uint32_t ItemTypeCanEquip(uint32_t m, uint32_t type, uint32_t charFlags, bool strict) {
  // Exactly one of the three equip flags, each less its companion bits.
  uint32_t x = (m & 0x4110000) - (((m >> 1) & 0x2088000) | ((m >> 2) & 0x1040000));
  // A bit count done in parallel: each flag has become a 1 at the foot of its three-bit group, and
  // the next steps add the groups up. For m = 0x10000, x goes 0x8000, 0x9000, 0x1000, 0x1040, and
  // the sum is 1; with two flags set it is 2 and the call answers 0.
  x += x >> 3;
  x &= 0xC71C7000;
  x += x >> 6;
  if ((((x >> 12) + x + (x >> 24)) & 0x3F) != 1) return 0;
  if (m & 0x4000000) return (charFlags & 0x8000000) ? SlotBit(type, 6) : 0;
  if (m & 0x10000) {
    // Strict refuses when 0x40 and 0x2 are both set and 0x400 is clear; with 0x400 set the masked
    // value is 0x442 and passes.
    if (strict && (charFlags & 0x442) == 0x42) return 0;
    if (charFlags & 0x4000) return 0;
    return SlotBit(type, 7);
  }
  if (m & 0x100000) {
    // Bit 9 marks the types that need 0x400 under strict: 12, 22 and 24.
    if (strict && SlotBit(type, 9) && !(charFlags & 0x400)) return 0;
    if (charFlags & 0x8000) return 0;
    return SlotBit(type, 8);
  }
  return 0;
}

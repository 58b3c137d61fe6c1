// The item type table and its accessors.
#include <gtest/gtest.h>

#include <bitset>

#include "Net/Proto/ItemNameApi.h"

// In these rows the mask is 1 shifted by the kind, so kind 5 gives 1 << 5, except for kind 9,
// whose mask is 0. Kind 9 does not rule out a name: types 8 and 41 have one.
TEST(ItemType, RowsAndDefaults) {
  struct Case { uint32_t type, kind, name, mask; };
  const Case cases[] = {
      {0, 2, 37284, 1u << 2},   {1, 0, TextIdNone, 1},  {3, 9, TextIdNone, 0},
      {4, 5, 37287, 1u << 5},   {8, 9, 37290, 0},       {12, 1, 37294, 1u << 1},
      {13, 6, 37295, 1u << 6},  {14, 9, TextIdNone, 0}, {19, 3, 37311, 1u << 3},
      {23, 9, TextIdNone, 0},   {25, 2, TextIdNone, 1u << 2}, {41, 9, 56061, 0},
      {44, 7, 89031, 1u << 7},  {45, 8, 89032, 1u << 8}, {46, 9, TextIdNone, 0},
      {0xFFFFFFFF, 9, TextIdNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ItemTypeKind(c.type), c.kind);
    EXPECT_EQ(ItemTypeNameId(c.type), c.name);
    EXPECT_EQ(ItemTypeSlotMask(c.type), c.mask);
  }
  EXPECT_EQ(ItemTypeFlags(5), 0x2200000u);
  EXPECT_EQ(ItemTypeFlags(46), 0u);
}

TEST(ItemType, TestSlotEveryCode) {
  // Type 22 has slot bits 869 (0, 2, 5, 6, 8, 9); type 4 has 386 (1, 7, 8).
  struct Case { uint32_t code, type, expect; };
  // A code equal to the type matches, even 46 with 46. Codes 0, 37, 39, 40 and 41 also accept
  // other types by slot bits, so code 0 takes type 4 but not 22. Codes 36 and 42 sit on either
  // side of that range and do not match 22.
  const Case cases[] = {
      {0, 22, 0},  {0, 4, 1},   {37, 22, 1}, {37, 4, 0},  {38, 22, 0}, {38, 45, 0},
      {39, 22, 0}, {39, 12, 1}, {40, 22, 1}, {40, 4, 0},  {41, 22, 1}, {41, 4, 0},
      {22, 22, 1}, {4, 4, 1},   {1, 22, 0},  {36, 22, 0}, {42, 22, 0}, {37, 46, 0},
      {0, 0, 1},   {46, 46, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemTypeTestSlot(c.code, c.type), c.expect) << c.code << " " << c.type;
}

TEST(ItemType, CanEquipCountsTheThreeEquipFlags) {
  // Type 2 has slot bits 6, 7 and 8 and not 9; the character may use all three.
  const uint32_t bits[7] = {0x4000000, 0x2000000, 0x1000000, 0x10000, 0x8000, 0x100000, 0x40000};
  for (uint32_t combo = 0; combo < 128; ++combo) {
    uint32_t m = 0;
    for (int i = 0; i < 7; ++i)
      if (combo >> i & 1) m |= bits[i];
    // Exactly one of three bits must be set: 0x4000000 alone passes, 0x4010000 has two and fails,
    // and 0x2000000 alone has none and fails.
    const int flags = std::bitset<32>(m & 0x4110000).count();
    EXPECT_EQ(ItemTypeCanEquip(m, 2, 0x8000000, false), flags == 1 ? 1u : 0u) << std::hex << m;
  }
}

TEST(ItemType, CanEquipRules) {
  // Type 12 has slot bits 6, 8, 9 and not 7; type 4 bits 7 and 8.
  struct Case { uint32_t m, type, chars; bool strict; uint32_t expect; };
  // 0x4000000 needs character bit 0x8000000 and slot bit 6; 0x10000 needs slot bit 7. Character
  // bit 0x4000 blocks 0x10000, and 0x8000 blocks 0x100000. When strict, type 12 under 0x100000
  // also needs 0x400, while type 2, without slot bit 9, does not.
  const Case cases[] = {
      {0x4000000, 2, 0, false, 0},          {0x4000000, 2, 0x8000000, false, 1},
      {0x4000000, 4, 0x8000000, false, 0},  {0x4000000, 12, 0x8000000, true, 1},
      {0x10000, 2, 0, false, 1},            {0x10000, 2, 0x42, true, 0},
      {0x10000, 2, 0x442, true, 1},         {0x10000, 2, 0x42, false, 1},
      {0x10000, 2, 0x4000, false, 0},       {0x10000, 12, 0, false, 0},
      {0x100000, 12, 0, true, 0},           {0x100000, 12, 0x400, true, 1},
      {0x100000, 12, 0, false, 1},          {0x100000, 12, 0x8000, false, 0},
      {0x100000, 2, 0, true, 1},            {0x100000, 46, 0, false, 0},
      {0, 2, 0x8000000, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ItemTypeCanEquip(c.m, c.type, c.chars, c.strict), c.expect)
        << std::hex << c.m << " type " << std::dec << c.type << " chars " << std::hex << c.chars << " strict " << c.strict;
}

TEST(ItemType, UpgradeTexts) {
  // Gaps next to mapped values, such as 13 between 12 and 14, must give TextIdNone and not a
  // neighbour's text.
  const uint32_t cases[][2] = {{0, TextIdNone}, {1, 34036}, {12, 952}, {13, TextIdNone}, {14, 911},
                               {19, 923},       {22, TextIdNone}, {23, 32219}, {29, 51773}, {30, TextIdNone}};
  for (auto& c : cases) EXPECT_EQ(ItemNameUpgradeText(c[0]), c[1]) << c[0];
}

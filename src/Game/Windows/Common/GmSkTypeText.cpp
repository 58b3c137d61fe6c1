// The text that names a skill's type: three tables of constant data keyed by
// the record's type, variant flags, attack compatibility, combo state,
// profession and title. A column a row leaves empty holds 0.
#include "Base/rtl/LogApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"

#include <iterator>

namespace {

// Turns a skill type query into a text id in two steps: the type and its further keys select a row
// of six ids, then the variant flags select a column in it. Attack and global skills have tables
// of their own because their type alone does not settle the words. Id 1 means that no type is
// shown, which is a normal answer; id 3 means that no text was found, and that is logged. The
// tables are constant and no state is kept, so the answer depends on the query alone.
constexpr uint32_t kGmSkTypeNoType = 1, kGmSkTypeNoText = 3;
constexpr uint32_t kGmSkTypeFlagElite = 0x4, kGmSkTypeFlagVariant2 = 0x2, kGmSkTypeFlagVariant8 = 0x8;
constexpr uint32_t kGmSkTypeFlagType6Alt = 0x800000;
constexpr uint32_t kGmSkTypeAttack = 14, kGmSkTypeGlobal = 22, kGmSkTypeSix = 6;
constexpr uint32_t kGmSkComboAny = 0xFF;  // a row for combo states 0-3

// Columns: none, 0x4, 0x2, 0x2 + 0x4, 0x8, 0x8 + 0x4.
struct GmSkTypeRow {
  uint32_t type;
  uint32_t ids[6];
};
// Types 14 and 22 have no row since their own tables answer for them, and 17 and 18 are answered
// before the lookup. Another type without a row ends as text id 3.
constexpr GmSkTypeRow kGmSkTypeRows[] = {
    {1, {34036, 0, 0, 0, 0, 0}},
    {2, {931, 0, 0, 0, 0, 0}},
    {3, {956, 957, 0, 0, 0, 0}},
    {4, {948, 949, 64891, 64889, 64890, 71977}},
    {5, {946, 947, 64888, 64886, 64887, 71976}},
    {6, {950, 951, 950, 951, 0, 0}},
    {7, {936, 937, 64885, 64884, 82819, 82818}},
    {8, {940, 941, 0, 0, 0, 0}},
    {9, {32224, 32225, 0, 0, 0, 0}},
    {10, {960, 961, 64895, 64894, 71979, 71978}},
    {11, {32222, 32223, 0, 0, 0, 0}},
    {12, {952, 953, 0, 0, 0, 0}},
    {13, {52243, 0, 0, 0, 0, 0}},
    {15, {944, 945, 0, 0, 0, 0}},
    {16, {942, 943, 0, 0, 0, 0}},
    {19, {923, 924, 0, 0, 0, 0}},
    {20, {938, 939, 0, 0, 0, 0}},
    {21, {958, 959, 0, 0, 0, 0}},
    {23, {32219, 0, 0, 0, 0, 0}},
    {24, {32220, 32221, 0, 0, 0, 0}},
    {25, {954, 955, 0, 0, 0, 0}},
    {26, {38863, 39729, 0, 0, 0, 0}},
    {27, {36382, 36383, 0, 0, 0, 0}},
    {28, {18450, 18451, 0, 0, 0, 0}},
    {29, {51773, 0, 0, 0, 0, 0}},
};
// Type 6 with flag 0x800000.
constexpr uint32_t kGmSkTypeSixAlt[6] = {92313, 92312, 92313, 92312, 0, 0};

// The compatibility value is compared whole, not bit by bit: 70 finds its own row and not the one
// for 64. The combo state must fit too, so 8 with state 0 finds nothing.
struct GmSkAttackRow {
  uint32_t attackCompat, comboState;
  uint32_t ids[6];
};
constexpr GmSkAttackRow kGmSkAttackRows[] = {
    {1, 0, {913, 914, 0, 0, 0, 0}},
    {2, 0, {915, 916, 0, 0, 64883, 71973}},
    {8, 1, {927, 928, 0, 0, 0, 0}},
    {8, 2, {929, 930, 0, 0, 0, 0}},
    {8, 3, {925, 926, 0, 0, 0, 0}},
    {16, 0, {917, 918, 0, 0, 0, 0}},
    {32, 0, {36630, 36631, 0, 0, 0, 0}},
    {64, 0, {36632, 36633, 71975, 71974, 0, 0}},
    {70, 0, {40705, 40706, 0, 0, 0, 0}},
    {128, 0, {921, 922, 0, 0, 0, 0}},
    {185, kGmSkComboAny, {919, 920, 0, 0, 0, 0}},
    {255, 0, {911, 912, 0, 0, 0, 0}},
};

struct GmSkGlobalRow {
  uint32_t profession, title;  // kGmSkGlobalAny: any
  uint32_t ids[6];
};
constexpr uint32_t kGmSkGlobalAny = 0xFFFFFFFFu;
// The first fitting row wins, so the title row must stay on top: profession 2 with title 40 gives
// 73526, not 932.
constexpr GmSkGlobalRow kGmSkGlobalRows[] = {
    {kGmSkGlobalAny, 40, {73526, 73527, 0, 0, 0, 0}},
    {2, kGmSkGlobalAny, {932, 933, 0, 0, 0, 0}},
    {8, kGmSkGlobalAny, {934, 935, 0, 0, 0, 0}},
};

// Also reached when a row exists but the wanted column is empty, so the message does not prove
// that the row is missing.
void GmSkTypeLogNone(const GmSkTypeQuery& q) {
  const uint32_t s = q.skill;
  if (q.type == kGmSkTypeAttack && q.comboState != 0) {
    LogMsg(2,
           "GmSkGetTypeTextId (skill %u): There is no string to describe an attack skill that provides combo state "
           "%u and has attackCompat flags of 0x%04x. (skill %u)",
           s, q.comboState, q.attackCompat, s);
  } else if (q.type == kGmSkTypeAttack) {
    LogMsg(2,
           "GmSkGetTypeTextId (skill %u): There is no string to describe an attack skill with attackCompat flags of "
           "0x%04x. (skill %u)",
           s, q.attackCompat, s);
  } else if (q.type == kGmSkTypeGlobal) {
    LogMsg(2,
           "GmSkGetTypeTextId (skill %u): There is no string to describe a global skill that is associated with "
           "profession %u and title %u. (skill %u)",
           s, q.profession, q.title, s);
  } else {
    LogMsg(2, "GmSkGetTypeTextId (skill %u): There is no string to describe skill %u's type.", s, s);
  }
}

// The result points into the constant tables and stays valid; null means that no row fits.
const uint32_t* GmSkTypeRowOf(const GmSkTypeQuery& q) {
  if (q.type == kGmSkTypeAttack) {
    // The any-state row still has a limit: 185 with combo state 3 matches, with state 4 it does
    // not.
    for (const GmSkAttackRow& r : kGmSkAttackRows)
      if (r.attackCompat == q.attackCompat &&
          (r.comboState == q.comboState || (r.comboState == kGmSkComboAny && q.comboState <= 3)))
        return r.ids;
    return nullptr;
  }
  if (q.type == kGmSkTypeGlobal) {
    for (const GmSkGlobalRow& r : kGmSkGlobalRows)
      if ((r.title == kGmSkGlobalAny || r.title == q.title) &&
          (r.profession == kGmSkGlobalAny || r.profession == q.profession))
        return r.ids;
    return nullptr;
  }
  // Must come before the general table, whose row for type 6 would match regardless of the flag:
  // without it column 0 is 950, with it 92313.
  if (q.type == kGmSkTypeSix && (q.flags & kGmSkTypeFlagType6Alt)) return kGmSkTypeSixAlt;
  for (const GmSkTypeRow& r : kGmSkTypeRows)
    if (r.type == q.type) return r.ids;
  return nullptr;
}

}  // namespace

uint32_t GmSkTypeTextIdOf(const GmSkTypeQuery& q) {
  if (q.type == 17 || q.type == 18) return kGmSkTypeNoType;
  if (q.type == 29 && q.mapType5) return kGmSkTypeNoType;
  uint32_t variant = q.flags & (kGmSkTypeFlagElite | kGmSkTypeFlagVariant2 | kGmSkTypeFlagVariant8);
  // The short form drops the elite bit as well, so it reads column 0 whatever the flags.
  if (q.shortForm) variant = 0;
  // The 0x2 and 0x8 variants belong to the concise texts.
  if (!q.concisePref) variant &= ~(kGmSkTypeFlagVariant2 | kGmSkTypeFlagVariant8);
  // The row is chosen from the query's untouched flags, so the short form of a type 6 skill with
  // flag 0x800000 still uses the alternative row.
  const uint32_t* ids = GmSkTypeRowOf(q);
  // Both 0x2 and 0x8 have no column: the skill table never holds them together.
  const bool both = (variant & kGmSkTypeFlagVariant2) && (variant & kGmSkTypeFlagVariant8);
  // The pair of columns comes from 0x2 or 0x8 and elite adds one. Type 4 with 0x8 and 0x4 gives 4
  // + 1 = 5, id 71977; without the concise preference the 0x8 is gone and column 1 gives 949.
  const uint32_t column = ((variant & kGmSkTypeFlagVariant2) ? 2 : (variant & kGmSkTypeFlagVariant8) ? 4 : 0) +
                          ((variant & kGmSkTypeFlagElite) ? 1 : 0);
  // An empty column (the content's flags where no text exists) is logged like a missing row.
  if (!ids || both || ids[column] == 0) {
    GmSkTypeLogNone(q);
    return kGmSkTypeNoText;
  }
  return ids[column];
}

// Professions, character texts, countries and states.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Turns small ids into text ids, codes and counts by reading constant tables. Profession and
// character lookups assert their range, while the country and state lookups answer null or 0 for
// an id outside the table. The appearance functions number a feature's choices in two ways: as a
// variant with an index inside it, or as one flat number that runs through the variants in order.
// They share AppearanceRow to pick the row, and Locate splits a flat number into variant and
// position.
uint32_t ConstGetProfessionNameId(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionNames[profession];
}

uint32_t ConstGetProfessionAltNameId(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionAltNames[profession];
}

uint32_t ConstGetProfessionThirdTextId(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionThird[profession];
}

uint32_t ConstGetProfessionChapter(uint32_t profession) {
  EDASSERT(profession < CONST_PROFESSION_COUNT);
  return kConstProfessionChapters[profession];
}

uint32_t ConstGetCharKindWord(uint32_t kind) {
  EDASSERT(kind < 4);
  return kConstCharKinds[kind];
}

uint32_t ConstCharText9(uint32_t index) {
  EDASSERT(index < 9);
  return kConstCharText9[index];
}

uint32_t ConstCharText14A(uint32_t index) {
  EDASSERT(index < 14);
  return kConstCharText14A[index];
}

uint32_t ConstCharText14B(uint32_t index) {
  EDASSERT(index < 14);
  return kConstCharText14B[index];
}

uint32_t ConstCharText12A(uint32_t index) {
  EDASSERT(index < 12);
  return kConstCharText12A[index];
}

uint32_t ConstCharText12B(uint32_t index) {
  EDASSERT(index < 12);
  return kConstCharText12B[index];
}

// Counts from 1: index 1 reads entry 0, and index 0 is not valid.
uint32_t ConstCharText3(uint32_t index) {
  EDASSERT(index >= 1 && index <= 3);
  return kConstCharText3[index - 1];
}

// Shifts 0-7 to 28-35, so 3 gives 31.
uint32_t ConstCharValueMap(uint32_t value) {
  EDASSERT(value <= 7);
  return 28 + value;
}

// An id past the table gives null, so the caller must check before reading the code as a string.
const char* ConstGetCountryCode(uint32_t country) {
  return country < CONST_COUNTRY_COUNT ? kConstCountries[country].code : nullptr;
}

uint32_t ConstGetCountryName(uint32_t country) {
  return country < CONST_COUNTRY_COUNT ? kConstCountries[country].nameId : 0;
}

const char* ConstGetStateCode(uint32_t state) {
  return state < CONST_STATE_COUNT ? kConstStates[state].code : nullptr;
}

uint32_t ConstGetStateName(uint32_t state) { return state < CONST_STATE_COUNT ? kConstStates[state].nameId : 0; }

namespace {

constexpr uint32_t kFlatLimit = 32;  // flat indices from here count as 0

// Feature and sex index the table directly, but profession 0 has no row: profession 1 reads entry
// 0 and profession 10 reads entry 9.
const ConstAppearanceRow& AppearanceRow(uint32_t feature, uint32_t profession, uint32_t sex) {
  EDASSERT(feature < 8);
  EDASSERT(profession >= 1 && profession <= 10);
  EDASSERT(sex <= 1);
  return kConstAppearance[feature][profession - 1][sex];
}

// Adds only the variants that belong to the flat list, so a count stored for a later variant does
// not enter the total.
uint32_t FlatTotal(const ConstAppearanceRow& row) {
  uint32_t total = 0;
  for (uint32_t v = 0; v < row.flatVariants; ++v) total += row.counts[v];
  return total;
}

// The variant a flat index falls in, and the position within it. Indices
// beyond the list (from 32 on, or past its end) count as 0.
uint32_t Locate(const ConstAppearanceRow& row, uint32_t flat, uint32_t* position) {
  // An empty list has a total of 0, so flat becomes 0 here and the answer is variant 0, position
  // 0.
  if (flat >= kFlatLimit || flat >= FlatTotal(row)) flat = 0;
  // With flat counts of 10 and 5, flat 12 passes the first variant and ends as variant 1, position
  // 2. Testing v + 1 keeps the walk inside the flat variants.
  uint32_t v = 0;
  while (v + 1 < row.flatVariants && flat >= row.counts[v]) flat -= row.counts[v++];
  *position = flat;
  return v;
}

}  // namespace

// Accepts variants 0 to 2 whether or not the flat list holds them.
uint32_t ConstGetAppearanceCount(uint32_t feature, uint32_t variant, uint32_t profession, uint32_t sex) {
  EDASSERT(variant < 3);
  return AppearanceRow(feature, profession, sex).counts[variant];
}

uint32_t ConstAppearanceFlatTotal(uint32_t feature, uint32_t profession, uint32_t sex) {
  return FlatTotal(AppearanceRow(feature, profession, sex));
}

uint32_t ConstAppearanceVariantOffset(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t variant) {
  const ConstAppearanceRow& row = AppearanceRow(feature, profession, sex);
  // A row without flat variants still accepts variant 0, whose offset is 0.
  EDASSERT(variant < row.flatVariants || (row.flatVariants == 0 && variant == 0));
  uint32_t offset = 0;
  // With counts of 10 and 5, variant 1 starts at flat index 10.
  for (uint32_t v = 0; v < variant; ++v) offset += row.counts[v];
  return offset;
}

uint32_t ConstAppearanceVariantOfFlat(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t flat) {
  uint32_t position;
  return Locate(AppearanceRow(feature, profession, sex), flat, &position);
}

uint32_t ConstAppearanceIndexOfFlat(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t flat) {
  const ConstAppearanceRow& row = AppearanceRow(feature, profession, sex);
  uint32_t position;
  const uint32_t v = Locate(row, flat, &position);
  // A perm means the flat list orders this variant's choices differently from the stored indices;
  // without one, position and index are equal.
  return row.perms[v] ? row.perms[v][position] : position;
}

uint32_t ConstAppearanceFlatOf(uint32_t feature, uint32_t profession, uint32_t sex, uint32_t variant,
                               uint32_t index) {
  const ConstAppearanceRow& row = AppearanceRow(feature, profession, sex);
  EDASSERT(variant < row.flatVariants && index < row.counts[variant]);
  uint32_t position = index;
  if (const uint8_t* perm = row.perms[variant]) {
    // Looks the perm up backwards, from stored index to position: with a perm of 2, 0, 1, index 1
    // gives position 2. The loop ends only on a match, so the perm must contain the index.
    position = 0;
    while (perm[position] != index) ++position;
  }
  return ConstAppearanceVariantOffset(feature, profession, sex, variant) + position;
}

// The modifier kinds 514 to 649.
//
// Rows with their own behaviour (578 to 584, 587, 589, 595, 600, 601, 603,
// 620 to 627, 649) and the rows 514, 515, 516 and 527 carry the texts the
// server's protocol was made for. Every other kind follows one pattern:
//   no secondary text; value template 2437 {10: text 120000 + id, 1: A};
//   the line goes to list 1 with kind 2 (coloured by the item's flags).
// The kinds 606 and 608 name an attribute: 2436 {10: name of attribute B,
// 1: A}, and with the suffix name-part flag the attribute's name becomes the
// item's suffix. The texts 120000 + id are the project's own string ids.
#include "Net/Proto/ItemNameInternal.h"

namespace {

constexpr uint32_t kPatternText = 120000;

constexpr ItemModRow Pattern(uint16_t id) {
  return {id, IMA_VALUE, IMV_A, IMP_FIXED, 1, 2, false, TextIdNone, 2437, kPatternText + id};
}

constexpr ItemModRow Row(uint16_t id, uint8_t action, uint8_t value, uint32_t secondary, uint32_t tmpl,
                         uint32_t paramText, uint8_t list = 1, uint8_t kind = 2,
                         uint8_t param = IMP_FIXED, bool suffix = false) {
  return {id, action, value, param, list, kind, suffix, secondary, tmpl, paramText};
}

// The ids that have a row.
constexpr bool HasRow(uint32_t id) {
  return (id >= 514 && id <= 575) || (id >= 577 && id <= 585) || id == 587 || id == 589 ||
         (id >= 593 && id <= 596) || (id >= 600 && id <= 603) || (id >= 606 && id <= 611) ||
         id == 613 || id == 615 || (id >= 619 && id <= 629) || id == 631 || id == 632 ||
         (id >= 634 && id <= 646) || id == 649;
}

constexpr ItemModRow RowFor(uint16_t id) {
  switch (id) {
    case 514: return Row(id, IMA_VALUE, IMV_A, 2485, 2430, 2372);
    case 515: return Row(id, IMA_VALUE, IMV_PERCENT_LEFT, TextIdNone, 2431, 2374);
    case 516: return Row(id, IMA_VALUE, IMV_PERCENT_LEFT, TextIdNone, 2431, 2375);
    case 527: return Row(id, IMA_VALUE, IMV_SIGNED_B, TextIdNone, 2436, 2372);
    case 578: return Row(id, IMA_SKILL_BONUS, IMV_VALUE18, 2494, 2436, TextIdNone, 1, 2, IMP_FIXED, true);
    case 579: return Row(id, IMA_REMEMBER, IMV_A, TextIdNone, TextIdNone, TextIdNone, 1, 2, IMP_ATTRIBUTE_B, true);
    case 580: return Row(id, IMA_PLAIN_LINE, IMV_B, TextIdNone, 2464, TextIdNone, 0, 1);
    case 581: return Row(id, IMA_VALUE, IMV_VALUE18, TextIdNone, 2438, 2377, 1, 0);
    case 582: return Row(id, IMA_SKILL_NAME, IMV_VALUE18, 2481, 2468, TextIdNone);
    case 583: return Row(id, IMA_SKILL_NAME, IMV_VALUE18, 2481, 2471, TextIdNone);
    case 584: return Row(id, IMA_PROFESSION_LINE, IMV_B, TextIdNone, 2440, TextIdNone);
    case 587: return Row(id, IMA_PROFESSION, IMV_B, TextIdNone, 2443, 2380);
    case 589: return Row(id, IMA_ITEM_TEXT, IMV_B, TextIdNone, 2442, 2378, 0, 1);
    case 595: return Row(id, IMA_NAME_PARTS, IMV_VALUE18, TextIdNone, TextIdNone, TextIdNone);
    case 600: return Row(id, IMA_SKILL_FIRST, IMV_VALUE18, TextIdNone, TextIdNone, TextIdNone);
    case 601: return Row(id, IMA_SKILL_RANK, IMV_VALUE18, TextIdNone, TextIdNone, TextIdNone);
    case 603: return Row(id, IMA_TYPE_NAME, IMV_B, TextIdNone, 37404, TextIdNone, 2, 0);
    case 606:
    case 608: return Row(id, IMA_VALUE, IMV_A, TextIdNone, 2436, TextIdNone, 1, 2, IMP_ATTRIBUTE_B, true);
    case 649: return Row(id, IMA_VALUE, IMV_SIGNED_18, TextIdNone, 2436, 2069);
    default:
      if (id >= 620 && id <= 627)
        return Row(id, IMA_MULTI, IMV_A, TextIdNone, 2442, kPatternText + id);
      return Pattern(id);
  }
}

struct ModTable {
  ItemModRow rows[116] = {};
  uint8_t index[136] = {};  // id - 514 -> row + 1, 0 = none
  uint32_t count = 0;
  constexpr ModTable() {
    for (uint16_t id = 514; id <= 649; ++id) {
      if (!HasRow(id)) continue;
      rows[count] = RowFor(id);
      index[id - 514] = uint8_t(++count);
    }
  }
};
constexpr ModTable kMods;
static_assert(kMods.count == 116, "one row per modifier kind");

}  // namespace

const ItemModRow* ItemModFind(uint32_t id) {
  if (id < 514 || id > 649) return nullptr;
  const uint8_t i = kMods.index[id - 514];
  return i ? &kMods.rows[i - 1] : nullptr;
}

const ItemModRow* ItemModRows(uint32_t* count) {
  *count = kMods.count;
  return kMods.rows;
}

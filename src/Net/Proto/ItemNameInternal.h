#pragma once
// The modifier kinds 514 to 649: one row per kind.
#include "Net/Proto/ItemNameApi.h"

enum ItemModAction : uint8_t {
  IMA_VALUE,       // the row's value template, parameter text and value
  IMA_REMEMBER,    // 579: remembers A as value and B as attribute
  IMA_SKILL_BONUS, // 578: skill name in the secondary part, remembered attribute line
  IMA_SKILL_NAME,  // 582, 583: skill name line
  IMA_PROFESSION_LINE,  // 584
  IMA_PROFESSION,  // 587
  IMA_ITEM_TEXT,   // 589
  IMA_NAME_PARTS,  // 595: as requirement word 7
  IMA_SKILL_FIRST, // 600
  IMA_SKILL_RANK,  // 601
  IMA_TYPE_NAME,   // 603
  IMA_MULTI,       // 620 to 627: several lines at once
  IMA_PLAIN_LINE,  // 580: the template with the value only
};

enum ItemModValue : uint8_t {
  IMV_A,
  IMV_B,
  IMV_SIGNED_B,      // sign in bit 17; 2436 or 2430 by sign, magnitude shown
  IMV_VALUE18,
  IMV_SIGNED_18,     // two's complement over 18 bits; 2436 or 2430 by sign
  IMV_PERCENT_LEFT,  // 100 - B, never below 0
};

enum ItemModParam : uint8_t {
  IMP_FIXED,        // the row's parameter text
  IMP_ATTRIBUTE_B,  // the name of attribute B (below 51)
};

struct ItemModRow {
  uint16_t id;
  uint8_t action;
  uint8_t value;
  uint8_t param;
  uint8_t list;
  uint8_t kind;
  bool suffix;         // with the suffix name-part flag, the parameter's name becomes the suffix
  uint32_t secondary;  // TextIdNone: none
  uint32_t tmpl;       // value template (signed values choose 2436 or 2430 themselves)
  uint32_t paramText;
};

// Null for an id in 514-649 without a row, and for any id outside that range.
const ItemModRow* ItemModFind(uint32_t id);
// Every row, in order of id (for tests).
const ItemModRow* ItemModRows(uint32_t* count);

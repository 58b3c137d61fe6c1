#pragma once
// Skill and equipment templates and their text codes: a bit-packed record
// written least significant bit first and spelled six bits per character
// with the base64 alphabet, no padding. Codes arrive in chat links and
// template files, so decoding validates everything and never asserts on
// the code; the encoders assert their ranges (callers validate first).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BitIoApi.h"
#include "Base/rtl/StrApi.h"

constexpr uint32_t TEMPLATE_KIND_SKILL = 14;
constexpr uint32_t TEMPLATE_KIND_EQUIP = 15;
constexpr uint32_t TEMPLATE_VERSION = 0;

constexpr uint32_t TEMPLATE_PROFESSION_MAX = 10;
constexpr uint32_t TEMPLATE_ATTRIB_SLOTS = 12;
constexpr uint32_t TEMPLATE_ATTRIB_COUNT_MAX = 11;
constexpr uint32_t TEMPLATE_ATTRIB_ID_MAX = 50;
constexpr uint32_t TEMPLATE_ATTRIB_VALUE_MAX = 12;
constexpr uint32_t TEMPLATE_SKILL_SLOTS = 8;
constexpr uint32_t TEMPLATE_SKILL_ID_MAX = 3421;
constexpr uint32_t TEMPLATE_EQUIP_ENTRIES = 7;
constexpr uint32_t TEMPLATE_EQUIP_EXTRAS = 3;
constexpr uint32_t TEMPLATE_ITEM_MAX = 339;
constexpr uint32_t TEMPLATE_EXTRA_LIMIT = 390;  // extras are below this
constexpr uint32_t TEMPLATE_STYLE_MAX = 13;     // and never 1

struct TemplateSkill {
  uint32_t primary;     // profession 1 to 10
  uint32_t secondary;   // 0 (none) to 10
  uint32_t attribCount;
  uint32_t attribIds[TEMPLATE_ATTRIB_SLOTS];
  uint32_t attribValues[TEMPLATE_ATTRIB_SLOTS];
  uint32_t skills[TEMPLATE_SKILL_SLOTS];  // 0 = empty slot
};
static_assert(sizeof(TemplateSkill) == 35 * 4);

struct TemplateEquipEntry {
  uint32_t slot;
  uint32_t item;
  uint32_t extraCount;
  uint32_t extras[TEMPLATE_EQUIP_EXTRAS];
  uint32_t style;
};
static_assert(sizeof(TemplateEquipEntry) == 7 * 4);

struct TemplateEquip {
  uint32_t count;
  TemplateEquipEntry entries[TEMPLATE_EQUIP_ENTRIES];
};
static_assert(sizeof(TemplateEquip) == 50 * 4);

// The names the template windows use for the same records.
using SkillTemplate = TemplateSkill;
using EquipTemplate = TemplateEquip;
using EquipTemplateEntry = TemplateEquipEntry;

// The game's rule tables as the decoder reads them; installed at start-up by
// the module that owns them.
struct ConstSkillRule {
  uint8_t profession;    // 0 = none
  uint8_t templateFlag;  // 1 = may stand in a template
};
struct TemplateRuleProcs {
  ConstSkillRule (*getSkill)(uint32_t skill);         // skill at most 3,421
  uint32_t (*attribGetProfession)(uint32_t attrib);   // attribute 0 to 50
  bool (*attribIsPrimaryOnly)(uint32_t attrib);       // attribute 0 to 50
};
// Null uninstalls; returns the previous table.
const TemplateRuleProcs* TemplateSetRules(const TemplateRuleProcs* rules);
ConstSkillRule TemplateGetSkillRule(uint32_t skill);
uint32_t TemplateAttribProfession(uint32_t attrib);
bool TemplateAttribIsPrimaryOnly(uint32_t attrib);

// The spelling: characters to bits up to the first character outside the
// alphabet, and bits to characters six at a time (the last group zero-filled).
void AcctTemplateTextToBits(BitByteArray* bytes, const char* text);
void AcctTemplateBitsToText(StrCharArrayA* text, const BitByteArray& bits);

void AcctTemplateWriteKind14(BitWriter* writer, const TemplateSkill& tpl);
void AcctTemplateWriteKind15(BitWriter* writer, const TemplateEquip& tpl);

// The code with a terminator; the array is resized to fit.
void TemplateSkillEncode(const TemplateSkill* tpl, StrCharArrayW* out);
void TemplateEquipEncode(const TemplateEquip* tpl, StrCharArrayW* out);

// 1 and the template filled when the text is a valid code of that kind, else
// 0. `result` is set to 3 on entry and to 0 on failure. After a failure the
// template holds whatever was read.
int TemplateSkillDecode(const wchar* text, TemplateSkill* tpl, uint32_t* result);
int TemplateEquipDecode(const wchar* text, TemplateEquip* tpl, uint32_t* result);

enum TemplateDecoded { TEMPLATE_DECODED_SKILL = 0, TEMPLATE_DECODED_EQUIP = 1, TEMPLATE_DECODED_NONE = 2 };
// What TemplateSkillDecode, then TemplateEquipDecode would find the text to be.
int TemplateCodeKind(const wchar* text);
// Reads one code of either kind (a code without a version is equipment when
// its first nibble is 1, else skills).
int TemplateDecodeAny(BitReader* reader, TemplateSkill* skill, TemplateEquip* equip);

bool TemplateSkillUsesSecondary(const TemplateSkill* tpl);
// Clears a secondary profession that owns no attribute and no skill; returns
// whether it is used.
bool TemplateSkillDropUnusedSecondary(TemplateSkill* tpl);

// The names the template windows use.
inline int AcctTemplateReadAny(BitReader* reader, TemplateSkill* skill, TemplateEquip* equip) {
  return TemplateDecodeAny(reader, skill, equip);
}
inline bool AcctTemplateSecondaryValid(const TemplateSkill* tpl) { return TemplateSkillUsesSecondary(tpl); }
inline bool AcctTemplateFixSecondary(TemplateSkill* tpl) { return TemplateSkillDropUnusedSecondary(tpl); }

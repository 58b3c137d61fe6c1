// Skill and equipment template codes.
#include "Base/rtl/AssertApi.h"
#include "Net/Proto/AcctTemplateApi.h"

#include <atomic>

// Converts skill and equipment templates to and from short text codes. Encoding packs the fields
// into bits and spells every six bits as one character; decoding narrows the text, turns it back
// into bits and reads the fields through the same layout. The field readers check what they read
// against fixed limits, and the skill reader also consults the installed rule tables, so those
// must be set before a skill code is decoded. Field widths travel inside the code, which lets
// small ids take fewer bits.
static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Widths the equipment writer announces: the bit lengths of 341 and 391.
static constexpr uint32_t kItemWidth = 9;
static constexpr uint32_t kExtraWidth = 9;

// Holds the caller's pointer, not a copy, so the table must outlive its use here. The release in
// the exchange pairs with the acquire in Rules, so a thread that sees the pointer also sees the
// table's contents.
static std::atomic<const TemplateRuleProcs*> s_rules{nullptr};

static const TemplateRuleProcs* Rules() {
  const TemplateRuleProcs* rules = s_rules.load(std::memory_order_acquire);
  EDASSERTMSG(rules, "template rule tables not installed");
  return rules;
}

const TemplateRuleProcs* TemplateSetRules(const TemplateRuleProcs* rules) {
  return s_rules.exchange(rules, std::memory_order_acq_rel);
}

// Asserts on an id out of range, as do the two attribute lookups below, so the decoders must check
// an id before they ask about it.
ConstSkillRule TemplateGetSkillRule(uint32_t skill) {
  EDASSERT(skill <= TEMPLATE_SKILL_ID_MAX);
  return Rules()->getSkill(skill);
}

uint32_t TemplateAttribProfession(uint32_t attrib) {
  EDASSERT(attrib <= TEMPLATE_ATTRIB_ID_MAX);
  return Rules()->attribGetProfession(attrib);
}

bool TemplateAttribIsPrimaryOnly(uint32_t attrib) {
  EDASSERT(attrib <= TEMPLATE_ATTRIB_ID_MAX);
  return Rules()->attribIsPrimaryOnly(attrib);
}

// Bits needed to hold v: 0 for 0, 4 for 15, 9 for 341.
static uint32_t BitLength(uint32_t v) {
  uint32_t n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// --- spelling ---------------------------------------------------------------

static int AlphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Low bits come first, so the first character holds the whole kind and the low two bits of the
// version. Kind 14 with version 0 gives index 14, the letter O; kind 15 gives P.
void AcctTemplateTextToBits(BitByteArray* bytes, const char* text) {
  EDASSERT(bytes && text);
  BitWriter writer;
  BitWriterInit(&writer, bytes);
  for (const char* p = text; *p; ++p) {
    int index = AlphabetIndex(*p);
    if (index < 0) break;
    BitWriterPut(&writer, 6, (uint32_t)index);
  }
  BitWriterFlush(&writer);
}

void AcctTemplateBitsToText(StrCharArrayA* text, const BitByteArray& bits) {
  EDASSERT(text);
  BitReader reader;
  BitReaderInitArray(&reader, bits);
  while (!BitReaderAtEnd(&reader)) text->Add(kAlphabet[BitReaderRead(&reader, 6)]);
}

// --- writing ----------------------------------------------------------------

void AcctTemplateWriteKind14(BitWriter* writer, const TemplateSkill& tpl) {
  EDASSERT(writer);
  EDASSERT(tpl.primary <= TEMPLATE_PROFESSION_MAX && tpl.secondary <= TEMPLATE_PROFESSION_MAX);
  EDASSERT(tpl.attribCount <= TEMPLATE_ATTRIB_COUNT_MAX);
  BitWriterPut(writer, 4, TEMPLATE_KIND_SKILL);
  BitWriterPut(writer, 4, TEMPLATE_VERSION);

  const uint32_t larger = tpl.primary > tpl.secondary ? tpl.primary : tpl.secondary;
  // Professions take 2 * e + 4 bits: a value of 16 has five bits, giving e = 1 and a width of 6.
  // The assertion above keeps both at 10 or less, so e is 0 here and each takes four bits.
  const uint32_t e = larger < 16 ? 0 : (BitLength(larger) - 3) / 2;
  BitWriterPut(writer, 2, e);
  BitWriterPut(writer, 2 * e + 4, tpl.primary);
  BitWriterPut(writer, 2 * e + 4, tpl.secondary);

  BitWriterPut(writer, 4, tpl.attribCount);
  uint32_t largestId = 1;
  for (uint32_t i = 0; i < tpl.attribCount; ++i) {
    EDASSERT(tpl.attribIds[i] <= TEMPLATE_ATTRIB_ID_MAX && tpl.attribValues[i] <= TEMPLATE_ATTRIB_VALUE_MAX);
    if (tpl.attribIds[i] > largestId) largestId = tpl.attribIds[i];
  }
  // Ids share one width of g + 4 bits, sized for the largest. Id 50 needs six bits, so g is 2; ids
  // up to 15 leave g at 0.
  const uint32_t g = BitLength(largestId) <= 4 ? 0 : BitLength(largestId) - 4;
  EDASSERT(g <= 15);
  BitWriterPut(writer, 4, g);
  for (uint32_t i = 0; i < tpl.attribCount; ++i) {
    BitWriterPut(writer, g + 4, tpl.attribIds[i]);
    BitWriterPut(writer, 4, tpl.attribValues[i]);
  }

  uint32_t largestSkill = 1;
  for (uint32_t skill : tpl.skills) {
    EDASSERT(skill <= TEMPLATE_SKILL_ID_MAX);
    if (skill > largestSkill) largestSkill = skill;
  }
  // Same scheme with a base of eight bits: skill 3421 needs twelve, so s is 4. s itself has to fit
  // its four-bit field.
  const uint32_t s = BitLength(largestSkill) <= 8 ? 0 : BitLength(largestSkill) - 8;
  EDASSERT(s <= 15);
  BitWriterPut(writer, 4, s);
  // All eight slots are written without a count, empty ones as 0, so a skill's position survives
  // the round trip.
  for (uint32_t skill : tpl.skills) BitWriterPut(writer, s + 8, skill);
}

// The three-bit entry count and the two-bit extra count match the array limits of 7 and 3 exactly.
// An entry takes 18 bits plus nine for each extra.
void AcctTemplateWriteKind15(BitWriter* writer, const TemplateEquip& tpl) {
  EDASSERT(writer);
  EDASSERT(tpl.count <= TEMPLATE_EQUIP_ENTRIES);
  BitWriterPut(writer, 4, TEMPLATE_KIND_EQUIP);
  BitWriterPut(writer, 4, TEMPLATE_VERSION);
  BitWriterPut(writer, 4, kItemWidth);
  BitWriterPut(writer, 4, kExtraWidth);
  BitWriterPut(writer, 3, tpl.count);
  for (uint32_t i = 0; i < tpl.count; ++i) {
    const TemplateEquipEntry& entry = tpl.entries[i];
    EDASSERT(entry.extraCount <= TEMPLATE_EQUIP_EXTRAS);
    BitWriterPut(writer, 3, entry.slot);
    BitWriterPut(writer, kItemWidth, entry.item);
    BitWriterPut(writer, 2, entry.extraCount);
    BitWriterPut(writer, 4, entry.style);
    for (uint32_t k = 0; k < entry.extraCount; ++k) BitWriterPut(writer, kExtraWidth, entry.extras[k]);
  }
}

static void BitsToWide(const BitByteArray& bytes, StrCharArrayW* out) {
  StrCharArrayA text(256);
  AcctTemplateBitsToText(&text, bytes);
  out->GrowToCount(text.Count() + 1);
  for (uint32_t i = 0; i < text.Count(); ++i) (*out)[i] = (wchar)(uint8_t)text[i];
  (*out)[text.Count()] = 0;
}

void TemplateSkillEncode(const TemplateSkill* tpl, StrCharArrayW* out) {
  EDASSERT(tpl && out);
  BitByteArray bytes(256);
  BitWriter writer;
  BitWriterInit(&writer, &bytes);
  AcctTemplateWriteKind14(&writer, *tpl);
  BitWriterFlush(&writer);
  BitsToWide(bytes, out);
}

void TemplateEquipEncode(const TemplateEquip* tpl, StrCharArrayW* out) {
  EDASSERT(tpl && out);
  BitByteArray bytes(256);
  BitWriter writer;
  BitWriterInit(&writer, &bytes);
  AcctTemplateWriteKind15(&writer, *tpl);
  BitWriterFlush(&writer);
  BitsToWide(bytes, out);
}

// --- reading ----------------------------------------------------------------

// The fields after the kind (and version). True when every value passes the
// rules; the caller also checks the reader's error flag.
static bool ReadSkillFields(BitReader* reader, TemplateSkill* tpl) {
  // A failed check clears ok but reading goes on, so the template still receives the remaining
  // fields. ok also guards the rule lookups, which assert on bad ids.
  bool ok = true;
  const uint32_t e = BitReaderRead(reader, 2);
  tpl->primary = BitReaderRead(reader, 2 * e + 4);
  tpl->secondary = BitReaderRead(reader, 2 * e + 4);
  if (tpl->primary < 1 || tpl->primary > TEMPLATE_PROFESSION_MAX || tpl->secondary > TEMPLATE_PROFESSION_MAX)
    ok = false;

  const uint32_t count = BitReaderRead(reader, 4);
  tpl->attribCount = count;
  // The four-bit count can reach 15 while the arrays have 12 slots. A count of 12 or more fails,
  // and the loop is capped so that nothing is written past the arrays; attribCount keeps the raw
  // value.
  if (count >= TEMPLATE_ATTRIB_SLOTS) ok = false;
  const uint32_t g = BitReaderRead(reader, 4);
  const uint32_t pairs = count < TEMPLATE_ATTRIB_SLOTS ? count : TEMPLATE_ATTRIB_SLOTS;
  for (uint32_t i = 0; i < pairs; ++i) {
    const uint32_t id = BitReaderRead(reader, g + 4);
    const uint32_t value = BitReaderRead(reader, 4);
    tpl->attribIds[i] = id;
    tpl->attribValues[i] = value;
    if (!ok) continue;
    if (id > TEMPLATE_ATTRIB_ID_MAX || value > TEMPLATE_ATTRIB_VALUE_MAX) {
      ok = false;
      continue;
    }
    const uint32_t profession = TemplateAttribProfession(id);
    // An attribute must belong to one of the template's two professions, and a primary-only
    // attribute to the first.
    if (profession == 11 || (profession != tpl->primary && profession != tpl->secondary) ||
        (TemplateAttribIsPrimaryOnly(id) && profession != tpl->primary))
      ok = false;
  }

  const uint32_t s = BitReaderRead(reader, 4);
  for (uint32_t i = 0; i < TEMPLATE_SKILL_SLOTS; ++i) {
    const uint32_t skill = BitReaderRead(reader, s + 8);
    tpl->skills[i] = skill;
    if (!ok || skill == 0) continue;
    // Has to precede the rule lookup: with s at 15 a skill field is 23 bits wide and can hold far
    // more than the lookup accepts.
    if (skill > TEMPLATE_SKILL_ID_MAX) {
      ok = false;
      continue;
    }
    // The skill must be allowed in templates and belong to no profession or to one of the two
    // chosen.
    const ConstSkillRule rule = TemplateGetSkillRule(skill);
    if (rule.templateFlag != 1 ||
        (rule.profession != 0 && rule.profession != tpl->primary && rule.profession != tpl->secondary))
      ok = false;
  }
  return ok;
}

// Neither loop needs a cap, because three bits cannot exceed the 7 entries nor two bits the 3
// extras. The widths come from the code and may be up to 15 bits, so item and extra values are
// checked against their limits after reading.
static bool ReadEquipFields(BitReader* reader, TemplateEquip* tpl) {
  bool ok = true;
  const uint32_t itemWidth = BitReaderRead(reader, 4);
  const uint32_t extraWidth = BitReaderRead(reader, 4);
  tpl->count = BitReaderRead(reader, 3);
  for (uint32_t i = 0; i < tpl->count; ++i) {
    TemplateEquipEntry& entry = tpl->entries[i];
    entry.slot = BitReaderRead(reader, 3);
    entry.item = BitReaderRead(reader, itemWidth);
    entry.extraCount = BitReaderRead(reader, 2);
    entry.style = BitReaderRead(reader, 4);
    if (entry.item > TEMPLATE_ITEM_MAX || entry.style > TEMPLATE_STYLE_MAX || entry.style == 1) ok = false;
    for (uint32_t k = 0; k < entry.extraCount; ++k) {
      entry.extras[k] = BitReaderRead(reader, extraWidth);
      if (entry.extras[k] >= TEMPLATE_EXTRA_LIMIT) ok = false;
    }
  }
  return ok;
}

// Fills only the template of the kind it finds and leaves both untouched when the version is
// wrong. Unlike the text decoders it has no expected kind, so the first nibble alone picks the
// field reader.
int TemplateDecodeAny(BitReader* reader, TemplateSkill* skill, TemplateEquip* equip) {
  EDASSERT(reader && skill && equip);
  const uint32_t kind = BitReaderRead(reader, 4);
  if (kind == TEMPLATE_KIND_SKILL || kind == TEMPLATE_KIND_EQUIP) {
    if (BitReaderRead(reader, 4) != TEMPLATE_VERSION) return TEMPLATE_DECODED_NONE;
  }
  // A code without a version is equipment when it starts with 1.
  const bool isEquip = kind == TEMPLATE_KIND_EQUIP || kind == 1;
  const bool ok = isEquip ? ReadEquipFields(reader, equip) : ReadSkillFields(reader, skill);
  // The field readers do not stop when the bits run out; the reader's error flag is what refuses a
  // code that ends early.
  if (!ok || BitReaderError(reader)) return TEMPLATE_DECODED_NONE;
  return isEquip ? TEMPLATE_DECODED_EQUIP : TEMPLATE_DECODED_SKILL;
}

// Narrows the text and turns it into bits, ready to read.
static void TextToReader(const wchar* text, BitByteArray* bytes, BitReader* reader) {
  StrCharArrayA narrow(256);
  // Characters outside 8 bits end the code like any other stranger.
  for (const wchar* p = text; *p; ++p) {
    // A plain cast would keep only the low byte and turn U+0141 into the letter A. From 0x80 up, a
    // terminator is stored instead, which ends the code there.
    narrow.Add(*p < 0x80 ? (char)*p : '\0');
    if (*p >= 0x80) break;
  }
  narrow.Add('\0');
  AcctTemplateTextToBits(bytes, narrow.Data());
  BitReaderInitArray(reader, *bytes);
}

// A code of the other kind is refused, one of its own kind must carry the
// current version, and one with any other first nibble is read without one.
template <class Template>
static bool ReadTemplate(BitReader* reader, Template* tpl, uint32_t ownKind, uint32_t otherKind,
                         bool (*readFields)(BitReader*, Template*)) {
  // When no version is expected, the fields start directly after these four bits.
  const uint32_t kind = BitReaderRead(reader, 4);
  bool ok = kind != otherKind;
  if (ok && kind == ownKind) ok = BitReaderRead(reader, 4) == TEMPLATE_VERSION;
  if (ok) ok = readFields(reader, tpl) && !BitReaderError(reader);
  return ok;
}

template <class Template>
static int DecodeTemplate(const wchar* text, Template* tpl, uint32_t* result, uint32_t ownKind, uint32_t otherKind,
                          bool (*readFields)(BitReader*, Template*)) {
  EDASSERT(text && tpl && result);
  *result = 3;
  BitByteArray bytes(256);
  BitReader reader;
  TextToReader(text, &bytes, &reader);
  const bool ok = ReadTemplate(&reader, tpl, ownKind, otherKind, readFields);
  if (!ok) *result = 0;
  return ok ? 1 : 0;
}

// Skills are tried first, so a versionless code that passes both readers is reported as skills.
// The decoded templates are thrown away.
int TemplateCodeKind(const wchar* text) {
  EDASSERT(text);
  // One conversion for both reads: chat lines ask this of every link they show.
  BitByteArray bytes(256);
  BitReader reader;
  TextToReader(text, &bytes, &reader);
  TemplateSkill skill{};
  if (ReadTemplate(&reader, &skill, TEMPLATE_KIND_SKILL, TEMPLATE_KIND_EQUIP, ReadSkillFields))
    return TEMPLATE_DECODED_SKILL;
  // The first attempt has moved the reader, so it starts again at the first bit.
  BitReaderInitArray(&reader, bytes);
  TemplateEquip equip{};
  if (ReadTemplate(&reader, &equip, TEMPLATE_KIND_EQUIP, TEMPLATE_KIND_SKILL, ReadEquipFields))
    return TEMPLATE_DECODED_EQUIP;
  return TEMPLATE_DECODED_NONE;
}

int TemplateSkillDecode(const wchar* text, TemplateSkill* tpl, uint32_t* result) {
  return DecodeTemplate(text, tpl, result, TEMPLATE_KIND_SKILL, TEMPLATE_KIND_EQUIP, ReadSkillFields);
}

int TemplateEquipDecode(const wchar* text, TemplateEquip* tpl, uint32_t* result) {
  return DecodeTemplate(text, tpl, result, TEMPLATE_KIND_EQUIP, TEMPLATE_KIND_SKILL, ReadEquipFields);
}

// --- secondary profession ---------------------------------------------------

bool TemplateSkillUsesSecondary(const TemplateSkill* tpl) {
  EDASSERT(tpl);
  // This exit also keeps 0 out of the comparisons below, where any skill without a profession
  // would match it.
  if (tpl->secondary == 0) return false;
  EDASSERT(tpl->attribCount <= TEMPLATE_ATTRIB_SLOTS);
  // Testing before the decrement lets the unsigned index run from the last entry down to 0 without
  // wrapping. The ids go straight to the asserting lookups, so the template must already be
  // validated.
  for (uint32_t i = tpl->attribCount; i-- > 0;) {
    if (TemplateAttribProfession(tpl->attribIds[i]) == tpl->secondary) return true;
  }
  for (uint32_t i = TEMPLATE_SKILL_SLOTS; i-- > 0;) {
    if (tpl->skills[i] && TemplateGetSkillRule(tpl->skills[i]).profession == tpl->secondary) return true;
  }
  return false;
}

// Also returns false when there was no secondary profession to begin with, so false does not mean
// that the template changed.
bool TemplateSkillDropUnusedSecondary(TemplateSkill* tpl) {
  const bool used = TemplateSkillUsesSecondary(tpl);
  if (!used) tpl->secondary = 0;
  return used;
}

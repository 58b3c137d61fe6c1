// Template codes from chat links and template files. Both text decoders and
// the bit-stream decoder see the same input: they must agree, never fail an
// assertion, and every template they accept must encode again and decode to
// the same fields.
#include "Net/Proto/AcctTemplateApi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

// A small rule table: attribute a below 50 belongs to profession a / 5 + 1
// (the first of each five primary-only), attribute 50 to profession 11;
// skill k to profession k % 11, allowed in templates unless k % 13 is 0.
static const TemplateRuleProcs kRules = {
    [](uint32_t k) { return ConstSkillRule{uint8_t(k % 11), uint8_t(k % 13 ? 1 : 0)}; },
    [](uint32_t a) { return a == 50 ? 11u : a / 5 + 1; },
    [](uint32_t a) { return a < 50 && a % 5 == 0; }};

// The bits a template text stands for; characters outside ASCII stand for none.
static void TextToBits(const std::vector<wchar>& text, BitByteArray* bytes) {
  std::vector<char> narrow;
  for (wchar c : text) narrow.push_back(c < 0x80 ? (char)c : 0);
  AcctTemplateTextToBits(bytes, narrow.data());
}

static uint32_t Kind(const std::vector<wchar>& text) {
  BitByteArray bytes;
  TextToBits(text, &bytes);
  BitReader r;
  BitReaderInitArray(&r, bytes);
  return BitReaderRead(&r, 4);
}

static void RoundTrip(const std::vector<wchar>& text) {
  TemplateSkill skill{};
  TemplateEquip equip{};
  uint32_t skillResult = 0, equipResult = 0;
  const int skillOk = TemplateSkillDecode(text.data(), &skill, &skillResult);
  const int equipOk = TemplateEquipDecode(text.data(), &equip, &equipResult);
  Check(skillResult == (skillOk ? 3u : 0u) && equipResult == (equipOk ? 3u : 0u));

  // The stream decoder on the same bits takes nibble 1 as equipment.
  BitByteArray bytes;
  TextToBits(text, &bytes);
  BitReader r;
  BitReaderInitArray(&r, bytes);
  TemplateSkill anySkill{};
  TemplateEquip anyEquip{};
  const int any = TemplateDecodeAny(&r, &anySkill, &anyEquip);
  const uint32_t kind = Kind(text);
  const bool equipKind = kind == TEMPLATE_KIND_EQUIP || kind == 1;
  Check(any == (equipKind ? (equipOk ? 1 : 2) : (skillOk ? 0 : 2)));

  if (skillOk) {
    StrCharArrayW code;
    TemplateSkillEncode(&skill, &code);
    TemplateSkill again{};
    uint32_t result = 0;
    Check(TemplateSkillDecode(code.Data(), &again, &result) == 1);
    Check(again.primary == skill.primary && again.secondary == skill.secondary &&
          again.attribCount == skill.attribCount);
    Check(!memcmp(again.attribIds, skill.attribIds, skill.attribCount * 4));
    Check(!memcmp(again.attribValues, skill.attribValues, skill.attribCount * 4));
    Check(!memcmp(again.skills, skill.skills, sizeof skill.skills));
  }
  if (equipOk) {
    StrCharArrayW code;
    TemplateEquipEncode(&equip, &code);
    TemplateEquip again{};
    uint32_t result = 0;
    Check(TemplateEquipDecode(code.Data(), &again, &result) == 1 && again.count == equip.count);
    for (uint32_t i = 0; i < equip.count; ++i) {
      const TemplateEquipEntry& a = again.entries[i];
      const TemplateEquipEntry& b = equip.entries[i];
      Check(a.slot == b.slot && a.item == b.item && a.extraCount == b.extraCount && a.style == b.style);
      Check(!memcmp(a.extras, b.extras, b.extraCount * 4));
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TemplateSetRules(&kRules);
  // The bytes as text (cut at the first zero), and as 16-bit units.
  std::vector<wchar> text;
  for (size_t i = 0; i < size && data[i]; ++i) text.push_back(data[i]);
  text.push_back(0);
  RoundTrip(text);
  std::vector<wchar> units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const wchar c = (wchar)(data[i] | data[i + 1] << 8);
    if (!c) break;
    units.push_back(c);
  }
  units.push_back(0);
  RoundTrip(units);

  // The raw bytes as a bit stream of either kind.
  BitReader r;
  BitReaderInit(&r, data, size);
  TemplateSkill skill{};
  TemplateEquip equip{};
  const int any = TemplateDecodeAny(&r, &skill, &equip);
  Check(any >= 0 && any <= 2);
  return 0;
}

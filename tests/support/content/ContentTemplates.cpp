/*
 * Builds a fixed set of skill and equipment templates and returns each as a path with its encoded
 * text. Skill entries pick attributes and skills from the constant tables by profession, so their
 * codes follow those tables; equipment entries hold one item each. Both kinds are encoded to wide
 * text, then narrowed.
 */
#include "support/content/ContentTemplates.h"

#include "Client/Const/ConstApi.h"
#include "Net/Proto/AcctTemplateApi.h"

namespace {

// The first usable skills of the profession, up to a bar's eight.
void Bar(uint32_t profession, uint32_t skip, TemplateSkill* tpl) {
  uint32_t slot = 0;
  for (uint32_t id = 1; id < CONST_SKILL_COUNT && slot < TEMPLATE_SKILL_SLOTS; ++id) {
    const ConstSkillRec* rec = ConstGetSkill(id);
    if (!rec || rec->usable != 1 || rec->profession != profession) continue;
    // The skip counts matching skills, not ids: with skip 4 the bar starts at the fifth match.
    // Slots left without a match keep the template's zeros.
    if (skip) {
      --skip;
      continue;
    }
    tpl->skills[slot++] = id;
  }
}

std::string Narrow(const StrCharArrayW& text) {
  std::string out;
  for (uint32_t i = 0; i < text.Count() && text[i]; ++i) out += char(text[i]);
  return out;
}

ContentTemplateFile Skills(const std::string& name, uint32_t primary, uint32_t rankA, uint32_t rankB, uint32_t skip) {
  TemplateSkill tpl{};
  tpl.primary = primary;
  // Attributes are taken in id order: the first match gets rankA, the second rankB.
  for (uint32_t a = 0; a < 51 && tpl.attribCount < 2; ++a)
    if (ConstAttribGetProfession(a) == primary) {
      tpl.attribIds[tpl.attribCount] = a;
      tpl.attribValues[tpl.attribCount] = tpl.attribCount == 0 ? rankA : rankB;
      ++tpl.attribCount;
    }
  Bar(primary, skip, &tpl);
  StrCharArrayW code(64);
  TemplateSkillEncode(&tpl, &code);
  return {"Skills/" + name + ".txt", Narrow(code)};
}

ContentTemplateFile Equipment(const std::string& name, uint32_t slot, uint32_t item, uint32_t upgrade) {
  TemplateEquip tpl{};
  tpl.count = 1;
  tpl.entries[0] = {slot, item, 1, {upgrade, 0, 0}, 0};
  StrCharArrayW code(64);
  TemplateEquipEncode(&tpl, &code);
  return {"Equipment/" + name + ".txt", Narrow(code)};
}

}  // namespace

std::vector<ContentTemplateFile> ContentDemoTemplates() {
  return {
      Skills("Hero fire 9", 1, 10, 8, 0),
      Skills("Hero fire 10", 1, 12, 6, 4),
      Skills("Kai healer", 6, 12, 9, 0),
      Skills("Sub/Arena", 1, 11, 9, 2),
      Equipment("Sword", 0, 20, 30),
      Equipment("Helm", 2, 28, 35),
      Equipment("Sub/Axe", 0, 21, 31),
  };
}

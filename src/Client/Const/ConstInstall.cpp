// The program reads the constant tables through the protocol modules' rule
// interfaces (template codes, item names); this installs the real tables
// behind them before main runs. Those modules' own tests install fakes.
#include "Client/Const/ConstApi.h"
#include "Net/Proto/AcctTemplateApi.h"
#include "Net/Proto/ItemNameApi.h"

namespace {

ConstSkillRule TemplateSkill(uint32_t skill) {
  const ConstSkillRec* rec = ConstGetSkill(skill);
  return ConstSkillRule{rec->profession, rec->usable};
}

const TemplateRuleProcs kTemplateRules = {TemplateSkill, ConstAttribGetProfession, ConstAttribIsPrimaryOnly};

bool ItemSkill(uint32_t skill, ItemSkillInfo* out) {
  if (skill >= CONST_SKILL_COUNT) return false;
  const ConstSkillRec* rec = ConstGetSkill(skill);
  out->nameId = rec->nameId;
  out->valueTextId = rec->descId;
  out->flags = rec->flags;
  out->low = rec->desc1[0];
  out->high = rec->desc1[1];
  return true;
}

// Item words name professions up to 13; the table has 0-10.
uint32_t ProfessionName(uint32_t profession) {
  return profession < CONST_PROFESSION_COUNT ? ConstGetProfessionNameId(profession) : CONST_TEXT_NONE;
}
uint32_t ProfessionPrefix(uint32_t profession) {
  return profession < CONST_PROFESSION_COUNT ? ConstGetProfessionAltNameId(profession) : CONST_TEXT_NONE;
}

const ItemConstProcs kItemConsts = {ConstGetAttributeNameId, ItemSkill,        ConstSkillValueAtRank,    ConstGetItemNamePartId,
                                    ConstCharText12A,        ConstGetItemWord, ProfessionName, ProfessionPrefix};

struct Install {
  Install() {
    TemplateSetRules(&kTemplateRules);
    ItemNameSetConstProcs(&kItemConsts);
  }
};
const Install s_install;

}  // namespace

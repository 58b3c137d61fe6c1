// The skill table and the energy cost classes.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const ConstSkillRec* ConstGetSkill(uint32_t skill) {
  EDASSERT(skill <= 3421);
  return &kConstSkills[skill];
}

int32_t ConstGetSkillGroupWord(uint32_t costClass) {
  EDASSERT(costClass < CONST_SKILL_COST_CLASSES);
  return kConstSkillCostWords[costClass];
}

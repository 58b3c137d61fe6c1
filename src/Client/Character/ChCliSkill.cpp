// The character client: skill bars, adrenaline and known skills. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliSkillMsg100(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg101(uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg104(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg105(uint32_t) {}
void ChCliContext::ChCliSkillMsg208(uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg209(uint32_t) {}
void ChCliContext::ChCliSkillMsg210(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg211(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg212(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliSkillMsg218(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg219(uint32_t, uint32_t, const uint32_t*, const uint32_t*, uint32_t) {}
void ChCliContext::ChCliSkillMsg220(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliSkillMsg221(uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg222(uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg223(uint32_t) {}
void ChCliContext::ChCliSkillMsg227(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg229(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg230(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg231(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg232(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg233(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

uint32_t SkillSlotGetSkill(const ChCliSkill*, uint32_t, uint32_t, uint32_t* copy) {
  *copy = 0;
  return 0;
}
uint32_t SkillSlotTestUse(const ChCliSkill*, uint32_t, uint32_t) { return 0; }
void PendingSkillAdd(ChCliSkill*, uint32_t, uint32_t, uint32_t) {}
void SkillKnownReplace(ChCliSkill*, uint32_t, uint32_t, uint32_t) {}

void ChCliSkillClear(ChCliSkill* tables) { *tables = {}; }

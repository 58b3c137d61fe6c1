#pragma once
#include <cstdint>

// The character client's skill bars and skill list (ChCliSkill.cpp fills them).
struct ChCliSkill {};
// The skill in bar slot `slot` of the agent's bar and its copy; both 0 without a bar.
uint32_t SkillSlotGetSkill(const ChCliSkill* tables, uint32_t agent, uint32_t slot, uint32_t* copy);
// The bar's own test of a use of the slot: 0 when it may be used, else why not.
uint32_t SkillSlotTestUse(const ChCliSkill* tables, uint32_t agent, uint32_t slot);
// A use sent for the agent waits for the server's answer.
void PendingSkillAdd(ChCliSkill* tables, uint32_t agent, uint32_t skill, uint32_t copy);
// A known skill (and one copy of it) becomes another (message 215).
void SkillKnownReplace(ChCliSkill* tables, uint32_t newSkill, uint32_t oldSkill, uint32_t copy);
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliSkillClear(ChCliSkill* tables);

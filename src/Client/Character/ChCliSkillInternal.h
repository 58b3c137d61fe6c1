#pragma once
// The character client's skill bars and skill list (ChCliSkill.cpp fills them).
struct ChCliSkill {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliSkillClear(ChCliSkill* tables);

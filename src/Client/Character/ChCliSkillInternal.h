#pragma once
// The character client's skill bars and skill list (ChCliSkill.cpp fills them).
struct ChCliSkill {};

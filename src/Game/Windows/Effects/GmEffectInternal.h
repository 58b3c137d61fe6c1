#pragma once
// What the effects monitor hands its icons at creation.
#include "Client/Event/GameEventApi.h"

#include <cstdint>

struct GmEffectSkillIconRec {
  uint32_t agent, skill;
};
struct GmEffectUpkeepIconRec {
  uint32_t agent;
  BuffSource entry;
};

// Server ids an icon can show: a skill of the table (not 0), an upkeep id below 0x1000000.
bool GmEffectSkillOk(const char* where, uint32_t skill);
bool GmEffectUpkeepOk(const char* where, uint32_t upkeep);

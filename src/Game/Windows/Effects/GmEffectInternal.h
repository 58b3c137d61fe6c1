#pragma once
// What the effects monitor hands its icons at creation.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"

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

struct GmEffectAgentIconRec {
  uint32_t agent;
};

// What every icon shares: the appear animation of a picture (a renderer
// model over `rect`; the floater takes its own reference) as the floater
// child at `layer`; the floater's end (true when the notification was it:
// the floater is gone, the caller shows its picture again); the tooltip
// towards the screen's middle by the monitor's placement flags.
struct HandleRec;
void GmEffectIconFloat(FrId icon, HandleRec* picture, const FrRect& rect, int32_t floaterChild, int32_t layer);
bool GmEffectIconFloaterDone(FrId icon, int32_t floaterChild, uintptr_t notify);
void GmEffectIconTipPlacement(FrId icon, uintptr_t flags);

uint32_t GmEffectCounterIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmEffectMoraleIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmEffectSpecialIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

#pragma once
// Tooltip contents that windows attach to their icons (FrSetTooltip).
//
// The skill tooltip (GmTipSkillProc of the windows seam, record
// GmTipSkillRec): a header row of the skill's name and its statistics, the
// description under it, kept current when the rank it shows or the
// preference of concise descriptions changes.
//
// The upkeep tooltip (GmUpkeepInfoProc, record GmUpkeepInfoRec): three lines
// naming the upkeep's skill, the agent it acts on and a fixed line.
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"

#include <cstdint>

uint32_t GmTipSkillProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Children of the skill tooltip: the statistic controls by their kind (1, 3,
// 4, 5, 6, 7, 9), the description and the name.
constexpr int32_t GM_TIPSKILL_CHILD_DESCRIPTION = 11, GM_TIPSKILL_CHILD_NAME = 12;
// Hint texts of hint flags 1 and 2, the text before them, the key action
// they name; the preference of concise descriptions.
constexpr uint32_t GM_TIPSKILL_HINT1_TEXT = 54515, GM_TIPSKILL_HINT2_TEXT = 56680, GM_TIPSKILL_HINT_BREAK = 7;
constexpr uint32_t GM_TIPSKILL_HINT_ACTION = 208, GM_TIPSKILL_PREF_CONCISE = 50;
constexpr uint32_t GM_TIPSKILL_NAME_COLOUR = 0xFFFFEAB8, GM_TIPSKILL_TEXT_COLOUR = 0xFFF0F0F0;
// A statistic is placed this wide, may reach this far above the row, and the
// description starts this far under it; a tooltip narrower than the wide
// width takes the description's width for it.
constexpr float GM_TIPSKILL_STAT_WIDTH = 35, GM_TIPSKILL_STAT_REACH = 4, GM_TIPSKILL_GAP = 5;
constexpr float GM_TIPSKILL_WIDE = 200;

// The statistic kinds a skill's record shows, in the order the tooltip
// creates them (1, 3, 4, 9, 6, 5, 7 as present); answers how many.
uint32_t GmTipSkillStatKinds(const GmSkStatFacts& facts, uint32_t kinds[7]);

uint32_t GmUpkeepInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The upkeep icon's record; the upkeep id is not read here.
struct GmUpkeepInfoRec {
  uint32_t upkeep, skill, target;
};
static_assert(sizeof(GmUpkeepInfoRec) == 12);
// The third line, the second for a target that is no character.
constexpr uint32_t GM_UPKEEP_INFO_TEXT = 1114, GM_UPKEEP_INFO_NO_CHARACTER = 704;
constexpr uint32_t GM_UPKEEP_INFO_SKILL_COLOUR = 0xFFFFFF80;

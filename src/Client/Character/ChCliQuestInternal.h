#pragma once
#include "Base/rtl/ArrayApi.h"
// The character client's quest log: the quest table and the mission list,
// filled by the code of the quest messages (ChCliQuest.cpp).
#include "Client/Character/ChCliTextInternal.h"
#include "Engine/Agent/AgentApi.h"

#include <cstdint>

// A quest of the log, sorted by id in the table.
struct ChCliQuestEntry {
  uint32_t id = 0;
  uint32_t flags = 0;  // CH_CLI_QUEST_*; the other bits as the server sends them
  ChCliText name, description, third;
  uint32_t value = 0;               // the server's 16-bit value
  AgPos marker = AgPosUnset();      // none: x and y +infinity
  uint32_t mapId = 877;             // the marker's map; 877: none
  ChCliText detail1, detail2;
};
template <>
struct ArrayRelocatable<ChCliQuestEntry> : std::true_type {};
// A mission list entry: its id, flags and owned text.
struct ChCliMissionEntry {
  uint32_t id = 0, flags = 0;
  ChCliText text;
};
template <>
struct ArrayRelocatable<ChCliMissionEntry> : std::true_type {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliQuestClear(Array<ChCliQuestEntry>* quests);

#pragma once
#include "Base/rtl/ArrayApi.h"
// The character client's quest log: the quest table and the mission list,
// filled by the code of the quest messages (ChCliQuest.cpp).
#include "Client/Character/ChCliTextInternal.h"

#include <cstdint>

struct ChCliQuestEntry {};
// A mission list entry: its id, flags and owned text.
struct ChCliMissionEntry {
  uint32_t id = 0, flags = 0;
  ChCliText text;
};
template <>
struct ArrayRelocatable<ChCliMissionEntry> : std::true_type {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliQuestClear(Array<ChCliQuestEntry>* quests);

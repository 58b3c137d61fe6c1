#pragma once
// The character client's buff table (ChCliBuff.cpp fills it): per agent, the
// buffs it maintains on others (sources) and the buffs on it (targets), each
// array sorted by buff id; the states themselves sorted by agent id. The
// entries' layouts are the game events' records (BuffSource, BuffTarget), so
// that the windows read the same entries that the events point at.
#include "Base/rtl/ArrayApi.h"
#include "Client/Event/GameEventApi.h"

#include <cstdint>
#include <vector>

struct BuffState {
  uint32_t agentId = 0;
  Array<BuffSource> sources{8};
  Array<BuffTarget> targets{8};
};
template <>
struct ArrayRelocatable<BuffState> : std::true_type {};

struct ChCliBuff {
  Array<BuffState> states{16};
  std::vector<uint32_t> statePlaces;  // by agent id: where its state was last found
};

// An add for an agent at or above the agent id bound, or one that would put
// more than this many buffs on one side of an agent, is dropped (logged): the
// server never needs that many, and the table stays bounded.
constexpr uint32_t CH_CLI_BUFFS_PER_SIDE_MAX = 1024;

// The operations of messages 63 to 68 and of the agent's removal (249) on `table`.
void BuffSourceAdd(ChCliBuff* table, uint32_t targetAgent, uint32_t agent, uint32_t skillId, uint32_t value,
                   uint32_t buffId);
void BuffSourceRemove(ChCliBuff* table, uint32_t agent, uint32_t buffId);
// Both forms: a maintained buff {skill, value, buff id, source agent, 0, 0}
// (65) and a timed one {skill, value, buff id, 0, duration, start tick} (66).
void BuffTargetAdd(ChCliBuff* table, uint32_t agent, const BuffTarget& entry);
void BuffTargetExtendTimed(ChCliBuff* table, uint32_t agent, uint32_t value, uint32_t buffId, uint32_t duration);
void BuffTargetRemove(ChCliBuff* table, uint32_t agent, uint32_t buffId);
void BuffRemoveAgent(ChCliBuff* table, uint32_t agent);
// The agent's state; null when it has none.
const BuffState* BuffFindState(const ChCliBuff* table, uint32_t agent);

// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliBuffClear(ChCliBuff* table);

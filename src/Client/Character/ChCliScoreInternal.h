#pragma once
// The character client's professions, agent pools, observer ranking and
// score table (ChCliScore.cpp fills them): the per-agent pools, the observer
// ranking (a timed object of the server world), the profession table and the
// score table.
#include "Base/rtl/ArrayApi.h"
#include "Net/Proto/AgTimerLinkApi.h"
#include "Net/Proto/CharDataApi.h"

#include <cstdint>

// ---- Agent pools ------------------------------------------------------------------------
// Three pools per agent, indexed by agent id; pools 0 and 1 share one maximum.
constexpr uint32_t AGENT_POOL_COUNT = 3;
// Flag bit 4: the pools are stopped at 0, and maximum changes no longer carry the value.
constexpr uint32_t AGENT_POOLS_STOPPED = 1u << 4;
struct AgentPools {
  CharPool pools[AGENT_POOL_COUNT];
  uint32_t poolFlags;
};
using ChCliObservedRecord = AgentPools;

// Each grows the table to the agent first (an agent id at or past
// AG_AGENT_ID_LIMIT is dropped with a log line). Fractions and values are
// the server's floats; one that is not finite is dropped with a log line.
void AgentPoolsSetPool1(Array<AgentPools>* table, uint32_t agent, float fraction, float rate);
void AgentPoolsSetFlags(Array<AgentPools>* table, uint32_t agent, uint32_t flags);
void AgentPoolsSetByCode(Array<AgentPools>* table, uint32_t agent, uint32_t code, uint32_t value);
void AgentPoolsApplyByCode(Array<AgentPools>* table, uint32_t agent, uint32_t code, float value);
// The agent's pools; null past the end of the table.
const AgentPools* AgentPoolsGet(const Array<AgentPools>* table, uint32_t agent);

// ---- Observer ranking -------------------------------------------------------------------
constexpr uint32_t OBSERVER_REFRESH_ARMED = 1u << 0;
constexpr uint32_t OBSERVER_REFRESH_MS = 5000;
struct ObserverGroup {
  float score;
  uint32_t stanceCode;
};
class ObserverRanking final : public AgTimerLink {
 public:
  ObserverRanking() = default;
  ~ObserverRanking() override;  // leaves the server world's queue
  void OnDue() override;

  uint32_t timerFlags = 0;
  uint32_t dueTime = 0;
  uint32_t followedAgent = 0;
  uint32_t focusEntry = 0;       // a map marker number; 0 none
  Array<ObserverGroup> groups;  // by stance code between refreshes
};
using ChCliObserverState = ObserverRanking;
void ObserverFollowAgent(ObserverRanking* ranking, uint32_t agent);
void ObserverFocusEntry(ObserverRanking* ranking, uint32_t marker);
// Ranks the sides around the focus, broadcasts them and arms the next
// refresh; with no focus, broadcasts nothing and stops the refresh.
void ObserverRebuild(ObserverRanking* ranking);
// Frees the groups, clears the fields and leaves the queue.
void ObserverReset(ObserverRanking* ranking);

// ---- Professions ------------------------------------------------------------------------
constexpr uint32_t PROFESSION_UNKNOWN = 11;  // the answer for an agent without an entry
struct ProfessionEntry {
  uint32_t agentId;
  uint32_t primary;
  uint32_t secondary;
  uint32_t secondaryBits;
  uint32_t flags;  // bit 0: the second chapter mask of the own agent's attributes
};
struct ChCliAgentTables {
  Array<ProfessionEntry> professions;  // sorted by agent id
};
void ProfessionSet(ChCliAgentTables* tables, uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag);
void OnProfessionSecondaryBits(ChCliAgentTables* tables, uint32_t agent, uint32_t bits);
void ProfessionRemoveAgent(ChCliAgentTables* tables, uint32_t agent);
uint32_t ProfessionGetPrimary(const ChCliAgentTables* tables, uint32_t agent);
uint32_t ProfessionGetSecondary(const ChCliAgentTables* tables, uint32_t agent);
uint32_t ProfessionGetSecondaryBits(const ChCliAgentTables* tables, uint32_t agent);
uint32_t ProfessionGetFlags(const ChCliAgentTables* tables, uint32_t agent);
int ProfessionHas(const ChCliAgentTables* tables, uint32_t agent, uint32_t profession);

// ---- Score table ------------------------------------------------------------------------
constexpr uint32_t SCORE_COLUMNS_MAX = 32;
constexpr uint32_t SCORE_WORDS = 3;   // a cell
// Rows a column may hold: the chart's samples of a match. More is refused
// rather than allocated.
constexpr uint32_t SCORE_ROWS_MAX = 1u << 16;
// Values gathered for one load or row: a whole table at most.
constexpr uint32_t SCORE_PENDING_MAX = SCORE_ROWS_MAX * SCORE_COLUMNS_MAX * SCORE_WORDS;
struct ScoreRow {
  uint32_t words[SCORE_WORDS];
};
struct ScoreColumn {
  Array<ScoreRow> rows{21};
};
template <>
struct ArrayRelocatable<ScoreColumn> : std::true_type {};
struct ChCliScore {
  Array<ScoreColumn> columns;  // by column number
  uint32_t rowCount = 0;
};
// The score table loaded from, or a row appended from, the gathered values
// (messages 192, 194, 195). Data that does not fill the mask's columns
// exactly, or a row other than the next, is refused with a log line and the
// table stays as it was: false.
bool ScoreLoad(ChCliScore* table, uint32_t rows, uint32_t columnMask, const uint32_t* values, uint32_t count);
bool ScoreAddRow(ChCliScore* table, uint32_t row, uint32_t columnMask, const uint32_t* values, uint32_t count);
uint32_t ScoreRowCount(const ChCliScore* table);
// 1 and the first column at or after *cursor that has rows, the cursor moved
// past it; 0 at the end.
int ScoreNextColumn(const ChCliScore* table, uint32_t* cursor, uint32_t* column);
// Appends word `word` (at most 2: fatal assertion) of every row of the column.
void ScoreGetColumn(const ChCliScore* table, uint32_t column, uint32_t word, Array<uint32_t>* out);

// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliObservedClear(Array<AgentPools>* records);
void ChCliObserverClear(ChCliObserverState* state);
void ChCliAgentTablesClear(ChCliAgentTables* tables);
void ChCliScoreClear(ChCliScore* table);

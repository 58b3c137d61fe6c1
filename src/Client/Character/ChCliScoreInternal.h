#pragma once
#include "Base/rtl/ArrayApi.h"
// The character client's professions, agent pools, observer ranking and
// score table (ChCliScore.cpp fills them): the per-agent observed records,
// the observer state, the two sorted agent tables and the score table.
struct ChCliObservedRecord {};
struct ChCliObserverState {};
struct ChCliAgentTables {};
struct ChCliScore {};
// The score table loaded from, or a row appended from, the gathered values
// (messages 192, 194, 195); its row count.
void ScoreLoad(ChCliScore* table, uint32_t rows, uint32_t columnMask, const uint32_t* values, uint32_t count);
void ScoreAddRow(ChCliScore* table, uint32_t row, uint32_t columnMask, const uint32_t* values, uint32_t count);
uint32_t ScoreRowCount(const ChCliScore* table);
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliObservedClear(Array<ChCliObservedRecord>* records);
void ChCliObserverClear(ChCliObserverState* state);
void ChCliAgentTablesClear(ChCliAgentTables* tables);

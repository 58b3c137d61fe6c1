#pragma once
#include "Base/rtl/ArrayApi.h"
// The character client's professions, agent pools, observer ranking and
// score table (ChCliScore.cpp fills them): the per-agent observed records,
// the observer state, the two sorted agent tables and the score table.
struct ChCliObservedRecord {};
struct ChCliObserverState {};
struct ChCliAgentTables {};
struct ChCliScore {};
// Empties the table at a map change (the reset); its theme frees what it holds.
void ChCliObservedClear(Array<ChCliObservedRecord>* records);
void ChCliObserverClear(ChCliObserverState* state);
void ChCliAgentTablesClear(ChCliAgentTables* tables);

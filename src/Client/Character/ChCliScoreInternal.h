#pragma once
// The character client's professions, agent pools, observer ranking and
// score table (ChCliScore.cpp fills them): the per-agent observed records,
// the observer state, the two sorted agent tables and the score table.
struct ChCliObservedRecord {};
struct ChCliObserverState {};
struct ChCliAgentTables {};
struct ChCliScore {};

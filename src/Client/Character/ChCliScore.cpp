// The character client: professions, agent pools, observer ranking and the score table. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliMoraleMsg158(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliObserverMsg173(uint32_t, uint32_t) {}
void ChCliContext::ChCliObserverMsg174(uint32_t) {}
void ChCliContext::ChCliProfessionSecondaryBits(uint32_t, uint32_t) {}
void ChCliContext::ChCliAttribMsg184(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliMoraleMsg241(uint32_t, uint32_t) {}
void ChCliContext::ChCliMoraleMsg242(uint32_t, uint32_t) {}

void ScoreLoad(ChCliScore*, uint32_t, uint32_t, const uint32_t*, uint32_t) {}
void ScoreAddRow(ChCliScore*, uint32_t, uint32_t, const uint32_t*, uint32_t) {}
uint32_t ScoreRowCount(const ChCliScore*) { return 0; }

void ChCliObservedClear(Array<ChCliObservedRecord>* records) { records->SetCount(0); }
void ChCliObserverClear(ChCliObserverState* state) { *state = {}; }
void ChCliAgentTablesClear(ChCliAgentTables* tables) { *tables = {}; }

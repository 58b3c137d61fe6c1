// The character client: titles, counters, faction values and the player value. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliTitleBegin(const wchar*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliTitleSetName(const wchar*) {}
void ChCliTitleSetValues(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliSetCounters(const uint32_t*) {}
void ChCliSetFaction1(uint32_t) {}
void ChCliSetFaction2(uint32_t) {}
void ChCliSetFaction3(uint32_t) {}
void ChCliSetFaction4(uint32_t) {}
void ChCliAddCounter(uint32_t, uint32_t) {}
void ChCliSetVisibilityFlags(uint32_t, uint32_t) {}
void ChCliSetTitleRank(uint32_t, const uint32_t*, const wchar*) {}
void ChCliSetPlayerValue(uint32_t, uint32_t) {}
void ChCliSetTitleValue(uint32_t, uint32_t) {}
void ChCliSetTitle(uint32_t, const uint32_t*, const wchar*, const wchar*) {}

void ChCliTitleClear(Array<ChCliTitleEntry>* titles) { titles->SetCount(0); }

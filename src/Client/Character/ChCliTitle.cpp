// The character client: titles, counters, faction values and the player value. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliCharInfoCreate(const wchar*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliCharInfoRename(const wchar*) {}
void ChCliContext::ChCliCharInfoSetValues(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg234(const uint32_t*) {}
void ChCliContext::ChCliRecvMsg235(uint32_t) {}
void ChCliContext::ChCliFactionMsg236(uint32_t) {}
void ChCliContext::ChCliFactionMsg237(uint32_t) {}
void ChCliContext::ChCliFactionMsg238(uint32_t) {}
void ChCliContext::ChCliAgentViewMsg239(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg240(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg244(uint32_t, const uint32_t*, const wchar*) {}
void ChCliContext::ChCliRecvMsg245(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg246(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg247(uint32_t, const uint32_t*, const wchar*, const wchar*) {}

void ChCliTitleClear(Array<ChCliTitleEntry>* titles) { titles->SetCount(0); }

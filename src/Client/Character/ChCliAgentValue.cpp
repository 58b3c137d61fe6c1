// The character client: agent values, appearance, equipment and the agent slots' words and names. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliRecvMsg109(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg110(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg111(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg155(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg156(uint32_t, const wchar*) {}
void ChCliContext::ChCliAgentPropertySet(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentPoolSet(uint32_t, uint32_t, uint32_t, uint32_t) {}

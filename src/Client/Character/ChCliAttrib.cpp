// The character client: attributes. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliAttribMsg55(uint32_t, uint32_t) {}
void ChCliContext::ChCliAttribCreate(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAttribMsg57(uint32_t, uint32_t) {}
void ChCliContext::ChCliAttribMsg58(uint32_t, uint32_t) {}
void ChCliContext::ChCliAttribMsg59(uint32_t, uint32_t, const uint32_t*, const uint32_t*, const uint32_t*) {}
void ChCliContext::ChCliAttribMsg60(uint32_t, uint32_t, uint32_t, uint32_t) {}

void ChCliAttribClear(ChCliAttrib* table) { *table = {}; }

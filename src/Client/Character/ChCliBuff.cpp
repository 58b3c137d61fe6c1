// The character client: buffs. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliBuffSourceAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliBuffSourceRemove(uint32_t, uint32_t) {}
void ChCliContext::ChCliBuffTargetAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliBuffTargetAdd2(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliBuffTargetExtendTimed(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliBuffTargetRemove(uint32_t, uint32_t) {}

void ChCliBuffClear(ChCliBuff* table) { *table = {}; }

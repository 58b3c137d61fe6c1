// The map manifest. Not built yet: the operations take their messages and
// change nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliManAddPairs(const uint32_t*) {}
void MsCliContext::MsCliManAppend(uint32_t, const uint8_t*) {}
void MsCliContext::MsCliManBuild(uint32_t, uint32_t, uint32_t) {}
void MsCliContext::MsCliManSetPhase(uint32_t) {}

// Feat lists. Not built yet: the operations take their messages and change
// nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliFeatAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*, uint32_t,
                                const uint32_t*) {}
void MsCliContext::MsCliFeatTouch(uint32_t, uint32_t) {}

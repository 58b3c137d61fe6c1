// Observer matches. Not built yet: the operations take their messages and
// change nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliObserveAdd(const uint32_t*, uint32_t, const uint32_t*) {}
void MsCliContext::MsCliObserveClear() {}

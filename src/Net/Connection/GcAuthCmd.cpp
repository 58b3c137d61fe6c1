// The authentication protocol's side of the connection layer. Until the
// protocol is built it registers no tables, accepts its connections and
// never greets one, so no authentication object becomes current.
#include "Net/Connection/GcInternal.h"

void GcAuthRegister() {}
void GcAuthUnregister() {}

uint32_t GcAuthOnSocket(uint32_t, HExeSocket, uint32_t, const void*, void**) { return 1; }

uint32_t GcAuthCurrentId() { return 0; }
bool GcAuthKeyExchanging() { return false; }
uint32_t GcAuthUsable() { return 0; }

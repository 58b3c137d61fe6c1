// The authentication protocol's side of the connection layer. Until the
// protocol is built it registers no tables and never greets a connection,
// so no authentication object becomes current; it keeps the address cache
// up to date as the protocol does.
#include "Net/Connection/GcInternal.h"

#include <cstring>

void GcAuthRegister() {}
void GcAuthUnregister() {}

uint32_t GcAuthOnSocket(uint32_t event, HExeSocket, uint32_t size, const void* data, void**) {
  if (event == GC_SRV_CONNECT_FAILED) GcAuthCacheAddress(SockAddr{});
  if (event == GC_SRV_CONNECTED && size == sizeof(GcConnectedEvent)) {
    GcConnectedEvent connected;
    memcpy(&connected, data, sizeof connected);
    GcAuthCacheAddress(connected.address);
  }
  return 1;
}

uint32_t GcAuthCurrentId() { return 0; }
bool GcAuthKeyExchanging() { return false; }
uint32_t GcAuthUsable() { return 0; }

// The game connection's side of the connection layer. Until the game
// connection is built it registers no tables, accepts its connections and
// has never failed; leaving the game server closes its records.
#include "Net/Connection/GcInternal.h"

void GcGameRegister() {}
void GcGameUnregister() {}

uint32_t GcGameOnSocket(uint32_t, HExeSocket, uint32_t, const void*, void**) { return 1; }

int32_t GcGameFailureReason() { return 0; }
void GcGameDisconnect() { GcConnCloseProtocol(GC_PROTOCOL_GAME); }

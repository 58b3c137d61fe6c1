// A client frame at real speed, for tests of movement rather than pacing.
#include "Engine/Agent/AgentInternal.h"
#include "support/worldstate/WsKitCore.h"

void WsKitCore::ClientFrame(int32_t ms) {
  AgWorld* w = AgWorldGet();
  w->lag = 0;
  w->lead = 0;
  AgClockAdvance(ms);
}

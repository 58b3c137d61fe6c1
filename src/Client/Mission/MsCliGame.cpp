// Travel, connection and the instance's arrival. Not built yet beyond the
// manifest synchronisation that the instance's arrival starts: the other
// operations take their messages and change nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliRecvMsg398() {}

// The instance is ready: a player's own instance synchronises the manifest cache.
void MsCliContext::MsCliRecvMsg403() {
  if (instanceType == 0 && !(instanceFlags & MS_CLI_FLAG_OBSERVING)) MsCliManStartSync();
}
void MsCliContext::MsCliRecvMsg414(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void MsCliContext::MsCliMapStart(uint32_t, uint32_t, uint32_t, const MsgPoint*, float, uint32_t) {}
void MsCliContext::MsCliMapEnter(const uint32_t*, uint32_t, const wchar*, uint32_t, uint32_t, uint32_t,
                                 const MsgPoint*, float, uint32_t) {}
void MsCliContext::MsCliGameConnect(uint32_t, uint32_t, uint32_t, const uint32_t*, uint32_t) {}
void MsCliContext::OnErrorRedirect(uint32_t) {}

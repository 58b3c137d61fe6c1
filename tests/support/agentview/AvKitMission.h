#pragma once
// The mission client's instance type (0 in towns) for the agent view's
// tests, kept by the agent map as the views read it. Header only: the
// mission client's context needs the generated protocol headers, which the
// test binaries have and the kit's library does not.
#include "Client/Mission/MsCliInternal.h"
#include "AgentView/AvInternal.h"

// False without a mission client (MsCliStartup before the context is made).
inline bool AvKitSetInstanceType(uint32_t type) {
  MsCliContext* mission = MsCliGetContext();
  if (!mission) return false;
  mission->instanceType = type;
  AvMapStartup();
  return true;
}

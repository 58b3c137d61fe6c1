// The agent view's display preferences: the agent shadow mode (0 to 4; 3
// until the options or the UI start-up set it), kept by the shadows, which
// choose their pool of render targets by it.
#include "Base/rtl/AssertApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvShadowInternal.h"

uint32_t AvGetShadowMode(uint32_t zero) {
  EDASSERTMSG(zero == 0, "AvGetShadowMode: the first argument must be 0");
  return AvShadowGetMode();
}

// A mode outside 0-4 (from the preferences, a file) is logged and the current one kept.
void AvSetShadowMode(uint32_t zero, uint32_t mode) {
  EDASSERTMSG(zero == 0, "AvSetShadowMode: the first argument must be 0");
  AvShadowSetMode(mode);
}

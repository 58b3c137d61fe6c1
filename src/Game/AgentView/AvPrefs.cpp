// The agent view's display preferences: the agent shadow mode (0 to 4; 3
// until the options or the UI start-up set it). The shadows read it when
// they distribute their textures.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Game/AgentView/AvApi.h"

namespace {
constexpr uint32_t kAvPrefsShadowModes = 5;
uint32_t s_avPrefsShadowMode = 3;
}  // namespace

uint32_t AvGetShadowMode(uint32_t zero) {
  EDASSERTMSG(zero == 0, "AvGetShadowMode: the first argument must be 0");
  return s_avPrefsShadowMode;
}

void AvSetShadowMode(uint32_t zero, uint32_t mode) {
  EDASSERTMSG(zero == 0, "AvSetShadowMode: the first argument must be 0");
  if (mode >= kAvPrefsShadowModes) {
    LogMsg(2, "AvSetShadowMode: mode %u is not one of 0-4; kept %u", mode, s_avPrefsShadowMode);
    return;
  }
  s_avPrefsShadowMode = mode;
}

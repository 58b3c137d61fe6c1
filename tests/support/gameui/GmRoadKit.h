// The road kit for tests that play into the map: the program's process-wide
// game state a run starts with and leaves behind, set before each test and
// restored after it, so that a road test's run changes no later test's
// pictures (the camera module keeps its zoom, turns and flags across views,
// as the program does within a run; the agent view keeps the shadow mode the
// UI's start or a cinematic set).
#pragma once

#include "AgentView/AvApi.h"
#include "AgentView/AvShadowInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/ui/UiRoadKit.h"

#include <cstdint>

class GmRoadKit : public UiRoadKit {
 protected:
  void SetUp() override {
    RestartCamera();
    shadowMode_ = AvGetShadowMode(0);
    AvSetShadowMode(0, AV_SHADOW_START_MODE);
  }
  void TearDown() override {
    UiRoadKit::TearDown();
    RestartCamera();
    AvSetShadowMode(0, shadowMode_);
  }
  static void RestartCamera() {
    GmCamReset();
    GmCamModuleRestart();
  }

 private:
  uint32_t shadowMode_ = 0;
};

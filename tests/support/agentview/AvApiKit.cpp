#include "support/agentview/AvApiKit.h"

void AvApiKit::SetUp() {
  AvGadgetKit::SetUp();
  shadowMode_ = AvGetShadowMode(0);
  AvShutdown();
  AvStartup();
}

void AvApiKit::TearDown() {
  AvShutdown();
  // The module keeps it across starts; a cinematic begun twice and ended
  // once leaves its own.
  AvSetShadowMode(0, shadowMode_);
  AvGadgetKit::TearDown();
}

AvCharView* AvApiKit::DoorChar(uint32_t id, uint32_t playerNumber) {
  CharAgent(id);
  if (playerNumber) AvCreateCharViewFrom(id, 0, playerNumber);
  else AvCreateCharView(id, 0);
  return dynamic_cast<AvCharView*>(AvGetCharView(id));
}

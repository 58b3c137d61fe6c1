#include "support/agentview/AvApiKit.h"

void AvApiKit::SetUp() {
  AvGadgetKit::SetUp();
  AvShutdown();
  AvStartup();
}

void AvApiKit::TearDown() {
  AvShutdown();
  AvGadgetKit::TearDown();
}

AvCharView* AvApiKit::DoorChar(uint32_t id, uint32_t playerNumber) {
  CharAgent(id);
  if (playerNumber) AvCreateCharViewFrom(id, 0, playerNumber);
  else AvCreateCharView(id, 0);
  return dynamic_cast<AvCharView*>(AvGetCharView(id));
}

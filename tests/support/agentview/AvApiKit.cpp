#include "support/agentview/AvApiKit.h"

#include "Client/Character/ChCliApi.h"
#include "Engine/Agent/AgentApi.h"

void AvApiKit::SetUp() {
  AvGadgetKit::SetUp();
  AvShutdown();
  AvStartup();
}

void AvApiKit::TearDown() {
  AvShutdown();
  AvGadgetKit::TearDown();
}

void AvApiKit::CharAgent(uint32_t id, float x, float y) {
  AgAgentDesc d = WsStandingAgent(id, 1, CH_CLI_ID_NPC + id, x, y);
  AgCreateAgent(d);
}

AvCharView* AvApiKit::DoorChar(uint32_t id, uint32_t playerNumber) {
  CharAgent(id);
  if (playerNumber) AvCreateCharViewFrom(id, 0, playerNumber);
  else AvCreateCharView(id, 0);
  return dynamic_cast<AvCharView*>(AvGetCharView(id));
}

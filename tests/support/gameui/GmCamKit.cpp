/*
 * Puts the camera and the agent world into known states for the camera suites. The own character
 * is an ordinary world agent whose kind record the character context points at, so clearing the
 * world has to drop that pointer too.
 */
#include "support/gameui/GmCamKit.h"

#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/worldstate/WsKitCore.h"

void GmCamKitRestart() {
  GmCamReset();
  GmCamModuleRestart();
}

void GmCamKitWorldAgent(uint32_t agent, uint32_t group) {
  AgSetMapBounds(-8192, -8192, 8192, 8192);
  AgAgentDesc d = WsStandingAgent(agent, 1, CH_CLI_ID_NPC + agent);
  d.stanceCode = group;
  AgCreateAgent(d);
}

ChCliBase* GmCamKitOwn(uint32_t agent, float fx, float fy) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return nullptr;
  AgSetMapBounds(-8192, -8192, 8192, 8192);
  AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_PLAYER + 1));
  uint32_t kind = 0;
  void* record = nullptr;
  AgGetAgentKindData(agent, &kind, &record);
  // A null record leaves the facing unset and makes the result null.
  c->ownObject = static_cast<ChCliBase*>(record);
  if (c->ownObject) {
    c->ownObject->stateFlags = 0;
    c->ownObject->facingTarget[0] = fx;
    c->ownObject->facingTarget[1] = fy;
  }
  return c->ownObject;
}

void GmCamKitClearWorld() {
  // The pointer goes before the agents, so the context never names a cleared agent's record.
  if (ChCliContext* c = ChCliGetContext()) c->ownObject = nullptr;
  AgWorldClear(1);
}

void GmCamKitSetMapId(uint32_t map) {
  if (!MsCliGetContext()) MsCliStartup();
  MsCliGetContext()->mapId = map;
}

#pragma once
// The player's own character in the real character client, for windows
// whose requests the client sends only for its own living character: agent
// `agent` standing for player `player`, with these state flags (the
// client's guard reads them). GmOwnCharacterForget removes it again (a
// kit's teardown does).
#include "Client/Character/ChCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "support/worldstate/WsStandingAgent.h"

inline void GmOwnCharacter(uint32_t agent, uint32_t player, uint32_t stateFlags) {
  ChCliContext* ctx = ChCliGetContext();
  if (!AgIsAgentPresent(agent)) AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_PLAYER + player, 0, 0));
  uint32_t kind = 0;
  void* record = nullptr;
  AgGetAgentKindData(agent, &kind, &record);
  auto* own = static_cast<ChCliBase*>(record);
  if (own) own->stateFlags = stateFlags;
  ctx->ownObject = own;
}
inline void GmOwnCharacterForget() {
  if (ChCliContext* ctx = ChCliGetContext()) ctx->ownObject = nullptr;
}

/*
 * Puts the player's own character into the real character client. Map bounds, player number,
 * stance and agent id are all set before the agent is created, and only then is ready read.
 */
#include "support/gameui/GmWalkWire.h"

#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/worldstate/WsStandingAgent.h"
#include "support/worldstate/WsWorldStub.h"

namespace {
constexpr uint32_t kGmWalkWireStance = 0x41424344;
}  // namespace

GmWalkWire::GmWalkWire() : world_(std::make_unique<WsWorldStub>()) {
  ChCliContext* ctx = ChCliGetContext();
  // Without a client context no agent is made and ready stays false.
  if (!ctx) return;
  AgSetMapBounds(-1000, -1000, 1000, 1000);
  MsCliGetContext()->playerNumber = 1;
  ctx->ownStance = kGmWalkWireStance;
  ctx->players.GrowToCount(2);
  ctx->players[1].agentId = kOwnAgent;
  AgCreateAgent(WsStandingAgent(kOwnAgent, 1, CH_CLI_ID_PLAYER + 1, 0, 0));
  AgClockAdvance(0);
  ready = ctx->ownObject != nullptr;
}

// This body runs before world_ is destroyed, so the agents are cleared while the stub still
// exists.
GmWalkWire::~GmWalkWire() { AgWorldClear(1); }

#pragma once
// The character client's fixture: the world-state kit (or a kit built on it,
// ChCliKitOn<WsChatKit> for the friends list) with the mission client started
// (the character client reads its instance type and map) and the character
// client of property slot 11 at hand.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentInternal.h"
#include "support/worldstate/WsKit.h"

#include <cstring>
#include <vector>

template <class Base>
class ChCliKitOn : public Base {
 public:
  void SetUp() override {
    MsCliStartup();
    Base::SetUp();
    ctx = ChCliGetContext();
    ASSERT_NE(ctx, nullptr);
  }

  // Server messages the client must drop: each one, sent alone, logs one
  // line naming its operation and broadcasts nothing.
  struct Refusal {
    const char* op;
    uint32_t id;
    std::vector<LoopbackFieldValue> fields;
  };
  void ExpectRefused(const std::vector<Refusal>& rows) {
    for (const Refusal& r : rows) {
      SCOPED_TRACE(r.op);
      this->events.Take();
      const size_t before = this->log.Count(r.op);
      this->Send(r.id, r.fields);
      EXPECT_EQ(this->log.Count(r.op) - before, 1u);
      EXPECT_TRUE(this->events.Events().empty());
    }
  }

  // The player's own character: agent `agent` of kind 1 for player `player`
  // at (x, y), the context's own object with these state flags.
  ChCliBase* MakeOwnObject(uint32_t agent, uint32_t player, uint32_t stateFlags = 0, float x = 0, float y = 0) {
    AgCreateAgent(WsStandingAgent(agent, 1, CH_CLI_ID_PLAYER + player, x, y));
    uint32_t kind = 0;
    void* record = nullptr;
    EXPECT_EQ(AgGetAgentKindData(agent, &kind, &record), 1);
    auto* own = static_cast<ChCliBase*>(record);
    if (!own) return nullptr;
    own->stateFlags = stateFlags;
    ctx->ownObject = own;
    return own;
  }

  ChCliContext* ctx = nullptr;
};
using ChCliKit = ChCliKitOn<WsKit>;

// The character objects' fixture: a map of -1000 to 1000 in the agent world,
// the mission client's player number 1 and the own stance kChCliKitStance;
// characters are made by the agent world as the agent messages make them.
constexpr uint32_t kChCliKitStance = 0x41424344;
constexpr uint32_t kChCliKitOwn = 30;

class ChCliObjKit : public ChCliKit {
 public:
  void SetUp() override {
    ChCliKit::SetUp();
    AgSetMapBounds(-1000, -1000, 1000, 1000);
    MsCliGetContext()->playerNumber = 1;
    ctx->ownStance = kChCliKitStance;
  }
  void TearDown() override {
    AgWorldClear(1);
    ChCliKit::TearDown();
  }
  static void Deliver() { AgClockAdvance(0); }
  // A character of `stance` standing at (x, y), its creation delivered.
  static void Create(uint32_t id, uint32_t charId, uint32_t stance = kChCliKitStance, float x = 0, float y = 0) {
    AgAgentDesc d = WsStandingAgent(id, 1, charId, x, y);
    d.stanceCode = stance;
    AgCreateAgent(d);
    Deliver();
  }
  // The player's own character: player 1 on agent kChCliKitOwn.
  ChCliBase* Own() {
    ctx->players.GrowToCount(2);
    ctx->players[1].agentId = kChCliKitOwn;
    Create(kChCliKitOwn, CH_CLI_ID_PLAYER + 1);
    EXPECT_EQ(ctx->ownObject, ChCliBaseOf(kChCliKitOwn));
    return ctx->ownObject;
  }
  static AgentRec* Client(uint32_t id) { return AgFind(AgWorldGet(), AG_WORLD_CLIENT, id); }
  static AgTimer* Server() { return &AgWorldGet()->worlds[AG_WORLD_SERVER].timer; }
  static void Notice(uint32_t kind, uint32_t id, uint32_t value) {
    AgentRec* a = AgFind(AgWorldGet(), AG_WORLD_SERVER, id);
    AgNotifyQueue(AgWorldGet(), kind, a, a, value);
    Deliver();
  }
  static void Stand(uint32_t id) { AgStopAgent(id, 0); }
};

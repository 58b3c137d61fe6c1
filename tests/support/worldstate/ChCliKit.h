#pragma once
// The character client's fixture: the world-state kit (or a kit built on it,
// ChCliKitOn<WsChatKit> for the friends list) with the mission client started
// (the character client reads its instance type and map) and the character
// client of property slot 11 at hand.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsKit.h"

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
    WsKit::CreateAgent(agent, 1, CH_CLI_ID_PLAYER + player, x, y);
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

#pragma once
// The character client's fixture: the world-state kit with the mission
// client started (the character client reads its instance type and map) and
// the character client of property slot 11 at hand.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsKit.h"

#include <vector>

class ChCliKit : public WsKit {
 public:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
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
      events.Take();
      const size_t before = log.Count(r.op);
      Send(r.id, r.fields);
      EXPECT_EQ(log.Count(r.op) - before, 1u);
      EXPECT_TRUE(events.Events().empty());
    }
  }

  ChCliContext* ctx = nullptr;
};

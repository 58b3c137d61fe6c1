#pragma once
// The character client's fixture: the world-state kit with the mission
// client started (the character client reads its instance type and map) and
// the character client of property slot 11 at hand.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsKit.h"

class ChCliKit : public WsKit {
 public:
  void SetUp() override {
    MsCliStartup();
    WsKit::SetUp();
    ctx = ChCliGetContext();
    ASSERT_NE(ctx, nullptr);
  }

  ChCliContext* ctx = nullptr;
};

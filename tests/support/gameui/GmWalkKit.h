#pragma once
// Movement input's fixture: the game-UI kit with the recording neighbours
// installed, the record as at program start and the recorder's player set.
// Step(ms) is one game-view tick: the context clock moves by `ms` and the
// event timers that fall due run (the double-tap timers), then GmWalkTick
// gets the seconds.
#include "Base/rtl/TimeApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWalkRecorder.h"

class GmWalkKit : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    EvtGetContext()->contextMs = TimeGetMs();  // the event timers run on the test's clock
    GmWalkTestForget();
    GmWalkSetPlayer(GmWalkRecorder::kPlayer);
  }
  void TearDown() override {
    GmWalkTestForget();
    GmUiKit::TearDown();
  }
  static uint32_t Press(uint32_t action) {
    uint32_t handled = 7;
    GmWalkAction(action, &handled);
    return handled;
  }
  static uint32_t Release(uint32_t action) {
    uint32_t handled = 7;
    GmWalkActionRelease(action, &handled);
    return handled;
  }
  void Step(uint32_t ms = 16) {
    Advance(ms);
    GmWalkTick(float(ms) / 1000.0f);
  }
  // The context clock and its event timers move by `ms` (wrapping past
  // 0xFFFFFFFF as the clock does).
  void Advance(uint32_t ms) {
    AdvanceMs(ms);
    EvtContext* c = EvtGetContext();
    c->contextMs = TimeGetMs();
    EvtTimerRunDue(&c->timers, c->contextMs);
  }
  static const GmWalkState& State() { return GmWalkTestState(); }

  GmWalkRecorder rec;
};

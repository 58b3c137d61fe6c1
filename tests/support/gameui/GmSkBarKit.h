#pragma once
// The HUD bars' suites' fixture: the skill icon kit with the bars'
// neighbours stubbed (GmHudStub h), a skill bar made under the game-view
// stand-in, and every message its slots send their icons recorded as text
// ("87 12", "73 (40, 75)", "84 none").
//
//   FrId bar = MakeBar(0xC000, h.player);   // 8 x 1, cells of 50 at the view's origin
//   Icons();                                // forget what creation sent
//   Event(...);
//   EXPECT_EQ(Icons(3), (GmHudLines{"87 12", ...}));
#include "Game/Windows/Hud/GmHudApi.h"
#include "Game/Windows/Hud/GmHudInternal.h"
#include "support/gameui/GmHudStub.h"
#include "support/gameui/GmSkIconKit.h"

#include <string>
#include <vector>

class GmSkBarKit : public GmSkIconKit {
 protected:
  void TearDown() override;
  // A bar of `style` for `agent`, `size` at (0, 0) of the view, laid out and
  // drawn once; the slots' icons are recorded from then on.
  FrId MakeBar(uint32_t style, uint32_t agent, Vec2 size = Vec2{400, 50});
  FrId Slot(uint32_t slot) const { return FrGetChild(bar_, int32_t(slot)); }
  FrId SlotIcon(uint32_t slot) const { return FrGetChild(Slot(slot), 2); }
  // The messages slot `slot`'s icon got since the last call, taken out of
  // the record (slot 8: every slot's, each line starting "<slot>: ").
  GmHudLines Icons(uint32_t slot = 8);
  // The centre of slot i of an 8 x 1 bar of cells of 50, in root coordinates.
  static Vec2 SlotPoint(uint32_t slot) { return Vec2{50.0f * float(slot) + 25, 25}; }

  GmHudStub h;
  FrId bar_ = 0;
};

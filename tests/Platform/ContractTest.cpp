// The platform layer names mouse buttons and held-button bits as every later
// layer does: "right" is button 2 and bit 4, "middle" button 1 and bit 2.
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Os/OsMouseApi.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformContract, HeldButtonBitsNameTheSameButtons) {
  const struct {
    const char* what;
    uint32_t held;
    bool left, middle, right;
  } cases[] = {
      {"right drag", FrMaskRight, false, false, true},
      {"middle drag", FrMaskMiddle, false, true, false},
      {"left and right", FrMaskLeft | FrMaskRight, true, false, true},
      {"none", 0, false, false, false},
  };
  for (const auto& c : cases) {
    EvtInputTestReset();
    uint32_t mouse[6] = {0, 0, 0, 0, c.held, 0};
    EvtTrackInput(EVT_MOUSE_DOWN, sizeof(mouse), mouse);
    EXPECT_EQ(EvtMouseIsDown(FrButtonLeft), c.left) << c.what;
    EXPECT_EQ(EvtMouseIsDown(FrButtonMiddle), c.middle) << c.what;
    EXPECT_EQ(EvtMouseIsDown(FrButtonRight), c.right) << c.what;
  }
  EvtInputTestReset();
}

}  // namespace

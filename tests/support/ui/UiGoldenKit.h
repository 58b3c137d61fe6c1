#pragma once
// The UI kit drawing pixels through the whole chain (renderer, Direct3D 9
// layer, GL executor), for golden pictures of screens and controls: the
// screen's bottom-left corner compared with a golden file.
#include "Host/Win/HostWinApi.h"
#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"

class UiGoldenKit : public UiKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    UiKit::TearDown();
    // The chain's game window posts a quit as it closes; left in the queue it
    // would end the next test's event context at its first step.
    HostMsg message;
    while (HostPeekMessage(&message, true)) {
    }
  }
  bool Drawing() const { return chain && chain->Ready(); }
  // The bottom-left w x h of the screen (rows top first) against its golden:
  // each channel within 2, at most 0.5% of the pixels beyond that.
  void ExpectCorner(const char* golden, uint32_t w, uint32_t h) {
    const PngImage screen = GrChain::Screen(device);
    ASSERT_GE(screen.height, h);
    ASSERT_GE(screen.width, w);
    PngImage corner;
    corner.width = w, corner.height = h;
    for (uint32_t y = screen.height - h; y < screen.height; ++y) {
      const uint8_t* row = &screen.rgb[size_t(y) * screen.width * 3];
      corner.rgb.insert(corner.rgb.end(), row, row + w * 3);
    }
    EXPECT_LE(PngCompareGolden(golden, corner, 2), w * h / 200u);
  }
};

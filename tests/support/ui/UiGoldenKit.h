#pragma once
// The UI kit on the whole drawing chain (renderer, Direct3D 9 layer, GL
// executor), for golden pictures of screens and controls:
//   ExpectCorner  the bottom-left w x h of the screen against a golden PNG
//                 (XQ_UPDATE_GOLDEN=1 rewrites it), at most one pixel in 200
//                 off by more than 2 per channel.
// A test skips itself when no GL context is at hand:
//   if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"

// The same for a fixture on another kit that draws on the chain: the corner
// check on its device, and the game window's quit taken out of the queue at
// its teardown.
// `tolerance` per channel (2 for the kit's own check).
void UiGoldenKitExpectCorner(HGrDevice device, const char* golden, uint32_t w, uint32_t h, uint32_t tolerance = 2);
void UiGoldenKitDrainQuit();

// Its code is in fixture/UiGoldenKit.cpp (XqUiFixture).
class UiGoldenKit : public UiKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override;
  bool Drawing() const { return chain && chain->Ready(); }
  void ExpectCorner(const char* golden, uint32_t w, uint32_t h);
};

// The window skins drawn through the whole chain (renderer, Direct3D 9 layer,
// GL executor) into pixels: a captioned, tinted dialog with a close box, and a
// tip and a hint balloon beside it, in the content set's colour-coded art.
#include "Host/Win/HostWinApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"

namespace {

class UiCtlSkinGoldenTest : public UiKit {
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
  FrId Skinned(FrProc skin, uint32_t flags, Vec2 pos, Vec2 size) {
    const FrId f = Create(0, 0);
    FrSetRect(f, pos, size);
    FrAddHandlerEx(f, skin, flags, 0);
    return f;
  }
};

TEST_F(UiCtlSkinGoldenTest, DialogTipAndHint) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const FrId dialog = Skinned(UiCtlDlgProc, 0x41, {24, 40}, {256, 160});
  FrSendMsg(dialog, UI_CTL_MSG_SET_TINT, 0x80306090u, 0);
  Skinned(UiCtlTipProc, 1, {300, 140}, {120, 60});
  Skinned(UiCtlHintProc, 1, {300, 40}, {120, 70});
  Frame();
  Frame();
  // The bottom-left 448 x 240 of the screen (rows top first).
  const PngImage screen = GrChain::Screen(device);
  const uint32_t w = 448, h = 240;
  ASSERT_GE(screen.height, h);
  ASSERT_GE(screen.width, w);
  PngImage corner;
  corner.width = w, corner.height = h;
  for (uint32_t y = screen.height - h; y < screen.height; ++y) {
    const uint8_t* row = &screen.rgb[size_t(y) * screen.width * 3];
    corner.rgb.insert(corner.rgb.end(), row, row + w * 3);
  }
  EXPECT_LE(PngCompareGolden("tests/Ui/data/UiCtlSkins.png", corner, 2), w * h / 200u);
}

}  // namespace

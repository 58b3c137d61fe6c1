// The options window on its graphics page, drawn through the whole chain
// (renderer, Direct3D 9 layer, GL executor) in the content set's art.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Map/MapApi.h"
#include "Host/Win/HostWinApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiApi.h"
#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"

#include <memory>

namespace {

class UiOptionsGoldenTest : public UiKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    scope.reset();
    UiKit::TearDown();
    // The chain's game window posts a quit as it closes; left in the queue it
    // would end the next test's event context at its first step.
    HostMsg message;
    while (HostPeekMessage(&message, true)) {
    }
  }
  std::unique_ptr<UiOptionsScope> scope;
};

TEST_F(UiOptionsGoldenTest, TheGraphicsPage) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  UseUiStrings(0);
  scope = std::make_unique<UiOptionsScope>();
  // The quality slider shows level 1.
  MapSetSetting(2, 2);
  MapSetSetting(1, 1);
  const FrId window = FrCreate(host, 0, 0, UiOptionsWindowProc, 0, u"Options");
  FrAddHandler(window, UiCtlDlgProc, 89);
  FrSetRect(window, {0, 0}, {512, 384});
  Frame();
  Click(FrGetChild(FrGetChild(window, UI_OPTIONS_CHILD_PAGES), ~UI_OPTIONS_PAGE_GRAPHICS));
  for (int i = 0; i < 4; ++i) Frame();

  const PngImage screen = GrChain::Screen(device);
  constexpr uint32_t kUiOptGoldenW = 512, kUiOptGoldenH = 384;
  ASSERT_GE(screen.height, kUiOptGoldenH);
  ASSERT_GE(screen.width, kUiOptGoldenW);
  PngImage corner;
  corner.width = kUiOptGoldenW, corner.height = kUiOptGoldenH;
  for (uint32_t y = screen.height - kUiOptGoldenH; y < screen.height; ++y) {
    const uint8_t* row = &screen.rgb[size_t(y) * screen.width * 3];
    corner.rgb.insert(corner.rgb.end(), row, row + kUiOptGoldenW * 3);
  }
  EXPECT_LE(PngCompareGolden("tests/Ui/data/UiOptionsGraphics.png", corner, 2), kUiOptGoldenW * kUiOptGoldenH / 200u);
  FrDestroy(window);
}

}  // namespace

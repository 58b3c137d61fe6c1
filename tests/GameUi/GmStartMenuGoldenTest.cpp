// The start menu drawn through the whole chain into pixels, in the content
// set's art and texts ("[id]"), on a screen of 512 x 512 pixels: the bar at the bottom
// left with its list open above it, and the bar at the bottom right, its art
// mirrored and its list right-aligned with the margins swapped. The entries
// are a town's (instance type 0, no mission flags), as on the demo map.
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmStartMenuStub.h"

#include <gtest/gtest.h>

namespace {

class GmStartMenuGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  // The bar 8 units from the bottom and from the left or right edge, its
  // list open, drawn. The screen of 512 pixels is 792 units square.
  void Show(bool right) {
    ScreenSize(512, 512);
    const Vec2 screen = FrGetScreenSize();
    const Vec2 at{right ? screen.x - 8 - GM_SM_BAR_WIDTH : 8, 8};
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    archive_.Add(kContentHudStartBarFile, 0, ContentHudStartBarArt());
    archive_.Add(kContentHudStartListFile, 0, ContentHudStartListArt());
    UseSetStrings();
    peers.keys[228] = 35;  // entry 6 shows a key name
    // The pointer away from the bar: nothing lit.
    input().Move(Vec2{256, 256});
    Frame();
    const FrId bar = view().Open(int32_t(GM_CHILD_START_MENU_BAR), GmStartMenuBarProcOwn, 0, 32);
    FrSetRect(bar, at, Vec2{GM_SM_BAR_WIDTH, GM_SM_BAR_HEIGHT});
    for (int i = 0; i < 3; ++i) Frame(100);
    FrSendMsg(bar, GM_SM_BAR_MSG_TOGGLE, 0, 0);
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
  }

  GmStartMenuStub peers;
};

TEST_F(GmStartMenuGoldenTest, BarInTheLeftHalfWithItsList) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Show(false);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmStartMenuLeft.png", 512, 512, 2);
}

TEST_F(GmStartMenuGoldenTest, BarInTheRightHalfMirrored) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Show(true);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmStartMenuRight.png", 512, 512, 2);
}

}  // namespace

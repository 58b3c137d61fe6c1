// The money display and the money edit drawn through the whole chain into
// pixels, in the content set's art and texts: each in its two looks, the
// display affordable and short (red, with platinum), the edit enabled with
// an amount and disabled at its maximum.
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmGoldKit.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class GmGoldGoldenTest : public GmGoldKit {
 protected:
  void SetUp() override {
    art_.emplace();
    GmGoldKit::SetUp();
    art_->Load();
    input().Move(Vec2{1000, 700});
  }
  void TearDown() override {
    GmGoldKit::TearDown();
    art_.reset();
  }
  bool OnScreen() const override { return true; }
  bool Drawing() const { return chain && chain->Ready(); }

  // The display at the bottom left, the edit above it.
  void Show(uint32_t amount, uint32_t editValue, bool editEnabled) {
    const FrId display = view().Open(41, GmGoldProc, 0, GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_LEFT);
    FrSetRect(display, Vec2{4, 4}, Vec2{240, 24});
    FrSendMsg(display, GM_GOLD_MSG_SET, amount, 0);
    const FrId edit = view().Open(42, GmGoldEditProc, 0, GM_GOLD_EDIT_STYLE_CARRIED);
    FrSetRect(edit, Vec2{4, 34}, FrGetPreferredSize(edit, Vec2{0, 0}));
    FrSendMsg(edit, GM_GOLD_EDIT_MSG_SET, editValue, 0);
    FrEnable(edit, editEnabled);
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
  }

  std::optional<GmUiArt> art_;
};

TEST_F(GmGoldGoldenTest, AffordableAndEnabled) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Gold(4321, 0);
  Show(875, 2345, true);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmGoldAffordable.png", 256, 64, 2);
}

TEST_F(GmGoldGoldenTest, ShortAndDisabled) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Gold(4321, 0);
  Show(1000005, 9999, false);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmGoldShort.png", 256, 64, 2);
}

}  // namespace

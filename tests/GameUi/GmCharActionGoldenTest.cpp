// The character action button's pop-up drawn through the whole chain into
// pixels, in the content set's art and texts: the four actions of an online
// friend (whisper, remove, ignore, rename) under the button, the pointer over
// the second.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmUiGoldenKit.h"

#include <gtest/gtest.h>

namespace {

class GmCharActionGoldenHost : public UiCtlInstance {};

using GmCharActionGoldenTest = GmUiGoldenKit<>;

TEST_F(GmCharActionGoldenTest, ThePopUpWithFourActions) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const FrId host = view().Open(90, UiCtlInstanceProc<GmCharActionGoldenHost>);
  FrSetRect(host, {0, 0}, {128, 128});
  const GmCharActionRec rec{0x2D, u"Annika"};
  const FrId button = FrCreate(host, 0, 0, GmCharActionProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrSetRect(button, {4, 100}, {24, 24});
  Frame(0);
  input().Click(FrButtonLeft, FrMapPoint(host, {16, 112}, 0));
  Frame(0);
  const FrId menu = FrGetChild(button, GM_CHAR_ACTION_MENU);
  ASSERT_TRUE(menu);
  const FrId second = CtlFrameListGetItem(menu, 2);
  Vec2 pos{}, size{};
  FrGetGeometry(second, &pos, &size, nullptr, nullptr);
  input().Move(FrMapPoint(menu, {pos.x + size.x / 2, pos.y + size.y / 2}, 0));
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmCharActionPopUp.png", 128, 128, 2);
}

}  // namespace

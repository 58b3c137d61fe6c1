// Two start menu icons drawn through the whole chain into pixels, in the
// content set's art: the deck entry's icon plain and the skills entry's lit
// under the pointer.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmStartMenuIconApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmUiGoldenKit.h"

#include <gtest/gtest.h>

namespace {

class GmStartMenuIconGoldenHost : public UiCtlInstance {};

using GmStartMenuIconGoldenTest = GmUiGoldenKit<>;

TEST_F(GmStartMenuIconGoldenTest, TwoIconsOneLit) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const FrId host = view().Open(90, UiCtlInstanceProc<GmStartMenuIconGoldenHost>);
  FrSetRect(host, {0, 0}, {128, 128});
  const FrId plain = FrCreate(host, GM_SM_ICON_STYLE_NO_TIP, 0, GmStartMenuIconProc, 2, nullptr);
  const FrId lit = FrCreate(host, GM_SM_ICON_STYLE_NO_TIP, 1, GmStartMenuIconProc, 6, nullptr);
  FrSetRect(plain, {24, 52}, {24, 24});
  FrSetRect(lit, {72, 52}, {24, 24});
  Frame(0);
  input().Move(FrMapPoint(lit, {12, 12}, 0));
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmStartMenuIcons.png", 128, 128, 2);
}

}  // namespace

// The sign-in sequence's account dialogs drawn into pixels in the content
// set's colour-coded art: the game-account choice with its second row
// selected; the login dialog beside the news view.
#include "Engine/Controls/CtlApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/ActMotdApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiGoldenKit.h"
#include "support/ui/UiKitLoginHooks.h"
#include "support/ui/UiKitPortal.h"

#include <memory>

namespace {

class ActAccountGoldenTest : public UiGoldenKit {
 protected:
  void SetUp() override {
    UiGoldenKit::SetUp();
    UseUiStrings(0);
  }
  FrId Dialog(FrProc proc, uintptr_t datum, Vec2 size) {
    const FrId dlg = FrCreate(host, 0, 12, proc, datum, u"Account");
    FrSetRect(dlg, {16, 16}, size);
    Frame();
    return dlg;
  }
};

TEST_F(ActAccountGoldenTest, ChoiceWithTheSecondRowSelected) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const UiKitPortalScope portal({u"delta", u"Alpha", u"beta"});
  ASSERT_TRUE(portal.loaded);
  const FrId dlg = Dialog(ActDlgChooseAcctProc, 0, {400, 300});
  const FrId list = CtlViewGetContent(FrGetChild(dlg, 1));
  MouseClick(CtlFrameListGetItem(list, 1));
  for (int i = 0; i < 3; ++i) Frame();
  ExpectCorner("tests/Ui/data/ActChooseAccount.png", 432, 332);
}

int32_t AccountGoldenRegion(int32_t* region) {
  *region = 0;
  return 0;
}

// The login frame laid out small enough that the dialog's right edge meets
// the news view's left one inside the corner the picture takes.
TEST_F(ActAccountGoldenTest, LoginDialogBesideTheNews) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UseUiForms();
  const PrDefaultsScope prefs;
  const UiKitLoginHooksScope hooks;
  ActMotdSetRegionSource(AccountGoldenRegion);
  const FrId frame = FrCreate(host, 0, 0, ActFrLoginProc, 0, u"Login");
  FrSetRect(frame, {-460, -48}, {694, 484});
  for (int i = 0; i < 30; ++i) Frame();  // the news view's fade in
  const FrId news = FrGetChild(frame, 4);
  EXPECT_EQ(UiKitOpacityTarget(news), 1.0f);
  EXPECT_FALSE(UiKitChildren(CtlViewGetContent(FrGetChild(news, 1))).empty()) << "the news rows";
  ExpectCorner("tests/Ui/data/ActLoginNews.png", 128, 128);
  ActMotdSetRegionSource(nullptr);
}

}  // namespace

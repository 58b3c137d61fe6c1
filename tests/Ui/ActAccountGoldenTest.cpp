// The sign-in sequence's account dialogs drawn into pixels in the content
// set's colour-coded art: the game-account choice with its second row
// selected.
#include "Engine/Controls/CtlApi.h"
#include "Ui/ActDlgChooseAcctApi.h"
#include "support/ui/UiGoldenKit.h"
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

}  // namespace

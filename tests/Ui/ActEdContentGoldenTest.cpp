// The account wizard's content page drawn into pixels in the content set's
// colour-coded art: an account with some chapters owned, a counted and a
// plain upgrade, and its restriction text.
#include "Ui/ActEditApi.h"
#include "support/ui/ActEditKit.h"
#include "support/ui/UiGoldenKit.h"

namespace {

class ActEdContentGoldenTest : public ActEditKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    ActEditKit::TearDown();
    UiGoldenKitDrainQuit();
  }
};

TEST_F(ActEdContentGoldenTest, PageOfAnAccountWithUpgrades) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  SignIn(2, 1, 0x5, 0x2, {3, 4, 5, 1});
  Open(ACT_EDIT_STYLE_CONTENT);
  // The bottom bar below the screen's edge: its buttons' look depends on
  // state earlier tests leave in the framework, the page's does not.
  FrSetRect(wizard, {0, -70}, {400, 370});
  for (int i = 0; i < 20; ++i) Frame();  // laid out at its size, the fade-in over
  UiGoldenKitExpectCorner(device, "tests/Ui/data/ActEdContent.png", 400, 300);
}

}  // namespace

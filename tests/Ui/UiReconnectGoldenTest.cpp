// The reconnect offer drawn into pixels: its bottom-left corner with the
// icon, the countdown under it, the message's start and the held-back yes.
#include "Engine/Text/TextApi.h"
#include "Ui/UiReconnectApi.h"
#include "support/ui/UiGoldenKit.h"

namespace {

class UiReconnectGoldenTest : public UiGoldenKit {
 protected:
  void SetUp() override {
    UiGoldenKit::SetUp();
    UseUiStrings(0);
    UseUiForms();
  }
};

TEST_F(UiReconnectGoldenTest, TheOfferWithItsCountdown) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  UiReconnectCreateRec rec{1, TextFromId(47343)};
  // Without the popup style the Game frame gives it, so that it stays in the
  // corner the picture takes.
  const FrId dialog = FrCreate(host, 0, 9, UiReconnectProc, reinterpret_cast<uintptr_t>(&rec), u"Reconnect");
  FrSetRect(dialog, {0, 0}, FrGetPreferredSize(dialog, {0, 0}));
  for (int i = 0; i < 3; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiReconnectOffer.png", 128, 128);
}

}  // namespace

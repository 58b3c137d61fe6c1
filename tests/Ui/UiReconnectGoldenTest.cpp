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

class UiReconnectGoldenOffer : public UiReconnectGoldenTest {
 protected:
  // Without the popup style the Game frame gives it, so that it stays in the
  // corner the picture takes.
  FrId Offer() {
    rec = {1, TextFromId(47343)};
    const FrId dialog = FrCreate(host, 0, 9, UiReconnectProc, reinterpret_cast<uintptr_t>(&rec), u"Reconnect");
    FrSetRect(dialog, {0, 0}, FrGetPreferredSize(dialog, {0, 0}));
    for (int i = 0; i < 3; ++i) Frame();
    return dialog;
  }
  UiReconnectCreateRec rec{};
};

TEST_F(UiReconnectGoldenOffer, TheOfferWithItsCountdown) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Offer();
  ExpectCorner("tests/Ui/data/UiReconnectOffer.png", 128, 128);
}

// The same picture after the offer was drawn and closed twice: the slots
// its materials took are handed on, in another order, to the ones made
// next, and the order its see-through parts are drawn in must not follow.
TEST_F(UiReconnectGoldenOffer, TheOfferAfterItWasOpenedAndClosed) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  for (int round = 0; round < 2; ++round) {
    FrDestroy(Offer());
    Frame();
  }
  Offer();
  ExpectCorner("tests/Ui/data/UiReconnectOffer.png", 128, 128);
}

}  // namespace

// The trade cart and the item tooltip drawn through the whole chain into
// pixels, in the content set's art and texts ("[id]"): a locked cart with
// two items (the overlay over its slots), and the tip of an item.
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

namespace {

class GmTradeCartGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  bool Drawing() const { return chain && chain->Ready(); }
  void SetUp() override {
    InvKit::SetUp();
    UseSetStrings();
    input().Move(Vec2{1000, 700});
    UseSetArt();
    Item(120, {.type = 2});
    InvKit::Place(120, kInvKitBackpack, 0);
    Item(121, {.type = 11, .quantity = 12});
    InvKit::Place(121, kInvKitBackpack, 1);
  }
  void Show(FrId frame) {
    Frame(0);
    FrSetRect(frame, Vec2{4, 4}, FrGetPreferredSize(frame, Vec2{0, 0}));
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
  }
};

TEST_F(GmTradeCartGoldenTest, ALockedCartWithTwoItems) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId cart = view().Open(0x3160, GmTradeCartProc, 0, 0x1300);
  FrSendMsg(cart, GM_TRADE_CART_ADD, 120, 1);
  FrSendMsg(cart, GM_TRADE_CART_ADD, 121, 12);
  Show(cart);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTradeCart.png", 512, 256, 2);
}

TEST_F(GmTradeCartGoldenTest, TheItemTip) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const GmTipItemRec rec{120, 255};
  Show(view().Open(0x3161, GmTipItemProcOwn, reinterpret_cast<uintptr_t>(&rec)));
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTipItem.png", 512, 256, 2);
}

}  // namespace

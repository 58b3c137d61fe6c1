// The store window's shop view on the store kit: shop selection, the two
// detail views taking turns, and their places along the glides.
#include "Engine/Controls/CtlApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class StoreShopViewTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    Account(0x7, 0, {});
  }
  FrId Open(uint32_t startShop) {
    shop = startShop;
    view = FrCreate(host, 0, 18, StoreCtlStoreProc, 0, u"Store");
    FrSetRect(view, {0, 0}, {976, 568});
    Frame();
    return view;
  }
  StoreShopViewState State() const { return StoreShopViewStateOf(view); }
  FrId view = 0;
};

TEST_F(StoreShopViewTest, SelectingShopsAndProducts) {
  Open(0);
  StoreShopViewState s = State();
  ASSERT_EQ(s.shop, 0u);
  ASSERT_NE(s.product, 0xFFFFFFFFu) << "the shop's first offered product is shown";
  EXPECT_EQ(s.current, 1u);
  EXPECT_EQ(s.panel.target, 1.0f);
  const uint32_t first = s.product;
  Heard();

  // The current shop again changes nothing.
  FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, 0, 0);
  EXPECT_EQ(State().product, first);
  EXPECT_EQ(State().current, 1u);

  // A product shown swaps the views and is announced.
  const uint32_t other = first == 17 ? 14 : 17;
  FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, other, 0);
  s = State();
  EXPECT_EQ(s.product, other);
  EXPECT_EQ(s.current, 2u);
  EXPECT_EQ(s.view2.target, 1.0f);
  EXPECT_EQ(s.view1.target, 0.0f);
  const std::vector<StoreKitHeard> heard = Heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().msg, STORE_MSG_PRODUCT_SHOWN);

  // No shop: the tiles slide out, the product's view stays.
  FrSendMsg(view, STORE_SHOP_VIEW_MSG_RESET, 0, 0);
  s = State();
  EXPECT_EQ(s.shop, 2u);
  EXPECT_EQ(s.panel.target, 0.0f);
  EXPECT_EQ(s.product, other);
  EXPECT_EQ(s.current, 2u);
  EXPECT_EQ(Heard().back().msg, STORE_MSG_SHOP_RESET);
}

TEST_F(StoreShopViewTest, PlacesFollowTheGlides) {
  Open(1);
  // A frame lays out the places the draw before gave: compare with the glides then.
  for (int i = 0; i < 5; ++i) {
    const StoreShopViewState s = State();
    Frame(16);
    Vec2 pos{}, size{};
    FrGetGeometry(FrGetChild(view, 0), &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(pos.x, s.panel.value * 330 - 340, 0.01f);
    EXPECT_FLOAT_EQ(pos.y, 66);
    EXPECT_FLOAT_EQ(size.x, 290);
    EXPECT_FLOAT_EQ(size.y, 568 - 66);
    FrGetGeometry(FrGetChild(view, 1), &pos, &size, nullptr, nullptr);
    EXPECT_NEAR(pos.x, (1 - s.view1.value) * 976 + 290 + 25, 0.01f);
    EXPECT_NEAR(pos.y, 568 - size.y - 25, 0.01f);
  }
}

}  // namespace

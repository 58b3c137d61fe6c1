// The store window's shop view on the store kit: shop selection, the two
// detail views taking turns, and their places along the glides; the shops'
// lists against the catalogue, and the first offered product's details
// placed whole inside its view.
#include "Client/Const/ConstApi.h"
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

// A tile broadcasts its item's shop byte: an item listed by a shop (its shop
// page or its start-page panel, under every product mask) that stands in the
// other shop lights the other tab and lists the other shop's tiles.
TEST_F(StoreShopViewTest, EveryListedProductStandsInTheShopThatListsIt) {
  for (uint32_t shop : {0u, 1u}) {
    std::vector<uint32_t> listed;
    const uint32_t* items = nullptr;
    const uint32_t n = StoreShopViewItems(shop, &items);
    ASSERT_GT(n, 0u);
    listed.assign(items, items + n);
    for (uint32_t mask : {0x0u, 0x800u, 0x1000u, 0x2000u, 0x4000u, 0x10000u}) {
      uint32_t panel[27];
      const uint32_t k = StoreStartPanelItems(shop, mask, panel);
      listed.insert(listed.end(), panel, panel + k);
    }
    for (uint32_t item : listed) {
      if (item == STORE_NO_ITEM) continue;
      EXPECT_EQ(ConstGetStoreItem(item)->categoryQuantity & 0xFF, shop) << "item " << item;
    }
  }
}

// Whichever shop opens, the product it shows first has its add button, its
// price or reason and its description laid out inside the pane, and the pane
// stands whole inside its view (the kit has no texts: an empty description
// or price may be of no size).
TEST_F(StoreShopViewTest, TheFirstOfferedProductsDetailsStandWhole) {
  for (uint32_t start : {0u, 1u}) {
    SCOPED_TRACE(start);
    Open(start);
    for (int i = 0; i < 120; ++i) Frame(16);
    const StoreShopViewState s = State();
    ASSERT_NE(s.product, 0xFFFFFFFFu);
    SCOPED_TRACE(s.product);
    const FrId shown = FrGetChild(view, int32_t(s.current));
    const FrId pane = CtlViewGetContent(shown);
    ASSERT_TRUE(pane);
    Vec2 viewSize{}, paneSize{};
    FrGetGeometry(shown, nullptr, &viewSize, nullptr, nullptr);
    FrGetGeometry(pane, nullptr, &paneSize, nullptr, nullptr);
    const Vec2 paneAt = FrMapPoint(pane, {0, 0}, shown);
    EXPECT_GE(paneAt.y, -0.5f);
    EXPECT_LE(paneAt.y + paneSize.y, viewSize.y + 0.5f) << "the pane's top is cut by its view";
    const FrId description = FrGetChild(pane, 7), add = FrGetChild(pane, 0);
    const FrId price = FrGetChild(pane, 4), reason = FrGetChild(pane, 3);
    ASSERT_TRUE(FrIsVisible(add));
    Vec2 addSize{};
    FrGetGeometry(add, nullptr, &addSize, nullptr, nullptr);
    EXPECT_GT(addSize.x * addSize.y, 0);
    EXPECT_TRUE(FrIsVisible(price) || FrIsVisible(reason));
    for (FrId c : {description, add, price, reason}) {
      if (!FrIsVisible(c)) continue;
      Vec2 at{}, size{};
      FrGetGeometry(c, &at, &size, nullptr, nullptr);
      SCOPED_TRACE(FrGetChildId(c));
      EXPECT_GE(at.x, -0.5f);
      EXPECT_GE(at.y, -0.5f);
      EXPECT_LE(at.x + size.x, paneSize.x + 0.5f);
      EXPECT_LE(at.y + size.y, paneSize.y + 0.5f);
    }
    FrDestroy(view);
    Frame();
  }
}

// A picture product (layout kind 3) shown in a view that held a plain one
// before: the view measures the pane again, so that the pane stands whole in
// it and the picture, buttons and price stand inside the pane below the text
// (a pane left at the plain product's height put them over its top edge).
TEST_F(StoreShopViewTest, APictureProductInAReusedViewIsLaidOutWhole) {
  const uint32_t* items = nullptr;
  const uint32_t n = StoreShopViewItems(1, &items);
  uint32_t plain = STORE_NO_ITEM;
  for (uint32_t i = 0; i < n; ++i)
    if (ConstGetStoreItem(items[i])->layoutKind == 0) plain = items[i];
  uint32_t checked = 0;
  for (uint32_t item = 0; item < STORE_ITEMS; ++item) {
    if (ConstGetStoreItem(item)->layoutKind != 3) continue;
    SCOPED_TRACE(item);
    Open(1);
    const uint32_t first = State().product;
    ASSERT_EQ(ConstGetStoreItem(first)->layoutKind, 0u);
    ASSERT_NE(plain, first);
    // The plain products fill both views; the picture one takes the first again.
    FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, plain, 0);
    for (int i = 0; i < 30; ++i) Frame(16);
    FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, item, 0);
    for (int i = 0; i < 30; ++i) Frame(16);
    const StoreShopViewState s = State();
    ASSERT_EQ(s.current, 1u);
    const FrId shown = FrGetChild(view, 1);
    const FrId pane = CtlViewGetContent(shown);
    ASSERT_TRUE(pane);
    ASSERT_EQ(StoreProductDetailsStateOf(pane).item, item);
    Vec2 viewSize{}, paneSize{};
    FrGetGeometry(shown, nullptr, &viewSize, nullptr, nullptr);
    FrGetGeometry(pane, nullptr, &paneSize, nullptr, nullptr);
    const Vec2 paneAt = FrMapPoint(pane, {0, 0}, shown);
    EXPECT_GE(paneAt.y, -0.5f);
    EXPECT_LE(paneAt.y + paneSize.y, viewSize.y + 0.5f) << "the pane's top is cut by its view";
    Vec2 textAt{};
    FrGetGeometry(FrGetChild(pane, 7), &textAt, nullptr, nullptr, nullptr);
    const FrId picture = FrGetChild(pane, 2);
    ASSERT_TRUE(FrIsVisible(picture));
    for (int32_t id : {0, 1, 2, 4, 8}) {
      const FrId c = FrGetChild(pane, id);
      if (!FrIsVisible(c)) continue;
      SCOPED_TRACE(id);
      Vec2 at{}, size{};
      FrGetGeometry(c, &at, &size, nullptr, nullptr);
      EXPECT_GE(at.x, -0.5f);
      EXPECT_GE(at.y, -0.5f);
      EXPECT_LE(at.x + size.x, paneSize.x + 0.5f);
      EXPECT_LE(at.y + size.y, paneSize.y + 0.5f);
      if (c == picture) EXPECT_LE(at.y + size.y, textAt.y + 0.5f) << "the picture stands below the text";
    }
    ++checked;
    FrDestroy(view);
    Frame();
  }
  EXPECT_GT(checked, 0u);
}

}  // namespace

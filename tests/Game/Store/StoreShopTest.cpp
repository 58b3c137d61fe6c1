// The shop page on the store kit (offer switch on): the shown shop's offered
// items as tiles in display-rank order after the slide, the title following
// the shop, a cart change rebuilding where the list was scrolled.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Store/StoreApi.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Compares the tiles the shop page really shows with a list worked out here from the constant shop
// data and the cart. A test creates the page, broadcasts a shop, and lets the slide settle before
// reading the tiles, since they are exchanged during the slide. Cart broadcasts then make the page
// rebuild its tiles, and the highlight and the scroll position are checked afterwards. Tile ids
// are item indices, so the two lists can be compared directly, order included.
class StoreShopTest : public StoreKit {
 protected:
  FrId Page(float height = 600) {
    const FrId page = FrCreate(host, 0, 9, StoreShopPageProc, 0, nullptr);
    FrSetRect(page, {0, 0}, {700, height});
    Frame();
    return page;
  }
  static FrId View(FrId page) { return FrGetChild(page, 0); }
  // Walks the list from its first frame, each step starting at the child id the last one returned,
  // until no frame is left. The ids come in list order, so comparing them also checks the sorting.
  static std::vector<int32_t> Tiles(FrId page) {
    std::vector<int32_t> ids;
    const FrId list = CtlViewGetContent(View(page));
    int32_t child = -1;
    for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &child); f;
         f = CtlFrameListStep(list, CTL_FLIST_NEXT, child, &child))
      ids.push_back(child);
    return ids;
  }
  std::vector<int32_t> Offered(uint32_t shop) {
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(shop, &first, &last);
    std::vector<int32_t> ids;
    for (auto e = first; e != last; ++e)
      if (StoreShopCartIsOffered(&cart, (*e)->index)) ids.push_back(int32_t((*e)->index));
    // A stable sort keeps items of equal rank in the order of the shop's table, which makes the
    // expected order definite.
    std::stable_sort(ids.begin(), ids.end(),
                     [](int32_t a, int32_t b) { return StoreShopDisplayRank(a) < StoreShopDisplayRank(b); });
    return ids;
  }
  void Settle() {
    // 120 frames of 16, 1920 in all, cover the slide out and the return.
    for (int i = 0; i < 120; ++i) Frame(16);
  }
};

TEST_F(StoreShopTest, ANewShopSlidesOutAndComesBackWithItsTiles) {
  const FrId page = Page();
  EXPECT_TRUE(Tiles(page).empty()) << "no shop shown at first";
  for (uint32_t shop : {1u, 0u}) {
    SCOPED_TRACE(shop);
    const std::vector<int32_t> want = Offered(shop);
    ASSERT_FALSE(want.empty());
    FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, shop, 0);
    // Three frames, 48 in all, catch the view on its way; it may be up to 16 units below its
    // place.
    for (int i = 0; i < 3; ++i) Frame(16);
    Vec2 pos = {0, 0};
    FrGetGeometry(View(page), &pos, nullptr, nullptr, nullptr);
    EXPECT_LT(pos.y, 0.0f) << "sliding";
    EXPECT_GE(pos.y, -16.0f);
    Settle();
    FrGetGeometry(View(page), &pos, nullptr, nullptr, nullptr);
    EXPECT_NEAR(pos.y, 0.0f, 0.2f) << "back in place";
    EXPECT_FLOAT_EQ(pos.x, 10);
    EXPECT_EQ(Tiles(page), want);
  }
  // The same shop again changes nothing.
  const std::vector<int32_t> before = Tiles(page);
  FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, 0, 0);
  Frame(16);
  Vec2 pos = {0, 0};
  FrGetGeometry(View(page), &pos, nullptr, nullptr, nullptr);
  // One frame after the repeated broadcast the view has not moved, so no new slide was started.
  EXPECT_NEAR(pos.y, 0.0f, 0.2f);
  EXPECT_EQ(Tiles(page), before);
}

TEST_F(StoreShopTest, OnlyTheRegionsOwnAndCommonItemsGetTiles) {
  // The region is read from the record here, not through the offer test the
  // page uses, so a page that skipped the region would show here.
  const uint32_t region = StoreRegion();
  for (uint32_t s : {0u, 1u}) {
    SCOPED_TRACE(s);
    const FrId page = Page();
    FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, s, 0);
    Settle();
    const std::vector<int32_t> tiles = Tiles(page);
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(s, &first, &last);
    uint32_t foreign = 0, own = 0;
    for (auto e = first; e != last; ++e) {
      const bool shown = std::find(tiles.begin(), tiles.end(), int32_t((*e)->index)) != tiles.end();
      // Class 0 marks an item common to all regions; any other class must equal the current
      // region.
      const bool ours = (*e)->cls == 0 || (*e)->cls == region;
      EXPECT_EQ(shown, ours) << "item " << (*e)->index << " of region " << (*e)->cls;
      ++(ours ? own : foreign);
    }
    // Without an item of another region in the shop, the comparison above would hold even for a
    // page that ignored regions.
    EXPECT_GT(foreign, 0u) << "the shop holds an item of another region";
    EXPECT_GT(own, 0u);
    FrDestroy(page);
    Frame();
  }
}

// After the slide, and after a cart change (an item added) rebuilds the tiles.
TEST_F(StoreShopTest, TheShownItemIsHighlightedAfterTheSlideAndACartChange) {
  const FrId page = Page();
  const std::vector<int32_t> items = Offered(1);
  ASSERT_FALSE(items.empty());
  // The product is announced before its shop, when no tile exists yet, so the page has to remember
  // it until the tiles are built.
  FrBroadcastMsg(STORE_MSG_PRODUCT_SHOWN, uint32_t(items.back()), 0);
  FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, 1, 0);
  Settle();
  const FrId list = CtlViewGetContent(View(page));
  auto expectHighlight = [&](const char* when) {
    // Each item is checked, so a highlight left on a second tile fails too.
    for (int32_t item : items)
      EXPECT_EQ(StoreProductTileStateOf(CtlFrameListGetItem(list, item)).highlighted, item == items.back())
          << when << " " << item;
  };
  expectHighlight("after the slide");
  FrBroadcastMsg(STORE_MSG_CART_ADDED, uint32_t(items.back()), 0);
  Frame();
  expectHighlight("after the cart change");
}

TEST_F(StoreShopTest, ACartChangeKeepsTheScrollPosition) {
  // At 160 high instead of 600 the page is too short for its tiles, which gives the list room to
  // scroll.
  const FrId page = Page(160);
  FrBroadcastMsg(STORE_MSG_SHOP_SHOWN, 1, 0);
  Settle();
  const CtlScrollState bar = CtlViewGetScrollV(View(page));
  // The range must exceed 40, or the position set next could not be held and the later comparison
  // would mean nothing.
  ASSERT_GT(bar.maximum, bar.minimum + 40) << "the list is taller than the page";
  CtlViewSetScrollPosV(View(page), 40);
  Frame();
  const StoreCartChangedRec change = {19, 1};
  FrBroadcastMsg(STORE_MSG_CART_CHANGED, reinterpret_cast<uintptr_t>(&change), 0);
  Frame();
  EXPECT_EQ(CtlViewGetScrollV(View(page)).position, 40);
  EXPECT_EQ(Tiles(page), Offered(1));
  // This broadcast also rebuilds the tiles but goes back to the top, which shows that keeping the
  // position belongs to the cart change and not to rebuilding as such.
  FrBroadcastMsg(STORE_MSG_CART_RESOLVED, 0, 0);
  Frame();
  EXPECT_EQ(CtlViewGetScrollV(View(page)).position, 0) << "a plain rebuild starts at the top";
}

}  // namespace

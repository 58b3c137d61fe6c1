// The store's start page on the store kit: shop 1's slots and the banner
// from the product mask, the banner's click, the shop panels' tiles and
// headers.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the start page at two levels: the functions that turn a product mask into slots, banner and
// panel items are called directly, and a built page is then driven by notifications and its
// broadcasts compared. The cart's mask is set before Open, so the page is created with it in
// place. Open ends by discarding what was heard during creation, which leaves later calls to Heard
// with the broadcasts of the simulated press. The promo fixture further down builds its own page
// for each currency or press and reads back texts, notifications and drawn models.
class StoreStartTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    Account(0x7, 0, {});
  }
  FrId Open() {
    page = FrCreate(host, 0, 17, StoreCtlStartPageProc, 0, u"StartPage");
    FrSetRect(page, {0, 0}, {976, 568});
    Frame();
    Heard();
    return page;
  }
  // The tiles of a shop's panel, in order.
  std::vector<int32_t> Tiles(uint32_t shop) const {
    // Child 2 is a view whose content lists the panels by shop number; inside a panel, child 0 is
    // the header and child 1 the tile list.
    const FrId panels = CtlViewGetContent(FrGetChild(page, 2));
    const FrId list = FrGetChild(CtlFrameListGetItem(panels, int32_t(shop)), 1);
    std::vector<int32_t> ids;
    // A tile's child id is its product id, so the walk yields products in list order, and stepping
    // on needs the id of the tile just visited.
    for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, nullptr); f;
         f = CtlFrameListStep(list, CTL_FLIST_NEXT, FrGetChildId(f), nullptr))
      ids.push_back(FrGetChildId(f));
    return ids;
  }
  FrId page = 0;
};

// The order of the six slots counts as well as their contents: mask 0 starts with 61 and holds 49,
// while 0x4000 starts with 59 and has no 49.
TEST_F(StoreStartTest, ShopOneSlotsFromTheProductMask) {
  struct Case {
    uint32_t mask;
    std::vector<uint32_t> want;
  } cases[] = {
      {0, {61, 58, 49, 87, 89, 19}},
      {0x800 | 0x10000, {19, 87, 88, 89, 61, 58}},
      {0x4000, {59, 58, 87, 89, 61, 19}},
      {0x1000, {70, 79, 98, 100, 100, 100}},
      {0x800 | 0x2000, {19, 61, 87, 89, 58, 49}},
  };
  for (const Case& c : cases) {
    uint32_t slots[6];
    StoreStartSlots(c.mask, slots);
    EXPECT_EQ(std::vector<uint32_t>(slots, slots + 6), c.want) << std::hex << c.mask;
  }
}

// Kind and product are checked separately because they vary independently: adding 0x8 to 0x20
// turns kind 7 into 4 but keeps product 73, and feature 0x20000 with mask 0x100 keeps kind 10 but
// takes product 17 away.
TEST_F(StoreStartTest, BannerKindAndProduct) {
  struct Case {
    uint32_t mask;
    uint64_t feature;
    uint32_t kind, product;
  } cases[] = {
      {0x4, 0, 1, STORE_NO_ITEM},
      {0x100, 0, 10, 17},
      {0x100, 0x20000, 10, STORE_NO_ITEM},
      {0x20, 0, 7, 73},
      {0x8 | 0x20, 0, 4, 73},
      {0, 0, 12, STORE_NO_ITEM},
      {0x20000, 0, 19, 92},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoreStartBannerKind(c.mask, c.feature), c.kind) << std::hex << c.mask << "/" << c.feature;
    EXPECT_EQ(StoreStartBannerProduct(c.mask, c.feature), c.product) << std::hex << c.mask << "/" << c.feature;
  }
}

TEST_F(StoreStartTest, BannerClickShowsItsProduct) {
  StoreShopCartSetProducts(&cart, 0x20);
  Open();
  FrNotifyParent(FrGetChild(page, 0), STORE_NOTIFY_CLICK, 0, 0);
  // The shop must be announced before the product; its number is the low byte of the item's
  // categoryQuantity.
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_SHOW_SHOP, ConstGetStoreItem(73)->categoryQuantity & 0xFF, 0},
                                                 {STORE_MSG_PRODUCT_SHOWN, 73, 0}}));
  FrDestroy(page);
  StoreShopCartSetProducts(&cart, 0x4);
  Open();
  FrNotifyParent(FrGetChild(page, 0), STORE_NOTIFY_CLICK, 0, 0);
  EXPECT_TRUE(Heard().empty()) << "kind 1 has no product";
}

TEST_F(StoreStartTest, PanelsHoldOfferedTilesOnly) {
  StoreShopCartSetProducts(&cart, 0x1000);
  Open();
  for (uint32_t shop = 0; shop < 2; ++shop) {
    uint32_t items[27];
    const uint32_t n = StoreStartPanelItems(shop, cart.productMask, items);
    std::vector<int32_t> want;
    for (uint32_t i = 0; i < n; ++i) {
      // Panel items may include empty slots at or beyond STORE_ITEMS, which have to be skipped
      // before the item record is looked up.
      if (items[i] >= STORE_ITEMS) continue;
      const uint32_t cls = ConstGetStoreItem(items[i])->cls;
      // Class 0 passes in any region, another class just in its own; the cart must offer the item
      // too.
      if ((cls == 0 || cls == StoreRegion()) && StoreShopCartIsOffered(&cart, items[i])) want.push_back(int32_t(items[i]));
    }
    EXPECT_EQ(Tiles(shop), want) << "shop " << shop;
    for (int32_t id : Tiles(shop)) EXPECT_LT(id, int32_t(STORE_ITEMS)) << "an empty slot never becomes a tile";
  }
  // A header press shows its shop.
  const FrId panels = CtlViewGetContent(FrGetChild(page, 2));
  const FrId header = FrGetChild(CtlFrameListGetItem(panels, 1), 0);
  FrNotifyParent(FrGetChild(header, 0), 7, 1, 0);
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_SHOW_SHOP, 1, 0}}));
}

}  // namespace

namespace {

class StorePromoTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    // The test below requires non-empty texts on children 5 to 16, so the words are set up before
    // a page is created.
    UseUiWords();
  }
};

TEST_F(StorePromoTest, TextsFollowTheCurrency) {
  std::vector<std::u16string> texts[STORE_CURRENCIES];
  for (uint32_t currency = 0; currency < STORE_CURRENCIES; ++currency) {
    // The currency is set before the page is created, and the old page is destroyed and a frame
    // run before the next one.
    cart.currency = currency;
    const FrId page = FrCreate(host, 0, 15, StoreCtlPromoProc, 0, u"Promo");
    FrSetRect(page, {0, 0}, {700, 480});
    for (int i = 0; i < 3; ++i) Frame();
    for (int32_t c = 5; c <= 16; ++c) texts[currency].push_back(UiKitControlText(FrGetChild(page, c)));
    FrDestroy(page);
    Frame();
  }
  std::vector<int32_t> changing;
  for (int32_t c = 5; c <= 16; ++c) {
    EXPECT_FALSE(texts[0][c - 5].empty()) << c;
    // Currency 0 is the reference; the break records a child once however many currencies differ.
    // Index c - 5 maps child 7 to entry 2.
    for (uint32_t k = 1; k < STORE_CURRENCIES; ++k)
      if (texts[k][c - 5] != texts[0][c - 5]) {
        changing.push_back(c);
        break;
      }
  }
  EXPECT_EQ(changing, (std::vector<int32_t>{7, 13}));
  EXPECT_EQ(texts[0][7 - 5], texts[1][7 - 5]) << "currencies 0 and 1 share the text";
  EXPECT_NE(texts[2][7 - 5], texts[3][7 - 5]);
}

TEST_F(StorePromoTest, OnlyAPressOnTheHeadlineLeavesThePage) {
  const FrId page = FrCreate(host, 0, 15, StoreCtlPromoProc, 0, u"Promo");
  FrSetRect(page, {0, 0}, {700, 480});
  for (int i = 0; i < 3; ++i) Frame();
  Vec2 pos{}, size{};
  FrGetGeometry(FrGetChild(page, 5), &pos, &size, nullptr, nullptr);
  // Points are in the page's coordinates, where y grows upwards, so two units below the headline
  // is pos.y - 2.
  struct Case {
    const char* what;
    float x, y;
    bool leaves;
  } cases[] = {
      {"the headline's middle", pos.x + size.x / 2, pos.y + size.y / 2, true},
      {"below the headline", pos.x + size.x / 2, pos.y - 2, false},
      {"left of it", pos.x - 1, pos.y + size.y / 2, false},
  };
  for (const Case& c : cases) {
    // Notes pile up across presses, so without clearing them the first case's click would count
    // for the later ones.
    UiKitNotes().clear();
    const Vec2 at = FrMapPoint(page, {c.x, c.y}, 0);
    MouseAt(EVT_MOUSE_DOWN, at.x, at.y, 1);
    MouseAt(EVT_MOUSE_UP, at.x, at.y, 0);
    Frame();
    bool left = false;
    // The click has to come from the page itself; a note from one of its children does not count
    // as leaving.
    for (const UiKitNote& n : UiKitNotes()) left = left || (n.from == page && n.code == STORE_NOTIFY_CLICK);
    EXPECT_EQ(left, c.leaves) << c.what;
  }
}

// The strip under children 14 and 16 lies beneath their text and shows its
// texture mirrored: the texel at u appears where 1 - u would.
TEST_F(StorePromoTest, UnderlineStripsAreMirroredBeneathTheirText) {
  const FrId page = FrCreate(host, 0, 15, StoreCtlPromoProc, 0, u"Promo");
  FrSetRect(page, {0, 0}, {700, 480});
  for (int i = 0; i < 3; ++i) Frame();
  for (int32_t c = 5; c <= 16; ++c) {
    SCOPED_TRACE(c);
    const FrId text = FrGetChild(page, c);
    const std::vector<HGrModel> strips = LayerModels(text, STORE_PROMO_UNDERLINE_LAYER);
    // Children other than 14 and 16 must have nothing on the underline layer.
    if (c != 14 && c != 16) {
      EXPECT_TRUE(strips.empty());
      continue;
    }
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_FALSE(LayerModels(text, 6).empty()) << "the text stands on the layer above the strip";
    CIGrModel* model = GrModelFromHandle(strips[0]);
    ASSERT_GE(model->partCount, 1u);
    const CIGrMaterialState* state = model->parts[0].material->state;
    ASSERT_GE(state->stageFlags.Count(), 1u);
    EXPECT_TRUE(state->stageFlags[0] & GR_STAGE_USE_TRANSFORM) << "without it the transform is ignored";
    ASSERT_GE(model->texTransforms.Count(), 1u);
    const GrMatrix& m = model->texTransforms[0];
    // Several u and v values pin down the whole mapping, offset in column 3 included: u = 0.25
    // must give 0.75 at both v values, which rules out a skew, and v must come back unchanged.
    for (float u : {0.0f, 0.25f, 1.0f})
      for (float v : {0.05f, 0.9f}) {
        EXPECT_NEAR(m.m[0][0] * u + m.m[0][1] * v + m.m[0][3], 1 - u, 1e-6f) << u << ", " << v;
        EXPECT_NEAR(m.m[1][0] * u + m.m[1][1] * v + m.m[1][3], v, 1e-6f) << u << ", " << v;
      }
  }
}

}  // namespace

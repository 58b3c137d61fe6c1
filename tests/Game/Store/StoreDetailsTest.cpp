// The product details pane on the store kit: the price it shows (a promotion
// with its regular price), why an item cannot be bought, the add button, the
// web links of the description and a replaced item.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreApi.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The pane's parent: keeps a copy of the add notification's record, which
// lives only while the notification runs.
std::optional<StoreDetailsAddRec> s_added;
// Copies the record before passing the message on, so a test can read it after the notification
// has returned. Every message still goes to the next handler, so listening here does not change
// how the parent answers.
uint32_t StoreDetailsTestParentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    // The code is checked before n->p1 is read as an add record, because p1 is a plain integer
    // whose meaning depends on the notification.
    if (n && n->code == STORE_DETAILS_NOTIFY_ADD && n->p1) s_added = *reinterpret_cast<const StoreDetailsAddRec*>(n->p1);
  }
  return FrCallNextProc(msg, p1, p2);
}

// Hosts panes under one parent that listens for adds. A test prepares the account, prices or mask,
// then calls Pane and reads the state, visibility or messages that result.
class StoreDetailsTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    // The copy is a global and outlives a test; without the reset an add from an earlier test
    // could pass for this one's.
    s_added.reset();
    parent = FrCreate(host, 0, 40, StoreDetailsTestParentProc, 0, nullptr);
    FrSetRect(parent, {0, 0}, {700, 500});
  }
  void TearDown() override {
    // The parent goes while the kit and its host still stand, and a frame runs in between. Some
    // tests leave their last pane alive until here.
    FrDestroy(parent);
    Frame();
    StoreKit::TearDown();
  }
  // Creates a pane, tells it which item to show and runs one frame, so callers read a state that
  // has settled. The caller destroys the pane if it needs several in a row.
  FrId Pane(uint32_t item) {
    const FrId pane = FrCreate(parent, 0, 0, StoreProductDetailsProc, 0, nullptr);
    FrSetRect(pane, {0, 0}, {700, 500});
    CtlSendMsg(pane, STORE_DETAILS_MSG_SHOW, item);
    Frame();
    return pane;
  }
  // Set 1's price of the item's product in every currency, the cart's currency `currency`.
  void Price(uint32_t item, float price, uint32_t currency) {
    auto record = std::make_unique<GcCatalogueRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->size[0] = currency, record->count = 1;
    record->values[0] = StoreProductIdOf(item);
    // Prices travel as 32-bit words holding the float's bits, so they are copied and not
    // converted: 9.0f becomes 0x41100000, not 9.
    for (uint32_t c = 0; c < STORE_CURRENCIES; ++c) record->words[0][c][0] = std::bit_cast<uint32_t>(price);
    ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  }
  FrId parent = 0;
};

TEST_F(StoreDetailsTest, PriceWithAndWithoutPromotion) {
  // A regular price of 0 means that none is shown beside the price. For item 63 at 9.00, mask 16
  // gives 4.50 with 9.00 as regular; mask 0 gives 9.00 alone.
  struct Case {
    uint32_t item, mask, currency;
    float price;
    float shown, regular;
  } cases[] = {
      {63, 16, 1, 9.0f, 4.5f, 9.0f},     // promoted counting the cart: half price, the full one as regular
      {63, 0, 1, 9.0f, 9.0f, 0},         // not promoted
      {19, 8192, 2, 4.49f, 4.49f, 8.99f},  // a sale price stands for its regular price
      {19, 8192, 2, 5.00f, 5.00f, 0},    // a price that is no sale
      {19, 0, 2, 4.49f, 4.49f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << " mask " << c.mask << " price " << c.price);
    // The cart is shared by all cases, so price and mask are both set again each time, and before
    // the pane is created that reads them.
    Price(c.item, c.price, c.currency);
    cart.productMask = c.mask;
    const FrId pane = Pane(c.item);
    const StoreDetailsState s = StoreProductDetailsStateOf(pane);
    EXPECT_EQ(s.item, c.item);
    EXPECT_EQ(s.price.currency, c.currency);
    EXPECT_FLOAT_EQ(s.price.prices[c.currency], c.shown);
    EXPECT_FLOAT_EQ(s.price.regular, c.regular);
    FrDestroy(pane);
    Frame();
  }
}

TEST_F(StoreDetailsTest, WhyAnItemCannotBeBought) {
  Account(0, 0, {});
  // Checks the premise first: if the cart gave another answer, the reason expected below would
  // prove nothing about the pane.
  ASSERT_EQ(StoreShopCartCanAdd(&cart, 51), STORE_ADD_NEEDS_MATCHING) << "item 51 needs a campaign the account lacks";
  FrId pane = Pane(51);
  EXPECT_EQ(StoreProductDetailsStateOf(pane).reason, STORE_REASON_TEXT_CAMPAIGN);
  // Child 3 holds the reason, child 4 the price and child 0 the add button.
  EXPECT_TRUE(FrIsVisible(FrGetChild(pane, 3)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(pane, 4))) << "no price";
  EXPECT_FALSE(FrIsEnabled(FrGetChild(pane, 0))) << "no adding";
  EXPECT_EQ(StoreDetailsCampaignName(51), 32950u);
  FrDestroy(pane);

  // An item in the cart that cannot be added again: disabled, but no reason.
  uint32_t once = STORE_ITEMS;
  // STORE_ITEMS doubles as "none found" and ends the search at the first hit. Bits 8 to 15 of
  // categoryQuantity hold the quantity: 0x0103 gives 1, with 3 in the low byte.
  for (uint32_t i = 0; i < STORE_ITEMS && once == STORE_ITEMS; ++i)
    if (StoreShopCartCanAdd(&cart, i) == STORE_ADD_OK && ((ConstGetStoreItem(i)->categoryQuantity >> 8) & 0xFF) == 1)
      once = i;
  ASSERT_LT(once, STORE_ITEMS) << "an item bought once at most";
  StoreShopCartAdd(&cart, once);
  // The single add has used up the item's quantity, so any answer but OK will do here.
  ASSERT_NE(StoreShopCartCanAdd(&cart, once), uint32_t(STORE_ADD_OK));
  pane = Pane(once);
  EXPECT_EQ(StoreProductDetailsStateOf(pane).reason, 0u);
  EXPECT_FALSE(FrIsVisible(FrGetChild(pane, 3)));
  EXPECT_FALSE(FrIsEnabled(FrGetChild(pane, 0)));
}

// The answer is passed in directly, so no cart has to be brought into each state. Unavailable and
// a full cart share one text.
TEST_F(StoreDetailsTest, ReasonTexts) {
  struct Case {
    uint32_t canAdd, text;
  } cases[] = {{STORE_ADD_OK, 0},
               {STORE_ADD_UNAVAILABLE, 54242},
               {STORE_ADD_NEEDS_CAMPAIGN, 78980},
               {STORE_ADD_NEEDS_FIRST, 57695},
               {STORE_ADD_NEEDS_MATCHING, 78935},
               {STORE_ADD_CART_FULL, 54242}};
  for (const Case& c : cases) EXPECT_EQ(StoreDetailsReasonText(19, c.canAdd), c.text) << c.canAdd;
  struct Name {
    uint32_t item, text;
  } names[] = {{51, 32950}, {52, 51655}, {53, 71951}, {49, 82763}};
  for (const Name& n : names) EXPECT_EQ(StoreDetailsCampaignName(n.item), n.text) << n.item;
}

TEST_F(StoreDetailsTest, AddNotifiesTheParentThenAddsToTheCart) {
  uint32_t item = STORE_ITEMS;
  // Takes the first item that can be added and has layout kind 0; the test depends on no fixed
  // item number.
  for (uint32_t i = 0; i < STORE_ITEMS && item == STORE_ITEMS; ++i)
    if (StoreShopCartCanAdd(&cart, i) == STORE_ADD_OK && ConstGetStoreItem(i)->layoutKind == 0) item = i;
  ASSERT_LT(item, STORE_ITEMS);
  const FrId pane = Pane(item);
  Frame();
  ASSERT_TRUE(FrIsEnabled(FrGetChild(pane, 0)));
  // Reading the heard messages also empties them, so the front one below comes from the click.
  Heard();
  CtlSendMsg(FrGetChild(pane, 0), 70, 0);  // the button's click
  Frame();
  ASSERT_TRUE(s_added.has_value());
  EXPECT_EQ(s_added->pictureFile, ConstGetStoreItem(item)->pictureFiles[0]);
  Vec2 pos = {0, 0}, size = {0, 0};
  // Child 7 is the picture's frame: the record must carry its place and size along with the file.
  FrGetGeometry(FrGetChild(pane, 7), &pos, &size, nullptr, nullptr);
  EXPECT_EQ(s_added->pos.y, pos.y);
  EXPECT_EQ(s_added->size.x, size.x);
  EXPECT_EQ(StoreShopCartQuantity(&cart, item), 1u);
  const std::vector<StoreKitHeard> heard = Heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), (StoreKitHeard{STORE_MSG_CART_ADDED, item, 0}));
}

// A picture item (layout kind 3) offers "Show the skills" only when its list
// holds some: most such items unlock no skills.
TEST_F(StoreDetailsTest, TheSkillsButtonShowsOnlyOverSkills) {
  uint32_t with = 0, without = 0;
  for (uint32_t item = 0; item < STORE_ITEMS; ++item) {
    if (ConstGetStoreItem(item)->layoutKind != 3) continue;
    const FrId pane = Pane(item);
    StoreSkillCounts n = {0, 0};
    // The pane's own list is asked for its counts through the address in the last argument. They
    // start at zero, so a list that writes nothing counts as empty.
    FrSendMsg(FrGetChild(pane, 9), STORE_SKILLS_MSG_FILL, item, reinterpret_cast<uintptr_t>(&n));
    const bool skills = n.base + n.own > 0;
    EXPECT_EQ(FrIsVisible(FrGetChild(pane, 8)), skills) << item;
    EXPECT_TRUE(FrIsVisible(FrGetChild(pane, 2))) << item;  // the large picture either way
    ++(skills ? with : without);
    FrDestroy(pane);
  }
  // Both kinds of item must have occurred, or one side of the visibility check would have passed
  // without being tried.
  EXPECT_GT(with, 0u);
  EXPECT_GT(without, 0u);
}

// The page depends on item, link number and, for link 1 of item 19, the territory: 48 in territory
// 0, 49 in 2. A link the item lacks gives 0.
TEST_F(StoreDetailsTest, LinksByItemAndTerritory) {
  struct Case {
    uint32_t item, link;
    int32_t territory;
    uint32_t page;  // 0: none
  } cases[] = {
      {19, 1, 0, 48}, {19, 1, 2, 49}, {58, 1, 2, 49}, {58, 2, 0, 41}, {58, 3, 0, 46}, {59, 2, 0, 42},
      {60, 3, 0, 45}, {61, 2, 0, 40}, {61, 3, 0, 0},  {62, 3, 0, 47}, {68, 2, 0, 50}, {86, 2, 0, 50},
      {87, 2, 0, 51}, {89, 2, 0, 51}, {90, 2, 0, 50}, {99, 3, 0, 0},  {19, 2, 0, 0},  {57, 2, 0, 0},
      {63, 3, 0, 0},  {58, 4, 0, 0},  {58, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoreDetailsLinkId(c.item, c.link, c.territory), c.page) << c.item << " link " << c.link << " territory "
                                                                       << c.territory;
}

TEST_F(StoreDetailsTest, AReplacedItemShowsTheNewOne) {
  const FrId pane = Pane(19);
  // The record holds the old item, then the new one. The pane shows 19, so {20, 21} must leave it
  // alone and {19, 22} must move it to 22.
  const StoreCartReplacedRec other = {20, 21};
  FrBroadcastMsg(STORE_MSG_CART_REPLACED, reinterpret_cast<uintptr_t>(&other), 0);
  Frame();
  EXPECT_EQ(StoreProductDetailsStateOf(pane).item, 19u) << "another item's replacement";
  const StoreCartReplacedRec mine = {19, 22};
  FrBroadcastMsg(STORE_MSG_CART_REPLACED, reinterpret_cast<uintptr_t>(&mine), 0);
  Frame();
  EXPECT_EQ(StoreProductDetailsStateOf(pane).item, 22u);
}

TEST_F(StoreDetailsTest, ARegionChangeShowsTheRegionsEntry) {
  const uint32_t region = StoreRegion();
  uint32_t checked = 0;
  for (uint32_t item = 0; item < STORE_ITEMS; ++item) {
    const ConstStoreItemRec* rec = ConstGetStoreItem(item);
    const FrId pane = Pane(item);
    FrBroadcastMsg(STORE_MSG_CART_RESOLVED, 0, 0);
    // The state is read before the pane is destroyed, as it belongs to the pane.
    const uint32_t shown = StoreProductDetailsStateOf(pane).item;
    FrDestroy(pane);
    if (rec->cls == region) {
      EXPECT_EQ(shown, item) << "an item of the player's region stays";
      continue;
    }
    ++checked;
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(rec->categoryQuantity & 0xFF, &first, &last);
    bool sameProduct = false;
    // Looks through the item's own shop for an entry of the same product that has the player's
    // region or cls 0. Its presence decides which of the two results below is expected.
    for (auto e = first; e != last; ++e)
      sameProduct |= StoreProductIdOf((*e)->index) == StoreProductIdOf(item) && ((*e)->cls == region || (*e)->cls == 0);
    const ConstStoreItemRec* got = ConstGetStoreItem(shown);
    ASSERT_TRUE(got) << item;
    EXPECT_EQ(got->categoryQuantity & 0xFF, rec->categoryQuantity & 0xFF) << item << ": the same shop";
    if (sameProduct) {
      EXPECT_EQ(StoreProductIdOf(shown), StoreProductIdOf(item)) << item;
      EXPECT_TRUE(got->cls == region || got->cls == 0) << item << " became " << shown;
    } else {
      // Without such an entry the pane may stay with the item's own cls or take one of cls 0, but
      // must not show a third region's.
      EXPECT_TRUE(got->cls == rec->cls || got->cls == 0) << item << " became " << shown;
    }
  }
  Frame();
  EXPECT_GT(checked, 0u);
}

}  // namespace

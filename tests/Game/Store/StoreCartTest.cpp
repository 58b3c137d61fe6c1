// The store's cart over the store kit: the purchase rules as tables, lines
// added and removed with their broadcasts, promotions, the price tables and
// the region's re-resolving.
#include "Client/Const/ConstApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/store/StoreKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Runs the store's shopping cart against the real item data, with the account's ownership faked
// per case. Tests either place lines straight into the cart, skipping the rules, or go through the
// add, remove and quantity calls and then compare the broadcasts heard. Heard hands over what came
// since its last call, so a test calls it once to discard the set-up's messages. Price tests build
// a catalogue reply by hand and pass it to StoreShopCartSetPrices, which writes tables that
// outlive the cart; a test that changes such shared state puts it back where later tests depend on
// it.
uint32_t StoreCartTestMax(uint32_t item) { return ConstGetStoreItem(item)->categoryQuantity >> 8 & 0xFF; }

class StoreCartTest : public StoreKit {
 protected:
  // Lines as given, without the rules (a cart a test wants to start from).
  void Lines(const std::vector<std::pair<uint32_t, uint32_t>>& lines) {
    // Only the lines are replaced. The slot choice, offer mode and product mask stay as they are,
    // and nothing is broadcast, so a test that needs those sets them itself.
    cart.lines.SetCount(0);
    for (auto [item, quantity] : lines) cart.lines.Add({ConstGetStoreItem(item), quantity});
  }
  // A catalogue reply carries prices as the raw bits of a float in an integer word. Copying the
  // bytes keeps the pattern, where a plain cast would turn 9.99 into 9.
  static uint32_t PriceBits(float p) {
    uint32_t bits;
    std::memcpy(&bits, &p, 4);
    return bits;
  }
};

TEST_F(StoreCartTest, RulesAsOneTable) {
  // The data's maxima the rows below rely on.
  ASSERT_EQ(StoreCartTestMax(19), 26u);
  // With a maximum of 4 and 5 pieces in the cart, an unsigned 4 - 5 would wrap to a huge number,
  // which is why a row below expects 0 for item 0.
  ASSERT_EQ(StoreCartTestMax(0), 4u);
  using Upgrades = std::vector<std::pair<uint16_t, uint16_t>>;
  using CartLines = std::vector<std::pair<uint32_t, uint32_t>>;
  // In the first two rows, used falls from 3 to 1 with one more campaign, so 26 leaves 23 and then
  // 25. For items 87 and 88 the figures agree with t as the count of 118, plus three times that of
  // 119, plus the 87s in the cart: 2 + 1 = 3, 3 + 3 = 6, 2 + 6 = 8, 3 + 6 = 9. Item 87 then has 26
  // - 8 = 18 left, and item 88 has 8 - t divided by 3, rounded down: 2, 1 or 0.
  struct Case {
    const char* what;
    uint64_t content, feature;
    Upgrades upgrades;
    CartLines lines;
    uint32_t item, remaining, canAdd;
  } cases[] = {
      {"item 19: two content bits, U(1) 5, used 3", 0x3, 0, {{1, 5}}, {}, 19, 23, STORE_ADD_OK},
      {"item 19 with feature 0x20000 counts one more campaign", 0x3, 0x20000, {{1, 5}}, {}, 19, 25, STORE_ADD_OK},
      {"item 19 without a campaign", 0, 0, {}, {}, 19, 0, STORE_ADD_NEEDS_CAMPAIGN},
      {"item 88: t 3", 0x1, 0, {{118, 2}}, {{87, 1}}, 88, 1, STORE_ADD_OK},
      {"item 88: t 6", 0x1, 0, {{118, 3}, {119, 1}}, {}, 88, 0, STORE_ADD_UNAVAILABLE},
      {"item 88: t below 3", 0x1, 0, {}, {}, 88, 2, STORE_ADD_OK},
      {"item 87: t 8 left of 26", 0x1, 0, {{118, 2}, {119, 2}}, {}, 87, 18, STORE_ADD_OK},
      {"item 87: t above 8", 0x1, 0, {{118, 3}, {119, 2}}, {}, 87, 0, STORE_ADD_UNAVAILABLE},
      {"item 89 beside 87", 0x1, 0, {}, {{87, 1}}, 89, 0, STORE_ADD_UNAVAILABLE},
      {"item 17 without campaigns", 0, 0, {}, {}, 17, 0, STORE_ADD_NEEDS_CAMPAIGN},
      {"item 17 with a campaign", 0x2, 0, {}, {}, 17, 250, STORE_ADD_OK},
      {"item 17 owned as a feature", 0x2, 0x20000, {}, {}, 17, 0, STORE_ADD_UNAVAILABLE},
      {"item 50 without its campaign", 0, 0, {}, {}, 50, 0, STORE_ADD_NEEDS_MATCHING},
      {"item 50 with 54 in the cart", 0, 0, {}, {{54, 1}}, 50, 1, STORE_ADD_OK},
      {"item 50 with content bit 8", 0x8, 0, {}, {}, 50, 1, STORE_ADD_OK},
      {"item 50 owned", 0x8, 0, {{29, 1}}, {}, 50, 0, STORE_ADD_UNAVAILABLE},
      {"item 51 with group 4 in the cart", 0, 0, {}, {{7, 1}}, 51, 1, STORE_ADD_OK},
      {"item 53 without feature bit 32", 0, 0, {}, {}, 53, 0, STORE_ADD_NEEDS_MATCHING},
      {"item 53 with feature bit 32", 0, uint64_t(1) << 32, {}, {}, 53, 1, STORE_ADD_OK},
      {"item 37 without the first campaign", 0x2, 0, {}, {}, 37, 0, STORE_ADD_NEEDS_FIRST},
      {"item 0 owned as content", 0x1, 0, {}, {}, 0, 0, STORE_ADD_UNAVAILABLE},
      {"item 0 above its maximum: 0, never a wrapped count", 0, 0, {}, {{0, 5}}, 0, 0, STORE_ADD_UNAVAILABLE},
      {"item 20 has no rule", 0x7, 0, {}, {}, 20, 0, STORE_ADD_UNAVAILABLE},
      {"item 63 with two campaigns", 0x3, 0, {}, {}, 63, 0, STORE_ADD_UNAVAILABLE},
      {"item 99 with part 68 in the cart", 0x1, 0, {}, {{68, 1}}, 99, 0, STORE_ADD_UNAVAILABLE},
      {"item 70, neither part owned", 0x1, 0, {}, {}, 70, 1, STORE_ADD_OK},
      {"item 73 with one part owned", 0x1, 0, {{102, 1}}, {}, 73, 0, STORE_ADD_UNAVAILABLE},
      {"item 83 with one of three parts", 0x1, 0, {{112, 1}}, {}, 83, 1, STORE_ADD_OK},
      {"item 83 with two of three parts", 0x1, 0, {{112, 1}}, {{81, 1}}, 83, 0, STORE_ADD_UNAVAILABLE},
      {"a full cart: remaining as ever, not addable", 0x7, 0, {}, {{16, 128}}, 19, 26, STORE_ADD_CART_FULL},
  };
  for (const Case& c : cases) {
    // Account and cart are both set anew for each row, so the rows do not depend on their order.
    Account(c.content, c.feature, c.upgrades);
    Lines(c.lines);
    // Both answers are checked because they can differ: a full cart leaves the remaining count at
    // 26 and still refuses the item.
    EXPECT_EQ(StoreShopCartRemaining(&cart, c.item, true), c.remaining) << c.what;
    EXPECT_EQ(StoreShopCartCanAdd(&cart, c.item), c.canAdd) << c.what;
  }
}

TEST_F(StoreCartTest, FullCartRefusesEveryItem) {
  Account(0x7, 0, {});
  // The limit counts pieces and not lines: 100 + 28 = 128 in two lines is full, and 100 + 27 = 127
  // below is not.
  Lines({{16, 100}, {19, 28}});
  for (uint32_t item : {0u, 16u, 19u, 49u, 99u}) EXPECT_EQ(StoreShopCartCanAdd(&cart, item), STORE_ADD_CART_FULL);
  Lines({{16, 100}, {19, 27}});
  // Only the "full" answer is ruled out here, since item 99 may be refused for a reason of its
  // own.
  EXPECT_NE(StoreShopCartCanAdd(&cart, 99), STORE_ADD_CART_FULL) << "127 in all still takes more";
}

TEST_F(StoreCartTest, SlotChoiceFollowsTheLines) {
  Account(0, 0, {});
  // The first slot item added becomes the choice and a second one does not displace it. Item 16 is
  // no slot item, so after 7 is removed the choice passes to 14 and not to 16.
  StoreShopCartAdd(&cart, 7);
  EXPECT_EQ(cart.slotChoice, 7u);
  StoreShopCartAdd(&cart, 14);
  EXPECT_EQ(cart.slotChoice, 7u);
  StoreShopCartAdd(&cart, 16);
  StoreShopCartRemove(&cart, 7);
  EXPECT_EQ(cart.slotChoice, 14u);
  // The last line took the removed one's place.
  ASSERT_EQ(cart.lines.Count(), 2u);
  // Removal does not keep the order: of 7, 14, 16 the last line moves into the first place, giving
  // 16, 14. Code that holds a line's position across a removal would then point at another item.
  EXPECT_EQ(cart.lines[0].item->index, 16u);
  EXPECT_EQ(cart.lines[1].item->index, 14u);
  // Adding an item that is already there raises its quantity and is heard as a change carrying the
  // new quantity, not as a second addition.
  StoreShopCartAdd(&cart, 14);
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_ADDED, 7, 0},
                                                 {STORE_MSG_CART_ADDED, 14, 0},
                                                 {STORE_MSG_CART_ADDED, 16, 0},
                                                 {STORE_MSG_CART_REMOVED, 7, 0},
                                                 {STORE_MSG_CART_CHANGED, 14, 2}}));
  StoreShopCartClear(&cart);
  // The lines are announced one by one in their present order, and the cleared mark follows last,
  // when the cart is empty.
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_REMOVED, 16, 0},
                                                 {STORE_MSG_CART_REMOVED, 14, 0},
                                                 {STORE_MSG_CART_REMOVED, STORE_CART_CLEARED, 0}}));
  EXPECT_EQ(cart.slotChoice, STORE_NO_ITEM);
  EXPECT_EQ(cart.offerMode, 2u) << "a slot choice cleared before any purchase";
}

TEST_F(StoreCartTest, RemovingDropsWhatDependedOnIt) {
  Account(0, 0, {});
  // With nothing owned, item 50 may be bought only because 54 is in the cart, while item 16 needs
  // neither. The adding order matters: 50 would be refused before 54.
  StoreShopCartAdd(&cart, 54);
  StoreShopCartAdd(&cart, 50);
  StoreShopCartAdd(&cart, 16);
  Heard();
  StoreShopCartRemove(&cart, 54);
  EXPECT_EQ(StoreShopCartFind(&cart, 50), -1);
  EXPECT_GE(StoreShopCartFind(&cart, 16), 0);
  // The removed item is announced before the one that fell with it, so a listener sees the cause
  // first.
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_REMOVED, 54, 0}, {STORE_MSG_CART_REMOVED, 50, 0}}));
  // With content bit 8 the item stands on its own.
  Account(0x8, 0, {});
  StoreShopCartAdd(&cart, 54);
  StoreShopCartAdd(&cart, 50);
  StoreShopCartRemove(&cart, 54);
  EXPECT_GE(StoreShopCartFind(&cart, 50), 0);
}

TEST_F(StoreCartTest, SetQuantityIsCutToTheRules) {
  Account(0x3, 0, {{1, 5}});
  StoreShopCartAdd(&cart, 19);
  Heard();
  // The request for 1000 is cut to the 23 that remain, 26 less the 3 used, as in the first row of
  // the rules table. The broadcast carries the cut quantity, not the requested one.
  StoreShopCartSetQuantity(&cart, 19, 1000);
  EXPECT_EQ(StoreShopCartQuantity(&cart, 19), 23u);
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_CHANGED, 19, 23}}));
}

TEST_F(StoreCartTest, Promotions) {
  // A row sets the cart's mask, mode and choice directly, so that odd combinations can be tested
  // without finding purchases that lead to them. With mask 4, mode 2 promotes the chosen slot
  // item, while mode 0 promotes another slot item than the choice.
  struct Case {
    uint32_t mask, offerMode, slotChoice;
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    uint32_t item;
    bool countCart, promoted;
  } cases[] = {
      {16, 0, STORE_NO_ITEM, {}, 7, true, true},
      {4, 0, STORE_NO_ITEM, {}, 7, false, true},
      {4, 2, 7, {{7, 1}}, 7, true, true},
      {4, 2, 14, {{14, 1}}, 7, true, false},
      {4, 0, 7, {{7, 1}, {14, 1}}, 14, true, true},   // the first slot line other than the choice
      {4, 0, 7, {{7, 1}, {14, 1}}, 7, true, false},
      {4, 0, 7, {{7, 1}}, 8, true, true},             // no other slot line: a choice is set
      {2048, 0, STORE_NO_ITEM, {}, 87, true, true},
      {8192, 0, STORE_NO_ITEM, {}, 61, true, true},
      {4096, 0, STORE_NO_ITEM, {}, 98, true, true},
      {4096, 0, STORE_NO_ITEM, {}, 97, true, false},
  };
  for (const Case& c : cases) {
    Lines(c.lines);
    // Lines leaves these three fields alone, so each row has to write all of them or it would
    // inherit the values of the row before.
    cart.productMask = c.mask, cart.offerMode = c.offerMode, cart.slotChoice = c.slotChoice;
    EXPECT_EQ(StoreShopCartPromoted(&cart, c.item, c.countCart), c.promoted) << c.mask << "/" << c.item;
  }
}

TEST_F(StoreCartTest, RegularPrices) {
  // The regular price is looked up by currency and exact sale price, and 0 means that there is
  // none. So 4.99 gives 9.99 in currency 1 but 0 in currency 2, and 4.990001, a different float,
  // finds nothing.
  struct Case {
    uint32_t currency;
    float sale, regular;
  } cases[] = {{1, 4.99f, 9.99f}, {2, 4.99f, 0},     {0, 4.95f, 9.95f}, {0, 7.49f, 9.99f}, {2, 6.74f, 8.99f},
               {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f}, {4, 4.99f, 0},     {1, 4.990001f, 0}};
  for (const Case& c : cases) {
    cart.currency = c.currency;
    EXPECT_EQ(StoreShopCartRegularPrice(&cart, c.sale), c.regular) << c.currency << " " << c.sale;
  }
}

TEST_F(StoreCartTest, PricesFromTheCatalogue) {
  auto record = std::make_unique<GcCatalogueRecord>();
  std::memset(record.get(), 0, sizeof *record);
  // The first two sizes carry the currency and the offer mode. The values hold product ids, and
  // one product can price several items: id 2 sets items 7 to 12 together.
  record->size[0] = 1, record->size[1] = 2, record->count = 2;
  record->values[0] = 2;   // items 7-12
  record->values[1] = 23;  // item 16
  for (uint32_t s = 0; s < 3; ++s)
    for (uint32_t c = 0; c < 4; ++c) {
      // Each price tells where it came from: 1 + set + a quarter per column. The record counts
      // sets from 0 and StoreShopCartPrices from 1, so set 1, column 2 reads 1.5 and set 3, column
      // 1 reads 1 + 2 + 0.25 = 3.25.
      record->words[s][c][0] = PriceBits(1.0f + float(s) + 0.25f * float(c));
      record->words[s][c][1] = PriceBits(9.0f);
    }
  record->words[2][3][1] = PriceBits(std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  EXPECT_EQ(cart.currency, 1u);
  EXPECT_EQ(cart.offerMode, 2u);
  float p[4];
  for (uint32_t item = 7; item <= 12; ++item) {
    StoreShopCartPrices(item, 1, p);
    EXPECT_EQ(p[2], 1.5f) << item;
    StoreShopCartPrices(item, 3, p);
    EXPECT_EQ(p[1], 3.25f) << item;
  }
  StoreShopCartPrices(16, 3, p);
  EXPECT_EQ(p[3], 0) << "a NaN price is taken as 0";
  // Half of the 9.00 given for item 16.
  StoreShopCartHalfPrices(16, p);
  EXPECT_EQ(p[0], 4.5f);

  // A second reply without item 16: set 1 cleared, sets 2 and 3 kept.
  record->count = 1;
  ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  StoreShopCartPrices(16, 1, p);
  EXPECT_EQ(p[0], 0);
  StoreShopCartPrices(16, 2, p);
  EXPECT_EQ(p[0], 9.0f);

  // Refused whole: the prices stay as they were.
  struct Bad {
    // One value too high per row: currencies end at 3, mode 5 is not accepted, nor are 129
    // products. No row carries currency 1, so a currency stored before the check failed would show
    // in the last expectation.
    uint32_t currency, mode, count;
  } bad[] = {{4, 0, 1}, {0, 5, 1}, {0, 0, 129}};
  for (const Bad& b : bad) {
    record->size[0] = b.currency, record->size[1] = b.mode, record->count = b.count;
    EXPECT_FALSE(StoreShopCartSetPrices(&cart, *record)) << b.currency << "/" << b.mode << "/" << b.count;
    StoreShopCartPrices(7, 1, p);
    EXPECT_EQ(p[2], 1.5f);
    EXPECT_EQ(cart.currency, 1u);
  }
}

// The run's store: every item of the demo table, each region variant in its
// own price region, finds its product in the loopback's catalogue, so that no
// offered item reads 0.00 in the run's currency.
TEST_F(StoreCartTest, TheRunsCataloguePricesEveryItem) {
  LoopbackAccount account;
  LoopbackStoreRun(&account);
  auto record = std::make_unique<GcCatalogueRecord>();
  std::memset(record.get(), 0, sizeof *record);
  record->size[0] = account.storeCurrency, record->size[1] = account.storeOfferMode;
  ASSERT_LE(account.catalogue.size(), 78u) << "the store data holds at most 78 products";
  for (const LoopbackCatalogueItem& item : account.catalogue) {
    // The count doubles as the next free place in the record, so it ends equal to the number of
    // products.
    const uint32_t i = record->count++;
    record->values[i] = item.value;
    // The loopback keeps each price as four bytes, hence the offset 4 * c. They are copied as they
    // stand into the word of the same set and column.
    for (uint32_t s = 0; s < 3; ++s)
      for (uint32_t c = 0; c < 4; ++c) std::memcpy(&record->words[s][c][i], &item.fields[s][4 * c], 4);
  }
  // The price tables are the whole store's: every price this set goes back
  // to 0 when the test ends, or later tests would see the phone offered.
  struct Unprice {
    StoreShopCart* cart;
    GcCatalogueRecord* record;
    // Only the prices are zeroed; the ids and the count stay, so the second call still reaches
    // every product set before. As a destructor it also runs when an assertion leaves the test
    // early, and the record, declared earlier, is still alive then.
    ~Unprice() {
      std::memset(record->words, 0, sizeof record->words);
      StoreShopCartSetPrices(cart, *record);
    }
  } unprice{&cart, record.get()};
  ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  ASSERT_EQ(cart.currency, 3u);
  for (uint32_t region = 1; region <= 6; ++region)
    for (uint32_t item = 0; item < STORE_ITEMS; ++item) {
      const uint32_t cls = ConstGetStoreItem(item)->cls;
      // Class 0 is sold in every region, another class only in the region of the same number.
      // Variants of other regions are skipped here and met in their own round.
      if (cls != 0 && cls != region) continue;
      float p[4];
      StoreShopCartPrices(item, 1, p);
      // Column 3 is the run's currency, as asserted above. The bounds catch a missing price, which
      // reads 0, as well as bytes copied from the wrong place.
      EXPECT_GE(p[3], 0.99f) << "item " << item << " in region " << region;
      EXPECT_LE(p[3], 29.99f) << "item " << item << " in region " << region;
    }
  float p[4];
  StoreShopCartPrices(87, 1, p);
  EXPECT_EQ(p[3], 6.74f) << "Emote Pack 5";
}

TEST_F(StoreCartTest, PhoneAndDirectFollowTheOfferSwitch) {
  auto record = std::make_unique<GcCatalogueRecord>();
  std::memset(record.get(), 0, sizeof *record);
  record->count = 1;
  record->values[0] = 3;  // item 19
  // The only price goes into the third set, for currency 0, which is also the record's currency
  // since its sizes are zero. That set is what makes item 19 available by phone and directly; item
  // 16 is not in the reply.
  record->words[2][0][0] = PriceBits(5.0f);
  ASSERT_TRUE(StoreShopCartSetPrices(&cart, *record));
  EXPECT_TRUE(StoreProductPhoneOffered(&cart, 19));
  EXPECT_TRUE(StoreShopCartCanBuyDirect(&cart, 19));
  EXPECT_FALSE(StoreShopCartCanBuyDirect(&cart, 16));
  StoreOfferSwitchSetForTest(0);
  EXPECT_FALSE(StoreProductPhoneOffered(&cart, 19));
  EXPECT_FALSE(StoreShopCartCanBuyDirect(&cart, 19));
  for (uint32_t item = 0; item < STORE_ITEMS; ++item) EXPECT_FALSE(StoreShopCartIsOffered(&cart, item)) << item;
  // The switch is not part of the cart and would stay off for the tests that follow.
  StoreOfferSwitchSetForTest(1);
}

// Neighbouring items need not have neighbouring products: 70, 71 and 72 give 48, 50 and 49. The
// table therefore pins single pairs instead of a formula.
TEST_F(StoreCartTest, ProductIds) {
  struct Case {
    uint32_t item, product;
  } cases[] = {{0, 1},  {6, 15},  {7, 2},   {13, 16}, {18, 32}, {19, 3},  {28, 12}, {29, 14}, {30, 22},
               {36, 18}, {42, 19}, {48, 20}, {49, 24}, {55, 30}, {56, 33}, {63, 40}, {64, 42}, {70, 48},
               {71, 50}, {72, 49}, {73, 51}, {79, 57}, {80, 59}, {86, 63}, {87, 65}, {95, 73}, {96, 75},
               {99, 77}, {100, 31}};
  for (const Case& c : cases) EXPECT_EQ(StoreProductIdOf(c.item), c.product) << c.item;
}

TEST_F(StoreCartTest, RegionChangeReplacesOrKeepsLines) {
  // Find a product with a variant in another region of the same shop.
  uint32_t from = STORE_ITEMS, to = STORE_ITEMS;
  // The pair is searched for in the data and not written down, so the test holds for whichever
  // region the kit has set. The break leaves only the inner loop; the outer one stops because
  // `from` is no longer STORE_ITEMS.
  for (uint32_t a = 0; a < STORE_ITEMS && from == STORE_ITEMS; ++a)
    for (uint32_t b = 0; b < STORE_ITEMS; ++b) {
      const ConstStoreItemRec* x = ConstGetStoreItem(a);
      const ConstStoreItemRec* y = ConstGetStoreItem(b);
      // Both items must be the same product in the same category, the low byte of
      // categoryQuantity. The first is tied to another region and the second to the present one.
      if (a != b && StoreProductIdOf(a) == StoreProductIdOf(b) && x->cls != 0 && y->cls == StoreRegion() &&
          x->cls != y->cls && (x->categoryQuantity & 0xFF) == (y->categoryQuantity & 0xFF)) {
        from = a, to = b;
        break;
      }
    }
  ASSERT_LT(from, STORE_ITEMS) << "the data has no region variant";
  Lines({{from, 1}});
  // The choice is put on the item about to be replaced, to show that it moves along with the line.
  cart.slotChoice = from;
  StoreShopCartRegionChanged(&cart);
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_REPLACED, from, to}, {STORE_MSG_CART_RESOLVED, 0, 0}}));
  EXPECT_EQ(cart.slotChoice, to);
  EXPECT_EQ(cart.lines[0].item->index, to);
  // A product without a variant of the region (or region 0): the line stays.
  uint32_t lone = STORE_ITEMS;
  for (uint32_t a = 0; a < STORE_ITEMS && lone == STORE_ITEMS; ++a) {
    // Items sold everywhere or already of this region have nothing to be replaced by, so they
    // would not test the case.
    if (ConstGetStoreItem(a)->cls == 0 || ConstGetStoreItem(a)->cls == StoreRegion()) continue;
    bool variant = false;
    for (uint32_t b = 0; b < STORE_ITEMS; ++b)
      variant = variant || (b != a && StoreProductIdOf(b) == StoreProductIdOf(a) &&
                            (ConstGetStoreItem(b)->cls == 0 || ConstGetStoreItem(b)->cls == StoreRegion()));
    if (!variant) lone = a;
  }
  ASSERT_LT(lone, STORE_ITEMS);
  Lines({{lone, 1}});
  StoreShopCartRegionChanged(&cart);
  // The closing message is sent even when no line changed, so a listener can count on it after
  // each region change.
  EXPECT_EQ(Heard(), (std::vector<StoreKitHeard>{{STORE_MSG_CART_RESOLVED, 0, 0}}));
  EXPECT_EQ(cart.lines[0].item->index, lone);
}

}  // namespace

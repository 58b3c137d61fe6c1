// The vendor window drawn through the whole chain into pixels, in the
// content set's art and texts: three tabs (sell, buy and the kind without a
// page), the empty page of the last one shown; the sell page with the
// player's bags and a chosen stack; the collect page with its missing line;
// the trader's sell page with a quote and her buy page sorted by profession;
// the unlock pages with a chosen entry; the skill learning page with its
// cost line.
#include "Client/Character/ChCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/chain/GrChain.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmVendorKit.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Feeds server messages to the vendor kit, opens the vendor window with Begin(11), draws it and
// compares a corner of the picture with a stored image. Item, Goods and Stock make the items, bags
// and gold, mostly before Begin, so that the pages open on state that is already there. The page's
// notice and its lists follow, then a click or a list message where an entry has to be picked.
// Showing the window, giving it a rectangle and drawing come last, because the comparison reads
// what the device holds at that moment.
class VnGoldenTest : public GmWindowGoldenOn<GmVendorKit> {
 protected:
  void SetUp() override {
    GmWindowGoldenOn<GmVendorKit>::SetUp();
    // Made after the base set-up and released before the base tear-down, so the scope never
    // outlives the kit it is used with.
    prefs_ = std::make_unique<PrDefaultsScope>();
  }
  void TearDown() override {
    prefs_.reset();
    GmWindowGoldenOn<GmVendorKit>::TearDown();
  }
  // A named item of collection `set` with a value and a quantity, in bag `bag` (0: none) at `slot`.
  void Item(uint32_t id, const std::string& name, uint32_t set, uint32_t value, uint32_t quantity, uint32_t bag,
            uint32_t slot) {
    // The three messages share the item's id, and 354 goes first. Item(21, "Wolf pelt", 5, 4, 12,
    // 100, 0) sends value 4 here, collection 5 and quantity 12 in 356, and bag 100, slot 0 in 321.
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"},
               {8, "0x80000"}, {9, std::to_string(value)}});
    // The backslashes are doubled so that the field carries the escapes as text, within its own
    // quotes. The item unlock test builds the same wrapping from real characters.
    Send(356, {{1, std::to_string(id)}, {2, std::to_string(set)}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107" + name + "\\u0001\""}});
    // With bag 0 the item is known but lies nowhere, which is what the bags themselves and a
    // merchant's offers need.
    if (bag)
      Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(id)}, {3, std::to_string(bag)},
                 {4, std::to_string(slot)}});
  }
  // Two bags with three stacks of the player's, 500 gold.
  void Stock() {
    PrSetBool(VnBagPrefId(0), 1);
    PrSetBool(VnBagPrefId(1), 1);
    // The bag's own item comes before the 322 that names it in field 6. Field 4 of that message,
    // 100 here and 101 for the pouch, is the number by which the stacks below name their bag.
    Item(20, "Backpack", 0, 0, 1, 0, 0);
    Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, "0"}, {4, "100"}, {5, "20"}, {6, "20"}});
    Item(29, "Belt pouch", 0, 0, 1, 0, 0);
    Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, "1"}, {4, "101"}, {5, "10"}, {6, "29"}});
    Item(21, "Wolf pelt", 5, 4, 12, 100, 0);
    Item(22, "Iron dagger", 0, 30, 1, 100, 1);
    Item(23, "Healing herb", 0, 2, 5, 101, 0);
    CarriedGold(500);
  }
  // Trade goods of the trader's category 11 (type 11, stackable, flag 0x20),
  // or her offers (type 8) of a profession, in bag `bag` (0: none).
  void Goods(uint32_t id, const std::string& name, uint32_t type, uint32_t quantity, uint32_t bag, uint32_t slot) {
    // Field 8 is the 0x80000 that Item sends with the 0x20 bit added. The value is fixed at 3, so
    // tests tell goods apart by name, type and quantity.
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)}, {4, "0"}, {5, "0"}, {6, "0"},
               {7, "0"}, {8, "0x80020"}, {9, "3"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107" + name + "\\u0001\""}});
    if (bag)
      Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(id)}, {3, std::to_string(bag)},
                 {4, std::to_string(slot)}});
  }
  void Show() {
    const FrId window = Window();
    // A failed ASSERT leaves Show but not the test that called it. A caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop there too.
    ASSERT_TRUE(window);
    FrShow(window, 1);
    // The rectangle must stay inside the 432 by 480 corner that the callers compare. A larger
    // window needs a larger corner, as in the two unlock tests that place the window themselves.
    FrSetRect(window, Vec2{4, 4}, Vec2{420, 470});
    Draw();
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

TEST_F(VnGoldenTest, TheWindowWithItsTabsAndAnEmptyPage) {
  // Without a GL context there are no pixels to compare, so the test counts as skipped and not as
  // failed.
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Begin(11);
  Notice196(VN_PAGE_SELL, 0);
  Notice203Factor(VN_PAGE_BUY, 1.0f);
  Notice196(VN_PAGE_UNASSIGNED, 0);
  // Tabs count from 0 in the order of the notices: sell is 0, buy is 1, and 2 is the kind without
  // a page.
  ClickTab(2);
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  // The window's least size, room for the merchant pages.
  FrSetRect(window, Vec2{4, 4}, Vec2{420, 470});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnWindowTabs.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheSellPageWithTheBagsAndAChosenStack) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Stock();
  Begin(11);
  // No row is clicked in this test, so whatever stack the picture shows as chosen is the page's
  // own choice.
  Notice196(VN_PAGE_SELL, 0);
  ASSERT_NO_FATAL_FAILURE(Show());
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnSellPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheCollectPageWithItsMissingLine) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Stock();
  // The same collection 5 as the pelts in Stock, but 15 of them: the 12 in the bag fall 3 short.
  // The cloak and the charm are the rewards.
  Item(40, "Wolf pelt", 5, 0, 15, 0, 0);
  Item(41, "Fur cloak", 0, 80, 1, 0, 0);
  Item(42, "Hunter's charm", 0, 40, 1, 0, 0);
  Begin(11);
  // The list names items by id, so 40 to 42 have to exist by now. It goes out before the 198 that
  // brings the collect page.
  Send(132, {{2, LoopbackHexWords({40, 41, 42})}});
  Send(198, {{1, "2"}, {2, "\"\\u0108\\u0107Bring me wolf pelts and pick a reward.\\u0001\""}});
  ASSERT_NO_FATAL_FAILURE(Show());
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnCollectPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheTraderSellPageWithAQuote) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Stock();
  Goods(25, "Spun wool", 11, 25, 100, 2);
  Goods(26, "Linen thread", 11, 7, 100, 3);
  Begin(11);
  // Field 2 is the category, 11, which matches the type that Goods gave items 25 and 26.
  Send(206, {{1, "13"}, {2, "11"}, {3, "10"}, {4, "0"}});
  const FrId page = Page(VN_PAGE_TRADE_SELL);
  ASSERT_TRUE(page);
  Send(132, {{2, LoopbackHexWords({26})}});
  // One word for the one item in the 132 before it: 35 belongs to item 26. Item 25 is left out of
  // both lists, so it is the one to ask a quote for.
  Send(250, {{2, LoopbackHexWords({35})}});
  Send(134, {{1, "13"}});
  uint32_t row = 0;
  // The inventory writes the row's frame through the pointer. Starting from 0 lets the next check
  // catch an item without a row.
  FrSendMsg(FrGetChild(page, VN_TSELL_CHILD_INVENTORY), VN_INV_MSG_ROW, 25, reinterpret_cast<uintptr_t>(&row));
  ASSERT_TRUE(row);
  FrNotifyParent(FrId(row), VN_ITEM_NOTIFY_CLICK, 0, 0);
  Press(page, VN_TSELL_CHILD_QUOTE);
  // The answer follows the press that asks for it and names the item again: 40 for item 25.
  Send(248, {{1, "25"}, {2, "40"}});
  ASSERT_NO_FATAL_FAILURE(Show());
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnTradeSellPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheTraderBuyPageWithTheProfessionButtons) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OwnCharacterOf(1);
  // Sorting by profession depends on the player's own, so the test makes sure it is 1 before it
  // draws anything.
  ASSERT_EQ(ChCliAgentSortedFindA(ChCliGetPlayerChar()), 1u);
  CarriedGold(500);
  const char* names[] = {"Rune of strength", "Rune of the wild", "Plain sigil", "Rune of the guard"};
  // By position: 51 and 54 are of the player's profession 1, 52 is of profession 2, and 53 has
  // none.
  const uint32_t professions[] = {1, 2, 0, 1};
  for (uint32_t i = 0; i < 4; ++i) {
    Goods(51 + i, names[i], 8, 1, 0, 0);
    Send(350, {{1, std::to_string(51 + i)}, {2, std::to_string(professions[i])}});
  }
  Begin(11);
  Send(206, {{1, "12"}, {2, "257"}, {3, "1"}, {4, "0"}});
  Send(132, {{2, LoopbackHexWords({51, 52, 53, 54})}});
  // Four words for the four items, in the same order: 51 gets 120, 52 gets 160, 53 gets 60 and 54
  // gets 150.
  Send(250, {{2, LoopbackHexWords({120, 160, 60, 150})}});
  Send(134, {{1, "12"}});
  ASSERT_NO_FATAL_FAILURE(Show());
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnTradeBuyPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheSkillUnlockPageWithAChosenSkill) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // 2000 reward points.
  OwnCharacterOf(1);
  Send(234, {{12, "2000"}});
  Begin(11);
  Notice196(VN_PAGE_UNLOCK_SKILL, 0);
  const FrId page = Page(VN_PAGE_UNLOCK_SKILL);
  ASSERT_TRUE(page);
  // The skills arrive in two parts, 1 and 2 first, then 3 to 5, and 226 follows the last part. The
  // choice below needs skill 3 in the list, so it has to wait for them.
  Send(225, {{1, "3"}, {3, LoopbackHexWords({1, 2})}});
  Send(225, {{1, "2"}, {3, LoopbackHexWords({3, 4, 5})}});
  Send(226, {{1, "16"}});
  FrSendMsg(FrGetChild(page, VN_USKILL_CHILD_LIST), 76, 3, 0);
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  // Larger than the rectangle in Show, hence the separate steps and the 472 by 570 corner.
  FrSetRect(window, Vec2{4, 4}, Vec2{460, 560});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnUnlockSkillPage.png", 472, 570, 2);
}

TEST_F(VnGoldenTest, TheItemUnlockPageWithAChosenItem) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // 2000 reward points.
  OwnCharacterOf(1);
  Send(234, {{12, "2000"}});
  // Runes of category 0 (professions 1, 2 and none), one already unlocked.
  const char* names[] = {"Rune of strength", "Rune of the wild", "Plain sigil", "Rune of the guard"};
  const uint32_t professions[] = {1, 2, 0, 1}, prices[] = {500, 500, 0, 800};
  for (uint32_t i = 0; i < 4; ++i) {
    Goods(51 + i, names[i], 8, 1, 0, 0);
    // A word holds its kind from bit 20 upward and its argument below. For a price of 500 the
    // second word is 0x266001F4, where 0x266 is 614 and 0x1F4 is 500.
    const uint32_t mods[2] = {603u << 20, (614u << 20) | prices[i]};
    std::u16string name = u"\u0108\u0107";
    // Widens the name one char at a time, which is right for plain ASCII only.
    for (const char* c = names[i]; *c; ++c) name += char16_t(*c);
    name += u"\u0001";
    ASSERT_TRUE(ItCliItemSetDetails(51 + i, 0, 1, name.c_str(), 2, mods));
    Send(350, {{1, std::to_string(51 + i)}, {2, std::to_string(professions[i])}});
  }
  Begin(11);
  Notice196(VN_PAGE_UNLOCK_ITEM, 0);
  const FrId page = Page(VN_PAGE_UNLOCK_ITEM);
  ASSERT_TRUE(page);
  Send(132, {{2, LoopbackHexWords({51, 52, 53, 54})}});
  Send(133, {{1, "15"}});
  // Groups are looked up by profession. Item 54 is the fourth rune, of profession 1, so its row is
  // in group 1.
  const FrId group = CtlFrameListGetItem(CtlViewGetContent(FrGetChild(page, VN_UITEM_CHILD_GROUPS)), 1);
  ASSERT_TRUE(group);
  FrNotifyParent(CtlFrameListGetItem(FrGetChild(group, VN_UITEM_GROUP_CHILD_ROWS), 54), VN_ITEM_NOTIFY_CLICK, 0, 0);
  const FrId window = Window();
  ASSERT_TRUE(window);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{460, 560});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnUnlockItemPage.png", 472, 570, 2);
}

TEST_F(VnGoldenTest, TheSkillLearningPageWithItsCostLine) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // 3 skill points, none bought: a point and 50 gold; skill 6 known, 8 elite.
  OwnCharacterOf(1);
  Send(234, {{14, "3"}, {15, "3"}});
  Send(221, {{1, "6"}, {2, "1"}});
  CarriedGold(500);
  Begin(11);
  // The top bit travels with the id and marks skill 8 as elite, so the word sent is 0x80000008.
  Send(132, {{2, LoopbackHexWords({5, 6, 7, 8 | 0x80000000u})}});
  Send(204, {{1, "10"}});
  const FrId page = Page(VN_PAGE_LEARN_SKILL);
  ASSERT_TRUE(page);
  // Picks skill 7 by its id, one that is neither known nor elite.
  FrSendMsg(FrGetChild(page, VN_LEARN_CHILD_LIST), 76, 7, 0);
  Show();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnLearnSkillPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheHeroUnlockPageWithTheChosenHerosStatus) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // 2000 reward points; Kai (hero 1) chosen as the list's first, Lea unlocked.
  Send(234, {{12, "2000"}});
  Begin(11);
  Notice196(VN_PAGE_UNLOCK_HERO, 0);
  // The comma lists run in parallel, one value for each hero. In field 7, 0,1 leaves hero 1 locked
  // and marks hero 2 as unlocked.
  Send(120, {{1, "0"}, {3, "1,2"}, {4, "2,3"}, {5, "254176,254176"}, {6, "0,0"}, {7, "0,1"}});
  ASSERT_TRUE(Page(VN_PAGE_UNLOCK_HERO));
  Show();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnUnlockHeroPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheCraftPageWithItsMaterialCounts) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  // 3 skill points and 500 gold; iron ingots (material 5) of 5, 2 and 5.
  Stock();
  Send(234, {{14, "3"}});
  // 12 ingots over three stacks. The blade's 3 are more than the middle stack holds, so a right
  // count has to add the stacks up.
  const uint32_t ingots[3] = {5, 2, 5};
  for (uint32_t i = 0; i < 3; ++i) {
    Goods(71 + i, "Iron ingot", 11, ingots[i], 100, 4 + i);
    // The material number sits from bit 8 upward: 5 gives 0x500 below the kind, 0x25000500 in all.
    const uint32_t mods[1] = {(592u << 20) | (5u << 8)};
    ASSERT_TRUE(ItCliItemSetDetails(71 + i, 0, ingots[i], u"\u0108\u0107Iron ingot\u0001", 1, mods));
  }
  // The blade (50 gold, a point, 3 ingots) and the helm (2 ingots and 2
  // leather straps, which the player lacks): the helm chosen.
  const char* names[2] = {"Iron blade", "Iron helm"};
  for (uint32_t i = 0; i < 2; ++i) {
    // Field 6 ties the item to its formula: 76 gets kGdFormulaDemoBlade + 1 and 77 the one after.
    // Item and Goods send 0 there.
    Send(354, {{1, std::to_string(76 + i)}, {2, "0x3E0FF"}, {3, "0"}, {4, "0"}, {5, "0"},
               {6, std::to_string(kGdFormulaDemoBlade + 1 + i)}, {7, "1"}, {8, "0"}, {9, "100"}});
    Send(356, {{1, std::to_string(76 + i)}, {2, "0"}, {3, "1"},
               {4, std::string("\"\\u0108\\u0107") + names[i] + "\\u0001\""}});
  }
  Begin(11);
  Send(132, {{2, LoopbackHexWords({76, 77})}});
  Notice203(VN_PAGE_CRAFT, 0);
  const FrId page = Page(VN_PAGE_CRAFT);
  ASSERT_TRUE(page);
  // The list is the content of the view, so the message goes there and not to the child itself. 77
  // is the helm.
  FrSendMsg(CtlViewGetContent(FrGetChild(page, VN_CRAFT_CHILD_LIST)), 88, 77, 0);
  Show();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnCraftPage.png", 432, 480, 2);
}

TEST_F(VnGoldenTest, TheCustomizePageWithACustomizedItemInGrey) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Stock();
  // A plain cloak that can be customized, chosen; a walking stick customized already.
  const char* names[2] = {"Plain cloak", "Walking stick"};
  for (uint32_t i = 0; i < 2; ++i) {
    Send(354, {{1, std::to_string(74 + i)}, {2, "0x3E0FF"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"},
               {8, "0x2000000"}, {9, "25"}});
    Send(356, {{1, std::to_string(74 + i)}, {2, "0"}, {3, "1"},
               {4, std::string("\"\\u0108\\u0107") + names[i] + "\\u0001\""}});
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(74 + i)}, {3, "100"},
               {4, std::to_string(7 + i)}});
  }
  // Names item 75, the walking stick, so it comes after the loop that makes it and before the page
  // opens.
  Send(317, {{1, "75"}, {2, "\"Hero's\""}});
  Begin(11);
  Notice196(VN_PAGE_CUSTOMIZE, 100);
  const FrId page = Page(VN_PAGE_CUSTOMIZE);
  ASSERT_TRUE(page);
  uint32_t row = 0;
  FrSendMsg(FrGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY), VN_INV_MSG_ROW, 74, reinterpret_cast<uintptr_t>(&row));
  ASSERT_TRUE(row);
  FrNotifyParent(FrId(row), VN_ITEM_NOTIFY_CLICK, 0, 0);
  Show();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnCustomizePage.png", 432, 480, 2);
}

}  // namespace

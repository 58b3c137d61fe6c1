// The crafting material cache over the player's items from the server half,
// and the craft page opened by the crafter's notice (132 then 203 of kind
// 3): the largest quantity, the detail row's costs and red counts, the
// stacks a craft hands over, the requests the server half receives and
// the answers.
#include "Client/Character/ChCliApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"
#include "support/FuzzSeeds.h"
#include "support/worldstate/WsSeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVnCraftBag = 100, kVnCraftStackable = 0x80000;

// Modifier 592 (the material number) in bits 8-17.
constexpr uint32_t Mod592(uint32_t material) { return (592u << 20) | (material << 8); }

class VnCraftTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    PrSetBool(VnBagPrefId(0), 1);
    Bag(0, kVnCraftBag);
    sound.Start();
  }
  void TearDown() override {
    VnElementCacheDestroy();
    prefs_.reset();
    GmVendorKit::TearDown();
  }

  // An item: type, quantity, data flags, definition (none below 0) and batch factor, modifiers.
  void Item(uint32_t id, uint32_t type, uint32_t quantity, uint32_t flags, int32_t definition, uint32_t batch,
            const std::vector<uint32_t>& mods = {}) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)}, {4, "0"}, {5, "0"},
               {6, std::to_string(definition + 1)}, {7, std::to_string(batch)}, {8, std::to_string(flags)}, {9, "1"}});
    Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, std::to_string(quantity)},
               {4, "\"\\u0108\\u0107I" + std::to_string(id) + "\\u0001\""}});
    if (!mods.empty()) {
      const wchar name[] = u"\u0108\u0107Stuff\u0001";
      ASSERT_TRUE(ItCliItemSetDetails(id, 0, quantity, name, uint32_t(mods.size()), mods.data()));
    }
  }
  void Carry(uint32_t item, uint32_t slot, uint32_t bag = kVnCraftBag) {
    Send(321, {{1, std::to_string(kGmVendorKitPlayer)}, {2, std::to_string(item)}, {3, std::to_string(bag)},
               {4, std::to_string(slot)}});
  }
  // A stack of material `material` carried in slot `slot`.
  void Material(uint32_t id, uint32_t material, uint32_t quantity, uint32_t slot) {
    Item(id, 11, quantity, kVnCraftStackable, -1, 0, {Mod592(material)});
    Carry(id, slot);
  }
  void Quantity(uint32_t item, uint32_t quantity) {
    Send(316, {{1, std::to_string(item)}, {2, std::to_string(quantity)}});
  }
  void Gone(uint32_t item) { Send(353, {{1, "0"}, {2, std::to_string(item)}}); }
  // Counter 13 (the skill points) made `points`.
  void Points(uint32_t points) { Send(234, {{14, std::to_string(points)}}); }
  // An offer of formula `definition` with the batch factor and data flags.
  void Offer(uint32_t id, uint32_t definition, uint32_t batch, uint32_t flags = 0) {
    Item(id, 0, 1, flags, int32_t(definition), batch);
  }
  FrId CraftPage(const std::vector<uint32_t>& offers) {
    Begin(11);
    Send(132, {{2, LoopbackHexWords(offers)}});
    Notice203(VN_PAGE_CRAFT, 0);
    return Page(VN_PAGE_CRAFT);
  }
  static FrId Offers(FrId page) { return CtlViewGetContent(FrGetChild(page, VN_CRAFT_CHILD_LIST)); }
  static void Pick(FrId page, uint32_t item) {
    ASSERT_TRUE(CtlFrameListGetItem(Offers(page), int32_t(item))) << item;
    FrSendMsg(Offers(page), 88, item, 0);
  }
  static FrId Detail(FrId page) { return FrGetChild(page, VN_CRAFT_CHILD_DETAIL); }
  static FrId Edit(FrId page) { return FrGetChild(Detail(page), VN_CRAFT_ROW_CHILD_QUANTITY); }
  // The player types a quantity into the detail row's edit.
  static void Choose(FrId page, uint32_t quantity) {
    FrSendMsg(Edit(page), VN_QUANTITY_MSG_SET, quantity, 0);
    FrNotifyParent(Edit(page), VN_QUANTITY_NOTIFY_CHANGED, FrSendMsg(Edit(page), VN_QUANTITY_MSG_GET, 0, 0), 0);
  }
  static bool CanCraft(FrId page) { return FrIsEnabled(FrGetChild(page, VN_CRAFT_CHILD_CRAFT)) != 0; }
  static std::string Source(FrId text) {
    Array<wchar> out;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&out));
    return out.Count() && out[0] ? GmTextSpy(out.Data()) : "";
  }
  static uint32_t Colour(FrId text) {
    uint32_t colour = 0;
    FrSendMsg(text, 71, 0, reinterpret_cast<uintptr_t>(&colour));
    return colour;
  }
  static std::string MlSource(FrId text) {
    Array<wchar> out;
    CtlTextMlGetSourceText(text, &out);
    return out.Count() && out[0] ? GmTextSpy(out.Data()) : "";
  }
  static std::string Amount(uint32_t n) { return GmTextSpy(TextFormatId(4, 1, n, 0)); }
  // The detail row's gold cost (the money display's child 2 below 1,000).
  static std::string Gold(FrId page) { return Source(FrGetChild(FrGetChild(Detail(page), VN_CRAFT_ROW_CHILD_GOLD), 2)); }
  // The shown material entries of the detail row: "<cell>:<count>" with "!" when red.
  static std::vector<std::string> Counts(FrId page) {
    std::vector<std::string> out;
    const FrId pane = FrGetChild(Detail(page), VN_CRAFT_ROW_CHILD_FORMULA);
    for (int32_t j = 0; j < 4; ++j) {
      const FrId entry = FrGetChild(pane, j);
      if (!FrIsVisible(entry)) continue;
      uint32_t cell = 0;
      FrSendMsg(FrGetChild(entry, VN_CRAFT_MATERIAL_CHILD_ICON), 71, 0, reinterpret_cast<uintptr_t>(&cell));
      const FrId count = FrGetChild(entry, VN_CRAFT_MATERIAL_CHILD_COUNT);
      out.push_back(std::to_string(cell) + ":" + Source(count) +
                    (Colour(count) == VN_CRAFT_COLOUR_SHORT ? "!" : ""));
    }
    return out;
  }
  // What the tooltip of `owner` shows once the mouse rests on it.
  static std::string TipShown(FrId owner) {
    FrTipSetActive(FrGetRecord(owner));
    const FrId open = FrGetChild(0, FR_CHILD_TOOLTIP);
    Array<wchar> source;
    if (open) CtlTextMlGetSourceText(FrGetChild(open, 0), &source);
    FrTipSetActive(nullptr);
    return !open ? "none" : source.IsEmpty() ? "empty" : GmTextSpy(source.Data());
  }
  static std::vector<uint32_t> Walk(uint32_t material) {
    std::vector<uint32_t> out;
    int32_t cursor = 0;
    for (uint32_t item; (item = VnElementCacheNext(material, &cursor)) && out.size() < 100;) out.push_back(item);
    return out;
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
};

// The cache over the player's stacks: smallest first, equal quantities in
// the order they came, re-sorted by quantity changes, nodes reused, other
// items ignored, one node per item.
// The server may open the craft page before the player's inventory has
// come: no gold is known yet, so a formula that costs gold cannot be made.
TEST_F(VnCraftTest, ACraftPageBeforeTheInventoryCountsNoGold) {
  ItCliReset();
  Points(5);
  Offer(31, kGdFormulaOneMaterial, 1);
  const FrId page = CraftPage({31});
  ASSERT_TRUE(page);
  Pick(page, 31);
  EXPECT_FALSE(CanCraft(page));
}

TEST_F(VnCraftTest, TheCacheWalksEachMaterialsStacksSmallestFirst) {
  Material(41, 5, 5, 0);
  Material(42, 5, 2, 1);
  Material(43, 5, 5, 2);
  Material(44, 7, 9, 3);
  Item(45, 0, 3, 0, -1, 0);  // not a material
  Carry(45, 4);
  Item(46, 11, 4, 0, -1, 0);  // of the material type, but naming no material
  Carry(46, 5);
  VnElementCacheBuild();
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{42, 41, 43}));
  EXPECT_EQ(VnElementCacheGetTotal(5), 12u);
  EXPECT_EQ(Walk(6), std::vector<uint32_t>{}) << "an empty material ends at once";
  EXPECT_EQ(log.Count("material number 41"), 1u);

  // Other items: every operation answers 0 and changes nothing.
  EXPECT_EQ(VnElementCacheAddItem(45), 0u);
  EXPECT_EQ(VnElementCacheUpdateItem(45), 0u);
  EXPECT_EQ(VnElementCacheRemoveItem(45), 0u);
  EXPECT_EQ(VnElementCacheAddItem(46), 0u);
  EXPECT_EQ(log.Count("material number 41"), 1u) << "one line per item";

  // 9 down to 1: the stack moves before every larger one, the total drops by 8.
  Material(47, 7, 4, 6);
  VnElementCacheAddItem(47);
  EXPECT_EQ(Walk(7), (std::vector<uint32_t>{47, 44}));
  Quantity(44, 1);
  EXPECT_EQ(VnElementCacheUpdateItem(44), 1u);
  EXPECT_EQ(VnElementCacheUpdateItem(44), 0u) << "unchanged";
  EXPECT_EQ(Walk(7), (std::vector<uint32_t>{44, 47}));
  EXPECT_EQ(VnElementCacheGetTotal(7), 5u);

  // The same item added again is one stack, not two.
  EXPECT_EQ(VnElementCacheAddItem(41), 1u);
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{42, 41, 43}));
  EXPECT_EQ(VnElementCacheGetTotal(5), 12u);

  // A removed stack's node is the next one used: the walk and the totals follow.
  EXPECT_EQ(VnElementCacheRemoveItem(42), 1u);
  EXPECT_EQ(VnElementCacheRemoveItem(42), 0u);
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{41, 43}));
  Material(48, 5, 3, 7);
  EXPECT_EQ(VnElementCacheAddItem(48), 1u);
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{48, 41, 43}));
  EXPECT_EQ(VnElementCacheGetTotal(5), 13u);
  // A stack the server took away leaves the cache even when the client no longer holds it.
  Gone(43);
  EXPECT_EQ(VnElementCacheRemoveItem(43), 1u);
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{48, 41}));
  EXPECT_EQ(VnElementCacheGetTotal(5), 8u);
}

// Every carried item counts, not only the first 54 the build used to ask for.
TEST_F(VnCraftTest, TheCacheCountsMaterialsPastTheFirstFiftyFourItems) {
  Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, "1"}, {4, "101"}, {5, "60"}, {6, "0"}});
  for (uint32_t i = 0; i < 58; ++i) {
    Item(200 + i, 0, 1, 0, -1, 0);
    Carry(200 + i, i, 101);
  }
  Material(41, 5, 4, 58);
  Material(42, 5, 6, 59);
  Carry(41, 58, 101);
  Carry(42, 59, 101);
  VnElementCacheBuild();
  EXPECT_EQ(VnElementCacheGetTotal(5), 10u);
  EXPECT_EQ(Walk(5), (std::vector<uint32_t>{41, 42}));
}

// {gold, skill points, stacks of material 5, data flags, formula, batch
// factor} -> the largest quantity: gold, points and materials limit it,
// then the cap of the item's kind; an offer without a formula makes none.
TEST_F(VnCraftTest, TheLargestQuantityFollowsGoldPointsMaterialsAndCaps) {
  struct Case {
    const char* name;
    uint32_t gold, points, stack, flags;
    int32_t definition;
    uint32_t batch, largest;
  };
  const Case cases[] = {
      {"gold for 3", 35, 0, 100, 0, kGdFormulaOneMaterial, 1, 3},
      {"points for 4", 0, 13, 0, 0, kGdFormulaPointsOnly, 1, 4},
      {"material for 3 at batch 2", 1000, 0, 7, 0, kGdFormulaOneMaterial, 2, 3},
      {"plenty: capped at 10", 100000, 0, 900, 0, kGdFormulaOneMaterial, 1, 10},
      {"plenty, stackable: 250", 100000, 0, 900, kVnCraftStackable, kGdFormulaOneMaterial, 1, 250},
      {"plenty, one at a time", 100000, 0, 900, 0x2, kGdFormulaOneMaterial, 1, 1},
      {"cannot pay one", 9, 0, 100, kVnCraftStackable, kGdFormulaOneMaterial, 1, 0},
      {"no material needed at batch 0", 1000, 0, 0, 0, kGdFormulaOneMaterial, 0, 10},
      {"no formula", 1000, 100, 100, 0, -1, 1, 0},
  };
  uint32_t item = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++item;
    CarriedGold(c.gold);
    Points(c.points);
    if (c.stack) Material(item + 100, 5, c.stack, 0);
    Item(item, 0, 1, c.flags, c.definition, c.batch);
    VnElementCacheBuild();
    EXPECT_EQ(VnCraftLargest(item), c.largest);
    VnElementCacheDestroy();
    if (c.stack) Gone(item + 100);
  }
  EXPECT_EQ(log.Count("without a formula"), 1u);
}

// The detail row shows the costs of the chosen quantity at once, marks
// what the player lacks in red with the missing amount in the tooltip,
// swaps the icons of materials 38 and 40, and follows the stock.
// Two craft notices make two pages on one material cache: the second does
// not build another, and the first page's end leaves it to the second, whose
// stock still follows the inventory.
TEST_F(VnCraftTest, TwoCraftPagesShareTheCacheUntilTheLastGoes) {
  CarriedGold(1000);
  Points(5);
  Material(41, 38, 3, 0);
  Offer(31, kGdFormulaSwapped, 1);
  const FrId first = CraftPage({31});
  ASSERT_TRUE(first);
  Notice203(VN_PAGE_CRAFT, 0);
  ASSERT_TRUE(VnElementCacheExists());
  FrDestroy(first);
  Frame();
  EXPECT_TRUE(VnElementCacheExists()) << "the second page still uses it";
  Gone(41);
  EXPECT_EQ(VnElementCacheGetTotal(38), 0u);
}

TEST_F(VnCraftTest, TheDetailRowFollowsTheQuantityAndTheStock) {
  CarriedGold(1000);
  Points(5);
  Material(41, 38, 3, 0);
  Material(42, 40, 5, 1);
  Material(43, 40, 4, 2);
  Offer(31, kGdFormulaSwapped, 1);
  Offer(32, kGdFormulaOneMaterial, 1);
  const FrId page = CraftPage({31, 32});
  ASSERT_TRUE(page);
  Pick(page, 31);
  // 20 gold, 2 points, one of 38 and two of 40 a piece: 2 pieces by the points.
  EXPECT_TRUE(FrIsVisible(Edit(page)));
  EXPECT_EQ(FrSendMsg(Edit(page), VN_QUANTITY_MSG_GET, 0, 0), 1u);
  EXPECT_EQ(Gold(page), Amount(20));
  EXPECT_EQ(Counts(page), (std::vector<std::string>{"40:" + Amount(1), "38:" + Amount(2)}));
  EXPECT_TRUE(CanCraft(page));
  Choose(page, 2);
  EXPECT_EQ(Gold(page), Amount(40));
  EXPECT_EQ(Counts(page), (std::vector<std::string>{"40:" + Amount(2), "38:" + Amount(4)}));
  const FrId points = FrGetChild(Detail(page), VN_CRAFT_ROW_CHILD_POINTS);
  EXPECT_TRUE(FrIsVisible(points));
  EXPECT_EQ(MlSource(FrGetChild(points, VN_CRAFT_PANE_CHILD_TEXT)), Amount(4));
  const std::string pointsName = "2506{1:4,10:" + GmTextSpy(TextFromId(69952)) + "}";
  EXPECT_EQ(TipShown(points), "973{10:" + pointsName + "}");
  // The last stack of 38 goes: nothing can be made, the count turns red and
  // the tooltip names the missing amount.
  Gone(41);
  EXPECT_EQ(Counts(page), (std::vector<std::string>{"40:" + Amount(1) + "!", "38:" + Amount(2)}));
  const FrId entry = FrGetChild(FrGetChild(Detail(page), VN_CRAFT_ROW_CHILD_FORMULA), 0);
  const std::string shard = "2506{1:1,10:" + GmTextSpy(ItCliGetItemTypeName(38)) + "}";
  EXPECT_EQ(TipShown(entry), "974{10:" + shard + ",1:1}");
  EXPECT_FALSE(FrIsVisible(Edit(page)));
  EXPECT_FALSE(CanCraft(page));
  // One stack arrives: one piece, no edit, the count plain again.
  Material(44, 38, 1, 3);
  EXPECT_EQ(Counts(page), (std::vector<std::string>{"40:" + Amount(1), "38:" + Amount(2)}));
  EXPECT_EQ(TipShown(entry), "973{10:" + shard + "}");
  EXPECT_FALSE(FrIsVisible(Edit(page))) << "one piece: no edit";
  EXPECT_TRUE(CanCraft(page));
  // Points below one piece's: the pane turns red and names the missing point.
  Points(1);
  EXPECT_FALSE(CanCraft(page));
  EXPECT_EQ(TipShown(points), "974{10:2506{1:2,10:" + GmTextSpy(TextFromId(69952)) + "},1:1}");
  // An offer without skill points hides the pane.
  Pick(page, 32);
  EXPECT_FALSE(FrIsVisible(points));
}

// A craft hands over the gold and whole stacks, smallest first, while
// their sum is below the need; more than 16 stacks is refused here.
TEST_F(VnCraftTest, ACraftGivesTheSmallestStacksAndReceivesTheItems) {
  CarriedGold(1000);
  Material(41, 5, 5, 0);
  Material(42, 5, 2, 1);
  Material(43, 5, 5, 2);
  Offer(31, kGdFormulaOneMaterial, 6);  // six of material 5 a piece
  Offer(32, kGdFormulaOneMaterial, 1, kVnCraftStackable);
  const FrId page = CraftPage({31, 32});
  ASSERT_TRUE(page);
  Pick(page, 31);
  Trades();
  Press(page, VN_CRAFT_CHILD_CRAFT);
  Press(page, VN_CRAFT_CHILD_CRAFT);
  EXPECT_EQ(Trades(), (std::vector<std::string>{"80 3: 10 gold, 42 41 | 0 gold, 31"})) << "one at a time";
  EXPECT_FALSE(CanCraft(page));
  Send(199, {{1, "3"}, {2, "3"}});
  ASSERT_TRUE(FrGetChild(page, VN_CRAFT_CHILD_BOX));
  EXPECT_TRUE(CanCraft(page));
  // Three pieces of the stackable offer: 3 of material 5 from the 2 and a 5.
  Pick(page, 32);
  Choose(page, 3);
  Press(page, VN_CRAFT_CHILD_CRAFT);
  EXPECT_EQ(Trades(), (std::vector<std::string>{"83 3: 30 gold, 42x1 41x1 | 0 gold, 32x3"}));
  Send(205, {{1, "3"}});
  EXPECT_TRUE(sound.Played(VN_SOUND_CRAFT));
  EXPECT_TRUE(CanCraft(page)) << "the page stays for the next craft";
  // A double click on an offer (its first click picks it) crafts it.
  Pick(page, 31);
  FrNotifyParent(CtlFrameListGetItem(Offers(page), 31), 8, 0, 0);
  EXPECT_EQ(Trades().size(), 1u);
  Send(205, {{1, "3"}});
  // The sender refusing (the own character cannot act) leaves the page idle.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_CRAFT_CHILD_CRAFT);
  EXPECT_TRUE(Trades().empty());
  EXPECT_TRUE(CanCraft(page));
}

// {stacks the need takes} -> sent, or refused with text 976 and nothing sent.
TEST_F(VnCraftTest, ACraftOfMoreThanSixteenStacksIsRefusedHere) {
  Send(322, {{1, std::to_string(kGmVendorKitPlayer)}, {2, "1"}, {3, "1"}, {4, "101"}, {5, "20"}, {6, "0"}});
  CarriedGold(1000);
  for (uint32_t i = 0; i < 17; ++i) {
    Item(50 + i, 11, 1, kVnCraftStackable, -1, 0, {Mod592(5)});
    Carry(50 + i, i, 101);
  }
  Offer(31, kGdFormulaOneMaterial, 16);
  Offer(32, kGdFormulaOneMaterial, 17);
  const FrId page = CraftPage({31, 32});
  ASSERT_TRUE(page);
  struct Case {
    uint32_t offer;
    bool sent;
  };
  for (const Case& c : {Case{32, false}, Case{31, true}}) {
    SCOPED_TRACE(c.offer);
    Pick(page, c.offer);
    EXPECT_TRUE(CanCraft(page));
    Trades();
    Press(page, VN_CRAFT_CHILD_CRAFT);
    const std::vector<std::string> trades = Trades();
    EXPECT_EQ(trades.size(), c.sent ? 1u : 0u);
    const FrId box = FrGetChild(page, VN_CRAFT_CHILD_BOX);
    EXPECT_EQ(box != 0, !c.sent);
    if (box) {
      Array<wchar> text;
      CtlTextMlGetSourceText(CtlViewGetContent(FrGetChild(FrGetChild(box, 0), DLG_MSG_CHILD_VIEW)), &text);
      EXPECT_EQ(text.Count() ? GmTextSpy(text.Data()) : "", GmTextSpy(TextFromId(976)));
      FrDestroy(box);
    }
    if (c.sent) EXPECT_EQ(trades[0].substr(0, 14), "80 3: 10 gold,");
  }
}

// Seeds for the vendor session target: each message as its index among the
// target's ids, its length and its bytes after the id. The craft and
// customize pages over stacks that come, change and go, answers of both
// kinds; then material numbers and formulas out of range.
TEST_F(VnCraftTest, VendorSessionSeeds) {
  static constexpr uint16_t kIds[] = {120, 132, 133, 134, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
                                      213, 214, 216, 217, 225, 226, 248, 250, 313, 314, 315, 316, 317, 318, 319, 321,
                                      322, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 334, 335, 336, 337, 338,
                                      339, 340, 341, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355,
                                      356, 357, 358, 360, 361, 362, 363, 364, 365, 367, 368, 369};
  using Fields = std::vector<LoopbackFieldValue>;
  auto seed = [&](const std::vector<std::pair<uint32_t, Fields>>& session) {
    std::vector<uint8_t> out;
    for (const auto& [id, fields] : session) {
      // The message as it travels: the server's end packs it.
      const std::vector<uint8_t> record = wsseeds::Stream(rig.table, {wsseeds::Record(rig.table, id, fields)});
      const auto at = std::find(std::begin(kIds), std::end(kIds), id);
      EXPECT_TRUE(at != std::end(kIds) && record.size() >= 2 && record.size() - 2 <= 255 && record[0] == (id & 0xFF))
          << id;
      if (at == std::end(kIds) || record.size() < 2 || record.size() - 2 > 255) continue;
      out.push_back(uint8_t(at - std::begin(kIds)));
      out.push_back(uint8_t(record.size() - 2));
      out.insert(out.end(), record.begin() + 2, record.end());
    }
    return out;
  };
  auto item = [](uint32_t id, uint32_t type, uint32_t definition, uint32_t flags) {
    return std::pair<uint32_t, Fields>{354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, std::to_string(type)},
                                             {6, std::to_string(definition)}, {7, "2"}, {8, std::to_string(flags)}}};
  };
  auto details = [](uint32_t id, uint32_t quantity, uint32_t mod) {
    return std::pair<uint32_t, Fields>{356, {{1, std::to_string(id)}, {3, std::to_string(quantity)}, {4, "\"Ore\""},
                                             {6, std::to_string(mod)}}};
  };
  auto place = [](uint32_t id, uint32_t slot) {
    return std::pair<uint32_t, Fields>{321, {{1, "10"}, {2, std::to_string(id)}, {3, "100"}, {4, std::to_string(slot)}}};
  };
  const std::pair<uint32_t, Fields> inventory{327, {{1, "10"}, {2, "0"}}},
      bag{322, {{1, "10"}, {2, "1"}, {3, "0"}, {4, "100"}, {5, "10"}, {6, "0"}}}, gold{323, {{1, "10"}, {2, "900"}}},
      begin{197, {{1, "11"}}};
  const std::vector<uint8_t> pages = seed({
      inventory, bag, gold,
      item(41, 11, 0, 0x80000), details(41, 5, Mod592(5)), place(41, 0),
      item(42, 11, 0, 0x80000), details(42, 2, Mod592(5)), place(42, 1),
      item(43, 11, 0, 0x80000), details(43, 5, Mod592(38)), place(43, 2),
      item(44, 0, 0, 0x2000000), details(44, 1, 0), place(44, 3),
      item(31, 0, kGdFormulaOneMaterial + 1, 0), details(31, 1, 0),
      item(32, 0, kGdFormulaSwapped + 1, 0x80000), details(32, 1, 0),
      begin, {132, {{2, LoopbackHexWords({31, 32})}}}, {203, {{1, "3"}, {2, "0"}}},
      {196, {{1, "4"}, {2, "100"}}},
      {316, {{1, "42"}, {2, "9"}}}, {353, {{1, "0"}, {2, "41"}}}, {317, {{1, "44"}, {2, "\"Mine\""}}},
      {199, {{1, "3"}, {2, "3"}}}, {205, {{1, "4"}}}, {205, {{1, "3"}}},
  });
  const std::vector<uint8_t> odd = seed({
      inventory, bag,
      item(41, 11, 0, 0), details(41, 7, Mod592(200)), place(41, 0),
      item(42, 11, 0, 0), details(42, 65535, Mod592(40)), place(42, 1),
      item(31, 0, 1498, 0x2), details(31, 1, 0),
      item(32, 0, 1497, 0), details(32, 1, 0),
      begin, {132, {{2, LoopbackHexWords({31, 32, 999, 0})}}}, {203, {{1, "3"}, {2, "7"}}},
      begin, {203, {{1, "3"}, {2, "0"}}}, {196, {{1, "4"}, {2, "4294967295"}}},
      {353, {{1, "0"}, {2, "42"}}}, {321, {{1, "10"}, {2, "42"}, {3, "100"}, {4, "2"}}},
  });
  ExpectFuzzSeedsCurrent("VendorSession", {{"craft-and-customize-stock-and-answers", pages},
                                           {"craft-odd-materials-and-formulas", odd}});
}

}  // namespace

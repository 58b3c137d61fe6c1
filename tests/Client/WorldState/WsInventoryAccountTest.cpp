// make run's "inventory" account: its game server's script
// (tests/support/loopback/scripts/game-inventory.txt) is the plain account's
// arrival, then the player's inventory, run against the real connection
// layer and item client by a walking loopback game server.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class WsInventoryAccountTest : public WsRunAccountTest {
 protected:
  // Arrives through the script and steps until the visibility word, its
  // last message, is in: the whole inventory and the worn items are.
  void ArriveWithInventory() {
    ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-inventory.txt")));
    ASSERT_TRUE(StepUntil([this] {
      bool in = false;
      InContext([&] { in = ItCliHasPlayerInventory() && ItCliItemExists(47) && ChCliGetVisibilityWord() == 23; });
      return in;
    }));
    ExpectScriptRunsToItsEnd(game1.Log());
  }
};

// run.txt's steps, unchanged, but for one block before the own player's
// report (89): the map's synchronisation awaited, then the inventory and the
// auxiliary bag, which the game view shows when it is made on that report.
TEST_F(WsInventoryAccountTest, TheScriptIsThePlainArrivalWithTheAuxiliaryBagThenTheInventory) {
  const LoopbackScript plain = Script("run.txt"), script = Script("game-inventory.txt");
  const std::vector<LoopbackStep>& steps = script.Steps();
  size_t at = 0;
  std::vector<uint32_t> block;
  for (const LoopbackStep& want : plain.Steps()) {
    if (want.kind == LoopbackStep::kSend && want.id == 89)
      while (at < steps.size() && !(steps[at].kind == LoopbackStep::kSend && steps[at].id == 89))
        block.push_back(steps[at++].kind == LoopbackStep::kExpect ? steps[at - 1].id : 0);
    ASSERT_LT(at, steps.size());
    EXPECT_TRUE(WsRoadSameStep(want, steps[at])) << "line " << steps[at].line << " differs from run.txt line " << want.line;
    ++at;
  }
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.front(), 153u) << "the block waits for the map's synchronisation first";
  EXPECT_EQ(std::count(block.begin(), block.end(), 153u), 1);
  for (size_t i = at; i < steps.size(); ++i)
    EXPECT_NE(steps[i].kind, LoopbackStep::kExpect) << "line " << steps[i].line << ": the inventory waits for nothing more";
}

TEST_F(WsInventoryAccountTest, ThePlayerCarriesFourBagsAndElevenItems) {
  ASSERT_NO_FATAL_FAILURE(ArriveWithInventory());
  ExpectNoFailures(game1.Log());
  InContext([] {
    ASSERT_TRUE(ItCliHasPlayerInventory());
    const uint32_t slots[4] = {20, 5, 10, 10};
    uint32_t items = 0;
    for (uint32_t bag = 0; bag < 4; ++bag) {
      std::vector<uint32_t> ids;
      EXPECT_EQ(ItCliGetBagItems(bag, &ids), slots[bag]) << bag;
      for (uint32_t id : ids) items += id ? 1 : 0;
    }
    EXPECT_EQ(items, 11u) << "eight items, the wood for the material storage, the salvage kit and the whetstone";
    EXPECT_EQ(ItCliGetItemQuantity(40), 10u) << "the stack";
    // The dye is tinted, in the list form: a dye word without that flag is a
    // packed colour record whose colour fields lie beyond its 16 bits, which
    // draws the picture black.
    const ItCliItemData* dye = ItCliGetItemData(43);
    EXPECT_EQ(dye->type, 10u) << "the dye";
    EXPECT_EQ(dye->flags & CONST_ITEM_DYE_LIST, CONST_ITEM_DYE_LIST);
    EXPECT_FALSE(ConstItemDyeIsDefault(dye->auxShort, dye->flags));
  });
}

// A double click uses an item by its type only when the item carries flag
// 0x1000000 (as the server sends it for kits, components and dyes); without
// it the run's kit, whetstone and dye began no apply drag. Each also fits
// the sword it is applied to in the run.
TEST_F(WsInventoryAccountTest, TheKitTheWhetstoneAndTheDyeAreUsedByTheirType) {
  ASSERT_NO_FATAL_FAILURE(ArriveWithInventory());
  constexpr uint32_t kUseByType = 0x1000000, kSword = 42;
  struct Row {
    const char* what;
    uint32_t item, type;
  };
  const Row rows[] = {{"the salvage kit", 70, 29}, {"the whetstone", 71, 8}, {"the dye", 43, 10}};
  InContext([&] {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.what);
      const ItCliItemData* data = ItCliGetItemData(r.item);
      EXPECT_EQ(data->type, r.type);
      EXPECT_EQ(data->flags & kUseByType, kUseByType);
    }
    EXPECT_EQ(ItCliGetItemMod606(70), 2u) << "a salvage kit: its drag is the salvage drag";
    EXPECT_TRUE(ItCliCanApplyUpgrade(kSword, 71)) << "the whetstone fits the sword";
  });
}

// The auxiliary bag (6) holds three items, and accepting them all (121)
// moves them into the backpack's free slots.
TEST_F(WsInventoryAccountTest, AcceptingTheAuxiliaryBagMovesItsItemsIntoTheBackpack) {
  ASSERT_NO_FATAL_FAILURE(ArriveWithInventory());
  InContext([] {
    std::vector<uint32_t> ids;
    ItCliGetBagItems(6, &ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{80, 81, 82, 0}));
    ItCliAcceptAll();
  });
  EXPECT_TRUE(StepUntil([this] {
    uint32_t left = 1;
    InContext([&] { left = ItCliGetBagUsedSlots(6); });
    return left == 0;
  }));
  InContext([] {
    // Slots 0, 3, 5, 6 and 7 were taken: the first free ones follow.
    for (uint32_t item : {80u, 81u, 82u}) EXPECT_EQ(ItCliGetItemBagIndex(item), 0u) << item;
    EXPECT_EQ(ItCliGetItemSlot(80), 1u);
    EXPECT_EQ(ItCliGetItemSlot(81), 2u);
    EXPECT_EQ(ItCliGetItemSlot(82), 4u);
  });
  ExpectNoFailures(game1.Log());
}

// Salvaging the sword with the kit: the server names the sword and offers
// its reserve's two parts (359); salvaging the first part takes the sword
// and the kit out and places the part. Upgrading the sword with the
// whetstone: the preview (366), the ready notice (365), and on accepting
// the keen sword in the sword's place.
TEST_F(WsInventoryAccountTest, TheServerAnswersSalvageAndUpgrade) {
  ASSERT_NO_FATAL_FAILURE(ArriveWithInventory());
  InContext([] {
    ItCliSendMsg134(ItCliGetPlayerOwnerKey(), 42);
    ItCliSendMsg133(0, 71);
    ItCliUpgradeAccept();
  });
  EXPECT_TRUE(StepUntil([this] {
    bool done = false;
    InContext([&] { done = ItCliGetItemBagIndex(74) == 1 && ItCliGetItemSlot(74) == 0; });
    return done;
  })) << "the keen sword in the sword's place (the pouch's slot 0)";
  InContext([] {
    EXPECT_EQ(ItCliGetItemBagIndex(71), IT_BAG_INDEX_NONE) << "the whetstone used up";
    // As the bag slot sends it: the item's own container.
    ItCliSalvageItem(ItCliGetItemContainer(74), 70, 74);
  });
  // The answer names the item and lists the two parts; a list the record
  // could not carry left the client without it, and no window opened.
  ASSERT_TRUE(StepUntil([this] { return SentCount(359) == 1; }));
  for (const LoopbackMessage& m : game1.Log().Messages()) {
    if (m.id != 359) continue;
    uint32_t item = 0, count = 0;
    ASSERT_TRUE(LoopbackGameWord(m, 2, &item) && LoopbackGameWord(m, 3, &count));
    EXPECT_EQ(item, 74u);
    ASSERT_EQ(count, 2u);
    uint32_t parts[2] = {0, 0};
    const uint32_t at = LoopbackFieldOffset(*LoopbackGameProtocol().Row(359, true), 4);
    ASSERT_LE(size_t(at) + sizeof parts, m.record.size());
    std::memcpy(parts, m.record.data() + at, sizeof parts);
    EXPECT_EQ(parts[0], 72u);
    EXPECT_EQ(parts[1], 73u);
  }
  InContext([] { ItCliSalvageComponent(1); });
  EXPECT_TRUE(StepUntil([this] {
    bool done = false;
    InContext([&] { done = ItCliGetItemBagIndex(73) == 0; });
    return done;
  })) << "the second part, the hilt, in the backpack";
  InContext([] {
    EXPECT_EQ(ItCliGetItemBagIndex(74), IT_BAG_INDEX_NONE);
    EXPECT_EQ(ItCliGetItemBagIndex(70), IT_BAG_INDEX_NONE);
  });
  std::vector<uint32_t> answers;
  for (const LoopbackMessage& m : game1.Log().Messages())
    if (m.id == 125 || m.id == 134 || m.id == 133 || m.id == 136 || m.id == 129) answers.push_back(m.id);
  EXPECT_EQ(answers, (std::vector<uint32_t>{134, 133, 136, 125, 129}));
  ExpectNoFailures(game1.Log());
}

// Once its script is done the server carries out the inventory windows'
// requests: a move (120) places the item where asked (334), a destroy (111)
// takes it out (336).
TEST_F(WsInventoryAccountTest, TheServerAnswersMovesAndDestroys) {
  ASSERT_NO_FATAL_FAILURE(ArriveWithInventory());
  InContext([] {
    ItCliSendMsg120(40, 2, 7);  // the potions to the leather bag's slot 7
    ItCliDestroyItem(44);       // the bread
  });
  EXPECT_TRUE(StepUntil([this] {
    bool done = false;
    InContext([&] {
      done = ItCliGetItemBagIndex(40) == 2 && ItCliGetItemSlot(40) == 7 &&
             (!ItCliItemExists(44) || ItCliGetItemBagIndex(44) == IT_BAG_INDEX_NONE);
    });
    return done;
  }));
  ExpectNoFailures(game1.Log());
}

// The equipment pane's account: four worn items, the carried gold, and the
// server's answer to a visibility request (93) setting the bits (240).
TEST_F(WsInventoryAccountTest, ThePlayerWearsFourItemsAndTheServerSetsTheVisibilityAsked) {
  ASSERT_NO_FATAL_FAILURE(ArriveWithInventory());
  InContext([] {
    const uint32_t slots[] = {0, 1, 4, 2}, items[] = {48, 49, 50, 51};
    for (size_t i = 0; i < std::size(slots); ++i) {
      uint32_t visible = 0;
      EXPECT_EQ(ItCliGetEquippedItem(ItCliGetPlayerOwnerKey(), slots[i], &visible), items[i]) << slots[i];
    }
    EXPECT_EQ(ItCliGetCarriedGold(), 12345u);
    CharSendMsg93(8, 12);  // the helm shown in combat areas only
  });
  ASSERT_TRUE(StepUntil([this] {
    for (const LoopbackMessage& m : game1.Log().Messages())
      if (m.id == 93) return true;
    return false;
  })) << "the request reached the server";
  EXPECT_TRUE(StepUntil([this] {
    uint32_t word = 0;
    InContext([&] { word = ChCliGetVisibilityWord(); });
    return word == (23u & ~12u) + 8u;
  }));
  ExpectNoFailures(game1.Log());
}

}  // namespace

// make run's "inventory" account: its game server's script
// (tests/support/loopback/scripts/game-inventory.txt) is the plain account's
// arrival, then the player's inventory, run against the real connection
// layer and item client by a walking loopback game server.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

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

TEST_F(WsInventoryAccountTest, TheScriptIsThePlainArrivalThenTheInventory) {
  const LoopbackScript script = Script("game-inventory.txt");
  const size_t arrival = ExpectPlainArrival(script, "game-inventory.txt");
  std::vector<uint32_t> expected;
  for (size_t i = arrival; i < script.Steps().size(); ++i)
    if (script.Steps()[i].kind == LoopbackStep::kExpect) expected.push_back(script.Steps()[i].id);
  EXPECT_EQ(expected, std::vector<uint32_t>{153}) << "the inventory waits for nothing but the map's synchronisation";
}

TEST_F(WsInventoryAccountTest, ThePlayerCarriesFourBagsAndNineItems) {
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
    EXPECT_EQ(items, 9u) << "eight items and the wood for the material storage";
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

// The item windows' shared functions: bags and their agents, slot masks,
// and the requests of using and moving items.
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWinStub.h"

#include <gtest/gtest.h>

namespace {

// Checks the item windows' shared functions against a stub that writes down each request or sound
// as a line of text, so a test acts and then compares what Take hands over. Take also empties the
// record, which lets one test act several times. The fixture knows a player and one hero with a
// bag, while a stranger has none and stands for the refused case. The last test needs no fixture:
// it checks that the function table points at the functions built here.
constexpr uint32_t kItPlayer = 1, kItHero = 44, kItHeroBag = 620, kItStranger = 90;

class GmItemHelpersTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    // Only the hero is entered: the player's bag is the stub's own firstBag, and agent 90 stays
    // out so that it resolves to bag 0.
    w.heroBags[kItHero] = kItHeroBag;
  }
  GmWinStub w;
};

TEST_F(GmItemHelpersTest, BagsAndOwnersRoundTrip) {
  EXPECT_EQ(GmItemAgentBag(kItPlayer), w.firstBag);
  EXPECT_EQ(GmItemAgentBag(kItHero), kItHeroBag);
  EXPECT_EQ(GmItemAgentBag(kItStranger), 0u);
  // Bag and owner must be each other's inverse for both kinds of holder. A bag nobody holds, such
  // as 777 below, gives owner 0 rather than an assert.
  for (uint32_t agent : {kItPlayer, kItHero}) EXPECT_EQ(GmItemBagOwner(GmItemAgentBag(agent)), agent);
  EXPECT_EQ(GmItemBagOwner(777), 0u);
  EXPECT_EQ(GmItemHolderOfBag(kItHeroBag), kItHero);
}

TEST_F(GmItemHelpersTest, SlotMasks) {
  struct Case {
    uint32_t mask, others, firstTwo;
  };
  // Bits 0 and 1 are the first two slots and bits 2 to 8 the others. 0x103 has bits 0, 1 and 8, so
  // both answers are 1; an empty mask gives 0 for both.
  for (const Case c : {Case{0, 0, 0}, Case{0x1, 0, 1}, Case{0x2, 0, 1}, Case{0x4, 1, 0}, Case{0x100, 1, 0},
                       Case{0x103, 1, 1}}) {
    EXPECT_EQ(GmItemSlotMaskOthers(c.mask), c.others) << c.mask;
    EXPECT_EQ(GmItemSlotMaskTestHigh(c.mask), c.others) << c.mask;
    EXPECT_EQ(GmItemSlotMaskFirstTwo(c.mask), c.firstTwo) << c.mask;
  }
}

TEST_F(GmItemHelpersTest, SlotMaskBit9Asserts) {
  EXPECT_XQ_ASSERT(GmItemSlotMaskOthers(0x200), "bit above slot 8");
  // 0x201 also has the valid bit 0, so a usable slot in the mask does not excuse the bit beyond
  // slot 8.
  EXPECT_XQ_ASSERT(GmItemSlotMaskFirstTwo(0x201), "bit above slot 8");
}

TEST_F(GmItemHelpersTest, UseOnAgent) {
  GmItemUseOnAgent(300, kItPlayer);
  // The player's request carries the item alone; the hero's, below, names the agent first and then
  // the item.
  EXPECT_EQ(w.Take(), (GmWinLines{"PlaySound(91608)", "Msg54(300)"}));
  GmItemUseOnAgent(300, kItHero);
  EXPECT_EQ(w.Take(), (GmWinLines{"PlaySound(91608)", "Msg55(44, 300)"}));
  GmItemUseOnAgent(300, kItStranger);
  EXPECT_EQ(w.Take(), GmWinLines{}) << "a hero that left";
  // The refusal leaves a log line but neither sound nor request, so the sound must come after the
  // check of the agent.
  EXPECT_TRUE(log.Has("GmItemUseOnAgent (item 300, agent 90): neither the player's character nor a hero"));
}

TEST_F(GmItemHelpersTest, Moves) {
  using Item = GmWinStub::Item;
  struct Case {
    const char* what;
    Item item;
    uint32_t amount;
    GmWinLines lines;
  };
  // As the cases use them, an item's second value is its type, the third its count, the fourth its
  // slot kind, the sixth the number of items it holds and the last the bag it lies in. The amount
  // decides between whole and part: 10 of 10 moves whole, 3 of 10 sends the amount along.
  const Case cases[] = {
      {"the whole stack", {0, 0, 10, 9, 21, 0, 500}, 10, {"MoveWhole(300, 3, 4)"}},
      {"part of a stack", {0, 0, 10, 9, 21, 0, 500}, 3, {"MovePart(300, 3, 3, 4)"}},
      {"a worn bag taken off", {0, 3, 1, 9, 2, 0, 500}, 1, {"TakeOff(300, 3, 4)"}},
      {"a worn bag holding items stays", {0, 3, 1, 9, 2, 5, 500}, 1, {}},
      {"the player's equipment", {0, 0, 1, 4, 21, 0, 500}, 1, {"PlaySound(91625)", "Msg85(4, 3, 4)"}},
      {"a hero's equipment", {0, 0, 1, 4, 21, 0, kItHeroBag}, 1, {"PlaySound(91625)", "Msg86(44, 4, 3, 4)"}},
      {"equipment in a bag nobody holds", {0, 0, 1, 4, 21, 0, 999}, 1, {}},
      {"equipment whose count changed since the drag", {0, 0, 2, 4, 21, 0, 500}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.items[300] = c.item;
    GmItemMove(300, c.amount, 3, 4);
    // Take empties the record for the next case. A case with no lines expects the move to be
    // dropped without even a sound.
    EXPECT_EQ(w.Take(), c.lines);
  }
  // The log is read after the loop because it gathers over all cases.
  EXPECT_TRUE(log.Has("GmItemMove (item 300, bag 3, slot 4): its bag 999 has no holder"));
  EXPECT_TRUE(log.Has("GmItemMove (item 300, amount 1, bag 3, slot 4): equipment of 2 moves whole"));
  // With the stub's items cleared, the lookup itself fails, which must end the move before any
  // request goes out.
  w.items.clear();
  GmItemMove(300, 1, 3, 4);
  EXPECT_EQ(w.Take(), GmWinLines{}) << "an item that is gone";
  EXPECT_TRUE(log.Has("GmItemMove (item 300, amount 1, bag 3, slot 4): no such item"));
}

TEST_F(GmItemHelpersTest, MoveEquipment) {
  GmItemMoveEquipment(kItPlayer, 2, 1, 6);
  GmItemUnequip(kItHero, 2, 1, 6);
  GmItemMoveEquipment(kItStranger, 2, 1, 6);
  // One Take covers all three calls: unequipping sends the same kind of message as moving
  // equipment, and the stranger's call adds nothing.
  EXPECT_EQ(w.Take(), (GmWinLines{"PlaySound(91625)", "Msg85(2, 1, 6)", "PlaySound(91625)", "Msg86(44, 2, 1, 6)"}));
}

TEST_F(GmItemHelpersTest, CanDye) {
  using Item = GmWinStub::Item;
  struct Case {
    const char* what;
    Item item;
    uint32_t dye;
  };
  // The first case can be dyed, and each later one changes a single value of it, so a wrong answer
  // points at one condition.
  const Case cases[] = {
      {"armour in the player's bag", {0, 0, 1, 4, 21, 0, 500}, 1},
      {"slot kind 8", {0, 0, 1, 8, 21, 0, 500}, 1},
      {"flag 0x200", {0x200, 0, 1, 4, 21, 0, 500}, 0},
      {"type 10", {0, 10, 1, 4, 21, 0, 500}, 0},
      {"a hero's bag", {0, 0, 1, 4, 21, 0, kItHeroBag}, 0},
      {"not equipment (slot kind 9)", {0, 0, 1, 9, 21, 0, 500}, 0},
  };
  for (const Case& c : cases) {
    w.items[300] = c.item;
    EXPECT_EQ(GmItemCanDye(300), c.dye) << c.what;
  }
  // Item 301 was never entered in the stub, so this is the missing item and not a refused one.
  EXPECT_EQ(GmItemCanDye(301), 0u) << "no such item";
}

}  // namespace

namespace {

// The library fills the windows seam's slot of each name it builds, so the
// game view's calls reach it.
TEST(GmWinCommonSeamTest, EveryNameBuiltHereFillsItsSlot) {
  const GmWindowsTable& now = GmWindows();
  const GmWindowsTable& interim = GmWindowsInterims();
// Two checks a name: the slot holds this library's function, and that function is not the interim
// one. The casts to a plain pointer let functions of different signatures be compared by one
// macro.
#define GM_WIN_COMMON_SLOT(Name) EXPECT_EQ(reinterpret_cast<const void*>(now.Name), reinterpret_cast<const void*>(Name##Own)) << #Name; \
  EXPECT_NE(reinterpret_cast<const void*>(now.Name), reinterpret_cast<const void*>(interim.Name)) << #Name;
  // The list is kept by hand: a name added to the library is checked only once it has a line here.
  GM_WIN_COMMON_SLOT(GmSkGetAttributeRank)
  GM_WIN_COMMON_SLOT(GmSkIsAvailable)
  GM_WIN_COMMON_SLOT(GmSkUseBarSlot)
  GM_WIN_COMMON_SLOT(GmSkGetSeconds)
  GM_WIN_COMMON_SLOT(GmSkGetTypeTextId)
  GM_WIN_COMMON_SLOT(GmSkGetAttributeText)
  GM_WIN_COMMON_SLOT(GmSkGetTypeText)
  GM_WIN_COMMON_SLOT(GmSkGetDescription)
  GM_WIN_COMMON_SLOT(GmSkGetDescriptionAtRank)
  GM_WIN_COMMON_SLOT(GmSkGetDescriptionRange)
  GM_WIN_COMMON_SLOT(GmSkBuildDescription)
  GM_WIN_COMMON_SLOT(GmSkFormatQuarters)
  GM_WIN_COMMON_SLOT(GmAnnounceKeyHeld)
  GM_WIN_COMMON_SLOT(GmCoreActionKind)
  GM_WIN_COMMON_SLOT(GmCoreActionPerform)
  GM_WIN_COMMON_SLOT(GmItemAgentBag)
  GM_WIN_COMMON_SLOT(GmItemBagOwner)
  GM_WIN_COMMON_SLOT(GmItemUseOnAgent)
  GM_WIN_COMMON_SLOT(GmItemMove)
  GM_WIN_COMMON_SLOT(GmItemMoveEquipment)
#undef GM_WIN_COMMON_SLOT
}

}  // namespace

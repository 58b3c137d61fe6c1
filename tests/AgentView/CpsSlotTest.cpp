// The composite base's equipment slots: what putting items into them calls,
// the link positions they take, costume pieces and the class flags.
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsKit.h"
#include "support/loopback/LoopbackScript.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using CpsSlotCalls = std::vector<std::string>;

// Item ids registered by SetUp as id, file, type, then optional colour and dye. The type decides
// whether the item is linked to the model and at which position.
constexpr uint32_t kCpsSlotSword = 501;   // type 2: link position 1
constexpr uint32_t kCpsSlotAxe = 502;     // type 2
constexpr uint32_t kCpsSlotStaff = 503;   // type 32: positions 0 and 1
constexpr uint32_t kCpsSlotChest = 504;   // type 0: armour, not attached
constexpr uint32_t kCpsSlotHelm = 505;
constexpr uint32_t kCpsSlotCostume = 506;
constexpr uint32_t kCpsSlotHeadgear = 507;
constexpr uint32_t kCpsSlotLegs = 508;

// Registers the same items before each test and gives it one composite, c, whose hooks are
// recorded as strings such as "changed 2". TakeCalls hands over the record and empties it, so each
// comparison covers only the calls since the last one.
class CpsSlotTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    Item(kCpsSlotSword, CPS_KIT_ITEM_PLAIN_FILE, 2);
    Item(kCpsSlotAxe, CPS_KIT_ITEM_MASKED_FILE, 2);
    Item(kCpsSlotStaff, CPS_KIT_ITEM_PLAIN_FILE, 32);
    // Colour 3 and dye 0x0011 differ from the costume's 5 and 0x0077, so a test can tell which of
    // the two items supplied a slot's look.
    Item(kCpsSlotChest, 0x3F300, 0, 3, 0x0011);
    Item(kCpsSlotHelm, 0x3F301, 0);
    Item(kCpsSlotLegs, 0x3F302, 0);
    // The costume and headgear items are known by their file ids.
    Item(kCpsSlotCostume, kGdCostumeItemKey, 0, 5, 0x0077);
    Item(kCpsSlotHeadgear, kGdHeadgearItemKey, 0, 6, 0x0088);
    c = std::make_unique<CpsTestComposite>();
    // Drops whatever construction recorded, so a test's first comparison starts from an empty
    // list.
    c->TakeCalls();
  }
  // The composite goes before the kit's own teardown. Left to the fixture's destructor, it would
  // outlive it, since gtest calls TearDown first.
  void TearDown() override {
    c.reset();
    CpsKit::TearDown();
  }
  std::unique_ptr<CpsTestComposite> c;
};

// The rows run in order on one composite, each starting from the state the row before left. Moving
// or inserting a row changes the calls that later rows expect.
TEST_F(CpsSlotTest, SlotsAsAStateTable) {
  // The texel of the undyed sword at link position 1, taken after a poll because the model is
  // attached there. The dye row compares against it.
  const uint32_t plain = [&] {
    CpsSetSlot(c.get(), 0, kCpsSlotSword, 0);
    CpsPollComposites();
    return ArmourTexel(c.get(), 1);
  }();
  c->TakeCalls();
  ASSERT_NE(plain, 0u);
  EXPECT_FALSE(CpsIsPending(c.get()));

  struct Step {
    const char* what;
    uint32_t slot, item, dye;
    CpsSlotCalls calls;
  };
  // Replacing an item in an occupied slot gives "cleared" and then "changed", while filling an
  // empty one gives only "changed". A repeat of the same item and dye, or clearing an empty slot,
  // calls nothing.
  const Step kSteps[] = {
      {"the same item and dye again", 0, kCpsSlotSword, 0, {}},
      {"only the dye changed", 0, kCpsSlotSword, 0x0123, {"recoloured 0"}},
      {"the same dye again", 0, kCpsSlotSword, 0x0123, {}},
      {"a new item", 0, kCpsSlotAxe, 0, {"cleared 0", "changed 0"}},
      {"cleared", 0, 0, 0, {"cleared 0"}},
      {"an empty slot cleared", 0, 0, 0, {}},
      {"armour", 2, kCpsSlotChest, 0, {"changed 2"}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    CpsSetSlot(c.get(), s.slot, s.item, s.dye);
    EXPECT_EQ(c->TakeCalls(), s.calls);
    EXPECT_EQ(CpsGetSlotItemId(c.get(), s.slot), s.item);
    if (std::string(s.what) == "only the dye changed") {
      // The recolouring is done at the next poll, on a new model of the item.
      EXPECT_TRUE(CpsIsPending(c.get()));
      // One bit for each link position: the sword's position 1 gives 1 << 1 = 0x2. The poll resets
      // the mask.
      EXPECT_EQ(c->linkDirty, 0x2u);
      CpsPollComposites();
      EXPECT_EQ(c->linkDirty, 0u);
      EXPECT_FALSE(CpsIsPending(c.get()));
      EXPECT_NE(ArmourTexel(c.get(), 1), plain);
      EXPECT_EQ(CpsLookDye(c->slots[0].look), 0x0123u);
      EXPECT_NE(c->slots[0].flags & CPS_ITEM_CUSTOM_DYE, 0u);
    }
  }
  // The table ends with slot 0 empty and armour in slot 2, which takes no link position, so
  // position 1 must be free after this poll.
  CpsPollComposites();
  EXPECT_EQ(c->linkModels[1], nullptr);
  EXPECT_EQ(c->linkSlots[1], CPS_LINK_SLOT_NONE);
  // Slots run from 0 to 8, headgear being the last, so 9 is the first index to be refused.
  EXPECT_XQ_ASSERT(CpsSetSlot(c.get(), 9, kCpsSlotSword, 0), "slot past 8");
}

TEST_F(CpsSlotTest, ATwoHandedItemTakesBothFrontPositions) {
  // Both linkSlots entries name slot 1 as soon as the item is set. The models are looked for only
  // after the poll.
  CpsSetSlot(c.get(), 1, kCpsSlotStaff, 0);
  EXPECT_EQ(c->linkSlots[0], 1);
  EXPECT_EQ(c->linkSlots[1], 1);
  CpsPollComposites();
  ASSERT_NE(c->linkModels[0], nullptr);
  ASSERT_NE(c->linkModels[1], nullptr);
  // The handle returned here is closed by the caller, apart from the one the composite keeps in
  // linkModels.
  HModel shown = CpsSlotLinkModel(c.get(), 1);
  EXPECT_NE(shown, nullptr);
  HandleCloseSafe(shown);

  CpsSetSlot(c.get(), 1, 0, 0);
  EXPECT_EQ(c->linkSlots[0], CPS_LINK_SLOT_NONE);
  EXPECT_EQ(c->linkSlots[1], CPS_LINK_SLOT_NONE);
  CpsPollComposites();
  EXPECT_EQ(c->linkModels[0], nullptr);
  EXPECT_EQ(c->linkModels[1], nullptr);
  EXPECT_EQ(CpsSlotLinkModel(c.get(), 1), nullptr);
}

TEST_F(CpsSlotTest, LinkPositionsByItemType) {
  const struct {
    std::vector<uint32_t> types;
    int32_t position;
  } kCpsSlotPositions[] = {
      {{1, 2, 6, 22, 26, 27, 28, 36, 42}, 1},
      {{5, 12, 15, 35}, 0},
      {{16}, 2},
      {{24}, 3},
      {{32}, CPS_LINK_BOTH},
      {{0, 3, 4, 7, 11, 13, 14, 17, 23, 25, 31, 33, 34, 37, 41, 43, 255}, CPS_LINK_NONE},
  };
  for (const auto& row : kCpsSlotPositions)
    for (uint32_t type : row.types) {
      // Writes the look directly, so no item or model is involved. The filled upper half shows
      // that only the low bits count: type 32 becomes 0xABCD0020 and must still answer
      // CPS_LINK_BOTH.
      c->slots[0].look = 0xABCD0000u | type;
      EXPECT_EQ(CpsSlotLinkPosition(c.get(), 0), row.position) << "type " << type;
    }
}

// Walks through each state in which a slot has no attached model, all answering 0, and the two in
// which it has one.
TEST_F(CpsSlotTest, ClassFlagsComeFromTheAttachedModel) {
  EXPECT_EQ(CpsSlotClassFlags(c.get(), 0), 0u) << "empty";
  CpsSetSlot(c.get(), 2, kCpsSlotChest, 0);
  CpsPollComposites();
  EXPECT_EQ(c->SlotClassFlags(2), 0u) << "no link position";
  CpsSetSlot(c.get(), 0, kCpsSlotSword, 0);
  EXPECT_EQ(c->SlotClassFlags(0), 0u) << "not attached before the poll";
  CpsPollComposites();
  EXPECT_EQ(c->SlotClassFlags(0), CPS_KIT_ITEM_FLAGS);
  CpsSetSlot(c.get(), 0, 0, 0);
  CpsSetSlot(c.get(), 1, kCpsSlotStaff, 0);
  CpsPollComposites();
  EXPECT_EQ(c->SlotClassFlags(1), CPS_KIT_ITEM_FLAGS) << "position 0 for both";
  // Unlinks, closes and then nulls the pointer, so that the composite does not close the same
  // handle again. Position 1 still has its model, so the 0 below shows that position 0 alone is
  // consulted for a two-handed item.
  ModelApiUnlink(c->model, CPS_LINK_KEYS[0], c->linkModels[0]);
  HandleClose(c->linkModels[0]);
  c->linkModels[0] = nullptr;
  EXPECT_EQ(c->SlotClassFlags(1), 0u) << "nothing at position 0";
}

// ---- Costumes -----------------------------------------------------------------------------------

TEST_F(CpsSlotTest, ACostumeShowsItsPieceForTheProfession) {
  // The costume's piece of each armour slot: 3 chest, 1 slot 3, 0 slot 5, 2 slot 6.
  const uint32_t kCpsSlotPieces[][2] = {{2, 3}, {3, 1}, {5, 0}, {6, 2}};
  // Piece tables are indexed from 0 and professions from 1, hence profession - 1 below. Each turn
  // uses a new wearer, so nothing carries over from the last profession.
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    SCOPED_TRACE(profession);
    CpsTestComposite wearer;
    wearer.profession = profession;
    CpsSetSlot(&wearer, CPS_SLOT_COSTUME, kCpsSlotCostume, 0);
    EXPECT_EQ(wearer.costume[CPS_SLOT_COSTUME], kGdCostumeItemKey);
    // Three dyes compete here: the argument 0x0042, the chest's own 0x0011 and the costume's
    // 0x0077. The costume's must win.
    CpsSetSlot(&wearer, CPS_SLOT_CHEST, kCpsSlotChest, 0x0042);
    for (const auto& sp : kCpsSlotPieces) {
      const uint32_t piece = ConstCostumePiece(kGdCostumeRow, sp[1], profession - 1);
      EXPECT_EQ(wearer.costume[sp[0]], piece) << "slot " << sp[0];
    }
    // The slot shows the costume's piece but still remembers the chest item, which is what
    // CpsGetSlotItemId reports.
    const CompositeSlot& chest = wearer.slots[CPS_SLOT_CHEST];
    EXPECT_EQ(chest.id, ConstCostumePiece(kGdCostumeRow, 3, profession - 1));
    EXPECT_EQ(chest.flags & CPS_ITEM_COSTUME_PIECE, CPS_ITEM_COSTUME_PIECE);
    EXPECT_EQ(CpsLookColour(chest.look), 5u) << "the costume's colour byte";
    EXPECT_EQ(CpsLookDye(chest.look), 0x0077u) << "and dye, not the argument";
    EXPECT_EQ(CpsGetSlotItemId(&wearer, CPS_SLOT_CHEST), kCpsSlotChest);
  }

  // Without a profession (11, the base's answer) nothing is replaced.
  c->profession = CPS_PROFESSION_NONE;
  // With no profession there is no piece to pick, so the costume entries stay 0 and the chest
  // keeps its own file id with no flags.
  CpsSetSlot(c.get(), CPS_SLOT_COSTUME, kCpsSlotCostume, 0);
  CpsSetSlot(c.get(), CPS_SLOT_CHEST, kCpsSlotChest, 0);
  for (uint32_t s = 0; s < CPS_SLOT_COUNT; ++s) EXPECT_EQ(c->costume[s], 0u) << s;
  EXPECT_EQ(c->slots[CPS_SLOT_CHEST].id, 0x3F300u);
  EXPECT_EQ(c->slots[CPS_SLOT_CHEST].flags, 0u);
}

TEST_F(CpsSlotTest, HeadgearReplacesTheHead) {
  c->profession = 4;
  CpsSetSlot(c.get(), CPS_SLOT_HEAD, kCpsSlotHelm, 0);
  c->TakeCalls();
  CpsSetSlot(c.get(), CPS_SLOT_HEADGEAR, kCpsSlotHeadgear, 0);
  // The headgear's own slot 8 comes first, then the head is put on again. Slot 4 already held the
  // helm, hence "cleared" before "changed".
  EXPECT_EQ(c->TakeCalls(), (CpsSlotCalls{"changed 8", "cleared 4", "changed 4"}));
  const CompositeSlot& head = c->slots[CPS_SLOT_HEAD];
  // Profession 4 is index 3 in the headgear table.
  EXPECT_EQ(head.id, ConstHeadgearPiece(kGdHeadgearRow, 3));
  EXPECT_EQ(CpsLookColour(head.look), 6u);
  EXPECT_EQ(CpsLookDye(head.look), 0x0088u);
  EXPECT_EQ(CpsGetSlotItemId(c.get(), CPS_SLOT_HEAD), kCpsSlotHelm);

  // Taking the headgear off shows the helm again.
  CpsSetSlot(c.get(), CPS_SLOT_HEADGEAR, 0, 0);
  EXPECT_EQ(c->slots[CPS_SLOT_HEAD].id, 0x3F301u);
  EXPECT_EQ(c->costume[CPS_SLOT_HEAD], 0u);
}

TEST_F(CpsSlotTest, ChangingTheCostumeReappliesTheArmour) {
  c->profession = 2;
  CpsSetSlot(c.get(), 5, kCpsSlotLegs, 0);
  CpsSetSlot(c.get(), CPS_SLOT_HEAD, kCpsSlotHelm, 0);
  CpsSetSlot(c.get(), CPS_SLOT_HEADGEAR, kCpsSlotHeadgear, 0);
  c->TakeCalls();
  CpsSetSlot(c.get(), CPS_SLOT_COSTUME, kCpsSlotCostume, 0);
  // After slot 7 the armour follows in the order 5, 3, 6, 2, 4. Only 5 and 4 held items, so only
  // they are cleared first; 3, 6 and 2 were empty and are filled by the costume.
  EXPECT_EQ(c->TakeCalls(), (CpsSlotCalls{"changed 7", "cleared 5", "changed 5", "changed 3", "changed 6",
                                         "changed 2", "cleared 4", "changed 4"}));
  EXPECT_EQ(c->slots[5].id, ConstCostumePiece(kGdCostumeRow, 0, 1));
  EXPECT_EQ(CpsGetSlotItemId(c.get(), 5), kCpsSlotLegs);

  // The server's switch at 0 leaves the head out.
  Send(393, {{1, "\"CostumeRefreshFix\""}, {2, "0"}});
  CpsSetSlot(c.get(), CPS_SLOT_COSTUME, 0, 0);
  // Only the legs have an item to go back to, so slot 5 is cleared and changed, while 3, 6 and 2
  // are just cleared.
  EXPECT_EQ(c->TakeCalls(), (CpsSlotCalls{"cleared 7", "cleared 5", "changed 5", "cleared 3", "cleared 6",
                                         "cleared 2"}));
  EXPECT_EQ(c->slots[5].id, 0x3F302u) << "the legs' own piece";
  EXPECT_EQ(c->slots[3].id, 0u);
}

TEST_F(CpsSlotTest, RefreshingAnItemRereadsAndRecoloursWhatItNames) {
  c->profession = 1;
  CpsSetSlot(c.get(), 0, kCpsSlotSword, 0);
  CpsSetSlot(c.get(), CPS_SLOT_COSTUME, kCpsSlotCostume, 0);
  CpsPollComposites();
  c->TakeCalls();
  // A second composite holding the same sword but no costume: a refresh goes by item id and must
  // reach every wearer of that item and nobody else.
  CpsTestComposite other;
  CpsSetSlot(&other, 0, kCpsSlotSword, 0);
  CpsPollComposites();
  other.TakeCalls();

  // New dye words from the item client.
  Item(kCpsSlotSword, CPS_KIT_ITEM_PLAIN_FILE, 2, 9, 0x0456);
  Item(kCpsSlotCostume, kGdCostumeItemKey, 0, 7, 0x0999);
  CpsRefreshItem(kCpsSlotSword);
  // The file is the same and only colour and dye differ, so the slot is recoloured, without
  // "cleared" or "changed".
  EXPECT_EQ(c->TakeCalls(), (CpsSlotCalls{"recoloured 0"}));
  EXPECT_EQ(other.TakeCalls(), (CpsSlotCalls{"recoloured 0"}));
  EXPECT_EQ(CpsLookDye(c->slots[0].look), 0x0456u);
  EXPECT_TRUE(CpsIsPending(c.get()));

  CpsRefreshItem(kCpsSlotCostume);
  // The pieces are recoloured before slot 7 itself, the reverse of putting a costume on. Slots 2,
  // 3, 5 and 6 hold no items of their own, yet follow the costume whose pieces they show.
  EXPECT_EQ(c->TakeCalls(),
            (CpsSlotCalls{"recoloured 5", "recoloured 3", "recoloured 6", "recoloured 2", "recoloured 7"}));
  for (uint32_t s : {2u, 3u, 5u, 6u, 7u}) {
    EXPECT_EQ(CpsLookColour(c->slots[s].look), 7u) << s;
    EXPECT_EQ(CpsLookDye(c->slots[s].look), 0x0999u) << s;
  }
  EXPECT_EQ(c->slots[CPS_SLOT_COSTUME].id, kGdCostumeItemKey);
  EXPECT_TRUE(other.TakeCalls().empty());
}

}  // namespace

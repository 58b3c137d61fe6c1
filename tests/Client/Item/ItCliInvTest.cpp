// Inventories, bags and gold: the operations the item messages call, the
// events the windows follow, and the accessors.
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliInternal.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr uint32_t kPlayer = 70;
constexpr uint32_t kFirstHand = 2;   // item type of a first-hand weapon
constexpr uint32_t kSecondHand = 12; // item type of a second-hand item
constexpr uint32_t kHeldType = 6;
constexpr uint32_t kPlain = 11;      // no weapon-set item

// Each test starts with an inventory for kPlayer, created with 0 as its second argument; the
// foreign inventory further down is created with 1. The tests drive the ItCliInv operations
// through inv and then check three things: the fields, the accessors and the events.
class ItCliInvTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    ASSERT_TRUE(ItCliInvCreate(kPlayer, 0));
    inv = ItCliInvFind(kPlayer);
  }
  // Sets up item id and returns the table's entry. Calling it again with an id in use describes
  // that item anew, which the detaching test relies on. ItCliItemSet is not given the lookup id,
  // so it is written into the item's data afterwards.
  static CItem* Item(uint32_t id, uint32_t type = kPlain, uint32_t flags = 0, uint32_t lookupId = 0) {
    EXPECT_TRUE(ItCliItemSet(id, 0x1234, type, 0, 0, 0, 0, flags, 0, nullptr));
    CItem* item = ItCliItemFind(id);
    item->data.lookupId = lookupId;
    return item;
  }
  // Leaving out the last parameter means the player's inventory. The nullptr passed on stands for
  // the item that provides the bag, so bags made here are announced with item 0, as in "225:2,0".
  CBag* Bag(uint32_t kind, uint32_t index, uint32_t id, uint32_t slots, CInventory* in = nullptr) {
    return ItCliInvCreateBag(in ? in : inv, kind, index, id, slots, nullptr);
  }
  // The events of this Part, in order, as "number:word,word,...".
  std::vector<std::string> Inv() const {
    // Flattens the kept events into strings, so one vector comparison checks which events came,
    // their order and their contents.
    std::vector<std::string> out;
    // Words of each record, by the event's low byte.
    static const std::map<uint32_t, size_t> kWords = {{0xE1, 3}, {0xE2, 2}, {0xE3, 3}, {0xE4, 2}, {0xE5, 3},
                                                      {0xE7, 2}, {0xE9, 2}, {0xEA, 2}, {0xEB, 2}, {0xEC, 4},
                                                      {0xED, 4}, {0xEE, 3}, {0xEF, 4}, {0xF0, 3}, {0xF8, 1}};
    for (const GameEvtKept& e : events.Events()) {
      const uint32_t n = e.Number();
      auto words = kWords.find(n & 0xFF);
      // Only numbers of the form 0x100000xx with a low byte in the table pass. Other events are
      // dropped silently, so a test here neither sees them nor fails because of them.
      if ((n & ~0xFFu) != 0x10000000 || words == kWords.end()) continue;
      std::string s = std::to_string(n & 0xFF) + ":";
      const auto* w = static_cast<const uint32_t*>(e.Record());
      // Word 0 of the record is left out, though the table's sizes count it: 0xED has size 4 and
      // prints three numbers, while 0xF8 has size 1 and prints just "248:".
      for (size_t i = 1; i < words->second; ++i) s += (i > 1 ? "," : "") + std::to_string(w[i]);
      out.push_back(s);
    }
    return out;
  }
  // Drops what the setup steps raised, so that Inv() lists only the events of the operation under
  // test.
  void Clear() { events.Take(); }
  CInventory* inv = nullptr;
};

TEST_F(ItCliInvTest, SecondHandBesideTwoHandedIsHiddenAndBecomesTheActiveSet) {
  CBag* eq = Bag(2, 0, 1, 9);
  CItem* bow = Item(10, kFirstHand, IT_ITEM_FLAG_TWO_HANDED);
  CItem* shield = Item(11, kSecondHand);
  ASSERT_TRUE(ItCliInvPlaceItem(inv, bow, eq, 0));
  Clear();
  ASSERT_TRUE(ItCliInvPlaceItem(inv, shield, eq, 1));
  // 237 = 0xED (shown), 238 = 0xEE (mask), 233 = 0xE9 (set stored)
  EXPECT_EQ(Inv(), (std::vector<std::string>{"237:11,1,0", "237:10,0,1", "238:11,1", "233:0"}));
  uint32_t pair[2];
  ItCliGetWeaponSet(0, pair);
  EXPECT_EQ(pair[0], 10u);
  EXPECT_EQ(pair[1], 0u);  // under a two-handed first
  // The set does keep the shield; only the accessor reports 0 for it while the first hand is
  // two-handed.
  EXPECT_EQ(inv->weaponSets[0][1], shield);
}

TEST_F(ItCliInvTest, HeldItemHidesBothHands) {
  CBag* eq = Bag(2, 0, 1, 9);
  ItCliInvPlaceItem(inv, Item(10, kFirstHand), eq, 0);
  ItCliInvPlaceItem(inv, Item(11, kSecondHand), eq, 1);
  Clear();
  ItCliInvSetHeldItem(inv, Item(12, kHeldType));
  // The held item is shown in slot 0 in place of weapon 10, and slot 1 is hidden as well. Both
  // hand items stay where they are, as no 239 appears.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"237:10,0,0", "237:12,0,1", "237:11,1,0"}));
}

TEST_F(ItCliInvTest, WeaponMovedIntoStorageLeavesItsSets) {
  CBag* carried = Bag(1, 0, 1, 4);
  CBag* storage = Bag(4, 8, 2, 4);
  EXPECT_EQ(ItCliGetStorageBagCount(), 1u);
  CItem* sword = Item(10, kFirstHand);
  CItem* off = Item(11, kSecondHand);
  ItCliInvPlaceItem(inv, sword, carried, 0);
  ItCliInvSetWeaponSet(inv, 0, sword, off);
  ItCliInvSetWeaponSet(inv, 2, sword, nullptr);
  // One bit per set: set 0 gives 1 and set 2 gives 4, together 5.
  EXPECT_EQ(sword->weaponSetMask, 5);
  Clear();
  ASSERT_TRUE(ItCliInvMoveItem(inv, sword, storage, 3));
  // First the move: out of bag 0 slot 0, into bag 8 slot 3. Then the sets are cleared in rising
  // order, each with the new mask before the stored set: 5 drops to 4 for set 0, then to 0 for set
  // 2.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"239:10,0,0", "236:10,8,3", "238:10,4", "233:0", "238:10,0", "233:2"}));
  EXPECT_EQ(sword->weaponSetMask, 0);
  EXPECT_EQ(inv->weaponSets[0][0], nullptr);
  // Only the weapon that moved leaves the set; its partner stays.
  EXPECT_EQ(inv->weaponSets[0][1], off);
}

TEST_F(ItCliInvTest, ForeignInventoryKeepsNoWeaponSets) {
  ASSERT_TRUE(ItCliInvCreate(80, 1));
  CInventory* other = ItCliInvFind(80);
  CBag* eq = Bag(2, 0, 5, 9, other);
  CItem* sword = Item(10, kFirstHand);
  ItCliInvPlaceItem(other, sword, eq, 0);
  ItCliInvSetWeaponSet(other, 1, sword, nullptr);
  ItCliInvSetActiveWeaponSet(other, 2);
  // Equipping still shows the weapon, but neither set call leaves a 238, 233 or 231. There is no
  // Clear() here, so the list covers everything since the fixture was set up.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"237:10,0,1"}));
  EXPECT_EQ(sword->weaponSetMask, 0);
  EXPECT_EQ(ItCliGetPlayerOwnerKey(), kPlayer);  // a foreign inventory is not the player's
}

TEST_F(ItCliInvTest, BagOfAnOtherKindStaysInTheTableOnly) {
  CBag* bag = Bag(6, 3, 9, 4);
  ASSERT_NE(bag, nullptr);
  EXPECT_EQ(bag->owner, nullptr);
  // The bag is created and can be found by its id, yet no inventory slot points to it and it has
  // no owner.
  for (CBag* b : inv->bags) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(inv->equippedBag, nullptr);
  EXPECT_EQ(ItCliBagFind(9), bag);
}

TEST_F(ItCliInvTest, ShrinkingABagTakesOutTheItemsBeyondItsEnd) {
  CBag* bag = Bag(1, 0, 1, 10);
  // Fills slots 3 to 7 with items 103 to 107. With five slots left, 103 and 104 stay, which makes
  // usedSlots 2, and 105 to 107 are taken out from the lowest slot up, before the resize is
  // announced.
  for (uint32_t s = 3; s < 8; ++s) ItCliInvPlaceItem(inv, Item(100 + s), bag, s);
  Clear();
  ASSERT_TRUE(ItCliInvResizeBag(inv, bag, 5));
  EXPECT_EQ(Inv(), (std::vector<std::string>{"239:105,0,5", "239:106,0,6", "239:107,0,7", "229:0,5"}));
  EXPECT_EQ(bag->usedSlots, 2u);
  EXPECT_EQ(ItCliGetBagSlotCount(0), 5u);
  const CItem* out = ItCliItemFind(106);
  EXPECT_EQ(out->bag, nullptr);
  EXPECT_EQ(out->state & IT_STATE_PLACED, 0u);
  // The item can go back in without touching the old slots.
  EXPECT_TRUE(ItCliInvPlaceItem(inv, ItCliItemFind(106), bag, 0));
}

TEST_F(ItCliInvTest, RecreatingAnAttachedBagDetachesItFirst) {
  CBag* old = Bag(1, 2, 7, 4);
  CItem* item = Item(10);
  ItCliInvPlaceItem(inv, item, old, 1);
  Clear();
  // Same id and same index as the first bag. The item comes out, the old bag is announced as gone,
  // and only then is the new one announced. The pointer old is not used after this call.
  CBag* again = Bag(1, 2, 7, 6);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(inv->bags[2], again);
  EXPECT_EQ(item->bag, nullptr);
  EXPECT_EQ(Inv(), (std::vector<std::string>{"239:10,2,1", "228:2", "225:2,0"}));
  EXPECT_EQ(ItCliInventoryFind(2), 7u);
}

TEST_F(ItCliInvTest, DestroyingFreesEveryBagAndLeavesNoOwnerBehind) {
  CBag* eq = Bag(2, 0, 1, 9);
  CBag* detached = Bag(4, 9, 2, 3);
  ItCliInvPlaceItem(inv, Item(10, kFirstHand), eq, 0);
  ASSERT_TRUE(ItCliInvDetachBag(inv, detached));
  EXPECT_EQ(detached->owner, nullptr);
  // From here on the test goes through ids only and leaves inv and the bag pointers alone. Item 10
  // outlives the inventory in the item table, with no bag and owner 0.
  ASSERT_TRUE(ItCliInvDestroy(kPlayer));
  EXPECT_FALSE(ItCliHasPlayerInventory());
  EXPECT_EQ(ItCliBagFind(1), nullptr);
  EXPECT_EQ(ItCliItemFind(10)->bag, nullptr);
  EXPECT_EQ(ItCliGetItemOwner(10), 0u);
}

TEST_F(ItCliInvTest, CompactingKeepsOrder) {
  CBag* bag = Bag(1, 1, 1, 6);
  ItCliInvPlaceItem(inv, Item(10), bag, 4);
  ItCliInvPlaceItem(inv, Item(11), bag, 1);
  ItCliInvPlaceItem(inv, Item(12), bag, 5);
  Clear();
  ItCliInvCompactBag(inv, bag);
  std::vector<uint32_t> ids;
  // The return value is the number of slots, not of items, and empty slots are listed as 0. The
  // items from slots 1, 4 and 5 end up in 0, 1 and 2.
  EXPECT_EQ(ItCliGetBagItems(1, &ids), 6u);
  EXPECT_EQ(ids, (std::vector<uint32_t>{11, 10, 12, 0, 0, 0}));
  EXPECT_EQ(ItCliItemFind(12)->slot, 2);
  // One event covers the whole bag; the items that moved are not announced one by one.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"226:1"}));
}

TEST_F(ItCliInvTest, SwappingCarriedBags) {
  CBag* a = Bag(1, 0, 1, 2);
  CBag* b = Bag(1, 3, 2, 2);
  ASSERT_TRUE(ItCliInvSwapBags(inv, 0, 3));
  EXPECT_EQ(inv->bags[0], b);
  EXPECT_EQ(b->index, 0u);
  EXPECT_EQ(a->index, 3u);
  // Index 4 is empty, so the swap amounts to a move and leaves index 0 null.
  ASSERT_TRUE(ItCliInvSwapBags(inv, 0, 4));
  EXPECT_EQ(inv->bags[0], nullptr);
  EXPECT_EQ(inv->bags[4], b);
}

TEST_F(ItCliInvTest, CarriedBagAttachedAndTakenOffAnnouncesItsItems) {
  CBag* bag = ItCliBagCreate();
  CItem* pack = Item(50);
  ItCliBagInit(bag, 1, 2, 4, 3, pack);
  // The slot is filled directly rather than through ItCliInvPlaceItem, so usedSlots has to be set
  // by hand to match.
  bag->slots[1] = Item(10);
  bag->usedSlots = 1;
  Clear();
  ASSERT_TRUE(ItCliInvAttachCarriedBag(inv, bag, 2));
  EXPECT_EQ(pack->providedBag, bag);
  EXPECT_EQ(ItCliGetInventoryBagId(2), 50u);
  ASSERT_TRUE(ItCliInvRemoveCarriedBag(inv, bag));
  // Attaching announces the bag before its items, and removing announces the items before the bag,
  // so a listener always has the bag while its items come and go.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"225:2,50", "236:10,2,1", "239:10,2,1", "228:2"}));
}

TEST_F(ItCliInvTest, LookupWalksCarriedBagsInOrder) {
  CBag* b0 = Bag(1, 0, 1, 3);
  CBag* b2 = Bag(1, 2, 2, 3);
  Bag(5, 0, 3, 3);
  ItCliInvPlaceItem(inv, Item(10, kPlain, 0, 77), b0, 2);
  ItCliInvPlaceItem(inv, Item(11, kPlain, 0, 77), b2, 0);
  ItCliInvPlaceItem(inv, Item(12, kPlain, 0, 77), inv->bags[5], 0);
  // The second argument is the item to continue after, and 0 starts from the beginning. Passing
  // each result back in walks through the matches: 10, then 11, then 0 for no more.
  EXPECT_EQ(ItCliFindItemByLookupId(77, 0), 10u);
  EXPECT_EQ(ItCliFindItemByLookupId(77, 10), 11u);
  EXPECT_EQ(ItCliFindItemByLookupId(77, 11), 0u);  // bag 5 is of a higher kind
  uint32_t ids[2], count = 0;
  ItCliInvCollectItemIds(inv, 1, 2, ids, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[1], 11u);
}

TEST_F(ItCliInvTest, GoldAndActiveSet) {
  ItCliInvAddCarriedGold(inv, 500);
  ItCliInvAddCarriedGold(inv, -200);
  ItCliInvAddStorageGold(inv, 7);
  ItCliInvSetActiveWeaponSet(inv, 2);
  // Choosing the set that is already active raises nothing, hence the single "231:2" below.
  ItCliInvSetActiveWeaponSet(inv, 2);
  EXPECT_EQ(ItCliGetCarriedGold(), 300u);
  // Gold events carry the new total, not the change: adding -200 to 500 announces 300.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"234:500", "234:300", "235:7", "231:2"}));
}

TEST_F(ItCliInvTest, EquipRecordInvalidUntilItArrives) {
  uint32_t values[7] = {1, 2, 3, 4, 5, 6, 7};
  ItCliInvSetEquipRecord(kPlayer, 1, values);  // not asked for: ignored
  EXPECT_EQ(ItCliHasEquipRecord(kPlayer), 0u);
  ItCliRequestEquipRecord(kPlayer);
  Expect(139, {{1, std::to_string(kPlayer)}});
  // Asking alone does not make the record available; it counts only once the values have been set.
  EXPECT_EQ(ItCliHasEquipRecord(kPlayer), 0u);
  ASSERT_TRUE(ItCliInvSetEquipRecord(kPlayer, 1, values));
  ItCliEquipRecord rec;
  ASSERT_EQ(ItCliGetEquipRecord(kPlayer, &rec), 1u);
  EXPECT_EQ(rec.entries[0][6], 7u);
  // A single event, so the call made before the request announced nothing.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"248:"}));
}

TEST_F(ItCliInvTest, RefusalsLeaveTheStateAsItWas) {
  CBag* bag = Bag(1, 0, 1, 2);
  CItem* a = Item(10);
  ItCliInvPlaceItem(inv, a, bag, 0);
  Clear();
  // Each op returns true if the operation went through, so every case must give false. The lambdas
  // capture nothing, as they must convert to plain function pointers, and get their objects as
  // arguments: the third is the item in slot 0, the fourth an unplaced one. Limits are tried just
  // past the end: slot 2 of a two-slot bag, set 4, carried index 5.
  const struct { const char* what; bool (*op)(CInventory*, CBag*, CItem*, CItem*); } cases[] = {
      {"occupied slot", [](CInventory* i, CBag* b, CItem*, CItem* y) { return ItCliInvPlaceItem(i, y, b, 0); }},
      {"slot beyond", [](CInventory* i, CBag* b, CItem*, CItem* y) { return ItCliInvPlaceItem(i, y, b, 2); }},
      {"existing inventory", [](CInventory*, CBag*, CItem*, CItem*) { return ItCliInvCreate(kPlayer, 0); }},
      {"second equipped bag", [](CInventory* i, CBag*, CItem*, CItem*) {
         // This first equipped bag is meant to succeed without logging, since the case allows one
         // log line in total and the refusal of the second bag has to supply it.
         ItCliInvCreateBag(i, 2, 0, 30, 2, nullptr);
         return ItCliInvCreateBag(i, 2, 0, 31, 2, nullptr) != nullptr; }},
      {"set out of range", [](CInventory* i, CBag*, CItem* x, CItem*) { return ItCliInvSetWeaponSet(i, 4, x, nullptr); }},
      {"swap index", [](CInventory* i, CBag*, CItem*, CItem*) { return ItCliInvSwapBags(i, 0, 5); }},
      {"bag too large", [](CInventory* i, CBag*, CItem*, CItem*) { return ItCliInvCreateBag(i, 1, 3, 40, 257, nullptr) != nullptr; }},
      {"resize too large", [](CInventory* i, CBag* b, CItem*, CItem*) { return ItCliInvResizeBag(i, b, 257); }},
      {"take out wrong item", [](CInventory* i, CBag* b, CItem*, CItem* y) { return ItCliInvTakeOut(i, y, b, 0); }},
  };
  for (const auto& c : cases) {
    log.Clear();
    CItem* b = Item(11);
    EXPECT_FALSE(c.op(inv, bag, a, b)) << c.what;
    // Exactly one line per refusal: it must be neither silent nor reported twice.
    EXPECT_EQ(log.Lines().size(), 1u) << c.what;
    EXPECT_EQ(bag->slots[0], a) << c.what;
    EXPECT_EQ(b->bag, nullptr) << c.what;
    EXPECT_EQ(bag->slots.size(), 2u) << c.what;
  }
  EXPECT_EQ(bag->usedSlots, 1u);
}

TEST_F(ItCliInvTest, DetachingClearsPlacedStateAndWeaponSets) {
  CBag* bag = Bag(1, 1, 4, 3);
  CItem* sword = Item(10, kFirstHand);
  ItCliInvPlaceItem(inv, sword, bag, 2);
  ItCliInvSetWeaponSet(inv, 1, sword, nullptr);
  Clear();
  ASSERT_TRUE(ItCliInvDetachBag(inv, bag));
  EXPECT_EQ(sword->state & IT_STATE_PLACED, 0u);
  EXPECT_EQ(sword->weaponSetMask, 0);
  EXPECT_EQ(inv->bags[1], nullptr);
  EXPECT_EQ(ItCliBagFind(4), bag) << "a detached bag stays in the table";
  // The sets are cleared before the item is announced as out: the mask falls from 2 to 0, set 1 is
  // stored, then come slot 2 and the bag itself.
  EXPECT_EQ(Inv(), (std::vector<std::string>{"238:10,0", "233:1", "239:10,1,2", "228:1"}));
  EXPECT_FALSE(ItCliInvDetachBag(inv, bag)) << "no longer attached";
  // Described again while unplaced, then freed: the detached bag's slot lets go of it.
  Item(10, kFirstHand);
  EXPECT_EQ(bag->slots[2], nullptr);
  ItCliItemFree(10);
  ItCliBagFree(bag);
}

TEST_F(ItCliInvTest, EquippedHandsFollowTheActiveSet) {
  CBag* eq = Bag(2, 0, 1, 9);
  CBag* carried = Bag(1, 0, 2, 4);
  CItem* sword = Item(10, kFirstHand);
  CItem* shield = Item(11, kSecondHand);
  // With set 3 active, items put into equipped slots 0 and 1 are written to weaponSets[3], not to
  // set 0.
  ItCliInvSetActiveWeaponSet(inv, 3);
  ItCliInvPlaceItem(inv, sword, eq, 0);
  ItCliInvPlaceItem(inv, shield, carried, 1);
  ASSERT_TRUE(ItCliInvSwapItems(inv, shield, Item(12)) == false);  // the second lies nowhere
  ItCliInvMoveItem(inv, shield, eq, 1);
  EXPECT_EQ(inv->weaponSets[3][0], sword);
  EXPECT_EQ(inv->weaponSets[3][1], shield);
  CItem* axe = Item(13, kFirstHand);
  ItCliInvPlaceItem(inv, axe, carried, 0);
  // The axe takes over the sword's equipped slot and its place in set 3, while the sword lands in
  // the axe's old slot, carried slot 0, with an empty mask.
  ASSERT_TRUE(ItCliInvSwapItems(inv, axe, sword));
  EXPECT_EQ(inv->weaponSets[3][0], axe);
  EXPECT_EQ(sword->bag, carried);
  EXPECT_EQ(sword->slot, 0);
  EXPECT_EQ(sword->weaponSetMask, 0);
  // Starts at a value that is neither 0 nor 1, so the check below proves that the call wrote it.
  uint32_t visible = 9;
  EXPECT_EQ(ItCliGetEquippedItem(kPlayer, 1, &visible), 11u);
  EXPECT_EQ(visible, 1u);
}

TEST_F(ItCliInvTest, FreedItemLeavesItsSlotAndSets) {
  CBag* eq = Bag(2, 0, 1, 9);
  CItem* sword = Item(10, kFirstHand);
  ItCliInvPlaceItem(inv, sword, eq, 0);
  // The sword is now referred to from three places: the equipped slot, the held item and set 0.
  // Freeing it must clear all of them, or the inventory would keep dangling pointers.
  ItCliInvSetHeldItem(inv, sword);
  ItCliItemFree(10);
  EXPECT_EQ(eq->slots[0], nullptr);
  EXPECT_EQ(eq->usedSlots, 0u);
  EXPECT_EQ(inv->heldItem, nullptr);
  EXPECT_EQ(inv->weaponSets[0][0], nullptr);
}

TEST_F(ItCliInvTest, FormatGold) {
  // Turns a null result into an empty string and lets the texts be compared by content instead of
  // by pointer.
  auto S = [](const wchar* t) { return std::u16string(t ? t : u""); };
  // Below 1000 the amount is formatted as it is. From 1000 on it splits into thousands and rest:
  // 1000 gives 1 and uses a text without the rest, 1500 gives 1 and 500. The flag selects between
  // two texts for the split form.
  const struct { uint32_t amount; bool flag; std::u16string want; } cases[] = {
      {999, true, S(TextFormatId(2498, 1, 999u, 0))},
      {1000, true, S(TextFormatId(2499, 1, 1u, 0))},
      {1500, true, S(TextFormatId(2500, 1, 1u, 2, 500u, 0))},
      {1500, false, S(TextFormatId(2501, 1, 1u, 2, 500u, 0))},
  };
  for (const auto& c : cases) EXPECT_EQ(S(ItCliFormatGold(c.amount, c.flag)), c.want) << c.amount << " " << c.flag;
}

}  // namespace

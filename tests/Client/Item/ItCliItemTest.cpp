// The item client's records: the item table, the life cycle of an item, the
// data record the windows read in place, and the accessors.
#include "Client/Const/ConstApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Proto/ItemNameApi.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

namespace {

// Calls the item client's functions directly and reads the results back through its accessors or
// from the record itself. An item is built in two steps: ItCliItemSet creates or rebuilds the
// record for an id, then ItCliItemSetDetails adds name, quantity and modifier words and marks it
// complete. The order matters, because details for an id without a record are refused. Both write
// to the one table in ItCliCtx, which is indexed by item id, so reusing an id within a test
// rebuilds the same item. The assertion here stops the build if a member of the data record moves.
static_assert(offsetof(ItCliItemData, fileId) == 0 && offsetof(ItCliItemData, type) == 4 &&
                  offsetof(ItCliItemData, auxByte) == 5 && offsetof(ItCliItemData, auxShort) == 6 &&
                  offsetof(ItCliItemData, auxWord) == 8 && offsetof(ItCliItemData, flags) == 12 &&
                  offsetof(ItCliItemData, lookupId) == 16,
              "the windows read fileId to lookupId at these offsets");

// Packs a modifier word with the id from bit 20 up and the value in the 20 bits below. 70000 fits,
// as the limit is 1048575; a larger value would run into the id.
uint32_t Mod(uint32_t id, uint32_t value) { return id << 20 | value; }
// The same word with its value split: value10 starts at bit 8 and byte fills bits 0 to 7.
// Mod10(592, 12, 0) therefore has 12 << 8 = 3072 below the id, and Mod(592, 3072) is the same
// word.
uint32_t Mod10(uint32_t id, uint32_t value10, uint32_t byte) { return id << 20 | value10 << 8 | byte; }

class ItCliItemTest : public WsKit {
 protected:
  // An item without a file request (bit 31 clear).
  static void Make(uint32_t id, uint32_t type = 5, uint32_t flags = 0, uint32_t defIdPlus1 = 0) {
    // The fixed values 7, 300 and 0xABCD come back in the data record test, and 9 as the def byte,
    // so changing them here breaks those expectations. A failed ASSERT only leaves this helper;
    // the calling test runs on.
    ASSERT_TRUE(ItCliItemSet(id, 0x1234, type, 7, 300, defIdPlus1, 9, flags, 0xABCD, nullptr));
  }
  static void Complete(uint32_t id, std::vector<uint32_t> mods = {}, uint32_t quantity = 1) {
    // The name has to be encoded text from the text system: plain characters such as "abc" are
    // refused. The local string keeps the buffer alive during the call.
    const std::u16string name = ItCliTextFromId(5000);
    ASSERT_TRUE(ItCliItemSetDetails(id, 4242, quantity, name.c_str(), uint32_t(mods.size()), mods.data()));
  }
};

TEST_F(ItCliItemTest, ContextIsTheItemClientOfSlotSixteen) {
  // Without this check two null pointers would compare equal below and the test would pass with no
  // client at all.
  ASSERT_NE(Slot(16), nullptr);
  EXPECT_EQ(static_cast<ItClient*>(Slot(16)), ItClientGet());
}

TEST_F(ItCliItemTest, TableGrowsToTheIdAndLeavesTheGapEmpty) {
  // Starts as true so that the false expected below proves the call wrote it.
  bool existed = true;
  ASSERT_TRUE(ItCliItemSet(500, 0x1234, 5, 0, 0, 0, 0, 0, 0, &existed));
  EXPECT_FALSE(existed);
  // The table is indexed by id, so id 500 needs 501 entries. The ids checked below cover zero, the
  // gap, the first id past the end and one far beyond it.
  EXPECT_EQ(ItCliCtx()->items.size(), 501u);
  EXPECT_TRUE(ItCliItemExists(500));
  for (uint32_t id : {0u, 1u, 250u, 499u, 501u, 100000u}) EXPECT_FALSE(ItCliItemExists(id)) << id;
  ASSERT_TRUE(ItCliItemSet(500, 0x1234, 5, 0, 0, 0, 0, 0, 0, &existed));
  EXPECT_TRUE(existed);
}

TEST_F(ItCliItemTest, DataRecordCarriesTheMessageFields) {
  Make(3, 24, 0x40, 0);
  Complete(3);
  const ItCliItemData* d = ItCliGetItemData(3);
  EXPECT_EQ(d->fileId, 0x1234u);
  EXPECT_EQ(d->type, 24);
  EXPECT_EQ(d->auxByte, 7);
  EXPECT_EQ(d->auxShort, 300);
  EXPECT_EQ(d->auxWord, 0xABCDu);
  EXPECT_EQ(d->flags, 0x40u);
  EXPECT_EQ(d->lookupId, 4242u);
  // Starts at 1 to show that an accessor which declines also clears the output. With flag 0x40 the
  // plain accessor yields 0 and the Alt one yields the lookup id.
  uint32_t out = 1;
  EXPECT_EQ(ItCliGetItemCollect(3, &out), 0u) << "flag 0x40 picks the other accessor";
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(ItCliGetItemCollectAlt(3, &out), 1u);
  EXPECT_EQ(out, 4242u);
}

TEST_F(ItCliItemTest, ResendingKeepsPlacementAndResetsTheRest) {
  // The def id is passed plus one, so 40 reads back as 39, and passing 0 reads back as
  // IT_DEF_NONE.
  Make(8, 5, 0, 40);
  Complete(8, {}, 7);
  EXPECT_EQ(ItCliGetItemDefId(8), 39u);
  EXPECT_EQ(ItCliGetItemDefByte(8), 9u);
  ItemClient::CBag bag;
  bag.index = 4;
  ItemClient::CItem* item = ItCliItemGet(8);
  // The placement is written by hand, without an inventory. The placed bit decides whether bag and
  // slot survive the next ItCliItemSet; the second half of the test clears it and sees both go.
  item->state |= IT_STATE_PLACED;
  item->bag = &bag;
  item->slot = 6;

  bool existed = false;
  ASSERT_TRUE(ItCliItemSet(8, 0x1234, 5, 0, 0, 0, 0, 0, 0, &existed));
  EXPECT_TRUE(existed);
  EXPECT_EQ(ItCliGetItemState(8), uint32_t(IT_STATE_PLACED)) << "placed, no longer complete";
  EXPECT_EQ(ItCliGetItemBagIndex(8), 4u);
  EXPECT_EQ(ItCliGetItemSlot(8), 6u);
  EXPECT_EQ(ItCliGetItemQuantity(8), 1u);
  EXPECT_EQ(ItCliGetItemDefId(8), IT_DEF_NONE);
  EXPECT_EQ(ItCliGetItemDefByte(8), 0u);
  item->bag = nullptr;  // the bag is the test's

  // Not placed: bag and slot go.
  item->state = 0;
  item->slot = 6;
  ASSERT_TRUE(ItCliItemSet(8, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(ItCliGetItemSlot(8), 0u);
  EXPECT_EQ(ItCliGetItemBagIndex(8), IT_BAG_INDEX_NONE);
}

TEST_F(ItCliItemTest, ModifierAccessorsAnswerTheirWordsOrDefaults) {
  Make(1, 8);
  Complete(1);
  Make(2, 8);
  // Each id that an accessor below reads has a word here, and 592 appears twice: 12 comes first
  // and must win over 99.
  Complete(2, {Mod10(587, 3, 0), Mod(590, 70000), Mod10(592, 12, 0), Mod(598, 5), Mod10(603, 30, 0),
               Mod10(606, 2, 0), Mod(614, 6), Mod(647, 4), Mod(648, 9), Mod10(592, 99, 0)});
  Make(3, 7);  // not an upgrade: 603 is always 46
  Complete(3, {Mod10(603, 30, 0)});
  // "none" is the answer for item 1, which has no words, and "set" the answer for item 2. The
  // defaults differ by accessor, from 0 up to 46.
  struct Case {
    uint32_t (*get)(uint32_t);
    uint32_t none, set;
  } cases[] = {
      {ItCliGetItemMod587, 14, 3}, {ItCliGetItemMod592, 41, 12}, {ItCliGetItemMod598, 0, 5},
      {ItCliGetItemMod603, 46, 30}, {ItCliGetItemMod606, 10, 2},  {ItCliGetItemMod614, 0, 6},
      {ItCliGetItemMod647, 33, 4},  {ItCliGetItemMod648, 0, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.get(1), c.none);
    EXPECT_EQ(c.get(2), c.set) << "the first word of an id answers";
  }
  EXPECT_EQ(ItCliGetItemMod603(3), 46u);
  uint32_t value = 1;
  // Without a 590 word the return value and the output differ, 14 against 0. With the word both
  // carry 70000.
  EXPECT_EQ(ItCliGetItemMod590(1, &value), 14u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(ItCliGetItemMod590(2, &value), 70000u);
  EXPECT_EQ(value, 70000u);
}

// {item} -> its profession: the class code of a complete item; 0 and one
// log line for an item without its details or one the client lacks.
TEST_F(ItCliItemTest, ProfessionIsTheClassCodeOfACompleteItem) {
  Make(1);
  Complete(1);
  // Gives item 1 class code 4 through the message handler. Item 2 gets none and answers 11, while
  // item 3 stays without details.
  ItCliCtx()->ItCliRecvMsg350(1, 4);
  Make(2);
  Complete(2);
  Make(3);
  struct Case {
    uint32_t id, profession;
    const char* logged;  // null: nothing
  } cases[] = {{1, 4, nullptr}, {2, 11, nullptr}, {3, 0, "(item 3): no details"}, {9, 0, "(item 9): not held"}};
  for (const Case& c : cases) {
    // Only the growth of the count is compared, because lines logged by earlier cases stay in the
    // log.
    const size_t before = log.Count("ItCliGetItemProfession");
    EXPECT_EQ(ItCliGetItemProfession(c.id), c.profession) << c.id;
    EXPECT_EQ(log.Count("ItCliGetItemProfession") - before, c.logged ? 1u : 0u) << c.id;
    if (c.logged) EXPECT_TRUE(log.Has(c.logged)) << c.id;
  }
}

TEST_F(ItCliItemTest, CustomizableOnlyAsASingleUnmarkedItem) {
  struct Case {
    uint32_t quantity, flags;
    const wchar* text;
    bool expected;
  } cases[] = {
      {1, 0, nullptr, true}, {0, 0, nullptr, true}, {2, 0, nullptr, false},
      {1, IT_FLAG_NOT_CUSTOMIZABLE, nullptr, false}, {1, 0, u"Mine", false},
  };
  // Every pass rebuilds item 4, so the quantity and flags of the previous case do not carry over.
  // Quantity 0 still counts as single; 2 does not.
  for (const Case& c : cases) {
    Make(4, 5, c.flags);
    Complete(4, {}, c.quantity);
    ItCliItemSetCustomText(4, c.text);
    EXPECT_EQ(ItCliIsCustomizable(4), c.expected) << c.quantity << " " << c.flags;
    EXPECT_EQ(ItCliHasCustomText(4), c.text != nullptr);
  }
}

TEST_F(ItCliItemTest, PvpIndexAndUpgradeFitAsTables) {
  // The index counts only with the PvP flag and a 630 word, and only up to 339. A value of 340
  // gives 0, the same answer as no word.
  struct Pvp {
    uint32_t flags;
    std::vector<uint32_t> mods;
    uint32_t expected;
  } pvp[] = {
      {IT_FLAG_PVP, {Mod(630, 12)}, 12},
      {IT_FLAG_PVP, {Mod(630, 339)}, 339},
      {IT_FLAG_PVP, {Mod(630, 340)}, 0},
      {IT_FLAG_PVP, {}, 0},
      {0, {Mod(630, 12)}, 0},
  };
  for (const Pvp& c : pvp) {
    Make(5, 5, c.flags);
    Complete(5, c.mods);
    EXPECT_EQ(ItCliGetItemPvpIndex(5), c.expected) << c.flags;
  }

  // A type that takes upgrades with equip flag 0x100000 (slot bit 8).
  uint32_t target = ItemTypeCount;
  for (uint32_t t = 1; t < ItemTypeCount && target == ItemTypeCount; ++t)
    if (ItemUpgradeFits(0x100000, t, 0, false)) target = t;
  ASSERT_LT(target, ItemTypeCount);
  // Item 11 is tried on item 10, whose class code is 3. Code 11 on the upgrade fits it, as does an
  // equal 3, but 4 does not. In "a later 603 word fits" the first word names 45 and the second
  // names the target, so the check must look past the first 603 word, unlike ItCliGetItemMod603.
  struct Upgrade {
    const char* name;
    uint32_t type, classCode, flags;
    std::vector<uint32_t> mods;
    bool expected;
  } upgrades[] = {
      {"fits", 8, 11, 0x100000, {Mod10(603, target, 0)}, true},
      {"a later 603 word fits", 8, 11, 0x100000, {Mod10(603, 45, 0), Mod10(603, target, 0)}, true},
      {"same class", 8, 3, 0x100000, {Mod10(603, target, 0)}, true},
      {"other class", 8, 4, 0x100000, {Mod10(603, target, 0)}, false},
      {"not an upgrade", 7, 11, 0x100000, {Mod10(603, target, 0)}, false},
      {"flags refused", 8, 11, 0, {Mod10(603, target, 0)}, false},
      {"no 603", 8, 11, 0x100000, {}, false},
  };
  Make(10, target);
  Complete(10);
  ItCliItemGet(10)->classCode = 3;
  for (const Upgrade& c : upgrades) {
    Make(11, c.type, c.flags);
    Complete(11, c.mods);
    ItCliItemGet(11)->classCode = uint8_t(c.classCode);
    EXPECT_EQ(ItCliCanApplyUpgrade(10, 11), c.expected) << c.name;
  }
}

// A 633 word returns 1 with the first such word's value and byte. Otherwise the result is 0 and
// the last word of id 1 supplies them: words (4, 5) and then (6, 2) give 6 and 2. With neither,
// the outputs are 51 and 0.
TEST_F(ItCliItemTest, Mod633ScanFirst633ElseLastIdOneElseDefault) {
  struct Case {
    std::vector<uint32_t> words;
    uint32_t result, value, byte;
  } cases[] = {
      {{Mod10(1, 4, 5), Mod10(633, 7, 8), Mod10(633, 9, 9)}, 1, 7, 8},
      {{Mod10(1, 4, 5), Mod10(2, 1, 1), Mod10(1, 6, 2)}, 0, 6, 2},
      {{Mod10(2, 1, 1)}, 0, 51, 0},
      {{}, 0, 51, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0, byte = 0;
    EXPECT_EQ(ItCliScanMod633(uint32_t(c.words.size()), c.words.data(), &value, &byte), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(byte, c.byte);
  }
}

TEST_F(ItCliItemTest, ServerInputOutsideTheRulesIsDroppedWithOneLine) {
  Make(6);
  const std::u16string name = ItCliTextFromId(5000);
  const uint32_t endLast[] = {Mod(592, 1), IT_MOD_END};
  // The first id refused is 1048576, which is 2^20. File id 0x80000000 has only the request bit
  // set and leaves 0 below it. The details cases for item 6 must not complete it, which the state
  // check after the loop confirms.
  struct Case {
    const char* name;
    std::function<bool()> call;
  } cases[] = {
      {"id at the limit", [] { return ItCliItemSet(1048576, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr); }},
      {"file id 0", [] { return ItCliItemSet(7, 0x80000000u, 5, 0, 0, 0, 0, 0, 0, nullptr); }},
      {"details of an unknown item", [] { return ItCliItemSetDetails(9, 0, 1, nullptr, 0, nullptr); }},
      {"details ending with the end word", [&] { return ItCliItemSetDetails(6, 0, 1, name.c_str(), 2, endLast); }},
      {"details without a name", [] { return ItCliItemSetDetails(6, 0, 1, nullptr, 0, nullptr); }},
      {"details with a name that is no text", [] { return ItCliItemSetDetails(6, 0, 1, u"abc", 0, nullptr); }},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(log.Lines().size(), 1u) << c.name;
  }
  EXPECT_FALSE(ItCliItemExists(7));
  EXPECT_EQ(ItCliGetItemState(6), 0u) << "still incomplete";
}

TEST_F(ItCliItemTest, ResetFreesEveryItemAndFreeLeavesTheTableSize) {
  Make(2);
  Make(9);
  ItCliItemFree(9);
  EXPECT_FALSE(ItCliItemExists(9));
  // Freeing id 9 empties its entry but keeps the ten entries that ids 0 to 9 needed.
  EXPECT_EQ(ItCliCtx()->items.size(), 10u);
  ItCliReset();
  EXPECT_FALSE(ItCliItemExists(2));
}

}  // namespace

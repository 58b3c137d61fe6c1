// make run's "vendor" account: its game server's script
// (tests/support/loopback/scripts/game-vendor.txt) is the plain account's
// arrival, then Mira's services, one dialog notice per vendor page kind, run
// against the real connection layer and clients by a walking loopback game
// server whose services responder answers the player's transactions.
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/loopback/LoopbackServices.h"
#include "support/worldstate/WsRunAccount.h"

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

class WsVendorAccountTest : public WsRunAccountTest {};

TEST_F(WsVendorAccountTest, TheScriptIsThePlainArrivalThenMirasServices) {
  const LoopbackScript vendor = Script("game-vendor.txt");
  const size_t arrival = ExpectPlainArrival(vendor, "game-vendor.txt");
  std::vector<uint32_t> expected, kinds;
  for (size_t i = arrival; i < vendor.Steps().size(); ++i) {
    const LoopbackStep& step = vendor.Steps()[i];
    if (step.kind == LoopbackStep::kExpect) expected.push_back(step.id);
    if (step.kind == LoopbackStep::kSend && step.id >= 196 && step.id <= 206 && step.id != 197)
      kinds.push_back(uint32_t(std::stoul(step.fields.at(0).value)));
  }
  EXPECT_EQ(expected, (std::vector<uint32_t>{153}));
  // Every page kind once, the faction (6) last, in its own window.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 6}));
}

TEST_F(WsVendorAccountTest, MirasNoticesArriveAndATransactionIsConfirmed) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] { return ChCliDialogStateGet()->partner == 11u; }));
  // The notices named Mira; the first one used the fresh mark.
  InContext([] {
    EXPECT_EQ(ChCliDialogStateGet()->partner, 11u);
    EXPECT_EQ(ChCliDialogStateGet()->fresh, 0u);
  });
  // The services responder confirms a transaction of each form once the
  // script is done: a sale for gold (80, page kind 11) and a purchase of a
  // counted item (83, page kind 1).
  InContext([] {
    EXPECT_EQ(CharSendMsg80(11, 0, 0, nullptr, nullptr, 30, 0, nullptr, nullptr), 1);
    const uint32_t items[1] = {5};
    const uint8_t quantities[1] = {3};
    EXPECT_EQ(CharSendMsg80(1, 30, 0, nullptr, nullptr, 0, 1, items, quantities), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(205) == 2; }));
  ExpectNoFailures(game1.Log());
}

// The goods change hands as a game server moves them: part of a stack sold
// leaves its rest, a whole stack leaves the bag, a purchase makes a new item
// of the player's in a free backpack slot, and the gold follows each; a
// faction gift lowers the player's points.
TEST_F(WsVendorAccountTest, TransactionsMoveTheGoldAndTheGoods) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] { return ItCliGetCarriedGold() == 11500 && ItCliGetItemQuantity(21) == 12; }));
  struct Row {
    const char* what;
    std::function<int()> send;
    std::function<bool()> done;
  };
  const uint32_t pelts[1] = {21}, herbs[1] = {23}, bread[1] = {31};
  const uint8_t five[1] = {5}, three[1] = {3};
  const Row rows[] = {
      {"five of the twelve pelts sold for 40", [&] { return CharSendMsg80(11, 0, 1, pelts, five, 40, 0, nullptr, nullptr); },
       [] { return ItCliGetItemQuantity(21) == 7 && ItCliGetItemOwner(21) != 0 && ItCliGetCarriedGold() == 11540; }},
      {"the whole stack of herbs sold for 20", [&] { return CharSendMsg80(11, 0, 1, herbs, nullptr, 20, 0, nullptr, nullptr); },
       [] { return ItCliGetItemOwner(23) == 0 && ItCliGetCarriedGold() == 11560; }},
      {"three bread bought for 30", [&] { return CharSendMsg80(1, 30, 0, nullptr, nullptr, 0, 1, bread, three); },
       [] {
         return ItCliGetCarriedGold() == 11530 && ItCliGetItemOwner(kServicesFirstBoughtItem) != 0 &&
                ItCliGetItemQuantity(kServicesFirstBoughtItem) == 3 && ItCliGetItemOwner(31) == 0;
       }},
      {"5,000 faction points given", [] { return CharSendMsg59(0, 0, 5000); },
       [] { return ChCliGetCharWord(1) == 1000; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InContext([&] { EXPECT_EQ(row.send(), 1); });
    EXPECT_TRUE(StepUntilInContext(row.done));
  }
  ExpectNoFailures(game1.Log());
}

// The trader's requests (82): a price inquiry gets the price list of its
// kind (132, 250, then 134), a quote of a sale or a purchase gets the quote
// (248); a cancel (81) gets nothing and fails nothing.
TEST_F(WsVendorAccountTest, TheTradersInquiriesAndQuotesAreAnswered) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  // The script's own price list (134 of kind 12) comes first.
  ASSERT_TRUE(StepUntil([this] { return SentCount(134) >= 1 && SentCount(248) == 0; }));
  const size_t lists = SentCount(134);
  InContext([] {
    const uint32_t goods[2] = {25, 26};
    EXPECT_EQ(CharSendMsg82(13, 1, 0, 2, goods, 0, 0, nullptr), 1);
    EXPECT_EQ(CharSendMsg82(13, 0, 0, 1, goods, 0, 0, nullptr), 1);
    const uint32_t offer[1] = {51};
    EXPECT_EQ(CharSendMsg82(12, 0, 0, 0, nullptr, 0, 1, offer), 1);
    EXPECT_EQ(CharSendMsg81(12), 1);
  });
  ASSERT_TRUE(StepUntil([this, lists] { return SentCount(134) == lists + 1 && SentCount(248) == 2; }));
  ExpectNoFailures(game1.Log());
}

// The skill unlocker's dialog choices (65): an unlock gets the confirmation
// of kind 16 (205), a profession's list the lists again (225 twice, 226);
// another choice gets nothing. The trainer's learns the skill; the hero
// unlocker's is done.
TEST_F(WsVendorAccountTest, TheSkillUnlockersChoicesAreAnswered) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntil([this] { return SentCount(226) >= 1; }));
  const size_t lists = SentCount(226), collected = SentCount(225), done = SentCount(205);
  InContext([] {
    EXPECT_EQ(CharSendMsg65(0x10000003), 1);
    EXPECT_EQ(CharSendMsg65(0x10030000), 1);
    EXPECT_EQ(CharSendMsg65(0x0F000003), 1);
  });
  ASSERT_TRUE(StepUntil([&] { return SentCount(205) == done + 1 && SentCount(226) == lists + 1; }));
  EXPECT_EQ(SentCount(225), collected + 2);
  // The trainer's choice (0x0A000000 | skill): the skill known, then done.
  const size_t known = SentCount(221);
  InContext([] {
    EXPECT_EQ(ChCliSkillQuery2(7), 0u);
    EXPECT_EQ(CharSendMsg65(0x0A000007), 1);
  });
  ASSERT_TRUE(StepUntil([&] {
    uint32_t copies = 0;
    InContext([&copies] { copies = ChCliSkillQuery2(7); });
    return copies == 1 && SentCount(205) == done + 2;
  }));
  EXPECT_EQ(SentCount(221), known + 1);
  // The hero unlocker's choice (0x0E000000 | hero): done at once.
  InContext([] { EXPECT_EQ(CharSendMsg65(0x0E000001), 1); });
  ASSERT_TRUE(StepUntil([&] { return SentCount(205) == done + 3; }));
  ExpectNoFailures(game1.Log());
}

// The item unlocker's pieces come with their modifiers from the script (356
// repeats them): the unlock category and the price. A category button's
// choice (65, 0x0F000000 | category) gets that category's pieces (132, then
// 133 of kind 15), or an empty list; an unlock (kind 15) gets the piece
// again at price 0 (356), then the confirmation.
TEST_F(WsVendorAccountTest, TheItemUnlockersPiecesArePricedAndItsRequestsAnswered) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  struct Piece {
    uint32_t item, category, price;
  };
  const Piece pieces[] = {{61, 0, 1000}, {62, 0, 0}, {63, 0, 500}, {64, 0, 1500}, {65, 27, 2500}, {66, 27, 800}};
  ASSERT_EQ(std::size(pieces), kServicesUnlockPieces.size());
  // The client has read the script's last piece.
  ASSERT_TRUE(StepUntil([this] {
    bool read = false;
    InContext([&read] { read = ItCliItemExists(66) && ItCliGetItemMod614(66) != 0; });
    return read;
  }));
  InContext([&] {
    for (size_t i = 0; i < std::size(pieces); ++i) {
      const Piece& p = pieces[i];
      SCOPED_TRACE(p.item);
      EXPECT_EQ(kServicesUnlockPieces[i].item, p.item);
      EXPECT_EQ(kServicesUnlockPieces[i].category, p.category);
      ASSERT_TRUE(ItCliItemExists(p.item));
      EXPECT_EQ(ItCliGetItemMod603(p.item), p.category);
      EXPECT_EQ(ItCliGetItemMod614(p.item), p.price);
    }
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(133) >= 1; }));
  const size_t lists = SentCount(133), collected = SentCount(132), done = SentCount(205);
  InContext([] {
    EXPECT_EQ(CharSendMsg65(0x0F00001B), 1);
    EXPECT_EQ(CharSendMsg65(0x0F000005), 1);
  });
  ASSERT_TRUE(StepUntil([&] { return SentCount(133) == lists + 2; }));
  EXPECT_EQ(SentCount(132), collected + 1) << "category 5 has no pieces";
  const size_t details = SentCount(356);
  InContext([] {
    const uint32_t items[1] = {61};
    const uint8_t quantities[1] = {1};
    EXPECT_EQ(CharSendMsg80(15, 0, 0, nullptr, nullptr, 0, 1, items, quantities), 1);
  });
  ASSERT_TRUE(StepUntil([&] {
    uint32_t price = 1;
    InContext([&price] { price = ItCliGetItemMod614(61); });
    return price == 0 && SentCount(205) == done + 1;
  }));
  EXPECT_EQ(SentCount(356), details + 1);
  InContext([] { EXPECT_EQ(ItCliGetItemMod603(61), 0u); });
  ExpectNoFailures(game1.Log());
}

// A customize (kind 4) gets its item back with a text of its own (317)
// before the confirmation; the crafter's materials and offers are there.
TEST_F(WsVendorAccountTest, ACustomizeGetsItsItemBackInscribed) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] { return ItCliGetItemDefId(77) == 1404u && ItCliItemHasCustomText(75); }));
  InContext([] {
    for (uint32_t stack : {71u, 72u, 73u}) EXPECT_EQ(ItCliGetItemMod592(stack), 5u);
    EXPECT_EQ(ItCliGetItemDefId(76), 1403u);
    EXPECT_EQ(ItCliGetItemDefId(77), 1404u);
    EXPECT_TRUE(ItCliItemHasCustomText(75));
    EXPECT_FALSE(ItCliItemHasCustomText(74));
    const uint32_t items[1] = {74};
    EXPECT_EQ(CharSendMsg80(4, 100, 1, items, nullptr, 0, 0, nullptr, nullptr), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(205) == 1; }));
  EXPECT_TRUE(StepUntilInContext([] { return ItCliItemHasCustomText(74); }));
  ExpectNoFailures(game1.Log());
}

// Every crafting material the player carries (item type 11) names its
// material (modifier 592, 0 to 40): the craft page indexes the stacks by it,
// and a material without one is a server fault the page leaves out with a
// log line.
TEST_F(WsVendorAccountTest, EveryCarriedMaterialNamesItsMaterialNumber) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] { return ItCliItemExists(73) && (ItCliGetItemState(73) & IT_STATE_COMPLETE); }));
  InContext([] {
    uint32_t materials = 0;
    for (uint32_t item = 1; item < 200; ++item) {
      if (!ItCliItemExists(item) || !(ItCliGetItemState(item) & IT_STATE_COMPLETE)) continue;
      if (ItCliGetItemData(item)->type != 11) continue;
      ++materials;
      EXPECT_LT(ItCliGetItemMod592(item), 41u) << "item " << item;
    }
    EXPECT_GE(materials, 5u) << "the trader's goods and the crafter's iron";
  });
  ExpectNoFailures(game1.Log());
}

// Hero belongs to the guild with rank 5 and its stored cape; buying a cape
// (62) is confirmed with 205 of kind 9.
TEST_F(WsVendorAccountTest, TheGuildIsKnownAndACapeIsConfirmed) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] { return GuCliGetPlayerGuildIndex() == 1u && GuCliGetGuildDetail(1); }));
  InContext([] {
    EXPECT_EQ(GuCliGetPlayerGuildIndex(), 1u);
    EXPECT_EQ(GuCliGetPlayerRank(), 5u);
    const uint32_t* design = GuCliGetGuildDetail(1);
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(design, design + 7), (std::vector<uint32_t>{0x28, 0x6B, 0xE8, 2, 5, 14, 3}));
    const uint32_t cape[7] = {0x28, 0x6B, 0xE8, 3, 5, 14, 3};
    EXPECT_EQ(CharSendMsg62(1000, cape), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(205) == 1; }));
  ExpectNoFailures(game1.Log());
}

// The guild's alliance sides with faction 0 and holds 6000 of its points;
// Hero has 6000 of them to give, and the account shows Hero's name. A guild
// service bought (58), a gift of points (59) and an account name chosen
// (84) are each confirmed with 205 (of kinds 5, 6 and 0).
TEST_F(WsVendorAccountTest, TheGuildPagesAndTheAccountNameAreReadyAndTheirRequestsConfirmed) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-vendor.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  InContext([] {
    uint32_t kind = 9, total = 0;
    GuCliGetPairValue(&kind, &total);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(total, 6000u);
    EXPECT_EQ(ChCliGetCharWord(1), 6000u);
    EXPECT_EQ(ChCliGetPlayerAllegiance(), 0u);
    EXPECT_EQ(CharSendMsg58(3, 50000, 0, nullptr), 1);
    EXPECT_EQ(CharSendMsg59(0, 0, 5000), 1);
    const GameEvtCharTitleRec* shown = ChCliGetContextRecord();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::u16string(shown->name), u"Hero");
    EXPECT_EQ(CharSendMsg84(0, u"Sage"), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(205) == 3; }));
  ExpectNoFailures(game1.Log());
}

}  // namespace

// make run's "trade" account: its game server's script
// (tests/support/loopback/scripts/game-trade.txt) is the plain account's
// arrival, then another player who invites the player to trade and a trade
// whose steps wait for the player's requests, run against the real
// connection layer and clients by a walking loopback game server.
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <bit>
#include <string>
#include <vector>

namespace {

class WsTradeAccountTest : public WsRunAccountTest {
 protected:
  void SetUp() override {
    TrdCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    WsRunAccountTest::SetUp();
  }
};

TEST_F(WsTradeAccountTest, TheScriptIsThePlainArrivalThenTheTrade) {
  const LoopbackScript trade = Script("game-trade.txt");
  const size_t arrival = ExpectPlainArrival(trade, "game-trade.txt");
  // After the arrival the script expects the maps' synchronisation (153),
  // then only the trade's messages, in the order the window makes its
  // requests: the answer to the invitation (0), the sword's offer (2), the
  // submit (3), the accept (7).
  std::vector<uint32_t> expected;
  for (size_t i = arrival; i < trade.Steps().size(); ++i)
    if (trade.Steps()[i].kind == LoopbackStep::kExpect) expected.push_back(trade.Steps()[i].id);
  EXPECT_EQ(expected, (std::vector<uint32_t>{153, 0, 2, 3, 7}));
}

TEST_F(WsTradeAccountTest, TheTradeRunsOnThePlayersRequestsAndTheWalkIsAnsweredMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-trade.txt")));

  // The invitation comes after the delay and the client answers it (the
  // script's expect), so Rowan's offer follows. The script now waits for the
  // player's offer of the sword, then the submit.
  ASSERT_TRUE(StepUntil([this] { return SentCount(3) == 1; }));
  // The player carries 1,250 gold to offer from.
  uint32_t carried = 0;
  ASSERT_TRUE(StepUntil([&] {
    InContext([&] { carried = ItCliHasPlayerInventory() ? ItCliGetCarriedGold() : 0; });
    return carried == 1250;
  }));
  uint32_t gold = 0;
  ASSERT_TRUE(StepUntil([&] {
    InContext([&] { TrdCliGetPartnerOffer(&gold, nullptr, nullptr); });
    return gold == 100;
  }));
  // A walk while the script waits for a request is answered, not refused.
  const size_t walksBefore = SentCount(42);
  InContext([] {
    const uint32_t point[3] = {std::bit_cast<uint32_t>(-1024.0f), std::bit_cast<uint32_t>(1800.0f), 0};
    EXPECT_EQ(CharSendMsg68(point), 1);
  });
  ASSERT_TRUE(StepUntil([&] { return SentCount(42) > walksBefore; }));
  EXPECT_EQ(game1.Log().Finished(), 0u);

  // So are the client's words that its world stalled and recovered, which a
  // slow client sends whenever the time steps fall behind.
  InContext([] { EXPECT_EQ(AgSendStalled(), 1); });
  InContext([] { EXPECT_EQ(AgSendRecovered(), 1); });
  // Rowan offers the banner beside the gold; the player's backpack holds the sword.
  uint32_t count = 0;
  const TrdCliEntry* entries = nullptr;
  InContext([&] { TrdCliGetPartnerOffer(nullptr, &count, &entries); });
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].item, 24u);
  InContext([] { EXPECT_EQ(ItCliGetItemBagIndex(21), 0u); });
  // The backpack is a known bag item, whose name the bag views show as their
  // caption and whose picture the inventory's bag bar shows (once a blank strip).
  InContext([] {
    const uint32_t backpack = ItCliGetInventoryBagId(0);
    ASSERT_NE(backpack, 0u);
    EXPECT_TRUE(ItCliItemExists(backpack));
  });
  InContext([] { EXPECT_EQ(TrdCliOfferItem(21, 1), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(1) == 1; }));
  ASSERT_TRUE(StepUntil([&] {
    bool busy = true;
    InContext([&] { busy = TrdCliIsBusy(); });
    return !busy;
  }));
  InContext([] { EXPECT_EQ(TrdCliSubmitOffer(0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(1) == 2; }));
  ASSERT_TRUE(StepUntil([&] {
    bool busy = true;
    InContext([&] { busy = TrdCliIsBusy(); });
    return !busy;
  }));
  InContext([] { EXPECT_EQ(TrdCliAccept(), 1); });
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectNoFailures(game1.Log());
  // The goods changed hands: the bags and the gold show it.
  ASSERT_TRUE(StepUntil([&] {
    InContext([&] { carried = ItCliGetCarriedGold(); });
    return carried == 1350;
  })) << carried;
  InContext([] {
    EXPECT_EQ(ItCliGetItemOwner(21), 0u) << "the sword went to Rowan";
    EXPECT_NE(ItCliGetItemOwner(24), 0u) << "the banner came";
    EXPECT_EQ(ItCliGetItemBagIndex(24), 0u) << "into the backpack";
    EXPECT_EQ(ItCliGetItemSlot(24), 0u) << "in the sword's slot";
  });
}

}  // namespace

// make run's "trade" account: its game server's script
// (tests/support/loopback/scripts/game-trade.txt) is the plain account's
// arrival, then another player who invites the player to trade and a trade
// whose steps wait for the player's requests, run against the real
// connection layer and clients by a walking loopback game server.
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Net/Proto/CharMsgApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/WsLoopback.h"
#include "support/worldstate/WsRoad.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace gcgame;

LoopbackScript TradeAccountScript(const std::string& file) {
  std::string error;
  LoopbackScript script = WsRoadScript(file, &error);
  EXPECT_EQ(error, "");
  return script;
}

class WsTradeAccountTest : public WsLoopbackTest {
 protected:
  void SetUp() override {
    TrdCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    LoopbackGameRegisterServerSides();
    WsLoopbackTest::SetUp();
    prefs.emplace();
  }
  void TearDown() override {
    WsLoopbackTest::TearDown();
    prefs.reset();
  }
  size_t SentCount(uint32_t id) {
    const std::vector<uint32_t> sent = game1.Log().Sent();
    return size_t(std::count(sent.begin(), sent.end(), id));
  }
  std::optional<PrDefaultsScope> prefs;  // the client's ready message reads two
};

TEST_F(WsTradeAccountTest, TheScriptIsThePlainArrivalThenTheTrade) {
  const LoopbackScript plain = TradeAccountScript("run.txt");
  const LoopbackScript trade = TradeAccountScript("game-trade.txt");
  ASSERT_GT(trade.Steps().size(), plain.Steps().size());
  for (size_t i = 0; i < plain.Steps().size(); ++i)
    EXPECT_TRUE(WsRoadSameStep(plain.Steps()[i], trade.Steps()[i]))
        << "game-trade.txt line " << trade.Steps()[i].line << " differs from run.txt line " << plain.Steps()[i].line;
  // After the arrival the script expects the maps' synchronisation (153),
  // then only the trade's messages, in the order the window makes its
  // requests: the answer to the invitation (0), the submit (3), the accept (7).
  std::vector<uint32_t> expected;
  for (size_t i = plain.Steps().size(); i < trade.Steps().size(); ++i)
    if (trade.Steps()[i].kind == LoopbackStep::kExpect) expected.push_back(trade.Steps()[i].id);
  EXPECT_EQ(expected, (std::vector<uint32_t>{153, 0, 3, 7}));
}

TEST_F(WsTradeAccountTest, TheTradeRunsOnThePlayersRequestsAndTheWalkIsAnsweredMeanwhile) {
  const LoopbackScript script = TradeAccountScript("game-trade.txt");
  game1.SetScript(TradeAccountScript("run.txt"));
  game1.SetOptions({.checkKey = true, .walk = true, .keyScripts = {{kKey1, script}}});
  ASSERT_NO_FATAL_FAILURE(StartServers(TravelAnswer(1, "127.0.0.3", kKey1, WS_ROAD_MAP)));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 1; }));
  InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(412) == 1; }));
  InContext([] { EXPECT_EQ(MsCliMsgSend142(), 1); });

  // The invitation comes after the delay and the client answers it (the
  // script's expect), so Rowan's offer follows. The script now waits for the
  // player's submit.
  ASSERT_TRUE(StepUntil([this] { return SentCount(3) == 1; }));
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
  InContext([] { EXPECT_EQ(TrdCliSubmitOffer(0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(1) == 1; }));
  ASSERT_TRUE(StepUntil([&] {
    bool busy = true;
    InContext([&] { busy = TrdCliIsBusy(); });
    return !busy;
  }));
  InContext([] { EXPECT_EQ(TrdCliAccept(), 1); });
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectNoFailures(game1.Log());
}

}  // namespace

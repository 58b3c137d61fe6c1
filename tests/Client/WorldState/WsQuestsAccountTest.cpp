// make run's "quests" account: its game server's script
// (tests/support/loopback/scripts/game-quests.txt) is the plain account's
// arrival, then the quest log's quests, details and mission objectives, run
// against the real connection layer and clients by a loopback game server
// whose services responder answers the quest log's requests.
#include "Client/Character/ChCliApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>
#include <vector>

namespace {

class WsQuestsAccountTest : public WsRunAccountTest {};

TEST_F(WsQuestsAccountTest, TheScriptIsThePlainArrivalThenTheQuestLog) {
  const LoopbackScript quests = Script("game-quests.txt");
  const size_t arrival = ExpectPlainArrival(quests, "game-quests.txt");
  for (size_t i = arrival; i < quests.Steps().size(); ++i)
    EXPECT_EQ(quests.Steps()[i].kind, LoopbackStep::kSend) << "line " << quests.Steps()[i].line;
}

TEST_F(WsQuestsAccountTest, TheLogHoldsTheQuestsAndTheRequestsAreAnswered) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-quests.txt"), true));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntil([this] { return SentCount(188) == 3; }));
  const auto questIds = [] {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    for (uint32_t id; (id = ChCliNextQuestId(&cursor)) != CH_CLI_END;) ids.push_back(id);
    return ids;
  };
  // The client reads what the server sent a little later.
  ASSERT_TRUE(StepUntilInContext([&] {
    ChCliQuestPosition active{};
    return questIds().size() == 4 && ChCliGetActiveQuest(&active) == 1;
  }));
  InContext([&] {
    EXPECT_EQ(questIds(), (std::vector<uint32_t>{1, 2, 3, 4}));
    ChCliQuestPosition active{};
    EXPECT_EQ(ChCliGetActiveQuest(&active), 1);
    EXPECT_EQ(active.questId, 1u);
  });
  // Details asked (19) arrive; a quest with a marker made active (22) is
  // activated (83); an abandoned one (18) is removed (82).
  InContext([] {
    EXPECT_EQ(CharSendMsg19(2), 1);
    EXPECT_EQ(CharSendMsg22(1, 0), 1);
    EXPECT_EQ(CharSendMsg18(4), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(82) == 1 && SentCount(83) == 1 && SentCount(76) == 3; }));
  ASSERT_TRUE(StepUntilInContext([&] {
    ChCliQuestDetails details{};
    return ChCliGetQuestDetails(2, &details) == 1 && questIds().size() == 3;
  }));
  ExpectNoFailures(game1.Log());
}

}  // namespace

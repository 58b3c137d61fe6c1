// make run's "create" account: its game server's script
// (tests/support/loopback/scripts/game-create.txt) answers the travel that
// the play-type choice makes before character creation: the instance, the
// client's ready, and message 399, which opens the creation window. Run
// against the real connection layer and clients; its first create request
// is refused.
#include "Client/Mission/MsCliApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <utility>
#include <vector>

namespace {

class WsCreateAccountTest : public WsRunAccountTest {};

TEST_F(WsCreateAccountTest, TheScriptNamesTheInstanceThenLetsCreationBegin) {
  const LoopbackScript create = Script("game-create.txt");
  std::vector<std::pair<LoopbackStep::Kind, uint32_t>> steps;
  for (const LoopbackStep& s : create.Steps()) steps.emplace_back(s.kind, s.id);
  EXPECT_EQ(steps, (std::vector<std::pair<LoopbackStep::Kind, uint32_t>>{
                       {LoopbackStep::kSend, 414},
                       {LoopbackStep::kExpect, 152},
                       {LoopbackStep::kSend, 399},
                       {LoopbackStep::kExpect, 144},
                       {LoopbackStep::kExpect, 145},
                       {LoopbackStep::kSend, 400}}));
}

TEST_F(WsCreateAccountTest, TheCreationTravelReachesTheWordToCreate) {
  game1.SetScript(Script("run.txt"));
  game1.SetOptions(LoopbackGameOptions{.checkKey = true, .keyScripts = {{gcgame::kKey1, Script("game-create.txt")}}});
  ASSERT_NO_FATAL_FAILURE(StartServers(TravelAnswer(1, "127.0.0.3", gcgame::kKey1, WS_ROAD_MAP)));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 1; }));
  // The rig runs no mission client: the test sends its ready.
  InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(399) == 1; }));
  // The client answers 399 with 144 by itself; the window's create request is refused.
  InContext([] { EXPECT_EQ(MsCliSendCreateCharacter(u"Dan", 0x100000, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(400) == 1; }));
  ExpectScriptRunsToItsEnd(game1.Log());
  EXPECT_EQ(SentCount(425), 0u) << "no map is entered before creation";
}

}  // namespace

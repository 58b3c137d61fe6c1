// make run's "dialogs" account: its game server's script
// (tests/support/loopback/scripts/game-dialogs.txt) is the plain account's
// arrival, then Mira's dialogue, which waits for the player's core action on
// her and then for the player's answer, run against the real connection
// layer and clients by a walking loopback game server.
#include "Net/Proto/CharMsgApi.h"
#include "Net/Proto/ItemMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t kWsDialogsMira = 11;

class WsDialogsAccountTest : public WsRunAccountTest {};

TEST_F(WsDialogsAccountTest, TheScriptIsThePlainArrivalThenMirasDialogue) {
  const LoopbackScript dialogs = Script("game-dialogs.txt");
  const size_t arrival = ExpectPlainArrival(dialogs, "game-dialogs.txt");
  // After the arrival: the maps' synchronisation (153), the core action on
  // Mira (63), then the player's answer (65); between them her words and
  // four answers. Then the skill tome, whose learn request the script waits
  // for (115), the skill capture, whose capture it waits for (97), the skill
  // place, whose slot it waits for (66), and the vote about Rowan, whose
  // answer it waits for (199).
  std::vector<uint32_t> expected, answers;
  for (size_t i = arrival; i < dialogs.Steps().size(); ++i) {
    const LoopbackStep& step = dialogs.Steps()[i];
    if (step.kind == LoopbackStep::kExpect) expected.push_back(step.id);
    if (step.kind == LoopbackStep::kSend && step.id == 126) answers.push_back(step.id);
  }
  EXPECT_EQ(expected, (std::vector<uint32_t>{153, 63, 65, 115, 97, 66, 199}));
  EXPECT_EQ(answers.size(), 4u);
}

TEST_F(WsDialogsAccountTest, MirasDialogueFollowsTheCoreActionAndEndsWithTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-dialogs.txt")));
  // The client answers the ready instance with its maps (153), which the script expects first.
  ASSERT_TRUE(StepUntil([this] { return game1.Log().Count(153) >= 1; }));
  // The click on Mira: her default core action.
  InContext([] { EXPECT_EQ(CharSendMsg63(kWsDialogsMira, 0), 1); });
  // Her words and four answers follow it.
  ASSERT_TRUE(StepUntil([this] { return SentCount(126) == 4; }));
  EXPECT_EQ(SentCount(129), 1u);
  // The player's answer, once her words and answers have come.
  InContext([] { EXPECT_EQ(CharSendMsg65(2), 1); });
  // The tome's offer follows: the learn request answers it.
  ASSERT_TRUE(StepUntil([this] { return SentCount(344) == 1; }));
  InContext([] { EXPECT_EQ(ItCliMsgSend115(31, 36), 1); });
  // The capture offer follows (the agents, the skills, the offer): the capture answers it.
  ASSERT_TRUE(StepUntil([this] { return SentCount(213) == 1; }));
  InContext([] { EXPECT_EQ(CharSendMsg97(39), 1); });
  // The learnt skill's place follows (the bar, the skill known, then owned): the slot answers it.
  ASSERT_TRUE(StepUntil([this] { return SentCount(130) == 1; }));
  InContext([] { EXPECT_EQ(CharSendMsg66(3), 1); });
  // The vote notice follows; the player's answer ends the script.
  ASSERT_TRUE(StepUntil([this] { return SentCount(254) == 1; }));
  InContext([] { EXPECT_EQ(CharSendMsg199(u"Rowan", 2), 1); });
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectNoFailures(game1.Log());
}

}  // namespace

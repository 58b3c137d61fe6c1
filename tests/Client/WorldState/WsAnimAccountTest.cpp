// make run's "anim" account: its game server's script
// (tests/support/loopback/scripts/game-anim.txt) is the plain account's
// arrival, then the mission's developer flag, then the monsters pacing for
// the animation monitor; run against the real connection layer and clients
// by a walking loopback game server.
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <set>
#include <string>

namespace {

class WsAnimAccountTest : public WsRunAccountTest {};

// After the arrival the server waits for nothing the player does: the flag,
// then only the monsters' walks between delays.
TEST_F(WsAnimAccountTest, TheScriptIsThePlainArrivalThenTheFlagAndTheMonstersWalks) {
  const LoopbackScript anim = Script("game-anim.txt");
  const size_t arrival = ExpectPlainArrival(anim, "game-anim.txt");
  ASSERT_LT(arrival, anim.Steps().size());
  const LoopbackStep& flag = anim.Steps()[arrival];
  EXPECT_EQ(flag.kind, LoopbackStep::kSend);
  EXPECT_EQ(flag.id, 371u);
  std::set<std::string> walkers;
  for (size_t i = arrival + 1; i < anim.Steps().size(); ++i) {
    const LoopbackStep& step = anim.Steps()[i];
    if (step.kind == LoopbackStep::kDelay) continue;
    ASSERT_EQ(step.kind, LoopbackStep::kSend) << "line " << step.line;
    EXPECT_EQ(step.id, 42u) << "line " << step.line;
    for (const LoopbackFieldValue& f : step.fields)
      if (f.field == 1) walkers.insert(f.value);
  }
  EXPECT_EQ(walkers, (std::set<std::string>{"12", "13", "14"})) << "Grub, Wolf and Imp";
}

// The rig's world has no demo map, so the monsters' walks (outside its
// bounds) are not followed here; the flag is what the developer keys need.
TEST_F(WsAnimAccountTest, TheMissionIsInDeveloperModeAfterTheArrival) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-anim.txt")));
  EXPECT_TRUE(StepUntilInContext([] { return MsCliTestMissionFlag3() == 1; }));
}

}  // namespace

// make run's "tournament" account: its game server's script
// (tests/support/loopback/scripts/game-tournament.txt) is the plain
// account's arrival, then the mission client's tournament table (two
// tournaments, the player's registration, the groups' parties) and, five
// seconds later, the agent state notice that opens the tournament window.
// The server answers the window's group requests with the group's parties.
#include "Client/Mission/MsCliApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>
#include <vector>

namespace {

class WsTournamentAccountTest : public WsRunAccountTest {};

TEST_F(WsTournamentAccountTest, TheScriptIsThePlainArrivalThenTheTournaments) {
  const LoopbackScript tourn = Script("game-tournament.txt");
  const size_t arrival = ExpectPlainArrival(tourn, "game-tournament.txt");
  // After the arrival: sends only, two tournaments first, every group's
  // parties closed by its message 382, and the notice last, after a delay.
  std::vector<uint32_t> groups;
  uint32_t tournaments = 0, parties = 0;
  const auto& steps = tourn.Steps();
  for (size_t i = arrival; i < steps.size(); ++i) {
    EXPECT_NE(steps[i].kind, LoopbackStep::kExpect) << "line " << steps[i].line;
    if (steps[i].kind != LoopbackStep::kSend) continue;
    if (steps[i].id == 374) ++tournaments;
    if (steps[i].id == 381) ++parties;
    if (steps[i].id == 382) groups.push_back(parties), parties = 0;
  }
  EXPECT_EQ(tournaments, 2u);
  EXPECT_EQ(groups, (std::vector<uint32_t>{6, 4, 3, 3})) << "the parties of each group";
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[steps.size() - 2].kind, LoopbackStep::kDelay);
  EXPECT_EQ(steps.back().id, 131u);
  std::string fields;
  for (const LoopbackFieldValue& f : steps.back().fields) fields += " f" + std::to_string(f.field) + "=" + f.value;
  EXPECT_EQ(fields, " f1=10 f2=1 f3=0") << "agent 10, kind 1";
}

TEST_F(WsTournamentAccountTest, AGroupRequestIsAnsweredWithThatGroupsParties) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-tournament.txt")));
  ASSERT_TRUE(StepUntil([this] { return SentCount(382) == 4; }));
  // Group 2 of the ladder (six parties), a group the script never sent
  // (nothing), then group 3 (three): each answer closes with its 382.
  struct Case {
    uint32_t tournament, group;
    size_t parties, groups;
  } cases[] = {{1, 2, 6, 5}, {1, 9, 6, 5}, {1, 3, 9, 6}};
  for (const Case& c : cases) {
    InContext([&] { EXPECT_EQ(MsCliMsgSend157(c.tournament, c.group, 0), 1); });
    ASSERT_TRUE(StepUntil([&] { return game1.Log().Count(157) >= size_t(&c - cases + 1); }));
    ASSERT_TRUE(StepUntil([&] { return SentCount(382) == c.groups; })) << c.group;
    EXPECT_EQ(SentCount(381), 16 + c.parties) << c.group;
  }
  uint32_t held = 0;
  ASSERT_TRUE(StepUntil([&] {
    InContext([&] { held = MsCliGetBracketItems(1, 3); });
    return held == 3;
  })) << "the client holds group 3's parties, once, after the answer";
  ExpectScriptRunsToItsEnd(game1.Log());
}

}  // namespace

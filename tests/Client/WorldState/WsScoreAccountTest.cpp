// make run's "score" account: its game server's script
// (tests/support/loopback/scripts/game-score.txt) is the match account's
// arrival and table, then a score table the character client loads and a
// row every 2 s, run against the real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <map>
#include <string>
#include <vector>

namespace {

class WsScoreAccountTest : public WsRunAccountTest {
 protected:
  static std::map<uint32_t, std::string> Fields(const LoopbackStep& step) {
    std::map<uint32_t, std::string> out;
    for (const LoopbackFieldValue& f : step.fields) out[f.field] = f.value;
    return out;
  }
};

// The match's steps up to its announcement, then rows numbered on from the table.
TEST_F(WsScoreAccountTest, TheMatchArrivalThenConsecutiveRows) {
  const LoopbackScript match = Script("game-match.txt"), score = Script("game-score.txt");
  size_t i = 0;
  for (; i < match.Steps().size() && i < score.Steps().size(); ++i) {
    const LoopbackStep &want = match.Steps()[i], &got = score.Steps()[i];
    if (want.kind == LoopbackStep::kDelay) break;  // the match's announcement follows
    ASSERT_EQ(got.kind, want.kind) << "line " << got.line;
    ASSERT_EQ(got.id, want.id) << "line " << got.line;
    EXPECT_EQ(Fields(got), Fields(want)) << "line " << got.line;
  }
  uint32_t rows = 0, next = 0;
  for (; i < score.Steps().size(); ++i) {
    const LoopbackStep& s = score.Steps()[i];
    EXPECT_NE(s.kind, LoopbackStep::kExpect) << "line " << s.line;
    if (s.kind != LoopbackStep::kSend) continue;
    if (s.id == 194) rows = next = uint32_t(std::stoul(Fields(s)[1]));
    if (s.id == 195) EXPECT_EQ(Fields(s)[1], std::to_string(next++)) << "line " << s.line;
  }
  EXPECT_EQ(rows, 200u);
  EXPECT_EQ(next, 500u);
}

TEST_F(WsScoreAccountTest, TheClientHoldsBothTeamsHistories) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-score.txt")));
  ASSERT_TRUE(StepUntil([this] {
    uint32_t n = 0;
    uint32_t one = 0;
    InContext([&] { n = ChCliScoreGetSeries(2, 0, &one, 1); });
    return n >= 200;
  }));
  InContext([] {
    std::vector<uint32_t> teams;
    uint32_t cursor = 0, team = 0;
    while (ChCliScoreQueryB(&cursor, &team)) teams.push_back(team);
    EXPECT_EQ(teams, (std::vector<uint32_t>{1, 2}));
    std::vector<uint32_t> values(200);
    ASSERT_GE(ChCliScoreGetSeries(1, 0, values.data(), 200), 200u);
    EXPECT_EQ(values[120] - values[119], 61u) << "team 1 jumps at sample 120";
  });
}

}  // namespace

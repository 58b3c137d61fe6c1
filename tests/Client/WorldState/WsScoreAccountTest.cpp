// make run's "score" account: its game server's script
// (tests/support/loopback/scripts/game-score.txt) is the match account's
// arrival and table, then a score table the character client loads and a
// row every 2 s, run against the real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <algorithm>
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

// Every kind the chart's drop list offers shows two lines a person can tell
// apart (Morale, the kind it opens on, was once the same line for both
// teams), and Morale and Points move smoothly (Points once wrapped from the
// top of the graph to its bottom); Kills keeps team 1's one jump.
TEST_F(WsScoreAccountTest, EachKindShowsTwoDistinctSmoothLines) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-score.txt")));
  ASSERT_TRUE(StepUntil([this] {
    uint32_t n = 0, one = 0;
    InContext([&] { n = ChCliScoreGetSeries(2, 0, &one, 1); });
    return n >= 200;
  }));
  InContext([] {
    struct Kind {
      uint32_t kind;
      const char* name;
      bool smooth;
    } kinds[] = {{2, "Morale", true}, {0, "Kills", false}, {1, "Points", true}};
    for (const Kind& k : kinds) {
      SCOPED_TRACE(k.name);
      std::vector<uint32_t> one(200), two(200);
      ASSERT_GE(ChCliScoreGetSeries(1, k.kind, one.data(), 200), 200u);
      ASSERT_GE(ChCliScoreGetSeries(2, k.kind, two.data(), 200), 200u);
      uint32_t apart = 0;
      for (size_t i = 0; i < 200; ++i) apart += one[i] + 4 < two[i] || two[i] + 4 < one[i];
      EXPECT_GE(apart, 100u) << "the teams' lines lie on each other";
      if (!k.smooth) continue;
      for (const std::vector<uint32_t>* line : {&one, &two})
        for (size_t i = 1; i < 200; ++i)
          EXPECT_LE(std::max((*line)[i], (*line)[i - 1]) - std::min((*line)[i], (*line)[i - 1]), 16u)
              << "sample " << i << " of team " << (line == &one ? 1 : 2);
    }
  });
}

}  // namespace

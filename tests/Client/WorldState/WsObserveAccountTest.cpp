// make run's "observe" and "watch" accounts. The observe account's script
// (tests/support/loopback/scripts/game-observe.txt) is the plain arrival in
// the town, the observer browser's list of matches, and after the request to
// observe one an arrival on map 10 within the same connection, observed
// (type 1), then a match of three parties keyed by their players' stance
// codes, the party
// client's parties, the followed player, and the score entries and summary;
// the watch account's (game-watch.txt) arrives observing that match at once.
// Both run against the real connection layer and clients by a walking
// loopback game server.
#include "Base/rtl/ArrayApi.h"
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <map>
#include <string>
#include <vector>

namespace {

class WsObserveAccountTest : public WsRunAccountTest {
 protected:
  static std::map<uint32_t, std::string> Fields(const LoopbackStep& step) {
    std::map<uint32_t, std::string> out;
    for (const LoopbackFieldValue& f : step.fields) out[f.field] = f.value;
    return out;
  }
};

TEST_F(WsObserveAccountTest, TheTownThenTheListThenAnotherMapObserved) {
  const LoopbackScript observe = Script("game-observe.txt");
  size_t i = ExpectPlainArrival(observe, "game-observe.txt");
  // The browser's list: asked for, five matches, then the request to observe.
  std::vector<uint32_t> between;
  for (; i < observe.Steps().size() && observe.Steps()[i].id != 414; ++i) between.push_back(observe.Steps()[i].id);
  EXPECT_EQ(between, (std::vector<uint32_t>{153, 150, 418, 418, 418, 418, 418, 419, 148}));
  // The observed instance: map 10, of type 1 and observed, entered as the
  // arrival enters a map (ready, manifest, files in, map entered, ready).
  ASSERT_LT(i, observe.Steps().size());
  EXPECT_EQ(Fields(observe.Steps()[i]),
            (std::map<uint32_t, std::string>{{1, "3"}, {2, "10"}, {3, "1"}, {4, "1"}, {5, "0"}, {6, "1"}}));
  std::vector<uint32_t> entry;
  for (; i < observe.Steps().size() && observe.Steps()[i].id != 403; ++i) entry.push_back(observe.Steps()[i].id);
  EXPECT_EQ(entry, (std::vector<uint32_t>{414, 152, 413, 411, 412, 142, 425, 234}));
  // The parties' keys are stance codes the players carry (33's field 12).
  std::vector<std::string> keys, stances;
  for (++i; i < observe.Steps().size(); ++i) {
    const LoopbackStep& s = observe.Steps()[i];
    if (s.kind == LoopbackStep::kSend && s.id == 434) keys.push_back(Fields(s)[2]);
    if (s.kind == LoopbackStep::kSend && s.id == 33 && Fields(s).count(12)) stances.push_back(Fields(s)[12]);
    EXPECT_NE(s.kind, LoopbackStep::kExpect) << "line " << s.line;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(stances, (std::vector<std::string>{"1", "1", "2", "2", "3"}));
}

TEST_F(WsObserveAccountTest, TheClientPicksAMatchAndObservesItWithScores) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-observe.txt")));
  ASSERT_TRUE(StepUntil([this] { return game1.Log().Count(153) == 1; })) << "the client's own map synchronisation";
  InContext([] { MsCliObsRequestList(); });  // as the browser does when it opens
  auto matches = [this] {
    uint32_t n = 0;
    InContext([&] { n = MsCliObsMatchCount(); });
    return n;
  };
  ASSERT_TRUE(StepUntil([&] { return matches() == 5; }));
  InContext([] {
    const MsCliObserverMatch* m = MsCliObsFindMatch(103);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->teamCount, 2u);
    EXPECT_EQ(std::u16string(m->teams[1].name), u"Wardens");
    EXPECT_EQ(m->teams[0].bit1, 1u) << "a tabard";
    EXPECT_EQ(MsCliObsFindMatch(104)->teamCount, 1u);
    MsCliObsRequestObserve(103);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(414) == 2; }));
  // The second arrival: the rig has no map files, so the test sends the
  // client's ready and its word that every file is in, as for the first.
  InContext([] { EXPECT_EQ(MsCliMsgSend152(0, 0), 1); });
  ASSERT_TRUE(StepUntil([this] { return SentCount(412) == 2; }));
  InContext([] { EXPECT_EQ(MsCliMsgSend142(), 1); });
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] { return MsCliGetMapId() == 10 && MsCliGetScoreClock(3) > 0; }));
  InContext([] {
    EXPECT_EQ(MsCliTestMissionFlag4(), 1) << "observing";
    Array<uint32_t> keys;
    MsCliCopyAgentKeys(&keys);
    EXPECT_EQ(std::vector<uint32_t>(keys.Data(), keys.Data() + keys.Count()), (std::vector<uint32_t>{1, 2, 3}));
    for (uint32_t key : {1u, 2u, 3u}) EXPECT_EQ(MsCliGetPartyTeam(MsCliFindAgentEntry(key, 0)), key);
    EXPECT_GT(MsCliGetScoreClock(3), 0u) << "the match clock counts down from ten minutes";
  });
}

// The watch account arrives observing at once, so the view makes the observer's HUD.
TEST_F(WsObserveAccountTest, TheWatchArrivalIsTheMatchOneAsAnObserver) {
  const LoopbackScript match = Script("game-match.txt"), observe = Script("game-watch.txt");
  size_t i = 0;
  for (; i < match.Steps().size() && i < observe.Steps().size(); ++i) {
    const LoopbackStep &want = match.Steps()[i], &got = observe.Steps()[i];
    ASSERT_EQ(got.kind, want.kind) << "line " << got.line;
    ASSERT_EQ(got.id, want.id) << "line " << got.line;
    std::map<uint32_t, std::string> wantFields = Fields(want);
    if (want.id == 414) wantFields[6] = "1";  // observing
    EXPECT_EQ(Fields(got), wantFields) << "line " << got.line;
    if (want.id == 403) break;
  }
  ASSERT_LT(i, observe.Steps().size()) << "the script never readies the instance";
  // The parties' keys are stance codes the players carry (33's field 12).
  std::vector<std::string> keys, stances;
  for (++i; i < observe.Steps().size(); ++i) {
    const LoopbackStep& s = observe.Steps()[i];
    if (s.kind == LoopbackStep::kSend && s.id == 434) keys.push_back(Fields(s)[2]);
    if (s.kind == LoopbackStep::kSend && s.id == 33 && Fields(s).count(12)) stances.push_back(Fields(s)[12]);
    EXPECT_NE(s.kind, LoopbackStep::kExpect) << "line " << s.line;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(stances, (std::vector<std::string>{"1", "1", "2", "2", "3"}));
}

TEST_F(WsObserveAccountTest, TheWatchClientObservesAMatchOfThreeWithScores) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-watch.txt")));
  ExpectScriptRunsToItsEnd(game1.Log());
  ASSERT_TRUE(StepUntilInContext([] {
    Array<uint32_t> keys;
    MsCliCopyAgentKeys(&keys);
    return MsCliTestMissionFlag4() == 1 && keys.Count() == 3 && MsCliGetScoreClock(3) > 0;
  }));
  InContext([] {
    EXPECT_EQ(MsCliTestMissionFlag4(), 1) << "observing";
    Array<uint32_t> keys;
    MsCliCopyAgentKeys(&keys);
    EXPECT_EQ(std::vector<uint32_t>(keys.Data(), keys.Data() + keys.Count()), (std::vector<uint32_t>{1, 2, 3}));
    for (uint32_t key : {1u, 2u, 3u}) EXPECT_EQ(MsCliGetPartyTeam(MsCliFindAgentEntry(key, 0)), key);
    EXPECT_GT(MsCliGetScoreClock(3), 0u) << "the match clock counts down from ten minutes";
  });
}

}  // namespace

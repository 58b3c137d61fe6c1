// make run's "match" account: its game server's script
// (tests/support/loopback/scripts/game-match.txt) is the plain account's
// arrival moved to a map of kind 16 in an instance of type 1, then the
// mission's table of four players (what the match overview rings), the own
// agent, ten seconds later the announcement, then hits on the own character;
// run against the real connection layer and clients by a walking loopback
// game server.
#include "Base/rtl/ArrayApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <map>
#include <string>
#include <vector>

namespace {

class WsMatchAccountTest : public WsRunAccountTest {
 protected:
  static std::map<uint32_t, std::string> Fields(const LoopbackStep& step) {
    std::map<uint32_t, std::string> out;
    for (const LoopbackFieldValue& f : step.fields) out[f.field] = f.value;
    return out;
  }
};

// The fields that name the map and the instance; everything else is run.txt's.
TEST_F(WsMatchAccountTest, TheArrivalIsThePlainOneOnAMatchMap) {
  const LoopbackScript plain = Script("run.txt"), match = Script("game-match.txt");
  struct Moved {
    uint32_t id, field;
    const char* value;
  } const moved[] = {
      {414, 2, "10"}, {414, 3, "1"},  // the map and the instance type
      {412, 2, "10"},                 // the manifest's map
      {425, 2, "10"}, {425, 3, "1"},  // the entered map and its instance type
  };
  size_t i = 0;
  for (; i < plain.Steps().size() && i < match.Steps().size(); ++i) {
    const LoopbackStep &want = plain.Steps()[i], &got = match.Steps()[i];
    ASSERT_EQ(got.kind, want.kind) << "line " << got.line;
    ASSERT_EQ(got.id, want.id) << "line " << got.line;
    std::map<uint32_t, std::string> wantFields = Fields(want);
    for (const Moved& m : moved)
      if (m.id == want.id) wantFields[m.field] = m.value;
    EXPECT_EQ(Fields(got), wantFields) << "line " << got.line;
    if (want.id == 403) break;  // the instance is ready: the match's own steps follow
  }
  ASSERT_LT(i, match.Steps().size()) << "the script never readies the instance";
  const ConstMissionRec* map = ConstGetMission(10);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->words[MISSION_W_KIND], 16u) << "a kind the overview rings";

  // The table comes before the own agent (the game view makes the overview
  // when the agent comes): four members, the own agent among them.
  std::vector<std::string> members;
  bool ownAgentSeen = false;
  for (++i; i < match.Steps().size(); ++i) {
    const LoopbackStep& s = match.Steps()[i];
    if (s.kind == LoopbackStep::kSend && s.id == 89) ownAgentSeen = true;
    if (s.kind == LoopbackStep::kSend && s.id == 434) {
      EXPECT_FALSE(ownAgentSeen) << "line " << s.line << ": a member after the own agent";
      members.push_back(Fields(s)[2]);
    }
    EXPECT_NE(s.kind, LoopbackStep::kExpect) << "line " << s.line;
  }
  EXPECT_TRUE(ownAgentSeen);
  EXPECT_EQ(members, (std::vector<std::string>{"10", "20", "21", "22"}));
}

TEST_F(WsMatchAccountTest, TheClientHoldsTheMatchTableTheOverviewReads) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-match.txt")));
  // The last member is in once the own agent's report (35) follows it.
  ASSERT_TRUE(StepUntil([this] { return SentCount(35) == 1; }));
  ASSERT_TRUE(StepUntil([this] {
    bool in = false;
    InContext([&] { in = MsCliFindAgentEntry(22, 0) != 0; });
    return in;
  }));
  InContext([] {
    EXPECT_EQ(MsCliGetMapId(), 10u);
    EXPECT_EQ(MsCliGetInstanceType(), 1u);
    EXPECT_EQ(MsCliGetMapKind(), 16u);
    Array<uint32_t> agents;
    MsCliAddAgentEntries(&agents);
    EXPECT_EQ(std::vector<uint32_t>(agents.Data(), agents.Data() + agents.Count()),
              (std::vector<uint32_t>{10, 20, 21, 22}));
    struct Want {
      uint32_t agent, rank, rating, team, territory;
      const char16_t* name;
    } const want[] = {
        {10, 3, 1520, 1, 1, u"Hero"},
        {20, 1, 1710, 1, 2, u"Ash"},
        {21, 2, 1650, 2, 3, u"Bryn"},
        {22, 0, 0, 2, 7, u"Cole"},  // no player record: unranked, the card's default rating
    };
    for (const Want& w : want) {
      const uint32_t slot = MsCliFindAgentEntry(w.agent, 0);
      ASSERT_NE(slot, 0u) << w.agent;
      EXPECT_EQ(MsCliGetAgentEntryFlags(slot), w.rank) << w.agent;
      EXPECT_EQ(MsCliGetAgentValue2(slot), w.rating) << w.agent;
      EXPECT_EQ(MsCliGetAgentEntryTeam(slot), w.team) << w.agent;
      EXPECT_EQ(MsCliGetAgentEntryTerritory(slot), w.territory) << w.agent;
      // Held as an encoded text with the name as its literal.
      const wchar* name = MsCliGetAgentName(slot);
      EXPECT_NE(std::u16string(name ? name : u"").find(w.name), std::u16string::npos) << w.agent;
    }
  });
  // The announcement, ten seconds on, then the hits on Hero: the first reaches Hero's view as a
  // loss of 0.03 of its bar with no source agent.
  ASSERT_TRUE(StepUntil([this] { return !av->CallsOf("AvCharFloatNotice16").empty(); }, 30));
  const MsgRecordedCall hit = av->CallsOf("AvCharFloatNotice16")[0];
  ASSERT_GE(hit.args.size(), 3u);
  EXPECT_EQ(hit.args[0].u32, 10u);
  EXPECT_EQ(hit.args[1].u32, 0u);
  EXPECT_EQ(hit.args[2].u32, 0xBCF5C28Fu);
  ExpectNoFailures(game1.Log());
}

}  // namespace

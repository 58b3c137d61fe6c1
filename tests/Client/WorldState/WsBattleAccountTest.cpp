// make run's "battle" account: its game server's script
// (tests/support/loopback/scripts/game-battle.txt) is the plain account's
// arrival moved to a battle outpost, then the player leading a party of one
// and the outpost's battles, run against the real connection layer and
// clients by a walking loopback game server.
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <map>
#include <string>
#include <vector>

namespace {

class WsBattleAccountTest : public WsRunAccountTest {
 protected:
  static std::map<uint32_t, std::string> Fields(const LoopbackStep& step) {
    std::map<uint32_t, std::string> out;
    for (const LoopbackFieldValue& f : step.fields) out[f.field] = f.value;
    return out;
  }
};

// The fields that name the map; everything else is run.txt's.
TEST_F(WsBattleAccountTest, TheArrivalIsThePlainOneOnABattleOutpost) {
  const LoopbackScript plain = Script("run.txt"), battle = Script("game-battle.txt");
  size_t i = 0;
  for (; i < plain.Steps().size() && i < battle.Steps().size(); ++i) {
    const LoopbackStep &want = plain.Steps()[i], &got = battle.Steps()[i];
    ASSERT_EQ(got.kind, want.kind) << "line " << got.line;
    ASSERT_EQ(got.id, want.id) << "line " << got.line;
    std::map<uint32_t, std::string> wantFields = Fields(want);
    if (want.id == 414 || want.id == 412 || want.id == 425) wantFields[2] = "3";
    EXPECT_EQ(Fields(got), wantFields) << "line " << got.line;
    if (want.id == 403) break;  // the instance is ready: the battles' steps follow
  }
  ASSERT_LT(i, battle.Steps().size()) << "the script never readies the instance";
  const ConstMissionRec* map = ConstGetMission(3);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->words[MISSION_W_KIND], 4u) << "a battle outpost";
}

TEST_F(WsBattleAccountTest, TheLeaderIsOfferedFourBattles) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-battle.txt")));
  ASSERT_TRUE(StepUntil([this] {
    uint32_t it = 0, n = 0;
    InContext([&] {
      while (PyCliNextBattle(&it)) ++n;
    });
    return n == 4;
  }));
  InContext([] {
    EXPECT_EQ(MsCliGetMapKind(), 4u);
    EXPECT_EQ(MsCliGetInstanceType(), 0u);
    EXPECT_EQ(PyCliTestFlag7(), 1) << "the player leads";
    std::vector<uint32_t> types;
    uint32_t it = 0;
    while (const PyCliBattleEntry* e = PyCliNextBattle(&it)) types.push_back(e->type);
    EXPECT_EQ(types, (std::vector<uint32_t>{0, 3, 6, 7}));
  });
}

}  // namespace

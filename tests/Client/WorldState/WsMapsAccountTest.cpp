// make run's "maps" account: its game server's script
// (tests/support/loopback/scripts/game-maps.txt) is the plain account's
// arrival, then the player's map state (explored cells, unlocked maps, the
// active quest), run against the real connection layer and clients.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Agent/AgentApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>

namespace {

class WsMapsAccountTest : public WsRunAccountTest {};

TEST_F(WsMapsAccountTest, TheScriptIsThePlainArrivalThenTheMapState) {
  const LoopbackScript maps = Script("game-maps.txt");
  const size_t arrival = ExpectPlainArrival(maps, "game-maps.txt");
  for (size_t i = arrival; i < maps.Steps().size(); ++i)
    EXPECT_EQ(maps.Steps()[i].kind, LoopbackStep::kSend) << "line " << maps.Steps()[i].line;
}

TEST_F(WsMapsAccountTest, ThePlayerHoldsTheMapStateTheServerSent) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-maps.txt")));
  ASSERT_TRUE(StepUntil([this] { return SentCount(73) == 1; }));
  ExpectScriptRunsToItsEnd(game1.Log());
  // Sent is not yet read: the client holds the quest's marker, the script's
  // last message, once it has read everything before it too.
  ASSERT_TRUE(StepUntil([this] {
    bool held = false;
    InContext([&] {
      uint32_t quest = 0, map = 0;
      AgPos point{};
      held = ChCliGetTrackedPosition(&quest, &point, &map) == 1;
    });
    return held;
  }));
  InContext([] {
    const auto has = [](ChCliBits b, uint32_t bit) {
      return b.words && bit / 32 < b.count && (b.words[bit / 32] >> (bit % 32) & 1);
    };
    const ChCliBits unlocked = ChCliGetUnlockedMaps();
    EXPECT_TRUE(has(unlocked, 33));
    EXPECT_TRUE(has(unlocked, 600));
    EXPECT_FALSE(has(unlocked, 34));
    // The spawn cell (20, 14) and its neighbours of a 64-wide grid.
    const ChCliBits cells = ChCliGetMapCellBits();
    EXPECT_TRUE(has(cells, 14 * 64 + 20));
    EXPECT_TRUE(has(cells, 13 * 64 + 19));
    EXPECT_FALSE(has(cells, 0));
    uint32_t quest = 0, map = 0;
    AgPos point{};
    ASSERT_EQ(ChCliGetTrackedPosition(&quest, &point, &map), 1);
    EXPECT_EQ(quest, 1u);
    EXPECT_EQ(map, 33u);
    EXPECT_EQ(point.x, -1024.0f);
    EXPECT_EQ(point.y, 3536.0f) << "north of the spawn point (y 1536)";
  });
}

// The spawn point (-1024, 1536) of the demo map (-6,144 to 6,144 units), at
// 96 units a map pixel from its area's corner on the demo continent, lies in
// the explored cell (20, 14) of 32 map pixels that the script uncovers.
TEST_F(WsMapsAccountTest, TheSpawnPointLiesInTheExploredCell) {
  const uint32_t* w = ConstGetMission(33)->words;
  const float half = 6144, x = -1024, y = 1536;
  const float mapX = (x + half) / 96 + float(w[MISSION_W_RECT1]), mapY = (half - y) / 96 + float(w[MISSION_W_RECT1 + 1]);
  EXPECT_EQ(uint32_t(mapX / 32), 20u);
  EXPECT_EQ(uint32_t(mapY / 32), 14u);
  EXPECT_EQ(w[MISSION_W_ZONE_CLASS], 2u) << "the demo continent's row";
  EXPECT_EQ(w[MISSION_W_RECT1 + 2] - w[MISSION_W_RECT1], uint32_t(2 * half / 96)) << "the area is the map's size";
}

}  // namespace

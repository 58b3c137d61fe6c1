// Agents on a real path map: a room built from walls, imported, with one
// obstacle circle, held by the current map. The agent world asks the map
// through the world services' own path entries (point test, line walk,
// straight walk), so it reads real path data end to end.
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Services/MsProgressApi.h"
#include "support/fixtures/PathBuildSets.h"
#include "support/worldstate/WsKit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct PmNotice {
  uint32_t kind, agent, value;
  bool operator==(const PmNotice&) const = default;
};
std::vector<PmNotice> s_pmSeen;
void PmOnNotice(const AgNotice* n) {
  if (n->kind != AG_NOTICE_CREATED) s_pmSeen.push_back({n->kind, n->agentId, n->value});
}
AgKindAgent PmKind(uint32_t, uint32_t, uint32_t) { return {PmOnNotice, nullptr}; }

class AgPathMapTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    MsProgress progress;
    MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, MAP_DEFAULT_SIZE, MAP_DEFAULT_SIZE, &progress);
    ASSERT_TRUE(map);
    MapSetCurrent(map);
    PathSetPtr set = PathBuiltImport({PathBuildOne(PathBuildRoom(0, 0, 1000, 1000)).bytes});
    ASSERT_TRUE(set);
    const MapRect& b = map->params.bounds;
    const float rect[4] = {b.x0, b.y0, b.x1, b.y1};
    ASSERT_TRUE(PathObstacleBuild(rect, 1, std::vector<PathObstaclePlacement>{{500, 500, 50}}.data(),
                                  &set->data->obstacles));
    PathDestroy(map->path);
    map->path = set.release();
    // The kit's map stub answers everything else; the path queries are the real ones.
    table_ = WorldSvcGet();
    table_.MapIsPointPathable = WorldSvcDefaults().MapIsPointPathable;
    table_.MapPathLineWalk = WorldSvcDefaults().MapPathLineWalk;
    table_.MapWalkDirection = WorldSvcDefaults().MapWalkDirection;
    saved_ = WorldSvcInstall(&table_);
    s_pmSeen.clear();
    AgRegisterKind(1, PmKind);
    AgSetMapBounds(b.x0, b.y0, b.x1, b.y1);
  }
  void TearDown() override {
    AgWorldClear(1);
    if (saved_) WorldSvcInstall(saved_);
    MapSetCurrent(nullptr);
    WsKit::TearDown();
  }
  static AgentRec* Make(float x, float y, uint32_t id = 3) {
    AgAgentDesc d = WsStandingAgent(id, 1, 0, x, y);
    d.speed = 100;
    d.stanceCode = 0;
    d.facing[0] = 1;
    d.facing[1] = 0;
    AgCreateAgent(d);
    AgClockAdvance(0);
    s_pmSeen.clear();
    return AgFind(AgWorldGet(), AG_WORLD_CLIENT, id);
  }

  WorldSvc table_{};
  const WorldSvc* saved_ = nullptr;
};

TEST_F(AgPathMapTest, AnAgentStopsShortOfAnObstacleOnItsDestination) {
  Make(100, 500);
  AgMoveAgent(3, 460, 500, 1, 0, 41);
  for (int i = 0; i < 100; ++i) ClientFrame(100);
  EXPECT_EQ(s_pmSeen, (std::vector<PmNotice>{{AG_NOTICE_STOPPED, 3, 41}}));
  float x, y;
  AgGetAgentPosition2(&x, &y, 3);
  EXPECT_NEAR(x, 430, 0.5) << "stopped at the obstacle's radius plus its own";
  EXPECT_NEAR(y, 500, 0.01);
}

TEST_F(AgPathMapTest, AnAgentPassingTheObstacleDetoursRoundIt) {
  AgentRec* a = Make(100, 500);
  AgMoveAgent(3, 900, 500, 1, 0, 42);
  float nearest = 1e9f;
  bool detoured = false;
  for (int i = 0; i < 2000 && s_pmSeen.empty(); ++i) {
    ClientFrame(16);
    float x, y;
    AgGetAgentPosition2(&x, &y, 3);
    nearest = std::min(nearest, std::hypot(x - 500, y - 500));
    detoured |= (a->flags & AG_FLAG_ON_DETOUR) != 0;
  }
  EXPECT_TRUE(detoured);
  EXPECT_GT(nearest, 69.0f) << "never overlapped the obstacle";
  EXPECT_EQ(s_pmSeen, (std::vector<PmNotice>{{AG_NOTICE_ARRIVED, 3, 42}}));
  float x, y;
  AgGetAgentPosition2(&x, &y, 3);
  EXPECT_NEAR(x, 900, 0.01);
  EXPECT_NEAR(y, 500, 0.01);
  EXPECT_EQ(a->lastValid.x, 900) << "the arrival lies on the path map";
}

// An agent walking a lane into a standing agent takes the detour on the side
// away from it; beside the room's top wall that side lies beyond the wall,
// off the path map, so the agent stops short with the stop notice instead.
TEST_F(AgPathMapTest, AWallBesideTheLaneLeavesNoDetourRoundAStandingAgent) {
  struct Case {
    const char* name;
    float lane;
    PmNotice notice;
    float endX;
  } cases[] = {
      {"lane beside the wall", 960, {AG_NOTICE_STOPPED, 3, 43}, 500 - 96},
      {"lane in the open", 300, {AG_NOTICE_ARRIVED, 3, 43}, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(500, c.lane, 4);
    Make(100, c.lane, 3);
    AgMoveAgent(3, 900, c.lane, 1, 0, 43);
    for (int i = 0; i < 2000 && s_pmSeen.empty(); ++i) ClientFrame(16);
    EXPECT_EQ(s_pmSeen, (std::vector<PmNotice>{c.notice}));
    float x, y;
    AgGetAgentPosition2(&x, &y, 3);
    EXPECT_NEAR(x, c.endX, 0.5);
    EXPECT_NEAR(y, c.lane, 0.01);
    AgWorldClear(1);
    s_pmSeen.clear();
  }
}

}  // namespace

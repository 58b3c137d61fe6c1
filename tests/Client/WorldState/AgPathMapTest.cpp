// Agents on a real path map: a room built from walls, imported, with one
// obstacle circle. The map's path queries are answered here by a small
// adapter over the path module's own line walk, point test and straight
// walk, so the agent world reads real path data end to end. Without a
// current map the walk emits ends only within 1024 units of the origin, so
// the room keeps to that.
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "support/fixtures/PathBuildSets.h"
#include "support/worldstate/WsKit.h"

#include <vector>

namespace {

PathMapSet* s_pmSet = nullptr;
const float kPmRect[4] = {0, 0, 2048, 2048};

PathPosition PmPos(const AgPos& p) {
  PathPosition q;
  q.x = p.x;
  q.y = p.y;
  q.plane = int32_t(p.plane);
  return q;
}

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
    set_ = PathBuiltImport({PathBuildOne(PathBuildRoom(0, 0, 1000, 1000)).bytes});
    ASSERT_TRUE(set_);
    ASSERT_TRUE(PathObstacleBuild(kPmRect, 1, std::vector<PathObstaclePlacement>{{500, 500, 50}}.data(),
                                  &set_->data->obstacles));
    s_pmSet = set_.get();
    table_ = WorldSvcGet();
    table_.MapIsPointPathable = [](const AgPos& p) { return PathPointOnMap(s_pmSet, kPmRect, PmPos(p)); };
    table_.MapPathLineWalk = [](const AgPos& p, const float v[2], float radius, const float limit[4],
                                float centre[2], float* obstacleRadius) {
      Vec2 c{0, 0};
      const float s = PathLineWalk(s_pmSet, kPmRect, {p.x, p.y}, {v[0], v[1]}, radius, limit, &c, obstacleRadius);
      centre[0] = c.x;
      centre[1] = c.y;
      return s;
    };
    table_.MapWalkDirection = [](const AgPos& p, const float walk[2], uint32_t capacity, AgPos* points) {
      const float length = std::sqrt(walk[0] * walk[0] + walk[1] * walk[1]);
      if (length == 0 || capacity == 0) return 0u;
      std::vector<PathPosition> way(capacity);
      uint32_t n = 0;
      if (!PathFindRoute(s_pmSet, PmPos(p), walk[0] / length, walk[1] / length, length, false, capacity, &n,
                         way.data()))
        return 0u;
      for (uint32_t i = 0; i < n; ++i) points[i] = {way[i].x, way[i].y, uint32_t(way[i].plane), 0};
      return n;
    };
    saved_ = WorldSvcInstall(&table_);
    s_pmSeen.clear();
    AgRegisterKind(1, PmKind);
    AgSetMapBounds(0, 0, 1000, 1000);
  }
  void TearDown() override {
    AgWorldClear(1);
    WorldSvcInstall(saved_);
    s_pmSet = nullptr;
    WsKit::TearDown();
  }
  static AgentRec* Make(float x, float y) {
    AgAgentDesc d = WsStandingAgent(3, 1, 0, x, y);
    d.speed = 100;
    d.stanceCode = 0;
    d.facing[0] = 1;
    d.facing[1] = 0;
    AgCreateAgent(d);
    AgClockAdvance(0);
    s_pmSeen.clear();
    return AgFind(AgWorldGet(), AG_WORLD_CLIENT, 3);
  }

  PathSetPtr set_;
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

}  // namespace

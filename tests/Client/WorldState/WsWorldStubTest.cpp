// The world stub: the map's answers (straight paths on a rectangle, obstacle
// circles, lines of sight), the download recorder's waits, and the world
// services table and the map's side of the mission block routed to the stub
// only while it lives.
#include "Archive/DnApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "support/worldstate/WsWorldStub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Distances are straight lines: from (10, 10) to (40, 50) the legs are 30 and 40, so the answer is
// 50. A point outside the rectangle gives -1, which stays distinct from the 0 of a path to its own
// start; the way-point query answers an empty list instead.
TEST(WsWorldStubTest, PathsAreStraightAndStayOnTheMap) {
  WsWorldStub world;
  world.map.rect = MapRect{0, 0, 100, 100};
  EXPECT_FLOAT_EQ(world.map.PathDistance({10, 10}, {40, 50}), 50);
  EXPECT_FLOAT_EQ(world.map.PathDistance({10, 10}, {10, 10}), 0);
  EXPECT_EQ(world.map.PathDistance({10, 10}, {101, 10}), -1);
  const std::vector<Vec2> way = world.map.WayPoints({1, 2}, {3, 4});
  // Fatal on a wrong size, because the next line indexes the second point.
  ASSERT_EQ(way.size(), 2u);
  EXPECT_EQ(way[1].y, 4);
  EXPECT_TRUE(world.map.WayPoints({-1, 2}, {3, 4}).empty());
}

struct WsSightCase {
  const char* name;
  Vec2 from, to;
  bool hit;
  // Compared only when a hit is expected; the other rows leave it empty.
  Vec2 at;
};

TEST(WsWorldStubTest, SightIsHitWhereItFirstEntersAnObstacle) {
  WsWorldStub world;
  world.map.obstacles = {{{50, 0}, 10}, {{30, 0}, 5}};
  // The answer is the obstacle's index in the list. (52, 3) lies about 3.6 from the first centre,
  // inside its radius of 10, while (30, 5) lies exactly 5 from the second, so the edge counts as
  // inside.
  EXPECT_EQ(world.map.ObstacleAt({52, 3}), 0);
  EXPECT_EQ(world.map.ObstacleAt({30, 5}), 1);  // on the edge
  EXPECT_EQ(world.map.ObstacleAt({40, 20}), -1);
  // On the x axis the circles cover 40 to 60 and 25 to 35. Looking from 0 the second one in the
  // list is entered first, at 25; looking back from 100 the first one is entered at 60. List order
  // must not decide the hit.
  const std::vector<WsSightCase> cases = {
      {"the nearer circle first", {0, 0}, {100, 0}, true, {25, 0}},
      {"from the other side", {100, 0}, {0, 0}, true, {60, 0}},
      {"stops short", {0, 0}, {20, 0}, false, {}},
      {"passes beside", {0, 20}, {100, 20}, false, {}},
      {"starts inside", {50, 0}, {50, 50}, true, {50, 0}},
      {"no length, outside", {0, 0}, {0, 0}, false, {}},
  };
  for (const WsSightCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects -7, so a hit that failed to write the point would show up.
    Vec2 at{-7, -7};
    EXPECT_EQ(world.map.SightHit(c.from, c.to, &at), c.hit);
    if (!c.hit) continue;
    EXPECT_NEAR(at.x, c.at.x, 1e-3);
    EXPECT_NEAR(at.y, c.at.y, 1e-3);
  }
}

int s_wsWaitRuns = 0;
int WsWaitOnce() { return ++s_wsWaitRuns; }
// Registers itself again from inside its own run, so the queue of waits is never empty after it.
int WsWaitAgain() {
  ++s_wsWaitRuns;
  return WorldSvcGet().DnWhenReady(WsWaitAgain, DN_WAIT_ARRIVAL);  // never lets go
}

TEST(WsWorldStubTest, TheTableReachesTheStubOnlyWhileItLives) {
  s_wsWaitRuns = 0;
  {
    WsWorldStub world;
    world.map.mapId = 42;
    // Asked through the table rather than the stub object, so the routing is what is tested.
    EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 42);
    const uint32_t ids[] = {7, 8};
    WorldSvcGet().DnRequestFiles(2, ids, DN_REQ_KEEP | DN_REQ_URGENT);
    ASSERT_EQ(world.downloads.requests.size(), 1u);
    EXPECT_EQ(world.downloads.requests[0].ids, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(world.downloads.requests[0].flags, DN_REQ_KEEP | DN_REQ_URGENT);
    WorldSvcGet().MapEnvFade(1, 2, 0.5f);
    ASSERT_EQ(world.map.calls.list.size(), 1u);
    EXPECT_EQ(world.map.calls.list[0].op, "MapEnvFade");
    // A wait stays until completed; a cancelled one never runs.
    WorldSvcGet().DnWhenReady(WsWaitOnce, DN_WAIT_COMPLETE);
    WorldSvcGet().DnWhenReady(WsWaitAgain, DN_WAIT_ARRIVAL);
    // The procedure itself is the key for cancelling. With this wait gone, one is left for the
    // completion below to count.
    WorldSvcGet().DnCancelWhenReady(WsWaitAgain);
    EXPECT_EQ(s_wsWaitRuns, 0);
    EXPECT_EQ(world.downloads.CompleteAll(), 1u);
    EXPECT_EQ(s_wsWaitRuns, 1);
    EXPECT_FALSE(world.downloads.Complete(0));
    // A procedure that always waits again ends at the bound, not in a hang.
    WorldSvcGet().DnWhenReady(WsWaitAgain, DN_WAIT_ARRIVAL);
    EXPECT_EQ(world.downloads.CompleteAll(), 4096u);
    {
      // Stubs nest: the inner one takes the table over and its end gives it back to the outer one,
      // not to the defaults.
      WsWorldStub inner;
      inner.map.mapId = 43;
      EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 43);
    }
    EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 42);
  }
  EXPECT_EQ(&WorldSvcGet(), &WorldSvcDefaults());
}

int s_wsMusic = -1;
void WsMusic(uint32_t entry) { s_wsMusic = int(entry); }

TEST(WsWorldStubTest, TheMissionBlockReachesTheMapSideWhileItLives) {
  // Kept for comparison, since the end of the stub must bring back whatever was installed before
  // it.
  MsWorld* const before = MsWorldGet();
  s_wsMusic = -1;
  {
    WsWorldStub world;
    MsWorld* const side = MsWorldGet();
    ASSERT_NE(side, nullptr);
    side->AvPlayMusic(3);
    EXPECT_EQ(s_wsMusic, -1) << "an empty music slot drops the request";
    WorldSvcGet().MapSetMusicHook(WsMusic);
    side->AvPlayMusic(3);
    EXPECT_EQ(s_wsMusic, 3);
    side->MapStartFireworks(1);
    side->MapStopFireworks();
    side->MapEnvFade(1, 2, 0.5f);
    std::vector<std::string> ops;
    for (const MsgRecordedCall& c : world.map.calls.list) ops.push_back(c.op);
    // The list is exact, so the two music requests made so far went to the hook and left no record
    // among the map's calls.
    EXPECT_EQ(ops, (std::vector<std::string>{"MapStartFireworks", "MapStopFireworks", "MapEnvFade"}));
    WorldSvcGet().MapSetMusicHook(nullptr);
    // A different entry from before: had the cleared hook still been called, the value would now
    // be 4.
    side->AvPlayMusic(4);
    EXPECT_EQ(s_wsMusic, 3);
  }
  EXPECT_EQ(MsWorldGet(), before);
}

}  // namespace

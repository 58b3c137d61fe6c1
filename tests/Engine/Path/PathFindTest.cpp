// The route search on path maps built from walls: each case builds its
// planes, imports them and asks for routes.
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathBuildApi.h"

#include "support/LogLines.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/EvtContextScope.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <random>

namespace {

constexpr float kNoLimit = 1e9f;

PathPosition At(float x, float y, int32_t plane = 0) {
  PathPosition p;
  p.x = x;
  p.y = y;
  p.plane = plane;
  return p;
}

struct Route {
  uint32_t count = 0;
  std::vector<PathPosition> points;
};

Route Find(PathMapSet* set, const PathPosition& from, const PathPosition& to, float limit = kNoLimit,
           uint32_t capacity = 64) {
  Route r;
  r.points.resize(capacity);
  PathFindRouteLimited(set, from, to, limit, capacity, &r.count, r.points.data());
  r.points.resize(r.count);
  return r;
}

PathSetPtr Built(const std::vector<PathBuildInput>& planes) {
  std::vector<std::vector<uint8_t>> bytes;
  PathLinkRegistry* registry = PathLinkRegistryCreate();
  for (size_t i = 0; i < planes.size(); ++i) {
    const PathBuiltPlane b = PathBuildOne(planes[i], uint32_t(i), registry);
    EXPECT_EQ(b.ok, 1) << i;
    bytes.push_back(b.bytes);
  }
  PathLinkRegistryDestroy(registry);
  return PathBuiltImport(bytes);
}

PathBuildInput Outline(const std::vector<std::array<double, 2>>& points, double sx, double sy) {
  PathBuildInput in;
  in.Loop(points);
  in.Seed(sx, sy);
  return in;
}
// An L corridor: up x 0..100 to y 400, then right along y 300..400 to x 300.
PathBuildInput LCorridor() {
  return Outline({{0, 0}, {100, 0}, {100, 300}, {300, 300}, {300, 400}, {0, 400}}, 50, 50);
}
// A Z corridor: the L, then up again along x 300..400 to y 700.
PathBuildInput ZCorridor() {
  return Outline({{0, 0}, {100, 0}, {100, 300}, {400, 300}, {400, 700}, {300, 700}, {300, 400}, {0, 400}}, 50, 50);
}

void ExpectAt(const PathPosition& p, float x, float y, int32_t plane, float tolerance = 0.05f) {
  EXPECT_NEAR(p.x, x, tolerance);
  EXPECT_NEAR(p.y, y, tolerance);
  EXPECT_EQ(p.plane, plane);
}

void ExpectScratchEmpty(const PathMapSet* set) {
  EXPECT_EQ(set->open.Count(), 0u);
  EXPECT_EQ(set->liveNodes.Count(), 0u);
  EXPECT_EQ(set->crossings.Count(), 0u);
  for (uint32_t i = 0; i < set->nodeTable.Count(); ++i) ASSERT_EQ(set->nodeTable[i], nullptr) << i;
}

// Every search runs in a game context: its lines depend on playback.
class PathFind : public testing::Test {
 protected:
  EvtContextScope context_;
};

TEST(PathCross, ToleratesNearlyParallelVectors) {
  struct Case {
    Vec2 a, b;
    float expected;
  } cases[] = {
      {{0, 0}, {1, 0}, 0},           // a zero vector
      {{1, 0}, {0, 0}, 0},
      {{10, 0}, {0, 10}, 100},       // plainly turning left
      {{0, 10}, {10, 0}, -100},
      {{1, 0}, {1, 0.005f}, 0},           // product within 0.01
      {{0.5f, 0}, {0, 0.5f}, 0.25f},      // small product, but the unit vectors turn
      {{100, 0}, {100, 0.0005f}, 0},      // small product of nearly parallel vectors
      {{1000, 0}, {1000, 0.005f}, 5},     // products of 1 and more are taken as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " x " << c.b.x << "," << c.b.y);
    EXPECT_FLOAT_EQ(PathCross(c.a, c.b), c.expected);
  }
}

TEST_F(PathFind, SameTrapezoidGivesTheTargetOnly) {
  PathSetPtr set = Built({PathBuildRoom(0, 0, 100, 100)});
  ASSERT_TRUE(set);
  const Route r = Find(set.get(), At(20, 30), At(70, 60));
  ASSERT_EQ(r.count, 1u);
  ExpectAt(r.points[0], 70, 60, 0, 0);
  EXPECT_NE(r.points[0].trapezoid, nullptr);
}

TEST_F(PathFind, LCorridorTurnsAtItsInnerCorner) {
  PathSetPtr set = Built({LCorridor()});
  ASSERT_TRUE(set);
  const Route r = Find(set.get(), At(50, 50), At(250, 350));
  ASSERT_EQ(r.count, 2u);
  ExpectAt(r.points[0], 100, 300, 0, 0.5f);
  ExpectAt(r.points[1], 250, 350, 0, 0);
  // The way back turns at the same corner.
  const Route back = Find(set.get(), At(250, 350), At(50, 50));
  ASSERT_EQ(back.count, 2u);
  ExpectAt(back.points[0], 100, 300, 0, 0.5f);
  ExpectScratchEmpty(set.get());
}

TEST_F(PathFind, TargetOffTheMapIsMovedOntoTheOutline) {
  PathSetPtr set = Built({LCorridor()});
  ASSERT_TRUE(set);
  const Route r = Find(set.get(), At(50, 50), At(330, 350));
  ASSERT_EQ(r.count, 2u);
  ExpectAt(r.points[0], 100, 300, 0, 0.5f);
  ExpectAt(r.points[1], 300, 350, 0, 0.05f);
}

TEST_F(PathFind, CapacityKeepsTheFirstCorners) {
  PathSetPtr set = Built({ZCorridor()});
  ASSERT_TRUE(set);
  const Route full = Find(set.get(), At(50, 50), At(350, 650));
  ASSERT_EQ(full.count, 3u);
  ExpectAt(full.points[0], 100, 300, 0, 0.5f);
  ExpectAt(full.points[1], 300, 400, 0, 0.5f);
  ExpectAt(full.points[2], 350, 650, 0, 0);
  const Route one = Find(set.get(), At(50, 50), At(350, 650), kNoLimit, 1);
  ASSERT_EQ(one.count, 1u);
  ExpectAt(one.points[0], 100, 300, 0, 0.5f);
  ExpectScratchEmpty(set.get());
}

TEST_F(PathFind, RouteOverALinkOntoAPropPlane) {
  PathSetPtr set = Built({PathBuildGroundWithDoor(), PathBuildPropRoom(0, 100)});
  ASSERT_TRUE(set);
  const Route r = Find(set.get(), At(50, 50), At(150, 50, 1));
  ASSERT_EQ(r.count, 2u);
  ExpectAt(r.points[0], 100, 50, 1, 0.05f);
  ExpectAt(r.points[1], 150, 50, 1, 0);
  // Through the door from above it: the route bends at the door's upper end.
  const Route bent = Find(set.get(), At(50, 90), At(150, 90, 1));
  ASSERT_GE(bent.count, 2u);
  EXPECT_EQ(bent.points.back().plane, 1);
  bool onDoor = false;
  for (const PathPosition& p : bent.points)
    if (std::fabs(p.x - 100) < 0.05f && p.y >= 19.9f && p.y <= 60.1f && p.plane == 1) onDoor = true;
  EXPECT_TRUE(onDoor);
}

// A room 0..200 x 0..100 parted at x 100 by a wall from y 0 to 80 whose
// stretch from y 20 to 60 is a same-plane link open from left to right only.
PathBuildInput OneWayRoom() {
  PathBuildInput in;
  in.Loop({{0, 0}, {200, 0}, {200, 100}, {0, 100}});
  in.Wall(100, 0, 100, 20);
  in.Wall(100, 20, 100, 60, 0);
  in.Wall(100, 60, 100, 80);
  in.links.push_back({0, 0, 5, 1, {0, 0}});
  in.Seed(50, 50);
  return in;
}

TEST_F(PathFind, ClosedLinksAndBlockedPlanesAreNotSearched) {
  PathSetPtr room = Built({OneWayRoom()});
  ASSERT_TRUE(room);
  // Open way: straight through the link.
  const Route there = Find(room.get(), At(50, 40), At(150, 40));
  ASSERT_EQ(there.count, 2u);
  ExpectAt(there.points[0], 100, 40, 0, 0.05f);
  // Closed way: round the end of the wall at (100, 80).
  const Route back = Find(room.get(), At(150, 40), At(50, 40));
  ASSERT_EQ(back.count, 2u);
  ExpectAt(back.points[0], 100, 80, 0, 0.5f);

  PathSetPtr linked = Built({PathBuildGroundWithDoor(), PathBuildPropRoom(0, 100)});
  ASSERT_TRUE(linked);
  PathMapSetBlocked(linked.get(), 1);
  const Route blocked = Find(linked.get(), At(50, 50), At(150, 50, 1));
  for (const PathPosition& p : blocked.points) EXPECT_EQ(p.plane, 0);
  PathMapClearBlocked(linked.get(), 1);
  EXPECT_EQ(Find(linked.get(), At(50, 50), At(150, 50, 1)).points.back().plane, 1);
  ExpectScratchEmpty(linked.get());
}

TEST_F(PathFind, UnreachablePlaneEndsOnTheReachedTrapezoidBelowIt) {
  // A prop surface over the ground room with no way onto it.
  const PathBuildInput prop = Outline({{50, 20}, {150, 20}, {150, 80}, {50, 80}}, 100, 50);
  PathSetPtr set = Built({PathBuildRoom(0, 0, 200, 100), prop});
  ASSERT_TRUE(set);
  const Route r = Find(set.get(), At(10, 50), At(100, 50, 1));
  ASSERT_EQ(r.count, 1u);
  ExpectAt(r.points[0], 100, 50, 0, 0);
  ExpectScratchEmpty(set.get());
}

TEST_F(PathFind, StartOffTheMapGivesNoRoute) {
  PathSetPtr set = Built({PathBuildRoom(0, 0, 100, 100)});
  ASSERT_TRUE(set);
  EXPECT_EQ(Find(set.get(), At(300, 300), At(50, 50)).count, 0u);
}

TEST_F(PathFind, PullBoundEndsWithThePointsWritten) {
  PathSetPtr set = Built({ZCorridor()});
  ASSERT_TRUE(set);
  LogLines log;
  PathFindSetPullBoundForTest(1);
  const Route cut = Find(set.get(), At(50, 50), At(350, 650));
  PathFindSetPullBoundForTest(0);
  EXPECT_LT(cut.count, 3u);
  EXPECT_TRUE(log.Has("PathFind: map="));
  ExpectScratchEmpty(set.get());
  log.Clear();
  EXPECT_EQ(Find(set.get(), At(50, 50), At(350, 650)).count, 3u);
  EXPECT_FALSE(log.Has("PathFind: map="));
}

// A room 0..1000 x 0..200 parted at y 100 by ten level walls, x 10 + 100k to
// 90 + 100k: twenty wall ends on one line, with gaps between them.
PathBuildInput LevelWallRow() {
  PathBuildInput in;
  in.Loop({{0, 0}, {1000, 0}, {1000, 200}, {0, 200}});
  for (int k = 0; k < 10; ++k) in.Wall(10 + 100 * k, 100, 90 + 100 * k, 100);
  in.Seed(500, 150);
  return in;
}

TEST_F(PathFind, RoutesAcrossARowOfLevelWallsPassThroughItsGaps) {
  PathSetPtr set = Built({LevelWallRow()});
  ASSERT_TRUE(set);
  struct Case {
    PathPosition from, to;
    std::vector<std::array<float, 2>> corners;  // before the target
  } cases[] = {
      {At(100, 150), At(100, 50), {}},               // straight down a gap
      {At(60, 180), At(140, 20), {}},                // slanting through it
      {At(300, 190), At(700, 10), {}},               // a long slant through the middle gap
      {At(700, 10), At(300, 190), {}},               // and back up
      {At(20, 150), At(20, 50), {{10, 100}}},        // round the first wall's left end
      {At(420, 150), At(470, 50), {{410, 100}}},     // round a wall's left end, going down
      {At(470, 50), At(420, 150), {{410, 100}}},     // the same going up
      {At(580, 120), At(530, 80), {{590, 100}}},     // round a right end
      {At(995, 190), At(950, 10), {{990, 100}}},     // through the last gap at the outer wall
  };
  LogLines log;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
    const Route r = Find(set.get(), c.from, c.to);
    ASSERT_EQ(r.count, c.corners.size() + 1);
    for (size_t i = 0; i < c.corners.size(); ++i) ExpectAt(r.points[i], c.corners[i][0], c.corners[i][1], 0, 0.05f);
    ExpectAt(r.points.back(), c.to.x, c.to.y, 0, 0);
  }
  EXPECT_FALSE(log.Has("PathFind: map="));
  ExpectScratchEmpty(set.get());
}

// Every wall end of a maze row lies on one line; routes across many rows
// still end at their targets within the pulling bound.
TEST_F(PathFind, MazeRoutesReachTheirTargetsWithinThePullingBound) {
  LogLines log;
  for (uint32_t seed : {33u, 34u}) {
    SCOPED_TRACE(seed);
    constexpr uint32_t kCells = 40;
    PathSetPtr set = Built({PathBuildMaze(kCells, 64, seed)});
    ASSERT_TRUE(set);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cell(0, kCells - 1);
    std::uniform_real_distribution<float> within(16, 48);
    for (int i = 0; i < 150; ++i) {
      const PathPosition a = At(cell(rng) * 64 + within(rng), cell(rng) * 64 + within(rng));
      const PathPosition b = At(cell(rng) * 64 + within(rng), cell(rng) * 64 + within(rng));
      SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " -> " << b.x << "," << b.y);
      const Route r = Find(set.get(), a, b);
      ASSERT_GE(r.count, 1u);
      ExpectAt(r.points.back(), b.x, b.y, 0, 0);
      ASSERT_FALSE(log.Has("PathFind: map="));
    }
    ExpectScratchEmpty(set.get());
  }
}

TEST_F(PathFind, SameQuerySameRouteAndNoAllocationAfterWarmUp) {
  PathSetPtr set = Built({PathBuildMaze(8, 64, 3)});
  ASSERT_TRUE(set);
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(5, 507);
  std::vector<std::pair<PathPosition, PathPosition>> pairs;
  for (int i = 0; i < 40; ++i) pairs.push_back({At(u(rng), u(rng)), At(u(rng), u(rng))});
  std::vector<Route> first;
  for (const auto& p : pairs) first.push_back(Find(set.get(), p.first, p.second));
  PathPosition points[64];
  uint32_t count = 0;
  AllocCounter counter;
  for (int round = 0; round < 25; ++round)
    for (size_t i = 0; i < pairs.size(); ++i) {
      PathFindRouteLimited(set.get(), pairs[i].first, pairs[i].second, kNoLimit, 64, &count, points);
      ASSERT_EQ(count, first[i].count);
      for (uint32_t k = 0; k < count; ++k) {
        ASSERT_EQ(points[k].x, first[i].points[k].x);
        ASSERT_EQ(points[k].y, first[i].points[k].y);
      }
    }
  EXPECT_EQ(counter.Stop().allocs, 0u);
  ExpectScratchEmpty(set.get());
}

TEST_F(PathFind, LimitShorterThanTheRouteWalksStraightToTheFirstWall) {
  PathSetPtr set = Built({LCorridor()});
  ASSERT_TRUE(set);
  // Toward (250, 350) from (50, 50): the walk meets the wall x = 100 at y 125.
  const Route r = Find(set.get(), At(50, 50), At(250, 350), 100);
  ASSERT_EQ(r.count, 1u);
  ExpectAt(r.points[0], 100, 125, 0, 0.5f);
  // A target off the map is walked toward as given: toward (350, 350) the
  // walk meets the wall at y 100 (toward the moved (300, 350), at y 110).
  const Route off = Find(set.get(), At(50, 50), At(350, 350), 100);
  ASSERT_EQ(off.count, 1u);
  ExpectAt(off.points[0], 100, 100, 0, 0.5f);
  ExpectScratchEmpty(set.get());
}

TEST_F(PathFind, WithNoOpenWayTheFallbackWalkApplies) {
  // A diamond parted along x 100 corner to corner: the link from y 20 to 60
  // is the only way, closed from right to left.
  PathBuildInput in;
  in.Loop({{0, 50}, {100, -50}, {200, 50}, {100, 150}});
  in.Wall(100, -50, 100, 20);
  in.Wall(100, 20, 100, 60, 0);
  in.Wall(100, 60, 100, 150);
  in.links.push_back({0, 0, 5, 1, {0, 0}});
  in.Seed(50, 50);
  in.Seed(150, 50);
  PathSetPtr room = Built({in});
  ASSERT_TRUE(room);
  EXPECT_EQ(Find(room.get(), At(50, 40), At(150, 40)).points.back().x, 150);
  // The search fails; the walk (which crosses closed links) runs on past the
  // target for the limit and stops at the far wall.
  const Route back = Find(room.get(), At(150, 40), At(50, 40), 1000);
  ASSERT_GE(back.count, 1u);
  ExpectAt(back.points.back(), 10, 40, 0, 0.5f);

  PathSetPtr linked = Built({PathBuildGroundWithDoor(), PathBuildPropRoom(0, 100)});
  ASSERT_TRUE(linked);
  PathMapSetBlocked(linked.get(), 1);
  // The blocked plane's door is a wall to the walk too.
  const Route blocked = Find(linked.get(), At(50, 50), At(150, 50, 1), 1000);
  ASSERT_EQ(blocked.count, 1u);
  ExpectAt(blocked.points[0], 100, 50, 0, 0.5f);
  ExpectScratchEmpty(linked.get());
}

// ---- Quality against the exact shortest path ---------------------------------------------

struct P2 {
  double x, y;
};
double Orient(P2 a, P2 b, P2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }
bool Crosses(P2 a, P2 b, P2 c, P2 d) {
  const double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

// Dijkstra over the visibility graph of the walls' ends, start and target.
double ShortestPath(const PathBuildInput& in, P2 from, P2 to) {
  std::vector<P2> nodes{from, to};
  for (const PathBuildSegment& s : in.segments) nodes.push_back({s.ux, s.uy}), nodes.push_back({s.lx, s.ly});
  auto visible = [&](P2 a, P2 b) {
    for (const PathBuildSegment& s : in.segments)
      if (Crosses(a, b, {s.ux, s.uy}, {s.lx, s.ly})) return false;
    return true;
  };
  std::vector<double> dist(nodes.size(), std::numeric_limits<double>::infinity());
  std::vector<bool> done(nodes.size(), false);
  dist[0] = 0;
  for (;;) {
    size_t u = nodes.size();
    for (size_t i = 0; i < nodes.size(); ++i)
      if (!done[i] && (u == nodes.size() || dist[i] < dist[u])) u = i;
    if (u == nodes.size() || std::isinf(dist[u])) return dist[1];
    if (u == 1) return dist[1];
    done[u] = true;
    for (size_t v = 0; v < nodes.size(); ++v) {
      if (done[v]) continue;
      const double d = dist[u] + std::hypot(nodes[v].x - nodes[u].x, nodes[v].y - nodes[u].y);
      if (d < dist[v] && visible(nodes[u], nodes[v])) dist[v] = d;
    }
  }
}

TEST_F(PathFind, MazeRoutesAreNearlyShortestAndStayOnTheMap) {
  for (uint32_t seed : {2u, 5u, 8u}) {
    SCOPED_TRACE(seed);
    const PathBuildInput maze = PathBuildMaze(9, 64, seed);
    ASSERT_LE(maze.segments.size(), 200u);
    PathSetPtr set = Built({maze});
    ASSERT_TRUE(set);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cell(0, 8);
    std::uniform_real_distribution<float> within(20, 44);
    for (int i = 0; i < 12; ++i) {
      const PathPosition a = At(cell(rng) * 64 + within(rng), cell(rng) * 64 + within(rng));
      const PathPosition b = At(cell(rng) * 64 + within(rng), cell(rng) * 64 + within(rng));
      SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " -> " << b.x << "," << b.y);
      const Route r = Find(set.get(), a, b);
      ASSERT_GE(r.count, 1u);
      ExpectAt(r.points.back(), b.x, b.y, 0, 0);
      double length = 0;
      PathPosition from = a;
      for (const PathPosition& p : r.points) {
        length += std::hypot(double(p.x) - from.x, double(p.y) - from.y);
        for (int k = 1; k < 10; ++k) {
          const float t = k / 10.0f;
          const PathPosition q = At(from.x + t * (p.x - from.x), from.y + t * (p.y - from.y));
          // A leg may run along a wall from one end to the other: on it
          // within rounding is on the map.
          PathPosition on;
          ASSERT_NE(PathLocate(set.get(), q, &on), nullptr) << q.x << "," << q.y;
          EXPECT_LE(std::hypot(on.x - q.x, on.y - q.y), 0.02f) << q.x << "," << q.y;
        }
        from = p;
      }
      const double best = ShortestPath(maze, {a.x, a.y}, {b.x, b.y});
      // No shorter than the shortest: a route through a wall would be.
      EXPECT_GE(length, best - 0.05);
      EXPECT_LE(length, 1.10 * best + 0.05) << best;
    }
  }
}

}  // namespace

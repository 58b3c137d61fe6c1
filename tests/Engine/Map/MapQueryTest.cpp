// Map queries and walks on an empty map whose terrain slopes eastward and
// whose path maps the tests install: the precedence of the outside mesh, the
// clamping of altitude queries, segment and sight tests against the terrain,
// walking distances and walks.
#include "Engine/Map/MapQueryApi.h"

#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Path/PeApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/PathBuildSets.h"
#include "support/path/FakePathEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Vertex column i stands at height -2 i: the ground rises eastward.
float MqtHeight(uint32_t i) { return -2.0f * float(i); }

class MapQueryTest : public MapContextTest {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
    ASSERT_TRUE(map && map->terrain && map->path);
    TrnTerrain* t = map->terrain;
    uint32_t rect[4];
    TrnGetCellRect(rect, t);
    for (uint32_t y = 0; y < rect[3]; ++y)
      for (uint32_t x = 0; x < rect[2]; ++x) *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = MqtHeight(x);
    TrnMapUpdateAllRanges(&t->map);
    MapSetCurrent(map);
  }
  // Replaces the map's path maps with the built planes.
  void UsePlanes(const std::vector<std::vector<uint8_t>>& planes) {
    PathSetPtr set = PathBuiltImport(planes);
    ASSERT_TRUE(set);
    PathDestroy(map->path);
    map->path = set.release();
  }
  static PathPosition P(float x, float y, int32_t plane = 0) { return {x, y, plane, nullptr}; }
  float Ground(float x, float y) {
    float z = 0;
    EXPECT_TRUE(TrnQueryAltitude(map->terrain, x, y, 0, &z, nullptr));
    return z;
  }

  MsProgress progress;
  MapState* map = nullptr;
};

TEST_F(MapQueryTest, WithoutAMapEveryQueryAnswersItsEmptyValue) {
  MapSetCurrent(nullptr);
  float z = 5;
  Vec3 n{1, 1, 1}, hit{1, 1, 1};
  uint32_t plane = 7, count = 7, index = 7;
  PathPosition points[4];
  EXPECT_FALSE(MapQueryAltitude(P(0, 0), &z, 0, &n));
  EXPECT_EQ(z, 0);
  EXPECT_EQ(MapGetAltitude(P(0, 0), 1), 0);
  EXPECT_FALSE(MapIntersectSegment({0, 0, -100}, {0, 0, 1}, &hit, &plane));
  EXPECT_EQ(plane, 0u);
  float fraction = 0.5f, distance = 1000;
  EXPECT_FALSE(MapIntersectSight({0, 0, -100}, {0, 0, 100}, 0x10, &fraction));
  EXPECT_FALSE(MapPickProp({0, 0, -100}, {0, 0, 100}, &distance, &index));
  EXPECT_EQ(MapGetSurfacePropFlags(P(0, 0)), 0u);
  EXPECT_EQ(MapPathDistance(P(0, 0), P(50, 0), 100, false), 101);
  MapWalkDirection(P(0, 0), {10, 0}, false, 4, &count, points);
  EXPECT_EQ(count, 0u);
  count = 7;
  MapWalkToPoint(P(0, 0), P(50, 0), 100, 4, &count, points);
  EXPECT_EQ(count, 0u);
  const float query[4] = {-100, -100, 100, 100};
  Vec2 centre{1, 1};
  float radius = 1;
  EXPECT_EQ(MapPathLineWalk(P(0, 0), {10, 0}, 5, query, &centre, &radius), INFINITY);
  EXPECT_FALSE(MapIsPointPathable(P(0, 0)));
  EXPECT_FALSE(MapPathLocate(P(0, 0)));
  EXPECT_EQ(MapPathPlaneCount(), 0u);
}

// Points off the bounds are logged and clamped one unit inside; points on them are not.
TEST_F(MapQueryTest, AltitudeOffTheBoundsIsLoggedAndClamped) {
  const MapRect b = map->params.bounds;
  struct Case {
    float x, y;
    bool logged;
    float cx, cy;  // where the terrain is asked
  } cases[] = {
      {b.x1, 0, false, b.x1, 0},
      {b.x0, b.y1, false, b.x0, b.y1},
      {b.x1 + 0.5f, 0, true, b.x1 - 1, 0},
      {b.x0 - 700, 10, true, b.x0 + 1, 10},
      {15, b.y1 + 3, true, 15, b.y1 - 1},
      {15, NAN, true, 15, b.y0 + 1},
  };
  for (const Case& c : cases) {
    LogLines log;
    float z = 1;
    EXPECT_TRUE(MapQueryAltitude(P(c.x, c.y), &z, 0)) << c.x << "," << c.y;
    EXPECT_EQ(z, Ground(c.cx, c.cy)) << c.x << "," << c.y;
    EXPECT_EQ(log.Has("MapQueryAltitude() invalid params point="), c.logged) << c.x << "," << c.y;
  }
  // The slope makes the clamp visible.
  EXPECT_NE(Ground(b.x1 - 1, 0), Ground(b.x1 - 200, 0));
}

TEST_F(MapQueryTest, AltitudeOnAPlaneThePathMapsLackIsTheGround) {
  UsePlanes({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes});
  LogLines log;
  float z = 1;
  Vec3 n{};
  EXPECT_TRUE(MapQueryAltitude(P(100, 20, 9), &z, 0, &n));
  EXPECT_EQ(z, Ground(100, 20));
  EXPECT_LT(n.z, 0);
  EXPECT_LT(n.x, 0);  // the ground's own normal, not the prop planes' (0, 0, -1)
  EXPECT_TRUE(log.Has("PathGetProp: mission="));
  EXPECT_EQ(MapGetAltitude(P(100, 20, 9), 0), z);
  EXPECT_EQ(MapGetSurfacePropFlags(P(100, 20, 9)), MapGetSurfacePropFlags(P(100, 20, 0)));
  Vec3 ground{}, unknown{};
  MapGetTerrainSurface(P(100, 20, 0), 200, &ground);
  MapGetTerrainSurface(P(100, 20, 9), 200, &unknown);
  EXPECT_EQ(ground.x, unknown.x);
  EXPECT_EQ(ground.z, unknown.z);
  // Walks from such a position start on the ground.
  PathPosition points[4];
  uint32_t count = 0;
  MapWalkDirection(P(0, 0, 9), {100, 0}, true, 4, &count, points);
  ASSERT_GE(count, 1u);
  EXPECT_EQ(points[count - 1].plane, 0);
}

TEST_F(MapQueryTest, OnAPropPlaneTheSurfaceIsLevelAndAMissingPropHasNoAltitude) {
  UsePlanes({PathBuildOne(PathBuildGroundWithDoor()).bytes, PathBuildOne(PathBuildPropRoom(0, 100), 1).bytes});
  int32_t prop = -1, sub = -1;
  ASSERT_TRUE(PathGetProp(map->path, 1, &prop, &sub));
  ASSERT_GE(prop, 0);
  Vec3 n{};
  MapGetTerrainSurface(P(150, 50, 1), 200, &n);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, -1);
  // The map has no props: the ground's altitude is written and the answer is false.
  float z = 1;
  EXPECT_FALSE(MapQueryAltitude(P(150, 50, 1), &z, 0, &n));
  EXPECT_EQ(z, Ground(150, 50));
  EXPECT_EQ(n.z, -1);
  EXPECT_EQ(MapGetSurfacePropFlags(P(150, 50, 1)), 0u);
}

// Off the terrain the ground altitude is 0, logged rather than fatal.
TEST_F(MapQueryTest, TerrainAltitudeOffTheTerrainIsZero) {
  LogLines log;
  EXPECT_EQ(MapGetTerrainAltitude(9000, 9000), 0);
  EXPECT_TRUE(log.Has("MapGetTerrainAltitude: no ground"));
  EXPECT_EQ(MapGetTerrainAltitude(96, 0), Ground(96, 0));
}

TEST_F(MapQueryTest, SegmentAndSightMeetTheTerrain) {
  // Down and east from (0, 0, -1000): the ground z = -(x + 3072) / 48 is met at s = 44928 / 49.
  const float s = 44928.0f / 49;
  const Vec3 top{0, 0, -1000}, slant{1, 0, 1};
  Vec3 hit{};
  uint32_t plane = 5;
  ASSERT_TRUE(MapIntersectSegment(top, slant, &hit, &plane));
  EXPECT_EQ(plane, 0u);
  EXPECT_NEAR(hit.x, s, 1e-2);
  EXPECT_NEAR(hit.z, -1000 + s, 1e-2);
  // Pointing up it meets nothing and writes zeros.
  EXPECT_FALSE(MapIntersectSegment(top, {1, 0, -1}, &hit, &plane));
  EXPECT_EQ(hit.z, 0);
  float distance = 5000;
  EXPECT_TRUE(MapIntersectTerrain(top, slant, &distance));
  EXPECT_NEAR(distance, s, 1e-2);

  const Vec3 bottom{2000, 0, 1000};
  struct Case {
    const char* name;
    Vec3 a, b;
    uint32_t flags;
    bool hit;
    float fraction;
  } cases[] = {
      {"terrain bit alone", top, bottom, 0x10, true, s / 2000},
      {"no terrain bit", top, bottom, 0, false, 0.25f},
      {"equal ends", top, top, 0x10, false, 0.25f},
      {"above the ground", top, {500, 0, -900}, 0x1C, false, 0.25f},
  };
  for (const Case& c : cases) {
    float fraction = 0.25f;
    EXPECT_EQ(MapIntersectSight(c.a, c.b, c.flags, &fraction), c.hit) << c.name;
    EXPECT_NEAR(fraction, c.fraction, 1e-5) << c.name;
  }
}

TEST_F(MapQueryTest, GroundSurfaceCodeIsTheTextureFlagsOrFour) {
  // The empty terrain's textures carry no flags.
  EXPECT_EQ(MapGetSurfacePropFlags(P(0, 0)), 4u);
  EXPECT_EQ(MapGetSurfacePropFlags(P(90000, 0)), 0u);  // no vertex
}

float MqtLength(const PathPosition& start, uint32_t count, const PathPosition* points) {
  float length = 0, x = start.x, y = start.y;
  for (uint32_t i = 0; i < count; ++i) {
    length += std::hypot(points[i].x - x, points[i].y - y);
    x = points[i].x, y = points[i].y;
  }
  return length;
}

TEST_F(MapQueryTest, PathDistancesCloseStraightSearchedAndUnreachable) {
  // Without planes a search finds nothing: only the answers made without one are distances.
  struct Case {
    const char* name;
    PathPosition a, b;
    bool straight;
    float expected;
  } open[] = {
      {"0.8 apart: no search", P(10, 10), P(10.8f, 10), false, 0.8f},
      {"1.2 apart: searched", P(10, 10), P(11.2f, 10), false, 101},
      {"straight", P(10, 10), P(40, 50), true, 50},
      {"straight beyond the limit", P(0, 0), P(300, 400), true, 101},
      {"close on other planes: searched", P(10, 10, 1), P(10.5f, 10), false, 101},
  };
  for (const Case& c : open) EXPECT_NEAR(MapPathDistance(c.a, c.b, 100, c.straight), c.expected, 1e-4) << c.name;

  // A wall from (0, -1000) up to (0, 500) inside a room: the way round is longer.
  PathBuildInput room = PathBuildRoom(-1000, -1000, 1000, 1000);
  room.Wall(0, -1000, 0, 500);
  room.Seed(500, 0);
  UsePlanes({PathBuildOne(room).bytes});
  EXPECT_NEAR(MapPathDistance(P(10, 10), P(11.2f, 10), 100, false), 1.2f, 1e-3);
  const float around = MapPathDistance(P(-300, 0), P(300, 0), 5000, false);
  EXPECT_GT(around, 2 * std::hypot(300.0f, 500.0f) - 1);
  EXPECT_LT(around, 5001);
  EXPECT_EQ(MapPathDistance(P(-300, 0), P(300, 0), 100, false), 101);  // capped at limit + 1
  EXPECT_EQ(MapPathDistance(P(-5000, 0), P(300, 0), 5000, false), 5001);  // a start off the maps: no route
}

// The answer does not depend on the argument order, also for equal planes and y.
TEST_F(MapQueryTest, PathDistanceIsSymmetric) {
  UsePlanes({PathBuildOne(PathBuildMaze(6, 300, 7)).bytes});
  std::mt19937 random(183);
  std::uniform_real_distribution<float> coordinate(20, 1780);
  for (int i = 0; i < 60; ++i) {
    const PathPosition a = P(coordinate(random), coordinate(random));
    const PathPosition b = P(coordinate(random), i % 2 ? a.y : coordinate(random));
    EXPECT_EQ(MapPathDistance(a, b, 4000, false), MapPathDistance(b, a, 4000, false))
        << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
}

TEST_F(MapQueryTest, WalksAlongADirection) {
  UsePlanes({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes});
  PathPosition points[8];
  uint32_t count = 0;
  MapWalkDirection(P(3, 4), {0, 0}, false, 8, &count, points);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(points[0].x, 3);
  EXPECT_EQ(points[0].y, 4);
  MapWalkDirection(P(0, 0), {300, 400}, true, 8, &count, points);
  ASSERT_GE(count, 1u);
  EXPECT_NEAR(points[count - 1].x, 300.3f, 1e-2);
  EXPECT_NEAR(points[count - 1].y, 400.4f, 1e-2);
  EXPECT_XQ_ASSERT(MapWalkDirection(P(0, 0), {1, 0}, true, 0, &count, points), "MapWalkDirection");
  EXPECT_XQ_ASSERT(MapWalkDirection(P(0, 0), {1, 0}, true, 8, nullptr, points), "MapWalkDirection");
  EXPECT_XQ_ASSERT(MapWalkDirection(P(0, 0), {1, 0}, true, 8, &count, nullptr), "MapWalkDirection");
}

TEST_F(MapQueryTest, WalksToAPointStraightOrByASearch) {
  PathBuildInput room = PathBuildRoom(-1000, -1000, 1000, 1000);
  room.Wall(0, -1000, 0, 500);
  room.Seed(500, 0);
  UsePlanes({PathBuildOne(room).bytes});
  PathPosition points[16];
  uint32_t count = 0;
  // A tiny step: the target itself, whatever lies there.
  const PathPosition target = P(-300.0001f, 0);
  MapWalkToPoint(P(-300, 0), target, 100, 16, &count, points);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(points[0].x, target.x);

  // Straight: the last way point is the target exactly, none before it on the target.
  MapWalkToPoint(P(-300, 0), P(-100, 250), 5000, 16, &count, points);
  ASSERT_GE(count, 1u);
  EXPECT_EQ(points[count - 1].x, -100);
  EXPECT_EQ(points[count - 1].y, 250);
  for (uint32_t i = 0; i + 1 < count; ++i) EXPECT_FALSE(points[i].x == -100 && points[i].y == 250) << i;

  // Through the wall: searched round its end.
  MapWalkToPoint(P(-300, 0), P(300, 0), 5000, 16, &count, points);
  ASSERT_GE(count, 2u);
  EXPECT_NEAR(points[count - 1].x, 300, 1e-3);
  EXPECT_GT(MqtLength(P(-300, 0), count, points), 2 * std::hypot(300.0f, 500.0f) - 1);
}

TEST_F(MapQueryTest, PathPointsLocateOnThePlanes) {
  UsePlanes({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes});
  EXPECT_EQ(MapPathPlaneCount(), 1u);
  struct Case {
    PathPosition p;
    bool pathable;
  } cases[] = {{P(0, 0), true}, {P(999, -999), true}, {P(1500, 0), false}, {P(0, 0, 4), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(MapIsPointPathable(c.p), c.pathable) << c.p.x << "," << c.p.plane;
    EXPECT_EQ(MapPathLocate(c.p), c.pathable) << c.p.x << "," << c.p.plane;
  }
  const float query[4] = {-1000, -1000, 1000, 1000};
  Vec2 centre{};
  float radius = 0;
  EXPECT_EQ(MapPathLineWalk(P(0, 0), {100, 0}, 10, query, &centre, &radius), INFINITY);
}

// While the outside library holds a mesh, altitudes and walks are its answers.
TEST_F(MapQueryTest, TheOutsideMeshAnswersAltitudesAndWalks) {
  FakePathEngine engine;
  FakePeMesh mesh;
  mesh.columns = mesh.rows = 10;
  mesh.cell = 100;
  mesh.blocked.assign(100, 0);
  for (int r = 0; r < 9; ++r) mesh.blocked[size_t(r * 10 + 5)] = 1;
  const std::vector<uint8_t> bytes = FakePeMeshBytes(mesh);
  PeDestroy(map->pathEngine);
  map->pathEngine = PeCreateWithMesh(uint32_t(bytes.size()), bytes.data());
  ASSERT_TRUE(PeHasMesh(map->pathEngine));
  UsePlanes({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes});

  float z = 0;
  Vec3 n{};
  EXPECT_TRUE(MapQueryAltitude(P(150, 250, 3), &z, 0, &n));
  EXPECT_EQ(z, -121);  // cell (1, 2)
  EXPECT_EQ(n.z, -1);
  EXPECT_FALSE(MapQueryAltitude(P(550, 250), &z, 0, &n));  // a blocked cell
  EXPECT_EQ(z, 0);

  PathPosition ours[8], theirs[8];
  uint32_t count = 0, expected = 0;
  MapWalkToPoint(P(150, 150), P(850, 150), 5000, 8, &count, ours);
  PeWalkToPoint(map->pathEngine, {150, 150}, {850, 150}, 8, &expected, theirs);
  ASSERT_EQ(count, expected);
  ASSERT_GT(count, 1u);
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(ours[i].y, theirs[i].y) << i;
  MapWalkDirection(P(150, 150), {600, 0}, true, 8, &count, ours);
  PeWalkDirection(map->pathEngine, {150, 150}, {600, 0}, true, 8, &expected, theirs);
  ASSERT_EQ(count, expected);
  EXPECT_EQ(ours[count - 1].x, theirs[expected - 1].x);
  MapSetCurrent(nullptr);  // the adapter goes while the library stands
}

}  // namespace

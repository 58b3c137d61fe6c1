// The outside path-finding adapter: without a library (as on this platform)
// and with the stand-in library of tests/support/path.
#include "Engine/Path/PeApi.h"

#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "support/LogLines.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MapRecordingRows.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/PathBuildSets.h"
#include "support/path/FakePathEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 10 x 10 cells of 100 units; column 5 is a wall but for its top cell.
FakePeMesh PeWalledMesh() {
  FakePeMesh m;
  m.columns = m.rows = 10;
  m.cell = 100;
  m.blocked.assign(100, 0);
  for (int r = 0; r < 9; ++r) m.blocked[size_t(r * 10 + 5)] = 1;
  return m;
}

struct PeAdapterDeleter {
  void operator()(PeAdapter* a) const { PeDestroy(a); }
};
using PeAdapterPtr = std::unique_ptr<PeAdapter, PeAdapterDeleter>;

TEST(PeAdapter, WithoutTheLibraryNothingIsLoaded) {
  PeAdapterPtr empty(PeCreate());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(PeHasRoot(empty.get()));
  EXPECT_FALSE(PeHasMesh(empty.get()));
  const std::vector<uint8_t> mesh = FakePeMeshBytes(PeWalledMesh());
  PeAdapterPtr kept(PeCreateWithMesh(uint32_t(mesh.size()), mesh.data()));
  ASSERT_TRUE(kept);
  EXPECT_FALSE(PeHasMesh(kept.get()));
  PeDestroy(nullptr);
}

class PeMap : public MapContextTest {};

TEST_F(PeMap, AMapWithTheLibrarysChunkWalksOnItsOwnPathMaps) {
  MapRecordingRows rows({MAP_CHUNK_HEADER, MAP_CHUNK_PARAMS, MAP_CHUNK_PATH, MAP_CHUNK_PATHENGINE});
  const std::u16string name = u"maps/Fernholt.map";
  ContentMapFile file = ContentMapClient(MapDataForm::Bloated, name);
  ContentMapChunk path;
  path.type = MAP_CHUNK_PATH;
  path.data = PathBuiltBlock({PathBuildOne(PathBuildRoom(-1000, -1000, 1000, 1000)).bytes});
  file.chunks.push_back(path);
  ContentMapChunk mesh;
  mesh.type = MAP_CHUNK_PATHENGINE;
  mesh.data = {0x4d, 0x65, 0x73, 0x68, 1, 2, 3, 4, 5};  // the library's own bytes, never read here
  file.chunks.push_back(mesh);
  const ContentBytes bytes = ContentMapFileBytes(file);
  MsProgress progress;
  MapState* map = MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, uint32_t(bytes.size()), bytes.data(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->pathEngine);
  EXPECT_FALSE(PeHasMesh(map->pathEngine));
  ASSERT_TRUE(map->path);
  PathPosition start, out[4];
  uint32_t count = 0;
  EXPECT_TRUE(PathFindRoute(map->path, start, 0.6f, 0.8f, 100, true, 4, &count, out));
  ASSERT_EQ(count, 1u);
  EXPECT_NEAR(out[0].x, 60, 0.01);
  EXPECT_NEAR(out[0].y, 80, 0.01);
  MapDataDestroy(map);
}

class PeFake : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> bytes = FakePeMeshBytes(PeWalledMesh());
    adapter.reset(PeCreateWithMesh(uint32_t(bytes.size()), bytes.data()));
    ASSERT_TRUE(adapter);
    ASSERT_TRUE(PeHasMesh(adapter.get()));
  }
  struct Out {
    uint32_t count = 0;
    PathPosition points[8];
  };
  Out Direction(float x, float y, float dx, float dy, bool stop, uint32_t capacity = 8) {
    Out o;
    PeWalkDirection(adapter.get(), {x, y}, {dx, dy}, stop, capacity, &o.count, o.points);
    return o;
  }
  static void ExpectPoint(const PathPosition& p, float x, float y) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.plane, 0);
    EXPECT_EQ(p.trapezoid, nullptr);
  }

  FakePathEngine engine;
  PeAdapterPtr adapter;
};

TEST_F(PeFake, LoadsTheMeshForTheAgentShape) {
  EXPECT_EQ(engine.shapePoints, (std::vector<int32_t>{0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3}));
  EXPECT_EQ(engine.meshFormat, "tok");
  EXPECT_EQ(engine.events, (std::vector<std::string>{"entry", "shape", "mesh", "prepare1", "prepare2"}));
  // The root goes before the library.
  adapter.reset();
  EXPECT_EQ(engine.events.size(), 7u);
  EXPECT_EQ(engine.events[5], "release");
  EXPECT_EQ(engine.events[6], "unload");
}

TEST_F(PeFake, AltitudesAreNegatedHeightsOnTheMesh) {
  float z = 5;
  EXPECT_TRUE(PeQueryAltitude(adapter.get(), 250.4f, 349.6f, &z));
  EXPECT_EQ(z, -132.0f);  // cell (2, 3)
  // Blocked, beyond the grid, and beyond what the library's integers hold.
  for (const auto& off : {std::array<float, 2>{550, 50}, {-5, 50}, {50, 1000}, {1e9f, 50}, {50, NAN}}) {
    z = 5;
    EXPECT_FALSE(PeQueryAltitude(adapter.get(), off[0], off[1], &z));
    EXPECT_EQ(z, 0.0f);
  }
}

TEST_F(PeFake, WalksToAPointFollowTheLibrarysPath) {
  PathPosition points[64];
  uint32_t count = 0;
  PeWalkToPoint(adapter.get(), {50, 50}, {950, 50}, 64, &count, points);
  // Round the wall through its open top cell: at least the ends and 19 cells between.
  ASSERT_GE(count, 21u);
  ExpectPoint(points[0], 50, 50);
  ExpectPoint(points[count - 1], 950, 50);
  bool throughGap = false;
  for (uint32_t i = 0; i < count; ++i) throughGap |= points[i].x == 550 && points[i].y == 950;
  EXPECT_TRUE(throughGap);
  PeWalkToPoint(adapter.get(), {50, 50}, {950, 50}, 4, &count, points);
  EXPECT_EQ(count, 4u);
  for (const auto& ends : {std::array<float, 4>{550, 50, 950, 50}, {50, 50, 550, 50}, {50, 50, 2000, 50}}) {
    count = 9;
    PeWalkToPoint(adapter.get(), {ends[0], ends[1]}, {ends[2], ends[3]}, 64, &count, points);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(PeFake, DirectionWalksStopAtOrSlideAlongWalls) {
  // Free: exactly the rounded target from the rounded start.
  Out o = Direction(250.4f, 250.6f, 100.2f, 49.7f, true);
  ASSERT_EQ(o.count, 1u);
  ExpectPoint(o.points[0], 350, 301);
  // Into the wall's right face with the stop flag: one way point on it.
  o = Direction(650, 251, -100, -31, true);
  ASSERT_EQ(o.count, 1u);
  ExpectPoint(o.points[0], 600, 235);
  // Without it, a second round slides down the face by the projected move.
  o = Direction(650, 251, -100, -31, false);
  ASSERT_EQ(o.count, 2u);
  ExpectPoint(o.points[0], 600, 235);
  ExpectPoint(o.points[1], 600, 204);
  EXPECT_EQ(Direction(650, 251, -100, -31, false, 1).count, 1u);
  EXPECT_EQ(Direction(550, 251, -100, -31, false).count, 0u);  // starts off the mesh
  EXPECT_EQ(Direction(250, 250, 1e9f, 0, false).count, 0u);    // a target no integer holds
}

TEST(PeNudge, MovesAPointBackAcrossItsEdge) {
  struct Case {
    int32_t edge[4];
    int32_t dx, dy;
  };
  const Case cases[] = {
      {{0, 0, 0, 10}, -1, 0},   // steep, going up: x - 1
      {{0, 10, 0, 0}, 1, 0},    // steep, going down: x + 1
      {{0, 0, 3, -10}, 1, 0},   // steep with a small x run
      {{0, 0, 10, 0}, 0, 1},    // flat, going right: y + 1
      {{10, 0, 0, 0}, 0, -1},   // flat, going left: y - 1
      {{0, 0, 10, 10}, 0, 1},   // diagonal counts as flat
      {{0, 0, -10, 10}, 0, -1},
  };
  for (const Case& c : cases) {
    int32_t x = 100, y = 200;
    PeNudge(c.edge, &x, &y);
    EXPECT_EQ(x - 100, c.dx) << c.edge[2] << "," << c.edge[3];
    EXPECT_EQ(y - 200, c.dy) << c.edge[2] << "," << c.edge[3];
  }
}

TEST(PeFakeLibrary, RefusalsAndErrors) {
  const std::vector<uint8_t> bytes = FakePeMeshBytes(PeWalledMesh());
  {
    FakePathEngine engine;
    engine.refuseMesh = true;
    EXPECT_EQ(PeCreateWithMesh(uint32_t(bytes.size()), bytes.data()), nullptr);
    EXPECT_EQ(engine.events.back(), "unload");
    EXPECT_EQ(engine.events[engine.events.size() - 2], "release");
  }
  {
    // No export: the library is dropped again and the adapter stays empty.
    FakePathEngine engine(false);
    PeAdapterPtr a(PeCreateWithMesh(uint32_t(bytes.size()), bytes.data()));
    ASSERT_TRUE(a);
    EXPECT_FALSE(PeHasRoot(a.get()));
    EXPECT_EQ(engine.events, std::vector<std::string>{"unload"});
  }
  FakePathEngine engine;
  PeAdapterPtr a(PeCreate());
  EXPECT_TRUE(PeHasRoot(a.get()));
  EXPECT_FALSE(PeHasMesh(a.get()));
  LogLines log;
  EXPECT_EQ(engine.ReportError("MeshLoad", "bad token"), 0);
  EXPECT_TRUE(log.Has("Path error (MeshLoad): bad token"));
}

}  // namespace

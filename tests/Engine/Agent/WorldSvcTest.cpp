/*
 * Checks the table of function pointers through which the agents reach the map, download and
 * screen-effect services. One test compares the default table's entries by address with the
 * functions they should hold and asks some of them without a map. Another builds a small walled
 * room, makes it the current map and compares the agents' forms with the map's own queries for the
 * same points. The last one installs altered copies of the table and follows which one answers.
 * The installed table is shared state that outlives a test body, so the fixture puts the defaults
 * back after each test that uses it.
 */
#include "Engine/Agent/WorldSvcApi.h"

#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/PathBuildSets.h"

#include <iterator>

namespace {

// The table a test puts in place of the world's services.
int WorldSvcTestMapId() { return 42; }
// Starts at -1, a value no test passes, so a call that never arrives can be told from one that
// does.
int s_worldSvcTestPaused = -1;
void WorldSvcTestSetPaused(int paused) { s_worldSvcTestPaused = paused; }

class WorldSvcTest : public ::testing::Test {
 protected:
  // Test tables are locals of the test body, so one left installed would be a dangling pointer for
  // the next test.
  void TearDown() override { WorldSvcInstall(nullptr); }
};

// Every default entry is the real function of the same name, and the check
// covers the whole table.
TEST_F(WorldSvcTest, DefaultEntriesAreTheRealFunctions) {
  const WorldSvc& d = WorldSvcDefaults();
  // Compared by address: with nothing installed, the table in use is the default object itself and
  // not an equal copy.
  EXPECT_EQ(&WorldSvcGet(), &d);
  struct Entry {
    const char* name;
    const void* entry;
    const void* real;
  };
// Casting both pointers to one type lets functions of different signatures share an array. The
// macro reads the local d, and the stringised name labels a failure.
#define WORLD_SVC_ENTRY(n) {#n, reinterpret_cast<const void*>(d.n), reinterpret_cast<const void*>(&n)}
// For entries whose function has another name than the table's member, so the function is given
// separately.
#define WORLD_SVC_ADAPTER(n, f) {#n, reinterpret_cast<const void*>(d.n), reinterpret_cast<const void*>(&f)}
  const Entry entries[] = {
      WORLD_SVC_ENTRY(MapExists),         WORLD_SVC_ENTRY(MapGetCurrentId),   WORLD_SVC_ENTRY(MapGetRect),
      WORLD_SVC_ENTRY(MapPathIsUpToDate), WORLD_SVC_ENTRY(MapEnvFade),        WORLD_SVC_ENTRY(GrTextureAdjustColor),
      WORLD_SVC_ENTRY(DnRequestFiles),    WORLD_SVC_ENTRY(DnWhenReady),       WORLD_SVC_ENTRY(DnCancelWhenReady),
      WORLD_SVC_ENTRY(DnFlushRequests),   WORLD_SVC_ENTRY(DnTrackIsMode2),    WORLD_SVC_ENTRY(DnSetPaused),
      WORLD_SVC_ENTRY(MapTerrainEnableTasks),
      WORLD_SVC_ENTRY(MapGetTerrainAltitude),
      WORLD_SVC_ENTRY(PostProcStartFade), WORLD_SVC_ENTRY(PostProcSetAmountTarget),
      WORLD_SVC_ENTRY(PostProcSetPairTarget), WORLD_SVC_ENTRY(PostProcStopFade),
      WORLD_SVC_ENTRY(PostProcSetColorTarget), WORLD_SVC_ENTRY(MapSetMusicHook),
      WORLD_SVC_ENTRY(MapPropPlaySequence), WORLD_SVC_ENTRY(MapPropSetTint),
      WORLD_SVC_ENTRY(MapPropLoadSlotTexture), WORLD_SVC_ENTRY(MapPropSetTintOwner),
      WORLD_SVC_ENTRY(MapPropSetPathEnabled), WORLD_SVC_ENTRY(MapSetSightObjectState),
      WORLD_SVC_ENTRY(MapCinematicBegin), WORLD_SVC_ENTRY(MapCinematicEnd), WORLD_SVC_ENTRY(ModelPreloadFile),
      WORLD_SVC_ENTRY(MapPathPlaneCount),
      // The agents' forms of the map's queries.
      WORLD_SVC_ADAPTER(MapIsPointPathable, WorldSvcIsPointPathable),
      WORLD_SVC_ADAPTER(MapPathLineWalk, WorldSvcPathLineWalk),
      WORLD_SVC_ADAPTER(MapWalkDirection, WorldSvcWalkDirection),
      WORLD_SVC_ADAPTER(MapPathDistance, WorldSvcPathDistance),
      WORLD_SVC_ADAPTER(MapWalkToPoint, WorldSvcWalkToPoint),
      WORLD_SVC_ADAPTER(MapGetAltitude, WorldSvcGetAltitude),
  };
#undef WORLD_SVC_ADAPTER
#undef WORLD_SVC_ENTRY
  for (const Entry& e : entries) EXPECT_EQ(e.entry, e.real) << e.name;
  // Compares sizes to count the members: a table of function pointers is as large as its number of
  // entries times one pointer. A member added without a row above makes the two sides differ.
  EXPECT_EQ(std::size(entries) * sizeof(void (*)()), sizeof(WorldSvc)) << "an entry of the table is not checked here";
  // Without a map, the real answers.
  EXPECT_FALSE(WorldSvcGet().MapExists());
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 0);
  const AgPos here{0, 0, 0, 0}, there{50, 0, 0, 0};
  AgPos points[2];
  const float walk[2] = {10, 0};
  EXPECT_FALSE(d.MapIsPointPathable(here));
  EXPECT_EQ(d.MapWalkDirection(here, walk, 2, points), 0u);
  EXPECT_EQ(d.MapWalkToPoint(here, there, 100, 2, points), 0u);
  // The points are 50 apart, yet without a map the answer is 101 for a third argument of 100: one
  // more than that argument, not 0 or a negative number.
  EXPECT_EQ(d.MapPathDistance(here, there, 100), 101);
  EXPECT_EQ(d.MapPathPlaneCount(), 0u);
  EXPECT_EQ(d.MapGetAltitude(1, 2, 1), 0);
}

class WorldSvcMapTest : public MapContextTest {};

// The agents' forms carry positions, planes and way points unchanged.
TEST_F(WorldSvcMapTest, TheAgentsFormsAnswerAsTheMapsQueries) {
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
  ASSERT_TRUE(map);
  PathBuildInput room = PathBuildRoom(-1000, -1000, 1000, 1000);
  // The wall stands at x = 0 from y = -1000 up to 500, which leaves a gap of 500 units below the
  // room's edge at 1000. A straight line between the two test points at y = 0 is therefore
  // blocked.
  room.Wall(0, -1000, 0, 500);
  room.Seed(500, 0);
  PathSetPtr set = PathBuiltImport({PathBuildOne(room).bytes});
  ASSERT_TRUE(set);
  // The empty map already owns a path object, which has to be destroyed before its pointer is
  // overwritten. Releasing the imported set then hands its ownership to the map.
  PathDestroy(map->path);
  map->path = set.release();
  MapSetCurrent(map);
  const WorldSvc& d = WorldSvcDefaults();
  const AgPos a{-300, 0, 0, 0}, b{300, 0, 0, 0};
  // The same two points in the map's own position type, so that both forms of a query start from
  // equal input.
  const PathPosition pa{-300, 0, 0, nullptr}, pb{300, 0, 0, nullptr};
  EXPECT_EQ(d.MapPathDistance(a, b, 5000), MapPathDistance(pa, pb, 5000, false));
  AgPos agent[8];
  PathPosition path[8];
  uint32_t count = 0;
  // The agents' form returns the number of points, where the map's query writes it through a
  // pointer.
  const uint32_t n = d.MapWalkToPoint(a, b, 5000, 8, agent);
  MapWalkToPoint(pa, pb, 5000, 8, &count, path);
  ASSERT_EQ(n, count);
  // More than one point means the route bends round the wall, so the loop compares way points and
  // not just the destination.
  ASSERT_GT(n, 1u);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(agent[i].x, path[i].x) << i;
    EXPECT_EQ(agent[i].y, path[i].y) << i;
    EXPECT_EQ(agent[i].plane, uint32_t(path[i].plane)) << i;
  }
  // A sideways walk slides along the wall rather than stopping at it.
  const float walk[2] = {600, 100};
  // From x = -300 a step of 600 would end at 300, beyond the wall at 0, so the walk has to deal
  // with the wall.
  const uint32_t slid = d.MapWalkDirection(a, walk, 8, agent);
  MapWalkDirection(pa, {600, 100}, false, 8, &count, path);
  ASSERT_EQ(slid, count);
  ASSERT_GT(slid, 0u);
  EXPECT_EQ(agent[slid - 1].y, path[count - 1].y);
  EXPECT_TRUE(d.MapIsPointPathable(a));
  EXPECT_EQ(d.MapPathPlaneCount(), 1u);
  EXPECT_EQ(d.MapGetAltitude(10, 20, 1), MapGetAltitude(PathPosition{10, 20, 0, nullptr}, 1));
}

// A test's table is used until the one it replaced is put back; null puts
// the defaults back.
TEST_F(WorldSvcTest, ATestTableIsInstalledAndRestored) {
  // Starting from a copy of the defaults keeps the entries that are not replaced valid to call.
  WorldSvc fake = WorldSvcDefaults();
  fake.MapGetCurrentId = WorldSvcTestMapId;
  fake.DnSetPaused = WorldSvcTestSetPaused;
  // Installing returns the table that was in use, which is what a caller needs to restore it
  // later.
  const WorldSvc* before = WorldSvcInstall(&fake);
  EXPECT_EQ(before, &WorldSvcDefaults());
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 42);
  s_worldSvcTestPaused = -1;
  WorldSvcGet().DnSetPaused(1);
  EXPECT_EQ(s_worldSvcTestPaused, 1);

  WorldSvc second = fake;
  // The real function answers 0 here because no map is current, which tells this table from the
  // first one's 42.
  second.MapGetCurrentId = MapGetCurrentId;
  EXPECT_EQ(WorldSvcInstall(&second), &fake);
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 0);
  // Restoring runs in the reverse order of installing: the second table gives way to the first,
  // and the first to the defaults.
  EXPECT_EQ(WorldSvcInstall(&fake), &second);
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 42);
  EXPECT_EQ(WorldSvcInstall(nullptr), &fake);
  EXPECT_EQ(&WorldSvcGet(), &WorldSvcDefaults());
}

}  // namespace

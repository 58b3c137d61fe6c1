#include "Engine/Agent/WorldSvcApi.h"

#include <iterator>

namespace {

// The table a test puts in place of the world's services.
int WorldSvcTestMapId() { return 42; }
int s_worldSvcTestPaused = -1;
void WorldSvcTestSetPaused(int paused) { s_worldSvcTestPaused = paused; }

class WorldSvcTest : public ::testing::Test {
 protected:
  void TearDown() override { WorldSvcInstall(nullptr); }
};

// Every default entry is the real function of the same name, and the check
// covers the whole table.
TEST_F(WorldSvcTest, DefaultEntriesAreTheRealFunctions) {
  const WorldSvc& d = WorldSvcDefaults();
  EXPECT_EQ(&WorldSvcGet(), &d);
  struct Entry {
    const char* name;
    const void* entry;
    const void* real;
  };
#define WORLD_SVC_ENTRY(n) {#n, reinterpret_cast<const void*>(d.n), reinterpret_cast<const void*>(&n)}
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
      WORLD_SVC_ENTRY(MapCinematicBegin), WORLD_SVC_ENTRY(MapCinematicEnd),
      WORLD_SVC_ENTRY(ModelPreloadFile),
  };
  // Entries whose functions are not built yet stay null.
  const void* const unbuilt[] = {
      reinterpret_cast<const void*>(d.MapIsPointPathable),
      reinterpret_cast<const void*>(d.MapPathLineWalk),    reinterpret_cast<const void*>(d.MapWalkDirection),
      reinterpret_cast<const void*>(d.MapPathDistance),    reinterpret_cast<const void*>(d.MapWalkToPoint),
      reinterpret_cast<const void*>(d.MapPathPlaneCount),  reinterpret_cast<const void*>(d.MapGetAltitude),
  };
#undef WORLD_SVC_ENTRY
  for (const Entry& e : entries) EXPECT_EQ(e.entry, e.real) << e.name;
  for (const void* e : unbuilt) EXPECT_EQ(e, nullptr);
  EXPECT_EQ((std::size(entries) + std::size(unbuilt)) * sizeof(void (*)()), sizeof(WorldSvc)) << "an entry of the table is not checked here";
  // Without a map, the real answers.
  EXPECT_FALSE(WorldSvcGet().MapExists());
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 0);
}

// A test's table is used until the one it replaced is put back; null puts
// the defaults back.
TEST_F(WorldSvcTest, ATestTableIsInstalledAndRestored) {
  WorldSvc fake = WorldSvcDefaults();
  fake.MapGetCurrentId = WorldSvcTestMapId;
  fake.DnSetPaused = WorldSvcTestSetPaused;
  const WorldSvc* before = WorldSvcInstall(&fake);
  EXPECT_EQ(before, &WorldSvcDefaults());
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 42);
  s_worldSvcTestPaused = -1;
  WorldSvcGet().DnSetPaused(1);
  EXPECT_EQ(s_worldSvcTestPaused, 1);

  WorldSvc second = fake;
  second.MapGetCurrentId = MapGetCurrentId;
  EXPECT_EQ(WorldSvcInstall(&second), &fake);
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 0);
  EXPECT_EQ(WorldSvcInstall(&fake), &second);
  EXPECT_EQ(WorldSvcGet().MapGetCurrentId(), 42);
  EXPECT_EQ(WorldSvcInstall(nullptr), &fake);
  EXPECT_EQ(&WorldSvcGet(), &WorldSvcDefaults());
}

}  // namespace

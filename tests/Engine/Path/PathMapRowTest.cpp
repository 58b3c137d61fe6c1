// The path maps' row of the map's chunk table and the map's forwarder of
// their sync state.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Services/MsProgressApi.h"

#include "support/content/ContentPath.h"
#include "support/fakes/EvtContextScope.h"

#include <gtest/gtest.h>

namespace {

TEST(PathMapRow, CreateAndImportFillTheMapRecord) {
  // The row holds plain function pointers, so all three must be set before the test may call
  // through them.
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_PATH);
  ASSERT_TRUE(row.create && row.import && row.destroy);
  MapState map;
  // Set before create and import run, because both stamp the path set with the guid of the map
  // record: word 3 comes back as 10 after create, word 0 as 7 after import.
  map.params.guid = {{7, 8, 9, 10}};

  // A map without path data: one seed point at the origin, nothing locates.
  row.create(6144, 6144, MAP_KIND_CLIENT, MapDataForm::Bloated, nullptr, &map);
  ASSERT_TRUE(map.path);
  EXPECT_EQ(PathPlaneCount(map.path), 0u);
  ASSERT_EQ(map.path->data->seeds.Count(), 1u);
  EXPECT_EQ(map.path->data->seeds[0].x, 0.0f);
  EXPECT_EQ(map.path->data->guid[3], 10u);
  PathPosition origin;
  EXPECT_FALSE(PathLocatePoint(map.path, origin));
  row.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.path, nullptr);

  const ContentBytes good = ContentPathBytes(ContentPathLinked());
  MsProgress progress;
  EXPECT_TRUE(row.import(MapDataForm::Bloated, u"m.map", MAP_KIND_CLIENT, 0, uint32_t(good.size()), good.data(),
                         nullptr, &progress, &map));
  ASSERT_TRUE(map.path);
  EXPECT_EQ(PathPlaneCount(map.path), 2u);
  EXPECT_EQ(map.path->data->guid[0], 7u);
  row.destroy(MapDataForm::Bloated, &map);

  // Refused: a damaged block, and a form that carries no planes.
  ContentPathBlock broken = ContentPathLinked();
  // The linked block has two planes, so a link to plane 9 points past the end and the whole import
  // is refused.
  broken.planes[1].links[0].otherPlane = 9;
  const ContentBytes bad = ContentPathBytes(broken);
  EXPECT_FALSE(row.import(MapDataForm::Bloated, u"m.map", MAP_KIND_CLIENT, 0, uint32_t(bad.size()), bad.data(),
                          nullptr, &progress, &map));
  // The same bytes loaded above in the bloated form, so only the form can cause this refusal.
  EXPECT_FALSE(row.import(MapDataForm::Raw, u"m.map", MAP_KIND_CLIENT, 0, uint32_t(good.size()), good.data(),
                          nullptr, &progress, &map));
  // The destroy above left this null, so it also shows that neither refused import left a set
  // behind.
  EXPECT_EQ(map.path, nullptr);
}

TEST(PathMapRow, ForwarderAnswersTheCurrentMapsSyncState) {
  EvtContextScope context;
  EXPECT_TRUE(MapPathIsUpToDate());  // no map: nothing to warn about
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
  ASSERT_TRUE(map->path);
  MapSetCurrent(map);
  EXPECT_TRUE(MapPathIsUpToDate());
  // Release the empty set before its pointer is overwritten below, or it would leak; nothing may
  // query the map's path in between.
  PathDestroy(map->path);
  ContentPathBlock block = ContentPathLinked();
  // The flag does not stop the import; it only turns the three answers below to false.
  block.outOfSync = 1;
  const ContentBytes bytes = ContentPathBytes(block);
  map->path = PathImport(map->params.guid.words, uint32_t(bytes.size()), bytes.data(), nullptr);
  ASSERT_TRUE(map->path);
  // The map was made current before its set was swapped, so the forwarder must read the path at
  // each call.
  EXPECT_FALSE(MapPathIsUpToDate());
  EXPECT_FALSE(MapPathDataValid());
  EXPECT_FALSE(MapPathDataCurrent());
  MapSetCurrent(nullptr);
  EXPECT_TRUE(MapPathIsUpToDate());
}

}  // namespace

// The current map of a context, and the operations that read its parameters
// and mission data: a forged client map loaded through the real rows of the
// parameters, mission and light types (the rows of later objects stood in by
// do-nothing rows).
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MapRows.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

const std::u16string kName = u"maps/Quellbrook.map";

// LoadForged builds a client map in memory and loads it, but does not make it current; a test does
// that with MapSetCurrent. The operations then take no map argument and read whichever map is
// current.
class MapCurrentTest : public MapContextTest {
 protected:
  MapState* LoadForged() {
    ContentClientMap forged;
    forged.params.x0 = -6144;
    forged.params.y0 = -3072;
    forged.params.x1 = 9216;
    forged.params.y1 = 3072;
    forged.mission.eye = {10, 20, -3000};
    forged.mission.target = {11, 21, 0};
    // The third number of an entry is its facing in 254ths of a turn and the fourth its value.
    forged.mission.lists[0] = {{100, 200, 0, 5}, {-300, 400, 127, 6}};
    forged.mission.lists[1] = {{7, 8, -64, 9}};
    forged.mission.spots = {{1.5f, 2.5f}, {3.5f, 4.5f}, {5.5f, 6.5f}};
    bytes = ContentMapFileBytes(ContentMapClient(MapDataForm::Bloated, kName, forged));
    return MapDataLoad(MAP_KIND_CLIENT, kName.c_str(), 0, uint32_t(bytes.size()), bytes.data(), &progress);
  }

  MapStandInRows standIns;
  MsProgress progress;
  ContentBytes bytes;
};

// Records which map was current while a map was destroyed.
MapState* g_currentAtDestroy = nullptr;
int g_destroys = 0;
// A plain function, as the row's destroy is a function pointer, so what it sees goes into the two
// globals above.
void RecordDestroy(MapDataForm, MapState*) {
  g_currentAtDestroy = MapGetCurrent();
  ++g_destroys;
}

TEST_F(MapCurrentTest, TheOldMapGoesOnlyOnceTheNewOneIsStored) {
  // Starts from the row in place and changes two pointers, which leaves its other fields as they
  // were.
  MapChunkTypeInfo row = MapChunkTypeGetInfo(MAP_CHUNK_PATHENGINE);
  row.create = nullptr;  // nothing made: the recording destroy has nothing to free
  row.destroy = RecordDestroy;
  ScopedMapChunkRow recording(MAP_CHUNK_PATHENGINE, row);
  // The counter is a global and would otherwise keep counts from an earlier test in the same
  // process.
  g_destroys = 0;

  EXPECT_FALSE(MapExists());
  MapState* first = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
  MapState* second = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress);
  MapSetCurrent(first);
  EXPECT_TRUE(MapExists());
  EXPECT_EQ(MapGetCurrent(), first);
  EXPECT_EQ(g_destroys, 0);

  MapSetCurrent(second);
  EXPECT_EQ(g_destroys, 1);
  // The new map was already current while the old one was being destroyed, so code run from a
  // destroy never finds the dying map through MapGetCurrent.
  EXPECT_EQ(g_currentAtDestroy, second);
  // Without this exception the map would be destroyed and then stay current as a dangling pointer.
  MapSetCurrent(second);  // the same map again: kept
  EXPECT_EQ(g_destroys, 1);

  // Setting null destroys the last map as well, so nothing is left over from the two made above.
  MapSetCurrent(nullptr);
  EXPECT_EQ(g_destroys, 2);
  EXPECT_FALSE(MapExists());
}

TEST_F(MapCurrentTest, TheIdBelongsToTheCurrentMap) {
  EXPECT_EQ(MapGetCurrentId(), 0);
  MapSetCurrentId(12);  // nowhere to keep it
  EXPECT_EQ(MapGetCurrentId(), 0);
  MapSetCurrent(MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress));
  MapSetCurrentId(12);
  EXPECT_EQ(MapGetCurrentId(), 12);
  // The id goes with the map it was set on: the replacement starts again at 0 and does not inherit
  // 12.
  MapSetCurrent(MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress));
  EXPECT_EQ(MapGetCurrentId(), 0);
}

TEST_F(MapCurrentTest, OperationsReadTheLoadedMapsRecords) {
  MapState* map = LoadForged();
  ASSERT_NE(map, nullptr);
  MapSetCurrent(map);

  EXPECT_EQ(MapGetRect(), (MapRect{-6144, -3072, 9216, 3072}));
  Vec2 lo{}, hi{};
  MapGetBounds(&lo, &hi);
  EXPECT_EQ(lo.x, -6144.0f);
  EXPECT_EQ(lo.y, -3072.0f);
  EXPECT_EQ(hi.x, 9216.0f);
  EXPECT_EQ(hi.y, 3072.0f);

  EXPECT_EQ(MapMissionGetCount(0), 2u);
  EXPECT_EQ(MapMissionGetCount(1), 1u);
  EXPECT_EQ(MapMissionGetValue(2), 3u);
  // There is no list 3, and asking for it gives a count of 0, not an assertion.
  EXPECT_EQ(MapMissionGetCount(3), 0u);
  const MapMissionEntry* entry = MapMissionGetEntry(0, 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->x, -300.0f);
  EXPECT_EQ(entry->y, 400.0f);
  EXPECT_EQ(entry->value, 6u);
  // 127 of 254 steps is half a turn, so the expected angle is pi, about 3.1416.
  EXPECT_FLOAT_EQ(entry->facing, float(127 * 2 * std::numbers::pi / 254));
  EXPECT_EQ(MapMissionGetEntry(2, 2)->x, 5.5f);
  // List 0 has two entries, so index 2 is the first one past its end.
  EXPECT_EQ(MapMissionGetEntry(0, 2), nullptr);
  EXPECT_EQ(MapMissionGetEntry(3, 0), nullptr);

  Vec3 eye{}, target{};
  MapGetLoadingCamera(&eye, &target);
  EXPECT_EQ(eye.z, -3000.0f);
  EXPECT_EQ(target.x, 11.0f);
  ASSERT_NE(map->light, nullptr);  // the light row made an empty set
}

TEST_F(MapCurrentTest, WithoutAMapTheOperationsAnswerEmpty) {
  EXPECT_EQ(MapGetRect(), (MapRect{}));
  EXPECT_EQ(MapMissionGetCount(0), 0u);
  EXPECT_EQ(MapMissionGetEntry(0, 0), nullptr);
  Vec3 eye{}, target{};
  // The exception among these operations: it has no empty answer to give and asserts.
  EXPECT_XQ_ASSERT(MapGetLoadingCamera(&eye, &target), "without a map");
}

TEST_F(MapCurrentTest, TheDefaultMapHoldsOneZeroEntryPerMissionList) {
  MapSetCurrent(MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 6144, &progress));
  // The size is spread evenly about the origin: 6144 wide gives -3072 to 3072.
  EXPECT_EQ(MapGetRect(), (MapRect{-3072, -3072, 3072, 3072}));
  for (uint32_t list = 0; list < MAP_MISSION_LISTS; ++list) EXPECT_EQ(MapMissionGetCount(list), 1u);
  Vec3 eye{}, target{};
  MapGetLoadingCamera(&eye, &target);
  EXPECT_EQ(eye.z, -7000.0f);
  EXPECT_NE(MapGetCurrent()->light, nullptr);
}

}  // namespace

// The demo map end to end on the in-memory archive layer: the download
// layer's expansion of the packed map into stream 1, the load of that
// stream with every object of the map present, the stored path checksum,
// and the expansion's determinism.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Environment/ShrApi.h"
#include "Engine/Environment/SoundApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Path/CollApi.h"
#include "Engine/Path/LocApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Props/OccludersApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Props/StApi.h"
#include "support/LogLines.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/fixtures/MapContextTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDemoBlocks = 4;
constexpr uint32_t kDemoSeed = 185;
// The CRC-32 of stream 1 of the 4 x 4-block demo of seed 185. The stored
// path checksum depends on these bytes: a change here is a change of the
// expansion (or of the generator) to be understood before it is accepted.
constexpr uint32_t kDemoExpandedCrc = 0xEC52DFB1;

class MapDemoTest : public MapArchiveContextTest {
 protected:
  MapDemoTest() : demo(ContentDemoMapStamped(&archive, kDemoSeed, kDemoBlocks)) {
    wchar text[FILE_NAME_CHARS];
    FileIdToName(demo.fileId, text);
    name = text;
  }

  // The download layer's entry for the packed map as it arrives in stream 0;
  // stream 1 after it.
  std::vector<uint8_t> Deliver(const ContentBytes& packed) {
    archive.Add(demo.fileId, 0, packed);
    archive.Remove(demo.fileId, 1);
    EXPECT_NE(DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(packed.size()), packed.data()), 0);
    return archive.Get(demo.fileId, 1);
  }

  ContentDemoMap demo;
  std::u16string name;
};

TEST_F(MapDemoTest, TheDeliveredMapExpandsAndLoadsWithEveryObject) {
  ASSERT_FALSE(demo.packed.empty());
  LogLines log;
  const std::vector<uint8_t> expanded = Deliver(demo.packed);
  ASSERT_GT(expanded.size(), demo.packed.size()) << testing::PrintToString(log.Lines());
  ASSERT_TRUE(MapLoad(name.c_str(), 0, nullptr, 0));
  EXPECT_FALSE(log.Has("failed to load")) << testing::PrintToString(log.Lines());
  EXPECT_FALSE(log.Has("Creating default map"));
  const MapState* map = MapGetCurrent();
  ASSERT_TRUE(map);
  const float half = demo.half;
  EXPECT_EQ(MapGetRect(), (MapRect{-half, -half, half, half}));

  // Terrain: 32 cells a block each way, four texture files.
  ASSERT_TRUE(map->terrain);
  EXPECT_EQ(map->terrain->width, 32 * kDemoBlocks);
  EXPECT_EQ(map->terrain->height, 32 * kDemoBlocks);
  // Water with every pattern frame, and the environment's two regions and tag.
  ASSERT_TRUE(map->water);
  EXPECT_EQ(map->water->frameNames.size(), MAP_WATER_FRAMES);
  ASSERT_TRUE(map->environment);
  EXPECT_EQ(map->environment->regions.Count(), 2u);
  EXPECT_EQ(map->environment->tagList.Count(), 1u);
  ASSERT_TRUE(map->cubeMaps);
  EXPECT_EQ(map->cubeMaps->samples.Count(), 2u);
  // Props: a house a block and six trees a block.
  ASSERT_TRUE(map->props);
  EXPECT_EQ(map->props->props.Count(), kDemoBlocks + 6 * kDemoBlocks);
  // Path maps: the ground and each house's roof plane (from the houses'
  // outlines); the wood's trees are the obstacles, each with its radius.
  ASSERT_TRUE(map->path);
  EXPECT_EQ(PathPlaneCount(map->path), 1 + kDemoBlocks);
  EXPECT_GT(map->path->data->obstacles.circles.Count(), 0u);
  for (const PathObstacleCircle& c : map->path->data->obstacles.circles) EXPECT_GT(c.radius, 0.0f);
  EXPECT_TRUE(map->pathEngine);
  // Sight: each house and tree placement with its volume.
  ASSERT_TRUE(map->sight);
  EXPECT_EQ(map->sight->data.objects.Count(), kDemoBlocks + 6 * kDemoBlocks);
  // Groundcover: grass, bushes and wood, each its zone.
  ASSERT_TRUE(map->zones);
  EXPECT_EQ(map->zones->pop.zones.Count(), 3u);
  ASSERT_TRUE(map->shores);
  EXPECT_EQ(map->shores->chains.Count(), 1u);
  ASSERT_TRUE(map->occluders);
  EXPECT_EQ(map->occluders->occluders.Count(), kDemoBlocks);
  ASSERT_TRUE(map->sounds);
  EXPECT_EQ(map->sounds->sources.Count(), 2u);
  EXPECT_TRUE(map->sounds->defaultFirst);
  EXPECT_TRUE(map->sounds->defaultSecond);
  EXPECT_TRUE(map->collision);  // a loaded map keeps no outlines of its own
  ASSERT_TRUE(map->locations);
  EXPECT_EQ(map->locations->lists[0].Count(), demo.pathSeeds.size());
  // Visibility data: the first house's top over the 192-unit cell under its
  // centre, blocks and cells counted from the north-west corner.
  ASSERT_TRUE(map->visData);
  const auto& house = demo.buildings[0];
  const float fromWest = house[0] + half, fromNorth = half - house[1];
  float tops[256];
  ASSERT_TRUE(MapVisDataDecode(map->visData, int32_t(fromWest / 3072), int32_t(fromNorth / 3072), tops));
  const int32_t cell = int32_t(std::fmod(fromNorth, 3072) / 192) * 16 + int32_t(std::fmod(fromWest, 3072) / 192);
  EXPECT_NEAR(tops[cell], house[2] - 400, 4);
  ASSERT_TRUE(map->light);
  EXPECT_EQ(map->light->records.Count(), 2u);
  EXPECT_EQ(MapMissionGetCount(0), 4u);

  EXPECT_TRUE(MapPathIsUpToDate());
  EXPECT_EQ(archive.OpenFiles(), 0);
  EXPECT_EQ(archive.LockedData(), 0);
}

// The stored checksum is the one a first expansion built; any other marks
// the path data out of date.
TEST_F(MapDemoTest, AStoredChecksumOtherThanTheBuiltOneMarksThePathsOutOfDate) {
  uint32_t built = 0;
  ASSERT_TRUE(ContentDemoMapBuiltChecksum(demo, &built));
  const ContentDemoMap tampered = ContentDemoMapBuild(kDemoSeed, kDemoBlocks, built ^ 0x100);
  Deliver(tampered.packed);
  ASSERT_TRUE(MapLoad(name.c_str(), 0, nullptr, 0));
  EXPECT_TRUE(MapGetCurrent()->path);
  EXPECT_FALSE(MapPathIsUpToDate());
  Deliver(demo.packed);
  ASSERT_TRUE(MapLoad(name.c_str(), 0, nullptr, 0));
  EXPECT_TRUE(MapPathIsUpToDate());
}

TEST_F(MapDemoTest, ExpansionIsDeterministic) {
  const std::vector<uint8_t> first = Deliver(demo.packed);
  const std::vector<uint8_t> second = Deliver(demo.packed);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(Crc32(0, first.data(), first.size()), kDemoExpandedCrc);
  // The generator too: the same seed and size give the same bytes.
  EXPECT_EQ(ContentDemoMapStamped(&archive, kDemoSeed, kDemoBlocks).packed, demo.packed);
}

}  // namespace

// Map visibility on a real map record: the heights come from the current
// map's terrain, the visibility data from its chunk table row.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/LogLines.h"
#include "support/content/ContentMapVis.h"
#include "support/content/ContentTerrain.h"
#include "support/fixtures/MapContextTest.h"
#include "support/graphics/MapVisFootprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {


class MapVisMapTest : public MapContextTest {
 protected:
  ~MapVisMapTest() override {
    MapVisSetFootprintForTest(nullptr);
    MapVisReset();
  }
};

TEST_F(MapVisMapTest, HeightsComeFromTheCurrentMapsTerrain) {
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 3072, &progress);
  ASSERT_NE(map, nullptr);
  // The empty map comes with a terrain of its own, released here because the import below
  // overwrites the pointer.
  TrnDestroy(map->terrain);
  ContentTrnBlock b;
  b.width = 64;
  b.height = 32;
  b.heights = ContentTrnShapeHeights(ContentTrnShape::Hill, 64, 32);
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const MapRect r = map->params.bounds;
  const float bounds[4] = {r.x0, r.y0, r.x1, r.y1};
  map->terrain = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"a.dds\0", &progress);
  ASSERT_NE(map->terrain, nullptr);
  // Starts at a value other than 0, so the check shows that the call writes the count even without
  // a map.
  uint32_t count = 9;
  EXPECT_EQ(MapTerrainGetTexInfo(&count), nullptr);  // no current map
  EXPECT_EQ(count, 0u);
  MapSetCurrent(map);
  // "a.dds" is missing: its position holds the white substitute.
  ASSERT_NE(MapTerrainGetTexInfo(&count), nullptr);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(MapTerrainGetTexInfo(&count)[0], 0xFFFF);
  MapVisSetFootprintForTest(MapVisWholeWindowFootprint);
  MapVisReset();
  bool changed = false, water = false;
  // Terrain column 30, row 10: rows count down from the top edge y1, and z is negative upwards, so
  // the eye is 5000 up.
  MapVisUpdate(&changed, &water, r.x0 + 30 * 96, r.y1 - 10 * 96, -5000, 1e30f);
  ASSERT_TRUE(changed);
  const MapVisWindow w = MapVisGetWindow();
  // The eye's block is the map's first, and the window starts 12 blocks of 32 cells before it. At
  // two cells an entry, the map begins at entry 384 / 2 = 192 both ways, the offset used below.
  ASSERT_EQ(w.firstCol, -384);
  // Each entry spans its 3 x 3 vertices (the last row and column repeat the
  // edge), heights clamped to at most 0.
  auto vertex = [&](int32_t x, int32_t y) {
    const float z = b.heights[size_t(std::min(y, 31)) * 64 + std::min(x, 63)];
    return std::min(z, 0.0f);
  };
  for (int32_t ey = 0; ey < 16; ++ey)
    for (int32_t ex = 0; ex < 32; ++ex) {
      // Neighbouring entries share their border vertices: entry (3, 2) takes columns 6 to 8 and
      // rows 4 to 6. As up is negative, lo is the highest ground and hi the lowest.
      float lo = 1e30f, hi = -1e30f;
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          lo = std::min(lo, vertex(2 * ex + i, 2 * ey + j));
          hi = std::max(hi, vertex(2 * ex + i, 2 * ey + j));
        }
      const float* e = MapVisHeightAt(192 + ex, 192 + ey);
      // Leaves out the last column and row of entries, which reach past the block's vertices: ex =
      // 31 would need column 64.
      if (2 * ex + 2 <= 63 && 2 * ey + 2 <= 31) {
        // The map has no visibility data, so the top is raised by the default margin of 240; the
        // bottom has no margin.
        ASSERT_NEAR(e[0], lo - 240, 16.0f) << ex << " " << ey;  // heights quantised by the codec
        ASSERT_NEAR(e[1], hi, 16.0f) << ex << " " << ey;
      }
    }
}

TEST_F(MapVisMapTest, TheChunkRowKeepsGoodDataAndDropsBadDataWithOneLine) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_VISDATA);
  ASSERT_TRUE(row.import && row.destroy);
  MapState map;
  // 4 x 3 blocks of 32 cells at 96 units, the same size as the chunk's block table below.
  map.params.bounds = {0, 0, 4 * 3072, 3 * 3072};
  MsProgress progress;
  const ContentBytes good = ContentVisData(200, 4, 3, {ContentVisBlock{0, 1, ContentVisCodes(std::vector<uint8_t>(256, 3))}});
  ASSERT_TRUE(row.import(MapDataForm::Bloated, u"m", MAP_KIND_CLIENT, 0, uint32_t(good.size()), good.data(), nullptr,
                         &progress, &map));
  ASSERT_NE(map.visData, nullptr);
  EXPECT_EQ(MapVisDataMargin(map.visData), 200.0f);
  ContentBytes bad = good;
  // Without its last byte the only block's codes stop before the 256th entry.
  bad.resize(bad.size() - 1);
  LogLines log;
  // Bad data still counts as a successful import: the map goes on without visibility data, and the
  // data from the first import must not remain.
  EXPECT_TRUE(row.import(MapDataForm::Bloated, u"m", MAP_KIND_CLIENT, 0, uint32_t(bad.size()), bad.data(), nullptr,
                         &progress, &map));
  EXPECT_EQ(map.visData, nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Has("VisData"));
  row.destroy(MapDataForm::Bloated, &map);
}

}  // namespace

// The area map's picture layer: a DXT1 picture cut into 256 x 256 tiles
// (compared block for block, zero beyond the picture), a picture of another
// format (or none) leaving the layer without picture, and the border built
// anew only when the visible rect leaves the rect it was built for.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Windows/Map/GmMapLayersApi.h"
#include "support/content/ContentCompassMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Block (x, y) of the test picture: eight bytes naming it, never zero.
void Block(uint32_t x, uint32_t y, uint8_t out[8]) {
  const uint32_t a = 0x80000000u | x << 16 | y, b = ~a;
  std::memcpy(out, &a, 4);
  std::memcpy(out + 4, &b, 4);
}

TEST(GmMapLayersTest, PictureCutIntoTilesZeroBeyondIt) {
  struct Row {
    const char* what;
    uint32_t width, height, cols, rows;
  };
  const Row rows[] = {
      {"300 x 200", 300, 200, 2, 1},
      {"exactly one tile", 256, 256, 1, 1},
      {"a block past two tiles down", 100, 516, 1, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const uint32_t bw = (r.width + 3) / 4, bh = (r.height + 3) / 4;
    std::vector<uint8_t> picture(size_t(bw) * bh * 8);
    for (uint32_t y = 0; y < bh; ++y)
      for (uint32_t x = 0; x < bw; ++x) Block(x, y, picture.data() + (size_t(y) * bw + x) * 8);
    uint32_t cols = 0, tileRows = 0;
    std::vector<std::vector<uint8_t>> tiles;
    GmMapTerrainCut(picture.data(), picture.size(), r.width, r.height, &cols, &tileRows, &tiles);
    ASSERT_EQ(cols, r.cols);
    ASSERT_EQ(tileRows, r.rows);
    ASSERT_EQ(tiles.size(), size_t(cols) * tileRows);
    for (uint32_t ty = 0; ty < tileRows; ++ty)
      for (uint32_t tx = 0; tx < cols; ++tx) {
        const std::vector<uint8_t>& tile = tiles[ty * cols + tx];
        ASSERT_EQ(tile.size(), 64u * 64 * 8);
        for (uint32_t by = 0; by < 64; ++by)
          for (uint32_t bx = 0; bx < 64; ++bx) {
            const uint32_t x = tx * 64 + bx, y = ty * 64 + by;
            uint8_t want[8] = {};
            if (x < bw && y < bh) Block(x, y, want);
            ASSERT_EQ(std::memcmp(tile.data() + (by * 64 + bx) * 8, want, 8), 0)
                << "tile " << tx << "," << ty << " block " << bx << "," << by;
          }
      }
  }
  // 300 pixels wide: the second tile holds 11 blocks (44 pixels) a row.
  std::vector<uint8_t> picture(75 * 50 * 8, 0xAB);
  uint32_t cols = 0, tileRows = 0;
  std::vector<std::vector<uint8_t>> tiles;
  GmMapTerrainCut(picture.data(), picture.size(), 300, 200, &cols, &tileRows, &tiles);
  EXPECT_EQ(tiles[1][10 * 8], 0xAB);
  EXPECT_EQ(tiles[1][11 * 8], 0);
  // Blocks missing at the end of the data count as zero, nothing read past it.
  GmMapTerrainCut(picture.data(), 100 * 8, 300, 200, &cols, &tileRows, &tiles);
  EXPECT_EQ(tiles[0][(64 + 24) * 8], 0xAB);  // block 99 of the picture: row 1, column 24
  EXPECT_EQ(tiles[0][(64 + 25) * 8], 0);                // block 100 is past the data
}

TEST(GmMapLayersTest, BorderRebuiltOnlyWhenTheViewLeavesItsRect) {
  const GmMapRectF built{0, -600, 800, 0};
  struct Row {
    const char* what;
    uint32_t hasBorder;
    GmMapRectF visible;
    bool stale;
  };
  const Row rows[] = {
      {"none built yet", 0, {0, -600, 800, 0}, true},
      {"the same rect", 1, {0, -600, 800, 0}, false},
      {"scrolled inside", 1, {100, -500, 700, -100}, false},
      {"out on the left", 1, {-1, -600, 799, 0}, true},
      {"out at the top (render y)", 1, {0, -590, 800, 10}, true},
      {"out on the right", 1, {1, -600, 801, 0}, true},
      {"out at the bottom", 1, {0, -601, 800, -1}, true},
  };
  for (const Row& r : rows) EXPECT_EQ(GmMapTerrainBorderStale(r.hasBorder, built, r.visible), r.stale) << r.what;
}

class GmMapTerrainTest : public GmMapArchiveKit {};

// Only a DXT1 picture becomes tiles (one model part a tile); another format,
// or a file the archive lacks, leaves the layer without picture.
TEST_F(GmMapTerrainTest, OnlyADxt1PictureBecomesTiles) {
  OnMap(kContentRunMap);
  const uint32_t file = ConstGetMission(kContentRunMap)->words[MISSION_W_WORLD_IMAGE];
  ASSERT_NE(file, 0u);
  struct Row {
    const char* what;
    PixelFormat format;
    uint32_t width, height;
    uint32_t parts;  // 0: no picture
  };
  const Row rows[] = {
      {"DXT1 300 x 200", PIXEL_DXT1, 300, 200, 2},
      {"DXT1 512 x 600", PIXEL_DXT1, 512, 600, 6},
      {"DXT3", PIXEL_DXT3, 256, 256, 0},
      {"ARGB 8888", PIXEL_ARGB8888, 256, 256, 0},
      {"no file", PIXEL_DXT1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    archive_.Remove(file, 0);
    if (r.width)
      archive_.Add(file, 0, ContentPartTexture(r.format, r.width, r.height, 1, [](uint32_t, uint32_t, uint32_t) {
                     return 0xFF406080u;
                   }));
    GmMapProjection* p = GmMapProjectionCreate(0, 0);
    GmMapLayerTerrain* t = GmMapLayerTerrainCreate(p);
    if (r.parts) {
      ASSERT_NE(t->picture, nullptr);
      EXPECT_EQ(GrModelFromHandle(t->picture)->partCount, r.parts);
    } else {
      EXPECT_EQ(t->picture, nullptr);
    }
    GmMapLayerDestroy(t);
    GmMapProjectionDestroy(p);
  }
}

}  // namespace

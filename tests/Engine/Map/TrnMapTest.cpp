// The terrain map's tiled storage and iterators: where vertices land,
// whole-rectangle walks, reads across tile borders, the run skip, the
// restart past the end and the refused rectangles.
#include "Engine/Map/TrnTerrainApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// Fills small terrains with heights that encode their own coordinates, such as 5007 for (5, 7),
// and reads them back through the tile lookup and the iterators, so a wrong address shows up as a
// wrong number. The marks stay below 2^24 and are exact in a float, which allows plain equality.
// An iterator is set up on a rectangle with exclusive ends, then moved by steps, run skips or
// seeks that update its position and current pointer together. Each test owns the terrain it
// creates and destroys it at the end.
float Mark(int32_t x, int32_t y) { return float(x * 1000 + y); }

// A terrain whose every vertex holds Mark(x, y).
TrnTerrain* Marked(float width, float height) {
  // Sizes are given in cells of 96 units. The loops below use the terrain's own width and height,
  // since creation may round them up.
  const float bounds[4] = {0, 0, width * 96, height * 96};
  TrnTerrain* t = TrnCreate(bounds, 0);
  for (uint32_t y = 0; y <= t->height; ++y)
    for (uint32_t x = 0; x <= t->width; ++x) {
      *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = Mark(int32_t(x), int32_t(y));
    }
  return t;
}

// Tiles hold 32 x 32 vertices, so a map of 32 cells, with 33 vertices a side, needs one full tile
// plus right, bottom and corner tiles. Offsets are bytes at four per height: row 5 of the right
// tile starts at 4 * 32 * 5 = 640.
TEST(TrnMapTest, VerticesOfTheExtraColumnAndRowLandInTheEdgeTiles) {
  TrnTerrain* t = Marked(32, 32);
  const TrnTiled& m = t->map.heights;
  ASSERT_EQ(m.tilesX * m.tilesY, 4u);
  const auto at = [&](uint32_t x, uint32_t y) { return TrnTiledAt(&m, x, y); };
  EXPECT_EQ(at(32, 5), m.tiles[1] + 4 * (32 * 5));   // right edge tile, column 0
  EXPECT_EQ(at(5, 32), m.tiles[2] + 4 * 5);          // bottom edge tile, row 0
  EXPECT_EQ(at(32, 32), m.tiles[3]);                 // corner tile
  TrnDestroy(t);
}

// Every vertex holds its own value: no two vertices share storage, also
// where more than 32 tile rows share the right edge's pages.
TEST(TrnMapTest, EveryVertexHasItsOwnValue) {
  // 1088 cells make 34 tile rows and 1056 make 33 tile columns. Reading starts only after all
  // vertices are written, so a slot used twice would hold the later mark.
  for (const auto& [w, h] : {std::pair{96.0f, 64.0f}, {32.0f, 1088.0f}, {1056.0f, 32.0f}}) {
    TrnTerrain* t = Marked(w, h);
    for (uint32_t y = 0; y <= t->height; ++y)
      for (uint32_t x = 0; x <= t->width; ++x) {
        ASSERT_EQ(*reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)), Mark(int32_t(x), int32_t(y)))
            << w << "x" << h << " at " << x << "," << y;
      }
    TrnDestroy(t);
  }
}

TEST(TrnMapTest, AWholeMapWalkVisitsEveryVertexOnceInRowOrder) {
  TrnTerrain* t = Marked(96, 64);
  TrnMapIter it;
  const int32_t w = 96, h = 64;
  TrnMapIterInit(&it, t, 0, 0, w + 1, h + 1);
  for (int32_t y = 0; y <= h; ++y)
    for (int32_t x = 0; x <= w; ++x) {
      ASSERT_EQ(it.x, x);
      ASSERT_EQ(it.y, y);
      ASSERT_EQ(*it.cur, Mark(x, y));
      TrnMapIterStep(&it);
    }
  // The step after the last vertex wraps to the start of the rectangle.
  EXPECT_EQ(it.x, 0);
  EXPECT_EQ(it.y, 0);
  EXPECT_EQ(*it.cur, Mark(0, 0));
  TrnDestroy(t);
}

TEST(TrnMapTest, AnInnerRectangleRunsTileByTileAndSkipsLowerTheCounter) {
  TrnTerrain* t = Marked(96, 64);
  TrnMapIter it;
  TrnMapIterInit(&it, t, 20, 30, 70, 40);
  // Runs of the first row: 20..31, 32..63, 64..69.
  EXPECT_EQ(it.runLength, 12);
  // The rectangle is 50 wide and 10 high. After one step 11 vertices of the first run remain, so
  // the skips take 11, 32 and 6 off the counter, 49 in all, and land on the start of the next row.
  int32_t left = 50 * 10;
  TrnMapIterStep(&it);
  TrnMapIterSkipRun(&it, &left);
  EXPECT_EQ(left, 500 - 11);
  EXPECT_EQ(it.x, 32);
  EXPECT_EQ(it.runLength, 32);
  TrnMapIterSkipRun(&it, &left);
  EXPECT_EQ(it.runLength, 6);
  TrnMapIterSkipRun(&it, &left);
  EXPECT_EQ(left, 500 - 49);  // the single step was not counted
  EXPECT_EQ(it.x, 20);
  EXPECT_EQ(it.y, 31);
  // A restart returns to the rectangle's own corner, whereas the seek beyond row 64 below goes to
  // the terrain's origin.
  TrnMapIterRestart(&it);
  EXPECT_EQ(*it.cur, Mark(20, 30));
  // Past the last row the walk restarts at (0, 0).
  TrnMapIterSeek(&it, 5, 65);
  EXPECT_EQ(it.x, 0);
  EXPECT_EQ(it.y, 0);
  EXPECT_EQ(*it.cur, Mark(0, 0));
  TrnDestroy(t);
}

TEST(TrnMapTest, NeighbourReadsCrossTileBorders) {
  TrnTerrain* t = Marked(64, 64);
  TrnMapIter it;
  TrnMapIterInit(&it, t, 0, 0, 65, 65);
  // Vertices 31 and 32 lie on either side of a tile border and 64 sits in the edge tiles. No case
  // is in row or column 0, so only the right and lower reads need a guard.
  for (const auto& [x, y] : {std::pair{31, 31}, {32, 32}, {31, 32}, {63, 63}, {64, 63}, {63, 64}, {1, 1}}) {
    TrnMapIterSeek(&it, x, y);
    ASSERT_EQ(*it.cur, Mark(x, y));
    if (x < 64) EXPECT_EQ(TrnMapIterRight(&it), Mark(x + 1, y)) << x << "," << y;
    EXPECT_EQ(TrnMapIterLeft(&it), Mark(x - 1, y)) << x << "," << y;
    EXPECT_EQ(TrnMapIterUp(&it), Mark(x, y - 1)) << x << "," << y;
    if (y < 64) EXPECT_EQ(TrnMapIterDown(&it), Mark(x, y + 1)) << x << "," << y;
    EXPECT_EQ(TrnHeightAt(&it, x, y), Mark(x, y));
  }
  TrnDestroy(t);
}

TEST(TrnMapTest, NearVertexNormalsUseTheVertexItselfPastTheEdge) {
  TrnTerrain* t = Marked(64, 32);
  struct Case {
    int32_t x, y;
    float nx, ny;
  };
  // x is right minus left and y is upper minus lower, over 96. Inside, that spans two vertices
  // (2000 and -2); at a border the vertex replaces the absent neighbour and one step is left (1000
  // and -1). (31, 32) is inside in x but on the last row.
  for (const Case& c : {Case{10, 10, 2000 / 96.0f, -2 / 96.0f}, Case{0, 0, 1000 / 96.0f, -1 / 96.0f},
                        Case{64, 32, 1000 / 96.0f, -1 / 96.0f}, Case{31, 32, 2000 / 96.0f, -1 / 96.0f}}) {
    float n[3];
    TrnNearVertexNormal(t, c.x, c.y, n);
    EXPECT_FLOAT_EQ(n[0], c.nx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(n[1], c.ny) << c.x << "," << c.y;
    EXPECT_EQ(n[2], -2.0f);
  }
  TrnDestroy(t);
}

TEST(TrnMapTest, RectanglesBeyondTheVerticesAreFatal) {
  TrnTerrain* t = Marked(96, 64);
  TrnMapIter it;
  TrnMapTexIter tex;
  // 96 x 64 cells have 97 x 65 vertices, so 98 and 66 are each one too many. The texture rectangle
  // is refused because it starts at 10 and ends at 9.
  EXPECT_XQ_ASSERT(TrnMapIterInit(&it, t, 0, 0, 98, 65), "TrnMap");
  EXPECT_XQ_ASSERT(TrnMapIterInit(&it, t, 0, 0, 97, 66), "TrnMap");
  EXPECT_XQ_ASSERT(TrnMapTexIterInit(&tex, t, 10, 0, 9, 1), "TrnMap");
  EXPECT_XQ_ASSERT(TrnMapIterInit(&it, nullptr, 0, 0, 1, 1), "TrnMap");
  TrnDestroy(t);
}

TEST(TrnMapTest, CreateFillsDefaultsAndFitsTheBounds) {
  struct Case {
    float bounds[4];
    uint32_t width, height;
    float x1, y0;
  };
  // Empty bounds give the default 64 x 64 cells. Others round up to multiples of 32 cells: 100
  // units are just over one cell and become 32, and 40 x 70 becomes 64 x 96. The corner (x0, y1)
  // stays put, so growth moves x1 and y0.
  const Case cases[] = {
      {{500, 700, 500, 700}, 64, 64, 500 + 6144, 700 - 6144},
      {{0, -50, 100, 50}, 32, 32, 3072, 50 - 3072},
      {{0, 0, 96 * 40, 96 * 70}, 64, 96, 96 * 64, 96 * 70 - 96 * 96},
  };
  for (const Case& c : cases) {
    TrnTerrain* t = TrnCreate(c.bounds, TRN_FLAG_VARIANT);
    ASSERT_EQ(t->width, c.width);
    ASSERT_EQ(t->height, c.height);
    EXPECT_EQ(t->x0, c.bounds[0]);
    EXPECT_EQ(t->y1, c.bounds[3]);
    EXPECT_EQ(t->x1, c.x1);
    EXPECT_EQ(t->y0, c.y0);
    EXPECT_EQ(t->tex.variant, 1u);
    // The sum is about 0.99995, just under the cap, and 255 times that rounds to 255.
    const uint8_t intensity = uint8_t(std::lround(255 * std::fmin(0.55f + 0.7f * std::sin(0.6981317f), 1.0f)));
    for (uint32_t y = 0; y <= t->height; ++y)
      for (uint32_t x = 0; x <= t->width; ++x) {
        const bool edge = x == t->width || y == t->height;
        ASSERT_EQ(*reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)), edge ? 0.0f : -100.0f);
        ASSERT_EQ(*TrnTiledAt(&t->map.intensity, x, y), edge ? 0 : intensity);
        ASSERT_EQ(*TrnTiledAt(&t->map.texIndex, x, y), 0);
      }
    // Starts at a wrong value, so the call has to write the count itself.
    uint32_t count = 9;
    const uint32_t* flags = TrnMapGetFlagTable(t, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(flags[0], 0u);
    EXPECT_EQ(t->map.byteTable[0], 0);
    EXPECT_EQ(TrnMapGetVertexFlags(t, 3, 3), 0u);
    EXPECT_EQ(t->tex.shadeColour, 0u);
    TrnDestroy(t);
  }
}

TEST(TrnMapTest, CreateRefusesMisuse) {
  const float negative[4] = {10, 0, 0, 10};
  EXPECT_XQ_ASSERT(TrnCreate(negative, 0), "TrnCreate");
  const float wide[4] = {0, 0, 96 * 4097, 96};
  EXPECT_XQ_ASSERT(TrnCreate(wide, 0), "TrnCreate");
  EXPECT_XQ_ASSERT(TrnDestroy(nullptr), "TrnDestroy");
}

TEST(TrnMapTest, ShadowSetClearDecodesToNoShadeAnywhere) {
  TrnTerrain* t = Marked(64, 96);
  TrnShadowSetClear(&t->map.shadows);
  // The nonzero fill makes bytes that the first decode leaves unwritten fail the zero check.
  std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0xAA);
  for (uint32_t cy = 0; cy < 3; ++cy)
    for (uint32_t cx = 0; cx < 2; ++cx) {
      ASSERT_TRUE(TrnShadowSetDecode(&t->map.shadows, cx, cy, bitmap.data()));
      for (uint32_t r = 0; r < TRN_SHADOW_ROWS; ++r)
        for (uint32_t b = 0; b < TRN_SHADOW_STRIDE; ++b) ASSERT_EQ(bitmap[r * TRN_SHADOW_STRIDE + b], 0);
    }
  // 64 x 96 cells are 2 x 3 chunks, so column 2 is the first one outside.
  EXPECT_XQ_ASSERT(TrnShadowSetDecode(&t->map.shadows, 2, 0, bitmap.data()), "TrnMap");
  TrnDestroy(t);
}

}  // namespace

// Map visibility over analytic terrains given through the height seam, with
// the footprint either the whole window or a chosen rectangle.
#include "Engine/Map/MapVisApi.h"

#include "Engine/Graphics/GrTransApi.h"

#include "support/Png.h"
#include "support/content/ContentMapVis.h"
#include "support/content/ContentTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// A terrain given as a function of the vertex (x, y), with the map's bounds.
std::function<float(int32_t, int32_t)> g_height;
int32_t g_w = 0, g_h = 0;

void SeamHeights(int32_t x0, int32_t y0, float* out) {
  for (int32_t j = 0; j < 33; ++j)
    for (int32_t i = 0; i < 33; ++i)
      out[j * 33 + i] = g_height(std::min(x0 + i, g_w), std::min(y0 + j, g_h));
}

int32_t g_fp[4] = {0, 0, MAPVIS_CELLS - 1, MAPVIS_CELLS - 1};  // first col, first row, last col, last row

void SeamFootprint(const MapVisWindow&, int32_t (*ranges)[2]) {
  for (int32_t r = 0; r < MAPVIS_CELLS; ++r) {
    const bool in = r >= g_fp[1] && r <= g_fp[3];
    ranges[r][0] = in ? g_fp[0] : 1;
    ranges[r][1] = in ? g_fp[2] : 0;
  }
}

bool Bit(uint32_t kind, uint32_t level, int32_t c, int32_t r) {
  const int32_t words = ((MAPVIS_CELLS >> level) + 31) / 32;
  return MapGetVisibleList(kind, level, nullptr)[r * words + c / 32] >> (c % 32) & 1;
}

class MapVisTest : public testing::Test {
 protected:
  // A map of w x h terrain cells whose top-left corner is at (0, h x 96).
  void Use(int32_t w, int32_t h, std::function<float(int32_t, int32_t)> height, const MapVisData* data = nullptr) {
    g_w = w;
    g_h = h;
    g_height = std::move(height);
    source_.bounds = {0, 0, float(w) * 96, float(h) * 96};
    source_.heights = SeamHeights;
    source_.data = data;
    MapVisSetSourceForTest(&source_);
    MapVisSetFootprintForTest(SeamFootprint);
    g_fp[0] = g_fp[1] = 0;
    g_fp[2] = g_fp[3] = MAPVIS_CELLS - 1;
    MapVisReset();
  }
  ~MapVisTest() override {
    if (!MapVisFlag()) MapToggleVisFlag();
    MapVisSetSourceForTest(nullptr);
    MapVisSetFootprintForTest(nullptr);
    MapVisReset();
  }
  // World x, y of terrain cell (col, row)'s centre.
  float X(int32_t col) const { return float(col) * 96 + 48; }
  float Y(int32_t row) const { return float(g_h - row) * 96 - 48; }
  bool Update(int32_t col, int32_t row, float z, float water = 1e30f) {
    bool changed = false, wet = false;
    MapVisUpdate(&changed, &wet, X(col), Y(row), z, water);
    return changed;
  }
  MapVisSource source_{};
};

TEST_F(MapVisTest, WindowSitsOnWholeBlocksAroundTheCameraBlock) {
  struct Case {
    int32_t w, h, col, row;
    int32_t firstCol, firstRow, endCol, endRow;
  } cases[] = {
      {2048, 1024, 5, 7, -384, -384, 416, 416},        // top-left block
      {128, 96, 100, 50, -288, -352, 128, 96},         // smaller than the window
      {2048, 2048, 32, 64, -352, -320, 448, 480},      // exactly on a block boundary
      {2048, 2048, 2047, 2047, 1632, 1632, 2048, 2048},  // bottom-right corner
  };
  for (const Case& c : cases) {
    Use(c.w, c.h, [](int32_t, int32_t) { return 0.0f; });
    Update(c.col, c.row, -500);
    const MapVisWindow w = MapVisGetWindow();
    EXPECT_EQ(w.firstCol, c.firstCol) << c.w << " " << c.col;
    EXPECT_EQ(w.firstRow, c.firstRow) << c.h << " " << c.row;
    EXPECT_EQ(w.endCol, c.endCol);
    EXPECT_EQ(w.endRow, c.endRow);
    EXPECT_EQ(w.eyeCol, (c.col - c.firstCol) / 2);
    EXPECT_EQ(w.eyeRow, (c.row - c.firstRow) / 2);
    // Cells before the map (and past its end) are walls; inside it the flat
    // ground with its raised top.
    const int32_t inCol = (0 - c.firstCol) / 2 + 1, inRow = (0 - c.firstRow) / 2 + 1;
    if (c.firstCol < 0) EXPECT_EQ(MapVisHeightAt(inCol - 2, 100)[0], MAPVIS_WALL);
    if (c.firstRow < 0) EXPECT_EQ(MapVisHeightAt(300, inRow - 2)[1], MAPVIS_WALL);
    const int32_t endCell = (c.endCol - c.firstCol) / 2;
    if (endCell < MAPVIS_CELLS - 1) EXPECT_EQ(MapVisHeightAt(endCell, 200)[0], MAPVIS_WALL);
    EXPECT_EQ(MapVisHeightAt(w.eyeCol, w.eyeRow)[0], -MAPVIS_DEFAULT_MARGIN);
    EXPECT_EQ(MapVisHeightAt(w.eyeCol, w.eyeRow)[1], 0.0f);
    EXPECT_EQ(MapVisHeightAt(0, 200)[0], -INFINITY);
  }
}

TEST_F(MapVisTest, FlatTerrainShowsExactlyTheFootprint) {
  Use(2048, 2048, [](int32_t, int32_t) { return 0.0f; });
  g_fp[0] = 150;
  g_fp[1] = 120;
  g_fp[2] = 260;
  g_fp[3] = 230;
  bool changed = false, wet = true;
  MapVisUpdate(&changed, &wet, 1024 * 96, 1024 * 96, -800, 1e30f);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(wet);  // no water in view
  for (int32_t r = 0; r < MAPVIS_CELLS; ++r)
    for (int32_t c = 0; c < MAPVIS_CELLS; ++c) {
      const bool in = c >= g_fp[0] && c <= g_fp[2] && r >= g_fp[1] && r <= g_fp[3];
      ASSERT_EQ(Bit(0, 0, c, r), in) << c << " " << r;
      ASSERT_FALSE(Bit(1, 0, c, r));
    }
}

TEST_F(MapVisTest, RidgeHidesCellsBehindItUntilTheCameraRisesAboveIt) {
  // A ridge 2000 units high across a 2048 x 1024 terrain at columns 1000-1003.
  Use(2048, 1024, [](int32_t x, int32_t) { return x >= 1000 && x <= 1003 ? -2000.0f : 0.0f; });
  Update(990, 500, -300);
  const MapVisWindow w = MapVisGetWindow();
  auto cell = [&](int32_t col) { return (col - w.firstCol) / 2; };
  const int32_t row = w.eyeRow;
  EXPECT_TRUE(Bit(0, 0, cell(960), row));
  EXPECT_TRUE(Bit(0, 0, cell(1001), row));  // the ridge itself
  for (int32_t col : {1040, 1100, 1180}) EXPECT_FALSE(Bit(0, 0, cell(col), row)) << col;
  Update(990, 500, -2600);  // above the ridge's raised top
  for (int32_t col : {1040, 1100, 1180}) EXPECT_TRUE(Bit(0, 0, cell(col), row)) << col;
}

TEST_F(MapVisTest, RecomputesOnlyWhenTheCameraRisesOrTheWaterChanges) {
  Use(1024, 1024, [](int32_t x, int32_t y) { return -200.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f) - 200; });
  EXPECT_TRUE(Update(500, 500, -1000));
  EXPECT_FALSE(Update(500, 500, -1000));
  EXPECT_FALSE(Update(500, 500, -1049));
  EXPECT_TRUE(Update(500, 500, -1051));
  EXPECT_FALSE(Update(500, 500, -600));  // sinking
  EXPECT_FALSE(Update(500, 500, -1080));  // still within 50 of the last computation
  EXPECT_TRUE(Update(500, 500, -1080, -50));  // the water height changed
  EXPECT_TRUE(Update(502, 500, -1080, -50));  // another 192-unit cell
  EXPECT_FALSE(Update(503, 500, -1080, -50));  // the same cell
}

TEST_F(MapVisTest, KindOneMarksCellsUnderTheWater) {
  // A basin: its floor at 0, its rim 1000 units up.
  Use(1024, 1024, [](int32_t x, int32_t y) {
    const float d = std::hypot(float(x - 512), float(y - 512));
    return d < 100 ? -10.0f * d : -1000.0f;
  });
  struct Case {
    float water;
    bool wet;
  } cases[] = {{-200, true}, {100, false}, {-2000, true}};
  for (const Case& c : cases) {
    bool changed = false, wet = false;
    MapVisUpdate(&changed, &wet, X(512), Y(512), -300, c.water);
    EXPECT_EQ(wet, c.wet) << c.water;
    EXPECT_EQ(MapVisAnyWater(), c.wet);
    const MapVisWindow w = MapVisGetWindow();
    EXPECT_EQ(Bit(1, 0, w.eyeCol + 3, w.eyeRow), c.wet);
    EXPECT_TRUE(Bit(0, 0, w.eyeCol + 3, w.eyeRow));
    // Kind 1 marks only cells the view sees.
    for (int32_t r = 0; r < MAPVIS_CELLS; ++r)
      for (int32_t col = 1; col < MAPVIS_CELLS - 1; ++col)
        if (Bit(1, 0, col, r)) ASSERT_TRUE(Bit(0, 0, col, r)) << col << " " << r;
  }
}

// The screen rectangle of the water the view sees: a lake in a basin, seen
// from its slope. Ahead and below, it lies in a rectangle inside the screen
// around its centre's projection; looked away from, it is not on the
// screen; looking down from just above the water, squares reach behind the
// eye and the rectangle is the whole screen.
TEST_F(MapVisTest, WaterScreenRectBoundsTheLakeInView) {
  // The basin of the test above: under the water at -200 within 20 cells of (512, 512).
  Use(1024, 1024, [](int32_t x, int32_t y) {
    const float d = std::hypot(float(x - 512), float(y - 512));
    return d < 100 ? -10.0f * d : -1000.0f;
  });
  const float water = -200;
  const Vec3 up = {0, 0, -1}, lake = {X(512), Y(512), water};
  struct Case {
    const char* name;
    Vec3 eye, target;
    bool shows, whole;
  };
  // On the slope 40 cells out, 1100 above the water.
  const Vec3 slope = {X(472), Y(512), -1300};
  const Case cases[] = {
      {"ahead and below", slope, lake, true, false},
      {"behind the eye", slope, {slope.x - 6000, slope.y, slope.z}, false, false},
      {"above and beyond the screen's top", slope, {slope.x + 1000, slope.y, slope.z - 3000}, false, false},
      {"down from just above the water", {lake.x, lake.y, water - 5}, {lake.x + 10, lake.y, water + 1000}, true, true},
  };
  GrTransPush(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 1, 4.0f / 3);
  const Vec2 scale = GrTransProjectionScale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool changed = false, wet = false;
    MapVisUpdate(&changed, &wet, c.eye.x, c.eye.y, c.eye.z, water);
    ASSERT_TRUE(wet);
    GrTransPush(GR_STACK_VIEW);
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, c.eye, c.target, up);
    float rect[4] = {};
    EXPECT_EQ(MapVisWaterScreenRect(water, rect), c.shows);
    Vec3 centre = lake;
    GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &centre);
    GrTransPop(GR_STACK_VIEW, 1);
    if (!c.shows) continue;
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(rect[k], -1.0f);
      EXPECT_LE(rect[k + 2], 1.0f);
    }
    const bool whole = rect[0] == -1 && rect[1] == -1 && rect[2] == 1 && rect[3] == 1;
    EXPECT_EQ(whole, c.whole);
    if (c.whole) continue;
    const float at[2] = {centre.x / (centre.z * scale.x), centre.y / (centre.z * scale.y)};
    for (int k = 0; k < 2; ++k) {
      EXPECT_LT(rect[k], at[k]);
      EXPECT_GT(rect[k + 2], at[k]);
    }
  }
  GrTransPop(GR_STACK_PROJECTION, 1);
}

TEST_F(MapVisTest, CoarserLevelsAreTheOrOfTheirFinerCells) {
  Use(2048, 2048, [](int32_t x, int32_t y) {
    return -900.0f * std::fabs(std::sin(x * 0.013f) * std::sin(y * 0.021f)) - 300.0f * std::sin(x * 0.1f + y * 0.07f);
  });
  g_fp[0] = 30;
  g_fp[1] = 17;
  g_fp[2] = 371;
  g_fp[3] = 360;
  Update(1000, 1100, -700, -100);
  const uint32_t* end = nullptr;
  const uint32_t* top = MapGetVisibleList(0, 4, &end);
  EXPECT_EQ(end - top, 25);
  EXPECT_EQ(top[12] >> 12 & 1, 1u);
  for (uint32_t kind = 0; kind < 2; ++kind)
    for (uint32_t level = 1; level < 5; ++level) {
      const int32_t n = MAPVIS_CELLS >> level;
      for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
          const bool want = Bit(kind, level - 1, 2 * c, 2 * r) || Bit(kind, level - 1, 2 * c + 1, 2 * r) ||
                            Bit(kind, level - 1, 2 * c, 2 * r + 1) || Bit(kind, level - 1, 2 * c + 1, 2 * r + 1);
          ASSERT_EQ(Bit(kind, level, c, r), want) << kind << " " << level << " " << c << " " << r;
        }
    }
}

TEST_F(MapVisTest, InvalidateShowsEverythingAndResetRecomputesWithTheDefaultMargin) {
  Use(1024, 1024, [](int32_t, int32_t) { return -100.0f; });
  Update(500, 500, -800);
  MapVisInvalidate();
  for (uint32_t kind = 0; kind < 2; ++kind)
    for (uint32_t level = 0; level < 5; ++level) {
      const uint32_t* end = nullptr;
      for (const uint32_t* p = MapGetVisibleList(kind, level, &end); p < end; ++p) ASSERT_EQ(*p, ~0u);
    }
  EXPECT_FALSE(Update(500, 500, -800));
  MapVisReset();
  EXPECT_TRUE(Update(500, 500, -800));
  const MapVisWindow w = MapVisGetWindow();
  EXPECT_EQ(w.margin, 240.0f);
  EXPECT_EQ(MapVisHeightAt(w.eyeCol, w.eyeRow)[0], -340.0f);
}

// The kind-0 level-0 bits over a hill seen from its flank: seen cells light,
// hidden ones dark, walls beyond the map blue, the camera's cell red.
TEST_F(MapVisTest, HillPictureMatchesItsGolden) {
  const std::vector<float> hill = ContentTrnShapeHeights(ContentTrnShape::Hill, 512, 512);
  Use(512, 512, [&](int32_t x, int32_t y) { return 3 * hill[size_t(std::min(y, 511)) * 512 + std::min(x, 511)]; });
  Update(100, 260, 3 * hill[260 * 512 + 100] - 150);
  const MapVisWindow w = MapVisGetWindow();
  PngImage image;
  image.width = image.height = MAPVIS_CELLS;
  image.rgb.resize(size_t(MAPVIS_CELLS) * MAPVIS_CELLS * 3);
  for (int32_t r = 0; r < MAPVIS_CELLS; ++r)
    for (int32_t c = 0; c < MAPVIS_CELLS; ++c) {
      uint8_t* px = &image.rgb[(size_t(r) * MAPVIS_CELLS + c) * 3];
      const bool wall = MapVisHeightAt(c, r)[1] == MAPVIS_WALL;
      const uint8_t shade = uint8_t(std::clamp(-MapVisHeightAt(c, r)[1] / 12.0f, 0.0f, 120.0f));
      if (c == w.eyeCol && r == w.eyeRow) {
        px[0] = 255;
      } else if (wall) {
        px[2] = 160;
      } else if (Bit(0, 0, c, r)) {
        px[0] = px[1] = px[2] = uint8_t(135 + shade);
      } else {
        px[0] = px[1] = px[2] = uint8_t(shade / 3);
      }
    }
  EXPECT_EQ(PngCompareGolden("tests/Engine/Map/data/MapVisHill.png", image, 0), 0u);
}

// The brute force: a cell is seen when a line from the eye to some point of
// the cell passes above the full-resolution terrain all the way.
TEST_F(MapVisTest, NeverHidesACellThatABruteForceHorizonSees) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    const float a = 0.01f + 0.03f * u(rng), b = 0.01f + 0.03f * u(rng), amp = 300 + 1200 * u(rng);
    auto hf = [=](int32_t x, int32_t y) { return -amp * (1 + std::sin(x * a) * std::cos(y * b)); };
    Use(1024, 1024, hf);
    const int32_t ec = 400 + int32_t(u(rng) * 200), er = 400 + int32_t(u(rng) * 200);
    const float ez = hf(ec, er) - 100 - 600 * u(rng);
    Update(ec, er, ez);
    const MapVisWindow w = MapVisGetWindow();
    // Interpolated terrain height at fractional vertex position.
    auto terrain = [&](float x, float y) {
      const int32_t x0 = std::clamp(int32_t(x), 0, g_w - 1), y0 = std::clamp(int32_t(y), 0, g_h - 1);
      const float fx = x - x0, fy = y - y0;
      return (hf(x0, y0) * (1 - fx) + hf(x0 + 1, y0) * fx) * (1 - fy) +
             (hf(x0, y0 + 1) * (1 - fx) + hf(x0 + 1, y0 + 1) * fx) * fy;
    };
    const float ex = float(ec) + 0.5f, ey = float(er) + 0.5f;
    for (int32_t k = 0; k < 600; ++k) {
      const int32_t c = 2 + int32_t(u(rng) * (MAPVIS_CELLS - 4)), r = 2 + int32_t(u(rng) * (MAPVIS_CELLS - 4));
      const float px = float(w.firstCol + 2 * c + 1), py = float(w.firstRow + 2 * r + 1);
      if (px < 0 || py < 0 || px >= g_w || py >= g_h) continue;
      const float pz = terrain(px, py);
      bool seen = true;
      const int32_t steps = 4 * int32_t(std::hypot(px - ex, py - ey)) + 1;
      for (int32_t s = 1; s < steps && seen; ++s) {
        const float t = float(s) / float(steps);
        const float z = ez + (pz - ez) * t;
        if (terrain(ex + (px - ex) * t, ey + (py - ey) * t) < z - 1.0f) seen = false;  // terrain above the line
      }
      if (seen) ASSERT_TRUE(Bit(0, 0, c, r)) << "seed " << seed << " cell " << c << " " << r;
    }
  }
}

// ---- Visibility data ---------------------------------------------------------------------

std::vector<uint8_t> Entries(uint8_t fill) { return std::vector<uint8_t>(256, fill); }

TEST_F(MapVisTest, VisibilityDataDecodesRunsAndLowersTops) {
  // 4 x 3 blocks; block (1, 0) has codes, the rest none.
  std::vector<uint8_t> e = Entries(0);
  e[0] = 5;
  e[1] = 5;
  e[2] = e[3] = e[4] = 5;  // "5, 5, 3": one height for the next three entries as well
  e[20] = 9;
  ContentVisBlock blk{-1000.0f, -100.0f, ContentVisCodes(e)};
  ASSERT_EQ(std::vector<uint8_t>(blk.codes.begin(), blk.codes.begin() + 3), (std::vector<uint8_t>{5, 5, 3}));
  const ContentBytes bytes = ContentVisData(300.0f, 4, 3, {std::nullopt, blk});
  const MapRect bounds{0, 0, 4 * 3072, 3 * 3072};
  MapVisData* data = MapVisDataImport(bounds, uint32_t(bytes.size()), bytes.data());
  ASSERT_NE(data, nullptr);
  float out[256];
  EXPECT_FALSE(MapVisDataDecode(data, 0, 0, out));
  ASSERT_TRUE(MapVisDataDecode(data, 1, 0, out));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], -1500.0f) << i;
  EXPECT_EQ(out[5], 0.0f);
  EXPECT_EQ(out[20], -1900.0f);

  Use(128, 96, [](int32_t, int32_t) { return -10.0f; }, data);
  Update(40, 10, -3000);
  const MapVisWindow w = MapVisGetWindow();
  const int32_t c0 = (32 - w.firstCol) / 2, r0 = (0 - w.firstRow) / 2;
  EXPECT_EQ(MapVisHeightAt(c0, r0)[0], -1500.0f);
  EXPECT_EQ(MapVisHeightAt(c0 + 5, r0)[0], -310.0f);  // code 0: the terrain with the data's margin
  EXPECT_EQ(MapVisHeightAt(c0 + 4, r0 + 1)[0], -1900.0f);
  // Switched off, every block comes from the terrain alone with the default margin.
  MapToggleVisFlag();
  EXPECT_TRUE(Update(40, 10, -3000));
  EXPECT_EQ(MapVisHeightAt(c0, r0)[0], -250.0f);
  MapToggleVisFlag();
  EXPECT_TRUE(Update(40, 10, -3000));
  EXPECT_EQ(MapVisHeightAt(c0, r0)[0], -1500.0f);
  MapVisSetSourceForTest(nullptr);
  MapVisDataDestroy(data);
}

TEST(MapVisDataTest, MalformedChunksLeaveNoData) {
  const MapRect bounds{0, 0, 4 * 3072, 3 * 3072};
  const ContentVisBlock good{0, 1, ContentVisCodes(Entries(7))};
  auto withBlock = [&](std::vector<uint8_t> codes) {
    return ContentVisData(240, 4, 3, {good, ContentVisBlock{0, 1, std::move(codes)}});
  };
  auto patchU32 = [](ContentBytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  const ContentBytes ok = ContentVisData(240, 4, 3, {good});
  std::vector<uint8_t> shortCodes = ContentVisCodes(Entries(7));
  shortCodes.back() -= 1;  // ends one entry early
  std::vector<uint8_t> longCodes = ContentVisCodes(Entries(7));
  longCodes.back() += 1;  // the run passes the 256th entry
  const std::vector<uint8_t> runPast = {1, 1};  // the run's count would lie past the table
  struct Case {
    const char* name;
    ContentBytes bytes;
  } cases[] = {
      {"bad magic", patchU32(ok, 0, 0x44534957)},
      {"version 1", ContentVisData(240, 4, 3, {good}, 1)},
      {"short header", ContentBytes(ok.begin(), ok.begin() + 12)},
      {"table beyond the chunk", patchU32(ok, 12, uint32_t(ok.size()))},
      {"table too small", ContentVisData(240, 3, 3, {good})},
      {"offset beyond the table", patchU32(ok, 16 + 4, uint32_t(ok.size() - 16 - 4))},
      {"codes end early", withBlock(shortCodes)},
      {"codes run on", withBlock(longCodes)},
      {"run past the table", withBlock(runPast)},
      {"codes past the table", withBlock({1, 2, 3})},
  };
  MapVisData* data = MapVisDataImport(bounds, uint32_t(ok.size()), ok.data());
  ASSERT_NE(data, nullptr);
  MapVisDataDestroy(data);
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MapVisDataImport(bounds, uint32_t(c.bytes.size()), c.bytes.data()), nullptr) << c.name;
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace

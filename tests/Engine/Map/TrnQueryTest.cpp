// Terrain queries: segments and rays, footprint altitude at full resolution
// and on the drawn meshes, grid conversions, full shade, normals. Analytic
// terrains give exact answers; the meshes the chunks emit are the oracle of
// the drawn-surface queries.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/TestAssert.h"
#include "support/content/ContentTerrain.h"
#include "support/fixtures/MapContextTest.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using TrnQHeights = std::function<float(uint32_t, uint32_t)>;

// A triangle of the drawn mesh in world coordinates.
using TrnQTri = std::array<Vec3, 3>;

class TrnQueryTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
    TrnPrefsSet(2, 2, 2);
    TrnSetRadiusMultiplier(1);
    TrnSetLodScale(nullptr, 1.0f);
  }
  void TearDown() override {
    if (t) TrnDestroy(t);
    TrnPrefsSet(2, 2, 2);
    GrFixture::TearDown();
  }

  // cw x ch chunks with the north-west corner at (x0, y1); heights by vertex.
  TrnTerrain* Make(uint32_t cw, uint32_t ch, const TrnQHeights& z, uint32_t flags = 0, float x0 = 0, float y0 = 0) {
    if (t) TrnDestroy(t);
    const float bounds[4] = {x0, y0, x0 + cw * TRN_CHUNK_SIZE, y0 + ch * TRN_CHUNK_SIZE};
    t = TrnCreate(bounds, flags);
    for (uint32_t y = 0; y <= 32 * ch; ++y)
      for (uint32_t x = 0; x <= 32 * cw; ++x) *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = z(x, y);
    TrnMapUpdateAllRanges(&t->map);
    return t;
  }
  // Shapes of the content builder (their last row and column repeated).
  TrnTerrain* MakeShape(uint32_t cw, uint32_t ch, ContentTrnShape shape) {
    const uint32_t w = 32 * cw, h = 32 * ch;
    const std::vector<float> rows = ContentTrnShapeHeights(shape, w, h);
    return Make(cw, ch, [&](uint32_t x, uint32_t y) { return rows[size_t(std::min(y, h - 1)) * w + std::min(x, w - 1)]; });
  }
  // The viewer over chunk (cx, cy); every task run, so the chunks have their drawn boxes.
  void View(uint32_t cx, uint32_t cy, float z = -500) {
    const float v[3] = {t->x0 + cx * TRN_CHUNK_SIZE + 700, t->y1 - cy * TRN_CHUNK_SIZE - 700, z};
    TrnUpdateStep(t, v, v, true);
    while (t->tasks.total) TrnFlushTasks(t);
  }
  TrnChunk* Chunk(uint32_t x, uint32_t y) { return t->chunks.slots[TrnChunkIndex(&t->chunks, x, y)]; }
  float Z(uint32_t x, uint32_t y) const { return *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)); }
  Vec3 V(uint32_t x, uint32_t y) const { return {t->x0 + 96.0f * x, t->y1 - 96.0f * y, Z(x, y)}; }

  // The triangles chunk (cx, cy) emits from its current box (every cell's
  // two triangles for a chunk without a drawn box).
  std::vector<TrnQTri> Emitted(uint32_t cx, uint32_t cy) {
    std::vector<TrnQTri> out;
    TrnChunk* c = Chunk(cx, cy);
    if (!c || (c->flags & TRN_CHUNK_FIRST_STITCH)) {
      for (uint32_t j = 32 * cy; j < 32 * cy + 32; ++j)
        for (uint32_t i = 32 * cx; i < 32 * cx + 32; ++i) {
          out.push_back({V(i, j), V(i + 1, j), V(i, j + 1)});
          out.push_back({V(i + 1, j + 1), V(i + 1, j), V(i, j + 1)});
        }
      return out;
    }
    const uint32_t flags = c->flags, pending = c->pendingTriangles;
    c->flags = (c->flags | TRN_CHUNK_ON_TRIANGULATE) & ~TRN_CHUNK_NEAR;
    c->pendingTriangles = 0;
    TrnChunkEmitTriangles(c);
    const TrnTable& table = TrnTableGet();
    for (uint32_t k = 0; k + 2 < c->pendingTriangles; k += 3) {
      TrnQTri tri;
      for (uint32_t v = 0; v < 3; ++v) {
        const uint16_t g = c->pendingData[k + v];
        tri[v] = V(32 * cx + table.vx[g], 32 * cy + table.vy[g]);
      }
      out.push_back(tri);
    }
    c->flags = flags;
    c->pendingTriangles = pending;
    return out;
  }
  std::vector<TrnQTri> AllEmitted() {
    std::vector<TrnQTri> all;
    for (uint32_t cy = 0; cy < uint32_t(t->chunksY); ++cy)
      for (uint32_t cx = 0; cx < uint32_t(t->chunksX); ++cx) {
        const auto part = Emitted(cx, cy);
        all.insert(all.end(), part.begin(), part.end());
      }
    return all;
  }

  TrnTerrain* t = nullptr;
};

// Barycentric z of the triangle at (x, y), when it holds the point (with a margin).
bool TrnQOnTriangle(const TrnQTri& tri, float x, float y, float* z, float margin = 1e-3f) {
  const Vec3 &a = tri[0], &b = tri[1], &c = tri[2];
  const double d = double(b.y - c.y) * (a.x - c.x) + double(c.x - b.x) * (a.y - c.y);
  if (d == 0) return false;
  const double l0 = (double(b.y - c.y) * (x - c.x) + double(c.x - b.x) * (y - c.y)) / d;
  const double l1 = (double(c.y - a.y) * (x - c.x) + double(a.x - c.x) * (y - c.y)) / d;
  const double l2 = 1 - l0 - l1;
  if (l0 < -margin || l1 < -margin || l2 < -margin) return false;
  *z = float(l0 * a.z + l1 * b.z + l2 * c.z);
  return true;
}

// ---- Segments and rays ------------------------------------------------------------------------

// z = 16 i - 32 j: per world unit +1/6 eastward and +1/3 northward.
float TrnQPlane(uint32_t i, uint32_t j) { return 16.0f * float(i) - 32.0f * float(j); }

TEST_F(TrnQueryTest, SegmentsMeetPlanesAtTheExactFraction) {
  Make(2, 2, TrnQPlane, 0, 1000, -2000);
  const auto plane = [&](float x, float y) { return (x - t->x0) / 6.0f + (y - t->y1) / 3.0f; };
  const struct {
    Vec3 s, e;
  } cases[] = {
      {{1500, 1000, -9000}, {1500, 1000, 9000}},    // straight down
      {{2000, 3000, -5000}, {5000, 1000, 6000}},    // oblique, across chunks
      {{6500, -1500, -3000}, {1200, 3500, 4000}},   // the other way
      {{1010, 4070, -1000}, {1010, 4070, 2000}},    // the north-west corner cell
  };
  for (const auto& k : cases) {
    // f where s + f (e - s) meets the plane.
    const double gs = plane(k.s.x, k.s.y) - k.s.z, ge = plane(k.e.x, k.e.y) - k.e.z;
    const double expected = gs / (gs - ge);
    float f = -1;
    ASSERT_TRUE(TrnIntersectSegment(t, k.s, k.e, &f)) << k.s.x;
    EXPECT_NEAR(f, expected, 2e-4) << k.s.x;
  }
  // Back faces: the same segments upward miss.
  for (const auto& k : cases) {
    float f = -1;
    EXPECT_FALSE(TrnIntersectSegment(t, k.e, k.s, &f));
    EXPECT_EQ(f, 0.0f);
  }
  // Off the terrain: no chunk visited.
  float f = -1;
  EXPECT_FALSE(TrnIntersectSegment(t, {-5000, 0, -100}, {-4000, 0, 100}, &f));
}

TEST_F(TrnQueryTest, SegmentInThePlaneAndTheFirstTriangleMet) {
  Make(1, 1, [](uint32_t, uint32_t) { return -96.0f; });
  float f = -1;
  EXPECT_TRUE(TrnIntersectSegment(t, {100, 3000, -96}, {2000, 1000, -96}, &f));
  EXPECT_EQ(f, 0.0f);
  // Two ridges across the way: the one met first answers, not the lower fraction of the second.
  Make(1, 1, [](uint32_t i, uint32_t) { return i == 10 || i == 20 ? -1000.0f : 0.0f; });
  const Vec3 s{96 * 5, 1500, -500}, e{96 * 25, 1500, -500};
  ASSERT_TRUE(TrnIntersectSegment(t, s, e, &f));
  const float x = s.x + (e.x - s.x) * f;
  EXPECT_NEAR(x, 96 * 9.5f, 0.5f);  // the west face of the first ridge, half way up
}

TEST_F(TrnQueryTest, RaysStopAtTheirLimitAndAnswerInDirectionUnits) {
  Make(1, 1, [](uint32_t, uint32_t) { return -100.0f; });
  const struct {
    float z, dirZ, distance;
    bool hit;
    float answer;
  } cases[] = {
      {-30000, 1, 100000, true, 29900},   // limited to 40000, hits at 29900
      {-50000, 1, 100000, false, 100000}, // the ground lies beyond 40000: kept
      {-30000, 2, 100000, true, 14950},   // a direction of length 2: half the units
      {-30000, 1, 20000, false, 20000},   // short of the ground
  };
  for (const auto& k : cases) {
    float d = k.distance;
    EXPECT_EQ(TrnQueryRay(t, {1500, 1500, k.z}, {0, 0, k.dirZ}, &d), k.hit) << k.z << " " << k.dirZ;
    EXPECT_NEAR(d, k.answer, 1.0f);
  }
}

TEST_F(TrnQueryTest, FloorPlaneInsideTheRectangleOnly) {
  Make(1, 1, [](uint32_t, uint32_t) { return 480.0f; }, TRN_FLAG_FLOOR);
  float f = -1;
  EXPECT_TRUE(TrnIntersectSegment(t, {1500, 1500, -1000}, {1500, 1500, 1000}, &f));
  EXPECT_NEAR(f, 0.5f, 1e-6);
  // Crossing z = 0 west of the terrain, after entering it: no floor there.
  EXPECT_FALSE(TrnIntersectSegment(t, {100, 1500, -1000}, {-2900, 1500, 1000}, &f));
  // Without the flag the same ground is missed from above z = 0 to z = 400.
  Make(1, 1, [](uint32_t, uint32_t) { return 480.0f; });
  EXPECT_FALSE(TrnIntersectSegment(t, {1500, 1500, -1000}, {1500, 1500, 400}, &f));
  // With it, the terrain hit and the floor hit: the nearer wins.
  Make(1, 1, [](uint32_t, uint32_t) { return -480.0f; }, TRN_FLAG_FLOOR);
  EXPECT_TRUE(TrnIntersectSegment(t, {1500, 1500, -1000}, {1500, 1500, 1000}, &f));
  EXPECT_NEAR(f, 0.26f, 1e-5);
}

// ---- Altitude -------------------------------------------------------------------------------

TEST_F(TrnQueryTest, FootprintAltitudeOnPlanesFlatCellsAndEdges) {
  Make(2, 2, TrnQPlane, 0, 1000, -2000);
  const float slope = std::sqrt(1.0f / 36 + 1.0f / 9);
  const auto plane = [&](float x, float y) { return (x - t->x0) / 6.0f + (y - t->y1) / 3.0f; };
  for (const float r : {0.0f, 1.0f, 50.0f, 333.0f, 1500.0f}) {
    const float x = 3500, y = 1100, re = std::max(r, 1.0f);
    float alt = 1;
    Vec3 n{};
    ASSERT_TRUE(TrnQueryAltitude(t, x, y, r, &alt, &n)) << r;
    EXPECT_NEAR(alt, plane(x, y) - re * slope, 0.02f + 1e-4f * re) << r;
    const float len = std::sqrt(1.0f / 36 + 1.0f / 9 + 1);
    EXPECT_NEAR(n.x, (1.0f / 6) / len, 0.01f);
    EXPECT_NEAR(n.y, (1.0f / 3) / len, 0.01f);
    EXPECT_NEAR(n.z, -1.0f / len, 0.01f);
  }
  // Straddling the west edge where the ground rises westward: only the cells inside count.
  Make(1, 1, [](uint32_t i, uint32_t) { return 16.0f * i; });
  float alt = 1;
  ASSERT_TRUE(TrnQueryAltitude(t, 0, 1500, 200, &alt, nullptr));
  EXPECT_NEAR(alt, 0.0f, 1e-3);
  // One flat cell; a miss.
  Make(1, 1, [](uint32_t i, uint32_t j) { return i == 5 && j == 5 ? -500.0f : -100.0f; });
  Vec3 n{};
  ASSERT_TRUE(TrnQueryAltitude(t, 96 * 20 + 48, 3072 - 96 * 20 - 48, 10, &alt, &n));
  EXPECT_EQ(alt, -100.0f);
  EXPECT_NEAR(n.z, -1.0f, 0.01f);
  EXPECT_NEAR(n.x, 0.0f, 1e-6);
  EXPECT_FALSE(TrnQueryAltitude(t, -500, 1500, 10, &alt, &n));
  EXPECT_EQ(alt, 0.0f);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_EQ(n.z, 0.0f);
  EXPECT_FALSE(TrnQueryAltitude(t, 3072 + 1, 1500, 0, nullptr, nullptr));  // radius 1 just misses
  EXPECT_TRUE(TrnQueryAltitude(t, 3072 + 0.5f, 1500, 0, nullptr, nullptr));
  EXPECT_XQ_ASSERT(TrnQueryAltitude(t, 0, 0, -1, &alt, nullptr), "TrnQueryAlt");
}

TEST_F(TrnQueryTest, FloorPlaneLiftsGroundBelowZero) {
  Make(1, 1, [](uint32_t, uint32_t) { return 320.0f; }, TRN_FLAG_FLOOR);
  float alt = 1;
  Vec3 n{1, 1, 1};
  EXPECT_TRUE(TrnQueryAltitude(t, 1500, 1500, 5, &alt, &n));
  EXPECT_EQ(alt, 0.0f);
  EXPECT_EQ(n.z, -1.0f);
  Make(1, 1, [](uint32_t, uint32_t) { return -320.0f; }, TRN_FLAG_FLOOR);
  EXPECT_TRUE(TrnQueryAltitude(t, 1500, 1500, 5, &alt, &n));
  EXPECT_EQ(alt, -320.0f);
}

TEST_F(TrnQueryTest, AltitudeOnTheDrawnMeshes) {
  // A plane: every drawn triangle lies in it, so the drawn altitude is the full one.
  Make(6, 6, TrnQPlane);
  View(2, 2);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(200, 6 * 3072 - 200);
  for (int k = 0; k < 40; ++k) {
    const float x = pos(rng), y = pos(rng), r = float(k % 4) * 150;
    float full = 0, drawn = 0;
    ASSERT_TRUE(TrnQueryAltitude(t, x, y, r, &full, nullptr));
    ASSERT_TRUE(TrnQueryAltitudeLod(t, x, y, r, &drawn));
    EXPECT_NEAR(drawn, full, 0.05f + 1e-4f * r) << x << " " << y << " " << r;
  }
  // Rough ground: the answer under a point lies on the emitted triangle there.
  MakeShape(6, 6, ContentTrnShape::Noise);
  View(1, 1);
  const std::vector<TrnQTri> mesh = AllEmitted();
  uint32_t coarse = 0;
  for (uint32_t cy = 0; cy < 6; ++cy)
    for (uint32_t cx = 0; cx < 6; ++cx) coarse += Chunk(cx, cy) && !(Chunk(cx, cy)->flags & TRN_CHUNK_NEAREST);
  EXPECT_GT(coarse, 10u);
  for (int k = 0; k < 200; ++k) {
    const float x = pos(rng), y = pos(rng);
    float drawn = 0, onMesh = 0;
    ASSERT_TRUE(TrnQueryAltitudeLod(t, x, y, 0, &drawn));
    bool found = false;
    float best = 1e30f;
    for (const TrnQTri& tri : mesh)
      if (TrnQOnTriangle(tri, x, y, &onMesh)) found = true, best = std::min(best, std::fabs(onMesh - drawn));
    ASSERT_TRUE(found);
    EXPECT_LT(best, 8.0f) << x << " " << y;  // the disc of radius 1 on slopes up to about 3
  }
  // Without chunk records the full-resolution answer.
  MakeShape(2, 2, ContentTrnShape::Noise);
  for (int k = 0; k < 20; ++k) {
    const float x = pos(rng) / 3, y = pos(rng) / 3;
    float full = 0, drawn = 1;
    ASSERT_TRUE(TrnQueryAltitude(t, x, y, 30, &full, nullptr));
    ASSERT_TRUE(TrnQueryAltitudeLod(t, x, y, 30, &drawn));
    EXPECT_EQ(drawn, full);
  }
  t->busy = 1;
  float a;
  EXPECT_XQ_ASSERT(TrnQueryAltitudeLod(t, 10, 10, 1, &a), "TrnQueryAlt");
  t->busy = 0;
}

// ---- Grid conversions -----------------------------------------------------------------------

TEST_F(TrnQueryTest, NearestVertexAcceptsHalfACellAround) {
  Make(1, 2, [](uint32_t, uint32_t) { return 0.0f; }, 0, 1000, 2000);  // x0 1000, y1 8144
  const float x0 = 1000, y1 = 2000 + 6144, xr = 1000 + 3072, yb = 2000;
  const struct {
    float x, y;
    bool ok;
    int32_t i, j;
  } cases[] = {
      {x0 - 48, y1 + 48, true, 0, 0},       // exactly half a cell beyond the left and top
      {x0 - 48.01f, y1, false, 0, 0},
      {x0, y1 + 48.01f, false, 0, 0},
      {xr + 47.99f, yb - 47.99f, true, 32, 64},  // up to, not including, half beyond right and bottom
      {xr + 48, yb, false, 0, 0},
      {xr, yb - 48, false, 0, 0},
      {x0 + 144, y1 - 240, true, 2, 2},     // halves go to the even vertex
      {x0 + 150, y1 - 200, true, 2, 2},
  };
  for (const auto& k : cases) {
    int32_t v[2] = {-1, -1};
    EXPECT_EQ(TrnGetNearestVertex(t, k.x, k.y, v), k.ok) << k.x << " " << k.y;
    if (k.ok) EXPECT_EQ((std::vector<int32_t>{v[0], v[1]}), (std::vector<int32_t>{k.i, k.j})) << k.x << " " << k.y;
  }
  EXPECT_XQ_ASSERT(TrnGetNearestVertex(t, 0, 0, nullptr), "TrnQueryBasic");
  uint32_t rect[4];
  TrnGetCellRect(rect, t);
  EXPECT_EQ((std::vector<uint32_t>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<uint32_t>{0, 0, 33, 65}));
  float size[2];
  TrnGetUnitSize(size, 0);
  EXPECT_EQ(size[0], 3072.0f);
  EXPECT_EQ(size[1], 3072.0f);
  TrnGetUnitSize(size, 1);
  EXPECT_EQ(size[0], 96.0f);
  EXPECT_EQ(size[1], 96.0f);
  EXPECT_XQ_ASSERT(TrnGetUnitSize(size, 2), "TrnQueryBasic");
}

TEST_F(TrnQueryTest, RectangleSnapsToTheGridAndAlignsOutward) {
  // x0 = y1 = 48 mod 96: a centre on the world grid lies half way between vertices.
  Make(1, 1, [](uint32_t, uint32_t) { return 0.0f; }, 0, 48, 48);
  const struct {
    float rect[4];
    uint32_t align;
    bool ok;
    uint32_t cells[4];
    int32_t centre[2], size[2];
  } cases[] = {
      // Ends on halves of the world grid: 5.5 and 24.5 go to 6 and 24.
      {{528, 2352, 816, 2640}, 1, true, {5, 5, 9, 9}, {6, 6}, {3, 5}},
      {{528, 2352, 816, 2640}, 4, true, {4, 4, 12, 12}, {6, 6}, {3, 5}},
      {{500, 2340, 830, 2660}, 4, true, {4, 4, 12, 12}, {6, 6}, {5, 5}},     // off the grid: the centre snaps
      {{2800, 100, 3300, 400}, 1, true, {29, 28, 33, 32}, {32, 30}, {7, 5}},   // clipped at the far corner
      {{2800, 100, 3300, 400}, 4, true, {28, 28, 32, 32}, {32, 30}, {7, 5}},   // aligned, then limited
      {{-900, 5000, -500, 5300}, 2, false, {0, 0, 0, 0}, {-8, -22}, {5, 5}},   // beside the terrain
  };
  for (const auto& k : cases) {
    uint32_t cells[4] = {99, 99, 99, 99};
    int32_t centre[2] = {}, size[2] = {};
    EXPECT_EQ(TrnQueryRect(t, k.rect, k.align, cells, centre, size), k.ok) << k.rect[0];
    EXPECT_EQ((std::vector<uint32_t>(cells, cells + 4)), (std::vector<uint32_t>(k.cells, k.cells + 4))) << k.rect[0];
    EXPECT_EQ((std::vector<int32_t>(centre, centre + 2)), (std::vector<int32_t>(k.centre, k.centre + 2))) << k.rect[0];
    EXPECT_EQ((std::vector<int32_t>(size, size + 2)), (std::vector<int32_t>(k.size, k.size + 2))) << k.rect[0];
  }
  uint32_t cells[4];
  const float good[4] = {0, 0, 100, 100}, inverted[4] = {100, 0, 0, 100};
  EXPECT_TRUE(TrnQueryRect(t, good, 8, cells, nullptr, nullptr));
  EXPECT_XQ_ASSERT(TrnQueryRect(t, good, 3, cells, nullptr, nullptr), "TrnQueryBasic");
  EXPECT_XQ_ASSERT(TrnQueryRect(t, good, 0, cells, nullptr, nullptr), "TrnQueryBasic");
  EXPECT_XQ_ASSERT(TrnQueryRect(t, inverted, 1, cells, nullptr, nullptr), "TrnQueryBasic");
  EXPECT_XQ_ASSERT(TrnQueryRect(nullptr, good, 1, cells, nullptr, nullptr), "TrnQueryBasic");
}

// ---- Full shade ----------------------------------------------------------------------------

TEST_F(TrnQueryTest, FullShadeReadsTheLightTextureAtItsLevel) {
  Make(2, 1, [](uint32_t, uint32_t) { return 0.0f; });
  View(0, 0);
  // A 256-texel light texture whose levels have their own alpha.
  const auto light = [&](std::vector<uint8_t> alphas) {
    const ImgSize size{256, 256};
    const uint32_t levels = uint32_t(alphas.size());
    ImgLevelTable argb = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k)
      std::fill_n(static_cast<uint32_t*>(argb[k]), (256u >> k) * (256u >> k), uint32_t(alphas[k]) << 24 | 0x808080u);
    ImgLevelTable dxt = ImgMemAlloc(PIXEL_DXT5, size, levels, nullptr);
    ImgBlt(dxt, nullptr, PIXEL_DXT5, nullptr, argb, nullptr, PIXEL_ARGB8888, nullptr, size, levels, 0, nullptr);
    MemFree(argb);
    HandleRec* tex = GrTextureCreate(dxt, PIXEL_DXT5, size, levels, 0);
    MemFree(dxt);
    return tex;
  };
  TrnChunk* c = Chunk(0, 0);
  ASSERT_NE(c, nullptr);
  const struct {
    std::vector<uint8_t> alphas;
    int32_t level;
    bool shade;
  } cases[] = {
      {{254, 254, 255, 254}, 0, true},   // level 2 - 0
      {{254, 254, 255, 254}, 1, false},  // level 1
      {{254, 255, 254, 254}, 1, true},
      {{255, 254, 254, 254}, 2, true},   // beyond 1: level 0
      {{255, 254, 254, 254}, 3, true},
      {{254, 255, 255, 255}, 3, false},
  };
  for (const auto& k : cases) {
    HandleRec* tex = light(k.alphas);
    TrnChunkSetTexture(c, tex);
    HandleClose(tex);
    c->texLevelRequested = k.level;
    EXPECT_EQ(TrnQueryFullShade(t, 1500, 1500), k.shade) << k.level;
  }
  EXPECT_FALSE(TrnQueryFullShade(t, -1, 1500));   // outside
  EXPECT_FALSE(TrnQueryFullShade(t, 6144, 1500));
  TrnChunkSetTexture(c, nullptr);
  EXPECT_FALSE(TrnQueryFullShade(t, 1500, 1500));  // no texture
  EXPECT_XQ_ASSERT(TrnQueryFullShade(nullptr, 0, 0), "TrnQueryBasic");
}

// ---- Normals -------------------------------------------------------------------------------

TEST_F(TrnQueryTest, NormalsOfCellsAndSmoothedOverARadius) {
  Make(2, 2, [](uint32_t, uint32_t) { return -64.0f; });
  for (const float r : {0.0f, 95.0f, 96.0f, 700.0f}) {
    Vec3 n{};
    TrnQueryNormalSmooth(t, 3000, 2000, r, &n);
    EXPECT_NEAR(n.x, 0, 1e-6);
    EXPECT_NEAR(n.y, 0, 1e-6);
    EXPECT_NEAR(n.z, -1, 0.01f);
  }
  // One cell with four heights: the diagonal belongs to the north-west triangle.
  Make(1, 1, [](uint32_t i, uint32_t j) {
    if (i == 4 && j == 4) return 0.0f;      // NW
    if (i == 5 && j == 4) return 32.0f;     // NE
    if (i == 4 && j == 5) return -48.0f;    // SW
    if (i == 5 && j == 5) return 64.0f;     // SE
    return 0.0f;
  });
  const auto unit = [](Vec3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / l, v.y / l, v.z / l};
  };
  const Vec3 nwTri = unit({96 * 32.0f, 96 * 48.0f, -9216}), seTri = unit({96 * 112.0f, 96 * -32.0f, -9216});
  const struct {
    float dx, dy;
    Vec3 expected;
  } cases[] = {{10, 10, nwTri}, {48, 48, nwTri}, {90, 6, nwTri}, {48.5f, 48, seTri}, {90, 90, seTri}};
  for (const auto& k : cases) {
    Vec3 n{};
    TrnQueryNormal(t, 4 * 96 + k.dx, 3072 - 4 * 96 - k.dy, &n);
    EXPECT_NEAR(n.x, k.expected.x, 0.01f) << k.dx << " " << k.dy;
    EXPECT_NEAR(n.y, k.expected.y, 0.01f) << k.dx << " " << k.dy;
    EXPECT_NEAR(n.z, k.expected.z, 0.01f) << k.dx << " " << k.dy;
  }
  // Outside: the nearest ground's normal; a smooth footprint wholly off the terrain: level.
  Vec3 in{}, out{};
  TrnQueryNormal(t, 0.5f, 3071.5f, &in);
  TrnQueryNormal(t, -5000, 9000, &out);
  EXPECT_EQ(out.x, in.x);
  EXPECT_EQ(out.y, in.y);
  TrnQueryNormalSmooth(t, -5000, 9000, 200, &out);
  EXPECT_EQ(out.z, -1.0f);
  // Below 96 the smooth normal is the cell's.
  Vec3 a{}, b{};
  TrnQueryNormal(t, 4 * 96 + 10, 3072 - 4 * 96 - 10, &a);
  TrnQueryNormalSmooth(t, 4 * 96 + 10, 3072 - 4 * 96 - 10, 95.9f, &b);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
  EXPECT_XQ_ASSERT(TrnQueryNormalSmooth(t, 0, 0, -1, &a), "TrnQueryGeo");
}

TEST_F(TrnQueryTest, SmoothNormalLeavesOutTheBorderVertices) {
  // Spikes on the four corner vertices, which no inner vertex has as a
  // neighbour: only a corner taken as a centre would see them.
  Make(1, 1, [](uint32_t i, uint32_t j) { return (i == 0 || i == 32) && (j == 0 || j == 32) ? -3000.0f : -10.0f; });
  Vec3 n{};
  for (const Vec2 p : {Vec2{20, 3072 - 20}, Vec2{3050, 3072 - 20}, Vec2{20, 30}, Vec2{3060, 10}}) {
    TrnQueryNormalSmooth(t, p.x, p.y, 400, &n);
    EXPECT_NEAR(n.z, -1.0f, 0.01f) << p.x << " " << p.y;
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
  }
  // No vertex of rows and columns 1.. within the radius: the zero vector.
  TrnQueryNormalSmooth(t, 10, 3072 - 10, 100, &n);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_EQ(n.z, 0.0f);
}

// ---- The map's forwarders ------------------------------------------------------------------

class TrnQueryMapTest : public MapContextTest {};

TEST_F(TrnQueryMapTest, ForwardersReachTheCurrentTerrain) {
  XqInstallThrowingAssertHook();
  uint32_t rect[4] = {9, 9, 9, 9};
  MapGetTerrainGridRect(rect);
  EXPECT_EQ(rect[2], 0u);
  uint32_t cells[4];
  const float world[4] = {0, 0, 500, 500};
  EXPECT_FALSE(MapTerrainQueryRect(world, 1, cells, nullptr, nullptr));
  float size[2];
  MapTerrainUnitSize(size, 1);
  EXPECT_EQ(size[0], 96.0f);
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 3072, &progress);
  ASSERT_NE(map, nullptr);
  MapSetCurrent(map);
  MapGetTerrainGridRect(rect);
  EXPECT_EQ((std::vector<uint32_t>(rect, rect + 4)), (std::vector<uint32_t>{0, 0, 65, 33}));
  const float inside[4] = {map->terrain->x0 + 100, map->terrain->y0 + 100, map->terrain->x0 + 400, map->terrain->y0 + 400};
  EXPECT_TRUE(MapTerrainQueryRect(inside, 1, cells, nullptr, nullptr));
  EXPECT_XQ_ASSERT(MapTerrainQueryRect(inside, 1, nullptr, nullptr, nullptr), "MapTerrainQueryRect");
  MapTerrainUnitSize(size, 0);
  EXPECT_EQ(size[1], 3072.0f);
  EXPECT_XQ_ASSERT(MapTerrainUnitSize(size, 5), "TrnQueryBasic");
}

}  // namespace

// Terrain queries: segments and rays, footprint altitude at full resolution
// and on the drawn meshes, grid conversions, full shade, normals. Analytic
// terrains give exact answers; the meshes the chunks emit are the oracle of
// the drawn-surface queries.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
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
#include <string>
#include <utility>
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

TEST_F(TrnQueryTest, FootprintSquareCoversTheCellsItTouches) {
  Make(2, 1, [](uint32_t, uint32_t) { return 0.0f; }, 0, 1000, 2000);  // x0 1000, y1 5072, 64 x 32 cells
  struct Case {
    const char* name;
    float x, y, r;
    bool inside;
    std::array<uint32_t, 4> cells, chunks;
  } cases[] = {
      {"inside one cell", 1000 + 96 * 10 + 48, 5072 - 96 * 3 - 48, 1, true, {10, 3, 11, 4}, {0, 0, 1, 1}},
      {"edges on cell lines", 1000 + 96 * 10 + 48, 5072 - 96 * 3 - 48, 48, true, {10, 3, 11, 4}, {0, 0, 1, 1}},
      {"just past the lines", 1000 + 96 * 10 + 48, 5072 - 96 * 3 - 48, 48.5f, true, {9, 2, 12, 5}, {0, 0, 1, 1}},
      {"across the chunk line", 1000 + 96 * 32, 5072 - 96 * 5, 10, true, {31, 4, 33, 6}, {0, 0, 2, 1}},
      {"clipped to the north-west corner", 1000, 5072, 200, true, {0, 0, 3, 3}, {0, 0, 1, 1}},
      {"clipped to the south-east corner", 1000 + 96 * 64, 2000, 150, true, {62, 30, 64, 32}, {1, 0, 2, 1}},
      {"touching the east edge only", 1000 + 96 * 64 + 5, 3000, 5, false, {}, {}},
      {"beyond the west edge", 900, 3000, 50, false, {}, {}},
      {"NaN centre", std::nanf(""), 3000, 50, false, {}, {}},
  };
  for (const Case& c : cases) {
    uint32_t cells[4] = {}, chunks[4] = {};
    ASSERT_EQ(TrnQueryDiscCells(t, c.x, c.y, c.r, cells, chunks), c.inside) << c.name;
    if (!c.inside) continue;
    EXPECT_EQ((std::array<uint32_t, 4>{cells[0], cells[1], cells[2], cells[3]}), c.cells) << c.name;
    EXPECT_EQ((std::array<uint32_t, 4>{chunks[0], chunks[1], chunks[2], chunks[3]}), c.chunks) << c.name;
  }
}

TEST_F(TrnQueryTest, FootprintAltitudeEqualsEveryTriangleOfTheSquareOnRoughGround) {
  // Both triangles of every cell under the footprint square, in the query's
  // order (chunk by chunk, as the normals are summed): whatever the query passes over must not change a bit of the answer.
  MakeShape(2, 2, ContentTrnShape::Noise);
  std::mt19937 rng(163);
  std::uniform_real_distribution<float> pos(-100.0f, 64 * 96.0f + 100.0f);
  for (const float r : {0.0f, 1.0f, 20.0f, 67.0f, 300.0f}) {
    for (int k = 0; k < 400; ++k) {
      const float x = pos(rng), y = pos(rng), re = std::max(r, 1.0f);
      uint32_t cells[4], chunks[4];
      float want = INFINITY;
      Vec3 wantSum{0, 0, 0};
      bool wantFound = false;
      if (TrnQueryDiscCells(t, x, y, re, cells, chunks)) {
        for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
          for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx)
            for (uint32_t j = std::max(cells[1], 32 * cy); j < std::min(cells[3], 32 * cy + 32); ++j)
              for (uint32_t i = std::max(cells[0], 32 * cx); i < std::min(cells[2], 32 * cx + 32); ++i) {
                const float xa = t->x0 + 96.0f * float(i) - x, ya = t->y1 - 96.0f * float(j) - y;
                const Vec3 a{xa, ya, Z(i, j)}, b{xa + 96, ya, Z(i + 1, j)}, c{xa, ya - 96, Z(i, j + 1)};
                const Vec3 d{xa + 96, ya - 96, Z(i + 1, j + 1)};
                const Vec3 upper[3] = {a, b, c}, lower[3] = {b, d, c};
                wantFound |= TrnQueryAltitudeTriangle(upper, re, 3, &want, &wantSum);
                wantFound |= TrnQueryAltitudeTriangle(lower, re, 3, &want, &wantSum);
              }
      }
      float alt = 1;
      Vec3 n{};
      ASSERT_EQ(TrnQueryAltitude(t, x, y, r, &alt, &n), wantFound) << x << "," << y << " r " << r;
      if (!wantFound) continue;
      ASSERT_EQ(alt, want) << x << "," << y << " r " << r;
      float len = Vec3LengthSq(wantSum);
      MathFastRsqrt(&len);
      ASSERT_EQ(n.x, wantSum.x * len);
      ASSERT_EQ(n.y, wantSum.y * len);
      ASSERT_EQ(n.z, wantSum.z * len);
    }
  }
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
  // A hill top inside wide footprints, drawn cell by cell near the viewer: the
  // covered blocks answer by their lowest vertices, or, while a chunk waits
  // for those tables, through their triangles.
  MakeShape(6, 6, ContentTrnShape::Hill);
  View(3, 3);
  for (const bool waiting : {false, true}) {
    if (waiting)
      for (uint32_t cy = 0; cy < 6; ++cy)
        for (uint32_t cx = 0; cx < 6; ++cx)
          if (TrnChunk* c = Chunk(cx, cy)) c->flags |= TRN_CHUNK_NEED_ERROR;
    for (const Vec2 p : {Vec2{9216, 9216}, Vec2{9300, 9100}, Vec2{9000, 9400}}) {
      float full = 0, drawn = 0;
      ASSERT_TRUE(TrnQueryAltitude(t, p.x, p.y, 600, &full, nullptr));
      ASSERT_TRUE(TrnQueryAltitudeLod(t, p.x, p.y, 600, &drawn));
      EXPECT_NEAR(drawn, full, 0.01f) << p.x << " " << p.y << " " << waiting;
      EXPECT_LT(full, -1900.0f);
    }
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

// ---- Line profile ---------------------------------------------------------------------------

std::vector<Vec3> TrnQProfile(TrnTerrain* t, Vec2 a, Vec2 b, bool* ran = nullptr) {
  Array<Vec3> points;
  const bool ok = TrnQueryLineProfile(t, a, b, &points);
  if (ran) *ran = ok;
  return std::vector<Vec3>(points.Data(), points.Data() + points.Count());
}

TEST_F(TrnQueryTest, LineProfileOffTheTerrainGivesTheEnds) {
  Make(2, 2, TrnQPlane);
  bool ran = true;
  const auto p = TrnQProfile(t, {-5000, -5000}, {-4000, -100}, &ran);
  EXPECT_FALSE(ran);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].x, -5000.0f);
  EXPECT_EQ(p[0].y, -5000.0f);
  EXPECT_EQ(p[0].z, 0.0f);
  EXPECT_EQ(p[1].x, -4000.0f);
  EXPECT_EQ(p[1].y, -100.0f);
  EXPECT_EQ(p[1].z, 0.0f);
  // A caller's array with one point left in it is set to exactly the two ends.
  Array<Vec3> one;
  one.Add(Vec3{1, 2, 3});
  EXPECT_FALSE(TrnQueryLineProfile(t, {-5000, 0}, {-4000, 0}, &one));
  EXPECT_EQ(one.Count(), 2u);
  EXPECT_EQ(one[0].x, -5000.0f);
  EXPECT_XQ_ASSERT(TrnQueryLineProfile(t, {0, 0}, {1, 1}, nullptr), "TrnQueryLine");
  t->busy = 1;
  EXPECT_XQ_ASSERT(TrnQueryLineProfile(t, {0, 0}, {1, 1}, &one), "TrnQueryLine");
  t->busy = 0;
}

TEST_F(TrnQueryTest, LineProfileFollowsTheDrawnTrianglesInOrder) {
  MakeShape(5, 4, ContentTrnShape::Noise);
  View(1, 1);
  const std::vector<TrnQTri> mesh = AllEmitted();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> px(-2000, 5 * 3072 + 2000), py(-2000, 4 * 3072 + 2000);
  std::vector<std::pair<Vec2, Vec2>> segments;
  for (int k = 0; k < 30; ++k) segments.push_back({{px(rng), py(rng)}, {px(rng), py(rng)}});
  // Along vertex rows, columns and cell diagonals near the viewer (drawn cell
  // by cell), both ways: moves collinear with triangle edges.
  const float row = 4 * 3072 - 96 * 40, col = 96 * 37;
  segments.push_back({{2000, row}, {7000, row}});
  segments.push_back({{7000, row}, {2000, row}});
  segments.push_back({{col, 6000}, {col, 11000}});
  segments.push_back({{col, 11000}, {col, 6000}});
  segments.push_back({{col, row}, {col + 96 * 20, row + 96 * 20}});
  segments.push_back({{col + 96 * 20, row + 96 * 20}, {col, row}});
  uint32_t checked = 0;
  for (size_t k = 0; k < segments.size(); ++k) {
    const Vec2 a = segments[k].first, b = segments[k].second;
    bool ran = false;
    const auto p = TrnQProfile(t, a, b, &ran);
    if (!ran) continue;
    ASSERT_GE(p.size(), 2u);
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    const Vec2 dir{(b.x - a.x) / len, (b.y - a.y) / len};
    float previous = -1e30f;
    for (size_t i = 0; i < p.size(); ++i) {
      // On the segment's line, in order along it.
      const float along = (p[i].x - a.x) * dir.x + (p[i].y - a.y) * dir.y;
      const float off = (p[i].x - a.x) * dir.y - (p[i].y - a.y) * dir.x;
      EXPECT_LT(std::fabs(off), 0.05f) << k << " " << i;
      EXPECT_GE(along, previous - 1e-2f) << k << " " << i;
      previous = along;
      if (i > 0) {
        const Vec3 &u = p[i - 1], &v = p[i];
        EXPECT_TRUE(std::fabs(u.x - v.x) > 0.1f || std::fabs(u.y - v.y) > 0.1f || std::fabs(u.z - v.z) > 0.1f);
      }
      if (i == 0) continue;  // the entry's altitude is over a disc of radius 1
      float best = 1e30f, z;
      for (const TrnQTri& tri : mesh)
        if (TrnQOnTriangle(tri, p[i].x, p[i].y, &z, 1e-4f)) best = std::min(best, std::fabs(z - p[i].z));
      EXPECT_LT(best, 0.2f) << k << " " << i << " at " << p[i].x << " " << p[i].y;
      ++checked;
    }
    // The entry: the start, or where the segment enters the bounds, with the drawn altitude there.
    const bool inside = a.x >= 0 && a.x < 5 * 3072 && a.y >= 0 && a.y < 4 * 3072;
    if (inside) {
      EXPECT_EQ(p[0].x, a.x);
      EXPECT_EQ(p[0].y, a.y);
    } else {
      const bool onBound = std::fabs(p[0].x) < 0.01f || std::fabs(p[0].y) < 0.01f ||
                           std::fabs(p[0].x - 5 * 3072) < 0.01f || std::fabs(p[0].y - 4 * 3072) < 0.01f;
      EXPECT_TRUE(onBound) << p[0].x << " " << p[0].y;
    }
    float alt = 0;
    TrnQueryAltitudeLod(t, p[0].x, p[0].y, 0, &alt);
    EXPECT_NEAR(p[0].z, alt, 0.1f);  // or merged into a crossing closer than 0.1
    // The walk reaches the end, or stops short of it by less than sqrt(10) and the step past an edge.
    const bool endInside = b.x >= 0 && b.x <= 5 * 3072 && b.y >= 0 && b.y <= 4 * 3072;
    if (endInside) EXPECT_LT(std::hypot(p.back().x - b.x, p.back().y - b.y), 4.5f) << k;
  }
  EXPECT_GT(checked, 200u);
}

TEST_F(TrnQueryTest, LineProfileInsideOneRootTriangleAndAlongItsDiagonal) {
  // A plane far from the viewer keeps its root box: two triangles split along
  // the chunk's north-east to south-west diagonal, the line y = x in chunk (0, 3).
  Make(4, 4, TrnQPlane);
  View(3, 0);
  const TrnChunk* c = Chunk(0, 3);
  ASSERT_TRUE(c && c->current && !TrnChunkBoxIsSplit(c->current, 0));
  const auto plane = [&](float x, float y) { return (x - t->x0) / 6.0f + (y - t->y1) / 3.0f; };
  const auto lod = [&](float x, float y) {
    float a = 0;
    TrnQueryAltitudeLod(t, x, y, 0, &a);
    return a;
  };
  // Inside the north-west triangle: the start and the end on the plane.
  auto p = TrnQProfile(t, {500, 2000}, {900, 2000});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].z, lod(500, 2000));
  EXPECT_NEAR(p[1].x, 900, 1e-3);
  EXPECT_NEAR(p[1].z, plane(900, 2000), 0.01f);
  // Across the diagonal (at x = 2000): ending 2 units beyond it adds no end, 10 units beyond does.
  p = TrnQProfile(t, {1000, 2000}, {2002, 2000});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(p[1].x, 2000, 1e-2);
  EXPECT_NEAR(p[1].z, plane(2000, 2000), 0.01f);
  p = TrnQProfile(t, {1000, 2000}, {2010, 2000});
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[2].x, 2010, 1e-3);
  // Starting on the diagonal of level ground, into the triangle the start is
  // found in: the start and the crossing there are one point, and the end
  // inside that triangle is still reached.
  Make(4, 4, [](uint32_t, uint32_t) { return -160.0f; });
  View(3, 0);
  ASSERT_FALSE(TrnChunkBoxIsSplit(Chunk(0, 3)->current, 0));
  p = TrnQProfile(t, {1500, 1500}, {1500, 500});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].y, 1500.0f);
  EXPECT_NEAR(p[1].y, 500, 1e-3);
  // Along the diagonal itself: the collinear case still advances to the end.
  p = TrnQProfile(t, {2500, 2500}, {600, 600});
  ASSERT_GE(p.size(), 2u);
  EXPECT_LT(std::hypot(p.back().x - 600, p.back().y - 600), 4.5f);
  for (const Vec3& q : p) {
    EXPECT_NEAR(q.x, q.y, 0.01f);
    EXPECT_EQ(q.z, -160.0f);
  }
}

// ---- Geometry under circles and quads -----------------------------------------------------

// The 2D distance from a point to a triangle (0 inside).
float TrnQDistance(const TrnQTri& tri, Vec2 p) {
  float z;
  if (TrnQOnTriangle(tri, p.x, p.y, &z, 0)) return 0;
  float best = 1e30f;
  for (int k = 0; k < 3; ++k)
    best = std::min(best, Seg2DistSq(p, {tri[k].x, tri[k].y}, {tri[(k + 1) % 3].x, tri[(k + 1) % 3].y}));
  return std::sqrt(best);
}

// Whether two convex polygons overlap (separating axes).
bool TrnQOverlap(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
  for (const auto* poly : {&a, &b})
    for (size_t i = 0; i < poly->size(); ++i) {
      const Vec2 p = (*poly)[i], q = (*poly)[(i + 1) % poly->size()];
      const Vec2 axis{q.y - p.y, p.x - q.x};
      float a0 = 1e30f, a1 = -1e30f, b0 = 1e30f, b1 = -1e30f;
      for (const Vec2& v : a) a0 = std::min(a0, Vec2Dot(v, axis)), a1 = std::max(a1, Vec2Dot(v, axis));
      for (const Vec2& v : b) b0 = std::min(b0, Vec2Dot(v, axis)), b1 = std::max(b1, Vec2Dot(v, axis));
      if (a1 <= b0 || b1 <= a0) return false;
    }
  return true;
}

using TrnQKey = std::array<float, 9>;

std::vector<TrnQKey> TrnQSorted(const std::vector<TrnQTri>& tris) {
  std::vector<TrnQKey> out;
  for (const TrnQTri& t : tris) out.push_back({t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z, t[2].x, t[2].y, t[2].z});
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<TrnQTri> TrnQGeoset(HandleRec* g) {
  std::vector<TrnQTri> out;
  if (!g) return out;
  const CIGrGeosetData* d = GrGeosetFromHandle(g)->data;
  const auto* v = reinterpret_cast<const Vec3*>(d->vertices.Data());
  for (uint32_t k = 0; k + 2 < d->vertexCount; k += 3) out.push_back({v[k], v[k + 1], v[k + 2]});
  return out;
}

TEST_F(TrnQueryTest, GeometryUnderACircleIsTheDrawnTrianglesItMeets) {
  MakeShape(5, 5, ContentTrnShape::Noise);
  View(2, 2);
  const std::vector<TrnQTri> mesh = AllEmitted();
  HandleRec* geoset = nullptr;
  uint32_t key = 0, changed = 9;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(0, 5 * 3072), rad(20, 1500);
  for (int k = 0; k < 12; ++k) {
    const Vec3 circle{pos(rng), pos(rng), rad(rng)};
    TrnQueryGeoCircle(t, circle, &geoset, &key, &changed);
    EXPECT_EQ(changed, 1u);
    std::vector<TrnQTri> expected;
    for (const TrnQTri& tri : mesh)
      if (TrnQDistance(tri, {circle.x, circle.y}) < circle.z) expected.push_back(tri);
    EXPECT_EQ(TrnQSorted(TrnQGeoset(geoset)), TrnQSorted(expected)) << k;
    ASSERT_TRUE(geoset);
    EXPECT_EQ(GrGeosetGetFormat(geoset), 1u);
    EXPECT_EQ(GrGeosetGetIndexCount(geoset), GrGeosetGetVertexCount(geoset));
    // The same circle again: nothing changes, the geoset stays.
    HandleRec* before = geoset;
    TrnQueryGeoCircle(t, circle, &geoset, &key, &changed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, before);
  }
  // Radius 0 removes the geoset and reports a change every time.
  for (int k = 0; k < 2; ++k) {
    TrnQueryGeoCircle(t, {3000, 3000, 0}, &geoset, &key, &changed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(key, 0u);
  }
  // Off the terrain: nothing.
  TrnQueryGeoCircle(t, {-3000, 3000, 100}, &geoset, &key, &changed);
  EXPECT_EQ(geoset, nullptr);
  EXPECT_EQ(changed, 1u);
}

TEST_F(TrnQueryTest, GeometryUnderAQuadAndItsWinding) {
  MakeShape(4, 4, ContentTrnShape::Hill);
  View(1, 1);
  const std::vector<TrnQTri> mesh = AllEmitted();
  HandleRec* geoset = nullptr;
  uint32_t key = 0, changed = 0;
  const Vec2 cw[4] = {{2000, 9000}, {7000, 8000}, {6000, 3500}, {1500, 4500}};
  TrnQueryGeoQuad(t, cw, &geoset, &key, &changed);
  std::vector<TrnQTri> expected;
  const std::vector<Vec2> quad(cw, cw + 4);
  for (const TrnQTri& tri : mesh)
    if (TrnQOverlap(quad, {{tri[0].x, tri[0].y}, {tri[1].x, tri[1].y}, {tri[2].x, tri[2].y}})) expected.push_back(tri);
  const auto found = TrnQGeoset(geoset);
  EXPECT_EQ(TrnQSorted(found), TrnQSorted(expected));
  // Counter-clockwise: the inside tests fail, only triangles an edge of the quad crosses are found.
  const Vec2 ccw[4] = {cw[3], cw[2], cw[1], cw[0]};
  TrnQueryGeoQuad(t, ccw, &geoset, &key, &changed);
  const auto edges = TrnQGeoset(geoset);
  EXPECT_GT(edges.size(), 0u);
  EXPECT_LT(edges.size(), found.size());
  for (const TrnQTri& tri : edges) {
    bool crossed = false;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 3; ++i)
        crossed |= Seg2Intersect(ccw[k], {ccw[(k + 1) % 4].x - ccw[k].x, ccw[(k + 1) % 4].y - ccw[k].y},
                                 {tri[i].x, tri[i].y}, {tri[(i + 1) % 3].x - tri[i].x, tri[(i + 1) % 3].y - tri[i].y});
    EXPECT_TRUE(crossed);
  }
  // A quad without area gives nothing.
  const Vec2 flat[4] = {{100, 100}, {900, 100}, {900, 100}, {100, 100}};
  TrnQueryGeoQuad(t, flat, &geoset, &key, &changed);
  EXPECT_EQ(geoset, nullptr);
  EXPECT_EQ(changed, 1u);
}

TEST_F(TrnQueryTest, GeometryOfAChunkWithoutARecordAndTheIndexList) {
  MakeShape(3, 3, ContentTrnShape::Hill);
  View(1, 1);
  // Chunk (2, 2) loses its record for the query: its cells at full resolution.
  TrnChunk*& slot = t->chunks.slots[TrnChunkIndex(&t->chunks, 2, 2)];
  TrnChunk* kept = slot;
  slot = nullptr;
  HandleRec* geoset = nullptr;
  uint32_t key = 0, changed = 0;
  const Vec3 circle{2 * 3072 + 500, 3072 - 700, 250};  // box x 6394-6894, y 2122-2622: columns 2-7, rows 4-9
  TrnQueryGeoCircle(t, circle, &geoset, &key, &changed);
  slot = kept;
  const auto tris = TrnQGeoset(geoset);
  ASSERT_EQ(tris.size(), 2u * 6 * 6);
  for (size_t k = 0; k < tris.size(); k += 2) {
    // North-west, north-east, south-west; then south-east, north-east, south-west.
    EXPECT_EQ(tris[k][1].x - tris[k][0].x, 96.0f);
    EXPECT_EQ(tris[k][0].y - tris[k][2].y, 96.0f);
    EXPECT_EQ(tris[k + 1][0].x, tris[k][1].x);
    EXPECT_EQ(tris[k + 1][0].y, tris[k][2].y);
    EXPECT_EQ(tris[k][0].z, Z(uint32_t(tris[k][0].x / 96), uint32_t((9216 - tris[k][0].y) / 96)));
  }
  HandleReleaseIfSet(&geoset);
  // Index lists: 0 .. n - 1, one more for an odd count.
  for (const uint32_t n : {1u, 3u, 6u, 16383u}) {
    uint32_t length = 0;
    uint16_t* list = TrnGeoIndexList(n, &length);
    EXPECT_EQ(length, n + (n & 1));
    for (uint32_t i = 0; i < length; ++i) ASSERT_EQ(list[i], i);
    MemFree(list);
  }
  uint32_t length;
  EXPECT_XQ_ASSERT(TrnGeoIndexList(0, &length), "TrnQueryGeo");
  EXPECT_XQ_ASSERT(TrnGeoIndexList(16384, &length), "TrnQueryGeo");
}

TEST_F(TrnQueryTest, GeometryBeyondOneGeosetKeepsTheFirstTriangles) {
  MakeShape(3, 3, ContentTrnShape::Noise);
  View(1, 1);  // the nearest chunks are drawn cell by cell
  HandleRec* geoset = nullptr;
  uint32_t key = 0, changed = 0;
  TakeLog();
  TrnQueryGeoCircle(t, {4608, 4608, 4000}, &geoset, &key, &changed);
  ASSERT_TRUE(geoset);
  EXPECT_EQ(GrGeosetGetVertexCount(geoset), 16383u);
  const auto log = TakeLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("TrnQueryGeo") != std::string::npos; }), 1);
  HandleReleaseIfSet(&geoset);
}

TEST_F(TrnQueryTest, NonFiniteInputsAnswerNothing) {
  MakeShape(2, 2, ContentTrnShape::Hill);
  View(0, 0);
  const float nan = std::nanf("");
  float f = 5, alt = 5;
  EXPECT_FALSE(TrnIntersectSegment(t, {nan, 100, -100}, {200, 200, 100}, &f));
  EXPECT_FALSE(TrnQueryAltitude(t, nan, 100, 10, &alt, nullptr));
  EXPECT_EQ(alt, 0.0f);
  EXPECT_FALSE(TrnQueryAltitudeLod(t, 100, nan, 10, &alt));
  bool ran = true;
  EXPECT_EQ(TrnQProfile(t, {nan, 100}, {500, 500}, &ran).size(), 2u);
  EXPECT_FALSE(ran);
  HandleRec* geoset = nullptr;
  uint32_t key = 7, changed = 0;
  TrnQueryGeoCircle(t, {nan, 100, 50}, &geoset, &key, &changed);
  EXPECT_EQ(geoset, nullptr);
  TrnQueryGeoCircle(t, {100, 100, nan}, &geoset, &key, &changed);
  EXPECT_EQ(geoset, nullptr);
  const Vec2 quad[4] = {{nan, 0}, {100, 100}, {200, 0}, {100, -100}};
  TrnQueryGeoQuad(t, quad, &geoset, &key, &changed);
  EXPECT_EQ(geoset, nullptr);
  EXPECT_EQ(changed, 1u);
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
  EXPECT_EQ(MapTerrainGetChunkLight(0, 0), nullptr);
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
  // No chunk has a light texture yet; a cell beyond the terrain asks for none.
  EXPECT_EQ(MapTerrainGetChunkLight(0, 0), nullptr);
  EXPECT_EQ(MapTerrainGetChunkLight(66, 0), nullptr);
  EXPECT_XQ_ASSERT(MapTerrainUnitSize(size, 5), "TrnQueryBasic");
}

}  // namespace

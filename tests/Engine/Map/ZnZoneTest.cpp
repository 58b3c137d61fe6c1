// Zone rasters, coverage and BSP questions, the BSP checked against
// brute-force polygon geometry on seeded random outlines.
#include "Engine/Map/ZnZoneApi.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kMapBounds[4] = {0, 0, 4 * 3072.0f, 3 * 3072.0f};

// Zones are wound clockwise (x east, y north): their inside is the front.
struct ZoneFixture {
  ZnZonePop pop;
  ZoneFixture() { ZnPopInit(&pop, kMapBounds, false); }
  IZones::Zone* Add(const std::vector<Vec2>& v) {
    return ZnZoneCreate(&pop, static_cast<uint32_t>(v.size()), v.data(), 7, 0, ZN_RASTER_NONE, nullptr);
  }
};

std::vector<Vec2> Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

// Grid of raster codes, row 0 the first (lowest) row.
std::vector<std::vector<uint32_t>> Codes(const ZnZonePop& pop, const IZones::Zone* z) {
  std::vector<std::vector<uint32_t>> rows;
  for (int32_t r = z->raster[1]; r < z->raster[3]; ++r) {
    rows.emplace_back();
    for (int32_t c = z->raster[0]; c < z->raster[2]; ++c) rows.back().push_back(ZnRasterCell(&pop, z, c, r));
  }
  return rows;
}

TEST(ZnZoneRaster, AlignedSquareIsInsideWithBoundaryRing) {
  ZoneFixture f;
  const IZones::Zone* z = f.Add(Rect(192, 192, 192 * 5, 192 * 5));
  EXPECT_EQ(z->raster[0], 1);
  EXPECT_EQ(z->raster[1], 1);
  EXPECT_EQ(z->raster[2], 5);
  EXPECT_EQ(z->raster[3], 5);
  const std::vector<std::vector<uint32_t>> want = {
      {1, 1, 1, 1}, {1, 3, 3, 1}, {1, 3, 3, 1}, {1, 1, 1, 1}};
  EXPECT_EQ(Codes(f.pop, z), want);
}

TEST(ZnZoneRaster, RectangleRules) {
  ZoneFixture f;
  // Wholly inside one cell, touching none of its edges: the corner test says 0.
  const IZones::Zone* small = f.Add({{400, 400}, {420, 450}, {450, 410}});
  EXPECT_EQ(Codes(f.pop, small), (std::vector<std::vector<uint32_t>>{{0, 0, 0, 0}}));
  // Ends exactly on raster lines: ceil of a whole number is itself.
  const IZones::Zone* exact = f.Add(Rect(200, 200, 384, 576));
  EXPECT_EQ(exact->raster[3], 3);
  EXPECT_EQ(f.Add(Rect(200, 200, 384, 577))->raster[3], 4);
  // Five cells wide widens to eight: two bytes a row.
  const uint32_t before = f.pop.rasters.Count();
  const IZones::Zone* wide = f.Add(Rect(10, 10, 192 * 4 + 100, 100));
  EXPECT_EQ(wide->raster[2] - wide->raster[0], 8);
  EXPECT_EQ(f.pop.rasters.Count() - before, 2u);
  EXPECT_EQ(wide->rasterOffset, before);
  // Clipped to the map: nothing below 0 or beyond the bounds.
  const IZones::Zone* edge = f.Add(Rect(-1000, -1000, 100, 100));
  EXPECT_EQ(edge->raster[0], 0);
  EXPECT_EQ(edge->raster[1], 0);
  // Wholly outside the map: an empty rectangle and no bytes.
  const uint32_t mark = f.pop.rasters.Count();
  const IZones::Zone* off = f.Add(Rect(-5000, -5000, -4000, -4000));
  EXPECT_EQ(f.pop.rasters.Count(), mark);
  EXPECT_EQ(ZnZoneCoverage(&f.pop, off, 3, 0, 0), 0u);
  // Far beyond the 32-bit cell numbers: still clipped to the map.
  const IZones::Zone* far = f.Add(Rect(-4e27f, 1e27f, -3e27f, 2e27f));
  EXPECT_EQ(f.pop.rasters.Count(), mark);
  EXPECT_EQ(far->raster[0], far->raster[2]);
}

TEST(ZnZoneRaster, CoverageAtEveryLevel) {
  ZoneFixture f;
  // Raster cells 4 to 11 wide and high are inside (code 3), the ring around
  // them at 3 and 12 is boundary.
  const IZones::Zone* z = f.Add(Rect(192 * 3 + 96, 192 * 3 + 96, 192 * 12 + 96, 192 * 12 + 96));
  struct Case {
    uint32_t level;
    int32_t x, y;
    uint32_t want;
  } cases[] = {
      {0, 8, 8, 3},    // raster cell (4, 4)
      {0, 6, 6, 1},    // (3, 3), the boundary
      {0, 1, 1, 0},    // outside the rectangle
      {1, 5, 5, 3},    {1, 3, 3, 1},  {1, 20, 20, 0},
      {2, 2, 2, 3},    // cells 4-5
      {2, 1, 1, 1},    // cells 2-3: 0 and 1 -> 1
      {3, 1, 1, 3},    // cells 4-7, all inside
      {4, 1, 1, 1},    // cells 8-15, clipped, holding the boundary at 12
      {4, 0, 0, 1},    // 0-7: boundary inside it
      {5, 1, 1, 0},    // 16-31: wholly outside
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZnZoneCoverage(&f.pop, z, c.level, c.x, c.y), c.want) << "level " << c.level << " at " << c.x;
}

TEST(ZnZoneRaster, CoverageClippingAndMixes) {
  ZoneFixture f;
  IZones::Zone* z = f.Add(Rect(0, 0, 400, 400));
  // A hand-made raster: columns 0-3 of two rows, {3, 3, 0, 0} and {3, 0, 3, 0}.
  const uint8_t bytes[2] = {0xF0, 0xCC};
  ZnRasterLoad(&f.pop, 2, bytes);
  z->rasterOffset = 0;
  z->raster[0] = 0, z->raster[1] = 0, z->raster[2] = 4, z->raster[3] = 2;
  EXPECT_EQ(ZnZoneCoverage(&f.pop, z, 2, 0, 0), 3u);  // cells 0-1 x 0-1: 3, 3, 3, 0
  EXPECT_EQ(ZnZoneCoverage(&f.pop, z, 2, 1, 0), 3u);  // 0, 0, 3, 0: a mix without 1
  EXPECT_EQ(ZnZoneCoverage(&f.pop, z, 3, 0, 0), 1u);  // rows 2-3 clipped away
  EXPECT_EQ(ZnZoneCoverage(&f.pop, z, 2, 2, 0), 0u);  // outside the rectangle
  EXPECT_EQ(ZnZoneCoverage(&f.pop, z, 1, 3, 1), 0u);  // a single 0
}

// ---- BSP against brute force ----

std::vector<Vec2> RandomPolygon(std::mt19937& rng, uint32_t n, bool convex) {
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<float> angles(n);
  for (float& a : angles) a = unit(rng) * 6.2831853f;
  std::sort(angles.begin(), angles.end(), std::greater<float>());  // clockwise
  const Vec2 c = {3000 + unit(rng) * 3000, 3000 + unit(rng) * 3000};
  std::vector<Vec2> v;
  for (float a : angles) {
    const float r = convex ? 1500.0f : 300.0f + unit(rng) * 1500.0f;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}

float DistSqToOutline(Vec2 p, const std::vector<Vec2>& v) {
  float best = INFINITY;
  for (size_t i = 0; i < v.size(); ++i) best = std::min(best, Seg2DistSq(p, v[i], v[(i + 1) % v.size()]));
  return best;
}

bool BruteInside(Vec2 p, const std::vector<Vec2>& v) {
  return PolygonWinding(p, v.data(), 0) != 0 || [&] {
    bool in = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
      if ((v[i].y > p.y) != (v[j].y > p.y) &&
          p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
        in = !in;
    return in;
  }();
}

// The parameters along s + t d where the outline crosses it, then each piece
// tested at its middle.
void BruteClip(Vec2 s, Vec2 d, const std::vector<Vec2>& v, bool* any, bool* all) {
  std::vector<float> ts = {0, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    const Vec2 a = v[i], e = {v[(i + 1) % v.size()].x - a.x, v[(i + 1) % v.size()].y - a.y};
    float t = 0, u = 0;
    if (Line2Intersect(s, d, a, e, &t, &u) && t > 0 && t < 1 && u >= 0 && u <= 1) ts.push_back(t);
  }
  std::sort(ts.begin(), ts.end());
  *any = false, *all = true;
  for (size_t i = 0; i + 1 < ts.size(); ++i) {
    if (ts[i + 1] - ts[i] < 1e-6f) continue;
    const float m = 0.5f * (ts[i] + ts[i + 1]);
    const bool in = BruteInside({s.x + m * d.x, s.y + m * d.y}, v);
    *any = *any || in;
    *all = *all && in;
  }
}

TEST(ZnZoneBsp, MatchesBruteForceOnRandomOutlines) {
  std::mt19937 rng(167);
  std::uniform_real_distribution<float> world(1000, 8000), radius(1, 400);
  for (int round = 0; round < 60; ++round) {
    const bool convex = round % 2 == 0;
    const uint32_t n = 3 + static_cast<uint32_t>(rng() % 98);
    const std::vector<Vec2> v = RandomPolygon(rng, n, convex);
    ZoneFixture f;
    const IZones::Zone* z = f.Add(v);
    for (int k = 0; k < 300; ++k) {
      const Vec2 p = {world(rng), world(rng)};
      const float edge2 = DistSqToOutline(p, v);
      if (edge2 < 1e-2f) continue;
      const bool inside = BruteInside(p, v);
      ASSERT_EQ(ZnZoneContainsPoint(&f.pop, z, p), inside) << "round " << round << " point " << k;
      const float r = radius(rng);
      const bool circle = ZnZoneContainsCircle(&f.pop, z, p, r);
      const bool brute = inside && edge2 >= r * r;
      // Nodes are cut at their lines, so a concave outline may refuse a
      // circle that only crosses an extended line; never the other way round.
      if (convex || brute == false) {
        if (std::fabs(std::sqrt(edge2) - r) > 1e-2f) ASSERT_EQ(circle, brute) << "round " << round << " circle " << k;
      } else if (circle) {
        ASSERT_TRUE(brute);
      }
      const Vec2 q = {world(rng), world(rng)}, d = {q.x - p.x, q.y - p.y};
      bool any = false, all = false, bAny = false, bAll = false;
      ZnZoneClipSegment(&f.pop, z, p, d, &any, &all);
      BruteClip(p, d, v, &bAny, &bAll);
      if (DistSqToOutline(q, v) < 1e-2f) continue;
      ASSERT_EQ(any, bAny) << "round " << round << " segment " << k << " " << p.x << "," << p.y << " " << q.x << "," << q.y;
      ASSERT_EQ(all, bAll) << "round " << round << " segment " << k;
    }
  }
}

// Asked for every groundcover placement: the walk costs no heap calls, even
// on a ragged outline that keeps many nodes pending.
TEST(ZnZoneBsp, CircleTestsMakeNoHeapCalls) {
  std::mt19937 rng(185);
  const std::vector<Vec2> v = RandomPolygon(rng, 400, false);
  ZoneFixture f;
  const IZones::Zone* z = f.Add(v);
  std::uniform_real_distribution<float> world(1000, 8000), radius(1, 1500);
  std::vector<std::pair<Vec2, float>> circles;
  for (int k = 0; k < 300; ++k) circles.push_back({{world(rng), world(rng)}, radius(rng)});
  uint32_t inside = 0;
  AllocCounter counter;
  for (const auto& [p, r] : circles) inside += ZnZoneContainsCircle(&f.pop, z, p, r);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  EXPECT_GT(inside, 0u);
}

TEST(ZnZoneBsp, BuildIsRepeatable) {
  std::mt19937 rng(5);
  const std::vector<Vec2> v = RandomPolygon(rng, 40, false);
  Array<ZnBspNode> a, b;
  ZnBspBuild(&a, 40, v.data());
  ZnBspBuild(&b, 40, v.data());
  ASSERT_EQ(a.Count(), b.Count());
  for (uint32_t i = 0; i < a.Count(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].dy, b[i].dy);
    EXPECT_EQ(a[i].front, b[i].front);
    EXPECT_EQ(a[i].back, b[i].back);
  }
}

TEST(ZnZoneBsp, EdgeCases) {
  ZoneFixture f;
  const IZones::Zone* z = f.Add(Rect(1000, 1000, 2000, 2000));
  // Centre inside, crossing the right edge.
  EXPECT_TRUE(ZnZoneContainsCircle(&f.pop, z, {1900, 1500}, 50));
  EXPECT_FALSE(ZnZoneContainsCircle(&f.pop, z, {1900, 1500}, 150));
  // Segments lying on an edge's line go to its back, the outside.
  const Vec2 along[4][2] = {{{1000, 1200}, {0, 500}},
                            {{1200, 2000}, {500, 0}},
                            {{2000, 1800}, {0, -500}},
                            {{1800, 1000}, {-500, 0}}};
  for (const auto& s : along) {
    bool any = true, all = true;
    ZnZoneClipSegment(&f.pop, z, s[0], s[1], &any, &all);
    EXPECT_FALSE(any);
    EXPECT_FALSE(all);
  }
  bool any = false, all = false;
  ZnZoneClipSegment(&f.pop, z, {500, 1500}, {1000, 0}, &any, &all);
  EXPECT_TRUE(any);
  EXPECT_FALSE(all);
  EXPECT_EQ(ZnLineDistanceSq({0, 0, 3, 4, -1, -1}, {4, -3}), 25.0f);
}

}  // namespace

// The obstacle grid: filing circles in cells, the stored form, point tests
// and the moving-circle sweep against the closed-form answer.
#include "Engine/Path/PathApi.h"

#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

PathObstacleGrid ObstacleGridOf(const float rect[4], const std::vector<PathObstaclePlacement>& placements) {
  PathObstacleGrid grid;
  EXPECT_TRUE(PathObstacleBuild(rect, uint32_t(placements.size()), placements.data(), &grid));
  return grid;
}

// The circles filed in a cell, as x values.
std::vector<float> ObstacleCellXs(const PathObstacleGrid& g, uint32_t column, uint32_t row) {
  const PathObstacleCell& c = g.cells[row * g.columns + column];
  std::vector<float> xs;
  for (uint32_t i = 0; i < c.count; ++i) xs.push_back(c.first[i].x);
  return xs;
}

TEST(PathObstacle, GridSizeAndFiling) {
  struct Size {
    float rect[4];
    uint32_t columns, rows;
  };
  for (const Size& s : {Size{{0, 0, 3000, 1500}, 3, 2}, Size{{-3072, -3072, 3072, 3072}, 6, 6},
                        Size{{0, 0, 1024, 1024}, 1, 1}, Size{{0, 0, 1025, 1}, 2, 1}}) {
    const PathObstacleGrid g = ObstacleGridOf(s.rect, {});
    EXPECT_EQ(g.columns, s.columns);
    EXPECT_EQ(g.rows, s.rows);
    EXPECT_EQ(g.cells.Count(), s.columns * s.rows);
  }
  const float rect[4] = {0, 0, 3072, 3072};
  // (1000, 500) radius 10 reaches x 890 to 1110 with its margin: columns 0
  // and 1 of row 2 (rows run down from y 3072). (2500, 2500) radius 0 adds nothing.
  const PathObstacleGrid g = ObstacleGridOf(rect, {{1000, 500, 10}, {2500, 2500, 0}, {200, 2900, 50}});
  EXPECT_EQ(g.circles.Count(), 3u);
  EXPECT_EQ(ObstacleCellXs(g, 0, 2), std::vector<float>{1000});
  EXPECT_EQ(ObstacleCellXs(g, 1, 2), std::vector<float>{1000});
  EXPECT_EQ(ObstacleCellXs(g, 2, 2), std::vector<float>{});
  EXPECT_EQ(ObstacleCellXs(g, 0, 0), std::vector<float>{200});
  EXPECT_EQ(ObstacleCellXs(g, 1, 1), std::vector<float>{});
}

TEST(PathObstacle, PointsInsideCircles) {
  const float rect[4] = {0, 0, 3072, 3072};
  const PathObstacleGrid g = ObstacleGridOf(rect, {{1020, 500, 10}, {5, 1500, 20}, {2000, 2000, 10}});
  struct Case {
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {1015, 500, true},   // column 0
      {1025, 500, true},   // column 1: the circle near the border is filed in both
      {1030, 500, false},  // exactly on the circle
      {2000, 2010, false},
      {2000, 2009.5f, true},
      {0, 1500, false},  // on the map rectangle's boundary
      {1, 1500, true},
  };
  for (const Case& c : cases) EXPECT_EQ(PathObstacleContains(&g, rect, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(PathObstacle, WriteAndReadRoundTrip) {
  const float rect[4] = {-2048, -1024, 2048, 1024};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> x(-2100, 2100), y(-1100, 1100), r(0, 300);
  std::vector<PathObstaclePlacement> placements;
  for (int i = 0; i < 200; ++i) placements.push_back({x(rng), y(rng), r(rng)});
  const PathObstacleGrid g = ObstacleGridOf(rect, placements);
  Array<uint8_t> bytes;
  PathObstacleWrite(&g, &bytes);
  EXPECT_EQ(bytes.Count(), 6 + 3 * g.cells.Count() + 12 * g.circles.Count());
  PathObstacleGrid back;
  ASSERT_TRUE(PathObstacleRead(&back, bytes.Data(), bytes.Data() + bytes.Count()));
  EXPECT_EQ(back.columns, g.columns);
  EXPECT_EQ(back.rows, g.rows);
  for (uint32_t row = 0; row < g.rows; ++row)
    for (uint32_t col = 0; col < g.columns; ++col)
      EXPECT_EQ(ObstacleCellXs(back, col, row), ObstacleCellXs(g, col, row));
  EXPECT_FALSE(PathObstacleRead(&back, bytes.Data(), bytes.Data() + bytes.Count() - 1));
}

TEST(PathObstacle, WhatTheStoredFormCannotHoldIsDroppedWhole) {
  // Wholly outside the map: nothing filed, nothing logged.
  const float rect[4] = {0, 0, 2048, 2048};
  // A negative radius is the caller's mistake.
  PathObstacleGrid bad;
  const PathObstaclePlacement negative{100, 100, -1};
  EXPECT_XQ_ASSERT(PathObstacleBuild(rect, 1, &negative, &bad), "negative radius");
  {
    LogLines log;
    const PathObstacleGrid g = ObstacleGridOf(rect, {{-500, 500, 10}, {500, 5000, 10}});
    EXPECT_EQ(g.circles.Count(), 0u);
    EXPECT_TRUE(log.Lines().empty());
  }
  // 300 circles in one cell: the first 255 are kept; a later one that
  // straddles into the full cell goes whole, one in another cell stays.
  std::vector<PathObstaclePlacement> many;
  for (int i = 0; i < 300; ++i) many.push_back({100.0f + i, 100, 1});
  many.push_back({1020, 300, 10});
  many.push_back({1900, 1900, 10});
  {
    LogLines log;
    const PathObstacleGrid g = ObstacleGridOf(rect, many);
    EXPECT_EQ(ObstacleCellXs(g, 0, 1).size(), 255u);
    EXPECT_EQ(ObstacleCellXs(g, 0, 1).back(), 354.0f);
    EXPECT_TRUE(ObstacleCellXs(g, 1, 1).empty());
    EXPECT_EQ(ObstacleCellXs(g, 1, 0), std::vector<float>{1900});
    EXPECT_TRUE(log.Has("46 circles dropped"));
  }
  // 65,536 cells with a circle each: the last one does not fit the entry count.
  const float big[4] = {0, 0, 256 * 1024, 256 * 1024};
  std::vector<PathObstaclePlacement> grid;
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) grid.push_back({c * 1024 + 512.0f, r * 1024 + 512.0f, 1});
  LogLines log;
  const PathObstacleGrid g = ObstacleGridOf(big, grid);
  EXPECT_EQ(g.circles.Count(), 65535u);
  EXPECT_TRUE(log.Has("1 circles dropped"));
  Array<uint8_t> bytes;
  PathObstacleWrite(&g, &bytes);
  PathObstacleGrid back;
  EXPECT_TRUE(PathObstacleRead(&back, bytes.Data(), bytes.Data() + bytes.Count()));
}

// The closed form over every circle: the smallest fraction of d at which a
// circle of radius r moving from p touches one it moves toward.
double SweepEveryCircle(const std::vector<PathObstaclePlacement>& all, double px, double py, double dx, double dy,
                        double r) {
  double best = std::numeric_limits<double>::infinity();
  for (const PathObstaclePlacement& c : all) {
    const double ox = px - c.x, oy = py - c.y, u = r + c.radius;
    const double t = ox * dx + oy * dy;
    if (t >= 0) continue;
    if (ox * ox + oy * oy < u * u) return 0;
    const double a = dx * dx + dy * dy, disc = t * t - a * (ox * ox + oy * oy - u * u);
    if (disc > 0) best = std::min(best, (-t - std::sqrt(disc)) / a);
  }
  return best;
}

float GridSweep(const PathObstacleGrid& g, const float rect[4], float px, float py, float dx, float dy, float r,
            Vec2* centre = nullptr) {
  const float query[4] = {std::fmin(px, px + dx) - 200, std::fmin(py, py + dy) - 200, std::fmax(px, px + dx) + 200,
                          std::fmax(py, py + dy) + 200};
  Vec2 c;
  float q;
  const float s = PathObstacleSweep(&g, rect, {px, py}, {dx, dy}, r, query, &c, &q);
  if (centre) *centre = c;
  return s;
}

TEST(PathObstacle, SweepCases) {
  const float rect[4] = {0, 0, 4096, 4096};
  const PathObstacleGrid g = ObstacleGridOf(rect, {{500, 500, 10}, {2000, 2000, 50}});
  const float inf = std::numeric_limits<float>::infinity();
  Vec2 c;
  EXPECT_EQ(GridSweep(g, rect, 400, 500, 0, 0, 5), inf);
  // Overlapping and moving toward it: 0 with that circle; moving away: ignored.
  EXPECT_EQ(GridSweep(g, rect, 490, 500, 100, 0, 5, &c), 0.0f);
  EXPECT_EQ(c.x, 500);
  EXPECT_EQ(GridSweep(g, rect, 490, 500, -100, 0, 5), inf);
  // Passing at exactly the sum of the radii does not touch; a hair closer does.
  EXPECT_EQ(GridSweep(g, rect, 400, 485, 200, 0, 5), inf);
  EXPECT_NEAR(GridSweep(g, rect, 400, 485.5f, 200, 0, 5), (100 - std::sqrt(15.0 * 15 - 14.5 * 14.5)) / 200, 1e-5);
  // Head on: touches after 85 of 200 units.
  EXPECT_NEAR(GridSweep(g, rect, 400, 500, 200, 0, 5, &c), 85.0f / 200, 1e-6);
  EXPECT_EQ(c.x, 500);
  // A long move stops with the first cell that holds a touch.
  EXPECT_NEAR(GridSweep(g, rect, 400, 2000, 3000, 0, 5, &c), 1545.0f / 3000, 1e-6);
  EXPECT_EQ(c.x, 2000);
  // An empty grid never hits.
  PathObstacleGrid none;
  EXPECT_EQ(GridSweep(none, rect, 400, 500, 200, 0, 5), inf);
}

TEST(PathObstacle, SweepMatchesTheClosedFormOnRandomCases) {
  const float rect[4] = {0, 0, 16384, 16384};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(0, 16384), rad(5, 60), len(50, 400), angle(0, 6.2831853f);
  std::vector<PathObstaclePlacement> circles;
  for (int i = 0; i < 3000; ++i) circles.push_back({pos(rng), pos(rng), rad(rng)});
  const PathObstacleGrid g = ObstacleGridOf(rect, circles);
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const float px = pos(rng), py = pos(rng), l = len(rng), a = angle(rng), r = rad(rng);
    const float dx = l * std::cos(a), dy = l * std::sin(a);
    const double want = SweepEveryCircle(circles, px, py, dx, dy, r);
    const float got = GridSweep(g, rect, px, py, dx, dy, r);
    if (want <= 1) {
      ++hits;
      EXPECT_NEAR(got, want, 1e-4) << i;
    } else {
      EXPECT_GT(got, 1.0f) << i;
    }
  }
  EXPECT_GT(hits, 300);
}

TEST(PathObstacle, TheSetsLineWalkAndPointTestUseItsGrid) {
  PathSetPtr set = PathBuiltImport({PathBuildOne(PathBuildRoom(0, 0, 2000, 2000)).bytes});
  ASSERT_TRUE(set);
  const float rect[4] = {0, 0, 2048, 2048};
  ASSERT_TRUE(PathObstacleBuild(rect, 1, std::vector<PathObstaclePlacement>{{1000, 1000, 50}}.data(),
                                &set->data->obstacles));
  const float query[4] = {0, 0, 2048, 2048};
  Vec2 c;
  float q = 0;
  // Only the circles count: the walls of the room do not stop the sweep.
  EXPECT_NEAR(PathLineWalk(set.get(), rect, {500, 1000}, {1000, 0}, 10, query, &c, &q), 440.0f / 1000, 1e-6);
  EXPECT_EQ(q, 50.0f);
  EXPECT_EQ(PathLineWalk(set.get(), rect, {500, 500}, {3000, 0}, 10, query, &c, &q),
            std::numeric_limits<float>::infinity());
  PathPosition p;
  p.x = 1020, p.y = 1000;
  EXPECT_FALSE(PathPointOnMap(set.get(), rect, p));
  p.x = 1060;
  EXPECT_TRUE(PathPointOnMap(set.get(), rect, p));
}

}  // namespace

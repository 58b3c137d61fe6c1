// Ground cell culling: row ranges against the footprint's convex hull
// (Boost.Geometry), the footprint's bounds and the edge cases of the rows.
#include "Engine/Graphics/GrInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
using Pt = bg::model::d2::point_xy<double>;
using Poly = bg::model::polygon<Pt>;

// Side of a square ground cell. A coordinate divided by it and floored gives its column or row: x
// = 190 falls in column 0, x = 192 opens column 1, and x = -1 falls in column -1.
constexpr float kCell = 192;

class GrCullTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    MakeDevice();
  }

  // Points the current camera by angles in radians. Yaw turns from +x within the ground plane and
  // a negative pitch tilts downwards: yaw 0 with pitch -0.8 looks along about (0.70, 0, -0.72).
  // Callers keep the pitch above -1.3, because straight down would be parallel to the up vector.
  static void LookDown(Vec3 eye, float yaw, float pitch, float fov, float aspect, float depth) {
    Vec3 dir = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, Vec3Sum(eye, dir), {0, 0, 1});
    GrTransIdentity(GR_STACK_PROJECTION);
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, fov, depth, aspect);
  }

  // Bounds are first column, first row, end column, end row, with the ends exclusive. The rows
  // pair is half-open too, and ranges[g - rows[0]] holds the first and end column of row g.
  struct Result {
    int bounds[4];
    int rows[2];
    std::vector<std::array<int, 2>> ranges;
  };
  // The whole footprint with two rows of margin on either side.
  static Result Cull() {
    Result r;
    const float cell[2] = {kCell, kCell};
    const int none[2] = {0, 0};
    // An empty row span allows null ranges, so this first call finds just the bounds that size the
    // second one.
    EXPECT_EQ(GrCullCells(cell, none, nullptr, r.bounds), r.bounds);
    r.rows[0] = r.bounds[1] - 2;
    r.rows[1] = r.bounds[3] + 2;
    r.ranges.resize(r.rows[1] - r.rows[0]);
    int again[4];
    // The cast relies on std::array<int, 2> being laid out like int[2].
    GrCullCells(cell, r.rows, reinterpret_cast<int(*)[2]>(r.ranges.data()), again);
    EXPECT_EQ(std::vector<int>(again, again + 4), std::vector<int>(r.bounds, r.bounds + 4));
    return r;
  }
};

TEST_F(GrCullTest, RowRangesCoverTheFootprintAndReachAtMostOneColumnBeyond) {
  // The fixed seed repeats the same camera sequence in every run of a build, so the camera number
  // in a failure message can be reproduced.
  std::mt19937 rng(29);
  auto U = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  int rowsChecked = 0;
  for (int n = 0; n < 120; ++n) {
    GrTransTestReset();
    LookDown({U(-20000, 20000), U(-20000, 20000), U(100, 3000)}, U(-3.14f, 3.14f), U(-1.3f, -0.15f),
             U(0.5f, 1.3f), U(1, 2), U(1500, 9000));
    const CIGrCamera* c = GrTransGetCamera();
    Result r = Cull();

    bg::model::multi_point<Pt> cloud;
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (const Vec3& p : c->points) {
      bg::append(cloud, Pt(p.x, p.y));
      minX = std::min(minX, double(p.x));
      maxX = std::max(maxX, double(p.x));
      minY = std::min(minY, double(p.y));
      maxY = std::max(maxY, double(p.y));
    }
    // Low sides round down and high sides round up, which makes the box half-open: x from -100 to
    // 200 gives columns -1 up to, but not including, 2.
    EXPECT_EQ(r.bounds[0], int(std::floor(minX / kCell)));
    EXPECT_EQ(r.bounds[1], int(std::floor(minY / kCell)));
    EXPECT_EQ(r.bounds[2], int(std::ceil(maxX / kCell)));
    EXPECT_EQ(r.bounds[3], int(std::ceil(maxY / kCell)));
    Poly hull;
    bg::convex_hull(cloud, hull);

    for (int g = r.rows[0]; g < r.rows[1]; ++g) {
      const auto& range = r.ranges[g - r.rows[0]];
      if (g < r.bounds[1] || g >= r.bounds[3]) {
        EXPECT_EQ(range, (std::array<int, 2>{0, 0})) << "row " << g;
        continue;
      }
      Poly band;
      // The strip is 10 units wider than the footprint on both sides, so that just the two row
      // edges cut the hull.
      bg::convert(bg::model::box<Pt>(Pt(minX - 10, g * double(kCell)), Pt(maxX + 10, (g + 1) * double(kCell))),
                  band);
      bg::model::multi_polygon<Poly> part;
      bg::intersection(hull, band, part);
      if (bg::area(part) < 1e-3) continue;  // the hull only touches the band
      double lo = 1e30, hi = -1e30;
      for (const Poly& poly : part) {
        for (const Pt& p : poly.outer()) {
          lo = std::min(lo, p.x());
          hi = std::max(hi, p.x());
        }
      }
      // Slack for rounding near a cell boundary. Away from one, lo = 200 lets the range start at 1
      // or 0, and hi = 500 lets it end at 2 or 3.
      const double eps = 0.05;
      EXPECT_LE(range[0], std::floor((lo + eps) / kCell)) << "camera " << n << " row " << g;
      EXPECT_GE(range[1], std::floor((hi - eps) / kCell)) << "camera " << n << " row " << g;
      EXPECT_GE(range[0], std::floor((lo - eps) / kCell) - 1) << "camera " << n << " row " << g;
      EXPECT_LE(range[1], std::floor((hi + eps) / kCell) + 1) << "camera " << n << " row " << g;
      ++rowsChecked;
    }
    if (HasFailure()) return;
  }
  // Rows can be skipped above, so this keeps the test from passing with next to nothing compared.
  EXPECT_GT(rowsChecked, 1000);
}

TEST_F(GrCullTest, AFootprintNarrowerThanACellGivesOneOrTwoColumns) {
  // Within one cell, then across the boundary at x = 192.
  for (auto [x, columns] : {std::pair{100.0f, 1}, std::pair{190.0f, 2}}) {
    GrTransTestReset();
    // The view leans towards +x and is just 40 deep, so from x = 190 the footprint crosses 192 and
    // from x = 100 it stays in column 0.
    LookDown({x, 90, 60}, 0.3f, -1.2f, 0.3f, 1, 40);
    Result r = Cull();
    ASSERT_LE(r.bounds[3] - r.bounds[1], 2);
    for (int g = r.bounds[1]; g < r.bounds[3]; ++g) {
      const auto& range = r.ranges[g - r.rows[0]];
      EXPECT_EQ(range[0], 0) << x;
      EXPECT_EQ(range[1] - range[0], columns) << x;
    }
    // The last row itself and the rows around are empty.
    EXPECT_EQ(r.ranges[r.bounds[3] - r.rows[0]], (std::array<int, 2>{0, 0}));
    EXPECT_EQ(r.ranges.front(), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(r.ranges.back(), (std::array<int, 2>{0, 0}));
  }
}

TEST_F(GrCullTest, ALineFoundTwiceCountsOnce) {
  // Far points 1 and 2 share x and y, so edges (0, 1) and (1, 2) give one line;
  // with the plane signs below six edges pass and only five lines are distinct.
  const Plane planes[5] = {{{-1, 0, 0.5f}, 0}, {{0, -1, -0.5f}, 0}, {{-1, 0, 0.5f}, 0}, {{1, 0, -0.5f}, 0},
                           {{0, 1, -0.5f}, 0}};
  const Vec3 points[5] = {{0, 0, 100}, {-100, 200, 0}, {-100, 200, 10}, {100, 210, 0}, {50, 300, 0}};
  const float cell[2] = {kCell, kCell};
  const int rows[2] = {0, 0};
  int bounds[4];
  EXPECT_EQ(GrCullCellsFrom(planes, points, cell, rows, nullptr, bounds), bounds);
  // x spans -100 to 100 and y spans 0 to 300: the floors are -1 and 0, and 0.52 and 1.56 round up
  // to 1 and 2.
  EXPECT_EQ(std::vector<int>(bounds, bounds + 4), (std::vector<int>{-1, 0, 1, 2}));

  // A genuinely sixth line is refused.
  Vec3 moved[5] = {points[0], points[1], {-100, 190, 10}, points[3], points[4]};
  // Point 2 now differs from point 1 in y, so the lines that coincided separate. The refusal comes
  // although no rows are asked for.
  EXPECT_XQ_ASSERT(GrCullCellsFrom(planes, moved, cell, rows, nullptr, bounds), "GrCullCells");
}

TEST_F(GrCullTest, ArgumentChecks) {
  LookDown({0, 0, 500}, 0, -0.8f, 1, 1.5f, 3000);
  int bounds[4], ranges[4][2];
  const int rows[2] = {0, 4}, none[2] = {0, 0};
  const float zero[2] = {0, kCell}, negative[2] = {kCell, -1}, cell[2] = {kCell, kCell};
  EXPECT_XQ_ASSERT(GrCullCells(zero, rows, ranges, bounds), "GrCullCells");
  EXPECT_XQ_ASSERT(GrCullCells(negative, rows, ranges, bounds), "GrCullCells");
  EXPECT_XQ_ASSERT(GrCullCells(cell, rows, nullptr, bounds), "GrCullCells");  // rows without ranges
  EXPECT_XQ_ASSERT(GrCullCells(cell, none, nullptr, nullptr), "GrCullCells");
  // The return value is the bounds pointer passed in, hence null here.
  EXPECT_EQ(GrCullCells(cell, rows, ranges, nullptr), nullptr);  // ranges alone are fine
}

}  // namespace

// Building path maps from walls: each case builds, writes the expanded form,
// imports it with the reader and queries the result.
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathBuildApi.h"

#include "support/LogLines.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

bool Locates(PathMapSet* set, uint32_t plane, double x, double y) {
  PathPosition p;
  p.x = float(x);
  p.y = float(y);
  p.plane = int32_t(plane);
  return FindTrapezoid(set, p) != nullptr;
}

double Area(const PathTrapezoid& t) {
  return (t.highY - t.lowY) * ((t.highRightX - t.highLeftX) + (t.lowRightX - t.lowLeftX)) / 2;
}

TEST(PathBuild, SquareRoomHoldsOnlyItsInside) {
  const PathBuildInput in = PathBuildRoom(-100, -50, 300, 250);
  LogLines log;
  const PathBuiltPlane built = PathBuildOne(in);
  ASSERT_EQ(built.ok, 1) << (log.Lines().empty() ? "" : log.Lines()[0]);
  PathSetPtr set = PathBuiltImport({built.bytes});
  ASSERT_TRUE(set);
  const PathPlane& plane = set->data->planes[0];
  double area = 0;
  for (uint32_t i = 0; i < plane.trapezoidCount; ++i) area += Area(plane.trapezoids[i]);
  EXPECT_NEAR(area, 400.0 * 300.0, 1e-3);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-300, 500), y(-250, 450);
  for (int i = 0; i < 500; ++i) {
    const double px = x(rng), py = y(rng);
    const bool inside = px > -99.9 && px < 299.9 && py > -49.9 && py < 249.9;
    const bool outside = px < -100.1 || px > 300.1 || py < -50.1 || py > 250.1;
    if (inside) EXPECT_TRUE(Locates(set.get(), 0, px, py)) << px << "," << py;
    if (outside) EXPECT_FALSE(Locates(set.get(), 0, px, py)) << px << "," << py;
  }
}

TEST(PathBuild, SeedOutsideTheWallsFailsThePlane) {
  PathBuildInput in = PathBuildRoom(0, 0, 100, 100);
  in.seeds = {{500, 500, 0}};
  LogLines log;
  EXPECT_EQ(PathBuildOne(in).ok, 0);
  EXPECT_TRUE(log.Has("Failure: Infinite trapezoid bounds"));
}

}  // namespace

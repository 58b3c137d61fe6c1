// Level walls on built path maps: a wall along x must part the trapezoids
// above it from those below, for locating, the route search and the walk.
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathBuildApi.h"

#include "support/LogLines.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

PathPosition LevelAt(double x, double y) {
  PathPosition p;
  p.x = float(x);
  p.y = float(y);
  return p;
}

PathSetPtr LevelBuilt(const PathBuildInput& in) {
  LogLines log;
  const PathBuiltPlane built = PathBuildOne(in);
  EXPECT_EQ(built.ok, 1) << (log.Lines().empty() ? "" : log.Lines()[0]);
  return PathBuiltImport({built.bytes});
}

// The route's length from `from`, and whether every way point is on the map.
double LevelRouteLength(PathMapSet* set, double x0, double y0, double x1, double y1) {
  std::vector<PathPosition> points(64);
  uint32_t count = 0;
  PathFindRouteLimited(set, LevelAt(x0, y0), LevelAt(x1, y1), 1e9f, 64, &count, points.data());
  EXPECT_GE(count, 1u);
  double length = 0, px = x0, py = y0;
  for (uint32_t i = 0; i < count; ++i) {
    length += std::hypot(points[i].x - px, points[i].y - py);
    px = points[i].x, py = points[i].y;
  }
  EXPECT_NEAR(px, x1, 0.01);
  EXPECT_NEAR(py, y1, 0.01);
  return length;
}

class PathBuildLevelWalls : public MapContextTest {};

TEST_F(PathBuildLevelWalls, InnerLevelWallPartsAboveFromBelow) {
  struct Case {
    const char* name;
    double size;  // the room is size x size, the wall from 0.2 to 0.8 of it at half height
    double seedY;
  };
  // Seeded on the wall itself the plane used to come out empty.
  const Case cases[] = {{"seed below", 100, 10}, {"seed on the wall", 1000, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double s = c.size, h = s / 2;
    PathBuildInput in = PathBuildRoom(0, 0, s, s);
    in.Wall(0.2 * s, h, 0.8 * s, h);
    in.seeds = {{h, c.seedY, 0}};
    PathSetPtr set = LevelBuilt(in);
    ASSERT_TRUE(set);
    ASSERT_TRUE(FindTrapezoid(set.get(), LevelAt(h, 0.1 * s)));
    ASSERT_TRUE(FindTrapezoid(set.get(), LevelAt(h, 0.9 * s)));
    // Across the wall's middle the way leads round one of its ends.
    const double around = 2 * std::hypot(0.3 * s, 0.1 * s);
    EXPECT_GE(LevelRouteLength(set.get(), h, 0.6 * s, h, 0.4 * s), around - 0.01 * s);
    // Past its end the way is straight.
    EXPECT_NEAR(LevelRouteLength(set.get(), 0.1 * s, 0.6 * s, 0.1 * s, 0.4 * s), 0.2 * s, 0.01);
    // A straight walk down from above stops on the wall.
    PathPosition out[8];
    uint32_t count = 0;
    ASSERT_TRUE(PathFindRoute(set.get(), LevelAt(h, 0.6 * s), 0, -1, float(0.2 * s), true, 8, &count, out));
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(out[0].y, h, 0.01 * s);
  }
}

// Two rooms side by side whose top and bottom walls lie on the same lines
// and whose facing walls are cut at the same heights: the cut points share
// their y, and a wall end was once taken into the trapezoid below the one
// holding it, opening the plane to the outside.
TEST_F(PathBuildLevelWalls, RoomsOnTheSameLinesBuild) {
  PathBuildInput in;
  for (double x : {0.0, 1400.0}) {
    const double near = x == 0 ? 1000 : 1400, far = x == 0 ? 0 : 2400;
    in.Wall(far, 0, near, 0);
    in.Wall(near, 0, near, 400);
    in.Wall(near, 400, near, 600);
    in.Wall(near, 600, near, 1000);
    in.Wall(near, 1000, far, 1000);
    in.Wall(far, 1000, far, 0);
    in.Seed(x + 1, 1);
  }
  PathSetPtr set = LevelBuilt(in);
  ASSERT_TRUE(set);
  EXPECT_TRUE(FindTrapezoid(set.get(), LevelAt(500, 500)));
  EXPECT_TRUE(FindTrapezoid(set.get(), LevelAt(1900, 500)));
  EXPECT_FALSE(FindTrapezoid(set.get(), LevelAt(1200, 500)));
}

}  // namespace

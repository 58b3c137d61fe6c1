// The build BSP: how each new wall is cut by the walls kept before it.
#include "Engine/Path/PathBuildApi.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Cut {
  double t;
  bool vertex;
};

struct BspCase {
  const char* name;
  std::vector<PathBuildSegment> earlier;
  PathBuildSegment wall;
  bool kept;
  std::vector<Cut> cuts;
  double clipped[4];  // upper x, y, lower x, y
};

PathBuildSegment W(double x0, double y0, double x1, double y1) { return PathBuildSegmentOf(x0, y0, x1, y1); }

TEST(PathBsp, CutsEachWallByTheWallsBeforeIt) {
  const BspCase cases[] = {
      {"first wall whole", {}, W(0, 10, 0, 0), true, {{0, true}, {1, true}}, {0, 10, 0, 0}},
      {"meets an earlier end", {W(0, 10, 0, 0)}, W(0, 10, 10, 20), true, {{0, true}, {1, false}}, {10, 20, 0, 10}},
      {"crosses two", {W(2, 10, 2, -10), W(6, 10, 6, -10)}, W(0, 0, 8, 0), true,
       {{0, true}, {0.25, true}, {0.75, true}, {1, true}}, {8, 0, 0, 0}},
      {"passes an end", {W(4, 0, 4, -10)}, W(0, 0, 8, 0), true, {{0, true}, {0.5, false}, {1, true}}, {8, 0, 0, 0}},
      {"along an earlier wall", {W(0, 0, 0, 100)}, W(0, 20, 0, 80), false, {}, {}},
      {"end along a collinear wall", {W(0, 0, 0, 50)}, W(0, 100, 0, 20), true, {{0, true}, {0.625, false}},
       {0, 100, 0, 50}},
  };
  for (const BspCase& c : cases) {
    SCOPED_TRACE(c.name);
    PathBsp* bsp = PathBspCreate(0);
    Array<IPath::BspParam> params;
    PathBuildSegment clipped{};
    for (const PathBuildSegment& e : c.earlier) ASSERT_TRUE(PathBspClip(bsp, e, &clipped, &params));
    EXPECT_EQ(PathBspClip(bsp, c.wall, &clipped, &params), c.kept);
    ASSERT_EQ(params.Count(), c.cuts.size());
    for (uint32_t i = 0; i < params.Count(); ++i) {
      EXPECT_DOUBLE_EQ(params[i].t, c.cuts[i].t) << i;
      EXPECT_EQ(params[i].vertex != 0, c.cuts[i].vertex) << i;
    }
    if (c.kept) {
      EXPECT_DOUBLE_EQ(clipped.ux, c.clipped[0]);
      EXPECT_DOUBLE_EQ(clipped.uy, c.clipped[1]);
      EXPECT_DOUBLE_EQ(clipped.lx, c.clipped[2]);
      EXPECT_DOUBLE_EQ(clipped.ly, c.clipped[3]);
    }
    PathBspDestroy(bsp);
  }
}

// A wall that lies along earlier ones adds nothing: a third wall crossing the
// same stretch is cut only by the first.
TEST(PathBsp, SkippedWallIsNotKept) {
  PathBsp* bsp = PathBspCreate(0);
  Array<IPath::BspParam> params;
  PathBuildSegment clipped{};
  ASSERT_TRUE(PathBspClip(bsp, W(0, 0, 0, 100), &clipped, &params));
  ASSERT_FALSE(PathBspClip(bsp, W(0, 10, 0, 90), &clipped, &params));
  ASSERT_TRUE(PathBspClip(bsp, W(-10, 50, 10, 50), &clipped, &params));
  EXPECT_EQ(params.Count(), 3u);
  PathBspDestroy(bsp);
}


// Walls filed in cells are cut exactly as when every new wall meets every
// kept one: lattice walls (shared ends, collinear runs, crossings), walls
// anywhere, and walls reaching past the bounds given.
TEST(PathBsp, CellsCutLikeComparingWithEveryWall) {
  for (uint32_t seed = 0; seed < 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cell(0, 6);
    std::uniform_real_distribution<double> any(0, 1000);
    std::vector<PathBuildSegment> walls;
    while (walls.size() < 40 + 5 * seed) {
      double c[4];
      for (double& v : c) v = seed % 2 ? 150.0 * cell(rng) : any(rng);
      if (c[0] != c[2] || c[1] != c[3]) walls.push_back(W(c[0], c[1], c[2], c[3]));
    }
    PathBsp* every = PathBspCreate(0);
    PathBsp* filed = PathBspCreate(0);
    PathBspSetBounds(filed, 100, 100, 800, 800, uint32_t(walls.size()));
    Array<IPath::BspParam> a, b;
    for (const PathBuildSegment& w : walls) {
      PathBuildSegment ca{}, cb{};
      ASSERT_EQ(PathBspClip(every, w, &ca, &a), PathBspClip(filed, w, &cb, &b));
      ASSERT_EQ(a.Count(), b.Count());
      for (uint32_t i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(a[i].t, b[i].t);
        EXPECT_EQ(a[i].vertex, b[i].vertex);
      }
      if (a.Count()) {
        const double ea[4] = {ca.ux, ca.uy, ca.lx, ca.ly}, eb[4] = {cb.ux, cb.uy, cb.lx, cb.ly};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(ea[k], eb[k]) << k;
      }
    }
    PathBspDestroy(every);
    PathBspDestroy(filed);
  }
}

}  // namespace

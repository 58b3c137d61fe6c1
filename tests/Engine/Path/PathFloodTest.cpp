// The ground flood on small analytic height grids: slope classes, the step
// limit, wall and seed marks, the border, the traced loops and their
// simplification.
#include "Engine/Path/PathDataApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

constexpr float kFloodTestDeg = 3.14159265358979f / 180.0f;
const Vec2 kFloodTestCorner{0, 960};  // a 10 x 10 grid over 0..960 on both axes

// Heights of a grid whose profile along x is piecewise planar: columns
// before `steps[i].first` climb at the angle of the step before them.
std::vector<float> FloodTestRamp(uint32_t w, uint32_t h, const std::vector<std::pair<uint32_t, float>>& steps) {
  std::vector<float> column(w, 0.0f);
  for (uint32_t x = 1; x < w; ++x) {
    float degrees = 0;
    for (const auto& [from, angle] : steps) {
      if (x > from) degrees = angle;
    }
    column[x] = column[x - 1] - 96.0f * std::tan(degrees * kFloodTestDeg);
  }
  std::vector<float> out(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) out[size_t(y) * w + x] = column[x];
  }
  return out;
}

PathFloodGrid FloodTestGrid(uint32_t version, const std::vector<float>& heights, uint32_t w,
                            std::vector<PathSeedPoint> seeds = {}, std::vector<Vec2> edges = {},
                            bool flatBelowZero = false) {
  PathFloodGrid g;
  PathFloodPrepare(version, w, uint32_t(heights.size() / w), heights.data(), kFloodTestCorner, flatBelowZero,
                   uint32_t(seeds.size()), seeds.data(), uint32_t(edges.size()), edges.data(), &g);
  return g;
}

TEST(PathFlood, LimitsByFormatVersionClassifyTiltedPlanes) {
  struct Case {
    uint32_t version;
    float steep, blocked, step;
  };
  for (const Case& c : {Case{1, 30, 35, 15}, Case{2, 40, 45, 10}}) {
    const PathFloodLimits limits = PathFloodLimitsFor(c.version);
    EXPECT_FLOAT_EQ(limits.step, c.step * kFloodTestDeg);
    const std::pair<float, uint32_t> planes[] = {
        {c.steep - 0.2f, PATH_FLOOD_WALKABLE},
        {c.steep + 0.2f, PATH_FLOOD_STEEP},
        {c.blocked - 0.2f, PATH_FLOOD_STEEP},
        {c.blocked + 0.2f, PATH_FLOOD_BLOCKED},
    };
    for (const auto& [angle, expected] : planes) {
      PathFloodGrid g = FloodTestGrid(c.version, FloodTestRamp(10, 10, {{0, angle}}), 10);
      for (uint32_t half = 0; half < 2; ++half) {
        EXPECT_NEAR(g.At(4, 4, half).slope, angle * kFloodTestDeg, 1e-5f) << c.version << " " << angle;
        EXPECT_EQ(g.At(4, 4, half).flags, expected) << c.version << " " << angle;
        // The last interior column and row copy their neighbours.
        EXPECT_EQ(g.At(10, 10, half).flags, expected);
      }
    }
  }
}

TEST(PathFlood, BorderIsBlockedAndFlatBelowZeroGroundIsWalkable) {
  // Everything 50 below the ground plane: blocked unless the map says such ground is walkable.
  const std::vector<float> sunk(100, 50.0f);
  for (bool flag : {false, true}) {
    PathFloodGrid g = FloodTestGrid(2, sunk, 10, {}, {}, flag);
    EXPECT_EQ(g.At(5, 5, 1).flags, flag ? PATH_FLOOD_WALKABLE : PATH_FLOOD_BLOCKED);
    for (uint32_t i = 0; i < 12; ++i) {
      for (const auto& [c, r] : {std::pair{i, 0u}, std::pair{i, 11u}, std::pair{0u, i}, std::pair{11u, i}}) {
        EXPECT_EQ(g.At(c, r, 0).flags & PATH_FLOOD_CLASS, PATH_FLOOD_BLOCKED);
        EXPECT_FLOAT_EQ(g.At(c, r, 1).slope, 3.14159265f / 2);
      }
    }
  }
}

TEST(PathFlood, WallEdgesAndSeedsMarkTheirCellsAndTheBlockAround) {
  // A steep plane, so that forced cells stand out: one wall inside grid
  // cell (4, 3), x 288..384 and y 672..768 (the grid starts one cell out).
  const std::vector<float> steep = FloodTestRamp(10, 10, {{0, 50}});
  PathFloodGrid g = FloodTestGrid(2, steep, 10, {}, {{300, 700}, {350, 720}});
  for (uint32_t r = 0; r < 12; ++r) {
    for (uint32_t c = 0; c < 12; ++c) {
      const bool inBlock = c >= 2 && c <= 6 && r >= 1 && r <= 5;
      const bool border = c == 0 || r == 0 || c == 11 || r == 11;
      const uint32_t flags = g.At(c, r, 0).flags;
      if (c == 4 && r == 3) {
        EXPECT_EQ(flags, 0x30u);
        EXPECT_EQ(g.At(c, r, 1).flags, 0x30u);
      } else {
        EXPECT_EQ((flags & PATH_FLOOD_NEAR) != 0, inBlock) << c << "," << r;
        if (!border) EXPECT_EQ(flags & PATH_FLOOD_CLASS, PATH_FLOOD_BLOCKED);
      }
    }
  }
  // A seed marks its cell the same way, clamped into the grid.
  PathFloodGrid s = FloodTestGrid(2, steep, 10, {{-5000, 480}});
  EXPECT_EQ(s.At(0, 6, 0).flags & ~PATH_FLOOD_CLASS, 0x30u);
  EXPECT_TRUE(s.At(2, 8, 1).flags & PATH_FLOOD_NEAR);
}

uint32_t FloodTestReached(const PathFloodGrid& g, uint32_t c0, uint32_t c1) {
  uint32_t n = 0;
  for (uint32_t r = 1; r + 1 < g.rows; ++r) {
    for (uint32_t c = c0; c < c1; ++c) {
      for (uint32_t half = 0; half < 2; ++half) n += (g.At(c, r, half).flags & PATH_FLOOD_REACHED) != 0;
    }
  }
  return n;
}

TEST(PathFlood, SteepGroundIsEnteredOnlyWithinTheStepLimit) {
  // Cells 1-4 (grid columns) flat or gentle, cells 5 on steep; the seed sits on the left.
  struct Case {
    const char* name;
    uint32_t version;
    float gentle, steep;
    bool entered;
  };
  const Case cases[] = {
      {"flat to 42 degrees", 2, 0, 42, false},
      {"31 to 42 degrees", 2, 31, 42, false},
      {"35 to 42 degrees", 2, 35, 42, true},
      {"flat to 33 degrees, old limits", 1, 0, 33, false},
      {"25 to 33 degrees, old limits", 1, 25, 33, true},
  };
  for (const Case& c : cases) {
    const std::vector<float> heights = FloodTestRamp(10, 10, {{0, c.gentle}, {4, c.steep}});
    PathFloodGrid g = FloodTestGrid(c.version, heights, 10, {{150, 500}});
    PathFloodFill(c.version, &g, 1, std::vector<PathSeedPoint>{{150, 500}}.data());
    EXPECT_EQ(FloodTestReached(g, 1, 5), 80u) << c.name;
    EXPECT_EQ(FloodTestReached(g, 5, 11) != 0, c.entered) << c.name;
  }
}

// The loops a segment list makes: each point's two walls, followed around.
uint32_t FloodTestLoops(const Array<PathBuildSegment>& walls) {
  std::map<std::pair<double, double>, std::vector<std::pair<double, double>>> next;
  for (const PathBuildSegment& s : walls) {
    next[{s.ux, s.uy}].push_back({s.lx, s.ly});
    next[{s.lx, s.ly}].push_back({s.ux, s.uy});
  }
  std::set<std::pair<double, double>> seen;
  uint32_t loops = 0;
  for (const auto& [p, n] : next) {
    EXPECT_EQ(n.size(), 2u);
    if (seen.count(p)) continue;
    ++loops;
    std::vector<std::pair<double, double>> stack{p};
    while (!stack.empty()) {
      const auto q = stack.back();
      stack.pop_back();
      if (!seen.insert(q).second) continue;
      for (const auto& m : next[q]) stack.push_back(m);
    }
  }
  return loops;
}

TEST(PathFlood, ValleySeedGivesOneLoopAroundTheRim) {
  // A bowl 4 cells across inside ridges steeper than the blocked limit.
  const uint32_t w = 16;
  std::vector<float> heights(w * w);
  for (uint32_t y = 0; y < w; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float r = std::hypot(float(x) - 8, float(y) - 8);
      heights[y * w + x] = r <= 4 ? 0.0f : -200.0f * (r - 4);
    }
  }
  const PathSeedPoint seed{8 * 96, 1536 - 8 * 96};
  Array<PathBuildSegment> walls, again;
  ASSERT_TRUE(PathFloodGround(2, w, w, heights.data(), Vec2{0, 1536}, false, 1, &seed, 0, nullptr, &walls));
  ASSERT_GE(walls.Count(), 4u);
  EXPECT_EQ(FloodTestLoops(walls), 1u);
  for (const PathBuildSegment& s : walls) {
    const double r = std::hypot(s.ux - 768, s.uy - 768);
    EXPECT_GT(r, 2 * 96.0);
    EXPECT_LT(r, 6 * 96.0);
  }
  // The shuffle starts from the same seed on every run.
  ASSERT_TRUE(PathFloodGround(2, w, w, heights.data(), Vec2{0, 1536}, false, 1, &seed, 0, nullptr, &again));
  ASSERT_EQ(again.Count(), walls.Count());
  for (uint32_t i = 0; i < walls.Count(); ++i) {
    EXPECT_TRUE(again[i].ux == walls[i].ux && again[i].uy == walls[i].uy && again[i].lx == walls[i].lx &&
                again[i].ly == walls[i].ly)
        << i;
  }

  // A seed off the map lands on the blocked border and floods nothing (one
  // on a ridge would force its own cell walkable); unpaired wall points fail.
  const PathSeedPoint ridge{-500, 2000};
  Array<PathBuildSegment> none;
  EXPECT_TRUE(PathFloodGround(2, w, w, heights.data(), Vec2{0, 1536}, false, 1, &ridge, 0, nullptr, &none));
  EXPECT_EQ(none.Count(), 0u);
  const Vec2 odd[3] = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_FALSE(PathFloodGround(2, w, w, heights.data(), Vec2{0, 1536}, false, 1, &seed, 3, odd, &none));
}

// ---- Simplification ------------------------------------------------------------------

using FloodTestLoop = std::vector<std::array<float, 2>>;

FloodTestLoop FloodTestSimplify(const FloodTestLoop& in, const PathFloodGrid* grid = nullptr,
                                uint32_t nearFlags = 0) {
  std::vector<PathOutlinePoint> loop;
  for (const auto& p : in) loop.push_back({p[0], p[1], nearFlags});
  PathFloodSimplify(grid, &loop);
  FloodTestLoop out;
  for (const PathOutlinePoint& p : loop) out.push_back({p.x, p.y});
  return out;
}

// Counter-clockwise: the reached ground on the left of each step.
FloodTestLoop FloodTestSquareWith(const FloodTestLoop& bottom) {
  FloodTestLoop l{{0, 0}};
  l.insert(l.end(), bottom.begin(), bottom.end());
  l.insert(l.end(), {{400, 0}, {400, 400}, {0, 400}, {0, 0}});
  return l;
}

// p0, p1 just right of every chord to the `refused` points after it, then the end point.
FloodTestLoop FloodTestFailures(uint32_t refused) {
  FloodTestLoop l{{0, 0}, {100, -10}};
  for (uint32_t k = 2; k < refused + 2; ++k) l.push_back({100.0f * k, -10.0f * k + 20});
  const float x = 100.0f * (refused + 2);
  l.insert(l.end(), {{x, -x / 9}, {x, 1000}, {0, 1000}, {0, 0}});
  return l;
}

TEST(PathFloodSimplify, ChordAndCornerRules) {
  const FloodTestLoop square{{0, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 0}};
  struct Case {
    const char* name;
    FloodTestLoop in, out;
  };
  const Case cases[] = {
      {"collinear points fold into the corners", {{0, 0}, {96, 0}, {192, 0}, {400, 0}, {400, 200}, {400, 400},
                                                   {200, 400}, {0, 400}, {0, 200}, {0, 0}}, square},
      {"a point 136 off the chord goes", FloodTestSquareWith({{200, 136}}), square},
      {"a point 137 off the chord stays", FloodTestSquareWith({{200, 137}}),
       {{0, 0}, {200, 137}, {400, 0}, {400, 400}, {0, 400}, {0, 0}}},
      {"distances summing to 300 go", FloodTestSquareWith({{100, 100}, {200, 100}, {300, 100}}), square},
      {"a point right of the chord stays", FloodTestSquareWith({{200, -10}}),
       {{0, 0}, {200, -10}, {400, 0}, {400, 400}, {0, 400}, {0, 0}}},
      {"six refused chords, then one taken", FloodTestFailures(6),
       {{0, 0}, {800, -800.0f / 9}, {800, 1000}, {0, 1000}, {0, 0}}},
      {"the seventh refused chord ends the search", FloodTestFailures(7),
       {{0, 0}, {100, -10}, {900, -100}, {900, 1000}, {0, 1000}, {0, 0}}},
      {"a corner sharper than 30 degrees is smoothed", {{0, 0}, {1000, 0}, {0, 300}, {0, 0}},
       {{0, 0}, {83, 275}, {0, 300}, {0, 0}}},
      {"45 degrees with a short side is smoothed", {{0, 0}, {100, 0}, {0, 100}, {0, 0}},
       {{0, 0}, {50, 50}, {0, 50}, {0, 0}}},
      {"45 degrees with long sides is kept", {{0, 0}, {200, 0}, {0, 200}, {0, 0}},
       {{0, 0}, {200, 0}, {0, 200}, {0, 0}}},
      {"points smoothed onto their neighbour merge, too few left", {{0, 0}, {2, 0}, {0, 1}, {0, 0}}, {}},
      {"two points", {{0, 0}, {0, 0}}, {}},
      {"a loop of three", {{0, 0}, {100, 0}, {0, 0}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FloodTestSimplify(c.in), c.out) << c.name;
}

TEST(PathFloodSimplify, NearPointRefusesAChordAcrossAForcedCell) {
  // A grid over 0..960 whose cell (2, 9) (x 192..288, y 0..96) is forced.
  PathFloodGrid g;
  g.columns = g.rows = 10;
  g.minX = 0;
  g.maxY = 960;
  g.triangles.assign(200, PathFloodTriangle{0, 0});
  g.At(2, 9, 1).flags = PATH_FLOOD_FORCED;
  const FloodTestLoop dent = FloodTestSquareWith({{200, 50}});
  const FloodTestLoop kept{{0, 0}, {200, 50}, {400, 0}, {400, 400}, {0, 400}, {0, 0}};
  const FloodTestLoop square{{0, 0}, {400, 0}, {400, 400}, {0, 400}, {0, 0}};
  EXPECT_EQ(FloodTestSimplify(dent, &g, PATH_FLOOD_NEAR), kept);
  EXPECT_EQ(FloodTestSimplify(dent, &g, 0), square);
  EXPECT_EQ(FloodTestSimplify(dent, nullptr, PATH_FLOOD_NEAR), square);
}

}  // namespace

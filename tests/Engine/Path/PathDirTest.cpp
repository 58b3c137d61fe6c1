// Straight walks on path maps built from walls: stopping at walls, sliding
// along them, crossing side links, and the loop guard.
#include "Engine/Path/PathInternal.h"

#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentPath.h"
#include "support/fakes/AllocCounter.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/PathBuildSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

PathSetPtr DirSet(const std::vector<PathBuildInput>& planes) {
  std::vector<std::vector<uint8_t>> bytes;
  PathLinkRegistry* registry = PathLinkRegistryCreate();
  for (size_t i = 0; i < planes.size(); ++i) {
    const PathBuiltPlane built = PathBuildOne(planes[i], uint32_t(i), registry);
    EXPECT_EQ(built.ok, 1);
    bytes.push_back(built.bytes);
  }
  PathLinkRegistryDestroy(registry);
  PathSetPtr set = PathBuiltImport(bytes);
  EXPECT_TRUE(set);
  return set;
}

// The room 0..1000 square, and the L of its lower part 0..1000 x 0..600 with
// the upper part 500..1000 x 600..1000.
PathSetPtr DirRoom() { return DirSet({PathBuildRoom(0, 0, 1000, 1000)}); }
PathSetPtr DirLRoom() {
  PathBuildInput in;
  in.Loop({{0, 0}, {1000, 0}, {1000, 1000}, {500, 1000}, {500, 600}, {0, 600}});
  in.Seed(200, 300);
  return DirSet({in});
}

struct DirWalked {
  bool ok = false;
  std::vector<PathPosition> points;
};

DirWalked DirWalk(PathMapSet* set, double x, double y, double dx, double dy, double length, bool stop,
            uint32_t capacity = 16, int32_t plane = 0) {
  PathPosition start;
  start.x = float(x), start.y = float(y), start.plane = plane;
  std::vector<PathPosition> out(capacity);
  uint32_t count = 99;
  DirWalked w;
  w.ok = PathFindRoute(set, start, float(dx), float(dy), float(length), stop, capacity, &count, out.data());
  w.points.assign(out.begin(), out.begin() + count);
  return w;
}

void ExpectDirPoints(const DirWalked& w, const std::vector<std::array<double, 3>>& expected) {
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(w.points[i].x, expected[i][0], 0.05) << i;
    EXPECT_NEAR(w.points[i].y, expected[i][1], 0.05) << i;
    EXPECT_EQ(w.points[i].plane, int32_t(expected[i][2])) << i;
    EXPECT_NE(w.points[i].trapezoid, nullptr) << i;
  }
}

class PathDirWalks : public MapContextTest {};

TEST_F(PathDirWalks, StraightWalksAndSlidesInARoom) {
  PathSetPtr room = DirRoom();
  ASSERT_TRUE(room);
  struct Case {
    const char* name;
    double x, y, dx, dy, length;
    bool stop;
    std::vector<std::array<double, 3>> points;
  };
  const Case cases[] = {
      {"open end", 500, 500, 0.6, 0.8, 100, true, {{560, 580, 0}}},
      {"open end, sliding", 500, 500, 0.6, 0.8, 100, false, {{560, 580, 0}}},
      // (1, 0) is walked as (0.999999, 0.001): the hit lies half a unit higher.
      {"stop at a wall", 500, 500, 1, 0, 2000, true, {{1000, 500.5, 0}}},
      // 45 degrees into the right wall at (1000, 800) after 424.26; the rest up the wall.
      {"slide at 45 degrees", 700, 500, M_SQRT1_2, M_SQRT1_2, 500, false, {{1000, 800, 0}, {1000, 875.736, 0}}},
      // (0, 1) becomes (0.001, 0.999999) and slides right along the top wall.
      {"straight up slides right", 500, 500, 0, 1, 800, false, {{500.5, 1000, 0}, {800.5, 1000, 0}}},
      {"straight down slides right", 500, 500, 0, -1, 800, false, {{500.5, 0, 0}, {800.5, 0, 0}}},
      // Up the right wall into the corner, where the top wall turns back against the walk.
      {"wall turning back stops", 700, 500, M_SQRT1_2, M_SQRT1_2, 1000, false, {{1000, 800, 0}, {1000, 1000, 0}}},
      {"start far off the area", -100, 500, 1, 0, 100, false, {}},
      // A length that is not positive (or not a number) ends where it starts.
      {"no length", 500, 500, 1, 0, 0, false, {{500, 500, 0}}},
      {"negative length", 500, 500, 1, 0, -50, true, {{500, 500, 0}}},
      {"length not a number", 500, 500, 1, 0, NAN, false, {{500, 500, 0}}},
      // 30 units off: moved onto the wall, then walked.
      {"start within the buffer", -30, 500, 0.6, 0.8, 100, true, {{60, 580, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDirPoints(DirWalk(room.get(), c.x, c.y, c.dx, c.dy, c.length, c.stop), c.points);
  }
}

TEST_F(PathDirWalks, EndsFarOutsideTheMapRectangleAreNotEmitted) {
  // Without a map the rectangle is empty: ends from x 1024 on are dropped.
  PathSetPtr set = DirSet({PathBuildRoom(0, 0, 3000, 1000)});
  ExpectDirPoints(DirWalk(set.get(), 500, 500, 1, 0, 400, true), {{900, 500.4, 0}});
  ExpectDirPoints(DirWalk(set.get(), 500, 500, 1, 0, 1000, true), {});
  // A wall hit out there is still reported.
  ExpectDirPoints(DirWalk(set.get(), 500, 500, 1, 0, 5000, true), {{3000, 502.5, 0}});
}

TEST_F(PathDirWalks, ConvexCornersAndCornerTies) {
  PathSetPtr set = DirLRoom();
  ASSERT_TRUE(set);
  // Up into the lower part's top wall at x 425, right along it to the corner
  // at x 500, where the wall turns away: straight on for the 150 left.
  ExpectDirPoints(DirWalk(set.get(), 200, 300, 0.6, 0.8, 600, false), {{425, 600, 0}, {500, 600, 0}, {590, 720, 0}});
  // Up the right wall from the lower part into the upper one: the trace goes
  // through the neighbour, and a straight wall gets no way point at the seam.
  ExpectDirPoints(DirWalk(set.get(), 800, 300, 0.6, 0.8, 600, false), {{1000, 566.667, 0}, {1000, 833.333, 0}});
  ExpectDirPoints(DirWalk(set.get(), 800, 300, 0.6, 0.8, 1000, false), {{1000, 566.667, 0}, {1000, 1000, 0}});
  // Through the upper part's low left corner: the low edge lies along the
  // direction and leads on into the lower part; the left side would be a wall.
  ExpectDirPoints(DirWalk(set.get(), 560, 680, -0.6, -0.8, 200, true), {{440, 520, 0}});
  // Into the room's corner exactly: one way point there, in both modes.
  PathSetPtr room = DirRoom();
  ExpectDirPoints(DirWalk(room.get(), 500, 500, M_SQRT1_2, M_SQRT1_2, 2000, true), {{1000, 1000, 0}});
  ExpectDirPoints(DirWalk(room.get(), 500, 500, M_SQRT1_2, M_SQRT1_2, 2000, false), {{1000, 1000, 0}});
}

TEST_F(PathDirWalks, SideLinksCarryTheWalkOntoPropPlanes) {
  PathSetPtr set = DirSet({PathBuildGroundWithDoor(), PathBuildPropRoom(0, 100)});
  ASSERT_TRUE(set);
  // Through the door at x 100: a way point on the shared side on plane 1, then the end there.
  ExpectDirPoints(DirWalk(set.get(), 50, 40, 1, 0, 100, true), {{100, 40.05, 1}, {150, 40.1, 1}});
  // Sliding up the wall below the door: at the door the trace crosses onto the
  // prop, whose low wall turns away, and the walk goes on straight there.
  ExpectDirPoints(DirWalk(set.get(), 90, 5, 0.6, 0.8, 100, false), {{100, 18.333, 0}, {100, 20, 1}, {149, 85.333, 1}});
  // Beside the door the side is a wall.
  ExpectDirPoints(DirWalk(set.get(), 50, 80, 1, 0, 100, true), {{100, 80.05, 0}});
  // The prop switched off: the door is a wall too.
  PathMapSetBlocked(set.get(), 1);
  ExpectDirPoints(DirWalk(set.get(), 50, 40, 1, 0, 100, true), {{100, 40.05, 0}});
  PathMapClearBlocked(set.get(), 1);
  // And back from the prop onto the ground.
  ExpectDirPoints(DirWalk(set.get(), 150, 40, -1, 0, 100, true, 16, 1), {{100, 40.05, 0}, {50, 40.1, 0}});
}

TEST_F(PathDirWalks, OutputIsBoundedAndAWalkAllocatesNothing) {
  PathSetPtr set = DirLRoom();
  ASSERT_TRUE(set);
  const DirWalked one = DirWalk(set.get(), 200, 300, 0.6, 0.8, 600, false, 1);
  ExpectDirPoints(one, {{425, 600, 0}});
  PathPosition start;
  start.x = 200, start.y = 300;
  PathPosition out[8];
  uint32_t count = 0;
  AllocCounter counter;
  for (int i = 0; i < 10; ++i) PathFindRoute(set.get(), start, 0.6f, 0.8f, 600, false, 8, &count, out);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_XQ_ASSERT(PathFindRoute(set.get(), start, 0.6f, 0.8f, 600, false, 8, nullptr, out), "walk outputs");
  EXPECT_XQ_ASSERT(PathFindRoute(set.get(), start, 0.6f, 0.8f, 600, false, 8, &count, nullptr), "walk outputs");
}

// Whether the leg p-q passes through the wall a-b away from its ends
// (touching it, or passing within half a unit of an end, does not count).
bool DirCrossesWall(double px, double py, double qx, double qy, const PathBuildSegment& w) {
  const double len = std::hypot(w.lx - w.ux, w.ly - w.uy);
  const double ex = (w.lx - w.ux) / len * 0.5, ey = (w.ly - w.uy) / len * 0.5;
  const double ax = w.ux + ex, ay = w.uy + ey, bx = w.lx - ex, by = w.ly - ey;
  auto side = [](double ox, double oy, double ux, double uy, double vx, double vy) {
    const double c = (ux - ox) * (vy - oy) - (uy - oy) * (vx - ox);
    return std::fabs(c) < 0.05 * std::hypot(ux - ox, uy - oy) ? 0 : c > 0 ? 1 : -1;
  };
  return side(px, py, qx, qy, ax, ay) * side(px, py, qx, qy, bx, by) < 0 &&
         side(ax, ay, bx, by, px, py) * side(ax, ay, bx, by, qx, qy) < 0;
}

// A maze of 12 x 12 cells of 64 units whose inner walls are cut at random.
PathBuildInput DirMaze() {
  PathBuildInput in;
  std::mt19937 rng(5);
  in.Loop({{0, 0}, {768, 0}, {768, 768}, {0, 768}});
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c) {
      const double x = c * 64, y = r * 64;
      const uint32_t d = rng() % 3;
      if (c < 11 && d != 0) in.Wall(x + 64, y + 6.4, x + 64, y + 57.6);
      if (r < 11 && d != 1) in.Wall(x + 6.4, y + 64, x + 57.6, y + 64);
    }
  in.Seed(32, 32);
  return in;
}

TEST_F(PathDirWalks, RandomWalksInAMazeStayOnItAndWithinTheirLength) {
  const PathBuildInput maze = DirMaze();
  PathSetPtr set = DirSet({maze});
  ASSERT_TRUE(set);
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> pos(1, 767), angle(0, 6.283185307), length(0, 2000);
  int slid = 0;
  for (int i = 0; i < 2000; ++i) {
    const double x = pos(rng), y = pos(rng), a = angle(rng), l = length(rng);
    const bool stop = i % 2;
    PathPosition start;
    start.x = float(x), start.y = float(y);
    PathPosition located;
    if (!PathLocate(set.get(), start, &located)) continue;
    const DirWalked w = DirWalk(set.get(), x, y, std::cos(a), std::sin(a), l, stop, 64);
    double walked = 0, px = located.x, py = located.y;
    for (const PathPosition& p : w.points) {
      EXPECT_TRUE(PathLocatePoint(set.get(), p)) << i << ": " << p.x << "," << p.y;
      for (const PathBuildSegment& wall : maze.segments)
        EXPECT_FALSE(DirCrossesWall(px, py, p.x, p.y, wall))
            << i << ": " << px << "," << py << " to " << p.x << "," << p.y;
      walked += std::hypot(p.x - px, p.y - py);
      px = p.x, py = p.y;
    }
    EXPECT_LE(walked, l + 0.5) << i;
    if (stop) EXPECT_LE(w.points.size(), 1u) << i;
    slid += !stop && w.points.size() > 2;
  }
  EXPECT_GT(slid, 50);
}

// Forged planes whose edges do not meet: the walk writes its line and goes
// on where it can, and fails where no edge leads on.
TEST_F(PathDirWalks, EdgesThatDoNotMeetWriteTheLine) {
  ContentPathPlane stacked;
  ContentPathTrapezoid low, high;
  low.high[0] = 1;
  low.highY = 50, low.lowY = 0, low.highLeftX = low.lowLeftX = 0, low.highRightX = low.lowRightX = 100;
  high.low[0] = 0;
  high.highY = 100, high.lowY = 50.5f, high.highLeftX = high.lowLeftX = 0, high.highRightX = high.lowRightX = 100;
  stacked.trapezoids = {low, high};
  stacked.vertices = {{0, 50}};
  stacked.root = 1;
  stacked.points = {{0, ContentPathLeaf(1), ContentPathLeaf(0)}};
  stacked.leaves = {0, 1};
  ContentPathBlock block;
  block.planes = {stacked};
  PathSetPtr set = PathSetImport(ContentPathBytes(block));
  ASSERT_TRUE(set);
  LogLines log;
  ExpectDirPoints(DirWalk(set.get(), 50, 25, 0.6, 0.8, 60, true), {{86, 73, 0}});
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("PathDir: map=0 (0x42480000,0x41c80000,0) (0x3f19999a,0x3f4ccccd)"), std::string::npos);
  EXPECT_EQ(log.Lines()[0].find("value"), std::string::npos);

  // A trapezoid shrunk to a point: no edge meets the walk's line.
  ContentPathPlane dot;
  ContentPathTrapezoid t;
  t.highY = t.lowY = 50, t.highLeftX = t.highRightX = t.lowLeftX = t.lowRightX = 50;
  dot.trapezoids = {t};
  dot.leaves = {0};
  block.planes = {dot};
  set = PathSetImport(ContentPathBytes(block));
  ASSERT_TRUE(set);
  log.Clear();
  const DirWalked w = DirWalk(set.get(), 50, 50, 0.6, 0.8, 60, true);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.points.empty());
  EXPECT_TRUE(log.Has("PathDir: map=0 (0x42480000,0x42480000,0)"));
  // Not during playback.
  SetPlayback(true);
  log.Clear();
  EXPECT_FALSE(DirWalk(set.get(), 50, 50, 0.6, 0.8, 60, true).ok);
  EXPECT_TRUE(log.Lines().empty());
  SetPlayback(false);
}

TEST_F(PathDirWalks, LoopGuardFailsTheWalkWithOneLinePerRun) {
  // A corridor whose left wall zigzags: every bend cuts the corridor again,
  // so a walk up it crosses more than 500 trapezoids.
  PathBuildInput in;
  std::vector<std::array<double, 2>> outline{{0, 0}, {100, 0}, {100, 8000}, {0, 8000}};
  for (int k = 799; k >= 0; --k) outline.push_back({k % 2 ? 3.0 : 0.0, k * 10.0 + 5});
  in.Loop(outline);
  in.Seed(50, 50);
  PathSetPtr set = DirSet({in});
  ASSERT_TRUE(set);
  ASSERT_GT(set->data->trapezoidCount, 600u);
  PathDirTestResetGuardLine();
  LogLines log;
  DirWalked w = DirWalk(set.get(), 50, 10, 0, 1, 7900, true);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.points.empty());
  EXPECT_TRUE(log.Has("PathDir: map=0 (0x42480000,0x41200000,0) (0x00000000,0x3f800000)  value < 500"));
  // Once per run: the second failure is silent.
  log.Clear();
  w = DirWalk(set.get(), 50, 10, 0, 1, 7900, false);
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(log.Lines().empty());
  // A short walk up the same corridor is fine.
  ExpectDirPoints(DirWalk(set.get(), 50, 10, 0, 1, 100, true), {{50.1, 110, 0}});
  // During playback nothing is written, and the line stays owed.
  PathDirTestResetGuardLine();
  SetPlayback(true);
  EXPECT_FALSE(DirWalk(set.get(), 50, 10, 0, 1, 7900, true).ok);
  SetPlayback(false);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(DirWalk(set.get(), 50, 10, 0, 1, 7900, true).ok);
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace

// Point location on hand-made planes: exact ties in the tree, the strict
// edges of a trapezoid, the 50-unit buffer with its move onto the outline,
// obstacles, the loop guard, and locating without allocating.
#include "Engine/Path/PathApi.h"

#include "support/LogLines.h"
#include "support/content/ContentPath.h"
#include "support/fixtures/PathSets.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/EvtContextScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const uint32_t kGuid[4] = {1, 2, 3, 4};

using SetPtr = PathSetPtr;

SetPtr Import(const ContentPathBlock& block) {
  SetPtr set = PathSetImport(ContentPathBytes(block));
  EXPECT_TRUE(set);
  return set;
}
SetPtr ImportPlane(const ContentPathPlane& plane) { return Import(ContentPathBlockOf({plane})); }

PathPosition At(float x, float y, int32_t plane = 0) {
  PathPosition p;
  p.x = x;
  p.y = y;
  p.plane = plane;
  return p;
}

// The index of the trapezoid an exact locate finds on plane 0, or -1.
int Exact(PathMapSet* set, float x, float y) {
  PathTrapezoid* t = FindTrapezoid(set, At(x, y));
  return t ? int(t - set->data->planes[0].trapezoids) : -1;
}

TEST(PathLocate, ExactLocationOnHandPlanes) {
  // One trapezoid under a point node on its high edge whose side above is
  // empty, and one under a line node on its left side whose positive side
  // is empty: a point exactly on the split goes down both sides.
  ContentPathPlane byPoint = ContentPathOneTrapezoid();
  byPoint.vertices = {{50, 100}};
  byPoint.points = {{0, CONTENT_PATH_NONE, ContentPathLeaf(0)}};
  byPoint.root = 1;
  ContentPathPlane byLine = ContentPathRoom(100);
  byLine.vertices = {{-100, -100}, {-100, 100}};  // upward: the room lies on the negative side
  byLine.lines = {{0, 1, ContentPathLeaf(0), CONTENT_PATH_NONE}};
  byLine.points.clear();
  byLine.root = 0;
  SetPtr point = ImportPlane(byPoint);
  SetPtr line = ImportPlane(byLine);
  SetPtr stacked = ImportPlane(ContentPathStacked());
  SetPtr triangle = ImportPlane(ContentPathTriangle());
  struct Case {
    const char* name;
    PathMapSet* set;
    float x, y;
    int found;
  };
  const Case cases[] = {
      {"on the point node exactly", point.get(), 50, 100, 0},
      {"point node tie on y, x left", point.get(), 30, 100, 0},
      {"above the point node", point.get(), 50, 100.5f, -1},
      {"on the line node (s = 0)", line.get(), -100, 0, 0},
      {"beside the line node's empty side", line.get(), -150, 0, -1},
      {"inside the room", line.get(), 10, 10, 0},
      {"upper of two", stacked.get(), 50, 150, 0},
      {"lower of two", stacked.get(), 50, 50, 1},
      {"on the shared edge, right of the point", stacked.get(), 60, 100, 0},
      {"on the shared edge, left of the point", stacked.get(), 40, 100, 1},
      {"on the point itself: the child above is tried first", stacked.get(), 50, 100, 0},
      {"triangle", triangle.get(), 50, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exact(c.set, c.x, c.y), c.found);
  }
}

TEST(PathLocate, TrapezoidContainsIsStrictOnEdgesAndInclusiveOnSides) {
  SetPtr set = ImportPlane(ContentPathOneTrapezoid());  // high 20..80 at 100, low 0..100 at 0
  const PathTrapezoid* t = &set->data->planes[0].trapezoids[0];
  SetPtr tri = ImportPlane(ContentPathTriangle());
  const PathTrapezoid* apex = &tri->data->planes[0].trapezoids[0];
  struct Case {
    const PathTrapezoid* t;
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {t, 50, 50, true},      {t, 50, 100, false},    {t, 50, 0, false},  // on the high or low edge y
      {t, 10, 50, true},      {t, 90, 50, true},       // on the slanted sides
      {t, 9.9f, 50, false},   {t, 90.1f, 50, false},  {t, 50, 100.01f, false},
      {apex, 50, 99, true},   {apex, 0.6f, 1, true},  {apex, 0.4f, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathTrapezoidContains(c.x, c.y, c.t), c.inside) << c.x << ", " << c.y;
    if (c.inside) EXPECT_EQ(PathTrapezoidDistSq(c.x, c.y, c.t), 0.0f) << c.x << ", " << c.y;
  }
  EXPECT_FLOAT_EQ(PathTrapezoidDistSq(50, 103, t), 9.0f);
  EXPECT_FLOAT_EQ(PathTrapezoidDistSq(-3, -4, t), 25.0f);
}

TEST(PathLocate, BufferedLocationMovesOntoTheOutline) {
  SetPtr set = ImportPlane(ContentPathRoom());  // -192..192 on both axes
  PathMapSet* s = set.get();
  struct Case {
    const char* name;
    float x, y;
    bool found;
    float wantX, wantY;
  };
  const Case cases[] = {
      {"inside: not moved", 10, 20, true, 10, 20},
      {"30 left: onto the left side, 0.01 inside the corners", -222, 5, true, -191.99f, 5},
      {"30 right", 222, -7, true, 191.99f, -7},
      {"30 above: onto the high edge", 3, 222, true, 3, 192},
      {"30 below a corner", -200, -222, true, -192, -192},
      {"49 off", 241, 0, true, 191.99f, 0},
      {"60 off: not located", 252, 0, false, 252, 0},
      {"60 off diagonally", 240, 240, false, 240, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathPosition out;
    PathTrapezoid* t = PathLocate(s, At(c.x, c.y), &out);
    EXPECT_EQ(t != nullptr, c.found);
    EXPECT_EQ(PathLocatePoint(s, At(c.x, c.y)), c.found);
    EXPECT_EQ(out.trapezoid, t);
    EXPECT_EQ(out.plane, 0);
    EXPECT_FLOAT_EQ(out.x, c.wantX);
    EXPECT_FLOAT_EQ(out.y, c.wantY);
    if (c.found && (c.wantX != c.x || c.wantY != c.y) && std::fabs(c.wantY) < 192) {
      EXPECT_TRUE(PathTrapezoidContains(out.x, out.y, t));  // moved onto a side: inside
    }
    EXPECT_EQ(s->visited.count, 0u);
    EXPECT_EQ(s->locateStack.Count(), 0u);
  }
  // A short horizontal edge keeps its corners: the point lands on the apex.
  SetPtr tri = ImportPlane(ContentPathTriangle());
  PathPosition out;
  ASSERT_TRUE(PathLocate(tri.get(), At(50, 130), &out));
  EXPECT_FLOAT_EQ(out.x, 50);
  EXPECT_FLOAT_EQ(out.y, 100);
}

TEST(PathLocate, PlanesTheSetLacksAndEmptySetsDoNotLocate) {
  SetPtr linked = Import(ContentPathLinked());
  PathMapSet* s = linked.get();
  EXPECT_TRUE(PathLocatePoint(s, At(242, 0, 1)));
  EXPECT_FALSE(PathLocatePoint(s, At(242, 0, 2)));  // plane index equal to the count
  EXPECT_FALSE(PathLocatePoint(s, At(0, 0, -1)));
  EXPECT_EQ(FindBufferTrapezoid(s, At(0, 0, 2)), nullptr);
  EXPECT_EQ(s->visited.count, 0u);

  const PathSeedPoint origin{0, 0};
  SetPtr empty(PathCreate(kGuid, 1, &origin));
  EXPECT_EQ(empty->data->seeds.Count(), 1u);
  for (float x : {0.0f, 10.0f, -1000.0f}) {
    EXPECT_FALSE(PathLocatePoint(empty.get(), At(x, 0)));
    EXPECT_EQ(FindTrapezoid(empty.get(), At(x, 0)), nullptr);
  }
  EXPECT_TRUE(PathIsUpToDate(empty.get()));
}

TEST(PathLocate, PointOnMapNeedsAnExactUnblockedSpot) {
  ContentPathBlock block = ContentPathBlockOf({ContentPathRoom()});
  // A map rectangle of 2 x 1 cells from (-1024, -512); one circle at (100, 100) of radius 20 in cell 1.
  const float rect[4] = {-1024, -512, 1024, 512};
  block.grid.columns = 2;
  block.grid.rows = 1;
  block.grid.cells = {{0, 0}, {1, 0}};
  block.grid.circles = {{100, 100, 20}};
  SetPtr set = Import(block);
  struct Case {
    const char* name;
    float x, y;
    bool onMap;
  };
  const Case cases[] = {
      {"inside", 0, 0, true},
      {"moved by the buffer", -210, 0, false},
      {"inside the circle", 110, 100, false},
      {"on the circle", 120, 100, true},
      {"off the map", 400, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathPointOnMap(set.get(), rect, At(c.x, c.y)), c.onMap) << c.name;
  }
  // The point test itself: strictly inside the map rectangle and the circle.
  const PathObstacleGrid* g = &set->data->obstacles;
  EXPECT_TRUE(PathObstacleContains(g, rect, 100, 85));
  EXPECT_FALSE(PathObstacleContains(g, rect, 100, 80));
  EXPECT_FALSE(PathObstacleContains(g, rect, -1024, 0));
  const float small[4] = {-1024, -512, 0, 512};  // the circle's cell lies outside
  EXPECT_FALSE(PathObstacleContains(g, small, 100, 100));
}

TEST(PathLocate, CyclicTreeEndsAtTheLoopGuard) {
  ContentPathPlane plane = ContentPathRoom();
  plane.vertices = {{0, 100}, {0, -100}};
  plane.lines = {{0, 1, ContentPathLine(0), ContentPathLine(0)}};
  plane.points.clear();
  plane.root = 0;
  SetPtr set = ImportPlane(plane);
  {
    EvtContextScope context;
    LogLines log;
    EXPECT_EQ(FindTrapezoid(set.get(), At(10, 0)), nullptr);
    EXPECT_TRUE(log.Has("Path: FindTrapezoid loop count exceeded"));
  }
  {
    // A recorded session played back keeps its log as it was.
    EvtContextScope playback(true);
    LogLines log;
    EXPECT_EQ(FindTrapezoid(set.get(), At(10, 0)), nullptr);
    EXPECT_TRUE(log.Lines().empty());
  }
  // The buffered walk visits each node once: the cycle ends at once.
  EXPECT_EQ(FindBufferTrapezoid(set.get(), At(10, 0)), nullptr);
  EXPECT_EQ(set->visited.count, 0u);
  EXPECT_EQ(set->locateStack.Count(), 0u);
}

TEST(PathLocate, LatticeLocatesEveryCellAndAllocatesNothingOnceWarm) {
  const uint32_t n = 20;
  const float cell = 100;
  SetPtr set = ImportPlane(ContentPathLattice(n, n, cell));
  PathMapSet* s = set.get();
  const PathTrapezoid* base = s->data->planes[0].trapezoids;
  auto locateAll = [&](bool check) {
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c) {
        const float x = (float(c) + 0.3f) * cell, y = (float(r) + 0.6f) * cell;
        PathPosition out;
        const PathTrapezoid* t = PathLocate(s, At(x, y), &out);
        if (check) EXPECT_EQ(t - base, ptrdiff_t(r * n + c));
        // Off the lattice's edge: the buffered walk finds the nearest cell.
        const PathTrapezoid* near = FindBufferTrapezoid(s, At(-20, y));
        if (check) EXPECT_EQ(near - base, ptrdiff_t(r * n));
      }
    }
  };
  locateAll(true);
  AllocCounter counter;
  for (int i = 0; i < 3; ++i) locateAll(false);  // 2,400 locates, half of them buffered walks
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

}  // namespace

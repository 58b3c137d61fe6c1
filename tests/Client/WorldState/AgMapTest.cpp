// The agent map: the cells covering a map, registration with clamping, and
// queries that unite cells.
#include "Engine/Agent/AgentInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<uint32_t> AgMapIdsOf(const AgIdSet& s) {
  std::vector<uint32_t> ids;
  for (size_t i = s.base * size_t(32); i < s.End() * 32; ++i)
    if (s.Has(uint32_t(i))) ids.push_back(uint32_t(i));
  return ids;
}

// Server ids run into the tens of thousands: a set holds the span of its ids,
// with no zero word at either end, whatever order they come and go in.
TEST(AgMap, IdSetsHoldTheSpanOfTheirIds) {
  AgIdSet s;
  for (uint32_t id : {60031u, 60000u, 60100u}) s.Add(id);
  EXPECT_EQ(AgMapIdsOf(s), (std::vector<uint32_t>{60000, 60031, 60100}));
  EXPECT_EQ(s.base, 60000u / 32);
  EXPECT_EQ(s.words.size(), 60100u / 32 - 60000u / 32 + 1);
  EXPECT_FALSE(s.Has(5));
  EXPECT_FALSE(s.Has(60001));
  s.Drop(60000);
  s.Drop(60031);
  EXPECT_EQ(s.base, 60100u / 32);
  EXPECT_EQ(s.words.size(), 1u);
  s.Add(3);
  EXPECT_EQ(AgMapIdsOf(s), (std::vector<uint32_t>{3, 60100}));
  s.Drop(60100);
  EXPECT_EQ(AgMapIdsOf(s), (std::vector<uint32_t>{3}));
  EXPECT_EQ(s.words.size(), 1u);
  s.Drop(3);
  EXPECT_TRUE(s.Empty());
  s.Drop(3);  // an id not there
  EXPECT_TRUE(s.Empty());

  struct Case {
    std::vector<uint32_t> a, b;
  };
  const Case cases[] = {
      {{}, {}},
      {{}, {70000}},
      {{70000}, {}},
      {{64, 65}, {70000}},     // the other above
      {{70000}, {64, 65}},     // the other below
      {{40, 9000}, {100}},     // the other inside
      {{100}, {40, 9000}},     // the other round it
  };
  for (const Case& c : cases) {
    AgIdSet a, b;
    for (uint32_t id : c.a) a.Add(id);
    for (uint32_t id : c.b) b.Add(id);
    a.Union(b);
    std::vector<uint32_t> want = c.a;
    want.insert(want.end(), c.b.begin(), c.b.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(AgMapIdsOf(a), want);
    if (!want.empty()) EXPECT_EQ(a.words.size(), want.back() / 32 - want.front() / 32 + 1);
  }
}

TEST(AgMap, CellsCoverTheWidenedRectangle) {
  struct Case {
    float minX, minY, maxX, maxY;
    AgCellRect cells;
  };
  const Case cases[] = {
      {-6024, -6024, 6024, 6024, {-3, -3, 4, 4}},
      {-1024, -1024, 2048, 4096, {-1, -1, 2, 3}},
      {1000, 3000, 9000, 9000, {0, 1, 6, 6}},
      {-1e9f, -1e9f, 1e9f, 1e9f, {-128, -128, 127, 127}},  // beyond the cell range: clamped
  };
  for (const Case& c : cases) {
    const AgCellRect r = AgMapCellsOf(c.minX, c.minY, c.maxX, c.maxY);
    EXPECT_EQ(r, c.cells) << c.minX << " " << c.minY << " " << c.maxX << " " << c.maxY << " -> " << int(r.x0) << " "
                          << int(r.y0) << " " << int(r.x1) << " " << int(r.y1);
  }
}

// Every point of the widened rectangle lies inside the cells, the four edges
// included; a point past an edge is refused.
TEST(AgMap, CheckInsideAtTheEdges) {
  AgMap m;
  AgMapSetBounds(&m, AgMapCellsOf(-6024, -5000, 6024, 5000));
  AgMapCheckInside(&m, -6024, -5000);  // the widened minimum
  AgMapCheckInside(&m, -3 * 2048, 0);
  AgMapCheckInside(&m, 4 * 2048, 0);
  AgMapCheckInside(&m, 0, -3 * 2048);
  AgMapCheckInside(&m, 0, 4 * 2048);
  EXPECT_XQ_ASSERT(AgMapCheckInside(&m, -3 * 2048 - 1, 0), "outside");
  EXPECT_XQ_ASSERT(AgMapCheckInside(&m, 4 * 2048 + 1, 0), "outside");
  EXPECT_XQ_ASSERT(AgMapCheckInside(&m, 0, -3 * 2048 - 1), "outside");
  EXPECT_XQ_ASSERT(AgMapCheckInside(&m, 0, 4 * 2048 + 1), "outside");
}

TEST(AgMap, UpdateClampsMovesAndReportsChanges) {
  AgMap m;
  AgMapSetBounds(&m, {-2, -2, 2, 2});
  AgCellRect reg;
  // Reaching beyond the map on every side: clamped to the map's cells.
  EXPECT_EQ(AgMapUpdate(&m, AG_LAYER_OBSTACLE, 7, &reg, {-10, -1, 10, 5}), 1);
  EXPECT_EQ(reg, (AgCellRect{-2, -1, 2, 2}));
  // The same after clamping: no change.
  EXPECT_EQ(AgMapUpdate(&m, AG_LAYER_OBSTACLE, 7, &reg, {-3, -1, 9, 2}), 0);
  AgIdSet out;
  AgMapQuery(&m, AG_LAYER_OBSTACLE, {-2, -2, -1, -1}, &out);
  EXPECT_TRUE(out.Empty());
  AgMapQuery(&m, AG_LAYER_OBSTACLE, {1, 1, 2, 2}, &out);
  EXPECT_EQ(AgMapIdsOf(out), std::vector<uint32_t>{7});
  // Moving clears the old cells; the other layer is untouched.
  EXPECT_EQ(AgMapUpdate(&m, AG_LAYER_OBSTACLE, 7, &reg, {-2, -2, -1, -1}), 1);
  AgMapQuery(&m, AG_LAYER_OBSTACLE, {1, 1, 2, 2}, &out);
  EXPECT_TRUE(out.Empty());
  AgMapQuery(&m, AG_LAYER_SIGHT, {-9, -9, 9, 9}, &out);
  EXPECT_TRUE(out.Empty());
  // An empty rect takes the agent out of every cell and trims the sets.
  EXPECT_EQ(AgMapUpdate(&m, AG_LAYER_OBSTACLE, 7, &reg, {}), 1);
  for (const AgIdSet& cell : m.layers[AG_LAYER_OBSTACLE]) EXPECT_TRUE(cell.words.empty());
}

TEST(AgMap, QueryUnitesTheCells) {
  AgMap m;
  AgMapSetBounds(&m, {0, 0, 4, 4});
  AgCellRect a, b, c;
  AgMapUpdate(&m, AG_LAYER_SIGHT, 3, &a, {0, 0, 1, 1});
  AgMapUpdate(&m, AG_LAYER_SIGHT, 40, &b, {1, 1, 3, 3});
  AgMapUpdate(&m, AG_LAYER_SIGHT, 65535, &c, {3, 3, 4, 4});
  AgIdSet out;
  AgMapQuery(&m, AG_LAYER_SIGHT, {0, 0, 2, 2}, &out);
  EXPECT_EQ(AgMapIdsOf(out), (std::vector<uint32_t>{3, 40}));
  AgMapQuery(&m, AG_LAYER_SIGHT, {-5, -5, 9, 9}, &out);
  EXPECT_EQ(AgMapIdsOf(out), (std::vector<uint32_t>{3, 40, 65535}));
  AgMapQuery(&m, AG_LAYER_SIGHT, {2, 0, 4, 1}, &out);
  EXPECT_TRUE(out.Empty()) << "the query replaces what the set held";
}

// New bounds keep every id in the cells both rectangles cover (the agents
// keep their registrations); cells outside the old map start empty, and a
// later move still clears the cells the agent left.
TEST(AgMap, NewBoundsKeepTheRegistrationsOfCellsThatStay) {
  AgMap m;
  AgMapSetBounds(&m, {-2, -2, 4, 4});
  AgCellRect seven, nine;
  AgMapUpdate(&m, AG_LAYER_OBSTACLE, 7, &seven, {1, 1, 3, 3});
  AgMapUpdate(&m, AG_LAYER_SIGHT, 9, &nine, {-2, -2, 0, 0});
  AgMapSetBounds(&m, {-1, 0, 6, 5});
  AgIdSet out;
  for (int y = 0; y < 5; ++y)
    for (int x = -1; x < 6; ++x) {
      AgMapQuery(&m, AG_LAYER_OBSTACLE, {int8_t(x), int8_t(y), int8_t(x + 1), int8_t(y + 1)}, &out);
      const bool held = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(AgMapIdsOf(out), held ? std::vector<uint32_t>{7} : std::vector<uint32_t>{}) << x << "," << y;
    }
  AgMapQuery(&m, AG_LAYER_SIGHT, {-1, 0, 6, 5}, &out);
  EXPECT_TRUE(out.Empty()) << "the cells that held 9 are gone";
  EXPECT_EQ(AgMapUpdate(&m, AG_LAYER_OBSTACLE, 7, &seven, {4, 4, 5, 5}), 1);
  AgMapQuery(&m, AG_LAYER_OBSTACLE, {-1, 0, 6, 5}, &out);
  EXPECT_EQ(AgMapIdsOf(out), std::vector<uint32_t>{7});
  AgMapQuery(&m, AG_LAYER_OBSTACLE, {1, 1, 3, 3}, &out);
  EXPECT_TRUE(out.Empty());
}

}  // namespace

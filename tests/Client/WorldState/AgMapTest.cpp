// The agent map: the cells covering a map, registration with clamping, and
// queries that unite cells.
#include "Engine/Agent/AgentInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> AgMapIdsOf(const AgIdSet& s) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < s.words.size() * 32; ++i)
    if (s.Has(i)) ids.push_back(i);
  return ids;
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

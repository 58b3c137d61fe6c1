// The continent view's explored layer over the explored grid the server
// sends: neighbourhoods (the grid's edge and a grid shorter than its size
// count as unexplored), corner shares, a detail tile's geometry and a
// cell's DXT3 alpha block.
#include "Game/Windows/Map/GmMapViewApi.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {
class GmMapExploredTest : public GmMapKit {
 protected:
  // A ring of eight explored cells around (5, 5), and the grid's last cell.
  void Ring() {
    Explored(32, 16, {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}, {31, 15}});
  }
};

TEST_F(GmMapExploredTest, NeighbourhoodsOfARing) {
  Ring();
  const GmMapExploredGrid g = GmMapExploredOfCharacter();
  ASSERT_EQ(g.width, 32u);
  struct Row {
    int32_t x, y;
    uint32_t mask;
  };
  const Row rows[] = {
      {5, 5, 0x1EF},    // all around, not itself
      {4, 4, 0x0B0},    // itself (4), right (5) and below (7): the hole below-right
      {3, 4, 0x120},    // (4, 4) and (4, 5) on its right
      {0, 0, 0},        // the grid's corner: nothing beyond it
      {31, 15, 0x10},   // the last cell alone: beyond the grid unexplored
      {-1, -1, 0},      // outside the grid altogether
  };
  for (const Row& r : rows) EXPECT_EQ(GmMapExploredNeighbours(g, r.x, r.y), r.mask) << r.x << "," << r.y;
  // A grid whose words stop short of its size: the missing cells unexplored.
  GmMapExploredGrid cut = g;
  cut.count = 5;  // rows 0 to 4
  EXPECT_EQ(GmMapExploredNeighbours(cut, 5, 3), 0x1C0u);
  EXPECT_EQ(GmMapExploredNeighbours(cut, 5, 5), 0x007u);
  EXPECT_EQ(GmMapExploredNeighbours(cut, 5, 6), 0u);
}

TEST_F(GmMapExploredTest, CornerSharesOfANeighbourhood) {
  struct Row {
    uint32_t mask;
    std::array<float, 4> shares;  // top-left, top-right, bottom-left, bottom-right
  };
  const Row rows[] = {
      {0x1FF, {1, 1, 1, 1}},
      {0x010, {0.25f, 0.25f, 0.25f, 0.25f}},
      // An unexplored cell ringed by explored ones still shows at three quarters.
      {0x1EF, {0.75f, 0.75f, 0.75f, 0.75f}},
      {0x001, {0.25f, 0, 0, 0}},
      {0x100, {0, 0, 0, 0.25f}},
      {0, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    const GmMapExploredCorners c = GmMapExploredCornerShares(r.mask);
    EXPECT_EQ((std::array<float, 4>{c.topLeft, c.topRight, c.bottomLeft, c.bottomRight}), r.shares) << r.mask;
  }
}

TEST_F(GmMapExploredTest, DetailTileGeometry) {
  Ring();
  std::vector<GmMapExploredVertex> v;
  std::vector<uint16_t> idx;
  GmMapExploredTileGeometry(GmMapExploredOfCharacter(), 0, 0, &v, &idx);
  ASSERT_EQ(v.size(), 16u * 16 * 4);
  ASSERT_EQ(idx.size(), 16u * 16 * 6);
  EXPECT_EQ((std::vector<uint16_t>(idx.begin(), idx.begin() + 6)), (std::vector<uint16_t>{0, 3, 2, 0, 1, 3}));
  // The tile's corners in render space, the picture's corners, 1/16 a cell.
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[0].y, 0);
  EXPECT_EQ(v[3].x, 32);
  EXPECT_EQ(v[3].y, -32);
  EXPECT_EQ(v[3].u, 1.0f / 16);
  EXPECT_EQ(v.back().x, 512);
  EXPECT_EQ(v.back().y, -512);
  EXPECT_EQ(v.back().u, 1);
  EXPECT_EQ(v.back().v, 1);
  // Cell (5, 5), the ring's hole: every corner at three quarters, both sets.
  const GmMapExploredVertex* hole = &v[(5 * 16 + 5) * 4];
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(hole[i].share0, 0.75f);
    EXPECT_EQ(hole[i].share1, 0.75f);
  }
  EXPECT_EQ(hole[0].x, 160);
  EXPECT_EQ(hole[0].y, -160);
  // Tile (1, 0): cells 16-31 of rows 0-15, the grid's last cell explored.
  GmMapExploredTileGeometry(GmMapExploredOfCharacter(), 1, 0, &v, &idx);
  EXPECT_EQ(v[0].x, 512);
  const GmMapExploredVertex* last = &v[(15 * 16 + 15) * 4];
  EXPECT_EQ(last[0].share0, 0.25f);
  EXPECT_EQ(last[3].share0, 0.25f) << "beyond the grid counts as unexplored";
  // A tile wholly beyond the grid: nothing explored.
  GmMapExploredTileGeometry(GmMapExploredOfCharacter(), 3, 3, &v, &idx);
  for (const GmMapExploredVertex& x : v) EXPECT_EQ(x.share0, 0);
}

// Four bits a texel, row by row, lower nibble first: floor(15 x the share at
// (u, v) in quarters of the cell).
TEST_F(GmMapExploredTest, AlphaBlocks) {
  struct Row {
    uint32_t mask;
    std::array<uint8_t, 8> block;
  };
  const Row rows[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x1FF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x010, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}},
      // Only the top-left neighbour: 3.75 (1 - u)(1 - v), rounded down.
      {0x001, {0x23, 0x01, 0x22, 0x01, 0x11, 0x00, 0x00, 0x00}},
  };
  for (const Row& r : rows) {
    std::array<uint8_t, 8> got{};
    GmMapExploredAlphaBlock(r.mask, got.data());
    EXPECT_EQ(got, r.block) << r.mask;
  }
}
}  // namespace

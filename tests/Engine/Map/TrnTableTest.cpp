// The level-of-detail tables: the vertex numbering, the bintree's triangles,
// neighbours and tiling, and the quadtree's geometry.
#include "Engine/Map/TrnTableApi.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// Checks the table that TrnTableGet returns in two ways: a few entries against literal numbers,
// and loops over the nodes for the rules that tie entries together. The helpers turn vertex
// numbers into cell coordinates and triangles into signed areas, so that geometry can be compared
// instead of raw indices. The tests only read the table, so their order does not matter.
const TrnTable& T() { return TrnTableGet(); }

std::pair<int, int> At(uint16_t v) { return {T().vx[v], T().vy[v]}; }

// Twice the signed area of the triangle (apex, left, right), y down.
int Area2(const TrnBinNode& n) {
  const auto [ax, ay] = At(n.apex);
  const auto [lx, ly] = At(n.left);
  const auto [rx, ry] = At(n.right);
  // The sign carries the winding. Node 6, with corners (0,16), (16,16) and (0,32), gives 16 * 16 -
  // 0 * 0 = 256, which is 128 cells.
  return (lx - ax) * (ry - ay) - (ly - ay) * (rx - ax);
}

TEST(TrnTableTest, VertexNumbersFollowTheBintree) {
  const uint16_t topRow[9] = {1, 681, 181, 683, 51, 688, 183, 690, 16};
  for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(T().grid[x], topRow[x]) << "column " << x;
  EXPECT_EQ(T().grid[16], 6);
  EXPECT_EQ(T().grid[33 * 16], 5);
  EXPECT_EQ(T().grid[32], 2);
  EXPECT_EQ(T().grid[33 * 32], 0);
  EXPECT_EQ(T().grid[33 * 16 + 16], 4);
  std::set<uint16_t> seen;
  for (uint32_t i = 0; i < TRN_BLOCK_VERTICES; ++i) {
    ASSERT_LT(T().grid[i], TRN_BLOCK_VERTICES);
    seen.insert(T().grid[i]);
    EXPECT_EQ(At(T().grid[i]), std::make_pair(int(i % 33), int(i / 33)));
  }
  // Each number is below TRN_BLOCK_VERTICES, so a full set proves that none is used twice.
  EXPECT_EQ(seen.size(), TRN_BLOCK_VERTICES);
}

TEST(TrnTableTest, BintreeChildrenTileTheirParentWithOneWinding) {
  const TrnBinNode& six = T().bin[6];
  const TrnBinNode& seven = T().bin[7];
  EXPECT_EQ(At(six.apex), std::make_pair(0, 16));
  EXPECT_EQ(At(six.left), std::make_pair(16, 16));
  EXPECT_EQ(At(six.right), std::make_pair(0, 32));
  EXPECT_EQ(At(seven.apex), std::make_pair(0, 16));
  EXPECT_EQ(At(seven.left), std::make_pair(0, 0));
  EXPECT_EQ(At(seven.right), std::make_pair(16, 16));
  const int rootArea = Area2(T().bin[0]);
  ASSERT_NE(rootArea, 0);
  for (uint32_t c = 0; c < TRN_BINTREE_NODES; ++c) {
    const TrnBinNode& n = T().bin[c];
    // Every triangle wound as the roots, and each node halves its parent.
    ASSERT_EQ(Area2(n) > 0, rootArea > 0) << c;
    // Nodes 0 and 1 are roots: c - 2 would wrap for them. Nodes 6 and 7 both lead to parent 2.
    if (c >= 2) ASSERT_EQ(2 * Area2(n), Area2(T().bin[(c - 2) / 2])) << c;
    if (c + 1 < TRN_BINTREE_NODES && 2 * c + 3 < TRN_BINTREE_NODES) {
      // The children share the parent's apex and hypotenuse midpoint.
      const TrnBinNode& a = T().bin[2 * c + 2];
      const TrnBinNode& b = T().bin[2 * c + 3];
      ASSERT_EQ(a.apex, b.apex);
      // Four entries collapse to three because both children hold the parent's apex: 6 and 7 share
      // (16,16) and add (0,32) and (0,0).
      std::set<uint16_t> corners{a.left, a.right, b.left, b.right};
      EXPECT_EQ(corners, (std::set<uint16_t>{n.apex, n.left, n.right}));
    }
  }
  for (uint32_t c = TRN_BINTREE_LEAF_FIRST; c < TRN_BINTREE_NODES; ++c) {
    const TrnBinNode& n = T().bin[c];
    EXPECT_EQ(n.size, 1);
    EXPECT_EQ(std::abs(Area2(n)), 1) << c;  // legs of one cell
  }
}

TEST(TrnTableTest, BaseNeighboursAreMutualAndShareTheHypotenuse) {
  EXPECT_EQ(T().bin[0].base, 1);
  EXPECT_EQ(T().bin[2].base, 4);
  EXPECT_EQ(T().bin[3].base, 5);
  for (uint32_t c = 0; c < TRN_BINTREE_NODES; ++c) {
    const TrnBinNode& n = T().bin[c];
    const TrnBinNode& b = T().bin[n.base];
    ASSERT_EQ(b.base, c);
    ASSERT_EQ(b.level, n.level);
    ASSERT_EQ(b.baseAcrossBorder, n.baseAcrossBorder);
    if (!n.baseAcrossBorder) {
      // Same edge, opposite direction: the two triangles lie on both sides.
      EXPECT_EQ(n.left, b.right) << c;
      EXPECT_EQ(n.right, b.left) << c;
    } else {
      // Corner numbers are compared only inside the block. Node 2, for one, has its hypotenuse on
      // the left border, from (0,0) to (0,32).
      EXPECT_TRUE(n.onBorder);
    }
  }
}

TEST(TrnTableTest, QuadtreeGeometry) {
  struct Case {
    uint32_t k;
    int size, x, y;
    uint8_t mask;
    uint16_t roots[2];
  };
  const Case cases[] = {
      {0, 32, 0, 0, 15, {0, 1}},  {1, 16, 0, 0, 5, {7, 8}},    {2, 16, 16, 0, 6, {9, 10}},
      {3, 16, 0, 16, 9, {6, 13}}, {4, 16, 16, 16, 10, {12, 11}}, {5, 8, 0, 0, 5, {0, 0}},
      {1364, 1, 31, 31, 10, {0, 0}},
  };
  for (const Case& c : cases) {
    const TrnQuadNode& q = T().quad[c.k];
    EXPECT_EQ(q.size, c.size) << c.k;
    EXPECT_EQ(q.x, c.x) << c.k;
    EXPECT_EQ(q.y, c.y) << c.k;
    EXPECT_EQ(q.edgeMask, c.mask) << c.k;
    // Roots {0, 0} mark a case whose roots are not checked; node 0 is let in because its first
    // root really is 0.
    if (c.roots[0] || c.k == 0) {
      EXPECT_EQ(q.roots[0], c.roots[0]) << c.k;
      EXPECT_EQ(q.roots[1], c.roots[1]) << c.k;
    }
  }
  EXPECT_EQ(T().quad[2].bitOffset, 1024);
  EXPECT_EQ(T().quad[4].bitOffset, 3072);
  // Bit ranges of the nodes of one level are disjoint and fit the 4096 bits.
  for (uint32_t k = 1; k < TRN_QUAD_NODES; ++k) {
    const TrnQuadNode& q = T().quad[k];
    ASSERT_LE(q.bitOffset + 4 * q.size * q.size - 2, 4096) << k;
    // Offsets are multiples of the node's own span. Size 16 spans 4 * 16 * 16 = 1024 bits, so node
    // 4 starts at 3 * 1024 = 3072.
    ASSERT_EQ(q.bitOffset % (4 * q.size * q.size), 0u) << k;
    for (uint32_t side = 0; side < 4; ++side) {
      const TrnQuadNode& a = T().quad[q.across[side]];
      ASSERT_EQ(a.size, q.size);
      // side ^ 1 is the opposite side (0 with 1, 2 with 3), so stepping across and back must
      // return to k, even from a side on the border.
      ASSERT_EQ(T().quad[q.across[side]].across[side ^ 1], k) << k << " side " << side;
      ASSERT_EQ(((q.sideOnBorder >> side) & 1) != 0, (q.edgeMask & (1 << side)) != 0);
    }
  }
  // Each square is the union of its two root triangles.
  for (uint32_t k = 0; k < TRN_QUAD_NODES; ++k) {
    const TrnQuadNode& q = T().quad[k];
    for (uint16_t r : q.roots) {
      const TrnBinNode& n = T().bin[r];
      for (uint16_t v : {n.apex, n.left, n.right}) {
        ASSERT_GE(T().vx[v], q.x);
        ASSERT_LE(T().vx[v], q.x + q.size);
        ASSERT_GE(T().vy[v], q.y);
        ASSERT_LE(T().vy[v], q.y + q.size);
      }
      // Doubled area equal to size squared means half the square: node 3 has size 16, and its root
      // 6 gives 256.
      ASSERT_EQ(std::abs(Area2(n)), q.size * q.size);
    }
    ASSERT_NE(q.roots[0], q.roots[1]);
  }
}

}  // namespace

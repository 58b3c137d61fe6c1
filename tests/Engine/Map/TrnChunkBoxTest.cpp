// Chunk boxes over the chain pool: splits and signatures, the leaf list in
// visiting order, boxes changing hands, and the pool past 65,534 blocks.
#include "Engine/Map/TrnChunkBoxApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Splits quadtree nodes in chunk boxes, builds their leaf lists and checks order, signatures and
// block use. A box keeps its splits and its leaf list apart: TrnChunkBoxMarkSplit changes the
// first, and TrnChunkBoxBuildLeaves derives the second from it, so a list has to be built again
// after a split. Short lists need no chain, longer ones take blocks from the pool that both boxes
// share. That is why a chain can change hands between them, and why the boxes are destroyed before
// the pool.
struct Fixture : ::testing::Test {
  TrnChain pool;
  TrnChunkBox a, b;
  void SetUp() override {
    XqInstallThrowingAssertHook();
    TrnChainInit(&pool);
    TrnChunkBoxInit(&a, &pool);
    TrnChunkBoxInit(&b, &pool);
  }
  void TearDown() override {
    TrnChunkBoxDestroy(&a);
    TrnChunkBoxDestroy(&b);
    TrnChainDestroy(&pool);
  }
};

std::vector<uint16_t> Leaves(TrnChunkBox* box) {
  std::vector<uint16_t> out;
  // Reading moves a cursor in the box, so it is rewound first. The leaves come in runs, and a run
  // of length 0 ends the list.
  TrnChunkBoxRewind(box);
  const uint16_t* run;
  while (uint32_t n = TrnChunkBoxReadLeaves(box, &run)) out.insert(out.end(), run, run + n);
  return out;
}

// Cells of a leaf: true when the squares of two quadtree nodes share part of a side.
bool ShareSide(uint16_t p, uint16_t q) {
  const TrnQuadNode& a = TrnTableGet().quad[p];
  const TrnQuadNode& b = TrnTableGet().quad[q];
  const int ax1 = a.x + a.size, ay1 = a.y + a.size, bx1 = b.x + b.size, by1 = b.y + b.size;
  // Strict comparisons keep squares that meet only at a corner from counting. Size 16 at (0, 0)
  // and at (16, 0) share a side; at (0, 0) and (16, 16) they overlap on neither axis.
  const bool xOverlap = a.x < bx1 && b.x < ax1, yOverlap = a.y < by1 && b.y < ay1;
  return (yOverlap && (ax1 == b.x || bx1 == a.x)) || (xOverlap && (ay1 == b.y || by1 == a.y));
}

using TrnChunkBoxTest = Fixture;

TEST_F(TrnChunkBoxTest, LeavesFollowTheVisitingOrder) {
  TrnChunkBoxBuildLeaves(&a);
  EXPECT_EQ(Leaves(&a), std::vector<uint16_t>{0});
  TrnChunkBoxMarkSplit(&a, 0);
  TrnChunkBoxBuildLeaves(&a);
  // A split replaces one leaf by four, so the count goes 1, 4, 7. The children of node k are 4k +
  // 1 to 4k + 4.
  EXPECT_EQ(a.nodeCount, 4);
  EXPECT_EQ(Leaves(&a), (std::vector<uint16_t>{1, 2, 4, 3}));
  EXPECT_EQ(a.chainHead, 0u);
  TrnChunkBoxMarkSplit(&a, 1);
  TrnChunkBoxBuildLeaves(&a);
  EXPECT_EQ(a.nodeCount, 7);
  // Node 1 gives way to its children 5 to 8 in the order 7, 5, 6, 8, so that the walk leaves it
  // next to node 2.
  EXPECT_EQ(Leaves(&a), (std::vector<uint16_t>{7, 5, 6, 8, 2, 4, 3}));
  // Seven leaves no longer fit without a chain, as four did above; head 0 means that there is
  // none.
  EXPECT_NE(a.chainHead, 0u);
}

TEST_F(TrnChunkBoxTest, FullBoxIsAClosedCurveOverAllCells) {
  TrnChunkBoxFull(&a);
  TrnChunkBoxBuildLeaves(&a);
  EXPECT_EQ(a.nodeCount, 1024);
  EXPECT_EQ(a.signature, -1);
  const std::vector<uint16_t> leaves = Leaves(&a);
  ASSERT_EQ(leaves.size(), 1024u);
  uint32_t blocks = 0;
  for (uint32_t c = a.chainHead; c; c = TrnChainAt(&pool, c)->next) ++blocks;
  // 1024 leaves at 16 to a block.
  EXPECT_EQ(blocks, 64u);
  const TrnTable& t = TrnTableGet();
  // The walk starts in cell (0, 15) and ends in (0, 16), directly beside it, which is what closes
  // the curve.
  EXPECT_EQ(t.quad[leaves.front()].x, 0);
  EXPECT_EQ(t.quad[leaves.front()].y, 15);
  EXPECT_EQ(t.quad[leaves.back()].x, 0);
  EXPECT_EQ(t.quad[leaves.back()].y, 16);
  std::vector<bool> seen(TRN_QUAD_NODES);
  for (size_t i = 0; i < leaves.size(); ++i) {
    ASSERT_GE(leaves[i], TRN_QUAD_LEAF_FIRST);
    ASSERT_FALSE(seen[leaves[i]]);
    seen[leaves[i]] = true;
    // The modulo compares the last leaf with the first one too.
    ASSERT_TRUE(ShareSide(leaves[i], leaves[(i + 1) % leaves.size()])) << i;
  }
}

// Random boxes: every leaf list tiles the chunk and walks from side to side.
TEST_F(TrnChunkBoxTest, AnyBoxIsTiledByAChainOfNeighbours) {
  // A fixed seed gives the same boxes in every run, so a failure can be repeated from its round
  // number.
  uint32_t seed = 12345;
  for (int round = 0; round < 50; ++round) {
    TrnChunkBoxReset(&a);
    for (int i = 0; i < 60; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so they are shifted out.
      const uint32_t k = (seed >> 8) % TRN_QUAD_SPLITTABLE;
      // A node can be split only when its parent is, so the random node is replaced by its nearest
      // ancestor that exists, or kept if it exists itself.
      TrnChunkBoxMarkSplit(&a, TrnChunkBoxDeepestPresent(&a, k));
    }
    TrnChunkBoxBuildLeaves(&a);
    const std::vector<uint16_t> leaves = Leaves(&a);
    ASSERT_EQ(leaves.size(), size_t(a.nodeCount));  // each split adds three leaves
    uint32_t area = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
      const TrnQuadNode& q = TrnTableGet().quad[leaves[i]];
      area += q.size * q.size;
      if (i) ASSERT_TRUE(ShareSide(leaves[i - 1], leaves[i])) << round << " at " << i;
    }
    // The leaf sizes must add up to the chunk's 32 * 32 cells, so a missing or repeated leaf
    // shows.
    EXPECT_EQ(area, 1024u);
  }
}

TEST_F(TrnChunkBoxTest, SignaturesTellSplitSequencesApart) {
  // Each node is a child of the one before: 9 = 4 * 2 + 1 and 40 = 4 * 9 + 4. In another order the
  // parent check would stop the test.
  for (uint32_t k : {0u, 2u, 9u, 40u}) {
    TrnChunkBoxMarkSplit(&a, k);
    TrnChunkBoxMarkSplit(&b, k);
  }
  EXPECT_EQ(a.nodeCount, b.nodeCount);
  EXPECT_EQ(a.signature, b.signature);
  EXPECT_EQ(memcmp(a.data, b.data, TRN_BOX_BYTES), 0);
  // Splitting a split node again changes nothing.
  TrnChunkBoxMarkSplit(&b, 9);
  EXPECT_EQ(a.signature, b.signature);
  TrnChunkBoxMarkSplit(&b, 1);
  EXPECT_NE(a.nodeCount, b.nodeCount);
  EXPECT_NE(a.signature, b.signature);
  // Node 40 (under 9 under 2) is split: its children exist, its grandchildren not.
  EXPECT_EQ(TrnChunkBoxDeepestPresent(&a, 4 * (4 * 40 + 1) + 1), 4u * 40 + 1);
  EXPECT_EQ(TrnChunkBoxDeepestPresent(&a, 4 * 3 + 1), 3u);
  TrnChunkBoxReset(&a);
  EXPECT_EQ(TrnChunkBoxDeepestPresent(&a, 1364), 0u);
}

TEST_F(TrnChunkBoxTest, MisuseIsFatal) {
  // Nodes 0 to 340 can be split, 1 + 4 + 16 + 64 + 256 of them; 341 is the first single cell.
  EXPECT_XQ_ASSERT(TrnChunkBoxMarkSplit(&a, 341), "TrnChunkBox");
  EXPECT_XQ_ASSERT(TrnChunkBoxMarkSplit(&a, 5), "TrnChunkBox");  // parent 1 not split
  EXPECT_XQ_ASSERT(TrnChunkBoxTakeOver(&a, &a), "TrnChunkBox");
  // Block indices mean nothing outside their own pool, so a box from a second pool must be
  // refused.
  TrnChain other;
  TrnChainInit(&other);
  TrnChunkBox c;
  TrnChunkBoxInit(&c, &other);
  EXPECT_XQ_ASSERT(TrnChunkBoxTakeOver(&a, &c), "TrnChunkBox");
  TrnChunkBoxDestroy(&c);
  TrnChainDestroy(&other);
  // Index 0 marks the end of a chain and is not a block to read.
  EXPECT_XQ_ASSERT(TrnChainAt(&pool, 0), "TrnChain");
  EXPECT_XQ_ASSERT(TrnChainAt(&pool, pool.blocks.Count()), "TrnChain");
}

TEST_F(TrnChunkBoxTest, TakeOverMovesTheBoxAndTakeBackOnlyTheLeaves) {
  TrnChunkBoxFull(&b);
  TrnChunkBoxBuildLeaves(&b);
  TrnChunkBoxMarkSplit(&a, 0);
  TrnChunkBoxBuildLeaves(&a);
  // Remembered now, since the take-over sets the giver's head to 0.
  const uint32_t head = b.chainHead;
  std::vector<uint8_t> data(b.data, b.data + TRN_BOX_BYTES);
  TrnChunkBoxTakeOver(&a, &b);
  EXPECT_EQ(a.nodeCount, 1024);
  EXPECT_EQ(a.signature, -1);
  EXPECT_EQ(a.chainHead, head);
  EXPECT_EQ(std::vector<uint8_t>(a.data, a.data + TRN_BOX_BYTES), data);
  EXPECT_EQ(Leaves(&a).size(), 1024u);
  EXPECT_EQ(b.chainHead, 0u);
  EXPECT_EQ(b.leafCount, 0u);
  EXPECT_EQ(b.nodeCount, 1024);  // the giver keeps its box, not its leaves

  TrnChunkBoxReset(&b);
  TrnChunkBoxMarkSplit(&b, 0);
  TrnChunkBoxTakeBackLeaves(&b, &a);
  EXPECT_EQ(b.nodeCount, 4);
  EXPECT_EQ(b.signature, 4);  // (0 XOR (1 + 3)) for the root split
  EXPECT_EQ(b.chainHead, head);
  // The box now holds four nodes but 1024 leaves: the list comes back as it was and is not matched
  // against the new splits.
  EXPECT_EQ(Leaves(&b).size(), 1024u);
  EXPECT_EQ(a.chainHead, 0u);
  EXPECT_EQ(a.nodeCount, 1024);
}

TEST_F(TrnChunkBoxTest, ChainBlocksAreRecycled) {
  const uint32_t head = TrnChainAlloc(&pool, 40);  // three blocks
  const uint32_t count = pool.blocks.Count();
  // 40 entries at 16 to a block take three, and block 0 is reserved.
  EXPECT_EQ(count, 4u);
  TrnChainFree(&pool, head);
  // 33 entries also need three blocks, the last holding one, so the freed ones are just enough.
  const uint32_t again = TrnChainAlloc(&pool, 33);
  EXPECT_EQ(pool.blocks.Count(), count);
  uint32_t n = 0;
  for (uint32_t c = again; c; c = TrnChainAt(&pool, c)->next) ++n;
  EXPECT_EQ(n, 3u);
  // Rebuilding a box's leaves reuses its blocks.
  TrnChunkBoxFull(&a);
  TrnChunkBoxBuildLeaves(&a);
  const uint32_t grown = pool.blocks.Count();
  for (int i = 0; i < 3; ++i) TrnChunkBoxBuildLeaves(&a);
  EXPECT_EQ(pool.blocks.Count(), grown);
}

TEST_F(TrnChunkBoxTest, ThePoolGrowsPast65534Blocks) {
  // Creates 70000 blocks besides the reserved one. Their indices run to 70000, which a 16-bit link
  // could not hold.
  const uint32_t head = TrnChainAlloc(&pool, 16 * 70000);
  EXPECT_EQ(pool.blocks.Count(), 70001u);
  uint32_t n = 0, last = 0;
  for (uint32_t c = head; c; c = TrnChainAt(&pool, c)->next) ++n, last = c;
  EXPECT_EQ(n, 70000u);
  EXPECT_EQ(last, 70000u);
  TrnChainFree(&pool, head);
}

}  // namespace

// The chunk table: slots, recycled records, the rectangle walk, refused
// indices; the shared edge-list pool.
#include "Engine/Map/TrnChunkApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Covers the records and small pools behind a terrain's chunks: a 4 x 3 chunk table, the edge
// lists, the scratch slots and the byte iterator. Records and list nodes are recycled, so the
// tests dirty them, hand them back and check that the next user gets them reset without the pools
// growing. Calls that break the order of acquire and release, or leave the grid, must end in an
// assert, which the throwing hook lets the tests catch.
struct TrnChunkTest : ::testing::Test {
  TrnChunkTable table;
  void SetUp() override {
    XqInstallThrowingAssertHook();
    TrnChunkTableInit(&table, 4, 3);
  }
  void TearDown() override { TrnChunkTableDestroy(&table); }
};

TEST_F(TrnChunkTest, ReleasedRecordsComeBackReset) {
  TrnChunk* c = TrnChunkAcquire(&table, 2, 1);
  EXPECT_EQ(c->flags, 0xA00u);
  EXPECT_EQ(TrnChunkAcquire(&table, 2, 1), c);
  EXPECT_EQ(table.slots[TrnChunkIndex(&table, 2, 1)], c);
  const float bounds[4] = {-6144, -3072, 6144, 6144};
  TrnChunkSetPosition(c, 2, 1, bounds);
  // x counts up from the lower bound, -6144 + 2 * 3072 = 0. The 3072 expected for y is one chunk
  // below the upper bound of 6144, not one above the lower.
  EXPECT_EQ(c->worldX, 0.0f);
  EXPECT_EQ(c->worldY, 3072.0f);
  // Flags, level, box and edge list are all changed before the release, so that anything left over
  // would show in the reused record.
  c->flags |= TRN_CHUNK_LIVE | TRN_CHUNK_NEAR;
  c->texLevel = 2;
  TrnChunkBoxFull(&c->working);
  TrnChunkBoxBuildLeaves(&c->working);
  TrnEdgeListPush(&c->edges[1], 7);
  TrnChunkRelease(&table, 2, 1);
  EXPECT_EQ(table.slots[TrnChunkIndex(&table, 2, 1)], nullptr);
  // The record is not deleted, only marked free, so c can still be read here.
  EXPECT_EQ(c->flags & TRN_CHUNK_FREE, TRN_CHUNK_FREE);
  EXPECT_XQ_ASSERT(TrnChunkSetPosition(c, 0, 0, bounds), "TrnChunk");
  const uint32_t blocks = table.pool.blocks.Count();

  TrnChunk* again = TrnChunkAcquire(&table, 0, 0);
  EXPECT_EQ(again, c);  // the record is reused
  EXPECT_EQ(again->flags, 0xA00u);
  EXPECT_EQ(again->texLevel, -1);
  // current points into the record itself and must refer to its own working box again.
  EXPECT_EQ(again->current, &again->working);
  EXPECT_EQ(again->working.nodeCount, 1);
  EXPECT_EQ(again->working.signature, 0);
  EXPECT_EQ(again->edges[1].count, 0u);
  for (HandleRec* h : {again->geoset, again->newGeoset, again->material, again->newMaterial, again->model,
                       again->texture, again->debugModel})
    EXPECT_EQ(h, nullptr);
  // The full box's chain went back to the pool and is taken again.
  TrnChunkBoxFull(&again->working);
  TrnChunkBoxBuildLeaves(&again->working);
  EXPECT_EQ(table.pool.blocks.Count(), blocks);
}

TEST_F(TrnChunkTest, RectangleWalksRowByRow) {
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  // The far edges are exclusive: x takes 1 and 2, y takes 0 and 1.
  for (TrnChunkRectIter it(&table, 1, 0, 3, 2); it.More(); it.Next()) {
    seen.emplace_back(it.x, it.y);
    EXPECT_EQ(&it.Slot(), &table.slots[it.x + it.y * 4]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}}));
  // Equal edges make an empty rectangle, which is allowed; reversed ones are fatal, as the next
  // test shows.
  TrnChunkRectIter empty(&table, 2, 1, 2, 3);
  EXPECT_FALSE(empty.More());
}

TEST_F(TrnChunkTest, OutOfRangeIsFatal) {
  EXPECT_XQ_ASSERT(TrnChunkIndex(&table, 4, 0), "TrnChunk");
  EXPECT_XQ_ASSERT(TrnChunkAcquire(&table, 0, 3), "TrnChunk");
  EXPECT_XQ_ASSERT(TrnChunkRelease(&table, 1, 1), "TrnChunk");  // nothing there
  // The end may equal the table's width of 4, but 5 lies beyond it.
  EXPECT_XQ_ASSERT(TrnChunkRectIter(&table, 0, 0, 5, 1), "TrnChunk");
  EXPECT_XQ_ASSERT(TrnChunkRectIter(&table, 2, 0, 1, 1), "TrnChunk");
  EXPECT_XQ_ASSERT(TrnChunkRectIter(nullptr, 0, 0, 0, 0), "TrnChunk");
}

TEST(TrnEdgeListTest, ListsShareOneRecycledPool) {
  XqInstallThrowingAssertHook();
  // The node pool is shared by the whole process, so counts are compared with this starting value
  // instead of 0.
  const uint32_t before = TrnEdgeNodeBlocksForTest();
  TrnEdgeList a, b;
  TrnEdgeListInit(&a);
  TrnEdgeListInit(&b);
  for (uint16_t i = 0; i < 40; ++i) TrnEdgeListPush(&a, i);
  EXPECT_EQ(a.count, 40u);
  const uint32_t grown = TrnEdgeNodeBlocksForTest();
  TrnEdgeListMove(&a, &b);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(b.count, 40u);
  EXPECT_XQ_ASSERT(TrnEdgeListMove(&a, &b), "TrnChunk");  // the target must be empty
  struct Case {
    std::vector<uint16_t> now;
    bool shrank;
  };
  TrnEdgeList old;
  TrnEdgeListInit(&old);
  for (uint16_t v : {3, 5, 9}) TrnEdgeListPush(&old, v);
  // A list has shrunk when an old entry is gone, whatever its length or order: {3, 5, 10} still
  // has three entries but lost the 9, while {9, 3, 5, 11} kept all three.
  for (const Case& c : {Case{{3, 5, 9}, false}, Case{{9, 3, 5, 11}, false}, Case{{3, 5}, true}, Case{{3, 5, 10}, true}}) {
    TrnEdgeListClear(&a);
    for (uint16_t v : c.now) TrnEdgeListPush(&a, v);
    EXPECT_EQ(TrnEdgeListShrank(&a, &old), c.shrank) << c.now.size();
  }
  TrnEdgeListClear(&b);
  for (uint16_t i = 0; i < 40; ++i) TrnEdgeListPush(&b, i);
  EXPECT_EQ(TrnEdgeNodeBlocksForTest(), grown);  // nodes came back to the pool
  TrnEdgeListDestroy(&old);
  TrnEdgeListDestroy(&a);
  TrnEdgeListDestroy(&b);
  // With the last lists destroyed, the pool must give back the blocks that it took for this test.
  EXPECT_EQ(TrnEdgeNodeBlocksForTest(), before);
}

}  // namespace

namespace {

TEST(TrnScratchTest, SlotsAreHeldOneAtATime) {
  XqInstallThrowingAssertHook();
  // Slot 2 is held from here to the release, so acquiring it again is fatal, and so is asking for
  // slot 1, which nobody holds.
  auto* p = static_cast<uint8_t*>(TrnScratchAcquire(2));
  ASSERT_NE(p, nullptr);
  p[0] = 1, p[TRN_SCRATCH_BYTES - 1] = 2;  // the whole size is usable
  EXPECT_EQ(TrnScratchGet(2), p);
  EXPECT_XQ_ASSERT(TrnScratchAcquire(2), "TrnScratch");
  EXPECT_XQ_ASSERT(TrnScratchGet(1), "TrnScratch");
  EXPECT_XQ_ASSERT(TrnScratchAcquire(4), "TrnScratch");
  TrnScratchRelease(2);
  EXPECT_XQ_ASSERT(TrnScratchRelease(2), "TrnScratch");
}

}  // namespace

namespace {

TEST(TrnByteIterTest, StartsAtTheRectanglesCornerAndRestartsPastTheGrid) {
  XqInstallThrowingAssertHook();
  // 64 cells of 96 units a side, so the grid is 2 x 2 tiles of 32 cells.
  const float bounds[4] = {0, 0, 64 * 96, 64 * 96};
  TrnTerrain* t = TrnCreate(bounds, 0);
  const TrnTiled* map = &t->map.intensity;
  struct Case {
    int32_t x0, y0, x1, y1, run;
  };
  // A run stops at the tile's edge or the rectangle's, whichever comes first: from x 5 it is 32 -
  // 5 = 27 cells, from 40 to 45 it is 5, and from 31 a single cell.
  for (const Case& c : {Case{5, 7, 60, 9, 27}, Case{40, 33, 45, 40, 5}, Case{0, 0, 64, 64, 32}, Case{31, 0, 33, 1, 1}}) {
    TrnMapTexIter it;
    TrnByteIterInit(&it, map, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(it.cur, TrnTiledAt(map, uint32_t(c.x0), uint32_t(c.y0))) << c.x0;
    EXPECT_EQ(it.runLength, c.run) << c.x0;
  }
  TrnMapTexIter past;
  // Row 200 is beyond the 64 rows, so the iterator starts at cell (0, 0) instead.
  TrnByteIterInit(&past, map, 0, 200, 4, 201);
  EXPECT_EQ(past.cur, TrnTiledAt(map, 0, 0));
  // Heights are four-byte floats, and an iterator over single bytes must refuse such a map.
  EXPECT_XQ_ASSERT(TrnByteIterInit(&past, &t->map.heights, 0, 0, 1, 1), "TrnChunk");
  TrnDestroy(t);
}

}  // namespace

/*
 * Checks a pool of equal-sized blocks carved from growing chunks: how many blocks each new chunk
 * holds, which block comes out next, and what destroying the pool resets. The reuse order is
 * checked again through the typed wrapper, which also constructs its objects.
 */
#include "Base/rtl/BlockPoolApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {
// Blocks of each chunk as they are handed out, until `chunks` chunks exist.
std::vector<uint32_t> ChunkSizes(size_t blockSize, int chunks) {
  BlockPool pool;
  std::vector<uint32_t> sizes;
  while (int(sizes.size()) < chunks) {
    // The head of the chunk list moves only when an allocation had to add a chunk, so each chunk
    // is counted once, at its first block.
    void* before = pool.chunks;
    BlockPoolAlloc(&pool, blockSize, "Test");
    if (pool.chunks != before) sizes.push_back(pool.lastChunkBlocks);
  }
  BlockPoolDestroy(&pool);
  return sizes;
}
}  // namespace

TEST(BlockPool, ChunkSizesDoubleWithinBounds) {
  // At 24 bytes the first chunk fits 256 / 24 = 10 blocks; doubling stops at 32768 / 24 = 1365,
  // where 2560 would be next.
  EXPECT_EQ(ChunkSizes(24, 10), (std::vector<uint32_t>{10, 20, 40, 80, 160, 320, 640, 1280, 1365, 1365}));
  EXPECT_EQ(ChunkSizes(1024, 12), (std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 512}));
  EXPECT_EQ(ChunkSizes(8, 3), (std::vector<uint32_t>{32, 64, 128}));
  EXPECT_EQ(ChunkSizes(64, 8).back(), 512u);  // 32768 / 64 = 512
  EXPECT_EQ(ChunkSizes(16, 12).back(), 2048u);
  EXPECT_EQ(ChunkSizes(300, 1), (std::vector<uint32_t>{1}));
}

TEST(BlockPool, HandsOutFromTheTopAndReusesFreedFirst) {
  BlockPool pool;
  auto* a = static_cast<uint8_t*>(BlockPoolAlloc(&pool, 24, "Rec24"));
  auto* b = static_cast<uint8_t*>(BlockPoolAlloc(&pool, 24, "Rec24"));
  EXPECT_EQ(b, a - 24);  // the chunk's last block, then the one below
  std::set<void*> seen = {a, b};
  // With a and b this makes 102 blocks, more than the 10 + 20 + 40 of the first three chunks, so
  // uniqueness is tested across chunk borders.
  for (int i = 0; i < 100; ++i) {
    void* p = BlockPoolAlloc(&pool, 24, "Rec24");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_TRUE(seen.insert(p).second);
  }
  BlockPoolFree(&pool, b);
  // Freeing null must leave the free list alone, or the next allocation would not return b.
  BlockPoolFree(&pool, nullptr);
  EXPECT_EQ(BlockPoolAlloc(&pool, 24, "Rec24"), b);
  BlockPoolDestroy(&pool);
  EXPECT_EQ(pool.freeList, nullptr);
  EXPECT_EQ(pool.chunks, nullptr);
  EXPECT_EQ(pool.lastChunkBlocks, 0u);
  EXPECT_XQ_ASSERT(BlockPoolAlloc(&pool, 4, "Tiny"), "hold a pointer");
}

TEST(BlockPool, TypedPool) {
  struct Rec {
    explicit Rec(int v) : value(v) {}
    int value;
    double weight = 1.5;
  };
  TBlockPool<Rec> pool("Rec");
  std::vector<Rec*> recs;
  for (int i = 0; i < 1000; ++i) recs.push_back(pool.New(i));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(recs[i]->value, i);
  for (Rec* r : recs) pool.Delete(r);
  EXPECT_EQ(pool.New(5), recs.back());
}

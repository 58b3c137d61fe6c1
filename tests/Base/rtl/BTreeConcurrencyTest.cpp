#include "Base/rtl/BTreeApi.h"

#include "BTreeTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Trees on different threads share only the reserve of node chunks: chunks
// that one thread's cleared tree gave back serve another thread's tree, and
// every tree keeps its own items meanwhile.
TEST(BTreeConcurrency, TreesOnThreadsShareTheChunkReserve) {
  constexpr uint32_t kThreads = 4;
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(t);
      BTree tree;
      BTreeInit(&tree, CompareKey, sizeof(Item));
      for (int round = 0; round < 12; ++round) {
        uint32_t count = 2000 + rng() % 12000;  // some trees need several full-size chunks
        for (uint32_t i = 0; i < count; ++i) {
          Item item{i * kThreads + t, 0};
          BTreeInsert(&tree, &item);
        }
        BTreeIter iter;
        uint32_t expect = count;
        for (void* p = BTreeIterFirst(&iter, &tree); p; p = BTreeIterNext(&iter)) {
          --expect;
          ASSERT_EQ(static_cast<Item*>(p)->key, expect * kThreads + t);
        }
        ASSERT_EQ(expect, 0u);
        BTreeClear(&tree);
      }
      BTreeDestroy(&tree);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

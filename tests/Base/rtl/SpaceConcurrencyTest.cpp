/*
 * Six threads allocate and free through one shared store, each filling its blocks with its own
 * byte pattern and checking it before the free, so a block handed to two holders shows as a wrong
 * byte.
 */
#include "Base/rtl/SpaceApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(SpaceConcurrency, ThreadsShareTheStore) {
  SpaceTestReset();
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(t);
      void* held[4] = {};
      size_t sizes[4] = {};
      for (int i = 0; i < 1500; ++i) {
        int slot = (int)(rng() % 4);
        if (held[slot]) {
          // The block must still hold this thread's pattern: nobody else had it.
          auto* bytes = static_cast<uint8_t*>(held[slot]);
          for (size_t j = 0; j < sizes[slot]; j += 61) ASSERT_EQ(bytes[j], (uint8_t)(t * 16 + slot));
          SpaceFree(held[slot]);
          held[slot] = nullptr;
          continue;
        }
        // About one request in eight is 70000 to 70999 bytes, above the 64 KB limit for keeping
        // blocks.
        sizes[slot] = rng() % 8 == 0 ? 70000 + rng() % 1000 : 1 + rng() % 40000;
        held[slot] = SpaceAlloc(sizes[slot], rng() % 2 == 0);
        memset(held[slot], t * 16 + slot, sizes[slot]);
      }
      for (void* p : held) {
        if (p) SpaceFree(p);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(SpaceTestBlockCount(), SpaceTestFreeCount());
  // Each thread holds at most four blocks, so 24 records cover the peak.
  EXPECT_LE(SpaceTestBlockCount(), (size_t)kThreads * 4);
  SpaceTestReset();
}

}  // namespace

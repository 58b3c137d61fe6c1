/*
 * Checks the ring queue from three sides: the capacities it passes through as it fills, the growth
 * rule by itself, and the order of elements under random traffic. The last runs the queue beside a
 * deque and compares them after each operation, then shrinks it.
 */
#include "Base/rtl/FifoApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

TEST(Fifo, GrowthWithoutStep) {
  Fifo<uint32_t> f;
  std::vector<uint32_t> capacities;
  for (uint32_t i = 0; i < 400; ++i) {
    uint32_t before = f.Capacity();
    f.Push(i);
    if (f.Capacity() != before) capacities.push_back(f.Capacity());
  }
  // Doubling holds up to 128; from there the step, set to 64 on the way, is added each time: 128,
  // 192, 256.
  std::vector<uint32_t> expected = {1, 2, 4, 8, 16, 32, 64, 128, 192, 256, 320, 384, 448};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(f.Step(), 64u);
  for (uint32_t i = 0; i < 400; ++i) ASSERT_EQ(f.Pop(), i);
  EXPECT_XQ_ASSERT(f.Pop(), "empty ring queue");
  EXPECT_EQ(f.Peek(), nullptr);
}

// A request beyond twice the capacity is taken exactly (600 from 256); otherwise, once a step is
// set, the result is a multiple of it (250 gives 256).
TEST(Fifo, CalcGrowth) {
  struct Case {
    uint32_t r, c, step, result, stepAfter;
  } cases[] = {
      {5, 0, 0, 5, 0},      {3, 2, 0, 4, 0},        {65, 64, 0, 128, 64},
      {129, 128, 64, 192, 64}, {250, 128, 64, 256, 64}, {600, 256, 64, 600, 64},
      {40, 32, 16, 48, 16},  {1025, 1024, 64, 1088, 64},
  };
  for (const auto& c : cases) {
    uint32_t step = c.step;
    EXPECT_EQ(FifoCalcGrowth(c.r, c.c, &step), c.result) << c.r << " " << c.c;
    EXPECT_EQ(step, c.stepAfter) << c.r << " " << c.c;
  }
}

TEST(Fifo, OrderKeptAcrossGrowthWhileWrapped) {
  // Push and pop so that the elements wrap around the end of the buffer at
  // every growth; compare with a deque.
  for (uint32_t step : {0u, 1u, 3u, 64u}) {
    Fifo<uint64_t> f(step);
    std::deque<uint64_t> model;
    std::mt19937 rng(step);
    uint64_t next = 0;
    bool sawWrappedGrowth = false;
    for (int i = 0; i < 5000; ++i) {
      // Three pushes to two pops on average, so the queue keeps growing while its read position
      // moves. An empty queue must push, since Pop asserts there.
      if (rng() % 5 < 3 || model.empty()) {
        const FifoRaw* raw = f.Raw();
        // Full with the read position off zero means the elements wrap, so the coming push must
        // grow and straighten them.
        bool wrappedFull = raw->count == raw->capacity && raw->read != 0;
        sawWrappedGrowth |= wrappedFull;
        f.Push(next);
        model.push_back(next++);
      } else {
        ASSERT_EQ(f.Pop(), model.front());
        model.pop_front();
      }
      ASSERT_EQ(f.Count(), model.size());
    }
    EXPECT_TRUE(sawWrappedGrowth) << step;
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(f.At(i), model[i]);
    // Shrinking drops the oldest and keeps the rest in order.
    f.SetCapacity(10, 7);
    ASSERT_EQ(f.Count(), 7u);
    for (size_t i = model.size() - 7; i < model.size(); ++i) ASSERT_EQ(f.Pop(), model[i]);
  }
}

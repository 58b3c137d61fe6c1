/*
 * Checks the heap functions for zero fill, resizing in place, size limits and the report when
 * memory runs out. Exhaustion is simulated: MemTestFailNextAllocs makes the given number of coming
 * allocations fail. The first report takes a guard that stays taken until
 * MemTestResetOutOfMemoryGuard, so a test that expects a second report resets it in between. The
 * fixture clears both after each test, even one that stopped early.
 */
#include "Base/rtl/MemApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pthread.h>

namespace {

struct MemHeap : testing::Test {
  void TearDown() override {
    MemTestFailNextAllocs(0);
    MemTestResetOutOfMemoryGuard();
  }
};

TEST_F(MemHeap, ZeroFillOnAllocAndOnReallocOfNull) {
  for (void* p : {MemAlloc(4096, MEM_FLAG_ZERO, "t", 1), MemRealloc(nullptr, 4096, MEM_FLAG_ZERO, "t", 2)}) {
    ASSERT_NE(p, nullptr);
    const unsigned char* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_GE(MemSize(p), 4096u);
    MemFree(p);
  }
}

TEST_F(MemHeap, InPlaceGrowthThatCannotHappenLeavesBlockIntact) {
  char* p = static_cast<char*>(MEMALLOC(32, 0));
  memset(p, 'x', 32);
  size_t usable = MemSize(p);
  // A refused in-place request returns null but frees nothing: p is still owned and is used again
  // below.
  EXPECT_EQ(MemRealloc(p, usable + 1000000, MEM_FLAG_INPLACE, "t", 3), nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 'x');
  // Within the usable size the block stays where it is.
  EXPECT_EQ(MemRealloc(p, usable, MEM_FLAG_INPLACE, "t", 4), p);
  p = static_cast<char*>(MEMREALLOC(p, 100000, 0));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 'x');
  MemFree(p);
  MemFree(nullptr);
}

// A block made smaller in place gives its tail back: MemSize then reports the
// new size. An allocator that cannot shrink without moving (the sanitizers'
// move every block they resize) refuses, and the block stays as it was.
TEST_F(MemHeap, InPlaceShrinkReportsTheNewSize) {
  for (size_t size : {size_t(1000), size_t(1) << 20}) {
    SCOPED_TRACE(size);
    char* p = static_cast<char*>(MEMALLOC(size, 0));
    memset(p, 'y', size);
    const size_t before = MemSize(p);
    void* shrunk = MemRealloc(p, size / 10, MEM_FLAG_INPLACE, "t", 5);
    if (shrunk) {
      EXPECT_EQ(shrunk, p);
      EXPECT_GE(MemSize(p), size / 10);
      EXPECT_LT(MemSize(p), before) << "the block kept its old size";
    } else {
      EXPECT_EQ(MemSize(p), before);
    }
    // After a shrink only the kept part may be read, 100 bytes of 1000; after a refusal the whole
    // block must be intact.
    for (size_t i = 0; i < (shrunk ? size / 10 : size); ++i) ASSERT_EQ(p[i], 'y') << i;
    MemFree(p);
  }
}

TEST_F(MemHeap, OversizeRequestIsAnAssertion) {
  // One more than the largest size allowed. It asserts as a bad request and not as exhaustion.
  EXPECT_XQ_ASSERT(MemAlloc(0x7FFFFFFF, 0, "t", 1), "0x7FFFFFFE");
  void* p = MEMALLOC(8, 0);
  EXPECT_XQ_ASSERT(MemRealloc(p, 0x80000000u, 0, "t", 1), "0x7FFFFFFE");
  MemFree(p);
}

TEST_F(MemHeap, ExhaustionReportsOutOfMemoryWithCallersFileAndLine) {
  MemTestFailNextAllocs(1);
  try {
    MemAlloc(16, 0, "Caller.cpp", 123);
    FAIL() << "no report";
  } catch (const XqAssertion& e) {
    EXPECT_EQ(e.expr, "Out of memory");
    EXPECT_EQ(e.file, "Caller.cpp");
    EXPECT_EQ(e.line, 123u);
  }
  void* p = MEMALLOC(16, 0);
  // The report above still holds the guard. Without this the next failure would end the test's own
  // thread and throw nothing.
  MemTestResetOutOfMemoryGuard();
  MemTestFailNextAllocs(1);
  EXPECT_XQ_ASSERT(MemRealloc(p, 1 << 20, 0, "Grow.cpp", 9), "Out of memory");
  MemFree(p);
}

TEST_F(MemHeap, ArmedFailuresRunOutThenTheFastPathReturns) {
  MemTestFailNextAllocs(2);
  EXPECT_XQ_ASSERT(MEMALLOC(8, 0), "Out of memory");
  MemTestResetOutOfMemoryGuard();
  EXPECT_XQ_ASSERT(MEMALLOC(8, MEM_FLAG_ZERO), "Out of memory");
  MemTestResetOutOfMemoryGuard();
  void* p = MEMALLOC(8, 0);
  void* q = MEMALLOC(0, 0);  // size 0 still gives a block of its own
  EXPECT_NE(p, nullptr);
  EXPECT_NE(q, nullptr);
  EXPECT_NE(p, q);
  MemFree(p);
  MemFree(q);
}

// While one thread reports exhaustion, another that runs out ends itself
// instead of racing the report.
TEST_F(MemHeap, SecondThreadOutOfMemoryEndsThatThread) {
  MemTestFailNextAllocs(1);
  EXPECT_XQ_ASSERT(MemAlloc(16, 0, "First.cpp", 1), "Out of memory");  // the guard is now taken
  MemTestFailNextAllocs(1);
  // Static so that the thread's lambda, which captures nothing, can reach it.
  static bool returned;
  returned = false;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                  MemAlloc(16, 0, "Second.cpp", 2);
                  returned = true;
                  return nullptr;
                },
                nullptr),
            0);
  void* result = nullptr;
  ASSERT_EQ(pthread_join(thread, &result), 0);
  // The lambda would return null, so a 1 shows that the thread was ended inside MemAlloc.
  EXPECT_EQ(result, reinterpret_cast<void*>(1));
  EXPECT_FALSE(returned);
}

TEST(MemHeapDeath, OutOfMemoryEndsTheProcessWithCodeOne) {
  // The statement runs in a child process, so the real assertion handler and the armed failure do
  // not touch the other tests.
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        MemTestFailNextAllocs(1);
        MemAlloc(16, 0, "Dying.cpp", 77);
      },
      testing::ExitedWithCode(1), "Out of memory(.|\n)*Dying.cpp(.|\n)*77");
}

TEST(MemStatus, SystemStatusIsPlausible) {
  MemStatus s{};
  MemSystemStatus(&s);
  EXPECT_GT(s.totalPhysMb, 0u);
  EXPECT_LE(s.availPhysMb, s.totalPhysMb);
  EXPECT_LE(s.memoryLoadPercent, 100u);
  EXPECT_GE(s.totalPageFileMb, s.totalPhysMb);
}

}  // namespace

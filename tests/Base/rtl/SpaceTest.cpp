/*
 * Checks which freed blocks the store keeps and hands out again, when it clears memory, and how it
 * reports misuse and leaks. The reuse rules run as a table of alloc and free steps, each case
 * ending with a comparison of the store's block counts. The store outlives a single test, so it is
 * reset around each fixture test and again between table cases.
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

class SpaceFixture : public ::testing::Test {
 protected:
  void SetUp() override { SpaceTestReset(); }
  void TearDown() override { SpaceTestReset(); }
};

// One step of a reuse case: allocate into a slot (optionally expecting the
// address another slot had), or free a slot.
struct Step {
  enum Kind { kAlloc, kFree } kind;
  int slot;
  // Unused by kFree steps, which leave it 0.
  size_t size = 0;
  int sameAs = -1;  // for kAlloc: the slot whose (freed) address must come back
};

struct ReuseCase {
  const char* name;
  std::vector<Step> steps;
  // Free blocks count in both: 2000 bytes freed, then 100000 allocated, gives 2 blocks, 1 of them
  // free.
  size_t blocks, freeBlocks;  // known to the store at the end
};

TEST_F(SpaceFixture, ReuseRules) {
  using S = Step;
  const ReuseCase cases[] = {
      {"smaller request reuses the block",
       {{S::kAlloc, 0, 1000}, {S::kFree, 0}, {S::kAlloc, 1, 500, 0}}, 1, 0},
      {"larger request grows the same record",
       {{S::kAlloc, 0, 1000}, {S::kFree, 0}, {S::kAlloc, 1, 2000}}, 1, 0},
      {"above 64 KB goes back to the heap",
       {{S::kAlloc, 0, 100000}, {S::kFree, 0}}, 0, 0},
      {"above 64 KB is never served from the free blocks",
       {{S::kAlloc, 0, 2000}, {S::kFree, 0}, {S::kAlloc, 1, 100000}}, 2, 1},
      {"largest free block first",
       {{S::kAlloc, 0, 2000}, {S::kAlloc, 1, 8000}, {S::kFree, 0}, {S::kFree, 1},
        {S::kAlloc, 2, 100, 1}, {S::kAlloc, 3, 100, 0}}, 2, 0},
      {"a grown block keeps serving",
       {{S::kAlloc, 0, 1000}, {S::kFree, 0}, {S::kAlloc, 1, 30000}, {S::kFree, 1},
        {S::kAlloc, 2, 20000, 1}}, 1, 0},
      {"exactly 64 KB is kept", {{S::kAlloc, 0, 65536}, {S::kFree, 0}, {S::kAlloc, 1, 10, 0}}, 1, 0},
      {"64 KB + 1 is not", {{S::kAlloc, 0, 65537}, {S::kFree, 0}}, 0, 0},
      {"in-use blocks are not handed out twice",
       {{S::kAlloc, 0, 100}, {S::kAlloc, 1, 100}, {S::kFree, 1}, {S::kAlloc, 2, 50, 1}}, 2, 0},
  };
  for (const ReuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    void* slots[8] = {};
    void* freed[8] = {};
    for (const Step& step : c.steps) {
      if (step.kind == Step::kFree) {
        SpaceFree(slots[step.slot]);
        // Kept only to compare addresses with a later allocation; the memory is not touched
        // through it.
        freed[step.slot] = slots[step.slot];
        slots[step.slot] = nullptr;
        continue;
      }
      void* p = SpaceAlloc(step.size, false);
      memset(p, 0xA5, step.size);  // ASan checks the block really is that large
      slots[step.slot] = p;
      if (step.sameAs >= 0) {
        EXPECT_EQ(p, freed[step.sameAs]);
      }
    }
    // Counted before the cleanup below, whose frees would change both numbers.
    EXPECT_EQ(SpaceTestBlockCount(), c.blocks);
    EXPECT_EQ(SpaceTestFreeCount(), c.freeBlocks);
    for (void* p : slots) {
      if (p) SpaceFree(p);
    }
    SpaceTestReset();
  }
}

TEST_F(SpaceFixture, ZeroFlagClearsTheRequestedBytes) {
  void* p = SpaceAlloc(4000, false);
  // Dirties the block, so zeros found after the reuse must come from the flag and not from fresh
  // memory.
  memset(p, 0xFF, 4000);
  SpaceFree(p);
  auto* q = static_cast<uint8_t*>(SpaceAlloc(3000, true));
  EXPECT_EQ(q, p);
  for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(q[i], 0) << i;
  SpaceFree(q);
}

TEST_F(SpaceFixture, MisuseAsserts) {
  EXPECT_XQ_ASSERT(SpaceAlloc(0, false), "size 0");
  // A block this small stays known to the store after its free, so the second free is told apart
  // from a foreign pointer.
  void* p = SpaceAlloc(100, false);
  SpaceFree(p);
  EXPECT_XQ_ASSERT(SpaceFree(p), "freed twice");
  int local = 0;
  EXPECT_XQ_ASSERT(SpaceFree(&local), "not from SpaceAlloc");
  void* big = SpaceAlloc(100000, false);
  SpaceFree(big);
  EXPECT_XQ_ASSERT(SpaceFree(big), "not from SpaceAlloc");  // already back on the heap
}

// The statement runs in a child process. It asks for exit code 0 with a block still in use, so the
// expected code 1 and the "leak" message must come from a check made during exit.
TEST(SpaceDeathTest, BlockInUseAtExitIsALeak) {
  EXPECT_EXIT(
      {
        XQ_REAL_ASSERTS();
        SpaceAlloc(10, false);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "leak");
}

}  // namespace

// The wait loops' primitives: when a poll looks, when it gives up, and how
// long a spin lasts before the caller's slow way.
#include "Base/rtl/WaitApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int64_t kMs = 1000000;

TEST(WaitUntil, LooksUntilTrueOrTheLimit) {
  struct Case {
    const char* name;
    int trueFromLook;  // 0: never
    uint32_t limitMs;
    bool result;
    int looks;  // -1: not fixed
  } cases[] = {
      {"true at once: one look", 1, WAIT_NO_LIMIT, true, 1},
      {"limit 0: one look only", 0, 0, false, 1},
      {"true on the third look", 3, WAIT_NO_LIMIT, true, 3},
      {"never true: gives up at the limit", 0, 30, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int looks = 0;
    const int64_t start = WaitNowNs();
    bool result = WaitUntil(
        [&] { return ++looks == c.trueFromLook; }, WaitEvery(5), c.limitMs);
    const int64_t took = WaitNowNs() - start;
    EXPECT_EQ(result, c.result);
    if (c.looks >= 0) {
      EXPECT_EQ(looks, c.looks);
    }
    if (!c.result) {
      EXPECT_GE(took, int64_t(c.limitMs) * kMs);
    }
    // A 5 ms poll that gave up at 30 ms looked about seven times, not spun.
    if (c.limitMs == 30) {
      EXPECT_GE(looks, 2);
      EXPECT_LE(looks, 8);
    }
  }
}

// The last look is at the limit itself: a condition that comes true just
// then is not missed (a lock tried once more as the time-out ends).
TEST(WaitUntil, LastLookIsAtTheLimit) {
  const int64_t start = WaitNowNs();
  EXPECT_TRUE(WaitUntil([&] { return WaitNowNs() - start >= 20 * kMs; }, WaitEvery(7), 20));
}

// A spin-then-nap wait sees a release made by another thread soon after it
// happens, both inside the spin and after naps have begun.
TEST(WaitUntil, SeesAReleaseByAnotherThread) {
  constexpr WaitPace kPace = {30, 20, 1000, 8};
  for (int delayUs : {0, 5000}) {
    SCOPED_TRACE(delayUs);
    std::atomic<bool> released{false};
    int64_t releasedAt = 0;
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      releasedAt = WaitNowNs();
      released.store(true, std::memory_order_release);
    });
    EXPECT_TRUE(WaitUntil([&] { return released.load(std::memory_order_acquire); }, kPace));
    const int64_t seenAt = WaitNowNs();
    releaser.join();
    // Within the longest nap (1 ms) and a generous allowance for a loaded machine.
    EXPECT_LT(seenAt - releasedAt, 200 * kMs);
  }
}

TEST(WaitBackoff, SpinsItsTriesThenHandsOver) {
  for (uint32_t tries : {0u, 1u, 40u}) {
    WaitBackoff backoff(tries, 8, 64);
    uint32_t spins = 0;
    while (backoff.Spin()) ++spins;
    EXPECT_EQ(spins, tries);
    EXPECT_FALSE(backoff.Spin());  // spent stays spent
  }
}

}  // namespace

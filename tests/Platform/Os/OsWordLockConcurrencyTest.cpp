// The word lock: mutual exclusion, the owner's flags kept beside it, and
// contenders that go to sleep being woken.
#include "Platform/Os/OsWordLockApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Threads count under the lock while each also sets and clears a flag bit of
// its own; some holds are long enough that contenders sleep on the word.
TEST(OsWordLockConcurrency, ExcludesAndKeepsTheOwnersFlags) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  uint32_t word = 0x5;  // flags set before any locking stay set
  uint64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const uint32_t mine = 0x100u << t;
      for (int i = 0; i < kRounds; ++i) {
        OsWordLockScope hold(&word);
        OsWordLockSetFlags(&word, mine);
        uint64_t seen = counter;
        if (i % 4096 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        counter = seen + 1;
        OsWordLockClearFlags(&word, mine);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
  EXPECT_EQ(word, 0x5u);  // no lock bits left, the flags as they were
}

// The thread that takes the word after a sleeper-waking release may free it at
// once (the last holder of an object frees the object): the release must be
// done with the word when the next holder can get it. The sanitizers watch
// the freed word.
TEST(OsWordLockConcurrency, TheNextHolderMayFreeTheWord) {
  for (int round = 0; round < 300; ++round) {
    auto* word = new uint32_t(0x5);
    OsWordLockEnter(word);
    std::thread next([word] {
      OsWordLockEnter(word);  // sleeps: the main thread holds the word
      EXPECT_EQ(OsWordLockFlags(word), 0x5u);
      OsWordLockLeave(word);
      delete word;
    });
    while (!(std::atomic_ref<uint32_t>(*word).load(std::memory_order_relaxed) &
             OS_WORD_LOCK_SLEEPERS)) {
      std::this_thread::yield();
    }
    OsWordLockLeave(word);
    next.join();
  }
}

// Several contenders asleep on the word at once: the release wakes them all,
// one takes the word and the others mark it and sleep again, so each gets
// through. A sleeper never woken fails the test within a few seconds.
TEST(OsWordLockConcurrency, EverySleeperGetsThrough) {
  constexpr int kSleepers = 4;
  for (int round = 0; round < 100; ++round) {
    uint32_t word = 0;
    int inside = 0;
    std::atomic<int> through{0};
    OsWordLockEnter(&word);
    std::vector<std::thread> sleepers;
    for (int t = 0; t < kSleepers; ++t) {
      sleepers.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
          OsWordLockScope hold(&word);
          ++inside;
          std::this_thread::sleep_for(std::chrono::microseconds(50));  // the others sleep
        }
        through.fetch_add(1);
      });
    }
    while (!(std::atomic_ref<uint32_t>(word).load(std::memory_order_relaxed) &
             OS_WORD_LOCK_SLEEPERS)) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the rest fall asleep
    OsWordLockLeave(&word);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (through.load() < kSleepers && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // A sleeper left asleep ends the run here (its thread cannot be joined).
    ASSERT_EQ(through.load(), kSleepers) << "a sleeper was never woken";
    for (std::thread& sleeper : sleepers) sleeper.join();
    EXPECT_EQ(inside, kSleepers * 3);
    EXPECT_EQ(word, 0u);
  }
}

}  // namespace

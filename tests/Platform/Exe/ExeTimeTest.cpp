#include "Platform/Exe/ExeTimeApi.h"

#include "Base/rtl/PropApi.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

uint32_t g_tick;
uint32_t FakeTick() { return g_tick; }
uint64_t g_counter;
uint64_t FakeCounter() { return g_counter; }

class ExeTime : public ::testing::Test {
 protected:
  void SetUp() override { ExeTimeTestSetTickSource(FakeTick); }
  void TearDown() override {
    ExeTimeTestSetTickSource(nullptr);
    ExeTimeTestSetCounterSource(nullptr, 0);
    ExeTimeTestResetStart();
  }
  void StartAt(uint32_t firstReading) {
    g_tick = firstReading;
    ExeTimeTestResetStart();
  }
};

TEST_F(ExeTime, StartsNearAWrapChosenByBit7OfTheFirstReading) {
  // Expected starts from tests/support/random_model.py (clock_start).
  struct Case {
    uint32_t first;
    uint32_t start;
  } cases[] = {
      {0x80, 0x7FFF0081},      // bit 7 set: near the signed wrap
      {0xABCD80, 0x7FFFCD81},
      {0xFFFFFFFF, 0x80000000},
      {0x12345, 0xFFFF2346},   // bit 7 clear: near the unsigned wrap
      {0x0, 0xFFFF0001},
      {0x7F, 0xFFFF0080},
  };
  for (const Case& c : cases) {
    StartAt(c.first);
    EXPECT_EQ(ExeTimeGetMs(), c.start) << std::hex << c.first;
    g_tick += 70000;  // the clock then follows the source, through the wrap
    EXPECT_EQ(ExeTimeGetMs(), c.start + 70000u);
    EXPECT_GT(ExeTimeDiff(ExeTimeGetMs(), c.start), 0);
  }
}

TEST_F(ExeTime, SignedDifferenceOrdersAcrossTheWrap) {
  EXPECT_TRUE(ExeTimeBefore(0xFFFFFFF0u, 0x10u));
  EXPECT_FALSE(ExeTimeBefore(0x10u, 0xFFFFFFF0u));
  EXPECT_TRUE(ExeTimeBefore(0x7FFFFFF0u, 0x80000010u));
  EXPECT_EQ(ExeTimeDiff(0x10u, 0xFFFFFFF0u), 0x20);
}

TEST_F(ExeTime, FileTimeCountsFrom1601) {
  // time() reads a coarse clock that can run ahead of the precise one near a
  // second's edge; bracket the reading with the same clock instead.
  auto now100ns = [] {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
  };
  uint64_t before = now100ns();
  uint64_t ft = ExeTimeGetFileTime();
  uint64_t after = now100ns();
  const uint64_t epoch1970 = 116444736000000000ull;
  EXPECT_GE(ft, epoch1970 + before);
  EXPECT_LE(ft, epoch1970 + after);
}

TEST_F(ExeTime, SmoothedClockFollowsTheCounterAndNeverGoesBack) {
  StartAt(0x12345);
  g_counter = 1000000;
  ExeTimeTestSetCounterSource(FakeCounter, 1000);  // one tick per ms
  ExeSmoothClock clock;
  ExeSmoothClockInit(&clock);
  uint32_t base = ExeTimeGetMs();
  EXPECT_EQ(clock.lastMs, base);

  // Coarse clock lagging by up to 100 ms: the counter's finer time wins.
  g_counter += 40;
  g_tick += 16;
  EXPECT_EQ(ExeSmoothClockRead(&clock), base + 40);

  // Several seconds in agreement: the base moves a second at a time.
  g_counter += 2960;
  g_tick += 2984;
  EXPECT_EQ(ExeSmoothClockRead(&clock), base + 3000);
  EXPECT_EQ(clock.baseMs, base + 1000);

  // The counter jumps by an hour: the coarse value is returned.
  g_counter += 3600u * 1000u;
  g_tick += 10;
  EXPECT_EQ(ExeSmoothClockRead(&clock), base + 3010);

  // A counter that jumps back, with the coarse clock behind the last value:
  // the last value again, never a smaller one.
  uint32_t last = clock.lastMs;
  g_counter -= 7200u * 1000u;
  g_tick -= 50;
  EXPECT_EQ(ExeSmoothClockRead(&clock), last);
  g_tick += 20;
  EXPECT_EQ(ExeSmoothClockRead(&clock), last);
  // Once the coarse clock has passed it, the clock runs on.
  g_tick += 100;
  g_counter += 500;
  uint32_t later = ExeSmoothClockRead(&clock);
  EXPECT_GT(ExeTimeDiff(later, last), 0);
}

}  // namespace

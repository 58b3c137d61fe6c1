/*
 * Tests the splitting of durations into units and the clock functions for milliseconds, file time
 * and seconds since 2001. The fixture swaps the platform's file time and tick sources for two
 * globals, so expected values are exact. Reads come from those globals unless context mode is on
 * and the thread's context block carries a clock, which TimeSetFake starts and TimeAdvanceFake
 * moves. Context and mode outlive a test, so teardown resets them.
 */
#include "Base/rtl/TimeApi.h"

#include "Base/rtl/PropApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

namespace {

// The largest unit that fits is chosen and the count is cut to a whole number: 604,799 s is six
// days, not seven. A month is 2,629,744 s, so 31,556,925 s gives 11 months, and one second more is
// already a year.
TEST(Time, SplitDuration) {
  struct Case {
    uint32_t seconds, unit, count;
  } cases[] = {
      {0, TIME_UNIT_SECONDS, 0},       {59, TIME_UNIT_SECONDS, 59},
      {60, TIME_UNIT_MINUTES, 1},      {3599, TIME_UNIT_MINUTES, 59},
      {3600, TIME_UNIT_HOURS, 1},      {86399, TIME_UNIT_HOURS, 23},
      {86400, TIME_UNIT_DAYS, 1},      {604799, TIME_UNIT_DAYS, 6},
      {604800, TIME_UNIT_WEEKS, 1},    {2629743, TIME_UNIT_WEEKS, 4},
      {2629744, TIME_UNIT_MONTHS, 1},  {31556925, TIME_UNIT_MONTHS, 11},
      {31556926, TIME_UNIT_YEARS, 1},  {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
  };
  for (const Case& c : cases) {
    uint32_t unit = 99, count = 99;
    TimeSplitDuration(c.seconds, &unit, &count);
    EXPECT_EQ(unit, c.unit) << c.seconds;
    EXPECT_EQ(count, c.count) << c.seconds;
  }
}

uint64_t g_fileTime;
uint64_t FakeFileTime() { return g_fileTime; }
// Installed as the process's tick source, which the worker threads read too.
std::atomic<uint32_t> g_tick;
uint32_t FakeTick() { return g_tick; }

class TimeClock : public ::testing::Test {
 protected:
  void SetUp() override {
    ExeTimeTestSetFileTimeSource(FakeFileTime);
    ExeTimeTestSetTickSource(FakeTick);
  }
  void TearDown() override {
    ExeSetContext(nullptr);
    TimeSetClockMode(TIME_MODE_START);
    ExeTimeTestSetFileTimeSource(nullptr);
    ExeTimeTestSetTickSource(nullptr);
  }
};

TEST_F(TimeClock, EpochsOf2001And1970) {
  EXPECT_EQ(TimeSecs2001ToFileTime(0), 126227808000000000ull);
  // 2024-01-01 00:00:30.5 UTC: Unix time 1,704,067,230.
  const uint64_t unix = 1704067230;
  // File time counts 100 ns steps, so 5,000,000 adds the half second. Whole-second results drop
  // it, which is why the round trip below comes back 5,000,000 lower.
  g_fileTime = TIME_FILETIME_1970 + unix * 10000000u + 5000000u;
  EXPECT_EQ(TimeGetUnixTime(), unix);
  EXPECT_EQ(TimeGetSecs2001(), unix - 978307200u);
  EXPECT_EQ(TimeGetMinuteStamp(), (unix - 978307200u) / 60);
  EXPECT_EQ(TimeSecs2001ToFileTime(TimeGetSecs2001()), g_fileTime - 5000000u);
  g_fileTime = TIME_FILETIME_2001;
  EXPECT_EQ(TimeGetSecs2001(), 0u);
  EXPECT_EQ(TimeGetMinuteStamp(), 0u);
  EXPECT_EQ(TimeGetUnixTime(), 978307200u);
}

TEST_F(TimeClock, ContextClockHoldsStillUntilAdvanced) {
  g_tick = 1000;
  g_fileTime = TIME_FILETIME_2001 + 777;
  PropSet* block = PropCreate(0);
  ExeSetContext(block);
  TimeSetFake(5000, TIME_FILETIME_2001 + 10000000);

  // Mode 0 and 2: the platform clock, even on a context's thread.
  EXPECT_EQ(TimeGetMs(), ExeTimeGetMs());
  TimeSetClockMode(TIME_MODE_CONTEXT);
  EXPECT_EQ(TimeGetMs(), 5000u);
  g_tick += 300;
  EXPECT_EQ(TimeGetMs(), 5000u);
  EXPECT_EQ(TimeGetRealMs(), ExeTimeGetMs());
  EXPECT_EQ(TimeGetFileTime(), TIME_FILETIME_2001 + 10000000);
  EXPECT_EQ(TimeGetSecs2001(), 1u);
  // Advancing by 16 ms moves both readings together: 16 x 10,000 file time steps are 160,000.
  EXPECT_EQ(TimeAdvanceFake(16), 5016u);
  EXPECT_EQ(TimeGetMs(), 5016u);
  EXPECT_EQ(TimeGetFileTime(), TIME_FILETIME_2001 + 10000000 + 160000);

  // A thread without a context sees the platform tick.
  uint32_t other = 0;
  std::thread([&] { other = TimeGetMs(); }).join();
  EXPECT_EQ(other, ExeTimeGetMs());

  // A block made without constructors has no clock: platform time.
  PropSet* bare = PropCreate(PROP_FLAG_NO_CTORS);
  ExeSetContext(bare);
  EXPECT_EQ(TimeGetMs(), ExeTimeGetMs());
  EXPECT_EQ(TimeGetFileTime(), g_fileTime);
  // The context is cleared before its block is destroyed, so the thread does not keep pointing at
  // a dead block.
  ExeSetContext(nullptr);
  PropDestroy(bare);

  TimeSetClockMode(TIME_MODE_PLATFORM);
  ExeSetContext(block);
  EXPECT_EQ(TimeGetMs(), ExeTimeGetMs());
  ExeSetContext(nullptr);
  PropDestroy(block);
}

TEST_F(TimeClock, ContextClockMisuseAsserts) {
  PropSet* block = PropCreate(0);
  ExeSetContext(block);
  TimeSetClockMode(TIME_MODE_CONTEXT);
  // The "not set" checks must come before the successful TimeSetFake below, since a block's clock
  // can be set just once.
  EXPECT_XQ_ASSERT(TimeGetMs(), "not set");
  EXPECT_XQ_ASSERT(TimeGetFileTime(), "not set");
  EXPECT_XQ_ASSERT(TimeAdvanceFake(1), "not set");
  EXPECT_XQ_ASSERT(TimeSetFake(1, 0), "file time 0");
  TimeSetFake(1, 1);
  EXPECT_XQ_ASSERT(TimeSetFake(2, 2), "already set");
  ExeSetContext(nullptr);
  PropDestroy(block);
  // The default block has no clock to set.
  EXPECT_XQ_ASSERT(TimeSetFake(1, 1), "no clock");
}

}  // namespace

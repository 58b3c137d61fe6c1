// Two threads add while the buckets change under them.
#include "MsgPerfTestClock.h"
#include "Net/Msg/MsgApi.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

namespace {

TEST(MsgPerfConcurrency, BucketChangesWhileTwoThreadsAdd) {
  MsgPerfTestReset();
  MsgPerfClock clock;
  constexpr int kRounds = 4;
  constexpr int kAdds = 2000;
  // The last thread to arrive moves the clock to the next slot.
  std::barrier sync(2, [&]() noexcept { clock.Advance(512); });
  auto adder = [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kAdds; ++i) MsgPerfAdd(MSG_PERF_RECEIVED, 1);
      if (r + 1 < kRounds) sync.arrive_and_wait();
    }
  };
  std::thread a(adder), b(adder);
  a.join();
  b.join();
  // Slot 0 froze at 2 x kAdds; everything since came in 3 slots.
  const uint32_t since = 2 * kAdds * (kRounds - 1);
  EXPECT_EQ(MsgPerfRate(MSG_PERF_RECEIVED), uint64_t{since} * 1000 / (512 * (kRounds - 1)));
  MsgPerfTestReset();
}

}  // namespace

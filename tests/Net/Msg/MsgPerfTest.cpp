#include "MsgPerfTestClock.h"
#include "Net/Msg/MsgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

struct MsgPerfFixture : testing::Test {
  void SetUp() override { MsgPerfTestReset(); }
  void TearDown() override { MsgPerfTestReset(); }
  MsgPerfClock clock;
};

TEST_F(MsgPerfFixture, ZeroWithinTheFirstSlot) {
  MsgPerfAdd(MSG_PERF_RECEIVED, 5000);
  clock.Advance(300);
  MsgPerfAdd(MSG_PERF_RECEIVED, 5000);
  EXPECT_EQ(MsgPerfRate(MSG_PERF_RECEIVED), 0u);
  EXPECT_EQ(MsgPerfRate(MSG_PERF_SENT), 0u);
}

TEST_F(MsgPerfFixture, RateOverTheWindow) {
  MsgPerfAdd(MSG_PERF_SENT, 1000);  // slot 0
  clock.Advance(512);
  MsgPerfAdd(MSG_PERF_SENT, 1000);  // slot 1
  // Bytes since slot 0 ended, over the time since it began.
  EXPECT_EQ(MsgPerfRate(MSG_PERF_SENT), 1000u * 1000 / 512);
  EXPECT_EQ(MsgPerfRate(MSG_PERF_RECEIVED), 0u);  // directions are apart
  clock.Advance(4096);
  MsgPerfAdd(MSG_PERF_SENT, 1000);  // slot 9: slot 0 is out of the window, slot 1 just in
  EXPECT_EQ(MsgPerfRate(MSG_PERF_SENT), 1000u * 1000 / 4096);
  clock.Advance(512);  // slot 10: no older bucket left in the window
  EXPECT_EQ(MsgPerfRate(MSG_PERF_SENT), 0u);
}

TEST_F(MsgPerfFixture, BucketsWrapAfterEightSlots) {
  for (int i = 0; i < 12; ++i) {
    MsgPerfAdd(MSG_PERF_RECEIVED, 512);
    clock.Advance(512);
  }
  MsgPerfAdd(MSG_PERF_RECEIVED, 512);
  // The oldest bucket left is 7 slots back: 7 slots of 512 bytes a slot.
  EXPECT_EQ(MsgPerfRate(MSG_PERF_RECEIVED), 1000u);
}

TEST_F(MsgPerfFixture, LargeTrafficDoesNotWrap) {
  MsgPerfAdd(MSG_PERF_SENT, 1);
  clock.Advance(512);
  MsgPerfAdd(MSG_PERF_SENT, 100000000);
  EXPECT_EQ(MsgPerfRate(MSG_PERF_SENT), 195312500u);  // 10^8 x 1000 wraps 32 bits
  clock.Advance(512);
  MsgPerfAdd(MSG_PERF_SENT, 0);
  EXPECT_EQ(MsgPerfRate(MSG_PERF_SENT), 97656250u);  // 10^8 bytes x 1000 / 1024 ms
}

TEST_F(MsgPerfFixture, DirectionAboveOneIsFatal) {
  EXPECT_XQ_ASSERT(MsgPerfAdd(2, 1), "direction above 1");
  EXPECT_XQ_ASSERT(MsgPerfRate(2), "direction above 1");
}

}  // namespace

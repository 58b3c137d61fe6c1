/*
 * Checks that filling a buffer from the random pool mixes the buffer's old bytes into the pool
 * state, draws on the system random source and writes a long buffer to its end. The fixture saves
 * the pool state before a test and puts it back afterwards. A test can therefore load kState or
 * switch the random source off without affecting the next one.
 */
#include "Net/Msg/RandPoolApi.h"
#include "Platform/Os/OsApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const uint8_t kState[RAND_POOL_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

bool NoRandomSource(void*, size_t) { return false; }

struct RandPoolFixture : testing::Test {
  void SetUp() override { RandPoolTestGetState(saved); }
  void TearDown() override {
    // Undone here so that NoRandomSource cannot stay in force for a later test.
    OsTestSetRandomSource(nullptr);
    RandPoolTestSetState(saved);
  }
  uint8_t saved[RAND_POOL_SIZE];
};

TEST_F(RandPoolFixture, InputBytesChangeTheState) {
  // With the source failing, the test varies one thing between its two fills: the last input byte,
  // 4 or 5.
  OsTestSetRandomSource(NoRandomSource);
  uint8_t a[4] = {1, 2, 3, 4};
  uint8_t b[4] = {1, 2, 3, 5};
  uint8_t stateA[RAND_POOL_SIZE], stateB[RAND_POOL_SIZE];
  RandPoolTestSetState(kState);
  RandPoolFill(sizeof(a), a);
  RandPoolTestGetState(stateA);
  RandPoolTestSetState(kState);
  RandPoolFill(sizeof(b), b);
  RandPoolTestGetState(stateB);
  EXPECT_NE(std::memcmp(stateA, stateB, RAND_POOL_SIZE), 0);
  EXPECT_NE(std::memcmp(stateA, kState, RAND_POOL_SIZE), 0);
}

TEST_F(RandPoolFixture, SystemSourceMakesFillsFromOneStateDiffer) {
  uint8_t a[20] = {}, b[20] = {};
  RandPoolTestSetState(kState);
  RandPoolFill(sizeof(a), a);
  RandPoolTestSetState(kState);
  RandPoolFill(sizeof(b), b);
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
}

TEST_F(RandPoolFixture, FillsEveryByteOfLongAndShortBuffers) {
  // A buffer longer than the pool gets hash bytes at every position: over a
  // few fills no position stays zero (a written byte is zero 1 time in 256).
  uint8_t seen[57] = {};
  for (int fill = 0; fill < 4; ++fill) {
    uint8_t big[sizeof(seen)] = {};
    RandPoolFill(sizeof(big), big);
    // OR keeps a position nonzero once one fill has written a nonzero byte there.
    for (size_t i = 0; i < sizeof(big); ++i) seen[i] |= big[i];
  }
  for (size_t i = 0; i < sizeof(seen); ++i) EXPECT_NE(seen[i], 0) << "position " << i;
  uint32_t word = 0;
  RandPoolUint(&word);
  uint32_t other = 0;
  RandPoolUint(&other);
  EXPECT_NE(word, other);
}

}  // namespace

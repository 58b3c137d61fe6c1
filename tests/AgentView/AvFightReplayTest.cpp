// The scripted fight replayed: with every stated notice sent twice and the
// agents' packets of a step shuffled it ends with the same views and game
// events as sent once in order.
#include "support/agentview/AvFightScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using AvFightReplayTest = AvFightScene;

// The same fight with every stated notice (maxima, rates, the kept item's
// keeper, the raised monster's state and health) sent twice and the agents'
// packets of a step in shuffled orders ends with the same views, and no
// fatal assertion on the way: a second, unchanged state word changes no
// bit and raises no event.
TEST_F(AvFightReplayTest, ReplayedAndShuffledNoticesEndTheSame) {
  const std::vector<AvFightViewState> plain = RunAll(0, [&] { CheckNumbers(); });
  const std::vector<std::string> stream = Stream();
  ASSERT_TRUE(plain[0].present && plain[1].present);
  for (const uint32_t seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    TearDown();
    SetUp();
    EXPECT_EQ(RunAll(seed, [&] { CheckNumbers(); }), plain);
    EXPECT_EQ(Stream(), stream) << "a repeated state raises no second event";
  }
}

}  // namespace

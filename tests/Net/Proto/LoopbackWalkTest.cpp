// The loopback game server's walk responder on make run's own script: the
// player's movement requests come back as the agent messages a game server
// sends, and the server's clock moves the agent at its speed.
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackWalk.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

class LoopbackWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackGameRegisterServerSides();
    std::string error;
    ASSERT_TRUE(script.ParseFile("tests/support/loopback/scripts/run.txt", LoopbackGameProtocol(), &error)) << error;
  }
  // A message of the client as the server receives it.
  static LoopbackMessage FromClient(uint32_t id, std::vector<LoopbackFieldValue> fields) {
    LoopbackMessage m{id, {}};
    std::string why;
    const MsgRowDesc* row = LoopbackGameProtocol().Row(id, false);
    EXPECT_TRUE(row && LoopbackPackRecord(*row, fields, &m.record, &why)) << why;
    return m;
  }
  // Whether `record` is server message `id` with the given fields.
  static ::testing::AssertionResult Is(const std::vector<uint8_t>& record, uint32_t id,
                                       const std::vector<LoopbackFieldValue>& fields) {
    const MsgRowDesc* row = LoopbackGameProtocol().Row(id, true);
    uint32_t got = 0;
    if (record.size() >= 4) std::memcpy(&got, record.data(), 4);
    if (!row || got != id) return ::testing::AssertionFailure() << "message " << got << ", not " << id;
    std::string why;
    if (!LoopbackCheckRecord(*row, fields, record, &why)) return ::testing::AssertionFailure() << why;
    return ::testing::AssertionSuccess();
  }
  LoopbackScript script;
};

TEST_F(LoopbackWalkTest, ThePlayersAgentComesFromTheScript) {
  LoopbackWalk walk(script);
  ASSERT_TRUE(walk.Active());
  EXPECT_EQ(walk.Agent(), 10u);
  EXPECT_FLOAT_EQ(walk.X(), -1024);
  EXPECT_FLOAT_EQ(walk.Y(), 1536);
  // A script without the player's agent entering has nothing to walk.
  LoopbackScript none;
  std::string error;
  ASSERT_TRUE(none.Parse("send 414 f1=3 f2=33\nsend 33 f1=11 f2=0x30000004 f9=288.0\n", LoopbackGameProtocol(), &error));
  EXPECT_FALSE(LoopbackWalk(none).Active());
  EXPECT_TRUE(LoopbackWalk(none).Answer(FromClient(68, {{1, "0.0,0.0"}})).empty());
}

TEST_F(LoopbackWalkTest, MovementRequestsAreAnsweredAndTheClockMovesTheAgent) {
  LoopbackWalk walk(script);
  // A walk to a point: the agent heads there at 288 units a second.
  auto out = walk.Answer(FromClient(68, {{1, "-1024.0,2536.0"}}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(Is(out[0], 42, {{1, "10"}, {2, "-1024.0,2536.0"}}));
  out = walk.Advance(600);  // two whole steps; the 100 ms left wait for the next
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(Is(out[0], 31, {{1, "250"}}));
  EXPECT_NEAR(walk.Y(), 1536 + 2 * 72, 0.01);
  EXPECT_TRUE(walk.Moving());
  EXPECT_EQ(walk.Advance(150).size(), 1u);
  // A stop where the client saw the agent: the server stops it and agrees.
  out = walk.Answer(FromClient(77, {{1, "-1024.0,1700.0"}}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(Is(out[0], 41, {{1, "10"}}));
  EXPECT_TRUE(Is(out[1], 45, {{1, "10"}, {2, "-1024.0,1700.0"}}));
  walk.Advance(1000);
  EXPECT_FLOAT_EQ(walk.Y(), 1700);
  EXPECT_FALSE(walk.Moving());
}

TEST_F(LoopbackWalkTest, ADirectionWalksOnUntilTheStop) {
  LoopbackWalk walk(script);
  // East, from where the server has the agent: three seconds ahead.
  auto out = walk.Answer(FromClient(67, {{1, "-1000.0,1500.0"}, {3, "2.0,0.0"}, {4, "1"}}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(Is(out[0], 42, {{1, "10"}, {2, "-160.0,1536.0"}}));
  // Past two seconds the walk is carried on, and it never ends by itself.
  bool renewed = false;
  for (int i = 0; i < 40; ++i)
    for (const auto& r : walk.Advance(250)) renewed |= Is(r, 42, {{1, "10"}});
  EXPECT_TRUE(renewed);
  EXPECT_TRUE(walk.Moving());
  EXPECT_NEAR(walk.X(), -1024 + 10 * 288, 0.5);
  // A direction of nothing and a message of another kind are not answered.
  EXPECT_TRUE(walk.Answer(FromClient(67, {{3, "0.0,0.0"}})).empty());
  EXPECT_TRUE(walk.Answer(FromClient(60, {})).empty());
}

}  // namespace

// The player's chat line comes back as the player's own on the channel of
// all, so that the chat log shows it: the encoded line in pieces, a
// character outside printable ASCII as '?', then who said it.
TEST_F(LoopbackWalkTest, TheChatLineIsEchoedAsThePlayers) {
  LoopbackWalk walk(script);
  auto out = walk.Answer(FromClient(106, {{1, "0"}, {2, "\"hello\""}}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(Is(out[0], 93, {{1, "\"\\u03bc\\u010d\\u0103\\u0108hello\\u0001\""}}));
  EXPECT_TRUE(Is(out[1], 94, {{1, "3"}, {2, "0"}}));

  std::string longLine(130, 'a');
  longLine[5] = 'b';
  out = walk.Answer(FromClient(106, {{1, "0"}, {2, "\"" + longLine + "\\u00e9\""}}));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(Is(out[0], 93, {{1, "\"\\u03bc\\u010d\\u0103\\u0108" + longLine.substr(0, 100) + "\""}}));
  EXPECT_TRUE(Is(out[1], 93, {{1, "\"" + longLine.substr(100) + "?\\u0001\""}}));
  EXPECT_TRUE(Is(out[2], 94, {{1, "3"}, {2, "0"}}));
  // The tab's channel mark before the line is not shown.
  out = walk.Answer(FromClient(106, {{1, "0"}, {2, "\"!hello\""}}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(Is(out[0], 93, {{1, "\"\\u03bc\\u010d\\u0103\\u0108hello\\u0001\""}}));
  EXPECT_TRUE(Is(out[1], 94, {{1, "3"}, {2, "0"}}));
  // An empty line, or a mark alone, has no echo.
  EXPECT_TRUE(walk.Answer(FromClient(106, {{1, "0"}, {2, "\"\""}})).empty());
  EXPECT_TRUE(walk.Answer(FromClient(106, {{1, "0"}, {2, "\"#\""}})).empty());
}

// The game-server connection against the loopback authentication and game
// servers: travel, connect with its greeting, hand-over between two game
// servers, goodbye with its close timer, the connection's own messages and
// the failures of a connect.
#include "support/fixtures/GcGameRig.h"

#include <atomic>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace gcgame;

class GcGameTest : public GcGameRigTest {};

// The game connection's ends as a module's end procedure sees them.
std::atomic<uint32_t> g_gcGameEnds{0};
[[maybe_unused]] const bool kGcGameEndsCounted = (GcGameAddEndProc([] { ++g_gcGameEnds; }), true);

// Travel, connect, then a hand-over to a second server driven by a script
// file: goodbye to the first, its close 4 s later, the loss with reason 1,
// the second keyed, the agent world handed the new connection; then the
// second server's own messages.
TEST_F(GcGameTest, HandOverBetweenTwoScriptedGameServers) {
  game1.SetScript(LoopbackScript().Expect(9));
  const std::string path = testing::TempDir() + "game2-session-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream file(path);
    file << "# the second server\n"
            "send 13 f1=25\n"
            "send 13 f1=5001\n"
            "send 14 f1=3 f2=4 f3=\"north\" f4=\"gate\"\n"
            "send 12\n"
            "expect 11 f1=50\n";
  }
  LoopbackScript second;
  std::string error;
  ASSERT_TRUE(second.ParseFile(path, LoopbackGameProtocol(), &error)) << error;
  // Without a frame time the answer is 40; then reason 9 ends the connection.
  second.Call([](MsgConn*) {
    g_frameTime = 0;
    return true;
  });
  second.Send(12).Expect(11, {{1, "40"}}).Send(11, {{1, "9"}});
  game2.SetScript(second);
  g_frameTime = 20;

  LoopbackScript authMore = TravelAnswer(1, "127.0.0.3", kKey1, 300);
  authMore.Append(TravelAnswer(3, "127.0.0.4", kKey2, 301));
  StartServers(authMore);

  const GcTravelRecord t1 = Travel();
  EXPECT_EQ(t1.result, 0u);
  EXPECT_EQ(t1.key, kKey1);
  const GcConnectRecord c1 = Connect(t1, 500, 600);
  EXPECT_EQ(c1.result, 0u);
  EXPECT_EQ(c1.key, kKey1);
  MsgConn* first = nullptr;
  InContext([&] { first = GcGameConnection(); });
  ASSERT_TRUE(first);
  ASSERT_EQ(g_world, std::vector<MsgConn*>{first});

  // The greeting: 0, 5, 12, the build, 1, map, district, the travel answer's
  // key at 20, the identities, and the caller's values at 56 and 60.
  const auto greetings = game1.Greetings();
  ASSERT_EQ(greetings.size(), 1u);
  const std::vector<uint8_t>& g = greetings[0];
  ASSERT_EQ(g.size(), 64u);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], 5);
  EXPECT_EQ(g[2] | g[3] << 8, 12);
  EXPECT_EQ(U32(g, 4), 36876u);
  EXPECT_EQ(U32(g, 8), 1u);
  EXPECT_EQ(U32(g, 12), 40u);
  EXPECT_EQ(U32(g, 16), 300u);
  EXPECT_EQ(U32(g, 20), kKey1);
  EXPECT_EQ(std::vector<uint8_t>(g.begin() + 24, g.begin() + 40), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(std::vector<uint8_t>(g.begin() + 40, g.begin() + 56), std::vector<uint8_t>(kIdentity, kIdentity + 16));
  EXPECT_EQ(U32(g, 56), 500u);
  EXPECT_EQ(U32(g, 60), 600u);

  const GcTravelRecord t2 = Travel();
  const uint32_t leaveMs = clock.Ms();
  const GcConnectRecord c2 = Connect(t2, 7, 8);
  EXPECT_EQ(c2.result, 0u);
  EXPECT_GE(clock.Ms() - leaveMs, uint32_t(GC_GAME_CLOSE_SECONDS * 1000));
  EXPECT_EQ(game1.Log().Count(9), 1u);
  ASSERT_TRUE(StepUntil([&] { return game1.Closed() == 1; }));
  // Loss of the first (reason 1) before the second's connect event.
  const size_t lost = IndexOf(GC_EVENT_GAME_LOST);
  ASSERT_NE(lost, SIZE_MAX);
  EXPECT_EQ(U32(harness.Posted()[lost].bytes, 0), 1u);
  EXPECT_LT(lost, IndexOf(GC_EVENT_GAME_CONNECT, 2));
  MsgConn* current = nullptr;
  InContext([&] { current = GcGameConnection(); });
  ASSERT_TRUE(current);
  ASSERT_EQ(g_world.size(), 3u);  // first, cleared, second
  EXPECT_EQ(g_world[1], nullptr);
  EXPECT_EQ(g_world[2], current);
  ASSERT_EQ(game2.Greetings().size(), 1u);
  EXPECT_EQ(U32(game2.Greetings()[0], 20), kKey2);

  // The second server's script: pings (5001 dropped, event 162 both times),
  // the text, the frame rate 1000 / 20 and 40 without a frame time, then
  // reason 9 ends the connection.
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_GAME_LOST, 2));
  EXPECT_EQ(Count(GC_EVENT_PING), 2u);
  uint32_t latest = 0, mean = 0;
  GcGetPing(&latest, &mean);
  EXPECT_EQ(latest, 25u);
  const GcServerTextRecord text = Last<GcServerTextRecord>(GC_EVENT_SERVER_TEXT);
  EXPECT_EQ(text.first, 3u);
  EXPECT_EQ(text.second, 4u);
  EXPECT_EQ(std::u16string(text.texts[0]), u"north");
  EXPECT_EQ(std::u16string(text.texts[1]), u"gate");
  EXPECT_EQ(U32(harness.Posted()[IndexOf(GC_EVENT_GAME_LOST, 2)].bytes, 0), 9u);
  ASSERT_TRUE(StepUntil([] { return g_world.size() == 4; }));
  EXPECT_EQ(g_world[3], nullptr);
  ExpectScriptRunsToItsEnd(auth.Log());
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectScriptRunsToItsEnd(game2.Log());
  std::remove(path.c_str());
}

// Two goodbyes within 4 s: message 9 once, one close timer, the records
// closed at 4 s; the loss carries reason 1, and the modules' end procedures
// run once.
TEST_F(GcGameTest, TwoGoodbyesSendOneMessageAndCloseAfterFourSeconds) {
  game1.SetScript(LoopbackScript().Expect(9));
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  const uint32_t leaveMs = clock.Ms();
  const uint32_t endsBefore = g_gcGameEnds;
  InContext([] { GcGameDisconnect(); });
  ASSERT_TRUE(StepUntil([&] { return clock.Ms() - leaveMs >= 2000; }));
  InContext([] { GcGameDisconnect(); });
  ASSERT_TRUE(StepUntilPostedReal(GC_EVENT_GAME_LOST));
  EXPECT_EQ(g_gcGameEnds - endsBefore, 1u) << "the modules forget the connection once";
  const uint32_t elapsed = clock.Ms() - leaveMs;
  EXPECT_GE(elapsed, 4000u);
  EXPECT_LT(elapsed, 5000u);  // one timer, armed by the first goodbye
  EXPECT_EQ(Last<uint32_t>(GC_EVENT_GAME_LOST), 1u);
  ASSERT_TRUE(StepUntil([&] { return game1.Closed() == 1; }));
  EXPECT_EQ(game1.Log().Count(9), 1u);
  ExpectScriptRunsToItsEnd(game1.Log());
}

// A connect queued while the previous connection is still leaving waits and
// runs once it closed; without a connection, goodbye closes at once.
TEST_F(GcGameTest, ConnectWaitsForTheLeavingConnectionAndGoodbyeWithoutOneIsImmediate) {
  game1.SetScript(LoopbackScript().Expect(9));
  LoopbackScript authMore = TravelAnswer(1, "127.0.0.3", kKey1, 300);
  authMore.Append(TravelAnswer(2, "127.0.0.4", kKey2, 301));
  StartServers(authMore);
  const GcTravelRecord t1 = Travel();
  const GcTravelRecord t2 = Travel();
  // No connection yet: goodbye leaves nothing pending, the connect runs at once.
  InContext([] { GcGameDisconnect(); });
  const uint32_t startMs = clock.Ms();
  ASSERT_EQ(Connect(t1, 0, 0).result, 0u);
  EXPECT_LT(clock.Ms() - startMs, 4000u);
  // Leaving: goodbye, then a connect queued at once waits for the close.
  InContext([] { GcGameDisconnect(); });
  const uint32_t leaveMs = clock.Ms();
  ASSERT_EQ(Connect(t2, 0, 0).result, 0u);
  EXPECT_GE(clock.Ms() - leaveMs, 4000u);
  EXPECT_LT(IndexOf(GC_EVENT_GAME_LOST), IndexOf(GC_EVENT_GAME_CONNECT, 2));
  EXPECT_EQ(game2.Accepted(), 1u);
  ExpectScriptRunsToItsEnd(game1.Log());  // the goodbye went out
}

// Connect failures: nobody listening (5 after both retries), a server that
// refuses the key exchange (its code), a connection lost before keying (7).
TEST_F(GcGameTest, ConnectFailuresFinishWithTheirCodes) {
  struct Row {
    const char* what;
    const char* address;
    uint32_t key;  // an unissued key makes the server drop the connection
    uint32_t refusal;
    uint32_t result;
  };
  const Row rows[] = {
      {"nobody listens", "127.0.0.5", kKey1, 0, GC_GAME_CONNECT_FAILED},
      {"handshake refused", "127.0.0.4", kKey1, 33, 33},
      {"lost before keying", "127.0.0.3", 0xBAD, 0, GC_GAME_LOST},
  };
  game2.SetScript(LoopbackScript().Refuse(33));
  LoopbackScript authMore;
  for (uint32_t i = 0; i < 3; ++i) authMore.Append(TravelAnswer(2 * i + 1, rows[i].address, rows[i].key, 300));
  StartServers(authMore);
  LoopbackForgetGameKeys();  // the script's answers issued them all
  LoopbackIssueGameKey(kKey1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const GcTravelRecord t = Travel();
    EXPECT_EQ(Connect(t, 0, 0).result, r.result);
    MsgConn* conn = reinterpret_cast<MsgConn*>(1);
    ASSERT_TRUE(StepUntil([&] {
      InContext([&] { conn = GcGameConnection(); });
      return conn == nullptr;
    }));
  }
  ExpectNoFailures(game2.Log());
  EXPECT_EQ(game1.Log().Failures().size(), 1u);  // the unissued key
  EXPECT_EQ(Count(GC_EVENT_GAME_LOST), 0u);  // never up: no loss announced
  EXPECT_TRUE(g_world.empty() || g_world == std::vector<MsgConn*>(g_world.size(), nullptr));
}

// A script's group: each named field takes one number or text a repeat, the count
// follows, the record reserves the group's maximum (as the sender reads
// it); what a script cannot say is refused with its line.
TEST(LoopbackScriptGroups, NumbersAndTextsRepeatAndSetTheCount) {
  const LoopbackProtocol& game = LoopbackGameProtocol();
  LoopbackScript script;
  std::string error;
  // 352: f2 the group (at most 7), then f3 INT1, f4 INT2, f5 INT1, f6-f9 INT2 a repeat.
  ASSERT_TRUE(script.Parse("send 352 f1=9 f3=1,2 f6=300,0x7FFF\nsend 352 f1=4\n", game, &error)) << error;
  std::vector<uint8_t> rec;
  ASSERT_TRUE(LoopbackPackRecord(*game.Row(352, true), script.Steps()[0].fields, &rec, &error)) << error;
  auto word = [&rec](size_t at) {
    uint32_t w = 0;
    if (at + 4 <= rec.size()) std::memcpy(&w, rec.data() + at, 4);
    return w;
  };
  const size_t count = LoopbackFieldOffset(*game.Row(352, true), 2), data = count + 4, repeat = 7 * 4;
  EXPECT_EQ(word(4), 9u);
  EXPECT_EQ(word(count), 2u);
  EXPECT_EQ(rec.size(), data + 7 * repeat) << "the group's maximum reserved";
  EXPECT_EQ((std::vector<uint32_t>{word(data), word(data + 12), word(data + repeat), word(data + repeat + 12)}),
            (std::vector<uint32_t>{1, 300, 2, 0x7FFF}));
  EXPECT_EQ(word(data + 4), 0u) << "a field not named is zero";
  ASSERT_TRUE(LoopbackPackRecord(*game.Row(352, true), script.Steps()[1].fields, &rec, &error)) << error;
  EXPECT_EQ(word(count), 0u) << "no field named: no repeat";

  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"send 352 f3=1,2 f6=3\n", "line 1: f6 repeats another number of times"},
      {"send 352 f3=1,2,3,4,5,6,7,8\n", "line 1: f3 repeats more than its group's maximum"},
      {"send 352 f3=1,,2\n", "line 1: f3 needs numbers a,b,c"},
      {"send 352 f3=256\n", "line 1: f3 wider than its field"},
      {"send 407 f8=\"abcdefghijklmnopqrst\"\n", "line 1: f8 text over its maximum"},
      {"send 407 f8=\"ab\",cd\n", "line 1: f8 needs texts \"a\",\"b\""},
  };
  for (const Case& c : cases) {
    LoopbackScript bad;
    EXPECT_FALSE(bad.Parse(c.text, game, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Texts repeat as "a","b", each in its repeat, the rest of the text zero.
  LoopbackScript named;
  ASSERT_TRUE(named.Parse("send 407 f8=\"ab\",\"c,d\"\n", game, &error)) << error;
  ASSERT_TRUE(LoopbackPackRecord(*game.Row(407, true), named.Steps()[0].fields, &rec, &error)) << error;
  const size_t texts = LoopbackFieldOffset(*game.Row(407, true), 7);
  auto text = [&rec](size_t at) {
    std::u16string t;
    for (char16_t c; at + 2 <= rec.size() && (std::memcpy(&c, rec.data() + at, 2), c); at += 2) t += c;
    return t;
  };
  EXPECT_EQ(word(texts), 2u);
  EXPECT_EQ(text(texts + 4), u"ab");
  EXPECT_EQ(text(texts + 4 + 40), u"c,d");
}

}  // namespace

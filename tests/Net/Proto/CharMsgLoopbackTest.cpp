// The character protocol on a real game connection: the loopback game
// server sends every incoming character message with random values in its
// format's bounds, the character client of the interactive context (made by
// the factory through slot 11) gets each, and the senders reach the server.
#include "CharProtoFake.h"
#include "support/fixtures/GcGameRig.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/MsgStreamBuilder.h"

#include <random>

namespace {

using namespace gcgame;

using CharMade = MadeClient<CharClient, CharClientRecorder, CharClientFactory, CharClientSetFactory>;
using CharMsgLoopbackTest = GcGameBlocksTest<CharMade>;

TEST_F(CharMsgLoopbackTest, EveryMessageReachesTheClientAndSendersReachTheServer) {
  std::mt19937 rng(4140);
  LoopbackScript script;
  size_t sent = 0;
  for (uint32_t i = 0; i < g_CharRowCount; ++i) {
    const MsgRowDesc& row = g_CharRows[i];
    if (!row.incoming) continue;
    MsgBuiltRecord rec = MsgBuildRecord(row.format, row.words, MsgPick::kRandom, rng);
    if (row.id == 219) memcpy(rec.sent.data() + 44, rec.sent.data() + 8, 4);  // equal counts: not dropped
    script.SendRecord(rec.sent);
    ++sent;
  }
  script.Expect(14, {{1, "1"}, {2, "2"}, {3, "3"}});
  script.Expect(16, {{1, "9"}, {2, "16"}, {4, "16"}});
  script.Expect(199, {{1, "\"vote\""}, {2, "1"}});
  game1.SetScript(script);
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  ASSERT_TRUE(StepUntil([&] { return CharMade::Calls() >= sent; }));
  EXPECT_EQ(CharMade::Calls(), sent);

  std::vector<uint32_t> twenty(20, 5);
  InContext([&] {
    EXPECT_EQ(CharSendMsg14(1, 2, 3), 1);
    EXPECT_EQ(CharSendMsg16(9, 20, twenty.data(), twenty.data()), 1);
    EXPECT_EQ(CharSendMsg199(u"vote", 1), 1);
  });
  ExpectScriptRunsToItsEnd(game1.Log());
}

}  // namespace

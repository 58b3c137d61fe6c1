// The item, party and trade protocols on a real game connection: the
// loopback game server sends every incoming message of the three blocks with
// random values in its format's bounds, the clients of the interactive
// context (made by their factories through slots 16, 19 and 22) get each,
// and every sender's message reaches the server.
#include "ItemProtoFake.h"
#include "support/fixtures/GcGameRig.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "Net/Proto/ItemMsgApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "Net/Proto/PartyMsgApi.h"
#include "Net/Proto/TradeMsgApi.h"
#include "PartyProtoFake.h"
#include "TradeProtoFake.h"
#include "support/MsgStreamBuilder.h"

#include <chrono>
#include <functional>
#include <random>

namespace {

using namespace gcgame;

using ItemMade = MadeClient<ItClient, ItClientRecorder, ItClientFactory, ItClientSetFactory>;
using PartyMade = MadeClient<PyClient, PyClientRecorder, PyClientFactory, PyClientSetFactory>;
using TradeMade = MadeClient<TrdClient, TrdClientRecorder, TrdClientFactory, TrdClientSetFactory>;
using ItemPartyTradeLoopbackTest = GcGameBlocksTest<ItemMade, PartyMade, TradeMade>;

struct Sender {
  uint32_t id;
  std::function<int()> send;
  std::vector<LoopbackFieldValue> fields;  // checked by the server
};

const uint32_t kValues[4] = {0x10001, 2, 3, 4};

std::vector<Sender> EverySender() {
  return {
      {107, [] { return ItCliMsgSend107(1); }, {{1, "1"}}},
      {108, [] { return ItCliMsgSend108(1, 2, 3); }, {{3, "3"}}},
      {109, [] { return ItCliMsgSend109(1, 2, 3, 4); }, {{4, "4"}}},
      {111, [] { return ItCliMsgSend111(1); }, {}},
      {112, [] { return ItCliMsgSend112(5, 4, kValues); }, {{1, "5"}, {2, "4"}}},
      {113, [] { return ItCliMsgSend113(7, 0); }, {{1, "7"}, {2, "1"}}},
      {114, [] { return ItCliMsgSend114(1, 2); }, {}},
      {115, [] { return ItCliMsgSend115(1, 2); }, {}},
      {118, [] { return ItCliMsgSend118(1); }, {}},
      {120, [] { return ItCliMsgSend120(1, 2, 3); }, {}},
      {121, [] { return ItCliMsgSend121(1); }, {}},
      {122, [] { return ItCliMsgSend122(1, 2); }, {}},
      {123, [] { return ItCliMsgSend123(1, 2, 3, 4); }, {}},
      {125, [] { return ItCliMsgSend125(1, 2, 3); }, {}},
      {126, [] { return ItCliMsgSend126(); }, {}},
      {127, [] { return ItCliMsgSend127(); }, {}},
      {128, [] { return ItCliMsgSend128(); }, {}},
      {129, [] { return ItCliMsgSend129(1); }, {}},
      {130, [] { return ItCliMsgSend130(1, 2); }, {}},
      {131, [] { return ItCliMsgSend131(1, 2, 3); }, {{3, "4"}}},
      {132, [] { return ItCliMsgSend132(1); }, {}},
      {133, [] { return ItCliMsgSend133(1, 2); }, {}},
      {134, [] { return ItCliMsgSend134(1, 2); }, {}},
      {135, [] { return ItCliMsgSend135(); }, {}},
      {136, [] { return ItCliMsgSend136(); }, {}},
      {138, [] { return ItCliMsgSend138(1, 2); }, {}},
      {139, [] { return ItCliMsgSend139(1); }, {}},
      {140, [] { return ItCliMsgSend140(1, 2, 3, kValues, 5, 6, 7); }, {{3, "3"}, {4, "hex:010002000300"}, {7, "7"}}},
      {159, [] { return PyCliMsgSend159(); }, {}},
      {160, [] { return PyCliMsgSend160(); }, {}},
      {161, [] { return PyCliMsgSend161(); }, {}},
      {162, [] { return PyCliMsgSend162(1); }, {}},
      {163, [] { return PyCliMsgSend163(1); }, {}},
      {164, [] { return PyCliMsgSend164(1); }, {}},
      {165, [] { return PyCliMsgSend165(1); }, {}},
      {166, [] { return PyCliMsgSend166(1); }, {}},
      {167, [] { return PyCliMsgSend167(1); }, {}},
      {168, [] { return PyCliMsgSend168(u"Vale"); }, {{1, "\"Vale\""}}},
      {169, [] { return PyCliMsgSend169(); }, {}},
      {170, [] { return PyCliMsgSend170(); }, {}},
      {171, [] { return PyCliMsgSend171(1, u"Come"); }, {{2, "\"Come\""}}},
      {172, [] { return PyCliMsgSend172(1); }, {}},
      {173, [] { return PyCliMsgSend173(1, 2, 3); }, {}},
      {174, [] { return PyCliMsgSend174(); }, {}},
      {175, [] { return PyCliMsgSend175(1); }, {}},
      {176, [] { return PyCliMsgSend176(1); }, {}},
      {177, [] { return PyCliMsgSend177(1, u"Mara", 3); }, {{2, "\"Mara\""}, {3, "3"}}},
      {178, [] { return PyCliMsgSend178(); }, {}},
      {179, [] { return PyCliMsgSend179(1); }, {}},
      {180, [] { return PyCliMsgSend180(1); }, {}},
      {181, [] { return PyCliMsgSend181(1); }, {}},
      {182, [] { return PyCliMsgSend182(1); }, {}},
      {183, [] { return PyCliMsgSend183(kIdentity, 2); }, {{1, Hex(kIdentity, 16)}, {2, "2"}}},
      {184, [] { return PyCliMsgSend184(1, 2, 3, 0x1FF, 5); }, {{4, "255"}}},
      {185, [] { return PyCliMsgSend185(1); }, {}},
      {0, [] { return TrdCliMsgSend0(9); }, {{1, "9"}}},
      {1, [] { return TrdCliMsgSend1(); }, {}},
      {2, [] { return TrdCliMsgSend2(42, 5); }, {{1, "42"}, {2, "5"}}},
      {3, [] { return TrdCliMsgSend3(100000); }, {{1, "100000"}}},
      {4, [] { return TrdCliMsgSend4(); }, {}},
      {5, [] { return TrdCliMsgSend5(43, 6); }, {{1, "43"}, {2, "6"}}},
      {6, [] { return TrdCliMsgSend6(); }, {}},
      {7, [] { return TrdCliMsgSend7(); }, {}},
  };
}

TEST_F(ItemPartyTradeLoopbackTest, EveryMessageReachesTheClientsAndSendersReachTheServer) {
  std::mt19937 rng(4161);
  LoopbackScript script;
  size_t item = 0, party = 0, trade = 0;
  auto sendAll = [&](const MsgRowDesc* rows, uint32_t count, size_t& n) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!rows[i].incoming) continue;
      script.SendRecord(MsgBuildRecord(rows[i].format, rows[i].words, MsgPick::kRandom, rng).sent);
      if (rows[i].id != 320) ++n;  // item 320 is taken and calls nothing
    }
  };
  sendAll(g_ItRows, g_ItRowCount, item);
  sendAll(g_PyRows, g_PyRowCount, party);
  sendAll(g_TrdRows, g_TrdRowCount, trade);
  const std::vector<Sender> senders = EverySender();
  for (const Sender& s : senders) script.Expect(s.id, s.fields);
  game1.SetScript(script);
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  ASSERT_TRUE(StepUntil([&] { return TradeMade::Calls() >= trade; }));
  EXPECT_EQ(ItemMade::Calls(), item);
  EXPECT_EQ(PartyMade::Calls(), party);
  EXPECT_EQ(TradeMade::Calls(), trade);

  InContext([&] {
    for (const Sender& s : senders) EXPECT_EQ(s.send(), 1) << s.id;
  });
  ExpectScriptRunsToItsEnd(game1.Log());
}

}  // namespace

// A player acts in any order: a request a later step expects is kept for
// it, one a reaction names is answered where it comes, another form of the
// awaited request and one nobody expects are passed over with a note each;
// the session goes on and the script runs to its end without a failure.
TEST_F(ItemPartyTradeLoopbackTest, AScriptFedRequestsOutOfOrderGoesOn) {
  LoopbackScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("expect 179\n"
                           "send 480 f1=2 f2=1\n"
                           "expect 177\n"
                           "expect 168 f1=\"Dara\"\n"
                           "send 458 f1=6\n"
                           "on 157 f3=1\n"
                           "send 447\n"
                           "end\n"
                           "expect 163 f1=6\n",
                           LoopbackGameProtocol(), &error))
      << error;
  ASSERT_EQ(script.Reactions().size(), 1u);
  game1.SetScript(script);
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  InContext([] {
    EXPECT_EQ(PyCliMsgSend168(u"Dara"), 1);  // before its step: kept
    EXPECT_EQ(MsCliMsgSend157(1, 2, 1), 1);  // the reaction's: answered at once
    EXPECT_EQ(MsCliMsgSend157(1, 2, 0), 1);  // not the reaction's form: passed over
    EXPECT_EQ(PyCliMsgSend160(), 1);         // nobody's: passed over
    EXPECT_EQ(PyCliMsgSend163(1), 1);        // kept, then another form than its step's
    EXPECT_EQ(PyCliMsgSend179(2), 1);
    EXPECT_EQ(PyCliMsgSend177(1, u"Come along", 0), 1);
    EXPECT_EQ(PyCliMsgSend163(6), 1);
  });
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectNoFailures(game1.Log());
  EXPECT_EQ(game1.Log().Sent(), (std::vector<uint32_t>{447, 480, 458}));
  const std::vector<std::string> notes = game1.Log().Notes();
  ASSERT_EQ(notes.size(), 5u) << testing::PrintToString(notes);
  EXPECT_EQ(notes[0], "line 1: message 168 came before its step, kept for it (expected message 179)");
  EXPECT_EQ(notes[1], "line 1: message 157 passed over (expected message 179)");
  EXPECT_EQ(notes[2], "line 1: message 160 passed over (expected message 179)");
  EXPECT_EQ(notes[3], "line 1: message 163 came before its step, kept for it (expected message 179)");
  EXPECT_EQ(notes[4], "line 9: message 163 passed over (message 163: f1 differs from 6)");
  EXPECT_EQ(game1.Closed(), 0u) << "the connection stays";
}

// The player leaves before the script's end: its goodbye ends the script
// there, and the close that follows is no failure.
TEST_F(ItemPartyTradeLoopbackTest, TheClientsGoodbyeEndsAWaitingScriptQuietly) {
  game1.SetScript(LoopbackScript().Expect(91).Send(447));
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  InContext([] { GcGameDisconnect(); });
  ASSERT_TRUE(StepUntil([&] { return game1.Closed() == 1; }));
  ExpectNoFailures(game1.Log());
  EXPECT_EQ(game1.Log().Sent(), std::vector<uint32_t>{});
  EXPECT_EQ(game1.Log().Notes(),
            std::vector<std::string>{"step 1: the client said goodbye (expected message 91); the script ends here"});
}

// A wait for a request the player may leave out: the request ends it at
// once (when it came before the wait, too); without it the script goes on
// when the time is up.
TEST_F(ItemPartyTradeLoopbackTest, ADelayUntilARequestEndsWithItOrWithItsTime) {
  game1.SetScript(LoopbackScript().DelayUntil(20000, 91).Send(447).DelayUntil(300, 92).Send(446));
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  const auto start = std::chrono::steady_clock::now();
  InContext([] { EXPECT_EQ(CharSendMsg91(1), 1); });
  ExpectScriptRunsToItsEnd(game1.Log());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "91 ended the first wait";
  EXPECT_EQ(game1.Log().Sent(), (std::vector<uint32_t>{447, 446}));
  ExpectNoFailures(game1.Log());
  EXPECT_EQ(game1.Log().Notes(), std::vector<std::string>{});
}

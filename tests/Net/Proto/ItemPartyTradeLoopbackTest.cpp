// The item, party and trade protocols on a real game connection: the
// loopback game server sends every incoming message of the three blocks with
// random values in its format's bounds, the clients of the interactive
// context (made by their factories through slots 16, 19 and 22) get each,
// and every sender's message reaches the server.
#include "ItemProtoFake.h"
#include "support/fixtures/GcGameRig.h"
#include "Net/Proto/ItemMsgApi.h"
#include "Net/Proto/PartyMsgApi.h"
#include "Net/Proto/TradeMsgApi.h"
#include "PartyProtoFake.h"
#include "TradeProtoFake.h"
#include "support/MsgStreamBuilder.h"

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

// The trade protocol block: its rows, its handlers as the trade client sees
// them, and its senders' records as the server parses them.
#include "TradeProto.h"
#include "TradeProtoFake.h"
#include "support/proto/GameMsgRig.h"
#include "Net/Proto/TradeMsgApi.h"

namespace {

using namespace gamemsg;

// Checks the trade rows from three sides: the table's ids and empty formats, incoming records
// delivered to a recording client, and outgoing records compared with what the senders put on the
// connection. The shared rig does the delivering and capturing; the fixture only binds it to this
// table and the trade client's types. The two directions number their messages separately, so
// incoming 3 and outgoing 3 are different messages.
const RowTable kTrade = {g_TrdRows, g_TrdRowCount};

class TradeMsgTest : public ClientMsgTest<TrdClient, TrdClientRecorder, TrdClientGet, TrdClientSet> {
 protected:
  TradeMsgTest() : ClientMsgTest(kTrade) {}
};

// The trade ids lie below every other module's, beside the game connection's own rows.
TEST(TradeMsgTable, IdsAndEmptyFormats) {
  // True selects the incoming rows, false the outgoing ones. The empty sets match the cases below
  // whose records hold nothing but an id.
  EXPECT_EQ(kTrade.Ids(true), (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(kTrade.Ids(false), (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(kTrade.Empty(false), (std::set<uint32_t>{1, 4, 6, 7}));
  EXPECT_EQ(kTrade.Empty(true), (std::set<uint32_t>{6, 7, 8, 9}));
}

TEST(TradeMsgTable, SlotHookUsesTheFactory) {
  ExpectSlotHookUsesTheFactory<TrdClient, TrdClientRecorder, TrdClientFactory>(PROP_SLOT_TRADE_CLIENT, TrdClientSetFactory);
}

// Message 3 carries the partner's offer gold, never the client's flags.
TEST_F(TradeMsgTest, EveryMessageReachesItsOperation) {
  EveryIncomingRowReachesItsOperation({}, 4164);
  // Each case pairs a record with the one client call it must cause and the arguments in order.
  // Differing values such as 42 and 250 make swapped fields show, and 0xDEADBEEF a value cut
  // short.
  RunInCases({
      {"0 opens with its value", Rec(0).W(0xDEADBEEF).b, "TrdCliOpenSession", {U(0xDEADBEEF)}},
      {"1 the result", Rec(1).W(2).b, "TrdCliReply", {U(2)}},
      {"2 in order", Rec(2).W(0).W(77).b, "TrdCliDoMsg2", {U(0), U(77)}},
      {"2 with a flag the client checks", Rec(2).W(1).W(77).b, "TrdCliDoMsg2", {U(1), U(77)}},
      {"3 the partner's gold", Rec(3).W(100000).b, "TrdCliSetPartnerGold", {U(100000)}},
      {"4 an item of the partner's", Rec(4).W(42).W(250).b, "TrdCliOtherAddItem", {U(42), U(250)}},
      {"5 a notice", Rec(5).W(9).b, "TrdCliSessionNotice", {U(9)}},
      {"6", Rec(6).b, "TrdCliDoMsg6", {}},
      {"7", Rec(7).b, "TrdCliOtherClearLocked", {}},
      {"8", Rec(8).b, "TrdCliOtherClear", {}},
      {"9", Rec(9).b, "TrdCliEndSession", {}},
  });
}

TEST_F(TradeMsgTest, SendersLayOutTheirRecords) {
  // The senders are wrapped in lambdas so that the rig decides when each one runs and can match
  // its output to the expected record.
  RunOutCases({
      {"0 answers with the value", [] { return TrdCliMsgSend0(0xDEADBEEF); }, Rec(0).W(0xDEADBEEF).b},
      {"1 cancel", [] { return TrdCliMsgSend1(); }, Rec(1).b},
      {"2 add, the quantity a byte", [] { return TrdCliMsgSend2(42, 250); }, Rec(2).W(42).W(250).b},
      {"3 submit with gold", [] { return TrdCliMsgSend3(100000); }, Rec(3).W(100000).b},
      {"4 take back the acceptance", [] { return TrdCliMsgSend4(); }, Rec(4).b},
      {"5 remove", [] { return TrdCliMsgSend5(43, 250); }, Rec(5).W(43).W(250).b},
      {"6 take back the submission", [] { return TrdCliMsgSend6(); }, Rec(6).b},
      {"7 accept", [] { return TrdCliMsgSend7(); }, Rec(7).b},
  });
}

TEST_F(TradeMsgTest, NoClientOrConnection) {
  // With no client the record must be dropped without a call. The fake goes back in before its
  // calls are checked.
  TrdClientSet(nullptr);
  Deliver(Rec(3).W(5).b);
  TrdClientSet(&fake);
  EXPECT_TRUE(TakeCalls().empty());
  GcGameTestSetConnection(nullptr);
  // Without a connection the sender reports 0, and nothing may turn up as sent once the connection
  // is restored.
  EXPECT_EQ(TrdCliMsgSend3(5), 0);
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

// The item protocol block: its rows, its handlers as the item client sees
// them, and its senders' records as the server parses them.
#include "ItemProto.h"
#include "ItemProtoFake.h"
#include "support/proto/GameMsgRig.h"
#include "Net/Proto/ItemMsgApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace gamemsg;

// Checks the item rows, what the item client receives from delivered records, and the exact
// records the item senders produce. Incoming tests build a record, deliver it through the fixture
// and compare the recorded calls, with most care for handlers that do more than pass fields on:
// the float delay of 312, counted groups and fixed lists. Outgoing tests call a sender and compare
// what was sent, including values it shifts, clamps or narrows and those that make it send
// nothing. Tests that clear the client or the connection put it back themselves before checking
// the result.
const RowTable kItem = {g_ItRows, g_ItRowCount};

class ItemMsgTest : public ClientMsgTest<ItClient, ItClientRecorder, ItClientGet, ItClientSet> {
 protected:
  ItemMsgTest() : ClientMsgTest(kItem) {}
};

// ---- Tables -----------------------------------------------------------------------------------

TEST(ItemMsgTable, IdsSendersAndEmptyFormats) {
  // Both id ranges have gaps: 333 and 342 are missing from the incoming rows and 124 from the
  // outgoing ones, which leaves 56 and 34 ids. A row added in a gap fails here until the gap is
  // closed.
  std::set<uint32_t> wantIn, wantOut;
  for (uint32_t id = 312; id <= 369; ++id)
    if (id != 333 && id != 342) wantIn.insert(id);
  for (uint32_t id = 107; id <= 141; ++id)
    if (id != 124) wantOut.insert(id);
  EXPECT_EQ(kItem.Ids(true), wantIn);
  EXPECT_EQ(kItem.Ids(false), wantOut);

  // Outgoing rows that no function sends still stand in the table, marked by their target name.
  // They must stay listed here, since the id check above counts them as well.
  std::set<uint32_t> noSender;
  for (uint32_t i = 0; i < kItem.count; ++i) {
    const MsgRowDesc& r = kItem.rows[i];
    if (!r.incoming && std::string(r.target) == "NoSender") noSender.insert(r.id);
  }
  EXPECT_EQ(noSender, (std::set<uint32_t>{110, 116, 117, 119, 137, 141}));
  EXPECT_EQ(kItem.Empty(false), (std::set<uint32_t>{126, 127, 128, 135, 136}));
  EXPECT_EQ(kItem.Empty(true), (std::set<uint32_t>{360, 361, 362, 367, 368}));
  // 320 is bound to a handler that makes no client call, which is why the incoming tests below
  // expect nothing from it.
  EXPECT_STREQ(kItem.Find(320, true)->target, "ReturnOne");
}

// Message 112's list slot always holds four words, 140's four halves.
TEST(ItemMsgTable, SenderRecordSizes) {
  // The sizes include the id and do not depend on how many values are used. 112 is id 4 + field 4
  // + count 4 + four words 16 = 28; 140 is id 4 + two fields 8 + count 4 + four halves 8 + three
  // fields 12 = 36; 126 is the id alone.
  EXPECT_EQ(kItem.SentSize(112), 28u);
  EXPECT_EQ(kItem.SentSize(140), 36u);
  EXPECT_EQ(kItem.SentSize(126), 4u);
}

TEST(ItemMsgTable, SlotHookUsesTheFactory) {
  ExpectSlotHookUsesTheFactory<ItClient, ItClientRecorder, ItClientFactory>(PROP_SLOT_ITEM_CLIENT, ItClientSetFactory);
}

// ---- Incoming ---------------------------------------------------------------------------------

TEST_F(ItemMsgTest, EveryIncomingRowReachesItsOperation) {
  // The map names the expected operation for the ids listed in it; the empty name for 320 means
  // that no call may be recorded.
  EveryIncomingRowReachesItsOperation(
      {{312, "ItCliRecvMsg312"}, {320, ""}, {359, "ItCliRecvMsg359"}, {366, "ItCliRecvMsg366"}}, 4161);
}

// The server's float seconds become whole milliseconds; what lies outside
// 0 to 4,194,303 ms is clamped, NaN is 0.
TEST_F(ItemMsgTest, Message312ConvertsTheDelayToMilliseconds) {
  // The delay is held as the bits of the float, so that a NaN with its sign set can be written out
  // directly. Rounding goes to the nearest millisecond: 0.0006 s is 0.6 ms and becomes 1, 0.0004 s
  // is 0.4 ms and becomes 0. The float nearest to 4194.303 is about 4194.3032, which still rounds
  // to the upper limit of 4,194,303.
  const struct {
    const char* name;
    uint32_t bits;
    uint32_t ms;
  } cases[] = {
      {"1.5 s", F(1.5f), 1500},
      {"0.0004 s rounds down", F(0.0004f), 0},
      {"0.0006 s rounds up", F(0.0006f), 1},
      {"0", F(0.0f), 0},
      {"-0", F(-0.0f), 0},
      {"-1 s", F(-1.0f), 0},
      {"NaN", F(std::numeric_limits<float>::quiet_NaN()), 0},
      {"-NaN", 0xFFC00000u, 0},
      {"the longest", F(4194.303f), 4194303},
      {"5,000 s", F(5000.0f), 4194303},
      {"the largest float", F(FLT_MAX), 4194303},
      {"infinity", F(INFINITY), 4194303},
      {"-infinity", F(-INFINITY), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two fields stay the same in each case and must pass through unchanged; only the
    // third is converted.
    Deliver(Rec(312).W(77).W(0xBEEF).W(c.bits).b);
    const std::vector<MsgRecordedCall> calls = TakeCalls();
    // ASSERT, not EXPECT, because calls[0] below needs an element; a failure ends the whole test,
    // not just this case.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Check(calls[0], "ItCliRecvMsg312", {U(77), U(0xBEEF), U(c.ms)}), "");
  }
}

// Message 352's records are seven fields; 356 to 358 carry up to 64 words.
// Sent records hold the group's every repeat; the client gets the count and
// the repeats sent.
TEST_F(ItemMsgTest, HandlersPassTheArgumentsOfTheirRows) {
  const Words seven = {1, 0xFFFF, 3, 4, 5, 6, 0xFFFF};
  Words sevenTimes7;
  for (int i = 0; i < 7; ++i) sevenTimes7.insert(sevenTimes7.end(), seven.begin(), seven.end());
  // The client is expected to get the count as the first word of the list, followed by the
  // repeats: 1 + 49 words here, and 1 + 64 for group64 below.
  Words group352 = {7};
  group352.insert(group352.end(), sevenTimes7.begin(), sevenTimes7.end());
  const Words mods = Series(0xC0000001, 64);
  Words group64 = {64};
  group64.insert(group64.end(), mods.begin(), mods.end());
  // Full record sizes in bytes. 352: id, field and count 12, then seven records of seven words,
  // 208 in all. 356: id 4, three fields 12, a text of 64 two-byte characters 128, count 4, 64
  // words 256, so 404. 357 has eleven fields (44) in place of three and comes to 436; 358 shares
  // its layout.
  const size_t size352 = 12 + 7 * 7 * 4, size356 = 4 + 12 + 128 + 4 + 64 * 4, size357 = 4 + 44 + 128 + 4 + 64 * 4;
  // Builds 357 or 358 with n modifiers and fills the record up to its full size, since a record
  // has that length whatever its count says. With n = 64 it is already 436 bytes long.
  auto rec357 = [&](uint32_t id, uint32_t n) {
    Rec r(id);
    for (uint32_t v = 1; v <= 11; ++v) r.W(v);
    r.T(u"Sword", 64).W(n);
    for (uint32_t i = 0; i < n; ++i) r.W(mods[i]);
    return r.Pad(size357).b;
  };
  const std::vector<Arg> fields357 = {U(1), U(2), U(3), U(4), U(5), U(6), U(7), U(8), U(9), U(10), U(11), Tx(u"Sword")};
  // Takes the list by value, so fields357 stays as it is and can serve all four cases of 357 and
  // 358.
  auto with = [](std::vector<Arg> a, Arg last) {
    a.push_back(std::move(last));
    return a;
  };
  Rec full352(352);
  full352.W(3).W(7);
  for (uint32_t w : sevenTimes7) full352.W(w);
  Rec full356(356);
  full356.W(1).W(2).W(3).T(u"Axe", 64).W(64);
  for (uint32_t w : mods) full356.W(w);

  // Where a count is 0 the padding must not reach the client: the expected list is the single word
  // 0. For 318 the client gets a count of 1 that the record does not carry, because the message
  // always names one file.
  RunInCases({
      {"320 calls nothing", Rec(320).W(1).W(2).W(3).b, "", {}},
      {"313 its field", Rec(313).W(0xFFFFFFFF).b, "ItCliRecvMsg313", {U(0xFFFFFFFF)}},
      {"315 four texts", Rec(315).W(2).W(3).T(u"a", 8).T(u"bcdefgh", 8).T(u"", 8).T(u"d", 8).b, "ItCliTextGridSet",
       {U(2), U(3), Tx(u"a"), Tx(u"bcdefgh"), Tx(u""), Tx(u"d")}},
      {"317 a name", Rec(317).W(4).T(u"Shield", 32).b, "ItCliRecvMsg317", {U(4), Tx(u"Shield")}},
      {"318 one file", Rec(318).W(9).W(1234).b, "ItCliFileTableAdd", {U(9), U(1), Ws({1234})}},
      {"325 by its operation", Rec(325).W(6).b, "ItCliInventoryRemove", {U(6)}},
      {"347 stages", Rec(347).W(1).W(2).W(3).W(60).b, "ItCliMarketStage", {U(1), U(2), U(3), U(60)}},
      {"348 commits", Rec(348).W(2).W(5).b, "ItCliMarketCommit", {U(2), U(5)}},
      {"352 without records", Rec(352).W(3).W(0).Pad(size352).b, "ItCliRecvMsg352", {U(3), Ws({0})}},
      {"352 with all seven", full352.b, "ItCliRecvMsg352", {U(3), Ws(group352)}},
      {"354 in order", Rec(354).W(1).W(2).W(3).W(4).W(5).W(6).W(7).W(8).W(9).b, "ItCliRecvMsg354",
       {U(1), U(2), U(3), U(4), U(5), U(6), U(7), U(8), U(9)}},
      {"355 in order", Rec(355).W(9).W(8).W(7).W(6).W(5).W(4).W(3).W(2).W(1).b, "ItCliRecvMsg355",
       {U(9), U(8), U(7), U(6), U(5), U(4), U(3), U(2), U(1)}},
      {"356 without modifiers", Rec(356).W(1).W(2).W(3).T(u"Axe", 64).W(0).Pad(size356).b, "ItCliRecvMsg356",
       {U(1), U(2), U(3), Tx(u"Axe"), Ws({0})}},
      {"356 with all 64", full356.b, "ItCliRecvMsg356", {U(1), U(2), U(3), Tx(u"Axe"), Ws(group64)}},
      {"357 without modifiers", rec357(357, 0), "ItCliRecvMsg357", with(fields357, Ws({0}))},
      {"357 with all 64", rec357(357, 64), "ItCliRecvMsg357", with(fields357, Ws(group64))},
      {"358 without modifiers", rec357(358, 0), "ItCliRecvMsg358", with(fields357, Ws({0}))},
      {"358 with all 64", rec357(358, 64), "ItCliRecvMsg358", with(fields357, Ws(group64))},
      {"359 three words", Rec(359).W(1).W(2).L({7, 8, 9}, 3).b, "ItCliRecvMsg359", {U(1), U(2), Ws({7, 8, 9})}},
      {"366 three words", Rec(366).W(1).W(2).L({4, 5, 6}, 3).b, "ItCliRecvMsg366", {U(1), U(2), Ws({4, 5, 6})}},
      {"360 without fields", Rec(360).b, "ItCliRecvMsg360", {}},
      {"368 without fields", Rec(368).b, "ItCliRecvMsg368", {}},
      {"364 to the agent view", Rec(364).W(0xFFFF).W(12).b, "AvAgentTakeValue", {U(0xFFFF), U(12)}},
  });
}

// A shorter list after a longer one: the words past its count are zero, not
// the earlier message's.
TEST_F(ItemMsgTest, ListsPastTheirCountGoAsZero) {
  // The full list has to come first, so that 7, 8 and 9 would show up in the later cases if they
  // were left over. With one word sent the client must see 5, 0, 0.
  for (uint32_t id : {359u, 366u}) {
    SCOPED_TRACE(id);
    RunInCases({{"full", Rec(id).W(1).W(2).L({7, 8, 9}, 3).b, id == 359 ? "ItCliRecvMsg359" : "ItCliRecvMsg366",
                 {U(1), U(2), Ws({7, 8, 9})}},
                {"one", Rec(id).W(3).W(4).L({5}, 3).b, id == 359 ? "ItCliRecvMsg359" : "ItCliRecvMsg366",
                 {U(3), U(4), Ws({5, 0, 0})}},
                {"none", Rec(id).W(3).W(4).L({}, 3).b, id == 359 ? "ItCliRecvMsg359" : "ItCliRecvMsg366",
                 {U(3), U(4), Ws({0, 0, 0})}}});
  }
}

TEST_F(ItemMsgTest, NoClientDropsQuietly) {
  ItClientSet(nullptr);
  // One plain field, one converted float and one list, so the different kinds of handler all meet
  // the missing client.
  for (const std::vector<uint8_t>& r : {Rec(313).W(5).b, Rec(312).W(1).W(2).W(F(1.0f)).b, Rec(359).W(1).W(2).L({1}, 3).b})
    Deliver(r);
  ItClientSet(&fake);
  EXPECT_TRUE(TakeCalls().empty());
}

// ---- Outgoing ---------------------------------------------------------------------------------

TEST_F(ItemMsgTest, SendersLayOutTheirRecords) {
  static const Words six = Series(11, 6);
  // Only the low half of each value may go out in 140: 0x12345 becomes 0x2345 and 0xFFFF0007
  // becomes 0x0007, while 9 is unchanged.
  static const uint32_t wide[3] = {0x12345, 0xFFFF0007, 9};
  auto shorts = [](std::vector<uint16_t> v) {
    Rec r(140);
    r.W(1).W(2).W(uint32_t(v.size()));
    std::vector<uint8_t> bytes;
    // Low byte first, so 0x2345 is laid down as 0x45, 0x23. Three values fill 6 of the 8 bytes set
    // aside for the list.
    for (uint16_t s : v) bytes.push_back(uint8_t(s)), bytes.push_back(uint8_t(s >> 8));
    return r.Bytes(bytes, 8).W(3).W(4).W(5).b;
  };
  // 131 sends its slot plus one, which keeps 0 free for any slot: 2 goes as 3, and 254 as 255 is
  // the last that fits the byte. 109 accepts a negative number if its width can hold it, so
  // 0xFFFFFF80 (-128) goes as 0x80. 112 cuts a longer list to four values and lowers the count
  // with it.
  RunOutCases({
      {"107", [] { return ItCliMsgSend107(7); }, Rec(107).W(7).b},
      {"109 in order, each in its width", [] { return ItCliMsgSend109(0xFFFFFFFF, 0xFF, 0xFFFF, 2); },
       Rec(109).W(0xFFFFFFFF).W(0xFF).W(0xFFFF).W(2).b},
      {"109 takes -1 in its narrow fields", [] { return ItCliMsgSend109(1, 0xFFFFFFFF, 0xFFFF8000, 0xFFFFFF80); },
       Rec(109).W(1).W(0xFF).W(0x8000).W(0x80).b},
      {"112 with two values", [] { return ItCliMsgSend112(5, 2, six.data()); }, Rec(112).W(5).L({11, 12}, 4).b},
      {"112 clamps six to four", [] { return ItCliMsgSend112(5, 6, six.data()); }, Rec(112).W(5).L({11, 12, 13, 14}, 4).b},
      {"112 without values", [] { return ItCliMsgSend112(5, 0, nullptr); }, Rec(112).W(5).L({}, 4).b},
      {"113 (7, 0) sends 1", [] { return ItCliMsgSend113(7, 0); }, Rec(113).W(7).W(1).b},
      {"131 adds 1 to its last", [] { return ItCliMsgSend131(7, 8, 2); }, Rec(131).W(7).W(8).W(3).b},
      {"131 sends 254 as 255", [] { return ItCliMsgSend131(7, 8, 254); }, Rec(131).W(7).W(8).W(255).b},
      {"131 sends any slot as 0", [] { return ItCliMsgSend131(7, 8, IT_MSG_SLOT_ANY); }, Rec(131).W(7).W(8).W(0).b},
      {"126 without fields", [] { return ItCliMsgSend126(); }, Rec(126).b},
      {"136 without fields", [] { return ItCliMsgSend136(); }, Rec(136).b},
      {"140 low halves of three", [] { return ItCliMsgSend140(1, 2, 3, wide, 3, 4, 5); },
       shorts({0x2345, 0x0007, 9})},
      {"140 without values", [] { return ItCliMsgSend140(1, 2, 0, nullptr, 3, 4, 5); }, shorts({})},
      {"125 in order", [] { return ItCliMsgSend125(1, 2, 3); }, Rec(125).W(1).W(2).W(3).b},
  });
}

// A value its field's width cannot hold keeps the whole message back: cut,
// it would reach the server as another value.
TEST_F(ItemMsgTest, AValueWiderThanItsFieldSendsNothing) {
  struct Case {
    const char* name;
    std::function<int()> send;
  };
  // The values lie just outside what a field takes: 0x100 is one above the largest byte, and
  // 0xFFFFFF7F is -129, one below the smallest. For 131 the check applies after the addition, so
  // slot 300 is refused as 301.
  const Case cases[] = {
      {"256 in a byte", [] { return ItCliMsgSend109(1, 0x100, 2, 3); }},
      {"0x10000 in two bytes", [] { return ItCliMsgSend109(1, 2, 0x10000, 3); }},
      {"-129 in a byte", [] { return ItCliMsgSend109(1, 2, 3, 0xFFFFFF7F); }},
      {"a slot of 300 (301 in a byte)", [] { return ItCliMsgSend131(7, 8, 300); }},
      {"a bag id over two bytes", [] { return ItCliMsgSend131(7, 0x12345, 1); }},
  };
  // Created before the first send, so that it is there when the refusals are logged.
  LogLines log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), 0);
    EXPECT_TRUE(Sent().empty());
  }
  EXPECT_TRUE(log.Has("does not fit its width"));
  // The connection goes on: the next message is whole.
  EXPECT_EQ(ItCliMsgSend131(7, 8, 2), 1);
  const std::vector<std::vector<uint8_t>> got = Sent();
  // Exactly one record: anything left behind by the refused sends would show up here as well.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Rec(131).W(7).W(8).W(3).b);
}

TEST_F(ItemMsgTest, Message140RefusesAFourthValue) {
  static const uint32_t four[4] = {1, 2, 3, 4};
  // Unlike 112, which shortens its list, 140 asserts on too many values, and the limit is three
  // although the record has room for four halves.
  EXPECT_XQ_ASSERT(ItCliMsgSend140(1, 2, 4, four, 3, 4, 5), "more than 3 values");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ItemMsgTest, NoConnectionSendsNothing) {
  GcGameTestSetConnection(nullptr);
  // A single field, an empty list with a null pointer, and no fields at all: each sender must
  // return 0.
  EXPECT_EQ(ItCliMsgSend107(1), 0);
  EXPECT_EQ(ItCliMsgSend112(1, 0, nullptr), 0);
  EXPECT_EQ(ItCliMsgSend126(), 0);
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

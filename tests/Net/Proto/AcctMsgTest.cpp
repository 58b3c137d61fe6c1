// The account protocol block: its rows as the server sends them reach the
// account client (the recording fake in the current context's slot 10).
#include "AcctProto.h"
#include "AcctProtoFake.h"
#include "support/proto/GameMsgRig.h"


namespace {

using namespace gamemsg;

const RowTable kAcct = {g_AcctRows, g_AcctRowCount};

class AcctMsgTest : public ClientMsgTest<AcctClient, AcctClientRecorder, AcctClientGet, AcctClientSet> {
 protected:
  AcctMsgTest() : ClientMsgTest(kAcct) {}
};

// Incoming only, 16 to 30; 28 has no fields.
TEST(AcctMsgTable, IdsAndFormatsWithoutFields) {
  // Comparing the whole list also catches a missing or an extra row.
  EXPECT_EQ(kAcct.InOrder(true), Range(16, 30));
  EXPECT_TRUE(kAcct.InOrder(false).empty());
  // A format of one word marks a row without fields. The comparison works both ways: another row
  // with one word fails, and so does 28 with more.
  for (uint32_t i = 0; i < g_AcctRowCount; ++i)
    EXPECT_EQ(g_AcctRows[i].words == 1, g_AcctRows[i].id == 28) << g_AcctRows[i].id;
}

TEST_F(AcctMsgTest, EveryIncomingIdReachesItsOperation) {
  // The expected call is named after the row's id, so row 16 must arrive as AcctCliRecvMsg16.
  EveryIncomingRowReaches(142, [](const MsgRowDesc& row) -> std::string {
    return "AcctCliRecvMsg" + std::to_string(row.id);
  });
}

// A group of INT4 values reserves its 64 repeats in the server's record.
std::vector<uint8_t> Grouped(Rec r, const std::vector<uint32_t>& values) {
  // The group starts wherever the fields before it end, so the padding is measured from here.
  const size_t at = r.b.size();
  r.W(uint32_t(values.size()));
  for (uint32_t v : values) r.W(v);
  // The count word and 64 words of 4 bytes take 260 bytes, however few values are in use.
  return r.Pad(at + 4 + 64 * 4).b;
}

TEST_F(AcctMsgTest, HandlersPassTheirFields) {
  // 64 different values, 1000 to 1063, fill the group, so a lost or shifted one shows.
  std::vector<uint32_t> sixtyFour;
  for (uint32_t i = 0; i < 64; ++i) sixtyFour.push_back(1000 + i);
  // A case holds its name, the record, the expected call and the expected arguments. Three rows
  // change shape on the way. The record of 26 has its group last, but the operation gets it before
  // the second field. The two words of 29 arrive as one array. The counts of 25 and 30 are in
  // words while the data is compared as bytes, lowest first: a count of 3 gives 12 bytes, and
  // 0xABCD becomes CD AB 00 00.
  RunInCases({
      {"16", Rec(16).W(Wide(1)).W(Wide(2)).W(Wide(3)).b, "AcctCliRecvMsg16", {U(Kept(1, 2)), U(Kept(2, 2)), U(Kept(3, 2))}},
      {"17", Rec(17).W(Wide(1)).b, "AcctCliRecvMsg17", {U(Kept(1, 1))}},
      {"18", Rec(18).W(Wide(1)).b, "AcctCliRecvMsg18", {U(Kept(1, 2))}},
      {"19", Rec(19).W(Wide(1)).b, "AcctCliRecvMsg19", {U(Kept(1, 2))}},
      {"20", Rec(20).W(Wide(1)).b, "AcctCliRecvMsg20", {U(Kept(1, 1))}},
      {"21", Rec(21).W(Wide(1)).W(Wide(2)).W(Wide(3)).b, "AcctCliRecvMsg21", {U(Kept(1, 1)), U(Kept(2, 4)), U(Kept(3, 4))}},
      {"22", Rec(22).W(Wide(1)).W(Wide(2)).b, "AcctCliRecvMsg22", {U(Kept(1, 1)), U(Kept(2, 4))}},
      {"23", Rec(23).T(std::u16string(121, u'u'), 122).b, "AcctCliRecvMsg23", {Tx(std::u16string(121, u'u'))}},
      {"24", Rec(24).W(Wide(1)).W(Wide(2)).W(Wide(3)).W(Wide(4)).W(Wide(5)).b, "AcctCliRecvMsg24",
       {U(Kept(1, 1)), U(Kept(2, 1)), U(Kept(3, 4)), U(Kept(4, 4)), U(Kept(5, 1))}},
      {"25 with three words", Rec(25).W(3).W(7).W(8).W(9).Pad(4 + 4 + 32).b, "AcctCliRecvMsg25",
       {U(3), Bs({7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0})}},
      {"26 with a group count of 0", Grouped(Rec(26).W(12).W(1), {}), "AcctCliRecvMsg26", {U(12), U(0), Ws({}), U(1)}},
      {"26 with three values", Grouped(Rec(26).W(Wide(1)).W(Wide(2)), {5, 6, Wide(3)}), "AcctCliRecvMsg26",
       {U(Kept(1, 2)), U(3), Ws({5, 6, Kept(3, 4)}), U(Kept(2, 1))}},
      {"26 with all 64", Grouped(Rec(26).W(2).W(0), sixtyFour), "AcctCliRecvMsg26",
       {U(2), U(64), Ws(sixtyFour), U(0)}},
      {"27 with two values", Grouped(Rec(27).W(Wide(1)), {0xFFFFFFFF, 2}), "AcctCliRecvMsg27",
       {U(Kept(1, 2)), U(2), Ws({0xFFFFFFFF, 2})}},
      {"27 with a group count of 0", Grouped(Rec(27).W(40), {}), "AcctCliRecvMsg27", {U(40), U(0), Ws({})}},
      {"28 without fields", Rec(28).b, "AcctCliRecvMsg28", {}},
      {"29 as a pair", Rec(29).W(Wide(1)).W(Wide(2)).b, "AcctCliRecvMsg29", {Ws({Kept(1, 2), Kept(2, 1)})}},
      {"30 with one word", Rec(30).W(1).W(0xABCD).Pad(4 + 4 + 512).b, "AcctCliRecvMsg30",
       {U(1), Bs({0xCD, 0xAB, 0, 0})}},
  });
}

// Without a client in the slot the messages are taken and go nowhere.
TEST_F(AcctMsgTest, NoClientDropsQuietly) {
  AcctClientSet(nullptr);
  // One record with a group and one without fields both meet the empty slot.
  Deliver(Grouped(Rec(26).W(12).W(1), {5}));
  Deliver(Rec(28).b);
  // Putting the recorder back must not bring the two messages with it.
  AcctClientSet(&fake);
  EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace

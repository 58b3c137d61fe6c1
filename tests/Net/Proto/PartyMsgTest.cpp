// The party protocol block: its rows, its handlers as the party client sees
// them, and its senders' records as the server parses them.
#include "PartyProto.h"
#include "PartyProtoFake.h"
#include "support/proto/GameMsgRig.h"
#include "Net/Proto/PartyMsgApi.h"

namespace {

using namespace gamemsg;

// Checks the party message block in three steps: its row table, the records it receives and the
// records it sends. Incoming tests build a record byte by byte, deliver it and compare the
// operation and arguments that the recording client saw. Outgoing tests call a sender and compare
// what was sent with a record built by hand. The row table below is shared by the table tests and
// the fixture, so both work on the block's own rows.
const RowTable kParty = {g_PyRows, g_PyRowCount};

// Binds the shared message rig to the party client: its type, the recorder that stands in for it,
// and the functions that get and set the current client. Tests can therefore swap the client with
// PyClientSet while the rig goes on using the same one.
class PartyMsgTest : public ClientMsgTest<PyClient, PyClientRecorder, PyClientGet, PyClientSet> {
 protected:
  PartyMsgTest() : ClientMsgTest(kParty) {}
};

// ---- Tables -----------------------------------------------------------------------------------

TEST(PartyMsgTable, IdsAndEmptyFormats) {
  std::set<uint32_t> wantIn, wantOut;
  // 486 is the one gap in the incoming range, which leaves 52 ids. Comparing sets makes the order
  // of the rows irrelevant.
  for (uint32_t id = 439; id <= 491; ++id)
    if (id != 486) wantIn.insert(id);
  for (uint32_t id = 159; id <= 185; ++id) wantOut.insert(id);
  EXPECT_EQ(kParty.Ids(true), wantIn);
  EXPECT_EQ(kParty.Ids(false), wantOut);

  for (uint32_t i = 0; i < kParty.count; ++i) {
    const MsgRowDesc& r = kParty.rows[i];
    if (!r.incoming) EXPECT_NE(std::string(r.target), "NoSender") << r.id;
  }
  // These rows carry no fields at all. A field added to one of them, or the last field taken from
  // another row, has to be matched here.
  EXPECT_EQ(kParty.Empty(false), (std::set<uint32_t>{159, 160, 161, 169, 170, 174, 178}));
  EXPECT_EQ(kParty.Empty(true), (std::set<uint32_t>{441, 443, 446, 447, 474, 477}));
}

TEST(PartyMsgTable, SlotHookUsesTheFactory) {
  ExpectSlotHookUsesTheFactory<PyClient, PyClientRecorder, PyClientFactory>(PROP_SLOT_PARTY_CLIENT, PyClientSetFactory);
}

// ---- Incoming ---------------------------------------------------------------------------------

TEST_F(PartyMsgTest, EveryIncomingRowReachesItsOperation) {
  EveryIncomingRowReachesItsOperation({{473, "PyCliRecvMsg473"}, {476, "PyCliRecvMsg476"}, {478, "PyCliSetMode"}}, 4163);
}

// Message 476 as the server lays it out: sixteen 16-bit elements, then the
// group's count and room for all sixteen records of three words.
std::vector<uint8_t> Rec476(const std::vector<uint16_t>& values, const Words& records) {
  // The records must come in whole groups of three words, because the count written is the number
  // of words divided by three.
  Rec r(476);
  r.W(uint32_t(values.size()));
  std::vector<uint8_t> bytes;
  // Low byte first: 0xFFF0 becomes F0 FF.
  for (uint16_t v : values) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
  r.Bytes(bytes, 32).W(uint32_t(records.size() / 3));
  for (uint32_t w : records) r.W(w);
  // The record has its full size however few elements are filled: 4 + 4 + 32 + 4 + 192 = 236
  // bytes.
  return r.Pad(4 + 4 + 32 + 4 + 16 * 12).b;
}

TEST_F(PartyMsgTest, HandlersPassTheArgumentsOfTheirRows) {
  std::vector<uint16_t> sixteen;
  Words widened, records;
  for (uint32_t i = 0; i < 16; ++i) {
    sixteen.push_back(uint16_t(0xFFF0 + i));
    widened.push_back(0xFFF0 + i);  // zero-extended, not sign-extended
    // The three words of a record run in different ranges, so a shifted or swapped word shows. For
    // i = 1 they are 1, 0x80000001 and 0xFFFFFFFE.
    records.insert(records.end(), {i, 0x80000000 + i, 0xFFFFFFFF - i});
  }
  // Each case gives a record, the operation it must reach and the arguments in order. Adjacent
  // words may arrive as one list, as 10 and 11 do in 482, while 12 and 13 stay separate. In 476
  // each list has its own count, which the case with 3 values and 1 record shows.
  RunInCases({
      {"455 with two zeros between f4 and f5", Rec(455).W(1).W(2).W(3).W(4).W(5).b, "PyCliListCSet",
       {U(1), U(2), U(3), U(4), U(0), U(0), U(5)}},
      {"482 with its pair and texts",
       Rec(482).W(1).W(2).W(3).W(4).W(5).W(6).W(7).T(u"Guildhall", 32).T(u"Mara", 20).W(10).W(11).W(12).W(13).b,
       "PyCliSearchAdd",
       {U(1), U(2), U(3), U(4), U(5), U(6), U(7), Tx(u"Guildhall"), Tx(u"Mara"), Ws({10, 11}), U(12), U(13)}},
      {"478 with a text", Rec(478).W(1).W(2).T(u"Come along", 122).b, "PyCliSetMode", {U(1), U(2), Tx(u"Come along")}},
      {"478 with an empty text passes none", Rec(478).W(1).W(0).T(u"", 122).b, "PyCliSetMode", {U(1), U(0), Null()}},
      {"476 empty", Rec476({}, {}), "PyCliRecvMsg476", {U(0), Ws({}), U(0), Ws({})}},
      {"476 full, values widened", Rec476(sixteen, records), "PyCliRecvMsg476",
       {U(16), Ws(widened), U(16), Ws(records)}},
      {"476 unequal counts", Rec476({1, 2, 3}, {7, 8, 9}), "PyCliRecvMsg476", {U(3), Ws({1, 2, 3}), U(1), Ws({7, 8, 9})}},
      {"440 with its name", Rec(440).W(1).W(6).T(u"Raiders", 32).W(4).W(5).W(6).b, "PyCliListAdd",
       {U(1), U(6), Tx(u"Raiders"), U(4), U(5), U(6)}},
      {"452 with its name", Rec(452).W(0).W(9).T(u"Ilse", 20).W(4).W(5).b, "PyCliListBAdd",
       {U(0), U(9), Tx(u"Ilse"), U(4), U(5)}},
      {"448 with a text", Rec(448).W(0xFFFF).W(1).T(u"hi", 122).b, "PyCliPostText", {U(0xFFFF), U(1), Tx(u"hi")}},
      {"473 a text", Rec(473).T(u"Ready?", 122).b, "PyCliRecvMsg473", {Tx(u"Ready?")}},
      {"489 a text", Rec(489).T(u"Full", 122).b, "PyCliNoticeText", {Tx(u"Full")}},
      {"479 in order", Rec(479).W(0).W(3).b, "PyCliRecvMsg479", {U(0), U(3)}},
      {"441 without fields", Rec(441).b, "PyCliListClear", {}},
      {"477 without fields", Rec(477).b, "PyCliDoMsg477", {}},
  });
}

TEST_F(PartyMsgTest, NoClientDropsQuietly) {
  // The three records cover a plain word, lists and a text, so each kind of handler has to cope
  // with a null client.
  PyClientSet(nullptr);
  for (const std::vector<uint8_t>& r : {Rec(444).W(5).b, Rec476({1}, {1, 2, 3}), Rec(478).W(1).W(1).T(u"x", 122).b})
    Deliver(r);
  // With the recorder back in place its call list must still be empty, so the records were dropped
  // and not kept for the next client.
  PyClientSet(&fake);
  EXPECT_TRUE(TakeCalls().empty());
}

// ---- Outgoing ---------------------------------------------------------------------------------

TEST_F(PartyMsgTest, SendersLayOutTheirRecords) {
  // Static, so the lambda that sends it needs no capture. The last byte breaks the counting
  // pattern, which makes a copy that stops early easy to see.
  static const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};
  // Longer than each text limit tested below: 19, 31 and 63 characters, in fields that are one
  // element larger.
  const std::u16string seventy(70, u'p');
  // Fields that follow a cut text, such as 0xBEEF in 177, must still land right behind the full
  // field. In 184 only the low byte of d is sent, so 0x1FF goes out as 0xFF.
  RunOutCases({
      {"159 without fields", [] { return PyCliMsgSend159(); }, Rec(159).b},
      {"163", [] { return PyCliMsgSend163(0x1234); }, Rec(163).W(0x1234).b},
      {"168 truncates to 19", [&] { return PyCliMsgSend168(seventy.c_str()); }, Rec(168).T(std::u16string(19, u'p'), 20).b},
      {"168 short", [] { return PyCliMsgSend168(u"Vale"); }, Rec(168).T(u"Vale", 20).b},
      {"171 truncates to 63", [&] { return PyCliMsgSend171(2, seventy.c_str()); },
       Rec(171).W(2).T(std::u16string(63, u'p'), 64).b},
      {"177 truncates to 31", [&] { return PyCliMsgSend177(3, seventy.c_str(), 0xBEEF); },
       Rec(177).W(3).T(std::u16string(31, u'p'), 32).W(0xBEEF).b},
      {"173 in order", [] { return PyCliMsgSend173(1, 0xFFFFFFFF, 3); }, Rec(173).W(1).W(0xFFFFFFFF).W(3).b},
      {"183 copies its key", [] { return PyCliMsgSend183(key, 4); },
       Rec(183).Bytes(std::vector<uint8_t>(key, key + 16), 16).W(4).b},
      {"184 with d = 0x1FF sends 0xFF", [] { return PyCliMsgSend184(1, 2, 3, 0x1FF, 5); },
       Rec(184).W(1).W(2).W(3).W(0xFF).W(5).b},
      {"185", [] { return PyCliMsgSend185(9); }, Rec(185).W(9).b},
  });
}

TEST_F(PartyMsgTest, NoConnectionSendsNothing) {
  GcGameTestSetConnection(nullptr);
  EXPECT_EQ(PyCliMsgSend159(), 0);
  EXPECT_EQ(PyCliMsgSend168(u"x"), 0);
  // The connection is put back before the sent records are read, so a message held over for it
  // would show up here.
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

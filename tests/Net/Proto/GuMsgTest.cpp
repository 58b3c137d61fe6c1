// The guild protocol block: its rows reach the guild client (the recording
// fake in slot 15) and the guild senders' records reach the server.
#include "support/proto/GameMsgRig.h"
#include "GuProto.h"
#include "GuProtoFake.h"
#include "Net/Proto/GuMsgApi.h"

#include <functional>
#include <set>

namespace {

using namespace gamemsg;

// Checks the guild rows in both directions: that the table holds the expected ids, that a
// delivered record arrives at the guild client as the right call with its fields cut to their
// widths, and that a sender's arguments leave in the record's own layout. The fixture hands this
// table to the shared rig, which delivers records and collects calls for the tests. Key, Ints and
// KeptRun build records and expected arguments from the same small numbers, so a swapped or
// wrongly cut field shows as a mismatch. The last test takes the connection away and expects the
// senders to refuse.
const RowTable kGu = {g_GuRows, g_GuRowCount};

class GuMsgTest : public ClientMsgTest<GuClient, GuClientRecorder, GuClientGet, GuClientSet> {
 protected:
  GuMsgTest() : ClientMsgTest(kGu) {}
};

TEST(GuMsgTable, IdsAndFormatsWithoutFields) {
  EXPECT_EQ(kGu.InOrder(true), Range(281, 311));
  EXPECT_EQ(kGu.InOrder(false), Range(186, 198));
  // The loop runs over the outgoing rows too, so a row of one word is required of these four ids
  // and refused for every other, senders included.
  const std::set<uint32_t> bare = {284, 287, 308, 311};
  for (uint32_t i = 0; i < g_GuRowCount; ++i)
    EXPECT_EQ(g_GuRows[i].words == 1, bare.count(g_GuRows[i].id) == 1) << g_GuRows[i].id;
}

TEST_F(GuMsgTest, EveryIncomingIdReachesItsOperation) {
  // The expected name is made from the row's own id, so a row that points at its neighbour's
  // handler fails: row 290 must end in GuCliRecvMsg290.
  EveryIncomingRowReaches(147, [](const MsgRowDesc& row) -> std::string {
    return "GuCliRecvMsg" + std::to_string(row.id);
  });
}

// Sixteen consecutive bytes, all different, so a key that arrives shifted or cut short no longer
// compares equal. 0xF0 gives 0xF0 to 0xFF and is the highest start that does not wrap past 255.
std::vector<uint8_t> Key(uint8_t first) {
  std::vector<uint8_t> k;
  for (uint8_t i = 0; i < 16; ++i) k.push_back(uint8_t(first + i));
  return k;
}

// Integer fields k, k + 1, ... of the given widths: the server's values
// (Wide) on the record, and what arrives of them (Kept).
Rec& Ints(Rec& r, uint32_t k, const std::vector<uint32_t>& widths) {
  // Only the number of widths matters here: the values go in uncut, and the cutting is left to the
  // code under test. The fields are added to the caller's own Rec, which is returned for chaining.
  for (size_t i = 0; i < widths.size(); ++i) r.W(Wide(k + uint32_t(i)));
  return r;
}
// Must get the same k and widths as the matching Ints call. With k = 7 and run285 it gives Kept(7,
// 1) to Kept(11, 1), then Kept(12, 2) and Kept(13, 1).
std::vector<uint32_t> KeptRun(uint32_t k, const std::vector<uint32_t>& widths) {
  std::vector<uint32_t> w;
  for (size_t i = 0; i < widths.size(); ++i) w.push_back(Kept(k + uint32_t(i), widths[i]));
  return w;
}

// Every row: keys, texts, widths and the runs of numbers after a record's texts.
TEST_F(GuMsgTest, HandlersPassTheirFields) {
  // Each of these texts is one character short of its field, which leaves room for the terminator:
  // 19 in 20, 31 in 32, 5 in 6, 63 in 64 and 255 in 256. They are the longest that must arrive
  // whole.
  const std::u16string name19(19, u'n'), title31(31, u't'), tag5(5, u'g'), note63(63, u'o'), post255(255, u'p');
  const std::vector<uint32_t> run285 = {1, 1, 1, 1, 1, 2, 1}, run291 = {1, 1, 1, 1, 1, 1, 2, 1, 1, 4, 1},
                              run292 = {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 4, 4, 4, 4, 1}, run298 = {4, 4, 4, 4, 1};
  // Named variables, because Ints takes a Rec& and a temporary cannot bind to it.
  Rec r285(285), r291(291), r292(292), r298(298);
  // A number's value follows its place in the record: 285 opens with integers 1 to 4, its texts
  // are fields 5 and 6, so its run starts at 7. In 291, 292 and 298 four fields come first and the
  // run starts at 5. The run of r285 is added only in the case table below.
  Ints(r285, 1, {2, 1, 1, 4}).T(title31, 32).T(tag5, 6);
  Ints(r291.W(Wide(1)).B(Key(3)).T(title31, 32).T(tag5, 6), 5, run291);
  Ints(r292.W(Wide(1)).B(Key(4)).T(u"G", 32).T(u"T", 6), 5, run292);
  Ints(r298.T(name19, 20).T(u"b", 20).T(u"c", 20).T(note63, 64), 5, run298);
  // The runs of 285, 291, 292 and 298 are expected as one list of words, whereas the three numbers
  // after the texts of 294 arrive as separate arguments.
  RunInCases({
      {"281", Rec(281).W(Wide(1)).B(Key(0xF0)).W(Wide(3)).W(Wide(4)).b, "GuCliRecvMsg281",
       {U(Kept(1, 2)), Bs(Key(0xF0)), U(Kept(3, 1)), U(Kept(4, 4))}},
      {"282", Rec(282).B(Key(1)).b, "GuCliRecvMsg282", {Bs(Key(1))}},
      {"283", Rec(283).W(Wide(1)).B(Key(2)).W(Wide(3)).b, "GuCliRecvMsg283",
       {U(Kept(1, 2)), Bs(Key(2)), U(Kept(3, 1))}},
      {"284", Rec(284).b, "GuCliRecvMsg284", {}},
      {"285", Ints(r285, 7, run285).b, "GuCliRecvMsg285",
       {U(Kept(1, 2)), U(Kept(2, 1)), U(Kept(3, 1)), U(Kept(4, 4)), Tx(title31), Tx(tag5), Ws(KeptRun(7, run285))}},
      {"286", Rec(286).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg286", {U(Kept(1, 4)), U(Kept(2, 1))}},
      {"287", Rec(287).b, "GuCliRecvMsg287", {}},
      {"288", Rec(288).W(Wide(1)).b, "GuCliRecvMsg288", {U(Kept(1, 1))}},
      {"289", Rec(289).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg289", {U(Kept(1, 2)), U(Kept(2, 4))}},
      {"290", Rec(290).W(Wide(1)).T(note63, 64).b, "GuCliRecvMsg290", {U(Kept(1, 4)), Tx(note63)}},
      {"291", r291.b, "GuCliRecvMsg291", {U(Kept(1, 2)), Bs(Key(3)), Tx(title31), Tx(tag5), Ws(KeptRun(5, run291))}},
      {"292", r292.b, "GuCliRecvMsg292", {U(Kept(1, 2)), Bs(Key(4)), Tx(u"G"), Tx(u"T"), Ws(KeptRun(5, run292))}},
      {"293", Rec(293).W(Wide(1)).W(Wide(2)).W(Wide(3)).b, "GuCliRecvMsg293",
       {U(Kept(1, 2)), U(Kept(2, 1)), U(Kept(3, 4))}},
      {"294", Rec(294).B(Key(5)).T(title31, 32).T(tag5, 6).T(name19, 20).W(Wide(5)).W(Wide(6)).W(Wide(7)).b,
       "GuCliRecvMsg294", {Bs(Key(5)), Tx(title31), Tx(tag5), Tx(name19), U(Kept(5, 4)), U(Kept(6, 4)), U(Kept(7, 1))}},
      {"295", Rec(295).B(Key(6)).W(Wide(2)).b, "GuCliRecvMsg295", {Bs(Key(6)), U(Kept(2, 1))}},
      {"296", Rec(296).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg296", {U(Kept(1, 2)), U(Kept(2, 4))}},
      {"297", Rec(297).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg297", {U(Kept(1, 2)), U(Kept(2, 1))}},
      {"298", r298.b, "GuCliRecvMsg298", {Tx(name19), Tx(u"b"), Tx(u"c"), Tx(note63), Ws(KeptRun(5, run298))}},
      {"299", Rec(299).T(name19, 20).b, "GuCliRecvMsg299", {Tx(name19)}},
      {"300", Rec(300).T(u"Hall", 20).b, "GuCliRecvMsg300", {Tx(u"Hall")}},
      {"301", Rec(301).T(u"", 20).b, "GuCliRecvMsg301", {Tx(u"")}},
      {"302", Rec(302).W(Wide(1)).T(note63, 64).b, "GuCliRecvMsg302", {U(Kept(1, 4)), Tx(note63)}},
      {"303", Rec(303).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg303", {U(Kept(1, 4)), U(Kept(2, 4))}},
      {"304", Rec(304).W(Wide(1)).b, "GuCliRecvMsg304", {U(Kept(1, 1))}},
      {"305", Rec(305).W(Wide(1)).b, "GuCliRecvMsg305", {U(Kept(1, 2))}},
      {"306", Rec(306).T(post255, 256).T(u"From", 20).b, "GuCliRecvMsg306", {Tx(post255), Tx(u"From")}},
      {"307", Rec(307).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg307", {U(Kept(1, 2)), U(Kept(2, 4))}},
      {"308", Rec(308).b, "GuCliRecvMsg308", {}},
      {"309", Rec(309).W(Wide(1)).W(Wide(2)).b, "GuCliRecvMsg309", {U(Kept(1, 4)), U(Kept(2, 1))}},
      {"310", Rec(310).W(Wide(1)).b, "GuCliRecvMsg310", {U(Kept(1, 4))}},
      {"311", Rec(311).b, "GuCliRecvMsg311", {}},
  });
}

TEST_F(GuMsgTest, SendersLayOutTheirRecords) {
  // Static, so that the lambdas below can use them without a capture.
  static const std::u16string thirty(30, u'g'), forty(40, u'h'), long300(300, u'i');
  static const std::vector<uint8_t> key = Key(0x80);
  // In each case the last argument leads the record, whatever the order of the rest: 188(text, a,
  // b) goes out as b, text, a. A text too long for its field is cut to leave the terminator, so 40
  // characters in a field of 32 become 31.
  RunOutCases({
      {"186 keeps 19 characters of 30", [] { return GuCliSendMsg186(thirty.c_str(), Wide(1)); },
       Rec(186).W(Kept(1, 4)).T(std::u16string(19, u'g'), 20).b},
      {"187", [] { return GuCliSendMsg187(u"Name", 6); }, Rec(187).W(6).T(u"Name", 20).b},
      {"188: b, the text, a", [] { return GuCliSendMsg188(forty.c_str(), Kept(3, 1), Wide(1)); },
       Rec(188).W(Kept(1, 4)).T(std::u16string(31, u'h'), 32).W(Kept(3, 1)).b},
      {"189: b, the key, a", [] { return GuCliSendMsg189(key.data(), Kept(3, 1), Wide(1)); },
       Rec(189).W(Kept(1, 4)).B(key).W(Kept(3, 1)).b},
      {"190: b, the key, a", [] { return GuCliSendMsg190(key.data(), Kept(3, 1), Wide(1)); },
       Rec(190).W(Kept(1, 4)).B(key).W(Kept(3, 1)).b},
      {"191", [] { return GuCliSendMsg191(u"", 7); }, Rec(191).W(7).T(u"", 20).b},
      {"192(a, b) sends b then a", [] { return GuCliSendMsg192(0x1234, 0xABCDEF); },
       Rec(192).W(0xABCDEF).W(0x1234).b},
      {"193", [] { return GuCliSendMsg193(u"Rival", 8); }, Rec(193).W(8).T(u"Rival", 20).b},
      {"194", [] { return GuCliSendMsg194(11); }, Rec(194).W(11).b},
      {"195", [] { return GuCliSendMsg195(12); }, Rec(195).W(12).b},
      {"196 without a text", [] { return GuCliSendMsg196(nullptr, 13); }, Rec(196).W(13).T(u"", 20).b},
      {"197 cut at 256 with its terminator", [] { return GuCliSendMsg197(long300.c_str(), 14); },
       Rec(197).W(14).T(std::u16string(255, u'i'), 256).b},
      {"198: b, a, the text", [] { return GuCliSendMsg198(forty.c_str(), Kept(2, 1), Wide(1)); },
       Rec(198).W(Kept(1, 4)).W(Kept(2, 1)).T(std::u16string(31, u'h'), 32).b},
      {"192 sends its INT2", [] { return GuCliSendMsg192(Kept(2, 2), Wide(1)); },
       Rec(192).W(Kept(1, 4)).W(Kept(2, 2)).b},
  });
}

TEST_F(GuMsgTest, NoConnectionSendsNothing) {
  GcGameTestSetConnection(nullptr);
  static const uint8_t key[16] = {};
  // One sender with a text, one with a key and one with numbers alone; each must report 0 when
  // there is no connection.
  EXPECT_EQ(GuCliSendMsg186(u"x", 1), 0);
  EXPECT_EQ(GuCliSendMsg189(key, 1, 2), 0);
  EXPECT_EQ(GuCliSendMsg192(1, 2), 0);
  // Put back before the fixture's teardown, which would otherwise run without a connection.
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

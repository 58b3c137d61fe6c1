// The character protocol block over a keyed message connection pair: the
// server's messages reach the character client (the recording fake in the
// current context's slot) through the channel's parser, and what the
// senders queue is parsed by the server's side of the same formats.
#include "CharProto.h"
#include "CharProtoFake.h"
#include "Base/rtl/PropApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "Net/Proto/CharDataApi.h"
#include "Net/Proto/CharMsgApi.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace gamemsg;

const RowTable kChar = {g_CharRows, g_CharRowCount};
// Ids repeat across the two directions (49 is a row both ways), so a lookup needs the direction as
// well as the id.
const MsgRowDesc* Row(uint32_t id, bool incoming) { return kChar.Find(id, incoming); }

// Message 120 as the server lays it out: room for all 32 groups of 20 bytes.
constexpr size_t kVendorSent = 12 + 32 * 20;

// Ties the shared rig to the character block: its client interface, the recording fake, the slot's
// getter and setter, and the rows. The tests below drive it with Deliver and TakeCalls for
// incoming records, and with the senders and Sent for outgoing ones.
class CharMsgTest : public ClientMsgTest<CharClient, CharClientRecorder, CharClientGet, CharClientSet> {
 protected:
  CharMsgTest() : ClientMsgTest(kChar) {}
};

// ---- Tables -----------------------------------------------------------------------------------

TEST(CharMsgTable, IdsAndSendersOfBothDirections) {
  std::set<uint32_t> in, out, noSender;
  // Incoming and outgoing ids go into separate sets, because the ranges overlap from 49 to 104. A
  // set hides duplicates, so the sizes checked below count distinct ids, not rows.
  for (uint32_t i = 0; i < g_CharRowCount; ++i) {
    const MsgRowDesc& r = g_CharRows[i];
    (r.incoming ? in : out).insert(r.id);
    // The target is compared as text: a row whose target reads NoSender has a format but no
    // function that sends it.
    if (!r.incoming && std::string(r.target) == "NoSender") noSender.insert(r.id);
  }
  // The wanted ids are ranges with gaps. Incoming, 49 to 254 is 206 ids, less 4 gaps makes 202.
  // Outgoing, 14 to 104 is 91 ids, less 7 gaps, plus the lone 199, makes 85. A new or removed
  // message has to change the range or gaps here and the size below.
  std::set<uint32_t> wantIn, wantOut;
  for (uint32_t id = 49; id <= 254; ++id)
    if (id != 79 && id != 85 && id != 127 && id != 142) wantIn.insert(id);
  for (uint32_t id = 14; id <= 104; ++id)
    if (!std::set<uint32_t>{17, 21, 26, 29, 34, 41, 51}.count(id)) wantOut.insert(id);
  wantOut.insert(199);
  EXPECT_EQ(in, wantIn);
  EXPECT_EQ(out, wantOut);
  EXPECT_EQ(in.size(), 202u);
  EXPECT_EQ(out.size(), 85u);
  EXPECT_EQ(noSender, (std::set<uint32_t>{27, 48, 61, 64, 90, 103, 104}));
  // Message 83 has no sender of its own name: CharSendMsg80 sends it in place of 80 when either
  // flag list is given, as the outgoing cases show.
  EXPECT_STREQ(Row(83, false)->target, "CharSendMsg80");
}

TEST(CharMsgTable, SenderRecordSizes) {
  // A size counts the id word, and a list takes a count word plus its full room, however few
  // entries are used. Message 16 is 4 + 4 + 2 * (4 + 16 * 4) = 144. Message 83 is 80's 152 plus
  // two byte lists of 4 + 16, so 192. Message 84 is 4 + 4 + 122 * 2 = 252, its text being two
  // bytes a character.
  const struct {
    uint32_t id;
    uint32_t size;
  } cases[] = {{14, 16}, {16, 144}, {84, 252}, {80, 152}, {83, 192}, {199, 72}};
  for (const auto& c : cases) EXPECT_EQ(kChar.SentSize(c.id), c.size) << c.id;
}

// The slot's constructor makes each new context's client through the
// factory; its destructor hands it back.
TEST(CharMsgTable, SlotHookUsesTheFactory) {
  ExpectSlotHookUsesTheFactory<CharClient, CharClientRecorder, CharClientFactory>(PROP_SLOT_CHAR_CLIENT,
                                                                                  CharClientSetFactory);
}

// ---- Incoming ---------------------------------------------------------------------------------

// Every incoming id with random values in its format's bounds reaches one
// operation of the client.
TEST_F(CharMsgTest, EveryIncomingIdReachesItsOperation) {
  // For these ids the operation to expect comes from this map; for the others the row's own target
  // names it. A message that gets a handwritten handler whose operation differs from its row's
  // target needs an entry here.
  const std::map<uint32_t, std::string> byHand = {
      {59, "ChCliAttribMsg59"},    {89, "ChCliRecvMsg89"},       {115, "ChCliHeroDataAdd"},
      {120, "ChCliVendorMsg120"},  {146, "ChCliMapMarkMsg146"},  {147, "ChCliMapMarkMsg147"},
      {219, "ChCliSkillMsg219"},   {225, "ChCliRecvMsg225"}};
  // The seed is fixed, so a failing record comes back on the next run. One generator serves the
  // whole table, so adding or moving a row also changes the random values of the rows after it.
  std::mt19937 rng(48);
  for (uint32_t i = 0; i < g_CharRowCount; ++i) {
    const MsgRowDesc& row = g_CharRows[i];
    if (!row.incoming) continue;
    for (MsgPick pick : {MsgPick::kLow, MsgPick::kHigh, MsgPick::kRandom}) {
      MsgBuiltRecord rec = MsgBuildRecord(row.format, row.words, pick, rng);
      // In message 219 the id is at 0, the first field at 4, the first count at 8 and its eight
      // words at 12 to 43, which puts the second count at 44. Copying the first count over it
      // keeps the handler from dropping the record when the second count comes out lower.
      if (row.id == 219) memcpy(rec.sent.data() + 44, rec.sent.data() + 8, 4);  // equal counts: not dropped
      Deliver(rec.sent);
      // The calls are taken after each record, so a message that makes no call or two calls fails
      // under its own id and can't be balanced by a neighbour.
      const std::vector<MsgRecordedCall> calls = TakeCalls();
      ASSERT_EQ(calls.size(), 1u) << row.id;
      const auto hand = byHand.find(row.id);
      EXPECT_EQ(calls[0].op, hand == byHand.end() ? row.target : hand->second) << row.id;
    }
  }
}

// The handlers that rearrange their fields, and one row of each argument form.
TEST_F(CharMsgTest, HandlersPassTheArgumentsOfTheirRows) {
  // Field 3 is set to 5 and further bits are or'ed in, so the 89 case can tell the whole word,
  // expected unchanged at index 3 of the record, from the 5 taken out of it.
  const uint32_t packed = CharDataSetField(3, 5) | 0x11;
  // A group arrives as 5 words and reaches the client as a record of 30, the rest zero. The words
  // 0x1234, 7, 100, 200, 1 land at indexes 0, 3, 5, 6 and 8, where the last one turns from 1 into
  // 2; a last word of 0 stays 0. Index 2 is 20 in both records although no word of the message
  // carries it.
  std::vector<uint32_t> vendorA(30, 0), vendorB(30, 0);
  vendorA[0] = 0x1234, vendorA[2] = 20, vendorA[3] = 7, vendorA[5] = 100, vendorA[6] = 200, vendorA[8] = 2;
  vendorB[0] = 0xFFFF, vendorB[2] = 20, vendorB[3] = 0, vendorB[5] = 1, vendorB[6] = 2, vendorB[8] = 0;
  // The client gets a group count and one flat run of words, so two groups are 60 words back to
  // back.
  Words twoVendors = vendorA;
  twoVendors.insert(twoVendors.end(), vendorB.begin(), vendorB.end());
  // Each case gives a name, the record's bytes, the expected operation and its arguments. For 59,
  // a count of 7 makes 7 / 3 = 2 entries in each of three lists, and the seventh word is left out.
  // For 146, each word splits low half first with its sign: 0xFFFF8000 gives 0xFFFF8000 and
  // 0xFFFFFFFF, 0x00050003 gives 3 and 5. Bit sets are passed with a size in bytes, so two words
  // give 8. For 219, the first count rules: 1 against 2 passes one entry of each list.
  const std::vector<InCase> cases = {
      {"160 without its third value", Rec(160).W(1).W(2).W(3).b, "ChCliAgentPropertySet", {U(1), U(2), U(0), U(3)}},
      {"161 with it", Rec(161).W(1).W(2).W(9).W(3).b, "ChCliAgentPropertySet", {U(1), U(2), U(9), U(3)}},
      {"163 without its third value", Rec(163).W(4).W(5).W(6).b, "ChCliAgentPoolSet", {U(4), U(5), U(0), U(6)}},
      {"164 with it", Rec(164).W(4).W(5).W(8).W(6).b, "ChCliAgentPoolSet", {U(4), U(5), U(8), U(6)}},
      {"59 with a count of 7", Rec(59).W(3).L({1, 2, 3, 4, 5, 6, 7}, 48).b, "ChCliAttribMsg59",
       {U(3), U(2), Ws({1, 2}), Ws({3, 4}), Ws({5, 6})}},
      {"120 without groups", Rec(120).W(9).W(0).Pad(kVendorSent).b, "ChCliVendorMsg120", {U(9), U(0), Ws({})}},
      {"120 with two groups", Rec(120).W(9).W(2).W(0x1234).W(7).W(100).W(200).W(1).W(0xFFFF).W(0).W(1).W(2).W(0).Pad(kVendorSent).b,
       "ChCliVendorMsg120", {U(9), U(2), Ws(twoVendors)}},
      {"146 splits into signed halves", Rec(146).W(1).W(2).L({0xFFFF8000, 0x00050003}, 16).b, "ChCliMapMarkMsg146",
       {U(1), U(2), U(2), Ws({0xFFFF8000, 0xFFFFFFFF, 3, 5})}},
      {"147 splits its first field", Rec(147).W(0x8001FFFE).W(6).b, "ChCliMapMarkMsg147",
       {Ws({0xFFFFFFFE, 0xFFFF8001}), U(6)}},
      {"225 with 2", Rec(225).W(2).L({7}, 16).b, "ChCliRecvMsg225", {U(1), U(1), Ws({7})}},
      {"225 with 3", Rec(225).W(3).L({7}, 16).b, "ChCliRecvMsg225", {U(0), U(1), Ws({7})}},
      {"86 fills an eight-word record", Rec(86).W(1).W(2).W(3).W(4).W(5).W(6).W(7).W(8).T(u"Ka", 8).b,
       "ChCliRecvMsg86", {U(1), Ws({2, 3, 4, 5, 6, 7, 0, 8}), Tx(u"Ka")}},
      {"89 takes field 3 of f3", Rec(89).W(1).W(2).W(packed).W(4).W(5).W(6).T(u"Lu", 32).b, "ChCliRecvMsg89",
       {U(1), U(2), Ws({0, 0, 0, packed, 5, 5, 4, 0}), Tx(u"Lu")}},
      {"115, the short form", Rec(115).W(1).W(2).W(3).W(4).W(5).W(6).W(7).W(8).b, "ChCliHeroDataAdd",
       {U(1), U(2), U(3), U(4), U(5), U(6), U(7), U(8), U(0), Ws({0, 0, 0, 0, 0}), Ws({0, 0, 0, 0, 0}), Null()}},
      {"116, the long form",
       Rec(116).W(1).W(2).W(3).W(4).W(5).W(6).W(7).W(8).W(9).W(10).W(11).W(12).W(13).W(14).W(15).W(16).W(17).W(18)
           .W(19).T(u"Hero", 32).b,
       "ChCliHeroDataAdd",
       {U(1), U(2), U(3), U(4), U(5), U(6), U(7), U(8), U(9), Ws({10, 11, 12, 13, 14}), Ws({15, 16, 17, 18, 19}),
        Tx(u"Hero")}},
      {"174 without f2", Rec(174).W(5).W(6).b, "ChCliObserverMsg174", {U(5)}},
      {"219 with equal counts", Rec(219).W(1).L({1, 2}, 8).L({3, 4}, 8).W(9).b, "ChCliSkillMsg219",
       {U(1), U(2), Ws({1, 2}), Ws({3, 4}), U(9)}},
      {"219 with the second count above", Rec(219).W(1).L({1}, 8).L({3, 4}, 8).W(9).b, "ChCliSkillMsg219",
       {U(1), U(1), Ws({1}), Ws({3}), U(9)}},
      {"219 with the second count below", Rec(219).W(1).L({1, 2}, 8).L({3}, 8).W(9).b, "", {}},
      {"75 as a bit set", Rec(75).L({0xA5, 0x5A}, 64).b, "ChCliQuestCompletedAssign", {U(8), By({0xA5, 0x5A})}},
      {"149 as five bit sets", Rec(149).L({1}, 32).L({}, 32).L({2, 3}, 32).L({}, 32).L({4}, 32).b,
       "ChCliTitleMsg149", {U(4), By({1}), U(0), By({}), U(8), By({2, 3}), U(0), By({}), U(4), By({4})}},
      {"212 as a bit set", Rec(212).L({6}, 128).b, "ChCliSkillMsg212", {U(4), By({6})}},
      {"251 as a bit set", Rec(251).L({7, 8, 9}, 32).b, "ChCliRecvMsg251", {U(12), By({7, 8, 9})}},
      {"172 without fields", Rec(172).b, "ChCliReportAgentInit", {}},
      {"185 without fields", Rec(185).b, "ChCliRecvMsg185", {}},
      {"187 without fields", Rec(187).b, "ChCliWeaponBarMsg187", {}},
      {"213 without fields", Rec(213).b, "ChCliRecvMsg213", {}},
      {"214 without fields", Rec(214).b, "ChCliRecvMsg214", {}},
      {"49 in order", Rec(49).T(u"Yara", 32).W(1).W(2).W(3).W(4).W(5).W(6).b, "ChCliCharInfoCreate",
       {Tx(u"Yara"), U(1), U(2), U(3), U(4), U(5), U(6)}},
      {"70 moves its last field first", Rec(70).W(1).W(2).W(3).b, "ChCliRecvMsg70", {U(3), U(1), U(2)}},
      {"73 makes a point", Rec(73).W(1).F(1.5f).F(-2.0f).W(3).W(4).W(5).T(u"a", 8).T(u"b", 8).T(u"c", 8).W(9).b,
       "ChCliQuestAdd", {U(1), Pt(1.5f, -2.0f, 3), U(4), U(5), Tx(u"a"), Tx(u"b"), Tx(u"c"), U(9)}},
      {"95 swaps its text and value", Rec(95).W(1).W(2).T(u"Mo", 8).b, "ChCliChatFromAgent",
       {U(1), Tx(u"Mo"), U(2)}},
      {"110 hands over a run of fields", Rec(110).W(1).W(2).W(3).W(4).W(5).W(6).W(7).W(8).W(9).W(10).b,
       "ChCliRecvMsg110", {U(1), Ws({2, 3, 4, 5, 6, 7, 8, 9, 10})}},
      {"137 hands over its vectors", Rec(137).W(1).F(1).F(2).F(3).F(4).F(5).b, "ChCliAgentViewMsg137",
       {U(1), Fs({1, 2, 3}), Fs({4, 5})}},
      {"139 builds a pair", Rec(139).W(1).W(2).W(3).b, "ChCliDataBegin", {Ws({1, 2}), U(3)}},
      {"216 shares 132's operation", Rec(216).L({5, 6}, 8).b, "ChCliRecvMsg132", {U(2), By({5, 6})}},
      {"250 shares 217's operation", Rec(250).L({5}, 16).b, "ChCliRecvMsg217", {U(1), By({5})}},
      {"228 shares 227's operation", Rec(228).W(1).W(2).W(3).b, "ChCliSkillMsg227", {U(1), U(2), U(3)}},
      {"193 reorders texts and values", Rec(193).W(1).W(2).W(3).T(u"x", 128).T(u"y", 128).b, "ChCliRecvMsg193",
       {U(1), Tx(u"x"), U(2), Tx(u"y"), U(3)}},
  };
  // An empty operation name means that no call is expected, as for 219 with counts of 2 and 1,
  // where the second list is too short for the first.
  RunInCases(cases);
}

// A dropped 219 leaves the connection receiving.
TEST_F(CharMsgTest, DroppedMessageKeepsTheConnection) {
  // The second count, 1, is below the first, 2, so this record is dropped. Message 74 follows it
  // on the same connection: if the drop had closed the connection or left the parser out of step,
  // its call would be missing.
  Deliver(Rec(219).W(1).L({1, 2}, 8).L({3}, 8).W(9).b);
  Deliver(Rec(74).W(5).b);
  const std::vector<MsgRecordedCall> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Check(calls[0], "ChCliQuestComplete", {U(5)}), "");
}

// Without a client in the slot the messages are taken and go nowhere.
TEST_F(CharMsgTest, NoClientDropsQuietly) {
  CharClientSet(nullptr);
  // One plain message and two with handlers of their own. The 120 carries one group and the 219
  // has equal counts, so both go past their early ways out and really come to the point where a
  // client would be called.
  for (const std::vector<uint8_t>& r : {Rec(74).W(5).b, Rec(120).W(1).W(1).W(1).W(2).W(3).W(4).W(5).Pad(kVendorSent).b,
                                        Rec(219).W(1).L({1}, 8).L({2}, 8).W(0).b})
    Deliver(r);
  CharClientSet(&fake);
  EXPECT_TRUE(TakeCalls().empty());
}

// ---- Outgoing ---------------------------------------------------------------------------------

TEST_F(CharMsgTest, SendersLayOutTheirRecords) {
  // These are static so that the lambdas below can use them without a capture. The two long lists
  // start at 100 and 200, so a sender that swapped them would show.
  static const Words twenty = Series(100, 20), twentyB = Series(200, 20), nine = Series(1, 9);
  // Points travel as words: the floats are given by their bits, and the third word is a plain
  // integer.
  static const uint32_t point[3] = {F(1.5f), F(-3.0f), 7};
  static const uint32_t second[2] = {F(4.0f), F(5.0f)};
  // A pair is packed into one word, the second value in the high half and the low 16 bits of the
  // first below it. 0x12345 and 7 make 0x00072345; bit 16 of the first value is lost.
  static const uint32_t pairs[2] = {0x12345, 7};
  static const uint32_t tabard[7] = {1, 2, 3, 4, 5, 6, 7};
  static const uint32_t listA[2] = {11, 12}, listB[3] = {21, 22, 23};
  static const uint8_t flagsA[2] = {5, 6}, flagsB[3] = {7, 8, 9};
  static const uint8_t prefs[5] = {1, 2, 3, 4, 5};
  // Longer than its slot on purpose. A text is cut to one unit less than its room: 31 of 32 and 5
  // of 6 for message 60, 121 of 122 for message 84.
  const std::u16string forty(40, u'x');
  // Message 83's record: the byte lists are 16-byte slots.
  auto rec83 = [](std::vector<uint8_t> a, std::vector<uint8_t> b) {
    // Builds the 83 expected from CharSendMsg80(1, 2, 2, listA, ..., 6, 3, listB, ...). The byte
    // counts 2 and 3 are fixed because they repeat the lengths of the two word lists. When only
    // one flag list is given, the other is sent as ones, not zeros.
    Rec r(83);
    r.W(1).W(2).L({11, 12}, 16).W(2);
    // The slot is 16 bytes long whatever the count, so the unused tail is filled with zeros.
    a.resize(16, 0);
    r.b.insert(r.b.end(), a.begin(), a.end());
    r.W(6).L({21, 22, 23}, 16).W(3);
    b.resize(16, 0);
    r.b.insert(r.b.end(), b.begin(), b.end());
    return r.b;
  };
  Rec prefsRec(75);
  prefsRec.W(5);
  prefsRec.b.insert(prefsRec.b.end(), prefs, prefs + 5);
  // The 5 bytes and 251 zeros fill a room of 256, after the id and the count word.
  prefsRec.b.resize(prefsRec.b.size() + 251, 0);
  // Each case gives a name, the call and the exact record it must produce, so clamped counts and
  // zeroed tails are checked too. With both flag lists null, 80 goes out as itself; one list is
  // enough to turn it into 83. In 82 the second value is reduced to 0 or 1 (7 becomes 1), and a
  // count of 0 may come with a null list.
  const std::vector<OutCase> cases = {
      {"14 in order", [] { return CharSendMsg14(1, 2, 3); }, Rec(14).W(1).W(2).W(3).b},
      {"16 clamps 20 to 16", [] { return CharSendMsg16(9, 20, twenty.data(), twentyB.data()); },
       Rec(16).W(9).L(Series(100, 16), 16).L(Series(200, 16), 16).b},
      {"99 clamps 9 to 8", [] { return CharSendMsg99(4, 9, nine.data()); }, Rec(99).W(4).L(Series(1, 8), 8).b},
      {"49 packs its pairs", [] { return CharSendMsg49(3, 1, pairs); }, Rec(49).W(3).L({0x00072345}, 16).b},
      {"58 swaps its first two", [] { return CharSendMsg58(5, 9, 2, listA); }, Rec(58).W(9).W(5).L({11, 12}, 4).b},
      {"60 truncates its texts", [&] { return CharSendMsg60(1, forty.c_str(), u"abcdefgh"); },
       Rec(60).W(1).T(std::u16string(31, u'x'), 32).T(u"abcde", 6).b},
      {"62 copies seven words", [] { return CharSendMsg62(8, tabard); }, Rec(62).W(8).W(1).W(2).W(3).W(4).W(5).W(6).W(7).b},
      {"75 sends its bytes", [] { return CharSendMsg75(5, prefs); }, prefsRec.b},
      {"80 without flags", [] { return CharSendMsg80(1, 2, 2, listA, nullptr, 6, 3, listB, nullptr); },
       Rec(80).W(1).W(2).L({11, 12}, 16).W(6).L({21, 22, 23}, 16).b},
      {"80 with flagsA only sends 83", [] { return CharSendMsg80(1, 2, 2, listA, flagsA, 6, 3, listB, nullptr); },
       rec83({5, 6}, {1, 1, 1})},
      {"80 with flagsB only sends 83", [] { return CharSendMsg80(1, 2, 2, listA, nullptr, 6, 3, listB, flagsB); },
       rec83({1, 1}, {7, 8, 9})},
      {"82 turns b into 1", [] { return CharSendMsg82(1, 7, 3, 2, listA, 6, 0, nullptr); },
       Rec(82).W(1).W(1).W(3).L({11, 12}, 16).W(6).L({}, 16).b},
      {"82 keeps 0", [] { return CharSendMsg82(1, 0, 3, 0, nullptr, 6, 1, listB); },
       Rec(82).W(1).W(0).W(3).L({}, 16).W(6).L({21}, 16).b},
      {"84 truncates to 121", [&] { return CharSendMsg84(2, std::u16string(130, u'y').c_str()); },
       Rec(84).W(2).T(std::u16string(121, u'y'), 122).b},
      {"199 text first", [] { return CharSendMsg199(u"vote", 1); }, Rec(199).T(u"vote", 32).W(1).b},
      {"30 point after its value", [] { return CharSendMsg30(4, point); }, Rec(30).W(4).W(point[0]).W(point[1]).W(7).b},
      {"31 point", [] { return CharSendMsg31(point); }, Rec(31).W(point[0]).W(point[1]).W(7).b},
      {"67 two points", [] { return CharSendMsg67(point, second, 9); },
       Rec(67).W(point[0]).W(point[1]).W(7).W(second[0]).W(second[1]).W(9).b},
      {"68 point", [] { return CharSendMsg68(point); }, Rec(68).W(point[0]).W(point[1]).W(7).b},
      {"77 point", [] { return CharSendMsg77(point); }, Rec(77).W(point[0]).W(point[1]).W(7).b},
      {"78 point", [] { return CharSendMsg78(point); }, Rec(78).W(point[0]).W(point[1]).W(7).b},
      {"20 without fields", [] { return CharSendMsg20(); }, Rec(20).b},
      {"100 five values", [] { return CharSendMsg100(1, 2, 3, 4, 5); }, Rec(100).W(1).W(2).W(3).W(4).W(5).b},
      {"37 sends its byte", [] { return CharSendMsg37(0xFF); }, Rec(37).W(0xFF).b},
  };
  RunOutCases(cases);
}

// Between maps there is no game connection: nothing is sent and the
// sender says so.
TEST_F(CharMsgTest, NoConnectionSendsNothing) {
  GcGameTestSetConnection(nullptr);
  static const uint32_t point[3] = {0, 0, 0};
  EXPECT_EQ(CharSendMsg14(1, 2, 3), 0);
  EXPECT_EQ(CharSendMsg77(point), 0);
  EXPECT_EQ(CharSendMsg199(u"x", 0), 0);
  GcGameTestSetConnection(client);
  // The 0 results show what the senders report; this shows that no message went out over the
  // fixture's connection either.
  EXPECT_TRUE(Sent().empty());
}

// A new map's connection before its key exchange ends would drop the message
// unsent: the sender says so, as between maps.
TEST_F(CharMsgTest, AConnectionStillKeyingSendsNothing) {
  // This connection exists but has not finished its key exchange, so the senders have to look at
  // its state and not just at whether there is a connection.
  MsgConn* keying = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
  ASSERT_NE(keying, nullptr);
  GcGameTestSetConnection(keying);
  static const uint32_t point[3] = {0, 0, 0};
  EXPECT_EQ(CharSendMsg14(1, 2, 3), 0);
  EXPECT_EQ(CharSendMsg77(point), 0);
  EXPECT_EQ(CharSendMsg199(u"x", 0), 0);
  // The fixture's connection goes back in before the keying one is closed, so the current
  // connection is not left pointing at a closed one.
  GcGameTestSetConnection(client);
  MsgConnClose(keying, 0, 0);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

// The mission protocol block: its rows, its handlers as the mission client
// and the map and agent-view services see them, and its senders' records as
// the server parses them.
#include "MissionProto.h"
#include "MissionProtoFake.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcApi.h"
#include "support/proto/GameMsgRig.h"
#include "Net/Proto/MissionMsgApi.h"
#include "Net/Proto/PartyMsgApi.h"
#include "PartyProtoFake.h"
#include "ProtoFakes.h"
#include "support/TestAssert.h"
#include "support/fakes/FakeClock.h"

#include "Base/rtl/TimeApi.h"

namespace {

using namespace gamemsg;

const RowTable kMission = {g_MsRows, g_MsRowCount};

// Delivers server records to the handlers and compares the calls they make, and compares the
// records that the senders queue. Messages 426 and 415 write the process-wide territory and server
// load, so both are saved before each test and put back after it; otherwise one test's values
// would leak into the next.
class MissionMsgTest : public ClientMsgTest<MsClient, MsClientRecorder, MsClientGet, MsClientSet> {
 protected:
  MissionMsgTest() : ClientMsgTest(kMission) {}
  void SetUp() override {
    ClientMsgTest::SetUp();
    m_territory = GcGetCurrentTerritory();
    const float load = GcGetServerLoad();
    // The load is kept as its raw 32 bits, the form TearDown hands back. Copying keeps 0.25 as
    // 0x3E800000, where a conversion to an integer would make it 0.
    memcpy(&m_load, &load, 4);
  }
  void TearDown() override {
    GcSetCurrentTerritory(m_territory);
    GcSetServerLoad(m_load);
    ClientMsgTest::TearDown();
  }
  // The mission client's calls, then the map's and the agent view's.
  std::vector<MsgRecordedCall> TakeCalls() override {
    // The two recorders keep separate lists that are joined one after the other, so the result
    // does not show whether a world call came before or after a client call.
    std::vector<MsgRecordedCall> calls = ClientMsgTest::TakeCalls();
    for (MsgRecordedCall& c : world.calls.list) calls.push_back(std::move(c));
    // The entries were moved from, but they still count as elements. Without the clear, the next
    // TakeCalls would return them again as empty calls.
    world.calls.list.clear();
    return calls;
  }

  MsWorldRecorder world;

 private:
  int32_t m_territory = 0;
  uint32_t m_load = 0;
};

// A text as the words of its slot of `chars` characters.
Words TextWords(const std::u16string& s, size_t chars) {
  // The id 0 is only a placeholder: it fills the first 4 bytes of the record, which the copy below
  // skips. A slot of 20 characters takes 40 bytes and so gives 10 words, unused characters
  // included.
  Rec r(0);
  r.T(s, chars);
  Words w((r.b.size() - 4) / 4);
  memcpy(w.data(), r.b.data() + 4, w.size() * 4);
  return w;
}

// The bytes are copied in the host's own order, so the result is little-endian only on a
// little-endian machine. Differences that go below zero are fine, as the arithmetic is unsigned.
std::vector<uint8_t> Le64(uint64_t v) {
  std::vector<uint8_t> b(8);
  memcpy(b.data(), &v, 8);
  return b;
}

// ---- Tables -----------------------------------------------------------------------------------

TEST(MissionMsgTable, IdsEmptyFormatsAndSenders) {
  // The expected sets are written out as ranges with one gap each, 387 incoming and 149 outgoing.
  // That makes 67 incoming and 15 outgoing ids, and a row added or lost on either side fails the
  // comparison.
  std::set<uint32_t> wantIn, wantOut;
  for (uint32_t id = 371; id <= 438; ++id)
    if (id != 387) wantIn.insert(id);
  for (uint32_t id = 142; id <= 157; ++id)
    if (id != 149) wantOut.insert(id);
  EXPECT_EQ(kMission.Ids(true), wantIn);
  EXPECT_EQ(kMission.Ids(false), wantOut);
  EXPECT_EQ(kMission.Empty(false), (std::set<uint32_t>{142, 143, 144, 146, 150}));
  EXPECT_EQ(kMission.Empty(true), (std::set<uint32_t>{372, 373, 384, 388, 398, 399, 403, 419}));
  for (uint32_t i = 0; i < kMission.count; ++i) {
    const MsgRowDesc& r = kMission.rows[i];
    // An outgoing row whose target is "NoSender" would have a format but no function that sends
    // it.
    if (!r.incoming) EXPECT_NE(std::string(r.target), "NoSender") << r.id;
  }
  // 402 and 417 are served by the item and party blocks' handlers.
  EXPECT_EQ(std::string(kMission.Find(402, true)->target), "ReturnOne");
  EXPECT_EQ(std::string(kMission.Find(417, true)->target), "PyOnMsg473");
  // 153's list slot holds 112 bytes; 145 a text of 20 and 8 bytes.
  EXPECT_EQ(kMission.SentSize(153), 4u + 4 + 112);
  // The leading 4 is the message id, so 145 takes 52 bytes and 153 takes 120. The size of 153 does
  // not depend on how many list bytes are in use.
  EXPECT_EQ(kMission.SentSize(145), 4u + 40 + 8);
}

TEST(MissionMsgTable, SlotHookUsesTheFactory) {
  ExpectSlotHookUsesTheFactory<MsClient, MsClientRecorder, MsClientFactory>(PROP_SLOT_MISSION_CLIENT,
                                                                             MsClientSetFactory);
}

// ---- Incoming ---------------------------------------------------------------------------------

TEST_F(MissionMsgTest, EveryIncomingRowReachesItsOperation) {
  // An empty name means that the row leaves no call in this fixture's recorders: 402 changes
  // nothing, 415 only stores the load, and 417 goes to another client. Other tests below check
  // those three.
  EveryIncomingRowReachesItsOperation({{374, "MsCliTournAdd"},
                                       {377, "MsCliTournReplace"},
                                       {381, "MsCliTournAddRecord"},
                                       {393, "MsCliConfigSetValue"},
                                       {394, "MsCliConfigSetText"},
                                       {395, "MsCliConfigSetValueB"},
                                       {399, "MsCliRecvMsg399"},
                                       {402, ""},
                                       {404, "MapEnvFade"},
                                       {407, "MsCliFeatAdd"},
                                       {409, "MsCliRecvMsg409"},
                                       {410, "MsCliMapStart"},
                                       {415, ""},
                                       {416, "AvPlayMusic"},
                                       {417, ""},  // the party client's
                                       {418, "MsCliObserveAdd"},
                                       {421, "MsCliProgressAdd"},
                                       {423, "MsCliProgressSetValues"},
                                       {424, "MsCliProgressSetTexts"},
                                       {425, "MsCliMapEnter"},
                                       {426, "MsCliGameConnect"},
                                       {431, "MapStartFireworks"}},
                                      4162, {431});  // 431's high values reach nothing
}

TEST_F(MissionMsgTest, HandlersShapeTheirFields) {
  // The clock has to be in place before the times are read. The cases expect exact differences,
  // such as 12345 for 410, which hold only if the time stands still until the handlers run.
  FakeClock clock;
  const uint64_t now = TimeGetFileTime();
  const uint32_t unix = TimeGetUnixTime();
  // A facing travels as a byte in which 255, not 256, is the full turn. So 64 comes to about
  // 1.577, slightly more than a quarter turn.
  const float facing255 = 255.0f * MS_MSG_FACING_STEP;
  ASSERT_NEAR(facing255, 6.2831853f, 1e-5f);  // a full turn
  const float facing64 = 64.0f * MS_MSG_FACING_STEP;

  // 374 and 377: fields f1 to f23 are 100 + n, f5 a time 1000 s ago.
  Rec r374(374), r377(377);
  Words entry;
  // Each field gets a value of its own, so that a swapped or skipped field shows in the
  // comparison. Field 5 is a Unix time, which the handler turns into an age.
  for (uint32_t f = 1; f <= 23; ++f) {
    r374.W(f == 5 ? unix - 1000 : 100 + f);
    r377.W(f == 5 ? unix - 1000 : 100 + f);
  }
  for (uint32_t f : {1, 2, 3, 4}) entry.push_back(100 + f);
  for (uint32_t f = 6; f <= 19; ++f) entry.push_back(100 + f);
  // The entry is not in record order: f5 is left out of its place, f21 comes before f20, and the
  // age of 1000 seconds goes last. That makes 4 + 14 + 4 + 1 = 23 words.
  for (uint32_t f : {21, 20, 22, 23}) entry.push_back(100 + f);
  entry.push_back(1000);

  Words recordTail;
  Rec r381(381), r381kept(381);
  // The 40 characters are more than the 32 the handler keeps, while the five of "ABCDE" must come
  // through whole. The last word tests one special value: 65535 becomes 0xFFFFFFFF, but 65534 in
  // the second record stays as it is, so this is no general sign extension.
  r381.W(7).T(std::u16string(40, u'n'), 64).T(u"ABCDE", 6).W(65535);
  r381kept.W(7).T(u"short", 64).T(u"AB", 6).W(65534);
  for (uint32_t f = 5; f <= 20; ++f) {
    r381.W(f);
    r381kept.W(f);
    recordTail.push_back(f);
  }

  // 407: two names in a group of at most eight (40 bytes each).
  Rec r407(407);
  // The record always has room for eight names. The 156 bytes before them are the id, five words,
  // a text of 128 bytes and the count: 4 + 20 + 128 + 4. The handler must pass on only the two
  // names counted, 20 words, and not the padding.
  r407.W(1).W(2).W(3).W(4).W(5).T(u"feat", 64).W(2).T(u"one", 20).T(u"two", 20).Pad(156 + 8 * 40);
  Words names = TextWords(u"one", 20);
  const Words two = TextWords(u"two", 20);
  names.insert(names.end(), two.begin(), two.end());

  // 418: one record of f8 to f17 in a group of at most two (132 bytes each).
  Rec r418(418);
  // The seventh word is the record count. The head takes 4 + 6 * 4 + 4 = 32 bytes, and one record
  // takes nine words and a text of 96 bytes, which is 132.
  r418.W(1).W(2).W(3).W(4).W(5).W(6).W(1);
  Words observed;
  for (uint32_t f = 8; f <= 16; ++f) r418.W(f), observed.push_back(f);
  r418.T(u"match", 48).Pad(32 + 2 * 132);
  const Words matchName = TextWords(u"match", 48);
  observed.insert(observed.end(), matchName.begin(), matchName.end());

  // The time at the end lies 5 units in the past. The handler passes the record's time less the
  // current one as two words, low half first, so -5 arrives as 0xFFFFFFFB and 0xFFFFFFFF.
  Rec r425(425);
  r425.W(1).W(2).W(3).W(4).W(5).W(0).W(77).F(-3.5f).F(8.25f).W(9).W(64).W(11).T(u"Harbour", 20).Bytes(Le64(now - 5), 8);
  Rec r426(426);
  std::vector<uint8_t> address(24);
  // Bytes 1 to 24 all differ, so a shifted or reordered address cannot pass.
  for (size_t i = 0; i < address.size(); ++i) address[i] = uint8_t(i + 1);
  r426.Bytes(address, 24).W(0xAABBCCDD).W(0xFE).W(0x1234).W(5).W(6);
  Words addressWords(6);
  memcpy(addressWords.data(), address.data(), 24);

  // Several handlers reorder fields: 435 passes f9 and f10 ahead of f2 to f8, and 421 passes f7
  // and f8 ahead of f4 to f6. 421 and 423 read one field as a signed byte, so 0xFF becomes
  // 0xFFFFFFFF while 0x7F stays. An empty text in 421 or 424 arrives as null, not as an empty
  // string. 409 passes 1 for the value 2 and 0 for 3, and 429 drops its second field.
  RunInCases({
      {"374 builds the standings entry", r374.b, "MsCliTournAdd", {Ws(entry)}},
      {"377 the same entry replaces entry f1", r377.b, "MsCliTournReplace", {U(101), Ws(entry)}},
      {"381 cuts its texts and reads 65535 as -1", r381.b, "MsCliTournAddRecord",
       {U(7), Tx(std::u16string(32, u'n')), Tx(u"ABCDE"), U(0xFFFFFFFF), Ws(recordTail)}},
      {"381 keeps 65534", r381kept.b, "MsCliTournAddRecord", {U(7), Tx(u"short"), Tx(u"AB"), U(65534), Ws(recordTail)}},
      {"393 names an 8-bit value", Rec(393).T(u"MsgQueueFlushMs", 128).W(30).b, "MsCliConfigSetValue",
       {Tx(u"MsgQueueFlushMs"), U(30)}},
      {"394 a named text", Rec(394).T(u"Motd", 128).T(u"Welcome", 256).b, "MsCliConfigSetText",
       {Tx(u"Motd"), Tx(u"Welcome")}},
      {"395 the second table", Rec(395).T(u"CostumeRefreshFix", 128).W(0).b, "MsCliConfigSetValueB",
       {Tx(u"CostumeRefreshFix"), U(0)}},
      {"404 fades over seconds", Rec(404).W(1).W(2).W(1500).b, "MapEnvFade", {U(1), U(2), Fl(1500 * 0.001f)}},
      {"407 passes the names of its group", r407.b, "MsCliFeatAdd",
       {U(1), U(2), U(3), U(4), U(5), Tx(u"feat"), U(2), Ws(names)}},
      {"409 with 2", Rec(409).W(2).b, "MsCliRecvMsg409", {U(0), U(1)}},
      {"409 with 3", Rec(409).W(3).b, "MsCliRecvMsg409", {U(0), U(0)}},
      {"410 a server ahead of us", Rec(410).W(300).F(1.5f).F(-2).W(7).W(255).W(4).Bytes(Le64(now + 12345), 8).b,
       "MsCliMapStart", {U(12345), U(0), U(300), Pt(1.5f, -2, 7), Fl(facing255), U(4)}},
      {"410 a server behind us", Rec(410).W(300).F(0).F(0).W(0).W(0).W(0).Bytes(Le64(now - 2), 8).b, "MsCliMapStart",
       {U(0xFFFFFFFE), U(0xFFFFFFFF), U(300), Pt(0, 0, 0), Fl(0), U(0)}},
      {"416 passes any entry on", Rec(416).W(500).b, "AvPlayMusic", {U(500)}},
      {"418 passes its records", r418.b, "MsCliObserveAdd", {Ws({1, 2, 3, 4, 5, 6}), U(1), Ws(observed)}},
      {"421 with an empty first text", Rec(421).W(3).T(u"", 122).T(u"goal", 122).W(0xFF).W(5).W(6).W(7).W(8).b,
       "MsCliProgressAdd", {U(3), Null(), Tx(u"goal"), Ws({7, 8}), U(0xFFFFFFFF), U(5), U(6)}},
      {"421 with a positive value", Rec(421).W(3).T(u"a", 122).T(u"b", 122).W(0x7F).W(5).W(6).W(7).W(8).b,
       "MsCliProgressAdd", {U(3), Tx(u"a"), Tx(u"b"), Ws({7, 8}), U(0x7F), U(5), U(6)}},
      {"423 extends f2's sign", Rec(423).W(4).W(0x80).W(3).W(5).W(6).W(7).b, "MsCliProgressSetValues",
       {U(4), Ws({6, 7}), U(0xFFFFFF80), U(3), U(5)}},
      {"424 with an empty second text", Rec(424).W(4).T(u"x", 122).T(u"", 122).b, "MsCliProgressSetTexts",
       {U(4), Tx(u"x"), Null()}},
      {"425 enters the map", r425.b, "MsCliMapEnter",
       {Ws({1, 2, 3, 4, 5}), U(0), Tx(u"Harbour"), U(0xFFFFFFFB), U(0xFFFFFFFF), U(77), Pt(-3.5f, 8.25f, 9), Fl(facing64),
        U(11)}},
      {"426 connects with its fields in order", r426.b, "MsCliGameConnect",
       {U(0xAABBCCDD), U(0x1234), U(5), Ws(addressWords), U(6)}},
      {"427 adds a clock", Rec(427).W(1).W(2).W(10000).T(u"Time", 122).W(5).T(u"left", 122).W(7).W(8).W(9).b,
       "MsCliClockAdd", {U(1), U(2), U(10000), Tx(u"Time"), U(5), Tx(u"left"), U(7), U(8), U(9)}},
      {"429 passes the clock alone", Rec(429).W(3).W(999).b, "MsCliClockResume", {U(3)}},
      {"431 with 0", Rec(431).W(0).b, "MapStartFireworks", {U(0)}},
      {"431 with 1", Rec(431).W(1).b, "MapStartFireworks", {U(1)}},
      {"431 with 2", Rec(431).W(2).b, "MapStopFireworks", {}},
      {"431 with 3", Rec(431).W(3).b, "", {}},
      {"435 data B in its order", Rec(435).W(1).W(2).W(3).W(4).W(5).W(6).W(7).W(8).W(9).W(10).T(u"Name", 32).T(u"TAG", 6).b,
       "MsCliTeamSetDataB", {U(1), U(9), U(10), Ws({2, 3, 4, 5, 6, 7, 8}), Tx(u"Name"), Tx(u"TAG")}},
      {"437 passes its value", Rec(437).W(0xDEADBEEF).b, "MsCliRecvMsg437", {U(0xDEADBEEF)}},
      {"402 changes nothing", Rec(402).W(0xFFFF).b, "", {}},
  });
  // The byte 0xFE is stored as the territory and is not among the arguments of the recorded call.
  // It is read after the whole table has run, so a case added after 426 must not set the
  // territory.
  EXPECT_EQ(GcGetCurrentTerritory(), -2);  // 426's f3, sign-extended
}

TEST_F(MissionMsgTest, Message415SetsTheServerLoad) {
  Deliver(Rec(415).F(0.25f).b);
  // 0.25 has an exact float form, so plain equality is enough here.
  EXPECT_EQ(GcGetServerLoad(), 0.25f);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(MissionMsgTest, Message399SendsMessage144) {
  Deliver(Rec(399).b);
  const std::vector<MsgRecordedCall> calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "MsCliRecvMsg399");
  const std::vector<std::vector<uint8_t>> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The reply is the id alone, as 144 has no fields. Calls and sent records are kept apart, so the
  // test does not fix which of the two comes first.
  EXPECT_EQ(sent[0], Rec(144).b);
}

TEST_F(MissionMsgTest, Message417ReachesThePartyClient) {
  PyClient* saved = PyClientGet();
  PyClientRecorder party;
  PyClientSet(&party);
  Deliver(Rec(417).T(u"Regroup", 122).b);
  // The old client goes back before the first assertion. A failing ASSERT_EQ returns at once and
  // would otherwise leave the global pointing at a recorder that no longer exists.
  PyClientSet(saved);
  ASSERT_EQ(party.calls.list.size(), 1u);
  // Row 417 shares its handler with 473, so the call is recorded under that number.
  EXPECT_EQ(Check(party.calls.list[0], "PyCliRecvMsg473", {Tx(u"Regroup")}), "");
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(MissionMsgTest, NoClientOrWorldDropsQuietly) {
  MsClientSet(nullptr);
  MsWorldSet(nullptr);
  // The list covers both missing receivers: 371 and 421 are for the mission client, while 404, 431
  // and 416 go to the map and the agent view. 421 also has both of its texts empty.
  for (const std::vector<uint8_t>& r : {Rec(371).W(1).b, Rec(404).W(1).W(1).W(1).b, Rec(431).W(1).b, Rec(416).W(1).b,
                                        Rec(421).W(1).T(u"", 122).T(u"", 122).W(1).W(1).W(1).W(1).W(1).b})
    Deliver(r);
  MsClientSet(&fake);
  MsWorldSet(&world);
  EXPECT_TRUE(TakeCalls().empty());
}

// ---- Outgoing ---------------------------------------------------------------------------------

TEST_F(MissionMsgTest, SendersLayOutTheirRecords) {
  static const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 0xFF};
  // The arrays are static so that the lambdas can use them without a capture. Bytes after the
  // first three are zero.
  static const uint8_t bytes[112] = {9, 8, 7};
  uint8_t machine[16];
  GcGetMachineId(machine);
  // Thirty characters go into a slot of 20, where 19 are kept and the last place holds the
  // terminator.
  const std::u16string long30(30, u'm');
  std::vector<uint8_t> all(bytes, bytes + 112);
  // Each case calls one sender and compares the queued bytes with a record built by hand. 153
  // fills its whole 112-byte slot whatever the count, and with a count of 0 it takes a null
  // pointer.
  RunOutCases({
      {"142", [] { return MsCliMsgSend142(); }, Rec(142).b},
      {"143", [] { return MsCliMsgSend143(); }, Rec(143).b},
      {"144", [] { return MsCliMsgSend144(); }, Rec(144).b},
      {"145 truncates to 19", [&] { return MsCliMsgSend145(long30.c_str(), block); },
       Rec(145).T(std::u16string(19, u'm'), 20).Bytes(std::vector<uint8_t>(block, block + 8), 8).b},
      {"146", [] { return MsCliMsgSend146(); }, Rec(146).b},
      {"147", [] { return MsCliMsgSend147(0xBEEF, 0x7F); }, Rec(147).W(0xBEEF).W(0x7F).b},
      {"148", [] { return MsCliMsgSend148(0xFFFFFFFF); }, Rec(148).W(0xFFFFFFFF).b},
      {"150", [] { return MsCliMsgSend150(); }, Rec(150).b},
      {"151 sends the machine id", [] { return MsCliMsgSend151(); },
       Rec(151).Bytes(std::vector<uint8_t>(machine, machine + 16), 16).b},
      {"152", [] { return MsCliMsgSend152(1, 2); }, Rec(152).W(1).W(2).b},
      {"153 three bytes", [] { return MsCliMsgSend153(3, bytes); }, Rec(153).W(3).Bytes({9, 8, 7}, 112).b},
      {"153 none", [] { return MsCliMsgSend153(0, nullptr); }, Rec(153).W(0).Bytes({}, 112).b},
      {"153 all 112", [] { return MsCliMsgSend153(112, bytes); }, Rec(153).W(112).Bytes(all, 112).b},
      {"154", [] { return MsCliMsgSend154(0x1234); }, Rec(154).W(0x1234).b},
      {"155", [] { return MsCliMsgSend155(5); }, Rec(155).W(5).b},
      {"156", [] { return MsCliMsgSend156(6); }, Rec(156).W(6).b},
      {"157", [] { return MsCliMsgSend157(1, 2, 3); }, Rec(157).W(1).W(2).W(3).b},
  });
}

TEST_F(MissionMsgTest, Sender153RefusesMoreThan112Bytes) {
  // The array really has 113 bytes, one more than the largest count that the sender accepts, so
  // the count alone is what gets refused.
  static const uint8_t bytes[113] = {};
  EXPECT_XQ_ASSERT(MsCliMsgSend153(113, bytes), "112");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(MissionMsgTest, NoConnectionSendsNothing) {
  GcGameTestSetConnection(nullptr);
  EXPECT_EQ(MsCliMsgSend142(), 0);
  EXPECT_EQ(MsCliMsgSend153(1, reinterpret_cast<const uint8_t*>("x")), 0);
  // The connection is put back before Sent is read, so the check also shows that neither call left
  // a record waiting to go out later.
  GcGameTestSetConnection(client);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace

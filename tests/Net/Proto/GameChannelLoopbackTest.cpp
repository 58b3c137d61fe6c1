// The whole game channel on a real game connection: the loopback game server
// sends every incoming message of every channel-0 table once, with random
// values in its format's bounds; each reaches its module's client (made by
// the factories through the context's slots) or the service it names, the
// client sends every outgoing message that has a sender, the server receives
// each, and the connection stays up.
//
// A game module joins with one line in EveryModule() and one line per sender
// in EverySender(); the loopback game server's tables (LoopbackGameServer.cpp)
// are checked against the registered channel by GameChannelTest.
#include "AcctProtoFake.h"
#include "AgProtoFake.h"
#include "CharProtoFake.h"
#include "CiProtoFake.h"
#include "GdProtoFake.h"
#include "GuProtoFake.h"
#include "ItemProtoFake.h"
#include "MissionProtoFake.h"
#include "support/fixtures/GcGameRig.h"
#include "Net/Proto/CharMsgApi.h"
#include "Net/Proto/CiMsgApi.h"
#include "Net/Proto/CommMsgApi.h"
#include "Net/Proto/GameSendApi.h"
#include "Net/Proto/GuMsgApi.h"
#include "Net/Proto/ItemMsgApi.h"
#include "Net/Proto/MissionMsgApi.h"
#include "Net/Proto/PartyMsgApi.h"
#include "Net/Proto/TradeMsgApi.h"
#include "PartyProtoFake.h"
#include "ProtoFakes.h"
#include "TradeProtoFake.h"
#include "support/MsgStreamBuilder.h"

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

using namespace gcgame;

// One client module as the test sees it: its message table, a count of the calls its recorder has
// taken, and a switch that puts the recorder in or takes it out. Both operations are plain
// function pointers without a context argument, so whatever they work on has to be static, as in
// AgMade.
struct Module {
  const char* name;
  const MsgRowDesc* rows;
  uint32_t count;
  size_t (*calls)();
  void (*install)(bool);
};

// The factory setter is a template argument rather than a function parameter, which lets Calls and
// Install of the resulting type be stored as plain function pointers. The four types must belong
// to the same block: Client and Factory have to fit the setter, and Recorder is what gets counted.
template <class Client, class Recorder, class Factory, void (*SetFactory)(const Factory*)>
Module ModuleOf(const char* name, const MsgRowDesc* rows, uint32_t count) {
  using M = MadeClient<Client, Recorder, Factory, SetFactory>;
  return {name, rows, count, M::Calls, M::Install};
}

// The agent world's client is one object, not a slot's: the recorder takes
// its place while the test runs.
struct AgMade {
  static inline AgClientRecorder* fake = nullptr;
  static inline AgClient* saved = nullptr;
  // Without an installed recorder the count is zero, so this may be called before Install(true)
  // and after Install(false).
  static size_t Calls() { return fake ? fake->calls.list.size() : 0; }
  static void Install(bool on) {
    // Calls must alternate, starting with true. A second true in a row would save the first
    // recorder as if it were the real client and lose the only pointer to that recorder.
    if (on) {
      saved = AgClientGet();
      fake = new AgClientRecorder;
      AgClientSet(fake);
    } else {
      // The saved client goes back before the recorder is deleted, so the agent client pointer
      // does not refer to freed memory in between.
      AgClientSet(saved);
      delete fake;
      fake = nullptr;
    }
  }
};

// Every game module of channel 0 with its client's recording fake.
std::vector<Module> EveryModule() {
  // The names are keys, not just labels. The test files its expected and actual counts under them,
  // kElsewhere refers to "party" and "character", and two record adjustments compare with
  // "character" and "mission". Renaming a module here means changing those places too.
  return {
      ModuleOf<CharClient, CharClientRecorder, CharClientFactory, CharClientSetFactory>("character", g_CharRows,
                                                                                        g_CharRowCount),
      ModuleOf<ItClient, ItClientRecorder, ItClientFactory, ItClientSetFactory>("item", g_ItRows, g_ItRowCount),
      ModuleOf<PyClient, PyClientRecorder, PyClientFactory, PyClientSetFactory>("party", g_PyRows, g_PyRowCount),
      ModuleOf<TrdClient, TrdClientRecorder, TrdClientFactory, TrdClientSetFactory>("trade", g_TrdRows, g_TrdRowCount),
      ModuleOf<MsClient, MsClientRecorder, MsClientFactory, MsClientSetFactory>("mission", g_MsRows, g_MsRowCount),
      ModuleOf<AcctClient, AcctClientRecorder, AcctClientFactory, AcctClientSetFactory>("account", g_AcctRows,
                                                                                        g_AcctRowCount),
      ModuleOf<CiClient, CiClientRecorder, CiClientFactory, CiClientSetFactory>("cinematic", g_CiRows, g_CiRowCount),
      ModuleOf<GdClient, GdClientRecorder, GdClientFactory, GdClientSetFactory>("gadget", g_GdRows, g_GdRowCount),
      ModuleOf<GuClient, GuClientRecorder, GuClientFactory, GuClientSetFactory>("guild", g_GuRows, g_GuRowCount),
      {"agent", g_AgRows, g_AgRowCount, AgMade::Calls, AgMade::Install},
  };
}

// Incoming messages that reach another client than their module's, a
// service ("world": the map and agent view of the mission block) or nothing.
const std::map<uint32_t, const char*> kElsewhere = {
    {320, nullptr}, {402, nullptr}, {415, nullptr},  // taken; 415 sets the server load
    {417, "party"},                                  // party 473's handler
    {404, "world"}, {416, "world"}, {431, "world"},
    {269, "character"},                              // the character client's 126
    {270, nullptr},                                  // a piece of text, handed over by 271
};
// The communication block has no client: its relay request goes to the
// procedure the chat module installs, here one that counts.
std::atomic<size_t> g_relayCalls{0};
// The increment is atomic, so the test can read the count while messages are still being handled.
// The slot value is ignored, because only the number of calls matters here.
int CountRelay(uint32_t) {
  ++g_relayCalls;
  return 1;
}

// The game connection's own message that ends the session: not sent.
constexpr uint32_t kServerEnds = 11;

// Pairs an outgoing message id with a call that should produce it. The id is what the server is
// told to expect, and send returns 1 on success.
struct Sender {
  uint32_t id;
  std::function<int()> send;
};

// Zero-filled arguments shared by the senders that take arrays. With 256 elements they leave ample
// room for the counts of 1 passed in the list below.
const uint32_t kWords[256] = {};
const uint8_t kBytes[256] = {};

// Every sender of every module, with small values.
std::vector<Sender> EverySender() {
  // The test walks this list twice, first to script what the server expects and then to send, so
  // both sides follow the same order. An entry's id is the message that goes out, which need not
  // match the sender's name: CharSendMsg80 yields 80 when its two flag pointers are null and 83
  // when they are given.
  return {
      {14, [] { return CharSendMsg14(1, 1, 1); }},
      {15, [] { return CharSendMsg15(1, 1, 1); }},
      {16, [] { return CharSendMsg16(1, 1, kWords, kWords); }},
      {18, [] { return CharSendMsg18(1); }},
      {19, [] { return CharSendMsg19(1); }},
      {20, [] { return CharSendMsg20(); }},
      {22, [] { return CharSendMsg22(1, 1); }},
      {23, [] { return CharSendMsg23(1, 1); }},
      {24, [] { return CharSendMsg24(1, 1); }},
      {25, [] { return CharSendMsg25(1); }},
      {28, [] { return CharSendMsg28(1, 1); }},
      {30, [] { return CharSendMsg30(1, kWords); }},
      {31, [] { return CharSendMsg31(kWords); }},
      {32, [] { return CharSendMsg32(1, 1, 1, 1); }},
      {33, [] { return CharSendMsg33(1, 1, 1); }},
      {35, [] { return CharSendMsg35(1); }},
      {36, [] { return CharSendMsg36(1); }},
      {37, [] { return CharSendMsg37(1); }},
      {38, [] { return CharSendMsg38(1, 1); }},
      {39, [] { return CharSendMsg39(1, 1); }},
      {40, [] { return CharSendMsg40(1, 1); }},
      {42, [] { return CharSendMsg42(1, 1); }},
      {43, [] { return CharSendMsg43(1, 1, 1); }},
      {44, [] { return CharSendMsg44(1, 1); }},
      {45, [] { return CharSendMsg45(1, 1, 1, 1); }},
      {46, [] { return CharSendMsg46(); }},
      {47, [] { return CharSendMsg47(1); }},
      {49, [] { return CharSendMsg49(1, 1, kWords); }},
      {50, [] { return CharSendMsg50(1, 1); }},
      {52, [] { return CharSendMsg52(); }},
      {53, [] { return CharSendMsg53(1); }},
      {54, [] { return CharSendMsg54(1); }},
      {55, [] { return CharSendMsg55(1, 1); }},
      {56, [] { return CharSendMsg56(1); }},
      {57, [] { return CharSendMsg57(1); }},
      {58, [] { return CharSendMsg58(1, 1, 1, kWords); }},
      {59, [] { return CharSendMsg59(1, 1, 1); }},
      {60, [] { return CharSendMsg60(1, u"x", u"x"); }},
      {62, [] { return CharSendMsg62(1, kWords); }},
      {63, [] { return CharSendMsg63(1, 1); }},
      {65, [] { return CharSendMsg65(1); }},
      {66, [] { return CharSendMsg66(1); }},
      {67, [] { return CharSendMsg67(kWords, kWords, 1); }},
      {68, [] { return CharSendMsg68(kWords); }},
      {69, [] { return CharSendMsg69(1, 1); }},
      {70, [] { return CharSendMsg70(1, 1); }},
      {71, [] { return CharSendMsg71(1, 1); }},
      {72, [] { return CharSendMsg72(1); }},
      {73, [] { return CharSendMsg73(1); }},
      {74, [] { return CharSendMsg74(1); }},
      {75, [] { return CharSendMsg75(1, kBytes); }},
      {76, [] { return CharSendMsg76(1, 1, 1, 1); }},
      {77, [] { return CharSendMsg77(kWords); }},
      {78, [] { return CharSendMsg78(kWords); }},
      {79, [] { return CharSendMsg79(1); }},
      {80, [] { return CharSendMsg80(1, 1, 1, kWords, nullptr, 1, 1, kWords, nullptr); }},
      {83, [] { return CharSendMsg80(1, 1, 1, kWords, kBytes, 1, 1, kWords, kBytes); }},  // with flags
      {81, [] { return CharSendMsg81(1); }},
      {82, [] { return CharSendMsg82(1, 1, 1, 1, kWords, 1, 1, kWords); }},
      {84, [] { return CharSendMsg84(1, u"x"); }},
      {85, [] { return CharSendMsg85(1, 1, 1); }},
      {86, [] { return CharSendMsg86(1, 1, 1, 1); }},
      {87, [] { return CharSendMsg87(1, 1); }},
      {88, [] { return CharSendMsg88(1, 1); }},
      {89, [] { return CharSendMsg89(1); }},
      {91, [] { return CharSendMsg91(1); }},
      {92, [] { return CharSendMsg92(1, 1); }},
      {93, [] { return CharSendMsg93(1, 1); }},
      {94, [] { return CharSendMsg94(1); }},
      {95, [] { return CharSendMsg95(); }},
      {96, [] { return CharSendMsg96(); }},
      {97, [] { return CharSendMsg97(1); }},
      {98, [] { return CharSendMsg98(1, 1, 1, 1); }},
      {99, [] { return CharSendMsg99(1, 1, kWords); }},
      {100, [] { return CharSendMsg100(1, 1, 1, 1, 1); }},
      {101, [] { return CharSendMsg101(1, 1, 1, 1); }},
      {102, [] { return CharSendMsg102(1, 1); }},
      {199, [] { return CharSendMsg199(u"x", 1); }},
      {107, [] { return ItCliMsgSend107(1); }},
      {108, [] { return ItCliMsgSend108(1, 1, 1); }},
      {109, [] { return ItCliMsgSend109(1, 1, 1, 1); }},
      {111, [] { return ItCliMsgSend111(1); }},
      {112, [] { return ItCliMsgSend112(1, 1, kWords); }},
      {113, [] { return ItCliMsgSend113(1, 1); }},
      {114, [] { return ItCliMsgSend114(1, 1); }},
      {115, [] { return ItCliMsgSend115(1, 1); }},
      {118, [] { return ItCliMsgSend118(1); }},
      {120, [] { return ItCliMsgSend120(1, 1, 1); }},
      {121, [] { return ItCliMsgSend121(1); }},
      {122, [] { return ItCliMsgSend122(1, 1); }},
      {123, [] { return ItCliMsgSend123(1, 1, 1, 1); }},
      {125, [] { return ItCliMsgSend125(1, 1, 1); }},
      {126, [] { return ItCliMsgSend126(); }},
      {127, [] { return ItCliMsgSend127(); }},
      {128, [] { return ItCliMsgSend128(); }},
      {129, [] { return ItCliMsgSend129(1); }},
      {130, [] { return ItCliMsgSend130(1, 1); }},
      {131, [] { return ItCliMsgSend131(1, 1, 1); }},
      {132, [] { return ItCliMsgSend132(1); }},
      {133, [] { return ItCliMsgSend133(1, 1); }},
      {134, [] { return ItCliMsgSend134(1, 1); }},
      {135, [] { return ItCliMsgSend135(); }},
      {136, [] { return ItCliMsgSend136(); }},
      {138, [] { return ItCliMsgSend138(1, 1); }},
      {139, [] { return ItCliMsgSend139(1); }},
      {140, [] { return ItCliMsgSend140(1, 1, 1, kWords, 1, 1, 1); }},
      {159, [] { return PyCliMsgSend159(); }},
      {160, [] { return PyCliMsgSend160(); }},
      {161, [] { return PyCliMsgSend161(); }},
      {162, [] { return PyCliMsgSend162(1); }},
      {163, [] { return PyCliMsgSend163(1); }},
      {164, [] { return PyCliMsgSend164(1); }},
      {165, [] { return PyCliMsgSend165(1); }},
      {166, [] { return PyCliMsgSend166(1); }},
      {167, [] { return PyCliMsgSend167(1); }},
      {168, [] { return PyCliMsgSend168(u"x"); }},
      {169, [] { return PyCliMsgSend169(); }},
      {170, [] { return PyCliMsgSend170(); }},
      {171, [] { return PyCliMsgSend171(1, u"x"); }},
      {172, [] { return PyCliMsgSend172(1); }},
      {173, [] { return PyCliMsgSend173(1, 1, 1); }},
      {174, [] { return PyCliMsgSend174(); }},
      {175, [] { return PyCliMsgSend175(1); }},
      {176, [] { return PyCliMsgSend176(1); }},
      {177, [] { return PyCliMsgSend177(1, u"x", 1); }},
      {178, [] { return PyCliMsgSend178(); }},
      {179, [] { return PyCliMsgSend179(1); }},
      {180, [] { return PyCliMsgSend180(1); }},
      {181, [] { return PyCliMsgSend181(1); }},
      {182, [] { return PyCliMsgSend182(1); }},
      {183, [] { return PyCliMsgSend183(kBytes, 1); }},
      {184, [] { return PyCliMsgSend184(1, 1, 1, 1, 1); }},
      {185, [] { return PyCliMsgSend185(1); }},
      {0, [] { return TrdCliMsgSend0(1); }},
      {1, [] { return TrdCliMsgSend1(); }},
      {2, [] { return TrdCliMsgSend2(1, 1); }},
      {3, [] { return TrdCliMsgSend3(1); }},
      {4, [] { return TrdCliMsgSend4(); }},
      {5, [] { return TrdCliMsgSend5(1, 1); }},
      {6, [] { return TrdCliMsgSend6(); }},
      {7, [] { return TrdCliMsgSend7(); }},
      {142, [] { return MsCliMsgSend142(); }},
      {143, [] { return MsCliMsgSend143(); }},
      {144, [] { return MsCliMsgSend144(); }},
      {145, [] { return MsCliMsgSend145(u"x", kBytes); }},
      {146, [] { return MsCliMsgSend146(); }},
      {147, [] { return MsCliMsgSend147(1, 1); }},
      {148, [] { return MsCliMsgSend148(1); }},
      {150, [] { return MsCliMsgSend150(); }},
      {151, [] { return MsCliMsgSend151(); }},
      {152, [] { return MsCliMsgSend152(1, 1); }},
      {153, [] { return MsCliMsgSend153(1, kBytes); }},
      {154, [] { return MsCliMsgSend154(1); }},
      {155, [] { return MsCliMsgSend155(1); }},
      {156, [] { return MsCliMsgSend156(1); }},
      {157, [] { return MsCliMsgSend157(1, 1, 1); }},
      {105, [] { return CiSendMsg105(); }},
      {106, [] { return CommCliMsgSend106(1, u"x"); }},
      // The agent world's stall and recovery carry no field; it sends them on
      // the connection it holds, here the game connection itself.
      {12, [] { return GameSendWords(12); }},
      {13, [] { return GameSendWords(13); }},
      {186, [] { return GuCliSendMsg186(u"x", 1); }},
      {187, [] { return GuCliSendMsg187(u"x", 1); }},
      {188, [] { return GuCliSendMsg188(u"x", 1, 1); }},
      {189, [] { return GuCliSendMsg189(kBytes, 1, 1); }},
      {190, [] { return GuCliSendMsg190(kBytes, 1, 1); }},
      {191, [] { return GuCliSendMsg191(u"x", 1); }},
      {192, [] { return GuCliSendMsg192(1, 1); }},
      {193, [] { return GuCliSendMsg193(u"x", 1); }},
      {194, [] { return GuCliSendMsg194(1); }},
      {195, [] { return GuCliSendMsg195(1); }},
      {196, [] { return GuCliSendMsg196(u"x", 1); }},
      {197, [] { return GuCliSendMsg197(u"x", 1); }},
      {198, [] { return GuCliSendMsg198(u"x", 1, 1); }},
  };
}

// Surrounds the rig with recorders and keeps the process-wide values that the messages overwrite,
// so that a later test finds the relay procedure, territory and server load as they were.
class GameChannelLoopbackTest : public GcGameRigTest {
 protected:
  void SetUp() override {
    // The recorders go in before the rig is set up and come out after it is torn down, so they are
    // in place for the rig's whole life. Moving the base class call in either method would break
    // that nesting.
    for (const Module& m : modules) m.install(true);
    // The counter outlives the fixture, so it starts again from zero for each test.
    g_relayCalls = 0;
    relay = CommRelayGet();
    CommRelaySet(CountRelay);
    territory = GcGetCurrentTerritory();
    // The load is read as a float but set as a 32-bit pattern, so its bits are copied and not its
    // value converted. A load of 1.0 is kept as 0x3F800000, whereas a numeric conversion would
    // keep 1 and restore a different load.
    const float load = GcGetServerLoad();
    memcpy(&loadBits, &load, 4);
    GcGameRigTest::SetUp();
  }
  void TearDown() override {
    // The rig goes first, while the recorders and the counting relay are still installed.
    GcGameRigTest::TearDown();
    for (const Module& m : modules) m.install(false);
    CommRelaySet(relay);
    // Mission 426 and 415 set these.
    GcSetCurrentTerritory(territory);
    // Takes the bit pattern saved in SetUp, not a number converted from the float.
    GcSetServerLoad(loadBits);
  }
  int32_t territory = 0;
  uint32_t loadBits = 0;
  CommRelayFn relay = nullptr;
  // Built with the fixture, before SetUp runs, and constant afterwards, so TearDown removes
  // exactly the modules that SetUp installed.
  const std::vector<Module> modules = EveryModule();
  // Its recorded calls are counted under "world", the name kElsewhere gives to the messages that
  // leave the mission client for this service.
  MsWorldRecorder world;
};

TEST_F(GameChannelLoopbackTest, EveryIdOfTheChannelReachesItsFakeAndTheServer) {
  // A fixed seed starts the generator in the same state on each run, so a failure does not depend
  // on a chance starting point.
  std::mt19937 rng(4162);
  // Only incoming rows are entered, since an outgoing message may carry the same number. The key
  // is the id alone, so if two modules claimed one incoming id, the later module would take it
  // over.
  std::map<uint32_t, const char*> owner;  // incoming id -> module
  for (const Module& m : modules)
    for (uint32_t i = 0; i < m.count; ++i)
      if (m.rows[i].incoming) owner[m.rows[i].id] = m.name;
  // The communication block is not in the module list, so its incoming row is entered separately,
  // under the name that the relay counter reports to.
  for (uint32_t i = 0; i < g_CommRowCount; ++i)
    if (g_CommRows[i].incoming) owner[g_CommRows[i].id] = "relay";
  // Calls expected per recorder name. It is filled in the same pass that scripts the server's
  // messages, which keeps the expected counts in step with what is sent.
  std::map<std::string, size_t> want;
  LoopbackScript script;
  const LoopbackProtocol& all = LoopbackGameProtocol();
  std::set<uint32_t> withSender;
  for (uint32_t i = 0; i < all.rowCount; ++i) {
    const MsgRowDesc& row = all.rows[i];
    // An outgoing row gives the server nothing to send. Its id is only collected, to be compared
    // with EverySender() further down, unless its target says that it has no sender.
    if (!row.incoming) {
      // The connection's own outgoing rows (9, 11) are its own business.
      if (std::string(row.target) != "NoSender" && !(row.id == 9 || row.id == 11) ) withSender.insert(row.id);
      continue;
    }
    // Skipped before a record is built, so it is neither sent nor counted. Sending it would end
    // the session in the middle of the script.
    if (row.id == kServerEnds) continue;
    MsgBuiltRecord rec = MsgBuildRecord(row.format, row.words, MsgPick::kRandom, rng);
    // Random values would seldom make the two counts agree, and a dropped message would leave the
    // wait for the total one call short. The four bytes at offset 8 are therefore copied over the
    // four at offset 44 before the record is sent.
    if (owner.count(row.id) && std::string(owner[row.id]) == "character" && row.id == 219)
      memcpy(rec.sent.data() + 44, rec.sent.data() + 8, 4);  // equal counts: not dropped
    // Byte 4 is the first one after the four-byte message id. Setting it to 1 selects the start
    // case instead of leaving the choice to the random value.
    if (owner.count(row.id) && std::string(owner[row.id]) == "mission" && row.id == 431) rec.sent[4] = 1;  // starts
    // Rows that no module owns, such as the connection's own, are sent as well, but the counting
    // below leaves them out.
    script.SendRecord(rec.sent);
    const auto other = kElsewhere.find(row.id);
    const bool ownerKnown = owner.count(row.id) != 0;
    // An entry in kElsewhere overrides the owner. Message 404 adds one to "world" and nothing to
    // its module, 320 has a null name and adds nothing at all, and an id without an entry adds one
    // to its owner.
    if (other != kElsewhere.end() && ownerKnown) {
      if (other->second) ++want[other->second];
    } else if (ownerKnown) {
      ++want[owner[row.id]];
    }
  }
  // Answers the client gives on its own: the frame rate (12), mission 144 (399).
  script.Expect(11).Expect(144);
  // Kept in one variable because both passes use it: the expectations are scripted here, and the
  // calls are made after the incoming messages have arrived.
  const std::vector<Sender> senders = EverySender();
  std::set<uint32_t> sent;
  // Each entry adds its own expectation, even for an id already expected. Message 144 is thus
  // expected twice, once as the client's own answer to 399 and once from its sender in this list.
  for (const Sender& s : senders) {
    script.Expect(s.id);
    sent.insert(s.id);
  }
  // A sender for every outgoing row that has one, and no other.
  for (uint32_t id : withSender) EXPECT_TRUE(sent.count(id)) << "no sender of " << id << " in EverySender()";
  // Together with the loop above this makes the two sets equal. A new outgoing row without a
  // sender entry fails there, and an entry whose id has no row, or has one marked NoSender, fails
  // here.
  for (uint32_t id : sent) EXPECT_TRUE(withSender.count(id)) << id << " has no row with a sender";
  // The script is complete at this point and is handed over before the servers start, so the
  // server has its full list of messages when the client connects.
  game1.SetScript(script);
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  // Everything below needs a live connection, so a failed connect ends the test here instead of
  // running into the long wait.
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  // The sum over all recorder names, which is the number of calls to wait for before the results
  // are compared.
  const size_t total = [&] {
    size_t n = 0;
    for (const auto& [name, count] : want) n += count;
    return n;
  }();
  // Takes a fresh snapshot on each call, under the same names as the expected counts. A recorder
  // without calls still appears, with zero, so the final comparison covers it too.
  auto got = [&] {
    std::map<std::string, size_t> calls;
    for (const Module& m : modules) calls[m.name] = m.calls();
    calls["world"] = world.calls.list.size();
    calls["relay"] = g_relayCalls.load();
    return calls;
  };
  // Steps the client until enough calls have come in. Because the condition is "at least", a
  // surplus call ends the wait as well and is left for the comparison by name to report.
  ASSERT_TRUE(StepUntil([&] {
    size_t n = 0;
    for (const auto& [name, count] : got()) n += count;
    return n >= total;
  }));
  // The total alone could hide a misdirected message: one call too many for "party" and one too
  // few for "item" still add up. Comparing by name shows both. A name that was never expected
  // reads as zero in want, so its recorder must have stayed silent.
  for (auto& [name, count] : got()) EXPECT_EQ(count, want[name]) << name;

  // The senders take no connection argument, so they are run inside the client's context. This
  // comes after the incoming calls have been compared, so nothing a sender sets off can disturb
  // those counts.
  InContext([&] {
    // A sender's result of 1 only covers the client's side. Whether the message arrived is settled
    // by the server's script, which has to run to its end.
    for (const Sender& s : senders) EXPECT_EQ(s.send(), 1) << s.id;
  });
  ExpectScriptRunsToItsEnd(game1.Log());
  // Checked on both sides, the client still holding its game connection and the server having
  // counted no close, since a rejected message could cost the connection even after the counts had
  // matched.
  EXPECT_NE(GcGameConnection(), nullptr);
  EXPECT_EQ(game1.Closed(), 0u);
}

}  // namespace

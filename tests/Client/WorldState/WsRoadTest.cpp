// The road of entering a map, end to end through the real clients: the
// connection layer's events handed to the mission client, the game servers'
// scripts (tests/support/loopback/scripts, the same files the loopback tool
// runs by hand) sent through the real packer and parser, what the clients
// send decoded as the server reads it, and every step checked through the
// clients' accessors and the game events they broadcast.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Cinematic/CiCliInternal.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Client/Party/PyCliInternal.h"
#include "Client/Trade/TrdCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentInternal.h"
#include "Item/ItCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcGameApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/FuzzSeeds.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/loopback/LoopbackAuthServer.h"
#include "support/worldstate/MsCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <bit>
#include <fstream>
#include <functional>
#include <random>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The demo map: 4 x 4 blocks of 3,072 units from (0, 0).
constexpr float kRoadMapSide = 12288;
constexpr const char* kRoadScripts = "tests/support/loopback/scripts/";
// The session's map (kind 2: it can be rejoined) and its game servers' addresses.
constexpr uint32_t kRoadMap = 33;
constexpr uint16_t kRoadPort = 0x0100;
constexpr uint32_t kRoadConnecting = 0x1000010F, kRoadResult = 0x10000110, kRoadEntered = 0x10000096,
                   kRoadClosed = 0x1000010E;

// A script file cut at its "# stage: NAME" lines, each stage parsed alone
// with the file's line numbers kept.
struct RoadStage {
  std::string name;
  LoopbackScript script;
};
std::vector<RoadStage> RoadStages(const std::string& file) {
  std::ifstream in(kRoadScripts + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::pair<std::string, std::string>> texts;
  std::string line, padding;
  while (std::getline(in, line)) {
    if (line.rfind("# stage: ", 0) == 0) texts.push_back({line.substr(9), padding});
    if (!texts.empty()) texts.back().second += line;
    for (auto& t : texts) t.second += '\n';
    padding += '\n';
  }
  std::vector<RoadStage> stages;
  for (auto& [name, text] : texts) {
    RoadStage s{name, {}};
    std::string error;
    EXPECT_TRUE(s.script.Parse(text, LoopbackGameProtocol(), &error)) << file << ": " << error;
    stages.push_back(std::move(s));
  }
  return stages;
}

// What the mission client asked of the connection layer, one line per call.
std::vector<std::string> g_roadCalls;
std::string RoadN(int64_t v) { return std::to_string(v); }
const MsCliConnProcs kRoadConn = {
    [] { g_roadCalls.push_back("travel"); },
    [](uint32_t type, uint32_t map, uint32_t, int32_t, const wchar*, const uint8_t*, const uint8_t*, uint32_t) {
      g_roadCalls.push_back("travelTo " + RoadN(type) + " " + RoadN(map));
    },
    [](uint32_t type, uint32_t map, const SockAddr& address, uint32_t serverValue, uint32_t, uint32_t) {
      g_roadCalls.push_back("connect " + RoadN(type) + " " + RoadN(map) + " " + RoadN(address.addr >> 24) + " " +
                            RoadN(serverValue));
    },
    [] { g_roadCalls.push_back("disconnect"); },
    [](uint32_t kind) { g_roadCalls.push_back("cancel " + RoadN(kind)); },
};

std::string RoadHex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "hex:";
  for (size_t i = 0; i < n; ++i) s += kDigits[bytes[i] >> 4], s += kDigits[bytes[i] & 15];
  return s;
}

// A server message: fields of the script's notation, or a record built here.
struct RoadMsg {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
  std::vector<uint8_t> record;
};

// Message 420: the session's map at stamp 0; the record reserves room for 16 pairs.
RoadMsg RoadStamps() {
  std::vector<uint32_t> words = {420, 1, kRoadMap, 0};
  words.resize(2 + 2 * 16);
  RoadMsg m{420, {}, std::vector<uint8_t>(words.size() * 4)};
  memcpy(m.record.data(), words.data(), m.record.size());
  return m;
}

// Every server message of the session on the rig in order: the first
// server's entry, the stamps, the rest of its stages, then the second
// server's but its farewell.
std::vector<RoadMsg> RoadServerMessages(size_t* firstServer = nullptr) {
  std::vector<RoadMsg> all;
  auto add = [&all](const RoadStage& stage) {
    for (const LoopbackStep& s : stage.script.Steps())
      if (s.kind == LoopbackStep::kSend) all.push_back({s.id, s.fields, {}});
  };
  const std::vector<RoadStage> first = RoadStages("game1.txt");
  for (size_t i = 0; i < first.size(); ++i) {
    add(first[i]);
    if (i == 0) all.push_back(RoadStamps());
  }
  if (firstServer) *firstServer = all.size();
  // The farewell ends a real connection; on the rig the test posts the loss.
  for (const RoadStage& stage : RoadStages("game2.txt"))
    if (stage.name != "farewell") add(stage);
  return all;
}

SockAddr RoadServer(uint8_t last) {
  SockAddr a{};
  a.family = SOCK_ADDR_FAMILY_INET;
  a.port = kRoadPort;  // in network order: the client puts its own port in
  a.addr = 0x0000007Fu | uint32_t(last) << 24;
  return a;
}

class WsRoadTest : public MsCliKit {
 protected:
  void SetUp() override {
    PyCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    TrdCliInstallFactory();
    MsCliKit::SetUp();
    FriendStart();
    FriendAdd(u"CharAnn", u"Ann", 3);  // a local entry: the list is the process's
    CtChatEditStart();
    camera = FrCreate(FrGetRoot(), 0, 0, RoadCameraAnswer, 0, u"RoadCamera");
    FrListen(camera, GameEvtCameraQuery::kNumber);
    g_roadCalls.clear();
    MsCliSetConnProcs(&kRoadConn);
    prefs.emplace();
    AgSetMapBounds(0, 0, kRoadMapSide, kRoadMapSide);
  }
  void TearDown() override {
    prefs.reset();
    MsCliSetConnProcs(nullptr);
    FrDestroy(camera);
    CtChatEditStop();
    FriendStop();
    MsCliKit::TearDown();
  }

  // A connection event as the event system hands it to its handler.
  void Post(uint32_t code, const void* record, uint32_t size) {
    std::vector<uint8_t> event(sizeof(EvtPostBody) + size);
    const EvtPostBody body{code, 0, size};
    memcpy(event.data(), &body, sizeof body);
    if (size) memcpy(event.data() + sizeof body, record, size);
    uint32_t stop = 0;
    const EvtDispatchInfo info{0, EVT_POSTED, uint32_t(event.size()), &stop, nullptr};
    MsCliOnConnEvent(&info, event.data());
  }
  void Travelled(uint32_t map, uint8_t server, uint32_t key) {
    GcTravelRecord r{};
    r.result = 0, r.wordA = 1, r.wordB = map, r.wordC = 1, r.address = RoadServer(server), r.key = key;
    Post(GC_EVENT_TRAVEL, &r, sizeof r);
  }
  void Connected(uint8_t server) {
    GcConnectRecord r{};
    r.result = 0, r.address = RoadServer(server);
    Post(GC_EVENT_GAME_CONNECT, &r, sizeof r);
  }
  void Closed(uint32_t code) { Post(GC_EVENT_GAME_LOST, &code, sizeof code); }

  void Road();
  // Checks that hold in the strict session only.
  template <class F>
  void Check(F check) {
    if (strict) check();
  }
  void Deliver(const RoadMsg& m) {
    if (m.record.empty()) Send(m.id, m.fields);
    else rig.Deliver(m.record);
  }
  // The server's next message, after the duplicates placed before it.
  void Serve(const RoadMsg& m) {
    if (served < extras.size())
      for (const RoadMsg& e : extras[served]) Deliver(e);
    ++served;
    Deliver(m);
  }
  // The next stage of `stages`, which must be `name`: its sends and, when
  // strict, its expects; `after` runs after each message sent.
  void Stage(std::vector<RoadStage>& stages, size_t* next, const std::string& name,
             const std::function<void(uint32_t)>& after = nullptr) {
    ASSERT_LT(*next, stages.size()) << "no stage " << name;
    ASSERT_EQ(stages[*next].name, name);
    SCOPED_TRACE("stage " + name);
    for (const LoopbackStep& s : stages[(*next)++].script.Steps()) {
      if (s.kind == LoopbackStep::kSend) {
        Serve({s.id, s.fields, {}});
        if (after) after(s.id);
      } else if (s.kind == LoopbackStep::kExpect) {
        if (strict) Expect(s.id, s.fields);
      } else {
        FAIL() << "line " << s.line << ": only sends and expects run on the rig";
      }
      ASSERT_FALSE(HasFatalFailure());
    }
    if (strict) rig.ExpectNothingMore();
    else rig.Sent();  // whatever the duplicates made the clients answer
  }
  std::vector<uint32_t> EventNumbers(std::initializer_list<uint32_t> only) const {
    std::vector<uint32_t> numbers;
    for (const GameEvtKept& e : events.Events())
      if (std::find(only.begin(), only.end(), e.Number()) != only.end()) numbers.push_back(e.Number());
    return numbers;
  }

  static uint32_t RoadCamera(float seconds) {
    Vec3 p, l;
    float fov = 0;
    uint32_t flags = 0xFF;
    CiCliGetCamera(&p, &l, seconds, &fov, &flags);
    return flags;
  }
  static void RoadAt(uint32_t agent, float x, float y, float within = 0.5f) {
    AgPos p;
    AgGetAgentPosition4(&p, agent);
    EXPECT_NEAR(p.x, x, within) << "agent " << agent;
    EXPECT_NEAR(p.y, y, within) << "agent " << agent;
  }

  // The game view's answer to the cinematic's camera query.
  static uint32_t RoadCameraAnswer(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    if (msg->message != GameEvtCameraQuery::kNumber) return 0;
    auto* rec = GameEvtRecordOf<GameEvtCameraQuery>(p1);
    *rec->position = Vec3{6144, 6000, 100};
    *rec->lookAt = Vec3{6144, 6144, 0};
    *rec->fieldOfView = 1.0f;
    return 0;
  }

  std::optional<PrDefaultsScope> prefs;
  FrId camera = 0;
  bool strict = true;
  size_t served = 0;                        // server messages delivered, duplicates aside
  std::vector<std::vector<RoadMsg>> extras;  // [k]: the duplicates sent before message k
};

// The session, strict or with the duplicates in `extras` (see Serve).
void WsRoadTest::Road() {
  std::vector<RoadStage> first = RoadStages("game1.txt");
  std::vector<RoadStage> second = RoadStages("game2.txt");
  size_t at = 0, at2 = 0;
  const uint8_t identity[16] = {0xB1};
  MsCliSetCharacterName(u"Yara");
  MsCliSetIdentity(identity);
  ChCliContext* characters = ChCliGetContext();
  ASSERT_NE(characters, nullptr);

  // Travel and connect: the connection layer's answers.
  Travelled(kRoadMap, 3, 0xC0FFEE01);
  Check([&] { EXPECT_EQ(g_roadCalls, std::vector<std::string>{"connect 1 33 3 3237998081"}); });
  Connected(3);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "enter"));
  Check([&] {
    EXPECT_EQ(EventNumbers({kRoadConnecting, kRoadResult, kRoadEntered, kRoadClosed}),
              (std::vector<uint32_t>{kRoadConnecting, kRoadResult, kRoadEntered}));
    EXPECT_EQ(MsCliGetMapId(), kRoadMap);
    EXPECT_EQ(ConstGetMission(kRoadMap)->words[MISSION_W_KIND], 2u) << "the session's map can be rejoined";
  });

  // The maps' stamps (a group: built here), then the maps the client knows.
  Serve(RoadStamps());
  Check([&] {
    uint8_t known[MS_CLI_CACHE_KNOWN_BYTES] = {};
    known[kRoadMap / 8] = uint8_t(1u << (kRoadMap % 8));
    Expect(153, {{2, RoadHex(known, sizeof known)}});
    rig.ExpectNothingMore();
    EXPECT_EQ(MsCliManCacheMatches(kRoadMap, 0), 1);
  });

  // The instance is ready: the reconnect record is written.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "ready"));
  Check([&] {
    EXPECT_TRUE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
    EXPECT_TRUE(ctx->connFlags & MS_CLI_CONN_RECONNECT_TIMER);
  });

  // What outlives the map (checked after the close).
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "kept"));
  const uint32_t questBits = ChCliGetQuestDoneBits().count;
  const uint32_t labelCells = ItCliCtx()->labelCells;
  Check([&] {
    EXPECT_GT(questBits, 0u);
    EXPECT_EQ(characters->progressBits[0].Count(), 1u);
    EXPECT_NE(ChCliGetTitleRank(3), nullptr);
    EXPECT_GT(labelCells, 0u);
    EXPECT_EQ(AcctUnlocksComplete(), 1u);
  });
  AcctTemplateScan(ACCT_TEMPLATE_SKILL);
  ASSERT_EQ(AcctTemplateScanned(ACCT_TEMPLATE_SKILL), 1);

  // Players and their agents enter; the own character is player 3's.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "agents"));
  Check([&] {
    for (uint32_t agent : {10u, 11u}) EXPECT_EQ(AgIsAgentPresent(agent), 1) << agent;
    EXPECT_EQ(ChCliFindPlayerByName(u"Ann"), 4u);
    ASSERT_NE(characters->ownObject, nullptr);
    EXPECT_EQ(characters->ownObject->agentId, 10u);
    RoadAt(11, 6400, 6144);
  });

  // The server world moves Ann in steps of 250 ms; the client world follows
  // in frames of 25 ms: 144 units north, then 144 west.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "moves", [](uint32_t id) {
    if (id == 31)
      for (int f = 0; f < 10; ++f) ClientFrame(25);
  }));
  Check([&] {
    // The client world may trail the server's by up to 50 ms (14.4 units).
    RoadAt(11, 6256, 6288, 14.5f);
    EXPECT_TRUE(AgIsMoving(AgFind(AgWorldGet(), AG_WORLD_CLIENT, 11)));
  });

  // The player walks: the client tells the server.
  const float north[2] = {0, 1};
  ChCliWalkDirection(north, 1, 100, 0, 1);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "walk"));

  // A chat line goes out, as the chat window sends it, and comes back with
  // its sender's name resolved.
  CtChatEditAddLine(u"hello there");
  CommCliSendChat(u"hello there", 0);
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "chat"));
  Check([&] {
    EXPECT_EQ(CommCliGetNextSlot(), 1u);
    const auto lines = events.Of<GameEvtCommText>();
    ASSERT_EQ(lines.size(), 1u);
    const wchar* heard = lines[0]->RecordAs<GameEvtCommText>()->text;
    ASSERT_NE(heard, nullptr);
    const std::u16string sender = TextFormatId(2729, 7, u"Yara", 0);
    EXPECT_EQ(std::u16string(heard),
              std::u16string(TextAppendId(TextFormatId(700, 10, sender.c_str(), 7, u"hello there", 0), 11)));
  });

  // The own agent's inventory: a bag and an item in it.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "inventory"));
  Check([&] {
    EXPECT_NE(ItCliInvFind(10), nullptr);
    ASSERT_NE(ItCliItemFind(20), nullptr);
    EXPECT_EQ(ItCliGetItemQuantity(20), 2u);
    EXPECT_EQ(ItCliGetItemSlot(20), 2u);
    EXPECT_EQ(ItCliItemFind(20)->state & IT_STATE_COMPLETE, IT_STATE_COMPLETE);
  });

  // A party of both players, the own one.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "party"));
  Check([&] {
    EXPECT_EQ(PyCliGetPlayerPartyId(), 5u);
    EXPECT_EQ(PyCliGetPartyMemberCount(5), 2u);
  });

  // A trade: opened by the server, an item offered, ended.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "trade-open"));
  ASSERT_NE(TrdCliGetContext(), nullptr);
  Check([&] { EXPECT_TRUE(TrdCliGetContext()->flags & TRD_FLAG_OPEN); });
  const int offered = TrdCliRequestAddItem(20, 1);
  Check([&] { EXPECT_EQ(offered, 1); });
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "trade-end"));
  Check([&] {
    EXPECT_FALSE(TrdCliGetContext()->flags & TRD_FLAG_OPEN);
    EXPECT_EQ(events.Of<GameEvtTradeEnded>().size(), 1u);
  });

  // A cinematic, until the camera query that reaches its last event ends it.
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "cinematic"));
  Check([&] {
    EXPECT_TRUE(CiCliIsActive());
    EXPECT_EQ(events.Of<GameEvtCinematicBegun>().size(), 1u);
  });
  // The game view asks for the camera while a cinematic runs.
  const uint32_t halfway = CiCliIsActive() ? RoadCamera(0.5f) : 0;
  const uint32_t end = CiCliIsActive() ? RoadCamera(1.0f) : 0;
  Check([&] {
    EXPECT_EQ(halfway & CI_CAMERA_ENDED, 0u);
    EXPECT_EQ(end & CI_CAMERA_ENDED, CI_CAMERA_ENDED);
    EXPECT_FALSE(CiCliIsActive());
    EXPECT_EQ(events.Of<GameEvtCinematicEnded>().size(), 1u);
  });

  // A redirect to the second server: it connects there; the old connection
  // says goodbye (the connection layer's, not on the rig) and is lost.
  g_roadCalls.clear();
  ASSERT_NO_FATAL_FAILURE(Stage(first, &at, "redirect"));
  Check([&] { EXPECT_EQ(g_roadCalls, std::vector<std::string>{"connect 1 33 4 3237998082"}); });
  ASSERT_EQ(first[at++].name, "goodbye");
  EXPECT_EQ(at, first.size()) << "stages of the first server left";
  Closed(1);
  Connected(4);
  ASSERT_NO_FATAL_FAILURE(Stage(second, &at2, "enter"));
  ASSERT_EQ(second[at2++].name, "farewell");
  EXPECT_EQ(at2, second.size());
  Check([&] {
    EXPECT_TRUE(ctx->instanceFlags & MS_CLI_FLAG_IN_GAME);
    EXPECT_EQ(ctx->nextServer.serverValue, 0xC0FFEE02u);
    EXPECT_EQ(EventNumbers({kRoadConnecting, kRoadResult, kRoadEntered, kRoadClosed}),
              (std::vector<uint32_t>{kRoadConnecting, kRoadResult, kRoadEntered, kRoadConnecting, kRoadClosed,
                                     kRoadResult, kRoadEntered}));
  });
  EXPECT_EQ(served, RoadServerMessages().size()) << "the session's messages as RoadServerMessages lists them";
  if (served < extras.size())
    for (const RoadMsg& m : extras[served]) Deliver(m);

  // The server closes the connection with code 7 (its farewell ends a real
  // connection; here the connection layer's loss is posted). The agent view, which
  // would clear the agent world as the map goes, is not built: its clear is
  // called here in its place.
  const uint32_t friends = FriendGetTotal();
  ASSERT_GT(friends, 0u);
  Closed(7);
  AgWorldClear(1);
  EXPECT_FALSE(ctx->instanceFlags & MS_CLI_FLAG_IN_GAME);
  // Every per-instance state is empty.
  for (uint32_t agent : {10u, 11u}) EXPECT_EQ(AgIsAgentPresent(agent), 0) << agent;
  EXPECT_EQ(ItCliInvFind(10), nullptr);
  EXPECT_EQ(ItCliItemFind(20), nullptr);
  EXPECT_EQ(PyCliGetPlayerPartyId(), 0u);
  EXPECT_EQ(PyCliGetContext()->parties.Count(), 0u);
  EXPECT_FALSE(TrdCliGetContext()->flags & TRD_FLAG_OPEN);
  EXPECT_FALSE(CiCliIsActive());
  EXPECT_EQ(CiCliGetContext()->cinematic, nullptr);
  EXPECT_EQ(CommCliGetNextSlot(), 0u) << "the communication ring starts again at slot 0";
  EXPECT_EQ(CommCliGetLine(0), nullptr);
  EXPECT_EQ(characters->ownObject, nullptr);
  EXPECT_EQ(characters->players.Count(), 0u);
  EXPECT_TRUE(GuCliGetContext()->guilds.empty());
  // What the process keeps.
  EXPECT_EQ(FriendGetTotal(), friends);
  EXPECT_EQ(std::u16string(CtChatEditOlder()), u"hello there");
  CtChatEditEndBrowse();
  // What the clients keep.
  EXPECT_EQ(AcctTemplateScanned(ACCT_TEMPLATE_SKILL), 1);
  AcctTemplateForget(ACCT_TEMPLATE_SKILL);
  Check([&] {
    EXPECT_EQ(EventNumbers({kRoadClosed}).size(), 2u);
    EXPECT_EQ(ChCliGetQuestDoneBits().count, questBits);
    EXPECT_EQ(characters->progressBits[0].Count(), 1u);
    ASSERT_NE(ChCliGetTitleRank(3), nullptr);
    EXPECT_EQ(ChCliGetTitleRank(3)->value, 57u);
    EXPECT_EQ(ItCliCtx()->labelCells, labelCells);
    EXPECT_EQ(AcctUnlocksComplete(), 1u);
    // The reconnect record is written at the close: within 10 minutes the
    // client rejoins from it.
    ASSERT_TRUE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
    g_roadCalls.clear();
    TimeAdvanceFake(9 * 60000);
    ASSERT_EQ(MsCliReconnect(), 1);
    EXPECT_EQ(g_roadCalls, std::vector<std::string>{"connect 1 33 4 3237998082"});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{}) << "a well-formed session refuses nothing";
  });
}

TEST_F(WsRoadTest, EnteringAMapEndToEnd) { Road(); }

// The script values the session's files use: decimals for float and vector
// fields, \uXXXX units in texts; what does not fit is refused.
TEST(WsRoadScriptValues, DecimalsAndUnits) {
  LoopbackGameRegisterServerSides();
  const LoopbackProtocol& game = LoopbackGameProtocol();
  struct Case {
    uint32_t id, field;
    std::string value;
    std::vector<uint32_t> words;  // the field's slot; empty: refused
  };
  const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  const Case cases[] = {
      {42, 2, "100.5,-20", {f(100.5f), f(-20.0f)}},
      {42, 2, "1.5", {f(1.5f), 0}},
      {42, 2, "0x43900000", {f(288.0f), 0}},
      {40, 2, "288.0", {f(288.0f)}},
      {40, 2, "-0.25", {f(-0.25f)}},
      {42, 2, "1.0,2.0,3.0", {}},
      {42, 2, "1.5x", {}},
      {42, 2, ",1.0", {}},
      {40, 2, "1.0,2.0", {}},
      {40, 2, "1e39.", {}},
      {93, 1, "\"a\\u0101b\"", {'a' | 0x101u << 16, 'b'}},
      {93, 1, "\"\\u0001\"", {1}},
      {93, 1, "\"\\u12\"", {}},
      {93, 1, "\"\\u00zz\"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " f" + std::to_string(c.field) + "=" + c.value);
    const MsgRowDesc* row = game.Row(c.id, true);
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> record;
    std::string error;
    const bool packed = LoopbackPackRecord(*row, {{c.field, c.value}}, &record, &error);
    ASSERT_EQ(packed, !c.words.empty()) << error;
    if (!packed) {
      EXPECT_NE(error.find("f" + std::to_string(c.field)), std::string::npos) << error;
      continue;
    }
    std::vector<uint32_t> words(c.words.size());
    memcpy(words.data(), record.data() + LoopbackFieldOffset(*row, c.field), 4 * words.size());
    EXPECT_EQ(words, c.words);
  }
  // The session's files parse as the tool parses them.
  LoopbackScript auth;
  std::string error;
  EXPECT_TRUE(auth.ParseFile(std::string(kRoadScripts) + "auth.txt", LoopbackAuthProtocol(), &error)) << error;
  for (const char* file : {"game1.txt", "game2.txt"}) {
    LoopbackScript script;
    EXPECT_TRUE(script.ParseFile(std::string(kRoadScripts) + file, game, &error)) << file << ": " << error;
  }
}

// The game-session fuzz target starts from the whole session's messages.
TEST_F(WsRoadTest, GameSessionSeeds) {
  std::vector<std::vector<uint8_t>> records;
  for (const RoadMsg& m : RoadServerMessages())
    records.push_back(m.record.empty() ? wsseeds::Record(rig.table, m.id, m.fields) : m.record);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession",
                         {{"entering-a-map", wsseeds::Whole(stream)}, {"entering-a-map-cut", wsseeds::Cut(stream)}});
}

// The same session with every server message sent once more at a random
// position: nothing asserts, and the state the close empties is empty.
class WsRoadTwiceTest : public WsRoadTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(WsRoadTwiceTest, EveryMessageTwice) {
  size_t firstServer = 0;
  const std::vector<RoadMsg> all = RoadServerMessages(&firstServer);
  std::mt19937 random(GetParam());
  extras.assign(all.size() + 1, {});
  std::vector<std::pair<size_t, size_t>> placed;  // {position, message}
  for (size_t i = 0; i < all.size(); ++i) {
    const size_t p = std::uniform_int_distribution<size_t>(0, all.size())(random);
    extras[p].push_back(all[i]);
    placed.push_back({p, i});
  }
  strict = false;
  Road();
  // Refusals that a duplicate always meets: an agent that entered twice
  // (the agent world outlives the redirect), an inventory created twice
  // while the first server's instance lasts.
  const struct {
    uint32_t id;
    const char* line;
    bool sameInstance;
  } kRefusals[] = {{33, "agent id taken", false}, {327, "the inventory exists", true}};
  for (const auto& r : kRefusals) {
    size_t expected = 0;
    for (auto [p, i] : placed)
      if (all[i].id == r.id) expected += !r.sameInstance || (p < firstServer) == (i < firstServer);
    EXPECT_EQ(log.Count(r.line), expected) << r.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WsRoadTwiceTest, testing::Range(1u, 21u));

}  // namespace

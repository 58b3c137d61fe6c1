// Travel and the game connection through the world-state kit: the
// connection layer's events handed to the mission client's handler, the
// server's messages through the real packer and parser, the connection
// layer's requests and the clients' resets recorded, and the reconnect
// record in the in-memory archive.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Net/Connection/GcGameApi.h"
#include "Net/Proto/MsnTeamApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Pr/PrInternal.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/fakes/MemArchive.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/worldstate/MsCliKit.h"
#include "support/worldstate/WsSeeds.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the mission client asked of the connection layer, one line per call.
std::vector<std::string> g_msGameCalls;
// Takes 64 bits so that signed and unsigned values both keep their worth. Callers cast to int32_t
// where an unsigned field carries -1, which would otherwise read 4294967295.
std::string MsGameN(int64_t v) { return std::to_string(v); }

// The entries are positional and must follow the order of MsCliConnProcs: travel, travel to,
// connect, disconnect, cancel. The lambdas capture nothing, since they have to become plain
// function pointers; that is why the calls collect in a global.
const MsCliConnProcs kMsGameRecorder = {
    [] { g_msGameCalls.push_back("travel"); },
    [](uint32_t type, uint32_t map, uint32_t district, int32_t territory, const wchar*, const uint8_t*,
       const uint8_t* target, uint32_t language) {
      // The line reads type, map, district, territory, language and the first byte of the target.
      // A null target gives t0, the same as a target that starts with 0.
      g_msGameCalls.push_back("travelTo " + MsGameN(type) + " " + MsGameN(map) + " " + MsGameN(int32_t(district)) +
                              " " + MsGameN(territory) + " " + MsGameN(int32_t(language)) + " t" +
                              MsGameN(target ? target[0] : 0));
    },
    [](uint32_t type, uint32_t map, const SockAddr& address, uint32_t serverValue, uint32_t guildValue,
       uint32_t travelFlag) {
      // The line reads type, map, port, server value, guild value and travel flag. The port alone
      // stands for the address, so tests tell servers apart by port.
      g_msGameCalls.push_back("connect " + MsGameN(type) + " " + MsGameN(map) + " a" + MsGameN(address.port) + " " +
                              MsGameN(serverValue) + " " + MsGameN(guildValue) + " " + MsGameN(travelFlag));
    },
    [] { g_msGameCalls.push_back("disconnect"); },
    [](uint32_t kind) { g_msGameCalls.push_back("cancel " + MsGameN(kind)); },
};

// The first map of the fixture data with this kind.
uint32_t MsGameMapOfKind(uint32_t kind) {
  for (uint32_t map = 0; map < MS_CLI_MAP_NONE; ++map) {
    if (ConstGetMission(map)->words[MISSION_W_KIND] == kind) return map;
  }
  // This failure does not stop the test: the caller goes on with map 0, already marked as failed.
  ADD_FAILURE() << "the fixture data has no map of kind " << kind;
  return 0;
}

SockAddr MsGameAddr(uint16_t port) {
  SockAddr a{};
  a.family = SOCK_ADDR_FAMILY_INET;
  a.port = port;
  a.addr = 0x0100007F;
  return a;
}

// Puts the mission client on a recorder in place of the connection layer. Travelled, Connected and
// Closed post the events that layer would raise, Server plays named steps of both events and
// messages, and the tests then read the flags in ctx, the recorded calls, the sent messages and
// the broadcasts. Reading through SentIds or EventNumbers also uses up what was read, so each look
// covers what happened since the last.
class MsCliGameTest : public MsCliKit {
 protected:
  void SetUp() override {
    MsCliKit::SetUp();
    ASSERT_NE(ctx, nullptr);
    g_msGameCalls.clear();
    // The recorder has to be in place before the first event, or a request would not reach
    // g_msGameCalls.
    MsCliSetConnProcs(&kMsGameRecorder);
    prefs.emplace();
    savedPrefs[0] = PrGetValue(10), savedPrefs[1] = PrGetValue(11);
    // The ready message reads preferences 10 and 11. Fixed values make it the same on each run,
    // and both are put back in TearDown.
    PrStoreValue(10, 2, false), PrStoreValue(11, 3, false);
    kindTwo = MsGameMapOfKind(2);
  }
  void TearDown() override {
    // Restored while the defaults scope still stands, in the reverse of the order in SetUp.
    PrStoreValue(10, savedPrefs[0], false), PrStoreValue(11, savedPrefs[1], false);
    prefs.reset();
    MsCliSetConnProcs(nullptr);
    // Some tests install reset recorders; null takes them out again for the next test.
    MsCliSetResetProcs(nullptr);
    MsCliKit::TearDown();
  }

  // The defaults reappear in the expected lines: port 9 and key 77 give the "a9 77" of a connect,
  // and district 4 comes back as the extra value of a refused travel.
  void Travelled(uint32_t result, uint32_t type, uint32_t map, uint32_t district = 4, uint16_t port = 9) {
    GcTravelRecord r{};
    r.result = result, r.wordA = type, r.wordB = map, r.wordC = district, r.address = MsGameAddr(port), r.key = 77;
    Post(GC_EVENT_TRAVEL, &r, sizeof r);
  }
  void Connected(uint32_t result, uint16_t port = 9) {
    GcConnectRecord r{};
    r.result = result, r.address = MsGameAddr(port);
    Post(GC_EVENT_GAME_CONNECT, &r, sizeof r);
  }
  void Closed(uint32_t code) { Post(GC_EVENT_GAME_LOST, &code, sizeof code); }

  // The server's messages as the tables below name them.
  void Server(const std::string& step) {
    // 5000 file time units ahead of our clock. The map message test expects exactly this
    // difference, so the clock must not move between here and the handling of the message.
    const std::string now = Hex64(TimeGetFileTime() + 5000);
    // Steps 29 to 31 are events of the connection layer; the larger numbers are server messages.
    if (step == "29") return Travelled(0, 1, kindTwo);
    if (step == "30") return Connected(0);
    if (step == "30 failed") return Connected(5);
    if (step == "31") return Closed(1);
    if (step == "398") return Send(398);
    if (step == "403") return Send(403);
    if (step == "414") return Send(414, {{1, "3"}, {2, MsGameN(kindTwo)}, {3, "0"}, {4, "2"}, {5, "1"}});
    if (step == "410") return Send(410, {{1, "300"}, {3, "1"}, {4, "64"}, {6, now}});
    if (step == "425") return Send(425, {{1, "3"}, {2, MsGameN(kindTwo)}, {7, "300"}, {12, "\"Yara\""}, {13, now}});
    // Names the next server: port 31, type 6, map 12 and server value 88. Once it is followed, the
    // recorder shows "connect 6 12 a31 88 0 0".
    if (step == "426") return Send(426, {{1, Hex(MsGameAddr(31))}, {2, "6"}, {3, "253"}, {4, "12"}, {5, "1"}, {6, "88"}});
    ADD_FAILURE() << "no step " << step;
  }
  static std::string Hex64(uint64_t v) {
    // Copied as it lies in memory, so the low byte comes first: 5000 is 0x1388 and gives
    // hex:8813000000000000 on a little-endian machine.
    uint8_t b[8];
    memcpy(b, &v, 8);
    return HexBytes(b, 8);
  }
  static std::string Hex(const SockAddr& a) { return HexBytes(&a, sizeof a); }
  static std::string HexBytes(const void* p, size_t n) {
    static const char* kDigits = "0123456789abcdef";
    std::string s = "hex:";
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = static_cast<const uint8_t*>(p)[i];
      // High half of the byte first, then the low half: 0x1F becomes "1f".
      s += kDigits[b >> 4], s += kDigits[b & 15];
    }
    return s;
  }
  // Time passes: the clock moves and the context's due timers run.
  void Pass(uint32_t ms) {
    // The faked clock and the event context's milliseconds are separate counts and must move by
    // the same amount. Drawing with 0 then runs the timers that have come due without adding time
    // of its own.
    TimeAdvanceFake(ms);
    EvtGetContext()->contextMs += ms;
    Draw(0);
  }
  // The ids of what the client sent since the last look.
  std::vector<uint32_t> SentIds() {
    std::vector<uint32_t> ids;
    for (const std::vector<uint8_t>& m : rig.Sent()) {
      uint32_t id = 0;
      // A sent message opens with its id in four bytes.
      memcpy(&id, m.data(), 4);
      ids.push_back(id);
    }
    return ids;
  }
  std::vector<uint32_t> EventNumbers() {
    std::vector<uint32_t> numbers;
    // Take empties the kept events, whereas events.Of leaves them for a further look.
    for (const GameEvtKept& e : events.Take()) numbers.push_back(e.Number());
    return numbers;
  }
  MsCliReconnectRecord StoredRecord() {
    const MemArchive::Bytes bytes = archive.Get(MS_CLI_RECONNECT_FILE, 0);
    MsCliReconnectRecord r{};
    // Parsed against the current build and minute, so this also fails for a record that is
    // damaged, too old or from another build.
    EXPECT_EQ(MsCliReconnectParse(uint32_t(bytes.size()), bytes.data(), AppGetBuildId(), TimeGetMinuteStamp(), &r), 1);
    return r;
  }
  // In a map of kind 2 through travel and connect, with the identity set.
  void EnterReconnectableMap() {
    const uint8_t identity[16] = {9, 8, 7};
    // The identity becomes part of the saved record. The reconnect test repeats these bytes to get
    // a match.
    MsCliSetIdentity(identity);
    // Kind 2 is one of the kinds that mark the next server as reconnectable, without which no
    // record is written.
    Travelled(0, 1, kindTwo);
    Connected(0);
    // The calls and events of getting here are dropped, so that a test counts its own alone.
    g_msGameCalls.clear();
    events.Take();
  }

  uint32_t kindTwo = 0;
  // Optional, so that the scope opens after the kit is up and closes before it goes down, not with
  // the fixture's construction.
  std::optional<PrDefaultsScope> prefs;
  uint32_t savedPrefs[2] = {};
};

constexpr uint32_t kMsGameConnecting = 0x1000010F, kMsGameResult = 0x10000110, kMsGameClosed = 0x1000010E,
                   kMsGameMapEntered = 0x10000096;

// ---- Event sequences ---------------------------------------------------------------------------

TEST_F(MsCliGameTest, EventSequencesSetTheFlagsSendAndBroadcast) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    uint32_t connFlags;
    std::vector<uint32_t> sent;
    std::vector<uint32_t> broadcasts;
    size_t connects;
  };
  // In the flags, 0x80 comes with the instance and 0x40 with the end of a connect, failed or not;
  // the ready message 152 goes out once when both are there, in either order. Observing adds 0x1
  // and sends 143 instead. 0x20 is a connect to a redirect's server under way: in the case ending
  // in 0xA0 the first connect's end starts the second, so 0x40 is not set and nothing is sent.
  const Case cases[] = {
      {"connected, then the instance", {"29", "30", "414"}, 0xC0, {152}, {kMsGameConnecting, kMsGameResult}, 1},
      {"the instance before the connect ended", {"29", "414", "30"}, 0xC0, {152}, {kMsGameConnecting, kMsGameResult}, 1},
      {"the instance alone", {"414"}, 0x80, {}, {}, 0},
      {"observing", {"30", "398"}, 0xC1, {143}, {kMsGameResult}, 0},
      {"a failed connect", {"29", "30 failed", "414"}, 0xC0, {152}, {kMsGameConnecting, kMsGameResult}, 1},
      // The next server's instance ahead of its connect's end: one ready, not one early and one more.
      {"a failed connect, then the instance before the next connect ended",
       {"29", "30 failed", "29", "414", "30"},
       0xC0,
       {152},
       {kMsGameConnecting, kMsGameResult, kMsGameConnecting, kMsGameResult},
       2},
      {"410 sets the clock and asks for the machine id", {"410"}, 0, {151}, {kMsGameMapEntered}, 0},
      {"425 announces without 151", {"425"}, 0, {}, {kMsGameMapEntered}, 0},
      {"426 while idle connects at once", {"426"}, 0x20, {}, {kMsGameConnecting}, 1},
      {"426 during a connect waits for its end",
       {"29", "414", "426", "30"},
       0xA0,
       {},
       {kMsGameConnecting, kMsGameResult, kMsGameConnecting},
       2},
      {"a close leaves the map", {"29", "30", "414", "31"}, 0, {152}, {kMsGameConnecting, kMsGameResult, kMsGameClosed}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one context, so each starts by leaving the last one's instance and clearing
    // the flags by hand.
    MsCliLeaveInstance();
    ctx->Reset();
    ctx->instanceFlags = 0;
    // Called to drain: messages from before the case must not count as its own. The next two lines
    // do the same for events and calls.
    SentIds();
    events.Take();
    g_msGameCalls.clear();
    for (const std::string& step : c.steps) Server(step);
    EXPECT_EQ(ctx->connFlags, c.connFlags);
    EXPECT_EQ(SentIds(), c.sent);
    EXPECT_EQ(EventNumbers(), c.broadcasts);
    size_t connects = 0;
    // A match at position 0 means the line starts with "connect". A "disconnect" line contains the
    // word too, but not at its start.
    for (const std::string& call : g_msGameCalls) connects += call.rfind("connect", 0) == 0;
    EXPECT_EQ(connects, c.connects);
  }
}

TEST_F(MsCliGameTest, RedirectDuringAConnectFollowsTheConnectWithAnnounce) {
  Server("29");
  Server("426");
  // 0x20 is the connect under way and 0x10 the redirect held back until it ends.
  EXPECT_EQ(ctx->connFlags & 0x30, 0x30u);
  EXPECT_EQ(g_msGameCalls.size(), 1u) << "the redirect waits";
  events.Take();
  Server("30");
  ASSERT_EQ(g_msGameCalls.size(), 2u);
  // The held values of message 426 come out unchanged, with no guild value and no travel flag.
  EXPECT_EQ(g_msGameCalls[1], "connect 6 12 a31 88 0 0");
  const auto connecting = events.Of(kMsGameConnecting);
  ASSERT_EQ(connecting.size(), 1u);
  const auto* rec = connecting[0]->RecordAs<GameEvtMissionConnecting>();
  EXPECT_EQ(rec->mapId, 12u);
  // A connect that follows a redirect is announced; the one after a reconnect, tested further
  // down, carries 0.
  EXPECT_EQ(rec->announce, 1u);
  EXPECT_EQ(ctx->nextServer.mapId, 12u);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{}) << "no ready message between the two connects";
}

TEST_F(MsCliGameTest, MapMessagesFillTheContextAndTheBroadcast) {
  Server("425");
  EXPECT_EQ(ctx->mapId, kindTwo);
  EXPECT_EQ(ctx->lastMapId, kindTwo);
  EXPECT_EQ(ctx->playerNumber, 3u);
  EXPECT_EQ(std::u16string(MsCliGetCharacterName()), u"Yara");
  EXPECT_EQ(ctx->clockOffset, 5000) << "the server's time less ours";
  const auto entered = events.Of(kMsGameMapEntered);
  ASSERT_EQ(entered.size(), 1u);
  const auto* rec = entered[0]->RecordAs<GameEvtMissionMapEntered>();
  wchar name[FILE_NAME_CHARS];
  // Field 7 of the message is a file id, and the broadcast carries both the id and the name made
  // from it.
  FileIdToName(300, name);
  EXPECT_EQ(std::u16string(rec->mapFileName), std::u16string(name));
  EXPECT_EQ(rec->mapId, kindTwo);
  EXPECT_EQ(rec->position->mapFile, 300u);

  Send(414, {{1, "5"}, {2, "40"}, {3, "1"}, {4, "7"}, {5, "2"}, {6, "1"}});
  EXPECT_EQ(ctx->mapId, 40u);
  EXPECT_EQ(ctx->instanceType, 1u);
  EXPECT_EQ(ctx->district, 7);
  // So mapId and lastMapId part here: 40 against the map of message 425.
  EXPECT_EQ(ctx->lastMapId, kindTwo) << "an observed map is not the player's last";
  EXPECT_TRUE(ctx->instanceFlags & MS_CLI_FLAG_OBSERVING);
}

TEST_F(MsCliGameTest, ShortOrOverclaimedEventsAreDropped) {
  // Must be at least as long as the largest size in the table, because the loop copies that many
  // bytes from it.
  const uint8_t bytes[96] = {};
  struct Case {
    uint32_t code, size, claimed;
    const char* line;
  };
  const Case cases[] = {
      {GC_EVENT_TRAVEL, sizeof(GcTravelRecord) - 1, sizeof(GcTravelRecord) - 1, "short of its record"},
      {GC_EVENT_GAME_CONNECT, 8, 8, "short of its record"},
      {GC_EVENT_GAME_LOST, 2, 2, "short of its record"},
      {GC_EVENT_GAME_LOST, 4, 5, "5 bytes claimed, 4 held"},
  };
  for (const Case& c : cases) {
    // The event is laid out by hand, header first and payload after it, so that the claimed size
    // can differ from the bytes held: the last case holds 4 and claims 5.
    std::vector<uint8_t> event(sizeof(EvtPostBody) + c.size);
    const EvtPostBody body{c.code, 0, c.claimed};
    memcpy(event.data(), &body, sizeof body);
    memcpy(event.data() + sizeof body, bytes, c.size);
    uint32_t stop = 0;
    const EvtDispatchInfo info{0, EVT_POSTED, uint32_t(event.size()), &stop, nullptr};
    // Three cases share one text, so the line is counted before and after rather than in all.
    const size_t before = log.Count(c.line);
    MsCliOnConnEvent(&info, event.data());
    EXPECT_EQ(log.Count(c.line) - before, 1u) << c.code << " " << c.size;
  }
  EXPECT_EQ(ctx->connFlags, 0u);
  EXPECT_EQ(EventNumbers(), std::vector<uint32_t>{});
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{});
}

// ---- Travel ------------------------------------------------------------------------------------

TEST_F(MsCliGameTest, TravelResults) {
  const uint8_t target[16] = {42};
  struct Case {
    const char* what;
    int request;  // 0 none, 1 travel, 2 travel to, 3 redirect to a map
    uint32_t result, map;
    std::vector<std::string> calls;
    uint32_t reconnectable;
    std::vector<uint32_t> broadcasts;
  };
  // In the expected lines %m stands for the case's map. Result 0 connects, and kinds 2, 14 and 18
  // can be rejoined while 3 cannot. Result 20 after a travel to a target or a redirect tries once
  // more as type 1 with no map and no target; after a plain travel it is reported. Result 1 says
  // nothing, and 9 is reported.
  const Case cases[] = {
      {"connects to a map of kind 2", 1, 0, MsGameMapOfKind(2), {"travel", "connect 1 %m a9 77 0 1"}, 1, {kMsGameConnecting}},
      {"kind 14", 0, 0, MsGameMapOfKind(14), {"connect 1 %m a9 77 0 0"}, 1, {kMsGameConnecting}},
      {"kind 18", 0, 0, MsGameMapOfKind(18), {"connect 1 %m a9 77 0 0"}, 1, {kMsGameConnecting}},
      {"kind 3", 0, 0, MsGameMapOfKind(3), {"connect 1 %m a9 77 0 0"}, 0, {kMsGameConnecting}},
      {"20 after a travel to a target", 2, 20, 5, {"travelTo 6 0 0 -3 -1 t42", "travelTo 1 0 0 -3 -1 t0"}, 0, {}},
      {"20 after a redirect", 3, 20, 5, {"travelTo 6 12 3 -3 2 t0", "travelTo 1 0 0 -3 -1 t0"}, 0, {}},
      {"20 after a plain travel", 1, 20, 5, {"travel"}, 0, {kMsGameResult}},
      {"1 is silent", 1, 1, 5, {"travel"}, 0, {}},
      {"others reach the windows", 1, 9, 5, {"travel"}, 0, {kMsGameResult}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Result 20 is handled by what the last travel was, so a leftover from the case before would
    // change the outcome.
    ctx->lastTravel = MsCliLastTravel{};
    ctx->connFlags = 0;
    g_msGameCalls.clear();
    if (c.request == 1) MsCliRequestTravel(1);
    if (c.request == 2) MsCliRequestTravelTo(6, target);
    // The territory comes before the district here but after it in the recorded line: -3, 3 turns
    // into "3 -3".
    if (c.request == 3) MsCliRequestRedirect(6, 12, -3, 3, 2);
    if (c.request) EXPECT_EQ(ctx->connFlags, 0x200u);
    // Drops what the request itself raised, so that the list below holds the answer's broadcasts.
    events.Take();
    Travelled(c.result, 1, c.map, 4);
    std::vector<std::string> calls = c.calls;
    for (std::string& s : calls) {
      if (auto at = s.find("%m"); at != s.npos) s.replace(at, 2, MsGameN(c.map));
    }
    EXPECT_EQ(g_msGameCalls, calls);
    // An answer clears 0x200, the mark of a travel under way. It is set again just where result 20
    // led to the second try.
    EXPECT_EQ(ctx->connFlags & 0x204, c.result == 20 && c.request >= 2 ? 0x200u : 0u);
    if (c.result == 0) EXPECT_EQ(ctx->nextServer.reconnectable, c.reconnectable);
    const std::vector<GameEvtKept> kept = events.Take();
    std::vector<uint32_t> numbers;
    for (const GameEvtKept& e : kept) numbers.push_back(e.Number());
    EXPECT_EQ(numbers, c.broadcasts);
    // Kept events stay valid in the local copy, though Take has emptied the list.
    if (c.result == 9) {
      const auto* rec = kept[0].RecordAs<GameEvtMissionConnectResult>();
      EXPECT_EQ(rec->result, 9u);
      EXPECT_EQ(rec->extra, 4u) << "the travel's district number";
      EXPECT_EQ(rec->address.port, 9u);
    }
  }
}

TEST_F(MsCliGameTest, RetryRepeatsTheLastRequestAndCancelsAreOnce) {
  const uint8_t target[16] = {7};
  MsCliRetryTravel();
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{}) << "nothing to repeat";
  MsCliRequestTravel(5);
  MsCliRetryTravel();
  MsCliRequestTravelTo(3, target);
  MsCliRetryTravel();
  MsCliRequestRedirect(2, 40, 1, 6, 3);
  MsCliRetryTravel();
  // The retries repeat the whole last request, target and language included, so each line stands
  // twice. Language 3 and district 6 are the redirect's own.
  EXPECT_EQ(g_msGameCalls, (std::vector<std::string>{"travel", "travel", "travelTo 3 0 0 -3 -1 t7",
                                                     "travelTo 3 0 0 -3 -1 t7", "travelTo 2 40 6 1 3 t0",
                                                     "travelTo 2 40 6 1 3 t0"}));
  EXPECT_EQ(ctx->lastTravel.travelFlag, 0u) << "a redirect carries no travel flag";

  g_msGameCalls.clear();
  // A travel (0x200) and a connect (0x20) both under way, so there is something of each kind to
  // cancel.
  ctx->connFlags = 0x220;
  MsCliCancelTravel();
  MsCliCancelTravel();
  MsCliLeaveServer();
  // Two cancel calls give one line for each kind, 15 and 16. The flags end at 0x226, where 0x2 and
  // 0x4 are new and keep a later cancel from repeating them.
  EXPECT_EQ(g_msGameCalls, (std::vector<std::string>{"cancel 15", "cancel 16", "disconnect"}));
  EXPECT_EQ(ctx->connFlags, 0x226u);
}

TEST_F(MsCliGameTest, TravelTypes) {
  struct Case {
    uint32_t kind, flag, type;
  };
  // Type 17 is the answer where kind and flag have no row together: kind 3 needs the flag, kind 4
  // must come without it, and kind 21 gives it as well.
  const Case cases[] = {{3, 1, 10}, {13, 0, 0}, {1, 0, 5}, {19, 0, 15}, {20, 1, 16}, {12, 1, 8}, {4, 0, 2},
                        {2, 1, 1},  {3, 0, 17}, {4, 1, 17}, {21, 0, 17}};
  for (const Case& c : cases) EXPECT_EQ(MsnTravelTypeOf(c.kind, c.flag), c.type) << c.kind << " " << c.flag;
  for (uint32_t map = 0; map < MS_CLI_MAP_NONE; ++map) {
    const uint32_t kind = ConstGetMission(map)->words[MISSION_W_KIND];
    // ASSERT rather than EXPECT, so that a broken lookup stops at the first map instead of failing
    // for each one.
    for (uint32_t flag : {0u, 1u}) ASSERT_EQ(MsCliGetTravelType(map, flag), MsnTravelTypeOf(kind, flag)) << map;
  }
}

// ---- Mends -------------------------------------------------------------------------------------

TEST_F(MsCliGameTest, ImpossibleServerValuesAreLoggedAndDropped) {
  const uint32_t unmatched = MsGameMapOfKind(3);  // kind 3 has a row only with the flag
  Send(406, {{1, MsGameN(unmatched)}});
  EXPECT_EQ(log.Count("OnErrorRedirect: ms" + MsGameN(unmatched) + " mp0"), 1u);
  // 17 is the type that stands for no match. The log prints it in hex, hence 00000011.
  MsCliRequestRedirect(17, 30, -3, 0, -1);
  EXPECT_EQ(log.Count("RedirectMission: 30 00000011"), 1u);
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{});
  // A refused request must not leave 0x200 behind, or the client would wait for an answer that no
  // travel brings.
  EXPECT_EQ(ctx->connFlags, 0u);

  const uint32_t mapKind4 = MsGameMapOfKind(4);
  Send(406, {{1, MsGameN(mapKind4)}});
  // Kind 4 without the flag has type 2, so the same message now travels. District 0, territory -3
  // and language -1 are what it asks with.
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{"travelTo 2 " + MsGameN(mapKind4) + " 0 -3 -1 t0"});

  // A known map, so that a write from the refused messages below would show.
  ctx->mapId = 12;
  Send(414, {{1, "3"}, {2, "900"}});
  Send(426, {{2, "6"}, {4, "877"}});
  EXPECT_EQ(ctx->mapId, 12u);
  EXPECT_EQ(ctx->connFlags, 0x200u) << "only the redirect above";
  EXPECT_EQ(log.Count("map 900 is out of range"), 1u);
  EXPECT_EQ(log.Count("map 877 is out of range"), 1u);
}

TEST_F(MsCliGameTest, ReadyMessageLanguages) {
  struct Case {
    uint32_t first, second;
    std::string sentFirst, sentSecond;
  };
  // The two fields have their own rules: 7 is sent as 0 in the first but kept in the second, while
  // 6 and 9 are sent as 0 in the second. The preference itself may hold either.
  const Case cases[] = {{2, 3, "2", "3"}, {7, 3, "0", "3"}, {10, 7, "10", "7"}, {4, 6, "4", "0"}, {5, 9, "5", "0"}};
  for (const Case& c : cases) {
    // As a stored profile may hold them.
    PrStoreValue(10, c.first, false), PrStoreValue(11, c.second, false);
    // The state in which connect and instance are both done, set by hand to call the sender
    // without the events before it.
    ctx->connFlags = 0xC0;
    ctx->MsCliSendReady();
    Expect(152, {{1, c.sentFirst}, {2, c.sentSecond}});
  }
}

// ---- Closing and leaving -----------------------------------------------------------------------

std::vector<int> g_msGameResets;
// A reset procedure takes no argument and cannot tell which slot it was called from, so each slot
// gets its own instance that records its number.
template <int N>
void MsGameRecordReset() {
  g_msGameResets.push_back(N);
}

TEST_F(MsCliGameTest, ClosingKeepsOrDeletesTheRecordAndResetsInOrder) {
  const MsCliResetProc recorders[MS_CLI_RESET_PROCS] = {
      MsGameRecordReset<0>, MsGameRecordReset<1>, MsGameRecordReset<2>, MsGameRecordReset<3>, MsGameRecordReset<4>,
      MsGameRecordReset<5>, MsGameRecordReset<6>, MsGameRecordReset<7>, MsGameRecordReset<8>, MsGameRecordReset<9>};
  MsCliSetResetProcs(recorders);
  struct Case {
    uint32_t code;
    bool timer;
    bool kept;
  };
  // The record survives in one case alone: code 7 with the timer armed. Code 7 without the timer,
  // and codes 1 and 5 with it, delete it.
  for (const Case& c : {Case{7, true, true}, Case{7, false, false}, Case{1, true, false}, Case{5, true, false}}) {
    SCOPED_TRACE(c.code);
    g_msGameResets.clear();
    ctx->instanceFlags = 0;
    archive.Remove(MS_CLI_RECONNECT_FILE, 0);
    EnterReconnectableMap();
    // Arming writes a first record at once, as the next line checks.
    if (c.timer) MsCliArmReconnect();
    ASSERT_EQ(archive.Has(MS_CLI_RECONNECT_FILE, 0), c.timer);
    // Three bytes that do not parse. A kept record must therefore have been written anew at the
    // close, since leaving the file alone would fail in StoredRecord.
    archive.Add(MS_CLI_RECONNECT_FILE, 0, {1, 2, 3});  // not a record: rewritten or deleted
    Closed(c.code);
    EXPECT_EQ(archive.Has(MS_CLI_RECONNECT_FILE, 0), c.kept);
    if (c.kept) EXPECT_EQ(StoredRecord().mapId, kindTwo);
    EXPECT_EQ(ctx->connFlags & MS_CLI_CONN_RECONNECT_TIMER, 0u);
    const auto closed = events.Of(kMsGameClosed);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]->RecordAs<GameEvtMissionConnClosed>()->code, c.code);
    // Slot N records N, so this shows both that all ten ran and that they ran in slot order.
    EXPECT_EQ(g_msGameResets, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(ctx->instanceFlags & MS_CLI_FLAG_IN_GAME);
    events.Take();
  }
  g_msGameResets.clear();
  // The close above already left the map, so a second one finds no instance and runs no resets.
  Closed(7);
  EXPECT_EQ(g_msGameResets, std::vector<int>{}) << "not in a map: nothing to leave";
}

TEST_F(MsCliGameTest, ShutdownLeavesTheMapAndDeletesTheRecord) {
  const MsCliResetProc recorders[MS_CLI_RESET_PROCS] = {
      MsGameRecordReset<0>, MsGameRecordReset<1>, MsGameRecordReset<2>, MsGameRecordReset<3>, MsGameRecordReset<4>,
      MsGameRecordReset<5>, MsGameRecordReset<6>, MsGameRecordReset<7>, MsGameRecordReset<8>, MsGameRecordReset<9>};
  MsCliSetResetProcs(recorders);
  g_msGameResets.clear();
  EnterReconnectableMap();
  // Saved directly, without the timer, so that there is a file for the shutdown to delete.
  MsCliSaveReconnect();
  ASSERT_TRUE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
  MsCliShutdown();
  EXPECT_FALSE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
  EXPECT_EQ(g_msGameResets.size(), MS_CLI_RESET_PROCS);
  EXPECT_FALSE(ctx->instanceFlags & MS_CLI_FLAG_IN_GAME);
  // Started again, so that the fixture's TearDown works on a running module.
  MsCliStartup();
}

TEST_F(MsCliGameTest, LeavingKeepsTheNextConnectionsState) {
  EnterReconnectableMap();
  // With no connect under way this one starts at once and sets 0x20.
  Server("426");  // a connect to the next server is pending
  Server("29");
  Server("426");  // and a redirect waits for it
  ASSERT_EQ(ctx->connFlags & 0x30, 0x30u);
  // The close resets what belongs to the old map but must spare 0x20 and 0x10. Were they cleared
  // here, the end of the pending connect would no longer send the held redirect.
  Closed(1);  // the old connection's goodbye
  EXPECT_EQ(ctx->connFlags & 0x30, 0x30u);
  g_msGameCalls.clear();
  Server("30");
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{"connect 6 12 a31 88 0 0"});
}

TEST_F(MsCliGameTest, TheRecordIsRewrittenEveryMinuteWhileInTheMap) {
  EnterReconnectableMap();
  // Message 403 arms the timer, which writes the first record at once.
  Send(403);
  ASSERT_TRUE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
  const uint32_t first = StoredRecord().minuteStamp;
  // Removed so that the next write shows as the file's return.
  archive.Remove(MS_CLI_RECONNECT_FILE, 0);
  Pass(59000);
  EXPECT_FALSE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
  // Completes the 60 seconds; the new stamp is one minute later than the first.
  Pass(1000);
  ASSERT_TRUE(archive.Has(MS_CLI_RECONNECT_FILE, 0));
  EXPECT_EQ(StoredRecord().minuteStamp, first + 1);
}

// ---- The reconnect record ----------------------------------------------------------------------

MsCliReconnectRecord MsGameSampleRecord(uint32_t minute) {
  MsCliReconnectRecord r{};
  r.version = 1, r.buildId = AppGetBuildId(), r.travelType = 1, r.mapId = 55, r.reconnectable = 1;
  r.address = MsGameAddr(6112), r.serverValue = 0xABCD, r.travelFlag = 1, r.minuteStamp = minute;
  // The values 0, 3, 6 up to 45 differ at each place, so a shifted or shortened identity would
  // show.
  for (uint8_t i = 0; i < 16; ++i) r.identity[i] = uint8_t(i * 3);
  return r;
}

TEST_F(MsCliGameTest, RecordIsTakenOnlyWhenEveryCheckPasses) {
  constexpr uint32_t kNow = 1000;
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    int valid;
  };
  std::vector<Case> cases;
  auto packed = [](const MsCliReconnectRecord& r) {
    std::vector<uint8_t> b(MS_CLI_RECONNECT_BYTES);
    MsCliReconnectPack(r, b.data());
    return b;
  };
  // The stamp is kNow - offset. An offset of -1 lies a minute in the future and is refused, 0 and
  // 10 are the ends of the accepted span, and 11 is too old.
  for (int offset : {-1, 0, 10, 11}) {
    cases.push_back({"written " + std::to_string(offset) + " minutes ago", packed(MsGameSampleRecord(kNow - offset)),
                     offset >= 0 && offset <= 10});
  }
  const std::vector<uint8_t> good = packed(MsGameSampleRecord(kNow));
  // One bit is flipped in each byte in turn, and all of these records must be refused: no byte of
  // the record may go unchecked.
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> b = good;
    b[i] ^= 0x10;
    cases.push_back({"byte " + std::to_string(i) + " changed", b, 0});
  }
  MsCliReconnectRecord other = MsGameSampleRecord(kNow);
  // Packed again after the change, so the record is sound in itself and fails on the build alone.
  other.buildId ^= 1;
  cases.push_back({"another build", packed(other), 0});
  // The length must be exactly 73 bytes; one less and one more are both refused.
  cases.push_back({"72 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1), 0});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  cases.push_back({"74 bytes", longer, 0});
  for (const Case& c : cases) {
    MsCliReconnectRecord r;
    // Filled with a pattern first, so that the zeros expected after a refusal must have been
    // written by the parser.
    memset(&r, 0xEE, sizeof r);
    EXPECT_EQ(MsCliReconnectParse(uint32_t(c.bytes.size()), c.bytes.data(), AppGetBuildId(), kNow, &r), c.valid)
        << c.what;
    if (c.valid) {
      EXPECT_EQ(r.mapId, 55u);
      EXPECT_EQ(r.serverValue, 0xABCDu);
      EXPECT_EQ(r.address.port, 6112u);
      EXPECT_EQ(r.identity[15], 45);
    } else {
      const MsCliReconnectRecord zero{};
      EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0) << c.what << ": a refused record reads as zeros";
    }
  }
}

TEST_F(MsCliGameTest, ObserversAndOtherMapsKeepNoRecord) {
  EnterReconnectableMap();
  struct Case {
    const char* what;
    uint32_t reconnectable, connFlags;
    bool written;
  };
  const Case cases[] = {
      {"a map to rejoin", 1, 0, true}, {"observing", 1, MS_CLI_CONN_OBSERVER, false}, {"another map", 0, 0, false}};
  for (const Case& c : cases) {
    // A one-byte file stands there beforehand. Afterwards the size tells the outcomes apart: 73
    // for a written record, 0 for a deleted one, 1 if nothing was done.
    archive.Add(MS_CLI_RECONNECT_FILE, 0, {1});
    ctx->nextServer.reconnectable = c.reconnectable;
    ctx->connFlags = c.connFlags;
    MsCliSaveReconnect();
    EXPECT_EQ(archive.Get(MS_CLI_RECONNECT_FILE, 0).size(), c.written ? MS_CLI_RECONNECT_BYTES : 0u) << c.what;
  }
}

TEST_F(MsCliGameTest, ReconnectUsesAFreshRecordOnly) {
  EnterReconnectableMap();
  MsCliSaveReconnect();
  const uint8_t identity[16] = {9, 8, 7};
  const uint8_t stranger[16] = {1};
  EXPECT_EQ(MsCliReconnectMatches(identity), 1);
  EXPECT_EQ(MsCliReconnectMatches(stranger), 0);
  SockAddr a;
  MsCliGetReconnectAddress(&a);
  EXPECT_EQ(a.port, 9u);

  // Out of the map, as a client is when it starts anew and finds the record.
  ctx->instanceFlags = 0;
  g_msGameCalls.clear();
  events.Take();
  // Ten minutes is the last age still accepted. The minute timer was never armed here, so nothing
  // refreshes the stamp meanwhile.
  Pass(10 * 60000);
  ASSERT_EQ(MsCliReconnect(), 1);
  // Type, map, address and server value come from the record and are those of the first travel.
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{"connect 1 " + MsGameN(kindTwo) + " a9 77 0 0"});
  EXPECT_EQ(events.Of(0x100000CA).size(), 1u) << "the guild client is told";
  const auto connecting = events.Of(kMsGameConnecting);
  ASSERT_EQ(connecting.size(), 1u);
  EXPECT_EQ(connecting[0]->RecordAs<GameEvtMissionConnecting>()->announce, 0u);

  Pass(60000);
  g_msGameCalls.clear();
  EXPECT_EQ(MsCliReconnect(), 0) << "eleven minutes old";
  EXPECT_EQ(MsCliReconnectMatches(identity), 0);
  MsCliGetReconnectAddress(&a);
  // Without a usable record the address is cleared, so the port from the earlier call does not
  // remain.
  EXPECT_EQ(a.port, 0u);
  EXPECT_EQ(g_msGameCalls, std::vector<std::string>{});
}

TEST_F(MsCliGameTest, AnUnwritableRecordIsLoggedOnce) {
  EnterReconnectableMap();
  // Opening the file now fails, and both saves run into it. The second must not add a line,
  // because the minute timer would otherwise repeat it for as long as the map lasts.
  archive.FailOpens(MS_CLI_RECONNECT_FILE, 0, true);
  MsCliSaveReconnect();
  MsCliSaveReconnect();
  EXPECT_EQ(log.Count("the reconnect record cannot be written"), 1u);
  archive.FailOpens(MS_CLI_RECONNECT_FILE, 0, false);
}

TEST_F(MsCliGameTest, FuzzSeeds) {
  EnterReconnectableMap();
  MsCliSaveReconnect();
  const MemArchive::Bytes written = archive.Get(MS_CLI_RECONNECT_FILE, 0);
  ASSERT_EQ(written.size(), MS_CLI_RECONNECT_BYTES);
  // The target checks its records at a fixed minute: the seed is stamped with it.
  MsCliReconnectRecord r{};
  ASSERT_EQ(MsCliReconnectParse(uint32_t(written.size()), written.data(), AppGetBuildId(), TimeGetMinuteStamp(), &r), 1);
  r.minuteStamp = 12345678;
  std::vector<uint8_t> seed(MS_CLI_RECONNECT_BYTES);
  MsCliReconnectPack(r, seed.data());
  ExpectFuzzSeedsCurrent("ReconnectRecord", {{"saved", seed}});
}

// A redirect to a map the client travels to (message 406) for the game-session
// target: the travel reaches the connection procedures, which the target has
// as a started program has them.
TEST_F(MsCliGameTest, GameSessionSeeds) {
  // Kind 4 has a travel type without the flag, so this message leads to a travel instead of a
  // refusal.
  const std::vector<LoopbackFieldValue> redirect = {{1, MsGameN(MsGameMapOfKind(4))}};
  Send(406, redirect);
  // Makes sure that the message really reaches the connection procedures before it is taken as a
  // seed.
  EXPECT_EQ(g_msGameCalls.size(), 1u);
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, {wsseeds::Record(rig.table, 406, redirect)});
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"mission-redirect", wsseeds::Whole(stream)}});
}

}  // namespace

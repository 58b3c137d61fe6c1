// The world-state clients under a game server's traffic: a recorded mix of
// agent moves and time steps, buffs, skill recharges and adrenaline, item
// quantities and chat pieces parsed and handed to the real clients (with
// their broadcasts), against the same bytes handed to the protocol blocks'
// recording fakes (the transport and the dispatch alone); and leaving a full
// instance, against freeing as many heap blocks of the same sizes.
#include "AgProtoFake.h"
#include "CharProtoFake.h"
#include "ItemProtoFake.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Cinematic/CiCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Connection/GcInternal.h"
#include "Net/Msg/MsgInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchWorldContext.h"
#include "support/LogLines.h"
#include "support/MsgPackedRecord.h"
#include "support/fakes/AllocCounter.h"
#include "support/loopback/LoopbackGameServer.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
void WsNoteFree(const void* block);
}

// Every block given back to the C heap is seen here (the sanitizers' builds
// have their own hook), so that a reset's blocks can be counted and sized.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/allocator_interface.h>
// Both hooks are set: the runtime takes a slot whose allocation hook is
// null as free, and stops at the first slot without a free hook.
static const int g_wsFreeHook = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, size_t) {}, [](const volatile void* p) { WsNoteFree(const_cast<const void*>(p)); });
#else
extern "C" void __libc_free(void* p);
extern "C" void free(void* p) {
  if (p) WsNoteFree(p);
  __libc_free(p);
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kWsKey[MSG_KEY_SIZE] = {0x61, 0x0B, 0x7C, 0x2D, 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
constexpr float kWsEdge = 2000;  // the map: -2000 to 2000 both ways

// ---- The world around the clients: open ground, no downloads -------------------------------

MapRect WsRect() { return MapRect{-kWsEdge, -kWsEdge, kWsEdge, kWsEdge}; }
bool WsPathable(const AgPos& p) { return std::fabs(p.x) <= kWsEdge && std::fabs(p.y) <= kWsEdge; }
uint32_t WsWalkTo(const AgPos& start, const AgPos& target, float, uint32_t capacity, AgPos* points) {
  if (capacity < 2) return 0;
  points[0] = start;
  points[1] = target;
  return 2;
}

WorldSvc WsOpenGround() {
  WorldSvc t = WorldSvcDefaults();
  t.MapExists = [] { return true; };
  t.MapGetCurrentId = [] { return 1; };
  t.MapGetRect = WsRect;
  t.MapPathIsUpToDate = [] { return true; };
  t.DnRequestFiles = [](uint32_t, const uint32_t*, uint32_t) {};
  t.DnWhenReady = [](DnWaitProc, int) { return 1; };
  t.DnCancelWhenReady = [](DnWaitProc) {};
  t.DnFlushRequests = [] {};
  t.DnTrackIsMode2 = [] { return false; };
  t.DnSetPaused = [](int) {};
  t.MapGetTerrainAltitude = [](float, float) { return 0.0f; };
  t.MapSetMusicHook = [](void (*)(uint32_t)) {};
  t.MapIsPointPathable = WsPathable;
  t.MapPathLineWalk = BenchOpenLineWalk;
  t.MapWalkDirection = BenchOpenWalk;
  t.MapPathDistance = nullptr;
  t.MapWalkToPoint = WsWalkTo;
  t.MapPathPlaneCount = nullptr;
  t.MapGetAltitude = nullptr;
  t.ModelPreloadFile = [](const wchar*) { return 0; };
  return t;
}

// The mission client is the process's from its start, but a bench run earlier
// in this one may have shut it down: started again before the context makes
// its clients.
WorldSvc WsGround(bool clients) {
  if (clients) MsCliStartup();
  return WsOpenGround();
}

// An interactive context of its own over the open ground; `clients` false
// makes it without the slots' constructors (the fakes' context).
class WsContext : public BenchWorldContext {
 public:
  explicit WsContext(bool clients)
      : BenchWorldContext(WsGround(clients), clients ? PROP_FLAG_INTERACTIVE : PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS),
        clients_(clients) {
    if (clients) AgSetMapBounds(-kWsEdge, -kWsEdge, kWsEdge, kWsEdge);
  }
  ~WsContext() {
    if (clients_) AgWorldClear(1);
  }

 private:
  bool clients_;
};

// ---- The server's records --------------------------------------------------------------------

using WsRec = MsgPackedRecord;

void WsAppendTo(void* user, const void* data, uint32_t size) {
  auto* out = static_cast<Bytes*>(user);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// The records packed and enciphered as the game server sends them on a new
// connection keyed with kWsKey.
Bytes WsWire(const std::vector<WsRec>& records) {
  LoopbackGameRegisterServerSides();
  Bytes wire;
  MsgConn* c = MsgConnAlloc(nullptr, 0, MSG_STATE_SERVER);
  MsgConnSetOutput(c, WsAppendTo, &wire);
  MsgConnKeyBoth(c, kWsKey);
  for (const WsRec& r : records) MsgConnSendPacked(c, uint32_t(r.bytes.size()), r.bytes.data());
  MsgConnFlush(c);
  MsgConnClose(c, 0, 0);
  return wire;
}

void WsDiscard(void*, const void*, uint32_t) {}

// A keyed game connection of the current context (what the clients send is
// dropped) for one stream.
class WsConn {
 public:
  WsConn() {
    if (!MsgChannelFind(0, MSG_SIDE_CLIENT)) GcGameRegister();
    conn_ = MsgConnAlloc(nullptr, 0, MSG_STATE_KEY_EXCHANGE);
    MsgConnKeyBoth(conn_, kWsKey);
    MsgConnSetOutput(conn_, WsDiscard, nullptr);
    GcGameTestSetConnection(conn_);
  }
  ~WsConn() {
    GcGameTestSetConnection(nullptr);
    MsgConnClose(conn_, 0, 0);
  }
  WsConn(const WsConn&) = delete;
  WsConn& operator=(const WsConn&) = delete;
  // The stream in `frames` receives, each followed by the end of a frame
  // (the text buffers of the frame given back) when `texts`.
  bool Receive(const Bytes& wire, uint32_t frames = 1, bool texts = true) {
    const size_t step = (wire.size() + frames - 1) / frames;
    for (size_t at = 0; at < wire.size(); at += step) {
      const size_t n = std::min(step, wire.size() - at);
      if (!MsgConnReceive(conn_, wire.data() + at, uint32_t(n), nullptr)) return false;
      if (texts) TextFlushBuffers();
    }
    return true;
  }

 private:
  MsgConn* conn_ = nullptr;
};

// The timed receive of both sides, apart so that a profile can single it out.
[[gnu::noinline]] bool WsTimedReceive(WsConn* conn, const Bytes& wire, uint32_t frames, bool texts) {
  benchmark::ClobberMemory();  // a body of its own: not folded into WsConn::Receive
  return conn->Receive(wire, frames, texts);
}

// ---- The instance and the mix ------------------------------------------------------------------

constexpr uint32_t kWsFirstAgent = 100;
// Agent n's place: a grid of 25 columns, 150 apart.
float WsX(uint32_t n) { return float(int(n % 25) * 150 - 1800); }
float WsY(uint32_t n) { return float(int(n / 25) * 150 - 1800); }
constexpr uint32_t kWsStance = 0x41424344;

// The n-th skill of the table that has adrenaline (or has none).
uint32_t WsSkill(bool adrenaline, uint32_t nth) {
  for (uint32_t id = 1; id < CONST_SKILL_COUNT; ++id)
    if ((ConstGetSkill(id)->adrenaline != 0) == adrenaline && nth-- == 0) return id;
  return 1;
}

struct WsSkills {
  uint32_t adrenaline = WsSkill(true, 0);
  uint32_t buff = WsSkill(false, 0);
  uint32_t recharge = WsSkill(false, 1);
  std::vector<uint32_t> Bar() const {
    return {adrenaline, buff, recharge, WsSkill(false, 2), WsSkill(false, 3), WsSkill(false, 4), WsSkill(false, 5),
            WsSkill(false, 6)};
  }
};

// Players 1 to `players` on agents kWsFirstAgent + n, each with a skill bar,
// attributes and a buff; `inventories` inventories of bags holding
// `itemsEach` items each.
struct WsInstance {
  uint32_t players = 0;
  uint32_t inventories = 0;
  uint32_t itemsEach = 0;
  uint32_t parties = 0;  // of four players each
  bool cinematic = false;

  static uint32_t Agent(uint32_t n) { return kWsFirstAgent + n; }
  static uint32_t Item(uint32_t inventory, uint32_t j) { return 1000 + inventory * 100 + j; }

  std::vector<WsRec> Records() const {
    const WsSkills skills;
    std::vector<WsRec> out;
    for (uint32_t n = 1; n <= players; ++n) {
      const std::u16string name = u"Char" + std::u16string(1, char16_t(u'A' + n % 26)) +
                                  std::u16string(1, char16_t(u'a' + n / 26 % 26));
      out.push_back(WsRec(89).U(n).U(Agent(n)).U(0).U(0).U(0).U(0).S(name.c_str(), 32));
      // Entering on a grid, standing, facing +y.
      WsRec enter(33);
      enter.U(Agent(n)).U(CH_CLI_ID_PLAYER + n).U(1).U(AG_FLAG_SOLID).P(WsX(n), WsY(n)).F(0).F(1).U(0).F(288).F(1).F(20);
      enter.U(kWsStance).F(8).U(0).U(0).U(0).U(0).F(0).F(0).P(0, 0).U(0).P(0, 0);
      out.push_back(enter);
      out.push_back(WsRec(219).U(Agent(n)).List(skills.Bar(), 8).List(std::vector<uint32_t>(8, 0), 8).U(1));
      // Attribute ranks and a timed buff of its own.
      out.push_back(WsRec(56).U(Agent(n)).U(3).U(n % 12));
      out.push_back(WsRec(60).U(Agent(n)).U(1 + n % 5).U(5).U(6));
      out.push_back(WsRec(66).U(Agent(n)).U(skills.buff).U(0).U(50000 + n).U(60));
    }
    for (uint32_t k = 1; k <= inventories; ++k) {
      out.push_back(WsRec(327).U(k).U(0));
      out.push_back(WsRec(322).U(k).U(1).U(0).U(k).U(std::max(itemsEach, 1u)).U(0));
      for (uint32_t j = 0; j < itemsEach; ++j) {
        const uint32_t id = Item(k, j);
        out.push_back(WsRec(354).U(id).U(0x1234 + j).U(5).U(0).U(0).U(0).U(0).U(0).U(0));
        WsRec details(356);
        details.U(id).U(0).U(1).S(u"\x0101", 64);
        details.U(0);  // the group's count: no modifiers
        for (uint32_t w = 0; w < 64; ++w) details.U(0);
        details.U(0);
        out.push_back(details);
        out.push_back(WsRec(321).U(k).U(id).U(k).U(j));
      }
    }
    for (uint32_t party = 1; party <= parties; ++party) {
      out.push_back(WsRec(471).U(party));
      for (uint32_t m = 0; m < 4; ++m) out.push_back(WsRec(464).U(party).U(4 * (party - 1) + m + 1).U(0));
      out.push_back(WsRec(472).U(party));
    }
    if (cinematic) {
      // A script of a few timed commands in one chunk, then the end of the chunks: the
      // cinematic waits for its start (which would ask a game camera there is none of).
      std::vector<uint8_t> script = {0};
      for (uint32_t ms = 0; ms < 4000; ms += 500) {
        for (uint8_t b : {uint8_t(10), uint8_t(0), uint8_t(ms), uint8_t(ms >> 8), uint8_t(0), uint8_t(0), uint8_t(100),
                          uint8_t(0)})
          script.push_back(b);
      }
      WsRec chunk(262);
      chunk.U(uint32_t(script.size()));
      script.resize(1024, 0);
      chunk.bytes.insert(chunk.bytes.end(), script.begin(), script.end());
      out.push_back(chunk);
      WsRec end(262);
      end.U(0);
      end.bytes.resize(end.bytes.size() + 1024, 0);
      out.push_back(end);
    }
    return out;
  }
};

// `rounds` rounds of traffic on the instance: each agent walks to another
// point, gains a buff, starts a recharge and gains adrenaline; time steps
// run; then the buffs go, the recharges end and the adrenaline resets; every
// item's quantity changes; `chatLines` chat lines come in two pieces each.
std::vector<WsRec> WsTraffic(const WsInstance& in, uint32_t rounds, uint32_t chatLines) {
  const WsSkills skills;
  std::vector<WsRec> out;
  std::vector<wchar> line;
  {
    const wchar* text = TextFormatId(700, 13, 3, 7, u"hello there, how goes the fight", 0);
    for (const wchar* p = text; *p; ++p) line.push_back(*p);
    line.push_back(0);
  }
  const size_t half = (line.size() - 1) / 2;
  std::vector<wchar> first(line.begin(), line.begin() + half), second(line.begin() + half, line.end());
  first.push_back(0);
  for (uint32_t r = 0; r < rounds; ++r) {
    for (uint32_t n = 1; n <= in.players; ++n) {
      const uint32_t agent = WsInstance::Agent(n);
      const float x = WsX(n), y = WsY(n);
      const float dx = (r % 2) ? -60.0f : 60.0f;
      out.push_back(WsRec(42).U(agent).P(x + dx, y + 40).U(0));
      out.push_back(WsRec(66).U(agent).U(skills.buff).U(1).U(1000 + n).U(5));
      out.push_back(WsRec(230).U(agent).U(skills.recharge).U(0).U(8));
      out.push_back(WsRec(208).U(agent).U(25));
      if (n % 10 == 0) out.push_back(WsRec(31).U(16));
    }
    for (uint32_t n = 1; n <= in.players; ++n) {
      const uint32_t agent = WsInstance::Agent(n);
      out.push_back(WsRec(68).U(agent).U(1000 + n));
      out.push_back(WsRec(231).U(agent).U(skills.recharge).U(0));
      out.push_back(WsRec(209).U(agent));
      if (n % 10 == 0) out.push_back(WsRec(31).U(16));
    }
    for (uint32_t k = 1; k <= in.inventories; ++k)
      for (uint32_t j = 0; j < in.itemsEach; ++j) out.push_back(WsRec(316).U(WsInstance::Item(k, j)).U(1 + (r + j) % 9));
    for (uint32_t c = 0; c < chatLines; ++c) {
      out.push_back(WsRec(93).S(first.data(), 122));
      out.push_back(WsRec(93).S(second.data(), 122));
      out.push_back(WsRec(94).U(3).U(0));
    }
  }
  return out;
}

// ---- ws/msg/mixed ------------------------------------------------------------------------------

constexpr uint32_t kWsMixRounds = 8;
constexpr uint32_t kWsMixChat = 2;
// A round's messages arrive over about two frames.
constexpr uint32_t kWsMixFrames = 2 * kWsMixRounds;

struct WsMix {
  WsInstance instance{50, 1, 40, 0, false};
  Bytes setup, traffic, quiet;
  int64_t messages = 0;
  WsMix() {
    WsContext texts(true);  // the chat pieces are coded texts
    setup = WsWire(instance.Records());
    const std::vector<WsRec> t = WsTraffic(instance, kWsMixRounds, kWsMixChat);
    messages = int64_t(t.size());
    traffic = WsWire(t);
    quiet = WsWire(WsTraffic(instance, 2, 0));
  }
};
const WsMix& TheWsMix() {
  static const WsMix m;
  return m;
}

// Each iteration: a new connection (untimed, after `before`), then the
// traffic received on it (timed).
template <typename Before>
void WsTimedTraffic(benchmark::State& state, const WsMix& m, bool texts, Before before) {
  for (auto _ : state) {
    state.PauseTiming();
    before();
    auto* conn = new WsConn;
    state.ResumeTiming();
    const bool ok = WsTimedReceive(conn, m.traffic, kWsMixFrames, texts);
    state.PauseTiming();
    delete conn;
    if (!ok) state.SkipWithError("the traffic failed");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * m.messages);
}

void MixOurs(benchmark::State& state) {
  const WsMix& m = TheWsMix();
  WsContext context(true);
  {
    LogLines log;
    {
      WsConn conn;
      if (!conn.Receive(m.setup)) return state.SkipWithError("the instance's stream failed");
    }
    {
      WsConn conn;
      if (!conn.Receive(m.traffic, kWsMixFrames)) return state.SkipWithError("the traffic failed");
    }
    if (!log.Lines().empty()) return state.SkipWithError(("a client refused: " + log.Lines()[0]).c_str());
  }
  if (ChCliGetContext()->buffs.states.Count() != m.instance.players)
    return state.SkipWithError("the buffs did not arrive");
  // Steady state: nothing on the heap per move, buff, recharge, adrenaline or quantity.
  // The connection's own buffers come with its first bytes.
  {
    WsConn conn;
    const size_t cut = m.quiet.size() / 4;
    bool ok = conn.Receive(Bytes(m.quiet.begin(), m.quiet.begin() + cut));
    AllocCounter counter;
    ok = conn.Receive(Bytes(m.quiet.begin() + cut, m.quiet.end()), 3) && ok;
    const MemTestCounts n = counter.Stop();
    if (!ok) return state.SkipWithError("the quiet traffic failed");
    if (n.allocs || n.reallocs || n.frees)
      return state.SkipWithError(("the steady state used the heap: " + std::to_string(n.allocs) + " allocations, " +
                                  std::to_string(n.reallocs) + " reallocations, " + std::to_string(n.frees) + " frees")
                                     .c_str());
  }
  WsTimedTraffic(state, m, true, [] {});
}

// The same bytes into the blocks' recording fakes.
void MixFakes(benchmark::State& state) {
  const WsMix& m = TheWsMix();
  WsContext context(false);
  CharClientRecorder character;
  ItClientRecorder items;
  AgClientRecorder agents;
  AgClient* const savedAgents = AgClientGet();
  CharClientSet(&character);
  ItClientSet(&items);
  AgClientSet(&agents);
  WsTimedTraffic(state, m, false, [&] {
    character.calls.list.clear();
    items.calls.list.clear();
    agents.calls.list.clear();
  });
  if (int64_t(character.calls.list.size() + items.calls.list.size() + agents.calls.list.size()) != m.messages)
    state.SkipWithError("calls lost");
  CharClientSet(nullptr);
  ItClientSet(nullptr);
  AgClientSet(savedAgents);
}

XQ_BENCH_PAIR("ws/msg/mixed", 0.5, MixOurs, MixFakes, 3);

// ---- ws/reset ----------------------------------------------------------------------------------

// The heap blocks given back while a recording is on: their usable sizes,
// kept without using the heap.
constexpr size_t kWsFreedMax = 1 << 16;
size_t g_wsFreed[kWsFreedMax];
std::atomic<size_t> g_wsFreedCount{0};
std::atomic<bool> g_wsRecording{false};

void WsNoteFree(const void* block) {
  if (!g_wsRecording.load(std::memory_order_relaxed)) return;
  const size_t n = g_wsFreedCount.fetch_add(1, std::memory_order_relaxed);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const size_t size = __sanitizer_get_allocated_size(block);
#else
  const size_t size = malloc_usable_size(const_cast<void*>(block));
#endif
  if (n < kWsFreedMax) g_wsFreed[n] = size;
}

struct WsReset {
  WsInstance instance{500, 20, 50, 8, true};
  Bytes wire;
  WsReset() { wire = WsWire(instance.Records()); }
};
const WsReset& TheWsReset() {
  static const WsReset r;
  return r;
}

// The instance entered: its stream received and the mission client in the map.
bool WsEnter(const WsReset& r) {
  WsConn conn;
  if (!conn.Receive(r.wire, 8)) return false;
  MsCliContext* mission = MsCliGetContext();
  if (!mission) return false;
  mission->instanceFlags |= MS_CLI_FLAG_IN_GAME;
  return true;
}

void ResetOurs(benchmark::State& state) {
  const WsReset& r = TheWsReset();
  WsContext context(true);
  {
    LogLines log;
    if (!WsEnter(r)) return state.SkipWithError("the instance's stream failed");
    if (!log.Lines().empty()) return state.SkipWithError(("a client refused: " + log.Lines()[0]).c_str());
  }
  auto whole = [&r] {
    return ChCliGetContext()->buffs.states.Count() == r.instance.players && ItCliItemExists(WsInstance::Item(20, 49)) &&
           PyCliGetPartyMemberCount(r.instance.parties) == 4 && CiCliGetContext()->cinematic;
  };
  auto empty = [] {
    return ChCliGetContext()->buffs.states.Count() == 0 && !ItCliItemExists(WsInstance::Item(20, 49)) &&
           PyCliGetPartyMemberCount(1) == 0 && !CiCliGetContext()->cinematic;
  };
  if (!whole()) return state.SkipWithError("the instance is not whole");
  MsCliLeaveInstance();
  if (!empty()) return state.SkipWithError("the instance was not emptied");
  for (auto _ : state) {
    state.PauseTiming();
    AgWorldClear(1);
    TextFlushBuffers();
    if (!WsEnter(r)) state.SkipWithError("the instance's stream failed");
    state.ResumeTiming();
    MsCliLeaveInstance();
  }
  AgWorldClear(1);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Freeing as many blocks of the same sizes as the reset gives back, from one list.
void ResetFree(benchmark::State& state) {
  const WsReset& r = TheWsReset();
  std::vector<size_t> sizes;
  {
    WsContext context(true);
    if (!WsEnter(r)) return state.SkipWithError("the instance's stream failed");
    g_wsFreedCount = 0;
    g_wsRecording = true;
    MsCliLeaveInstance();
    g_wsRecording = false;
    if (g_wsFreedCount.load() > kWsFreedMax) return state.SkipWithError("the reset gave back more blocks than kept");
    const size_t n = g_wsFreedCount.load();
    sizes.assign(g_wsFreed, g_wsFreed + n);
    AgWorldClear(1);
  }
  if (sizes.size() < 1000)
    return state.SkipWithError(("the reset gave back too few blocks to compare: " + std::to_string(sizes.size())).c_str());
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = malloc(sizes[i]);
    state.ResumeTiming();
    for (void* b : blocks) free(b);
    benchmark::ClobberMemory();
  }
  state.counters["blocks"] = double(sizes.size());
  state.SetItemsProcessed(int64_t(state.iterations()));
}

XQ_BENCH_PAIR("ws/reset", 0.25, ResetOurs, ResetFree, 3);

}  // namespace

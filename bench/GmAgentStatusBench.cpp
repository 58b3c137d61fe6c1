// The HUD's status controls on the frame tick: 32 of them (the HUD's two
// bars, a full party window of sixteen rows and seven commanders with two
// bars each) ticking with an unchanged status, against 32 frames that only
// listen to the tick, on the renderer with a null back end. Each control
// shows a character of the agent world with its agent view, whose health and
// energy came in as the character client passes them on (values, maxima and
// rates of both signs). The messages the bars got during the timed ticks
// stand beside: an unchanged status must send them none.
//   hud/status-tick        against frames that only listen to the tick;
//   hud/status-tick/read   against the plain loop of the same reading: 32
//                          listeners that each ask the agent view for the
//                          view flag and their agent's records with the
//                          three queries and keep what changed.
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrInternal.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kStbControls = 32;
// The player's agent; the party's players 1-16 have agents 1-16 (the player
// is the first row); the commanders' agents follow.
constexpr uint32_t kStbPlayer = 1, kStbPartyRows = 16, kStbFirstCommander = 20, kStbCommanders = 7;

[[noreturn]] void StbFail(const char* what) {
  fprintf(stderr, "hud/status-tick: %s\n", what);
  abort();
}

// Outside a mission, no party, no announce key: nothing a tick reads.
class StbPeers : public GmAgentStatusPeers {
 public:
  uint32_t InstanceType() override { return 1; }
  uint32_t MissionFlag4() override { return 0; }
  uint32_t MapFlags() override { return 0; }
  uint32_t PlayerAgent() override { return kStbPlayer; }
  uint32_t AgentOfPlayer(uint32_t player) override { return player; }
  uint32_t InPlayerParty(uint32_t) override { return 0; }
  uint32_t PartyFlag(uint32_t) override { return 0; }
  uint32_t TypeTag(uint32_t) override { return 0; }
  uint32_t AnnounceHeld() override { return 0; }
  void HudPing(uint32_t, uint32_t) override {}
};

uint64_t s_stbBarMessages = 0, s_stbViewlessFills = 0;

// Counts what reaches a bar from its control, and the fills of a bar
// without a view (kind 8) or absent (2): a row must show its agent's record.
uint32_t StbBarCountProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= FR_MSG_FIRST_CONTROL) ++s_stbBarMessages;
  if (msg->message == 84 && (p1 == 8 || p1 == 2)) ++s_stbViewlessFills;
  return FrCallNextProc(msg, p1, p2);
}

uint32_t StbListenerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) FrListen(msg->frameId, FR_BCAST_TICK);
  return FrCallNextProc(msg, p1, p2);
}

// A plain reader's agent, bars and the records it last read.
struct StbReadRow {
  uint32_t agent = 0;
  bool energy = false, health = false;
  AvBarRecord lastEnergy{}, lastHealth{};
  uint32_t changes = 0;
};

void StbKeep(const AvBarRecord& r, AvBarRecord* last, uint32_t* changes) {
  if (std::memcmp(&r, last, sizeof r) == 0) return;
  *last = r;
  ++*changes;
}

// Made with its row, which message 9 hands over.
uint32_t StbReaderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) {
    *msg->userData = *reinterpret_cast<const uintptr_t*>(p1);
    FrListen(msg->frameId, FR_BCAST_TICK);
  }
  if (msg->message == FR_BCAST_TICK) {
    StbReadRow& row = *reinterpret_cast<StbReadRow*>(*msg->userData);
    if (AvViewedAgentFlag(row.agent)) {
      AvBarRecord r;
      if (row.energy) {
        AvGetCharEnergy(row.agent, &r);
        StbKeep(r, &row.lastEnergy, &row.changes);
      }
      if (row.health) {
        AvGetCharHealth(row.agent, &r);
        StbKeep(r, &row.lastHealth, &row.changes);
      }
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// The styles of the 32 controls: the HUD's health and energy, the party
// rows, the commanders' health and energy.
uint32_t StbStyle(uint32_t i) {
  if (i == 0) return 0xA2000;
  if (i == 1) return 0x92000;
  if (i < 18) return 0x38000 | 0x40000;
  return (i % 2) ? 0xA0100 : 0x90100;
}

// What a control shows: the HUD's the player, a party row its player
// number, a commander its agent (health and energy controls of one agent
// side by side).
void StbShow(FrId f, uint32_t i) {
  if (i < 2) FrSendMsg(f, GM_STATUS_MSG_CHARACTER, kStbPlayer, 0);
  else if (i < 2 + kStbPartyRows) FrSendMsg(f, GM_STATUS_MSG_PLAYER, i - 1, 0);
  else FrSendMsg(f, GM_STATUS_MSG_CHARACTER, kStbFirstCommander + (i - 2 - kStbPartyRows) / 2, 0);
}
// The agent a control shows (a party row's player number is its agent here).
uint32_t StbAgentOf(uint32_t i) {
  if (i < 2) return kStbPlayer;
  if (i < 2 + kStbPartyRows) return i - 1;
  return kStbFirstCommander + (i - 2 - kStbPartyRows) / 2;
}

// A character of the agent world and its view, its health and energy as the
// character client passes them on: fractions and maxima of its own, the
// rates of both signs.
void StbAgent(uint32_t agent) {
  BenchCreatePlainAgent(agent, float(agent) * 50, 0);
  const float k = float(agent % 10) / 10;
  AvCharSetBarMax(agent, 0, 20 + agent);
  AvCharSetBarValue(agent, 0, 0.35f + k / 2);
  AvCharSetBarValueRate(agent, 0, agent % 3 ? 0.033f : -0.066f);
  AvCharSetBarMax(agent, 1, 400 + 10 * agent);
  AvCharSetBarValue(agent, 1, 0.9f - k / 2);
  AvCharSetBarValueRate(agent, 1, agent % 2 ? 0.01f : -0.02f);
  if (!AvManagerAdd(new AvCharView(agent, 0, 1, 0))) StbFail("a view was refused");
  if (!AvViewedAgentFlag(agent)) StbFail("an agent has no view");
}

// The frames on the tick: the status controls, plain readers or bare listeners.
enum class StbKind { kStatus, kReader, kListener };

struct StbScene {
  BenchMapScene base;
  StbPeers peers;
  FrId frames[kStbControls] = {};
  StbReadRow rows[kStbControls];
  explicit StbScene(StbKind kind) {
    const bool status = kind == StbKind::kStatus;
    const FrProc proc = status ? GmAgentStatusProcOwn : kind == StbKind::kReader ? StbReaderProc : StbListenerProc;
    FrRectSetScreenMetrics(1024, 768, 1);
    FrStartup(base.device->device);
    AgSetMapBounds(-20000, -20000, 20000, 20000);
    AvManagerInit();
    for (uint32_t a = kStbPlayer; a <= kStbPartyRows; ++a) StbAgent(a);
    for (uint32_t a = kStbFirstCommander; a < kStbFirstCommander + kStbCommanders; ++a) StbAgent(a);
    GmAgentStatusTestSetPeers(&peers);
    for (uint32_t i = 0; i < kStbControls; ++i) {
      const uint32_t style = StbStyle(i);
      rows[i].agent = StbAgentOf(i);
      rows[i].energy = style & GM_STATUS_STYLE_ENERGY;
      rows[i].health = style & GM_STATUS_STYLE_HEALTH;
      const FrId f = FrCreate(0, status ? style : 0, int32_t(10 + i), proc, uintptr_t(&rows[i]), nullptr);
      frames[i] = f;
      FrSetRect(f, Vec2{10, 10.0f + 20 * float(i)}, Vec2{200, 18});
      if (!status) continue;
      StbShow(f, i);
      for (int32_t bar : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY})
        if (const FrId b = FrGetChild(f, bar)) FrAddHandler(b, StbBarCountProc, 0);
    }
    FrLayoutPass();
    Tick();  // the first tick tells the bars what they show
  }
  ~StbScene() {
    for (FrId f : frames) FrDestroy(f);
    GmAgentStatusTestSetPeers(nullptr);
    FrShutdown();
    FrReleaseIds();
    AvManagerShutdown();
    AvCharShutdown();
    AgWorldClear(1);
    EvtGrTestRunExitHook();
  }
  StbScene(const StbScene&) = delete;
  StbScene& operator=(const StbScene&) = delete;
  static void Tick() {
    FrTickRec rec{1.0f / 60, 1.0f / 60};
    FrBroadcastInt(FR_BCAST_TICK, reinterpret_cast<uintptr_t>(&rec), 0);
  }
};

void StbOurs(benchmark::State& state) {
  s_stbViewlessFills = 0;
  StbScene scene(StbKind::kStatus);
  if (s_stbViewlessFills) StbFail("a bar shows no view");
  s_stbBarMessages = 0;
  for (auto _ : state) StbScene::Tick();
  BenchShowFigure("hud/status-tick/bar-messages", double(s_stbBarMessages), "msgs");
  state.SetItemsProcessed(int64_t(state.iterations()) * kStbControls);
}

BenchBody StbRef(StbKind kind) {
  return [kind](benchmark::State& state) {
    StbScene scene(kind);
    for (auto _ : state) StbScene::Tick();
    if (kind == StbKind::kReader)
      for (const StbReadRow& row : scene.rows)
        if (row.changes != uint32_t(row.energy) + uint32_t(row.health)) StbFail("a reader saw a record change");
    state.SetItemsProcessed(int64_t(state.iterations()) * kStbControls);
  };
}

// Every control reads its agent's view flag and both records each tick: the
// plain reader of the second row, doing that alone, takes about four times
// the bare listener's instructions, which bounds the first row's ratio.
XQ_BENCH_PAIR("hud/status-tick", 0.33, StbOurs, StbRef(StbKind::kListener), 5);
XQ_BENCH_PAIR("hud/status-tick/read", 0.8, StbOurs, StbRef(StbKind::kReader), 5);

}  // namespace

// The HUD's status controls on the frame tick: 32 of them (the HUD's two
// bars, a full party window of sixteen rows and seven commanders with two
// bars each) ticking with an unchanged status, against 32 frames that only
// listen to the tick, on the renderer with a null back end. The messages the
// bars got during the timed ticks stand beside: an unchanged status must
// send them none.
#include "Engine/Frame/FrInternal.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kStbControls = 32;

// Outside a mission, no party, no announce key: nothing a tick reads.
class StbPeers : public GmAgentStatusPeers {
 public:
  uint32_t InstanceType() override { return 1; }
  uint32_t MissionFlag4() override { return 0; }
  uint32_t MapFlags() override { return 0; }
  uint32_t PlayerAgent() override { return 1; }
  uint32_t AgentOfPlayer(uint32_t player) override { return player; }
  uint32_t InPlayerParty(uint32_t) override { return 0; }
  uint32_t PartyFlag(uint32_t) override { return 0; }
  uint32_t TypeTag(uint32_t) override { return 0; }
  uint32_t AnnounceHeld() override { return 0; }
  void HudPing(uint32_t, uint32_t) override {}
};

uint64_t s_stbBarMessages = 0;

// Counts what reaches a bar from its control.
uint32_t StbBarCountProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message >= FR_MSG_FIRST_CONTROL) ++s_stbBarMessages;
  return FrCallNextProc(msg, p1, p2);
}

uint32_t StbListenerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) FrListen(msg->frameId, FR_BCAST_TICK);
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

struct StbScene {
  BenchNullDevice device;
  StbPeers peers;
  FrId frames[kStbControls] = {};
  explicit StbScene(bool status) {
    FrRectSetScreenMetrics(1024, 768, 1);
    FrStartup(device.device);
    GmAgentStatusTestSetPeers(&peers);
    for (uint32_t i = 0; i < kStbControls; ++i) {
      const FrId f = FrCreate(0, status ? StbStyle(i) : 0, int32_t(10 + i),
                              status ? GmAgentStatusProcOwn : StbListenerProc, 0, nullptr);
      frames[i] = f;
      FrSetRect(f, Vec2{10, 10.0f + 20 * float(i)}, Vec2{200, 18});
      if (!status) continue;
      FrSendMsg(f, GM_STATUS_MSG_CHARACTER, 100 + i, 0);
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
  StbScene scene(true);
  s_stbBarMessages = 0;
  for (auto _ : state) StbScene::Tick();
  BenchShowFigure("hud/status-tick/bar-messages", double(s_stbBarMessages), "msgs");
  state.SetItemsProcessed(int64_t(state.iterations()) * kStbControls);
}

void StbRef(benchmark::State& state) {
  StbScene scene(false);
  for (auto _ : state) StbScene::Tick();
  state.SetItemsProcessed(int64_t(state.iterations()) * kStbControls);
}

XQ_BENCH_PAIR("hud/status-tick", 0.33, StbOurs, StbRef, 5);

}  // namespace

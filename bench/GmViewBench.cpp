// One game event delivered to the game view: before its handler runs, the
// view applies its camera again (the look-at, the projection, the eight
// corners unprojected and their bounds checked). Compared in the same run
// with a plain baseline, a frame that only loads the look-at before the same
// (empty) handler; the budget of 3 us a message is shown beside, and a burst
// of 150 events beside its budget of 0.5 ms.
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/View/GmViewApi.h"
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kGvbBudgetUs = 3;
constexpr double kGvbBurstBudgetMs = 0.5;
constexpr uint32_t kGvbBurst = 150;
constexpr int kGvbRounds = 7;
// An event the view listens to and whose handler does nothing of its own.
constexpr uint32_t kGvbEvent = 0x10000091;
constexpr Vec3 kGvbEye{100, 200, -600}, kGvbTarget{400, 250, -100};

// The view's procedure without its creation and teardown: the bench adopts
// the frame instead of building the HUD.
uint32_t GvbViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH || msg->message == FR_MSG_DETACH) return 0;
  return GmViewProcOwn(msg, p1, p2);
}

uint32_t GvbPlainProc(const FrMsgRec* msg, uintptr_t, uintptr_t) {
  if (msg->message == FR_MSG_ATTACH || msg->message == FR_MSG_DETACH) return 0;
  GrTransIdentity(1);
  GrTransLookAt(1, kGvbEye, kGvbTarget, Vec3{0, 0, -1});
  return 0;
}

struct GvbScene {
  BenchNullDevice device;
  FrId view = 0, plain = 0;
  GvbScene() {
    FrRectSetScreenMetrics(1024, 768, 1);
    FrStartup(device.device);
    view = FrCreate(0, FR_STYLE_FILL, 6, GvbViewProc, 0, nullptr);
    plain = FrCreate(0, FR_STYLE_FILL, 7, GvbPlainProc, 0, nullptr);
    FrLayoutPass();
    GmViewTestAdopt(view, kGvbEye, kGvbTarget, 1.2f);
  }
  ~GvbScene() {
    GmViewTestAdopt(0, {}, {}, 1);
    FrDestroy(view);
    FrDestroy(plain);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
};

// The best per-message time of `count` deliveries to `frame`, in microseconds.
double GvbUsPerMessage(FrId frame, uint32_t count) {
  double best = 1e30;
  for (int round = 0; round < kGvbRounds; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < count; ++i) FrSendMsg(frame, kGvbEvent, 0, 0);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, us / count);
  }
  return best;
}

void GvbReapply(benchmark::State& state) {
  GvbScene scene;
  const uint32_t count = BenchIsSmoke() ? 10 : 20000;
  const double base = GvbUsPerMessage(scene.plain, count);
  const double ours = GvbUsPerMessage(scene.view, count);
  const double burstMs = GvbUsPerMessage(scene.view, kGvbBurst) * kGvbBurst / 1000;
  BenchCompareFigures("gv/msg/reapply", ours, base, 0.2, false, "us");
  BenchSetBudget("gv/msg/reapply", kGvbBudgetUs, "us");
  BenchShowFigure("gv/msg/reapply/burst150", burstMs, "ms");
  BenchSetBudget("gv/msg/reapply/burst150", kGvbBurstBudgetMs, "ms");
  for (auto _ : state) benchmark::DoNotOptimize(ours);
}
BENCHMARK(GvbReapply)->Name("gv/msg/reapply/events")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The compass canvas's update with what a busy party puts on it: 8 strokes of
// 200 points each received from party members, the 8 flags and 8 pings, the
// ribbon rebuilt every frame (the clock stands still, so nothing fades):
//   compass/canvas/8x200   microseconds per update against the budget of
//                          200 us; a warm update allocates nothing.
#include "Client/Character/ChCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/AgentView/AvGhostInternal.h"
#include "Game/Compass/CompassCanvasInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kCcbBudgetUs = 200;
constexpr uint32_t kCcbStrokes = 8, kCcbPoints = 200, kCcbRounds = 15, kCcbFrames = 200;

[[noreturn]] void CcbFail(const char* what) {
  fprintf(stderr, "compass/canvas: %s\n", what);
  abort();
}

struct CcbScene : BenchMapScene {
  PrDefaultsScope prefs;
  FrId compass = 0;
  CompassCanvasLayer* canvas = nullptr;

  CcbScene() {
    StartFramework();
    ChCliContext* c = ChCliGetContext();
    if (!c) CcbFail("no character client");
    for (uint32_t n = 1; n <= 7; ++n) {
      ChCliActiveHero h{};
      h.heroId = n;
      h.agentId = 500 + n;
      h.moveX = h.moveY = INFINITY;
      c->heroes.active.Add(h);
    }
    compass = FrCreate(0, 0, 13, CompassProc, 0, nullptr);
    FrSetRect(compass, Vec2{0, 0}, Vec2{256, 281.6f});
    FrLayoutPass();
    FrameworkFrame();  // the first paint makes the layers
    CompassTestState state{};
    if (!CompassTestRead(&state) || !(canvas = dynamic_cast<CompassCanvasLayer*>(state.canvas)))
      CcbFail("the compass made no canvas");
    // Strokes that wind about the middle, inside and beyond the rim.
    GameEvtCharCompassPair cells[kCanvasBatch];
    for (uint32_t s = 0; s < kCcbStrokes; ++s)
      for (uint32_t first = 0; first < kCcbPoints; first += kCanvasBatch) {
        const uint32_t n = std::min(kCanvasBatch, kCcbPoints - first);
        for (uint32_t i = 0; i < n; ++i) {
          const float t = float(first + i) * 0.05f + float(s);
          const float r = 10 + float(first + i) * 0.3f;
          cells[i] = {int32_t(std::lround(r * std::cos(t))), int32_t(std::lround(r * std::sin(t)))};
        }
        canvas->ReceivedDrawing(int32_t(10 + s), 1, n, cells);
      }
    for (uint32_t slot = 0; slot < kCanvasFlags; ++slot)
      canvas->FlagEvent(slot ? 500 + slot : 0, Vec2{float(slot) * 700 - 2800, float(slot) * 300}, 0, slot & 1);
    for (uint32_t p = 0; p < kCanvasPings; ++p) canvas->PingPoint(Vec2{float(p) * 900 - 3600, -1000}, 0xFFFF0000u);
  }
  ~CcbScene() {
    FrDestroy(compass);
    // The flags' world markers are the agent view's ghosts, kept until its stop.
    AvFlagShutdown();
    AvGhostShutdown();
    if (ChCliContext* c = ChCliGetContext()) c->heroes.active.SetCount(0);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
  CcbScene(const CcbScene&) = delete;
  CcbScene& operator=(const CcbScene&) = delete;

  void Update() { canvas->Update(Vec2{0, 0}, Vec2{0.6f, 0.8f}); }
};

void CcbUpdate(benchmark::State& state) {
  static bool reported = false;
  CcbScene scene;
  for (int i = 0; i < 30; ++i) scene.Update();  // warm: the scratch has grown
  if (scene.canvas->StrokeCounts().size() != kCcbStrokes || scene.canvas->Pings().size() != kCanvasPings)
    CcbFail("the scene lost strokes or pings");
  {
    AllocCounter counter;
    scene.Update();
    if (counter.Stop().allocs) CcbFail("a warm update allocated");
  }
  if (!reported && !BenchIsSmoke()) {
    reported = true;
    double best = 1e30;
    for (uint32_t round = 0; round < kCcbRounds; ++round) {
      const auto t0 = std::chrono::steady_clock::now();
      for (uint32_t f = 0; f < kCcbFrames; ++f) scene.Update();
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, us / kCcbFrames);
    }
    BenchCompareFigures("compass/canvas/8x200", best, kCcbBudgetUs, 1.0, false, "us");
  }
  for (auto _ : state) scene.Update();
}
BENCHMARK(CcbUpdate)->Name("compass/canvas/8x200/one")->Unit(benchmark::kMicrosecond)->Iterations(64);

}  // namespace

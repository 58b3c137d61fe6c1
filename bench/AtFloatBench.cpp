// A burst of floating numbers: 50 numbers created on one agent in one frame,
// as the game view creates them for a volley of hits, each through its
// frame procedure (the digit mesh, the model, the base scale, the first
// placing and the sideways push off those already floating, which starts
// again after every move). The agent has a character view on screen, so
// every label has its rectangle and each new one is pushed past the others.
// Shown against the budget of 1 ms a burst; compared in the same run with a
// plain baseline of the same placing on an array of rectangles, without
// frames or models, for context; bursts of 20 and 100 beside.
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/AgentView/AvInternal.h"
#include "Game/Label/AtApi.h"
#include "Host/Win/HostWinApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/agentview/AvTestView.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kAfbBudgetMs = 1.0;
constexpr uint32_t kAfbAgent = 7;
constexpr int kAfbRounds = 20;  // bursts timed, each side; the best counts

[[noreturn]] void AfbFail(const char* what) {
  fprintf(stderr, "at/float: %s\n", what);
  abort();
}

// The framework on a null device with the labels started, and one
// character view 1000 units ahead of a camera looking along +x.
struct AfbScene : BenchMapScene {
  AvTestView* view = nullptr;
  std::unique_ptr<PrDefaultsScope> prefs;

  AfbScene() {
    prefs = std::make_unique<PrDefaultsScope>();
    HostTestSetScreenSize(1024, 768);
    FrStartup(device->device);
    AgSetMapBounds(-20000, -20000, 20000, 20000);
    AvManagerInit();
    BenchCreatePlainAgent(kAfbAgent, 1000, 0);
    view = new AvTestView(kAfbAgent, AV_KIND_CHAR, 0);
    view->position = Vec3{1000, 0, 0};
    if (!AvManagerAdd(view)) AfbFail("the view was refused");
    if (!AvViewedAgentFlag(kAfbAgent)) AfbFail("the agent has no view");
    AtInitialize();
  }
  ~AfbScene() {
    AtShutdown();
    AvManagerShutdown();
    AgWorldClear(1);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
    prefs.reset();
    // Closing the last window asks this thread to quit; the event loop of a
    // later benchmark on this thread would take that as its own shutdown.
    HostMsg msg;
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
  }
  AfbScene(const AfbScene&) = delete;
  AfbScene& operator=(const AfbScene&) = delete;

  // The camera's stacks as the game view leaves them for the frame.
  static void Camera() {
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1});
    GrTransIdentity(GR_STACK_PROJECTION);
  }
};

// One burst through the frame procedures, in milliseconds; the labels go
// afterwards, untimed.
double AfbBurstMs(uint32_t count) {
  AfbScene::Camera();
  std::vector<FrId> frames;
  frames.reserve(count);
  const auto t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    const GameEvtAvFloatNumberRec rec{kAfbAgent, 0, nullptr, 0, 0, 0, 0, 0, 0, -int32_t(100 + i * 37)};
    frames.push_back(FrCreate(0, 0, int32_t(0x1000000 + kAfbAgent), AtModelNumberProc,
                              reinterpret_cast<uintptr_t>(&rec), nullptr));
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (AtFloatLabels().size() != count) AfbFail("a number was not listed");
  const std::vector<AtLabel*> listed = AtFloatLabels();
  if (count > 1 && listed[1]->offset.x == 0) AfbFail("the second number was not pushed aside");
  for (FrId f : frames) FrDestroy(f);
  return ms;
}

// ---- The plain baseline ---------------------------------------------------------------------

struct AfbRect {
  float x0, y0, x1, y1;
};

// The same placing on rectangles: each new one centred on the agent's point,
// pushed alternately left and right past every one it overlaps, starting
// again after each move, then 10 further.
double AfbBaselineMs(uint32_t count, float width, float height) {
  std::vector<AfbRect> placed;
  placed.reserve(count);
  uint32_t left = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < count; ++i) {
    AfbRect r{512 - width / 2, 400 - height / 2, 512 + width / 2, 400 + height / 2};
    left ^= 1;
    const float sign = left ? -1.0f : 1.0f;
    bool moved = false;
    for (size_t k = 0; k < placed.size();) {
      const AfbRect& m = placed[k];
      if (!(std::max(r.x0, m.x0) < std::min(r.x1, m.x1) && std::max(r.y0, m.y0) < std::min(r.y1, m.y1))) {
        ++k;
        continue;
      }
      const float d = sign * (r.x1 - m.x0);
      r.x0 += d, r.x1 += d;
      moved = true;
      k = 0;
    }
    if (moved) r.x0 += sign * 10, r.x1 += sign * 10;
    placed.push_back(r);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(placed.back().x0);
  return ms;
}

void AfbBurst(benchmark::State& state, uint32_t count, double target) {
  static std::vector<uint32_t> reported;
  AfbScene scene;
  const std::string name = "at/float/burst-" + std::to_string(count);
  if (std::find(reported.begin(), reported.end(), count) == reported.end()) {
    reported.push_back(count);
    double ours = 1e30, base = 1e30;
    const int rounds = BenchIsSmoke() ? 1 : kAfbRounds;
    for (int round = 0; round < rounds; ++round) {
      ours = std::min(ours, AfbBurstMs(count));
      // A number of five digits at the base scale of 0.7 to 1.5.
      base = std::min(base, AfbBaselineMs(count, 96 * 1.07f + 3, 52 * 1.07f + 3));
    }
    BenchSetBudget(name, kAfbBudgetMs, "ms");
    BenchCompareFigures(name, ours, kAfbBudgetMs, target, false, "ms");
    BenchCompareFigures(name + "/baseline", ours, base, 0, false, "ms");
  }
  for (auto _ : state) benchmark::DoNotOptimize(AfbBurstMs(count));
}

void AfbBurst50(benchmark::State& s) { AfbBurst(s, 50, 1.0); }
void AfbBurst20(benchmark::State& s) { AfbBurst(s, 20, 0); }
void AfbBurst100(benchmark::State& s) { AfbBurst(s, 100, 0); }
BENCHMARK(AfbBurst50)->Name("at/float/burst-50/one")->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(AfbBurst20)->Name("at/float/burst-20/one")->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(AfbBurst100)->Name("at/float/burst-100/one")->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

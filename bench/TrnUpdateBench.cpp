// The terrain update and its frame budget: steady flight along a seeded
// route over a 1024 x 1024-cell noise terrain at 60 frames a second and
// 600 units a second (texture detail 2, view radius 8, the default budget
// of 3,000 units), the mean step (budget 2 ms) with its 99th percentile
// beside it; the first step of a 17 x 17 view (the 5,000,000-unit jump,
// budget 250 ms); and nanoseconds per budget unit of each task kind. No
// other code does this work: the rows are shown, budgets beside them.
#include "Base/rtl/PropApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kChunks = 32;  // 1024 cells a side
constexpr double kFrameBudgetMs = 2.0;
constexpr double kJumpBudgetMs = 250.0;
constexpr float kFrameStep = 10.0f;  // 600 units a second at 60 frames

using Clock = std::chrono::steady_clock;

const std::vector<float>& Heights() {
  static const std::vector<float> h = ContentTrnShapeHeights(ContentTrnShape::Noise, 32 * kChunks, 32 * kChunks);
  return h;
}

// An interactive context with a fresh noise terrain.
struct Scene {
  PropSet* block = nullptr;
  PropSet* oldBlock = nullptr;
  TrnTerrain* t = nullptr;

  Scene() {
    oldBlock = ExeGetContext();
    block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(block);
    TrnPrefsSet(2, 2, 2);
    const float side = kChunks * TRN_CHUNK_SIZE;
    const float bounds[4] = {0, 0, side, side};
    t = TrnCreate(bounds, 0);
    const std::vector<float>& rows = Heights();
    const uint32_t w = 32 * kChunks;
    for (uint32_t y = 0; y <= w; ++y)
      for (uint32_t x = 0; x <= w; ++x)
        *reinterpret_cast<float*>(TrnTiledAt(&t->map.heights, x, y)) = rows[size_t(std::min(y, w - 1)) * w + std::min(x, w - 1)];
    TrnMapUpdateAllRanges(&t->map);
  }
  ~Scene() {
    TrnDestroy(t);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  void Step(const float p[3]) { TrnUpdateStep(t, p, p, true); }
};

// A seeded flight that turns now and then and keeps 9 chunks off the edges.
struct Route {
  std::mt19937 rng{162};
  float p[3] = {kChunks * TRN_CHUNK_SIZE / 2, kChunks * TRN_CHUNK_SIZE / 2, -2000.0f};
  float heading = 0.4f;
  int frame = 0;
  void Next() {
    if (++frame % 120 == 0) heading += std::uniform_real_distribution<float>(-1.2f, 1.2f)(rng);
    const float lo = 9 * TRN_CHUNK_SIZE, hi = (kChunks - 9) * TRN_CHUNK_SIZE;
    float x = p[0] + kFrameStep * std::cos(heading), y = p[1] + kFrameStep * std::sin(heading);
    if (x < lo || x > hi || y < lo || y > hi) {
      heading += 3.14159265f;
      x = p[0] + kFrameStep * std::cos(heading), y = p[1] + kFrameStep * std::sin(heading);
    }
    p[0] = x, p[1] = y;
  }
};

void Flight(benchmark::State& state) {
  static bool reported = false;
  Scene scene;
  Route route;
  scene.Step(route.p);  // the jump builds the view
  for (int k = 0; k < 600; ++k) route.Next(), scene.Step(route.p);
  std::vector<double> ms;
  for (auto _ : state) {
    route.Next();
    const auto t0 = Clock::now();
    scene.Step(route.p);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  if (!reported && ms.size() > 100) {
    reported = true;
    double mean = 0;
    for (double v : ms) mean += v;
    mean /= double(ms.size());
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    BenchShowFigure("trn/step/flight", mean, "ms");
    BenchSetBudget("trn/step/flight", kFrameBudgetMs, "ms");
    BenchShowFigure("trn/step/flight-p99", p99, "ms");
    BenchSetBudget("trn/step/flight-p99", kFrameBudgetMs, "ms");
  }
}
BENCHMARK(Flight)->Name("trn/step/flight/steps")->Unit(benchmark::kMillisecond)->Iterations(6000);

void Jump(benchmark::State& state) {
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Scene scene;
      const float p[3] = {16 * TRN_CHUNK_SIZE + 700, 16 * TRN_CHUNK_SIZE + 700, -2000};
      state.ResumeTiming();
      const auto t0 = Clock::now();
      scene.Step(p);
      total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      ++n;
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  BenchShowFigure("trn/jump/17x17", total / n, "ms");
  BenchSetBudget("trn/jump/17x17", kJumpBudgetMs, "ms");
}
BENCHMARK(Jump)->Name("trn/jump/17x17/step")->Unit(benchmark::kMillisecond)->Iterations(3);

// Slices of 1000 units, each timed and counted for the queue current at
// its start: the kinds rarely share a slice, so the figure is close.
void UnitCost(benchmark::State& state) {
  static const char* const kNames[TRN_TASK_KINDS] = {"build", "predecimate", "decimate", "light", "texture"};
  double ns[TRN_TASK_KINDS] = {}, slices[TRN_TASK_KINDS] = {};
  for (auto _ : state) {
    Scene scene;
    TrnTerrain* t = scene.t;
    const auto drain = [&] {
      while (t->tasks.total) {
        const uint32_t kind = t->tasks.current;
        const auto t0 = Clock::now();
        TrnRunTasks(t, 1);
        ns[kind] += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        slices[kind] += 1;
      }
    };
    TrnEnableTasks(t, false);
    const float p[3] = {16 * TRN_CHUNK_SIZE + 700, 16 * TRN_CHUNK_SIZE + 700, -2000};
    scene.Step(p);
    TrnEnableTasks(t, true);
    drain();
    TrnTexSetElevation(&t->tex, 0.5f);  // light and texture work for every live chunk
    drain();
  }
  for (uint32_t k = 0; k < TRN_TASK_KINDS; ++k)
    if (slices[k] > 0)
      BenchShowFigure(std::string("trn/unit-cost/") + kNames[k], ns[k] / (1000.0 * slices[k]), "ns");
}
BENCHMARK(UnitCost)->Name("trn/unit-cost/all")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Map visibility: the mean time of an update that moves the camera into
// another 192-unit cell (border rays recast, blocks refilled as the window
// moves), along a seeded route over a 2048 x 2048-cell terrain, shown with
// its budget of 1 ms beside it: no other code keeps this visibility, and a
// recast of the whole window each time would only measure the increments.
// The view's footprint is the whole window.
#include "Engine/Map/MapVisApi.h"
#include "support/BenchCompare.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {
constexpr int32_t kSide = 2048;
constexpr double kBudgetMs = 1.0;

std::vector<float> g_heights;  // (kSide + 1)^2 vertices

// Value noise: smoothly blended random lattice values over several octaves,
// the coarsest raised into mountains.
std::vector<float> Mountains(uint32_t seed) {
  std::vector<float> out(size_t(kSide + 1) * (kSide + 1));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0, 1);
  const int32_t lattice = 257;
  std::vector<float> values(size_t(lattice) * lattice);
  for (float& v : values) v = u(rng);
  auto noise = [&](float x, float y) {
    const int32_t x0 = int32_t(x) % (lattice - 1), y0 = int32_t(y) % (lattice - 1);
    float fx = x - std::floor(x), fy = y - std::floor(y);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int32_t i, int32_t j) { return values[size_t(j) * lattice + i]; };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
  };
  for (int32_t y = 0; y <= kSide; ++y)
    for (int32_t x = 0; x <= kSide; ++x) {
      float h = 0, amp = 6000, f = 1.0f / 128;
      for (int o = 0; o < 5; ++o, amp *= 0.4f, f *= 2) h += amp * noise(x * f, y * f);
      out[size_t(y) * (kSide + 1) + x] = -h;
    }
  return out;
}

void Heights(int32_t x0, int32_t y0, float* out) {
  for (int32_t j = 0; j < 33; ++j)
    for (int32_t i = 0; i < 33; ++i)
      out[j * 33 + i] = g_heights[size_t(std::min(y0 + j, kSide)) * (kSide + 1) + std::min(x0 + i, kSide)];
}

void WholeWindow(const MapVisWindow&, int32_t (*ranges)[2]) {
  for (int32_t r = 0; r < MAPVIS_CELLS; ++r) {
    ranges[r][0] = 0;
    ranges[r][1] = MAPVIS_CELLS - 1;
  }
}

// The mean milliseconds of the updates that recomputed.
double Route(bool flat, int32_t updates) {
  const MapVisSource source{{0, 0, kSide * 96.0f, kSide * 96.0f}, Heights, nullptr};
  MapVisSetSourceForTest(&source);
  MapVisSetFootprintForTest(WholeWindow);
  MapVisReset();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> turn(-1, 1);
  int32_t col = 1024, row = 1024, dx = 1, dy = 0;
  double total = 0;
  int32_t counted = 0;
  for (int32_t k = 0; k < updates; ++k) {
    if (k % 8 == 0) {
      dx = turn(rng);
      dy = dx ? turn(rng) : (turn(rng) < 0 ? -1 : 1);
    }
    col = std::clamp(col + 2 * dx, 400, kSide - 400);
    row = std::clamp(row + 2 * dy, 400, kSide - 400);
    const float ground = flat ? 0.0f : g_heights[size_t(row) * (kSide + 1) + col];
    bool changed = false, water = false;
    const auto t0 = std::chrono::steady_clock::now();
    MapVisUpdate(&changed, &water, col * 96.0f + 48, (kSide - row) * 96.0f - 48, ground - 400, -1e30f);
    const auto t1 = std::chrono::steady_clock::now();
    if (changed) {
      total += std::chrono::duration<double, std::milli>(t1 - t0).count();
      ++counted;
    }
  }
  MapVisSetSourceForTest(nullptr);
  MapVisSetFootprintForTest(nullptr);
  MapVisReset();
  return counted ? total / counted : 0;
}

void Recompute(benchmark::State& state) {
  static bool reported = false;
  if (g_heights.empty()) g_heights = Mountains(11);
  if (!reported) {
    reported = true;
    BenchShowFigure("mapvis/recompute/mountains", Route(false, 400), "ms");
    BenchSetBudget("mapvis/recompute/mountains", kBudgetMs, "ms");
    const std::vector<float> hills = g_heights;
    std::fill(g_heights.begin(), g_heights.end(), 0.0f);
    BenchShowFigure("mapvis/recompute/flat", Route(true, 400), "ms");
    BenchSetBudget("mapvis/recompute/flat", kBudgetMs, "ms");
    g_heights = hills;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Route(false, 64));
}
BENCHMARK(Recompute)->Name("mapvis/recompute/route")->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace

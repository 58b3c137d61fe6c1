// The camera's orbit solver once per frame along a seeded route over a map of
// 256 x 256 cells with hills and sight blockers, at distances 400 to 900: each
// call walks two terrain profiles, tests the sight segment and sweeps the
// clearance sphere. Compared in the same run with a plain baseline, its
// budget of 10 us a call shown beside: the same frames making only the map
// queries the solver cannot do without (the two profiles, the sight test and
// an altitude under the eye), with the eye put on its sphere directly.
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Game/Camera/GmCamStateApi.h"
#include "support/BenchCompare.h"
#include "support/gameui/GmCamMaps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double kGcbBudgetUs = 10;
constexpr float kGcbSize = 256 * 96;
constexpr int kGcbFrames = 3000;
constexpr int kGcbRounds = 5;
constexpr float kGcbDt = 1.0f / 60;

[[noreturn]] void GcbFail(const char* what) {
  fprintf(stderr, "cam/orbit: %s\n", what);
  abort();
}

struct GcbFrame {
  Vec3 pivot;
  float yaw, distance;
};

// The route: a seeded walk of the pivot 80 units over the hills, turning and
// zooming as a player would.
std::vector<GcbFrame> GcbRoute() {
  std::mt19937 rng(296);
  std::uniform_real_distribution<float> turn(-0.02f, 0.02f), zoom(400, 900);
  std::vector<GcbFrame> out;
  float x = -3000, y = -2000, heading = 0.4f, yaw = 0, distance = 600;
  for (int i = 0; i < kGcbFrames; ++i) {
    heading += turn(rng);
    x += 6 * std::cos(heading);
    y += 6 * std::sin(heading);
    yaw += turn(rng) * 2;
    if (i % 120 == 0) distance = zoom(rng);
    out.push_back({{x, y, MapGetAltitude(PathPosition{x, y, 0, nullptr}, 0) - 80}, yaw, distance});
  }
  return out;
}

double GcbUsPerCall(const std::vector<GcbFrame>& route, bool ours, float* checksum, double* profilePoints,
                    uint32_t* sightHits) {
  double best = 1e30;
  Array<Vec3> hits{GM_CAM_HIT_GROWTH};
  for (int round = 0; round < kGcbRounds; ++round) {
    GmCamState s;
    float sum = 0;
    uint64_t points = 0;
    uint32_t blocked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const GcbFrame& f : route) {
      if (ours) {
        GmCamSetYawGoal(&s, f.yaw, false);
        s.distanceGoal = f.distance;
        GmCamOrbit(&s, kGcbDt, 6, f.pivot, {1, 0}, 1.3f);
        sum += s.eye.current.z;
      } else {
        const float cy = std::cos(f.yaw), sy = std::sin(f.yaw), d = f.distance;
        hits.SetCount(0);
        MapIntersectTerrainLine({f.pivot.x, f.pivot.y}, {f.pivot.x - d * cy, f.pivot.y - d * sy}, &hits);
        points += hits.Count();
        hits.SetCount(0);
        MapIntersectTerrainLine({f.pivot.x, f.pivot.y}, {f.pivot.x + d * cy, f.pivot.y + d * sy}, &hits);
        Vec3 eye{f.pivot.x - d * 0.9f * cy, f.pivot.y - d * 0.9f * sy, f.pivot.z - d * 0.43f};
        float t = 1;
        if (MapIntersectSight(f.pivot, eye, 4, &t)) {
          eye = Vec3Sum(f.pivot, Vec3Scaled(Vec3Diff(eye, f.pivot), t));
          ++blocked;
        }
        eye.z = std::min(eye.z, MapGetAltitude(PathPosition{eye.x, eye.y, 0, nullptr}, 50) - 50);
        sum += eye.z;
      }
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, us / double(route.size()));
    *checksum = sum;
    *profilePoints = double(points) / double(route.size());
    *sightHits = blocked;
  }
  return best;
}

void GcbOrbit(benchmark::State& state) {
  // Sight blockers: seeded pillars standing on the hills.
  std::vector<GmCamSightBox> boxes;
  std::mt19937 rng(2960);
  std::uniform_real_distribution<float> at(-kGcbSize / 2 + 500, kGcbSize / 2 - 500);
  for (int i = 0; i < 400; ++i) {
    const float x = at(rng), y = at(rng);
    boxes.push_back({{x, y, GmCamHills(x, y) - 150}, {40, 40, 150}});
  }
  GmCamTestMap map(kGcbSize, GmCamHills, boxes);
  if (!map.map || !map.map->sight) GcbFail("the test map was not made");
  // Seen from high over the middle the whole terrain is drawn, which the
  // terrain profiles follow.
  map.View({0, 0, -30000});
  const std::vector<GcbFrame> route = GcbRoute();
  float oursSum = 0, baseSum = 0;
  double points = 0, unused = 0;
  uint32_t hits = 0, none = 0;
  const double base = GcbUsPerCall(route, false, &baseSum, &points, &hits);
  const double ours = GcbUsPerCall(route, true, &oursSum, &unused, &none);
  if (!std::isfinite(oursSum) || !std::isfinite(baseSum)) GcbFail("an eye left the finite world");
  if (points < 3) GcbFail("the terrain profiles are flat: the terrain was not drawn");
  if (hits == 0) GcbFail("no sight blocker stood in the way");
  // The budget is shown beside the pair, never as its reference.
  BenchCompareFigures("cam/orbit/hills", ours, base, 0.5, false, "us");
  BenchSetBudget("cam/orbit/hills", kGcbBudgetUs, "us");
  for (auto _ : state) benchmark::DoNotOptimize(oursSum);
}
BENCHMARK(GcbOrbit)->Name("cam/orbit/hills/route")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

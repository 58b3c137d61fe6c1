// Picking an agent view under the mouse: AvPickView over 200 drawn test views
// with 5 part models each, at random screen points over the demo map, on a
// device whose back end entry does nothing. Compared in the same run with a
// plain baseline of the same work: one straight loop over the drawn views
// testing each cylinder and, while none is hit, each view's part models,
// without the highlight upkeep. The budget of 0.2 ms a pick is printed beside.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/agentview/AvTestView.h"
#include "support/content/ContentDemoMapArchive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double kApbBudgetMs = 0.2;
constexpr uint32_t kApbViews = 200;
constexpr uint32_t kApbParts = 5;
constexpr uint32_t kApbPoints = 256;

[[noreturn]] void ApbFail(const char* what) {
  fprintf(stderr, "av/pick: %s\n", what);
  abort();
}

// The demo map with 200 views in front of the camera, collected once.
struct ApbScene : BenchMapScene {
  std::vector<AvAgent*> views;
  std::vector<Vec2> points;

  ApbScene() {
    AvKitPutModels(&archive);
    if (const char* failed = LoadDemoMap()) ApbFail(failed);
    AvManagerInit();

    // The camera behind the middle of a 1200 x 1200 square of views, 500 up.
    const float cx = 0, cy = 0;
    Vec3 eye{}, target{};
    LookFromWest(cx, cy, &eye, &target);
    AvSeqSetCamera(eye, target);

    std::mt19937 rng(239);
    std::uniform_real_distribution<float> place(-600, 600), screen(-0.8f, 0.8f);
    for (uint32_t i = 0; i < kApbViews; ++i) {
      const uint32_t id = i + 1;
      const float x = cx + place(rng);
      BenchCreatePlainAgent(id, x, cy + place(rng));
      auto* v = new AvTestView(id, AV_KIND_CHAR, AV_KIT_CHARACTER_FILE, kApbParts);
      if (!AvManagerAdd(v)) ApbFail("a view was refused");
      views.push_back(v);
    }
    AvManagerUpdate(0.016f);
    ModelDrawList list(256);
    AvManagerCollect(&list, 0);
    uint32_t drawn = 0;
    for (AvAgent* v : views) drawn += v->DrawnThisFrame() ? 1 : 0;
    if (drawn < kApbViews * 3 / 4) ApbFail("fewer than three quarters of the views are drawn");
    for (uint32_t i = 0; i < kApbPoints; ++i) points.push_back({screen(rng), screen(rng)});
  }
  ~ApbScene() {
    AvManagerShutdown();
    AgWorldClear(1);
    MapSetCurrent(nullptr);
    ModelSetKeepCaches(0);
    ModelDefReleaseAll();
  }
  ApbScene(const ApbScene&) = delete;
  ApbScene& operator=(const ApbScene&) = delete;
};

// The baseline: the same ray, the cylinder of every drawn view, then the
// parts of every drawn view while no cylinder was hit.
AvAgent* ApbBaselinePick(const std::vector<AvAgent*>& views, float x, float y) {
  const Vec3 o = GrTransScreenToWorld(0, x, y), far = GrTransScreenToWorld(1, x, y);
  Vec3 d{far.x - o.x, far.y - o.y, far.z - o.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / length, d.y / length, d.z / length};
  float range = 5000, terrain = 5000;
  if (MapIntersectTerrain(o, d, &terrain) && terrain < range) range = terrain;
  AvAgent* best = nullptr;
  float bestT = range;
  for (AvAgent* v : views) {
    if (!v->DrawnThisFrame()) continue;
    float t = range;
    if (v->HitRay(o, d, &t) && t > 500 && t <= bestT) {
      bestT = t;
      best = v;
    }
  }
  if (best) return best;
  const Array<HGrModel>& parts = AvManagerPartModels();
  float bestPart = range;
  for (AvAgent* v : views) {
    if (!v->DrawnThisFrame() || v->currentOpacity == 0) continue;
    for (uint32_t i = v->partFirst; i < uint32_t(v->partFirst) + v->partCount; ++i) {
      float t = bestPart;
      if (GrModelIntersectRay(parts[i], o, d, 0.01f, &t, 0) && t > 20 && t <= bestPart) {
        bestPart = t;
        best = v;
      }
    }
  }
  return best;
}

// One pick an iteration, the points in turn; both sides find views.
BenchBody ApbPick(bool ours) {
  return [ours](benchmark::State& state) {
    ApbScene scene;
    BenchSetBudget("av/pick/200", kApbBudgetMs, "ms");
    uint32_t i = 0, found = 0;
    for (auto _ : state) {
      const Vec2& p = scene.points[i++ % scene.points.size()];
      AvAgent* v = ours ? AvPickView(AV_KIND_CHAR, p.x, p.y) : ApbBaselinePick(scene.views, p.x, p.y);
      found += v ? 1 : 0;
      benchmark::DoNotOptimize(v);
    }
    if (state.iterations() >= kApbPoints && found == 0) state.SkipWithError("no point picked a view");
  };
}
XQ_BENCH_PAIR("av/pick/200", 0.5, ApbPick(true), ApbPick(false), 3);

}  // namespace

// The agent view's own per-frame work on the demo map with 200 player
// composites of the world's catalogue, half of them walking, on a device whose
// back end entry does nothing:
//   av/frame/update-200      one AvUpdate against the least update of the same
//                            crowd (advance the agents, place their models),
//                            the budget of 1.0 ms beside it; the same with one
//                            more character whose agent id is 60,000, held
//                            to the same target (the walks go over the live
//                            agents, not up to the highest id);
//   av/frame/collect-200     one AvRenderCollect with every character visible
//                            and no composite pending, against a plain loop
//                            calling ModelUpdateForDraw on the same models
//                            into a reserved list (the least any collection
//                            must do).
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvInternal.h"
#include "AgentView/CpsApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentCompositeCatalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double kAfbBudgetMs = 1.0;
constexpr uint32_t kAfbCharacters = 200;
constexpr uint32_t kAfbHighId = 60000;
constexpr float kAfbStep = 0.016f;
constexpr int kAfbFrames = 32;  // frames between the walkers' turns

[[noreturn]] void AfbFail(const char* what) {
  fprintf(stderr, "av/frame: %s\n", what);
  abort();
}

// The demo map with 200 player composites in front of the camera, every
// composite built and painted; the even ones walk back and forth.
struct AfbScene : BenchMapScene {
  std::vector<AvCharView*> views;
  std::vector<HModel> models;
  bool highAdded = false;
  bool outward = true;
  float cx = 0, cy = 0;

  AfbScene() {
    for (const ContentArchiveStream& s : ContentCompositeCatalogueStreams(ContentCompositeCatalogueForWorld()))
      archive.Add(s.id, s.stream, s.bytes);
    if (const char* failed = LoadDemoMap()) AfbFail(failed);
    MsCliStartup();
    if (CpsLoadData() != 1) AfbFail("the composite catalogue did not load");
    AvManagerInit();

    // The camera behind the middle of a 1200 x 1200 square of characters, 500 up.
    Vec3 eye{}, target{};
    LookFromWest(cx, cy, &eye, &target);
    AvSetCamera(eye, target);

    std::mt19937 rng(256);
    std::uniform_real_distribution<float> place(-600, 600);
    // The smoke run under the sanitizers takes a tenth of the characters.
    const uint32_t characters = BenchIsSmoke() ? kAfbCharacters / 10 : kAfbCharacters;
    for (uint32_t i = 0; i < characters; ++i) Add(i + 1, cx + place(rng), cy + place(rng), 1 + i % 10);
    Settle();
  }
  // The agent view's whole stop: what the views made (character data up to
  // the highest id, triggers, ghosts, animation sets) must not outlive the
  // scene into the rows measured after it.
  ~AfbScene() {
    AvShutdown();
    CpsShutdown();
    MsCliShutdown();
    AgWorldClear(1);
    MapSetCurrent(nullptr);
    ModelSetKeepCaches(0);
    ModelDefReleaseAll();
  }
  AfbScene(const AfbScene&) = delete;
  AfbScene& operator=(const AfbScene&) = delete;

  // A player of `profession` standing at (x, y), its composite built.
  void Add(uint32_t id, float x, float y, uint32_t profession) {
    BenchCreatePlainAgent(id, x, y, 288);
    auto* v = new AvCharView(id, 0, 1, 7);
    if (!AvManagerAdd(v)) AfbFail("a view was refused");
    v->charEntry = CH_CLI_ID_PLAYER | profession;
    AvCharBuildModel(v, ChCliPackField(3, profession));
    if (!v->model) AfbFail("a character has no model");
    views.push_back(v);
  }
  // The composites' parts and pictures arrive over polls and frames.
  void Settle() {
    ModelDrawList list(512);
    for (int i = 0; i < 64; ++i) {
      bool pending = false;
      for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) pending |= CpsIsPending(c) != 0;
      if (!pending) break;
      list.SetCount(0);
      uint32_t first = 0, count = 0;
      AvUpdate(kAfbStep);
      AvRenderCollect(&list, &first, kAfbStep, &count);
      GrDevicePresent(device->device);
    }
    for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c))
      if (CpsIsPending(c)) AfbFail("a composite is still pending");
    models.clear();
    for (AvCharView* v : views) models.push_back(v->model);
  }
  // The even characters set off across the square, or back.
  void Walk() {
    outward = !outward;
    const float to = outward ? 700.0f : -700.0f;
    for (size_t i = 0; i < views.size(); i += 2)
      AgMoveAgent(views[i]->agentId, cx + to, cy + float(i) * 6 - 600, 1, 0, 0);
  }
  // The highest agent id at 60,000: one more character far off the others' ids.
  void AddHigh() {
    if (highAdded) return;
    highAdded = true;
    Add(kAfbHighId, cx, cy, 1);
    Settle();
  }
};

// Warm-up: the first frames build caches and grow lists.
void AfbWarmUp(AfbScene& scene) {
  scene.Walk();
  for (int i = 0; i < 60; ++i) AvUpdate(kAfbStep);
}

// The least any update of a walking crowd must do: advance the agents and
// put each model at its agent, facing its way.
void AfbPlainUpdate(const AfbScene& scene) {
  AgClockAdvance(int32_t(kAfbStep * 1000));
  for (const AvCharView* v : scene.views) {
    float x = 0, y = 0, facing[2] = {};
    AgGetAgentPosition2(&x, &y, v->agentId);
    AgGetFacing(facing, v->agentId);
    const float position[3] = {x, y, 0}, forward[3] = {facing[0], facing[1], 0};
    ModelSetPosition(v->model, position, forward);
  }
}

// One frame's update of the 200 characters against the plain placement above
// (the agent view's own work, sequences, triggers and selection, at most about
// 2.5 times the least update); with `high`, one more character whose agent id
// is 60,000, under the same target: neither side's walks may go up to it.
BenchBody AfbUpdate(bool ours, bool high) {
  return [ours, high](benchmark::State& state) {
    // A scene of each call's own: it holds the context, the clock and the
    // default archive, which the benchmarks after it must not find changed.
    AfbScene scene;
    if (high) scene.AddHigh();
    AfbWarmUp(scene);
    BenchSetBudget(high ? "av/frame/update-200/id-60000" : "av/frame/update-200", kAfbBudgetMs, "ms");
    int frames = 0;
    for (auto _ : state) {
      // The walkers turn back before they arrive, so every frame moves them.
      if (++frames % kAfbFrames == 0) scene.Walk();
      if (ours) {
        AvUpdate(kAfbStep);
      } else {
        AfbPlainUpdate(scene);
      }
    }
  };
}
XQ_BENCH_PAIR("av/frame/update-200", 0.4, AfbUpdate(true, false), AfbUpdate(false, false), 3);
XQ_BENCH_PAIR("av/frame/update-200/id-60000", 0.4, AfbUpdate(true, true), AfbUpdate(false, true), 3);

BenchBody AfbCollect(bool ours) {
  return [ours](benchmark::State& state) {
    AfbScene scene;
    AfbWarmUp(scene);
    ModelDrawList list(1024);
    uint32_t first = 0, count = 0;
    for (auto _ : state) {
      list.SetCount(0);
      if (ours) {
        AvRenderCollect(&list, &first, kAfbStep, &count);
      } else {
        for (HModel m : scene.models) ModelUpdateForDraw(m, &list, kAfbStep, 0);
      }
      benchmark::DoNotOptimize(list.Count());
    }
    if (ours && count < scene.views.size() * 3 / 4) AfbFail("fewer than three quarters of the characters are collected");
  };
}
XQ_BENCH_PAIR("av/frame/collect-200", 0.85, AfbCollect(true), AfbCollect(false), 3);

}  // namespace

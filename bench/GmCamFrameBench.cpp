// The game camera's frame (GmCamFrame) on the hills of a map of 256 x 256
// cells, after a warm-up, for the follow camera (mode 0), the walking camera
// (mode 5) and the automatic observer (mode 8, 200 agents listed around the
// followed one), the followed agent circling the middle of the crowd. Compared in the
// same run with a plain baseline: the same frames reading the agent's
// position, facing and height and handing a pivot at head height straight to
// the orbit solver (for mode 8 also two straight loops over the listed agents
// averaging their positions, and the observers' solver flags), without the camera's requests, effects, shake,
// fade and controller logic. The budgets (20 us, 40 us for mode 8) are shown
// beside. A warm frame must not touch the heap.
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/Camera/GmCamStateApi.h"
#include "support/BenchCompare.h"
#include "support/agentview/AvTestView.h"
#include "support/fakes/AllocCounter.h"
#include "support/gameui/GmCamMaps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kGfbSize = 256 * 96;
constexpr uint32_t kGfbFollowed = 1;
constexpr uint32_t kGfbCrowd = 200;
constexpr int kGfbWarm = 120;
constexpr int kGfbRounds = 5;
constexpr float kGfbDt = 1.0f / 60;

[[noreturn]] void GfbFail(const char* what) {
  fprintf(stderr, "cam/frame: %s\n", what);
  abort();
}

// The agents' kind: standing still, they hear nothing worth keeping.
void GfbNotice(const AgNotice*) {}
AgKindAgent GfbKind(uint32_t, uint32_t, uint32_t) { return {GfbNotice, nullptr}; }

struct GfbStep {
  Vec3 at;
  Vec2 facing;
};

// The map, the agent view's manager and the views: the followed agent and a
// crowd around its route, half of it 1000 to 2000 units away.
struct GfbScene {
  GmCamTestMap map{kGfbSize, GmCamHills};
  std::vector<GfbStep> route;
  AvAgent* followed = nullptr;

  explicit GfbScene(int frames) {
    if (!map.map) GfbFail("the test map was not made");
    map.View({0, 0, -30000});
    // The test map's context has no agent world of its own.
    PropSetSlot(PROP_SLOT_AGENT_WORLD, AgWorldCreate());
    AgRegisterKind(1, GfbKind);
    const MapRect r = MapGetRect();
    AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
    AvManagerInit();
    // The route circles the group's centre 150 units out, 5 units a frame,
    // so that the crowd stays around it.
    std::mt19937 rng(297);
    std::uniform_real_distribution<float> near(-160, 160), far(1100, 1900), side(0, 6.2831853f);
    const Vec2 centre{-2000, -1500};
    for (int i = 0; i < frames + kGfbWarm; ++i) {
      const float a = float(i) * 5 / 150;
      const float x = centre.x + 150 * std::cos(a), y = centre.y + 150 * std::sin(a);
      route.push_back({{x, y, MapGetAltitude(PathPosition{x, y, 0, nullptr}, 0)}, {-std::sin(a), std::cos(a)}});
    }
    for (uint32_t id = kGfbFollowed; id <= kGfbFollowed + kGfbCrowd; ++id) {
      Vec3 at = route[0].at;
      if (id != kGfbFollowed) {
        const float a = side(rng), d = id % 2 ? far(rng) : 0;
        at = {centre.x + d * std::cos(a) + near(rng), centre.y + d * std::sin(a) + near(rng), 0};
        at.z = MapGetAltitude(PathPosition{at.x, at.y, 0, nullptr}, 0);
      }
      AgAgentDesc desc{};
      desc.id = id;
      desc.kind = 1;
      desc.speedFactor = 1;
      desc.radius = 20;
      desc.facing[0] = 1;
      desc.position = {at.x, at.y, 0, 0};
      desc.moveTarget = desc.destination = AgPosUnset();
      AgCreateAgent(desc);
      auto* v = new AvTestView(id, AV_KIND_CHAR, 0);
      v->position = at;
      if (!AvManagerAdd(v)) GfbFail("a view was refused");
      if (id == kGfbFollowed) followed = v;
    }
    if (!AvViewedAgentFlag(kGfbFollowed)) GfbFail("the followed agent has no character view");
    Array<uint32_t> listed{256};
    const float all[4] = {centre.x - 2200, centre.y - 2200, centre.x + 2200, centre.y + 2200};
    AvListAgentsInRect(all, 136, &listed);
    if (listed.Count() < kGfbCrowd * 9 / 10) GfbFail("the crowd is not listed");
  }
  ~GfbScene() {
    GmCamReset();
    AvManagerShutdown();
    AgWorldClear(1);
    AgWorldDestroy(PropGet(PROP_SLOT_AGENT_WORLD));
    PropSetSlot(PROP_SLOT_AGENT_WORLD, nullptr);
  }
  GfbScene(const GfbScene&) = delete;
  GfbScene& operator=(const GfbScene&) = delete;

  void Place(int i) {
    followed->position = route[size_t(i)].at;
    followed->facing = route[size_t(i)].facing;
  }
};

// The mean position of the listed agents within the square c +- r; c without any.
Vec3 GfbBaseMean(const Vec3& c, float r, Array<uint32_t>* ids) {
  const float rect[4] = {c.x - r, c.y - r, c.x + r, c.y + r};
  ids->SetCount(0);
  AvListAgentsInRect(rect, 136, ids);
  if (!ids->Count()) return c;
  Vec3 sum{0, 0, 0};
  for (uint32_t id : *ids) {
    Vec3 q;
    AvGetAgentPos(id, &q);
    Vec3AddTo(sum, q);
  }
  return Vec3Scaled(sum, 1.0f / float(ids->Count()));
}

// The baseline's frame: the pivot at head height (for the observer the
// group's mean, looking towards the crowd's) handed to the solver.
void GfbBaseFrame(GmCamState* s, bool crowd, Array<uint32_t>* ids) {
  Vec3 p;
  Vec2 f;
  AvGetAgentPos(kGfbFollowed, &p);
  AvGetAgentFacing(kGfbFollowed, &f);
  p.z -= 0.92f * AvGetAgentHeight(kGfbFollowed);
  if (crowd) {
    p = GfbBaseMean(p, 168, ids);
    const Vec3 o = GfbBaseMean(p, 2000, ids);
    if (o.x != p.x || o.y != p.y) f = {o.x - p.x, o.y - p.y};
  }
  // The observers' flags: no sight test, the eye above the map's surface.
  if (crowd) s->flags |= GM_CAM_NO_SIGHT | GM_CAM_SURFACE_FLOOR;
  GmCamOrbit(s, kGfbDt, 6, p, f, 1.3089969f);
}

// Microseconds a frame at the best of the rounds; the eyes' sum in *checksum.
double GfbUsPerFrame(GfbScene* scene, uint32_t request, bool ours, int frames, float* checksum, uint64_t* allocs) {
  double best = 1e30;
  Array<uint32_t> ids{256};
  for (int round = 0; round < kGfbRounds; ++round) {
    GmCamReset();
    GmCamSetFollowed(kGfbFollowed);
    if (request < GM_CAM_REQUEST_COUNT) GmCamSetRequest(request, 1);
    GmCamState base;
    Vec3 eye{}, target{};
    float fov = 0, sum = 0;
    auto frame = [&](int i) {
      scene->Place(i);
      if (ours) {
        if (!GmCamFrame(&eye, &target, kGfbDt, &fov)) GfbFail("no view");
        sum += eye.z;
      } else {
        GfbBaseFrame(&base, request == GM_CAM_REQ_OBSERVE_AUTO, &ids);
        sum += base.eye.current.z;
      }
    };
    for (int i = 0; i < kGfbWarm; ++i) frame(i);
    AllocCounter counter;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = kGfbWarm; i < kGfbWarm + frames; ++i) frame(i);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (ours) *allocs = counter.Stop().allocs;
    best = std::min(best, us / double(frames));
    *checksum = sum;
  }
  return best;
}

void GfbFrame(benchmark::State& state, const char* name, uint32_t request, double budgetUs) {
  const int frames = BenchIsSmoke() ? 60 : 2000;
  GfbScene scene(frames);
  float oursSum = 0, baseSum = 0;
  uint64_t allocs = 0, unused = 0;
  const double base = GfbUsPerFrame(&scene, request, false, frames, &baseSum, &unused);
  const double ours = GfbUsPerFrame(&scene, request, true, frames, &oursSum, &allocs);
  if (!std::isfinite(oursSum) || !std::isfinite(baseSum)) GfbFail("an eye left the finite world");
  if (allocs != 0) GfbFail("a warm frame used the heap");
  const std::string row = std::string("cam/frame/") + name;
  BenchCompareFigures(row, ours, base, 0.7, false, "us");
  BenchSetBudget(row, budgetUs, "us");
  for (auto _ : state) benchmark::DoNotOptimize(oursSum);
}

void GfbFollow(benchmark::State& state) { GfbFrame(state, "follow", GM_CAM_REQUEST_COUNT, 20); }
void GfbWalk(benchmark::State& state) { GfbFrame(state, "walk", GM_CAM_REQ_WALK, 20); }
void GfbObserve(benchmark::State& state) { GfbFrame(state, "observe-auto", GM_CAM_REQ_OBSERVE_AUTO, 40); }
BENCHMARK(GfbFollow)->Name("cam/frame/follow/route")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GfbWalk)->Name("cam/frame/walk/route")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GfbObserve)->Name("cam/frame/observe-auto/route")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

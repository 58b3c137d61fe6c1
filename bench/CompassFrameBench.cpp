// The compass's per-frame update (broadcast 67) on the demo map, the
// followed agent at the middle of a crowd within its range and 100 markers
// in sight:
//   compass/frame/200, compass/frame/1000   the update with 200 and 1,000
//                     agents against a plain loop doing the same drawing work
//                     (one position, colour and quad per dot and marker,
//                     both vertex sets written); the budgets of 150 and
//                     500 us beside them.
#include "Client/Character/ChCliApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Compass/CompassInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/agentview/AvTestView.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name);

namespace {

constexpr uint32_t kCfbMarkers = 100;
constexpr float kCfbDt = 0.016f;
// Kinds that the compass's passes list once or twice each, as characters of
// the four allegiances and the objects do.
constexpr uint32_t kCfbKinds[4] = {0x200000, 0x10, 0x1, 0x80};

[[noreturn]] void CfbFail(const char* what) {
  fprintf(stderr, "compass/frame: %s\n", what);
  abort();
}

struct CfbScene : BenchMapScene {
  PrDefaultsScope prefs;
  std::vector<AvAgent*> views;
  std::vector<uint32_t> ids;
  FrId compass = 0;
  // The baseline's vertex sets and scratch.
  HGrDynaset dots = nullptr, marks = nullptr;
  std::vector<CompassVertex> vertices;
  std::vector<uint16_t> indices;

  explicit CfbScene(uint32_t agents) {
    if (const char* failed = LoadDemoMap()) CfbFail(failed);
    StartFramework();
    AvManagerInit();
    const MapRect r = MapGetRect();
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    std::mt19937 rng(311);
    std::uniform_real_distribution<float> place(-4400, 4400);
    for (uint32_t id = 1; id <= agents; ++id) {
      auto* v = new AvTestView(id, id == 1 ? 0x200000u : kCfbKinds[id % 4], 0);
      v->position = id == 1 ? Vec3{cx, cy, 0} : Vec3{cx + place(rng) * 0.7f, cy + place(rng) * 0.7f, 0};
      if (!AvManagerAdd(v)) CfbFail("a view was refused");
      views.push_back(v);
      ids.push_back(id);
    }
    AvSetFocusAgent(1);
    for (uint32_t m = 1; m <= kCfbMarkers; ++m) {
      const MsgPoint p{cx + place(rng), cy + place(rng), 0, 0};
      ChCliMarkerSet(m, &p, 0, 0x3, 0, nullptr);
    }
    ChCliMarkerInfo check{};
    if (!ChCliGetMarker(kCfbMarkers, &check)) CfbFail("the character client keeps no markers");
    compass = FrCreate(0, 0, 13, CompassProc, 0, nullptr);
    FrSetRect(compass, Vec2{0, 0}, Vec2{256, 281.6f});
    FrLayoutPass();
    FrameworkFrame();  // the first paint makes the layers
    Ours();
    CompassTestState state{};
    if (!CompassTestRead(&state) || !state.targets || !state.marker) CfbFail("the compass made no layers");
    if (state.targets->DotCount() < agents / 2) CfbFail("the compass drew too few dots");
    dots = GrDynasetCreate(265, 0);
    marks = GrDynasetCreate(265, 0);
    for (uint32_t q = 0; q < 8192; ++q)
      for (uint16_t i : {0, 1, 2, 2, 1, 3}) indices.push_back(uint16_t(q * 4 + i));
  }
  ~CfbScene() {
    HandleClose(dots);
    HandleClose(marks);
    FrDestroy(compass);
    AvManagerShutdown();
    FrShutdown();
    FrReleaseIds();
    AgWorldClear(1);
    EvtGrTestRunExitHook();
  }
  CfbScene(const CfbScene&) = delete;
  CfbScene& operator=(const CfbScene&) = delete;

  static void Ours() {
    float dt = kCfbDt;
    FrBroadcastInt(FR_BCAST_LAID_OUT, reinterpret_cast<uintptr_t>(&dt), 0);
  }
  // The same drawing with nothing else: every agent once, every marker once.
  void Plain() {
    Vec3 centre{0, 0, 0};
    AvGetAgentPos(1, &centre);
    const float k = 0.40625f / 4500, s = 256, m = 6;
    auto quad = [&](float x, float y, uint32_t colour) {
      vertices.push_back({x - m, y + m, 0, colour, 0, 0});
      vertices.push_back({x + m, y + m, 0, colour, 0.5f, 0});
      vertices.push_back({x - m, y - m, 0, colour, 0, 0.5f});
      vertices.push_back({x + m, y - m, 0, colour, 0.5f, 0.5f});
    };
    auto upload = [&](HGrDynaset set) {
      const uint32_t n = uint32_t(vertices.size());
      std::copy(vertices.begin(), vertices.end(), static_cast<CompassVertex*>(GrDynasetLockVertices(set, n)));
      GrDynasetUnlockVertices(set, Vec3{0, 0, 0}, Vec3{s, s, s});
      GrDynasetSetIndices(set, n / 4 * 6, indices.data());
      vertices.clear();
    };
    for (uint32_t id : ids) {
      Vec3 p;
      AvGetAgentPos(id, &p);
      uint32_t colour = 0xFF808080;
      if (AvViewedAgentFlag(id)) AvGetAgentColor(&colour, id, 0);
      const float dx = (p.x - centre.x) * k, dy = (p.y - centre.y) * k;
      if (dx * dx + dy * dy <= 0.1650390625f) quad((dx + 0.5f) * s, (dy + 0.5f) * s, colour);
    }
    upload(dots);
    ChCliMarkerInfo e{};
    for (uint32_t id = 1; id <= kCfbMarkers; ++id)
      if (ChCliGetMarker(id, &e)) quad(((e.point.x - centre.x) * k + 0.5f) * s, ((e.point.y - centre.y) * k + 0.5f) * s, ~0u);
    upload(marks);
  }
};

template <uint32_t kAgents>
void CfbOurs(benchmark::State& state) {
  CfbScene scene(BenchIsSmoke() ? kAgents / 10 : kAgents);
  for (int i = 0; i < 30; ++i) CfbScene::Ours();  // warm: the arrays have grown
  for (auto _ : state) CfbScene::Ours();
  BenchSetBudget(kAgents == 200 ? "compass/frame/200" : "compass/frame/1000", kAgents == 200 ? 150 : 500, "us");
}

template <uint32_t kAgents>
void CfbRef(benchmark::State& state) {
  CfbScene scene(BenchIsSmoke() ? kAgents / 10 : kAgents);
  for (int i = 0; i < 30; ++i) scene.Plain();
  for (auto _ : state) scene.Plain();
}

XQ_BENCH_PAIR("compass/frame/200", 0.33, CfbOurs<200>, CfbRef<200>, 5);
XQ_BENCH_PAIR("compass/frame/1000", 0.33, CfbOurs<1000>, CfbRef<1000>, 5);

}  // namespace

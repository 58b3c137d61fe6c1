// The world map control panned across make run's continent, its region's
// location list holding every map id (877) and every map unlocked:
//   gmmap/world/pan  one tick of the pan: the viewport's target moved 8 map
//                    pixels along the continent and the control's tick (the
//                    viewport stepped, the tags refreshed with the visibility
//                    test for the widened rect, the tagged ones placed, the
//                    continent view ticked); against a straight loop in the
//                    same run over a copy of the viewport that, each tick,
//                    works out every location's point and visibility anew
//                    and places every shown tag at its preferred size (no
//                    widened rect kept between ticks).
#include "Client/Character/ChCliInternal.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Map/GmMapWorldApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentWorldMap.h"
#include "support/gameui/GmMapEveryLocation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t kGmwbMap = 33;  // make run's demo map, on that continent
constexpr uint32_t kGmwbRegion = 2;  // make run's continent (world row 2): 2,048 x 1,024 map pixels
constexpr float kGmwbStep = 8, kGmwbDt = 1.0f / 60;
constexpr Vec2 kGmwbSize{800, 600};
constexpr double kGmwbTarget = 1.0, kGmwbBudgetMs = 0.5;

[[noreturn]] void GmwbFail(const char* what) {
  fprintf(stderr, "gmmap/world/pan: %s\n", what);
  abort();
}

// The mission and guild clients are made with the context, before the scene.
struct GmwbClients {
  GmwbClients() {
    MsCliStartup();
    GuCliInstallFactory();
  }
  ~GmwbClients() { MsCliShutdown(); }
};

struct GmwbScene {
  GmMapEveryLocationRegion every{kGmwbRegion};
  GmwbClients clients;
  BenchMapScene base;
  FrId frame = 0;
  GmMapWorldCtl* w = nullptr;
  float direction = 1;

  GmwbScene() {
    base.LoadStrings();
    for (ContentUiFile& f : ContentWorldMapFiles(kGmwbRegion, false, 64)) base.archive.Add(f.id, 0, std::move(f.bytes));
    base.StartFramework();
    MsCliGetContext()->mapId = kGmwbMap;
    ChCliContext* ch = ChCliGetContext();
    if (!ch) GmwbFail("no character client");
    // Every map unlocked (progress set 5), so every location with a point wants a tag.
    ch->progressBits[4].GrowToCount((CONST_MAP_COUNT + 31) / 32);
    for (uint32_t i = 0; i < ch->progressBits[4].Count(); ++i) ch->progressBits[4][i] = ~0u;
    frame = FrCreate(0, 160, 1, GmMapWorldCtlProc, kGmwbRegion, nullptr);
    FrSetRect(frame, Vec2{0, 0}, kGmwbSize);
    FrShow(frame, 1);
    FrSendMsg(frame, GM_MAP_WORLD_MSG_SHOWN, 1, 0);
    BenchMapScene::FrameworkFrame();
    w = GmMapWorldCtlOf(frame);
    if (!w || w->mode != GM_MAP_WORLD_DETAIL) GmwbFail("the control is not in detail mode");
    if (w->tagged.size() < 5) GmwbFail("hardly any location has a tag");
  }
  ~GmwbScene() {
    FrDestroy(frame);
    FrShutdown();
    FrReleaseIds();
    EvtGrTestRunExitHook();
  }
  GmwbScene(const GmwbScene&) = delete;
  GmwbScene& operator=(const GmwbScene&) = delete;

  // The next target along the continent: 8 map pixels on, turning at the
  // content's ends (the viewport clamps the target into them).
  Vec2 Next(const GmMapViewport& v) {
    const GmMapRectF r = GmMapViewportVisibleRect(const_cast<GmMapViewport*>(&v));
    const float half = (r.right - r.left) / 2;
    Vec2 t = v.spring.target;
    if (t.x + kGmwbStep + half > float(v.content.right)) direction = -1;
    if (t.x - kGmwbStep - half < float(v.content.left)) direction = 1;
    t.x += direction * kGmwbStep;
    return t;
  }
  void Tick() {
    GmMapViewportSetTarget(&w->viewport, Next(w->viewport), false);
    const FrTickRec rec{kGmwbDt, kGmwbDt};
    FrSendToTop(&FrGetRecord(frame)->handlers, FR_BCAST_TICK, reinterpret_cast<uintptr_t>(&rec), 0);
  }
};

// The plain loop's own viewport, started where the control's is.
struct GmwbPlain {
  GmwbScene& s;
  GmMapViewport v;
  explicit GmwbPlain(GmwbScene& scene) : s(scene), v(scene.w->viewport) {}
  void Tick() {
    GmMapViewportSetTarget(&v, s.Next(v), false);
    GmMapViewportUpdate(&v, kGmwbDt);
    const GmMapRectF r = GmMapViewportVisibleRect(&v);
    const float scale = (r.right - r.left) / s.w->size.x;
    for (uint32_t m = 0; m < CONST_MAP_COUNT; ++m) {
      const Vec2 p = GmMapWorldLocationPoint(m);
      if (GmMapIsNoPoint(p) || p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) continue;
      const FrId tag = FrGetChild(s.frame, GM_MAP_WORLD_CHILD_TAG + int32_t(m));
      if (!tag) continue;
      const Vec2 at{(p.x - r.left) / scale, s.w->size.y - (p.y - r.top) / scale};
      const Vec2 size = FrGetPreferredSize(tag, Vec2{0, 0});
      FrSetRect(tag, Vec2{std::round(at.x - size.x / 2), std::round(at.y - size.y / 2)}, size);
    }
  }
};

XQ_BENCH_PAIR(
    "gmmap/world/pan", kGmwbTarget,
    [](benchmark::State& state) {
      BenchSetBudget("gmmap/world/pan", kGmwbBudgetMs, "ms");
      GmwbScene scene;
      for (auto _ : state) scene.Tick();
    },
    [](benchmark::State& state) {
      GmwbScene scene;
      GmwbPlain plain(scene);
      for (auto _ : state) plain.Tick();
    },
    3);

}  // namespace

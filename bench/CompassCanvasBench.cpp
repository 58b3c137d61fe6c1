// The compass canvas's update with what a busy party puts on it: 8 strokes of
// 200 points each received from party members, the 8 flags and 8 pings, the
// ribbon rebuilt every frame (the clock stands still, so nothing fades):
//   compass/canvas/8x200   microseconds per update against a plain loop
//                          writing the same ribbon (every point turned onto
//                          the compass, three straight steps between points,
//                          two vertices and six indices a step, both copied
//                          into a vertex set); the budget of 200 us beside.
//                          A warm update allocates nothing.
#include "Client/Character/ChCliInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "AgentView/AvGhostInternal.h"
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
#include <cstring>
#include <vector>

namespace {

constexpr double kCcbBudgetUs = 200, kCcbTarget = 0.4;
constexpr uint32_t kCcbStrokes = 8, kCcbPoints = 200, kCcbRounds = 15, kCcbFrames = 200;

[[noreturn]] void CcbFail(const char* what) {
  fprintf(stderr, "compass/canvas: %s\n", what);
  abort();
}

struct CcbScene : BenchMapScene {
  PrDefaultsScope prefs;
  FrId compass = 0;
  CompassCanvasLayer* canvas = nullptr;
  // The baseline's strokes in world units, its vertex set and scratch.
  std::vector<std::vector<Vec2>> strokes;
  HGrDynaset ribbon = nullptr;
  std::vector<CompassVertex> vertices;
  std::vector<uint16_t> indices;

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
    strokes.resize(kCcbStrokes);
    for (uint32_t s = 0; s < kCcbStrokes; ++s)
      for (uint32_t first = 0; first < kCcbPoints; first += kCanvasBatch) {
        const uint32_t n = std::min(kCanvasBatch, kCcbPoints - first);
        for (uint32_t i = 0; i < n; ++i) {
          const float t = float(first + i) * 0.05f + float(s);
          const float r = 10 + float(first + i) * 0.3f;
          cells[i] = {int32_t(std::lround(r * std::cos(t))), int32_t(std::lround(r * std::sin(t)))};
          strokes[s].push_back(Vec2{float(cells[i].low) * kCanvasCell, float(cells[i].high) * kCanvasCell});
        }
        canvas->ReceivedDrawing(int32_t(10 + s), 1, n, cells);
      }
    for (uint32_t slot = 0; slot < kCanvasFlags; ++slot)
      canvas->FlagEvent(slot ? 500 + slot : 0, Vec2{float(slot) * 700 - 2800, float(slot) * 300}, 0, slot & 1);
    for (uint32_t p = 0; p < kCanvasPings; ++p) canvas->PingPoint(Vec2{float(p) * 900 - 3600, -1000}, 0xFFFF0000u);
    ribbon = GrDynasetCreate(265, 0);
  }
  ~CcbScene() {
    HandleClose(ribbon);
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

  // The same ribbon with nothing else: straight steps, one colour, no fading.
  void Plain() {
    const Vec2 dir{0.6f, 0.8f};
    vertices.clear();
    indices.clear();
    for (const std::vector<Vec2>& stroke : strokes) {
      const auto start = uint32_t(vertices.size());
      Vec2 last{0, 0};
      for (size_t i = 0; i < stroke.size(); ++i) {
        const Vec2 t = CompassTurn(CompassOffset(stroke[i], Vec2{0, 0}), dir);
        const Vec2 at{t.x * 256, t.y * 256};
        for (int k = i ? 1 : 3; k <= 3; ++k) {  // the steps from the last point, then the point
          const float f = float(k) / 4;
          const Vec2 q{last.x + (at.x - last.x) * f, last.y + (at.y - last.y) * f};
          const float nx = -(at.y - last.y) * 0.01f, ny = (at.x - last.x) * 0.01f;
          const auto n = uint32_t(vertices.size());
          vertices.push_back({q.x - nx, q.y - ny, 0, 0xFFFFFFFFu, 0, f});
          vertices.push_back({q.x + nx, q.y + ny, 0, 0xFFFFFFFFu, 0.5f, f});
          if (n != start)
            for (uint32_t j : {n - 2, n, n - 1, n - 1, n, n + 1}) indices.push_back(uint16_t(j));
        }
        last = at;
      }
    }
    const auto n = uint32_t(vertices.size());
    if (void* to = GrDynasetLockVertices(ribbon, n)) std::memcpy(to, vertices.data(), n * sizeof(CompassVertex));
    GrDynasetUnlockVertices(ribbon, Vec3{0, 0, 0}, Vec3{256, 256, 256});
    if (uint16_t* to = GrDynasetLockIndices(ribbon, uint32_t(indices.size())))
      std::memcpy(to, indices.data(), indices.size() * sizeof(uint16_t));
    GrDynasetUnlockIndices(ribbon);
  }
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
    for (int i = 0; i < 30; ++i) scene.Plain();
    // The two sides in turn, each at its best, so a burst of other work
    // does not decide the row.
    double best = 1e30, plain = 1e30;
    for (uint32_t round = 0; round < kCcbRounds; ++round) {
      auto t0 = std::chrono::steady_clock::now();
      for (uint32_t f = 0; f < kCcbFrames; ++f) scene.Update();
      auto t1 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / kCcbFrames);
      for (uint32_t f = 0; f < kCcbFrames; ++f) scene.Plain();
      t0 = std::chrono::steady_clock::now();
      plain = std::min(plain, std::chrono::duration<double, std::micro>(t0 - t1).count() / kCcbFrames);
    }
    BenchSetBudget("compass/canvas/8x200", kCcbBudgetUs, "us");
    BenchCompareFigures("compass/canvas/8x200", best, plain, kCcbTarget, false, "us");
  }
  for (auto _ : state) scene.Update();
}
BENCHMARK(CcbUpdate)->Name("compass/canvas/8x200/one")->Unit(benchmark::kMicrosecond)->Iterations(64);

}  // namespace

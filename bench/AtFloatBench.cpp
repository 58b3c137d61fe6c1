// A burst of floating numbers: 50 numbers created on one agent in one frame,
// as the game view creates them for a volley of hits, each through its
// frame procedure (the digit mesh, the model, the base scale, the first
// placing and the sideways push off those already floating, which starts
// again after every move). The agent has a character view on screen, so
// every label has its rectangle and each new one is pushed past the others.
// Compared in the same run with a plain baseline of the same work: each
// number's quads built and made a model by the renderer directly, then the
// same placing on an array of rectangles, without frames. The budget of 1 ms
// a burst is printed beside; bursts of 20 and 100 do the same work against
// the same baseline and carry the same target.
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Label/AtApi.h"
#include "Game/Label/AtModelFloatInternal.h"
#include "Host/Win/HostWinApi.h"
#include "Ui/UiArtApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/agentview/AvTestView.h"
#include "support/fakes/PrDefaultsScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kAfbBudgetMs = 1.0;
constexpr uint32_t kAfbAgent = 7;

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

// One burst through the frame procedures; the labels go afterwards, untimed.
void AfbBurst(benchmark::State& state, uint32_t count) {
  AfbScene::Camera();
  std::vector<FrId> frames;
  frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const GameEvtAvFloatNumberRec rec{kAfbAgent, 0, nullptr, 0, 0, 0, 0, 0, 0, -int32_t(100 + i * 37)};
    frames.push_back(FrCreate(0, 0, int32_t(0x1000000 + kAfbAgent), AtModelNumberProc,
                              reinterpret_cast<uintptr_t>(&rec), nullptr));
  }
  state.PauseTiming();
  if (AtFloatLabels().size() != count) AfbFail("a number was not listed");
  const std::vector<AtLabel*> listed = AtFloatLabels();
  if (count > 1 && listed[1]->offset.x == 0) AfbFail("the second number was not pushed aside");
  for (FrId f : frames) FrDestroy(f);
  state.ResumeTiming();
}

// ---- The plain baseline ---------------------------------------------------------------------

struct AfbRect {
  float x0, y0, x1, y1;
};
struct AfbVertex {
  float x, y, z, u, v;
};

// The same burst done plainly: each number's glyph quads made a model with
// the digit sheet's material and scaled, then its rectangle centred on the
// agent's point and pushed alternately left and right past every one it
// overlaps, starting again after each move, then 10 further. The models go
// afterwards, untimed.
void AfbBaselineBurst(benchmark::State& state, uint32_t count, HGrMaterial material) {
  constexpr float kAdvance = 16, kGlyph = 32, kHeight = 52, kScale = 1.07f;
  std::vector<HGrModel> models;
  std::vector<AfbRect> placed;
  models.reserve(count);
  placed.reserve(count);
  std::vector<AfbVertex> vertices;
  std::vector<uint16_t> indices;
  uint32_t left = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t glyphs[12], n = 0;
    uint32_t magnitude = 100 + i * 37;
    glyphs[n++] = AT_GLYPH_MINUS;
    uint32_t digits[10], d = 0;
    for (; magnitude; magnitude /= 10) digits[d++] = magnitude % 10;
    while (d) glyphs[n++] = digits[--d];
    vertices.resize(4 * n);
    indices.resize(6 * n);
    const float x0 = -kAdvance / 2 * float(n);
    for (uint32_t g = 0; g < n; ++g) {
      const float x = x0 + kAdvance * float(g), u = float(glyphs[g] % 4) * 0.25f, v = float(glyphs[g] / 4) * 0.25f;
      vertices[4 * g] = {x, 0, 0, u, v + 0.25f};
      vertices[4 * g + 1] = {x + kGlyph, 0, 0, u + 0.25f, v + 0.25f};
      vertices[4 * g + 2] = {x, kGlyph, 0, u, v};
      vertices[4 * g + 3] = {x + kGlyph, kGlyph, 0, u + 0.25f, v};
      const uint16_t b = uint16_t(4 * g);
      const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
      std::copy(tri, tri + 6, &indices[6 * g]);
    }
    HGrGeoset geoset = GrGeosetCreate(4 * n, 0x101, vertices.data(), 6 * n, indices.data(), 0);
    const HandleRec* geometry[1] = {geoset};
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, nullptr);
    HandleClose(geoset);
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransScaleUniform(GR_STACK_OBJECT, kScale);
    GrModelSetTransform(model, 0);
    models.push_back(model);

    const float width = kAdvance * float(n) * kScale + 3, height = kHeight * kScale + 3;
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
      const float shift = sign * (r.x1 - m.x0);
      r.x0 += shift, r.x1 += shift;
      moved = true;
      k = 0;
    }
    if (moved) r.x0 += sign * 10, r.x1 += sign * 10;
    placed.push_back(r);
  }
  benchmark::DoNotOptimize(placed.back().x0);
  state.PauseTiming();
  for (HGrModel m : models) HandleClose(m);
  state.ResumeTiming();
}

BenchBody AfbRow(uint32_t count, bool ours) {
  return [count, ours](benchmark::State& state) {
    AfbScene scene;
    if (count == 50) BenchSetBudget("at/float/burst-50", kAfbBudgetMs, "ms");
    const HGrMaterial material = AtModelNumberMaterial(UI_ART_FLOAT_DIGITS_LOSS_STANCE_3);
    if (!material) AfbFail("the digit sheet has no material");
    for (auto _ : state) {
      if (ours) AfbBurst(state, count);
      else AfbBaselineBurst(state, count, material);
    }
  };
}

XQ_BENCH_PAIR("at/float/burst-50", 0.3, AfbRow(50, true), AfbRow(50, false), 3);
XQ_BENCH_PAIR("at/float/burst-20", 0.3, AfbRow(20, true), AfbRow(20, false), 3);
XQ_BENCH_PAIR("at/float/burst-100", 0.3, AfbRow(100, true), AfbRow(100, false), 3);

}  // namespace

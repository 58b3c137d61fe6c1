// Whole generated maps: the expansion a player waits for when a map arrives
// (8 x 8 and 32 x 32 blocks, budgets 0.5 s and 4 s), with the time of its
// stages taken from the progress sub-ranges beside it; the load of the
// expanded 32 x 32-block map from memory (250 ms); and one frame of a flight
// over the 4 x 4-block demo on a device whose back end entry does nothing,
// so that the figure is the map's own CPU cost (4 ms). No other code does
// this work, so the rows are shown with their budgets beside them. The demo's
// expansion must give the checked-in bytes before anything is measured.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Path/PathApi.h"
#include "Engine/Services/MsProgressApi.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentDemoMapArchive.h"
#include "support/fixtures/DemoMapFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using MpbClock = std::chrono::steady_clock;

constexpr double kMpbBloat8BudgetMs = 500;
constexpr double kMpbBloat32BudgetMs = 4000;
constexpr double kMpbLoadBudgetMs = 250;
constexpr double kMpbFrameBudgetMs = 4;
constexpr uint32_t kMpbSeed = 7;  // the big maps' hills; the layout is fixed by the size

double MpbMs(MpbClock::time_point from) {
  return std::chrono::duration<double, std::milli>(MpbClock::now() - from).count();
}

[[noreturn]] void MpbFail(const char* what) {
  fprintf(stderr, "map: %s\n", what);
  abort();
}

using MpbScene = BenchMapScene;

// ---- The demo's bytes -------------------------------------------------------------------

// The demo delivered packed and expanded by the download layer's entry must
// give the checked-in stream 1: the stored path checksum depends on it.
void MpbCheckDemoBytes() {
  static bool checked = false;
  if (checked) return;
  MpbScene scene;
  const ContentDemoMap demo = ContentDemoMapStamped(&scene.archive, CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
  if (demo.packed.empty()) MpbFail("the demo did not expand");
  scene.archive.Add(demo.fileId, 0, demo.packed);
  if (!DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(demo.packed.size()), demo.packed.data()))
    MpbFail("the demo did not expand");
  const std::vector<uint8_t> expanded = scene.archive.Get(demo.fileId, 1);
  if (Crc32(0, expanded.data(), expanded.size()) != CONTENT_DEMO_EXPANDED_CRC)
    MpbFail("the demo's expansion differs from the checked-in CRC-32");
  checked = true;
}

// ---- Expansion --------------------------------------------------------------------------

// The stages of an expansion, timed from its progress: each closed sub-range
// is told to the callback, and the time since the last range closed at its
// depth or above is its own. A stage is known by the map chunk type it falls
// in, its depth and where it ends in its parent range.
struct MpbStage {
  const char* name;
  uint32_t chunkType;
  uint32_t depth;  // 0: the whole chunk type's range
  float endInParent;
};
constexpr MpbStage kMpbStages[] = {
    {"heights", MAP_CHUNK_TERRAIN, 3, 0.24f},     {"intensities", MAP_CHUNK_TERRAIN, 3, 0.74f},
    {"zone-rasters", MAP_CHUNK_ZONES, 0, 1.0f},   {"prop-outlines", MAP_CHUNK_PROPS, 0, 1.0f},
    {"trapezoidation", MAP_CHUNK_PATH, 4, 0.8f}, {"flood", MAP_CHUNK_PATH, 4, 0.9f},
    {"sight-tree", MAP_CHUNK_SIGHT, 0, 1.0f},
};
constexpr uint32_t kMpbStageCount = sizeof kMpbStages / sizeof kMpbStages[0];
constexpr uint32_t kMpbDepths = 16;

struct MpbStageTimer {
  MsProgress progress;
  MpbClock::time_point marks[kMpbDepths];
  double ms[kMpbStageCount] = {};

  MpbStageTimer() : progress(OnProgress, 0) {
    current = this;
    std::fill(marks, marks + kMpbDepths, MpbClock::now());
  }
  ~MpbStageTimer() { current = nullptr; }

  static inline MpbStageTimer* current = nullptr;

  static void OnProgress(uint32_t, uint32_t, float value) {
    MpbStageTimer* t = current;
    const auto now = MpbClock::now();
    const MsProgress& p = t->progress;
    const uint32_t depth = std::min(p.ranges.Count(), kMpbDepths - 1);  // of the range just closed
    const double ms = std::chrono::duration<double, std::milli>(now - t->marks[depth]).count();
    std::fill(t->marks + depth, t->marks + kMpbDepths, now);
    const MapKindInfo& kind = MapKindGetInfo(MAP_KIND_CLIENT);
    // The chunk type's range ends at the value when it closed, else holds the closed one.
    const float slot = depth == 1 ? value * float(kind.count) - 0.5f : p.ranges[1].start * float(kind.count) + 0.5f;
    const uint32_t index = std::min(uint32_t(std::max(slot, 0.0f)), kind.count - 1);
    const uint32_t type = kind.list[index].type;
    const MsProgressRange parent = p.ranges[depth - 1];
    const float width = parent.end - parent.start;
    const float end = width > 0 ? (value - parent.start) / width : 0;
    for (uint32_t s = 0; s < kMpbStageCount; ++s) {
      const MpbStage& stage = kMpbStages[s];
      if (stage.chunkType != type) continue;
      if (stage.depth == 0 ? depth == 1 : depth == stage.depth && std::fabs(end - stage.endInParent) < 1e-3f)
        t->ms[s] += ms;
    }
  }
};

// A generated map of `blocks` blocks, its files in the archive and its
// packed bytes as stream 0.
struct MpbMap {
  MpbScene scene;
  ContentDemoMap map;
  std::u16string name;

  explicit MpbMap(uint32_t blocks) {
    map = ContentDemoMapStamped(&scene.archive, kMpbSeed, blocks);
    if (map.packed.empty()) MpbFail("a generated map did not expand");
    scene.archive.Add(map.fileId, 0, map.packed);
    wchar text[FILE_NAME_CHARS];
    FileIdToName(map.fileId, text);
    name = text;
  }
  void Bloat() {
    if (!DnBloatGetExpanders()->MapBloatFile(map.fileId, uint32_t(map.packed.size()), map.packed.data()))
      MpbFail("a generated map did not expand");
  }
};

void MpbBloat(benchmark::State& state, uint32_t blocks, double budgetMs) {
  MpbCheckDemoBytes();
  MpbMap m(blocks);
  double best = 1e30;
  for (auto _ : state) {
    m.scene.archive.Remove(m.map.fileId, 1);
    const auto t0 = MpbClock::now();
    m.Bloat();
    best = std::min(best, MpbMs(t0));
  }
  const std::string row = "map/bloat/" + std::to_string(blocks) + "x" + std::to_string(blocks);
  BenchShowFigure(row, best, "ms");
  BenchSetBudget(row, budgetMs, "ms");
  // The stages, from one more expansion with its progress timed.
  MpbStageTimer timer;
  Array<uint8_t> out;
  if (!MapDataBloat(m.name.c_str(), uint32_t(m.map.packed.size()), m.map.packed.data(), MAP_KIND_CLIENT,
                    MapDataForm::Bloated, &timer.progress, &out))
    MpbFail("a generated map did not expand");
  for (uint32_t s = 0; s < kMpbStageCount; ++s)
    BenchShowFigure(row + "/" + kMpbStages[s].name, timer.ms[s], "ms");
}

void MpbBloat8(benchmark::State& state) { MpbBloat(state, 8, kMpbBloat8BudgetMs); }
void MpbBloat32(benchmark::State& state) { MpbBloat(state, 32, kMpbBloat32BudgetMs); }

BENCHMARK(MpbBloat8)->Name("map/bloat/8x8")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MpbBloat32)->Name("map/bloat/32x32")->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- Load -------------------------------------------------------------------------------

void MpbLoad(benchmark::State& state) {
  MpbCheckDemoBytes();
  MpbMap m(32);
  m.Bloat();
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = MpbClock::now();
    if (!MapLoad(m.name.c_str(), 0, nullptr, 0)) MpbFail("the expanded map did not load");
    best = std::min(best, MpbMs(t0));
    state.PauseTiming();
    MapSetCurrent(nullptr);
    state.ResumeTiming();
  }
  BenchShowFigure("map/load/32x32", best, "ms");
  BenchSetBudget("map/load/32x32", kMpbLoadBudgetMs, "ms");
}
BENCHMARK(MpbLoad)->Name("map/load/32x32")->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Frame ------------------------------------------------------------------------------

// A route over the demo: walked on the path maps along the valley from its
// west seed to its east one, then flown round the lake's shore.
std::vector<PathPosition> MpbRoute(const ContentDemoMap& demo) {
  std::vector<PathPosition> route;
  PathPosition from{}, to{};
  from.x = demo.pathSeeds.front()[0], from.y = demo.pathSeeds.front()[1];
  to.x = demo.pathSeeds[demo.blocks - 1][0], to.y = demo.pathSeeds[demo.blocks - 1][1];
  PathPosition points[64];
  uint32_t count = 0;
  route.push_back(from);
  MapWalkToPoint(from, to, 40000, 64, &count, points);
  if (count == 0) MpbFail("no walk along the demo's valley");
  route.insert(route.end(), points, points + count);
  const float r = demo.shoreRadius + 250;
  for (int k = 0; k <= 8; ++k) {
    const float a = 1.5707964f + float(k) * 0.7853982f;
    PathPosition p{};
    p.x = demo.lakeCentre[0] + r * std::cos(a), p.y = demo.lakeCentre[1] + r * std::sin(a);
    route.push_back(p);
  }
  return route;
}

void MpbFrame(benchmark::State& state) {
  constexpr int kFrames = 600, kWarm = 60;
  constexpr float kSeconds = 1.0f / 60;
  MpbCheckDemoBytes();
  MpbScene scene;
  const ContentDemoMap demo = ContentDemoMapStamped(&scene.archive, CONTENT_DEMO_SEED, CONTENT_DEMO_BLOCKS);
  scene.archive.Add(demo.fileId, 0, demo.packed);
  if (!DnBloatGetExpanders()->MapBloatFile(demo.fileId, uint32_t(demo.packed.size()), demo.packed.data()))
    MpbFail("the demo did not expand");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(demo.fileId, name);
  if (!MapLoad(name, 0, nullptr, 0)) MpbFail("the demo did not load");
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 20000, 1.0f);
  const std::vector<PathPosition> route = MpbRoute(demo);
  const HGrDevice device = scene.device->device;
  Array<HandleRec*> list{256};
  int frame = 0;
  double total = 0;
  int timed = 0;
  size_t drawn = 0;
  for (auto _ : state) {
    const PathPosition at = DemoMapRouteAlong(route, float(frame % kFrames) / (kFrames - 1));
    const PathPosition ahead = DemoMapRouteAlong(route, std::min(1.0f, float(frame % kFrames + 20) / (kFrames - 1)));
    const float ground = MapGetTerrainAltitude(at.x, at.y);
    const Vec3 eye{at.x, at.y, ground - 500}, target{ahead.x, ahead.y, ground - 300};
    TimeAdvanceFake(uint32_t(kSeconds * 1000 + 0.5f));
    const auto t0 = MpbClock::now();
    DemoMapDrawFrame(device, eye, target, kSeconds, &list);
    if (frame >= kWarm) total += MpbMs(t0), ++timed;
    drawn += list.Count();
    ++frame;
  }
  MapSetCurrent(nullptr);
  if (frame && drawn == 0) MpbFail("the flight over the demo drew nothing");
  if (timed) BenchShowFigure("map/frame/demo", total / timed, "ms");
  BenchSetBudget("map/frame/demo", kMpbFrameBudgetMs, "ms");
}
BENCHMARK(MpbFrame)->Name("map/frame/demo")->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

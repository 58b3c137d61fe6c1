// Groundcover streaming and drawing lists against the frame budget: a camera
// flying at 600 units a second (60 frames a second) over dense grass, bush
// and tree zones on a 24 x 24-chunk noise terrain; the mean time of an update
// that moves level 0 by one block (its strips populated and released, a row
// of cluster builds, the lists rebuilt from fully set visibility grids),
// budget 2 ms, and the first update that fills every level, budget 100 ms.
// No other code places this groundcover: the rows are shown, each with its
// budget beside it.
#include "Base/rtl/FileApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/ZnDrawApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/BenchCompare.h"
#include "support/BenchNullDevice.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentZones.h"
#include "support/fakes/MemArchive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kZnbChunks = 24;
constexpr float kZnbSide = kZnbChunks * 3072.0f;
constexpr double kZnbFrameBudgetMs = 2.0;
constexpr double kZnbJumpBudgetMs = 100.0;
constexpr float kZnbFrameStep = 10.0f;  // 600 units a second at 60 frames

using ZnbClock = std::chrono::steady_clock;

std::u16string ZnbFileName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// The zone data, model files and terrain of the scene, made once. The files
// go into an archive only while a scene lives: an archive layer left
// installed would stand in the way of every later benchmark's own.
struct ZnbData {
  struct File {
    uint32_t id, stream;
    MemArchive::Bytes bytes;
  };
  std::vector<File> files;
  std::vector<float> heights;
  ContentBytes zones;
  std::u16string pool;

  ZnbData() {
    // A grass card (level 0, a cluster model), a bush and a tree (cubes with
    // collision radii, levels 1 and 2).
    ContentModel grass = ContentModelTriangle();
    grass.stageMaterials[0].flags = 0x01;
    grass.stageMaterials[0].stages[0].operation = 4;
    grass.stageMaterials[0].stages[0].flags = 0;
    grass.textureNames = {u"grass.dds"};
    files.push_back({0x980, 2, ContentModelExpanded(grass).Bytes()});
    for (uint32_t id : {0x981u, 0x982u}) {
      ContentModel cube = ContentModelCube();
      std::array<uint8_t, 16> bound{};
      const uint32_t kind = 1;
      const float r = id == 0x981 ? 6 : 24, b = 2 * r;
      std::memcpy(&bound[0], &kind, 4);
      std::memcpy(&bound[4], &r, 4);
      std::memcpy(&bound[8], &b, 4);
      cube.collisionShapes.push_back(bound);
      files.push_back({id, 2, ContentModelExpanded(cube).Bytes()});
      files.push_back({id, 11, ContentModelCollision(cube).Bytes()});
    }
    ContentZones z;
    ContentZnDef def;
    const auto entry = [](float size, float density, uint8_t noise, std::u16string model) {
      ContentZnEntry e;
      e.size = size;
      e.noise = noise;
      e.density = density;
      e.exclusion = 0;
      e.scaleVariance = 0.2f;
      e.models = {std::move(model)};
      e.weights = {1};
      e.flags = {0x1};  // placed whatever the water
      return e;
    };
    def.entries.push_back(entry(5, 1, 4, ZnbFileName(0x980)));
    def.entries.push_back(entry(15, 0.6f, 1, ZnbFileName(0x981)));
    def.entries.push_back(entry(30, 0.3f, 1, ZnbFileName(0x982)));
    z.defs.push_back(def);
    z.level0 = {{0, 6}};
    ContentZnZone zone;
    zone.defIndex = 1;
    zone.seed = 9;
    zone.height = 0;
    zone.vertices = ContentZnRect(0, 0, kZnbSide, kZnbSide);
    z.zones.push_back(zone);
    zones = ContentZonesBloated(z);
    pool = ContentZonesNamePool(z);
    heights = ContentTrnShapeHeights(ContentTrnShape::Noise, 32 * kZnbChunks, 32 * kZnbChunks);
  }
};

ZnbData& TheZnbData() {
  static ZnbData data;
  return data;
}

// A null device, the archive, the terrain and a fresh zone set; the
// visibility grids all set, put back at the end.
// The default archive is set before the context starts.
struct ZnbArchive {
  MemArchive mem;
  HArchive archive = nullptr;
  ZnbArchive() {
    for (const ZnbData::File& f : TheZnbData().files) mem.Add(f.id, f.stream, f.bytes);
    uint32_t error = 0;
    archive = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(archive);
  }
  ~ZnbArchive() { HandleClose(archive); }
};

struct ZnbScene {
  ZnbArchive archive;
  BenchNullDevice device;
  TrnTerrain* terrain = nullptr;
  ZnZoneSet* set = nullptr;
  std::vector<std::vector<uint32_t>> grids;

  ZnbScene() {
    ZnbData& d = TheZnbData();
    const float bounds[4] = {0, 0, kZnbSide, kZnbSide};
    terrain = TrnCreate(bounds, 0);
    const uint32_t w = 32 * kZnbChunks;
    for (uint32_t y = 0; y <= w; ++y)
      for (uint32_t x = 0; x <= w; ++x)
        *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)) =
            d.heights[size_t(std::min(y, w - 1)) * w + std::min(x, w - 1)];
    TrnMapUpdateAllRanges(&terrain->map);
    set = ZnImport(bounds, 0, uint32_t(d.zones.size()), d.zones.data(), d.pool.data(), uint32_t(d.pool.size()));
    ZnSetTerrain(set, terrain);
    for (uint32_t k = 0; k < 2; ++k)
      for (uint32_t l = 0; l < 5; ++l) {
        const uint32_t* end = nullptr;
        uint32_t* g = const_cast<uint32_t*>(MapGetVisibleList(k, l, &end));
        grids.emplace_back(static_cast<const uint32_t*>(g), end);
        std::fill(g, const_cast<uint32_t*>(end), ~0u);
      }
  }
  ~ZnbScene() {
    size_t i = 0;
    for (uint32_t k = 0; k < 2; ++k)
      for (uint32_t l = 0; l < 5; ++l, ++i)
        std::copy(grids[i].begin(), grids[i].end(), const_cast<uint32_t*>(MapGetVisibleList(k, l, nullptr)));
    ZnDestroy(set);
    TrnDestroy(terrain);
    ModelDefReleaseAll();
  }
  void Update(const Vec3& eye, float heading) {
    ZnUpdate(set, eye, {eye.x + 300 * std::cos(heading), eye.y + 300 * std::sin(heading), eye.z});
  }
};

// A seeded flight that turns now and then and keeps 6 chunks off the edges.
struct ZnbRoute {
  std::mt19937 rng{169};
  Vec3 p{kZnbSide / 2, kZnbSide / 2, -2000};
  float heading = 0.4f;
  int frame = 0;
  void Next() {
    if (++frame % 120 == 0) heading += std::uniform_real_distribution<float>(-1.2f, 1.2f)(rng);
    const float lo = 6 * 3072.0f, hi = kZnbSide - lo;
    float x = p.x + kZnbFrameStep * std::cos(heading), y = p.y + kZnbFrameStep * std::sin(heading);
    if (x < lo || x > hi || y < lo || y > hi) {
      heading += 3.14159265f;
      x = p.x + kZnbFrameStep * std::cos(heading), y = p.y + kZnbFrameStep * std::sin(heading);
    }
    p.x = x, p.y = y;
  }
};

void ZnbDense(benchmark::State& state) {
  ZnbScene scene;
  ZnbRoute route;
  scene.Update(route.p, route.heading);  // the jump fills every level
  std::vector<double> ms;
  for (auto _ : state) {
    // Fly until an update moves level 0; only that one counts.
    for (;;) {
      route.Next();
      int32_t before[4];
      std::memcpy(before, scene.set->map.levels[0].window, sizeof(before));
      const auto t0 = ZnbClock::now();
      scene.Update(route.p, route.heading);
      const double took = std::chrono::duration<double, std::milli>(ZnbClock::now() - t0).count();
      if (std::memcmp(before, scene.set->map.levels[0].window, sizeof(before)) != 0) {
        ms.push_back(took);
        break;
      }
    }
  }
  double mean = 0;
  for (double v : ms) mean += v;
  mean /= double(std::max<size_t>(ms.size(), 1));
  BenchShowFigure("zn/update/dense", mean, "ms");
  BenchSetBudget("zn/update/dense", kZnbFrameBudgetMs, "ms");
}
BENCHMARK(ZnbDense)->Name("zn/update/dense/moves")->Unit(benchmark::kMillisecond)->Iterations(60);

void ZnbJump(benchmark::State& state) {
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      ZnbScene scene;
      state.ResumeTiming();
      const auto t0 = ZnbClock::now();
      scene.Update({kZnbSide / 2 + 700, kZnbSide / 2 + 700, -2000}, 0.4f);
      total += std::chrono::duration<double, std::milli>(ZnbClock::now() - t0).count();
      ++n;
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  BenchShowFigure("zn/jump/all-levels", total / n, "ms");
  BenchSetBudget("zn/jump/all-levels", kZnbJumpBudgetMs, "ms");
}
BENCHMARK(ZnbJump)->Name("zn/jump/all-levels/update")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

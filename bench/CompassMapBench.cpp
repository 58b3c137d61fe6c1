// The compass map layer's window upkeep over a forge map of 2,048 x 2,048
// cells whose world-map tiles (512 x 512 DXT1, in an archive in memory)
// cover it:
//   compass/map/cross  the fill after one 32-cell crossing, a strip of 32 x
//                      128 cells from two cached tiles, against memcpy of the
//                      same block rows into the same window (the physical
//                      limit of a block copy);
//   compass/map/sweep  a diagonal walk across the map, shown in microseconds
//                      per crossing and blocks copied per crossing (texture
//                      made, tiles read as they come into range).
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Game/Compass/CompassInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentCompassMap.h"
#include "support/gameui/CompassMapForge.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCmbTileFirst = 0x34000, kCmbTiles = 4;
constexpr float kCmbCells = 2048, kCmbSide = kCmbCells * 96;

[[noreturn]] void CmbFail(const char* what) {
  fprintf(stderr, "compass/map: %s\n", what);
  abort();
}

struct CmbScene : BenchMapScene {
  std::unique_ptr<CompassMap> map;

  CmbScene() {
    for (uint32_t t = 0; t < kCmbTiles * kCmbTiles; ++t)
      archive.Add(kCmbTileFirst + t, 0, ContentMapBlocksDds(16 + t, 512, 512));
    CompassMapForge::Use(kCmbTileFirst, kCmbTiles, kCmbTiles);
    // Both rectangles: the instance type is the mission client's.
    for (uint32_t first : {MISSION_W_RECT1, MISSION_W_RECT2}) {
      CompassMapForge::mission.words[first + 2] = uint32_t(kCmbCells);
      CompassMapForge::mission.words[first + 3] = uint32_t(kCmbCells);
    }
    MsProgress progress;
    MapState* m = MapDataCreateEmpty(MAP_KIND_CLIENT, 3072, 3072, &progress);
    if (!m) CmbFail("no forge map");
    m->params.bounds = MapRect{0, 0, kCmbSide, kCmbSide};
    MapSetCurrent(m);
    map = std::make_unique<CompassMap>(CompassRectFor(256, 281.6f));
  }
  ~CmbScene() {
    map.reset();
    CompassMapForge::Release();
  }
  CmbScene(const CmbScene&) = delete;
  CmbScene& operator=(const CmbScene&) = delete;
  // The centre at cell (col, row) from the map's top-left.
  void At(float col, float row) { map->Update(Vec2{col * 96, kCmbSide - row * 96}, Vec2{0, 1}); }
};

// Rows 448-576 straddle the tiles' border at row 512; the strip is columns 576-608.
constexpr CompassMap::CellRect kCmbStrip{576, 448, 608, 576};

void CmbCrossOurs(benchmark::State& state) {
  CmbScene scene;
  scene.At(560, 512);  // both tiles of the strip cached
  const uint64_t before = scene.map->BlocksCopied();
  scene.map->TestFill(kCmbStrip);
  if (scene.map->BlocksCopied() - before != 8 * 32) CmbFail("the strip is not 8 x 32 blocks");
  for (auto _ : state) {
    scene.map->TestFill(kCmbStrip);
    benchmark::DoNotOptimize(scene.map->Window());
  }
}

void CmbCrossRef(benchmark::State& state) {
  CmbScene scene;
  scene.At(560, 512);
  if (!scene.map->Tile(0).image.mem || !scene.map->Tile(1).image.mem) CmbFail("the strip's tiles are not cached");
  // The same block rows as whole runs from the two tiles' images into the window.
  const uint8_t* tiles[2] = {static_cast<const uint8_t*>(scene.map->Tile(0).image.mem[0]),
                             static_cast<const uint8_t*>(scene.map->Tile(1).image.mem[0])};
  auto* window = const_cast<uint8_t*>(scene.map->Window());
  for (auto _ : state) {
    for (uint32_t by = 0; by < 32; ++by) {
      const uint8_t* src = tiles[by / 16] + ((by * 4 + 448) % 512 / 4 * 128 + 576 % 512 / 4) * 8;
      std::memcpy(window + ((by + 112) % 32 * 32 + 144 % 32) * 8, src, 64);
    }
    benchmark::DoNotOptimize(window);
  }
}

XQ_BENCH_PAIR("compass/map/cross", 0.5, CmbCrossOurs, CmbCrossRef, 5);

void CmbSweep(benchmark::State& state) {
  CmbScene scene;
  const float step = BenchIsSmoke() ? 96 : 3;
  uint32_t crossings = 0;
  uint64_t blocks = 0;
  double seconds = 0;
  for (auto _ : state) {
    const uint32_t r0 = scene.map->Reloads();
    const uint64_t b0 = scene.map->BlocksCopied();
    const auto start = std::chrono::steady_clock::now();
    for (float c = -64; c < kCmbCells + 64; c += step) scene.At(c, c);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    crossings += scene.map->Reloads() - r0;
    blocks += scene.map->BlocksCopied() - b0;
    scene.At(-1000, -1000);  // the next walk starts afresh
  }
  if (crossings) {
    BenchShowFigure("compass/map/sweep", seconds * 1e6 / crossings, "us per crossing");
    BenchShowFigure("compass/map/sweep-blocks", double(blocks) / crossings, "blocks per crossing");
  }
}
BENCHMARK(CmbSweep)->Name("compass/map/sweep")->Unit(benchmark::kMicrosecond);

}  // namespace

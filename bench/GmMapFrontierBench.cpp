// The continent's frontier rebuilt: both drawn groups of a seeded region-2
// layout of 50, 200 or 800 locations over 8,000 x 6,000 map pixels, with the
// continent set's parameters (width 20, radii 500 and 1,000, cell 25, alpha
// 0.17 to 0.18), traced and made into strips. The reference is the same
// trace whose field sums every source at every grid point (the literal
// loop); both give the same strips bit for bit. The model handles a rebuild
// makes around the strip are the same on both sides and left out.
//   gmmap/frontier/rebuild-N   the blocked field against the literal loop.
#include "Base/rtl/RandomApi.h"
#include "Game/Windows/Map/GmMapFrontierApi.h"
#include "support/BenchCompare.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<GmMapFrontier> GmfbLayout(uint32_t sources, uint32_t literal) {
  auto f = std::make_unique<GmMapFrontier>();
  GmMapFrontierInit(f.get());
  GmMapFrontierSetParams(f.get(), 20, 500, 1000, 0);
  GmMapFrontierSetCellSize(f.get(), 25);
  GmMapFrontierSetAlphaRange(f.get(), 0.17f, 0.18f);
  RandomObj rng;
  RandomInit(&rng, 0x5EED, sources);
  // Level statuses 0 to 3 as a region's locations have them; lines for 0 and 1.
  for (uint32_t i = 0; i < sources; ++i)
    GmMapFrontierSetSource(f.get(), i, RandomUint(&rng) % 4,
                           {float(RandomUint(&rng) % 8000), -float(RandomUint(&rng) % 6000)});
  f->literalField = literal;
  return f;
}

BenchBody GmfbRebuild(uint32_t sources, uint32_t literal) {
  return [sources, literal](benchmark::State& state) {
    const std::unique_ptr<GmMapFrontier> f = GmfbLayout(BenchIsSmoke() ? sources / 10 + 1 : sources, literal);
    std::vector<GmMapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    size_t made = 0;
    for (auto _ : state) {
      for (uint32_t group : {0u, 1u}) {
        GmMapFrontierChains chains;
        GmMapFrontierTrace(f.get(), group, &chains);
        GmMapFrontierBuildStrip(f.get(), chains, 0.5f, &vertices, &indices);
        made += indices.size();
      }
      benchmark::DoNotOptimize(made);
    }
  };
}

XQ_BENCH_PAIR("gmmap/frontier/rebuild-50", 1.0, GmfbRebuild(50, 0), GmfbRebuild(50, 1), 3);
XQ_BENCH_PAIR("gmmap/frontier/rebuild-200", 2.0, GmfbRebuild(200, 0), GmfbRebuild(200, 1), 3);
XQ_BENCH_PAIR("gmmap/frontier/rebuild-800", 2.0, GmfbRebuild(800, 0), GmfbRebuild(800, 1), 3);

}  // namespace

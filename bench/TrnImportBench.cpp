// The terrain block's import of a 64 x 64-chunk terrain (2048 x 2048 cells)
// from memory, against copying the same block bytes into a reserved buffer:
// the import validates and rearranges, and should stay within a small factor
// of memory bandwidth.
#include "Engine/Map/TrnTerrainApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSide = 2048;

const ContentBytes& Block() {
  static const ContentBytes bytes = [] {
    ContentTrnBlock b;
    b.width = b.height = kSide;
    b.heights = ContentTrnShapeHeights(ContentTrnShape::Noise, kSide, kSide);
    b.byteTable = {1, 2, 3, 4};
    b.flagTable = {1, 2, 3, 4};
    b.texIndex.resize(size_t(kSide) * kSide);
    b.intensity.resize(size_t(kSide) * kSide);
    for (size_t i = 0; i < b.texIndex.size(); ++i) {
      b.texIndex[i] = uint8_t(i * 7 % 4);
      b.intensity[i] = uint8_t(i * 13);
    }
    return ContentTrnBlockBytes(b);
  }();
  return bytes;
}

void ImportOurs(benchmark::State& state) {
  const ContentBytes& block = Block();
  const float bounds[4] = {0, 0, 96.0f * kSide, 96.0f * kSide};
  for (auto _ : state) {
    MsProgress progress;
    TrnTerrain* t = TrnImport(bounds, 0, uint32_t(block.size()), block.data(), u"a.dds\0", &progress);
    if (!t) abort();
    benchmark::DoNotOptimize(t);
    TrnDestroy(t);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

void ImportMemcpy(benchmark::State& state) {
  const ContentBytes& block = Block();
  std::vector<uint8_t> target(block.size());  // reserved once, as the import's maps are not
  for (auto _ : state) {
    std::memcpy(target.data(), block.data(), block.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

XQ_BENCH_PAIR("trn/import/2048", 0.4, ImportOurs, ImportMemcpy);

}  // namespace

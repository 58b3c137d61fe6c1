// Terrain textures: the expansion of one 256 x 256 source into its runtime
// file, and the far blending's stage-3 slice (one charge of 1000 units at
// texture level 0: one row of 32 cells of three layers each) and stage 4,
// in nanoseconds per budget unit, as trn/unit-cost reports the task kinds.
#include "Base/rtl/PropApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentTrnTex.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Expand(benchmark::State& state) {
  const ContentBytes source = ContentTrnTexSourceBytes({});
  Array<uint8_t> out;
  for (auto _ : state) {
    if (!TrnTexFileLoad(uint32_t(source.size()), source.data(), &out)) abort();
    benchmark::DoNotOptimize(out.Data());
  }
}
BENCHMARK(Expand)->Name("trn/tex/expand/file")->Unit(benchmark::kMillisecond);

// A 64 x 64 terrain whose cells mix three textures of rising priority.
void FarBlend(benchmark::State& state) {
  PropSet* old = ExeGetContext();
  PropSet* block = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(block);
  ContentTrnBlock b;
  b.width = b.height = 64;
  b.byteTable = {1, 2, 3};
  b.flagTable = {0, 0, 0};
  b.texIndex.resize(64 * 64);
  for (uint32_t i = 0; i < b.texIndex.size(); ++i) b.texIndex[i] = uint8_t((i * 7 + i / 64) % 3);
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const float bounds[4] = {0, 0, 64 * 96.0f, 64 * 96.0f};
  MsProgress progress;
  TrnTerrain* t = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"\0", &progress);
  TrnEnableTasks(t, false);
  TrnChunk* chunk = TrnChunkAcquire(&t->chunks, 0, 0);
  t->chunks.slots[TrnChunkIndex(&t->chunks, 0, 0)] = chunk;
  chunk->texLevelRequested = 0;
  TrnTaskPush(t, TRN_TASK_TEXTURE, 0, 0);
  ITerrain::TextureTask* task = TrnTaskTextureHead(t);
  double rowsNs = 0, rowsCalls = 0, mipsNs = 0, mipsCalls = 0;
  for (auto _ : state) {
    task->stage = 3;
    task->progress = 0;
    while (task->stage == 3) {
      int64_t budget = 1000;
      const auto t0 = Clock::now();
      TrnTexBlendLoRows(&t->tex, t, &budget);
      rowsNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
      ++rowsCalls;
    }
    int64_t budget = 265;
    const auto t0 = Clock::now();
    TrnTexBlendLoMips(&t->tex, t, &budget);
    mipsNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    ++mipsCalls;
    TrnTexAbandon(&t->tex);
  }
  BenchShowFigure("trn/tex/blend-rows/unit", rowsNs / (1000.0 * rowsCalls), "ns");
  BenchShowFigure("trn/tex/blend-mips/unit", mipsNs / (265.0 * mipsCalls), "ns");
  TrnTaskPop(t, TRN_TASK_TEXTURE);
  TrnChunkRelease(&t->chunks, 0, 0);
  TrnDestroy(t);
  ExeSetContext(old);
  PropDestroy(block);
}
BENCHMARK(FarBlend)->Name("trn/tex/far-chunk")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// The packed terrain's expansion of a 32 x 32-chunk terrain (1024 x 1024
// cells) against decoding its height tiles alone, the part no expansion can
// skip: the rest (copies, lists, intensities, shadow table) should cost no
// more than a few times the decode. And one chunk's light texture at level
// 0 (shadow stage, both light steps, the DXT5 image with its mips) against
// the DXT5 encoding of its top level alone, one step of ours: shown for
// context as trn/light-chunk/level0-vs-encode, since the shading (the
// intensities interpolated per texel, darkened by the shadow samples around
// it) is this terrain's own and no other code does it.
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kChunks = 32, kSide = 32 * kChunks;

const ContentBytes& Packed() {
  static const ContentBytes bytes = [] {
    ContentTrnPacked p;
    p.chunksX = p.chunksY = kChunks;
    p.elevation = 110;
    p.heights = ContentTrnShapeHeights(ContentTrnShape::Noise, kSide, kSide);
    p.byteTable = {1, 2, 3, 4};
    p.flagTable = {1, 2, 3, 4};
    const ContentBytes out = ContentTrnPackedBytes(p);
    if (out.empty()) abort();
    return out;
  }();
  return bytes;
}

void BloatOurs(benchmark::State& state) {
  const ContentBytes& packed = Packed();
  const float bounds[4] = {0, 0, 96.0f * kSide, 96.0f * kSide};
  Array<uint8_t> out;
  for (auto _ : state) {
    out.SetCount(0);
    MsProgress progress;
    if (!TrnBloat(bounds, uint32_t(packed.size()), packed.data(), &progress, &out)) abort();
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.Count()));
}

void BloatHeightsOnly(benchmark::State& state) {
  const ContentBytes& packed = Packed();
  // The height tiles follow the block header (5 bytes), the header id and its 9 bytes, and their own id.
  const uint8_t* tiles = packed.data() + 5 + 1 + 9 + 1;
  std::vector<float> heights(size_t(kSide) * kSide);
  for (auto _ : state) {
    const uint8_t* cursor = tiles;
    if (!TrnHeightDecode(kSide, kSide, &cursor, packed.data() + packed.size(), heights.data())) abort();
    benchmark::DoNotOptimize(heights.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * 6);
}

XQ_BENCH_PAIR("trn/bloat/1024", 0.25, BloatOurs, BloatHeightsOnly);

struct LightChunk {
  TrnTerrain* t;
  LightChunk() {
    const float bounds[4] = {0, 0, 3072, 3072};
    t = TrnCreate(bounds, 0);
    TrnIntensityRelight(t, 0, 0, 33, 33);
    TrnChunkAcquire(&t->chunks, 0, 0)->texLevelRequested = 0;
  }
};

void LightOurs(benchmark::State& state) {
  static LightChunk chunk;
  TrnTerrain* t = chunk.t;
  for (auto _ : state) {
    TrnTaskPush(t, TRN_TASK_TEXTURE, 0, 0);
    ITerrain::TextureTask* task = TrnTaskTextureHead(t);
    task->stage = 1;
    while (task->stage == 1 || task->stage == 2) {
      int64_t budget = 1000;
      if (task->stage == 1) TrnTexShadowStage(&t->tex, t, &budget);
      else TrnTexLightStage(&t->tex, t, &budget);
    }
    benchmark::DoNotOptimize(t->tex.lightImage.Data());
    TrnTexLightDrop(&t->tex);
    TrnTaskPop(t, TRN_TASK_TEXTURE);
  }
}

void LightEncodeOnly(benchmark::State& state) {
  std::vector<uint8_t> work(TRN_LIGHT_WORK_BYTES, 200), image(16 * 64 * 64);
  for (auto _ : state) {
    for (uint32_t by = 0; by < 64; ++by)
      for (uint32_t bx = 0; bx < 64; ++bx)
        TrnDxt5AlphaBlock(work.data() + 4 * by * 256 + 4 * bx, 256, 0, image.data() + 16 * (by * 64 + bx),
                          work.data() + 2 * by * 256 + 2 * bx);
    benchmark::DoNotOptimize(image.data());
  }
}

XQ_BENCH_PAIR("trn/light-chunk/level0-vs-encode", 0, LightOurs, LightEncodeOnly);

}  // namespace

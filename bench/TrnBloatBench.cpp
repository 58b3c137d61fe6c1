// The packed terrain's expansion of a 32 x 32-chunk terrain (1024 x 1024
// cells) against decoding its height tiles alone, the part no expansion can
// skip: the rest (copies, lists, intensities, shadow table) should cost no
// more than a few times the decode. And one chunk's light texture at level
// 0 (shadow stage, both light steps, the DXT5 image with its mips) against
// the same image made in straight loops.
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentTerrain.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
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

// Chunk (0, 0) with corner intensities that vary from vertex to vertex.
struct LightChunk {
  TrnTerrain* t;
  LightChunk() {
    const float bounds[4] = {0, 0, 3072, 3072};
    t = TrnCreate(bounds, 0);
    TrnIntensityRelight(t, 0, 0, 33, 33);
    for (uint32_t y = 0; y <= 32; ++y)
      for (uint32_t x = 0; x <= 32; ++x) *TrnTiledAt(&t->map.intensity, x, y) = uint8_t(90 + (x * 37 + y * 11) % 150);
    TrnChunkAcquire(&t->chunks, 0, 0)->texLevelRequested = 0;
  }
};

LightChunk& TheLightChunk() {
  static LightChunk chunk;
  return chunk;
}

// The texture task's stages 1 and 2 on chunk (0, 0): the light image is left in t->tex.lightImage.
void LightRun(TrnTerrain* t) {
  TrnTaskPush(t, TRN_TASK_TEXTURE, 0, 0);
  ITerrain::TextureTask* task = TrnTaskTextureHead(t);
  task->stage = 1;
  while (task->stage == 1 || task->stage == 2) {
    int64_t budget = 1000;
    if (task->stage == 1) TrnTexShadowStage(&t->tex, t, &budget);
    else TrnTexLightStage(&t->tex, t, &budget);
  }
  TrnTaskPop(t, TRN_TASK_TEXTURE);
}

void LightOurs(benchmark::State& state) {
  TrnTerrain* t = TheLightChunk().t;
  for (auto _ : state) {
    LightRun(t);
    benchmark::DoNotOptimize(t->tex.lightImage.Data());
    TrnTexLightDrop(&t->tex);
  }
}

// The same level-0 light image in straight loops over the whole chunk: the
// shadow bitmap decoded (or cleared when the chunk has none), the corners read
// once, each sample row's sums b(x - 1) + 2 b(x) + b(x + 1) made once, then
// each texel's interpolation darkened by the three rows' sums (weights 1 2 1
// down), masked cells black; then the same DXT5 coding of each level, in
// place, as ours (the two images are compared before timing).
class PlainLight {
 public:
  const std::vector<uint8_t>& Image(const TrnTerrain* t) {
    const TrnShadowSet& set = t->map.shadows;
    if (!set.entries[0].length || !TrnShadowSetDecode(&set, 0, 0, shadow_.data()))
      std::fill(shadow_.begin(), shadow_.end(), 0);
    const uint8_t* mask = set.entries[0].mask;
    for (uint32_t y = 0; y <= 32; ++y)
      for (uint32_t x = 0; x <= 32; ++x) corner_[y][x] = *TrnTiledAt(&t->map.intensity, x, y);
    for (uint32_t y = 7; y < 265; ++y) {
      uint8_t bit[kBits];
      for (uint32_t x = 0; x < kBits; ++x) bit[x] = shadow_[y * TRN_SHADOW_STRIDE + x / 8] >> (7 - x % 8) & 1;
      for (uint32_t x = 7; x < 265; ++x) across_[y][x] = uint8_t(bit[x - 1] + 2 * bit[x] + bit[x + 1]);
    }
    for (uint32_t y = 0; y < 256; ++y) {
      const uint32_t j = y / 8, m = y % 8;
      for (uint32_t x = 0; x < 256; ++x) {
        const uint32_t i = x / 8, k = x % 8;
        if (mask[j * 4 + i / 8] >> (7 - i % 8) & 1) {
          work_[y * 256 + x] = 0;
          continue;
        }
        const int32_t a = corner_[j][i], b = corner_[j][i + 1], c = corner_[j + 1][i], d = corner_[j + 1][i + 1];
        const int32_t sk = int32_t(k), sm = int32_t(m);
        const int32_t scaled =
            sk + sm <= 8 ? 8 * a + sk * (b - a) + sm * (c - a) : 8 * d + (8 - sk) * (c - d) + (8 - sm) * (b - d);
        const uint32_t e = across_[y + 7][x + 8] + 2u * across_[y + 8][x + 8] + across_[y + 9][x + 8];
        work_[y * 256 + x] = uint8_t(((16 - e) * (uint32_t(scaled + 4) / 8)) >> 4);
      }
    }
    uint8_t* out = image_.data();
    for (uint32_t s = 256; s; s >>= 1) {
      const uint32_t blocks = s < 4 ? 1 : s / 4;
      for (uint32_t by = 0; by < blocks; ++by)
        for (uint32_t bx = 0; bx < blocks; ++bx, out += 16)
          TrnDxt5AlphaBlock(&work_[4 * by * 256 + 4 * bx], 256, t->tex.shadeColour, out, &work_[2 * by * 256 + 2 * bx]);
    }
    return image_;
  }

 private:
  static constexpr uint32_t kBits = 8 * TRN_SHADOW_STRIDE;
  std::vector<uint8_t> shadow_ = std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES);
  uint8_t corner_[33][33];
  uint8_t across_[TRN_SHADOW_ROWS][kBits];
  std::vector<uint8_t> work_ = std::vector<uint8_t>(TRN_LIGHT_WORK_BYTES);
  std::vector<uint8_t> image_ = std::vector<uint8_t>(TrnLightImageOffset(256, TrnLightImageLevels(256)));
};

void LightPlain(benchmark::State& state) {
  TrnTerrain* t = TheLightChunk().t;
  auto plain = std::make_unique<PlainLight>();
  LightRun(t);
  const bool same = std::vector<uint8_t>(t->tex.lightImage.Data(), t->tex.lightImage.Data() + t->tex.lightImage.Count()) ==
                    plain->Image(t);
  TrnTexLightDrop(&t->tex);
  if (!same) return state.SkipWithError("the light images differ");
  for (auto _ : state) benchmark::DoNotOptimize(plain->Image(t).data());
}

XQ_BENCH_PAIR("trn/light-chunk/level0", 0.5, LightOurs, LightPlain);

}  // namespace

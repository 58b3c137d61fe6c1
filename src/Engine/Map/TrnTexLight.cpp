// Texture task stage 2: the chunk's light image. Each cell's texels are
// interpolated from its corner intensities and darkened by the shadow
// samples around them; the image is then coded as DXT5 (alpha = shade) with
// its mip chain made in place in the work buffer.
#include "Engine/Map/TrnLightApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnCodecApi.h"

namespace {
constexpr uint32_t kTrnTexLightTile = TRN_MAP_TILE;
constexpr uint32_t kStride = TRN_SHADOW_STRIDE;
constexpr int64_t kStepCost[4] = {1000, 1000, 210, 125};  // min(1000, 1500 / 1300 / 210 / 125)
constexpr int64_t kEncodeCost[4] = {1000, 601, 151, 38};
constexpr uint32_t kTrnTexLightSteps[4] = {2, 1, 1, 1};

constexpr uint8_t kPop(uint32_t v) { return v ? uint8_t((v & 1) + kPop(v >> 1)) : 0; }
struct Ctx {
  const uint8_t* shadow;  // 272 rows of 34 bytes
  const uint8_t* mask;    // 128 bytes
  const TrnTiled* intensity;
  uint32_t vx, vy;  // the chunk's first vertex
  uint8_t* work;
  uint32_t level, n, stride;
};

// The set samples of the 2 x 2 group (gx, gy).
uint32_t Group(const uint8_t* s, uint32_t gx, uint32_t gy) {
  const uint32_t x = 2 * gx, shift = 6 - (x & 6);
  const uint32_t a = s[2 * gy * kStride + (x >> 3)] >> shift & 3, b = s[(2 * gy + 1) * kStride + (x >> 3)] >> shift & 3;
  return kTrnPopCount[a | b << 2];
}

// The weighted count E of set samples around texel (k, m) of cell (i, j),
// and log2 of the total weight W, at levels 1 to 3 (level 0 is
// LightRowLevel0's: the samples of texel (k, m) and its eight neighbours,
// weights 4, 2 and 1 of 16).
uint32_t Shade(const Ctx& c, uint32_t i, uint32_t j, uint32_t k, uint32_t m, uint32_t* shift) {
  const uint8_t* s = c.shadow;
  switch (c.level) {
    case 1: {
      const uint32_t x = 4 * (i + 1) + k, y = 4 * (j + 1) + m;
      *shift = 6;
      return Group(s, x - 1, y - 1) + 2 * Group(s, x, y - 1) + Group(s, x + 1, y - 1) + 2 * Group(s, x - 1, y) +
             4 * Group(s, x, y) + 2 * Group(s, x + 1, y) + Group(s, x - 1, y + 1) + 2 * Group(s, x, y + 1) +
             Group(s, x + 1, y + 1);
    }
    case 2: {
      const uint32_t y = 8 * (j + 1) + 4 * m, shiftIn = 4 * (1 - k);
      uint32_t e = 0;
      for (uint32_t r = 0; r < 4; ++r) e += kTrnPopCount[s[(y + r) * kStride + i + 1] >> shiftIn & 0xF];
      *shift = 4;
      return e;
    }
    default: {
      uint32_t e = 0;
      for (uint32_t r = 0; r < 8; ++r) e += kTrnPopCount[s[(8 * (j + 1) + r) * kStride + i + 1]];
      *shift = 6;
      return e;
    }
  }
}

void LightCell(const Ctx& c, uint32_t i, uint32_t j) {
  const uint32_t n = c.n;
  uint8_t* out = c.work + size_t(j * n) * c.stride + i * n;
  if (c.mask[j * 4 + (i >> 3)] >> (7 - (i & 7)) & 1) {
    for (uint32_t m = 0; m < n; ++m)
      for (uint32_t k = 0; k < n; ++k) out[m * c.stride + k] = 0;
    return;
  }
  const auto at = [&](uint32_t x, uint32_t y) { return int32_t(*TrnTiledAt(c.intensity, c.vx + x, c.vy + y)); };
  const int32_t i00 = at(i, j), i10 = at(i + 1, j), i01 = at(i, j + 1), i11 = at(i + 1, j + 1);
  const int32_t sn = int32_t(n);
  for (uint32_t m = 0; m < n; ++m) {
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t sk = int32_t(k), sm = int32_t(m);
      // n x the value on the cell's triangles, never negative.
      const int32_t scaled = sk + sm <= sn ? sn * i00 + sk * (i10 - i00) + sm * (i01 - i00)
                                           : sn * i11 + (sn - sk) * (i01 - i11) + (sn - sm) * (i10 - i11);
      const uint32_t value = uint32_t(scaled + sn / 2) / n;
      uint32_t shift = 0;
      const uint32_t e = Shade(c, i, j, k, m, &shift);
      out[m * c.stride + k] = uint8_t((((1u << shift) - e) * value) >> shift);
    }
  }
}

// Level 0 a row of cells at a time. Its weights are 1 2 1 across times 1 2 1
// down, so a texel's count is three of the sums b(x - 1) + 2 b(x) + b(x + 1)
// of the rows around it: each row's sums are made once for the 8 texel rows
// that read it, rather than nine bit reads a texel.
void LightRowLevel0(const Ctx& c, uint32_t j) {
  constexpr uint32_t kBits = kStride * 8, kRows = 8 + 2;
  static_assert(8 * (kTrnTexLightTile + 1) + 1 <= kBits, "a texel's right neighbour lies in the row");
  uint8_t across[kRows][kBits];
  const uint32_t firstRow = 8 * (j + 1) - 1;
  for (uint32_t r = 0; r < kRows; ++r) {
    const uint8_t* row = c.shadow + size_t(firstRow + r) * kStride;
    uint8_t bit[kBits];
    for (uint32_t x = 0; x < kBits; ++x) bit[x] = row[x >> 3] >> (7 - (x & 7)) & 1;
    across[r][0] = across[r][kBits - 1] = 0;  // never read: texels lie at 8 to 263
    for (uint32_t x = 1; x + 1 < kBits; ++x) across[r][x] = uint8_t(bit[x - 1] + 2 * bit[x] + bit[x + 1]);
  }
  uint8_t* const rowOut = c.work + size_t(j * 8) * c.stride;
  for (uint32_t i = 0; i < kTrnTexLightTile; ++i) {
    uint8_t* out = rowOut + i * 8;
    if (c.mask[j * 4 + (i >> 3)] >> (7 - (i & 7)) & 1) {
      for (uint32_t m = 0; m < 8; ++m)
        for (uint32_t k = 0; k < 8; ++k) out[m * c.stride + k] = 0;
      continue;
    }
    const auto at = [&](uint32_t x, uint32_t y) { return int32_t(*TrnTiledAt(c.intensity, c.vx + x, c.vy + y)); };
    const int32_t i00 = at(i, j), i10 = at(i + 1, j), i01 = at(i, j + 1), i11 = at(i + 1, j + 1);
    const uint32_t x0 = 8 * (i + 1);
    for (uint32_t m = 0; m < 8; ++m) {
      const uint8_t* above = across[m] + x0;
      const uint8_t* level = across[m + 1] + x0;
      const uint8_t* below = across[m + 2] + x0;
      for (uint32_t k = 0; k < 8; ++k) {
        const int32_t sk = int32_t(k), sm = int32_t(m);
        const int32_t scaled = sk + sm <= 8 ? 8 * i00 + sk * (i10 - i00) + sm * (i01 - i00)
                                            : 8 * i11 + (8 - sk) * (i01 - i11) + (8 - sm) * (i10 - i11);
        const uint32_t value = uint32_t(scaled + 4) / 8;
        const uint32_t e = uint32_t(above[k] + 2 * level[k] + below[k]);
        out[m * c.stride + k] = uint8_t(((16 - e) * value) >> 4);
      }
    }
  }
}

struct Current {
  ITerrain::TextureTask* task;
  TrnChunk* chunk;
  uint32_t level;
};

Current CurrentTask(TrnTerrain* terrain) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  EDASSERTMSG(task, "TrnTexLight");
  TrnChunk* chunk = terrain->chunks.slots[TrnChunkIndex(&terrain->chunks, task->x, task->y)];
  EDASSERTMSG(chunk && chunk->texLevelRequested >= 0 && chunk->texLevelRequested <= 3, "TrnTexLight");
  return {task, chunk, uint32_t(chunk->texLevelRequested)};
}
}  // namespace

const uint8_t kTrnPopCount[256] = {
#define XQ_POP4(b) kPop(b), kPop(b + 1), kPop(b + 2), kPop(b + 3)
#define XQ_POP16(b) XQ_POP4(b), XQ_POP4(b + 4), XQ_POP4(b + 8), XQ_POP4(b + 12)
#define XQ_POP64(b) XQ_POP16(b), XQ_POP16(b + 16), XQ_POP16(b + 32), XQ_POP16(b + 48)
    XQ_POP64(0), XQ_POP64(64), XQ_POP64(128), XQ_POP64(192)
#undef XQ_POP64
#undef XQ_POP16
#undef XQ_POP4
};

int64_t TrnTexLightStepCost(uint32_t level) { return kStepCost[level & 3]; }
int64_t TrnTexLightEncodeCost(uint32_t level) { return kEncodeCost[level & 3]; }
uint32_t TrnTexLightSteps(uint32_t level) { return kTrnTexLightSteps[level & 3]; }

uint32_t TrnLightImageLevels(uint32_t side) {
  uint32_t levels = 1;
  while (side > 1) side >>= 1, ++levels;
  return levels;
}

uint32_t TrnLightImageOffset(uint32_t side, uint32_t level) {
  uint32_t offset = 0;
  for (uint32_t l = 0; l < level; ++l, side >>= 1) {
    const uint32_t blocks = side < 4 ? 1 : side / 4;
    offset += blocks * blocks * 16;
  }
  return offset;
}

void TrnTexLightDrop(TrnTex* tex) {
  tex->lightImage.SetCount(0);
  tex->lightImageSide = 0;
}

int32_t TrnTexLightStep(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  const Current cur = CurrentTask(terrain);
  const uint32_t level = cur.level, p = cur.task->progress;
  EDASSERTMSG(p < kTrnTexLightSteps[level] && tex->shadowBits.Count() == TRN_SHADOW_BITMAP_BYTES, "TrnTexLight");
  if (!TrnCharge(budget, 6, uint32_t(kStepCost[level]))) return 0;
  tex->lightWork.GrowToCount(TRN_LIGHT_WORK_BYTES);
  const TrnShadowSet& set = terrain->map.shadows;
  Ctx c;
  c.shadow = tex->shadowBits.Data();
  c.mask = set.entries[cur.task->y * set.chunksX + cur.task->x].mask;
  c.intensity = &terrain->map.intensity;
  c.vx = cur.task->x * kTrnTexLightTile;
  c.vy = cur.task->y * kTrnTexLightTile;
  c.work = tex->lightWork.Data();
  c.level = level;
  c.n = 8 >> level;
  c.stride = 256 >> level;
  const uint32_t rows = level == 0 ? 16 : 32;
  for (uint32_t j = p * rows; j < (p + 1) * rows; ++j) {
    if (level == 0) {
      LightRowLevel0(c, j);
      continue;
    }
    for (uint32_t i = 0; i < kTrnTexLightTile; ++i) LightCell(c, i, j);
  }
  cur.task->progress = p + 1 == kTrnTexLightSteps[level] ? TRN_LIGHT_PROGRESS_ENCODE : p + 1;
  return 1;
}

int32_t TrnTexLightEncode(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  const Current cur = CurrentTask(terrain);
  const uint32_t level = cur.level;
  if (!TrnCharge(budget, 6, uint32_t(kEncodeCost[level]))) return 0;
  EDASSERTMSG(tex->lightImage.Count() == 0 && tex->lightWork.Count() == TRN_LIGHT_WORK_BYTES, "TrnTexLight");
  const uint32_t side = 256 >> level, stride = side, levels = TrnLightImageLevels(side);
  tex->lightImage.GrowToCount(TrnLightImageOffset(side, levels));
  tex->lightImageSide = side;
  uint8_t* work = tex->lightWork.Data();
  uint8_t* out = tex->lightImage.Data();
  for (uint32_t l = 0, s = side; l < levels; ++l, s >>= 1) {
    const uint32_t blocks = s < 4 ? 1 : s / 4;
    // Each block's averages land over blocks already read.
    for (uint32_t by = 0; by < blocks; ++by)
      for (uint32_t bx = 0; bx < blocks; ++bx, out += 16)
        TrnDxt5AlphaBlock(work + size_t(4 * by) * stride + 4 * bx, stride, tex->shadeColour, out,
                          work + size_t(2 * by) * stride + 2 * bx);
  }
  cur.task->progress = 0;
  cur.task->stage = (cur.chunk->flags & TRN_CHUNK_NEAR) ? 5 : 3;
  return 1;
}

int32_t TrnTexLightStage(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  const uint32_t p = TrnTaskTextureHead(terrain)->progress;
  if (p < TRN_LIGHT_PROGRESS_ENCODE) return TrnTexLightStep(tex, terrain, budget);
  EDASSERTMSG(p <= 0x1FFFF, "TrnTexLight");
  return TrnTexLightEncode(tex, terrain, budget);
}

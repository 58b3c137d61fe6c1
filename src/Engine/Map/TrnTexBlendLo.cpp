// Texture task stages 3 and 4: a far chunk's DXT1 colour image, blended
// block by block from the textures' tiles (never decoded to pixels), a
// bounded number of cell rows per call, then its lower mips.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Builds a far chunk's colour image in resumable steps, each paid from the caller's budget. Stage
// 3 blends rows of 32 cells from the piece tiles, level by level down to detail 3, and keeps its
// place in task->progress. Stage 4 reduces the remaining mips from the last blended level and
// hands the task to stage 5. Between calls the unfinished image stays in set->colourImage, so one
// task at a time can use it, and TrnTexAbandon has to clear it before another starts.
constexpr uint32_t kBlocksPerRow[4] = {2048, 512, 128, 32};
// Each count divides 32, so a level ends exactly at row 32.
constexpr uint32_t kRowsPerCall[4] = {1, 4, 16, 32};
constexpr uint32_t kWeight[4] = {700, 748, 983, 1147};
constexpr int64_t kMipsCost = 265;
// Stands in for an absent layer; its source pointer does not move, so one block serves a whole
// cell.
constexpr uint8_t kClearBlock[16] = {};
// The unrotated pieces of quadrants 0 to 3: a base drawn whole.
constexpr uint32_t kBasePiece[4] = {12, 2, 5, 8};

TrnChunk* TaskChunk(TrnTerrain* t, const ITerrain::TextureTask* task) {
  TrnChunk* c = t->chunks.slots[TrnChunkIndex(&t->chunks, task->x, task->y)];
  EDASSERTMSG(c, "TrnTexBlendLo");
  return c;
}

uint32_t TextureLevel(const TrnChunk* c) {
  EDASSERTMSG(c->texLevelRequested >= 0 && c->texLevelRequested < 4, "TrnTexBlendLo");
  return uint32_t(c->texLevelRequested);
}

// The seed depends on the chunk position alone, so a chunk blended again gets the same random
// variations.
void Seed(TrnTex* tex, uint32_t x, uint32_t y) { RandomPmSeed(&tex->random, (x << 16) ^ y); }

const uint8_t* PieceBlocks(const TrnTexSet* set, uint32_t texture, uint32_t piece, uint32_t d) {
  EDASSERTMSG(texture < set->list.Count(), "TrnTexBlendLo");
  const uint32_t side = 8u >> d;
  // The tiles are stored piece by piece, so a piece is one run of blocks: at d = 1 a piece has 4 x
  // 4 blocks, and piece 5 starts at byte 1280.
  return static_cast<const uint8_t*>(set->list[texture]->tile[d]) + 16 * piece * side * side;
}

}  // namespace

void TrnTexBlendLoCell(TrnTex* tex, const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order,
                       uint32_t variant, uint32_t d, uint8_t* out, size_t stride) {
  EDASSERTMSG(d < 4, "TrnTexBlendLo");
  const TrnTexSet* set = TrnTexGetSet(tex);
  TrnTexCell cell;
  TrnTexCellGroups(tex, terrain, corners, order, variant, &cell);
  // The tile holds every corner mask precomposed: a group is one layer.
  const uint8_t* src[3] = {PieceBlocks(set, cell.base, kBasePiece[cell.variation], d), kClearBlock, kClearBlock};
  uint32_t step[3] = {16, 0, 0};
  if (cell.groups > 2) TrnTexLogExtraLayers(terrain);
  // A far cell takes one layer for each group whatever its mask, up to two over the base; further
  // groups are dropped.
  for (uint32_t g = 0; g < cell.groups && g < 2; ++g) {
    src[g + 1] = PieceBlocks(set, cell.groupTexture[g], cell.groupMask[g], d);
    step[g + 1] = 16;
  }
  const uint32_t side = 8u >> d;
  for (uint32_t by = 0; by < side; ++by)
    for (uint32_t bx = 0; bx < side; ++bx) {
      TrnDxt1CombineLayers(src[0], src[1], src[2], out + by * stride + 8 * bx);
      for (uint32_t l = 0; l < 3; ++l) src[l] += step[l];
    }
}

// Blends the next rows of the head task. It returns 0 with nothing changed when the budget is too
// small, and 1 after doing work.
int32_t TrnTexBlendLoRows(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  const uint32_t level = TextureLevel(TaskChunk(terrain, task));
  // Rows done are in the low 16 bits, finished levels in the high 16.
  uint32_t rows = task->progress & 0xFFFF, step = task->progress >> 16;
  const uint32_t d = level + step;
  EDASSERTMSG(d < 4, "TrnTexBlendLo");
  // Uncapped, the four levels cost 1400, 1496, 1966 and 1147, so with these tables a call costs
  // 1000 at each of them.
  const int64_t cost = std::min<int64_t>(1000, int64_t(kBlocksPerRow[d]) * kRowsPerCall[d] * kWeight[d] / 1024);
  if (*budget < cost) return 0;
  *budget -= cost;
  TrnTexCellOrder(tex, terrain, task->x, task->y);
  TrnTexSet* set = TrnTexGetSet(tex);
  const uint32_t side = 1024u >> level;
  // Progress is 0 just on the first call, since rows or step are above 0 afterwards. A kept image
  // of this level is taken from its work slot and a new one made if there is none.
  if (task->progress == 0) {
    Seed(tex, task->x, task->y);
    EDASSERTMSG(!set->colourImage, "TrnTexBlendLo");
    // Every block and level is written before the image is read.
    std::swap(set->colourImage, set->colourWork[level]);
    if (!set->colourImage) {
      set->colourImage = GrImageAlloc(PIXEL_DXT1, {side, side}, 0, nullptr);
      ++set->colourImagesMade;
    }
  }
  // Image levels count from the chunk's own top size: for level 1, d = 1, 2 and 3 are entries 0, 1
  // and 2.
  uint8_t* image = static_cast<uint8_t*>(set->colourImage[d - level]);
  const size_t stride = size_t(256u >> d) * 8;
  const uint32_t cellBlocks = 8u >> d;
  for (uint32_t j = rows; j < rows + kRowsPerCall[d] && j < 32; ++j)
    for (uint32_t i = 0; i < 32; ++i) {
      const uint32_t gx = 32 * task->x + i, gy = 32 * task->y + j;
      uint8_t corners[4];
      for (uint32_t c = 0; c < 4; ++c) corners[c] = *TrnTiledAt(&terrain->map.texIndex, gx + (c & 1), gy + (c >> 1));
      TrnTexBlendLoCell(tex, terrain, corners, tex->cellOrder[32 * j + i], TrnBitMap2Get(&terrain->map.bits2, gx, gy), d,
                        image + j * cellBlocks * stride + i * cellBlocks * 8, stride);
    }
  rows += kRowsPerCall[d];
  if (rows > 31) {
    // Seeded again so that the next level draws the same variations; otherwise the mips of a cell
    // would show different pieces.
    Seed(tex, task->x, task->y);
    if (d == 3) {
      task->stage = 4;
      task->progress = 0;
      return 1;
    }
    rows = 0;
    ++step;
  }
  task->progress = step << 16 | rows;
  return 1;
}

int32_t TrnTexBlendLoMips(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  if (*budget < kMipsCost) return 0;
  *budget -= kMipsCost;
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  const uint32_t level = TextureLevel(TaskChunk(terrain, task));
  TrnTexSet* set = TrnTexGetSet(tex);
  EDASSERTMSG(set->colourImage, "TrnTexBlendLo");
  const uint32_t side = 1024u >> level, levels = GrImageLevelCount({side, side});
  // Stage 3 filled the entries below 4 - level. For level 1 that is 512, 256 and 128 texels, and
  // this loop starts at 64.
  for (uint32_t l = 4 - level; l < levels; ++l) {
    const uint32_t srcBlocks = std::max(1u, (side >> (l - 1)) / 4), dstBlocks = std::max(1u, (side >> l) / 4);
    const uint8_t* src = static_cast<const uint8_t*>(set->colourImage[l - 1]);
    uint8_t* dst = static_cast<uint8_t*>(set->colourImage[l]);
    if (srcBlocks == 1) {
      // A level of one block reduces from that block repeated.
      uint8_t quad[32];
      for (uint32_t q = 0; q < 4; ++q) std::memcpy(quad + 8 * q, src, 8);
      TrnDxt1ReduceQuad(quad, 16, dst);
      continue;
    }
    const size_t stride = size_t(srcBlocks) * 8;
    // Each target block comes from 2 x 2 source blocks, hence two block rows and 16 bytes a step.
    for (uint32_t y = 0; y < dstBlocks; ++y)
      for (uint32_t x = 0; x < dstBlocks; ++x) TrnDxt1ReduceQuad(src + 2 * y * stride + 16 * x, stride, dst + 8 * (y * dstBlocks + x));
  }
  task->stage = 5;
  return 1;
}

// Abandoning (or finishing) a task ends its work images: the colour image
// is kept for the next task of its level (one a level), else freed.
void TrnTexAbandon(TrnTex* tex) {
  TrnTexLightDrop(tex);
  TrnTexSet* set = tex->set;
  if (!set || !set->colourImage) return;
  for (uint32_t level = 0; level < 4; ++level) {
    const uint32_t side = 1024u >> level;
    // The image does not record its level, so its size is checked against each one. If the
    // matching slot is taken, the loop finds no place and the image is freed below.
    if (!set->colourWork[level] &&
        ImgMemValidate(set->colourImage, PIXEL_DXT1, {side, side}, GrImageLevelCount({side, side}), false)) {
      set->colourWork[level] = set->colourImage;
      set->colourImage = nullptr;
      return;
    }
  }
  GrImageFree(set->colourImage);
  set->colourImage = nullptr;
}

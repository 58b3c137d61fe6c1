// Near chunks' texture layers: the shared atlas of every texture of the set,
// the cell order of a chunk (its corners by ascending texture priority) and
// the up to three layers of a near cell with their atlas coordinates.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"

#include <cstring>

namespace {
// A DXT3 block that covers nothing: alpha 0, both colours 0x8410.
constexpr uint8_t kEmptyBlock[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
constexpr uint32_t kAtlasLevels = 6;
constexpr uint32_t kAtlasFlags = 848;

// Moves to the next free slot, left to right and then down. After the last slot nextRow equals
// rows, and the assertion catches a further step. The U and V offsets move with the column and
// row, so the two must change together.
void Advance(TrnTexAtlas* a) {
  EDASSERTMSG(a->nextColumn < a->columns && a->nextRow < a->rows, "TrnTexBlendHi");
  ++a->nextColumn;
  a->nextU += a->slotU;
  if (a->nextColumn == a->columns) {
    a->nextColumn = 0;
    a->nextU = 0;
    ++a->nextRow;
    a->nextV += a->slotV;
  }
}

ImgLevelTable FilledImage(uint32_t size, uint32_t levels, const uint8_t block[16]) {
  ImgLevelTable mem = GrImageAlloc(PIXEL_DXT3, {size, size}, levels, nullptr);
  for (uint32_t l = 0; l < levels; ++l) {
    // A level under 4 texels still takes one whole block. At size 256, level 0 has 4096 blocks and
    // level 7, 2 texels wide, has 1.
    const uint32_t side = size >> l, blocks = side < 4 ? 1 : (side / 4) * (side / 4);
    for (uint32_t b = 0; b < blocks; ++b) std::memcpy(static_cast<uint8_t*>(mem[l]) + 16 * b, block, 16);
  }
  return mem;
}
}  // namespace

ImgLevelTable TrnTexFilledImage(uint32_t size, uint32_t levels, const uint8_t block[16]) {
  return FilledImage(size, levels, block);
}

// ---- Atlas ------------------------------------------------------------------------

void TrnTexAtlasRelease(TrnTexAtlas* atlas) {
  if (atlas->texture) HandleClose(atlas->texture);
  *atlas = TrnTexAtlas();
}

// Builds an empty atlas for n textures plus one slot that covers nothing, and releases the former
// atlas first. TrnTexAtlasAdd then fills the slots in order, so it may be called at most as often
// as there are slots left.
void TrnTexAtlasReset(TrnTexAtlas* a, uint32_t n) {
  EDASSERTMSG(n < 64, "TrnTexBlendHi");
  TrnTexAtlasRelease(a);
  uint32_t s = 1, c = 0;
  // Finds the smallest power of two that holds n + 1 slots. For n = 5 that is s = 8 and c = 3,
  // giving 4 columns and 2 rows; an odd c gives the extra doubling to the columns.
  while (s < n + 1) {
    s <<= 1;
    ++c;
  }
  a->columns = 1u << (c - c / 2);
  a->rows = 1u << (c / 2);
  a->slotU = 1.0f / float(a->columns);
  a->slotV = 1.0f / float(a->rows);
  a->texelU = 1.0f / float(TRN_TEX_SIZE * a->columns);
  a->texelV = 1.0f / float(TRN_TEX_SIZE * a->rows);
  // A piece is a quarter of a slot, 128 texels wide, inset by 8.5 texels on each side, which
  // leaves 111. The margin keeps filtering at the smaller mips from reaching into the neighbouring
  // piece.
  a->extentU = a->slotU / 2 - 17 * a->texelU;
  a->extentV = a->slotV / 2 - 17 * a->texelV;
  const float inU = 8.5f * a->texelU, inV = 8.5f * a->texelV;
  // Bit 0 of the quadrant number selects the right half and bit 1 the lower half, as in the layer
  // words.
  const float quadrant[4][2] = {
      {inU, inV}, {a->slotU / 2 + inU, inV}, {inU, a->slotV / 2 + inV}, {a->slotU / 2 + inU, a->slotV / 2 + inV}};
  std::memcpy(a->quadrant, quadrant, sizeof quadrant);
  a->texture = GrTextureCreateBlank(PIXEL_DXT3, {a->columns * TRN_TEX_SIZE, a->rows * TRN_TEX_SIZE}, kAtlasLevels,
                                    kAtlasFlags);
  ImgLevelTable empty = FilledImage(TRN_TEX_SIZE, TRN_TEX_LEVELS, kEmptyBlock);
  // The texture takes over the image memory, so it is not freed here.
  HGrTexture slot = GrTextureCreate(empty, PIXEL_DXT3, {TRN_TEX_SIZE, TRN_TEX_SIZE}, TRN_TEX_LEVELS,
                                    GR_TEX_KEEP_PIXELS | GR_TEX_TAKE_OVER);
  GrTextureCopyRect(a->texture, {0, 0}, slot, {0, 0, TRN_TEX_SIZE, TRN_TEX_SIZE}, 0, 0);
  HandleClose(slot);
  // The empty block goes into the first slot, so textures start at the second. Absent layers
  // sample its centre, away from the neighbouring slots.
  a->emptyU = a->nextU;
  a->emptyV = a->nextV;
  a->emptyCentreU = a->emptyU + a->slotU / 2;
  a->emptyCentreV = a->emptyV + a->slotV / 2;
  Advance(a);
}

// Copies a record's full image into the next slot and notes the slot's corner in the record. A
// record listed twice takes two slots and keeps the coordinates of the later one, which holds the
// same picture.
void TrnTexAtlasAdd(TrnTexAtlas* a, TrnTexFile* record) {
  EDASSERTMSG(a->texture && record->full && a->nextRow < a->rows, "TrnTexBlendHi");
  record->atlasU = a->nextU;
  record->atlasV = a->nextV;
  HGrTexture t = GrTextureCreate(record->full, PIXEL_DXT3, {TRN_TEX_SIZE, TRN_TEX_SIZE}, TRN_TEX_LEVELS,
                                 GR_TEX_TAKE_OVER | GR_TEX_KEEP_PIXELS);
  // The pixels now belong to the texture. A null full is also how Reload knows that the record
  // must be read again before the next atlas.
  record->full = nullptr;
  GrTextureCopy(a->texture, {a->nextColumn * TRN_TEX_SIZE, a->nextRow * TRN_TEX_SIZE}, t, 0);
  HandleClose(t);
  Advance(a);
}

// ---- Cell order -------------------------------------------------------------------

void TrnTexCellOrder(TrnTex* tex, TrnTerrain* terrain, uint32_t x, uint32_t y) {
  // The order of one chunk is kept, and its position is the whole key: changed texture indices or
  // priorities do not show until orderChunk changes.
  if (tex->orderChunk[0] == int32_t(x) && tex->orderChunk[1] == int32_t(y)) return;
  const Array<uint8_t>& priorities = terrain->map.byteTable;
  EDASSERTMSG(priorities.Count() > 0, "TrnTexBlendHi");
  // Six compare and swap steps sort four corners: the first three bring the lowest to the front,
  // the next two the second. Equal priorities may change places.
  static constexpr uint8_t kNetwork[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (uint32_t j = 0; j < 32; ++j)
    for (uint32_t i = 0; i < 32; ++i) {
      uint32_t p[4], c[4];
      for (uint32_t k = 0; k < 4; ++k) {
        // Corner k lies right for bit 0 and down for bit 1, so the last column and row of cells
        // read indices beyond this chunk's 32.
        const uint8_t t = *TrnTiledAt(&terrain->map.texIndex, 32 * x + i + (k & 1), 32 * y + j + (k >> 1));
        p[k] = t < priorities.Count() ? priorities[t] : 0;
        c[k] = k;
      }
      for (const auto& e : kNetwork)
        if (p[e[0]] > p[e[1]]) {
          std::swap(p[e[0]], p[e[1]]);
          std::swap(c[e[0]], c[e[1]]);
        }
      // Two bits for each corner, lowest priority in the low bits. Corner priorities 2, 2, 1, 3
      // sort to corners 2, 1, 0, 3 and pack to 0xC6.
      tex->cellOrder[32 * j + i] = uint8_t(c[0] | c[1] << 2 | c[2] << 4 | c[3] << 6);
    }
  tex->orderChunk[0] = int32_t(x);
  tex->orderChunk[1] = int32_t(y);
}

// ---- Layers -----------------------------------------------------------------------

// Map data is made so that a cell never needs more layers than drawn; one
// that does keeps its first ones, and each terrain says so once.
void TrnTexLogExtraLayers(const TrnTerrain* terrain) {
  static const TrnTerrain* s_logged = nullptr;
  if (s_logged == terrain) return;
  s_logged = terrain;
  LogMsg(2, "Terrain cell needs more texture layers than drawn; the first are kept.");
}

// Splits a cell into a base texture and up to three groups of corners that lie over it, in
// ascending priority. The order byte must come from TrnTexCellOrder for the same corners, since
// equal priorities have to be neighbours here.
void TrnTexCellGroups(TrnTex* tex, const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order,
                      uint32_t variant, TrnTexCell* cell) {
  const Array<uint8_t>& priorities = terrain->map.byteTable;
  uint32_t corner[4], texture[4], priority[4];
  for (uint32_t k = 0; k < 4; ++k) {
    corner[k] = (order >> (2 * k)) & 3;
    texture[k] = corners[corner[k]];
    priority[k] = texture[k] < priorities.Count() ? priorities[texture[k]] : 0;
  }
  // Drawn even when the variant decides, so each cell uses up one random number and later cells do
  // not depend on earlier variants.
  const uint32_t r = RandomPmUint(&tex->random);
  cell->base = texture[0];
  cell->variation = variant ? variant & 3 : r & 3;
  cell->groups = 0;
  // Corners that share the lowest priority belong to the base and set no mask bit, so a group's
  // mask is never 15.
  uint32_t k = 1;
  while (k < 4 && priority[k] == priority[0]) ++k;
  while (k < 4) {
    const uint32_t p = priority[k];
    cell->groupTexture[cell->groups] = texture[k];
    uint32_t mask = 0;
    // Priorities are compared, not textures: a group takes the texture of its first corner. Corner
    // priorities 1, 2, 1, 2 give one group with mask 10, for corners 1 and 3.
    for (; k < 4 && priority[k] == p; ++k) mask |= 1u << corner[k];
    cell->groupMask[cell->groups++] = mask;
  }
}

// Packs the cell into three layer words: texture index in the low 16 bits, quadrant in bits 16 and
// 17, rotation in bit 31. Unused words hold TRN_TEX_NO_LAYER.
void TrnTexNearLayers(TrnTex* tex, const TrnTerrain* terrain, const uint8_t corners[4], uint8_t order,
                      uint32_t variant, uint32_t layers[3]) {
  TrnTexCell cell;
  TrnTexCellGroups(tex, terrain, corners, order, variant, &cell);
  layers[0] = cell.base | cell.variation << 16;
  layers[1] = layers[2] = TRN_TEX_NO_LAYER;
  uint32_t count = 1;
  bool dropped = false;
  // A mask needs one or two pieces, so even two groups can exceed the two layers above the base.
  // Later pieces are then dropped, which may leave a group half drawn.
  for (uint32_t g = 0; g < cell.groups; ++g)
    for (const int32_t piece : TrnTexMaskPieces[cell.groupMask[g]]) {
      if (piece < 0) continue;
      if (count == 3) {
        dropped = true;
        continue;
      }
      layers[count++] =
          cell.groupTexture[g] | uint32_t(piece & 3) << 16 | ((piece & TRN_TEX_PIECE_ROTATED) ? 0x80000000u : 0);
    }
  if (dropped) TrnTexLogExtraLayers(terrain);
}

void TrnTexLayerCoords(const TrnTexSet* set, uint32_t layer, float out[4][2]) {
  const TrnTexAtlas& a = set->atlas;
  if (layer == TRN_TEX_NO_LAYER) {
    const float cu = a.emptyCentreU, cv = a.emptyCentreV;
    // A one-texel square inside the empty slot, where alpha is 0, so the layer adds nothing.
    const float c[4][2] = {{cu, cv}, {cu + a.texelU, cv}, {cu, cv + a.texelV}, {cu + a.texelU, cv + a.texelV}};
    std::memcpy(out, c, sizeof c);
    return;
  }
  const uint32_t index = layer & 0xFFFF, q = (layer >> 16) & 3;
  EDASSERTMSG(index < set->list.Count(), "TrnTexBlendHi");
  const TrnTexFile* rec = set->list[index];
  const float u = rec->atlasU + a.quadrant[q][0], v = rec->atlasV + a.quadrant[q][1];
  const float eu = a.extentU, ev = a.extentV;
  if (layer & 0x80000000u) {
    // Rotation by 180 degrees: each corner takes the coordinates of the one diagonally opposite.
    const float c[4][2] = {{u + eu, v + ev}, {u, v + ev}, {u + eu, v}, {u, v}};
    std::memcpy(out, c, sizeof c);
  } else {
    const float c[4][2] = {{u, v}, {u + eu, v}, {u, v + ev}, {u + eu, v + ev}};
    std::memcpy(out, c, sizeof c);
  }
}

void TrnTexCellLayers(TrnTex* tex, TrnTerrain* terrain, const uint8_t corners[4], uint8_t order, uint32_t variant,
                      uint8_t* vertices) {
  uint32_t layers[3];
  TrnTexNearLayers(tex, terrain, corners, order, variant, layers);
  const TrnTexSet* set = TrnTexGetSet(tex);
  for (uint32_t k = 0; k < 3; ++k) {
    float c[4][2];
    TrnTexLayerCoords(set, layers[k], c);
    // Writes bytes 24 to 47 of each of the four vertices, one u, v pair for each layer, and leaves
    // the rest of the vertex alone.
    for (uint32_t v = 0; v < 4; ++v) std::memcpy(vertices + v * TRN_NEAR_VERTEX_BYTES + 24 + 8 * k, c[v], 8);
  }
}

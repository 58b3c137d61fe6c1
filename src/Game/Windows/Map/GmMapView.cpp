// The continent view's explored layer: the neighbourhood of an explored
// cell, its corners' shares, a detail tile's geometry and a cell's DXT3
// alpha block.
#include "Client/Character/ChCliApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"

#include <cmath>

GmMapExploredGrid GmMapExploredOfCharacter() {
  GmMapExploredGrid g;
  const ChCliBits bits = ChCliGetMapCellBits();
  ChCliGetMapCellGridSize(&g.width, &g.height);
  g.words = bits.words;
  g.count = bits.count;
  return g;
}

bool GmMapExploredAt(const GmMapExploredGrid& g, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || uint32_t(x) >= g.width || uint32_t(y) >= g.height || !g.words) return false;
  const uint64_t bit = uint64_t(uint32_t(y)) * g.width + uint32_t(x);
  // The words may stop short of the size they came with: past them, unexplored.
  return bit / 32 < g.count && (g.words[bit / 32] >> (bit % 32) & 1);
}

uint32_t GmMapExploredNeighbours(const GmMapExploredGrid& g, int32_t x, int32_t y) {
  uint32_t mask = 0;
  for (int32_t dy = 0; dy < 3; ++dy)
    for (int32_t dx = 0; dx < 3; ++dx)
      if (GmMapExploredAt(g, x - 1 + dx, y - 1 + dy)) mask |= 1u << (3 * dy + dx);
  return mask;
}

GmMapExploredCorners GmMapExploredCornerShares(uint32_t mask) {
  const auto b = [mask](uint32_t i) { return float(mask >> i & 1); };
  return {(b(0) + b(1) + b(3) + b(4)) / 4, (b(1) + b(2) + b(4) + b(5)) / 4, (b(3) + b(4) + b(6) + b(7)) / 4,
          (b(4) + b(5) + b(7) + b(8)) / 4};
}

void GmMapExploredTileGeometry(const GmMapExploredGrid& g, uint32_t col, uint32_t row,
                               std::vector<GmMapExploredVertex>* vertices, std::vector<uint16_t>* indices) {
  vertices->clear();
  indices->clear();
  vertices->reserve(GM_MAP_TILE_CELLS * GM_MAP_TILE_CELLS * 4);
  indices->reserve(GM_MAP_TILE_CELLS * GM_MAP_TILE_CELLS * 6);
  const float cell = float(GM_MAP_EXPLORED_CELL), step = 1.0f / float(GM_MAP_TILE_CELLS);
  for (uint32_t cy = 0; cy < GM_MAP_TILE_CELLS; ++cy)
    for (uint32_t cx = 0; cx < GM_MAP_TILE_CELLS; ++cx) {
      const int32_t x = int32_t(col * GM_MAP_TILE_CELLS + cx), y = int32_t(row * GM_MAP_TILE_CELLS + cy);
      const GmMapExploredCorners c = GmMapExploredCornerShares(GmMapExploredNeighbours(g, x, y));
      const float left = float(x) * cell, top = float(y) * cell;
      const float u0 = float(cx) * step, v0 = float(cy) * step;
      const uint16_t first = uint16_t(vertices->size());
      vertices->push_back({left, -top, 0, u0, v0, c.topLeft, c.topLeft});
      vertices->push_back({left + cell, -top, 0, u0 + step, v0, c.topRight, c.topRight});
      vertices->push_back({left, -(top + cell), 0, u0, v0 + step, c.bottomLeft, c.bottomLeft});
      vertices->push_back({left + cell, -(top + cell), 0, u0 + step, v0 + step, c.bottomRight, c.bottomRight});
      for (uint16_t i : {0, 3, 2, 0, 1, 3}) indices->push_back(uint16_t(first + i));
    }
}

void GmMapExploredAlphaBlock(uint32_t mask, uint8_t out[8]) {
  for (uint32_t i = 0; i < 8; ++i) out[i] = 0;
  if (mask == 0) return;
  const GmMapExploredCorners c = GmMapExploredCornerShares(mask);
  for (uint32_t ty = 0; ty < 4; ++ty)
    for (uint32_t tx = 0; tx < 4; ++tx) {
      const float u = float(tx) / 4, v = float(ty) / 4;
      const float top = c.topLeft + (c.topRight - c.topLeft) * u;
      const float bottom = c.bottomLeft + (c.bottomRight - c.bottomLeft) * u;
      const uint32_t alpha = uint32_t(std::floor(15.0f * (top + (bottom - top) * v)));
      // Four bits a texel, row by row, the lower nibble first.
      const uint32_t texel = ty * 4 + tx;
      out[texel / 2] |= uint8_t(alpha << (4 * (texel % 2)));
    }
}

#pragma once
// The continent view's explored layer: which of the character's explored
// cells (one bit per 32 x 32 map pixels, 16 x 16 cells a detail tile)
// surround a cell, the explored share at each corner of a cell, the
// geometry a detail tile is drawn with (its unexplored ground fading out
// through the share), and the DXT3 alpha block of a cell of the explored
// picture.
#include <cstdint>
#include <vector>

// The character's explored cells as the server sent them: `width` x
// `height` bits, row by row, in `count` words. The grid may not have the
// continent's size: a cell beyond it counts as unexplored.
struct GmMapExploredGrid {
  const uint32_t* words = nullptr;
  uint32_t count = 0;
  uint32_t width = 0, height = 0;
};
// The grid the character client holds.
GmMapExploredGrid GmMapExploredOfCharacter();
bool GmMapExploredAt(const GmMapExploredGrid& g, int32_t x, int32_t y);

// Bit 3·dy + dx for each explored cell (x - 1 + dx, y - 1 + dy), dx and dy in 0..2.
uint32_t GmMapExploredNeighbours(const GmMapExploredGrid& g, int32_t x, int32_t y);
// The explored share at a cell's corners from its neighbourhood: top-left,
// top-right, bottom-left, bottom-right (each the mean of the four cells
// around that corner).
struct GmMapExploredCorners {
  float topLeft, topRight, bottomLeft, bottomRight;
};
GmMapExploredCorners GmMapExploredCornerShares(uint32_t mask);

constexpr uint32_t GM_MAP_EXPLORED_CELL = 32;         // map pixels a cell
constexpr uint32_t GM_MAP_TILE_SIDE = 512;            // map pixels a detail tile
constexpr uint32_t GM_MAP_TILE_CELLS = GM_MAP_TILE_SIDE / GM_MAP_EXPLORED_CELL;

// A detail tile's vertex: position, its picture's coordinates, and the
// share twice (the second texture set, sampling the cache's default texture).
struct GmMapExploredVertex {
  float x, y, z, u, v, share0, share1;
};
static_assert(sizeof(GmMapExploredVertex) == 28, "seven floats");
// The geometry of detail tile (col, row) over its 512 x 512 map pixels in
// render space (x, -y): 16 x 16 quads of four vertices (top-left, top-right,
// bottom-left, bottom-right), triangles 0,3,2 and 0,1,3.
void GmMapExploredTileGeometry(const GmMapExploredGrid& g, uint32_t col, uint32_t row,
                               std::vector<GmMapExploredVertex>* vertices, std::vector<uint16_t>* indices);

// The 8-byte DXT3 alpha block of a cell: 0 with no explored neighbour, else
// texel (u, v), u and v in {0, 1/4, 1/2, 3/4}, floor(15 x the bilinear share).
void GmMapExploredAlphaBlock(uint32_t mask, uint8_t out[8]);

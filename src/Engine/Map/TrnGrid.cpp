// Value grids between tile order (tiles of 32 x 32, row-major inside, tiles
// row by row) and plain row order.
#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnCodecApi.h"

namespace {

// Copies between tile order and row order; `toRows` says which way.
void GridCopy(uint32_t width, uint32_t height, const uint32_t* from, uint32_t* to, bool toRows) {
  EDASSERTMSG(width % TRN_TILE == 0 && height % TRN_TILE == 0, "TrnGrid: grid of whole tiles");
  const uint32_t tilesX = width / TRN_TILE;
  size_t tileStart = 0;
  for (uint32_t ty = 0; ty < height / TRN_TILE; ++ty) {
    for (uint32_t tx = 0; tx < tilesX; ++tx, tileStart += TRN_TILE_VALUES) {
      for (uint32_t y = 0; y < TRN_TILE; ++y) {
        const size_t rowAt = size_t(ty * TRN_TILE + y) * width + tx * TRN_TILE;
        const size_t tileAt = tileStart + size_t(y) * TRN_TILE;
        for (uint32_t x = 0; x < TRN_TILE; ++x) {
          if (toRows) {
            to[rowAt + x] = from[tileAt + x];
          } else {
            to[tileAt + x] = from[rowAt + x];
          }
        }
      }
    }
  }
}

}  // namespace

void TrnGridToRows(uint32_t width, uint32_t height, const uint32_t* tiles, uint32_t* rows) {
  GridCopy(width, height, tiles, rows, true);
}

void TrnRowsToGrid(uint32_t width, uint32_t height, const uint32_t* rows, uint32_t* tiles) {
  GridCopy(width, height, rows, tiles, false);
}

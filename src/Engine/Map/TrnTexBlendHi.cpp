// Near chunks' texture layers: the cell order and the layer coordinates of
// a cell's vertices. They come with the terrain's texture layers; until
// then no order is held and every layer is the empty one.
#include "Engine/Map/TrnTerrainApi.h"

#include <cstring>

void TrnTexCellOrder(TrnTex*, TrnTerrain*, uint32_t, uint32_t) {}

void TrnTexCellLayers(TrnTex*, TrnTerrain*, const uint8_t*, uint8_t, uint32_t, uint8_t* vertices) {
  for (uint32_t v = 0; v < 4; ++v) std::memset(vertices + v * TRN_NEAR_VERTEX_BYTES + 24, 0, 24);
}

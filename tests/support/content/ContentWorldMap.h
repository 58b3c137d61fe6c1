#pragma once
// The world map's pictures of a continent (a world row): its detail, base
// and explored tiles as one-level DDS files (DXT1, the explored ones DXT3),
// each under the archive file the row's tile name stands for. `painted`
// gives land a person reads (a sea round the coast, a lake, meadows, woods,
// hills and a river); otherwise each tile is one flat colour of its own, so that
// captures and golden pictures tell the tiles apart.
#include "support/content/Content.h"
#include "support/content/ContentUi.h"

#include <cstdint>
#include <vector>

// make run's continent: the world row the demo map lies on.
constexpr uint32_t CONTENT_DEMO_WORLD_ROW = 2;

// The archive file of a tile's name: grid 0 detail, 1 base, 2 explored;
// 0 where the row names none.
uint32_t ContentWorldMapTileFile(uint32_t grid, uint32_t row, uint32_t x, uint32_t y);
// The flat colour of tile (x, y) of a grid (opaque, different for every tile and grid).
uint32_t ContentWorldMapTileColour(uint32_t grid, uint32_t x, uint32_t y);
// Every named tile of the row. Detail tiles are `detailSide` texels square
// (the game's are 512), base tiles the row's base texture size, explored
// tiles the explored layer's texels.
std::vector<ContentUiFile> ContentWorldMapFiles(uint32_t row, bool painted, uint32_t detailSide = 512);

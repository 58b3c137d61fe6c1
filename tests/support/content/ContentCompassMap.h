#pragma once
// The compass map layer's forge images, all DXT1 DDS files of one level:
// images whose every block names its source and place (so a copy can be
// checked block by block), world-map picture tiles for the eye, the neutral
// pattern, and a mission map picture for the demo content.
#include "support/content/Content.h"

#include <cstdint>

// The pattern's file, and the map the run's loopback scripts enter.
constexpr uint32_t kContentCompassPatternFile = 9153;
constexpr uint32_t kContentRunMap = 33;

// The 8 bytes of block (x, y) of source `source` (below 0x8000), as a word
// in memory order. It is a four-colour block, so it also decodes.
uint64_t ContentMapBlock(uint32_t source, uint32_t x, uint32_t y);
// An image of width x height texels whose block (x, y) is ContentMapBlock(source, x, y).
ContentBytes ContentMapBlocksDds(uint32_t source, uint32_t width, uint32_t height);
// A 512 x 512 world-map tile that reads as land: a ground colour of its
// own, a darker line every 64 cells, a bright one where the tile ends, and
// a white square of 8 cells at cells 24-31 of the tile both ways.
ContentBytes ContentMapPictureTile(uint32_t tileCol, uint32_t tileRow);
// The neutral pattern: 32 x 32 texels of grey diagonal stripes.
ContentBytes ContentMapPatternDds();
// A mission's own map picture of side x side texels: fields in shades of
// green crossed by two roads, a lake north of the middle.
ContentBytes ContentMapMissionPicture(uint32_t side);

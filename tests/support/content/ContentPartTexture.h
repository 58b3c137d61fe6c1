#pragma once
// Part texture files of composite models: DDS files of a chosen format and
// level count, each texel's ARGB 8888 colour given by a function and encoded
// by the image library; and colours that the DXT coders keep exactly.
#include "Engine/Image/ImgApi.h"
#include "support/content/Content.h"

#include <cstdint>
#include <functional>

// The texel at (x, y) of level `level`.
using ContentTexelFn = std::function<uint32_t(uint32_t x, uint32_t y, uint32_t level)>;

ContentBytes ContentPartTexture(PixelFormat format, uint32_t width, uint32_t height, uint32_t levels,
                                const ContentTexelFn& texel);

// An opaque colour, different for every (seed, block x, block y), that a
// DXT1 and a DXT5 block of that one colour decode to exactly.
uint32_t ContentExactBlockColour(uint32_t seed, uint32_t blockX, uint32_t blockY);

#pragma once
// Terrain texture sources: square images of one colour whose four quadrants
// carry the coverage shapes in their alpha (q0 the lower half, q1 the
// upper-right corner, q2 the left half, q3 the lower-right corner), encoded
// with the image library and written as DDS with their full chain.
#include "Engine/Image/ImgApi.h"
#include "support/content/Content.h"

#include <cstdint>

struct ContentTrnTexSource {
  uint8_t r = 200, g = 120, b = 40;
  uint32_t side = 256;
  PixelFormat format = PIXEL_DXT3;
  bool shapes = true;  // false: opaque everywhere
};

ContentBytes ContentTrnTexSourceBytes(const ContentTrnTexSource& source);
// The alpha of the source at (x, y) of a side x side image.
uint8_t ContentTrnTexAlpha(uint32_t side, uint32_t x, uint32_t y);

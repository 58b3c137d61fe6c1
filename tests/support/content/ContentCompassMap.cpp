/*
 * Builds one-level DXT1 DDS images in two ways. The block image writes its 8-byte blocks straight
 * into an image level, bypassing any colour encoder, so the exact words survive. The pictures give
 * ContentPartTexture a colour function of the texel, in which the first matching test wins. No
 * state is kept between calls.
 */
#include "support/content/ContentCompassMap.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/content/ContentPartTexture.h"

#include <cstring>

uint64_t ContentMapBlock(uint32_t source, uint32_t x, uint32_t y) {
  // Colour 0 above colour 1 keeps the block in four-colour mode.
  const uint64_t c0 = 0x8000u | (source & 0x7FFFu), c1 = x & 0x7FFFu;
  // Source 1, block (2, 3) gives 0xA55A000300028001: y fills the low half of the index bits.
  return c0 | c1 << 16 | uint64_t(y & 0xFFFFu) << 32 | uint64_t(0xA55Au) << 48;
}

ContentBytes ContentMapBlocksDds(uint32_t source, uint32_t width, uint32_t height) {
  const ImgSize size{width, height};
  ImgLevelTable mem = ImgMemAlloc(PIXEL_DXT1, size, 1, nullptr);
  // Rounds up so a partial block counts: width 5 takes 2 blocks.
  const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  auto* blocks = static_cast<uint8_t*>(mem[0]);
  for (uint32_t y = 0; y < bh; ++y)
    for (uint32_t x = 0; x < bw; ++x) {
      const uint64_t b = ContentMapBlock(source, x, y);
      std::memcpy(blocks + (size_t(y) * bw + x) * 8, &b, 8);
    }
  Array<uint8_t> bytes;
  ImgDds(mem, nullptr, PIXEL_DXT1, size, 1, &bytes);
  MemFree(mem);
  return ContentBytes(bytes.Data(), bytes.Data() + bytes.Count());
}

ContentBytes ContentMapPictureTile(uint32_t tileCol, uint32_t tileRow) {
  // Tile (4, 2) gives 120, 190, 60; the maxima 170, 190 and 90 each fit their byte.
  const uint32_t r = 70 + 50 * (tileCol % 3), g = 110 + 40 * (tileRow % 3), b = 60 + 30 * ((tileCol + tileRow) % 2);
  const uint32_t ground = 0xFF000000u | r << 16 | g << 8 | b;
  const uint32_t line = 0xFF000000u | (r / 2) << 16 | (g / 2) << 8 | b / 2;
  return ContentPartTexture(PIXEL_DXT1, 512, 512, 1, [=](uint32_t x, uint32_t y, uint32_t) {
    if (x >= 24 && x < 32 && y >= 24 && y < 32) return 0xFFFFFFFFu;
    // Tested before the grid, which would also claim columns and rows 0 and 1.
    if (x < 2 || y < 2 || x >= 510 || y >= 510) return 0xFFF0E060u;
    if (x % 64 < 2 || y % 64 < 2) return line;
    return ground;
  });
}

ContentBytes ContentMapPatternDds() {
  return ContentPartTexture(PIXEL_DXT1, 32, 32, 1, [](uint32_t x, uint32_t y, uint32_t) {
    // The period of 16 divides 32, so stripes meet when the image repeats.
    return (x + y) % 16 < 8 ? 0xFF505860u : 0xFF384048u;
  });
}

ContentBytes ContentMapMissionPicture(uint32_t side) {
  return ContentPartTexture(PIXEL_DXT1, side, side, 1, [side](uint32_t x, uint32_t y, uint32_t) {
    const uint32_t half = side / 2, road = side / 64 + 1;
    const int32_t dx = int32_t(x) - int32_t(half), dy = int32_t(y) - int32_t(side / 4);
    // Radius side / 10; tested first, so the lake covers the north-south road.
    if (dx * dx + dy * dy < int32_t(side * side / 100)) return 0xFF3060C0u;  // the lake
    if ((x > half - road && x < half + road) || (y > half - road && y < half + road)) return 0xFFC0A070u;
    // Needs side of at least 8, or the divisor is zero.
    const bool field = (x / (side / 8) + y / (side / 8)) % 2;
    return field ? 0xFF4C8A3Cu : 0xFF5FA048u;
  });
}

// The alpha of one texel of a DXT5 image, read straight from its block.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Image/ImgInternal.h"

uint32_t ImgSampleAlpha(const void* data, PixelFormat format, ImgSize size, float u, float v) {
  EDASSERTMSG(data, "ImgSample: no image data");
  EDASSERTMSG(format == PIXEL_DXT5, "ImgSample: format is not DXT5");
  EDASSERTMSG(size.width && size.height, "ImgSample: zero image side");
  EDASSERTMSG(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f, "ImgSample: point outside 0..1");

  uint32_t x = MathFloorToUint(float(size.width - 1) * u);
  uint32_t y = MathFloorToUint(float(size.height - 1) * v);
  if (x >= size.width) x = size.width - 1;  // a side too large for a float's precision
  if (y >= size.height) y = size.height - 1;

  // Rows of blocks hold every block of the level, the partial one at the end included.
  const uint64_t blocksPerRow = (uint64_t(size.width) + 3) / 4;
  const uint8_t* block = static_cast<const uint8_t*>(data) + ((y / 4) * blocksPerRow + x / 4) * 16;
  const uint32_t i = (y % 4) * 4 + (x % 4);
  const uint8_t* bits = block + (i < 8 ? 2 : 5);
  const uint32_t word = bits[0] | (bits[1] << 8) | (bits[2] << 16);
  const uint32_t k = (word >> (3 * (i & 7))) & 7;

  const uint32_t a0 = block[0];
  const uint32_t a1 = block[1];
  if (k == 0) return a0;
  if (k == 1) return a1;
  if (a0 > a1) return ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
  if (k == 6) return 0;
  if (k == 7) return 255;
  return ((6 - k) * a0 + (k - 1) * a1 + 3) / 5;
}

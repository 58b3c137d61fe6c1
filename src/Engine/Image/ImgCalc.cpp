// Level counts and level sizes of image memory.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Image/ImgInternal.h"

// Works out how many levels an image size has and how many bytes one level takes. The Raw
// functions answer 0 for a zero image side or a zero block side, while the ImgCalc ones assert
// their arguments first and then hand over to them.
static bool IsPow2(uint32_t v) { return v && !(v & (v - 1)); }

uint32_t ImgLevelCountRaw(ImgSize size) {
  if (!size.width || !size.height) return 0;
  const uint32_t m = size.width > size.height ? size.width : size.height;
  const uint32_t k = BitHighest(m);
  // The full chain of the nearest power of two; 1.5 times one rounds up.
  const bool roundUp = (m & (m - 1)) && k > 0 && (m & (1u << (k - 1)));
  // Sides of 4 and 5 give k = 2 and 3 levels; 6 and 7 have the next bit set too and get the 4
  // levels of 8.
  return k + 1 + (roundUp ? 1 : 0);
}

uint64_t ImgLevelBytesRaw(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level) {
  if (!blockSize.width || !blockSize.height) return 0;
  uint64_t w = level < 32 ? size.width >> level : 0;
  uint64_t h = level < 32 ? size.height >> level : 0;
  if (!w) w = 1;
  if (!h) h = 1;
  // Partial blocks count whole: with 4x4 blocks at 4 bits per pixel, a 1x1 level still takes 16 *
  // 4 / 8 = 8 bytes.
  w = (w + blockSize.width - 1) / blockSize.width * blockSize.width;
  h = (h + blockSize.height - 1) / blockSize.height * blockSize.height;
  // Products beyond 64 bits saturate rather than wrap.
  const unsigned __int128 bits = (unsigned __int128)w * h * bitsPerPixel;
  const unsigned __int128 bytes = bits / 8;
  return bytes > UINT64_MAX ? UINT64_MAX : (uint64_t)bytes;
}

uint32_t ImgCalcLevelCount(ImgSize size) {
  EDASSERTMSG(size.width && size.height, "ImgCalc: zero image side");
  return ImgLevelCountRaw(size);
}

uint64_t ImgCalcLevelBytes(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level) {
  EDASSERTMSG(IsPow2(blockSize.width) && IsPow2(blockSize.height),
              "ImgCalc: block side is not a power of two");
  return ImgLevelBytesRaw(bitsPerPixel, blockSize, size, level);
}

uint64_t ImgCalcFormatLevelBytes(PixelFormat format, ImgSize size, uint32_t level) {
  return ImgCalcLevelBytes(ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, level);
}

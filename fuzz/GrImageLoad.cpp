// Texture files from outside through the renderer's loaders: whatever the
// bytes, GrImageLoad and GrImageLoadDds answer without stopping the program,
// allocate no more than an image of the readers' largest side needs, and
// report what they allocated.
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdlib>

static void Check(bool ok) {
  if (!ok) abort();
}

static constexpr uint32_t kMaxSide = 256;

// Image memory of the largest image in the largest format, with its table.
static size_t LargestImageBytes() {
  const ImgSize side{kMaxSide, kMaxSide};
  size_t bytes = 4096;  // level table, palette, alignment
  for (uint32_t k = 0; k < ImgCalcLevelCount(side); ++k)
    bytes += size_t(ImgCalcFormatLevelBytes(PIXEL_R32F, side, k)) * 2 + 8;
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  ImgReadTestSetMaxSide(kMaxSide);
  const size_t limit = LargestImageBytes();

  ImgLevelTable mem = nullptr;
  PixelFormat format = PIXEL_NONE;
  ImgSize imageSize{};
  uint32_t levels = 0;
  const int loaded = GrImageLoad(uint32_t(size), data, &mem, nullptr, &format, &imageSize, &levels);
  if (loaded) {
    Check(mem && format < PIXEL_FORMAT_COUNT && format != PIXEL_P8);
    Check(imageSize.width && imageSize.width <= kMaxSide && imageSize.height && imageSize.height <= kMaxSide);
    Check(levels >= 1 && levels <= ImgCalcLevelCount(imageSize));
    Check(MemSize(mem) <= limit);
    MemFree(mem);
  } else {
    Check(!mem && format == PIXEL_NONE && !levels);
  }

  // Only the size asked for: the same answer, nothing decoded.
  ImgSize headerSize{};
  Check(GrImageLoad(uint32_t(size), data, nullptr, nullptr, nullptr, &headerSize, nullptr) == loaded);
  Check(headerSize.width == imageSize.width && headerSize.height == imageSize.height);

  ImgLevelTable* cube = nullptr;
  if (GrImageLoadDds(uint32_t(size), data, &cube, &format, &imageSize, &levels)) {
    Check(cube && format < PIXEL_FORMAT_COUNT);
    Check(imageSize.width <= kMaxSide && imageSize.height <= kMaxSide);
    Check(levels >= 1 && levels <= ImgCalcLevelCount(imageSize));
    Check(MemSize(cube) <= 6 * limit);
    MemFree(cube);
  } else {
    Check(!cube && format == PIXEL_NONE && !levels);
  }
  ImgReadTestSetMaxSide(0);
  return 0;
}

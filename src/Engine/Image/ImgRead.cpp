// Rules every image file reader follows: the size check of its header check
// and the zero-fill of the levels its decoder does not write.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

#include <atomic>

static std::atomic<uint32_t> s_maxSide{IMG_READ_MAX_SIDE};

void ImgReadTestSetMaxSide(uint32_t side) {
  s_maxSide.store(side ? side : IMG_READ_MAX_SIDE, std::memory_order_relaxed);
}

bool ImgReadCheckSize(PixelFormat format, ImgSize size, bool cube) {
  const uint32_t maxSide = s_maxSide.load(std::memory_order_relaxed);
  if (!size.width || !size.height || size.width > maxSide || size.height > maxSide) return false;
  const uint32_t properties = ImgPixelFormatInfo(format);
  // What the loader allocates: the full chain, with the palette of a paletted format.
  ImgLayout layout;
  ImgMemLayout(ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, ImgLevelCountRaw(size), 0,
               !cube && (properties & IMG_FMT_PALETTE), &layout);
  const uint64_t total = cube ? IMG_CUBE_TABLE_BYTES + 6 * ImgCubeFaceBytes(layout) : layout.total;
  return total <= MEM_MAX_REQUEST;
}

void ImgReadZeroLevels(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t firstLevel) {
  EDASSERTMSG(levels, "ImgRead: no level table");
  const uint32_t bitsPerPixel = ImgFormatBitsPerPixel(format);
  const ImgSize blockSize = ImgFormatBlockSize(format);
  for (uint32_t k = 0; k < IMG_MAX_LEVELS && levels[k]; ++k) {
    if (k >= firstLevel) MemZero(levels[k], size_t(ImgLevelBytesRaw(bitsPerPixel, blockSize, size, k)));
  }
}

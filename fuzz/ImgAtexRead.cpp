// Texture container files reach the reader from the archive and from
// downloads. Whatever the bytes, the header check answers without reading
// outside them; a file it accepts decodes into image memory of the size it
// reported, and the blocks written back form a file that the check accepts
// with the same format, size and level count.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdlib>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps each image small enough for many runs a second.
  static const bool limited = (ImgReadTestSetMaxSide(256), true);
  (void)limited;
  if (size > 1u << 20) return 0;
  PixelFormat format;
  ImgSize imageSize;
  uint32_t levels;
  if (!ImgAtexReadHeader(data, uint32_t(size), &format, &imageSize, &levels)) return 0;
  Check(levels >= 1 && levels <= ImgCalcLevelCount(imageSize));
  ImgLevelTable mem = ImgMemAlloc(format, imageSize, 0, nullptr);
  ImgAtexDecodeStream(data, uint32_t(size), format, imageSize, levels, mem, nullptr);

  Array<uint8_t> out;
  Check(ImgAtexEncode(mem, format, imageSize, levels, IMG_ATEX_MAGIC, &out) == 1);
  PixelFormat againFormat;
  ImgSize againSize;
  uint32_t againLevels;
  Check(ImgAtexReadHeader(out.Data(), out.Count(), &againFormat, &againSize, &againLevels));
  Check(againFormat == format && againSize.width == imageSize.width && againSize.height == imageSize.height &&
        againLevels == levels);
  MemFree(mem);
  return 0;
}

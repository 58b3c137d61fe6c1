// Windows bitmaps from outside: whatever the bytes, the header check answers
// without stopping the program, and an accepted file decodes inside its image
// memory. What the decoder made, when the writer takes its format, writes and
// reads back to the same pixels and colours, plain and run-length coded.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

static void RoundTrip(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size, bool rle) {
  Array<uint8_t> file;
  if (!(rle ? ImgBmpRle : ImgBmp)(mem, palette, format, size, 1, &file)) return;
  PixelFormat f;
  ImgSize s;
  uint32_t levels;
  Check(ImgBmpReadHeader(file.Data(), file.Count(), &f, &s, &levels));
  Check(f == format && s.width == size.width && s.height == size.height && levels == 1);
  uint32_t* back = nullptr;
  ImgLevelTable mem2 = ImgMemAlloc(f, s, 0, palette ? &back : nullptr);
  ImgBmpDecode(file.Data(), file.Count(), f, s, 1, mem2, back);
  Check(memcmp(mem2[0], mem[0], size_t(ImgCalcFormatLevelBytes(f, s, 0))) == 0);
  if (palette) Check(memcmp(back, palette, 1024) == 0);
  MemFree(mem2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  ImgReadTestSetMaxSide(256);
  PixelFormat format;
  ImgSize imageSize;
  uint32_t levels;
  if (ImgBmpReadHeader(data, uint32_t(size), &format, &imageSize, &levels)) {
    Check(levels == 1 && imageSize.width && imageSize.height && imageSize.width <= 256 && imageSize.height <= 256);
    const bool paletted = ImgPixelFormatInfo(format) & IMG_FMT_PALETTE;
    uint32_t* palette = nullptr;
    ImgLevelTable mem = ImgMemAlloc(format, imageSize, 0, paletted ? &palette : nullptr);
    ImgBmpDecode(data, uint32_t(size), format, imageSize, 1, mem, palette);
    RoundTrip(mem, palette, format, imageSize, false);
    if (paletted) RoundTrip(mem, palette, format, imageSize, true);
    MemFree(mem);
  }
  ImgReadTestSetMaxSide(0);
  return 0;
}

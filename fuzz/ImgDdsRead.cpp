// DDS files from outside: whatever the bytes, the header check answers
// without stopping the program; an accepted file's levels (and a cube map's
// six chains) decode without reading past the data, and the levels written
// again read back byte for byte.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  ImgReadTestSetMaxSide(256);
  PixelFormat format;
  ImgSize imageSize;
  uint32_t levels, kind;
  if (ImgDdsRead(data, uint32_t(size), &format, &imageSize, &levels, &kind)) {
    Check(levels >= 1 && levels <= ImgCalcLevelCount(imageSize) && kind <= IMG_DDS_CUBE);
    Check(imageSize.width <= 256 && imageSize.height <= 256);
    ImgLevelTable mem = ImgMemAlloc(format, imageSize, 0, nullptr);
    ImgDdsDecodeSurface(data, uint32_t(size), format, imageSize, levels, mem, nullptr);
    Array<uint8_t> file;
    if (ImgDds(mem, nullptr, format, imageSize, levels, &file)) {
      PixelFormat f;
      ImgSize s;
      uint32_t n, k;
      Check(ImgDdsRead(file.Data(), file.Count(), &f, &s, &n, &k));
      Check(f == format && s.width == imageSize.width && s.height == imageSize.height && n == levels && k == 0);
      ImgLevelTable back = ImgMemAlloc(f, s, 0, nullptr);
      ImgDdsDecodeSurface(file.Data(), file.Count(), f, s, n, back, nullptr);
      for (uint32_t i = 0; i < levels; ++i) {
        Check(memcmp(back[i], mem[i], size_t(ImgCalcFormatLevelBytes(f, s, i))) == 0);
      }
      MemFree(back);
    }
    MemFree(mem);
    if (kind == IMG_DDS_CUBE) {
      ImgLevelTable* cube = ImgMemAllocCube(format, imageSize, 0);
      ImgDdsDecode(data, uint32_t(size), format, imageSize, levels, cube);
      MemFree(cube);
    }
  }
  ImgReadTestSetMaxSide(0);
  return 0;
}

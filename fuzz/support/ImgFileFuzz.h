#pragma once
// Shared by the image file targets: an outside file through a header check
// and its decoder, and what was decoded written again and read back.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdlib>
#include <cstring>

inline void ImgFuzzCheck(bool ok) {
  if (!ok) abort();
}

// Decodes what the check accepts into image memory of the full chain. When
// `write` takes the image, the file it writes passes the same check and
// decodes to the same levels and palette.
inline void ImgFuzzReadFile(const uint8_t* data, size_t size, ImgReadHeaderFunc check, ImgDecodeFunc decode,
                            ImgWriteFunc write) {
  if (size > 1u << 20) return;
  ImgReadTestSetMaxSide(256);
  PixelFormat format;
  ImgSize imageSize;
  uint32_t levels;
  if (check(data, uint32_t(size), &format, &imageSize, &levels)) {
    ImgFuzzCheck(levels >= 1 && levels <= ImgCalcLevelCount(imageSize));
    ImgFuzzCheck(imageSize.width <= 256 && imageSize.height <= 256);
    const bool paletted = ImgPixelFormatInfo(format) & IMG_FMT_PALETTE;
    uint32_t* palette = nullptr;
    ImgLevelTable mem = ImgMemAlloc(format, imageSize, 0, paletted ? &palette : nullptr);
    decode(data, uint32_t(size), format, imageSize, levels, mem, palette);
    Array<uint8_t> file;
    if (write && write(mem, palette, format, imageSize, levels, &file)) {
      PixelFormat f;
      ImgSize s;
      uint32_t n;
      ImgFuzzCheck(check(file.Data(), file.Count(), &f, &s, &n));
      ImgFuzzCheck(f == format && s.width == imageSize.width && s.height == imageSize.height && n == levels);
      uint32_t* palette2 = nullptr;
      ImgLevelTable mem2 = ImgMemAlloc(f, s, 0, paletted ? &palette2 : nullptr);
      decode(file.Data(), file.Count(), f, s, n, mem2, palette2);
      for (uint32_t k = 0; k < levels; ++k) {
        ImgFuzzCheck(memcmp(mem[k], mem2[k], size_t(ImgCalcFormatLevelBytes(f, s, k))) == 0);
      }
      if (paletted) ImgFuzzCheck(memcmp(palette, palette2, 1024) == 0);
      MemFree(mem2);
    }
    MemFree(mem);
  }
  ImgReadTestSetMaxSide(0);
}

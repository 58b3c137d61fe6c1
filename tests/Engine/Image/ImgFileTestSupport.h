#pragma once
// Shared by the image file tests: loading through a header check and its
// decoder, and pictures as ARGB 8888 for comparisons.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/ExternalTool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// Little-endian fields of a file under construction, and of a written one.
inline void Put16(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  (*b)[at] = uint8_t(v);
  (*b)[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t Get32(const Array<uint8_t>& a, uint32_t at) {
  return uint32_t(a[at]) | uint32_t(a[at + 1]) << 8 | uint32_t(a[at + 2]) << 16 | uint32_t(a[at + 3]) << 24;
}

inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An image as the readers leave it: level 0's bytes and the palette.
struct LoadedImage {
  bool ok = false;
  PixelFormat format = PIXEL_NONE;
  ImgSize size{0, 0};
  uint32_t levels = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;
};

// The library's picture of `format` as ARGB 8888, through ImgBlt.
inline std::vector<uint32_t> ToArgb(PixelFormat format, ImgSize size, const void* pixels, const uint32_t* palette) {
  std::vector<uint32_t> out(size_t(size.width) * size.height);
  void* dest[1] = {out.data()};
  const void* source[1] = {pixels};
  ImgBlt(dest, nullptr, PIXEL_ARGB8888, nullptr, source, palette, format, nullptr, size, 1, 0, nullptr);
  return out;
}
inline std::vector<uint32_t> ToArgb(const LoadedImage& image) {
  return ToArgb(image.format, image.size, image.pixels.data(), image.palette.empty() ? nullptr : image.palette.data());
}

// Image memory holding one level of `format` filled from `pixels`.
struct OwnedImage {
  OwnedImage(PixelFormat format, ImgSize size, const void* pixels, uint32_t levels = 1)
      : format(format), size(size), levels(levels) {
    mem = ImgMemAlloc(format, size, levels, nullptr);
    if (pixels) memcpy(mem[0], pixels, size_t(ImgCalcFormatLevelBytes(format, size, 0)));
  }
  ~OwnedImage() { MemFree(mem); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;

  PixelFormat format;
  ImgSize size;
  uint32_t levels;
  ImgLevelTable mem;
};

// Pixels of an outside picture: RGBA bytes from ImageMagick. `options` go
// before the output (TGA needs "-auto-orient": ImageMagick otherwise keeps
// the rows in their stored order).
inline std::vector<uint32_t> MagickArgb(const std::vector<uint8_t>& file, const std::string& type, ImgSize size,
                                        const std::string& options = "") {
  std::vector<uint8_t> rgba;
  if (!RunTool("convert " + type + ":- " + options + " -depth 8 rgba:-", file, &rgba) || rgba.size() != size_t(size.width) * size.height * 4) {
    return {};
  }
  std::vector<uint32_t> out(rgba.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = &rgba[4 * i];
    out[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return out;
}

// The largest channel difference of two ARGB pictures; alpha and, where
// `maskAlphaZero`, every channel of texels transparent in `want` are skipped
// or compared as asked.
inline uint32_t MaxChannelDiff(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, bool withAlpha,
                               bool maskAlphaZero = false) {
  if (got.size() != want.size()) return 256;
  uint32_t worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (maskAlphaZero && (want[i] >> 24) == 0) continue;
    for (int sh = 0; sh < (withAlpha ? 32 : 24); sh += 8) {
      const int d = int(got[i] >> sh & 0xFF) - int(want[i] >> sh & 0xFF);
      const uint32_t a = uint32_t(d < 0 ? -d : d);
      if (a > worst) worst = a;
    }
  }
  return worst;
}

inline std::vector<uint8_t> ArrayBytes(const Array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

// Loads a file through a header check and its decoder into image memory with
// the full chain, as the renderer's loader does; `levelPixels` holds every
// level the file filled.
struct LoadedLevels : LoadedImage {
  std::vector<std::vector<uint8_t>> levelPixels;
};
inline LoadedLevels LoadFile(ImgReadHeaderFunc check, ImgDecodeFunc decode, const std::vector<uint8_t>& file,
                             bool wantPalette = true) {
  LoadedLevels out;
  if (!check(file.data(), uint32_t(file.size()), &out.format, &out.size, &out.levels)) return out;
  uint32_t* palette = nullptr;
  const bool paletted = ImgPixelFormatInfo(out.format) & IMG_FMT_PALETTE;
  ImgLevelTable mem = ImgMemAlloc(out.format, out.size, 0, paletted && wantPalette ? &palette : nullptr);
  decode(file.data(), uint32_t(file.size()), out.format, out.size, out.levels, mem, palette);
  for (uint32_t k = 0; k < out.levels; ++k) {
    const auto* p = static_cast<const uint8_t*>(mem[k]);
    out.levelPixels.emplace_back(p, p + ImgCalcFormatLevelBytes(out.format, out.size, k));
  }
  out.pixels = out.levelPixels[0];
  if (palette) out.palette.assign(palette, palette + 256);
  MemFree(mem);
  out.ok = true;
  return out;
}

// An outside program's picture of its own file, as ARGB 8888 (opaque).
inline std::vector<uint32_t> PnmArgb(const std::vector<uint8_t>& pnm) {
  PnmPicture p;
  if (!ParsePnm(pnm, &p)) return {};
  std::vector<uint32_t> out(size_t(p.width) * p.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* s = &p.samples[i * p.channels];
    out[i] = p.channels == 1 ? 0xFF000000u | s[0] * 0x010101u
                             : 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
  }
  return out;
}

// Image memory of `format` converted from ARGB pixels (through ImgBlt).
inline void FillFromArgb(OwnedImage* image, const std::vector<uint32_t>& argb, uint32_t* palette) {
  void* dest[1] = {image->mem[0]};
  const void* source[1] = {argb.data()};
  ImgBlt(dest, palette, image->format, nullptr, source, nullptr, PIXEL_ARGB8888, nullptr, image->size, 1, 0,
         nullptr);
}

// Bytes of noise, the same for the same seed.
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = uint8_t(random());
  return out;
}

// The file a writer makes of level 0 to levels - 1, written into an array
// that already holds other bytes (a writer starts at the array's start);
// empty when the writer refuses.
constexpr uint32_t kWriteOverHeld = 4096;
inline std::vector<uint8_t> WriteOver(ImgWriteFunc write, const OwnedImage& image, const uint32_t* palette) {
  Array<uint8_t> out;
  out.GrowToCount(kWriteOverHeld);
  memset(out.Data(), 0xEE, kWriteOverHeld);
  if (!write(image.mem, palette, image.format, image.size, image.levels, &out)) return {};
  return ArrayBytes(out);
}

// A written file as read back: its format, level 0's bytes and (P 8) palette.
inline void ExpectReadBack(const LoadedImage& back, PixelFormat format, const std::vector<uint8_t>& pixels,
                           const uint32_t* palette) {
  ASSERT_TRUE(back.ok) << format;
  EXPECT_EQ(back.format, format);
  EXPECT_TRUE(back.pixels == pixels) << format;
  if (format == PIXEL_P8) EXPECT_EQ(back.palette, std::vector<uint32_t>(palette, palette + 256)) << format;
}

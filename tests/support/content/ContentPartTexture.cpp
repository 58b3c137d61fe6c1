/*
 * Makes texture files in memory: a function's colours fill an ARGB 8888 image level by level, the
 * image library converts that image to the wanted format, and the result is written out as DDS
 * bytes. Separately, a hash of a seed and block position gives a colour that is run through the
 * DXT coders until it settles.
 */
#include "support/content/ContentPartTexture.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/MemApi.h"

#include <algorithm>

ContentBytes ContentPartTexture(PixelFormat format, uint32_t width, uint32_t height, uint32_t levels,
                                const ContentTexelFn& texel) {
  const ImgSize size{width, height};
  ImgLevelTable argb = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
  for (uint32_t k = 0; k < levels; ++k) {
    // Each level halves both sides but stops at 1, so 8 by 2 goes to 4 by 1 and then 2 by 1.
    const uint32_t w = std::max(1u, width >> k), h = std::max(1u, height >> k);
    auto* px = static_cast<uint32_t*>(argb[k]);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = texel(x, y, k);
  }
  ImgLevelTable mem = ImgMemAlloc(format, size, levels, nullptr);
  ImgBlt(mem, nullptr, format, nullptr, argb, nullptr, PIXEL_ARGB8888, nullptr, size, levels, 0, nullptr);
  Array<uint8_t> bytes;
  ImgDds(mem, nullptr, format, size, levels, &bytes);
  MemFree(argb);
  MemFree(mem);
  return ContentBytes(bytes.Data(), bytes.Data() + bytes.Count());
}

uint32_t ContentExactBlockColour(uint32_t seed, uint32_t blockX, uint32_t blockY) {
  uint32_t h = seed * 0x9E3779B9u ^ blockX * 0x85EBCA6Bu ^ blockY * 0xC2B2AE35u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // A colour that both block kinds give back as it is: one they made from a
  // block of it, until neither changes it.
  uint32_t colour = 0xFF000000u | (h & 0xFFFFFF);
  for (int round = 0; round < 8; ++round) {
    const uint32_t before = colour;
    for (uint32_t kind : {IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_1BIT}) {
      uint32_t texels[16], words[4], wordCount;
      std::fill_n(texels, 16, colour);
      ImgDxtEncodeBlock(words, &wordCount, texels, kind, IMG_DXT_AS_IS);
      ImgDxtDecodeBlock(texels, words, kind, IMG_DXT_AS_IS);
      // Alpha is set again so that the colour stays opaque whatever the coder gave back.
      colour = texels[0] | 0xFF000000u;
    }
    if (colour == before) break;
  }
  return colour;
}


/*
 * Builds a whole TGA image in memory, then writes it out in one go.
 */
#include "support/graphics/TestTga.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

std::u16string TestTgaFile(const std::string& name, uint32_t w, uint32_t h,
                           const std::function<uint32_t(uint32_t x, uint32_t y)>& argb) {
  // HOME must be set.
  const std::string path = std::string(getenv("HOME")) + "/" + name + ".tga";
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;  // uncompressed true colour
  // Sizes go low byte first, 640 as 0x80 0x02, so neither may exceed 65535.
  bytes[12] = uint8_t(w), bytes[13] = uint8_t(w >> 8), bytes[14] = uint8_t(h), bytes[15] = uint8_t(h >> 8);
  bytes[16] = 32, bytes[17] = 0x28;  // 8 alpha bits, top row first
  bytes.reserve(18 + size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = argb(x, y);
      for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(c >> (8 * k)));  // blue, green, red, alpha
    }
  FILE* f = fopen(path.c_str(), "wb");
  // A failed open is recorded, yet the path is still returned.
  EXPECT_TRUE(f) << path;
  if (f) {
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << path;
    fclose(f);
  }
  // Widens byte by byte, which is right for ASCII paths only.
  return std::u16string(path.begin(), path.end());
}

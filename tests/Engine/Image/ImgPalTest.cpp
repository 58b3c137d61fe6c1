// Palette transparency and the inverse colour map.
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

namespace {

using Palette = std::array<uint32_t, 256>;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// The RGB 565 colour whose widening is exactly (r, g, b), for channels that
// are themselves widened values.
uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); }

struct MapDeleter {
  void operator()(uint8_t* map) const { ImgPalInverseMapFree(map); }
};
using Map = std::unique_ptr<uint8_t, MapDeleter>;

TEST(ImgPal, PaletteHasAlpha) {
  Palette p;
  p.fill(0xFF123456);
  EXPECT_FALSE(ImgPaletteHasAlpha(p.data()));
  p[200] = 0xFE123456;
  EXPECT_TRUE(ImgPaletteHasAlpha(p.data()));
  p[200] = 0xFF123456;
  p[0] = 0x00000000;
  EXPECT_TRUE(ImgPaletteHasAlpha(p.data()));
}

TEST(ImgPal, InverseMapOfBlackAndWhite) {
  Palette p;
  p.fill(Argb(0, 0, 0, 0));
  p[0] = Argb(255, 0, 0, 0);
  p[1] = Argb(255, 255, 255, 255);
  p[2] = Argb(255, 0, 0, 0);  // the same black, later
  p[3] = Argb(127, 255, 0, 0);  // pure red, but not opaque enough
  Map map(ImgPalInverseMapCreate(p.data()));
  EXPECT_EQ(map.get()[0], 0);  // both blacks lie in its cell: the lower index
  EXPECT_EQ(map.get()[0xFFFF], 1);
  EXPECT_EQ(map.get()[0x8410], 1);  // 132/130/132: its empty cell took white, nearest its centre
  // Cells that only the nearest entry fills take the later of two equal ones;
  // red is nearer black than white, and entry 3 is never chosen.
  EXPECT_EQ(map.get()[0x39E7], 2);
  EXPECT_EQ(map.get()[0xF800], 2);
  EXPECT_EQ(map.get()[65536], 4);  // the first entry of the smallest alpha
  for (uint32_t v = 0; v < 65536; ++v) ASSERT_LT(map.get()[v], 3) << v;
}

// Every exact colour of a random palette maps to the lowest opaque index with
// that colour; entries below alpha 128 are never chosen.
TEST(ImgPal, InverseMapOfARandomPalette) {
  std::mt19937 rng(55);
  for (int round = 0; round < 4; ++round) {
    Palette p;
    for (uint32_t& c : p) {
      // Widened 565 colours, so each has an exact RGB 565 value; a few repeats.
      const uint32_t r5 = rng() % 32, g6 = rng() % 64, b5 = rng() % 32;
      c = Argb(rng() % 256, r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2);
    }
    for (int i = 0; i < 16; ++i) p[200 + i] = p[i] | 0xFF000000;
    Map map(ImgPalInverseMapCreate(p.data()));
    for (uint32_t v = 0; v < 65536; ++v) ASSERT_GE(p[map.get()[v]] >> 24, 128u) << v;
    for (int i = 0; i < 256; ++i) {
      if ((p[i] >> 24) < 128) continue;
      int lowest = i;
      for (int j = 0; j < i; ++j) {
        if ((p[j] >> 24) >= 128 && (p[j] & 0xFFFFFF) == (p[i] & 0xFFFFFF)) {
          lowest = j;
          break;
        }
      }
      const uint32_t v = Rgb565((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
      EXPECT_EQ(map.get()[v], lowest) << "entry " << i;
    }
    int clearest = 0;
    for (int i = 1; i < 256; ++i) {
      if ((p[i] >> 24) < (p[clearest] >> 24)) clearest = i;
    }
    EXPECT_EQ(map.get()[65536], clearest);
  }
}

TEST(ImgPal, InverseMapWithoutOpaqueEntries) {
  Palette p;
  for (int i = 0; i < 256; ++i) p[i] = Argb(127 - (i % 20), i, 255 - i, 7);  // alpha 108 first at 19
  Map map(ImgPalInverseMapCreate(p.data()));
  for (uint32_t v = 0; v <= 65536; ++v) ASSERT_EQ(map.get()[v], 19) << v;
}

TEST(ImgPal, CallerErrorsAssert) {
  EXPECT_XQ_ASSERT(ImgPalInverseMapFree(nullptr), "ImgPal");
  EXPECT_XQ_ASSERT(ImgPalInverseMapCreate(nullptr), "ImgPal");
  EXPECT_XQ_ASSERT(ImgPaletteHasAlpha(nullptr), "ImgPal");
}

}  // namespace

// Unpackers: the alpha mappings of ARGB 8888 and DXT5 and the registry.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The 16 alphas an interpolated part decodes to.
std::array<uint32_t, 16> DecodeAlphas(const uint32_t* part) {
  uint32_t table[8];
  // The two lowest bytes are the end points, from which the 8 selectable alphas are built.
  ImgDxtAlphaTable(part[0] & 0xFF, part[0] >> 8 & 0xFF, table);
  // Joins the 48 index bits, 3 for each of 16 texels: the lowest 16 come from the first word and
  // 32 from the second.
  const uint64_t bits = (uint64_t(part[0]) >> 16) | uint64_t(part[1]) << 16;
  std::array<uint32_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = table[bits >> (3 * i) & 7];
  return out;
}

// Two formats with two keys each account for all 4 entries, so a further registration has to be
// added here.
TEST(ImgUnpack, RegistryHoldsTheFourUnpackers) {
  EXPECT_EQ(ImgUnpackRegisteredCount(), 4u);
  for (PixelFormat f : {PIXEL_ARGB8888, PIXEL_DXT5}) {
    for (uint32_t key : {0u, 1u}) {
      const ImgUnpacker* u = ImgUnpackFind(f, key);
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(u->format, f);
      EXPECT_EQ(u->key, key);
    }
  }
}

TEST(ImgUnpack, Argb8888MapsAlphaKeepsColour) {
  struct Case {
    uint32_t alpha, key0, key1;
  };
  // Key 0 stretches the upper half of the range and sends the rest to 0: 129 becomes 2 * 129 - 256
  // = 2. Key 1 doubles the lower half and stops at 255: 127 becomes 254 and 128 becomes 255.
  const Case cases[] = {{0, 0, 0}, {1, 0, 2}, {127, 0, 254}, {128, 0, 255}, {129, 2, 255}, {255, 254, 255}};
  for (uint32_t key : {0u, 1u}) {
    uint32_t pixels[6 + 2 + 1];  // levels 3 x 2, 1 x 1 ... laid out by hand
    for (size_t i = 0; i < std::size(cases); ++i) pixels[i] = cases[i].alpha << 24 | 0x123456;
    // Two guard pixels between the levels catch a write past the end of level 0.
    pixels[6] = pixels[7] = 0xDEADBEEF;
    pixels[8] = 0x7F00FF00;
    // Level 1 of a 3 x 2 image is 1 x 1 and sits behind the guards, so it must be reached through
    // the table.
    void* table[] = {pixels, pixels + 8};
    ImgUnpack(table, PIXEL_ARGB8888, {3, 2}, 2, key);
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(pixels[i], (key ? cases[i].key1 : cases[i].key0) << 24 | 0x123456) << "alpha " << cases[i].alpha;
    }
    EXPECT_EQ(pixels[6], 0xDEADBEEFu) << "outside the levels";
    EXPECT_EQ(pixels[8], (key ? 254u : 0u) << 24 | 0x00FF00);
  }
}

TEST(ImgUnpack, Dxt5AlphaBlocks) {
  const uint32_t color[2] = {0x1234F800, 0x5A5A5A5A};
  struct Case {
    const char* name;
    uint32_t part[2];
    uint32_t key;
  };
  uint32_t solidZero[2], solid200[2];
  ImgDxtSolidAlphaBlock(solidZero, 0);
  ImgDxtSolidAlphaBlock(solid200, 200);
  // Six-value mode with a0 = 0, a1 = 100: texels alternate index 0 (0) and
  // index 1 (100); another coder writes such blocks.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(i & 1) << (3 * i);
  // Packs end points 0 and 100 and the low index bits in the first word. The first end point is
  // not the larger one, which selects the six-value mode.
  const uint32_t sixValue[2] = {uint32_t(0 | 100 << 8 | (bits & 0xFFFF) << 16), uint32_t(bits >> 16)};
  for (uint32_t key : {0u, 1u}) {
    const Case cases[] = {{"solid 0", {solidZero[0], solidZero[1]}, key},
                          {"solid 200", {solid200[0], solid200[1]}, key},
                          {"six-value a0 = 0", {sixValue[0], sixValue[1]}, key}};
    for (const Case& c : cases) {
      uint32_t block[4] = {c.part[0], c.part[1], color[0], color[1]};
      // Alphas are decoded before and after, as the unpacker may choose other end points and
      // indices for the same result.
      const std::array<uint32_t, 16> before = DecodeAlphas(block);
      void* table[] = {block};
      ImgUnpack(table, PIXEL_DXT5, {4, 4}, 1, c.key);
      // The colour half of the block must stay bit for bit the same.
      EXPECT_EQ(block[2], color[0]) << c.name;
      EXPECT_EQ(block[3], color[1]) << c.name;
      const std::array<uint32_t, 16> after = DecodeAlphas(block);
      for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(after[i], ImgUnpackAlpha(before[i], c.key)) << c.name << " key " << c.key << " texel " << i;
      }
      // Alpha 0 maps to 0 under both keys, and here even the encoded words must not change.
      if (c.part[0] == solidZero[0] && c.part[1] == solidZero[1]) {
        EXPECT_EQ(block[0], solidZero[0]);
        EXPECT_EQ(block[1], solidZero[1]);
      }
    }
  }
  uint32_t block[4] = {solid200[0], solid200[1], 0, 0};
  void* table[] = {block};
  ImgUnpack(table, PIXEL_DXT5, {4, 4}, 1, 0);
  // Key 0 gives 2 * 200 - 256 = 144, stated as a number so that the test does not rest on
  // ImgUnpackAlpha alone.
  EXPECT_EQ(DecodeAlphas(block)[0], 144u);
  uint32_t six[4] = {sixValue[0], sixValue[1], 0, 0};
  table[0] = six;
  ImgUnpack(table, PIXEL_DXT5, {4, 4}, 1, 1);
  EXPECT_EQ(DecodeAlphas(six)[1], 200u) << "the 100s of a block with a0 = 0 are mapped";
}

TEST(ImgUnpack, UnregisteredPairsAssert) {
  // Makes a failed assert throw, so the test can catch it and go on.
  XqInstallThrowingAssertHook();
  uint32_t pixel = 0x80FFFFFF;
  void* table[] = {&pixel};
  EXPECT_XQ_ASSERT(ImgUnpack(table, PIXEL_RGB565, {1, 1}, 1, 0), "ImgUnpack");
  // The format is known but key 2 is not. The buffer is far smaller than a DXT5 block, so the
  // assert has to come before any pixel is touched.
  EXPECT_XQ_ASSERT(ImgUnpack(table, PIXEL_DXT5, {1, 1}, 1, 2), "ImgUnpack");
  EXPECT_EQ(pixel, 0x80FFFFFFu);
  ImgUnpack(table, PIXEL_ARGB8888, {1, 1}, 0, 1);
  EXPECT_EQ(pixel, 0x80FFFFFFu) << "no levels, nothing changed";
}

}  // namespace

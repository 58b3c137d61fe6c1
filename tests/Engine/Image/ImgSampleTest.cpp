// The blend and nibble tables, the start-up self-checks, and alpha sampling
// of DXT5 images.
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ImgAlpha, BlendAndNibbleTablesFollowTheirFormulas) {
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t x = 0; x < 256; ++x) {
      // The rounding term differs between the halves so that entries k and 15 - k add up to
      // exactly x. For x = 1, k = 7 gives 15 / 15 = 1 and k = 8 gives 14 / 15 = 0; with 8 in both
      // halves the sum would be 2.
      const uint32_t want = (x * k + (k <= 7 ? 8 : 6)) / 15;
      ASSERT_EQ(ImgBltBlendTable[k][x], want) << k << " " << x;
      ASSERT_EQ(ImgBltBlendTable[k][x] + ImgBltBlendTable[15 - k][x], x) << k << " " << x;
    }
  }
  EXPECT_EQ(ImgBltBlendTable[8][255], 136u);
  EXPECT_EQ(ImgBltBlendTable[7][255], 119u);
  EXPECT_EQ(ImgBltBlendTable[15][77], 77u);
  EXPECT_EQ(ImgBltBlendTable[0][77], 0u);
  // Multiplying by 17 repeats the nibble, so 15 becomes 255, and the shift puts it in the alpha
  // byte.
  for (uint32_t n = 0; n < 16; ++n) EXPECT_EQ(ImgNibbleAlphaTable[n], (n * 17) << 24) << n;
}

TEST(ImgAlpha, SelfChecksRanAndFireOnABadCopy) {
  EXPECT_TRUE(ImgSelfChecksRan());
  // The real tables must pass without an assert before the damaged copies mean anything.
  ImgAlphaSelfCheck(ImgBltBlendTable, ImgNibbleAlphaTable);
  ImgPrecSelfCheck(g_imgChannelPrecision);

  ImgBlendTable blend = ImgBltBlendTable;
  blend[12][200] += 1;
  EXPECT_XQ_ASSERT(ImgAlphaSelfCheck(blend, ImgNibbleAlphaTable), "ImgAlpha");
  ImgNibbleTable nibble = ImgNibbleAlphaTable;
  nibble[15] = 0xFE000000;
  EXPECT_XQ_ASSERT(ImgAlphaSelfCheck(ImgBltBlendTable, nibble), "ImgAlpha");

  // The first, an inner and the last entry are damaged in turn, each in a fresh copy, so a check
  // that stops short of either end is noticed.
  for (size_t at : {size_t(0), size_t(500), IMG_PRECISION_ENTRIES - 1}) {
    ImgPrecisionTables precision = g_imgChannelPrecision;
    precision[at] ^= 1;
    EXPECT_XQ_ASSERT(ImgPrecSelfCheck(precision), "ImgPrec");
  }
}

// A DXT5 image of whole blocks, each with its own alpha end points and indices.
struct Dxt5Image {
  // Block counts round up, so a width of 6 takes two blocks. Each block has 16 bytes, and its
  // colour half stays 0.
  explicit Dxt5Image(ImgSize size) : size(size), blocksPerRow((size.width + 3) / 4) {
    data.assign(size_t(blocksPerRow) * ((size.height + 3) / 4) * 16, 0);
  }
  // Bytes 0 and 1 are the end points; bytes 2 to 7 hold sixteen 3-bit indices, lowest bits first.
  // Texel 15 lands in bits 45 to 47, which is why the shift needs 64 bits.
  void SetBlock(uint32_t block, uint8_t a0, uint8_t a1, const uint8_t (&index)[16]) {
    uint8_t* b = &data[size_t(block) * 16];
    b[0] = a0;
    b[1] = a1;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= uint64_t(index[i] & 7) << (3 * i);
    for (int i = 0; i < 6; ++i) b[2 + i] = uint8_t(bits >> (8 * i));
  }
  uint32_t Sample(float u, float v) const { return ImgSampleAlpha(data.data(), PIXEL_DXT5, size, u, v); }

  ImgSize size;
  uint32_t blocksPerRow;
  std::vector<uint8_t> data;
};

TEST(ImgSample, AlphaOfTheTexelBelowThePoint) {
  Dxt5Image image({8, 8});
  const uint8_t zeros[16] = {};
  uint8_t last[16] = {};
  last[15] = 1;
  image.SetBlock(0, 11, 0, zeros);
  image.SetBlock(1, 22, 0, zeros);
  image.SetBlock(2, 33, 0, zeros);
  // Texels are u * (width - 1) and v * (height - 1), rounded down: 0.99 * 7 = 6.93 picks texel 6.
  // Only the last texel uses the second end point, so 44 and 200 tell texels 7 and 6 apart.
  image.SetBlock(3, 200, 44, last);
  EXPECT_EQ(image.Sample(0, 0), 11u);
  EXPECT_EQ(image.Sample(1, 0), 22u);
  EXPECT_EQ(image.Sample(0, 1), 33u);
  EXPECT_EQ(image.Sample(1, 1), 44u);          // texel (7, 7): index 15 of block 3
  EXPECT_EQ(image.Sample(0.99f, 0.99f), 200u);  // texel (6, 6): index 10
}

TEST(ImgSample, EveryIndexPosition) {
  // One 4 x 4 block: texel i has index i mod 8, in both interpolation modes.
  uint8_t index[16];
  for (int i = 0; i < 16; ++i) index[i] = uint8_t(i % 8);
  // a0 > a1 selects six interpolated values; otherwise there are four, and indices 6 and 7 mean 0
  // and 255. Equal end points fall in the second group.
  struct Mode {
    uint8_t a0, a1;
    uint32_t want[8];
  } modes[] = {
      {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},  // (6 * 255 + 3) / 7 = 219 ...
      {0, 100, {0, 100, 20, 40, 60, 80, 0, 255}},      // (100 + 3) / 5 = 20; 6 and 7 fixed
      {10, 10, {10, 10, 10, 10, 10, 10, 0, 255}},      // rounding term 3 of both divisors
  };
  for (const Mode& m : modes) {
    Dxt5Image image({4, 4});
    image.SetBlock(0, m.a0, m.a1, index);
    for (int i = 0; i < 16; ++i) {
      // Dividing by 3, the side minus 1, puts each sample exactly on its texel.
      const float u = float(i % 4) / 3.0f, v = float(i / 4) / 3.0f;
      EXPECT_EQ(image.Sample(u, v), m.want[i % 8]) << int(m.a0) << "/" << int(m.a1) << " texel " << i;
    }
  }
}

TEST(ImgSample, PartialBlocksCountInEachRow) {
  // 6 x 6: two blocks per row of blocks, the second ones half used.
  Dxt5Image image({6, 6});
  const uint8_t zeros[16] = {};
  // Blocks hold 10, 20, 30 and 40. If the width were rounded down to one block per row, the sample
  // at (0, 1) would read block 1 and return 20.
  for (uint8_t b = 0; b < 4; ++b) image.SetBlock(b, uint8_t(10 * (b + 1)), 0, zeros);
  EXPECT_EQ(image.Sample(1, 0), 20u);
  EXPECT_EQ(image.Sample(0, 1), 30u);
  EXPECT_EQ(image.Sample(1, 1), 40u);
}

TEST(ImgSample, CallerErrorsAssert) {
  Dxt5Image image({4, 4});
  const uint8_t* data = image.data.data();
  EXPECT_XQ_ASSERT(ImgSampleAlpha(nullptr, PIXEL_DXT5, {4, 4}, 0, 0), "ImgSample");
  EXPECT_XQ_ASSERT(ImgSampleAlpha(data, PIXEL_DXT1, {4, 4}, 0, 0), "ImgSample");
  EXPECT_XQ_ASSERT(ImgSampleAlpha(data, PIXEL_DXT5, {0, 4}, 0, 0), "ImgSample");
  EXPECT_XQ_ASSERT(ImgSampleAlpha(data, PIXEL_DXT5, {4, 4}, -0.01f, 0), "ImgSample");
  EXPECT_XQ_ASSERT(ImgSampleAlpha(data, PIXEL_DXT5, {4, 4}, 0, 1.5f), "ImgSample");
  // NaN compares false with both bounds, so it needs a case apart from the values below 0 and
  // above 1.
  EXPECT_XQ_ASSERT(ImgSampleAlpha(data, PIXEL_DXT5, {4, 4}, std::nanf(""), 0), "ImgSample");
}

}  // namespace

// Colour sets (ramps, dim and bright colours, composites, the cache and its
// ageing) and FontConvert's converters on a small piece per effect.
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The ARGB value itself: tables read as colours.
uint32_t Identity(uint32_t, uint32_t argb) { return argb; }

// Each test runs on an empty cache filled through Identity, so the expected values can be written
// as plain ARGB. The purge in SetUp comes after the procedure is swapped, because a set cached
// under the previous conversion would otherwise be handed back unchanged; TearDown purges before
// restoring it, so no Identity set reaches later tests.
class FntColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    old_ = FntColorSetConvertProc(Identity);
    FntColorPurge(1);
  }
  void TearDown() override {
    FntColorPurge(1);
    FntColorSetConvertProc(old_);
  }
  FntConvertProc old_ = nullptr;
};

// Alpha 255 with thresholds 0 and 255 makes the alpha equal n itself. The plain table fills
// entries 0 to 255, and composite row k starts at 256 * (k + 1), for n drawn over black of alpha
// 16 * k.
TEST_F(FntColorTest, FullThresholdsRampAlphaAndCompositeOverBlack) {
  const uint8_t colour[4] = {10, 200, 90, 255};  // blue, green, red, alpha
  const uint8_t t[2] = {0, 255}, c[2] = {255, 255};
  const uint32_t* table = FntColorGet(PIXEL_ARGB8888, colour, t, c);
  const uint32_t rgb = 90u << 16 | 200u << 8 | 10u;
  for (uint32_t n = 0; n < 256; ++n) ASSERT_EQ(table[n], n << 24 | rgb) << n;
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t n = 0; n < 256; ++n) {
      // For k 8 and n 128 this is 255 - 127 * 127 / 255 = 192. The channels shrink by n / g, as
      // the part below is black: red 90 * 128 / 192 = 60, green 133, blue 6, giving 0xC03C8506.
      const uint32_t g = 255 - (255 - 16 * k) * (255 - n) / 255;
      uint32_t want = g << 24 | rgb;  // no coverage under either: the channels stay
      // g reaches zero only at k 0 and n 0, where the division below would have no divisor.
      if (g != 0 && !(k == 0 && n == 0)) {
        want = g << 24 | (90 * n / g) << 16 | (200 * n / g) << 8 | (10 * n / g);
      }
      ASSERT_EQ(table[256 * (k + 1) + n], want) << "k " << k << " n " << n;
    }
  }
}

TEST_F(FntColorTest, DimAndBrightColoursBetweenTheThresholds) {
  // Colour (30, 60, 90), alpha 200; t0 10, t1 50, c0 100, c1 200. Dim (15, 30,
  // 45); bright (80, 130, 170).
  const uint8_t colour[4] = {30, 60, 90, 200};
  // t bounds the alpha ramp and c the colour ramp, so alpha is already full at 50 while the colour
  // still moves until 200.
  const uint8_t t[2] = {10, 50}, c[2] = {100, 200};
  const uint32_t* table = FntColorGet(PIXEL_ARGB8888, colour, t, c);
  struct Case {
    uint32_t n, argb;
  };
  // For n 75 the step is 25 of the 50 between t1 and c0: red 45 to 90 gives 67 (0x43), green 45
  // (0x2D), blue 22 (0x16), each rounded down.
  const Case cases[] = {
      {0, 0x002D1E0F},    // at t0: no alpha, dim
      {30, 0x642D1E0F},   // alpha ramps: 20 x 200 / 40
      {75, 0xC8432D16},   // halfway from dim to the colour
      {100, 0xC85A3C1E},  // at c0: the colour
      {150, 0xC8825F37},  // halfway to bright
      {255, 0xC8AA8250},  // bright
  };
  for (const Case& k : cases) EXPECT_EQ(table[k.n], k.argb) << k.n;
}

// Composite row 0 lies over a backdrop of alpha 0, so it must not differ from the plain table. The
// thresholds are random and may come in either order; only c[0] is kept above zero.
TEST_F(FntColorTest, FirstCompositeRowEqualsThePlainTable) {
  std::mt19937 rng(5152);
  for (int i = 0; i < 150; ++i) {
    const uint8_t colour[4] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    const uint8_t t[2] = {uint8_t(rng()), uint8_t(rng())};
    const uint8_t c[2] = {uint8_t(1 + rng() % 255), uint8_t(rng())};
    const uint32_t* table = FntColorGet(PIXEL_RGB565, colour, t, c);
    for (uint32_t n = 0; n < 256; ++n) ASSERT_EQ(table[256 + n], table[n]) << i << " " << n;
    // Emptying the cache each round makes the next table a freshly built one.
    FntColorPurge(1);
  }
}

TEST_F(FntColorTest, SetsAgeOutAfterSixThousandPurgesUnlessAskedFor) {
  const uint8_t colour[4] = {1, 2, 3, 4}, t[2] = {0, 255}, c[2] = {255, 255};
  const uint8_t other[4] = {4, 3, 2, 1};
  const uint32_t* first = FntColorGet(PIXEL_ARGB8888, colour, t, c);
  EXPECT_EQ(FntColorGet(PIXEL_ARGB8888, colour, t, c), first) << "one set per key";
  FntColorGet(PIXEL_ARGB8888, other, t, c);
  // The pixel format is part of the key: the same colour and thresholds in another format make a
  // third set.
  FntColorGet(PIXEL_RGB565, colour, t, c);
  EXPECT_EQ(FntColorCount(), 3u);
  for (int i = 0; i < 5000; ++i) FntColorPurge(0);
  // The later request leaves this set at 1000 after the next loop, while the other two reach 6000
  // and go together on the following purge.
  FntColorGet(PIXEL_ARGB8888, other, t, c);  // resets its count only
  for (int i = 0; i < 1000; ++i) FntColorPurge(0);
  EXPECT_EQ(FntColorCount(), 3u) << "6000 purges keep a set";
  FntColorPurge(0);
  EXPECT_EQ(FntColorCount(), 1u) << "the 6001st frees the sets not asked for";
  FntColorPurge(1);
  EXPECT_EQ(FntColorCount(), 0u);
}

// ---- Converters ------------------------------------------------------------------

// The piece and, per effect, the table index each pixel takes (hand-computed).
const uint8_t kPiece[16] = {0, 0, 0, 0, 0, 255, 128, 0, 0, 64, 0, 0, 0, 0, 0, 16};

// An index is 256 * row + coverage: row 0 is the plain table and row k + 1 the composite over
// backdrop level k.
struct Effect {
  const char* name;
  uint32_t effects;
  std::vector<uint32_t> bytes;  // pixel sizes with a converter
  uint32_t index[16];
};
// Bold takes the larger of a pixel and its left neighbour. Outline's row comes from the 3 x 3 sum
// divided by 32: the first pixel sees only 255, so 7, and 256 * 8 = 2048. The shadows use the
// diagonal neighbour divided by 16, up-left for down and down-right for up: 128 gives 8, hence
// 2304; a zero neighbour leaves the plain table. Glow uses row 3 throughout.
const Effect kEffects[] = {
    {"plain", 0, {1, 2, 4}, {0, 0, 0, 0, 0, 255, 128, 0, 0, 64, 0, 0, 0, 0, 0, 16}},
    {"bold", 0x01, {2}, {0, 0, 0, 0, 0, 255, 255, 128, 0, 64, 64, 0, 0, 0, 0, 16}},
    {"invert", 0x04, {1, 2, 4}, {255, 255, 255, 255, 255, 0, 127, 255, 255, 191, 255, 255, 255, 255, 255, 239}},
    {"outline", 0x08, {2},
     {2048, 3072, 3072, 1280, 2560, 3839, 3712, 1280, 2560, 3648, 3840, 1280, 768, 768, 768, 272}},
    {"shadow down", 0x10, {1, 2, 4}, {0, 0, 0, 0, 0, 255, 128, 0, 0, 64, 4096, 2304, 0, 0, 1280, 16}},
    {"shadow up", 0x20, {2}, {4096, 2304, 0, 0, 1280, 255, 128, 0, 0, 64, 512, 0, 0, 0, 0, 16}},
    {"glow", 0x40, {2}, {768, 768, 768, 768, 768, 1023, 896, 768, 768, 832, 768, 768, 768, 768, 768, 784}},
};

// The renderer's fixture for its log capture.
class FntConvTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
    // Each entry carries its own index, so a wrong lookup shows in the page. One-byte pixels keep
    // just the low 8 bits, where 4096 and 0 look alike; the wider sizes tell the rows apart.
    for (uint32_t i = 0; i < FNT_COLOR_ENTRIES; ++i) table_[i] = 0xAB000000u | i;
  }
  // The piece converted at (1, 2) of a page 7 pixels wide; every pixel as a 32-bit value.
  std::vector<uint32_t> Convert(uint32_t effects, uint32_t bytes) {
    constexpr uint32_t kWidth = 7, kRows = 7;
    // The 0xEE fill exposes a write outside the piece's rectangle.
    std::vector<uint8_t> page(kWidth * kRows * bytes, 0xEE);
    void* levels[1] = {page.data()};
    const uint8_t* coverage[1] = {kPiece};
    const uint32_t pos[2] = {1, 2}, size[2] = {4, 4};
    FontConvert(levels, pos, kWidth, coverage, size, 1, effects, table_, bytes);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < kWidth * kRows; ++i) {
      uint32_t v = 0;
      for (uint32_t b = 0; b < bytes; ++b) v |= uint32_t(page[i * bytes + b]) << (8 * b);
      out.push_back(v);
    }
    return out;
  }
  // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
  static uint32_t Mask(uint32_t bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }
  uint32_t table_[FNT_COLOR_ENTRIES];
};

TEST_F(FntConvTest, EachEffectOnAFourByFourPiece) {
  for (const Effect& e : kEffects) {
    for (uint32_t bytes : e.bytes) {
      SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(bytes) + " bytes");
      const std::vector<uint32_t> page = Convert(e.effects, bytes);
      const uint32_t untouched = 0xEEEEEEEEu & Mask(bytes);
      for (uint32_t y = 0; y < 7; ++y) {
        for (uint32_t x = 0; x < 7; ++x) {
          const bool inside = x >= 1 && x < 5 && y >= 2 && y < 6;
          const uint32_t want = inside ? table_[e.index[(y - 2) * 4 + (x - 1)]] & Mask(bytes) : untouched;
          ASSERT_EQ(page[y * 7 + x], want) << x << "," << y;
        }
      }
      EXPECT_TRUE(TakeLog().empty());
    }
  }
}

TEST_F(FntConvTest, CombinationsWithoutAConverterConvertPlainly) {
  struct Case {
    uint32_t effects, bytes;
    const char* line;  // null: no line
  };
  const Case cases[] = {
      {0x18, 2, "FontConvert(): No converter available for effects 0x18"},
      {0x01, 4, "FontConvert(): No converter available for effects 0x1"},
      {0x41, 1, "FontConvert(): No converter available for effects 0x41"},
      {0x180, 2, nullptr},  // strike-through and underline are not effects
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effects);
    // The second call, with no effects, logs nothing, so the single line expected below belongs to
    // the first.
    EXPECT_EQ(Convert(c.effects, c.bytes), Convert(0, c.bytes));
    const std::vector<std::string> log = TakeLog();
    if (c.line) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], c.line);
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
  EXPECT_XQ_ASSERT(Convert(0, 3), "FntConv");
}

TEST_F(FntConvTest, LevelsHalvePositionAndSize) {
  // Level 1 of a page 8 wide: pitch 4, the piece at (1, 1), 2 x 1 pixels.
  std::vector<uint8_t> level0(64, 0xEE), level1(16, 0xEE);
  void* levels[2] = {level0.data(), level1.data()};
  const uint8_t cov0[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, cov1[2] = {40, 50};
  const uint8_t* coverage[2] = {cov0, cov1};
  // Halving rounds down: (2, 3) becomes (1, 1) and 4 x 3 becomes 2 x 1. The level 1 piece thus
  // starts at 1 * 4 + 1 = 5. With plain one-byte output, the low byte of an entry is the coverage
  // itself.
  const uint32_t pos[2] = {2, 3}, size[2] = {4, 3};
  FontConvert(levels, pos, 8, coverage, size, 2, 0, table_, 1);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t want = i == 5 ? 40 : i == 6 ? 50 : 0xEE;
    EXPECT_EQ(level1[i], want) << i;
  }
  EXPECT_EQ(level0[3 * 8 + 2], 1);
  EXPECT_EQ(level0[5 * 8 + 5], 12);
}

}  // namespace

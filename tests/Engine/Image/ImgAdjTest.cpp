// Colour-matrix adjustments: the builders, fixed point, the per-format
// routines and the DXT end-point rules.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// One MemFree on the level table is the whole release: the tests free no level on its own, so the
// level pointers must not be used once the Mem has gone.
struct MemDeleter {
  void operator()(void* p) const { MemFree(p); }
};
using Mem = std::unique_ptr<void*, MemDeleter>;

// The other builders change the matrix they are given instead of starting afresh, so each matrix
// in these tests has to begin as the identity.
ImgColorMatrix Identity() {
  ImgColorMatrix m;
  ImgColorMatrixIdentity(&m);
  return m;
}

// Takes the pixel by value and uses that copy as a one-level 1 x 1 image. The adjustment writes
// through the table into the copy, so the caller's value stays as it was and the result is
// returned.
uint32_t AdjustOne(uint32_t argb, const ImgColorMatrix& m) {
  void* table[] = {&argb};
  ImgAdjApply(table, PIXEL_ARGB8888, {1, 1}, 1, &m);
  return argb;
}

TEST(ImgAdj, RoutineTableHoldsItsFormats) {
  EXPECT_EQ(ImgAdjRegisteredCount(), 17u);
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const bool none = f == PIXEL_R32F || f == PIXEL_A8 || f == PIXEL_P8 || f == PIXEL_VU88 || f == PIXEL_DXTA ||
                      f == PIXEL_DXTN;
    const ImgAdjRoutine* r = ImgAdjRoutines(PixelFormat(f));
    // Checks both directions: a listed format that gained a routine fails just as an unlisted one
    // that lost its routine does. The format check below then catches an entry found under the
    // wrong index.
    EXPECT_EQ(r == nullptr, none) << "format " << f;
    if (r) {
      EXPECT_EQ(r->format, PixelFormat(f));
    }
  }
}

TEST(ImgAdj, FixedPointTruncatesAndSaturates) {
  struct Case {
    float value;
    int32_t fixed;
  };
  // The scale is 65536 per unit. 0.99999 gives 65535.34 and is cut to 65535, and the negative
  // value is cut towards zero to -65535, not down to -65536. 32768 would be 2^31, one more than
  // int32_t holds, so it saturates. NAN has to be handled apart, since converting it to an integer
  // is undefined in C++.
  const Case cases[] = {{0.99999f, 65535},     {-0.99999f, -65535},  {1.0f, 65536},       {128.0f, 0x800000},
                        {1e4f, 655360000},     {1e12f, INT32_MAX},   {-1e12f, INT32_MIN}, {32768.0f, INT32_MAX},
                        {-32768.0f, INT32_MIN}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(ImgAdjToFixed(c.value), c.fixed) << c.value;
}

TEST(ImgAdj, BuildersAndArgbResults) {
  struct Case {
    const char* name;
    ImgColorMatrix matrix;
    uint32_t in, out;
  };
  // Brightness is in units of 256 levels: 0.5 adds 128, so 0x10 becomes 0x90. Contrast 1 leaves
  // the slope alone.
  auto bc = [](float b, float c) {
    ImgColorMatrix m = Identity();
    ImgColorMatrixBrightnessContrast(&m, b, c);
    return m;
  };
  // Arguments run blue, green, red, the reverse of the order in the hex literals. With (0.5, 0,
  // -0.25), 0x404040 gives red 0x40 - 64 = 0, green 0x40 and blue 0x40 + 128 = 0xC0.
  auto bc3 = [](float b, float g, float r) {
    ImgColorMatrix m = Identity();
    ImgColorMatrixBrightnessContrast3(&m, b, g, r, 1);
    return m;
  };
  // A later builder acts on the result of the earlier ones, so order matters. For 0x10, scale then
  // brightness gives 16 * 2 + 128 = 0xA0, while brightness then scale gives (16 + 128) * 2 = 288,
  // which clamps to 0xFF.
  ImgColorMatrix scaleThenBright = Identity(), brightThenScale = Identity();
  ImgColorMatrixScale(&scaleThenBright, 2, 2, 2);
  ImgColorMatrixBrightnessContrast(&scaleThenBright, 0.5f, 1);
  ImgColorMatrixBrightnessContrast(&brightThenScale, 0.5f, 1);
  ImgColorMatrixScale(&brightThenScale, 2, 2, 2);
  ImgColorMatrix scale = Identity();
  ImgColorMatrixScale(&scale, 0.5f, 1, 2);
  ImgColorMatrix grey = Identity();
  // At saturation 0 the hue of 0.7 must not show. The mean of 0x30, 0x60 and 0x90 is 0x60, but the
  // coefficients add up to slightly less than 1 and truncation leaves 0x5F.
  ImgColorMatrixHueSaturation(&grey, 0.7f, 0, 1);
  ImgColorMatrix huge = Identity(), vast = Identity();
  ImgColorMatrixScale(&huge, 1e4f, 1e4f, -1e4f);
  ImgColorMatrixScale(&vast, 1e12f, -1e12f, 1e12f);
  const Case cases[] = {
      {"identity", Identity(), 0x12345678, 0x12345678},
      {"brightness 0.5", bc(0.5f, 1), 0x80102030, 0x8090A0B0},
      {"brightness 0.5 clamps", bc(0.5f, 1), 0x80F0F0F0, 0x80FFFFFF},
      {"contrast 0: grey 128", bc(0, 0), 0x3CFF0011, 0x3C808080},
      {"brightness -1 clears", bc(-1, 1), 0xFFFFFFFF, 0xFF000000},
      {"brightness per channel", bc3(0.5f, 0, -0.25f), 0x01404040, 0x010040C0},
      {"scale then brightness", scaleThenBright, 0x00101010, 0x00A0A0A0},
      {"brightness then scale", brightThenScale, 0x00101010, 0x00FFFFFF},
      {"scale per channel", scale, 0x00204080, 0x00404040},
      {"saturation 0: the mean (0.57735 squared thrice is just below 1)", grey, 0xFF306090, 0xFF5F5F5F},
      {"coefficients of 10^4", huge, 0x00010101, 0x0000FFFF},
      {"coefficients of 10^12", vast, 0x00010101, 0x00FF00FF},
  };
  for (const Case& c : cases) EXPECT_EQ(AdjustOne(c.in, c.matrix), c.out) << c.name;
  // Element 3 is an added term in channel levels. It shows the same order rule without clamping:
  // the second scale also doubled the 128 already stored.
  EXPECT_EQ(scaleThenBright.m[3], 128.0f);
  EXPECT_EQ(brightThenScale.m[3], 256.0f);
}

// The identity over each format's random levels: nothing changes, but for the
// top bit of RGB 555 and the order of DXT end points.
TEST(ImgAdj, IdentityKeepsEveryFormat) {
  // A fixed seed makes a failure repeat with the same bytes.
  std::mt19937 rng(105);
  const ImgColorMatrix id = Identity();
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const PixelFormat format = PixelFormat(f);
    // DXTL is left out because its routine decodes and encodes again, so even the identity need
    // not return the same block.
    if (!ImgAdjRoutines(format) || format == PIXEL_DXTL) continue;
    const ImgSize size = {8, 8};
    Mem mem(ImgMemAlloc(format, size, 0, nullptr));
    const uint32_t levels = ImgCalcLevelCount(size);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t level = 0; level < levels; ++level) {
      const uint64_t bytes = ImgCalcFormatLevelBytes(format, size, level);
      std::vector<uint8_t> data(bytes);
      for (uint8_t& b : data) b = uint8_t(rng());
      // The range test relies on the DXT2 to DXT5 enumerators being consecutive. DXT1 is not
      // sorted, so its random blocks reach both of its modes.
      if (f >= PIXEL_DXT2 && f <= PIXEL_DXT5) {
        // Blocks as coders write them: the colour part in four-colour order.
        for (size_t i = 8; i < data.size(); i += 16) {
          uint16_t e[2];
          std::memcpy(e, &data[i], 4);
          // Swapping without renumbering the indices changes the picture, which does no harm: the
          // block is random, and the copy kept in `before` is taken after the swap.
          if (e[0] < e[1]) std::swap(e[0], e[1]);
          std::memcpy(&data[i], e, 4);
        }
      }
      std::memcpy(mem.get()[level], data.data(), bytes);
      before.push_back(data);
    }
    ImgAdjApply(mem.get(), format, size, levels, &id);
    for (uint32_t level = 0; level < levels; ++level) {
      const uint8_t* after = static_cast<uint8_t*>(mem.get()[level]);
      const std::vector<uint8_t>& was = before[level];
      // Block formats are compared by decoded texels, because the routine may exchange end points
      // and renumber indices, giving other bytes for the same colours.
      if (ImgPixelFormatInfo(format) & IMG_FMT_BLOCK) {
        const bool dxt1 = format == PIXEL_DXT1;
        const uint32_t step = dxt1 ? 8 : 16;
        for (size_t i = 0; i < was.size(); i += step) {
          uint32_t a[4], b[4], ta[16], tb[16];
          std::memcpy(a, &was[i], step);
          std::memcpy(b, after + i, step);
          // Explicit alpha is used for the DXT4 and DXT5 blocks too. The decoded alpha serves just
          // to compare before with after, and the check below demands that those two words are
          // equal anyway.
          const uint32_t kind = dxt1 ? IMG_DXT_ALPHA_1BIT : IMG_DXT_ALPHA_EXPLICIT;
          ImgDxtDecodeBlock(ta, a, kind, IMG_DXT_AS_IS);
          ImgDxtDecodeBlock(tb, b, kind, IMG_DXT_AS_IS);
          for (int t = 0; t < 16; ++t) ASSERT_EQ(ta[t], tb[t]) << "format " << f << " level " << level;
          if (!dxt1) {
            EXPECT_TRUE(a[0] == b[0] && a[1] == b[1]) << "first part kept";
          }
        }
      } else if (format == PIXEL_RGB555) {
        for (size_t i = 0; i < was.size(); i += 2) {
          ASSERT_EQ(after[i], was[i]);
          // The high byte comes second in memory, so bit 15 of the pixel is bit 7 of byte i + 1.
          ASSERT_EQ(after[i + 1], was[i + 1] & 0x7F);
        }
      } else {
        ASSERT_EQ(std::vector<uint8_t>(after, after + was.size()), was) << "format " << f << " level " << level;
      }
    }
  }
}

// Channel expansion, luminance and the kept fields of the narrow formats.
TEST(ImgAdj, NarrowFormatsByHand) {
  ImgColorMatrix bright = Identity();
  ImgColorMatrixBrightnessContrast(&bright, 0.25f, 1);  // + 64
  struct Case {
    const char* name;
    PixelFormat format;
    uint32_t in, out;
  };
  // Worked through for 565: red 1 of 31 expands to 8, 8 + 64 = 72, and 72 >> 3 = 9; green 2 of 63
  // also expands to 8, and 72 >> 2 = 18. In 4444 the digit 1 expands to 0x11, and 17 + 64 = 0x51
  // narrows to 5.
  const Case cases[] = {
      {"565: 8 + 64 per channel", PIXEL_RGB565, 1 << 11 | 2 << 5 | 1, 9 << 11 | 18 << 5 | 9},
      {"555 clears the top bit", PIXEL_RGB555, 0x8000 | 1 << 10 | 1 << 5 | 1, 9 << 10 | 9 << 5 | 9},
      {"1555 keeps alpha", PIXEL_ARGB1555, 0x8000 | 1 << 10 | 1 << 5 | 1, 0x8000 | 9 << 10 | 9 << 5 | 9},
      {"4444 keeps alpha", PIXEL_ARGB4444, 0x5123, 0x5567},
      {"AL 44 keeps alpha", PIXEL_AL44, 0xA1, 0xA5},
      {"AL 88 keeps alpha", PIXEL_AL88, 0x7710, 0x7750},
      {"L 8", PIXEL_L8, 0x10, 0x50},
      {"AL 8", PIXEL_AL8, 0xF0, 0xFF},
      {"RGB 888", PIXEL_RGB888, 0x102030, 0x506070},
      {"XRGB keeps its top byte", PIXEL_XRGB8888, 0x5A102030, 0x5A506070},
  };
  for (const Case& c : cases) {
    // Narrow pixels sit in the low bytes of a 32-bit word, and the whole word is compared, so a
    // write to the bytes above the pixel also fails the case.
    uint32_t v = c.in;
    void* table[] = {&v};
    ImgAdjApply(table, c.format, {1, 1}, 1, &bright);
    EXPECT_EQ(v, c.out) << c.name;
  }
}

// DXT1 keeps its mode; four-colour blocks come out with the larger end point
// first and indices renumbered; equal end points give all indices 0.
TEST(ImgAdj, Dxt1EndPoints) {
  ImgColorMatrix contrast0 = Identity(), invert = Identity(), bright = Identity();
  ImgColorMatrixBrightnessContrast(&contrast0, 0, 0);
  ImgColorMatrixBrightnessContrast(&invert, 0, -1);  // 255 - c
  ImgColorMatrixBrightnessContrast(&bright, 0.1f, 1);
  // Three-colour with transparent texels (index 3), and a four-colour block.
  const uint32_t three[2] = {0x001Fu | 0xF800u << 16, 0xE4E4E4E4};
  // End point 0 (0xF81F) is above end point 1 (0), which selects four colours. Each index byte
  // 0x1B gives texels 0 to 3 of a row the indices 3, 2, 1, 0; 0xE4 in the other block gives 0, 1,
  // 2, 3.
  const uint32_t four[2] = {0xF81Fu, 0x1B1B1B1B};
  for (const ImgColorMatrix* m : {&contrast0, &invert, &bright}) {
    for (const uint32_t* src : {three, four}) {
      uint32_t block[2] = {src[0], src[1]};
      void* table[] = {block};
      ImgAdjApply(table, PIXEL_DXT1, {4, 4}, 1, m);
      const uint32_t c0 = block[0] & 0xFFFF, c1 = block[0] >> 16;
      uint32_t before[16], after[16];
      ImgDxtDecodeBlock(before, src, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
      ImgDxtDecodeBlock(after, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
      if (src == three) {
        EXPECT_LE(c0, c1) << "stays three-colour";
        for (int t = 0; t < 16; ++t) EXPECT_EQ(after[t] >> 24, before[t] >> 24) << "transparency kept";
      } else if (c0 == c1) {
        // Equal end points select the three-colour mode, where index 3 is transparent. An opaque
        // four-colour block that collapses to one colour therefore needs its indices cleared.
        EXPECT_EQ(block[1], 0u);
      } else {
        EXPECT_GT(c0, c1);
      }
      // Texels of an end point carry that end point's adjusted colour.
      const uint32_t t0 = AdjustOne(before[0] | 0xFF000000u, *m) & 0xFFFFFF;
      const uint32_t narrowed = ImgDxtExpand565((t0 >> 19) << 11 | (t0 >> 10 & 0x3F) << 5 | (t0 >> 3 & 0x1F));
      // Looks at the blue byte alone. The margin of 8 is about one step of a five-bit channel; it
      // is needed because texel 0 of `four` has index 3, an interpolated colour, not an end point.
      EXPECT_NEAR(double(after[0] & 0xFF), double(narrowed & 0xFF), 8);
    }
  }
  // The exact renumbering: inverting swaps the end points of a four-colour block.
  uint32_t block[2] = {four[0], four[1]};
  void* table[] = {block};
  ImgAdjApply(table, PIXEL_DXT1, {4, 4}, 1, &invert);
  EXPECT_EQ(block[0], 0xFFFFu | 0x07E0u << 16);
  // Inverting gives 0x07E0 and 0xFFFF, which must swap to keep the larger first. Flipping the low
  // bit of every index pair exchanges 0 with 1 and 2 with 3, so 0x1B becomes 0x4E.
  EXPECT_EQ(block[1], 0x1B1B1B1Bu ^ 0x55555555u);
  // Three-colour: the end points swap when the first is no longer the smaller.
  uint32_t tri[2] = {three[0], three[1]};
  table[0] = tri;
  ImgAdjApply(table, PIXEL_DXT1, {4, 4}, 1, &invert);
  EXPECT_EQ(tri[0], 0x07FFu | 0xFFE0u << 16);
  EXPECT_EQ(tri[1], 0xE1E1E1E1u) << "indices 0 and 1 exchanged, 2 and 3 kept";
}

TEST(ImgAdj, Dxt5ColourPartAndDxtl) {
  ImgColorMatrix bright = Identity();
  ImgColorMatrixBrightnessContrast(&bright, 0.25f, 1);
  uint32_t t[16], block[4], count;
  for (int i = 0; i < 16; ++i) t[i] = uint32_t(16 * i) << 24 | 0x204060;
  ImgDxtEncodeBlock(block, &count, t, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
  // Saved before the call, since the block is adjusted in place and its first two words, the alpha
  // part, must come out unchanged.
  const uint32_t alpha0 = block[0], alpha1 = block[1];
  void* table[] = {block};
  ImgAdjApply(table, PIXEL_DXT5, {4, 4}, 1, &bright);
  EXPECT_EQ(block[0], alpha0);
  EXPECT_EQ(block[1], alpha1);
  uint32_t out[16];
  ImgDxtDecodeBlock(out, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
  // Stored (0x21, 0x41, 0x63) + 64, to the nearest RGB 565 colour.
  EXPECT_EQ(out[0] & 0xFFFFFF, 0x6382A5u);

  // DXTL: decoded to true colours, adjusted, encoded again.
  for (int i = 0; i < 16; ++i) t[i] = 0xFF000000u | uint32_t(8 * i) << 16 | 0x4020;
  uint32_t dxtl[4];
  ImgDxtEncodeBlock(dxtl, &count, t, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS);
  uint32_t expected[16], words[4];
  ImgDxtDecodeBlock(expected, dxtl, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS);
  // Repeats the DXTL path by hand: decode, adjust texel by texel, encode. `expected` has to be
  // decoded before ImgAdjApply below overwrites `dxtl`.
  for (uint32_t& v : expected) v = AdjustOne(v, bright);
  ImgDxtEncodeBlock(words, &count, expected, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS);
  table[0] = dxtl;
  ImgAdjApply(table, PIXEL_DXTL, {4, 4}, 1, &bright);
  EXPECT_EQ(std::vector<uint32_t>(dxtl, dxtl + 4), std::vector<uint32_t>(words, words + 4));
}

TEST(ImgAdj, CallerErrorsAssert) {
  // The hook has to be in place before the first EXPECT_XQ_ASSERT, so that a failed assertion
  // reaches the macro.
  XqInstallThrowingAssertHook();
  const ImgColorMatrix id = Identity();
  uint32_t pixel = 0x12345678;
  void* table[] = {&pixel};
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_P8, {1, 1}, 1, &id), "ImgAdj");
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_VU88, {1, 1}, 1, &id), "ImgAdj");
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_R32F, {1, 1}, 1, &id), "ImgAdj");
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_A8, {1, 1}, 1, &id), "ImgAdj");
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_DXTA, {4, 4}, 1, &id), "ImgAdj");
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_ARGB8888, {1, 1}, 0, &id), "ImgAdj");
  EXPECT_XQ_ASSERT(ImgAdjApply(table, PIXEL_ARGB8888, {1, 1}, 1, nullptr), "ImgAdj");
  // The zero-level and null-matrix calls use a format that has a routine, so this shows that they
  // stop before touching the pixel.
  EXPECT_EQ(pixel, 0x12345678u);
}

}  // namespace

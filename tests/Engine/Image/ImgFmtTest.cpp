// Pixel formats: the format table, the channel-precision tables and the
// conversion of packed values.
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Widening by its definition: the n-bit pattern repeated from the top.
uint32_t WidenByBits(uint32_t v, uint32_t n, uint32_t m) {
  // Bit j of the result, counted from the top, copies bit j % n of v. With v = 9 (1001), n = 4 and
  // m = 8 the pattern repeats as 10011001, which is 153. With v = 33 (100001), n = 6 and m = 8 the
  // last two bits wrap round to the start: 10000110, or 134.
  uint32_t r = 0;
  for (uint32_t j = 0; j < m; ++j) {
    const uint32_t bit = (v >> (n - 1 - j % n)) & 1;
    r |= bit << (m - 1 - j);
  }
  return r;
}

// Narrowing by its definition: the nearest widened value to v (+ 1/2 in the
// lower half), the larger one on a tie.
uint32_t NarrowByDistance(uint32_t v, uint32_t n, uint32_t m) {
  // From 8 to 4 bits, v = 8 becomes 8.5, halfway between the widened values 0 and 17, while v =
  // 144 stays as it is and lies nearer to 136 than to 153.
  const double x = v < (1u << (n - 1)) ? v + 0.5 : double(v);
  uint32_t best = 0;
  double bestDist = 1e9;
  for (uint32_t k = 0; k < (1u << m); ++k) {
    // The widths are swapped here: k is an m-bit candidate, widened back to n bits so that it can
    // be compared with x on the same scale.
    const double d = std::abs(double(WidenByBits(k, m, n)) - x);
    // Widened values rise with k, so accepting an equal distance lets the later, larger candidate
    // win. For v = 8 from 8 to 4 bits, 0 and 17 are both 8.5 away and the result is 1; a strict
    // comparison would give 0.
    if (d <= bestDist) {
      bestDist = d;
      best = k;
    }
  }
  return best;
}

// The order of the pairs matters as much as the entries, because the position of each table in the
// shared array is checked too.
TEST(ImgFmt, PrecisionTablesFollowTheirDefinition) {
  const uint32_t pairs[12][2] = {{4, 5}, {4, 6}, {4, 8}, {5, 4}, {5, 6}, {5, 8},
                                 {6, 4}, {6, 5}, {6, 8}, {8, 4}, {8, 5}, {8, 6}};
  size_t at = 0;
  for (const auto& p : pairs) {
    const uint32_t n = p[0], m = p[1];
    const uint32_t* table = ImgChannelPrecision(n, m);
    // The tables lie one after the other in the shared array.
    EXPECT_EQ(table, g_imgChannelPrecision.data() + at) << n << ">" << m;
    for (uint32_t v = 0; v < (1u << n); ++v) {
      const uint32_t want = n < m ? WidenByBits(v, n, m) : NarrowByDistance(v, n, m);
      ASSERT_EQ(table[v], want) << n << ">" << m << " at " << v;
    }
    // A table has one entry for each n-bit value, so the next one starts 2^n entries further on.
    at += 1u << n;
    if (n < m) {
      // Going up and back down must lose nothing. Widened neighbours lie at least 2 apart, so the
      // half added in the lower half cannot tip the result over to the next value.
      const uint32_t* back = ImgChannelPrecision(m, n);
      for (uint32_t v = 0; v < (1u << n); ++v) EXPECT_EQ(back[table[v]], v) << n << ">" << m << ">" << n;
    }
  }
  // Three tables for each source width make 3 * (16 + 32 + 64 + 256) = 1104 entries, and the array
  // must end exactly there.
  EXPECT_EQ(at, IMG_PRECISION_ENTRIES);
}

// Many of the values sit on either side of a step. From 8 to 5 bits, 160 is 4 away from 156 and 5
// from 165 and gives 19; 161 reverses the distances and gives 20.
TEST(ImgFmt, PrecisionExamples) {
  struct Case {
    uint32_t from, to, value, want;
  } cases[] = {
      {8, 4, 7, 0},   {8, 4, 8, 1},    {8, 4, 24, 1},   {8, 4, 25, 2},   {8, 4, 127, 8},
      {8, 4, 144, 8}, {8, 4, 145, 9},  {8, 5, 3, 0},    {8, 5, 4, 1},    {8, 5, 28, 4},
      {8, 5, 160, 19}, {8, 5, 161, 20}, {5, 4, 1, 1},   {5, 4, 15, 8},   {5, 8, 31, 255},
      {4, 8, 9, 153}, {6, 8, 33, 134},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImgChannelPrecision(c.from, c.to)[c.value], c.want) << c.from << ">" << c.to << " of " << c.value;
  }
}

// In the first case 128 is nearest to 132 (16 widened from 5 bits) and to 130 (32 widened from 6
// bits), so the result is 16 << 11 | 32 << 5 | 16 = 0x8410. In the AL 44 case the grey is (0x30 +
// 0x60 + 0x90) / 3 = 0x60, which narrows to 6, and alpha 0x80 narrows to 8.
TEST(ImgFmt, ConvertValue) {
  struct Case {
    PixelFormat dest, source;
    uint32_t value, want;
    const char* what;
  } cases[] = {
      {PIXEL_RGB565, PIXEL_ARGB8888, 0xFF808080, 0x8410, "128 narrows to 16 and 32"},
      {PIXEL_L8, PIXEL_ARGB8888, 0x80FF0000, 85, "grey is (r + g + b) / 3, alpha dropped"},
      {PIXEL_ARGB8888, PIXEL_L8, 0x40, 0xFF404040, "luminance becomes grey, no alpha reads 255"},
      {PIXEL_XRGB8888, PIXEL_ARGB8888, 0x12345678, 0x00345678, "XRGB leaves its top byte zero"},
      {PIXEL_ARGB8888, PIXEL_XRGB8888, 0xAB345678, 0xFF345678, "XRGB's top byte is not alpha"},
      {PIXEL_ARGB8888, PIXEL_ARGB1555, 0x7FFF, 0x00FFFFFF, "clear alpha bit"},
      {PIXEL_ARGB8888, PIXEL_ARGB1555, 0x8000, 0xFF000000, "set alpha bit"},
      {PIXEL_ARGB1555, PIXEL_ARGB8888, 0x80000000, 0x8000, "alpha 128 sets the bit"},
      {PIXEL_ARGB1555, PIXEL_ARGB8888, 0x7FFFFFFF, 0x7FFF, "alpha 127 clears it"},
      {PIXEL_ARGB8888, PIXEL_AL8, 0x40, 0x40404040, "AL 8's byte is luminance and alpha"},
      {PIXEL_AL8, PIXEL_ARGB8888, 0x10306090, 0x60, "AL 8 keeps the luminance"},
      {PIXEL_ARGB8888, PIXEL_ARGB4444, 0xF8C4, 0xFF88CC44, "4-bit channels widen"},
      {PIXEL_AL44, PIXEL_ARGB8888, 0x80306090, 0x86, "grey and alpha narrow to 4 bits"},
      {PIXEL_RGB888, PIXEL_ARGB8888, 0x12345678, 0x345678, "three bytes"},
      {PIXEL_A8, PIXEL_ARGB8888, 0x9A345678, 0x9A, "alpha only"},
      {PIXEL_ARGB8888, PIXEL_RGB565, 0xF81F, 0xFFFF00FF, "5 and 6 bits widen"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImgFormatConvertValue(c.dest, c.source, c.value), c.want) << c.what;
  }
}

// The masks are listed blue, green, red, alpha, and luminance sits in the red mask. Masks alone do
// not settle the format: 0xFF in red by itself is L 8 when the luminance flag is set and no format
// otherwise.
TEST(ImgFmt, FormatFromMasks) {
  struct Case {
    ImgChannelMasks masks;
    bool luminance;
    PixelFormat want;
  } cases[] = {
      {{0, 0, 0xFF, 0xFF}, true, PIXEL_AL8},
      {{0, 0, 0xFF, 0}, true, PIXEL_L8},
      {{0, 0, 0xF, 0xF0}, true, PIXEL_AL44},
      {{0, 0, 0xFF, 0}, false, PIXEL_NONE},  // L 8 is not of the RGB kind
      {{0x1F, 0x7E0, 0xF800, 0}, false, PIXEL_RGB565},
      {{0x1F, 0x3E0, 0x7C00, 0x8000}, false, PIXEL_ARGB1555},
      {{0xFF, 0xFF00, 0xFF0000, 0}, false, PIXEL_XRGB8888},  // before RGB 888
      {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, PIXEL_ARGB8888},
      {{0, 0, 0, 0xFF}, false, PIXEL_A8},
      {{0, 0xFF00, 0xFF, 0}, false, PIXEL_NONE},  // VU 88 is of neither kind
      {{0xF, 0xF0, 0xF00, 0}, false, PIXEL_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImgFormatFromMasks(c.masks, c.luminance), c.want)
        << std::hex << c.masks.blue << " " << c.masks.green << " " << c.masks.red << " " << c.masks.alpha;
  }
}

// Each property bit lists its formats; the table must agree bit by bit.
TEST(ImgFmt, PropertiesAgreeWithTheBitLists) {
  struct Bit {
    uint32_t bit;
    std::vector<PixelFormat> formats;
  } bits[] = {
      {IMG_FMT_BLOCK, {PIXEL_DXT1, PIXEL_DXT2, PIXEL_DXT3, PIXEL_DXT4, PIXEL_DXT5, PIXEL_DXTA, PIXEL_DXTL, PIXEL_DXTN}},
      {IMG_FMT_RGB, {PIXEL_ARGB8888, PIXEL_XRGB8888, PIXEL_ARGB4444, PIXEL_ARGB1555, PIXEL_RGB888, PIXEL_RGB565,
                     PIXEL_RGB555, PIXEL_A8}},
      {IMG_FMT_LUMINANCE, {PIXEL_AL88, PIXEL_AL44, PIXEL_AL8, PIXEL_L8}},
      {IMG_FMT_PALETTE, {PIXEL_P8}},
      {IMG_FMT_COLOR, {PIXEL_ARGB8888, PIXEL_XRGB8888, PIXEL_ARGB4444, PIXEL_ARGB1555, PIXEL_RGB888, PIXEL_RGB565,
                       PIXEL_RGB555, PIXEL_P8, PIXEL_DXT1, PIXEL_DXT2, PIXEL_DXT3, PIXEL_DXT4, PIXEL_DXT5, PIXEL_DXTL}},
      {IMG_FMT_ALPHA, {PIXEL_ARGB8888, PIXEL_ARGB4444, PIXEL_ARGB1555, PIXEL_AL88, PIXEL_AL44, PIXEL_AL8, PIXEL_A8,
                       PIXEL_P8, PIXEL_DXT1, PIXEL_DXT2, PIXEL_DXT3, PIXEL_DXT4, PIXEL_DXT5, PIXEL_DXTA}},
      {IMG_FMT_ALPHA_1BIT, {PIXEL_ARGB1555, PIXEL_P8, PIXEL_DXT1}},
      {IMG_FMT_ALPHA_MULTI, {PIXEL_ARGB8888, PIXEL_ARGB4444, PIXEL_AL88, PIXEL_AL44, PIXEL_AL8, PIXEL_A8, PIXEL_DXT2,
                             PIXEL_DXT3, PIXEL_DXT4, PIXEL_DXT5, PIXEL_DXTA}},
      {IMG_FMT_INTENSITY, {PIXEL_R32F, PIXEL_AL88, PIXEL_AL44, PIXEL_AL8, PIXEL_L8}},
      {IMG_FMT_DXTN, {PIXEL_DXTN}},
      {IMG_FMT_VU, {PIXEL_VU88}},
  };
  for (const Bit& b : bits) {
    for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
      bool listed = false;
      for (PixelFormat g : b.formats) listed |= g == f;
      EXPECT_EQ((ImgPixelFormatInfo(PixelFormat(f)) & b.bit) != 0, listed) << "bit " << b.bit << " format " << f;
    }
  }
}

TEST(ImgFmt, TableLookUps) {
  EXPECT_EQ(std::u16string(ImgFormatName(PIXEL_ARGB8888)), u"ARGB 8888");
  EXPECT_EQ(std::u16string(ImgFormatName(PIXEL_AL8)), u"AL 8");
  EXPECT_EQ(std::u16string(ImgFormatName(PIXEL_DXTN)), u"DXTN");
  EXPECT_EQ(ImgFormatBitsPerPixel(PIXEL_RGB888), 24u);
  // DXT1 packs 4 x 4 pixels into 8 bytes, hence 4 bits per pixel.
  EXPECT_EQ(ImgFormatBitsPerPixel(PIXEL_DXT1), 4u);
  EXPECT_EQ(ImgFormatAlphaBits(PIXEL_ARGB1555), 1u);
  EXPECT_EQ(ImgFormatAlphaBits(PIXEL_RGB555), 0u);
  EXPECT_EQ(ImgFormatBlockSize(PIXEL_DXT5).width, 4u);
  EXPECT_EQ(ImgFormatBlockSize(PIXEL_DXT5).height, 4u);
  EXPECT_EQ(ImgFormatBlockSize(PIXEL_P8).width, 1u);
  EXPECT_EQ(ImgFormatBlockSize(PIXEL_P8).height, 1u);
  // Formats that integer channel masks cannot describe (float, palette index, compressed blocks)
  // report zero for all four channels.
  struct Masks {
    PixelFormat format;
    ImgChannelMasks want;
  } masks[] = {
      {PIXEL_ARGB1555, {0x1F, 0x3E0, 0x7C00, 0x8000}}, {PIXEL_RGB565, {0x1F, 0x7E0, 0xF800, 0}},
      {PIXEL_AL44, {0, 0, 0xF, 0xF0}},                 {PIXEL_AL8, {0, 0, 0xFF, 0xFF}},
      {PIXEL_VU88, {0, 0xFF00, 0xFF, 0}},              {PIXEL_R32F, {0, 0, 0, 0}},
      {PIXEL_P8, {0, 0, 0, 0}},                        {PIXEL_DXT3, {0, 0, 0, 0}},
  };
  for (const Masks& m : masks) {
    const ImgChannelMasks got = ImgFormatChannelMasks(m.format);
    EXPECT_EQ(got.blue, m.want.blue) << m.format;
    EXPECT_EQ(got.green, m.want.green) << m.format;
    EXPECT_EQ(got.red, m.want.red) << m.format;
    EXPECT_EQ(got.alpha, m.want.alpha) << m.format;
  }
}

TEST(ImgFmt, CallerErrorsAssert) {
  const PixelFormat bad = PixelFormat(23);
  EXPECT_XQ_ASSERT(ImgPixelFormatInfo(bad), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatBitsPerPixel(bad), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatAlphaBits(bad), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatBlockSize(PixelFormat(200)), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatName(bad), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatChannelMasks(bad), "ImgFmt");
  // Having an entry in the format table is not enough for a conversion: the palette, block, float
  // and VU formats tried here are refused.
  EXPECT_XQ_ASSERT(ImgFormatConvertValue(PIXEL_ARGB8888, PIXEL_P8, 0), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatConvertValue(PIXEL_DXT1, PIXEL_ARGB8888, 0), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatConvertValue(PIXEL_ARGB8888, PIXEL_R32F, 0), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatConvertValue(PIXEL_VU88, PIXEL_ARGB8888, 0), "ImgFmt");
  EXPECT_XQ_ASSERT(ImgFormatConvertValue(bad, PIXEL_ARGB8888, 0), "ImgFmt");
  // No table exists for equal widths, so a caller must not ask for one when the width stays the
  // same; 3 is not among the widths 4, 5, 6 and 8.
  EXPECT_XQ_ASSERT(ImgChannelPrecision(8, 8), "ImgPrec");
  EXPECT_XQ_ASSERT(ImgChannelPrecision(8, 3), "ImgPrec");
}

}  // namespace

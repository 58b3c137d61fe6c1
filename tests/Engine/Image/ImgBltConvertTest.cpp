// Decoders and encoders through ARGB 8888, the copies and the direct pairs.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// One pixel (or one row of pixels) through a conversion, packed.
template <typename Dst, typename Src>
Dst One(ImgBltFunc f, Src v, const uint32_t* palette = nullptr, const uint8_t* map = nullptr) {
  // The types of Dst and Src set both the pitch and the bytes a conversion sees, so callers must
  // pass a value of the exact pixel width. A bare 0xF84C would deduce int and hand over four
  // bytes, hence the uint16_t and uint8_t casts at the call sites.
  Dst out{};
  f(&out, nullptr, map, sizeof(Dst), &v, palette, sizeof(Src), ImgSize{1, 1});
  return out;
}

// Lookup takes the destination format first, then the source, so the two helpers differ only in
// the order of the arguments. Flags of 0 ask for the plain conversion.
const ImgBlitter* Decoder(PixelFormat f) { return ImgBltLookup(PIXEL_ARGB8888, f, 0); }
const ImgBlitter* Encoder(PixelFormat f) { return ImgBltLookup(f, PIXEL_ARGB8888, 0); }

// Runs the arithmetic narrowing and widening helpers over their full input range and holds them to
// the lookup tables. Table arguments are source bits, then destination bits.
TEST(ImgBltConvert, NarrowingAgreesWithThePrecisionTables) {
  for (uint32_t n : {4u, 5u, 6u}) {
    const uint32_t* table = ImgChannelPrecision(8, n);
    for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(ImgNarrow8(x, n), table[x]) << n << " " << x;
  }
  const uint32_t* w4 = ImgChannelPrecision(4, 8);
  const uint32_t* w5 = ImgChannelPrecision(5, 8);
  const uint32_t* w6 = ImgChannelPrecision(6, 8);
  for (uint32_t v = 0; v < 16; ++v) EXPECT_EQ(ImgWiden4(v), w4[v]);
  for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(ImgWiden5(v), w5[v]);
  for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(ImgWiden6(v), w6[v]);
}

TEST(ImgBltConvert, ValueExamples) {
  // Decoders.
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeArgb4444, uint16_t(0xF84C)), 0xFF8844CCu);
  // Widening repeats the high bits: red and blue 16 of 31 become 0x84, while green 32 of 63
  // becomes 0x82. The grey therefore comes out slightly uneven.
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeRgb565, uint16_t(0x8410)), 0xFF848284u);
  // With bit 15 clear the alpha is 0, yet the colour bits still decode, here to full red and blue.
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeArgb1555, uint16_t(0x7C1F)), 0x00FF00FFu);
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeA8, uint8_t(0x40)), 0x40FFFFFFu);
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeL8, uint8_t(0x40)), 0xFF404040u);
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeAl8, uint8_t(0x40)), 0x40404040u);
  // The two bytes are signed and shifted by 128 on decoding: the low byte 0x80 (-128) gives red
  // 0x00, the high byte 0x7F (127) gives green 0xFF. Blue is filled with 0xFF.
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeVu88, uint16_t(0x7F80)), 0xFF00FFFFu);
  EXPECT_EQ(One<uint32_t>(ImgBltXrgb8888ToArgb8888, 0x00123456u), 0xFF123456u);
  // Encoders.
  EXPECT_EQ(One<uint16_t>(ImgBltEncodeArgb4444, 0x80FF8000u), 0x8F80);
  // Alpha 0x80 is the lowest that sets bit 15. Red 0xFF gives 31 and green 0x80 gives 16, so the
  // word is 0x8000 + 0x7C00 + 0x0200.
  EXPECT_EQ(One<uint16_t>(ImgBltEncodeArgb1555, 0x80FF8000u), 0xFE00);
  EXPECT_EQ(One<uint16_t>(ImgBltEncodeArgb1555, 0x7FFF8000u), 0x7E00) << "alpha 127: bit 15 clear";
  EXPECT_EQ(One<uint16_t>(ImgBltEncodeRgb565, 0x80FF8000u), 0xFC00);
  EXPECT_EQ(One<uint8_t>(ImgBltEncodeL8, 0xFFFFFFFFu), 255);
  // Luminance is weighted by channel: full green alone gives 181, where a plain average would give
  // 85. White and mid grey still map to themselves.
  EXPECT_EQ(One<uint8_t>(ImgBltEncodeL8, 0xFF00FF00u), 181);
  EXPECT_EQ(One<uint8_t>(ImgBltEncodeL8, 0xFF808080u), 128);
  EXPECT_EQ(One<uint8_t>(ImgBltEncodeA8, 0x40123456u), 0x40);
  EXPECT_EQ(One<uint16_t>(ImgBltEncodeVu88, 0xFF00FF80u), 0x7F80);
  EXPECT_EQ(One<uint32_t>(ImgBltEncodeXrgb8888, 0x12345678u), 0x12345678u) << "alpha byte kept";
  // Direct pairs.
  EXPECT_EQ(One<uint16_t>(ImgBltL8ToRgb565, uint8_t(0x80)), 0x8410);
  EXPECT_EQ(One<uint16_t>(ImgBltA8ToArgb4444, uint8_t(0x80)), 0x8FFF);
}

TEST(ImgBltConvert, R32fTakesTheLowBitsAndSaturatesOutOfRangeFloats) {
  struct Case {
    float f;
    uint32_t out;
  };
  const Case cases[] = {{0.5f, 0xFF7F7F7F},
                        {1.0f, 0xFFFFFFFF},
                        {1.5f, 0xFF7E7E7E},
                        {0.0f, 0xFF000000},
                        {-1.0f, 0xFF000000},
                        {std::numeric_limits<float>::quiet_NaN(), 0xFF000000},
                        {-std::numeric_limits<float>::infinity(), 0xFF000000},
                        {1e9f, 0xFFFFFFFF},  // held at 4,194,303, low byte 0xFF
                        {std::numeric_limits<float>::infinity(), 0xFFFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(One<uint32_t>(ImgBltDecodeR32f, c.f), c.out) << c.f;
}

TEST(ImgBltConvert, PalettedByAlphaAndPalette) {
  uint32_t palette[256];
  // Entry 9 is 0xFF09121B. The blue byte is 3 * i modulo 256, which differs for every index, so a
  // wrong lookup shows up in the colour. The carry out of red for the highest indices is absorbed
  // by the 0xFF alpha.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i * 0x010203u;
  palette[7] = 0x00000000;  // the transparent entry
  EXPECT_EQ(One<uint32_t>(ImgBltDecodeP8, uint8_t(9), palette), palette[9]);
  uint8_t rgb[3];
  const uint8_t index = 9;
  // Three-byte pixels are stored low byte first, so entry 9 must come out as 0x1B, 0x12, 0x09.
  ImgBltP8ToRgb888(rgb, nullptr, nullptr, 3, &index, palette, 1, ImgSize{1, 1});
  EXPECT_EQ(rgb[0] | rgb[1] << 8 | rgb[2] << 16, int(palette[9] & 0xFFFFFF));
  // Rows of whole groups of eight pixels, of groups and a rest, and of a
  // rest alone (groups stored 32 bytes wide among them): every pixel its
  // palette entry, the row's padding untouched.
  for (const uint32_t width : {8u, 19u, 5u, 40u}) {
    // Five bytes of padding make the pitch differ from the row's pixel bytes, and three rows show
    // that each one starts at its own pitch offset.
    const uint32_t pitch = width * 3 + 5, rows = 3;
    std::vector<uint8_t> indices(size_t(width) * rows), out(size_t(pitch) * rows, 0xA5);
    // 37 is odd, so the indices repeat only after 256 pixels. The largest case has 120, so no two
    // pixels of an image share an index and swapped pixels are noticed.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i * 37 + 11);
    ImgBltP8ToRgb888(out.data(), nullptr, nullptr, pitch, indices.data(), palette, width, ImgSize{width, rows});
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &out[size_t(y) * pitch + size_t(x) * 3];
        EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), palette[indices[size_t(y) * width + x]] & 0xFFFFFF)
            << width << " wide, pixel " << x << ", row " << y;
      }
      // A group of eight pixels is 24 bytes, so a 32-byte store for the last group of a row would
      // spill 8 bytes past the pixels and into this padding.
      for (uint32_t k = width * 3; k < pitch; ++k) EXPECT_EQ(out[size_t(y) * pitch + k], 0xA5) << width << " wide";
    }
  }

  std::vector<uint8_t> map(IMG_PAL_INVERSE_MAP_BYTES);
  for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i * 31);
  // The first 65536 slots are indexed by RGB565 colour; the slot after them holds the index for
  // transparent pixels. The colour below encodes to 0xFC00, whose slot holds 0, so a result of 7
  // can only come from the transparent slot. Alpha 0x7F takes that slot and 0x80 takes the
  // colour's.
  map[65536] = 7;
  const uint32_t colour = 0x00FF8000;
  EXPECT_EQ(One<uint8_t>(ImgBltEncodeP8, 0x7F000000u | colour, nullptr, map.data()), 7);
  EXPECT_EQ(One<uint8_t>(ImgBltEncodeP8, 0x80000000u | colour, nullptr, map.data()),
            map[ImgEncode565(colour)]);
}

// Every conversion leaves the bytes between rows alone, and an empty area writes nothing.
TEST(ImgBltConvert, PitchPaddingAndEmptyAreasUntouched) {
  std::mt19937 rng(5);
  for (const ImgBlitter* b = ImgBltRegistryFirst(); b; b = ImgBltRegistryNext(b)) {
    // Entries that preserve alpha or RGB are left out; only the conversions that replace the whole
    // pixel are run here.
    if (b->flags & (IMG_BLT_PRESERVE_ALPHA | IMG_BLT_PRESERVE_RGB)) continue;
    const ImgSize block = ImgFormatBlockSize(b->destFormat);
    const ImgSize sblock = ImgFormatBlockSize(b->sourceFormat);
    // Neither side is a multiple of four, so block formats have to deal with partial blocks on the
    // right and at the bottom.
    const ImgSize size{7, 6};
    // The bytes of one row are taken as the size of an image one block high, which works for
    // linear and block formats alike.
    const uint32_t dRow = uint32_t(ImgCalcFormatLevelBytes(b->destFormat, {size.width, block.height}, 0));
    const uint32_t sRow = uint32_t(ImgCalcFormatLevelBytes(b->sourceFormat, {size.width, sblock.height}, 0));
    const uint32_t dPitch = dRow + 13, sPitch = sRow + 9;
    // Rows are counted in blocks and rounded up: a height of 6 gives 2 rows for blocks four high
    // and 6 rows for linear formats.
    const uint32_t dRows = (size.height + block.height - 1) / block.height;
    const uint32_t sRows = (size.height + sblock.height - 1) / sblock.height;
    std::vector<uint8_t> src(size_t(sPitch) * sRows), dst(size_t(dPitch) * dRows, 0xA5);
    for (auto& v : src) v = uint8_t(rng());
    uint32_t palette[256];
    for (auto& p : palette) p = rng();
    std::vector<uint8_t> map(IMG_PAL_INVERSE_MAP_BYTES, 3);
    b->Blit(dst.data(), palette, map.data(), dPitch, src.data(), palette, sPitch, size);
    for (uint32_t r = 0; r < dRows; ++r) {
      for (uint32_t k = dRow; k < dPitch; ++k)
        ASSERT_EQ(dst[size_t(r) * dPitch + k], 0xA5) << b->destFormat << " from " << b->sourceFormat << " row " << r;
    }
    std::vector<uint8_t> untouched(dst.size(), 0x5A);
    // Zero width and zero height are tried separately, since a loop may guard against one and not
    // the other.
    for (ImgSize empty : {ImgSize{0, 6}, ImgSize{7, 0}}) {
      b->Blit(untouched.data(), palette, map.data(), dPitch, src.data(), palette, sPitch, empty);
      for (uint8_t v : untouched) ASSERT_EQ(v, 0x5A);
    }
  }
}

// The 16 texels the block encoder was handed, read back from a DXT5 encode of
// an image whose every pixel has a distinct alpha: the interpolated part of a
// block with two alphas holds the exact values.
TEST(ImgBltConvert, BlockEncoderGathersByRepeatingTheLastTexel) {
  // 2 x 2: p00 p10 p10 p10 / p01 p11 p11 p11 / p11 ... (pxy distinct colours).
  const uint32_t p[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};  // p00 p10 p01 p11
  // The array is in memory order, so p[1] is p10 and p[2] is p01. The gathering repeats the last
  // texel read, not the one above: the two missing rows are all p11, even under p01.
  uint32_t block[4];
  ImgBltEncodeDxt5(block, nullptr, nullptr, 16, p, nullptr, 8, ImgSize{2, 2});
  uint32_t expect[16] = {p[0], p[1], p[1], p[1], p[2], p[3], p[3], p[3],
                         p[3], p[3], p[3], p[3], p[3], p[3], p[3], p[3]};
  uint32_t words[4], count = 0;
  ImgDxtEncodeBlock(words, &count, expect, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
  EXPECT_EQ(std::memcmp(words, block, 16), 0);

  // Widths and heights 1 to 5 against a gathering written out here.
  std::mt19937 rng(9);
  for (uint32_t w = 1; w <= 5; ++w) {
    for (uint32_t h = 1; h <= 5; ++h) {
      std::vector<uint32_t> img(w * h);
      for (auto& v : img) v = rng();
      const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
      std::vector<uint32_t> got(bw * bh * 4), want(bw * bh * 4);
      ImgBltEncodeDxt5(got.data(), nullptr, nullptr, bw * 16, img.data(), nullptr, w * 4, ImgSize{w, h});
      for (uint32_t by = 0; by < bh; ++by) {
        // The first texel of every block lies inside the image, because bw and bh are rounded up
        // from w and h. So last is set before it is used, and nothing carries over from the block
        // before. With w = 5, the second block reads x = 4 and repeats it for 5 to 7.
        uint32_t last = 0;
        for (uint32_t bx = 0; bx < bw; ++bx) {
          uint32_t t[16];
          for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t i = 0; i < 4; ++i) {
              const uint32_t x = bx * 4 + i, y = by * 4 + j;
              if (x < w && y < h) last = img[y * w + x];
              t[j * 4 + i] = last;
            }
          ImgDxtEncodeBlock(&want[(by * bw + bx) * 4], &count, t, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
        }
      }
      EXPECT_EQ(got, want) << w << " x " << h;
    }
  }
}

// A three-colour block: end points 0x001F (blue) <= 0xF800 (red), all indices 3.
TEST(ImgBltConvert, TransparentDxt1TexelsAndPartialBlocks) {
  const uint32_t block[2] = {0x001Fu | 0xF800u << 16, 0xFFFFFFFF};
  uint8_t a8 = 0xAA;
  uint16_t c1555 = 0, c565 = 0;
  ImgBltDxt1ToA8(&a8, nullptr, nullptr, 1, block, nullptr, 8, ImgSize{1, 1});
  ImgBltDxt1ToArgb1555(&c1555, nullptr, nullptr, 2, block, nullptr, 8, ImgSize{1, 1});
  ImgBltDxt1ToRgb565(&c565, nullptr, nullptr, 2, block, nullptr, 8, ImgSize{1, 1});
  EXPECT_EQ(a8, 0);
  EXPECT_EQ(c1555 & 0x8000, 0);
  // RGB565 has no alpha to mark the texel transparent, so the colour beneath must match too: the
  // half mix of the two end points, not black.
  EXPECT_EQ(c565, ImgEncode565(ImgDxtPackedHalf(ImgDxtExpand565(0x001F), ImgDxtExpand565(0xF800))));

  // 5 x 3 from two blocks per row: the rest of the destination untouched.
  uint32_t blocks[4];
  for (int i = 0; i < 4; ++i) blocks[i] = 0x12345678u * (i + 1);
  uint16_t out[4][6];
  std::memset(out, 0xEE, sizeof out);
  ImgBltDxt1ToRgb565(out, nullptr, nullptr, 12, blocks, nullptr, 16, ImgSize{5, 3});
  // The comparison works both ways: pixels inside 5 x 3 must have changed and those outside must
  // not. It relies on none of these blocks decoding to 0xEEEE, so new block values need that
  // checked.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out[y][x] == 0xEEEE, y >= 3 || x >= 5) << x << "," << y;
}

// 5 x 5 pixels round up to two blocks by two, so each row copies 2 * 8 = 16 bytes and leaves the
// other 8 of the pitch at zero. The source bytes run from 1 to 48, so a copied byte is never
// mistaken for an untouched one.
TEST(ImgBltConvert, CopyBlocksCopiesWholeBlockRows) {
  uint8_t src[2 * 24], dst[2 * 24];
  for (int i = 0; i < 48; ++i) src[i] = uint8_t(i + 1);
  std::memset(dst, 0, sizeof dst);
  ImgBltCopyBlocks8(dst, nullptr, nullptr, 24, src, nullptr, 24, ImgSize{5, 5});
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 24; ++k) EXPECT_EQ(dst[r * 24 + k], k < 16 ? src[r * 24 + k] : 0) << r << " " << k;
  }
}

// A direct pair gives the bits of the source's decoder followed by the
// destination's encoder.
void ExpectSameAsTwoStep(const ImgBlitter* direct, const std::vector<uint8_t>& src, uint32_t sPitch, ImgSize size,
                         const uint32_t* palette) {
  const PixelFormat df = direct->destFormat, sf = direct->sourceFormat;
  const uint32_t dPitch = uint32_t(ImgCalcFormatLevelBytes(df, {size.width, ImgFormatBlockSize(df).height}, 0));
  const size_t dBytes = ImgCalcFormatLevelBytes(df, size, 0);
  // Both outputs start with the same fill, so bytes that neither route writes compare equal.
  std::vector<uint8_t> a(dBytes, 0x11), b(dBytes, 0x11);
  std::vector<uint32_t> mid(size_t(size.width) * size.height);
  // No destination palette or inverse map is passed on either route, so this helper suits only
  // pairs that need neither.
  direct->Blit(a.data(), nullptr, nullptr, dPitch, src.data(), palette, sPitch, size);
  Decoder(sf)->Blit(mid.data(), nullptr, nullptr, size.width * 4, src.data(), palette, sPitch, size);
  Encoder(df)->Blit(b.data(), nullptr, nullptr, dPitch, mid.data(), nullptr, size.width * 4, size);
  EXPECT_EQ(a, b) << "from " << sf << " to " << df;
}

TEST(ImgBltConvert, DirectPairsEqualTheTwoStepRoute) {
  std::mt19937 rng(17);
  uint32_t palette[256];
  for (auto& p : palette) p = rng();
  for (const ImgBlitter* b = ImgBltRegistryFirst(); b; b = ImgBltRegistryNext(b)) {
    // Pairs with ARGB 8888 on either side are themselves the steps of the two-step route, so
    // comparing them would prove nothing.
    if (b->flags || b->destFormat == b->sourceFormat || b->destFormat == PIXEL_ARGB8888 ||
        b->sourceFormat == PIXEL_ARGB8888)
      continue;
    // Block-to-block conversions rearrange blocks rather than re-encode them.
    if ((ImgPixelFormatInfo(b->destFormat) & ImgPixelFormatInfo(b->sourceFormat) & IMG_FMT_BLOCK)) continue;
    const PixelFormat sf = b->sourceFormat;
    const uint32_t info = ImgPixelFormatInfo(sf);
    std::vector<uint8_t> src;
    ImgSize size;
    uint32_t sPitch;
    if (info & IMG_FMT_BLOCK) {
      // Random blocks; DXT1 ones in both colour modes, so transparent texels occur.
      size = {64, 32};
      src.resize(ImgCalcFormatLevelBytes(sf, size, 0));
      for (auto& v : src) v = uint8_t(rng());
      // A height of 32 is 8 rows of blocks four high, hence the division by 8; for DXT1 that is 16
      // blocks of 8 bytes, or 128. Changing the height means changing the divisor.
      sPitch = uint32_t(src.size() / 8);
      ExpectSameAsTwoStep(b, src, sPitch, size, palette);
      // 63 x 30 still rounds up to 16 by 8 blocks, so the same source and pitch serve while the
      // last column and rows are cut off.
      ExpectSameAsTwoStep(b, src, sPitch, ImgSize{63, 30}, palette);  // partial blocks
    } else {
      // Every value of the source.
      const uint32_t bytes = ImgFormatBitsPerPixel(sf) / 8;
      const uint32_t count = bytes == 1 ? 256 : 65536;
      size = {256, count / 256};
      src.resize(size_t(count) * bytes);
      // Copies the low bytes of the counter, which relies on a little-endian host. One-byte
      // formats make a 256 x 1 image, two-byte formats 256 x 256.
      for (uint32_t v = 0; v < count; ++v) std::memcpy(&src[size_t(v) * bytes], &v, bytes);
      sPitch = 256 * bytes;
      ExpectSameAsTwoStep(b, src, sPitch, size, palette);
    }
  }
}

}  // namespace

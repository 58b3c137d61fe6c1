// The block decoders and the block-to-block conversions.
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

// Runs the block conversions on small hand-made or seeded random blocks and checks the words that
// come out. Calls go through Convert, either directly or by way of One and Decode, which size the
// pitches for a single 4 x 4 block. Expected values come from three places: literals worked out by
// hand, a plain texel-by-texel reference decode, and the library's own decoder and encoder where a
// conversion has to re-encode. Decoded texels are 32-bit words with alpha in the top byte, then
// red, green and blue. The canary marks destination memory that a conversion must leave alone.
constexpr uint32_t kCanary = 0xA5C3E1F7u;

// Runs a conversion on whole blocks laid out one after another.
void Convert(ImgBltFunc fn, void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch,
             ImgSize size) {
  // The argument after the source pointer is the source palette; it is null because these formats
  // carry their colours inside the block.
  fn(dest, nullptr, nullptr, destPitch, source, nullptr, sourcePitch, size);
}

// One block through a conversion: 4 x 4 area, pitches of one block.
template <size_t D, size_t S>
std::array<uint32_t, D> One(ImgBltFunc fn, const std::array<uint32_t, S>& src, std::array<uint32_t, D> dst = {}) {
  // Pitches are in bytes while the arrays hold 32-bit words, so a two-word block has a pitch of 8
  // and a four-word block 16. The destination is taken by value and handed in with its old
  // contents, which is what lets the preserving conversions be tested: they read or keep words of
  // dst, and the changed copy is returned.
  Convert(fn, dst.data(), uint32_t(D * 4), src.data(), uint32_t(S * 4), {4, 4});
  return dst;
}

// Decodes a single block with a destination pitch of 16 bytes, four texels of four bytes, so texel
// (x, y) lands in out[y * 4 + x].
std::array<uint32_t, 16> Decode(ImgBltFunc fn, const uint32_t* block, size_t words) {
  std::array<uint32_t, 16> out{};
  Convert(fn, out.data(), 16, block, uint32_t(words * 4), {4, 4});
  return out;
}

// ---------------------------------------------------------------------------
// Decoders

TEST(ImgBltDxtDecode, TexelValuesOfEachFormat) {
  // (255, 128, 0) is entry 2 of 0xFC00 / 0xFBE0; (x, 20, 30) entry 2 of 0xF800 / 0x01EB.
  struct Case {
    const char* what;
    ImgBltFunc fn;
    // Holds two words for the 8-byte formats and four for the 16-byte ones; in the latter the
    // alpha part comes first and the colour part second.
    std::vector<uint32_t> block;
    // The expected word for texel 0 only. For DXT2 the alpha nibble 8 widens to 0x88 = 136, green
    // 128 becomes 128 * 255 / 136 = 240 = 0xF0, and red, already 255, is held at 255.
    uint32_t texel0;
  } cases[] = {
      {"DXT1", ImgBltDecodeDxt1, {0x001FF800, 0xE4}, 0xFFFF0000},
      {"DXT1 transparent keeps the midpoint", ImgBltDecodeDxt1, {0xF800001F, 0x3}, 0x00800080},
      {"DXT2 un-premultiplies", ImgBltDecodeDxt2, {0x8, 0, 0xFBE0FC00, 0xAAAAAAAA}, 0x88FFF000},
      {"DXT2 alpha 0 keeps the colour", ImgBltDecodeDxt2, {0, 0, 0xFBE0FC00, 0xAAAAAAAA}, 0x00FF8000},
      {"DXT3", ImgBltDecodeDxt3, {0x8, 0, 0xFBE0FC00, 0xAAAAAAAA}, 0x88FF8000},
      {"DXT4 un-premultiplies", ImgBltDecodeDxt4, {0x0088, 0, 0xFBE0FC00, 0xAAAAAAAA}, 0x88FFF000},
      {"DXT5", ImgBltDecodeDxt5, {0x0088, 0, 0xFBE0FC00, 0xAAAAAAAA}, 0x88FF8000},
      {"DXTA is white", ImgBltDecodeDxta, {0x0088, 0}, 0x88FFFFFF},
      {"DXTL scales by brightness", ImgBltDecodeDxtl, {0x0080, 0, 0xFBE0FC00, 0xAAAAAAAA}, 0xFF804000},
      {"DXTN red from the interpolated part", ImgBltDecodeDxtn, {0x00C8, 0, 0x01EBF800, 0xAAAAAAAA}, 0xFFC8141E},
  };
  for (const Case& c : cases) {
    const auto t = Decode(c.fn, c.block.data(), c.block.size());
    // In the DXTL row the brightness is 0x80 = 128, so red 255 gives 128 = 0x80, green 128 gives
    // about 64 = 0x40, and alpha comes out as 255.
    EXPECT_EQ(t[0], c.texel0) << c.what << std::hex << " got " << t[0];
  }
}

// Decodes the same two blocks once in full and once clipped, so the clipped result is judged
// against the decoder itself. This catches a decoder that stores whole 4 x 4 blocks at a partial
// edge.
TEST(ImgBltDxtDecode, PartialAreaWritesExactlyItsPixels) {
  const struct {
    ImgBltFunc fn;
    size_t words;
  } formats[] = {{ImgBltDecodeDxt1, 2}, {ImgBltDecodeDxt2, 4}, {ImgBltDecodeDxt3, 4}, {ImgBltDecodeDxt4, 4},
                 {ImgBltDecodeDxt5, 4}, {ImgBltDecodeDxta, 2}, {ImgBltDecodeDxtl, 4}, {ImgBltDecodeDxtn, 4}};
  std::mt19937 rng(5);
  for (const auto& f : formats) {
    // Two blocks side by side; their full decode is the reference.
    std::vector<uint32_t> blocks(2 * f.words);
    for (uint32_t& w : blocks) w = uint32_t(rng());
    std::vector<uint32_t> full(8 * 4);
    Convert(f.fn, full.data(), 8 * 4, blocks.data(), uint32_t(2 * f.words * 4), {8, 4});

    // A 5 x 3 area into a destination 9 pixels wide (a gap after the row).
    std::vector<uint32_t> dest(9 * 5, kCanary);
    // Width 5 takes all of the first block's columns and one of the second's; height 3 drops the
    // last texel row of both. Columns 5 to 8 and rows 3 and 4 of the destination must keep the
    // canary.
    Convert(f.fn, dest.data(), 9 * 4, blocks.data(), uint32_t(2 * f.words * 4), {5, 3});
    for (uint32_t y = 0; y < 5; ++y) {
      for (uint32_t x = 0; x < 9; ++x) {
        // The two pictures have different row lengths, 8 and 9 pixels, hence the different indices
        // for the same pixel.
        const uint32_t want = (x < 5 && y < 3) ? full[y * 8 + x] : kCanary;
        EXPECT_EQ(dest[y * 9 + x], want) << x << "," << y;
      }
    }
  }
}

// The texel values written out plainly, one channel and one texel at a time.
uint32_t Channel565(uint32_t c, int ch) {
  // Channel 0 is blue, 1 green and 2 red, matching the byte order from the bottom of the output
  // word.
  const uint32_t v[3] = {c & 0x1F, c >> 5 & 0x3F, c >> 11 & 0x1F};
  // The top bits are repeated below the value so that the full range maps onto 0 to 255: five-bit
  // 31 gives 248 | 7 = 255, and six-bit 32 gives 128 | 2 = 130.
  return ch == 1 ? (v[1] << 2 | v[1] >> 4) : (v[ch] << 3 | v[ch] >> 2);
}

// Builds the four palette entries per channel and picks one. The mode depends on comparing the end
// points as whole 16-bit numbers, not per channel, and it applies to the colour part of DXT5 as
// well.
uint32_t ReferenceColor(uint32_t c0, uint32_t c1, uint32_t index, bool dxt1) {
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const uint32_t a = Channel565(c0, ch), b = Channel565(c1, ch);
    // With channel values 255 and 0, c0 > c1 gives 255, 0, 170, 85; otherwise entries 2 and 3 are
    // both (255 + 0 + 1) / 2 = 128. The added 1 rounds to nearest.
    const uint32_t v[4] = {a, b, c0 > c1 ? (2 * a + b + 1) / 3 : (a + b + 1) / 2,
                           c0 > c1 ? (a + 2 * b + 1) / 3 : (a + b + 1) / 2};
    out |= v[index] << (8 * ch);
  }
  // Only index 3 with c0 <= c1 stays at alpha 0, and it keeps the midpoint colour. For DXT5 the
  // top byte is left at zero so the caller can OR in the interpolated alpha.
  if (dxt1 && (c0 > c1 || index != 3)) out |= 0xFF000000u;
  return out;
}

// Two modes again: a0 > a1 gives six steps between the ends, otherwise four steps plus the fixed
// values 0 and 255. Adding 3 before / 7 and 2 before / 5 rounds to nearest. With a0 = 200, a1 =
// 60, index 2 is (1200 + 60 + 3) / 7 = 180.
uint32_t ReferenceAlpha(uint32_t a0, uint32_t a1, uint32_t index) {
  if (index < 2) return index == 0 ? a0 : a1;
  if (a0 > a1) return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
  if (index >= 6) return index == 6 ? 0 : 255;
  return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
}

TEST(ImgBltDxtDecode, Dxt1AndDxt5MatchAPlainTexelDecode) {
  // Random blocks with end points forced into each mode (first above,
  // below, equal) and to the ends of their range; a level with partial
  // blocks on the right and bottom edges.
  constexpr uint32_t kWidth = 126, kHeight = 66, kAcross = 32, kDown = 17;
  std::mt19937 rng(56);
  // Draws a pair of end points and packs them as one word, the first in the low part. Equal ends
  // belong to the same mode as first below second, so they need their own case.
  const auto endPoints = [&](uint32_t mask) {
    uint32_t first = rng() & mask, second = rng() & mask;
    switch (rng() % 6) {
      case 0: if (first < second) std::swap(first, second); break;
      case 1: if (first > second) std::swap(first, second); break;
      case 2: second = first; break;
      case 3: first = mask; second = 0; break;
      case 4: first = 0; second = mask; break;
      default: break;
    }
    // Alpha ends are 8 bits each and colour ends 16, so the mask also decides the shift.
    return first | second << (mask == 0xFF ? 8 : 16);
  };
  std::vector<uint32_t> dxt1(kAcross * kDown * 2), dxt5(kAcross * kDown * 4);
  for (uint32_t i = 0; i < kAcross * kDown; ++i) {
    dxt1[2 * i] = endPoints(0xFFFF);
    dxt1[2 * i + 1] = uint32_t(rng());
    // The two alpha ends fill the low 16 bits; the random upper half is the first 16 of the 48
    // index bits.
    dxt5[4 * i] = endPoints(0xFF) | uint32_t(rng()) << 16;
    dxt5[4 * i + 1] = uint32_t(rng());
    dxt5[4 * i + 2] = endPoints(0xFFFF);
    dxt5[4 * i + 3] = uint32_t(rng());
  }
  // 126 x 66 leaves two columns in the last block column and two rows in the last block row. The
  // canary exposes pixels that were never written.
  std::vector<uint32_t> out1(kWidth * kHeight, kCanary), out5(kWidth * kHeight, kCanary);
  Convert(ImgBltDecodeDxt1, out1.data(), kWidth * 4, dxt1.data(), kAcross * 8, {kWidth, kHeight});
  Convert(ImgBltDecodeDxt5, out5.data(), kWidth * 4, dxt5.data(), kAcross * 16, {kWidth, kHeight});

  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Pixel (5, 6) is in block 1 * 32 + 1 = 33 and is texel 2 * 4 + 1 = 9 of it.
      const uint32_t block = y / 4 * kAcross + x / 4, texel = y % 4 * 4 + x % 4;
      const uint32_t* b1 = &dxt1[2 * block];
      const uint32_t want1 = ReferenceColor(b1[0] & 0xFFFF, b1[0] >> 16, b1[1] >> (2 * texel) & 3, true);
      ASSERT_EQ(out1[y * kWidth + x], want1) << std::hex << "DXT1 " << b1[0] << " " << b1[1] << std::dec
                                             << " at " << x << "," << y;
      const uint32_t* b5 = &dxt5[4 * block];
      // Joins the 48 index bits before shifting, because texel 5 uses bits 15 to 17 and so
      // straddles the two words.
      const uint64_t alphaBits = (uint64_t(b5[0]) >> 16 | uint64_t(b5[1]) << 16) >> (3 * texel) & 7;
      const uint32_t want5 = ReferenceColor(b5[2] & 0xFFFF, b5[2] >> 16, b5[3] >> (2 * texel) & 3, false) |
                             ReferenceAlpha(b5[0] & 0xFF, b5[0] >> 8 & 0xFF, uint32_t(alphaBits)) << 24;
      ASSERT_EQ(out5[y * kWidth + x], want5) << std::hex << "DXT5 " << b5[0] << " " << b5[1] << " " << b5[2]
                                             << " " << b5[3] << std::dec << " at " << x << "," << y;
    }
  }
}

// ---------------------------------------------------------------------------
// Block to block

uint32_t Nibble(const uint32_t* alpha, int i) { return alpha[i / 8] >> (4 * (i % 8)) & 0xF; }

TEST(ImgBltDxtConvert, Dxt1ToDxt3AndDxt5) {
  // In four, c0 is above c1, so index 3 is opaque. The other two have c0 below c1, where index 3
  // is transparent: in clear that is every texel, in three the byte 0xC3 makes it texels 0 and 3.
  const std::array<uint32_t, 2> four = {0x001FF800, 0x1B1B1B1B}, clear = {0xF800001F, 0xFFFFFFFF},
                                three = {0xF800001F, 0x000000C3};
  auto d3 = One<4>(ImgBltDxt1ToDxt3, four);
  EXPECT_EQ(d3, (std::array<uint32_t, 4>{0xFFFFFFFF, 0xFFFFFFFF, four[0], four[1]}));
  d3 = One<4>(ImgBltDxt1ToDxt3, clear);
  EXPECT_EQ(d3, (std::array<uint32_t, 4>{0, 0, clear[0], clear[1]}));
  d3 = One<4>(ImgBltDxt1ToDxt3, three);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Nibble(d3.data(), i), (i == 0 || i == 3) ? 0u : 15u) << i;

  auto d5 = One<4>(ImgBltDxt1ToDxt5, four);
  EXPECT_EQ(d5, (std::array<uint32_t, 4>{0xFFFFFFFF, 0xFFFFFFFF, four[0], four[1]}));
  d5 = One<4>(ImgBltDxt1ToDxt5, three);
  EXPECT_EQ(d5[2], three[0]);
  EXPECT_EQ(d5[3], three[1]);
  uint32_t t[16];
  // The alpha is decoded rather than compared as words, since different end points and indices can
  // stand for the same values.
  ImgDxtDecodeBlock(t, d5.data(), IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i] >> 24, (i == 0 || i == 3) ? 0u : 255u) << i;
}

TEST(ImgBltDxtConvert, Dxt5ToDxt3NarrowsEachAlpha) {
  // a0 = 8, a1 = 9 (six-value mode): texel 0 index 0 (8), texel 1 index 1 (9),
  // texel 2 index 6 (0), texel 3 index 7 (255).
  const uint32_t bits = 0 | 1 << 3 | 6 << 6 | 7 << 9;
  const std::array<uint32_t, 4> src = {8 | 9 << 8 | bits << 16, 0, 0x12345678, 0x9ABCDEF0};
  const auto d = One<4>(ImgBltDxt5ToDxt3, src);
  // A nibble step is 17, so 8 lies just under half a step and becomes 0, while 9 lies just over it
  // and becomes 1.
  EXPECT_EQ(Nibble(d.data(), 0), 0u);
  EXPECT_EQ(Nibble(d.data(), 1), 1u);
  EXPECT_EQ(Nibble(d.data(), 2), 0u);
  EXPECT_EQ(Nibble(d.data(), 3), 15u);
  EXPECT_EQ(d[2], src[2]);
  EXPECT_EQ(d[3], src[3]);
}

// Gives the expected bits where a conversion cannot copy. The comparison therefore pins the alpha
// kind and treatment the conversion must use, not the quality of the encoding.
std::array<uint32_t, 2> EncodedDxt1(uint32_t* texels, uint32_t kind, uint32_t treatment) {
  uint32_t out[4], n;
  ImgDxtEncodeBlock(out, &n, texels, kind, treatment);
  return {out[0], out[1]};
}

TEST(ImgBltDxtConvert, Dxt3ToDxt1) {
  struct Case {
    const char* what;
    std::array<uint32_t, 4> src;
    // True where the colour words must arrive unchanged. Index 3 under c0 < c1 rules that out,
    // because DXT1 would read it as transparent.
    bool copied;
  } copies[] = {
      {"opaque four-colour: copied", {0xFFFFFFFF, 0xFFFFFFFF, 0x001FF800, 0x1B1B1B1B}, true},
      {"opaque, c0 < c1 without index 3: copied", {0xFFFFFFFF, 0xFFFFFFFF, 0xF800001F, 0x26262626}, true},
      {"opaque, c0 < c1 with index 3: re-encoded", {0xFFFFFFFF, 0xFFFFFFFF, 0xF800001F, 0x000000C0}, false},
  };
  for (const Case& c : copies) {
    const auto d = One<2>(ImgBltDxt3ToDxt1, c.src);
    if (c.copied) {
      EXPECT_EQ(d[0], c.src[2]) << c.what;
      EXPECT_EQ(d[1], c.src[3]) << c.what;
    }
    uint32_t t[16];
    ImgDxtDecodeBlock(t, d.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i] >> 24, 255u) << c.what << " texel " << i;
  }
  // Fully transparent: a three-colour block of the source's c0, all index 3.
  const auto clear = One<2>(ImgBltDxt3ToDxt1, std::array<uint32_t, 4>{0, 0, 0x1234F00D, 0x55});
  // Equal end points select the three-colour mode, so index 3 is transparent; the source's own
  // indices, 0x55, play no part.
  EXPECT_EQ(clear, (std::array<uint32_t, 2>{0xF00DF00D, 0xFFFFFFFF}));
  // Mixed alpha: decoded and encoded with alpha kind 1.
  const std::array<uint32_t, 4> mixed = {0x0F0F0F0F, 0xFF00FF00, 0x001FF800, 0xE4E4E4E4};
  uint32_t t[16];
  ImgDxtDecodeBlock(t, mixed.data(), IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS);
  EXPECT_EQ(One<2>(ImgBltDxt3ToDxt1, mixed), EncodedDxt1(t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS));
}

TEST(ImgBltDxtConvert, DxtlToDxt1) {
  const uint32_t colour[2] = {0x001FF800, 0x1B1B1B1B};
  struct Case {
    const char* what;
    uint32_t part[2];
    std::array<uint32_t, 2> want;  // {0, 0}: the general step
  } cases[] = {
      {"bright: a0 = 255, every index 0", {0x00FF, 0}, {colour[0], colour[1]}},
      {"bright: a1 >= a0, every index 7", {0xFFFF0000 | 10 | 10 << 8, 0xFFFFFFFF}, {colour[0], colour[1]}},
      {"dark: a1 = 0, every index 1", {0x92490000 | 77, 0x24924924}, {0x0001, 0x55555555}},
      {"dark: a0 = 0, every index 0", {0x3000, 0}, {0x0001, 0x55555555}},
      {"in between", {0x20C0 | 0x4924u << 16, 0x00249249}, {0, 0}},
  };
  for (const Case& c : cases) {
    const std::array<uint32_t, 4> src = {c.part[0], c.part[1], colour[0], colour[1]};
    const auto d = One<2>(ImgBltDxtlToDxt1, src);
    if (c.want[0] | c.want[1]) {
      // The dark result has c0 = 1 above c1 = 0 and index 1 everywhere: opaque black in
      // four-colour mode.
      EXPECT_EQ(d, c.want) << c.what;
    } else {
      uint32_t t[16];
      ImgDxtDecodeBlock(t, src.data(), IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
      EXPECT_EQ(d, EncodedDxt1(t, IMG_DXT_OPAQUE, IMG_DXT_PREMULTIPLIED)) << c.what;
      // Strictly c0 > c1, because with equal or reversed ends index 3 would be transparent.
      EXPECT_GT(d[0] & 0xFFFF, d[0] >> 16) << c.what;
    }
  }
  // Full brightness over a colour part whose index 3 would turn transparent.
  const std::array<uint32_t, 4> risky = {0x00FF, 0, 0xF800001F, 0xC0};
  const auto d = One<2>(ImgBltDxtlToDxt1, risky);
  uint32_t t[16];
  ImgDxtDecodeBlock(t, d.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i] >> 24, 255u) << i;
}

TEST(ImgBltDxtConvert, DxtaToDxt5IsWhiteWithTheAlpha) {
  const std::array<uint32_t, 2> src = {0xC68800FF, 0xFA};
  const auto d = One<4>(ImgBltDxtaToDxt5, src);
  // 0xFFFEFFFF is c0 = 0xFFFF above c1 = 0xFFFE; with all indices 0 every texel takes c0, which is
  // white.
  EXPECT_EQ(d, (std::array<uint32_t, 4>{src[0], src[1], 0xFFFEFFFF, 0}));
  std::array<uint32_t, 16> white{}, alpha{};
  Convert(ImgBltDecodeDxt5, white.data(), 16, d.data(), 16, {4, 4});
  Convert(ImgBltDecodeDxta, alpha.data(), 16, src.data(), 8, {4, 4});
  EXPECT_EQ(white, alpha);
}

TEST(ImgBltDxtConvert, Dxt1PreserveRgb) {
  // The byte 0x44 uses only indices 0 and 1, so threeDest is opaque although it is in three-colour
  // mode; holes is transparent at texels 0 and 3.
  const std::array<uint32_t, 2> four = {0x001FF800, 0xE4E4E4E4}, clear = {0xF800001F, 0xFFFFFFFF},
                                threeDest = {0x07E0001F, 0x44444444}, holes = {0xF800001F, 0x000000C3};
  // Shortcuts: both four-colour, or both fully transparent.
  const std::array<uint32_t, 2> otherFour = {0x0000FFFF, 0x12345678};
  EXPECT_EQ(One<2>(ImgBltDxt1PreserveRgb, four, otherFour), otherFour);
  const std::array<uint32_t, 2> otherClear = {0x07E00001, 0xFFFFFFFF};
  EXPECT_EQ(One<2>(ImgBltDxt1PreserveRgb, clear, otherClear), otherClear);

  // An opaque source over a three-colour destination: every texel opaque, in
  // the destination's own colours (not its smaller end colour throughout).
  uint32_t before[16], after[16];
  ImgDxtDecodeBlock(before, threeDest.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  auto d = One<2>(ImgBltDxt1PreserveRgb, four, threeDest);
  ImgDxtDecodeBlock(after, d.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(after[i] >> 24, 255u) << i;
    for (int sh : {0, 8, 16}) {
      // Encoding again may move a channel by about one five-bit step, which is 8 out of 255.
      EXPECT_LE(std::abs(int(after[i] >> sh & 0xFF) - int(before[i] >> sh & 0xFF)), 8) << i;
    }
  }
  // Holes in the source: the destination's colours encoded with the source's
  // transparency.
  d = One<2>(ImgBltDxt1PreserveRgb, holes, four);
  ImgDxtDecodeBlock(before, four.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  // Clears only the alpha byte of the two holes; their colour still goes into the encoder.
  for (int i = 0; i < 16; ++i) before[i] = (i == 0 || i == 3) ? before[i] & 0xFFFFFF : before[i];
  EXPECT_EQ(d, EncodedDxt1(before, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS));
  ImgDxtDecodeBlock(after, d.data(), IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i] >> 24, (i == 0 || i == 3) ? 0u : 255u) << i;
}

TEST(ImgBltDxtConvert, AlphaOnlyConversionsKeepTheColourPart) {
  const std::array<uint32_t, 4> dest = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  const std::array<uint32_t, 4> src16 = {0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD};
  // The old destination goes in as the last argument, so a colour word that was touched would
  // differ from 0x33333333 or 0x44444444.
  EXPECT_EQ(One<4>(ImgBltCopyAlphaBlocks, src16, dest),
            (std::array<uint32_t, 4>{0xAAAAAAAA, 0xBBBBBBBB, dest[2], dest[3]}));
  const std::array<uint32_t, 2> dxta = {8 | 9 << 8 | (0 | 1 << 3 | 6 << 6 | 7 << 9) << 16, 0};
  EXPECT_EQ(One<4>(ImgBltDxtaToDxt5PreserveRgb, dxta, dest), (std::array<uint32_t, 4>{dxta[0], dxta[1], dest[2], dest[3]}));
  const auto d3 = One<4>(ImgBltDxtaToDxt3PreserveRgb, dxta, dest);
  EXPECT_EQ(d3[0], 0x0000F010u);  // texels 0..3: 0, 1, 0, 15; the rest 8 -> 0
  EXPECT_EQ(d3[1], 0u);
  EXPECT_EQ(d3[2], dest[2]);
  EXPECT_EQ(d3[3], dest[3]);
}

TEST(ImgBltDxtConvert, WidePitchesLeaveTheGap) {
  // 8 x 8 pixels: 2 x 2 blocks of DXT1 into DXT3 rows with 8 spare bytes each
  // side; a partial width of 5 still converts whole blocks.
  std::vector<uint32_t> src(2 * (4 + 2), 0);
  for (int r = 0; r < 2; ++r) {
    for (int b = 0; b < 2; ++b) {
      src[r * 6 + b * 2] = 0x001FF800;
      // Each block gets its own index word, ending in 0x1B to 0x1E, so blocks taken from the wrong
      // place are noticed.
      src[r * 6 + b * 2 + 1] = 0x1B1B1B1B + r * 2 + b;
    }
    src[r * 6 + 4] = src[r * 6 + 5] = kCanary;
  }
  std::vector<uint32_t> dest(2 * (8 + 2), kCanary);
  // The pitches of 40 and 24 bytes are two blocks plus 8 spare bytes. Width 5 reaches into the
  // second block, so both blocks of each row are converted and only the last two words stay
  // canary.
  Convert(ImgBltDxt1ToDxt3, dest.data(), 40, src.data(), 24, {5, 8});
  for (int r = 0; r < 2; ++r) {
    for (int b = 0; b < 2; ++b) {
      const uint32_t* blk = dest.data() + r * 10 + b * 4;
      EXPECT_EQ(blk[0], 0xFFFFFFFFu);
      EXPECT_EQ(blk[3], 0x1B1B1B1Bu + r * 2 + b);
    }
    EXPECT_EQ(dest[r * 10 + 8], kCanary);
    EXPECT_EQ(dest[r * 10 + 9], kCanary);
  }
}

}  // namespace

// Blending and channel-preserving conversions: the blend rule, the pixel
// blends, the blends between block formats with their shortcuts, and the
// encoders that keep half of the destination.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

void Convert(ImgBltFunc fn, void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
         uint32_t* destPalette = nullptr, const uint8_t* map = nullptr, const uint32_t* sourcePalette = nullptr) {
  fn(dest, destPalette, map, destPitch, source, sourcePalette, sourcePitch, size);
}

// One pixel of `Bytes` bytes through a conversion.
uint32_t OnePixel(ImgBltFunc fn, uint32_t source, uint32_t sourceBytes, uint32_t dest, uint32_t destBytes) {
  Convert(fn, &dest, destBytes, &source, sourceBytes, {1, 1});
  return destBytes == 4 ? dest : dest & ((1u << (8 * destBytes)) - 1);
}

// One block through a block conversion.
template <size_t D, size_t S>
std::array<uint32_t, D> OneBlock(ImgBltFunc fn, const std::array<uint32_t, S>& source, std::array<uint32_t, D> dest) {
  Convert(fn, dest.data(), uint32_t(D * 4), source.data(), uint32_t(S * 4), {4, 4});
  return dest;
}

// The 16 texels a block decodes to.
template <size_t W>
std::array<uint32_t, 16> Texels(ImgBltFunc decode, const std::array<uint32_t, W>& block) {
  std::array<uint32_t, 16> out{};
  Convert(decode, out.data(), 16, block.data(), uint32_t(W * 4), {4, 4});
  return out;
}

uint32_t T(uint32_t k, uint32_t x) { return ImgBltBlendTable[k][x]; }

// ---------------------------------------------------------------------------
// The rule

TEST(ImgBltBlend, WeightAndRule) {
  EXPECT_EQ(ImgBltBlendWeight(8), 0u);
  EXPECT_EQ(ImgBltBlendWeight(9), 1u);
  EXPECT_EQ(ImgBltBlendWeight(255), 15u);
  for (uint32_t n = 0; n < 16; ++n) EXPECT_EQ(ImgBltBlendWeight(n * 17), n) << n;
  for (uint32_t a = 0; a < 256; ++a) ASSERT_EQ(ImgBltBlendWeight(a), (a * 15 + 128) / 255) << a;

  struct Case {
    const char* what;
    uint32_t source, dest, want, wantKeepingAlpha;
  } cases[] = {
      {"alpha 0 keeps colour and alpha", 0x00FF8040, 0x7F102030, 0x7F102030, 0x7F102030},
      {"alpha 255 replaces", 0xFF123456, 0x40ABCDEF, 0xFF123456, 0x40123456},
      {"alpha 8 weighs 0", 0x08FFFFFF, 0x80000000, 0x80000000, 0x80000000},
      {"alpha 9 weighs 1", 0x09FFFFFF, 0x80000000, 0x80111111, 0x80111111},
      {"weight 8 over black", 0x88FF0000, 0xFF000000, 0xFF000000 | (T(8, 255) << 16), 0xFF000000 | (T(8, 255) << 16)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImgBltBlendPixel(c.source, c.dest), c.want) << c.what;
    EXPECT_EQ(ImgBltBlendPixel(c.source, c.dest, true), c.wantKeepingAlpha) << c.what;
  }
  // Any pixel over an equal colour keeps it.
  std::mt19937 rng(132);
  for (int i = 0; i < 10000; ++i) {
    const uint32_t p = uint32_t(rng()), q = (uint32_t(rng()) & 0xFF000000u) | (p & 0xFFFFFF);
    ASSERT_EQ(ImgBltBlendPixel(p, q) & 0xFFFFFF, p & 0xFFFFFF) << std::hex << p;
  }
}

// The vector paths of the ARGB 8888 blend against the table, for every source
// alpha, source value and destination value in every channel. A row of 263
// pixels runs the widest path, the narrower one and the one-pixel tail.
TEST(ImgBltBlend, Argb8888BlendGivesTheTableForEveryValue) {
  constexpr uint32_t kWidth = 263;
  std::vector<uint32_t> source(kWidth * 256), dest(kWidth * 256);
  {
    const ImgBltFunc fn = ImgBltBlendArgb8888;
    for (uint32_t pass = 0; pass < 86; ++pass) {
      const uint32_t d[3] = {pass, pass + 85, (pass + 170) & 0xFF};
      for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t x = 0; x < kWidth; ++x) {
          source[a * kWidth + x] = a << 24 | (x & 0xFF) * 0x010101u;
          dest[a * kWidth + x] = ((x * 7 + a) & 0xFF) << 24 | d[2] << 16 | d[1] << 8 | d[0];
        }
      }
      const std::vector<uint32_t> before = dest;
      Convert(fn, dest.data(), kWidth * 4, source.data(), kWidth * 4, {kWidth, 256});
      for (uint32_t i = 0; i < kWidth * 256; ++i) {
        const uint32_t s = source[i], k = ImgBltBlendWeight(s >> 24), da = before[i] >> 24;
        uint32_t want = (s >> 24 > da ? s >> 24 : da) << 24;
        for (int ch = 0; ch < 3; ++ch) want |= (T(k, s >> (8 * ch) & 0xFF) + T(15 - k, d[ch])) << (8 * ch);
        ASSERT_EQ(dest[i], want) << std::hex << "source " << s << " dest " << before[i];
      }
    }
  }
}

// Same-format blends and blending encoders, one pixel each.
TEST(ImgBltBlend, PixelFormats) {
  struct Case {
    const char* what;
    ImgBltFunc fn;
    uint32_t source, sourceBytes, dest, destBytes, want;
  } cases[] = {
      // Weight 8 red over opaque blue: red T[8][255] = 136, blue T[7][255] = 119,
      // narrowed to 4 bits 8 and 7.
      {"ARGB 4444 weighs by its nibble", ImgBltBlendArgb4444, 0x8F00, 2, 0xF00F, 2, 0xF807},
      {"ARGB 4444 encoder", ImgBltBlendEncodeArgb4444, 0x88FF0000, 4, 0xF00F, 2, 0xF807},
      {"ARGB 1555 bit clear keeps the destination", ImgBltBlendArgb1555, 0x7FFF, 2, 0x001F, 2, 0x001F},
      {"ARGB 1555 bit set takes the source", ImgBltBlendArgb1555, 0xFC00, 2, 0x001F, 2, 0xFC00},
      // The encoder mixes: red 136 -> 17, blue 119 -> 15, the larger alpha 128 sets bit 15.
      {"ARGB 1555 encoder mixes by weight", ImgBltBlendEncodeArgb1555, 0x80FF0000, 4, 0x001F, 2, 0xC40F},
      {"AL 88 opaque source", ImgBltBlendAl88, 0xFF40, 2, 0x10C0, 2, 0xFF40},
      {"AL 88 clear source", ImgBltBlendAl88, 0x0040, 2, 0x10C0, 2, 0x10C0},
      {"AL 88 weight 8", ImgBltBlendAl88, 0x88FF, 2, 0xC000, 2, 0xC000 | T(8, 255)},
      {"AL 44 on widened nibbles", ImgBltBlendAl44, 0x8F, 1, 0xF0, 1, 0xF8},
      {"AL 8 weight from its own byte", ImgBltBlendAl8, 0x80, 1, 0x00, 1, 68},
      {"AL 8 over itself", ImgBltBlendAl8, 0x5A, 1, 0x5A, 1, 0x5A},
      {"A 8 takes the larger", ImgBltBlendA8, 0x40, 1, 0x90, 1, 0x90},
      {"A 8 encoder takes the larger alpha", ImgBltBlendEncodeA8, 0xC0123456, 4, 0x90, 1, 0xC0},
      {"RGB 565 destination is opaque", ImgBltBlendEncodeRgb565, 0x00FFFFFF, 4, 0x1234, 2, 0x1234},
      {"RGB 565 opaque source", ImgBltBlendEncodeRgb565, 0xFFFF0000, 4, 0x1234, 2, 0xF800},
      {"RGB 555 weight 8 over black", ImgBltBlendEncodeRgb555, 0x88FF0000, 4, 0x0000, 2, 17u << 10},
      {"RGB 888 weight 8 over black", ImgBltBlendEncodeRgb888, 0x88FF0000, 4, 0xAA000000, 3, T(8, 255) << 16},
      {"XRGB 8888 blends its top byte as alpha", ImgBltBlendEncodeXrgb8888, 0x40000000, 4, 0x80FFFFFF, 4,
       0x80BBBBBB},  // T[11][255] = 187
      {"L 8 luminance of the blend", ImgBltBlendEncodeL8, 0xFFFF0000, 4, 0x00, 1, ImgBltLuminance(0xFFFF0000)},
      {"AL 8 encoder from its own alpha", ImgBltBlendEncodeAl8, 0x00FFFFFF, 4, 0x30, 1, 0x30},
      {"AL 88 encoder keeps the larger alpha", ImgBltBlendEncodeAl88, 0x40000000, 4, 0xFF80, 2,
       0xFF00 | (T(4, 0) + T(11, 0x80))},
      {"AL 44 encoder", ImgBltBlendEncodeAl44, 0xFFFFFFFF, 4, 0x30, 1, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnePixel(c.fn, c.source, c.sourceBytes, c.dest, c.destBytes), c.want) << c.what << std::hex;
  }
}

TEST(ImgBltBlend, P8RewritesThroughTheIndexTable) {
  // Entries 0 and 1 are both green; the map sends green to one of them.
  std::array<uint32_t, 256> destPalette{}, sourcePalette{};
  for (uint32_t i = 0; i < 256; ++i) destPalette[i] = 0xFF000000u | i * 0x010101u;
  destPalette[0] = destPalette[1] = 0xFF00FF00u;
  destPalette[2] = 0x10FF0000u;  // not opaque: never chosen for a colour
  sourcePalette[5] = 0x7FFFFFFFu;  // alpha 127: the destination's colour stays
  sourcePalette[6] = 0x80FFFFFFu;  // alpha 128: the source's colour
  uint8_t* map = ImgPalInverseMapCreate(destPalette.data());
  const uint8_t green = map[ImgEncode565(0xFF00FF00u)];
  ASSERT_EQ(destPalette[green], 0xFF00FF00u);
  const uint8_t other = green == 0 ? 1 : 0;

  uint8_t dest[4] = {other, other, 2, 9};
  const uint8_t source[4] = {5, 6, 5, 5};
  Convert(ImgBltBlendP8, dest, 4, source, 4, {4, 1}, destPalette.data(), map, sourcePalette.data());
  EXPECT_EQ(dest[0], green);  // the same colour, through the table
  EXPECT_EQ(dest[1], map[0xFFFF]);
  EXPECT_EQ(dest[2], map[IMG_PAL_INVERSE_MAP_BYTES - 1]);  // a see-through entry stays see-through
  EXPECT_EQ(dest[3], map[ImgEncode565(destPalette[9])]);

  // The encoder blends over the decoded destination entry.
  uint8_t d2[2] = {other, 9};
  const uint32_t s2[2] = {0x00FFFFFFu, 0xFF000000u};
  Convert(ImgBltBlendEncodeP8, d2, 2, s2, 8, {2, 1}, destPalette.data(), map);
  EXPECT_EQ(d2[0], green);
  EXPECT_EQ(d2[1], map[0]);
  ImgPalInverseMapFree(map);
}

// ---------------------------------------------------------------------------
// Blends between block formats

constexpr std::array<uint32_t, 4> kWhiteDxt3 = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0};

TEST(ImgBltBlendDxt, OpaqueExplicitSourceIsCopied) {
  const std::array<uint32_t, 4> source = {0xFFFFFFFF, 0xFFFFFFFF, 0x001FF800, 0x1B1B1B1B};
  const std::array<uint32_t, 4> dest = {0x12345678, 0x9ABCDEF0, 0x07E0F81F, 0x55555555};
  EXPECT_EQ(OneBlock(ImgBltBlendDxt3, source, dest), source);
  EXPECT_EQ(OneBlock(ImgBltBlendDxt3PreserveAlpha, source, dest),
            (std::array<uint32_t, 4>{dest[0], dest[1], source[2], source[3]}));
  // A clear source leaves the destination, under every flag.
  const std::array<uint32_t, 4> clear = {0, 0, 0x001FF800, 0x1B1B1B1B};
  EXPECT_EQ(OneBlock(ImgBltBlendDxt3, clear, dest), dest);
  EXPECT_EQ(OneBlock(ImgBltBlendDxt3PreserveAlpha, clear, dest), dest);
}

TEST(ImgBltBlendDxt, PremultipliedSourceSaturates) {
  // Source: every texel red 206 (5-bit 25) with alpha nibble 8, over white.
  const std::array<uint32_t, 4> source = {0x88888888, 0x88888888, 25u << 11 | (25u << 11) << 16, 0};
  const auto premultiplied = Texels(ImgBltDecodeDxt2, OneBlock(ImgBltBlendDxt2, source, kWhiteDxt3));
  const auto plain = Texels(ImgBltDecodeDxt3, OneBlock(ImgBltBlendDxt3, source, kWhiteDxt3));
  for (int i = 0; i < 16; ++i) {
    // Red min(255, 206 + T[7][255]) = 255 against T[8][206] + T[7][255] = 229;
    // green and blue T[7][255] = 119 both ways (within the coder's error).
    EXPECT_EQ(premultiplied[i] >> 16, 0xFFFFu) << i;
    EXPECT_NEAR(int(plain[i] >> 16 & 0xFF), 229, 4) << i;
    EXPECT_EQ(plain[i] >> 24, 255u) << i;
    for (const uint32_t t : {premultiplied[i], plain[i]}) EXPECT_NEAR(int(t & 0xFF), 119, 4) << i;
  }
}

TEST(ImgBltBlendDxt, Dxt1OverDxt1) {
  const std::array<uint32_t, 2> dest = {0x07E0001F, 0x00000000};  // three-colour, all blue
  const std::array<uint32_t, 2> four = {0x001FF800, 0x1B1B1B1B}, clear = {0xF800001F, 0xFFFFFFFF};
  EXPECT_EQ(OneBlock(ImgBltBlendDxt1, four, dest), four);
  EXPECT_EQ(OneBlock(ImgBltBlendDxt1, clear, dest), dest);
  EXPECT_EQ(OneBlock(ImgBltBlendDxt1PreserveAlpha, clear, dest), dest);

  // Three-colour red source, texel 0 transparent: texel 0 stays the destination's.
  const std::array<uint32_t, 2> red = {0xF800F800, 0x00000003};
  const std::array<uint32_t, 2> holed = {0x07E0001F, 0x00000003};  // blue, texel 0 transparent
  const auto out = Texels(ImgBltDecodeDxt1, OneBlock(ImgBltBlendDxt1, red, holed));
  const std::array<uint32_t, 2> twoColour = {0x001FF800, 0x44444444};  // four-colour, red and blue texels
  const auto kept = Texels(ImgBltDecodeDxt1, OneBlock(ImgBltBlendDxt1PreserveAlpha, twoColour, holed));
  EXPECT_EQ(out[0] >> 24, 0u);
  for (int i = 1; i < 16; ++i) EXPECT_EQ(out[i], 0xFFFF0000u) << i;
  const auto fourTexels = Texels(ImgBltDecodeDxt1, twoColour);
  EXPECT_EQ(kept[0] >> 24, 0u);  // the destination's alpha stays
  for (int i = 1; i < 16; ++i) EXPECT_EQ(kept[i], fourTexels[i]) << i;
}

TEST(ImgBltBlendDxt, Dxt5ToDxt1PreserveAlphaCopiesOnlyOntoFourColourBlocks) {
  // a0 = 255 and indices 0: opaque; four-colour part of red and blue texels.
  const std::array<uint32_t, 4> source = {0x000000FF, 0, 0x001FF800, 0x44444444};
  const std::array<uint32_t, 2> four = {0x0000FFFF, 0};
  EXPECT_EQ(OneBlock(ImgBltBlendDxt5ToDxt1PreserveAlpha, source, four),
            (std::array<uint32_t, 2>{source[2], source[3]}));
  // Three-colour destination with transparent texels 0 and 5: they stay transparent.
  const std::array<uint32_t, 2> holed = {0x07E0001F, 3u | 3u << 10};
  const auto out = Texels(ImgBltDecodeDxt1, OneBlock(ImgBltBlendDxt5ToDxt1PreserveAlpha, source, holed));
  const auto want = Texels(ImgBltDecodeDxt1, std::array<uint32_t, 2>{source[2], source[3]});
  for (int i = 0; i < 16; ++i) {
    if (i == 0 || i == 5) EXPECT_EQ(out[i] >> 24, 0u) << i;
    else EXPECT_EQ(out[i], want[i]) << i;
  }
}

// Every uniform source of each alpha layout takes its shortcut, and the
// result decodes to what the rule gives: the source's texels for an opaque
// block, the destination untouched for a clear one.
TEST(ImgBltBlendDxt, UniformSourceShortcutsMatchTheRule) {
  const uint32_t ones = 0xFFFFFFFFu;
  struct Alpha {
    const char* what;
    uint32_t w0, w1;
    bool opaque;
  };
  const Alpha explicitParts[] = {{"explicit opaque", ones, ones, true}, {"explicit clear", 0, 0, false}};
  const Alpha interpolatedParts[] = {
      {"a0 255, indices 0", 0x00FF, 0, true},
      {"a1 >= a0, indices 7", 0xFFFF0000u | 0x4010, ones, true},
      {"a1 0, indices 1", 0x9249u << 16 | 0x0040, 0x24924924u, false},
      {"a0 0, indices 0", 0x3000, 0, false},
  };
  struct Conv {
    const char* what;
    ImgBltFunc fn, decodeSource, decodeDest;
    bool interpolated, intoDxt1;
  } convs[] = {
      {"DXT2", ImgBltBlendDxt2, ImgBltDecodeDxt2, ImgBltDecodeDxt2, false, false},
      {"DXT3", ImgBltBlendDxt3, ImgBltDecodeDxt3, ImgBltDecodeDxt3, false, false},
      {"DXT4", ImgBltBlendDxt4, ImgBltDecodeDxt4, ImgBltDecodeDxt4, true, false},
      {"DXT5", ImgBltBlendDxt5, ImgBltDecodeDxt5, ImgBltDecodeDxt5, true, false},
      {"DXT2 to DXT3", ImgBltBlendDxt2ToDxt3, ImgBltDecodeDxt2, ImgBltDecodeDxt3, false, false},
      {"DXT2 to DXT1", ImgBltBlendDxt2ToDxt1, ImgBltDecodeDxt2, ImgBltDecodeDxt1, false, true},
      {"DXT3 to DXT1", ImgBltBlendDxt3ToDxt1, ImgBltDecodeDxt3, ImgBltDecodeDxt1, false, true},
  };
  std::mt19937 rng(1321);
  for (const Conv& c : convs) {
    for (const Alpha& a : c.interpolated ? std::vector<Alpha>(std::begin(interpolatedParts), std::end(interpolatedParts))
                                         : std::vector<Alpha>(std::begin(explicitParts), std::end(explicitParts))) {
      for (int trial = 0; trial < 20; ++trial) {
        uint32_t c0 = rng() & 0xFFFF, c1 = rng() & 0xFFFF;
        if (c0 <= c1) std::swap(c0, c1), c0 |= 1;  // a four-colour part
        if (c0 == c1) continue;
        const std::array<uint32_t, 4> source = {a.w0, a.w1, c0 | c1 << 16, uint32_t(rng())};
        if (c.intoDxt1) {
          const std::array<uint32_t, 2> dest = {uint32_t(rng()), uint32_t(rng())};
          const auto out = OneBlock(c.fn, source, dest);
          if (!a.opaque) {
            EXPECT_EQ(out, dest) << c.what << " " << a.what;
            continue;
          }
          const auto got = Texels(c.decodeDest, out), want = Texels(c.decodeSource, source);
          for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], want[i] | 0xFF000000u) << c.what << " " << a.what << " " << i;
        } else {
          const std::array<uint32_t, 4> dest = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
          const auto out = OneBlock(c.fn, source, dest);
          if (!a.opaque) {
            EXPECT_EQ(out, dest) << c.what << " " << a.what;
            continue;
          }
          EXPECT_EQ(Texels(c.decodeDest, out), Texels(c.decodeSource, source)) << c.what << " " << a.what;
        }
      }
    }
  }
}

// A 16-byte source's colour part in three-colour mode decodes index 3 as an
// opaque colour; copied into a DXT1 block it would turn transparent.
TEST(ImgBltBlendDxt, OpaqueSourceIntoDxt1StaysOpaque) {
  const std::array<uint32_t, 4> dxt3 = {0xFFFFFFFF, 0xFFFFFFFF, 0xF800001F, 0xFFFF0000};  // c0 < c1, index 3 used
  const std::array<uint32_t, 4> dxt2 = dxt3;
  const std::array<uint32_t, 4> dxt5 = {0x00FF, 0, dxt3[2], dxt3[3]};
  const std::array<uint32_t, 2> dest = {0x0000FFFF, 0};  // four-colour white
  using Case = std::pair<ImgBltFunc, std::array<uint32_t, 4>>;
  for (const auto& [fn, source] : {Case{ImgBltBlendDxt3ToDxt1, dxt3}, Case{ImgBltBlendDxt2ToDxt1, dxt2},
                                   Case{ImgBltBlendDxt5ToDxt1PreserveAlpha, dxt5}}) {
    const auto out = Texels(ImgBltDecodeDxt1, OneBlock(fn, source, dest));
    const auto want = Texels(ImgBltDecodeDxt3, dxt3);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(out[i] >> 24, 255u) << i;
      // Re-encoded: the colour within the coder's error.
      for (int ch = 0; ch < 24; ch += 8) EXPECT_NEAR(int(out[i] >> ch & 0xFF), int(want[i] >> ch & 0xFF), 8) << i;
    }
  }
}

TEST(ImgBltBlendDxt, Dxt5PreserveRgbKeepsTheDestinationColour) {
  const std::array<uint32_t, 4> opaque = {0x00FF, 0, 0x001FF800, 0x1B1B1B1B};
  const std::array<uint32_t, 4> dest = {0x0040, 0, 0x07E0F81F, 0x55555555};
  EXPECT_EQ(OneBlock(ImgBltBlendDxt5PreserveRgb, opaque, dest),
            (std::array<uint32_t, 4>{opaque[0], opaque[1], dest[2], dest[3]}));
  // A mixed source: the destination's colours, the larger alpha.
  const std::array<uint32_t, 4> mixed = {0x80 | 0x10 << 8 | 1u << 16, 0, 0x001FF800, 0x1B1B1B1B};
  const auto out = Texels(ImgBltDecodeDxt5, OneBlock(ImgBltBlendDxt5PreserveRgb, mixed, dest));
  const auto colours = Texels(ImgBltDecodeDxt5, dest);
  EXPECT_EQ(out[0] >> 24, 0x40u);  // 0x40 over 0x10 (index 1)
  EXPECT_EQ(out[1] >> 24, 0x80u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i] & 0xFFFFFF, colours[i] & 0xFFFFFF) << i;
}

// ---------------------------------------------------------------------------
// Blending encoders and the encoders that keep half of the destination

TEST(ImgBltBlendDxt, EncodersKeepTheDestinationHalf) {
  constexpr ImgSize kSize{10, 7};  // partial blocks on both edges
  constexpr uint32_t kAcross = 3, kDown = 2;
  std::mt19937 rng(67);
  std::vector<uint32_t> source(kSize.width * kSize.height);
  for (uint32_t& p : source) p = uint32_t(rng());
  std::vector<uint32_t> dest(kAcross * kDown * 4);
  for (uint32_t& w : dest) w = uint32_t(rng());
  for (const ImgBltFunc fn : {ImgBltEncodeDxt3PreserveRgb, ImgBltEncodeDxt5PreserveRgb}) {
    std::vector<uint32_t> out = dest;
    Convert(fn, out.data(), kAcross * 16, source.data(), kSize.width * 4, kSize);
    for (uint32_t b = 0; b < kAcross * kDown; ++b) {
      EXPECT_EQ(out[4 * b + 2], dest[4 * b + 2]) << b;
      EXPECT_EQ(out[4 * b + 3], dest[4 * b + 3]) << b;
    }
  }
  // Keeping the alpha through the blending encoder: the explicit nibbles
  // re-encode to themselves.
  std::vector<uint32_t> out = dest;
  Convert(ImgBltBlendEncodeDxt3PreserveAlpha, out.data(), kAcross * 16, source.data(), kSize.width * 4, kSize);
  for (uint32_t b = 0; b < kAcross * kDown; ++b) {
    EXPECT_EQ(out[4 * b], dest[4 * b]) << b;
    EXPECT_EQ(out[4 * b + 1], dest[4 * b + 1]) << b;
  }
}

TEST(ImgBltBlendDxt, Dxt1HalfEncoders) {
  std::array<uint32_t, 16> source;
  for (int i = 0; i < 16; ++i) source[i] = (i % 3 == 0 ? 0x00000000u : 0xFF000000u) | 0xFF0000;  // red
  const std::array<uint32_t, 2> holed = {0x001F001F, 3u | 3u << 8};  // blue, texels 0 and 4 transparent

  // Preserve rgb: the destination's blue, transparent where the source is.
  std::array<uint32_t, 2> out = holed;
  Convert(ImgBltEncodeDxt1PreserveRgb, out.data(), 8, source.data(), 16, {4, 4});
  auto t = Texels(ImgBltDecodeDxt1, out);
  for (int i = 0; i < 16; ++i) {
    if (i % 3 == 0) EXPECT_EQ(t[i] >> 24, 0u) << i;
    else EXPECT_EQ(t[i], 0xFF0000FFu) << i;
  }
  // Preserve alpha: the source's red, transparent where the destination is.
  out = holed;
  Convert(ImgBltEncodeDxt1PreserveAlpha, out.data(), 8, source.data(), 16, {4, 4});
  t = Texels(ImgBltDecodeDxt1, out);
  for (int i = 0; i < 16; ++i) {
    if (i == 0 || i == 4) EXPECT_EQ(t[i] >> 24, 0u) << i;
    else EXPECT_EQ(t[i], 0xFFFF0000u) << i;
  }
}

// The direct blend from ARGB 4444 gives the two-step route's bits.
TEST(ImgBltBlendDxt, Argb4444ToDxt5EqualsWideningThenBlending) {
  constexpr ImgSize kSize{9, 6};
  std::mt19937 rng(154);
  std::vector<uint16_t> source(kSize.width * kSize.height);
  for (uint16_t& p : source) p = uint16_t(rng());
  std::vector<uint32_t> wide(source.size());
  Convert(ImgBltDecodeArgb4444, wide.data(), kSize.width * 4, source.data(), kSize.width * 2, kSize);
  std::vector<uint32_t> dest(3 * 2 * 4);
  for (uint32_t& w : dest) w = uint32_t(rng());
  std::vector<uint32_t> direct = dest, twoStep = dest;
  Convert(ImgBltBlendArgb4444ToDxt5, direct.data(), 48, source.data(), kSize.width * 2, kSize);
  Convert(ImgBltBlendEncodeDxt5, twoStep.data(), 48, wide.data(), kSize.width * 4, kSize);
  EXPECT_EQ(direct, twoStep);
  EXPECT_NE(direct, dest);
}

TEST(ImgBltBlendDxt, BlendingEncoderBlendsEachTexel) {
  // Weight 8 red over a white DXT3 block: every texel T[8][255] + T[7][255] red
  // (255), T[7][255] green and blue, opaque.
  std::array<uint32_t, 16> source;
  source.fill(0x88FF0000u);
  std::array<uint32_t, 4> dest = kWhiteDxt3;
  Convert(ImgBltBlendEncodeDxt3, dest.data(), 16, source.data(), 16, {4, 4});
  const auto t = Texels(ImgBltDecodeDxt3, dest);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(t[i] >> 24, 255u);
    EXPECT_EQ(t[i] >> 16 & 0xFF, 255u);
    EXPECT_NEAR(int(t[i] & 0xFF), int(T(7, 255)), 4) << i;
  }
}

}  // namespace

// The DXT block coder: decoding rules, the packed interpolation, encoder
// cases, invariants over many blocks, the one-colour block's stability, and
// cross-checks against libsquish's decoder.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Tests the DXT block coder in both directions, one block of 16 ARGB texels at a time. Worked
// cases pin down single rules of the decoder and the encoder, and exhaustive loops compare the
// packed interpolation and the alpha table with plain arithmetic. MakeBlock supplies seeded random
// blocks to two tests: one encodes and decodes them and bounds the error, the other holds the
// colour search against Model, a scalar version of it. The decoder is also compared with
// libsquish. The encoder may rewrite the texels it is given, so tests keep a copy where they need
// the originals.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// Shift 0 picks blue, 8 green, 16 red and 24 alpha.
uint32_t Ch(uint32_t texel, int shift) { return texel >> shift & 0xFF; }

// Indices 0..7 in texels 0..7 of an interpolated part with these end values.
void AlphaRamp(uint32_t a0, uint32_t a1, uint32_t out[2]) {
  uint32_t bits = 0;
  // Three bits a texel from the bottom up, which gives 0xFAC688; texels 8 to 15 keep index 0.
  for (uint32_t i = 0; i < 8; ++i) bits |= i << (3 * i);
  // The end values take the low 16 bits, so the index bits are split: for 255 and 0 the words are
  // 0xC68800FF and 0xFA.
  out[0] = a0 | a1 << 8 | (bits & 0xFFFF) << 16;
  out[1] = bits >> 16;
}

// ---------------------------------------------------------------------------
// Decoding rules

struct DecodeCase {
  const char* what;
  // An 8-byte part uses the first two words and leaves the rest 0. In a colour part the first word
  // holds c0 in its low half and c1 in its high half, and the second holds two index bits a texel
  // from the bottom up, so 0xE4 gives texels 0 to 3 the entries 0 to 3.
  uint32_t words[4];
  uint32_t kind, treatment;
  std::vector<uint32_t> texels;  // expected texels 0, 1, ...
};

TEST(ImgDxtDecode, ExamplesOfTheRules) {
  uint32_t ramp255[2], ramp0[2];
  AlphaRamp(255, 0, ramp255);
  AlphaRamp(0, 255, ramp0);
  // The order of the end points picks the mode. With c0 = 0xF800 above c1 = 0x001F, entry 2 has
  // red (2 * 255 + 0 + 1) / 3 = 170 and blue 85. Swapped, entry 2 is the midpoint 128 and entry 3
  // has alpha 0. In the premultiplied case the alpha is 8 * 17 = 136, which turns green 128 into
  // 128 * 255 / 136 = 240 and leaves red clamped at 255.
  const DecodeCase cases[] = {
      {"four-colour", {0x001FF800, 0xE4}, 1, 0, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
      {"three-colour keeps the midpoint colour", {0xF800001F, 0xE4}, 1, 0,
       {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00800080}},
      {"equal end points are three-colour", {0xF800F800, 0xE4}, 1, 0,
       {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x00FF0000}},
      {"16-byte formats have no transparent entry", {0xFFFFFFFF, 0xFFFFFFFF, 0xF800001F, 0xE4}, 2, 0,
       {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0xFF800080}},
      {"alpha table 255/0", {ramp255[0], ramp255[1]}, 3, 3,
       {255u << 24, 0, 219u << 24, 182u << 24, 146u << 24, 109u << 24, 73u << 24, 36u << 24}},
      {"alpha table 0/255", {ramp0[0], ramp0[1]}, 3, 3,
       {0, 255u << 24, 51u << 24, 102u << 24, 153u << 24, 204u << 24, 0, 255u << 24}},
      // (255, 128, 0) is entry 2 of 0xFC00 / 0xFBE0; brightness 128 everywhere.
      {"brightness scales the colour", {0x0080, 0, 0xFBE0FC00, 0xAAAAAAAA}, 3, 2, {0xFF804000}},
      {"premultiplied colour restored", {0x88888888, 0x88888888, 0xFBE0FC00, 0xAAAAAAAA}, 2, 1, {0x88FFF000}},
      {"premultiplied with alpha 0 stays", {0, 0, 0xFBE0FC00, 0xAAAAAAAA}, 2, 1, {0x00FF8000}},
  };
  for (const DecodeCase& c : cases) {
    uint32_t t[16];
    ImgDxtDecodeBlock(t, c.words, c.kind, c.treatment);
    for (size_t i = 0; i < c.texels.size(); ++i) EXPECT_EQ(t[i], c.texels[i]) << c.what << " texel " << i;
  }
  // The rule of DXT2 and DXT4 on a colour no end points reach exactly.
  EXPECT_EQ(ImgDxtUnpremultiply(Argb(136, 64, 32, 0)), Argb(136, 120, 60, 0));
  // Alpha 0 has no inverse to scale by, so the colour stays as it is.
  EXPECT_EQ(ImgDxtUnpremultiply(Argb(0, 64, 32, 0)), Argb(0, 64, 32, 0));
  // 200 * 255 / 10 = 5100 is clamped to 255, while 127.5 and 229.5 round up.
  EXPECT_EQ(ImgDxtUnpremultiply(Argb(10, 200, 5, 9)), Argb(10, 255, 128, 230));
}

TEST(ImgDxtDecode, BadAlphaKindIsFatal) {
  uint32_t t[16];
  const uint32_t block[4] = {};
  // The decoder takes kinds 1 to 3. Kind 0 is for encoding alone, as in the invariants test below.
  EXPECT_XQ_ASSERT(ImgDxtDecodeBlock(t, block, 0, 0), "ImgDxt");
  EXPECT_XQ_ASSERT(ImgDxtDecodeBlock(t, block, 4, 0), "ImgDxt");
}

TEST(ImgDxtDecode, PackedInterpolationMatchesEveryChannelPair) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      // Each channel meets every pair over the loop, in varying neighbours.
      const uint32_t x = a << 16 | b << 8 | (255 - a), y = b << 16 | a << 8 | (255 - b);
      const uint32_t third = ImgDxtPackedThird(x, y), half = ImgDxtPackedHalf(x, y);
      for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t p = Ch(x, sh), q = Ch(y, sh);
        // The first argument has weight 2, and the added 1 rounds to nearest: 255 and 0 give 511 /
        // 3 = 170. A carry out of a lower channel would also show here.
        ASSERT_EQ(Ch(third, sh), (2 * p + q + 1) / 3) << a << " " << b << " " << sh;
        ASSERT_EQ(Ch(half, sh), (p + q + 1) / 2) << a << " " << b << " " << sh;
      }
      // Nothing may spill from red into the top byte.
      ASSERT_EQ(third >> 24, 0u);
      ASSERT_EQ(half >> 24, 0u);
    }
  }
}

TEST(ImgDxtDecode, AlphaTableMatchesEveryEndValuePair) {
  for (uint32_t a0 = 0; a0 < 256; ++a0) {
    for (uint32_t a1 = 0; a1 < 256; ++a1) {
      uint32_t block[2], t[16];
      AlphaRamp(a0, a1, block);
      ImgDxtDecodeBlock(t, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY);
      for (uint32_t k = 0; k < 8; ++k) {
        uint32_t want;
        if (k < 2) {
          want = k ? a1 : a0;
        } else if (a0 > a1) {
          // Seven steps between the end values: 255 and 0 give (6 * 255 + 3) / 7 = 219 for k = 2.
          want = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
        } else {
          // Equal end values come here too. There are five steps, then the fixed values 0 and 255;
          // end values 0 and 255 give (255 + 2) / 5 = 51 for k = 2.
          want = k == 6 ? 0 : k == 7 ? 255 : ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        }
        ASSERT_EQ(t[k], want << 24) << a0 << " " << a1 << " " << k;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Encoder cases

uint32_t IndexOf(uint32_t indices, int i) { return indices >> (2 * i) & 3; }

TEST(ImgDxtEncode, AllTransparentDxt1UsesTexelZerosColour) {
  struct Case {
    uint32_t texel0;
    // The pair is texel 0's colour in RGB 565 and a direct neighbour, with c0 < c1. Grey 128
    // rounds to 16, 32 and 16, which is 0x8410, and c0 is one below it. Black has nothing below
    // it, so there c1 moves up.
    uint32_t c0, c1;
  } cases[] = {
      {Argb(127, 128, 128, 128), 0x840F, 0x8410},
      {Argb(0, 0, 0, 0), 0, 1},
      {Argb(5, 255, 255, 255), 0xFFFE, 0xFFFF},
  };
  for (const Case& c : cases) {
    uint32_t t[16];
    // These alphas reach 120 at most, below the 128 from which a texel counts as opaque.
    for (uint32_t i = 0; i < 16; ++i) t[i] = Argb(i * 8, i * 16, 3, 200);
    t[0] = c.texel0;
    uint32_t out[4], n;
    ImgDxtEncodeBlock(out, &n, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(out[0], c.c0 | c.c1 << 16) << std::hex << c.texel0;
    // Index 3 for all 16 texels, the transparent entry of the three-colour mode.
    EXPECT_EQ(out[1], 0xFFFFFFFFu);
  }
}

TEST(ImgDxtEncode, OneOpaqueColourIsFourColourAndClose) {
  for (uint32_t colour : {0x336699u, 0x000000u, 0xFFFFFFu, 0x808080u, 0x10F0E0u}) {
    uint32_t t[16];
    for (uint32_t& x : t) x = 0xFF000000u | colour;
    uint32_t out[4], n, back[16];
    ImgDxtEncodeBlock(out, &n, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    // c0 above c1 selects the four-colour mode, which has no transparent entry.
    EXPECT_GT(out[0] & 0xFFFF, out[0] >> 16) << std::hex << colour;
    ImgDxtDecodeBlock(back, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    for (uint32_t x : back) {
      // One step of a 5-bit channel is about 8.2, so 8 keeps the result within a step.
      for (int sh : {0, 8, 16}) EXPECT_LE(std::abs(int(Ch(x, sh)) - int(Ch(colour, sh))), 8) << std::hex << colour;
      EXPECT_EQ(x >> 24, 255u);
    }
  }
}

TEST(ImgDxtEncode, TransparentTexelsForceThreeColourMode) {
  uint32_t t[16];
  // Texels 0, 5, 10 and 15 get an alpha below the threshold. i * 16 ends at 240, so the channels
  // stay in range.
  for (uint32_t i = 0; i < 16; ++i) t[i] = Argb(i % 5 == 0 ? 40 : 255, i * 16, 255 - i * 16, 90);
  uint32_t copy[16];
  std::memcpy(copy, t, sizeof t);
  uint32_t out[4], n;
  ImgDxtEncodeBlock(out, &n, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  EXPECT_LT(out[0] & 0xFFFF, out[0] >> 16);
  // The transparent entry must go to exactly those four texels: an opaque texel with index 3 would
  // vanish.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(IndexOf(out[1], i) == 3, i % 5 == 0) << i;
  EXPECT_EQ(std::memcmp(copy, t, sizeof t), 0) << "treatment 0 leaves the texels";
}

// The 16 alphas decoded from an interpolated part.
std::vector<uint32_t> DecodedAlphas(const uint32_t* part) {
  uint32_t t[16];
  ImgDxtDecodeBlock(t, part, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY);
  std::vector<uint32_t> a;
  for (uint32_t x : t) a.push_back(x >> 24);
  return a;
}

TEST(ImgDxtEncode, InterpolatedAlphaModes) {
  struct Case {
    const char* what;
    std::vector<uint32_t> alphas;  // repeated over the 16 texels
    // a0 > a1 means eight interpolated values, otherwise six plus fixed 0 and 255. The fixed ones
    // let the extremes drop out of the range, so 0, 100, 110, 255 is coded between 100 and 110
    // without loss.
    uint32_t a0, a1;
    bool exact;
  } cases[] = {
      {"0 and 255 only: six-value mode", {0, 255}, 254, 255, true},
      {"spread 10..200: eight-value mode", {10, 23, 36, 48, 61, 74, 86, 99, 111, 124, 137, 149, 162, 175, 187, 200},
       200, 10, false},
      {"narrow middle with both extremes: six-value mode", {0, 100, 110, 255}, 100, 110, true},
      {"one value", {77}, 77, 78, true},
      {"all opaque", {255}, 254, 255, true},
  };
  for (const Case& c : cases) {
    uint32_t t[16];
    // The colour bits are filler that the alpha coder has to ignore.
    for (size_t i = 0; i < 16; ++i) t[i] = c.alphas[i % c.alphas.size()] << 24 | 0x123456;
    uint32_t part[2];
    ImgDxtAlphaBlock(part, t);
    EXPECT_EQ(part[0] & 0xFF, c.a0) << c.what;
    EXPECT_EQ(part[0] >> 8 & 0xFF, c.a1) << c.what;
    const std::vector<uint32_t> back = DecodedAlphas(part);
    for (size_t i = 0; i < 16; ++i) {
      const int want = int(t[i] >> 24), got = int(back[i]);
      if (c.exact || want == 0 || want == 255 || want == int(c.a0) || want == int(c.a1)) {
        EXPECT_EQ(got, want) << c.what << " texel " << i;
      } else {
        // From 200 to 10 a step is 190 / 7 = 27.1, so the nearest entry is at most 13.6 away; 14
        // leaves room for rounding.
        EXPECT_LE(std::abs(got - want), 14) << c.what << " texel " << i;
      }
    }
  }
  // 0 and 255 in the six-value mode take indices 6 and 7.
  uint32_t t[16];
  for (int i = 0; i < 16; ++i) t[i] = (i & 1 ? 255u : 0u) << 24;
  uint32_t part[2];
  ImgDxtAlphaBlock(part, t);
  // The 48 index bits run across both words: texel 5 has its lowest bit in the first word and the
  // other two in the second.
  const uint64_t bits = uint64_t(part[0] >> 16) | uint64_t(part[1]) << 16;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bits >> (3 * i) & 7, i & 1 ? 7u : 6u) << i;
}

TEST(ImgDxtEncode, BrightnessTreatmentNormalisesTheTexels) {
  uint32_t t[16];
  for (uint32_t& x : t) x = Argb(17, 50, 100, 200);
  uint32_t out[4], n;
  ImgDxtEncodeBlock(out, &n, t, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS);
  ASSERT_EQ(n, 4u);
  // The largest channel, 200, becomes the brightness, and the texel's own alpha of 17 is dropped.
  // With 201 as the second end value, index 0 serves all texels.
  EXPECT_EQ(out[0], 200u | 201u << 8);
  EXPECT_EQ(out[1], 0u);
  // The scaled colour is written back into the caller's texels: 50 * 255 / 200 = 63.75 becomes 64,
  // and 127.5 becomes 128.
  for (uint32_t x : t) EXPECT_EQ(x, Argb(200, 64, 128, 255));
  uint16_t ends[2];
  uint32_t indices;
  // Run on the texels as just rewritten, the colour search must repeat the stored words, which
  // shows that scaling comes before the search.
  ImgDxtColorBlock(ends, &indices, t, 0);
  EXPECT_EQ(out[2], ends[0] | uint32_t(ends[1]) << 16);
  EXPECT_EQ(out[3], indices);
}

TEST(ImgDxtEncode, PremultipliedExplicitAlphaQuantisesFirst) {
  uint32_t t[16];
  for (uint32_t i = 0; i < 16; ++i) t[i] = Argb(i * 16 + 3, 255, 128, 10);
  uint32_t out[4], n;
  ImgDxtEncodeBlock(out, &n, t, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED);
  ASSERT_EQ(n, 4u);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t nib = ((i * 16 + 3) * 15 + 128) / 255;
    EXPECT_EQ(out[i / 8] >> (4 * (i % 8)) & 0xF, nib) << i;
    const uint32_t a = nib * 17;
    // The colour is multiplied by the alpha the block can store, not by the one given. Texel 1 has
    // alpha 19, which becomes nibble 1 and so 17, and red 255 turns into 17 instead of 19.
    EXPECT_EQ(t[i], Argb(a, (255 * a + 128) / 255, (128 * a + 128) / 255, (10 * a + 128) / 255)) << i;
  }
}

TEST(ImgDxtEncode, SolidBlocks) {
  uint32_t b[2];
  ImgDxtSolidBlock(b, 0xFFFFFF, false);
  // c0 = 0xFFFF and c1 = 0xFFFE: four-colour order, with index 0 throughout.
  EXPECT_EQ(b[0], 0xFFFEFFFFu);
  EXPECT_EQ(b[1], 0u);
  ImgDxtSolidBlock(b, 0x7F7F7F, true);
  // With the last argument true the block may use the three-colour order, and here it takes the
  // midpoint, index 2, for all texels.
  EXPECT_LE(b[0] & 0xFFFF, b[0] >> 16);
  EXPECT_EQ(b[1], 0xAAAAAAAAu);
  ImgDxtSolidBlock(b, 0x000000, false);
  EXPECT_EQ(b[0], 0x00000001u);  // c0 = 1, c1 = 0: distance 12 from c0 takes index 1
  EXPECT_EQ(b[1], 0x55555555u);

  ImgDxtSolidAlphaBlock(b, 255);
  // Both end values are 255 and all indices are 0.
  EXPECT_EQ(b[0], 0xFFFFu);
  EXPECT_EQ(b[1], 0u);
  // The alpha has to fit in a byte.
  EXPECT_XQ_ASSERT(ImgDxtSolidAlphaBlock(b, 256), "ImgDxt");
}

// The colour a reader of a solid-colour run gets: the DXT1 table's entry of
// the block's first index.
uint32_t SolidDecoded(const uint32_t b[2]) {
  uint32_t table[4];
  ImgDxtColorTable(b[0] & 0xFFFF, b[0] >> 16, true, table);
  // The index of texel 0 is enough, since a solid block gives all its texels the same one.
  return table[b[1] & 3];
}

TEST(ImgDxtEncode, SolidColourRepetitionSettlesForEveryColour) {
  uint32_t worst[2] = {0, 0};
  for (int allow = 0; allow < 2; ++allow) {
    for (uint32_t c = 0; c < (1u << 24); ++c) {
      uint32_t colour = 0xFF000000u | c;
      uint32_t blocks = 0;
      // Feeds the decoded colour back into the encoder until it comes out unchanged. The count
      // includes the block that confirms this, so a colour coded exactly at once counts 1.
      for (;;) {
        uint32_t b[2];
        ImgDxtSolidBlock(b, colour & 0xFFFFFF, allow != 0);
        ++blocks;
        const uint32_t got = SolidDecoded(b);
        if (got == colour) break;
        // Bounds the loop too: a colour that never settles fails at the fourth block instead of
        // running on.
        ASSERT_LE(blocks, 3u) << std::hex << c << " allow " << allow;
        colour = got;
      }
      worst[allow] = std::max(worst[allow], blocks);
    }
  }
  // Without the three-colour order, the first block's decoded colour already reproduces itself.
  EXPECT_LE(worst[0], 2u);
  EXPECT_LE(worst[1], 3u);
}

// ---------------------------------------------------------------------------
// Invariants over many blocks

enum Pattern { kGradient, kTwoColours, kNoise, kTransparent, kOutlier, kSolid, kPatternCount };

void MakeBlock(std::mt19937& rng, Pattern p, uint32_t t[16]) {
  auto byte = [&] { return uint32_t(rng() & 0xFF); };
  // One byte at a time: the order of a call's arguments is up to the compiler,
  // and the blocks must be the same whichever builds the test.
  uint32_t c[8];
  for (uint32_t& x : c) x = byte();
  const uint32_t a = Argb(c[3], c[2], c[1], c[0]), b = Argb(c[7], c[6], c[5], c[4]);
  for (uint32_t i = 0; i < 16; ++i) {
    switch (p) {
      case kGradient: {
        // Column plus row runs from 0 to 6, so w takes seven levels from 0 to 255: texel 0 is a
        // and texel 15 is b.
        const uint32_t w = (i % 4 + i / 4) * 255 / 6;
        uint32_t v = 0;
        for (int sh = 0; sh < 32; sh += 8) v |= ((Ch(a, sh) * (255 - w) + Ch(b, sh) * w) / 255) << sh;
        t[i] = v;
        break;
      }
      case kTwoColours: t[i] = (rng() & 1) ? a : b; break;
      case kNoise: t[i] = uint32_t(rng()); break;
      // Clearing the top bit keeps each alpha at 127 or less, so a 1-bit alpha block has no opaque
      // texel.
      case kTransparent: t[i] = uint32_t(rng()) & 0x7FFFFFFF; break;
      // The low four bits of a, part of its blue, choose the position of the odd texel.
      case kOutlier: t[i] = i == (a & 15) ? b : a; break;
      default: t[i] = a; break;
    }
  }
}

TEST(ImgDxtEncode, InvariantsOverManyBlocks) {
  struct Use {
    uint32_t kind, treatment;
  };
  const Use uses[] = {{1, 0}, {2, 1}, {2, 0}, {3, 1}, {3, 0}, {3, 3}, {3, 2}, {0, 1}};
  std::mt19937 rng(12345);
  const int kBlocks = 100000;
  int worstColour[kPatternCount] = {}, worstAlpha = 0;
  for (int n = 0; n < kBlocks; ++n) {
    const Pattern p = Pattern(n % kPatternCount);
    // The use changes once all patterns had their turn, so 6 * 8 = 48 blocks go through every
    // pairing.
    const Use u = uses[(n / kPatternCount) % 8];
    uint32_t t[16];
    MakeBlock(rng, p, t);
    uint32_t stored[16];
    // The encoder works on the copy and may rewrite it, which leaves t with the original alphas
    // for the alpha-only check.
    std::memcpy(stored, t, sizeof t);
    uint32_t out[4], words;
    ImgDxtEncodeBlock(out, &words, stored, u.kind, u.treatment);
    const uint32_t want = u.treatment == 3 ? 2 : (u.kind >= 2 ? 4 : 2);
    ASSERT_EQ(words, want) << u.kind << " " << u.treatment;
    if (u.treatment == 3) {
      const std::vector<uint32_t> back = DecodedAlphas(out);
      for (int i = 0; i < 16; ++i) worstAlpha = std::max(worstAlpha, std::abs(int(back[i]) - int(t[i] >> 24)));
      continue;
    }
    // The colour part: four-colour exactly when every texel is selected.
    const uint32_t* colour = out + (u.kind >= 2 ? 2 : 0);
    bool all = true;
    // Only kind 1 leaves out texels, those with alpha below 128; the other kinds select all 16.
    for (uint32_t x : stored) all = all && (u.kind != 1 || (x >> 24) >= 128);
    ASSERT_EQ((colour[0] & 0xFFFF) > (colour[0] >> 16), all) << "pattern " << p << " kind " << u.kind;
    // The decoder refuses kind 0, so such a block is checked only as far as its order of end
    // points.
    if (u.kind == 0) continue;
    uint32_t back[16];
    // Decoded as is and compared with the rewritten texels, so the error measured is that of the
    // block coding alone, without the treatment's own rounding.
    ImgDxtDecodeBlock(back, out, u.kind, 0);
    for (int i = 0; i < 16; ++i) {
      if (u.kind == 1 && (stored[i] >> 24) < 128) {
        ASSERT_EQ(back[i] >> 24, 0u);
        continue;
      }
      if (u.kind == 1) {
        ASSERT_EQ(back[i] >> 24, 255u);
      }
      for (int sh : {0, 8, 16}) {
        const int d = std::abs(int(Ch(back[i], sh)) - int(Ch(stored[i], sh)));
        // Premultiplied and normalised texels bend a gradient off its line.
        if (u.treatment == 0) worstColour[p] = std::max(worstColour[p], d);
      }
      if (u.kind >= 2) {
        worstAlpha = std::max(worstAlpha, std::abs(int(back[i] >> 24) - int(stored[i] >> 24)));
      }
    }
  }
  // Per-texel bounds by pattern (treatment 0): one colour within a step of
  // RGB 565, two colours near their end points, a gradient's seven levels on
  // four entries; noise may land anywhere.
  EXPECT_LE(worstColour[kSolid], 8);
  EXPECT_LE(worstColour[kOutlier], 16);
  EXPECT_LE(worstColour[kTwoColours], 16);
  EXPECT_LE(worstColour[kGradient], 56);
  // An eight-value table over the full range has steps of 255 / 7 = 36.4, so half a step is about
  // 18.2, and rounding makes it 19.
  EXPECT_LE(worstAlpha, 19);
}

// A plain model of the colour search, one texel and one channel at a time,
// against which the coder's vector evaluation must give the same words.
struct Model {
  static void Ycc(uint32_t c, int64_t out[3]) {
    const int64_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    // The weights add up to 65793, so white gives 65793 * 255 = 16777215. The offset 8388480 is
    // 32896 * 255, which lifts the lowest value of the other two outputs to 0. All three therefore
    // span 0 to 2^24 - 1.
    out[0] = 13992 * r + 47053 * g + 4748 * b;
    out[1] = 32897 * b - 7540 * r - 25356 * g + 8388480;
    out[2] = 32897 * r - 29881 * g - 3015 * b + 8388480;
  }
  static uint32_t Clamp(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 255)); }
  // Division by 2^32 that rounds down for negative values as well, where plain integer division
  // would round towards zero: -1 gives -1, not 0.
  static int64_t Floor32(int64_t v) { return v >= 0 ? v / 4294967296LL : -((-v + 4294967295LL) / 4294967296LL); }
  static uint32_t Rgb(const int64_t c[3]) {
    // A point on the fitted line can lie outside the RGB range, which is why each channel is
    // clamped.
    const uint32_t r = Clamp(Floor32((c[0] - 13209184) * 65536 + c[2] * 103197));
    const uint32_t g = Clamp(Floor32((c[0] + 5498944) * 65536 - c[1] * 12272 - c[2] * 30688));
    const uint32_t b = Clamp(Floor32((c[0] - 15566416) * 65536 + c[1] * 121613));
    return r << 16 | g << 8 | b;
  }
  static void Order(uint32_t& a, uint32_t& b, bool four) {
    // Keeps c0 >= c1 for four colours and c0 <= c1 for three, as the order is what tells a decoder
    // the mode.
    if (four ? a < b : a > b) std::swap(a, b);
  }
  struct Result {
    uint64_t error;
    uint32_t idx;
    int64_t sum[3];
  };
  static Result Eval(const std::vector<int>& sel, const uint32_t* t, uint32_t c0, uint32_t c1) {
    const bool four = sel.size() == 16;
    uint32_t pal[4];
    ImgDxtColorTable(c0, c1, false, pal);
    Result r{0, 0, {0, 0, 0}};
    // Starts with index 3 everywhere; texels not in sel keep it and so stay transparent.
    for (int i = 0; i < 16; ++i) r.idx |= 3u << (2 * i);
    for (int i : sel) {
      int64_t a[3];
      Ycc(t[i], a);
      uint64_t best = ~0ull;
      uint32_t bi = 0;
      // In three-colour mode entry 3 is transparent and may not be chosen for a selected texel.
      for (uint32_t k = 0; k < (four ? 4u : 3u); ++k) {
        int64_t b[3];
        Ycc(pal[k], b);
        const uint64_t e = 2 * std::llabs(a[0] - b[0]) + std::llabs(a[1] - b[1]) + std::llabs(a[2] - b[2]);
        // The strict comparison keeps the lowest index on a tie, and the coder's words must agree
        // even there.
        if (e < best) best = e, bi = k;
      }
      r.error += best;
      r.idx = (r.idx & ~(3u << (2 * i))) | bi << (2 * i);
      // Signed sums of texel minus entry, with blue at 0, green at 1 and red at 2. Search takes
      // the direction of its moves from their signs.
      for (int ch = 0; ch < 3; ++ch) r.sum[ch] += int64_t(t[i] >> (8 * ch) & 0xFF) - int64_t(pal[bi] >> (8 * ch) & 0xFF);
    }
    return r;
  }
  static std::array<uint32_t, 2> Search(const uint32_t* t, uint32_t threshold) {
    std::vector<int> sel;
    for (int i = 0; i < 16; ++i) {
      if ((t[i] >> 24) >= threshold) sel.push_back(i);
    }
    if (sel.empty()) return {0, 0};  // covered by its own test
    const size_t n = sel.size();
    std::vector<std::array<int64_t, 3>> y(n);
    for (size_t i = 0; i < n; ++i) Ycc(t[sel[i]], y[i].data());
    int64_t lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      lo[c] = hi[c] = y[0][c];
      for (auto& v : y) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
    }
    int k = 0;
    // The first axis counts double, as it does in Eval's error, and on a tie the earlier axis
    // stays.
    int64_t w = 2 * (hi[0] - lo[0]);
    for (int c = 1; c < 3; ++c) {
      if (hi[c] - lo[c] > w) w = hi[c] - lo[c], k = c;
    }
    int64_t l[3], h[3];
    l[k] = lo[k];
    h[k] = hi[k];
    double mx = 0;
    for (auto& v : y) mx += double(v[k]);
    mx /= double(n);
    for (int j = 0; j < 3; ++j) {
      if (j == k) continue;
      double my = 0, num = 0, den = 0;
      for (auto& v : y) {
        my += double(v[j]);
        // y[j] needs no mean taken off, because the deviations of the k axis add up to zero.
        num += (double(v[k]) - mx) * double(v[j]);
        den += (double(v[k]) - mx) * (double(v[k]) - mx);
      }
      my /= double(n);
      // With no spread along k there is nothing to fit, and the line becomes the mean of the other
      // axis.
      double slope = den < 1 ? 0 : num / den, icpt = my;
      // A slope this steep is discarded too, and icpt is then still the mean.
      if (std::fabs(slope) > 100) slope = 0;
      if (slope != 0) icpt = my - slope * mx;
      auto fit = [&](int64_t x) { return int64_t(std::clamp(slope * double(x) + icpt, 0.0, 4294967295.0)); };
      l[j] = fit(lo[k]);
      h[j] = fit(hi[k]);
    }
    const uint32_t a = Rgb(l), b = Rgb(h);
    // The low end rounds down and the high end rounds up, which widens the range: 128 becomes 15
    // here but 16 in q1.
    uint32_t q0 = ((a >> 16) * 31 / 255) << 11 | ((a >> 8 & 0xFF) * 63 / 255) << 5 | ((a & 0xFF) * 31 / 255);
    uint32_t q1 = (((b >> 16) * 31 + 254) / 255) << 11 | (((b >> 8 & 0xFF) * 63 + 254) / 255) << 5 |
                  (((b & 0xFF) * 31 + 254) / 255);
    // Equal words cannot select the four-colour mode, so they are moved one apart. When blue is
    // already 31, adding 1 would carry into green, so q0 goes down instead.
    if (q0 == q1) {
      if ((q1 & 31) == 31) {
        --q0;
      } else {
        ++q1;
      }
    }
    const bool four = n == 16;
    Order(q0, q1, four);
    uint32_t b0 = q0, b1 = q1, cur0 = q0, cur1 = q1;
    // An error is at most 16 * 2^26 = 2^30, below this start value of 2^32 - 1, so the first pair
    // tried is accepted.
    Result best{~0ull >> 32, 0, {0, 0, 0}};
    const uint32_t mask[3] = {0x1F, 0x7E0, 0xF800}, unit[3] = {1, 0x20, 0x800};
    // Step s changes channel s / 2 of end point s % 2, and the result is judged in the next round.
    // A move that helps is repeated, because s is set back; one that doesn't help passes the turn
    // to the next step. Each repeat needs a strictly smaller error, so the loop ends.
    for (uint32_t s = 0;; ++s) {
      const Result r = Eval(sel, t, cur0, cur1);
      if (r.error < best.error) {
        best = r, b0 = cur0, b1 = cur1;
        // Good enough once the mean error per texel is below 2^19 = 524288.
        if (r.error < (uint64_t(n) << 19)) break;
        if (s > 0) --s;
      }
      if (s / 2 == 3) break;
      uint32_t e[2] = {b0, b1};
      const uint32_t m = s / 2;
      const uint32_t moved = best.sum[m] > 0 ? e[s % 2] + unit[m] : e[s % 2] - unit[m];
      // The mask keeps a carry or borrow inside the channel: blue 31 plus 1 wraps to 0 and leaves
      // green alone.
      e[s % 2] = (e[s % 2] & ~mask[m]) | (moved & mask[m]);
      cur0 = e[0], cur1 = e[1];
      // A move can make the end points cross, which would switch the mode if they weren't put back
      // in order.
      Order(cur0, cur1, four);
    }
    return {b0 | b1 << 16, best.idx};
  }
};

TEST(ImgDxtEncode, ColourSearchMatchesAPlainModel) {
  std::mt19937 rng(4242);
  for (int n = 0; n < 20000; ++n) {
    uint32_t t[16];
    MakeBlock(rng, Pattern(n % kPatternCount), t);
    // Threshold 0 selects all texels and so four colours; 128 can give three-colour blocks.
    const uint32_t threshold = (n / kPatternCount) % 2 ? 128 : 0;
    const auto want = Model::Search(t, threshold);
    // This is what Search returns for a block without selected texels, which has its own test
    // above.
    if (want[0] == 0 && want[1] == 0) continue;
    uint16_t ends[2];
    uint32_t indices;
    ImgDxtColorBlock(ends, &indices, t, threshold);
    ASSERT_EQ(ends[0] | uint32_t(ends[1]) << 16, want[0]) << "block " << n;
    ASSERT_EQ(indices, want[1]) << "block " << n;
  }
}

// ---------------------------------------------------------------------------
// Cross-checks against libsquish's decoder

void ExpectNear(uint32_t ours, const uint8_t* rgba, bool alpha, const std::string& what) {
  // libsquish stores the bytes as red, green, blue, alpha. A difference of 1 is allowed for its
  // different rounding.
  EXPECT_LE(std::abs(int(Ch(ours, 16)) - rgba[0]), 1) << what;
  EXPECT_LE(std::abs(int(Ch(ours, 8)) - rgba[1]), 1) << what;
  EXPECT_LE(std::abs(int(Ch(ours, 0)) - rgba[2]), 1) << what;
  if (alpha) {
    EXPECT_LE(std::abs(int(ours >> 24) - rgba[3]), 1) << what;
  }
}

TEST(ImgDxtDecode, AgreesWithLibsquish) {
  std::mt19937 rng(777);
  for (int n = 0; n < 3000; ++n) {
    uint32_t block[4] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
    // libsquish reads the colour part of a 16-byte block always in the
    // four-colour mode; compare there only.
    uint32_t c0 = block[2] & 0xFFFF, c1 = block[2] >> 16;
    if (c0 < c1) std::swap(c0, c1);
    // Equal end points are made to differ in the lowest bit, with c0 the larger, so that the block
    // is in four-colour mode.
    if (c0 == c1) c0 |= 1, c1 &= ~1u;
    block[2] = c0 | c1 << 16;
    // DXT1 gets just the colour half, words 2 and 3; the other two formats get all four words.
    const struct {
      int flags;
      uint32_t kind;
      const uint32_t* words;
    } kinds[] = {{squish::kDxt1, 1, block + 2}, {squish::kDxt3, 2, block}, {squish::kDxt5, 3, block}};
    for (const auto& k : kinds) {
      uint8_t rgba[64];
      squish::Decompress(rgba, k.words, k.flags);
      uint32_t ours[16];
      ImgDxtDecodeBlock(ours, k.words, k.kind, 0);
      for (int i = 0; i < 16; ++i) {
        if (ours[i] >> 24 == 0 && k.kind == 1) continue;  // libsquish makes them black
        ExpectNear(ours[i], rgba + 4 * i, true, "kind " + std::to_string(k.kind) + " texel " + std::to_string(i));
      }
      // Stops at the first format that disagrees, so one fault doesn't print thousands of
      // messages.
      if (HasFailure()) return;
    }
    // The interpolated part alone (DXTA alpha, DXTL brightness, DXTN red):
    // this libsquish build decodes BC4 as a colour part, so its DXT5 alpha,
    // the same interpolated part, stands in.
    uint8_t rgba[64];
    squish::Decompress(rgba, block, squish::kDxt5);
    uint32_t ours[16];
    ImgDxtDecodeBlock(ours, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY);
    for (int i = 0; i < 16; ++i) ASSERT_LE(std::abs(int(ours[i] >> 24) - rgba[4 * i + 3]), 1) << i;
  }
}

}  // namespace

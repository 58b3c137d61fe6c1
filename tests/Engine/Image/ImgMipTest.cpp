// Mip-level generation: the reduction rules of every filter family, the block
// formats' assembly of destination blocks, odd sizes in a chain, the registry.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// A reference reducer written channel by channel from the rules, for
// comparison with the filters' packed arithmetic.

struct Field {
  // A field covers `bits` bits from bit `shift` upwards: {5, 6} is bits 5 to 10. A width of 0
  // makes an empty mask, which is how a layout says it has no alpha.
  uint32_t shift, bits;
};
// Plain averages each channel by itself. Weighted lets alpha weigh the colours once the alphas of
// a group differ. Majority reads alpha as zero or non-zero and averages the colours of the
// non-zero texels.
enum class Family { Plain, Weighted, Majority };
struct Layout {
  Family family;
  std::vector<Field> colors;  // every channel but the alpha
  Field alpha;                // bits 0 when the format has none
};

// The shift binds tighter than the mask, so the field is moved down first. Widths must stay below
// 32, since 1u << 32 is undefined.
uint32_t Get(uint32_t v, Field f) { return v >> f.shift & ((1u << f.bits) - 1); }
uint32_t Put(uint32_t x, Field f) { return x << f.shift; }

// The mean of each channel with half of n added before the division, so a tie rounds up: 1, 1, 2,
// 2 gives (6 + 2) / 4 = 2.
uint32_t RefPlain(const Layout& l, const uint32_t* t, uint32_t n) {
  uint32_t out = 0;
  std::vector<Field> all = l.colors;
  if (l.alpha.bits) all.push_back(l.alpha);
  for (Field f : all) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += Get(t[i], f);
    out |= Put((sum + n / 2) / n, f);
  }
  return out;
}

// Picks the rule for one group of n texels. Groups that agree in alpha take the rounded plain mean
// whatever the family; mixed groups take the family's own formula, whose divisions truncate. Both
// roundings must match the filters exactly.
uint32_t RefReduce(const Layout& l, const uint32_t* t, uint32_t n) {
  if (l.family == Family::Plain) return RefPlain(l, t, n);
  bool equal = true;
  for (uint32_t i = 1; i < n; ++i) {
    // Weighted needs the very same alpha value in all texels, while Majority needs them to agree
    // only on being zero or not.
    if (l.family == Family::Weighted ? Get(t[i], l.alpha) != Get(t[0], l.alpha)
                                     : (Get(t[i], l.alpha) != 0) != (Get(t[0], l.alpha) != 0)) {
      equal = false;
    }
  }
  // A group with alpha 0 throughout leaves here, so below this line at least one alpha is non-zero
  // and neither sumA nor k can be a zero divisor.
  if (equal) return RefPlain(l, t, n);
  uint32_t out = 0;
  if (l.family == Family::Weighted) {
    uint32_t sumA = 0;
    for (uint32_t i = 0; i < n; ++i) sumA += Get(t[i], l.alpha);
    for (Field f : l.colors) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < n; ++i) sum += Get(t[i], f) * Get(t[i], l.alpha);
      // With alphas 255, 255, 0, 0 and channel values 0x10, 0x30, 0xFF, 0xFF the sum is 64 * 255
      // and sumA is 510, giving 32 (0x20): the transparent texels add nothing.
      out |= Put(sum / sumA, f);
    }
    // Alpha itself is truncated, unlike in the plain mean: 510 / 4 = 127, not 128.
    return out | Put(sumA / n, l.alpha);
  }
  // In a mixed pair exactly one texel has alpha, and it is returned whole, alpha included. The
  // rule for four below would count k = 1 and turn it transparent.
  if (n == 2) return Get(t[0], l.alpha) ? t[0] : t[1];
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; ++i) k += Get(t[i], l.alpha) != 0;
  for (Field f : l.colors) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += Get(t[i], l.alpha) ? Get(t[i], f) : 0;
    out |= Put(sum / k, f);
  }
  // Two or three texels with alpha out of four make the result opaque. A single one leaves alpha 0
  // but still passes on its colour.
  return out | (k >= 2 ? Put((1u << l.alpha.bits) - 1, l.alpha) : 0);
}

const Layout kArgb8 = {Family::Weighted, {{0, 8}, {8, 8}, {16, 8}}, {24, 8}};

struct FormatCase {
  PixelFormat format;
  uint32_t bytes;  // per pixel; 0 for the block formats
  Layout layout;
};

// OddSidesInAChain picks entries by position, 0 for ARGB 8888 and 5 for RGB 565, so the order
// matters. The list is static, which keeps references to its entries valid.
const std::vector<FormatCase>& PixelFormats() {
  static const std::vector<FormatCase> formats = {
      {PIXEL_ARGB8888, 4, kArgb8},
      {PIXEL_XRGB8888, 4, kArgb8},
      {PIXEL_ARGB4444, 2, {Family::Weighted, {{0, 4}, {4, 4}, {8, 4}}, {12, 4}}},
      {PIXEL_ARGB1555, 2, {Family::Majority, {{0, 5}, {5, 5}, {10, 5}}, {15, 1}}},
      {PIXEL_RGB888, 3, {Family::Plain, {{0, 8}, {8, 8}, {16, 8}}, {0, 0}}},
      {PIXEL_RGB565, 2, {Family::Plain, {{0, 5}, {5, 6}, {11, 5}}, {0, 0}}},
      {PIXEL_RGB555, 2, {Family::Plain, {{0, 5}, {5, 5}, {10, 5}}, {0, 0}}},
      {PIXEL_AL88, 2, {Family::Weighted, {{0, 8}}, {8, 8}}},
      {PIXEL_AL44, 1, {Family::Weighted, {{0, 4}}, {4, 4}}},
      {PIXEL_AL8, 1, {Family::Plain, {{0, 8}}, {0, 0}}},
      {PIXEL_L8, 1, {Family::Plain, {{0, 8}}, {0, 0}}},
      {PIXEL_A8, 1, {Family::Plain, {{0, 8}}, {0, 0}}},
  };
  return formats;
}

uint32_t LoadPixel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  // Fills the low bytes of a zeroed word, so a three-byte pixel gets a clear top byte. This
  // matches the layouts' shifts on a little-endian machine; `bytes` must not exceed 4.
  std::memcpy(&v, p, bytes);
  return v;
}

// A random texel whose alpha (if any) is drawn from a few values, so equal
// and unequal groups both occur often.
uint32_t RandomTexel(std::mt19937& rng, const Layout& l, uint32_t bytes) {
  // Four bytes need their own mask because 1u << 32 is undefined.
  uint32_t v = rng() & (bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1);
  if (l.alpha.bits) {
    const uint32_t max = (1u << l.alpha.bits) - 1;
    // Full alpha is listed twice, so it comes up half the time. For a one-bit alpha max / 2 is 0,
    // which leaves an even chance of 0 and 1.
    const uint32_t choices[] = {0, max, max / 2, max};
    v = (v & ~Put(max, l.alpha)) | Put(choices[rng() % 4], l.alpha);
  }
  return v;
}

struct MemDeleter {
  // The pointer held is the table of level pointers itself, so mem.get()[k] is level k. One
  // MemFree of the table is the only release.
  void operator()(void* p) const { MemFree(p); }
};
using Mem = std::unique_ptr<void*, MemDeleter>;

Mem Alloc(PixelFormat format, ImgSize size) { return Mem(ImgMemAlloc(format, size, 0, nullptr)); }

// Reference reduction of a pixel level (packed rows) by the sides' own rules.
std::vector<uint32_t> RefLevel(const FormatCase& fc, const std::vector<uint32_t>& src, ImgSize s) {
  // Each side halves rounding down and stops at 1, so 75 becomes 37 and 1 stays 1.
  const ImgSize d = {s.width > 1 ? s.width / 2 : 1, s.height > 1 ? s.height / 2 : 1};
  std::vector<uint32_t> out(size_t(d.width) * d.height);
  for (uint32_t y = 0; y < d.height; ++y) {
    for (uint32_t x = 0; x < d.width; ++x) {
      // A side that is already 1 keeps coordinate 0 and contributes one texel rather than two. On
      // an odd side the last column or row is never reached: 37 columns made from 75 read source
      // columns 0 to 73.
      const uint32_t sx = s.width > 1 ? 2 * x : 0, sy = s.height > 1 ? 2 * y : 0;
      uint32_t t[4];
      uint32_t n = 0;
      t[n++] = src[size_t(sy) * s.width + sx];
      if (s.width > 1) t[n++] = src[size_t(sy) * s.width + sx + 1];
      if (s.height > 1) t[n++] = src[size_t(sy + 1) * s.width + sx];
      if (s.width > 1 && s.height > 1) {
        t[n++] = src[size_t(sy + 1) * s.width + sx + 1];
        std::swap(t[1], t[2]);  // any order: the rules are symmetric
      }
      // Only a 1 x 1 source gives a group of one, which is copied. Otherwise n is 2 or 4.
      out[size_t(y) * d.width + x] = n == 1 ? t[0] : RefReduce(fc.layout, t, n);
    }
  }
  return out;
}

std::vector<uint32_t> ReadLevel(const void* p, uint32_t bytes, ImgSize s) {
  std::vector<uint32_t> v(size_t(s.width) * s.height);
  // Reads texels back to back, so the level must have no row padding.
  for (size_t i = 0; i < v.size(); ++i) v[i] = LoadPixel(static_cast<const uint8_t*>(p) + i * bytes, bytes);
  return v;
}

TEST(ImgMip, RegistryHoldsOneFilterPerReducibleFormat) {
  // The 12 formats of PixelFormats() and the 7 of BlockFormats() make 19. Registering a filter for
  // another format changes this count and the list of exceptions below.
  EXPECT_EQ(ImgMipRegisteredCount(), 19u);
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const bool none = f == PIXEL_R32F || f == PIXEL_P8 || f == PIXEL_VU88 || f == PIXEL_DXTN;
    const ImgMipFilter* filter = ImgMipFind(PixelFormat(f));
    EXPECT_EQ(filter == nullptr, none) << "format " << uint32_t(PixelFormat(f));
    if (filter) {
      EXPECT_EQ(filter->format, PixelFormat(f));
    }
  }
}

// Hand-computed groups of four (a 2 x 2 source) for each family.
TEST(ImgMip, QuadsByHand) {
  struct Case {
    const char* name;
    PixelFormat format;
    uint32_t texels[4];
    uint32_t expected;
  };
  // Some of the sums: 4444 has alphas 15, 15, 0, 0, so its lowest channel is (3 + 5) * 15 / 30 = 4
  // and its alpha 30 / 4 = 7. AL 88 has luminance 2 * (16 * 255 + 32 * 128) / 766 = 21 (0x15) and
  // alpha 766 / 4 = 191 (0xBF). For 565, a single full texel gives (31 + 2) / 4 = 8 in five bits
  // and (63 + 2) / 4 = 16 in six.
  const Case cases[] = {
      {"alphas 255,255,0,0: mean of the opaque pair", PIXEL_ARGB8888,
       {0xFF102030, 0xFF304050, 0x00FFFFFF, 0x00FFFFFF}, 0x7F203040},
      {"equal alphas rounded", PIXEL_ARGB8888, {0x00000003, 0x00000003, 0x00010004, 0x00010004}, 0x00010004},
      {"XRGB top byte weighs like alpha", PIXEL_XRGB8888, {0x80000000, 0x00FF0000, 0x80000000, 0x00FF0000},
       0x40000000},
      {"1555 two opaque of four", PIXEL_ARGB1555,
       {0x8000 | 10 << 10 | 20 << 5 | 30, 0x8000 | 20 << 10 | 10 << 5 | 1, 0x7FFF, 0x7FFF},
       0x8000 | 15 << 10 | 15 << 5 | 15},
      {"1555 one opaque of four: transparent, its colour", PIXEL_ARGB1555,
       {0x7FFF, 0x8000 | 5 << 10 | 6 << 5 | 7, 0x7FFF, 0x7FFF}, 5 << 10 | 6 << 5 | 7},
      {"565 fields round apart", PIXEL_RGB565, {0xFFFF, 0, 0, 0}, 8 << 11 | 16 << 5 | 8},
      {"565 blue rounds up alone", PIXEL_RGB565, {0x0001, 0x0001, 0, 0}, 0x0001},
      {"555 fields", PIXEL_RGB555, {0x7FFF, 0, 0, 0}, 8 << 10 | 8 << 5 | 8},
      {"4444 nibbles weighted", PIXEL_ARGB4444, {0xF123, 0xF345, 0x0FFF, 0x0FFF}, 0x7234},
      {"4444 equal alphas rounded", PIXEL_ARGB4444, {0x5123, 0x5124, 0x5124, 0x5124}, 0x5124},
      {"AL 44 nibbles weighted", PIXEL_AL44, {0xF2, 0xF4, 0x0F, 0x0F}, 0x73},
      {"AL 88 weighted", PIXEL_AL88, {0xFF10, 0x8020, 0xFF10, 0x8020}, 0xBF15},
      {"RGB 888 rounded", PIXEL_RGB888, {0x010203, 0x010203, 0x020304, 0x020304}, 0x020304},
      {"L 8 rounded", PIXEL_L8, {1, 1, 2, 2}, 2},
  };
  for (const Case& c : cases) {
    const uint32_t bytes = ImgFormatBitsPerPixel(c.format) / 8;
    Mem mem = Alloc(c.format, {2, 2});
    for (int i = 0; i < 4; ++i) std::memcpy(static_cast<uint8_t*>(mem.get()[0]) + i * bytes, &c.texels[i], bytes);
    // The last two arguments are the first level to make and the end of the range, so 1, 2 makes
    // level 1 alone from level 0. Null pitches mean packed rows.
    ImgMipGenerate(mem.get(), c.format, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(LoadPixel(static_cast<uint8_t*>(mem.get()[1]), bytes), c.expected) << c.name;
  }
}

// Every pixel format against the reference over whole chains, including the
// 1 x N and N x 1 sides where only one side halves.
TEST(ImgMip, PixelChainsMatchTheRules) {
  std::mt19937 rng(57);
  // 76 x 4 is wide enough for several runs of alpha and passes through 19 x 1 and 9 x 1, where the
  // last column has no partner.
  const ImgSize sizes[] = {{16, 8}, {4, 16}, {1, 8}, {8, 1}, {2, 2}, {76, 4}};
  // Alpha per texel, or in runs of six columns: long stretches of groups of
  // one alpha broken by mixed ones at odd places.
  for (const bool runs : {false, true}) {
    for (const FormatCase& fc : PixelFormats()) {
      const uint32_t alphaMask = Put((1u << fc.layout.alpha.bits) - 1, fc.layout.alpha);
      // Without alpha the second pass would only repeat the first with other random values.
      if (runs && !alphaMask) continue;
      for (ImgSize size : sizes) {
        Mem mem = Alloc(fc.format, size);
        const uint32_t levels = ImgCalcLevelCount(size);
        std::vector<uint32_t> ref(size_t(size.width) * size.height);
        std::vector<uint32_t> columnAlpha(size.width);
        // A new alpha is drawn at every sixth column, column 0 included, so the look back at x - 1
        // never leaves the vector.
        for (uint32_t x = 0; x < size.width; ++x)
          columnAlpha[x] = x % 6 ? columnAlpha[x - 1] : RandomTexel(rng, fc.layout, fc.bytes) & alphaMask;
        for (size_t i = 0; i < ref.size(); ++i) {
          ref[i] = RandomTexel(rng, fc.layout, fc.bytes);
          // Every row gets the same alpha in a column. Runs of six start on even columns, so no
          // group of level 0 is mixed; they shrink to three columns in level 1, where columns 2
          // and 3 form a group across two runs.
          if (runs) ref[i] = (ref[i] & ~alphaMask) | columnAlpha[i % size.width];
          std::memcpy(static_cast<uint8_t*>(mem.get()[0]) + i * fc.bytes, &ref[i], fc.bytes);
        }
        ImgMipGenerate(mem.get(), fc.format, size, nullptr, 1, levels);
        ImgSize s = size;
        for (uint32_t level = 1; level < levels; ++level) {
          // The reference reduces its own previous level. The assertion below stops at the first
          // difference, so a failure names the level where the two part and not a later one.
          ref = RefLevel(fc, ref, s);
          s = {s.width > 1 ? s.width / 2 : 1, s.height > 1 ? s.height / 2 : 1};
          ASSERT_EQ(ReadLevel(mem.get()[level], fc.bytes, s), ref) << "format " << uint32_t(fc.format) << " "
                                                                   << size.width << "x" << size.height << " level "
                                                                   << level << (runs ? " alpha in runs" : "");
        }
      }
    }
  }
}

TEST(ImgMip, PitchesKeepRowPadding) {
  // 4 x 4 ARGB 8888 rows of 24 bytes into 2 x 2 rows of 12 bytes.
  uint32_t src[4 * 6], dst[2 * 3];
  // Each texel holds its index and rows are six texels apart, so the first group is 0, 1, 6, 7.
  // Should padding leak in, 4 and 5 or their like would show in the sums.
  for (uint32_t i = 0; i < 24; ++i) src[i] = 0xFF000000u | i;
  std::fill(std::begin(dst), std::end(dst), 0xDEADBEEF);
  void* levels[] = {src, dst};
  // Pitches are in bytes, one per level, the source level included.
  const uint32_t pitches[] = {24, 12};
  ImgMipGenerate(levels, PIXEL_ARGB8888, {4, 4}, pitches, 1, 2);
  EXPECT_EQ(dst[0], 0xFF000000u | (0 + 1 + 6 + 7 + 2) / 4);
  EXPECT_EQ(dst[1], 0xFF000000u | (2 + 3 + 8 + 9 + 2) / 4);
  // Index 2 and index 5 are the padding of the two destination rows and must keep the fill value.
  EXPECT_EQ(dst[2], 0xDEADBEEFu);
  EXPECT_EQ(dst[3], 0xFF000000u | (12 + 13 + 18 + 19 + 2) / 4);
  EXPECT_EQ(dst[5], 0xDEADBEEFu);
}

// ---------------------------------------------------------------------------
// Block formats

struct BlockCase {
  PixelFormat format;
  // `words` is the block size in 32-bit words: 2 for 8-byte blocks, 4 for 16-byte ones.
  uint32_t kind, treatment, words;
  bool unpremultiply;
  Layout layout;
};

// Later tests take entry 0 as DXT1 and entry 1 as DXT2, so new entries belong at the end.
const std::vector<BlockCase>& BlockFormats() {
  static const Layout majority = {Family::Majority, {{0, 8}, {8, 8}, {16, 8}}, {24, 8}};
  // Here the alpha has its 8 bits but does not weigh anything: RefPlain averages it as one more
  // channel.
  static const Layout plain = {Family::Plain, {{0, 8}, {8, 8}, {16, 8}}, {24, 8}};
  static const std::vector<BlockCase> formats = {
      {PIXEL_DXT1, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, 2, false, majority},
      {PIXEL_DXT2, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED, 4, true, kArgb8},
      {PIXEL_DXT3, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS, 4, false, kArgb8},
      {PIXEL_DXT4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_PREMULTIPLIED, 4, true, kArgb8},
      {PIXEL_DXT5, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, 4, false, kArgb8},
      {PIXEL_DXTA, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY, 2, false, plain},
      {PIXEL_DXTL, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, 4, false, plain},
  };
  return formats;
}

// The stored texels of a block: no premultiplication or brightness applied,
// premultiplied colour restored without a rounding term.
void DecodeStored(const BlockCase& bc, const uint32_t* block, uint32_t* texels) {
  // Premultiplied formats are decoded as they are stored, because the decoder's own restoring
  // rounds. The loop below restores them by truncation instead.
  ImgDxtDecodeBlock(texels, block, bc.kind, bc.treatment == IMG_DXT_ALPHA_ONLY ? IMG_DXT_ALPHA_ONLY : IMG_DXT_AS_IS);
  if (!bc.unpremultiply) return;
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = texels[i] >> 24;
    // A texel of alpha 0 keeps its stored colour, which also avoids dividing by zero.
    if (!a) continue;
    uint32_t out = texels[i] & 0xFF000000u;
    // Colour can exceed alpha after block compression, hence the clamp: 140 under alpha 136 would
    // give 262.
    for (int sh = 0; sh < 24; sh += 8) out |= std::min(255u, (texels[i] >> sh & 0xFF) * 255 / a) << sh;
    texels[i] = out;
  }
}

// Encoding uses the format's real treatment, unlike DecodeStored, so premultiplied formats are
// multiplied again on the way back. The result has bc.words words; the count reported by the
// encoder is not used.
std::vector<uint32_t> EncodeStored(const BlockCase& bc, uint32_t* texels) {
  uint32_t words[4], count;
  ImgDxtEncodeBlock(words, &count, texels, bc.kind, bc.treatment);
  return std::vector<uint32_t>(words, words + bc.words);
}

// A block of random texels (alphas from a few values), as its format encodes it.
std::vector<uint32_t> RandomBlock(std::mt19937& rng, const BlockCase& bc) {
  uint32_t t[16];
  // 136 is 8 * 17, so it survives a four-bit explicit alpha unchanged, as do 0 and 255.
  const uint32_t alphas[] = {0, 255, 136, 255};
  const uint32_t base = rng() & 0xFFFFFF;
  for (uint32_t& v : t) v = alphas[rng() % 4] << 24 | ((base + (rng() & 0x3F3F3F)) & 0xFFFFFF);
  return EncodeStored(bc, t);
}

// The destination block words the rules give for a level reduced from `src`
// (a level of `s` in blocks of `bc.words` words, packed).
std::vector<uint32_t> RefBlockLevel(const BlockCase& bc, const std::vector<uint32_t>& src, ImgSize s) {
  const ImgSize d = {s.width > 1 ? s.width / 2 : 1, s.height > 1 ? s.height / 2 : 1};
  // How many source blocks feed one destination block along each axis: two where the side halves,
  // one where it is already 1.
  const uint32_t sx = s.width > 1 ? 2 : 1, sy = s.height > 1 ? 2 : 1;
  const uint32_t srcBlocksX = (s.width + 3) / 4;
  std::vector<uint32_t> out;
  // Keeps the source block decoded most recently, for the parts of a destination block that lie
  // outside the level. The first part of a block always lies inside, so nothing is carried over
  // from the block before.
  uint32_t last[16] = {};
  for (uint32_t by = 0; by < (d.height + 3) / 4; ++by) {
    for (uint32_t bx = 0; bx < (d.width + 3) / 4; ++bx) {
      uint32_t block[16];
      for (uint32_t k = 0; k < sy; ++k) {
        for (uint32_t j = 0; j < sx; ++j) {
          // The texel at which this part of the destination block starts. With two source blocks
          // per axis the parts start at 0 and 2, with one at 0.
          const uint32_t col = 4 * bx + j * 4 / sx, row = 4 * by + k * 4 / sy;
          // A part outside the level decodes nothing and reduces `last` again. Going from 16 x 4
          // to 8 x 2, both lower quadrants therefore repeat the upper right one, not each the one
          // above it. The encoder sees these texels, so they affect the block's words.
          if (col < d.width && row < d.height) {
            DecodeStored(bc, &src[((sy * by + k) * srcBlocksX + sx * bx + j) * bc.words], last);
          }
          for (uint32_t y = 0; y < 4 / sy; ++y) {
            for (uint32_t x = 0; x < 4 / sx; ++x) {
              uint32_t t[4], n = 0;
              for (uint32_t dy = 0; dy < sy; ++dy) {
                for (uint32_t dx = 0; dx < sx; ++dx) t[n++] = last[(sy * y + dy) * 4 + sx * x + dx];
              }
              // Subtracting 4 * by and 4 * bx turns level coordinates into block coordinates. Over
              // all k and j each of the 16 texels is written once.
              block[(row - 4 * by + y) * 4 + col - 4 * bx + x] = RefReduce(bc.layout, t, n);
            }
          }
        }
      }
      const std::vector<uint32_t> words = EncodeStored(bc, block);
      out.insert(out.end(), words.begin(), words.end());
    }
  }
  return out;
}

std::vector<uint32_t> ReadWords(const void* p, size_t count) {
  std::vector<uint32_t> v(count);
  std::memcpy(v.data(), p, count * 4);
  return v;
}

// Sides round up to whole blocks, so even a 1 x 1 level takes one full block.
size_t LevelWords(const BlockCase& bc, ImgSize s) { return size_t((s.width + 3) / 4) * ((s.height + 3) / 4) * bc.words; }

TEST(ImgMip, BlockChainsMatchTheRules) {
  std::mt19937 rng(156);
  const ImgSize sizes[] = {{16, 16}, {4, 16}, {16, 4}, {8, 2}, {1, 8}, {12, 12}};
  for (const BlockCase& bc : BlockFormats()) {
    for (ImgSize size : sizes) {
      Mem mem = Alloc(bc.format, size);
      std::vector<uint32_t> ref;
      for (size_t b = 0; b < LevelWords(bc, size) / bc.words; ++b) {
        const std::vector<uint32_t> words = RandomBlock(rng, bc);
        ref.insert(ref.end(), words.begin(), words.end());
      }
      std::memcpy(mem.get()[0], ref.data(), ref.size() * 4);
      const uint32_t levels = ImgCalcLevelCount(size);
      ImgMipGenerate(mem.get(), bc.format, size, nullptr, 1, levels);
      ImgSize s = size;
      for (uint32_t level = 1; level < levels; ++level) {
        const ImgSize d = {s.width > 1 ? s.width / 2 : 1, s.height > 1 ? s.height / 2 : 1};
        if (s.width == 1 && s.height == 1) {
          // the 1 x 1 tail of a side that is not a power of two: a copy
        } else {
          // Each step encodes and decodes again, so the reference carries the same compression
          // losses as the generator and the words can be compared bit for bit.
          ref = RefBlockLevel(bc, ref, s);
        }
        s = d;
        ASSERT_EQ(ReadWords(mem.get()[level], LevelWords(bc, s)), ref)
            << "format " << uint32_t(bc.format) << " " << size.width << "x" << size.height << " level " << level;
      }
    }
  }
}

// A DXT1 4 x 4 source reduced to 2 x 2: every quadrant of the destination
// block holds the same 2 x 2 result.
TEST(ImgMip, Dxt1TwoByTwoFillsEveryQuadrant) {
  uint32_t texels[16];
  // Red fills the upper left and lower right 2 x 2 quadrants, blue the other two. Both colours are
  // exact in 565, so compression does not alter them.
  for (int i = 0; i < 16; ++i) texels[i] = (i % 4 < 2) == (i / 4 < 2) ? 0xFFFF0000u : 0xFF0000FFu;
  uint32_t levels0[2], levels1[2], count;
  ImgDxtEncodeBlock(levels0, &count, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  void* table[] = {levels0, levels1};
  ImgMipGenerate(table, PIXEL_DXT1, {4, 4}, nullptr, 1, 2);
  uint32_t out[16];
  ImgDxtDecodeBlock(out, levels1, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  // Each 2 x 2 group of the source is one colour; a reduction of 4 x 4 to 2 x 2 gives red, blue / blue, red.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(out[y * 4 + x], (x % 2 == y % 2) ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
    }
  }
}

// DXT5 4 x 16 to 2 x 8: destination block row r comes from source block rows
// 2r and 2r + 1.
TEST(ImgMip, Dxt5BlockRows) {
  uint32_t src[4][4], dst[2][4];
  const uint32_t alphas[4] = {0, 80, 160, 240};
  for (int r = 0; r < 4; ++r) {
    uint32_t t[16], count;
    // One alpha per block keeps every group equal, so the mean returns that alpha and identifies
    // the source block.
    for (uint32_t& v : t) v = alphas[r] << 24 | 0x808080;
    ImgDxtEncodeBlock(src[r], &count, t, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
  }
  void* table[] = {src, dst};
  ImgMipGenerate(table, PIXEL_DXT5, {4, 16}, nullptr, 1, 2);
  for (int r = 0; r < 2; ++r) {
    uint32_t t[16];
    ImgDxtDecodeBlock(t, dst[r], IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS);
    // Texel 0 is in the top row and texel 12 in the bottom row of the block. Both lie in column 0,
    // inside the 2-wide level.
    EXPECT_EQ(t[0] >> 24, alphas[2 * r]) << "row " << r << " top";
    EXPECT_EQ(t[12] >> 24, alphas[2 * r + 1]) << "row " << r << " bottom";
  }
}

// DXT2 colour is restored by c * 255 / a without the decoder's rounding
// before the average: a premultiplied 3 under alpha 136 is 5, not 6.
TEST(ImgMip, Dxt2UnpremultipliesWithoutRounding) {
  const BlockCase& bc = BlockFormats()[1];
  ASSERT_EQ(bc.format, PIXEL_DXT2);
  // Explicit alpha 8 (136) everywhere; end points 0x0841 (8, 8, 8) and 0,
  // every index 3: the colour (3, 3, 3), restored to 5 rather than 6.
  const uint32_t block[4] = {0x88888888, 0x88888888, 0x00000841, 0xFFFFFFFF};
  uint32_t stored[16], decoded[16];
  DecodeStored(bc, block, stored);
  ImgDxtDecodeBlock(decoded, block, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED);
  ASSERT_NE(stored[0], decoded[0]) << "the fixture must tell the two rules apart";
  uint32_t dst[4];
  void* table[] = {const_cast<uint32_t*>(block), dst};
  ImgMipGenerate(table, PIXEL_DXT2, {4, 4}, nullptr, 1, 2);
  uint32_t texels[16];
  std::copy(stored, stored + 16, texels);  // all equal: the reduction keeps them
  // Encoding the truncated texels must give the generator's exact words. Had it used the decoder's
  // rounding, it would have encoded 6 where 5 is expected.
  EXPECT_EQ(ReadWords(dst, 4), EncodeStored(bc, texels));
}

// Sides that are not powers of two: odd sides halve from their even part and
// 1 x 1 levels repeat.
TEST(ImgMip, OddSidesInAChain) {
  std::mt19937 rng(300);
  {  // 300 x 300 ARGB 8888: 300, 150, 75, 37, 18, 9, 4, 2, 1
    const FormatCase& fc = PixelFormats()[0];
    Mem mem = Alloc(PIXEL_ARGB8888, {300, 300});
    auto* p = static_cast<uint32_t*>(mem.get()[0]);
    for (size_t i = 0; i < 300 * 300; ++i) p[i] = RandomTexel(rng, fc.layout, 4);
    const uint32_t levels = ImgCalcLevelCount({300, 300});
    ImgMipGenerate(mem.get(), PIXEL_ARGB8888, {300, 300}, nullptr, 1, levels);
    std::vector<uint32_t> even(74 * 74);
    for (uint32_t y = 0; y < 74; ++y) {
      // Rows of level 2 are 75 texels apart but only 74 are taken, which packs the even part for
      // RefLevel.
      std::memcpy(&even[y * 74], static_cast<uint32_t*>(mem.get()[2]) + y * 75, 74 * 4);
    }
    EXPECT_EQ(ReadLevel(mem.get()[3], 4, {37, 37}), RefLevel(fc, even, {74, 74}));
  }
  {  // 384 x 2 RGB 565: ... 6 x 1, 3 x 1, 1 x 1, 1 x 1
    Mem mem = Alloc(PIXEL_RGB565, {384, 2});
    auto* p = static_cast<uint16_t*>(mem.get()[0]);
    for (size_t i = 0; i < 768; ++i) p[i] = uint16_t(rng());
    const uint32_t levels = ImgCalcLevelCount({384, 2});
    ASSERT_EQ(levels, 10u);
    ImgMipGenerate(mem.get(), PIXEL_RGB565, {384, 2}, nullptr, 1, levels);
    const uint16_t* three = static_cast<uint16_t*>(mem.get()[7]);
    // Of the three texels in level 7 only the first two form a pair; the third is dropped.
    const std::vector<uint32_t> pair = {three[0], three[1]};
    EXPECT_EQ(ReadLevel(mem.get()[8], 2, {1, 1}), RefLevel(PixelFormats()[5], pair, {2, 1}));
    EXPECT_EQ(ReadLevel(mem.get()[9], 2, {1, 1}), ReadLevel(mem.get()[8], 2, {1, 1}));
  }
  {  // 12 x 12 DXT1: 12, 6, 3, 1, 1
    const BlockCase& bc = BlockFormats()[0];
    Mem mem = Alloc(PIXEL_DXT1, {12, 12});
    // 12 x 12 is 3 x 3 blocks of two words each.
    for (size_t b = 0; b < 9; ++b) {
      const std::vector<uint32_t> words = RandomBlock(rng, bc);
      std::memcpy(static_cast<uint32_t*>(mem.get()[0]) + 2 * b, words.data(), 8);
    }
    ImgMipGenerate(mem.get(), PIXEL_DXT1, {12, 12}, nullptr, 1, 5);
    // Level 3 is the reduction of the 2 x 2 even part of level 2's one block.
    const std::vector<uint32_t> three = ReadWords(mem.get()[2], 2);
    EXPECT_EQ(ReadWords(mem.get()[3], 2), RefBlockLevel(bc, three, {2, 2}));
    EXPECT_EQ(ReadWords(mem.get()[4], 2), ReadWords(mem.get()[3], 2)) << "1 x 1 copied";
  }
}

TEST(ImgMip, CallerErrorsAssert) {
  XqInstallThrowingAssertHook();
  uint32_t a[4] = {}, b[1] = {};
  void* table[] = {a, b};
  EXPECT_XQ_ASSERT(ImgMipGenerate(table, PIXEL_P8, {2, 2}, nullptr, 1, 2), "ImgMip");
  // Level 0 has no level above it to be reduced from, so the range must start at 1 or later. The
  // next call has an end below its start.
  EXPECT_XQ_ASSERT(ImgMipGenerate(table, PIXEL_ARGB8888, {2, 2}, nullptr, 0, 2), "ImgMip");
  EXPECT_XQ_ASSERT(ImgMipGenerate(table, PIXEL_ARGB8888, {2, 2}, nullptr, 2, 1), "ImgMip");
  EXPECT_XQ_ASSERT(ImgMipGenerate(table, PIXEL_R32F, {2, 2}, nullptr, 1, 2), "ImgMip");
  EXPECT_XQ_ASSERT(ImgMipGenerate(table, PIXEL_DXTN, {4, 4}, nullptr, 1, 2), "ImgMip");
  EXPECT_EQ(b[0], 0u) << "nothing written";
}

}  // namespace

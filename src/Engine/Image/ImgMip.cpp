// Mip-level generation: one reduction filter per format, its registry and the
// driver that walks the chain.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

// Builds the smaller levels of an image, each from the level before it, through a table of filters
// keyed by pixel format. The static Registration objects enter themselves in this registry as they
// are constructed; ImgMipGenerate looks one up and calls its 2 x 2, 2 x 1 or 1 x 2 reduction once
// per level. Those reductions come from PixelFilter or BlockFilter, which walk the memory and
// leave the arithmetic on packed texels to a family such as Average or AlphaWeighted. The registry
// is a function-local static, so it exists before the first registration needs it and outlives the
// objects registered in it.
Hash<ImgMipFilter>& ImgMipRegistry() {
  static Hash<ImgMipFilter> registry(HASH_LINK_OFFSET(ImgMipFilter, link));
  return registry;
}

// Add and Find must both use this hash, or a registered filter is not found. The product wraps
// modulo 2^32, and as the multiplier is odd, different formats keep different hashes.
uint32_t ImgMipFormatHash(PixelFormat format) { return uint32_t(format) * 0x9E3779B1u; }

// ---------------------------------------------------------------------------
// Texel families. Each combines four texels (a 2 x 2 group) or two (a pair)
// given as packed values in their own layout.

// Plain average: the fields of mask A and those of mask B are summed in
// place, each with room for the carries above it, then rounded and divided
// all at once.
template <uint64_t MaskA, uint64_t MaskB, uint64_t RoundA, uint64_t RoundB>
struct Average {
  // Neighbouring fields sit in different masks, so the two extra bits of a four-way sum fall into
  // cleared bits. 64-bit sums are needed because the top field of 0xFF00FF00 carries into bits 32
  // and 33. Twice the round constant adds 2 per field: 1, 2, 2, 2 give (7 + 2) >> 2 = 2. The final
  // mask drops remainder bits shifted down from the field above.
  [[gnu::always_inline]] static uint32_t Four(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint64_t sa = uint64_t(a & MaskA) + (b & MaskA) + (c & MaskA) + (d & MaskA) + 2 * RoundA;
    const uint64_t sb = uint64_t(a & MaskB) + (b & MaskB) + (c & MaskB) + (d & MaskB) + 2 * RoundB;
    return uint32_t((sa >> 2 & MaskA) | (sb >> 2 & MaskB));
  }
  // Halves round up: 3 and 4 give (3 + 4 + 1) >> 1 = 4.
  [[gnu::always_inline]] static uint32_t Two(uint32_t a, uint32_t b) {
    const uint64_t sa = uint64_t(a & MaskA) + (b & MaskA) + RoundA;
    const uint64_t sb = uint64_t(a & MaskB) + (b & MaskB) + RoundB;
    return uint32_t((sa >> 1 & MaskA) | (sb >> 1 & MaskB));
  }
};

using Average8888 = Average<0x00FF00FF, 0xFF00FF00, 0x00010001, 0x01000100>;
using Average888 = Average<0x00FF00FF, 0x0000FF00, 0x00010001, 0x00000100>;
using Average565 = Average<0xF81F, 0x07E0, 0x0801, 0x0020>;
using Average555 = Average<0x7C1F, 0x03E0, 0x0401, 0x0020>;
using Average1555 = Average<0x7C1F, 0x83E0, 0x0401, 0x8020>;
using Average4444 = Average<0x0F0F, 0xF0F0, 0x0101, 0x1010>;
using Average88 = Average<0x00FF, 0xFF00, 0x0001, 0x0100>;
using Average44 = Average<0x0F, 0xF0, 0x01, 0x10>;
using Average8 = Average<0xFF, 0, 0x01, 0>;

// Alpha-weighted: equal alphas average every field; otherwise each colour
// channel is weighted by its texel's alpha and the alpha is the mean,
// truncated. `Fields` colour channels of `Bits` bits from bit 0 up, the alpha
// field above them.
template <typename Avg, uint32_t Bits, uint32_t Fields, uint32_t AlphaShift>
struct AlphaWeighted {
  static constexpr uint32_t kMask = (1u << Bits) - 1;
  // Colour follows the visible texels while alpha is averaged on its own. With 8-bit fields, a
  // texel of colour 200 and alpha 255 beside one of colour 90 and alpha 0 gives 200 * 255 / 255 =
  // 200 with alpha 255 / 2 = 127. A weighted mean cannot exceed its largest input, so no quotient
  // spills into the next field.
  [[gnu::noinline]] static uint32_t Weighted(const uint32_t* t, uint32_t n) {
    uint32_t sumA = 0;
    uint32_t sum[Fields] = {};
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = t[i] >> AlphaShift & kMask;
      sumA += a;
      for (uint32_t f = 0; f < Fields; ++f) sum[f] += (t[i] >> (f * Bits) & kMask) * a;
    }
    // Four and Two come here only when alphas differ, so at least one is nonzero; a new caller
    // must keep to that, as sumA is the divisor below.
    EDASSERTMSG(sumA != 0, "ImgMip: alpha-weighted sum of zero alphas");
    uint32_t out = (sumA / n) << AlphaShift;
    for (uint32_t f = 0; f < Fields; ++f) out |= sum[f] / sumA << (f * Bits);
    return out;
  }
  [[gnu::always_inline]] static uint32_t Four(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // XOR leaves a bit set wherever two texels differ, and the shift and mask keep only the alpha
    // bits. Four zero alphas count as equal and take the average, which keeps them away from the
    // division in Weighted.
    if ((((a ^ b) | (a ^ c) | (a ^ d)) >> AlphaShift & kMask) == 0) return Avg::Four(a, b, c, d);
    const uint32_t t[4] = {a, b, c, d};
    return Weighted(t, 4);
  }
  [[gnu::always_inline]] static uint32_t Two(uint32_t a, uint32_t b) {
    if (((a ^ b) >> AlphaShift & kMask) == 0) return Avg::Two(a, b);
    const uint32_t t[2] = {a, b};
    return Weighted(t, 2);
  }
};

using Weighted8888 = AlphaWeighted<Average8888, 8, 3, 24>;
using Weighted4444 = AlphaWeighted<Average4444, 4, 3, 12>;
using Weighted88 = AlphaWeighted<Average88, 8, 1, 8>;
using Weighted44 = AlphaWeighted<Average44, 4, 1, 4>;

// Opaque-majority: a texel is opaque when any bit of `AlphaMask` is set.
// Equal opacities average every field; otherwise only the opaque texels'
// colours count, and the result is opaque when at least two of four are.
template <typename Avg, uint32_t Bits, uint32_t AlphaMask>
struct OpaqueMajority {
  static constexpr uint32_t kMask = (1u << Bits) - 1;
  // Called only for mixed opacities, so k is 1 to 3 and never a zero divisor. One opaque texel in
  // four passes on its colour but gives a transparent result; two or three give their truncated
  // mean colour with all of AlphaMask set.
  [[gnu::noinline]] static uint32_t Majority(const uint32_t* t) {
    uint32_t k = 0;
    uint32_t sum[3] = {};
    for (int i = 0; i < 4; ++i) {
      if (!(t[i] & AlphaMask)) continue;
      ++k;
      for (uint32_t f = 0; f < 3; ++f) sum[f] += t[i] >> (f * Bits) & kMask;
    }
    uint32_t out = k >= 2 ? AlphaMask : 0;
    for (uint32_t f = 0; f < 3; ++f) out |= sum[f] / k << (f * Bits);
    return out;
  }
  [[gnu::always_inline]] static uint32_t Four(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Conversion to bool matters for wide masks: alphas 0x10 and 0xFF are both opaque here
    // although their bits differ.
    const bool oa = a & AlphaMask;
    if (oa == bool(b & AlphaMask) && oa == bool(c & AlphaMask) && oa == bool(d & AlphaMask)) {
      return Avg::Four(a, b, c, d);
    }
    const uint32_t t[4] = {a, b, c, d};
    return Majority(t);
  }
  [[gnu::always_inline]] static uint32_t Two(uint32_t a, uint32_t b) {
    const bool oa = a & AlphaMask;
    if (oa == bool(b & AlphaMask)) return Avg::Two(a, b);
    // One opaque texel of two is half, which counts as enough, so that texel is taken whole, alpha
    // included.
    return oa ? a : b;
  }
};

using Majority1555 = OpaqueMajority<Average1555, 5, 0x8000>;
using MajorityArgb = OpaqueMajority<Average8888, 8, 0xFF000000u>;

// ---------------------------------------------------------------------------
// Pixel formats: texels of 1 to 4 bytes.

template <uint32_t Bytes>
[[gnu::always_inline]] inline uint32_t ImgMipLoad(const uint8_t* p) {
  // Texels come back zero-extended. The 2 and 4 byte cases go through memcpy because a row may
  // start at an address not aligned for the integer type.
  if constexpr (Bytes == 1) {
    return p[0];
  } else if constexpr (Bytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else if constexpr (Bytes == 3) {
    // Assembled byte by byte, first byte lowest, since a 4-byte read would run past the last texel
    // of the image.
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

// The inverse of ImgMipLoad: it writes exactly Bytes bytes and drops higher bits, so the
// neighbouring texel is left alone.
template <uint32_t Bytes>
[[gnu::always_inline]] inline void Store(uint8_t* p, uint32_t v) {
  if constexpr (Bytes == 1) {
    p[0] = uint8_t(v);
  } else if constexpr (Bytes == 2) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (Bytes == 3) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

#if defined(__x86_64__)
// Weighted8888's groups of equal alpha (every opaque group) four at a time:
// each channel (a + b + c + d + 2) >> 2, as Average8888 gives. Returns how
// many destination texels it wrote; it stops before the first four that hold
// a group of mixed alpha, which the scalar loop takes.
uint32_t Average8888Run(uint8_t* d, const uint8_t* s0, const uint8_t* s1, uint32_t width) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2), alpha = _mm_set1_epi32(int(0xFF000000u));
  uint32_t x = 0;
  // Four destination texels use eight source texels, 32 bytes, from each row. The bound keeps
  // loads and stores inside the rows and leaves a remainder of one to three texels to the caller.
  for (; x + 4 <= width; x += 4, d += 16, s0 += 32, s1 += 32) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 16));
    // Alpha equal down each column and across each pair.
    const __m128i across0 = _mm_xor_si128(a0, _mm_shuffle_epi32(a0, _MM_SHUFFLE(2, 3, 0, 1)));
    // The shuffle swaps the two texels of each pair, so the XOR compares horizontal neighbours.
    // Together with the comparison down the columns, this ties all four alphas of a group to each
    // other, but not to those of other groups.
    const __m128i across1 = _mm_xor_si128(a1, _mm_shuffle_epi32(a1, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i diff = _mm_or_si128(_mm_or_si128(_mm_xor_si128(a0, b0), _mm_xor_si128(a1, b1)),
                                      _mm_or_si128(across0, across1));
    // A lane becomes all ones when its alpha difference is zero, so 0xFFFF means all four groups
    // pass. The break comes before the store, so nothing of a refused batch is written.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(diff, alpha), zero)) != 0xFFFF) break;
    // Column sums in 16 bits, then each pair's two columns.
    const __m128i c0 = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));  // texels 0, 1
    const __m128i c1 = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));  // 2, 3
    const __m128i c2 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));  // 4, 5
    const __m128i c3 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));  // 6, 7
    // c0 holds texels 0 and 1, c1 holds 2 and 3. The low halves give texels 0 and 2, the high
    // halves 1 and 3, so their sum is groups 0 and 1 side by side.
    const __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi64(c0, c1), _mm_unpackhi_epi64(c0, c1));
    const __m128i p23 = _mm_add_epi16(_mm_unpacklo_epi64(c2, c3), _mm_unpackhi_epi64(c2, c3));
    const __m128i q01 = _mm_srli_epi16(_mm_add_epi16(p01, two), 2);
    const __m128i q23 = _mm_srli_epi16(_mm_add_epi16(p23, two), 2);
    // The largest channel is (4 * 255 + 2) >> 2 = 255, so the saturating pack never clamps.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(q01, q23));
  }
  return x;
}
#endif

template <typename Family, uint32_t Bytes>
struct PixelFilter {
  // `size` is that of the destination; rows 2y and 2y + 1 of the source make row y. An odd last
  // row or column of the source is not read.
  static void Reduce2x2(void* dest, uint32_t destPitch, ImgSize size, const void* source, uint32_t sourcePitch) {
    if (!destPitch) destPitch = size.width * Bytes;
    // A zero pitch stands for rows of exactly twice the destination width. A source 5 texels wide
    // reduced to 2 needs its real pitch passed in, which ImgMipGenerate does.
    if (!sourcePitch) sourcePitch = 2 * size.width * Bytes;
    for (uint32_t y = 0; y < size.height; ++y) {
      uint8_t* d = static_cast<uint8_t*>(dest) + size_t(y) * destPitch;
      const uint8_t* s0 = static_cast<const uint8_t*>(source) + size_t(2 * y) * sourcePitch;
      const uint8_t* s1 = s0 + sourcePitch;
      uint32_t x = 0;
#if defined(__x86_64__)
      if constexpr (std::is_same_v<Family, Weighted8888>) {
        // Runs of equal-alpha groups go four at a time, the rest one by one.
        while (x < size.width) {
          // The run advances only its own copies of the pointers, so the next line moves these by
          // the n texels written.
          const uint32_t n = Average8888Run(d, s0, s1, size.width - x);
          x += n, d += n * Bytes, s0 += 2 * n * Bytes, s1 += 2 * n * Bytes;
          // Doing up to four groups here guarantees progress when the run returns 0. With width 10
          // and mixed alpha in group 5, the run writes 0 to 3, this loop 4 to 7, the next run
          // none, and this loop 8 and 9.
          for (uint32_t k = 0; k < 4 && x < size.width; ++k, ++x, d += Bytes, s0 += 2 * Bytes, s1 += 2 * Bytes)
            Store<Bytes>(d, Family::Four(ImgMipLoad<Bytes>(s0), ImgMipLoad<Bytes>(s0 + Bytes), ImgMipLoad<Bytes>(s1),
                                         ImgMipLoad<Bytes>(s1 + Bytes)));
        }
        continue;
      }
#endif
      for (; x < size.width; ++x, d += Bytes, s0 += 2 * Bytes, s1 += 2 * Bytes) {
        Store<Bytes>(d, Family::Four(ImgMipLoad<Bytes>(s0), ImgMipLoad<Bytes>(s0 + Bytes), ImgMipLoad<Bytes>(s1),
                                     ImgMipLoad<Bytes>(s1 + Bytes)));
      }
    }
  }
  // Serves a source one row high, so neither the pitches nor size.height are used.
  static void Reduce2x1(void* dest, uint32_t, ImgSize size, const void* source, uint32_t) {
    uint8_t* d = static_cast<uint8_t*>(dest);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    for (uint32_t x = 0; x < size.width; ++x, d += Bytes, s += 2 * Bytes) {
      Store<Bytes>(d, Family::Two(ImgMipLoad<Bytes>(s), ImgMipLoad<Bytes>(s + Bytes)));
    }
  }
  // Serves a source one texel wide: a single texel is read from each row, and a zero pitch means
  // rows of one texel.
  static void Reduce1x2(void* dest, uint32_t destPitch, ImgSize size, const void* source, uint32_t sourcePitch) {
    if (!destPitch) destPitch = Bytes;
    if (!sourcePitch) sourcePitch = Bytes;
    for (uint32_t y = 0; y < size.height; ++y) {
      const uint8_t* s = static_cast<const uint8_t*>(source) + size_t(2 * y) * sourcePitch;
      Store<Bytes>(static_cast<uint8_t*>(dest) + size_t(y) * destPitch,
                   Family::Two(ImgMipLoad<Bytes>(s), ImgMipLoad<Bytes>(s + sourcePitch)));
    }
  }
};

// ---------------------------------------------------------------------------
// Block formats: each source block decoded to its stored texels, reduced into
// one quadrant (or half) of the destination block, which is encoded again.

template <typename Family, uint32_t Kind, uint32_t Treatment, bool Unpremultiply>
struct BlockFilter {
  // Must agree with the block size PackedPitch derives from the format's bits per pixel, since the
  // driver computes the pitches there.
  static constexpr uint32_t kBlockBytes = Kind == IMG_DXT_ALPHA_1BIT || Treatment == IMG_DXT_ALPHA_ONLY ? 8 : 16;

  // Premultiplied blocks are decoded as they are and divided by alpha here, because AlphaWeighted
  // multiplies by alpha itself and would otherwise apply it twice. For 8-byte blocks only the
  // first two words are filled.
  static void Decode(uint32_t* texels, const uint8_t* block) {
    uint32_t words[4];
    std::memcpy(words, block, kBlockBytes);
    ImgDxtDecodeBlock(texels, words, Kind, Treatment == IMG_DXT_ALPHA_ONLY ? IMG_DXT_ALPHA_ONLY : IMG_DXT_AS_IS);
    if constexpr (Unpremultiply) {
      // Restored without a rounding term: the encoder premultiplies again.
      for (int i = 0; i < 16; ++i) {
        const uint32_t a = texels[i] >> 24;
        // Without alpha there is no colour to restore, and the division below would be by zero.
        if (!a) continue;
        uint32_t out = texels[i] & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
          // A stored 100 with alpha 128 becomes 25500 / 128 = 199. A stored 200 with the same
          // alpha would give 398, so the limit of 255 keeps it out of the next channel.
          const uint32_t v = (texels[i] >> sh & 0xFF) * 255 / a;
          out |= (v < 255 ? v : 255) << sh;
        }
        texels[i] = out;
      }
    }
  }

  // Passes the full Treatment, unlike Decode, so premultiplied formats are premultiplied again on
  // the way out. The copied size is kBlockBytes; the value returned in count is not used.
  static void Encode(uint8_t* block, uint32_t* texels) {
    uint32_t words[4];
    uint32_t count;
    ImgDxtEncodeBlock(words, &count, texels, Kind, Treatment);
    std::memcpy(block, words, kBlockBytes);
  }

  // Each destination block takes Sx x Sy source blocks, each reduced by Sx
  // across and Sy down into its part of the destination block. A source
  // block past the level's edge repeats the last one decoded.
  template <uint32_t Sx, uint32_t Sy>
  static void Reduce(void* dest, uint32_t destPitch, ImgSize size, const void* source, uint32_t sourcePitch) {
    // Partial blocks count as whole ones: a destination 5 texels wide has two blocks, one 1 texel
    // wide has one.
    const uint32_t blocksX = (size.width + 3) / 4, blocksY = (size.height + 3) / 4;
    if (!destPitch) destPitch = blocksX * kBlockBytes;
    if (!sourcePitch) sourcePitch = ((size.width * Sx + 3) / 4) * kBlockBytes;
    // Lives across blocks so that a missing source block can reuse it. The first part of a
    // destination block always lies inside the level and is decoded, so these zeros are never
    // reduced.
    uint32_t last[16] = {};
    for (uint32_t by = 0; by < blocksY; ++by) {
      uint8_t* d = static_cast<uint8_t*>(dest) + size_t(by) * destPitch;
      for (uint32_t bx = 0; bx < blocksX; ++bx, d += kBlockBytes) {
        uint32_t out[16];
        for (uint32_t k = 0; k < Sy; ++k) {
          for (uint32_t j = 0; j < Sx; ++j) {
            // Destination texel where this part begins. For a destination 2 wide halved across, j
            // = 1 starts at column 2, outside the level, because the 4-wide source has a single
            // block; reading a second would leave the row.
            const uint32_t firstCol = 4 * bx + j * (4 / Sx), firstRow = 4 * by + k * (4 / Sy);
            if (firstCol < size.width && firstRow < size.height) {
              const uint8_t* s = static_cast<const uint8_t*>(source) + size_t(Sy * by + k) * sourcePitch +
                                 size_t(Sx * bx + j) * kBlockBytes;
              Decode(last, s);
            }
            // The part of the destination block this source block supplies.
            for (uint32_t y = 0; y < 4 / Sy; ++y) {
              for (uint32_t x = 0; x < 4 / Sx; ++x) {
                // Texels are stored four to a row, so t[1] is the right neighbour and t[4] the one
                // below.
                const uint32_t* t = last + Sy * y * 4 + Sx * x;
                uint32_t v;
                if constexpr (Sx == 2 && Sy == 2) {
                  v = Family::Four(t[0], t[1], t[4], t[5]);
                } else if constexpr (Sx == 2) {
                  v = Family::Two(t[0], t[1]);
                } else {
                  v = Family::Two(t[0], t[4]);
                }
                // In a 2 x 2 reduction, k = 1, j = 1, y = 0, x = 1 lands at (2 + 0) * 4 + 2 + 1 =
                // 11, in the lower right quadrant.
                out[(k * (4 / Sy) + y) * 4 + j * (4 / Sx) + x] = v;
              }
            }
          }
        }
        Encode(d, out);
      }
    }
  }
  static void Reduce2x2(void* d, uint32_t dp, ImgSize size, const void* s, uint32_t sp) { Reduce<2, 2>(d, dp, size, s, sp); }
  static void Reduce2x1(void* d, uint32_t dp, ImgSize size, const void* s, uint32_t sp) { Reduce<2, 1>(d, dp, size, s, sp); }
  static void Reduce1x2(void* d, uint32_t dp, ImgSize size, const void* s, uint32_t sp) { Reduce<1, 2>(d, dp, size, s, sp); }
};

// Turns a filter class into a table entry: any class with these three static functions can be
// registered.
template <typename Filter>
struct Registration : ImgMipFilter {
  explicit Registration(PixelFormat format)
      : ImgMipFilter(format, Filter::Reduce2x2, Filter::Reduce2x1, Filter::Reduce1x2) {}
};

const Registration<PixelFilter<Weighted8888, 4>> s_imgMipArgb8888(PIXEL_ARGB8888);
const Registration<PixelFilter<Weighted8888, 4>> s_imgMipXrgb8888(PIXEL_XRGB8888);
const Registration<PixelFilter<Weighted4444, 2>> s_imgMipArgb4444(PIXEL_ARGB4444);
const Registration<PixelFilter<Majority1555, 2>> s_imgMipArgb1555(PIXEL_ARGB1555);
const Registration<PixelFilter<Average888, 3>> s_imgMipRgb888(PIXEL_RGB888);
const Registration<PixelFilter<Average565, 2>> s_imgMipRgb565(PIXEL_RGB565);
const Registration<PixelFilter<Average555, 2>> s_imgMipRgb555(PIXEL_RGB555);
const Registration<PixelFilter<Weighted88, 2>> s_imgMipAl88(PIXEL_AL88);
const Registration<PixelFilter<Weighted44, 1>> s_imgMipAl44(PIXEL_AL44);
const Registration<PixelFilter<Average8, 1>> s_imgMipAl8(PIXEL_AL8);
const Registration<PixelFilter<Average8, 1>> s_imgMipL8(PIXEL_L8);
const Registration<PixelFilter<Average8, 1>> s_imgMipA8(PIXEL_A8);
// Blocks decode to 32-bit texels, so the family works on that layout whatever the block format.
// Unpremultiply is set exactly for the two formats encoded with IMG_DXT_PREMULTIPLIED; the two
// settings must change together.
const Registration<BlockFilter<MajorityArgb, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, false>> s_imgMipDxt1(PIXEL_DXT1);
const Registration<BlockFilter<Weighted8888, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED, true>> s_imgMipDxt2(PIXEL_DXT2);
const Registration<BlockFilter<Weighted8888, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS, false>> s_imgMipDxt3(PIXEL_DXT3);
const Registration<BlockFilter<Weighted8888, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_PREMULTIPLIED, true>> s_imgMipDxt4(PIXEL_DXT4);
const Registration<BlockFilter<Weighted8888, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, false>> s_imgMipDxt5(PIXEL_DXT5);
const Registration<BlockFilter<Average8888, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY, false>> s_imgMipDxta(PIXEL_DXTA);
const Registration<BlockFilter<Average8888, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, false>> s_imgMipDxtl(PIXEL_DXTL);

// Bytes of one row: pixels, or 4 x 4 blocks for the block formats.
uint32_t PackedPitch(PixelFormat format, uint32_t width) {
  const uint32_t bpp = ImgFormatBitsPerPixel(format);
  // A block has 16 texels: at 4 bits each it takes 8 bytes, so a width of 5 gives 2 blocks and 16
  // bytes.
  if (ImgPixelFormatInfo(format) & IMG_FMT_BLOCK) return (width + 3) / 4 * (bpp * 16 / 8);
  return width * (bpp / 8);
}

}  // namespace

// The registry links this very object, so it must stay at its address until the destructor removes
// it.
ImgMipFilter::ImgMipFilter(PixelFormat format_, ImgMipReduceFunc reduce2x2_, ImgMipReduceFunc reduce2x1_,
                           ImgMipReduceFunc reduce1x2_)
    : format(format_), reduce2x2(reduce2x2_), reduce2x1(reduce2x1_), reduce1x2(reduce1x2_), link{} {
  ImgMipRegistry().Add(this, ImgMipFormatHash(format));
}

ImgMipFilter::~ImgMipFilter() { ImgMipRegistry().Remove(this); }

// The hash only narrows the search; the comparison of formats decides.
const ImgMipFilter* ImgMipFind(PixelFormat format) {
  return ImgMipRegistry().Find(ImgMipFormatHash(format), [&](const ImgMipFilter& f) { return f.format == format; });
}

uint32_t ImgMipRegisteredCount() { return ImgMipRegistry().Count(); }

// `size` is that of level 0, and level first - 1 must already hold its pixels. Levels first to end
// - 1 are written, none when the two are equal. Null `pitches`, or a zero entry, means tightly
// packed rows.
void ImgMipGenerate(ImgLevelTable levels, PixelFormat format, ImgSize size, const uint32_t* pitches,
                    uint32_t first, uint32_t end) {
  EDASSERTMSG(!(ImgPixelFormatInfo(format) & IMG_FMT_PALETTE), "ImgMip: paletted formats have no mip filter");
  EDASSERTMSG(first >= 1, "ImgMip: the first level to build must be at least 1");
  EDASSERTMSG(end >= first, "ImgMip: end level before the first level");
  const ImgMipFilter* filter = ImgMipFind(format);
  EDASSERTMSG(filter, "ImgMip: no mip filter for this format");
  const uint32_t shift = first - 1;
  // Shifting a 32-bit value by 32 or more is undefined, hence the test. For a 20 x 5 image and
  // first = 3 the source is 5 x 1; a side that reaches 0 is raised to 1.
  ImgSize src = {shift < 32 ? size.width >> shift : 0, shift < 32 ? size.height >> shift : 0};
  if (!src.width) src.width = 1;
  if (!src.height) src.height = 1;
  uint32_t srcPitch = pitches ? pitches[first - 1] : 0;
  if (!srcPitch) srcPitch = PackedPitch(format, src.width);
  for (uint32_t level = first; level < end; ++level) {
    const ImgSize dst = {src.width > 1 ? src.width / 2 : 1, src.height > 1 ? src.height / 2 : 1};
    uint32_t dstPitch = pitches ? pitches[level] : 0;
    if (!dstPitch) dstPitch = PackedPitch(format, dst.width);
    // A side already at 1 is not halved again. An 8 x 2 image goes to 4 x 1 by the 2 x 2 filter,
    // then to 2 x 1 and 1 x 1 by the 2 x 1 filter.
    const bool halveW = src.width > 1, halveH = src.height > 1;
    if (halveW && halveH) {
      filter->reduce2x2(levels[level], dstPitch, dst, levels[level - 1], srcPitch);
    } else if (halveW) {
      filter->reduce2x1(levels[level], dstPitch, dst, levels[level - 1], srcPitch);
    } else if (halveH) {
      filter->reduce1x2(levels[level], dstPitch, dst, levels[level - 1], srcPitch);
    } else {
      // A 1 x 1 source (the tail of a chain of a side that is not a power of
      // two) is its own reduction.
      std::memcpy(levels[level], levels[level - 1], PackedPitch(format, 1));
    }
    // The level just written is the next source, so levels have to be built in rising order.
    src = dst;
    srcPitch = dstPitch;
  }
}

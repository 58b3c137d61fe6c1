// Blending conversions of the pixel formats: the same-format blends and the
// blending encoders from ARGB 8888 (the second step of every blended
// two-step conversion). Each reads the destination pixel before writing it.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"
#include "Engine/Image/ImgPixelLoopsInternal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using img_px::Load;
using img_px::Store;

// Rows from the top, pixels from the left: rule(source pixel, destination pixel).
template <typename Src, typename Dst, typename Rule>
inline void BlendFrame(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
                       Rule rule) {
  // Pitches are in bytes, so the row pointers advance as bytes and rows may carry padding, which
  // is left untouched.
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    for (uint32_t x = 0; x < size.width; ++x) {
      uint8_t* p = d + size_t(x) * sizeof(Dst);
      // The destination is loaded before the store to the same address, and the rule's 32-bit
      // result is cut to the width of Dst.
      Store<Dst>(p, Dst(rule(Load<Src>(s + size_t(x) * sizeof(Src)), Load<Dst>(p))));
    }
  }
}

// Blending encoder: the destination decoded to ARGB 8888, blended, encoded again.
template <typename Dst, typename Decode, typename Encode>
inline void BlendEncode(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
                        Decode decode, Encode encode) {
  // The source is already ARGB 8888, so just the destination is decoded. ImgBltBlendPixel sees one
  // layout whatever Dst is.
  BlendFrame<uint32_t, Dst>(dest, destPitch, source, sourcePitch, size,
                            [&](uint32_t s, uint32_t d) { return encode(ImgBltBlendPixel(s, decode(d))); });
}

// Luminance and alpha of an 8-bit pair: the luminance mixed by the source's
// weight, the alpha the larger.
inline uint32_t BlendLuminance(uint32_t sl, uint32_t sa, uint32_t dl, uint32_t da, uint32_t* alpha) {
  // The two weights add up to 15. One is at most 7 and the other at least 8, so their roundings
  // add up to 14 and the sum of the two table terms stays within 255.
  const uint32_t k = ImgBltBlendWeight(sa);
  *alpha = sa > da ? sa : da;
  return ImgBltBlendTable[k][sl] + ImgBltBlendTable[15 - k][dl];
}

// Repeats an 8-bit value in blue, green and red and leaves alpha 0 for the caller to fill in: 0x80
// gives 0x808080.
inline uint32_t Grey(uint32_t v) { return v * 0x010101u; }

#if defined(__x86_64__)
// The blend rule on 16-bit lanes, two or four pixels (blue, green, red, alpha)
// at a time, written once for both vector widths (P the intrinsics' prefix, SI
// their whole-register suffix). Every step is exact: w x + r is at most 3,833,
// where (v * 0x8889) >> 19 is v / 15, and 15 A + 128 at most 3,953, where
// (v * 0x8081) >> 23 is v / 255. So the lanes give the table's values.
//
// T[w][x] on lanes: (w x + round) / 15, the rounding 8 for weights up to 7 and 6 from 8 on.
#define XQ_BLEND_TERM(P, w, x)                                                                           \
  P##_srli_epi16(P##_mulhi_epu16(P##_add_epi16(P##_mullo_epi16(w, x),                                    \
                                               P##_sub_epi16(P##_set1_epi16(8),                          \
                                                             P##_slli_epi16(P##_srli_epi16(w, 3), 1))),  \
                                 P##_set1_epi16(int16_t(0x8889))),                                       \
                 3)
// The shuffles copy each pixel's alpha into its four lanes, from which k = (15 A + 128) / 255 is
// computed. Alpha 8 still gives weight 0, 9 gives 1, 128 gives 8 and 255 gives 15. With source 200
// over 100 at weight 8, the terms are 1606 / 15 = 107 and 708 / 15 = 47, together 154. The paired
// roundings 8 and 6 make exactly one term round up when there is a remainder, so mixing a value
// with itself returns it. Alpha takes the larger input instead.
#define XQ_BLEND_LANES(V, P, SI)                                                                         \
  const V a = P##_shufflehi_epi16(P##_shufflelo_epi16(s, 0xFF), 0xFF);                                  \
  const V k = P##_srli_epi16(                                                                            \
      P##_mulhi_epu16(P##_add_epi16(P##_mullo_epi16(a, P##_set1_epi16(15)), P##_set1_epi16(128)),        \
                      P##_set1_epi16(int16_t(0x8081))),                                                  \
      7);                                                                                                \
  const V kc = P##_sub_epi16(P##_set1_epi16(15), k);                                                    \
  const V mixed = P##_add_epi16(XQ_BLEND_TERM(P, k, s), XQ_BLEND_TERM(P, kc, d));                       \
  const V larger = P##_max_epi16(s, d);                                                                  \
  return P##_or_##SI(P##_andnot_##SI(alphaLanes, mixed), P##_and_##SI(alphaLanes, larger))

[[gnu::always_inline]] inline __m128i BlendLanes(__m128i s, __m128i d) {
  // Lanes are listed from the lowest, so alpha is the fourth of each pixel, as in a little-endian
  // ARGB 8888 value.
  const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  XQ_BLEND_LANES(__m128i, _mm, si128);
}

// The target attribute allows AVX2 code here without building the whole file for it. Such a
// function can be inlined only into a caller with the same target, which BlendRowAvx2 has.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendLanes(__m256i s, __m256i d) {
  const __m256i alphaLanes = _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  XQ_BLEND_LANES(__m256i, _mm256, si256);
}
#undef XQ_BLEND_LANES
#undef XQ_BLEND_TERM

// Returns the pixels of the row done; the caller blends the rest one by one.
uint32_t BlendRowSse2(uint8_t* d, const uint8_t* s, uint32_t width) {
  // Interleaving with zero widens the bytes to the 16-bit lanes BlendLanes works on.
  const __m128i zero = _mm_setzero_si128();
  uint32_t x = 0;
  // Four whole pixels must remain, so nothing past the row is read or written. Width 7 stops at 4.
  for (; x + 4 <= width; x += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(x) * 4));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + size_t(x) * 4));
    const __m128i lo = BlendLanes(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = BlendLanes(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    // Lane results are at most 255, so the saturating pack changes no value. Unaligned loads and
    // stores are used because a row may start at any address.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(x) * 4), _mm_packus_epi16(lo, hi));
  }
  return x;
}

// Must be called only after ImgHasAvx2 has returned true; elsewhere these instructions would
// fault.
[[gnu::target("avx2")]] uint32_t BlendRowAvx2(uint8_t* d, const uint8_t* s, uint32_t width) {
  const __m256i zero = _mm256_setzero_si256();
  uint32_t x = 0;
  // The unpacks work within each 128-bit half and the pack undoes them the same way.
  for (; x + 8 <= width; x += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + size_t(x) * 4));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + size_t(x) * 4));
    const __m256i lo = BlendLanes(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero));
    const __m256i hi = BlendLanes(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + size_t(x) * 4), _mm256_packus_epi16(lo, hi));
  }
  return x;
}

#endif

// Wide steps first, then narrower ones: with AVX2 a row of 15 pixels is split into 8, 4 and 3. The
// vector and scalar paths give equal values, so the split does not show in the image.
void BlendArgb8888(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
#if defined(__x86_64__)
  const bool avx2 = ImgHasAvx2();
#endif
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    uint32_t x = 0;
#if defined(__x86_64__)
    x = avx2 ? BlendRowAvx2(d, s, size.width) : 0;
    // Continues where the AVX2 part stopped, so the count it returns is relative and is added to
    // x.
    x += BlendRowSse2(d + size_t(x) * 4, s + size_t(x) * 4, size.width - x);
#endif
    // The last pixels of a row, or the whole row on other processors.
    for (; x < size.width; ++x) {
      uint8_t* p = d + size_t(x) * 4;
      Store<uint32_t>(p, ImgBltBlendPixel(Load<uint32_t>(s + size_t(x) * 4), Load<uint32_t>(p)));
    }
  }
}

}  // namespace

#if defined(__x86_64__)
bool ImgHasAvx2() {
  // The query runs once and later calls read the stored answer. The explicit init keeps it valid
  // even if the first call comes during static initialization.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
  }();
  return has;
}
#endif

// The signature shared by the blitters that need no palette. Those parameters are left unnamed, so
// a body that needs them, as for P 8, has to spell out its own.
#define XQ_IMG_BLT_DEF(name)                                                                                  \
  void name(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source, const uint32_t*, \
            uint32_t sourcePitch, ImgSize size)

// ---------------------------------------------------------------------------
// Same-format blends

XQ_IMG_BLT_DEF(ImgBltBlendArgb8888) { BlendArgb8888(dest, destPitch, source, sourcePitch, size); }
// The 4-bit channels are blended at 8-bit precision and narrowed once at the end.
XQ_IMG_BLT_DEF(ImgBltBlendArgb4444) {
  BlendFrame<uint16_t, uint16_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t s, uint32_t d) {
    return ImgEncode4444(ImgBltBlendPixel(ImgDecode4444(s), ImgDecode4444(d)));
  });
}
// One-bit alpha: the source pixel where it is opaque, else the destination's.
XQ_IMG_BLT_DEF(ImgBltBlendArgb1555) {
  // Bit 15 is the alpha bit. The chosen pixel is stored unchanged, including that bit.
  BlendFrame<uint16_t, uint16_t>(dest, destPitch, source, sourcePitch, size,
                                 [](uint32_t s, uint32_t d) { return s & 0x8000 ? s : d; });
}
XQ_IMG_BLT_DEF(ImgBltBlendAl88) {
  BlendFrame<uint16_t, uint16_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t s, uint32_t d) {
    uint32_t alpha;
    // Luminance is the low byte and alpha the high one.
    const uint32_t l = BlendLuminance(s & 0xFF, s >> 8, d & 0xFF, d >> 8, &alpha);
    return alpha << 8 | l;
  });
}
XQ_IMG_BLT_DEF(ImgBltBlendAl44) {
  BlendFrame<uint8_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t s, uint32_t d) {
    uint32_t alpha;
    // The blend table is indexed by 8-bit values, so both nibbles are widened first, and narrowed
    // again when the byte is put together.
    const uint32_t l = BlendLuminance(ImgWiden4(s & 0xF), ImgWiden4(s >> 4), ImgWiden4(d & 0xF), ImgWiden4(d >> 4),
                                      &alpha);
    return ImgNarrow8(alpha, 4) << 4 | ImgNarrow8(l, 4);
  });
}
// The byte is both luminance and alpha.
XQ_IMG_BLT_DEF(ImgBltBlendAl8) {
  BlendFrame<uint8_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t s, uint32_t d) {
    // The source byte supplies its own weight. Source 0 has weight 0 and leaves the destination as
    // it is, while 255 has weight 15 and replaces it.
    const uint32_t k = ImgBltBlendWeight(s);
    return ImgBltBlendTable[k][s] + ImgBltBlendTable[15 - k][d];
  });
}
// With no colour to mix, what remains is the alpha rule of the other blends, the larger of the
// two.
XQ_IMG_BLT_DEF(ImgBltBlendA8) {
  BlendFrame<uint8_t, uint8_t>(dest, destPitch, source, sourcePitch, size,
                               [](uint32_t s, uint32_t d) { return s > d ? s : d; });
}
// The source's colour where its palette entry is at least half opaque, else
// the destination's, written through the destination palette's index table.
void ImgBltBlendP8(void* dest, uint32_t* destPalette, const uint8_t* destPaletteMap, uint32_t destPitch,
                   const void* source, const uint32_t* sourcePalette, uint32_t sourcePitch, ImgSize size) {
  EDASSERTMSG(destPalette && sourcePalette && destPaletteMap, "ImgBlt: P 8 blended without its palettes");
  BlendFrame<uint8_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [&](uint32_t s, uint32_t d) {
    // Alpha is the top byte, so comparing the whole entry tests its highest bit: alpha 0x80 takes
    // the source, 0x7F the destination. The kept destination colour also goes through the index
    // table.
    const uint32_t c = sourcePalette[s] >= 0x80000000u ? sourcePalette[s] : destPalette[d];
    return ImgPaletteIndexOf(destPaletteMap, c);
  });
}

// ---------------------------------------------------------------------------
// Blending encoders from ARGB 8888

XQ_IMG_BLT_DEF(ImgBltBlendEncodeXrgb8888) { BlendArgb8888(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltBlendEncodeArgb4444) {
  BlendEncode<uint16_t>(dest, destPitch, source, sourcePitch, size, ImgDecode4444, ImgEncode4444);
}
// Unlike the same-format blend above, this one has an 8-bit source alpha and mixes the colours by
// weight before reducing them to 5 bits.
XQ_IMG_BLT_DEF(ImgBltBlendEncodeArgb1555) {
  BlendEncode<uint16_t>(dest, destPitch, source, sourcePitch, size, ImgDecode1555, ImgEncode1555);
}
// Written out by hand because no integer type is 3 bytes wide for BlendFrame to load and store.
XQ_IMG_BLT_DEF(ImgBltBlendEncodeRgb888) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    for (uint32_t x = 0; x < size.width; ++x) {
      uint8_t* p = d + size_t(x) * 3;
      // Memory holds blue, green, red. The destination counts as opaque, and the alpha of the
      // result is dropped when the three bytes are written.
      const uint32_t under = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      const uint32_t out = ImgBltBlendPixel(Load<uint32_t>(s + size_t(x) * 4), under);
      p[0] = uint8_t(out), p[1] = uint8_t(out >> 8), p[2] = uint8_t(out >> 16);
    }
  }
}
XQ_IMG_BLT_DEF(ImgBltBlendEncodeRgb565) {
  BlendEncode<uint16_t>(dest, destPitch, source, sourcePitch, size, ImgDecode565, ImgEncode565);
}
XQ_IMG_BLT_DEF(ImgBltBlendEncodeRgb555) {
  BlendEncode<uint16_t>(dest, destPitch, source, sourcePitch, size, ImgDecode555, ImgEncode555);
}
// The stored luminance is decoded to a grey with the stored alpha, so the colour blend applies,
// and the mixed colour is then reduced to luminance again.
XQ_IMG_BLT_DEF(ImgBltBlendEncodeAl88) {
  BlendEncode<uint16_t>(
      dest, destPitch, source, sourcePitch, size, [](uint32_t v) { return (v >> 8) << 24 | Grey(v & 0xFF); },
      [](uint32_t p) { return (p >> 24) << 8 | ImgBltLuminance(p); });
}
// As for the 8-bit pair, with the nibbles widened before the blend and narrowed after it.
XQ_IMG_BLT_DEF(ImgBltBlendEncodeAl44) {
  BlendEncode<uint8_t>(
      dest, destPitch, source, sourcePitch, size,
      [](uint32_t v) { return ImgWiden4(v >> 4) << 24 | Grey(ImgWiden4(v & 0xF)); },
      [](uint32_t p) { return ImgNarrow8(p >> 24, 4) << 4 | ImgNarrow8(ImgBltLuminance(p), 4); });
}
// The multiplication copies the byte into all four channels, alpha included. Only the luminance of
// the result is stored, so the larger alpha is lost here.
XQ_IMG_BLT_DEF(ImgBltBlendEncodeAl8) {
  BlendEncode<uint8_t>(
      dest, destPitch, source, sourcePitch, size, [](uint32_t v) { return v * 0x01010101u; }, ImgBltLuminance);
}
// A format without alpha is decoded as opaque grey, which makes the blended alpha 255; the encoder
// ignores it.
XQ_IMG_BLT_DEF(ImgBltBlendEncodeL8) {
  BlendEncode<uint8_t>(
      dest, destPitch, source, sourcePitch, size, [](uint32_t v) { return 0xFF000000u | Grey(v); }, ImgBltLuminance);
}
XQ_IMG_BLT_DEF(ImgBltBlendEncodeA8) {
  BlendFrame<uint32_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t s, uint32_t d) {
    // The source colour plays no part, so the pixel is not decoded and BlendFrame is used
    // directly.
    const uint32_t a = s >> 24;
    return a > d ? a : d;
  });
}
void ImgBltBlendEncodeP8(void* dest, uint32_t* destPalette, const uint8_t* destPaletteMap, uint32_t destPitch,
                         const void* source, const uint32_t*, uint32_t sourcePitch, ImgSize size) {
  EDASSERTMSG(destPalette && destPaletteMap, "ImgBlt: P 8 blended without its palette");
  BlendFrame<uint32_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [&](uint32_t s, uint32_t d) {
    // A mixed colour need not be in the palette, so the index table turns it into an entry. The
    // old index d is read through the palette first, as the blend needs its colour.
    return ImgPaletteIndexOf(destPaletteMap, ImgBltBlendPixel(s, destPalette[d]));
  });
}

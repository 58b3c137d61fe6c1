// Conversions that read 4 x 4 blocks: the eight decoders to ARGB 8888 and the
// block-to-block conversions, which rearrange or re-encode blocks without an
// ARGB 8888 picture in between.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Turns rows of compressed 4 x 4 blocks into pixels or into other blocks. A decoder walks the
// picture block by block, loads the block's words, has a per-format type build small colour and
// alpha tables and look up 16 texels, and stores the part that lies inside the picture. DXT1 and
// DXT5 pick a vector loop at run time, with the plain loop as fallback. The block-to-block
// conversions run a lambda per block through ImgEachBlock, copying stored bits where they can and
// decoding and re-encoding otherwise.
inline void ImgBltDxtLoadWords(const uint8_t* p, uint32_t* w, size_t count) { std::memcpy(w, p, count * 4); }
inline void ImgBltDxtStoreWords(uint8_t* p, const uint32_t* w, size_t count) { std::memcpy(p, w, count * 4); }

// The 48 index bits that follow the two end-value bytes: 16 from the first word's upper half, 32
// from the second. Texel i has its three bits at 3 * i, so texel 15 ends at bit 47.
inline uint64_t InterpolatedBits(const uint32_t* part) {
  return (uint64_t(part[0]) >> 16) | (uint64_t(part[1]) << 16);
}

// The 16 alpha values of an interpolated part.
[[gnu::always_inline]] inline void InterpolatedValues(const uint32_t* part, uint32_t values[16]) {
  // The end values sit in the low two bytes of the first word. The table's values are in the low
  // byte here; callers shift or scale them themselves.
  uint32_t table[8];
  ImgDxtAlphaTable(part[0] & 0xFF, part[0] >> 8 & 0xFF, table);
  const uint64_t bits = InterpolatedBits(part);
  for (int i = 0; i < 16; ++i) values[i] = table[bits >> (3 * i) & 7];
}

// The 16 texels of a colour part (without alpha unless `dxt1`).
[[gnu::always_inline]] inline void ColorTexels(const uint32_t* part, bool dxt1, uint32_t texels[16]) {
  // The first word holds both end points, the second sixteen two-bit indices with texel 0 in the
  // lowest bits. With dxt1 false the alpha byte stays zero, which lets callers OR their own alpha
  // in.
  uint32_t table[4];
  ImgDxtColorTable(part[0] & 0xFFFF, part[0] >> 16, dxt1, table);
  const uint32_t idx = part[1];
  for (int i = 0; i < 16; ++i) texels[i] = table[idx >> (2 * i) & 3];
}

// The texel values of one block of each format.
struct Dxt1 {
  static constexpr size_t kWords = 2;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) { ColorTexels(w, true, t); }
};
struct Dxt3 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    ColorTexels(w + 2, false, t);
    // Eight texels to a word, four bits each. The multiplication repeats the nibble in both halves
    // of the alpha byte: 0xA becomes 0xAA, and 0xF becomes 0xFF, full opacity.
    for (int i = 0; i < 16; ++i) t[i] |= (w[i / 8] >> (4 * (i % 8)) & 0xF) * 0x11000000u;
  }
};
struct Dxt2 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    // Alpha must be in place first, since undoing the premultiplication needs each texel's own
    // alpha.
    Dxt3::Texels(w, t);
    for (int i = 0; i < 16; ++i) t[i] = ImgDxtUnpremultiply(t[i]);
  }
};
struct Dxt5 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t alpha[8], colour[4];
    // Shift 24 puts the table's values straight into the alpha byte, so that a texel is one OR of
    // two table entries.
    ImgDxtAlphaTable(w[0] & 0xFF, w[0] >> 8 & 0xFF, alpha, 24);
    ImgDxtColorTable(w[2] & 0xFFFF, w[2] >> 16, false, colour);
    const uint64_t bits = InterpolatedBits(w);
    const uint32_t idx = w[3];
    // A row at a time: 8 colour bits and 12 alpha bits.
    for (int j = 0; j < 4; ++j) {
      // Row 2, for example, takes its colour indices from bit 16 and its alpha indices from bit
      // 24. Bits of later rows left above are masked off at each lookup.
      const uint32_t c = idx >> (8 * j), a = uint32_t(bits >> (12 * j));
      t[4 * j] = colour[c & 3] | alpha[a & 7];
      t[4 * j + 1] = colour[c >> 2 & 3] | alpha[a >> 3 & 7];
      t[4 * j + 2] = colour[c >> 4 & 3] | alpha[a >> 6 & 7];
      t[4 * j + 3] = colour[c >> 6 & 3] | alpha[a >> 9 & 7];
    }
  }
};
struct Dxt4 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    // As in Dxt2, alpha first and then the division, texel by texel.
    Dxt5::Texels(w, t);
    for (int i = 0; i < 16; ++i) t[i] = ImgDxtUnpremultiply(t[i]);
  }
};
struct Dxta {
  static constexpr size_t kWords = 2;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t a[16];
    InterpolatedValues(w, a);
    // The block stores alpha only; the colour is filled in as white.
    for (int i = 0; i < 16; ++i) t[i] = a[i] << 24 | 0xFFFFFF;
  }
};
struct Dxtl {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t a[16];
    InterpolatedValues(w, a);
    ColorTexels(w + 2, false, t);
    for (int i = 0; i < 16; ++i) {
      // The interpolated value is a brightness that scales each channel: 200 at brightness 128
      // gives (25600 + 128) / 255 = 100. At 255 a channel keeps its value, and no result exceeds
      // 255, so the packed fields do not overlap.
      const uint32_t l = a[i];
      const uint32_t r = ((t[i] >> 16 & 0xFF) * l + 128) / 255;
      const uint32_t g = ((t[i] >> 8 & 0xFF) * l + 128) / 255;
      const uint32_t b = ((t[i] & 0xFF) * l + 128) / 255;
      t[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
};
struct Dxtn {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t a[16];
    InterpolatedValues(w, a);
    ColorTexels(w + 2, false, t);
    // Red is replaced by the interpolated value; green and blue come from the colour part, and the
    // texel is opaque.
    for (int i = 0; i < 16; ++i) t[i] = 0xFF000000u | a[i] << 16 | (t[i] & 0xFFFF);
  }
};

// Plain loop for the texel types above. sourcePitch is the step from one row of blocks to the
// next, destPitch from one pixel row to the next, hence the fourfold step of dstRow. A zero width
// or height writes nothing.
template <class F>
void Decode(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  const uint8_t* srcRow = static_cast<const uint8_t*>(source);
  uint8_t* dstRow = static_cast<uint8_t*>(dest);
  for (uint32_t y = 0; y < size.height; y += 4) {
    // Pixel rows of this block row that lie inside the picture: with height 6 the second block row
    // has 2.
    const uint32_t rows = size.height - y < 4 ? size.height - y : 4;
    const uint8_t* block = srcRow;
    for (uint32_t x = 0; x < size.width; x += 4, block += F::kWords * 4) {
      // Two-word formats fill only w[0] and w[1], and their Texels read no further.
      uint32_t w[4];
      ImgBltDxtLoadWords(block, w, F::kWords);
      uint32_t t[16];
      F::Texels(w, t);
      const uint32_t cols = size.width - x < 4 ? size.width - x : 4;
      uint8_t* out = dstRow + size_t(x) * 4;
      // Whole blocks use copies of a constant size. Blocks at the right edge write only cols * 4
      // bytes a row: at width 6 the second block writes 8, so nothing past the picture's width is
      // touched.
      if (cols == 4 && rows == 4) {
        std::memcpy(out, t, 16);
        std::memcpy(out + destPitch, t + 4, 16);
        std::memcpy(out + size_t(destPitch) * 2, t + 8, 16);
        std::memcpy(out + size_t(destPitch) * 3, t + 12, 16);
      } else if (cols == 4) {
        for (uint32_t j = 0; j < rows; ++j) std::memcpy(out + size_t(j) * destPitch, t + 4 * j, 16);
      } else {
        for (uint32_t j = 0; j < rows; ++j) std::memcpy(out + size_t(j) * destPitch, t + 4 * j, cols * 4);
      }
    }
    srcRow += sourcePitch;
    dstRow += size_t(destPitch) * 4;
  }
}

#if defined(__x86_64__)
// ---------------------------------------------------------------------------
// DXT1 and DXT5, the formats most levels are stored in, also decode through
// SSSE3 byte shuffles when the processor has them; the first call picks the
// loop. (No load-time resolver: it would run before a sanitizer's runtime is
// ready.) The tables are built with the plain code's rounding for both modes
// at once, the mode picking one, and the shuffles only look entries up, so
// both loops write the same bytes.

#define XQ_DXT_SSSE3 [[gnu::target("ssse3"), gnu::always_inline]] inline

// For each byte of colour indices (one row: four texels, two bits each), the
// shuffle that gathers each texel's four bytes from a 16-byte colour table.
struct ColorRowShuffles {
  // Index 0xE4, say, holds 0, 1, 2, 3 for the four texels and gives the identity shuffle.
  // ColorRow's aligned load needs the alignment; as each row is 16 bytes, all 256 have it.
  alignas(16) uint8_t row[256][16];
  constexpr ColorRowShuffles() : row() {
    for (int b = 0; b < 256; ++b) {
      for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 4; ++k) row[b][4 * t + k] = uint8_t(4 * (b >> (2 * t) & 3) + k);
      }
    }
  }
};
// Built at compile time, so it is ready before any static constructor runs.
constexpr ColorRowShuffles kColorRowShuffles;

// rowIndices must be below 256, the number of shuffles; callers mask it.
XQ_DXT_SSSE3 __m128i ColorRow(__m128i table, uint32_t rowIndices) {
  return _mm_shuffle_epi8(table, _mm_load_si128(reinterpret_cast<const __m128i*>(kColorRowShuffles.row[rowIndices])));
}

// ImgDxtColorTable as one vector of the four entries, a channel to a 16-bit
// lane while computing.
XQ_DXT_SSSE3 __m128i ColorTableVector(uint32_t part0, bool dxt1) {
  // The raw 16-bit end points are kept for the mode test below; the channels are worked out from
  // part0 itself.
  const uint32_t c0 = part0 & 0xFFFF, c1 = part0 >> 16;
  // ImgDxtExpand565 of both end points (blue, green, red, 0 in lanes 0-3 and
  // 4-7): each channel is multiplied to the top of its lane and shifted to the
  // top of the low byte, then its top bits are copied below it.
  const __m128i ends = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_set1_epi32(int(part0)), 0x00), 0x55);
  // A five-bit 16 becomes 0x80 and then gets 0x80 >> 5 = 4 copied below it: 0x84. The zeros in
  // lanes 3 and 7 keep alpha at zero.
  const __m128i toTop = _mm_setr_epi16(1 << 11, 1 << 5, 1, 0, 1 << 11, 1 << 5, 1, 0);
  const __m128i fields = _mm_setr_epi16(0xF8, 0xFC, 0xF8, 0, 0xF8, 0xFC, 0xF8, 0);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(ends, toTop), 8), fields);
  const __m128i replicate = _mm_setr_epi16(1 << 11, 1 << 10, 1 << 11, 0, 1 << 11, 1 << 10, 1 << 11, 0);
  const __m128i e01 = _mm_or_si128(high, _mm_mulhi_epu16(high, replicate));  // e0 | e1
  // The end points swapped, so that one set of operations computes entry 2 (two parts e0) in the
  // low half and entry 3 (two parts e1) in the high half.
  const __m128i e10 = _mm_shuffle_epi32(e01, 0x4E);
  // (2a + b + 1) / 3 for entries 2 and 3: the sum is below 768, where
  // x * 21846 >> 16 is x / 3.
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(e01, e01), _mm_add_epi16(e10, _mm_set1_epi16(1)));
  // End values 255 and 0 give (510 + 1) / 3 = 170 in entry 2 and (255 + 1) / 3 = 85 in entry 3.
  const __m128i thirds = _mm_mulhi_epu16(sum, _mm_set1_epi16(21846));
  const __m128i half = _mm_avg_epu16(e01, e10);  // (a + b + 1) / 2 in both entries
  // The order of the raw end points picks the mode; equal ones mean three colours. dxt1 plays no
  // part in the choice and adds only the alpha byte.
  const __m128i four = _mm_set1_epi32(c0 > c1 ? -1 : 0);
  const __m128i middle = _mm_or_si128(_mm_and_si128(four, thirds), _mm_andnot_si128(four, half));
  // No lane exceeds 255, so the saturating pack changes no value. Entries 0 and 1 come from e01, 2
  // and 3 from middle.
  const __m128i table = _mm_packus_epi16(e01, middle);
  if (!dxt1) return table;
  // Opaque, but for entry 3 of the three-colour mode.
  const int opaque = int(0xFF000000u);
  // Entry 3 of the three-colour mode keeps the midpoint colour and gets alpha 0.
  return _mm_or_si128(table, _mm_setr_epi32(opaque, opaque, opaque, c0 > c1 ? opaque : 0));
}

// ImgDxtAlphaTable's eight values in bytes 0-7. Each value is a weighted sum
// of the end values divided by 7 (or 5), entries 0 and 1 included: (7a + 3) / 7
// is a.
XQ_DXT_SSSE3 __m128i AlphaTableVector(uint32_t a0, uint32_t a1) {
  // Both sets of eight are computed and one is picked, without a branch. a0 = 200 and a1 = 60 give
  // entry 2 as (1200 + 60 + 3) / 7 = 180; the other way round it is (240 + 200 + 2) / 5 = 88.
  const __m128i v0 = _mm_set1_epi16(int16_t(a0)), v1 = _mm_set1_epi16(int16_t(a1));
  const auto weighted = [&](__m128i w0, __m128i w1, int16_t bias) {
    return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v0, w0), _mm_mullo_epi16(v1, w1)), _mm_set1_epi16(bias));
  };
  // Below 1,792, x * 9363 >> 16 is x / 7; below 1,280, x * 13108 >> 16 is x / 5.
  const __m128i eight = _mm_mulhi_epu16(
      weighted(_mm_setr_epi16(7, 0, 6, 5, 4, 3, 2, 1), _mm_setr_epi16(0, 7, 1, 2, 3, 4, 5, 6), 3), _mm_set1_epi16(9363));
  // Entries 6 and 7 have zero weights, and the bias alone divides to 0; the OR then sets entry 7
  // to 255.
  const __m128i six = _mm_or_si128(
      _mm_mulhi_epu16(weighted(_mm_setr_epi16(5, 0, 4, 3, 2, 1, 0, 0), _mm_setr_epi16(0, 5, 1, 2, 3, 4, 0, 0), 2),
                      _mm_set1_epi16(13108)),
      _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, 255));
  // Equal end values take the six-value mode, where index 7 means 255. ImgBltDxt1ToDxt5 relies on
  // this for its opaque blocks.
  const __m128i mode = _mm_set1_epi16(a0 > a1 ? -1 : 0);
  const __m128i values = _mm_or_si128(_mm_and_si128(mode, eight), _mm_andnot_si128(mode, six));
  // Indices stay within 0-7, so only the low half is looked up; the high half is a copy.
  return _mm_packus_epi16(values, values);
}

// The 16 three-bit indices of an interpolated part, one to a byte. Each
// texel's 16-bit lane gets the two bytes its bits start in; a multiply moves
// the texel's bits (at 0, 3, 6, 1, 4, 7, 2, 5 in the lane) to bits 7-9.
XQ_DXT_SSSE3 __m128i AlphaIndices(uint64_t bits) {
  // Texel 5, for example, starts at bit 15: its lane gets bytes 1 and 2, its bits are at 7 there,
  // and the multiplier is 1. Texels 8-15 lie 24 bits further on, so the same pattern serves with
  // byte numbers raised by 3.
  const __m128i b = _mm_cvtsi64_si128(int64_t(bits));
  const __m128i first = _mm_shuffle_epi8(b, _mm_setr_epi8(0, 1, 0, 1, 0, 1, 1, 2, 1, 2, 1, 2, 2, 3, 2, 3));
  const __m128i second = _mm_shuffle_epi8(b, _mm_setr_epi8(3, 4, 3, 4, 3, 4, 4, 5, 4, 5, 4, 5, 5, 6, 5, 6));
  const __m128i up = _mm_setr_epi16(128, 16, 2, 64, 8, 1, 32, 4);
  const __m128i three = _mm_set1_epi16(7);
  // The multiply may push later texels' bits out of the lane, which does no harm; the shift drops
  // what lies below bit 7 and the mask what is left above bit 9.
  const auto index = [&](__m128i lanes) { return _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(lanes, up), 7), three); };
  return _mm_packus_epi16(index(first), index(second));
}

// Vector counterpart of Dxt1: Rows gives the block as four rows of four pixels, the form
// DecodeFastBlocks stores.
struct FastDxt1 {
  static constexpr size_t kWords = 2;
  XQ_DXT_SSSE3 static void Rows(const uint32_t* w, __m128i rows[4]) {
    const __m128i colors = ColorTableVector(w[0], true);
    for (int j = 0; j < 4; ++j) rows[j] = ColorRow(colors, w[1] >> (8 * j) & 0xFF);
  }
};
struct FastDxt5 {
  static constexpr size_t kWords = 4;
  XQ_DXT_SSSE3 static void Rows(const uint32_t* w, __m128i rows[4]) {
    const __m128i colors = ColorTableVector(w[2], false);
    // A shuffle used as a table lookup: the alpha values are the data and the 16 indices the
    // selector. Indices of 0-7 never have the top bit set, which would give zero instead.
    const __m128i alphas =
        _mm_shuffle_epi8(AlphaTableVector(w[0] & 0xFF, w[0] >> 8 & 0xFF), AlphaIndices(InterpolatedBits(w)));
    // Each texel's alpha into the top byte of its word.
    const __m128i zero = _mm_setzero_si128();
    // Interleaving with zero twice moves an alpha A from a byte to A << 8 in a 16-bit lane and
    // then to A << 24 in a word.
    const __m128i low = _mm_unpacklo_epi8(zero, alphas), high = _mm_unpackhi_epi8(zero, alphas);
    const __m128i alphaRows[4] = {_mm_unpacklo_epi16(zero, low), _mm_unpackhi_epi16(zero, low),
                                  _mm_unpacklo_epi16(zero, high), _mm_unpackhi_epi16(zero, high)};
    // The colour table was built with dxt1 false, so its alpha bytes are zero and the OR sets
    // them.
    for (int j = 0; j < 4; ++j) rows[j] = _mm_or_si128(ColorRow(colors, w[3] >> (8 * j) & 0xFF), alphaRows[j]);
  }
};

// The blocks of one block row from column x on, one at a time.
template <class F>
XQ_DXT_SSSE3 void DecodeFastBlocks(const uint8_t* block, uint8_t* dstRow, uint32_t x, uint32_t width, uint32_t rows,
                                   uint32_t destPitch) {
  // block must already point at the block for column x, and x must be a multiple of 4. DecodeFast
  // starts at 0; DecodeDxt5Avx2 starts where its pairs ended.
  for (; x < width; x += 4, block += F::kWords * 4) {
    uint32_t w[4];
    ImgBltDxtLoadWords(block, w, F::kWords);
    __m128i t[4];
    F::Rows(w, t);
    const uint32_t cols = width - x < 4 ? width - x : 4;
    uint8_t* out = dstRow + size_t(x) * 4;
    if (cols == 4 && rows == 4) {
      for (uint32_t j = 0; j < 4; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(j) * destPitch), t[j]);
    } else {
      // Edge blocks copy only their inside part, because four full 16-byte stores would write
      // outside the picture.
      for (uint32_t j = 0; j < rows; ++j) std::memcpy(out + size_t(j) * destPitch, &t[j], cols * 4);
    }
  }
}

// Same walk as Decode. The target attribute lets the always-inline SSSE3 helpers be inlined here,
// so the function may run only after HasSsse3 has returned true.
template <class F>
[[gnu::target("ssse3")]] void DecodeFast(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch,
                                         ImgSize size) {
  const uint8_t* srcRow = static_cast<const uint8_t*>(source);
  uint8_t* dstRow = static_cast<uint8_t*>(dest);
  for (uint32_t y = 0; y < size.height; y += 4) {
    const uint32_t rows = size.height - y < 4 ? size.height - y : 4;
    DecodeFastBlocks<F>(srcRow, dstRow, 0, size.width, rows, destPitch);
    srcRow += sourcePitch;
    dstRow += size_t(destPitch) * 4;
  }
}

// DXT5 two blocks at a time where the processor has AVX2: each 128-bit lane
// does the SSSE3 loop's work for one block, and a row of the two blocks is
// one 32-byte store. The same tables and shuffles, so the same bytes.
#define XQ_DXT_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// low is the left block throughout, as the low lane is stored at the lower address.
XQ_DXT_AVX2 __m256i Lanes(__m128i low, __m128i high) { return _mm256_set_m128i(high, low); }
// The byte and 16-bit shuffles used here work within 128-bit lanes, so the constants for one block
// are simply repeated.
XQ_DXT_AVX2 __m256i Twice(__m128i v) { return _mm256_broadcastsi128_si256(v); }
// All ones in a lane whose condition holds, so that each block selects its mode on its own.
XQ_DXT_AVX2 __m256i LaneMask32(bool low, bool high) {
  return Lanes(_mm_set1_epi32(low ? -1 : 0), _mm_set1_epi32(high ? -1 : 0));
}

// Takes the end-point words of two blocks and runs ColorTableVector's steps in each lane. There is
// no opaque step, as DXT5's alpha comes from its own part.
XQ_DXT_AVX2 __m256i ColorTablePair(uint32_t a, uint32_t b) {
  const __m256i ends =
      _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(Lanes(_mm_set1_epi32(int(a)), _mm_set1_epi32(int(b))), 0x00), 0x55);
  const __m256i toTop = Twice(_mm_setr_epi16(1 << 11, 1 << 5, 1, 0, 1 << 11, 1 << 5, 1, 0));
  const __m256i fields = Twice(_mm_setr_epi16(0xF8, 0xFC, 0xF8, 0, 0xF8, 0xFC, 0xF8, 0));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(ends, toTop), 8), fields);
  const __m256i replicate = Twice(_mm_setr_epi16(1 << 11, 1 << 10, 1 << 11, 0, 1 << 11, 1 << 10, 1 << 11, 0));
  const __m256i e01 = _mm256_or_si256(high, _mm256_mulhi_epu16(high, replicate));
  const __m256i e10 = _mm256_shuffle_epi32(e01, 0x4E);
  const __m256i sum =
      _mm256_add_epi16(_mm256_add_epi16(e01, e01), _mm256_add_epi16(e10, _mm256_set1_epi16(1)));
  const __m256i thirds = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));
  const __m256i half = _mm256_avg_epu16(e01, e10);
  // One block may be in four-colour mode while its neighbour is in three-colour mode.
  const __m256i four = LaneMask32((a & 0xFFFF) > a >> 16, (b & 0xFFFF) > b >> 16);
  const __m256i middle = _mm256_or_si256(_mm256_and_si256(four, thirds), _mm256_andnot_si256(four, half));
  // The pack works lane by lane, which keeps each block's four entries together.
  return _mm256_packus_epi16(e01, middle);
}

// (Helpers rather than lambdas: a lambda does not take its function's target.)
XQ_DXT_AVX2 __m256i Weighted(__m256i v0, __m256i v1, __m128i w0, __m128i w1, int16_t bias) {
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v0, Twice(w0)), _mm256_mullo_epi16(v1, Twice(w1))),
                          _mm256_set1_epi16(bias));
}

// a and b are the blocks' whole first words; only the two low bytes, the end values, are used.
// Weights, biases and multipliers must match AlphaTableVector's, or the two loops would give
// different pixels.
XQ_DXT_AVX2 __m256i AlphaTablePair(uint32_t a, uint32_t b) {
  const __m256i v0 = Lanes(_mm_set1_epi16(int16_t(a & 0xFF)), _mm_set1_epi16(int16_t(b & 0xFF)));
  const __m256i v1 = Lanes(_mm_set1_epi16(int16_t(a >> 8 & 0xFF)), _mm_set1_epi16(int16_t(b >> 8 & 0xFF)));
  const __m256i eight = _mm256_mulhi_epu16(
      Weighted(v0, v1, _mm_setr_epi16(7, 0, 6, 5, 4, 3, 2, 1), _mm_setr_epi16(0, 7, 1, 2, 3, 4, 5, 6), 3),
      _mm256_set1_epi16(9363));
  const __m256i six = _mm256_or_si256(
      _mm256_mulhi_epu16(
          Weighted(v0, v1, _mm_setr_epi16(5, 0, 4, 3, 2, 1, 0, 0), _mm_setr_epi16(0, 5, 1, 2, 3, 4, 0, 0), 2),
          _mm256_set1_epi16(13108)),
      Twice(_mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, 255)));
  const __m256i mode = LaneMask32((a & 0xFF) > (a >> 8 & 0xFF), (b & 0xFF) > (b >> 8 & 0xFF));
  const __m256i values = _mm256_or_si256(_mm256_and_si256(mode, eight), _mm256_andnot_si256(mode, six));
  return _mm256_packus_epi16(values, values);
}

// The multiply, shift and mask of AlphaIndices, for both blocks at once.
XQ_DXT_AVX2 __m256i IndexLanes(__m256i lanes) {
  const __m256i up = Twice(_mm_setr_epi16(128, 16, 2, 64, 8, 1, 32, 4));
  return _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(lanes, up), 7), _mm256_set1_epi16(7));
}

// Indices of block a land in the low lane and those of b in the high one, texel 0 first in each,
// matching the lanes of AlphaTablePair.
XQ_DXT_AVX2 __m256i AlphaIndicesPair(uint64_t a, uint64_t b) {
  const __m256i bits = Lanes(_mm_cvtsi64_si128(int64_t(a)), _mm_cvtsi64_si128(int64_t(b)));
  const __m256i first =
      _mm256_shuffle_epi8(bits, Twice(_mm_setr_epi8(0, 1, 0, 1, 0, 1, 1, 2, 1, 2, 1, 2, 2, 3, 2, 3)));
  const __m256i second =
      _mm256_shuffle_epi8(bits, Twice(_mm_setr_epi8(3, 4, 3, 4, 3, 4, 4, 5, 4, 5, 4, 5, 5, 6, 5, 6)));
  return _mm256_packus_epi16(IndexLanes(first), IndexLanes(second));
}

// The rows of two DXT5 blocks side by side (w: their eight words).
XQ_DXT_AVX2 void Dxt5PairRows(const uint32_t* w, __m256i rows[4]) {
  // The second block's words start at w[4], so its colour end points are in w[6] and its colour
  // indices in w[7].
  const __m256i colors = ColorTablePair(w[2], w[6]);
  const __m256i alphas =
      _mm256_shuffle_epi8(AlphaTablePair(w[0], w[4]), AlphaIndicesPair(InterpolatedBits(w), InterpolatedBits(w + 4)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_unpacklo_epi8(zero, alphas), high = _mm256_unpackhi_epi8(zero, alphas);
  const __m256i alphaRows[4] = {_mm256_unpacklo_epi16(zero, low), _mm256_unpackhi_epi16(zero, low),
                                _mm256_unpacklo_epi16(zero, high), _mm256_unpackhi_epi16(zero, high)};
  for (int j = 0; j < 4; ++j) {
    // _mm256_loadu2_m128i takes the high half first, which is why the right block's shuffle comes
    // before the left's.
    const __m256i shuffle = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(kColorRowShuffles.row[w[7] >> (8 * j) & 0xFF]),
                                                reinterpret_cast<const __m128i*>(kColorRowShuffles.row[w[3] >> (8 * j) & 0xFF]));
    rows[j] = _mm256_or_si256(_mm256_shuffle_epi8(colors, shuffle), alphaRows[j]);
  }
}

// Called only when ImgHasAvx2 is true; processors with AVX2 also have SSSE3, so the single-block
// loop needs no check of its own. At width 14 a full block row is one pair, then two single
// blocks, the last two pixels wide.
[[gnu::target("avx2")]] void DecodeDxt5Avx2(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch,
                                            ImgSize size) {
  const uint8_t* srcRow = static_cast<const uint8_t*>(source);
  uint8_t* dstRow = static_cast<uint8_t*>(dest);
  for (uint32_t y = 0; y < size.height; y += 4) {
    const uint32_t rows = size.height - y < 4 ? size.height - y : 4;
    const uint8_t* block = srcRow;
    uint32_t x = 0;
    if (rows == 4) {
      // A pair needs four full rows and eight full columns, since it stores 32 bytes in each of
      // four rows.
      for (; x + 8 <= size.width; x += 8, block += 32) {
        uint32_t w[8];
        ImgBltDxtLoadWords(block, w, 8);
        __m256i t[4];
        Dxt5PairRows(w, t);
        uint8_t* out = dstRow + size_t(x) * 4;
        for (uint32_t j = 0; j < 4; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(j) * destPitch), t[j]);
      }
    }
    // Takes the columns left over, or the entire block row when fewer than four pixel rows remain.
    // With no columns left it does nothing.
    DecodeFastBlocks<FastDxt5>(block, dstRow, x, size.width, rows, destPitch);
    srcRow += sourcePitch;
    dstRow += size_t(destPitch) * 4;
  }
}

// The processor is asked once, on the first call; the local static is initialised a single time
// even with several threads calling.
bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
  }();
  return has;
}
#endif

// Plain and Fast must describe the same format. Without SSSE3, or on another architecture, the
// plain loop does the work.
template <class Plain, class Fast>
void DecodeBest(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
#if defined(__x86_64__)
  if (HasSsse3()) return DecodeFast<Fast>(dest, destPitch, source, sourcePitch, size);
#endif
  Decode<Plain>(dest, destPitch, source, sourcePitch, size);
}

// The four-bit nibble of an alpha: (V * 15 + 128) / 255.
inline void NibblesFromValues(const uint32_t values[16], uint32_t out[2]) {
  // Both words are cleared first because the nibbles are ORed in. 8 gives 248 / 255 = 0, 9 gives
  // 263 / 255 = 1 and 255 gives 15; no result exceeds 15, so neighbours stay intact.
  out[0] = out[1] = 0;
  for (int i = 0; i < 16; ++i) out[i / 8] |= ((values[i] * 15 + 128) / 255) << (4 * (i % 8));
}

// out has room for a four-word block, but a DXT1 destination has 8 bytes a block; the assertion
// checks the encoder's count, and only two words are stored.
inline void EncodeDxt1(uint8_t* dst, uint32_t* texels, uint32_t alphaKind, uint32_t treatment) {
  uint32_t out[4], count;
  ImgDxtEncodeBlock(out, &count, texels, alphaKind, treatment);
  EDASSERTMSG(count == 2, "ImgBltDxt: a DXT1 block encoded to other than 2 words");
  ImgBltDxtStoreWords(dst, out, 2);
}

}  // namespace

// One shared parameter list, so that each conversion can be a template argument of ImgBlitterOf.
// The three pointers without names cannot be used by the bodies below.
#define XQ_IMG_BLT_DEF(name)                                                                   \
  void name(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source, \
            const uint32_t*, uint32_t sourcePitch, ImgSize size)

XQ_IMG_BLT_DEF(ImgBltDecodeDxt1) { DecodeBest<Dxt1, FastDxt1>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt2) { Decode<Dxt2>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt3) { Decode<Dxt3>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt4) { Decode<Dxt4>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt5) {
#if defined(__x86_64__)
  // Widest loop first; DecodeBest then chooses between SSSE3 and the plain loop.
  if (ImgHasAvx2()) return DecodeDxt5Avx2(dest, destPitch, source, sourcePitch, size);
#endif
  DecodeBest<Dxt5, FastDxt5>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltDecodeDxta) { Decode<Dxta>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxtl) { Decode<Dxtl>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxtn) { Decode<Dxtn>(dest, destPitch, source, sourcePitch, size); }

// The colour half is copied as it is; only the alpha half is made. The template arguments are the
// bytes of a destination and a source block.
XQ_IMG_BLT_DEF(ImgBltDxt1ToDxt3) {
  ImgEachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t c[2];
    ImgBltDxtLoadWords(src, c, 2);
    uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Three-colour blocks, equal end points included, use index 3 for transparent texels. Other
    // blocks keep the all-ones alpha.
    if ((c[0] >> 16) >= (c[0] & 0xFFFF)) {
      a[0] = a[1] = 0;
      for (int i = 0; i < 16; ++i) {
        // Texel 9, for instance, sets bits 4-7 of a[1].
        if ((c[1] >> (2 * i) & 3) != 3) a[i / 8] |= 0xFu << (4 * (i % 8));
      }
    }
    ImgBltDxtStoreWords(dst, a, 2);
    ImgBltDxtStoreWords(dst + 8, c, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt1ToDxt5) {
  ImgEachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t c[2];
    ImgBltDxtLoadWords(src, c, 2);
    // Read as an alpha part, all ones means end values 255 and 255, which select the six-value
    // mode, and index 7 throughout, which is 255 there.
    uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if ((c[0] >> 16) >= (c[0] & 0xFFFF)) {
      uint32_t alphas[16];
      // ImgDxtAlphaBlock is given its alphas in the top byte, as in a texel.
      for (int i = 0; i < 16; ++i) alphas[i] = (c[1] >> (2 * i) & 3) == 3 ? 0 : 0xFF000000u;
      ImgDxtAlphaBlock(a, alphas);
    }
    ImgBltDxtStoreWords(dst, a, 2);
    ImgBltDxtStoreWords(dst + 8, c, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt3ToDxt1) {
  ImgEachBlock<8, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[4];
    ImgBltDxtLoadWords(src, w, 4);
    // With every alpha nibble at 0xF and a colour part that passes the check, the colour words are
    // copied without loss.
    if (w[0] == 0xFFFFFFFFu && w[1] == 0xFFFFFFFFu && ImgDxtColorPartFitsDxt1(w + 2)) {
      ImgBltDxtStoreWords(dst, w + 2, 2);
    } else if (w[0] == 0 && w[1] == 0) {
      // Wholly transparent: the first end point goes into both halves, 0x1234 becoming 0x12341234.
      // Equal end points mean three-colour mode, where index 3 is transparent.
      const uint32_t out[2] = {(w[2] & 0xFFFF) * 0x10001u, 0xFFFFFFFFu};
      ImgBltDxtStoreWords(dst, out, 2);
    } else {
      // Mixed alpha, or colours that do not fit, are encoded anew with one bit of alpha.
      uint32_t t[16];
      Dxt3::Texels(w, t);
      EncodeDxt1(dst, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    }
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt5ToDxt3) {
  ImgEachBlock<16, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[4];
    ImgBltDxtLoadWords(src, w, 4);
    uint32_t values[16], nib[2];
    // Alpha drops from eight bits to four: 128 becomes (1920 + 128) / 255 = 8, which Dxt3::Texels
    // reads back as 0x88 = 136. The colour half moves over unchanged.
    InterpolatedValues(w, values);
    NibblesFromValues(values, nib);
    ImgBltDxtStoreWords(dst, nib, 2);
    ImgBltDxtStoreWords(dst + 8, w + 2, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxtlToDxt1) {
  ImgEachBlock<8, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[4];
    ImgBltDxtLoadWords(src, w, 4);
    const uint32_t a0 = w[0] & 0xFF, a1 = w[0] >> 8 & 0xFF;
    const uint64_t bits = InterpolatedBits(w);
    // Spots full brightness from the bits alone. Index 0 everywhere gives a0; index 7 everywhere
    // is 255 only in the six-value mode, hence a1 >= a0.
    const bool bright = (a0 == 255 && bits == 0) || (a1 >= a0 && bits == 0xFFFFFFFFFFFFull);
    // 0x249249249249 is index 1 in all 16 texels, so every value is a1; zero bits select a0
    // everywhere.
    const bool dark = (a1 == 0 && bits == 0x249249249249ull) || (a0 == 0 && bits == 0);
    if (bright && ImgDxtColorPartFitsDxt1(w + 2)) {
      ImgBltDxtStoreWords(dst, w + 2, 2);
    } else if (dark && !bright) {
      // Opaque black: 1 > 0 picks the four-colour mode, where no index is transparent, and index 1
      // everywhere selects the second end point, 0.
      const uint32_t out[2] = {0x0001, 0x55555555u};
      ImgBltDxtStoreWords(dst, out, 2);
    } else {
      uint32_t t[16];
      Dxt5::Texels(w, t);  // the brightness rides in the alpha byte
      EncodeDxt1(dst, t, IMG_DXT_OPAQUE, IMG_DXT_PREMULTIPLIED);
    }
  });
}

XQ_IMG_BLT_DEF(ImgBltDxtaToDxt5) {
  ImgEachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    std::memcpy(dst, src, 8);
    // End points 0xFFFF and 0xFFFE pick the four-colour mode, and index 0 everywhere selects the
    // first, white, the colour Dxta::Texels also gives.
    const uint32_t c[2] = {0xFFFEFFFFu, 0};
    ImgBltDxtStoreWords(dst + 8, c, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt1PreserveRgb) {
  ImgEachBlock<8, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t s[2], d[2];
    ImgBltDxtLoadWords(src, s, 2);
    // The destination is read as well as written, so it must already hold DXT1 blocks.
    ImgBltDxtLoadWords(dst, d, 2);
    const auto four = [](const uint32_t* b) { return (b[0] >> 16) < (b[0] & 0xFFFF); };
    const auto clear = [](const uint32_t* b) { return (b[0] & 0xFFFF) < (b[0] >> 16) && b[1] == 0xFFFFFFFFu; };
    // Nothing changes when both are opaque or both wholly transparent, which also spares the
    // colours another lossy encoding. Equal end points satisfy neither test and take the long way
    // below.
    if ((four(s) && four(d)) || (clear(s) && clear(d))) return;
    // The destination's colours, each texel's transparency from the source.
    uint32_t t[16];
    // With dxt1 false the alpha bytes are zero, ready for the source's transparency.
    ColorTexels(d, false, t);
    const bool sourceThree = !four(s);
    for (int i = 0; i < 16; ++i) {
      const bool transparent = sourceThree && (s[1] >> (2 * i) & 3) == 3;
      t[i] |= transparent ? 0 : 0xFF000000u;
    }
    EncodeDxt1(dst, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  });
}

// Writes only the first 8 bytes of each 16-byte block, leaving the destination's colour half as it
// was.
XQ_IMG_BLT_DEF(ImgBltCopyAlphaBlocks) {
  ImgEachBlock<16, 16>(dest, destPitch, source, sourcePitch, size,
                       [](uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); });
}

// Alpha is reduced to nibbles as in ImgBltDxt5ToDxt3, but the second half of dst is not written,
// so it must already hold the colours.
XQ_IMG_BLT_DEF(ImgBltDxtaToDxt3PreserveRgb) {
  ImgEachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[2];
    ImgBltDxtLoadWords(src, w, 2);
    uint32_t values[16], nib[2];
    InterpolatedValues(w, values);
    NibblesFromValues(values, nib);
    ImgBltDxtStoreWords(dst, nib, 2);
  });
}

// DXTA's 8 bytes have the layout of DXT5's alpha half and are copied as they are. Unlike in
// ImgBltCopyAlphaBlocks, a source block is 8 bytes, not 16.
XQ_IMG_BLT_DEF(ImgBltDxtaToDxt5PreserveRgb) {
  ImgEachBlock<16, 8>(dest, destPitch, source, sourcePitch, size,
                      [](uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); });
}

// The 4 x 4 block coder: colour parts through a greedy end-point search in a
// fixed-point YCbCr space, explicit and interpolated alpha parts, one-colour
// and one-alpha blocks, and the one-block decoder.
//
// Every step is integer arithmetic but the least-squares start, which runs in
// double precision with contraction off, so the words are the same on every
// build. Nothing is allocated.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// YCbCr, 0..255 scaled to 0..16777215

struct Ycc {
  int32_t y, cb, cr;
};

inline Ycc ToYcc(uint32_t r, uint32_t g, uint32_t b) {
  // The luma weights add up to 65793, and 65793 * 255 is 16777215, the top of the scale. Chroma
  // terms may wrap below zero as unsigned values on the way, but each finished sum lies in
  // 0..16777215, so the casts are exact.
  return {int32_t(13992 * r + 47053 * g + 4748 * b),
          int32_t(32897 * b - 7540 * r - 25356 * g + 8388480),
          int32_t(32897 * r - 29881 * g - 3015 * b + 8388480)};
}

inline uint32_t Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v); }

// Floor division by 2^32 of a signed product: an arithmetic shift.
inline int64_t FloorShift32(int64_t v) { return v >> 32; }

// Takes 64-bit inputs because a fitted end point may lie outside the colour cube and the products
// pass 32 bits. The clamp matters for ordinary colours too: white gives red 256 before it.
inline void FromYcc(int64_t y, int64_t cb, int64_t cr, uint32_t* r, uint32_t* g, uint32_t* b) {
  *r = Clamp255(FloorShift32((y - 13209184) * 65536 + cr * 103197));
  *g = Clamp255(FloorShift32((y + 5498944) * 65536 - cb * 12272 - cr * 30688));
  *b = Clamp255(FloorShift32((y - 15566416) * 65536 + cb * 121613));
}

// Repeating the top bits in the low ones makes the field's ends exact: 31 becomes 248 | 7 = 255,
// and 0 stays 0.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// Both tables share the channel order of Eval::sum, so one index picks the error sum, the field
// and its step in the search.
constexpr uint32_t kFieldMask[3] = {0x1F, 0x7E0, 0xF800};  // blue, green, red
constexpr uint32_t kFieldUnit[3] = {0x1, 0x20, 0x800};

// ---------------------------------------------------------------------------
// Colour search state

struct Texels {
  uint32_t n;        // selected texels
  uint32_t mask;     // bit i: texel i selected
  // The selected texels packed to the front, in texel order, padded to 16 so
  // the vector loop reads whole groups of four; padding carries no weight.
  alignas(16) int32_t y[16], cb[16], cr[16];
  alignas(16) int32_t r[16], g[16], b[16];
  uint8_t slot[16];  // texel index of each packed entry
};

struct Eval {
  // Sum over the selected texels of 2 |dy| + |dcb| + |dcr| against the entry chosen for each.
  uint32_t error;
  // Two bits a texel, texel 0 in the lowest.
  uint32_t indices;
  int32_t sum[3];  // blue, green, red: signed sum of texel minus chosen entry
};

// Orders two end points for the mode: c0 > c1 when every texel is selected,
// else c0 < c1. Equal end points stay as they are.
inline void OrderForMode(uint32_t* c0, uint32_t* c1, bool four) {
  // Swapping is free only before Evaluate, since the indices are computed against the final order.
  if (four ? *c0 < *c1 : *c0 > *c1) {
    const uint32_t t = *c0;
    *c0 = *c1;
    *c1 = t;
  }
}

// The palette of the 16-byte formats for two end points, channels and YCbCr.
struct Palette {
  int32_t r[4], g[4], b[4];
  Ycc ycc[4];
};

// The order of c0 and c1 selects the mode, as it does for a decoder, so callers must order the
// pair first.
inline void BuildPalette(uint32_t c0, uint32_t c1, Palette* p) {
  const uint32_t e[2][3] = {{Expand5(c0 >> 11), Expand6((c0 >> 5) & 0x3F), Expand5(c0 & 0x1F)},
                            {Expand5(c1 >> 11), Expand6((c1 >> 5) & 0x3F), Expand5(c1 & 0x1F)}};
  uint32_t rgb[4][3];
  for (int ch = 0; ch < 3; ++ch) {
    rgb[0][ch] = e[0][ch];
    rgb[1][ch] = e[1][ch];
    if (c0 > c1) {
      // Thirds rounded to nearest: channels 255 and 0 give (510 + 1) / 3 = 170 here and (255 + 1)
      // / 3 = 85 for entry 3.
      rgb[2][ch] = (2 * e[0][ch] + e[1][ch] + 1) / 3;
      rgb[3][ch] = (e[0][ch] + 2 * e[1][ch] + 1) / 3;
    } else {
      // Entry 3 only fills the slot: Evaluate skips it in three-colour mode. With equal end points
      // all four entries are the same colour.
      rgb[2][ch] = rgb[3][ch] = (e[0][ch] + e[1][ch] + 1) / 2;
    }
  }
  for (int k = 0; k < 4; ++k) {
    p->r[k] = int32_t(rgb[k][0]);
    p->g[k] = int32_t(rgb[k][1]);
    p->b[k] = int32_t(rgb[k][2]);
    p->ycc[k] = ToYcc(rgb[k][0], rgb[k][1], rgb[k][2]);
  }
}

inline __m128i Abs32(__m128i v) {
  // The sign mask is 0 or -1, and xor then subtract negates the negative lanes: -5 becomes 4, then
  // 4 + 1 = 5. SSE2 has no packed absolute value of its own.
  const __m128i s = _mm_srai_epi32(v, 31);
  return _mm_sub_epi32(_mm_xor_si128(v, s), s);
}

inline int32_t HorizontalSum(__m128i v) {
  // Adds the swapped halves, then the swapped neighbours, so lane 0 ends with the total: 1, 2, 3,
  // 4 becomes 4, 6, 4, 6 and then 10.
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

// Chooses the nearest palette entry for every selected texel, four texels a
// vector. Errors stay below 2^27 per texel, so signed lanes are exact, and a
// strict comparison keeps the lower entry on a tie as the scalar rule does.
void Evaluate(const Texels& t, uint32_t c0, uint32_t c1, Eval* out) {
  // A block with any unselected texel needs index 3 for it, which leaves three colours to choose
  // from.
  const bool four = t.n == 16;
  EDASSERTMSG(c0 == c1 || (four ? c0 > c1 : c0 < c1), "ImgDxt: end points out of order for the mode");
  Palette p;
  BuildPalette(c0, c1, &p);
  const int entries = four ? 4 : 3;

  __m128i err = _mm_setzero_si128();
  __m128i sumR = _mm_setzero_si128(), sumG = _mm_setzero_si128(), sumB = _mm_setzero_si128();
  uint32_t indices = 0;
  for (uint32_t base = 0; base < t.n; base += 4) {
    const __m128i ty = _mm_load_si128(reinterpret_cast<const __m128i*>(t.y + base));
    const __m128i tcb = _mm_load_si128(reinterpret_cast<const __m128i*>(t.cb + base));
    const __m128i tcr = _mm_load_si128(reinterpret_cast<const __m128i*>(t.cr + base));
    // Above any possible error, so entry 0 is always taken first and the zeros in the other
    // accumulators never survive.
    __m128i best = _mm_set1_epi32(0x7FFFFFFF);
    __m128i bestIdx = _mm_setzero_si128();
    __m128i bestR = _mm_setzero_si128(), bestG = _mm_setzero_si128(), bestB = _mm_setzero_si128();
    for (int k = 0; k < entries; ++k) {
      const __m128i dy = Abs32(_mm_sub_epi32(ty, _mm_set1_epi32(p.ycc[k].y)));
      const __m128i dcb = Abs32(_mm_sub_epi32(tcb, _mm_set1_epi32(p.ycc[k].cb)));
      const __m128i dcr = Abs32(_mm_sub_epi32(tcr, _mm_set1_epi32(p.ycc[k].cr)));
      // Luma counts twice; StartEndPoints doubles the luma range in the same way when it picks an
      // axis.
      const __m128i e = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(dy, dy), dcb), dcr);
      const __m128i less = _mm_cmplt_epi32(e, best);
      // A select built from and/andnot: lanes where this entry is nearer take the new value, the
      // others keep the old one. The index and the three channels follow the same mask, so they
      // stay in step.
      best = _mm_or_si128(_mm_and_si128(less, e), _mm_andnot_si128(less, best));
      bestIdx = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi32(k)), _mm_andnot_si128(less, bestIdx));
      bestR = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi32(p.r[k])), _mm_andnot_si128(less, bestR));
      bestG = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi32(p.g[k])), _mm_andnot_si128(less, bestG));
      bestB = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi32(p.b[k])), _mm_andnot_si128(less, bestB));
    }
    __m128i dr = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t.r + base)), bestR);
    __m128i dg = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t.g + base)), bestG);
    __m128i db = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t.b + base)), bestB);
    // Lanes past the last selected texel add nothing.
    const uint32_t live = t.n - base;
    if (live < 4) {
      const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
      // With 6 texels the second group has base 4 and live 2, so lanes 0 and 1 are kept and the
      // padding in lanes 2 and 3 is cleared.
      const __m128i keep = _mm_cmplt_epi32(lane, _mm_set1_epi32(int32_t(live)));
      best = _mm_and_si128(best, keep);
      dr = _mm_and_si128(dr, keep);
      dg = _mm_and_si128(dg, keep);
      db = _mm_and_si128(db, keep);
    }
    err = _mm_add_epi32(err, best);
    sumR = _mm_add_epi32(sumR, dr);
    sumG = _mm_add_epi32(sumG, dg);
    sumB = _mm_add_epi32(sumB, db);
    alignas(16) uint32_t idx[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(idx), bestIdx);
    const uint32_t lanes = live < 4 ? live : 4;
    // Stops at the live lanes because padding has slot 0, and its index would be ORed into that of
    // texel 0.
    for (uint32_t l = 0; l < lanes; ++l) indices |= idx[l] << (2 * t.slot[base + l]);
  }
  // Texels that are not selected take index 3.
  for (uint32_t i = 0; i < 16; ++i) {
    if (!(t.mask >> i & 1)) indices |= 3u << (2 * i);
  }
  // The sum of sixteen errors below 2^27 each fits in 32 unsigned bits.
  alignas(16) uint32_t lanesErr[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanesErr), err);
  out->error = lanesErr[0] + lanesErr[1] + lanesErr[2] + lanesErr[3];
  out->indices = indices;
  // A positive sum means the texels are brighter in that channel than the entries they got, which
  // tells ImgDxtColorBlock which way to move an end point.
  out->sum[0] = HorizontalSum(sumB);
  out->sum[1] = HorizontalSum(sumG);
  out->sum[2] = HorizontalSum(sumR);
}

// The least-squares start: the two end points of the line through the
// selected texels along their widest YCbCr component.
void StartEndPoints(const Texels& t, uint32_t* c0, uint32_t* c1) {
  // Needs at least one selected texel, as the ranges start from entry 0 and the means divide by
  // t.n. ImgDxtColorBlock returns before this call when none is selected.
  const int32_t* comp[3] = {t.y, t.cb, t.cr};
  int32_t lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = hi[c] = comp[c][0];
    for (uint32_t i = 1; i < t.n; ++i) {
      if (comp[c][i] < lo[c]) lo[c] = comp[c][i];
      if (comp[c][i] > hi[c]) hi[c] = comp[c][i];
    }
  }
  int k = 0;
  // The strict comparison below leaves ties with the earlier component, luma first.
  uint32_t widest = 2 * uint32_t(hi[0] - lo[0]);
  for (int c = 1; c < 3; ++c) {
    if (uint32_t(hi[c] - lo[c]) > widest) {
      widest = uint32_t(hi[c] - lo[c]);
      k = c;
    }
  }

  uint32_t low[3], high[3];
  // On the chosen axis the ends are the real extremes; only the other two components come from the
  // fitted line.
  low[k] = uint32_t(lo[k]);
  high[k] = uint32_t(hi[k]);
  double sumX = 0;
  for (uint32_t i = 0; i < t.n; ++i) sumX += double(comp[k][i]);
  const double meanX = sumX / double(t.n);
  for (int j = 0; j < 3; ++j) {
    if (j == k) continue;
    double sumY = 0, num = 0, den = 0;
    for (uint32_t i = 0; i < t.n; ++i) {
      const double dx = double(comp[k][i]) - meanX;
      sumY += double(comp[j][i]);
      // The raw value serves in place of its distance from the mean, because the dx add up to zero
      // apart from rounding.
      num += dx * double(comp[j][i]);
      den += dx * dx;
    }
    const double meanY = sumY / double(t.n);
    double slope = 0, intercept = meanY;
    // With no real spread along the axis the line stays flat at the mean, which also avoids
    // dividing zero by zero.
    if (!(den < 1.0)) {
      slope = num / den;
      // A slope this steep is dropped, and the intercept keeps its starting value, the mean.
      if (slope > 100.0 || slope < -100.0) {
        slope = 0;
      } else {
        intercept = meanY - slope * meanX;
      }
    }
    const auto fit = [&](int32_t x) -> uint32_t {
      const double v = slope * double(x) + intercept;
      // The two limits keep the conversion to uint32_t defined, since a line can leave the range
      // at its ends. Values above 16777215 may still pass; FromYcc clamps the channels they
      // produce.
      if (!(v > 0.0)) return 0;
      if (v >= 4294967295.0) return 4294967295u;
      return uint32_t(v);
    };
    low[j] = fit(lo[k]);
    high[j] = fit(hi[k]);
  }

  uint32_t r, g, b;
  FromYcc(low[0], low[1], low[2], &r, &g, &b);
  // The low end rounds down and the high end below rounds up, so quantising tends to widen the
  // line: a channel of 100 gives 3100 / 255 = 12 here and 3354 / 255 = 13 there.
  uint32_t qLow = (r * 31 / 255) << 11 | (g * 63 / 255) << 5 | (b * 31 / 255);
  FromYcc(high[0], high[1], high[2], &r, &g, &b);
  uint32_t qHigh = ((r * 31 + 254) / 255) << 11 | ((g * 63 + 254) / 255) << 5 | ((b * 31 + 254) / 255);
  if (qLow == qHigh) {
    // The pair must differ to span a palette. Stepping blue up at 31 would carry into green, so in
    // that case the low end goes down to blue 30 instead.
    if ((qHigh & 0x1F) == 0x1F) {
      --qLow;
    } else {
      ++qHigh;
    }
  }
  *c0 = qLow;
  *c1 = qHigh;
  OrderForMode(c0, c1, t.n == 16);
}

// Quantises a colour to RGB 565 by nearest value (the channel-precision rule).
inline uint32_t Nearest565(uint32_t color) {
  const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  // Taking off v / 32 or v / 64 undoes the repeated low bits before rounding, and keeps the top
  // value inside its field: 255 - 7 + 4 = 252, and 252 / 8 = 31.
  return ((r - r / 32 + 4) / 8) << 11 | ((g - g / 64 + 2) / 4) << 5 | ((b - b / 32 + 4) / 8);
}

// ---------------------------------------------------------------------------
// Alpha parts

constexpr uint8_t kEightValueIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};
// Here positions count upwards from a0, the smaller end: 0 is a0, 5 is a1 (code 1). Codes 6 and 7
// are missing because they stand for the fixed alphas 0 and 255.
constexpr uint8_t kSixValueIndex[6] = {0, 2, 3, 4, 5, 1};

inline void PackInterpolated(uint32_t* out, uint32_t a0, uint32_t a1, const uint8_t idx[16]) {
  uint32_t low = 0, high = 0;
  for (int i = 0; i < 8; ++i) {
    low |= uint32_t(idx[i]) << (3 * i);
    high |= uint32_t(idx[i + 8]) << (3 * i);
  }
  // Two end-point bytes and then 48 index bits: the first eight texels fill 24 bits, 16 of them in
  // this word and 8 in the next, where the other eight texels follow from bit 8.
  out[0] = a0 | a1 << 8 | (low & 0xFFFF) << 16;
  out[1] = low >> 16 | high << 8;
}

inline void InterpolatedTable(uint32_t a0, uint32_t a1, uint32_t table[8]) { ImgDxtAlphaTable(a0, a1, table); }

// The 48 index bits of an interpolated part, texel 0 lowest.
inline uint64_t ImgDxtInterpolatedBits(const uint32_t* part) {
  return (uint64_t(part[0]) >> 16) | (uint64_t(part[1]) << 16);
}

}  // namespace

// ---------------------------------------------------------------------------

void ImgDxtAlphaBlock(uint32_t* out, const uint32_t* texels) {
  // lo and hi span the alphas strictly between 0 and 255, while lo0 and hi255 span all of them. If
  // no alpha lies between, lo stays 255 and hi stays 0.
  uint32_t lo = 255, hi = 0, lo0 = 255, hi255;
  bool any0 = false, any255 = false;
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = texels[i] >> 24;
    if (a == 0) any0 = true;
    if (a == 255) any255 = true;
    if (a > 0 && a < lo) lo = a;
    if (a < 255 && a > hi) hi = a;
    if (a < lo0) lo0 = a;
  }
  hi255 = any255 ? 255 : hi;
  if (any0) lo0 = 0;

  uint8_t idx[16];
  // Eight values cut the whole range into 7 steps, six cut the inner range into 5 and add exact 0
  // and 255. The first is taken when its step is no coarser: alphas 100..200 pass with 700 >= 500,
  // but an added 0 makes it 700 >= 1000 and fails. hi > lo also ensures a0 > a1, so r is not zero.
  if (hi > lo && 7 * (hi - lo) >= 5 * (hi255 - lo0)) {
    const uint32_t a0 = hi255, a1 = lo0, r = a0 - a1;
    for (int i = 0; i < 16; ++i) {
      // r / 14 is half a step, so this rounds to the nearest position. With a0 200, a1 100 and
      // alpha 130 it is (30 + 7) * 7 / 100 = 2, hence code 6.
      const uint32_t p = ((texels[i] >> 24) - a1 + r / 14) * 7 / r;
      EDASSERTMSG(p < 8, "ImgDxt: alpha position outside its range");
      idx[i] = kEightValueIndex[p];
    }
    PackInterpolated(out, a0, a1, idx);
  } else {
    // The limits keep a0 < a1 <= 255, so r is at least 1 even when the inner range is empty or one
    // value. A block of only 0 and 255 gets 254 and 255; a lone inner value 90 gets 90 and 91.
    const uint32_t a0 = lo < 254 ? lo : 254;
    const uint32_t a1 = hi > a0 + 1 ? hi : a0 + 1;
    const uint32_t r = a1 - a0;
    for (int i = 0; i < 16; ++i) {
      const uint32_t a = texels[i] >> 24;
      if (a == 0) {
        idx[i] = 6;
      } else if (a == 255) {
        idx[i] = 7;
      } else {
        const uint32_t p = (a - a0 + r / 10) * 5 / r;
        EDASSERTMSG(a >= a0 && p < 6, "ImgDxt: alpha position outside its range");
        idx[i] = kSixValueIndex[p];
      }
    }
    PackInterpolated(out, a0, a1, idx);
  }
}

void ImgDxtColorBlock(uint16_t* endPoints, uint32_t* indices, const uint32_t* texels, uint32_t threshold) {
  Texels t;
  t.n = 0;
  t.mask = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    // A threshold of 0 selects every texel and so forces the four-colour mode.
    if ((texels[i] >> 24) < threshold) continue;
    const uint32_t r = (texels[i] >> 16) & 0xFF, g = (texels[i] >> 8) & 0xFF, b = texels[i] & 0xFF;
    const Ycc c = ToYcc(r, g, b);
    t.y[t.n] = c.y;
    t.cb[t.n] = c.cb;
    t.cr[t.n] = c.cr;
    t.r[t.n] = int32_t(r);
    t.g[t.n] = int32_t(g);
    t.b[t.n] = int32_t(b);
    t.slot[t.n] = uint8_t(i);
    t.mask |= 1u << i;
    ++t.n;
  }
  if (t.n == 0) {
    // Nothing is visible, but the first texel's colour is still stored. The pair is kept
    // ascending, 0 and 1 when q is 0, because index 3 is transparent only when c0 is not above c1.
    const uint32_t q = Nearest565(texels[0]);
    endPoints[0] = uint16_t(q ? q - 1 : 0);
    endPoints[1] = uint16_t(q ? q : 1);
    *indices = 0xFFFFFFFFu;
    return;
  }
  for (uint32_t i = t.n; i < 16; ++i) {
    // Evaluate loads whole groups of four, so the unused tail must hold defined values.
    t.y[i] = t.cb[i] = t.cr[i] = t.r[i] = t.g[i] = t.b[i] = 0;
    t.slot[i] = 0;
  }

  const bool four = t.n == 16;
  uint32_t cur0, cur1;
  StartEndPoints(t, &cur0, &cur1);

  uint32_t best0 = cur0, best1 = cur1;
  // The starting error is above any real one, so the first pass always becomes the best so far.
  Eval best{0xFFFFFFFFu, 0, {0, 0, 0}};
  // An average of 524288 a texel. One grey level costs 2 * 65793 + 1 + 1 = 131588, so this is just
  // under four levels.
  const uint32_t goodEnough = t.n << 19;
  // Numbers the six moves: s / 2 is the channel (blue, green, red) and s % 2 the end point.
  uint32_t s = 0;
  for (;;) {
    Eval e;
    Evaluate(t, cur0, cur1, &e);
    if (e.error < best.error) {
      best = e;
      best0 = cur0;
      best1 = cur1;
      if (e.error < goodEnough) break;
      // s was already advanced when this pair was proposed, so stepping back repeats the move that
      // helped. A move that fails leaves s on the next one. Each success lowers an integer error
      // and each failure advances s, so the loop ends.
      if (s > 0) --s;
    }
    const uint32_t m = s / 2;
    if (m == 3) break;
    uint32_t ends[2] = {best0, best1};
    uint32_t& moved = ends[s % 2];
    const uint32_t step = best.sum[m] > 0 ? kFieldUnit[m] : uint32_t(-int32_t(kFieldUnit[m]));
    // The mask confines the carry or borrow to one field. A field may wrap, blue 31 to 0, but such
    // a pair is kept only if its error is lower.
    moved = (moved & ~kFieldMask[m]) | ((moved + step) & kFieldMask[m]);
    cur0 = ends[0];
    cur1 = ends[1];
    // The two ends may now be equal, which Evaluate accepts: all entries match, ties go to index
    // 0, and that index reads the same in both modes.
    OrderForMode(&cur0, &cur1, four);
    ++s;
  }
  endPoints[0] = uint16_t(best0);
  endPoints[1] = uint16_t(best1);
  *indices = best.indices;
}

// Works on the texels in place, so the caller's 16 values are changed by the brightness and
// premultiplied treatments. The alpha part is written first because the colour step may read it
// back.
void ImgDxtEncodeBlock(uint32_t* out, uint32_t* wordCount, uint32_t* texels, uint32_t alphaKind,
                       uint32_t treatment) {
  EDASSERTMSG(alphaKind <= IMG_DXT_ALPHA_INTERPOLATED, "ImgDxt: unknown alpha kind");
  EDASSERTMSG(treatment <= IMG_DXT_ALPHA_ONLY, "ImgDxt: unknown treatment");
  *wordCount = 0;
  if (treatment == IMG_DXT_BRIGHTNESS) {
    for (int i = 0; i < 16; ++i) {
      const uint32_t r = (texels[i] >> 16) & 0xFF, g = (texels[i] >> 8) & 0xFF, b = texels[i] & 0xFF;
      // The largest channel becomes the alpha, and the colours are later divided by it. This has
      // to come before the alpha part is coded.
      uint32_t m = r > g ? r : g;
      if (b > m) m = b;
      texels[i] = (texels[i] & 0xFFFFFF) | m << 24;
    }
  }
  if (alphaKind == IMG_DXT_ALPHA_EXPLICIT) {
    uint32_t w[2] = {0, 0};
    // Rounds to 4 bits, eight texels a word: alpha 128 gives (1920 + 128) / 255 = 8.
    for (int i = 0; i < 16; ++i) w[i / 8] |= (((texels[i] >> 24) * 15 + 128) / 255) << (4 * (i % 8));
    out[0] = w[0];
    out[1] = w[1];
    *wordCount = 2;
  } else if (alphaKind == IMG_DXT_ALPHA_INTERPOLATED) {
    ImgDxtAlphaBlock(out, texels);
    *wordCount = 2;
  }
  if (treatment == IMG_DXT_ALPHA_ONLY) return;

  if (treatment == IMG_DXT_PREMULTIPLIED || treatment == IMG_DXT_BRIGHTNESS) {
    if (alphaKind == IMG_DXT_ALPHA_EXPLICIT) {
      for (int i = 0; i < 16; ++i) {
        // Replaces each alpha with its decoded value, so the colours are scaled by what a decoder
        // will see. The factor copies the 4 bits into both halves of the top byte: 8 becomes 0x88.
        texels[i] = (texels[i] & 0xFFFFFF) | ((out[i / 8] >> (4 * (i % 8))) & 0xF) * 0x11000000u;
      }
    } else if (alphaKind == IMG_DXT_ALPHA_INTERPOLATED) {
      uint32_t table[8];
      InterpolatedTable(out[0] & 0xFF, (out[0] >> 8) & 0xFF, table);
      const uint64_t bits = ImgDxtInterpolatedBits(out);
      for (int i = 0; i < 16; ++i) texels[i] = (texels[i] & 0xFFFFFF) | table[(bits >> (3 * i)) & 7] << 24;
    }
    for (int i = 0; i < 16; ++i) {
      const uint32_t a = texels[i] >> 24;
      uint32_t c[3] = {(texels[i] >> 16) & 0xFF, (texels[i] >> 8) & 0xFF, texels[i] & 0xFF};
      for (uint32_t& v : c) {
        if (treatment == IMG_DXT_PREMULTIPLIED) {
          v = (v * a + 128) / 255;
        } else if (a == 0) {
          v = 0;
        } else {
          // Rounded division, undone by the multiply in ImgDxtDecodeBlock: 100 with alpha 200 is
          // stored as 128, and (200 * 128 + 128) / 255 gives 100 again. The limit of 255 is needed
          // because the coded alpha can be below the largest channel.
          const uint32_t q = (v * 255 + a / 2) / a;
          v = q < 255 ? q : 255;
        }
      }
      texels[i] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
  }

  uint16_t ends[2];
  uint32_t indices;
  // With 1-bit alpha, texels below 128 become transparent; the other kinds select all 16.
  ImgDxtColorBlock(ends, &indices, texels, alphaKind == IMG_DXT_ALPHA_1BIT ? 128 : 0);
  out[*wordCount] = uint32_t(ends[0]) | uint32_t(ends[1]) << 16;
  out[*wordCount + 1] = indices;
  *wordCount += 2;
}

void ImgDxtDecodeBlock(uint32_t* texels, const uint32_t* block, uint32_t alphaKind, uint32_t treatment) {
  EDASSERTMSG(alphaKind >= IMG_DXT_ALPHA_1BIT && alphaKind <= IMG_DXT_ALPHA_INTERPOLATED,
              "ImgDxt: unsupported alpha kind for decoding");
  EDASSERTMSG(treatment <= IMG_DXT_ALPHA_ONLY, "ImgDxt: unknown treatment");
  if (treatment == IMG_DXT_ALPHA_ONLY) {
    EDASSERTMSG(alphaKind == IMG_DXT_ALPHA_INTERPOLATED, "ImgDxt: alpha-only decoding needs an interpolated part");
    uint32_t table[8];
    InterpolatedTable(block[0] & 0xFF, (block[0] >> 8) & 0xFF, table);
    const uint64_t bits = ImgDxtInterpolatedBits(block);
    for (int i = 0; i < 16; ++i) texels[i] = table[(bits >> (3 * i)) & 7] << 24;
    return;
  }
  // The 1-bit kind has no alpha part, so its colour words come first; the others keep two alpha
  // words ahead of them.
  const uint32_t* color = alphaKind == IMG_DXT_ALPHA_1BIT ? block : block + 2;
  uint32_t table[4];
  ImgDxtColorTable(color[0] & 0xFFFF, color[0] >> 16, alphaKind == IMG_DXT_ALPHA_1BIT, table);
  const uint32_t idx = color[1];
  for (int i = 0; i < 16; ++i) texels[i] = table[(idx >> (2 * i)) & 3];
  if (alphaKind == IMG_DXT_ALPHA_EXPLICIT) {
    // The alpha is ORed in, so the table entries must have a zero top byte for these kinds.
    for (int i = 0; i < 16; ++i) texels[i] |= ((block[i / 8] >> (4 * (i % 8))) & 0xF) * 0x11000000u;
  } else if (alphaKind == IMG_DXT_ALPHA_INTERPOLATED) {
    uint32_t alpha[8];
    InterpolatedTable(block[0] & 0xFF, (block[0] >> 8) & 0xFF, alpha);
    const uint64_t bits = ImgDxtInterpolatedBits(block);
    for (int i = 0; i < 16; ++i) texels[i] |= alpha[(bits >> (3 * i)) & 7] << 24;
  }
  if (treatment == IMG_DXT_AS_IS) return;
  for (int i = 0; i < 16; ++i) {
    const uint32_t a = texels[i] >> 24;
    if (treatment == IMG_DXT_PREMULTIPLIED) {
      texels[i] = ImgDxtUnpremultiply(texels[i]);
    } else {
      uint32_t c[3] = {(texels[i] >> 16) & 0xFF, (texels[i] >> 8) & 0xFF, texels[i] & 0xFF};
      // The alpha served as the brightness scale, so it is multiplied back into the channels and
      // the texel becomes opaque.
      for (uint32_t& v : c) v = (a * v + 128) / 255;
      texels[i] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
    }
  }
}

// Brackets each channel between two neighbouring field values, measures its place between them in
// twelfths, and arranges the ends so that one index for all texels lands near the colour in all
// three channels.
void ImgDxtSolidBlock(uint32_t* block, uint32_t color, bool allowThreeColor) {
  // Channels in the order blue, green, red, with their field widths.
  const uint32_t v[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
  const uint32_t bits[3] = {5, 6, 5};
  const uint32_t shift[3] = {0, 5, 11};
  uint32_t first = 0, second = 0, sumD = 0, count = 0;
  for (int ch = 0; ch < 3; ++ch) {
    uint32_t q, e, d;
    if (bits[ch] == 5) {
      // q is the highest field value whose expansion e does not exceed the channel, and d is the
      // distance to the next one. For 102, q is 12, e is 99 and d is 8.
      q = (v[ch] - v[ch] / 32) / 8;
      e = q * 8 + q / 4;
      d = (q + 1) * 8 + (q + 1) / 4 - e;
    } else {
      q = (v[ch] - v[ch] / 64) / 4;
      e = q * 4 + q / 16;
      d = (q + 1) * 4 + (q + 1) / 16 - e;
    }
    // The position runs from 0 to 11; 102 gives 36 / 8 = 4, about a third of the way up.
    const uint32_t p = (v[ch] * 12 - e * 12) / d;
    uint32_t a, b;
    if (p <= 1) {
      a = b = q;
    } else if (p <= 5) {
      a = q;
      b = q + 1;
    } else if (p <= 9) {
      // Past the middle the ends change places, so `first` is the nearer end in every mixed
      // channel and the distances can be averaged.
      a = q + 1;
      b = q;
    } else {
      a = b = q + 1;
    }
    if (a != b) {
      ++count;
      sumD += a == q ? p : 12 - p;
    }
    first |= a << shift[ch];
    second |= b << shift[ch];
  }
  uint32_t avg = count ? (sumD + count / 2) / count : 0;
  // Near the middle the half-way entry fits better than a third. If no channel needs mixing, equal
  // ends give the exact colour there too.
  const bool three = allowThreeColor && (avg == 5 || avg == 6 || count == 0);
  // Four-colour mode needs two different ends, so one is moved by a unit and avg points at the end
  // left untouched.
  if (count == 0 && !three) {
    if (second == 0xFFFF) {
      --first;
      avg = 12;
    } else {
      ++second;
      avg = 0;
    }
  }
  uint32_t c0 = first, c1 = second;
  bool firstIsC0 = true;
  if (three ? c0 > c1 : c0 < c1) {
    c0 = second;
    c1 = first;
    firstIsC0 = false;
  }
  uint32_t indices;
  if (three) {
    indices = 0xAAAAAAAAu;
  } else {
    // The distance is measured from c0, so a swap mirrors it: 4 becomes 8, which selects index 3,
    // two thirds of the way to c1.
    const uint32_t dist = firstIsC0 ? avg : 12 - avg;
    indices = dist <= 1 ? 0 : dist <= 5 ? 0xAAAAAAAAu : dist <= 9 ? 0xFFFFFFFFu : 0x55555555u;
  }
  block[0] = c0 | c1 << 16;
  block[1] = indices;
}

void ImgDxtSolidAlphaBlock(uint32_t* block, uint32_t alpha) {
  EDASSERTMSG(alpha <= 255, "ImgDxt: one-alpha block value above 255");
  // With equal ends, index 0 for every texel gives exactly this alpha. Only the two alpha words
  // are written.
  block[0] = alpha | alpha << 8;
  block[1] = 0;
}

// Resampling of ARGB 8888 images with a cubic convolution kernel of four taps
// per axis. Both paths feed one separable engine: each source row is summed
// across its columns once (into eight lanes: blue, green, red, alpha and the
// three colours times alpha), then four such rows are summed per output row.
// Sharing the engine and the summation order, an exact halving gives the same
// pixels through either path.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Vectors stay inside this file's functions (never passed or returned by
// value), so their calling convention does not depend on the target's flags.
typedef float V8 __attribute__((vector_size(32)));

// Four source indices and their weights for one output row or column.
struct Tap {
  uint32_t index[4];
  float weight[4];
};

// Weights of the taps -1, 0, 1, 2 for a sample t (0 to 1) past tap 0.
void Kernel(float t, float p, float w[4]) {
  const float u = 1.0f - t;
  const float t2 = t * t;
  const float t3 = t2 * t;
  w[0] = -p * t * u * u;
  w[1] = (2.0f - p) * t3 + (p - 3.0f) * t2 + 1.0f;
  w[2] = (p - 2.0f) * t3 + (3.0f - 2.0f * p) * t2 + p * t;
  w[3] = -p * t2 * u;
}

uint32_t Wrap(int64_t i, uint32_t n) {
  const int64_t m = i % int64_t(n);
  return uint32_t(m < 0 ? m + n : m);
}

// Output i samples the source at (i + 0.5) * source / dest - 0.5.
void GeneralTaps(uint32_t source, uint32_t dest, float p, Tap* taps) {
  const float r = 1.0f / float(dest);
  for (uint32_t i = 0; i < dest; ++i) {
    const float y = (float(i) + 0.5f) * float(source) * r - 0.5f;
    const float f = std::floor(y);
    Kernel(y - f, p, taps[i].weight);
    for (int k = 0; k < 4; ++k) taps[i].index[k] = Wrap(int64_t(f) - 1 + k, source);
  }
}

// Output i of a power-of-two source halved: taps 2i - 1 to 2i + 2.
void HalvingTaps(uint32_t source, float c, float d, Tap* taps) {
  for (uint32_t i = 0; i < source / 2; ++i) {
    for (int k = 0; k < 4; ++k) taps[i].index[k] = (2 * i - 1 + k) & (source - 1);
    taps[i].weight[0] = d;
    taps[i].weight[1] = c;
    taps[i].weight[2] = c;
    taps[i].weight[3] = d;
  }
}

// Blocks of eight floats, 32-byte aligned, from one heap block.
class LaneBuffer {
 public:
  explicit LaneBuffer(size_t count) {
    raw_ = MEMALLOC(count * sizeof(V8) + sizeof(V8), 0);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw_) + sizeof(V8) - 1) & ~uintptr_t(sizeof(V8) - 1);
    data_ = reinterpret_cast<V8*>(at);
  }
  ~LaneBuffer() { MemFree(raw_); }
  LaneBuffer(const LaneBuffer&) = delete;
  LaneBuffer& operator=(const LaneBuffer&) = delete;
  V8* data() const { return data_; }

 private:
  void* raw_;
  V8* data_;
};

// The row loops are written once and built twice, for AVX2 and for the
// baseline; the first call picks one. Both do the same operations in the same
// order (no fused multiply-adds), so their results are the same. (No load-time
// resolver: it would run before a sanitizer's runtime is ready.)
#define XQ_SCALE_LOOP [[gnu::always_inline]] inline

// Each pixel as eight lanes: blue, green, red, alpha, then the colours times
// alpha and a zero.
XQ_SCALE_LOOP void ConvertRowBody(const uint32_t* src, uint32_t width, V8* out) {
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 colours = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (; x + 4 <= width; x += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    const __m128 f[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)),
                         _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero))};
    for (int k = 0; k < 4; ++k) {
      const __m128 a = _mm_and_ps(_mm_shuffle_ps(f[k], f[k], 0xFF), colours);
      float* o = reinterpret_cast<float*>(out + x + k);
      _mm_store_ps(o, f[k]);
      _mm_store_ps(o + 4, _mm_mul_ps(f[k], a));
    }
  }
#endif
  for (; x < width; ++x) {
    const uint32_t c = src[x];
    const float b = float(c & 0xFF), g = float((c >> 8) & 0xFF), r = float((c >> 16) & 0xFF);
    const float a = float(c >> 24);
    out[x] = V8{b, g, r, a, b * a, g * a, r * a, 0.0f * a};
  }
}

XQ_SCALE_LOOP void SumColumnsBody(const V8* row, const Tap* cols, uint32_t width, V8* out) {
  for (uint32_t x = 0; x < width; ++x) {
    const Tap& t = cols[x];
    V8 s = t.weight[0] * row[t.index[0]];
    s += t.weight[1] * row[t.index[1]];
    s += t.weight[2] * row[t.index[2]];
    s += t.weight[3] * row[t.index[3]];
    out[x] = s;
  }
}

// Alpha from its sum; colours from the plain sums when the result is fully
// opaque or fully clear, else from the alpha-weighted sums. Each value is
// clamped to 0..255 (NaN to 0) and rounded half up.
#if defined(__SSE2__)
inline uint32_t Finish(const V8& s) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  const __m128 plain = _mm_min_ps(_mm_max_ps(__m128(__builtin_shufflevector(s, s, 0, 1, 2, 3)), zero), top);
  const __m128 alphaSum = _mm_shuffle_ps(plain, plain, 0xFF);
  const __m128i alpha = _mm_cvttps_epi32(_mm_add_ps(alphaSum, half));
  // Only used when the alpha rounds to 1..254, where the divisor is the sum.
  const __m128 weighted = _mm_min_ps(
      _mm_max_ps(_mm_div_ps(__m128(__builtin_shufflevector(s, s, 4, 5, 6, 7)), _mm_max_ps(alphaSum, half)), zero),
      top);
  const __m128 edge = _mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(alpha, _mm_setzero_si128()),
                                                    _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))));
  const __m128 colour = _mm_or_ps(_mm_and_ps(edge, plain), _mm_andnot_ps(edge, weighted));
  const __m128i v = _mm_cvttps_epi32(_mm_add_ps(colour, half));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
  return (uint32_t(_mm_cvtsi128_si32(bytes)) & 0xFFFFFF) | uint32_t(_mm_cvtsi128_si32(alpha)) << 24;
}
#else
inline float ImgScaleClamp255(float v) { return v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f; }
inline uint32_t Round(float v) { return uint32_t(v + 0.5f); }

inline uint32_t Finish(const V8& s) {
  const float alphaSum = ImgScaleClamp255(s[3]);
  const uint32_t a = Round(alphaSum);
  float b = s[0], g = s[1], r = s[2];
  if (a != 0 && a != 255) {
    b = s[4] / alphaSum;
    g = s[5] / alphaSum;
    r = s[6] / alphaSum;
  }
  return Round(ImgScaleClamp255(b)) | Round(ImgScaleClamp255(g)) << 8 | Round(ImgScaleClamp255(r)) << 16 | a << 24;
}
#endif

XQ_SCALE_LOOP void SumRowsBody(const V8* const h[4], const float weight[4], uint32_t width, uint32_t* out) {
  const float w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3];
  for (uint32_t x = 0; x < width; ++x) {
    V8 s = w0 * h[0][x];
    s += w1 * h[1][x];
    s += w2 * h[2][x];
    s += w3 * h[3][x];
    out[x] = Finish(s);
  }
}

struct RowLoops {
  void (*convert)(const uint32_t* src, uint32_t width, V8* out);
  void (*sumColumns)(const V8* row, const Tap* cols, uint32_t width, V8* out);
  void (*sumRows)(const V8* const h[4], const float weight[4], uint32_t width, uint32_t* out);
};

#define XQ_SCALE_BUILD(attr, name)                                                                         \
  attr void ConvertRow##name(const uint32_t* src, uint32_t width, V8* out) { ConvertRowBody(src, width, out); } \
  attr void SumColumns##name(const V8* row, const Tap* cols, uint32_t width, V8* out) {                     \
    SumColumnsBody(row, cols, width, out);                                                                 \
  }                                                                                                        \
  attr void SumRows##name(const V8* const h[4], const float weight[4], uint32_t width, uint32_t* out) {      \
    SumRowsBody(h, weight, width, out);                                                                    \
  }                                                                                                        \
  constexpr RowLoops kLoops##name = {ConvertRow##name, SumColumns##name, SumRows##name};

XQ_SCALE_BUILD(, Base)
#if defined(__x86_64__) || defined(__i386__)
XQ_SCALE_BUILD([[gnu::target("avx2")]], Avx2)
#endif

const RowLoops& Loops() {
#if defined(__x86_64__) || defined(__i386__)
  static const RowLoops& chosen = [] () -> const RowLoops& {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? kLoopsAvx2 : kLoopsBase;
  }();
  return chosen;
#else
  return kLoopsBase;
#endif
}

void Resample(uint32_t* dest, ImgSize destSize, const uint32_t* source, ImgSize sourceSize, const Tap* cols,
              const Tap* rows) {
  const uint32_t dw = destSize.width;
  const RowLoops& loops = Loops();
  LaneBuffer converted(sourceSize.width);
  LaneBuffer summed(size_t(dw) * 4);
  // Four summed source rows are kept; an output row needs at most four.
  V8* slot[4];
  int64_t slotRow[4];
  for (int k = 0; k < 4; ++k) {
    slot[k] = summed.data() + size_t(k) * dw;
    slotRow[k] = -1;
  }
  for (uint32_t y = 0; y < destSize.height; ++y) {
    const Tap& rt = rows[y];
    const V8* h[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t want = rt.index[k];
      int found = -1;
      for (int s = 0; s < 4; ++s) {
        if (slotRow[s] == want) found = s;
      }
      if (found < 0) {
        for (int s = 0; s < 4 && found < 0; ++s) {
          const int64_t held = slotRow[s];
          if (held != rt.index[0] && held != rt.index[1] && held != rt.index[2] && held != rt.index[3]) {
            found = s;
          }
        }
        loops.convert(source + size_t(want) * sourceSize.width, sourceSize.width, converted.data());
        loops.sumColumns(converted.data(), cols, dw, slot[found]);
        slotRow[found] = want;
      }
      h[k] = slot[found];
    }
    loops.sumRows(h, rt.weight, dw, dest + size_t(y) * dw);
  }
}

class TapTable {
 public:
  explicit TapTable(uint32_t count) : taps_(static_cast<Tap*>(MEMALLOC(count * sizeof(Tap), 0))) {}
  ~TapTable() { MemFree(taps_); }
  TapTable(const TapTable&) = delete;
  TapTable& operator=(const TapTable&) = delete;
  Tap* data() const { return taps_; }

 private:
  Tap* taps_;
};

bool ImgScaleIsPow2(uint32_t v) { return v && !(v & (v - 1)); }

void CheckArgs(uint32_t* dest, ImgSize destSize, const uint32_t* source, ImgSize sourceSize) {
  EDASSERTMSG(dest && source, "ImgScale: no pixels");
  EDASSERTMSG(destSize.width && destSize.height && sourceSize.width && sourceSize.height,
              "ImgScale: zero image side");
}

}  // namespace

void ImgScaleGeneral(uint32_t* dest, ImgSize destSize, const uint32_t* source, ImgSize sourceSize, float p) {
  CheckArgs(dest, destSize, source, sourceSize);
  TapTable cols(destSize.width), rows(destSize.height);
  GeneralTaps(sourceSize.width, destSize.width, p, cols.data());
  GeneralTaps(sourceSize.height, destSize.height, p, rows.data());
  Resample(dest, destSize, source, sourceSize, cols.data(), rows.data());
}

void ImgScale(uint32_t* dest, ImgSize destSize, const uint32_t* source, ImgSize sourceSize, float p) {
  CheckArgs(dest, destSize, source, sourceSize);
  const bool halving = ImgScaleIsPow2(destSize.width) && ImgScaleIsPow2(destSize.height) &&
                       sourceSize.width == 2 * uint64_t(destSize.width) &&
                       sourceSize.height == 2 * uint64_t(destSize.height);
  float w[4];
  Kernel(0.5f, p, w);
  // The halving taps assume a symmetric kernel at 0.5. For a p whose weights
  // round apart in single precision the general path samples the same taps.
  if (!halving || w[1] != w[2] || w[0] != w[3]) {
    ImgScaleGeneral(dest, destSize, source, sourceSize, p);
    return;
  }
  TapTable cols(destSize.width), rows(destSize.height);
  HalvingTaps(sourceSize.width, w[1], w[0], cols.data());
  HalvingTaps(sourceSize.height, w[1], w[0], rows.data());
  Resample(dest, destSize, source, sourceSize, cols.data(), rows.data());
}

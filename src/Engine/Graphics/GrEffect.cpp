// What clouds, lightning and streaks share: sampling from the context's 15-bit
// generator, repairs of file values, the emitters' catch-up rule and colour keys.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrEffectInternal.h"

#include <cmath>

namespace {
// Turns ranges into random numbers and vectors, and keeps timers and colour tables well defined
// for odd input. GrFxRangeOf converts a minimum and maximum into a minimum and span, the form
// GrFxSample and GrFxRandomVector draw from. Several comparisons are written negated so that NaN
// lands in the fallback branch; turning them round would let it through.
constexpr float kInverse15 = 3.0518509e-05f;  // 1 / 32767
constexpr float kRepaired = 0.001f;
}  // namespace

GrFxRange GrFxRangeOf(const char* who, uint32_t id, GrFxRange2 range) {
  // NaN fails this comparison too, so it reaches the zero-span fallback below, as a backwards
  // range does: 5 to 2 becomes minimum 5, span 0.
  if (range.minimum <= range.maximum) return {range.minimum, range.maximum - range.minimum};
  if (!std::isnan(range.minimum) || !std::isnan(range.maximum))
    LogMsg(1, "%s %u: range %g to %g runs backwards; using %g.\n", who, id, double(range.minimum),
           double(range.maximum), double(range.minimum));
  return {std::isnan(range.minimum) ? 0.0f : range.minimum, 0};
}

float GrFxPositive(const char* who, uint32_t id, const char* what, float value) {
  if (value > 0) return value;
  LogMsg(1, "%s %u: %s %g is not above 0; using %g.\n", who, id, what, double(value), double(kRepaired));
  return kRepaired;
}

float GrFxUniform() { return float(RandCrt15()) * kInverse15; }
float GrFxSigned() { return float(RandCrt15()) * 6.1037019e-05f - 1.0f; }

float GrFxSample(const GrFxRange& range) {
  // A fixed value takes no draw, so it leaves the generator's sequence untouched.
  if (range.span == 0) return range.minimum;
  return range.minimum + float(RandCrt15()) * range.span / 32767.0f;
}

Vec3 GrFxRandomVector(const GrFxRange& range) {
  if (range.minimum == 0) {
    const float s = range.span;
    if (s == 0) return {0, 0, 0};
    // A non-finite span would never pass the test; one draw is enough then.
    const float limit = s * s;
    // Draws points in the cube of half-side s until one lies in the ball, which keeps the density
    // even.
    for (;;) {
      const Vec3 v{(2 * GrFxUniform() - 1) * s, (2 * GrFxUniform() - 1) * s, (2 * GrFxUniform() - 1) * s};
      if (!(Vec3LengthSq(v) > limit)) return v;
    }
  }
  Vec3 v;
  float lengthSq;
  // The cube's corners are rejected to keep directions uniform, the zero vector because it has no
  // direction to scale.
  do {
    v = {2 * GrFxUniform() - 1, 2 * GrFxUniform() - 1, 2 * GrFxUniform() - 1};
    lengthSq = Vec3LengthSq(v);
  } while (lengthSq == 0 || lengthSq > 1);
  return Vec3Scaled(v, GrFxRsqrt(lengthSq) * GrFxSample(range));
}

float GrFxSqrt(float x) {
  if (!(x > 0)) return 0;
  if (!std::isfinite(x)) return x;
  MathFastSqrt(&x);
  return x;
}

float GrFxRsqrt(float x) {
  if (!(x > 0)) return 0;
  if (!std::isfinite(x)) return 0;
  MathFastRsqrt(&x);
  return x;
}

GrMatrix GrFxView(const void* cameraData) {
  if (cameraData) return static_cast<const CIGrCamera*>(cameraData)->view;
  GrMatrix view;
  GrMatrixIdentity(&view);
  return view;
}

float GrFxCatchUp(float accumulator, float limit, float interval) {
  if (!(accumulator > limit)) return accumulator;
  // Accumulator 10, limit 3, interval 2: 3.5 rounds to 4 intervals and 2 is left. With interval 3,
  // 2.33 rounds to 2 and 4 is left, past the limit but by less than one interval.
  const float n = std::nearbyint((accumulator - limit) / interval);
  float result = accumulator - n * interval;
  // Rounding at huge values (or an infinite pause) may leave too much.
  if (!(result <= limit + interval)) result = limit + interval;
  return result;
}

void GrFxColourKeys(Array<uint32_t>* table, uint32_t n, float rate, uint32_t count, const float* times,
                    const uint32_t* colours) {
  table->GrowToCount(n);
  for (uint32_t j = 0; j < n; ++j) {
    const float age = rate > 0 ? float(j) / rate : 0;
    uint32_t next = 0;
    while (next < count && !(times[next] > age)) ++next;
    if (next == 0 || next == count) {
      (*table)[j] = colours[next == 0 ? 0 : count - 1];
      continue;
    }
    // For ordinary numbers t0 <= age < t1 here, so the divisor is above 0. Keys at 0 and 2 with
    // age 0.5 give w = 0.25, which puts a channel running from 0 to 200 at 50.
    const float t0 = times[next - 1], t1 = times[next];
    float w = (age - t0) / (t1 - t0);
    if (!(w > 0)) w = 0;
    if (w > 1) w = 1;
    const uint32_t c0 = colours[next - 1], c1 = colours[next];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const float a = float(c0 >> shift & 0xFF), b = float(c1 >> shift & 0xFF);
      out |= uint32_t(a + (b - a) * w) << shift;
    }
    (*table)[j] = out;
  }
}

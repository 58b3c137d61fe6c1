#pragma once
// CPU references of the sky's shading: what the dome materials compute per
// pixel, in the program form and the material description form alike.
// Colours are four floats 0..1 (red, green, blue, alpha).
#include <algorithm>
#include <array>

using SkyRgba = std::array<float, 4>;

inline float SkyClamp(float x) { return std::clamp(x, 0.0f, 1.0f); }

// X' = (X.rgb x X.a, X.a).
inline SkyRgba SkyPremultiplied(const SkyRgba& x) { return {x[0] * x[3], x[1] * x[3], x[2] * x[3], x[3]}; }
// X x X.a, alpha included.
inline SkyRgba SkyTimesAlpha(const SkyRgba& x) { return {x[0] * x[3], x[1] * x[3], x[2] * x[3], x[3] * x[3]}; }
inline SkyRgba SkyLerp(float w, const SkyRgba& a, const SkyRgba& b) {
  SkyRgba r;
  for (int i = 0; i < 4; ++i) r[i] = w * a[i] + (1 - w) * b[i];
  return r;
}

// One sky: c = T1 x T1.a; T2.a T2 + (1 - T2.a) c.
inline SkyRgba SkyMainOne(const SkyRgba& t1, const SkyRgba& t2) {
  return SkyLerp(t2[3], t2, SkyTimesAlpha(t1));
}

// Two skies A and B with weight w of A: C = w A2' + (1 - w) B2';
// S = w A1 A1.a + (1 - w) B1 B1.a; S (1 - C.a) + C, C.a clamped.
inline SkyRgba SkyMainTwo(const SkyRgba& a1, const SkyRgba& a2, const SkyRgba& b1, const SkyRgba& b2, float w) {
  const SkyRgba c = SkyLerp(w, SkyPremultiplied(a2), SkyPremultiplied(b2));
  const SkyRgba s = SkyLerp(w, SkyTimesAlpha(a1), SkyTimesAlpha(b1));
  const float keep = 1 - SkyClamp(c[3]);
  SkyRgba r;
  for (int i = 0; i < 4; ++i) r[i] = s[i] * keep + c[i];
  return r;
}

// Second dome, one sky: ((f T3 + (1 - f) haze) T3.a, T3.a), f clamped.
inline SkyRgba SkySecondOne(const SkyRgba& t3, float f, const SkyRgba& haze) {
  const float k = SkyClamp(f);
  SkyRgba r;
  for (int i = 0; i < 3; ++i) r[i] = (k * t3[i] + (1 - k) * haze[i]) * t3[3];
  r[3] = t3[3];
  return r;
}

// Second dome, two skies: t = w A3' + (1 - w) B3'; (f t + (1 - f) haze t.a, t.a).
inline SkyRgba SkySecondTwo(const SkyRgba& a3, const SkyRgba& b3, float w, float f, const SkyRgba& haze) {
  const SkyRgba t = SkyLerp(w, SkyPremultiplied(a3), SkyPremultiplied(b3));
  const float k = SkyClamp(f);
  SkyRgba r;
  for (int i = 0; i < 3; ++i) r[i] = k * t[i] + (1 - k) * haze[i] * t[3];
  r[3] = t[3];
  return r;
}

// The haze factor of a vertex of grey g (0..1) under "skyHazeScale" H.
inline float SkyHaze(float g, float hx, float hy) { return g * hx + hy; }

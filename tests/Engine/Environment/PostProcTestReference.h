#pragma once
// CPU references of the post-processing pass formulas: the oracle of the
// program tests and of the golden pictures.
#include "Base/rtl/RtlMathApi.h"

#include <algorithm>
#include <cmath>

struct PpRgb {
  float r, g, b;
};
inline float PpLum(const PpRgb& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }
inline float PpClamp(float x) { return std::clamp(x, 0.0f, 1.0f); }
constexpr float kPpBlurWeights[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
constexpr float kPpBlurOffsets[4] = {-2.24766f, -0.444672f, 1.33924f, 3.0f};

inline PpRgb PpBloom(const PpRgb& scene, const PpRgb& blurred, float b) {
  return {PpClamp(scene.r + 2 * b * blurred.r), PpClamp(scene.g + 2 * b * blurred.g),
          PpClamp(scene.b + 2 * b * blurred.b)};
}
inline float PpScreen(float scene, float blurred, float b) { return PpClamp(1 - (1 - 2 * b * blurred) * (1 - scene)); }
inline PpRgb PpSaturate(const PpRgb& scene, float s) {
  s = PpClamp(s);
  const float l = PpLum(scene);
  return {s * scene.r + (1 - s) * l, s * scene.g + (1 - s) * l, s * scene.b + (1 - s) * l};
}
inline float PpTintOne(float s, float t, float l2) {
  const float m = s * t, k = 1 - (1 - s) * (1 - t);
  return l2 * k + (1 - l2) * m;
}
inline PpRgb PpGrade(const PpRgb& scene, const PpRgb& blurred, float b, float sat, const PpRgb& tint, float amount) {
  const PpRgb s = PpSaturate(scene, sat);
  const float l = PpLum(scene), l2 = l * l;
  const PpRgb g = {PpTintOne(s.r, tint.r, l2), PpTintOne(s.g, tint.g, l2), PpTintOne(s.b, tint.b, l2)};
  return {PpClamp(amount * g.r + (1 - amount) * s.r + 2 * b * blurred.r),
          PpClamp(amount * g.g + (1 - amount) * s.g + 2 * b * blurred.g),
          PpClamp(amount * g.b + (1 - amount) * s.b + 2 * b * blurred.b)};
}
// The wave's displacement of a fine-mesh vertex (x, y), before the edge
// factor and the division by 3.
inline Vec2 PpWaveOffset(float x, float y, float a, float f, float p) {
  const float dx = x - 0.5f, dy = y - 0.5f, d = std::sqrt(dx * dx + dy * dy);
  const float r2 = std::sqrt(2.0f);
  const float s1 = a * std::sin(f * d + p), s2 = a * std::sin(f * r2 * (dx + dy) + p),
              s3 = a * std::sin(f * r2 * (dy - dx) + p);
  return {dx / d * s1 + r2 * s2 - r2 * s3, dy / d * s1 + r2 * s2 + r2 * s3};
}
inline float PpEdge(float x, float y) {
  const float e = std::min(1.0f, 10 * std::min(x, 1 - x)) * std::min(1.0f, 10 * std::min(y, 1 - y));
  return e < 0.001f ? 0.0f : e;
}


// ---- The pass chain on CPU images, as the back end draws it: a pixel
// centre of a w-wide target sits at v = x / w, sources are read bilinearly
// with clamped addressing, and every target keeps 8 bits a channel.
#include <vector>

struct PpImage {
  int w = 0, h = 0;
  std::vector<PpRgb> px;
  PpRgb& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
  const PpRgb& At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  // Bilinear at texture coordinates (u, v), clamped.
  PpRgb Sample(float u, float v) const {
    const float fx = u * float(w) - 0.5f, fy = v * float(h) - 0.5f;
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    auto texel = [&](int x, int y) { return At(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    const int x0 = int(x0f), y0 = int(y0f);
    const PpRgb a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
    auto mix = [](float p, float q, float t) { return p + (q - p) * t; };
    return {mix(mix(a.r, b.r, ax), mix(c.r, d.r, ax), ay), mix(mix(a.g, b.g, ax), mix(c.g, d.g, ax), ay),
            mix(mix(a.b, b.b, ax), mix(c.b, d.b, ax), ay)};
  }
};
inline float PpQuantise(float x) { return std::round(PpClamp(x) * 255.0f) / 255.0f; }
inline PpImage PpTarget(int w, int h) { return {w, h, std::vector<PpRgb>(size_t(w) * size_t(h))}; }
template <typename F>
void PpFill(PpImage& out, F&& f) {
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const PpRgb c = f(float(x) / float(out.w), float(y) / float(out.h));
      out.At(x, y) = {PpQuantise(c.r), PpQuantise(c.g), PpQuantise(c.b)};
    }
}
// The bright-pass downsample of the scene into a quarter-size image.
inline PpImage PpDownsample(const PpImage& scene) {
  PpImage out = PpTarget(scene.w / 4, scene.h / 4);
  const float tx = 1.0f / float(scene.w), ty = 1.0f / float(scene.h);
  PpFill(out, [&](float u, float v) {
    const float taps[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
    PpRgb a{0, 0, 0};
    for (const auto& t : taps) {
      const PpRgb s = scene.Sample(u + t[0] * tx, v + t[1] * ty);
      a = {a.r + s.r / 4, a.g + s.g / 4, a.b + s.b / 4};
    }
    const float l = PpLum(a);
    return PpRgb{a.r * l, a.g * l, a.b * l};
  });
  return out;
}
inline PpImage PpBlur(const PpImage& src, bool vertical) {
  PpImage out = PpTarget(src.w, src.h);
  const float tx = 1.0f / float(src.w), ty = 1.0f / float(src.h);
  PpFill(out, [&](float u, float v) {
    PpRgb sum{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const float o = kPpBlurOffsets[i];
      const PpRgb s = src.Sample(u + 0.5f * tx + (vertical ? 0 : o * tx), v + 0.5f * ty + (vertical ? o * ty : 0));
      const float k = kPpBlurWeights[i];
      sum = {sum.r + k * s.r, sum.g + k * s.g, sum.b + k * s.b};
    }
    return sum;
  });
  return out;
}
// Downsample, then the two blur directions twice.
inline PpImage PpBlurred(const PpImage& scene) {
  PpImage b = PpDownsample(scene);
  for (int i = 0; i < 2; ++i) b = PpBlur(PpBlur(b, false), true);
  return b;
}
// The composite of the scene and its blurred image: `f`(scene, blurred).
template <typename F>
PpImage PpComposite(const PpImage& scene, const PpImage& blurred, F&& f) {
  PpImage out = PpTarget(scene.w, scene.h);
  const float tx = 1.0f / float(scene.w), ty = 1.0f / float(scene.h);
  PpFill(out, [&](float u, float v) {
    return f(scene.Sample(u + 0.5f * tx, v + 0.5f * ty), blurred.Sample(u + 0.125f * tx, v + 0.125f * ty));
  });
  return out;
}

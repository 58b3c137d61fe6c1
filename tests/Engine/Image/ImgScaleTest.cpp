// Scaling: the halving and general paths against hand-worked cases, against a
// 16-tap double-precision evaluation of the filter, and against
// stb_image_resize's Catmull-Rom resampler.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>
#include <stb_image_resize.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Channel(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }  // 0 blue ... 3 alpha

Pixels Random(ImgSize size, uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  Pixels p(size_t(size.width) * size.height);
  for (uint32_t& c : p) c = rng() | (opaque ? 0xFF000000u : 0);
  return p;
}

// A smooth opaque picture with some detail, for comparisons with other filters.
Pixels Picture(ImgSize size) {
  Pixels p(size_t(size.width) * size.height);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      const double fx = double(x) / size.width, fy = double(y) / size.height;
      const uint32_t r = uint32_t(127.5 + 127.5 * std::sin(6.283 * (fx * 3 + fy)));
      const uint32_t g = uint32_t(127.5 + 127.5 * std::cos(6.283 * fy * 5));
      const uint32_t b = (x * 7 + y * 3) & 0xFF;
      p[size_t(y) * size.width + x] = Argb(255, r, g, b);
    }
  }
  return p;
}

Pixels Scale(const Pixels& src, ImgSize from, ImgSize to, float p) {
  Pixels out(size_t(to.width) * to.height, 0xDEADBEEF);
  ImgScale(out.data(), to, src.data(), from, p);
  return out;
}

TEST(ImgScale, TwoByTwoToOne) {
  const Pixels src = {Argb(255, 10, 20, 30), Argb(255, 50, 60, 70), Argb(255, 90, 100, 110),
                      Argb(255, 130, 140, 150)};
  // p = 0 is a box; p = 1 wraps the 4 x 4 neighbourhood so each pixel counts
  // four times and its weights (0.625 + -0.125 per axis) again average.
  for (float p : {0.0f, 1.0f}) {
    EXPECT_EQ(Scale(src, {2, 2}, {1, 1}, p)[0], Argb(255, 70, 80, 90)) << p;
  }
}

// One bright pixel in a flat grey image shows the 2-D weights of the halving
// path: c * c on its own output, c * d and d * d on the neighbours.
TEST(ImgScale, HalvingWeights) {
  Pixels src(16, Argb(255, 100, 100, 100));
  src[0] = Argb(255, 100, 100, 200);
  struct Case {
    float p;
    uint32_t blue[4];  // outputs (0,0), (1,0), (0,1), (1,1)
  } cases[] = {
      {0.0f, {125, 100, 100, 100}},
      {1.0f, {139, 92, 92, 102}},  // 100 + 100 * 0.390625, - 100 * 0.078125, + 100 * 0.015625
  };
  for (const Case& c : cases) {
    const Pixels out = Scale(src, {4, 4}, {2, 2}, c.p);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Channel(out[i], 0), c.blue[i]) << c.p << " output " << i;
      EXPECT_EQ(Channel(out[i], 1), 100u);
      EXPECT_EQ(Channel(out[i], 3), 255u);
    }
  }
}

TEST(ImgScale, AlphaChoosesPlainOrWeightedSums) {
  struct Case {
    Pixels src;
    ImgSize from;
    float p;
    uint32_t want;
    const char* what;
  } cases[] = {
      {{Argb(255, 200, 0, 0), Argb(0, 0, 0, 0), Argb(0, 0, 0, 0), Argb(0, 0, 0, 0)}, {2, 2}, 0.0f,
       Argb(64, 200, 0, 0), "partial alpha: colours weighted by alpha"},
      {{Argb(0, 200, 8, 0), Argb(0, 0, 8, 0), Argb(0, 0, 8, 0), Argb(0, 0, 8, 0)}, {2, 2}, 0.0f,
       Argb(0, 50, 8, 0), "all transparent: plain sums"},
      {{Argb(255, 200, 0, 0), Argb(255, 200, 0, 0), Argb(255, 200, 0, 0), Argb(254, 0, 0, 0)}, {2, 2}, 0.0f,
       Argb(255, 150, 0, 0), "alpha 254.75 rounds to opaque: plain sums"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scale(c.src, c.from, {1, 1}, c.p)[0], c.want) << c.what;
  }
  // A clear pixel under a negative lobe: the alpha sum passes 255, so the
  // plain sums count its colour (weighted ones would give 216).
  Pixels src(16, Argb(255, 200, 200, 200));
  src[1 * 4 + 3] = Argb(0, 100, 100, 100);  // column 3 is tap -1 of output column 0
  const Pixels out = Scale(src, {4, 4}, {2, 2}, 1.0f);
  EXPECT_EQ(out[0], Argb(255, 208, 208, 208));
}

TEST(ImgScale, OpaqueStaysOpaque) {
  struct Case {
    ImgSize from, to;
  } cases[] = {{{64, 64}, {32, 32}}, {{300, 200}, {127, 61}}, {{64, 48}, {100, 97}}, {{5, 3}, {1, 1}}};
  for (const Case& c : cases) {
    const Pixels src = Random(c.from, c.from.width, true);
    for (float p : {0.0f, 0.5f, 1.0f, 2.0f}) {
      const Pixels out = Scale(src, c.from, c.to, p);
      size_t clear = 0;
      for (uint32_t px : out) clear += (px >> 24) != 255;
      EXPECT_EQ(clear, 0u) << c.from.width << " to " << c.to.width << " p " << p;
    }
  }
}

TEST(ImgScale, ExactHalvingIsTheSameThroughBothPaths) {
  const ImgSize from{64, 32}, to{32, 16};
  const Pixels src = Random(from, 7, false);
  // At p = 0.03 the kernel's weights at 0.5 round apart in single precision:
  // the halving taps do not apply and the general path answers.
  for (float p : {0.0f, 0.5f, 1.0f, 0.03f}) {
    Pixels general(size_t(to.width) * to.height);
    ImgScaleGeneral(general.data(), to, src.data(), from, p);
    EXPECT_EQ(Scale(src, from, to, p), general) << p;
  }
}

// The filter evaluated tap by tap in double precision, edges wrapped.
struct Reference {
  double alpha, plain[3], weighted[3];
};

std::vector<double> TapWeights(float t, double p) {
  const double u = 1 - t;
  return {-p * t * u * u, (2 - p) * t * t * t + (p - 3) * t * t + 1, (p - 2) * t * t * t + (3 - 2 * p) * t * t + p * t,
          -p * t * t * u};
}

Reference Evaluate(const Pixels& src, ImgSize from, ImgSize to, double p, uint32_t x, uint32_t y) {
  auto position = [](uint32_t i, uint32_t source, uint32_t dest) {
    const float r = 1.0f / float(dest);
    return (float(i) + 0.5f) * float(source) * r - 0.5f;
  };
  const float fy = position(y, from.height, to.height), fx = position(x, from.width, to.width);
  const int64_t y0 = int64_t(std::floor(fy)), x0 = int64_t(std::floor(fx));
  const std::vector<double> wy = TapWeights(fy - float(y0), p), wx = TapWeights(fx - float(x0), p);
  Reference r{};
  for (int j = 0; j < 4; ++j) {
    const int64_t sy = ((y0 - 1 + j) % from.height + from.height) % from.height;
    for (int i = 0; i < 4; ++i) {
      const int64_t sx = ((x0 - 1 + i) % from.width + from.width) % from.width;
      const uint32_t c = src[size_t(sy) * from.width + size_t(sx)];
      const double w = wy[j] * wx[i];
      r.alpha += w * Channel(c, 3);
      for (int k = 0; k < 3; ++k) {
        r.plain[k] += w * Channel(c, k);
        r.weighted[k] += w * Channel(c, k) * Channel(c, 3);
      }
    }
  }
  r.alpha = std::clamp(r.alpha, 0.0, 255.0);
  for (int k = 0; k < 3; ++k) r.weighted[k] = r.alpha > 0 ? r.weighted[k] / r.alpha : 0;
  return r;
}

TEST(ImgScale, MatchesTheFilterTapByTap) {
  struct Case {
    ImgSize from, to;
    float p;
  } cases[] = {
      {{300, 300}, {200, 150}, 1.0f}, {{300, 200}, {450, 301}, 0.5f}, {{7, 5}, {3, 2}, 1.0f},
      {{64, 64}, {32, 32}, 1.0f},     {{64, 64}, {40, 40}, 0.0f},     {{33, 17}, {100, 80}, 2.0f},
  };
  for (const Case& c : cases) {
    const Pixels src = Random(c.from, c.from.width * 31 + c.to.width, false);
    const Pixels out = Scale(src, c.from, c.to, c.p);
    size_t bad = 0;
    for (uint32_t y = 0; y < c.to.height; ++y) {
      for (uint32_t x = 0; x < c.to.width; ++x) {
        const Reference r = Evaluate(src, c.from, c.to, c.p, x, y);
        // Alphas on a rounding edge may pick either set of sums.
        if (std::abs(r.alpha - 0.5) < 1e-3 || std::abs(r.alpha - 254.5) < 1e-3) continue;
        const uint32_t got = out[size_t(y) * c.to.width + x];
        const double a = std::floor(r.alpha + 0.5);
        bool ok = std::abs(double(Channel(got, 3)) - a) <= 1;
        const bool plain = a == 0 || a == 255;
        for (int k = 0; k < 3; ++k) {
          const double want = std::floor(std::clamp(plain ? r.plain[k] : r.weighted[k], 0.0, 255.0) + 0.5);
          ok &= std::abs(double(Channel(got, k)) - want) <= 1;
        }
        bad += !ok;
      }
    }
    EXPECT_EQ(bad, 0u) << c.from.width << "x" << c.from.height << " to " << c.to.width << "x" << c.to.height;
  }
}

// Catmull-Rom is the kernel of p = 0.5; stb_image_resize samples the same
// positions when it enlarges.
TEST(ImgScale, CatmullRomUpscaleMatchesStb) {
  struct Case {
    ImgSize from, to;
  } cases[] = {{{64, 64}, {128, 128}}, {{300, 300}, {450, 450}}, {{300, 128}, {512, 300}}};
  for (const Case& c : cases) {
    const Pixels src = Picture(c.from);
    const Pixels ours = Scale(src, c.from, c.to, 0.5f);
    Pixels ref(ours.size());
    ASSERT_TRUE(stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(src.data()), int(c.from.width),
                                           int(c.from.height), 0, reinterpret_cast<unsigned char*>(ref.data()),
                                           int(c.to.width), int(c.to.height), 0, 4, 3, 0, STBIR_EDGE_WRAP,
                                           STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr));
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(int(Channel(ours[i], k)) - int(Channel(ref[i], k))));
    }
    EXPECT_LE(worst, 2) << c.from.width << "x" << c.from.height << " to " << c.to.width << "x" << c.to.height;
  }
}

TEST(ImgScale, CallerErrorsAssert) {
  uint32_t one = 0;
  EXPECT_XQ_ASSERT(ImgScale(nullptr, {1, 1}, &one, {1, 1}, 0), "ImgScale");
  EXPECT_XQ_ASSERT(ImgScale(&one, {1, 1}, nullptr, {1, 1}, 0), "ImgScale");
  EXPECT_XQ_ASSERT(ImgScale(&one, {0, 1}, &one, {1, 1}, 0), "ImgScale");
  EXPECT_XQ_ASSERT(ImgScale(&one, {1, 1}, &one, {1, 0}, 0), "ImgScale");
}

}  // namespace

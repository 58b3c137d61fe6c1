/*
 * Checks colour averaging and the conversions between RGB and HSL. The conversion rows come from
 * the included table and hold r, g, b, h, l, s in that order.
 */
#include "Base/rtl/RgbApi.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RgbHslCases.inc"

namespace {

TEST(Colour, AverageRoundsTheMeanUp) {
  struct Case {
    uint32_t n;
    uint8_t colors[3][3];
    uint8_t out[3];
  };
  // Rounding is up, not to nearest: in the second row red is (0 + 0 + 1) / 3 = 0.33 and must give
  // 1.
  static const Case kCases[] = {
      {2, {{0, 0, 255}, {1, 255, 255}}, {1, 128, 255}},
      {3, {{0, 10, 200}, {0, 11, 201}, {1, 11, 201}}, {1, 11, 201}},
      {1, {{7, 8, 9}}, {7, 8, 9}},
      {3, {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}, {255, 0, 0}},
  };
  for (const Case& c : kCases) {
    uint8_t out[3];
    RgbAverage(c.n, c.colors, out);
    EXPECT_EQ(memcmp(out, c.out, 3), 0) << int(out[0]) << "," << int(out[1]) << "," << int(out[2]);
  }
}

// Expected values from Python's colorsys (the table's header says how).
TEST(Colour, HslAgreesWithColorsys) {
  constexpr float kTolerance = 2e-6f;
  for (const auto& row : kRgbToHsl) {
    float h, s, l;
    RgbToHsl(&h, &s, row[0], row[1], row[2], &l);
    EXPECT_NEAR(h, row[3], kTolerance) << row[0] << " " << row[1] << " " << row[2];
    EXPECT_NEAR(l, row[4], kTolerance);
    EXPECT_NEAR(s, row[5], kTolerance);
  }
  // The hue helper's thirds are 0.333333 and 0.666666, a little under the
  // exact thirds of the reference.
  for (const auto& row : kHslToRgb) {
    float r, g, b;
    // The call takes saturation before lightness but the row holds lightness first, hence row[5]
    // before row[4].
    HslToRgb(&r, &g, row[3], row[5], row[4], &b);
    EXPECT_NEAR(r, row[0], 1e-5f) << row[3] << " " << row[4] << " " << row[5];
    EXPECT_NEAR(g, row[1], 1e-5f);
    EXPECT_NEAR(b, row[2], 1e-5f);
  }
  float r, g, b;
  // At zero saturation the hue has no effect and each channel equals the lightness exactly.
  HslToRgb(&r, &g, 0.7f, 0.0f, 0.5f, &b);
  EXPECT_EQ(r, 0.5f);
  EXPECT_EQ(g, 0.5f);
  EXPECT_EQ(b, 0.5f);
}

}  // namespace

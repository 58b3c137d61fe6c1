// RGB and HSL colours.
#include "Base/rtl/RgbApi.h"

#include "Base/rtl/AssertApi.h"

// Averages colours channel by channel with integers, and converts between RGB and HSL with floats.
// The functions share no state; HslToRgb gets its three channels from one helper, HueChannel,
// called with hues a third of a turn apart.
void RgbAverage(uint32_t n, const uint8_t (*colors)[3], uint8_t out[3]) {
  EDASSERT(n);
  for (int ch = 0; ch < 3; ++ch) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += 255u - colors[i][ch];
    out[ch] = (uint8_t)(255u - (uint32_t)(sum / n));
  }
}

void RgbToHsl(float* hue, float* saturation, float red, float green, float blue, float* lightness) {
  float maxc = red > green ? red : green;
  if (blue > maxc) maxc = blue;
  float minc = red < green ? red : green;
  if (blue < minc) minc = blue;
  float l = (maxc + minc) * 0.5f;
  *lightness = l;
  // A grey leaves here because its range is 0 and would be a divisor below; black and white would
  // also make the saturation divisor 0.
  if (maxc == minc) {
    *hue = 0;
    *saturation = 0;
    return;
  }
  float range = maxc - minc;
  *saturation = l < 0.5f ? range / (maxc + minc) : range / (2.0f - maxc - minc);
  // Distance of each channel from the top, in units of the range: which
  // sixth of the circle the colour lies in follows from the largest channel.
  float rc = (maxc - red) / range;
  float gc = (maxc - green) / range;
  float bc = (maxc - blue) / range;
  float h;
  if (red == maxc) {
    h = bc - gc;
  } else if (green == maxc) {
    h = 2.0f + rc - bc;
  } else {
    h = 4.0f + gc - rc;
  }
  h /= 6.0f;
  // Red 1, green 0, blue 0.5 gives h = 0.5 - 1 = -0.5, then -0.083, which wraps to 0.917.
  if (h < 0) h += 1.0f;
  *hue = h;
}

static float HueChannel(float p, float q, float t) {
  // One turn either way is enough for a hue from 0 to 1, as the caller shifts it by at most a
  // third.
  if (t < 0) t += 1.0f;
  if (t > 1) t -= 1.0f;
  float v;
  if (t < 1.0f / 6.0f) {
    v = p + (q - p) * 6.0f * t;
  } else if (t < 0.5f) {
    v = q;
  } else if (t < 0.666666f) {
    v = p + (q - p) * (0.666666f - t) * 6.0f;
  } else {
    v = p;
  }
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

void HslToRgb(float* red, float* green, float hue, float saturation, float lightness, float* blue) {
  if (saturation == 0) {
    *red = *green = *blue = lightness;
    return;
  }
  // q and p are the highest and lowest channel levels, placed evenly around the lightness: 0.5
  // with saturation 1 gives 1 and 0.
  float q = lightness < 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
  float p = 2.0f * lightness - q;
  *red = HueChannel(p, q, hue + 0.333333f);
  *green = HueChannel(p, q, hue);
  *blue = HueChannel(p, q, hue - 0.333333f);
}

#pragma once
// RGB and HSL colours.
#include "Base/rtl/BaseTypesApi.h"

// Each channel of the n colours (3 bytes each) averaged toward 255: 255 minus
// the floor of the mean of (255 - channel), so the mean rounded up. n must not be 0.
void RgbAverage(uint32_t n, const uint8_t (*colors)[3], uint8_t out[3]);
// Channels 0 to 1. Hue 0 to 1; a grey has hue and saturation 0.
void RgbToHsl(float* hue, float* saturation, float red, float green, float blue, float* lightness);
void HslToRgb(float* red, float* green, float hue, float saturation, float lightness, float* blue);

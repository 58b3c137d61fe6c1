// Default dyes and the colours of dyed items.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RgbApi.h"
#include "Client/Const/ConstDataInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// The packed word that ConstItemDyeIsDefault takes as undyed for items without a dye list.
constexpr uint32_t kDefaultPacked = 57400;
constexpr uint32_t kDyeLevels = 50;
constexpr float kConstItemColorPi = 3.14159265358979f;
// The offset the mix adds to the second byte; the mix keeps the dyes' own.
constexpr uint32_t kMixSecondOffset = 0;

// Bytes back from a colour: the inverse of ConstDyeColorToRgb.
void RgbToDyeBytes(const uint8_t rgb[3], uint8_t out[3]) {
  // RgbToHsl takes its third output, lightness, after the inputs; HslToRgb likewise takes its last
  // channel at the end.
  float h, s, l;
  RgbToHsl(&h, &s, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, &l);
  // Clamps before narrowing, since a byte would wrap: a lightness of 0.1 gives about -76 and must
  // become 0.
  auto clampByte = [](float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
  out[0] = clampByte(h * 255.0f);
  out[1] = clampByte(s * 64.0f);
  out[2] = clampByte((l - 0.25f) * 510.0f);
}

}  // namespace

uint32_t ConstGetDefaultDyeId(uint32_t index) { return index < 8 ? kConstDefaultDyes[index] : 0; }

// Reads only bytes 2 to 4. Saturation is full at 64 and stays there above it; lightness runs from
// 0.25 at byte 0 to 0.75 at byte 255.
void ConstDyeColorToRgb(const uint8_t record[5], uint8_t rgb[3]) {
  const float hue = record[2] / 255.0f;
  const float saturation = std::min(record[3] / 64.0f, 1.0f);
  const float lightness = record[4] / 510.0f + 0.25f;
  float c[3];
  HslToRgb(&c[0], &c[1], hue, saturation, lightness, &c[2]);
  for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(std::clamp(std::lround(c[i] * 255.0f), 0L, 255L));
}

void ConstUnpackDyeColor(const uint8_t bytes[5], float out[5]) {
  // Byte 128 is the zero point, so 0 gives about -0.5 and 255 about 0.5. Below, 64 means 1.0 in
  // bytes 1 and 3, 128 means 1.0 in byte 4, and byte 2 becomes an angle in radians.
  out[0] = (int32_t(bytes[0]) - 128) / 255.0f;
  out[1] = bytes[1] * 4 / 256.0f;
  out[2] = bytes[2] * 2 * kConstItemColorPi / 256.0f;
  out[3] = bytes[3] * 4 / 256.0f;
  out[4] = bytes[4] * 2 / 256.0f;
}

void ConstGetItemDyeColors(uint32_t value, uint32_t itemFlags, uint32_t level, float out[5]) {
  if (level >= kDyeLevels) level = 1;
  // Without the dye-list flag the value is a packed word of five bit fields, and level plays no
  // part.
  if (!(itemFlags & CONST_ITEM_DYE_LIST)) {
    for (int i = 0; i < 5; ++i) {
      const ConstDyeField& f = kConstDyeFields[i];
      // Serves as both mask and largest raw value: 4 bits give 15. A field needs at least one bit,
      // or the division below would be by 0.
      const uint32_t top = (1u << f.bits) - 1;
      const uint32_t raw = (value >> f.shift) & top;
      out[i] = f.minimum + raw * ((f.maximum - f.minimum) / float(top));
    }
    return;
  }
  uint32_t dyes[4];
  uint32_t count = 0;
  // A value below 16 is a single dye id, with 14 and 15 read as dye 0.
  if (value < 16) {
    dyes[count++] = value < 14 ? value : 0;
  } else {
    for (uint32_t k = 0; k < 4; ++k) {
      // Larger values hold up to four dyes, lowest four bits first; 0, 14 and 15 are skipped. So
      // 0x302 gives dyes 2 and 3, and 0xEE gives none and falls back to dye 0.
      const uint32_t d = (value >> (4 * k)) & 15;
      if (d >= 1 && d <= 13) dyes[count++] = d;
    }
  }
  // One dye, or the same dye several times, is that dye's colour as it is.
  if (count == 0 || std::all_of(dyes, dyes + count, [&](uint32_t d) { return d == dyes[0]; })) {
    ConstUnpackDyeColor(ConstGetItemColorBytes(count ? dyes[0] : 0, level), out);
    return;
  }
  uint8_t rgb[4][3];
  uint32_t first = 0, second = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* bytes = ConstGetItemColorBytes(dyes[k], level);
    ConstDyeColorToRgb(bytes, rgb[k]);
    // The first two bytes are not part of the colour, so they are averaged on their own, rounding
    // down.
    first += bytes[0];
    second += bytes[1];
  }
  uint8_t mixed[3];
  // Colours are mixed as RGB because hue bytes wrap round: averaging hues 250 and 6 directly would
  // give 128, on the opposite side.
  RgbAverage(count, rgb, mixed);
  uint8_t bytes[5];
  bytes[0] = uint8_t(first / count);
  bytes[1] = uint8_t(std::min<uint32_t>(second / count + kMixSecondOffset, 255));
  RgbToDyeBytes(mixed, bytes + 2);
  ConstUnpackDyeColor(bytes, out);
}

bool ConstItemDyeIsDefault(uint32_t value, uint32_t itemFlags) {
  return value == ((itemFlags & CONST_ITEM_DYE_LIST) ? 0 : kDefaultPacked);
}

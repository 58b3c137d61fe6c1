// Colour-matrix adjustments: the matrix builders, one in-place routine per
// format and their table.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cmath>
#include <cstring>

namespace {

// Adjusts image pixels in place with a 3 x 4 colour matrix, through one routine per pixel format
// kept in this hash table. The static routine objects below add themselves as they are built,
// ImgAdjApply looks one up by format, and the matrix builders compose what it applies. The table
// is a function-local static, so the first routine's constructor finds it ready at start-up. It
// also finishes construction before that routine does and is therefore destroyed after it, which
// lets the destructors still unlink themselves.
Hash<ImgAdjRoutine>& Registry() {
  static Hash<ImgAdjRoutine> registry(HASH_LINK_OFFSET(ImgAdjRoutine, link));
  return registry;
}

// Registration and look-up must both use this hash, or Find searches under the wrong key.
uint32_t FormatHash(PixelFormat format) { return uint32_t(format) * 0x9E3779B1u; }

// One output channel of row r: summed in 64 bits so that no coefficient can
// overflow, clamped to 0 to 0xFFFFFF; bits 16 to 23 are the result.
[[gnu::always_inline]] inline uint32_t Row(const int32_t* m, uint32_t b, uint32_t g, uint32_t r) {
  // The coefficients are 16.16 and the inputs 0 to 255. A coefficient of 1.5 (98,304) on the value
  // 200 gives 19,660,800, above 0xFFFFFF, so the channel saturates at 255.
  const int64_t s = int64_t(m[0]) * b + int64_t(m[1]) * g + int64_t(m[2]) * r + m[3];
  return s < 0 ? 0 : s > 0xFFFFFF ? 0xFF : uint32_t(s >> 16);
}

struct Bgr {
  uint32_t b, g, r;
};
// The input is passed by value, so all three rows read the unmodified colour; writing a channel
// early would feed it into the next row.
[[gnu::always_inline]] inline Bgr Transform(const int32_t* m, Bgr c) {
  return {Row(m, c.b, c.g, c.r), Row(m + 4, c.b, c.g, c.r), Row(m + 8, c.b, c.g, c.r)};
}
// Luminance of a grey input transformed: the weights sum to 65,793, so the
// identity gives the grey back.
[[gnu::always_inline]] inline uint32_t Luminance(const int32_t* m, uint32_t l) {
  const Bgr c = Transform(m, {l, l, l});
  // The weights exceed 65,536 by 257, and 257 * 255 = 65,535 stays below one unit: white gives
  // 16,777,215 >> 16 = 255, so the result fits a byte.
  return (14443 * c.r + 46649 * c.g + 4701 * c.b) >> 16;
}

size_t PixelCount(ImgSize size) { return size_t(size.width) * size.height; }
// Sides round up to whole blocks: 5 x 3 pixels take 2 x 1 blocks, and a 1 x 1 level still has one.
size_t BlockCount(ImgSize size) { return size_t((size.width + 3) / 4) * ((size.height + 3) / 4); }

// Serves both the ARGB and XRGB formats, as the top byte is carried over unchanged in either case.
void Adjust8888(void* pixels, ImgSize size, const int32_t* m) {
  uint32_t* p = static_cast<uint32_t*>(pixels);
  for (size_t i = 0, n = PixelCount(size); i < n; ++i) {
    const Bgr c = Transform(m, {p[i] & 0xFF, p[i] >> 8 & 0xFF, p[i] >> 16 & 0xFF});
    p[i] = (p[i] & 0xFF000000u) | c.r << 16 | c.g << 8 | c.b;
  }
}

void Adjust888(void* pixels, ImgSize size, const int32_t* m) {
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (size_t i = 0, n = PixelCount(size); i < n; ++i, p += 3) {
    const Bgr c = Transform(m, {p[0], p[1], p[2]});
    p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
  }
}

// 16-bit pixels of three fields (bits of blue, green, red from bit 0 up);
// the bits above them are kept when `KeepTop`, else cleared.
template <uint32_t BBits, uint32_t GBits, uint32_t RBits, bool KeepTop>
void Adjust16(void* pixels, ImgSize size, const int32_t* m) {
  const uint32_t* upB = ImgChannelPrecision(BBits, 8);
  const uint32_t* upG = ImgChannelPrecision(GBits, 8);
  const uint32_t* upR = ImgChannelPrecision(RBits, 8);
  const uint32_t* downB = ImgChannelPrecision(8, BBits);
  const uint32_t* downG = ImgChannelPrecision(8, GBits);
  const uint32_t* downR = ImgChannelPrecision(8, RBits);
  // The bits above the three fields: 0xF000 for 4-4-4, 0x8000 for 5-5-5 and 0 for 5-6-5.
  constexpr uint32_t kGShift = BBits, kRShift = BBits + GBits, kTop = 0xFFFFu << (BBits + GBits + RBits) & 0xFFFF;
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (size_t i = 0, n = PixelCount(size); i < n; ++i, p += 2) {
    uint16_t v;
    // Copying the two bytes avoids any alignment or aliasing demand on the pixel memory.
    std::memcpy(&v, p, 2);
    // Each field is masked to its width, which keeps the index inside a table of 2^bits entries.
    // Widening first lets one 8-bit matrix serve every layout.
    const Bgr c = Transform(m, {upB[v & ((1u << BBits) - 1)], upG[v >> kGShift & ((1u << GBits) - 1)],
                                upR[v >> kRShift & ((1u << RBits) - 1)]});
    const uint32_t out = (KeepTop ? v & kTop : 0) | downR[c.r] << kRShift | downG[c.g] << kGShift | downB[c.b];
    v = uint16_t(out);
    std::memcpy(p, &v, 2);
  }
}

void AdjustAl88(void* pixels, ImgSize size, const int32_t* m) {
  uint8_t* p = static_cast<uint8_t*>(pixels);
  // Only the first byte of each pair, the grey, is rewritten; the second, the alpha, is stepped
  // over.
  for (size_t i = 0, n = PixelCount(size); i < n; ++i, p += 2) p[0] = uint8_t(Luminance(m, p[0]));
}

void AdjustAl44(void* pixels, ImgSize size, const int32_t* m) {
  const uint32_t* up = ImgChannelPrecision(4, 8);
  const uint32_t* down = ImgChannelPrecision(8, 4);
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (size_t i = 0, n = PixelCount(size); i < n; ++i) {
    // The low nibble is the grey, widened to 8 bits for the matrix and narrowed again; the high
    // nibble is the alpha and stays.
    p[i] = uint8_t((p[i] & 0xF0) | down[Luminance(m, up[p[i] & 0xF])]);
  }
}

void Adjust8(void* pixels, ImgSize size, const int32_t* m) {
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (size_t i = 0, n = PixelCount(size); i < n; ++i) p[i] = uint8_t(Luminance(m, p[i]));
}

uint32_t AdjustEndPoint(const int32_t* m, uint32_t c) {
  static const uint32_t* const down5 = ImgChannelPrecision(8, 5);
  static const uint32_t* const down6 = ImgChannelPrecision(8, 6);
  const uint32_t e = ImgDxtExpand565(c);
  const Bgr t = Transform(m, {e & 0xFF, e >> 8 & 0xFF, e >> 16 & 0xFF});
  return down5[t.r] << 11 | down6[t.g] << 5 | down5[t.b];
}

// A colour part's end points adjusted; the mode is kept (`four`) and the
// indices renumbered to match the new order.
void AdjustColorPart(uint32_t* part, const int32_t* m, bool four) {
  // Both end points are adjusted before anything is stored, because their new order decides how
  // the block must be written.
  const uint32_t c0 = AdjustEndPoint(m, part[0] & 0xFFFF), c1 = AdjustEndPoint(m, part[0] >> 16);
  uint32_t idx = part[1];
  if (four) {
    // Equal end points would select three-colour mode in DXT1, where index 3 is transparent. Index
    // 0 throughout keeps every texel on the one remaining colour.
    if (c0 == c1) {
      part[0] = c0 | c1 << 16;
      part[1] = 0;
      return;
    }
    if (c0 < c1) {
      part[0] = c1 | c0 << 16;
      // Four-colour mode needs c0 > c1, so the end points swap. Flipping the low bit of each 2-bit
      // index exchanges 0 with 1 and 2 with 3, the two mixed colours, so each texel keeps its
      // colour.
      part[1] = idx ^ 0x55555555u;
      return;
    }
    part[0] = c0 | c1 << 16;
    return;
  }
  // Three-colour mode needs c0 <= c1. Equal values fall through to the swap, which then changes
  // nothing visible, since indices 0 and 1 name the same colour.
  if (c0 < c1) {
    part[0] = c0 | c1 << 16;
    return;
  }
  // Indices 0 and 1 swap places; 2 and 3 (the mean and the transparent entry) stay.
  part[0] = c1 | c0 << 16;
  // The mask has a low bit set only where an index's high bit is clear: 00 becomes 01, 01 becomes
  // 00, while 10 and 11 are untouched.
  part[1] = idx ^ (~idx >> 1 & 0x55555555u);
}

void AdjustDxt1(void* pixels, ImgSize size, const int32_t* m) {
  uint32_t* b = static_cast<uint32_t*>(pixels);
  for (size_t i = 0, n = BlockCount(size); i < n; ++i, b += 2) {
    // The mode is read from the original end points, before the adjustment can reverse their
    // order.
    AdjustColorPart(b, m, (b[0] & 0xFFFF) > (b[0] >> 16));
  }
}

void AdjustDxt16(void* pixels, ImgSize size, const int32_t* m) {
  uint32_t* b = static_cast<uint32_t*>(pixels);
  // The colour part follows two words of alpha, which are left alone. These formats are handled as
  // four-colour whatever the order of their end points.
  for (size_t i = 0, n = BlockCount(size); i < n; ++i, b += 4) AdjustColorPart(b + 2, m, true);
}

void AdjustDxtl(void* pixels, ImgSize size, const int32_t* m) {
  uint32_t* b = static_cast<uint32_t*>(pixels);
  for (size_t i = 0, n = BlockCount(size); i < n; ++i, b += 4) {
    uint32_t t[16], words[4], count;
    // The stored colour is divided by a per-texel brightness held in the alpha part, so end points
    // cannot be adjusted on their own. The block is decoded, transformed texel by texel and
    // encoded anew.
    ImgDxtDecodeBlock(t, b, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS);
    for (uint32_t& v : t) {
      const Bgr c = Transform(m, {v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF});
      v = (v & 0xFF000000u) | c.r << 16 | c.g << 8 | c.b;
    }
    ImgDxtEncodeBlock(words, &count, t, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS);
    std::memcpy(b, words, 16);
  }
}

// Each object registers its routine during static initialisation. R 32F, A 8, P 8, VU 88, DXTA and
// DXTN have no entry here.
const ImgAdjRoutine s_argb8888(PIXEL_ARGB8888, Adjust8888);
const ImgAdjRoutine s_xrgb8888(PIXEL_XRGB8888, Adjust8888);
const ImgAdjRoutine s_argb4444(PIXEL_ARGB4444, Adjust16<4, 4, 4, true>);
const ImgAdjRoutine s_argb1555(PIXEL_ARGB1555, Adjust16<5, 5, 5, true>);
const ImgAdjRoutine s_rgb888(PIXEL_RGB888, Adjust888);
const ImgAdjRoutine s_rgb565(PIXEL_RGB565, Adjust16<5, 6, 5, false>);
const ImgAdjRoutine s_rgb555(PIXEL_RGB555, Adjust16<5, 5, 5, false>);
const ImgAdjRoutine s_al88(PIXEL_AL88, AdjustAl88);
const ImgAdjRoutine s_al44(PIXEL_AL44, AdjustAl44);
const ImgAdjRoutine s_al8(PIXEL_AL8, Adjust8);
const ImgAdjRoutine s_l8(PIXEL_L8, Adjust8);
const ImgAdjRoutine s_dxt1(PIXEL_DXT1, AdjustDxt1);
const ImgAdjRoutine s_dxt2(PIXEL_DXT2, AdjustDxt16);
const ImgAdjRoutine s_dxt3(PIXEL_DXT3, AdjustDxt16);
const ImgAdjRoutine s_dxt4(PIXEL_DXT4, AdjustDxt16);
const ImgAdjRoutine s_dxt5(PIXEL_DXT5, AdjustDxt16);
const ImgAdjRoutine s_dxtl(PIXEL_DXTL, AdjustDxtl);

ImgColorMatrix Zero() { return ImgColorMatrix{}; }

}  // namespace

// The table links this object itself, so it must stay at its address while registered.
ImgAdjRoutine::ImgAdjRoutine(PixelFormat format_, ImgAdjFunc adjust_) : format(format_), adjust(adjust_), link{} {
  Registry().Add(this, FormatHash(format));
}

ImgAdjRoutine::~ImgAdjRoutine() { Registry().Remove(this); }

const ImgAdjRoutine* ImgAdjRoutines(PixelFormat format) {
  return Registry().Find(FormatHash(format), [&](const ImgAdjRoutine& r) { return r.format == format; });
}

uint32_t ImgAdjRegisteredCount() { return Registry().Count(); }

void ImgColorMatrixIdentity(ImgColorMatrix* matrix) {
  *matrix = Zero();
  matrix->m[0] = matrix->m[5] = matrix->m[10] = 1.0f;
}

void ImgColorMatrixConcat(const ImgColorMatrix& a, ImgColorMatrix* matrix) {
  // The old matrix is copied because its rows are needed after the first result row has been
  // written. For the same reason `a` must not be the matrix being updated.
  const ImgColorMatrix old = *matrix;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float v = a.m[4 * r] * old.m[c] + a.m[4 * r + 1] * old.m[4 + c] + a.m[4 * r + 2] * old.m[8 + c];
      // The offset column acts as if a fourth row (0, 0, 0, 1) existed, so only there is a's own
      // offset added.
      if (c == 3) v += a.m[4 * r + 3];
      matrix->m[4 * r + c] = v;
    }
  }
}

void ImgColorMatrixBrightnessContrast3(ImgColorMatrix* matrix, float blueBrightness, float greenBrightness,
                                       float redBrightness, float contrast) {
  ImgColorMatrix a = Zero();
  const float brightness[3] = {blueBrightness, greenBrightness, redBrightness};
  for (int r = 0; r < 3; ++r) {
    a.m[5 * r] = contrast;
    // The result is contrast * (x - 128) + 128 + 256 * brightness, so contrast pivots on mid grey.
    // With brightness 0 and contrast 2 the offset is -128: 128 stays 128 and 64 becomes 0.
    a.m[4 * r + 3] = (2.0f * brightness[r] + 1.0f - contrast) * 128.0f;
  }
  ImgColorMatrixConcat(a, matrix);
}

void ImgColorMatrixBrightnessContrast(ImgColorMatrix* matrix, float brightness, float contrast) {
  ImgColorMatrixBrightnessContrast3(matrix, brightness, brightness, brightness, contrast);
}

void ImgColorMatrixScale(ImgColorMatrix* matrix, float blue, float green, float red) {
  ImgColorMatrix a = Zero();
  a.m[0] = blue;
  a.m[5] = green;
  a.m[10] = red;
  ImgColorMatrixConcat(a, matrix);
}

void ImgColorMatrixHueSaturation(ImgColorMatrix* matrix, float angle, float saturation, float value) {
  // T maps a colour to two chroma axes and the grey axis; its transpose maps back.
  const ImgColorMatrix t = {{0.707107f, 0, -0.707107f, 0, -0.408248f, 0.816497f, -0.408248f, 0, 0.57735f, 0.57735f,
                             0.57735f, 0}};
  const float sc = saturation * std::cos(angle), ss = saturation * std::sin(angle);
  // Rotates the two chroma axes and scales them by the saturation, with the grey axis scaled
  // apart. Saturation 0 leaves only grey: blue 30, green 60, red 90 all become about 60 at value
  // 1.
  const ImgColorMatrix turn = {{sc, ss, 0, 0, -ss, sc, 0, 0, 0, 0, value, 0}};
  const ImgColorMatrix back = {{0.707107f, -0.408248f, 0.57735f, 0, 0, 0.816497f, 0.57735f, 0, -0.707107f,
                                -0.408248f, 0.57735f, 0}};
  // The order matters: into the chroma axes, turn, then back.
  ImgColorMatrixConcat(t, matrix);
  ImgColorMatrixConcat(turn, matrix);
  ImgColorMatrixConcat(back, matrix);
}

int32_t ImgAdjToFixed(float value) {
  const double v = double(value) * 65536.0;
  // NaN fails both comparisons below, and converting it or an out-of-range value to an integer is
  // undefined, so all three tests precede the cast. For example, 0.5 gives 32,768 and 40,000
  // saturates.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);  // truncates toward zero
}

void ImgAdjApply(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t levelCount,
                 const ImgColorMatrix* matrix) {
  const uint32_t info = ImgPixelFormatInfo(format);
  EDASSERTMSG(info & (IMG_FMT_COLOR | IMG_FMT_INTENSITY), "ImgAdj: format has neither colour nor intensity");
  EDASSERTMSG(!(info & IMG_FMT_PALETTE), "ImgAdj: paletted formats cannot be adjusted");
  const ImgAdjRoutine* routine = ImgAdjRoutines(format);
  EDASSERTMSG(routine, "ImgAdj: no adjustment routine for this format");
  EDASSERTMSG(levelCount != 0, "ImgAdj: no levels to adjust");
  EDASSERTMSG(matrix, "ImgAdj: no matrix");
  int32_t fixed[12];
  // Converted once, so every level gets identical coefficients.
  for (int i = 0; i < 12; ++i) fixed[i] = ImgAdjToFixed(matrix->m[i]);
  for (uint32_t level = 0; level < levelCount; ++level) {
    routine->adjust(levels[level], size, fixed);
    // Halves the local copy of the size with a floor of 1, following the mip chain: 8 x 2, 4 x 1,
    // 2 x 1, 1 x 1.
    size.width = size.width > 1 ? size.width / 2 : 1;
    size.height = size.height > 1 ? size.height / 2 : 1;
  }
}

// The 23 pixel formats: names, properties, sizes, channel layouts, and the
// conversion of one packed value between two formats.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

namespace {

// Answers questions about a pixel format from one constant table and converts a single packed
// value between formats. The simple queries go through Format, which asserts the range before
// indexing, so the rows must stay in the order of the PixelFormat values. A conversion unpacks the
// source into four bytes, adjusts them between colour and luminance, and packs them for the
// destination; both steps go by the widths of the rows, not by their masks.
struct FormatRec {
  const wchar* name;
  uint32_t properties;
  uint32_t bitsPerPixel;
  uint32_t alphaBits;
  uint8_t width[4];  // blue, green, red, alpha
  ImgChannelMasks masks;
};

// Masks follow from the widths but for AL 8 (its byte is luminance and alpha),
// VU 88 (V as green, U as red) and the formats without plain channels.
constexpr FormatRec kFormats[PIXEL_FORMAT_COUNT] = {
    {u"ARGB 8888", 0xB2, 32, 8, {8, 8, 8, 8}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {u"XRGB 8888", 0x12, 32, 8, {8, 8, 8, 0}, {0xFF, 0xFF00, 0xFF0000, 0}},
    {u"ARGB 4444", 0xB2, 16, 4, {4, 4, 4, 4}, {0xF, 0xF0, 0xF00, 0xF000}},
    {u"ARGB 1555", 0x72, 16, 1, {5, 5, 5, 1}, {0x1F, 0x3E0, 0x7C00, 0x8000}},
    {u"RGB 888", 0x12, 24, 0, {8, 8, 8, 0}, {0xFF, 0xFF00, 0xFF0000, 0}},
    {u"RGB 565", 0x12, 16, 0, {5, 6, 5, 0}, {0x1F, 0x7E0, 0xF800, 0}},
    {u"RGB 555", 0x12, 16, 0, {5, 5, 5, 0}, {0x1F, 0x3E0, 0x7C00, 0}},
    {u"R 32F", 0x100, 32, 0, {0, 0, 32, 0}, {0, 0, 0, 0}},
    {u"AL 88", 0x1A4, 16, 8, {0, 0, 8, 8}, {0, 0, 0xFF, 0xFF00}},
    {u"AL 44", 0x1A4, 8, 4, {0, 0, 4, 4}, {0, 0, 0xF, 0xF0}},
    {u"AL 8", 0x1A4, 8, 8, {0, 0, 8, 0}, {0, 0, 0xFF, 0xFF}},
    {u"L 8", 0x104, 8, 0, {0, 0, 8, 0}, {0, 0, 0xFF, 0}},
    {u"A 8", 0xA2, 8, 8, {0, 0, 0, 8}, {0, 0, 0, 0xFF}},
    {u"P 8", 0x78, 8, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"VU 88", 0x400, 16, 0, {0, 0, 0, 0}, {0, 0xFF00, 0xFF, 0}},
    {u"DXT1", 0x71, 4, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT2", 0xB1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT3", 0xB1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT4", 0xB1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXT5", 0xB1, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXTA", 0xA1, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXTL", 0x11, 8, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {u"DXTN", 0x201, 8, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

const FormatRec& Format(PixelFormat format) {
  EDASSERTMSG(format < PIXEL_FORMAT_COUNT, "ImgFmt: format out of range");
  return kFormats[format];
}

// One channel of `width` bits at `shift` as a byte: absent channels read 255.
uint32_t DecodeChannel(uint32_t value, uint32_t shift, uint32_t width) {
  const uint32_t v = (value >> shift) & ((1u << width) - 1);
  switch (width) {
    case 0: return 255;
    case 1: return v ? 255 : 0;
    case 8: return v;
    // Other widths look the byte up in the table from that width to 8 bits. ImgPrecisionOffset
    // gives -1 for a pair without a table, so a new width in kFormats needs its tables first.
    default: return g_imgChannelPrecision[ImgPrecisionOffset(width, 8) + v];
  }
}

// The reverse of DecodeChannel: an absent channel adds no bits, and a one-bit channel keeps the
// top bit, so 127 gives 0 and 128 gives 1. The byte must not exceed 255, or the 8-bit case would
// spill into the next channel.
uint32_t EncodeChannel(uint32_t byte, uint32_t shift, uint32_t width) {
  switch (width) {
    case 0: return 0;
    case 1: return (byte >> 7) << shift;
    case 8: return byte << shift;
    default: return g_imgChannelPrecision[ImgPrecisionOffset(8, width) + byte] << shift;
  }
}

}  // namespace

uint32_t ImgPixelFormatInfo(PixelFormat format) { return Format(format).properties; }
uint32_t ImgFormatBitsPerPixel(PixelFormat format) { return Format(format).bitsPerPixel; }
uint32_t ImgFormatAlphaBits(PixelFormat format) { return Format(format).alphaBits; }
const wchar* ImgFormatName(PixelFormat format) { return Format(format).name; }
ImgChannelMasks ImgFormatChannelMasks(PixelFormat format) { return Format(format).masks; }

ImgSize ImgFormatBlockSize(PixelFormat format) {
  return (Format(format).properties & IMG_FMT_BLOCK) ? ImgSize{4, 4} : ImgSize{1, 1};
}

// The first row of the wanted kind with all four masks equal wins, so row order matters: XRGB 8888
// and RGB 888 have the same masks, and the earlier XRGB 8888 is returned.
PixelFormat ImgFormatFromMasks(const ImgChannelMasks& masks, bool luminance) {
  const uint32_t kind = luminance ? IMG_FMT_LUMINANCE : IMG_FMT_RGB;
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const FormatRec& rec = kFormats[f];
    if (!(rec.properties & kind)) continue;
    if (rec.masks.blue == masks.blue && rec.masks.green == masks.green && rec.masks.red == masks.red &&
        rec.masks.alpha == masks.alpha) {
      return PixelFormat(f);
    }
  }
  return PIXEL_NONE;
}

uint32_t ImgFormatConvertValue(PixelFormat dest, PixelFormat source, uint32_t value) {
  const FormatRec& d = Format(dest);
  const FormatRec& s = Format(source);
  constexpr uint32_t kPlain = IMG_FMT_RGB | IMG_FMT_LUMINANCE;
  EDASSERTMSG((d.properties & kPlain) && (s.properties & kPlain),
              "ImgFmt: value conversion needs formats with plain channels");

  uint32_t c[4];  // blue, green, red, alpha
  uint32_t shift = 0;
  for (int i = 0; i < 4; ++i) {
    // Channels lie without gaps from bit 0 up, so the running sum of the widths is the shift: 0,
    // 5, 11 and 16 for RGB 565.
    c[i] = DecodeChannel(value, shift, s.width[i]);
    shift += s.width[i];
  }
  // The AL 8 row has no alpha width, so DecodeChannel gave 255. Its one byte is alpha as well:
  // 0x40 becomes 0x40404040 in ARGB 8888.
  if (source == PIXEL_AL8) c[3] = c[2];
  const bool srcLum = s.properties & IMG_FMT_LUMINANCE;
  const bool dstLum = d.properties & IMG_FMT_LUMINANCE;
  if (srcLum && !dstLum) {
    // Luminance sits in the red slot; blue and green are absent in these formats and hold 255
    // until overwritten here.
    c[0] = c[1] = c[2];
  } else if (dstLum && !srcLum) {
    // An unweighted average, rounded down: 0xFF0000 in XRGB 8888 gives 255 / 3 = 85 in L 8. Alpha
    // is left as it is.
    c[0] = c[1] = c[2] = (c[0] + c[1] + c[2]) / 3;
  }

  uint32_t out = 0;
  shift = 0;
  for (int i = 0; i < 4; ++i) {
    out |= EncodeChannel(c[i], shift, d.width[i]);
    shift += d.width[i];
  }
  return out;
}

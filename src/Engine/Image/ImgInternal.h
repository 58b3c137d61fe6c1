#pragma once
// Shared by the image library's own files.
#include "Engine/Image/ImgApi.h"

// Offset of the table from `fromBits` to `toBits` in g_imgChannelPrecision;
// -1 for a pair without a table.
int ImgPrecisionOffset(uint32_t fromBits, uint32_t toBits);

#if defined(__x86_64__)
// Whether the processor has AVX2, for the conversions with a second loop
// for it; asked on first use (a load-time resolver would run before a
// sanitizer's runtime is ready).
bool ImgHasAvx2();
#endif

// Set by the start-up self-checks.
extern bool g_imgPrecChecked;
extern bool g_imgAlphaChecked;

// Level bytes without assertions: zero for a zero block side.
uint64_t ImgLevelBytesRaw(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level);
// The full chain's level count, 0 for a zero side.
uint32_t ImgLevelCountRaw(ImgSize size);

// Where the levels of one image memory block (or cube face) lie.
constexpr uint32_t IMG_MAX_LEVELS = 34;  // the full chain of a 2^32 - 1 side, and one spare
constexpr uint64_t IMG_PALETTE_BYTES = 1024;
constexpr uint64_t IMG_CUBE_TABLE_BYTES = 6 * sizeof(void*);
struct ImgLayout {
  uint32_t levels;
  uint32_t slots;                     // level table entries
  uint64_t offset[IMG_MAX_LEVELS];    // of each level from the block start
  uint64_t total;                     // bytes of the block (of one face for a cube)
};
// `slots` of 0 takes the usual max(levels + 5, 12).
void ImgMemLayout(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels,
                  uint32_t slots, bool palette, ImgLayout* out);
// A cube face's area: its layout's total rounded up so each face table stays 8-byte aligned.
inline uint64_t ImgCubeFaceBytes(const ImgLayout& layout) { return (layout.total + 7) & ~uint64_t(7); }

// The general resampler of ImgScale, also for sizes the halving path would
// take (tests compare the two).
void ImgScaleGeneral(uint32_t* dest, ImgSize destSize, const uint32_t* source, ImgSize sourceSize, float p);

// ---------------------------------------------------------------------------
// DXT blocks: shared by the block coder and the block conversions.

// An RGB 565 value widened to 0x00RRGGBB by bit replication.
inline uint32_t ImgDxtExpand565(uint32_t c) {
  const uint32_t r = c >> 11 & 0x1F, g = c >> 5 & 0x3F, b = c & 0x1F;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
// Colours 0x00RRGGBB worked on with their channels 10 bits apart (blue in bits
// 0-9, green 10-19, red 20-29), so a sum of three never reaches a neighbour.
inline uint32_t ImgDxtSpread(uint32_t c) { return (c & 0xFF) | (c & 0xFF00) << 2 | (c & 0xFF0000) << 4; }
inline uint32_t ImgDxtGather(uint32_t s) { return (s & 0xFF) | (s >> 2 & 0xFF00) | (s >> 4 & 0xFF0000); }
// (2a + b + 1) / 3 per channel of two 0x00RRGGBB colours, rounding down.
[[gnu::always_inline]] inline uint32_t ImgDxtPackedThird(uint32_t a, uint32_t b) {
  const uint32_t s = 2 * ImgDxtSpread(a) + ImgDxtSpread(b) + 0x100401;
  // Each field is below 768, where x * 683 >> 11 is x / 3.
  return ((s & 0x3FF) * 683 >> 11) | ((s >> 10 & 0x3FF) * 683 >> 11) << 8 | ((s >> 20 & 0x3FF) * 683 >> 11) << 16;
}
// (a + b + 1) / 2 per channel, rounding down: the shift's spill into each
// field's ninth bit is masked off.
[[gnu::always_inline]] inline uint32_t ImgDxtPackedHalf(uint32_t a, uint32_t b) {
  return ImgDxtGather((ImgDxtSpread(a) + ImgDxtSpread(b) + 0x100401) >> 1 & 0x0FF3FCFF);
}
// The four colour entries of a colour part. With `dxt1` the entries carry the
// DXT1 alpha (opaque, entry 3 of the three-colour mode transparent), else 0.
[[gnu::always_inline]] inline void ImgDxtColorTable(uint32_t c0, uint32_t c1, bool dxt1, uint32_t table[4]) {
  const uint32_t e0 = ImgDxtExpand565(c0), e1 = ImgDxtExpand565(c1);
  const uint32_t opaque = dxt1 ? 0xFF000000u : 0;
  table[0] = e0 | opaque;
  table[1] = e1 | opaque;
  if (c0 > c1) {
    table[2] = ImgDxtPackedThird(e0, e1) | opaque;
    table[3] = ImgDxtPackedThird(e1, e0) | opaque;
  } else {
    table[2] = ImgDxtPackedHalf(e0, e1) | opaque;
    table[3] = table[2] & 0xFFFFFF;
  }
}
// The eight values of an interpolated part's end values, shifted left by
// `shift` (24 puts them in the alpha byte).
[[gnu::always_inline]] inline void ImgDxtAlphaTable(uint32_t a0, uint32_t a1, uint32_t table[8], uint32_t shift = 0) {
  table[0] = a0 << shift;
  table[1] = a1 << shift;
  if (a0 > a1) {
    // x * 9363 >> 16 is x / 7 for every x below 1,792.
    for (uint32_t k = 2; k < 8; ++k) table[k] = (((8 - k) * a0 + (k - 1) * a1 + 3) * 9363 >> 16) << shift;
  } else {
    for (uint32_t k = 2; k < 6; ++k) table[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5 << shift;
    table[6] = 0;
    table[7] = 255u << shift;
  }
}
// Colour of a premultiplied texel restored: min(255, (c * 255 + a / 2) / a)
// per channel when the alpha a is not 0.
inline uint32_t ImgDxtUnpremultiply(uint32_t texel) {
  const uint32_t a = texel >> 24;
  if (a == 0) return texel;
  uint32_t out = texel & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    const uint32_t v = ((texel >> sh & 0xFF) * 255 + a / 2) / a;
    out |= (v < 255 ? v : 255) << sh;
  }
  return out;
}

// A 16-byte format's colour part is a valid DXT1 part unless its index 3,
// opaque there, would turn transparent: three-colour mode with some texel
// taking index 3.
inline bool ImgDxtColorPartFitsDxt1(const uint32_t* part) {
  return (part[0] & 0xFFFF) > (part[0] >> 16) || !(part[1] & (part[1] >> 1) & 0x55555555u);
}

// Walks whole blocks of two block images: (width + 3) / 4 a row, each side
// advancing by its own pitch; fn(destination block, source block).
template <size_t DestBytes, size_t SourceBytes, class Fn>
void ImgEachBlock(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size, Fn fn) {
  const uint32_t across = (size.width + 3) / 4, down = (size.height + 3) / 4;
  uint8_t* dstRow = static_cast<uint8_t*>(dest);
  const uint8_t* srcRow = static_cast<const uint8_t*>(source);
  for (uint32_t by = 0; by < down; ++by, dstRow += destPitch, srcRow += sourcePitch) {
    for (uint32_t bx = 0; bx < across; ++bx) fn(dstRow + size_t(bx) * DestBytes, srcRow + size_t(bx) * SourceBytes);
  }
}

// ---------------------------------------------------------------------------
// Pixel conversions with the arguments of a blitter: the decoders and
// encoders through ARGB 8888, the copies and the direct pairs.

#define XQ_IMG_BLT_DECL(name)                                                                      \
  void name(void* dest, uint32_t* destPalette, const uint8_t* destPaletteMap, uint32_t destPitch, \
            const void* source, const uint32_t* sourcePalette, uint32_t sourcePitch, ImgSize size)
XQ_IMG_BLT_DECL(ImgBltDecodeArgb4444);
XQ_IMG_BLT_DECL(ImgBltDecodeArgb1555);
XQ_IMG_BLT_DECL(ImgBltDecodeRgb888);
XQ_IMG_BLT_DECL(ImgBltDecodeRgb565);
XQ_IMG_BLT_DECL(ImgBltDecodeRgb555);
XQ_IMG_BLT_DECL(ImgBltDecodeAl88);
XQ_IMG_BLT_DECL(ImgBltDecodeAl44);
XQ_IMG_BLT_DECL(ImgBltDecodeAl8);
XQ_IMG_BLT_DECL(ImgBltDecodeL8);
XQ_IMG_BLT_DECL(ImgBltDecodeA8);
XQ_IMG_BLT_DECL(ImgBltDecodeR32f);
XQ_IMG_BLT_DECL(ImgBltDecodeP8);
XQ_IMG_BLT_DECL(ImgBltDecodeVu88);
XQ_IMG_BLT_DECL(ImgBltEncodeXrgb8888);
XQ_IMG_BLT_DECL(ImgBltEncodeArgb4444);
XQ_IMG_BLT_DECL(ImgBltEncodeArgb1555);
XQ_IMG_BLT_DECL(ImgBltEncodeRgb888);
XQ_IMG_BLT_DECL(ImgBltEncodeRgb565);
XQ_IMG_BLT_DECL(ImgBltEncodeRgb555);
XQ_IMG_BLT_DECL(ImgBltEncodeAl88);
XQ_IMG_BLT_DECL(ImgBltEncodeAl44);
XQ_IMG_BLT_DECL(ImgBltEncodeL8);
XQ_IMG_BLT_DECL(ImgBltEncodeA8);
XQ_IMG_BLT_DECL(ImgBltEncodeP8);
XQ_IMG_BLT_DECL(ImgBltEncodeVu88);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt1);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt2);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt3);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt4);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt5);
XQ_IMG_BLT_DECL(ImgBltEncodeDxta);
XQ_IMG_BLT_DECL(ImgBltEncodeDxtl);
XQ_IMG_BLT_DECL(ImgBltEncodeDxtn);
XQ_IMG_BLT_DECL(ImgBltCopy32);
XQ_IMG_BLT_DECL(ImgBltCopy24);
XQ_IMG_BLT_DECL(ImgBltCopy16);
XQ_IMG_BLT_DECL(ImgBltCopy8);
XQ_IMG_BLT_DECL(ImgBltCopyBlocks8);
XQ_IMG_BLT_DECL(ImgBltCopyBlocks16);
XQ_IMG_BLT_DECL(ImgBltXrgb8888ToArgb8888);
XQ_IMG_BLT_DECL(ImgBltP8ToRgb888);
XQ_IMG_BLT_DECL(ImgBltL8ToRgb565);
XQ_IMG_BLT_DECL(ImgBltA8ToArgb4444);
XQ_IMG_BLT_DECL(ImgBltDxt1ToRgb565);
XQ_IMG_BLT_DECL(ImgBltDxt1ToL8);
XQ_IMG_BLT_DECL(ImgBltDxt1ToA8);
XQ_IMG_BLT_DECL(ImgBltDxt1ToArgb1555);
XQ_IMG_BLT_DECL(ImgBltDxt2ToArgb4444);
XQ_IMG_BLT_DECL(ImgBltDxt3ToArgb4444);
XQ_IMG_BLT_DECL(ImgBltDxt4ToArgb4444);
XQ_IMG_BLT_DECL(ImgBltDxt5ToArgb4444);
XQ_IMG_BLT_DECL(ImgBltDxtaToArgb4444);
XQ_IMG_BLT_DECL(ImgBltDxtlToRgb565);
XQ_IMG_BLT_DECL(ImgBltArgb4444ToDxt5);
// Blends and the encoders that keep half of the destination: they read the
// destination before writing it.
XQ_IMG_BLT_DECL(ImgBltBlendArgb8888);
XQ_IMG_BLT_DECL(ImgBltBlendArgb4444);
XQ_IMG_BLT_DECL(ImgBltBlendArgb1555);
XQ_IMG_BLT_DECL(ImgBltBlendAl88);
XQ_IMG_BLT_DECL(ImgBltBlendAl44);
XQ_IMG_BLT_DECL(ImgBltBlendAl8);
XQ_IMG_BLT_DECL(ImgBltBlendA8);
XQ_IMG_BLT_DECL(ImgBltBlendP8);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeXrgb8888);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeArgb4444);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeArgb1555);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeRgb888);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeRgb565);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeRgb555);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeAl88);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeAl44);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeAl8);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeL8);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeA8);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeP8);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt1);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt2);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt3);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt4);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt5);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxta);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxtl);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt1PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt2PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt3PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt4PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxt5PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxtaPreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendEncodeDxtlPreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendArgb4444ToDxt5);
XQ_IMG_BLT_DECL(ImgBltBlendDxt1);
XQ_IMG_BLT_DECL(ImgBltBlendDxt1PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendDxt2);
XQ_IMG_BLT_DECL(ImgBltBlendDxt2PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendDxt3);
XQ_IMG_BLT_DECL(ImgBltBlendDxt3PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendDxt4);
XQ_IMG_BLT_DECL(ImgBltBlendDxt4PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendDxt5);
XQ_IMG_BLT_DECL(ImgBltBlendDxt5PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendDxt5PreserveRgb);
XQ_IMG_BLT_DECL(ImgBltBlendDxt2ToDxt3);
XQ_IMG_BLT_DECL(ImgBltBlendDxt2ToDxt3PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltBlendDxt2ToDxt1);
XQ_IMG_BLT_DECL(ImgBltBlendDxt3ToDxt1);
XQ_IMG_BLT_DECL(ImgBltBlendDxt5ToDxt1PreserveAlpha);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt3PreserveRgb);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt5PreserveRgb);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt1PreserveRgb);
XQ_IMG_BLT_DECL(ImgBltEncodeDxt1PreserveAlpha);
#undef XQ_IMG_BLT_DECL

// 8-bit channel narrowed to n bits (4, 5, 6): the precision tables' rule.
constexpr uint32_t ImgNarrow8(uint32_t x, uint32_t n) { return (x - (x >> n) + (1u << (7 - n))) >> (8 - n); }
constexpr uint32_t ImgWiden4(uint32_t v) { return v * 17; }
constexpr uint32_t ImgWiden5(uint32_t v) { return v << 3 | v >> 2; }
constexpr uint32_t ImgWiden6(uint32_t v) { return v << 2 | v >> 4; }

// Per-pixel rules of the decoders (to ARGB 8888) and encoders (from it),
// shared by the two-step route and the direct pairs so both give the same bits.
inline uint32_t ImgDecode4444(uint32_t v) {
  return ImgWiden4(v >> 12 & 0xF) << 24 | ImgWiden4(v >> 8 & 0xF) << 16 | ImgWiden4(v >> 4 & 0xF) << 8 |
         ImgWiden4(v & 0xF);
}
inline uint32_t ImgDecode1555(uint32_t v) {
  return (v & 0x8000 ? 0xFF000000u : 0) | ImgWiden5(v >> 10 & 0x1F) << 16 | ImgWiden5(v >> 5 & 0x1F) << 8 |
         ImgWiden5(v & 0x1F);
}
inline uint32_t ImgDecode565(uint32_t v) {
  return 0xFF000000u | ImgWiden5(v >> 11 & 0x1F) << 16 | ImgWiden6(v >> 5 & 0x3F) << 8 | ImgWiden5(v & 0x1F);
}
inline uint32_t ImgDecode555(uint32_t v) { return ImgDecode1555(v | 0x8000); }
// ImgNarrow8(x, 4) of the four bytes at once: x - (x >> 4) + 8 stays within
// 8 ... 248, so no byte borrows from or carries into its neighbour.
inline uint32_t ImgEncode4444(uint32_t p) {
  const uint32_t t = p - (p >> 4 & 0x0F0F0F0Fu) + 0x08080808u;
  const uint32_t n = t >> 4 & 0x0F0F0F0Fu;  // a nibble in each byte
  const uint32_t m = n | n >> 4;            // bytes 0 and 2 hold the pairs
  return (m & 0xFF) | (m >> 8 & 0xFF00);
}
inline uint32_t ImgEncode555(uint32_t p) {
  return ImgNarrow8(p >> 16 & 0xFF, 5) << 10 | ImgNarrow8(p >> 8 & 0xFF, 5) << 5 | ImgNarrow8(p & 0xFF, 5);
}
inline uint32_t ImgEncode1555(uint32_t p) { return (p >> 16 & 0x8000) | ImgEncode555(p); }
inline uint32_t ImgEncode565(uint32_t p) {
  return ImgNarrow8(p >> 16 & 0xFF, 5) << 11 | ImgNarrow8(p >> 8 & 0xFF, 6) << 5 | ImgNarrow8(p & 0xFF, 5);
}

// The palette index an encoder into P 8 writes for an ARGB 8888 colour: by
// its RGB 565 value, or the transparent entry for alpha below 128.
inline uint8_t ImgPaletteIndexOf(const uint8_t* map, uint32_t argb) {
  return map[argb >= 0x80000000u ? ImgEncode565(argb) : IMG_PAL_INVERSE_MAP_BYTES - 1];
}

// Test seam: rows per intermediate strip of two-step conversions (a multiple
// of 4); 0 converts whole levels at once, 1 restores the cache-sized strips.
void ImgBltTestSetStripRows(uint32_t rows);

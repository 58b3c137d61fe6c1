// The decoders of every pixel format to ARGB 8888 and the encoders from it,
// block formats included: the two halves of every two-step conversion.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Image/ImgInternal.h"
#include "Engine/Image/ImgPixelLoopsInternal.h"

#include <cstring>

namespace {

using img_px::Load;
using img_px::Store;

// Rows from the top, pixels from the left; the bytes between rows untouched.
template <typename Src, typename Dst, typename Rule>
inline void PixelFrame(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
                       Rule rule) {
  // Both pitches are in bytes and are added once per row, so a pitch wider than the pixels skips
  // the gap without reading or writing it.
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    // The cast to Dst keeps only the low bits of the rule's result, so a rule for a 16-bit or
    // 8-bit format must leave its pixel there.
    for (uint32_t x = 0; x < size.width; ++x) Store<Dst>(d + x * sizeof(Dst), Dst(rule(Load<Src>(s + x * sizeof(Src)))));
  }
}

// Copies a byte into the three colour channels: 0x7F gives 0x7F7F7F. No carry passes between
// channels while v is at most 255. The alpha byte stays 0 for the caller to fill.
inline uint32_t ImgBltConvertGrey(uint32_t v) { return v * 0x010101u; }

// Block encoding: 16 texels gathered row-major, a texel outside the image
// repeating the one gathered just before it.
template <typename Fetch, typename Rewrite>
void EncodeBlocks(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
                  uint32_t alphaKind, uint32_t treatment, Fetch fetch, Rewrite rewrite) {
  // The destination pitch spans one row of blocks and the source pitch one row of pixels, so the
  // source moves by four pitches for each step of the destination.
  uint8_t* drow = static_cast<uint8_t*>(dest);
  const uint8_t* srow = static_cast<const uint8_t*>(source);
  for (uint32_t by = 0; by < size.height; by += 4, drow += destPitch, srow += size_t(sourcePitch) * 4) {
    uint8_t* d = drow;
    // Holds the last pixel fetched, before any rewrite. The first texel of each block is inside
    // the image, so `last` is set anew before a block uses it and nothing leaks in from the block
    // to the left.
    uint32_t last = 0;
    for (uint32_t bx = 0; bx < size.width; bx += 4) {
      uint32_t texels[16];
      for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
          // The source is read only for texels inside the image. In an image 6 wide and 5 high,
          // the corner block has two texels inside: the two to their right repeat the second one,
          // and so do the three rows below.
          if (by + j < size.height && bx + i < size.width) last = fetch(srow + size_t(sourcePitch) * j, bx + i);
          // The rewrite works on a copy. Storing its result in `last` would rewrite repeated
          // texels twice, and the DXTN rule would then put 128 in their alpha in place of red.
          texels[j * 4 + i] = rewrite(last);
        }
      }
      // Four words hold the largest block, 16 bytes. The coder reports how many it wrote, and that
      // count also moves the destination on, so 8-byte and 16-byte formats share this loop.
      uint32_t words[4];
      uint32_t count = 0;
      ImgDxtEncodeBlock(words, &count, texels, alphaKind, treatment);
      std::memcpy(d, words, count * 4);
      d += count * 4;
    }
  }
}

// The index is widened before the multiplication, so the byte offset is not cut to 32 bits.
inline uint32_t ImgBltConvertFetchArgb(const uint8_t* row, uint32_t x) { return Load<uint32_t>(row + size_t(x) * 4); }
// The identity rule, for block encoders that need no rewrite and for the plain 32-bit copy.
inline uint32_t Same(uint32_t t) { return t; }

// Fixes the alpha kind and the treatment for one format; pixels go to the block coder as they are
// stored.
template <uint32_t AlphaKind, uint32_t Treatment>
void EncodeArgb(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  EncodeBlocks(dest, destPitch, source, sourcePitch, size, AlphaKind, Treatment, ImgBltConvertFetchArgb, Same);
}

}  // namespace

// All converters share one signature so that they can be called through one function type. The
// palette arguments are unnamed here because these bodies don't use them; the P 8 functions do and
// are written out in full.
#define XQ_IMG_BLT_DEF(name)                                                                   \
  XQ_IMG_VECTOR_CLONES void name(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source, \
            const uint32_t*, uint32_t sourcePitch, ImgSize size)

XQ_IMG_BLT_DEF(ImgBltDecodeArgb4444) {
  PixelFrame<uint16_t, uint32_t>(dest, destPitch, source, sourcePitch, size, ImgDecode4444);
}
XQ_IMG_BLT_DEF(ImgBltDecodeArgb1555) {
  PixelFrame<uint16_t, uint32_t>(dest, destPitch, source, sourcePitch, size, ImgDecode1555);
}
// Pixels are three bytes, blue first, and are read byte by byte, as a four-byte load would pass
// the end of the row at its last pixel. Bytes 10 20 30 (hex) become 0xFF302010.
XQ_IMG_BLT_DEF(ImgBltDecodeRgb888) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    for (uint32_t x = 0; x < size.width; ++x) {
      const uint8_t* p = s + size_t(x) * 3;
      Store<uint32_t>(d + size_t(x) * 4, 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  }
}
XQ_IMG_BLT_DEF(ImgBltDecodeRgb565) {
  PixelFrame<uint16_t, uint32_t>(dest, destPitch, source, sourcePitch, size, ImgDecode565);
}
XQ_IMG_BLT_DEF(ImgBltDecodeRgb555) {
  PixelFrame<uint16_t, uint32_t>(dest, destPitch, source, sourcePitch, size, ImgDecode555);
}
// Alpha is the high byte and luminance the low one: 0x8040 becomes 0x80404040.
XQ_IMG_BLT_DEF(ImgBltDecodeAl88) {
  PixelFrame<uint16_t, uint32_t>(dest, destPitch, source, sourcePitch, size,
                                 [](uint32_t v) { return (v >> 8) << 24 | ImgBltConvertGrey(v & 0xFF); });
}
// Alpha is the high nibble and luminance the low one; both are widened to 8 bits before the grey
// is spread.
XQ_IMG_BLT_DEF(ImgBltDecodeAl44) {
  PixelFrame<uint8_t, uint32_t>(dest, destPitch, source, sourcePitch, size,
                                [](uint32_t v) { return ImgWiden4(v >> 4) << 24 | ImgBltConvertGrey(ImgWiden4(v & 0xF)); });
}
// The one byte serves as alpha and as all three colours: 0x40 becomes 0x40404040.
XQ_IMG_BLT_DEF(ImgBltDecodeAl8) {
  PixelFrame<uint8_t, uint32_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t v) { return v * 0x01010101u; });
}
XQ_IMG_BLT_DEF(ImgBltDecodeL8) {
  PixelFrame<uint8_t, uint32_t>(dest, destPitch, source, sourcePitch, size,
                                [](uint32_t v) { return 0xFF000000u | ImgBltConvertGrey(v); });
}
// The colour is set to white, so only the alpha carries anything from the source.
XQ_IMG_BLT_DEF(ImgBltDecodeA8) {
  PixelFrame<uint8_t, uint32_t>(dest, destPitch, source, sourcePitch, size,
                                [](uint32_t v) { return v << 24 | 0xFFFFFF; });
}
// floor(f * 255), its low 8 bits. The product is held to 0 ... 4,194,303 first
// (negative and NaN to 0) so any float from a file converts without a fault.
XQ_IMG_BLT_DEF(ImgBltDecodeR32f) {
  // The first test is written as "not at least 0" because every comparison with NaN is false; `p <
  // 0` would let NaN through. Values above 1 wrap rather than saturate: 1.5 gives 382.5, floored
  // to 382, whose low byte is 126.
  PixelFrame<float, uint32_t>(dest, destPitch, source, sourcePitch, size, [](float f) {
    float p = f * 255.0f;
    if (!(p >= 0.0f)) p = 0.0f;
    if (p > 4194303.0f) p = 4194303.0f;
    return 0xFF000000u | ImgBltConvertGrey(MathFloorToUint(p) & 0xFF);
  });
}
void ImgBltDecodeP8(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source,
                    const uint32_t* sourcePalette, uint32_t sourcePitch, ImgSize size) {
  EDASSERTMSG(sourcePalette, "ImgBlt: P 8 decoded without its palette");
  uint32_t palette[256];
  // All 256 entries are read whatever the image uses, so the caller's palette must be full size.
  // Any source byte is then a valid index.
  std::memcpy(palette, sourcePalette, sizeof palette);
  PixelFrame<uint8_t, uint32_t>(dest, destPitch, source, sourcePitch, size, [&](uint32_t v) { return palette[v]; });
}
// Flipping the top bit turns a signed byte into an offset one: -128 becomes 0, 0 becomes 128, 127
// becomes 255. The low byte goes to red and the high byte to green, so 0x0000 decodes to
// 0xFF8080FF.
XQ_IMG_BLT_DEF(ImgBltDecodeVu88) {
  PixelFrame<uint16_t, uint32_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t v) {
    return 0xFF0000FFu | ((v & 0xFF) ^ 0x80) << 16 | ((v >> 8) ^ 0x80) << 8;
  });
}

// The alpha byte is copied along with the colour, so the unused byte of the result is not a fixed
// value.
XQ_IMG_BLT_DEF(ImgBltEncodeXrgb8888) {
  PixelFrame<uint32_t, uint32_t>(dest, destPitch, source, sourcePitch, size, Same);
}
XQ_IMG_BLT_DEF(ImgBltEncodeArgb4444) {
  PixelFrame<uint32_t, uint16_t>(dest, destPitch, source, sourcePitch, size, ImgEncode4444);
}
XQ_IMG_BLT_DEF(ImgBltEncodeArgb1555) {
  PixelFrame<uint32_t, uint16_t>(dest, destPitch, source, sourcePitch, size, ImgEncode1555);
}
// Takes the low three bytes of each pixel, in the order the RGB 888 decoder reads them, and drops
// alpha. Copying exactly three keeps the bytes after the row untouched.
XQ_IMG_BLT_DEF(ImgBltEncodeRgb888) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    for (uint32_t x = 0; x < size.width; ++x) std::memcpy(d + size_t(x) * 3, s + size_t(x) * 4, 3);
  }
}
XQ_IMG_BLT_DEF(ImgBltEncodeRgb565) {
  PixelFrame<uint32_t, uint16_t>(dest, destPitch, source, sourcePitch, size, ImgEncode565);
}
XQ_IMG_BLT_DEF(ImgBltEncodeRgb555) {
  PixelFrame<uint32_t, uint16_t>(dest, destPitch, source, sourcePitch, size, ImgEncode555);
}
// The luminance has to fit in 8 bits, or it would run into the alpha byte above it.
XQ_IMG_BLT_DEF(ImgBltEncodeAl88) {
  PixelFrame<uint32_t, uint16_t>(dest, destPitch, source, sourcePitch, size,
                                 [](uint32_t p) { return (p >> 24) << 8 | ImgBltLuminance(p); });
}
XQ_IMG_BLT_DEF(ImgBltEncodeAl44) {
  PixelFrame<uint32_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t p) {
    return ImgNarrow8(p >> 24, 4) << 4 | ImgNarrow8(ImgBltLuminance(p), 4);
  });
}
XQ_IMG_BLT_DEF(ImgBltEncodeL8) {
  PixelFrame<uint32_t, uint8_t>(dest, destPitch, source, sourcePitch, size, ImgBltLuminance);
}
XQ_IMG_BLT_DEF(ImgBltEncodeA8) {
  PixelFrame<uint32_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t p) { return p >> 24; });
}
void ImgBltEncodeP8(void* dest, uint32_t*, const uint8_t* destPaletteMap, uint32_t destPitch, const void* source,
                    const uint32_t*, uint32_t sourcePitch, ImgSize size) {
  // The table is passed on for every pixel, so it is required even though the shared signature
  // lets it be null.
  EDASSERTMSG(destPaletteMap, "ImgBlt: P 8 encoded without a palette index table");
  PixelFrame<uint32_t, uint8_t>(dest, destPitch, source, sourcePitch, size, [&](uint32_t p) {
    return ImgPaletteIndexOf(destPaletteMap, p);
  });
}
// Undoes the V U decoding: red returns to the low byte and green to the high one, each with its
// top bit flipped back. Blue and alpha are lost.
XQ_IMG_BLT_DEF(ImgBltEncodeVu88) {
  PixelFrame<uint32_t, uint16_t>(dest, destPitch, source, sourcePitch, size, [](uint32_t p) {
    return ((p >> 16 & 0xFF) ^ 0x80) | ((p >> 8 & 0xFF) ^ 0x80) << 8;
  });
}

XQ_IMG_BLT_DEF(ImgBltEncodeDxt1) {
  EncodeArgb<IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS>(dest, destPitch, source, sourcePitch, size);
}
// DXT2 and DXT3 share the explicit alpha kind and differ only in the treatment of colour; DXT4 and
// DXT5 differ in the same way with interpolated alpha.
XQ_IMG_BLT_DEF(ImgBltEncodeDxt2) {
  EncodeArgb<IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltEncodeDxt3) {
  EncodeArgb<IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltEncodeDxt4) {
  EncodeArgb<IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_PREMULTIPLIED>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltEncodeDxt5) {
  EncodeArgb<IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS>(dest, destPitch, source, sourcePitch, size);
}
// Alpha-only blocks take 8 bytes, not the 16 of the other interpolated formats, so the destination
// pitch must be counted accordingly.
XQ_IMG_BLT_DEF(ImgBltEncodeDxta) {
  EncodeArgb<IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltEncodeDxtl) {
  EncodeArgb<IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS>(dest, destPitch, source, sourcePitch, size);
}
// DXTN keeps red in the interpolated part: alpha = red, red = 128.
XQ_IMG_BLT_DEF(ImgBltEncodeDxtn) {
  // For example 0xFF3040C0 becomes 0x308040C0: red 0x30 moves to alpha, 0x80 takes its place,
  // green and blue stay. The source's own alpha is lost.
  EncodeBlocks(dest, destPitch, source, sourcePitch, size, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, ImgBltConvertFetchArgb,
               [](uint32_t t) { return (t & 0xFF0000) << 8 | 0x800000 | (t & 0xFFFF); });
}
// ARGB 4444 widened as gathered, then encoded as DXT5.
XQ_IMG_BLT_DEF(ImgBltArgb4444ToDxt5) {
  // The source pitch here counts rows of 16-bit pixels. Texels repeated at the edges are already
  // widened, so the coder sees only ARGB 8888.
  EncodeBlocks(
      dest, destPitch, source, sourcePitch, size, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS,
      [](const uint8_t* row, uint32_t x) { return ImgDecode4444(Load<uint16_t>(row + size_t(x) * 2)); }, Same);
}

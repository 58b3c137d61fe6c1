// Conversions that read 4 x 4 blocks: the eight decoders to ARGB 8888 and the
// block-to-block conversions, which rearrange or re-encode blocks without an
// ARGB 8888 picture in between.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

#include <cstring>

namespace {

inline void LoadWords(const uint8_t* p, uint32_t* w, size_t count) { std::memcpy(w, p, count * 4); }
inline void StoreWords(uint8_t* p, const uint32_t* w, size_t count) { std::memcpy(p, w, count * 4); }

inline uint64_t InterpolatedBits(const uint32_t* part) {
  return (uint64_t(part[0]) >> 16) | (uint64_t(part[1]) << 16);
}

// The 16 alpha values of an interpolated part.
[[gnu::always_inline]] inline void InterpolatedValues(const uint32_t* part, uint32_t values[16]) {
  uint32_t table[8];
  ImgDxtAlphaTable(part[0] & 0xFF, part[0] >> 8 & 0xFF, table);
  const uint64_t bits = InterpolatedBits(part);
  for (int i = 0; i < 16; ++i) values[i] = table[bits >> (3 * i) & 7];
}

// The 16 texels of a colour part (without alpha unless `dxt1`).
[[gnu::always_inline]] inline void ColorTexels(const uint32_t* part, bool dxt1, uint32_t texels[16]) {
  uint32_t table[4];
  ImgDxtColorTable(part[0] & 0xFFFF, part[0] >> 16, dxt1, table);
  const uint32_t idx = part[1];
  for (int i = 0; i < 16; ++i) texels[i] = table[idx >> (2 * i) & 3];
}

// The texel values of one block of each format.
struct Dxt1 {
  static constexpr size_t kWords = 2;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) { ColorTexels(w, true, t); }
};
struct Dxt3 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    ColorTexels(w + 2, false, t);
    for (int i = 0; i < 16; ++i) t[i] |= (w[i / 8] >> (4 * (i % 8)) & 0xF) * 0x11000000u;
  }
};
struct Dxt2 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    Dxt3::Texels(w, t);
    for (int i = 0; i < 16; ++i) t[i] = ImgDxtUnpremultiply(t[i]);
  }
};
struct Dxt5 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t alpha[8], colour[4];
    ImgDxtAlphaTable(w[0] & 0xFF, w[0] >> 8 & 0xFF, alpha, 24);
    ImgDxtColorTable(w[2] & 0xFFFF, w[2] >> 16, false, colour);
    const uint64_t bits = InterpolatedBits(w);
    const uint32_t idx = w[3];
    // A row at a time: 8 colour bits and 12 alpha bits.
    for (int j = 0; j < 4; ++j) {
      const uint32_t c = idx >> (8 * j), a = uint32_t(bits >> (12 * j));
      t[4 * j] = colour[c & 3] | alpha[a & 7];
      t[4 * j + 1] = colour[c >> 2 & 3] | alpha[a >> 3 & 7];
      t[4 * j + 2] = colour[c >> 4 & 3] | alpha[a >> 6 & 7];
      t[4 * j + 3] = colour[c >> 6 & 3] | alpha[a >> 9 & 7];
    }
  }
};
struct Dxt4 {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    Dxt5::Texels(w, t);
    for (int i = 0; i < 16; ++i) t[i] = ImgDxtUnpremultiply(t[i]);
  }
};
struct Dxta {
  static constexpr size_t kWords = 2;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t a[16];
    InterpolatedValues(w, a);
    for (int i = 0; i < 16; ++i) t[i] = a[i] << 24 | 0xFFFFFF;
  }
};
struct Dxtl {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t a[16];
    InterpolatedValues(w, a);
    ColorTexels(w + 2, false, t);
    for (int i = 0; i < 16; ++i) {
      const uint32_t l = a[i];
      const uint32_t r = ((t[i] >> 16 & 0xFF) * l + 128) / 255;
      const uint32_t g = ((t[i] >> 8 & 0xFF) * l + 128) / 255;
      const uint32_t b = ((t[i] & 0xFF) * l + 128) / 255;
      t[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
};
struct Dxtn {
  static constexpr size_t kWords = 4;
  [[gnu::always_inline]] static void Texels(const uint32_t* w, uint32_t t[16]) {
    uint32_t a[16];
    InterpolatedValues(w, a);
    ColorTexels(w + 2, false, t);
    for (int i = 0; i < 16; ++i) t[i] = 0xFF000000u | a[i] << 16 | (t[i] & 0xFFFF);
  }
};

template <class F>
void Decode(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  const uint8_t* srcRow = static_cast<const uint8_t*>(source);
  uint8_t* dstRow = static_cast<uint8_t*>(dest);
  for (uint32_t y = 0; y < size.height; y += 4) {
    const uint32_t rows = size.height - y < 4 ? size.height - y : 4;
    const uint8_t* block = srcRow;
    for (uint32_t x = 0; x < size.width; x += 4, block += F::kWords * 4) {
      uint32_t w[4];
      LoadWords(block, w, F::kWords);
      uint32_t t[16];
      F::Texels(w, t);
      const uint32_t cols = size.width - x < 4 ? size.width - x : 4;
      uint8_t* out = dstRow + size_t(x) * 4;
      if (cols == 4 && rows == 4) {
        std::memcpy(out, t, 16);
        std::memcpy(out + destPitch, t + 4, 16);
        std::memcpy(out + size_t(destPitch) * 2, t + 8, 16);
        std::memcpy(out + size_t(destPitch) * 3, t + 12, 16);
      } else if (cols == 4) {
        for (uint32_t j = 0; j < rows; ++j) std::memcpy(out + size_t(j) * destPitch, t + 4 * j, 16);
      } else {
        for (uint32_t j = 0; j < rows; ++j) std::memcpy(out + size_t(j) * destPitch, t + 4 * j, cols * 4);
      }
    }
    srcRow += sourcePitch;
    dstRow += size_t(destPitch) * 4;
  }
}

// Walks whole blocks of both sides: (width + 3) / 4 a row, each side advancing
// by its own pitch.
template <size_t DestBytes, size_t SourceBytes, class Fn>
void EachBlock(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
               Fn fn) {
  const uint32_t across = (size.width + 3) / 4, down = (size.height + 3) / 4;
  uint8_t* dstRow = static_cast<uint8_t*>(dest);
  const uint8_t* srcRow = static_cast<const uint8_t*>(source);
  for (uint32_t by = 0; by < down; ++by, dstRow += destPitch, srcRow += sourcePitch) {
    for (uint32_t bx = 0; bx < across; ++bx) fn(dstRow + bx * DestBytes, srcRow + bx * SourceBytes);
  }
}

// The four-bit nibble of an alpha: (V * 15 + 128) / 255.
inline void NibblesFromValues(const uint32_t values[16], uint32_t out[2]) {
  out[0] = out[1] = 0;
  for (int i = 0; i < 16; ++i) out[i / 8] |= ((values[i] * 15 + 128) / 255) << (4 * (i % 8));
}

// Some texel of the colour part takes index 3.
inline bool UsesIndex3(uint32_t indices) { return (indices & (indices >> 1) & 0x55555555u) != 0; }

// A 16-byte format's colour part is a valid DXT1 part unless its index 3,
// opaque there, would turn transparent: three-colour mode with index 3 used.
inline bool ColorPartFitsDxt1(const uint32_t* part) {
  return (part[0] & 0xFFFF) > (part[0] >> 16) || !UsesIndex3(part[1]);
}

inline void EncodeDxt1(uint8_t* dst, uint32_t* texels, uint32_t alphaKind, uint32_t treatment) {
  uint32_t out[4], count;
  ImgDxtEncodeBlock(out, &count, texels, alphaKind, treatment);
  EDASSERTMSG(count == 2, "ImgBltDxt: a DXT1 block encoded to other than 2 words");
  StoreWords(dst, out, 2);
}

}  // namespace

#define XQ_IMG_BLT_DEF(name)                                                                   \
  void name(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source, \
            const uint32_t*, uint32_t sourcePitch, ImgSize size)

XQ_IMG_BLT_DEF(ImgBltDecodeDxt1) { Decode<Dxt1>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt2) { Decode<Dxt2>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt3) { Decode<Dxt3>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt4) { Decode<Dxt4>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxt5) { Decode<Dxt5>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxta) { Decode<Dxta>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxtl) { Decode<Dxtl>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltDecodeDxtn) { Decode<Dxtn>(dest, destPitch, source, sourcePitch, size); }

XQ_IMG_BLT_DEF(ImgBltDxt1ToDxt3) {
  EachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t c[2];
    LoadWords(src, c, 2);
    uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if ((c[0] >> 16) >= (c[0] & 0xFFFF)) {
      a[0] = a[1] = 0;
      for (int i = 0; i < 16; ++i) {
        if ((c[1] >> (2 * i) & 3) != 3) a[i / 8] |= 0xFu << (4 * (i % 8));
      }
    }
    StoreWords(dst, a, 2);
    StoreWords(dst + 8, c, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt1ToDxt5) {
  EachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t c[2];
    LoadWords(src, c, 2);
    uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if ((c[0] >> 16) >= (c[0] & 0xFFFF)) {
      uint32_t alphas[16];
      for (int i = 0; i < 16; ++i) alphas[i] = (c[1] >> (2 * i) & 3) == 3 ? 0 : 0xFF000000u;
      ImgDxtAlphaBlock(a, alphas);
    }
    StoreWords(dst, a, 2);
    StoreWords(dst + 8, c, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt3ToDxt1) {
  EachBlock<8, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[4];
    LoadWords(src, w, 4);
    if (w[0] == 0xFFFFFFFFu && w[1] == 0xFFFFFFFFu && ColorPartFitsDxt1(w + 2)) {
      StoreWords(dst, w + 2, 2);
    } else if (w[0] == 0 && w[1] == 0) {
      const uint32_t out[2] = {(w[2] & 0xFFFF) * 0x10001u, 0xFFFFFFFFu};
      StoreWords(dst, out, 2);
    } else {
      uint32_t t[16];
      Dxt3::Texels(w, t);
      EncodeDxt1(dst, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    }
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt5ToDxt3) {
  EachBlock<16, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[4];
    LoadWords(src, w, 4);
    uint32_t values[16], nib[2];
    InterpolatedValues(w, values);
    NibblesFromValues(values, nib);
    StoreWords(dst, nib, 2);
    StoreWords(dst + 8, w + 2, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxtlToDxt1) {
  EachBlock<8, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[4];
    LoadWords(src, w, 4);
    const uint32_t a0 = w[0] & 0xFF, a1 = w[0] >> 8 & 0xFF;
    const uint64_t bits = InterpolatedBits(w);
    const bool bright = (a0 == 255 && bits == 0) || (a1 >= a0 && bits == 0xFFFFFFFFFFFFull);
    const bool dark = (a1 == 0 && bits == 0x249249249249ull) || (a0 == 0 && bits == 0);
    if (bright && ColorPartFitsDxt1(w + 2)) {
      StoreWords(dst, w + 2, 2);
    } else if (dark && !bright) {
      const uint32_t out[2] = {0x0001, 0x55555555u};
      StoreWords(dst, out, 2);
    } else {
      uint32_t t[16];
      Dxt5::Texels(w, t);  // the brightness rides in the alpha byte
      EncodeDxt1(dst, t, IMG_DXT_OPAQUE, IMG_DXT_PREMULTIPLIED);
    }
  });
}

XQ_IMG_BLT_DEF(ImgBltDxtaToDxt5) {
  EachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    std::memcpy(dst, src, 8);
    const uint32_t c[2] = {0xFFFEFFFFu, 0};
    StoreWords(dst + 8, c, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxt1PreserveRgb) {
  EachBlock<8, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t s[2], d[2];
    LoadWords(src, s, 2);
    LoadWords(dst, d, 2);
    const auto four = [](const uint32_t* b) { return (b[0] >> 16) < (b[0] & 0xFFFF); };
    const auto clear = [](const uint32_t* b) { return (b[0] & 0xFFFF) < (b[0] >> 16) && b[1] == 0xFFFFFFFFu; };
    if ((four(s) && four(d)) || (clear(s) && clear(d))) return;
    // The destination's colours, each texel's transparency from the source.
    uint32_t t[16];
    ColorTexels(d, false, t);
    const bool sourceThree = !four(s);
    for (int i = 0; i < 16; ++i) {
      const bool transparent = sourceThree && (s[1] >> (2 * i) & 3) == 3;
      t[i] |= transparent ? 0 : 0xFF000000u;
    }
    EncodeDxt1(dst, t, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  });
}

XQ_IMG_BLT_DEF(ImgBltCopyAlphaBlocks) {
  EachBlock<16, 16>(dest, destPitch, source, sourcePitch, size,
                    [](uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); });
}

XQ_IMG_BLT_DEF(ImgBltDxtaToDxt3PreserveRgb) {
  EachBlock<16, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t w[2];
    LoadWords(src, w, 2);
    uint32_t values[16], nib[2];
    InterpolatedValues(w, values);
    NibblesFromValues(values, nib);
    StoreWords(dst, nib, 2);
  });
}

XQ_IMG_BLT_DEF(ImgBltDxtaToDxt5PreserveRgb) {
  EachBlock<16, 8>(dest, destPitch, source, sourcePitch, size,
                   [](uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 8); });
}

// Blending and channel-preserving conversions into the block formats: the
// blending encoders from ARGB 8888 (decode the destination block, blend,
// encode again), the blends between block formats with their shortcuts for
// uniform source blocks, and the encoders that keep half of the destination.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"
#include "Engine/Image/ImgPixelLoopsInternal.h"

#include <cstring>

namespace {

using img_px::Load;

inline void LoadWords(const uint8_t* p, uint32_t* w, size_t count) { std::memcpy(w, p, count * 4); }
inline void StoreWords(uint8_t* p, const uint32_t* w, size_t count) { std::memcpy(p, w, count * 4); }

// Bytes of one block of an alpha kind and treatment.
constexpr uint32_t BlockBytes(uint32_t alphaKind, uint32_t treatment) {
  return alphaKind == IMG_DXT_ALPHA_1BIT || treatment == IMG_DXT_ALPHA_ONLY ? 8 : 16;
}

// Encodes 16 texels and writes the block; the coder must write the block's size.
inline void EncodeInto(uint8_t* block, uint32_t* texels, uint32_t alphaKind, uint32_t treatment) {
  uint32_t out[4], count = 0;
  ImgDxtEncodeBlock(out, &count, texels, alphaKind, treatment);
  EDASSERTMSG(count * 4 == BlockBytes(alphaKind, treatment), "ImgBlt: the block coder wrote an unexpected size");
  StoreWords(block, out, count);
}

// Walks the destination's blocks with the 16 source pixels of each in
// row-major order: fn(block, pixels, inside), bit i of `inside` set for a
// texel within the image. A texel outside repeats the pixel gathered before it.
template <typename Fetch, typename Fn>
void EachSourceBlock(void* dest, uint32_t destPitch, uint32_t blockBytes, const void* source, uint32_t sourcePitch,
                     ImgSize size, Fetch fetch, Fn fn) {
  uint8_t* drow = static_cast<uint8_t*>(dest);
  const uint8_t* srow = static_cast<const uint8_t*>(source);
  for (uint32_t by = 0; by < size.height; by += 4, drow += destPitch, srow += size_t(sourcePitch) * 4) {
    uint8_t* d = drow;
    for (uint32_t bx = 0; bx < size.width; bx += 4, d += blockBytes) {
      uint32_t pixels[16], inside = 0, last = 0;
      for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
          if (by + j < size.height && bx + i < size.width) {
            last = fetch(srow + size_t(sourcePitch) * j, bx + i);
            inside |= 1u << (j * 4 + i);
          }
          pixels[j * 4 + i] = last;
        }
      }
      fn(d, pixels, inside);
    }
  }
}

inline uint32_t FetchArgb(const uint8_t* row, uint32_t x) { return Load<uint32_t>(row + size_t(x) * 4); }
inline uint32_t Fetch4444(const uint8_t* row, uint32_t x) { return ImgDecode4444(Load<uint16_t>(row + size_t(x) * 2)); }

// Block re-encoding: each texel inside the image replaced by the blend of its
// source pixel over it; every block of the area is re-encoded.
template <uint32_t AlphaKind, uint32_t Treatment, bool PreserveAlpha, typename Fetch = decltype(&FetchArgb)>
void BlendEncodeBlocks(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
                       Fetch fetch = FetchArgb) {
  constexpr uint32_t bytes = BlockBytes(AlphaKind, Treatment);
  EachSourceBlock(dest, destPitch, bytes, source, sourcePitch, size, fetch,
                  [](uint8_t* block, const uint32_t* pixels, uint32_t inside) {
                    uint32_t words[4], texels[16];
                    LoadWords(block, words, bytes / 4);
                    ImgDxtDecodeBlock(texels, words, AlphaKind, Treatment);
                    for (int i = 0; i < 16; ++i) {
                      if (inside >> i & 1) texels[i] = ImgBltBlendPixel(pixels[i], texels[i], PreserveAlpha);
                    }
                    EncodeInto(block, texels, AlphaKind, Treatment);
                  });
}

// ---------------------------------------------------------------------------
// Blends between block formats

// Source blocks recognised as uniform by their bytes alone.
enum Uniformity { kMixed, kOpaque, kTransparent };

inline Uniformity UniformAlpha(const uint32_t* w, uint32_t alphaKind) {
  if (alphaKind == IMG_DXT_ALPHA_EXPLICIT) {
    if (w[0] == 0xFFFFFFFFu && w[1] == 0xFFFFFFFFu) return kOpaque;
    if (w[0] == 0 && w[1] == 0) return kTransparent;
    return kMixed;
  }
  if (alphaKind == IMG_DXT_ALPHA_1BIT) {
    if ((w[0] & 0xFFFF) > (w[0] >> 16)) return kOpaque;
    return w[1] == 0xFFFFFFFFu ? kTransparent : kMixed;
  }
  const uint32_t a0 = w[0] & 0xFF, a1 = w[0] >> 8 & 0xFF;
  const uint64_t bits = (uint64_t(w[0]) >> 16) | (uint64_t(w[1]) << 16);
  if ((a0 == 255 && bits == 0) || (a1 >= a0 && bits == 0xFFFFFFFFFFFFull)) return kOpaque;
  if ((a1 == 0 && bits == 0x249249249249ull) || (a0 == 0 && bits == 0)) return kTransparent;
  return kMixed;
}

// T[k][channel] of the three colour channels of a texel.
inline uint32_t Terms(uint32_t k, uint32_t texel) {
  const auto& t = ImgBltBlendTable[k];
  return t[texel & 0xFF] | t[texel >> 8 & 0xFF] << 8 | t[texel >> 16 & 0xFF] << 16;
}

// Per-channel sum of two colours with their alpha bytes 0, held at 255: the
// carry out of each byte is found and spread into a 0xFF mask.
inline uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  EDASSERTMSG(((a | b) >> 24) == 0, "ImgBlt: saturating add of values with alpha");
  const uint32_t sum = a + b;
  const uint32_t carries = (a ^ b ^ sum) & 0x1010100u;
  return ((sum - carries) | (carries >> 8) * 0xFF) & 0xFFFFFF;
}

enum BlendMode { kBlend, kBlendPreserveAlpha, kBlendPreserveRgb };

// A source format (16-byte blocks) over a destination format. The opaque
// shortcut into DXT1 copies the source colour part only when it means the
// same there: a three-colour part whose index 3 is used would turn those
// texels transparent, so such blocks take the general path.
template <uint32_t SourceKind, bool Premultiplied, uint32_t DestKind, uint32_t DestTreatment, BlendMode Mode>
void BlendBlocks(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  constexpr uint32_t destBytes = BlockBytes(DestKind, DestTreatment);
  constexpr bool intoDxt1 = DestKind == IMG_DXT_ALPHA_1BIT;
  ImgEachBlock<destBytes, 16>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t s[4], d[4];
    LoadWords(src, s, 4);
    const Uniformity u = UniformAlpha(s, SourceKind);
    if (u == kTransparent) return;
    LoadWords(dst, d, destBytes / 4);
    if (u == kOpaque) {
      if (Mode == kBlendPreserveRgb) {
        std::memcpy(dst, src, 8);
        return;
      }
      if (!intoDxt1) {
        if (Mode == kBlend) std::memcpy(dst, src, 16);
        else std::memcpy(dst + 8, src + 8, 8);
        return;
      }
      const bool destFourColour = (d[0] & 0xFFFF) > (d[0] >> 16);
      if (ImgDxtColorPartFitsDxt1(s + 2) && (Mode == kBlend || destFourColour)) {
        StoreWords(dst, s + 2, 2);
        return;
      }
    }
    uint32_t st[16], dt[16];
    ImgDxtDecodeBlock(st, s, SourceKind, IMG_DXT_AS_IS);  // premultiplied colour kept as stored
    ImgDxtDecodeBlock(dt, d, DestKind, DestTreatment);
    for (int i = 0; i < 16; ++i) {
      const uint32_t sa = st[i] >> 24, da = dt[i] >> 24;
      const uint32_t larger = (sa > da ? sa : da) << 24;
      if (Mode == kBlendPreserveRgb) {
        dt[i] = (dt[i] & 0xFFFFFF) | larger;
        continue;
      }
      const uint32_t k = ImgBltBlendWeight(sa);
      const uint32_t sourceTerm = Premultiplied ? st[i] & 0xFFFFFF : Terms(k, st[i]);
      const uint32_t colour = SaturatingAdd(sourceTerm, Terms(15 - k, dt[i]));
      dt[i] = colour | (Mode == kBlendPreserveAlpha ? da << 24 : larger);
    }
    EncodeInto(dst, dt, DestKind, DestTreatment);
  });
}

// DXT1 over DXT1: the source's alpha is one bit, so each texel is either the
// source's or left as it was.
template <bool PreserveAlpha>
void BlendDxt1Blocks(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  ImgEachBlock<8, 8>(dest, destPitch, source, sourcePitch, size, [](uint8_t* dst, const uint8_t* src) {
    uint32_t s[2], d[2];
    LoadWords(src, s, 2);
    const Uniformity u = UniformAlpha(s, IMG_DXT_ALPHA_1BIT);
    if (u == kTransparent) return;
    if (u == kOpaque && !PreserveAlpha) {
      std::memcpy(dst, src, 8);
      return;
    }
    LoadWords(dst, d, 2);
    uint32_t st[16], dt[16];
    ImgDxtDecodeBlock(st, s, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    ImgDxtDecodeBlock(dt, d, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
    for (int i = 0; i < 16; ++i) {
      if (st[i] < 0x80000000u) continue;  // transparent in the source
      dt[i] = (st[i] & 0xFFFFFF) | (PreserveAlpha ? dt[i] & 0xFF000000u : 0xFF000000u);
    }
    EncodeInto(dst, dt, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  });
}

// ---------------------------------------------------------------------------
// Encoders that keep half of the destination

// The source's alpha part alone over bytes 0-7; the colour part stays.
template <uint32_t AlphaKind>
void EncodeAlphaPart(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  EachSourceBlock(dest, destPitch, 16, source, sourcePitch, size, FetchArgb,
                  [](uint8_t* block, const uint32_t* pixels, uint32_t) {
                    uint32_t texels[16], out[4], count = 0;
                    std::memcpy(texels, pixels, sizeof texels);
                    ImgDxtEncodeBlock(out, &count, texels, AlphaKind, IMG_DXT_AS_IS);
                    EDASSERTMSG(count == 4, "ImgBlt: the block coder wrote an unexpected size");
                    StoreWords(block, out, 2);
                  });
}

// DXT1 re-encoded from the destination's colours and the source's alphas
// (PreserveRgb), or the other way round. A texel outside the image repeats
// the texel built before it.
template <bool PreserveRgb>
void EncodeDxt1Half(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) {
  EachSourceBlock(dest, destPitch, 8, source, sourcePitch, size, FetchArgb,
                  [](uint8_t* block, const uint32_t* pixels, uint32_t inside) {
                    uint32_t words[2], dt[16], texels[16];
                    LoadWords(block, words, 2);
                    ImgDxtDecodeBlock(dt, words, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
                    for (int i = 0; i < 16; ++i) {
                      if (!(inside >> i & 1)) {
                        texels[i] = i ? texels[i - 1] : 0;
                        continue;
                      }
                      const uint32_t rgb = PreserveRgb ? dt[i] : pixels[i];
                      const uint32_t alpha = PreserveRgb ? pixels[i] : dt[i];
                      texels[i] = (rgb & 0xFFFFFF) | (alpha & 0xFF000000u);
                    }
                    EncodeInto(block, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
                  });
}

}  // namespace

#define XQ_IMG_BLT_DEF(name)                                                                                  \
  void name(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source, const uint32_t*, \
            uint32_t sourcePitch, ImgSize size)

// Block blending encoders: the destination decoded and encoded with the same
// alpha kind and treatment.
#define XQ_BLEND_ENCODE(name, kind, treatment, preserveAlpha) \
  XQ_IMG_BLT_DEF(name) { BlendEncodeBlocks<kind, treatment, preserveAlpha>(dest, destPitch, source, sourcePitch, size); }
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt1, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt2, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt3, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_PREMULTIPLIED, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt5, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxta, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxtl, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS, false)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt1PreserveAlpha, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, true)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt2PreserveAlpha, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_PREMULTIPLIED, true)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt3PreserveAlpha, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS, true)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt4PreserveAlpha, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_PREMULTIPLIED, true)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxt5PreserveAlpha, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, true)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxtaPreserveAlpha, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY, true)
XQ_BLEND_ENCODE(ImgBltBlendEncodeDxtlPreserveAlpha, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_BRIGHTNESS, true)
#undef XQ_BLEND_ENCODE

// ARGB 4444 widened as gathered, then blended into DXT5 blocks.
XQ_IMG_BLT_DEF(ImgBltBlendArgb4444ToDxt5) {
  BlendEncodeBlocks<IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, false>(dest, destPitch, source, sourcePitch, size,
                                                                      Fetch4444);
}

#define XQ_BLEND_BLOCKS(name, sourceKind, premultiplied, destKind, destTreatment, mode)                    \
  XQ_IMG_BLT_DEF(name) {                                                                                   \
    BlendBlocks<sourceKind, premultiplied, destKind, destTreatment, mode>(dest, destPitch, source, sourcePitch, \
                                                                          size);                           \
  }
constexpr uint32_t kExplicit = IMG_DXT_ALPHA_EXPLICIT, kInterpolated = IMG_DXT_ALPHA_INTERPOLATED;
XQ_BLEND_BLOCKS(ImgBltBlendDxt2, kExplicit, true, kExplicit, IMG_DXT_PREMULTIPLIED, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt2PreserveAlpha, kExplicit, true, kExplicit, IMG_DXT_PREMULTIPLIED, kBlendPreserveAlpha)
XQ_BLEND_BLOCKS(ImgBltBlendDxt3, kExplicit, false, kExplicit, IMG_DXT_AS_IS, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt3PreserveAlpha, kExplicit, false, kExplicit, IMG_DXT_AS_IS, kBlendPreserveAlpha)
XQ_BLEND_BLOCKS(ImgBltBlendDxt4, kInterpolated, true, kInterpolated, IMG_DXT_PREMULTIPLIED, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt4PreserveAlpha, kInterpolated, true, kInterpolated, IMG_DXT_PREMULTIPLIED,
                kBlendPreserveAlpha)
XQ_BLEND_BLOCKS(ImgBltBlendDxt5, kInterpolated, false, kInterpolated, IMG_DXT_AS_IS, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt5PreserveAlpha, kInterpolated, false, kInterpolated, IMG_DXT_AS_IS,
                kBlendPreserveAlpha)
XQ_BLEND_BLOCKS(ImgBltBlendDxt5PreserveRgb, kInterpolated, false, kInterpolated, IMG_DXT_AS_IS, kBlendPreserveRgb)
XQ_BLEND_BLOCKS(ImgBltBlendDxt2ToDxt3, kExplicit, true, kExplicit, IMG_DXT_AS_IS, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt2ToDxt3PreserveAlpha, kExplicit, true, kExplicit, IMG_DXT_AS_IS, kBlendPreserveAlpha)
XQ_BLEND_BLOCKS(ImgBltBlendDxt2ToDxt1, kExplicit, true, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt3ToDxt1, kExplicit, false, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, kBlend)
XQ_BLEND_BLOCKS(ImgBltBlendDxt5ToDxt1PreserveAlpha, kInterpolated, false, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS,
                kBlendPreserveAlpha)
#undef XQ_BLEND_BLOCKS

XQ_IMG_BLT_DEF(ImgBltBlendDxt1) { BlendDxt1Blocks<false>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltBlendDxt1PreserveAlpha) { BlendDxt1Blocks<true>(dest, destPitch, source, sourcePitch, size); }

XQ_IMG_BLT_DEF(ImgBltEncodeDxt3PreserveRgb) {
  EncodeAlphaPart<IMG_DXT_ALPHA_EXPLICIT>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltEncodeDxt5PreserveRgb) {
  EncodeAlphaPart<IMG_DXT_ALPHA_INTERPOLATED>(dest, destPitch, source, sourcePitch, size);
}
XQ_IMG_BLT_DEF(ImgBltEncodeDxt1PreserveRgb) { EncodeDxt1Half<true>(dest, destPitch, source, sourcePitch, size); }
XQ_IMG_BLT_DEF(ImgBltEncodeDxt1PreserveAlpha) { EncodeDxt1Half<false>(dest, destPitch, source, sourcePitch, size); }

// Conversions done in one step: the copies between images of one format and
// the direct pairs the renderer uses often. A direct pair gives the bits of
// its source's decoder followed by its destination's encoder.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"
#include "Engine/Image/ImgPixelLoopsInternal.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using img_px::Load;
using img_px::Store;

// One copy when both sides are packed, else one per row.
void CopyRows(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, size_t rowBytes,
              uint32_t rows) {
  // An empty copy ends before memcpy, which may not be given null pointers even for zero bytes.
  if (rowBytes == 0 || rows == 0) return;
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // Both pitches must equal the row's bytes. Were either one wider, a single copy would misplace
  // the rows or write over the gap between them. The product is computed in size_t, so a large
  // image is not cut to 32 bits.
  if (destPitch == rowBytes && sourcePitch == rowBytes) {
    std::memcpy(d, s, rowBytes * rows);
    return;
  }
  for (uint32_t y = 0; y < rows; ++y, d += destPitch, s += sourcePitch) std::memcpy(d, s, rowBytes);
}

// Does the same as PixelFrame in ImgBltConvert.cpp. The two must stay in step, since a direct pair
// promises the bits of the two-step conversion.
template <typename Src, typename Dst, typename Rule>
inline void ImgBltDirectPixelFrame(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size,
                       Rule rule) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    for (uint32_t x = 0; x < size.width; ++x) Store<Dst>(d + x * sizeof(Dst), Dst(rule(Load<Src>(s + x * sizeof(Src)))));
  }
}

// Block source to a pixel format: each block decoded once into its texels,
// every texel inside the image converted and written.
template <typename Dst, typename Rule>
void BlocksToPixels(ImgBltFunc decode, uint32_t blockBytes, void* dest, uint32_t destPitch, const void* source,
                    uint32_t sourcePitch, ImgSize size, Rule rule) {
  // The pitches play the reverse roles of block encoding: the source moves by one row of blocks
  // while the destination moves by four rows of pixels. `blockBytes` must be the block size of the
  // format that `decode` reads, or every block after the first is read from the wrong place.
  uint8_t* drow = static_cast<uint8_t*>(dest);
  const uint8_t* srow = static_cast<const uint8_t*>(source);
  for (uint32_t by = 0; by < size.height; by += 4, drow += size_t(destPitch) * 4, srow += sourcePitch) {
    // The loop condition keeps `by` below the height, so the subtraction can't wrap. A height of
    // 10 gives blocks of 4, 4 and 2 rows.
    const uint32_t rows = size.height - by < 4 ? size.height - by : 4;
    const uint8_t* block = srow;
    for (uint32_t bx = 0; bx < size.width; bx += 4, block += blockBytes) {
      const uint32_t cols = size.width - bx < 4 ? size.width - bx : 4;
      uint32_t texels[16];
      // The ordinary image decoder is run on an image of one block. The pitch of 16 bytes is four
      // texels of four bytes, which the index `j * 4 + i` below relies on; the source pitch is 0
      // as there is no second row of blocks. The clipped size means that only texels inside the
      // image are asked for, and only those are read.
      decode(texels, nullptr, nullptr, 16, block, nullptr, 0, ImgSize{cols, rows});
      for (uint32_t j = 0; j < rows; ++j) {
        uint8_t* d = drow + size_t(destPitch) * j + size_t(bx) * sizeof(Dst);
        for (uint32_t i = 0; i < cols; ++i) Store<Dst>(d + i * sizeof(Dst), Dst(rule(texels[j * 4 + i])));
      }
    }
  }
}

#if defined(__x86_64__)
// P 8 to RGB 888 eight pixels at a time: the eight palette entries loaded
// into one vector (a gather instruction is slower on the processors we
// run on), each colour's three bytes packed, 24 bytes stored as 32 (the
// next group writes over the rest). Returns the first pixel not converted.
[[gnu::target("avx2")]] uint32_t P8ToRgb888Avx2(uint8_t* d, const uint8_t* s, uint32_t width, const uint32_t* palette) {
  // Drops the fourth byte of each colour. This shuffle works within each 128-bit half, so each
  // half ends up with 12 colour bytes followed by 4 zeros.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  // Closes the gap between the halves: words 0-2 and 4-6 become 24 bytes in a row, and the last
  // two words are copies of word 7, which is zero.
  const __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  uint32_t x = 0;
  // A store of 32 bytes at x * 3 must end within the row's width * 3 bytes, which needs x + 11 <=
  // width. At width 20 groups start at 0 and 8, and the function returns 16; below width 11 it
  // converts nothing.
  for (; x + 11 <= width; x += 8) {
    const uint8_t* i = s + x;
    const __m256i colours =
        _mm256_setr_epi32(int(palette[i[0]]), int(palette[i[1]]), int(palette[i[2]]), int(palette[i[3]]),
                          int(palette[i[4]]), int(palette[i[5]]), int(palette[i[6]]), int(palette[i[7]]));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(colours, pack), compact);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + size_t(x) * 3), packed);
  }
  return x;
}
#endif

// Alpha goes to the top nibble and the colour is forced to white, whatever the decoder gave.
inline uint32_t AlphaOnly4444(uint32_t p) { return ImgNarrow8(p >> 24, 4) << 12 | 0xFFF; }

}  // namespace

#define XQ_IMG_BLT_DEF(name)                                                                   \
  XQ_IMG_VECTOR_CLONES void name(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source, \
            const uint32_t*, uint32_t sourcePitch, ImgSize size)

// The number in these names is the bits of a pixel; the copy depends on nothing else about the
// format.
XQ_IMG_BLT_DEF(ImgBltCopy32) { CopyRows(dest, destPitch, source, sourcePitch, size_t(size.width) * 4, size.height); }
XQ_IMG_BLT_DEF(ImgBltCopy24) { CopyRows(dest, destPitch, source, sourcePitch, size_t(size.width) * 3, size.height); }
XQ_IMG_BLT_DEF(ImgBltCopy16) { CopyRows(dest, destPitch, source, sourcePitch, size_t(size.width) * 2, size.height); }
XQ_IMG_BLT_DEF(ImgBltCopy8) { CopyRows(dest, destPitch, source, sourcePitch, size.width, size.height); }
// Sizes are rounded up to whole blocks, and a block that is partly outside the image is copied
// entire. A 5 by 5 image is two rows of 16 bytes.
XQ_IMG_BLT_DEF(ImgBltCopyBlocks8) {
  CopyRows(dest, destPitch, source, sourcePitch, size_t((size.width + 3) / 4) * 8, (size.height + 3) / 4);
}
XQ_IMG_BLT_DEF(ImgBltCopyBlocks16) {
  CopyRows(dest, destPitch, source, sourcePitch, size_t((size.width + 3) / 4) * 16, (size.height + 3) / 4);
}

// The unused byte of the source can hold anything, so alpha is set to 255 instead of being copied.
XQ_IMG_BLT_DEF(ImgBltXrgb8888ToArgb8888) {
  ImgBltDirectPixelFrame<uint32_t, uint32_t>(dest, destPitch, source, sourcePitch, size,
                                 [](uint32_t p) { return p | 0xFF000000u; });
}
void ImgBltP8ToRgb888(void* dest, uint32_t*, const uint8_t*, uint32_t destPitch, const void* source,
                      const uint32_t* sourcePalette, uint32_t sourcePitch, ImgSize size) {
  EDASSERTMSG(sourcePalette, "ImgBlt: P 8 converted without its palette");
  uint32_t palette[256];
  // Clears the top byte of all 256 entries, so the palette must be full size. In the four-byte
  // stores below that zero lands on the next pixel's first byte, which is why the pixels must be
  // written from left to right.
  for (int i = 0; i < 256; ++i) palette[i] = sourcePalette[i] & 0xFFFFFF;
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
#if defined(__x86_64__)
  // The vector routine is compiled for AVX2 and would stop on an illegal instruction elsewhere, so
  // the processor is asked once, before the rows.
  const bool avx2 = ImgHasAvx2();
#endif
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    // The stages share `x`, each starting where the one before stopped. At width 20 the vector
    // routine does pixels 0-15, the four-byte stores 16-18 and the three-byte copy 19.
    uint32_t x = 0;
#if defined(__x86_64__)
    if (avx2) x = P8ToRgb888Avx2(d, s, size.width, palette);
#endif
    // Four bytes stored per pixel, overlapping the next one: all but the
    // last pixel of the row.
    for (; x + 1 < size.width; ++x) Store<uint32_t>(d + size_t(x) * 3, palette[s[x]]);
    // The last pixel writes exactly three bytes, so nothing lands in the gap after the row or past
    // the end of the image. With width 1 this is the only step that runs.
    for (; x < size.width; ++x) std::memcpy(d + size_t(x) * 3, &palette[s[x]], 3);
  }
}
XQ_IMG_BLT_DEF(ImgBltL8ToRgb565) {
  // The narrowing of ImgNarrow8 in 16-bit lanes (no term passes 259), twice
  // the pixels per vector of the 32-bit rule.
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < size.height; ++y, d += destPitch, s += sourcePitch) {
    for (size_t x = 0; x < size.width; ++x) {
      const uint16_t v = s[x];
      // Subtracting the top bits before rounding keeps 255 in range: 255 - 7 + 4 = 252, and 252 >>
      // 3 = 31. Without it, 259 >> 3 would be 32, one more than five bits hold. For 128 the
      // results are 16 here and 32 in the six-bit line below.
      const uint16_t c5 = uint16_t(v - (v >> 5) + 4) >> 3;
      const uint16_t c6 = uint16_t(v - (v >> 6) + 2) >> 2;
      // Grey uses the same five bits for red and blue: 128 packs to 0x8410 and 255 to 0xFFFF.
      Store<uint16_t>(d + x * 2, uint16_t(c5 << 11 | c6 << 5 | c5));
    }
  }
}
// The A 8 decoder makes the colour white, so the three colour nibbles are constant and only alpha
// needs narrowing.
XQ_IMG_BLT_DEF(ImgBltA8ToArgb4444) {
  ImgBltDirectPixelFrame<uint8_t, uint16_t>(dest, destPitch, source, sourcePitch, size,
                                [](uint32_t v) { return ImgNarrow8(v, 4) << 12 | 0xFFF; });
}

XQ_IMG_BLT_DEF(ImgBltDxt1ToRgb565) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxt1, 8, dest, destPitch, source, sourcePitch, size, ImgEncode565);
}
XQ_IMG_BLT_DEF(ImgBltDxt1ToL8) {
  BlocksToPixels<uint8_t>(ImgBltDecodeDxt1, 8, dest, destPitch, source, sourcePitch, size, ImgBltLuminance);
}
// Only the decoded alpha is kept; the colours are discarded.
XQ_IMG_BLT_DEF(ImgBltDxt1ToA8) {
  BlocksToPixels<uint8_t>(ImgBltDecodeDxt1, 8, dest, destPitch, source, sourcePitch, size,
                          [](uint32_t p) { return p >> 24; });
}
XQ_IMG_BLT_DEF(ImgBltDxt1ToArgb1555) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxt1, 8, dest, destPitch, source, sourcePitch, size, ImgEncode1555);
}
// From here 16-byte blocks are read, with 8 bytes of alpha ahead of the colour part; a step of 8
// would land in the middle of a block.
XQ_IMG_BLT_DEF(ImgBltDxt2ToArgb4444) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxt2, 16, dest, destPitch, source, sourcePitch, size, ImgEncode4444);
}
XQ_IMG_BLT_DEF(ImgBltDxt3ToArgb4444) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxt3, 16, dest, destPitch, source, sourcePitch, size, ImgEncode4444);
}
XQ_IMG_BLT_DEF(ImgBltDxt4ToArgb4444) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxt4, 16, dest, destPitch, source, sourcePitch, size, ImgEncode4444);
}
XQ_IMG_BLT_DEF(ImgBltDxt5ToArgb4444) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxt5, 16, dest, destPitch, source, sourcePitch, size, ImgEncode4444);
}
// These blocks hold the alpha part alone, hence 8 bytes where DXT5 takes 16.
XQ_IMG_BLT_DEF(ImgBltDxtaToArgb4444) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxta, 8, dest, destPitch, source, sourcePitch, size, AlphaOnly4444);
}
// RGB 565 has no alpha bits, so the decoded alpha is dropped.
XQ_IMG_BLT_DEF(ImgBltDxtlToRgb565) {
  BlocksToPixels<uint16_t>(ImgBltDecodeDxtl, 16, dest, destPitch, source, sourcePitch, size, ImgEncode565);
}

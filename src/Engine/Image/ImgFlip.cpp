// Image flips in place: left to right, top to bottom, or both (a half turn).
// Pixel formats move whole pixels. Block formats move whole blocks and permute
// the texel fields inside each block (colour indices, explicit alphas,
// interpolated indices), so nothing is decoded and no end point changes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

#include <algorithm>
#include <cstring>

namespace {

using FlipFunc = void (*)(uint8_t* data, ImgSize size, uint32_t pitch);

template <size_t Bytes>
inline void SwapUnits(uint8_t* a, uint8_t* b) {
  uint8_t t[Bytes];
  std::memcpy(t, a, Bytes);
  std::memcpy(a, b, Bytes);
  std::memcpy(b, t, Bytes);
}

template <size_t Bytes>
inline void ReverseRow(uint8_t* row, uint32_t count) {
  if (count < 2) return;
  for (uint32_t i = 0, j = count - 1; i < j; ++i, --j) SwapUnits<Bytes>(row + size_t(i) * Bytes, row + size_t(j) * Bytes);
}

// Units of `Bytes` (pixels, or whole blocks) moved to their mirrored places:
// `size` counts units, a middle unit or row stays where it is.
template <size_t Bytes, bool LeftRight, bool TopBottom>
void FlipUnits(uint8_t* data, ImgSize size, uint32_t pitch) {
  const uint32_t w = size.width, h = size.height;
  if (!TopBottom) {
    for (uint32_t y = 0; y < h; ++y) ReverseRow<Bytes>(data + size_t(y) * pitch, w);
    return;
  }
  for (uint32_t y = 0, z = h - 1; h > 1 && y < z; ++y, --z) {
    uint8_t* a = data + size_t(y) * pitch;
    uint8_t* b = data + size_t(z) * pitch;
    if (LeftRight) {
      for (uint32_t i = 0; i < w; ++i) SwapUnits<Bytes>(a + size_t(i) * Bytes, b + size_t(w - 1 - i) * Bytes);
    } else {
      std::swap_ranges(a, a + size_t(w) * Bytes, b);
    }
  }
  if (LeftRight && (h & 1)) ReverseRow<Bytes>(data + size_t(h / 2) * pitch, w);
}

// Fields of `Bits` bits for the 16 texels of a block (texel x + 4 y at bit
// Bits (x + 4 y)): those of the w x h corner mirrored within it, the others kept.
template <uint32_t Bits>
uint64_t MirrorFields(uint64_t v, uint32_t w, uint32_t h, bool leftRight, bool topBottom) {
  constexpr uint64_t mask = (uint64_t(1) << Bits) - 1;
  uint64_t out = v;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t from = Bits * (x + 4 * y);
      const uint32_t to = Bits * ((leftRight ? w - 1 - x : x) + 4 * (topBottom ? h - 1 - y : y));
      out = (out & ~(mask << to)) | ((v >> from & mask) << to);
    }
  }
  return out;
}

// A field run of `Bytes` bytes at `offset` within a block, little-endian.
template <uint32_t Bits, size_t Offset, size_t Bytes>
inline void MirrorRun(uint8_t* block, uint32_t w, uint32_t h, bool leftRight, bool topBottom) {
  uint64_t v = 0;
  std::memcpy(&v, block + Offset, Bytes);
  v = MirrorFields<Bits>(v, w, h, leftRight, topBottom);
  std::memcpy(block + Offset, &v, Bytes);
}

// Block kinds: 0 DXT1, 1 DXT2 and DXT3, 2 DXT4, DXT5 and DXTL, 3 DXTA.
constexpr size_t KindBytes(uint32_t kind) { return kind == 0 || kind == 3 ? 8 : 16; }

template <uint32_t Kind>
void MirrorBlock(uint8_t* block, uint32_t w, uint32_t h, bool leftRight, bool topBottom) {
  if (Kind == 0) MirrorRun<2, 4, 4>(block, w, h, leftRight, topBottom);
  if (Kind == 1) MirrorRun<4, 0, 8>(block, w, h, leftRight, topBottom);
  if (Kind == 2 || Kind == 3) MirrorRun<3, 2, 6>(block, w, h, leftRight, topBottom);
  if (Kind == 1 || Kind == 2) MirrorRun<2, 12, 4>(block, w, h, leftRight, topBottom);
}

// Stage 1 of a block format: every block mirrored inside, then moved whole.
template <uint32_t Kind, bool LeftRight, bool TopBottom>
void FlipBlocks(uint8_t* data, ImgSize size, uint32_t pitch) {
  const ImgSize blocks{(size.width + 3) / 4, (size.height + 3) / 4};
  for (uint32_t by = 0; by < blocks.height; ++by) {
    for (uint32_t bx = 0; bx < blocks.width; ++bx)
      MirrorBlock<Kind>(data + size_t(by) * pitch + size_t(bx) * KindBytes(Kind), 4, 4, LeftRight, TopBottom);
  }
  FlipUnits<KindBytes(Kind), LeftRight, TopBottom>(data, blocks, pitch);
}

// Stage 2: a level no larger than one block, mirrored within its own size.
using MirrorFunc = void (*)(uint8_t* block, uint32_t w, uint32_t h, bool leftRight, bool topBottom);
constexpr MirrorFunc kMirrors[4] = {MirrorBlock<0>, MirrorBlock<1>, MirrorBlock<2>, MirrorBlock<3>};

// Units 0-3: pixels of 8, 16, 24 and 32 bits; 4-7: block kinds 0-3. Flag
// pairs (left-right, top-bottom): (1, 0), (0, 1), (1, 1).
template <size_t Bytes>
constexpr FlipFunc kPixelRow[3] = {FlipUnits<Bytes, true, false>, FlipUnits<Bytes, false, true>,
                                   FlipUnits<Bytes, true, true>};
template <uint32_t Kind>
constexpr FlipFunc kBlockRow[3] = {FlipBlocks<Kind, true, false>, FlipBlocks<Kind, false, true>,
                                   FlipBlocks<Kind, true, true>};
#define XQ_FLIP_ROW(row) {row[0], row[1], row[2]}
constexpr FlipFunc ImgFlipRoutines[8][3] = {
    XQ_FLIP_ROW(kPixelRow<1>), XQ_FLIP_ROW(kPixelRow<2>), XQ_FLIP_ROW(kPixelRow<3>), XQ_FLIP_ROW(kPixelRow<4>),
    XQ_FLIP_ROW(kBlockRow<0>), XQ_FLIP_ROW(kBlockRow<1>), XQ_FLIP_ROW(kBlockRow<2>), XQ_FLIP_ROW(kBlockRow<3>),
};
#undef XQ_FLIP_ROW

// The block kind of a block format, or -1 for one without flip routines.
int BlockKind(PixelFormat format) {
  switch (format) {
    case PIXEL_DXT1: return 0;
    case PIXEL_DXT2:
    case PIXEL_DXT3: return 1;
    case PIXEL_DXT4:
    case PIXEL_DXT5:
    case PIXEL_DXTL: return 2;
    case PIXEL_DXTA: return 3;
    default: return -1;
  }
}

uint32_t ImgFlipHalf(uint32_t v) { return v > 1 ? v >> 1 : 1; }

}  // namespace

void ImgFlip(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t levelCount, bool leftRight,
             bool topBottom) {
  if (!leftRight && !topBottom) return;
  const uint32_t pair = leftRight && topBottom ? 2 : topBottom ? 1 : 0;
  const bool block = ImgPixelFormatInfo(format) & IMG_FMT_BLOCK;
  const uint32_t bits = ImgFormatBitsPerPixel(format);
  const int kind = block ? BlockKind(format) : -1;
  EDASSERTMSG(!block || kind >= 0, "ImgFlip: this block format cannot be flipped");
  EDASSERTMSG(block || (bits % 8 == 0 && bits >= 8 && bits <= 32), "ImgFlip: no flip routine for this pixel size");
  const FlipFunc routine = ImgFlipRoutines[block ? 4 + kind : bits / 8 - 1][pair];
  EDASSERTMSG(routine, "ImgFlip: no flip routine for this format");

  void* buffer = nullptr;  // ARGB 8888 copy of the levels the other ways cannot do
  bool wholeBlocks = true;
  ImgSize s = size;
  for (uint32_t i = 0; i < levelCount; ++i, s = {ImgFlipHalf(s.width), ImgFlipHalf(s.height)}) {
    void* level = levels[i];
    EDASSERTMSG(level, "ImgFlip: a missing level");
    uint8_t* data = static_cast<uint8_t*>(level);
    if (!block) {
      routine(data, s, uint32_t(uint64_t(s.width) * bits / 8));
      continue;
    }
    const uint32_t pitch = uint32_t(uint64_t((s.width + 3) / 4) * KindBytes(uint32_t(kind)));
    // Stage 1 runs while the flipped sides are whole blocks and is not taken up again.
    wholeBlocks = wholeBlocks && (!leftRight || s.width % 4 == 0) && (!topBottom || s.height % 4 == 0);
    if (wholeBlocks) {
      routine(data, s, pitch);
    } else if (s.width <= 4 && s.height <= 4) {
      kMirrors[kind](data, s.width, s.height, leftRight, topBottom);
    } else {
      // Through ARGB 8888: the buffer is sized for the first such level, the largest.
      const uint64_t bytes = uint64_t(s.width) * s.height * 4;
      EDASSERTMSG(bytes <= SIZE_MAX && s.width <= UINT32_MAX / 4, "ImgFlip: level too large");
      if (!buffer) buffer = MEMALLOC(size_t(bytes), 0);
      const uint32_t argbPitch = s.width * 4;
      ImgBlt(&buffer, nullptr, PIXEL_ARGB8888, &argbPitch, &level, nullptr, format, &pitch, s, 1, 0, nullptr);
      ImgFlipRoutines[3][pair](static_cast<uint8_t*>(buffer), s, argbPitch);
      ImgBlt(&level, nullptr, format, &pitch, &buffer, nullptr, PIXEL_ARGB8888, &argbPitch, s, 1, 0, nullptr);
    }
  }
  if (buffer) MemFree(buffer);
}

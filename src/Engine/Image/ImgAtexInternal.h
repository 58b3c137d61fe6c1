#pragma once
// Shared by the texture container's reader, writer and bloat step.
#include "Engine/Image/ImgInternal.h"

// What a block of a container format holds and which run sections apply.
struct ImgAtexLayout {
  uint32_t words;       // 32-bit words per block: 2 or 4
  uint32_t colorOffset; // word of the colour part (end points, then indices)
  bool first;           // two words of alpha lead the block
  bool color;           // a colour part follows
  uint32_t sections;    // the flags the reader honours for the format
};
// Formats 15 to 22 only (a fatal assertion otherwise).
ImgAtexLayout ImgAtexFormatLayout(PixelFormat format);

// Tiles of a mirrored level: 32 x 32 blocks, whose outer two rings of blocks
// are rebuilt from their neighbours.
inline bool ImgAtexBorderLine(uint32_t i) {
  const uint32_t m = i & 31;
  return m < 2 || m > 29;
}
inline bool ImgAtexMirrors(PixelFormat format, ImgSize levelSize) {
  return (format == PIXEL_DXT2 || format == PIXEL_DXT3) && levelSize.width == 256 && levelSize.height == 256;
}

// The size of level k of an image, sides halving with a floor of 1.
inline ImgSize ImgAtexLevelSize(ImgSize size, uint32_t k) {
  const uint32_t w = k < 32 ? size.width >> k : 0, h = k < 32 ? size.height >> k : 0;
  return {w ? w : 1, h ? h : 1};
}

// The colour (ARGB 8888) of every texel of a colour part whose 16 indices
// equal; false when they differ. Uses the three-colour rules of DXT1 for
// every format, so entry 3 of that mode is transparent.
bool ImgAtexBlockColor(uint32_t endPoints, uint32_t indices, uint32_t* color);
// From `color` on, makes the one-colour block of ImgDxtSolidBlock and takes
// the colour it decodes to, until the two agree; returns that colour and
// counts the blocks made.
uint32_t ImgAtexStableColor(uint32_t color, bool dxt1, uint32_t* blocksMade);

// Mark arrays: one bit per block, in 64-bit words.
inline uint32_t ImgAtexMarkWords(uint64_t blocks) { return uint32_t((blocks + 63) / 64); }
inline bool ImgAtexMarked(const uint64_t* marks, uint32_t i) { return marks[i >> 6] >> (i & 63) & 1; }
inline void ImgAtexMark(uint64_t* marks, uint32_t i) { marks[i >> 6] |= uint64_t(1) << (i & 63); }
// The first block at or after `from` whose mark is clear; `n` when none is.
inline uint32_t ImgAtexNextClear(const uint64_t* marks, uint32_t from, uint32_t n) {
  if (from >= n) return n;
  uint32_t w = from >> 6;
  uint64_t bits = ~marks[w] & (~uint64_t(0) << (from & 63));
  while (!bits) {
    if (++w >= ImgAtexMarkWords(n)) return n;
    bits = ~marks[w];
  }
  const uint32_t i = w * 64 + uint32_t(__builtin_ctzll(bits));
  return i < n ? i : n;
}
// Gives every border block of a mirrored 64 x 64-block level both marks.
void ImgAtexMarkBorders(uint64_t* firstMarks, uint64_t* colorMarks);

// A run covers 1 to 18 blocks.
constexpr uint32_t IMG_ATEX_MAX_RUN = 18;

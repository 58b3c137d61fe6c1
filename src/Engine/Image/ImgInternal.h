#pragma once
// Shared by the image library's own files.
#include "Engine/Image/ImgApi.h"

// Offset of the table from `fromBits` to `toBits` in g_imgChannelPrecision;
// -1 for a pair without a table.
int ImgPrecisionOffset(uint32_t fromBits, uint32_t toBits);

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

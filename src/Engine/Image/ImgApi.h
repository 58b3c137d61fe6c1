#pragma once
// The image library: pixel formats, image memory, scaling, palettes, the
// constant conversion tables and alpha sampling.
#include "Base/rtl/BaseTypesApi.h"

#include <array>

// ---------------------------------------------------------------------------
// Pixel formats

enum PixelFormat : uint32_t {
  PIXEL_ARGB8888 = 0,
  PIXEL_XRGB8888 = 1,
  PIXEL_ARGB4444 = 2,
  PIXEL_ARGB1555 = 3,
  PIXEL_RGB888 = 4,
  PIXEL_RGB565 = 5,
  PIXEL_RGB555 = 6,
  PIXEL_R32F = 7,
  PIXEL_AL88 = 8,
  PIXEL_AL44 = 9,
  PIXEL_AL8 = 10,
  PIXEL_L8 = 11,
  PIXEL_A8 = 12,
  PIXEL_P8 = 13,
  PIXEL_VU88 = 14,
  PIXEL_DXT1 = 15,
  PIXEL_DXT2 = 16,
  PIXEL_DXT3 = 17,
  PIXEL_DXT4 = 18,
  PIXEL_DXT5 = 19,
  PIXEL_DXTA = 20,
  PIXEL_DXTL = 21,
  PIXEL_DXTN = 22,
  PIXEL_FORMAT_COUNT = 23,
  PIXEL_NONE = 23,  // answer of look-ups that find no format
};

// Property bits of a format (ImgPixelFormatInfo).
constexpr uint32_t IMG_FMT_BLOCK = 0x1;        // stored in 4 x 4 blocks
constexpr uint32_t IMG_FMT_RGB = 0x2;          // direct channels, convertible value by value
constexpr uint32_t IMG_FMT_LUMINANCE = 0x4;    // luminance channel, convertible value by value
constexpr uint32_t IMG_FMT_PALETTE = 0x8;      // needs a palette of 256 ARGB 8888 entries
constexpr uint32_t IMG_FMT_COLOR = 0x10;
constexpr uint32_t IMG_FMT_ALPHA = 0x20;
constexpr uint32_t IMG_FMT_ALPHA_1BIT = 0x40;
constexpr uint32_t IMG_FMT_ALPHA_MULTI = 0x80;
constexpr uint32_t IMG_FMT_INTENSITY = 0x100;
constexpr uint32_t IMG_FMT_DXTN = 0x200;
constexpr uint32_t IMG_FMT_VU = 0x400;

// A width and height: of an image, a level or a block.
struct ImgSize {
  uint32_t width;
  uint32_t height;
};

// Channel masks of a packed pixel, in the order blue, green, red, alpha.
struct ImgChannelMasks {
  uint32_t blue;
  uint32_t green;
  uint32_t red;
  uint32_t alpha;
};

// Every look-up takes a format of at most 22; a larger number is a fatal assertion.
uint32_t ImgPixelFormatInfo(PixelFormat format);
uint32_t ImgFormatBitsPerPixel(PixelFormat format);
uint32_t ImgFormatAlphaBits(PixelFormat format);
ImgSize ImgFormatBlockSize(PixelFormat format);  // 4 x 4 for block formats, else 1 x 1
const wchar* ImgFormatName(PixelFormat format);
ImgChannelMasks ImgFormatChannelMasks(PixelFormat format);
// The first format (0 to 22) of the luminance kind (or, when `luminance` is
// false, the RGB kind) with exactly these masks; PIXEL_NONE when none has them.
PixelFormat ImgFormatFromMasks(const ImgChannelMasks& masks, bool luminance);
// One packed value re-packed in another format, through ARGB 8888. Both
// formats must be of the RGB or luminance kind.
uint32_t ImgFormatConvertValue(PixelFormat dest, PixelFormat source, uint32_t value);

// The twelve channel-precision tables, one array in the order 4>5, 4>6, 4>8,
// 5>4, 5>6, 5>8, 6>4, 6>5, 6>8, 8>4, 8>5, 8>6; each has 2^from entries.
// Widening replicates the bits; narrowing takes the nearest value.
constexpr size_t IMG_PRECISION_ENTRIES = 3 * 16 + 3 * 32 + 3 * 64 + 3 * 256;
using ImgPrecisionTables = std::array<uint32_t, IMG_PRECISION_ENTRIES>;
extern const ImgPrecisionTables g_imgChannelPrecision;
// The table from `fromBits` to `toBits` (each 4, 5, 6 or 8, and different).
const uint32_t* ImgChannelPrecision(uint32_t fromBits, uint32_t toBits);

// ---------------------------------------------------------------------------
// Image memory: one heap block per image. It starts with its level table
// (entry k is the address of level k; the entries after the last level are
// null), then the palette of a paletted format when asked for, then the levels
// from the smallest to level 0, each 4-byte aligned. Free it with MemFree.
// Cube image memory starts with the addresses of its six faces, each face laid
// out as above without a palette.
//
// A level count of 0, or one above the size's full chain, means the full chain.
// Each operation that takes a format also exists taking bits per pixel and
// block size; there a palette is included whenever its out-parameter is given.

using ImgLevelTable = void**;

uint32_t ImgCalcLevelCount(ImgSize size);  // both sides non-zero
uint64_t ImgCalcLevelBytes(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t level);
uint64_t ImgCalcFormatLevelBytes(PixelFormat format, ImgSize size, uint32_t level);

ImgLevelTable ImgMemAlloc(PixelFormat format, ImgSize size, uint32_t levels, uint32_t** paletteOut);
ImgLevelTable ImgMemAlloc(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels,
                          uint32_t** paletteOut);
ImgLevelTable* ImgMemAllocCube(PixelFormat format, ImgSize size, uint32_t levels);
ImgLevelTable* ImgMemAllocCube(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels);

// Re-targets image memory without a palette to another size and level count
// and returns the memory to use from then on (the given memory is used up).
// Old level k becomes new level k + (new count - old count); new levels without
// an old counterpart are left unset.
ImgLevelTable ImgMemResizeLevels(ImgLevelTable mem, PixelFormat format, ImgSize newSize, uint32_t levels);
ImgLevelTable ImgMemResizeLevels(ImgLevelTable mem, uint32_t bitsPerPixel, ImgSize blockSize,
                                 ImgSize newSize, uint32_t levels);

// True when the memory is exactly what ImgMemAlloc builds for these values.
// Never asserts on the memory or the size: anything else answers false.
bool ImgMemValidate(const void* mem, PixelFormat format, ImgSize size, uint32_t levels, bool palette);
bool ImgMemValidate(const void* mem, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                    uint32_t levels, bool palette);
bool ImgMemValidateCube(const void* mem, PixelFormat format, ImgSize size, uint32_t levels);
bool ImgMemValidateCube(const void* mem, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                        uint32_t levels);

// The names the renderer's services use.
inline ImgLevelTable* ImgMemAllocLevels(PixelFormat format, ImgSize size, uint32_t levels) {
  return ImgMemAllocCube(format, size, levels);
}
inline ImgLevelTable ImgMemRemoveLevels(ImgLevelTable mem, PixelFormat format, ImgSize newSize,
                                        uint32_t levels) {
  return ImgMemResizeLevels(mem, format, newSize, levels);
}
inline bool ImgMemCheckLayout(const void* mem, PixelFormat format, ImgSize size, uint32_t levels,
                              bool palette) {
  return ImgMemValidate(mem, format, size, levels, palette);
}
inline bool ImgMemCheckCubeLayout(const void* mem, PixelFormat format, ImgSize size, uint32_t levels) {
  return ImgMemValidateCube(mem, format, size, levels);
}

// ---------------------------------------------------------------------------
// Rules of every image file reader. A header check answers true only when
// ImgReadCheckSize accepts the size: no zero side, no side above the limit,
// and image memory (full chain; six faces for a cube) within the heap's
// largest request. Lengths taken from files are computed in 64 bits.

constexpr uint32_t IMG_READ_MAX_SIDE = 8192;  // the largest texture the renderer takes
bool ImgReadCheckSize(PixelFormat format, ImgSize size, bool cube);
// Test seam: lowers the side limit (fuzz targets); 0 restores IMG_READ_MAX_SIDE.
void ImgReadTestSetMaxSide(uint32_t side);
// A decoder's last step: zero-fills the levels of the table from `firstLevel`
// up to the table's null entry, so no uncleared heap bytes become pixels.
void ImgReadZeroLevels(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t firstLevel);

// ---------------------------------------------------------------------------
// Scaling and palettes (ARGB 8888 pixels: bytes blue, green, red, alpha)

// Resamples with the cubic convolution kernel of parameter p (0: a box for an
// exact halving, 0.5: Catmull-Rom, 1: the renderer's sharper filter); edges wrap.
void ImgScale(uint32_t* dest, ImgSize destSize, const uint32_t* source, ImgSize sourceSize, float p);

bool ImgPaletteHasAlpha(const uint32_t* palette);  // any of the 256 entries not opaque

// Inverse colour map: 65,537 bytes. Byte v (an RGB 565 colour) is the palette
// index to write for it; byte 65,536 the index for transparent pixels.
constexpr size_t IMG_PAL_INVERSE_MAP_BYTES = 65537;
uint8_t* ImgPalInverseMapCreate(const uint32_t* palette);
void ImgPalInverseMapFree(uint8_t* map);

// ---------------------------------------------------------------------------
// Blend tables, alpha sampling and the start-up self-checks

// Row k, entry x: x * k / 15, rounded so that row 15 - k is x minus row k.
using ImgBlendTable = std::array<std::array<uint32_t, 256>, 16>;
extern const ImgBlendTable ImgBltBlendTable;
// Entry n: the alpha byte n * 17 in bits 24 to 31.
using ImgNibbleTable = std::array<uint32_t, 16>;
extern const ImgNibbleTable ImgNibbleAlphaTable;

// The alpha (0 to 255) of the DXT5 texel nearest below the point (u, v) in 0..1.
uint32_t ImgSampleAlpha(const void* data, PixelFormat format, ImgSize size, float u, float v);

// The checks run at start-up on the tables above; a mismatch is a fatal
// assertion. They take the tables so that a test can hand them a bad copy.
void ImgAlphaSelfCheck(const ImgBlendTable& blend, const ImgNibbleTable& nibble);
void ImgPrecSelfCheck(const ImgPrecisionTables& precision);
// True once both start-up checks have run in this process.
bool ImgSelfChecksRan();

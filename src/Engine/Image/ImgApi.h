#pragma once
// The image library: pixel formats, image memory, scaling, palettes, the
// constant conversion tables and alpha sampling.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HashApi.h"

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
// BMP, DDS and JPEG files. A header check answers true for a file its decoder
// can read and fills the outputs; a decoder takes the header check's answers
// and image memory the caller allocated for them (the palette too for P 8).
// A writer replaces the array's bytes with one complete file and returns 1,
// or returns 0 for a format or level count it does not write.

bool ImgBmpReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels);
void ImgBmpDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette);
// "bmp": never run-length coded. "rle": P 8 run-length coded when that is smaller.
uint32_t ImgBmp(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);
uint32_t ImgBmpRle(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                   uint32_t levels, Array<uint8_t>* out);

// Layout kinds of a DDS file.
constexpr uint32_t IMG_DDS_PLAIN = 0;
constexpr uint32_t IMG_DDS_VOLUME = 1;
constexpr uint32_t IMG_DDS_CUBE = 2;
// A cube map is accepted only with six complete chains of the level count it states.
bool ImgDdsRead(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels,
                uint32_t* kind);
// One surface's levels (face 0 of a cube map); `palette` must be null.
void ImgDdsDecodeSurface(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                         ImgLevelTable mem, uint32_t* palette);
// The six faces of a cube map into cube image memory.
void ImgDdsDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable* cube);
uint32_t ImgDds(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);

// XRGB 8888, one level, at quality 95. The encoder is opened on the first
// save; when that fails, every save of the run returns 0. A save that fails
// leaves the array empty.
uint32_t ImgJpeg(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out);
// Test seam: closes the encoder and forgets that it was ever opened.
void ImgJpegTestReset();

// TGA, PSD, PCX and DCX files, with the contracts above. A DCX file holds a
// mip chain, one PCX page per level; its check reports at most the size's
// full chain of pages and ignores the rest.
bool ImgTgaReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels);
void ImgTgaDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette);
uint32_t ImgTga(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);
bool ImgPsdReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels);
void ImgPsdDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette);
uint32_t ImgPsd(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);
bool ImgPcxReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels);
void ImgPcxDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette);
uint32_t ImgPcx(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);
bool ImgDcxReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels);
// Fills levels 0 to levels - 1, one page each, and the palette from the last page.
void ImgDcxDecode(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                  ImgLevelTable mem, uint32_t* palette);
// Levels 1 to 1,024, at most the size's full chain.
uint32_t ImgDcx(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);
// The name the renderer's services use.
inline bool ImgPcxWrappedReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size,
                                    uint32_t* levels) {
  return ImgDcxReadHeader(data, bytes, format, size, levels);
}
// Level 0 as it is, width x height x bits per pixel / 8 bytes (block formats
// too), one level of a format without a palette.
uint32_t ImgRaw(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                uint32_t levels, Array<uint8_t>* out);

// ---------------------------------------------------------------------------
// The image files the loader reads and the saver writes: no registration,
// one fixed order of readers and one table of writers by extension.

using ImgReadHeaderFunc = bool (*)(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size,
                                   uint32_t* levels);
using ImgDecodeFunc = void (*)(const void* data, uint32_t bytes, PixelFormat format, ImgSize size,
                               uint32_t levels, ImgLevelTable mem, uint32_t* palette);
using ImgWriteFunc = uint32_t (*)(const void* const* mem, const uint32_t* palette, PixelFormat format,
                                  ImgSize size, uint32_t levels, Array<uint8_t>* out);

struct ImgFileReader {
  const char* name;
  ImgReadHeaderFunc readHeader;
  ImgDecodeFunc decode;  // 2-D levels from the start of the data (face 0 of a DDS cube map)
};
// The first reader, in the order ATEX/ATTX, DDS, BMP, DCX, PCX, PSD, TGA,
// whose header check accepts the data, with its answers; null, with
// PIXEL_NONE, a 0 x 0 size and 0 levels, when none does.
const ImgFileReader* ImgFileFindReader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size,
                                       uint32_t* levels);

struct ImgFileWriter {
  const char* extension;  // lower case
  ImgWriteFunc write;
};
// The extension of a file name: the text after the last "." of the part after
// the last "/", "\" or ":"; the whole argument when that part has no ".".
const char* ImgFileExtension(const char* name);
const wchar* ImgFileExtension(const wchar* name);
// The writer of a name's extension ("atex", "attx", "bmp", "dcx", "dds",
// "jpg", "pcx", "psd", "raw", "rle", "tga", letters A to Z in either case), or null.
const ImgFileWriter* ImgFileFindWriter(const char* nameOrExtension);
const ImgFileWriter* ImgFileFindWriter(const wchar* nameOrExtension);
// Writes with the writer of the name's extension and returns its answer; 0,
// the array untouched, when no writer has that extension.
uint32_t ImgFileWrite(const char* nameOrExtension, const void* const* mem, const uint32_t* palette,
                      PixelFormat format, ImgSize size, uint32_t levels, Array<uint8_t>* out);
uint32_t ImgFileWrite(const wchar* nameOrExtension, const void* const* mem, const uint32_t* palette,
                      PixelFormat format, ImgSize size, uint32_t levels, Array<uint8_t>* out);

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

// ---------------------------------------------------------------------------
// DXT block coder. A block is read and written as little-endian 32-bit words:
// a colour part is (c0 | c1 << 16, index word), an alpha part two words.
// Texels are ARGB 8888, 16 of them in row-major order.

// Alpha kinds: what a block holds besides its colour part.
constexpr uint32_t IMG_DXT_OPAQUE = 0;             // colour part, four-colour mode (encoder only)
constexpr uint32_t IMG_DXT_ALPHA_1BIT = 1;         // colour part, alpha below 128 transparent (DXT1)
constexpr uint32_t IMG_DXT_ALPHA_EXPLICIT = 2;     // 4-bit alphas, then colour part (DXT2, DXT3)
constexpr uint32_t IMG_DXT_ALPHA_INTERPOLATED = 3; // interpolated part, then colour part
// Treatments of the colour.
constexpr uint32_t IMG_DXT_AS_IS = 0;
constexpr uint32_t IMG_DXT_PREMULTIPLIED = 1;      // DXT2, DXT4
constexpr uint32_t IMG_DXT_BRIGHTNESS = 2;         // DXTL: alpha carries max(R, G, B)
constexpr uint32_t IMG_DXT_ALPHA_ONLY = 3;         // DXTA: interpolated part alone

// Writes 2 or 4 words and their count. With treatments 1 and 2 the texels are
// changed in place to what the block stores (quantised alpha, colour
// premultiplied or divided by the brightness).
void ImgDxtEncodeBlock(uint32_t* out, uint32_t* wordCount, uint32_t* texels, uint32_t alphaKind,
                       uint32_t treatment);
// Alpha kinds 1 to 3; kind 0 is a fatal assertion.
void ImgDxtDecodeBlock(uint32_t* texels, const uint32_t* block, uint32_t alphaKind, uint32_t treatment);
// The colour search: texels with alpha at least `threshold` are opaque (128
// for DXT1, else 0). Writes the end points c0, c1 and the index word.
void ImgDxtColorBlock(uint16_t* endPoints, uint32_t* indices, const uint32_t* texels, uint32_t threshold);
// The interpolated part (2 words) of the texels' alphas.
void ImgDxtAlphaBlock(uint32_t* out, const uint32_t* texels);
// One colour 0x00RRGGBB as a colour part (2 words) with one index throughout.
void ImgDxtSolidBlock(uint32_t* block, uint32_t color, bool allowThreeColor);
// One alpha 0 to 255 as an interpolated part (2 words).
void ImgDxtSolidAlphaBlock(uint32_t* block, uint32_t alpha);

// ---------------------------------------------------------------------------
// The texture container: block images whose levels are chunks of run-coded
// sections and raw block words. Files start with "ATEX" or "ATTX" (the
// latter also leaves out the tile borders of a 256 x 256 DXT2 or DXT3 level 0).

constexpr uint32_t IMG_ATEX_MAGIC = 0x58455441;  // "ATEX"
constexpr uint32_t IMG_ATTX_MAGIC = 0x58545441;  // "ATTX"
// Encoding flags of a level chunk.
constexpr uint32_t AtexFlagClearBlocks = 0x1;
constexpr uint32_t AtexFlagAlpha4 = 0x2;
constexpr uint32_t AtexFlagAlpha8 = 0x4;
constexpr uint32_t AtexFlagSolidColor = 0x8;
constexpr uint32_t AtexFlagMirrorBorders = 0x10;

// True for a container the decoder can read: its format (DXT1 to DXTN), size
// and the number of level chunks before the chain ends (chunks after the full
// chain are ignored). Never reads outside the data and never allocates.
bool ImgAtexReadHeader(const void* data, uint32_t bytes, PixelFormat* format, ImgSize* size, uint32_t* levels);
// Decodes the first `levels` chunks into image memory of the format and size
// (`palette` must be null) and zero-fills the levels after them. The data must
// have passed the header check with these answers. Short or inconsistent
// chunks give wrong pixels, never a read outside the chunk.
void ImgAtexDecodeStream(const void* data, uint32_t bytes, PixelFormat format, ImgSize size, uint32_t levels,
                         ImgLevelTable mem, uint32_t* palette);
// Writes levels 0 to levels - 1 of block image memory as a container with
// `magic` into the array (its bytes replaced) and returns 1; returns 0, the
// array untouched, for a format that is not a block format, a side of 0 or
// above 65,535, or no level. The output depends only on the block words.
uint32_t ImgAtexEncode(const void* const* mem, PixelFormat format, ImgSize size, uint32_t levels, uint32_t magic,
                       Array<uint8_t>* out);
// The writers of the extensions "atex" and "attx".
uint32_t ImgAtex(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out);
uint32_t ImgAttx(const void* const* mem, const uint32_t* palette, PixelFormat format, ImgSize size,
                 uint32_t levels, Array<uint8_t>* out);
// Rebuilds a downloaded "ATEX" file that carries only its top level (or any
// level count for DXTN) into the file with the full chain, each missing level
// scaled from the one above through ARGB 8888. Returns 0 for other data, with
// nothing allocated. With `state`, one step per call: each call returns 1 while
// work remains; the last frees the state, clears *state and returns the
// writer's answer. Without it, everything in one call.
uint32_t ImgAtexBloat(uint32_t bytes, const void* data, Array<uint8_t>* out, void** state);
// The name the renderer's services use.
inline uint32_t ImgAtexDecode(uint32_t bytes, const void* data, Array<uint8_t>* out, void** state) {
  return ImgAtexBloat(bytes, data, out, state);
}

// ---------------------------------------------------------------------------
// Block conversions, each with the arguments of a blitter: destination
// pixels, palette, palette index table, pitch; source pixels, palette, pitch;
// the area in pixels. For a block format the address is that of the first
// block and the pitch the bytes of one row of blocks. None reads a palette.

using ImgBltFunc = void (*)(void* dest, uint32_t* destPalette, const uint8_t* destPaletteMap,
                            uint32_t destPitch, const void* source, const uint32_t* sourcePalette,
                            uint32_t sourcePitch, ImgSize size);

#define XQ_IMG_BLT_DECL(name)                                                                      \
  void name(void* dest, uint32_t* destPalette, const uint8_t* destPaletteMap, uint32_t destPitch, \
            const void* source, const uint32_t* sourcePalette, uint32_t sourcePitch, ImgSize size)
// To ARGB 8888: exactly the pixels of the area are written.
XQ_IMG_BLT_DECL(ImgBltDecodeDxt1);
XQ_IMG_BLT_DECL(ImgBltDecodeDxt2);
XQ_IMG_BLT_DECL(ImgBltDecodeDxt3);
XQ_IMG_BLT_DECL(ImgBltDecodeDxt4);
XQ_IMG_BLT_DECL(ImgBltDecodeDxt5);
XQ_IMG_BLT_DECL(ImgBltDecodeDxta);
XQ_IMG_BLT_DECL(ImgBltDecodeDxtl);
XQ_IMG_BLT_DECL(ImgBltDecodeDxtn);
// Block to block, whole blocks.
XQ_IMG_BLT_DECL(ImgBltDxt1ToDxt3);
XQ_IMG_BLT_DECL(ImgBltDxt1ToDxt5);
XQ_IMG_BLT_DECL(ImgBltDxt3ToDxt1);
XQ_IMG_BLT_DECL(ImgBltDxt5ToDxt3);
XQ_IMG_BLT_DECL(ImgBltDxtlToDxt1);
XQ_IMG_BLT_DECL(ImgBltDxtaToDxt5);
// Keep the destination's colours and take the source's alpha.
XQ_IMG_BLT_DECL(ImgBltDxt1PreserveRgb);
XQ_IMG_BLT_DECL(ImgBltCopyAlphaBlocks);  // DXT3 onto DXT3, DXT5 onto DXT5
XQ_IMG_BLT_DECL(ImgBltDxtaToDxt3PreserveRgb);
XQ_IMG_BLT_DECL(ImgBltDxtaToDxt5PreserveRgb);
#undef XQ_IMG_BLT_DECL

// ---------------------------------------------------------------------------
// Unpackers: textures that carry two 7-bit alpha ramps in one alpha channel.
// Key 1 stretches the lower half (0-127) to the full range and pushes the
// upper half to 255; key 0 stretches the upper half and pushes the lower to 0.

using ImgUnpackFunc = void (*)(void* pixels, ImgSize size);
// A registered unpacker: built in static storage, it registers itself under
// (format, key) and unlinks itself at exit.
class ImgUnpacker {
 public:
  ImgUnpacker(PixelFormat format, uint32_t key, ImgUnpackFunc unpack);
  ~ImgUnpacker();
  ImgUnpacker(const ImgUnpacker&) = delete;
  ImgUnpacker& operator=(const ImgUnpacker&) = delete;

  PixelFormat format;
  uint32_t key;
  ImgUnpackFunc unpack;
  HashLink link;
};
// The registered unpacker for (format, key), or null.
const ImgUnpacker* ImgUnpackFind(PixelFormat format, uint32_t key);
uint32_t ImgUnpackRegisteredCount();
// Rewrites the alpha of levels 0 to levelCount - 1 in place; an unregistered
// (format, key) is a fatal assertion.
void ImgUnpack(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t levelCount, uint32_t key);
// The alpha mapping of one key (0 or 1).
inline uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t key) {
  if (key) return alpha < 128 ? 2 * alpha : 255;
  return alpha < 128 ? 0 : 2 * (alpha - 128);
}

// ---------------------------------------------------------------------------
// Mip levels: each level built from the one above it in the image's own
// format. Operations take the destination pixels, its row pitch in bytes, its
// size, the source pixels and its pitch; a pitch of 0 means packed rows (for
// the block formats a pitch counts one row of 4 x 4 blocks).

using ImgMipReduceFunc = void (*)(void* dest, uint32_t destPitch, ImgSize destSize, const void* source,
                                  uint32_t sourcePitch);
class ImgMipFilter {
 public:
  ImgMipFilter(PixelFormat format, ImgMipReduceFunc reduce2x2, ImgMipReduceFunc reduce2x1,
               ImgMipReduceFunc reduce1x2);
  ~ImgMipFilter();
  ImgMipFilter(const ImgMipFilter&) = delete;
  ImgMipFilter& operator=(const ImgMipFilter&) = delete;

  PixelFormat format;
  ImgMipReduceFunc reduce2x2;  // both sides halve
  ImgMipReduceFunc reduce2x1;  // only the width halves; the source is one pixel high
  ImgMipReduceFunc reduce1x2;  // only the height halves; the source is one pixel wide
  HashLink link;
};
const ImgMipFilter* ImgMipFind(PixelFormat format);
uint32_t ImgMipRegisteredCount();
// Fills levels first to end - 1, each from the level before it. `pitches`
// (one per level) may be null for packed levels. An odd side n above 1 halves
// to n / 2 from its first n - 1 texels; a 1 x 1 level is copied.
void ImgMipGenerate(ImgLevelTable levels, PixelFormat format, ImgSize size, const uint32_t* pitches,
                    uint32_t first, uint32_t end);

// ---------------------------------------------------------------------------
// Colour-matrix adjustments. A matrix is three rows (blue, green, red) of
// three coefficients (on blue, green, red) and an offset in channel units.
// Alpha is never changed.

struct ImgColorMatrix {
  float m[12];
};
void ImgColorMatrixIdentity(ImgColorMatrix* matrix);
// matrix = a x matrix: the old matrix applies first, then a.
void ImgColorMatrixConcat(const ImgColorMatrix& a, ImgColorMatrix* matrix);
// Each builder concatenates its own matrix, so builders apply in call order.
void ImgColorMatrixBrightnessContrast(ImgColorMatrix* matrix, float brightness, float contrast);
void ImgColorMatrixBrightnessContrast3(ImgColorMatrix* matrix, float blueBrightness, float greenBrightness,
                                       float redBrightness, float contrast);
void ImgColorMatrixScale(ImgColorMatrix* matrix, float blue, float green, float red);
// Turns the hue by `angle` radians and scales the chroma by `saturation` and
// the grey component by `value`.
void ImgColorMatrixHueSaturation(ImgColorMatrix* matrix, float angle, float saturation, float value);

// One format's in-place routine: `fixed` is the matrix in 16.16 fixed point.
using ImgAdjFunc = void (*)(void* pixels, ImgSize size, const int32_t* fixed);
class ImgAdjRoutine {
 public:
  ImgAdjRoutine(PixelFormat format, ImgAdjFunc adjust);
  ~ImgAdjRoutine();
  ImgAdjRoutine(const ImgAdjRoutine&) = delete;
  ImgAdjRoutine& operator=(const ImgAdjRoutine&) = delete;

  PixelFormat format;
  ImgAdjFunc adjust;
  HashLink link;
};
// The routine table: the registered routine of a format, or null.
const ImgAdjRoutine* ImgAdjRoutines(PixelFormat format);
uint32_t ImgAdjRegisteredCount();
// A float times 65,536 truncated toward zero, saturated at the 32-bit range
// (NaN gives 0).
int32_t ImgAdjToFixed(float value);
// Applies the matrix in place to levels 0 to levelCount - 1.
void ImgAdjApply(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t levelCount,
                 const ImgColorMatrix* matrix);

// ---------------------------------------------------------------------------
// Flips

// Mirrors levels 0 to levelCount - 1 in place: left to right, top to bottom, or
// both (a half turn); both false changes nothing. Block formats are flipped
// without decoding while their flipped sides are whole blocks and for levels
// of at most one block; other levels go through ARGB 8888. DXTN cannot be
// flipped (a fatal assertion).
void ImgFlip(ImgLevelTable levels, PixelFormat format, ImgSize size, uint32_t levelCount, bool leftRight,
             bool topBottom);

// ---------------------------------------------------------------------------
// Blitters: conversions of an area from one pixel format to another, keyed by
// (destination, source, flags) in one registry filled by static registrations.
// Every format decodes to ARGB 8888 and all but R 32F encode from it; a pair
// without a direct blitter converts in two steps through ARGB 8888.

constexpr uint32_t IMG_BLT_BLEND = 1;           // blend the source over the destination
constexpr uint32_t IMG_BLT_PRESERVE_ALPHA = 2;  // keep the destination's alpha
constexpr uint32_t IMG_BLT_PRESERVE_RGB = 4;    // keep the destination's colour

// Answers of the drivers' result.
constexpr uint32_t IMG_BLT_DIRECT = 1;
constexpr uint32_t IMG_BLT_TWO_STEP = 2;

class ImgBlitter {
 public:
  // Registers the blitter under its key (no duplicate check: keys are unique).
  ImgBlitter(PixelFormat dest, PixelFormat source, uint32_t flags, ImgBltFunc func);
  ~ImgBlitter();
  ImgBlitter(const ImgBlitter&) = delete;
  ImgBlitter& operator=(const ImgBlitter&) = delete;
  // Converts the whole area, writing only its pixels (or the blocks it covers).
  void Blit(void* dest, uint32_t* destPalette, const uint8_t* destPaletteMap, uint32_t destPitch,
            const void* source, const uint32_t* sourcePalette, uint32_t sourcePitch, ImgSize size) const {
    func(dest, destPalette, destPaletteMap, destPitch, source, sourcePalette, sourcePitch, size);
  }

  PixelFormat destFormat;
  PixelFormat sourceFormat;
  uint32_t flags;
  uint32_t hash;
  ImgBltFunc func;
  HashLink link;
};

// The registration of one conversion function under one key.
template <ImgBltFunc F>
class ImgBlitterOf final : public ImgBlitter {
 public:
  ImgBlitterOf(PixelFormat dest, PixelFormat source, uint32_t flags) : ImgBlitter(dest, source, flags, F) {}
};

// The key hash: (source << 6) | (destination << 3) | flags; the fields overlap on purpose.
inline uint32_t ImgBltKeyHash(PixelFormat dest, PixelFormat source, uint32_t flags) {
  return (uint32_t(source) << 6) | (uint32_t(dest) << 3) | flags;
}
// The blitter registered under exactly this key, or null.
const ImgBlitter* ImgBltLookup(PixelFormat dest, PixelFormat source, uint32_t flags);
uint32_t ImgBltRegisteredCount();
uint32_t ImgBltRegistryBucketCount();
const ImgBlitter* ImgBltRegistryFirst();  // registration order
const ImgBlitter* ImgBltRegistryNext(const ImgBlitter* blitter);
// The direct blitter (second null), or the decoder and the encoder. Same
// formats without blending and with different palettes always take two steps.
// A missing decoder or encoder is a fatal assertion.
void ImgBltFindBlitters(PixelFormat dest, PixelFormat source, uint32_t flags, bool samePalette,
                        const ImgBlitter** first, const ImgBlitter** second);
// Whether a conversion exists for these formats and flags (direct, or a
// decoder and an encoder) and the destination honours the preserve flags:
// callers with outside data ask first, as the blits assert on the answer no.
bool ImgBltCanConvert(PixelFormat dest, PixelFormat source, uint32_t flags);

// Row pitches of `levels` levels of a format from the level-0 width.
void ImgBltLevelPitches(uint32_t* pitches, PixelFormat format, uint32_t width, uint32_t levels);

// (14443 R + 46649 G + 4701 B) >> 16 of an ARGB 8888 pixel.
inline uint32_t ImgBltLuminance(uint32_t argb) {
  return (14443 * (argb >> 16 & 0xFF) + 46649 * (argb >> 8 & 0xFF) + 4701 * (argb & 0xFF)) >> 16;
}

// The blend weight of an 8-bit source alpha: (alpha * 15 + 128) / 255, 0 to 15
// (a 4-bit alpha n widened to 8 bits weighs n).
inline uint32_t ImgBltBlendWeight(uint32_t alpha) { return (alpha * 15 + 128) * 0x8081u >> 23; }
// The blend rule: the source drawn over the destination (both ARGB 8888) with
// the source's weight k, each colour channel T[k][s] + T[15 - k][d]; alpha the
// larger of the two, or the destination's when `preserveAlpha`.
inline uint32_t ImgBltBlendPixel(uint32_t source, uint32_t dest, bool preserveAlpha = false) {
  const uint32_t k = ImgBltBlendWeight(source >> 24);
  const auto& s = ImgBltBlendTable[k];
  const auto& d = ImgBltBlendTable[15 - k];
  uint32_t out = 0;
  for (uint32_t sh = 0; sh < 24; sh += 8) out |= (s[source >> sh & 0xFF] + d[dest >> sh & 0xFF]) << sh;
  const uint32_t sa = source >> 24, da = dest >> 24;
  return out | (preserveAlpha || da > sa ? da : sa) << 24;
}

constexpr uint32_t IMG_BLT_MAX_LEVELS = 12;

// Converts levels 0 to levels - 1 of two images of the same level-0 size.
// Pitches may be null (packed levels). `result` (may be null) receives
// IMG_BLT_DIRECT or IMG_BLT_TWO_STEP.
void ImgBlt(void* const* destLevels, uint32_t* destPalette, PixelFormat destFormat, const uint32_t* destPitches,
            const void* const* sourceLevels, const uint32_t* sourcePalette, PixelFormat sourceFormat,
            const uint32_t* sourcePitches, ImgSize size, uint32_t levels, uint32_t flags, uint32_t* result);

struct ImgPoint {
  uint32_t x;
  uint32_t y;
};
struct ImgRect {  // right and bottom exclusive
  uint32_t left;
  uint32_t top;
  uint32_t right;
  uint32_t bottom;
};

// Converts a source rectangle (level-0 pixels, clipped to what fits at the
// destination point) on each level while the two rectangles keep the same
// sub-pixel and sub-block phase; the partly covered and later levels are
// rebuilt from the destination's own level above. Sizes are powers of two.
void ImgBltRect(void* const* destLevels, uint32_t* destPalette, PixelFormat destFormat, ImgPoint destPoint,
                ImgSize destSize, const uint32_t* destPitches, const void* const* sourceLevels,
                const uint32_t* sourcePalette, PixelFormat sourceFormat, ImgRect sourceRect, ImgSize sourceSize,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t flags, uint32_t* result);

// Rebuilds the blocks `blockRect` of level `level` (at least 1) from level - 1.
void ImgBltRegenerateRect(void* const* levels, PixelFormat format, ImgSize size, const uint32_t* pitches,
                          ImgSize blockSize, uint32_t bytesPerBlock, ImgRect blockRect, uint32_t level);


// The renderer's image helpers: argument checks over the image library, file
// decoding by header and encoding by extension.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <algorithm>
#include <cstring>

// Nearly every entry point here checks its arguments and then hands the pixel work to the Img
// functions, passing images as tables with one pointer per mip level. Filtering works on ARGB8888
// alone, so scaling and mip building convert other formats into a temporary table, filter there
// and convert back. Loading finds a reader from the data, clears the caller's outputs before
// anything can fail, and gives up a palette the caller did not ask for by converting the image.
// Saving picks a writer by name and fills a byte array, which the file variant then writes out.
// Tables returned by GrImageAlloc and GrImageLoad belong to the caller and go back through
// GrImageFree.
#define GRIMG_ASSERT(expr) EDASSERTMSG(expr, "GrImage")

namespace {

bool IsPaletted(PixelFormat format) { return (ImgPixelFormatInfo(format) & IMG_FMT_PALETTE) != 0; }

// A paletted format needs its palette.
void CheckPalette(PixelFormat format, const uint32_t* palette) {
  // The range check comes first because the next line looks the format up.
  GRIMG_ASSERT(format < PIXEL_FORMAT_COUNT);
  GRIMG_ASSERT(!IsPaletted(format) || palette);
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, 6 & 5 is 4. Zero
// itself is refused.
bool IsPow2(uint32_t v) { return v && !(v & (v - 1)); }

// A limit of 0 means the whole chain, and a larger limit is cut to it: with a chain of 9, limits
// 0, 4 and 12 give 9, 4 and 9.
uint32_t ChainOf(ImgSize size, uint32_t limit) {
  uint32_t chain = ImgCalcLevelCount(size);
  return limit && limit < chain ? limit : chain;
}

// Each side halves per level but stops at 1, so 16 x 4 at level 3 is 2 x 1.
ImgSize LevelSize(ImgSize size, uint32_t level) {
  return {std::max(1u, size.width >> level), std::max(1u, size.height >> level)};
}

// Format 23, size 0 x 0, no levels: the answer for data that is not recognised.
void ClearOuts(PixelFormat* format, ImgSize* size, uint32_t* levels) {
  if (format) *format = PIXEL_NONE;
  if (size) *size = {0, 0};
  if (levels) *levels = 0;
}

// The reader order is the image library's; a DDS gives its first face.
const ImgFileReader* GrImageFindReader(uint32_t bytes, const void* data, PixelFormat* format, ImgSize* size,
                                       uint32_t* levels) {
  return ImgFileFindReader(data, bytes, format, size, levels);
}

// Without a writer for the name, `out` keeps its old contents. Once a writer is found they are
// dropped, even if writing then fails.
int GrImageEncode(const wchar* name, const void* const* mem, const uint32_t* palette, PixelFormat format,
                  ImgSize size, uint32_t levels, Array<uint8_t>* out) {
  const ImgFileWriter* writer = ImgFileFindWriter(name);
  if (!writer) return 0;
  out->SetCount(0);
  return writer->write(mem, palette, format, size, levels, out) ? 1 : 0;
}

}  // namespace

// The palette output is null for a format without one, so the caller may pass the pointer for any
// format.
ImgLevelTable GrImageAlloc(PixelFormat format, ImgSize size, uint32_t levels, uint32_t** palette) {
  GRIMG_ASSERT(format < PIXEL_FORMAT_COUNT && size.width && size.height);
  if (palette) *palette = nullptr;
  return ImgMemAlloc(format, size, levels, IsPaletted(format) ? palette : nullptr);
}

void GrImageFree(void* mem) { MemFree(mem); }

uint32_t GrImageLevelCount(ImgSize size) { return ImgCalcLevelCount(size); }

void GrImageBlt(ImgLevelTable dst, uint32_t* dstPalette, PixelFormat dstFormat, const void* const* src,
                const uint32_t* srcPalette, PixelFormat srcFormat, ImgSize size, uint32_t levels, uint32_t flags) {
  CheckPalette(dstFormat, dstPalette);
  CheckPalette(srcFormat, srcPalette);
  ImgBlt(dst, dstPalette, dstFormat, nullptr, src, srcPalette, srcFormat, nullptr, size, ChainOf(size, levels), flags,
         nullptr);
}

void GrImageBltRect(ImgLevelTable dst, uint32_t* dstPalette, PixelFormat dstFormat, ImgPoint point, ImgSize dstSize,
                    const void* const* src, const uint32_t* srcPalette, PixelFormat srcFormat, ImgRect rect,
                    ImgSize srcSize, uint32_t levelLimit, uint32_t flags) {
  CheckPalette(dstFormat, dstPalette);
  CheckPalette(srcFormat, srcPalette);
  // Positions are checked against the destination's block grid: with 4 x 4 blocks, x = 8 passes
  // and x = 6 stops here.
  const ImgSize b = ImgFormatBlockSize(dstFormat);
  GRIMG_ASSERT(point.x % b.width == 0 && point.y % b.height == 0);
  GRIMG_ASSERT(rect.left % b.width == 0 && rect.right % b.width == 0 && (rect.right - rect.left) % b.width == 0);
  GRIMG_ASSERT(rect.top % b.height == 0 && rect.bottom % b.height == 0 && (rect.bottom - rect.top) % b.height == 0);
  GRIMG_ASSERT(IsPow2(dstSize.width) && IsPow2(dstSize.height) && IsPow2(srcSize.width) && IsPow2(srcSize.height));
  // The shorter chain decides, so neither level table is read past its end: chains of 9 and 7 give
  // 7, or 3 under a limit of 3.
  const uint32_t levels = ChainOf(dstSize, levelLimit) < ChainOf(srcSize, levelLimit)
                              ? ChainOf(dstSize, levelLimit)
                              : ChainOf(srcSize, levelLimit);
  ImgBltRect(dst, dstPalette, dstFormat, point, dstSize, nullptr, src, srcPalette, srcFormat, rect, srcSize, nullptr,
             levels, flags, nullptr);
}

// Fills levels `first` to `end` - 1, each from the one above it, so the levels before `first` must
// already hold pixels. An `end` of 0 or past the chain means the chain's end; an empty range
// changes nothing.
void GrImageBuildMips(ImgLevelTable mem, uint32_t* palette, PixelFormat format, ImgSize size, uint32_t first,
                      uint32_t end, float filter) {
  GRIMG_ASSERT(format < PIXEL_FORMAT_COUNT);
  // Level 0 has no larger level to be made from.
  GRIMG_ASSERT(first != 0);
  CheckPalette(format, palette);
  const uint32_t chain = ImgCalcLevelCount(size);
  if (end == 0 || end > chain) end = chain;
  if (first >= end) return;
  ImgLevelTable work = mem;
  if (format != PIXEL_ARGB8888) {
    work = ImgMemAlloc(PIXEL_ARGB8888, size, end, nullptr);
    // Only the levels before `first` are converted, since the rest are about to be computed.
    ImgBlt(work, nullptr, PIXEL_ARGB8888, nullptr, mem, palette, format, nullptr, size, first, 0, nullptr);
  }
  // The order must ascend: level j reads level j - 1, which the previous pass may just have
  // written.
  for (uint32_t j = first; j < end; ++j)
    ImgScale(static_cast<uint32_t*>(work[j]), LevelSize(size, j), static_cast<const uint32_t*>(work[j - 1]),
             LevelSize(size, j - 1), filter);
  // Levels before `first` are not written back, so the caller's originals stay exactly as they
  // were.
  if (work != mem) {
    // Levels first to end - 1 only: an image whose level-0 size is that of level `first`.
    ImgBlt(mem + first, palette, format, nullptr, work + first, nullptr, PIXEL_ARGB8888, nullptr,
           LevelSize(size, first), end - first, 0, nullptr);
    MemFree(work);
  }
}

void GrImageScale(void* dst, uint32_t* dstPalette, PixelFormat dstFormat, ImgSize dstSize, const void* src,
                  const uint32_t* srcPalette, PixelFormat srcFormat, ImgSize srcSize, float filter) {
  GRIMG_ASSERT(dstFormat < PIXEL_FORMAT_COUNT && srcFormat < PIXEL_FORMAT_COUNT);
  GRIMG_ASSERT(dstSize.width && dstSize.height && srcSize.width && srcSize.height);
  CheckPalette(dstFormat, dstPalette);
  CheckPalette(srcFormat, srcPalette);
  ImgLevelTable srcTemp = nullptr, dstTemp = nullptr;
  const void* srcArgb = src;
  void* dstArgb = dst;
  if (srcFormat != PIXEL_ARGB8888) {
    srcTemp = ImgMemAlloc(PIXEL_ARGB8888, srcSize, 1, nullptr);
    // The address of `src` serves as a level table with one entry.
    ImgBlt(srcTemp, nullptr, PIXEL_ARGB8888, nullptr, &src, srcPalette, srcFormat, nullptr, srcSize, 1, 0, nullptr);
    srcArgb = srcTemp[0];
  }
  if (dstFormat != PIXEL_ARGB8888) {
    dstTemp = ImgMemAlloc(PIXEL_ARGB8888, dstSize, 1, nullptr);
    dstArgb = dstTemp[0];
  }
  // With an ARGB8888 destination this writes the caller's pixels directly; otherwise they are
  // written by the conversion below.
  ImgScale(static_cast<uint32_t*>(dstArgb), dstSize, static_cast<const uint32_t*>(srcArgb), srcSize, filter);
  if (dstTemp) {
    ImgBlt(&dst, dstPalette, dstFormat, nullptr, dstTemp, nullptr, PIXEL_ARGB8888, nullptr, dstSize, 1, 0, nullptr);
    MemFree(dstTemp);
  }
  if (srcTemp) MemFree(srcTemp);
}

// Replaces the caller's P8 table with one in `target`, which must not be paletted itself.
void Depalettize(ImgLevelTable* mem, const uint32_t* palette, PixelFormat target, ImgSize size, uint32_t levels) {
  GRIMG_ASSERT(palette && target < PIXEL_FORMAT_COUNT && !IsPaletted(target));
  ImgLevelTable fresh = ImgMemAlloc(target, size, 0, nullptr);
  ImgBlt(fresh, nullptr, target, nullptr, *mem, palette, PIXEL_P8, nullptr, size, ChainOf(size, levels), 0, nullptr);
  // The old table goes only after the blit has read it; level pointers taken from it are stale
  // from here on.
  MemFree(*mem);
  *mem = fresh;
}

// Any output may be null, but a palette can be asked for only together with the pixels. Passing
// `paletteOut` keeps a paletted image as it is; leaving it out yields ARGB8888 or RGB888. On a 0
// return the outputs are null, PIXEL_NONE, 0 x 0 and no levels.
int GrImageLoad(uint32_t bytes, const void* data, ImgLevelTable* memOut, uint32_t** paletteOut,
                PixelFormat* formatOut, ImgSize* sizeOut, uint32_t* levelsOut) {
  GRIMG_ASSERT(!paletteOut || memOut);
  if (memOut) *memOut = nullptr;
  if (paletteOut) *paletteOut = nullptr;
  ClearOuts(formatOut, sizeOut, levelsOut);
  if (!data || !bytes) return 0;
  PixelFormat format;
  ImgSize size;
  uint32_t levels;
  const ImgFileReader* reader = GrImageFindReader(bytes, data, &format, &size, &levels);
  if (!reader) return 0;
  const bool paletted = IsPaletted(format);
  ImgLevelTable mem = nullptr;
  uint32_t* palette = nullptr;
  // A caller wanting only the format of a paletted image still needs a decode, because the format
  // reported depends on whether the palette has alpha.
  if (memOut || (formatOut && paletted)) {
    // Allocated by the header's size, which the reader has bounded.
    mem = ImgMemAlloc(format, size, 0, paletted ? &palette : nullptr);
    reader->decode(data, bytes, format, size, levels, mem, palette);
  }
  if (paletted && !paletteOut && palette) {  // no palette read: neither memory nor format wanted
    // Chosen before Depalettize frees the table the palette was allocated with.
    const PixelFormat target = ImgPaletteHasAlpha(palette) ? PIXEL_ARGB8888 : PIXEL_RGB888;
    if (memOut) Depalettize(&mem, palette, target, size, levels);
    format = target;
  }
  if (!paletteOut) palette = nullptr;
  if (memOut) {
    *memOut = mem;
  } else if (mem) {
    // The pixels were decoded only to learn the format.
    MemFree(mem);
  }
  if (paletteOut) *paletteOut = palette;
  if (formatOut) *formatOut = format;
  if (sizeOut) *sizeOut = size;
  if (levelsOut) *levelsOut = levels;
  return 1;
}

int GrImageLoadFile(const wchar* name, ImgLevelTable* mem, uint32_t** palette, PixelFormat* format, ImgSize* size,
                    uint32_t* levels) {
  uint32_t error = 0;
  HFile file = FileOpen(name, FILE_OPEN_READ, &error);
  // Loading no data reports failure and clears the outputs in the same way as unrecognised data.
  if (!file) return GrImageLoad(0, nullptr, mem, palette, format, size, levels);
  uint32_t bytes = 0;
  const void* data = FileLockData(file, &bytes);
  const int result = GrImageLoad(bytes, data, mem, palette, format, size, levels);
  // The lock must last until decoding is done, as the reader works directly on the locked bytes.
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  return result;
}

// Accepts cube maps only; any other DDS returns 0 with the outputs cleared. With `cubeOut` null,
// just the header's values are reported and nothing is allocated.
int GrImageLoadDds(uint32_t bytes, const void* data, ImgLevelTable** cubeOut, PixelFormat* formatOut,
                   ImgSize* sizeOut, uint32_t* levelsOut) {
  if (cubeOut) *cubeOut = nullptr;
  ClearOuts(formatOut, sizeOut, levelsOut);
  if (!data || !bytes) return 0;
  PixelFormat format;
  ImgSize size;
  uint32_t levels, kind;
  // The reader accepts a cube map only when all six faces' chains fit in the data.
  if (!ImgDdsRead(data, bytes, &format, &size, &levels, &kind) || kind != IMG_DDS_CUBE) return 0;
  if (cubeOut) {
    ImgLevelTable* cube = ImgMemAllocCube(format, size, 0);
    ImgDdsDecode(data, bytes, format, size, levels, cube);
    *cubeOut = cube;
  }
  if (formatOut) *formatOut = format;
  if (sizeOut) *sizeOut = size;
  if (levelsOut) *levelsOut = levels;
  return 1;
}

int GrImageLoadAtex(uint32_t bytes, const void* data, Array<uint8_t>* out, void** state) {
  // The length test comes first so that the comparison has its four bytes to read.
  if (bytes <= 3 || std::memcmp(data, "ATEX", 4) != 0) return 0;
  return int(ImgAtexDecode(bytes, data, out, state));
}
// The download layer expands texture files through this slot.
[[maybe_unused]] static const bool s_atexExpander = (DnBloatGetExpanders()->GrImageLoadAtex = GrImageLoadAtex, true);

// The encoded image replaces what `out` held rather than being appended.
int GrImageSave(Array<uint8_t>* out, const wchar* nameOrExtension, const void* const* mem, const uint32_t* palette,
                PixelFormat format, ImgSize size, uint32_t levelLimit) {
  GRIMG_ASSERT(out);
  CheckPalette(format, palette);
  return GrImageEncode(nameOrExtension, mem, palette, format, size, ChainOf(size, levelLimit), out);
}

int GrImageSaveFile(const wchar* name, const void* const* mem, const uint32_t* palette, PixelFormat format,
                    ImgSize size, uint32_t levelLimit) {
  CheckPalette(format, palette);
  Array<uint8_t> bytes(0x10000);
  // Encoding comes before the open, which replaces the file, so an unknown extension or a failed
  // encode leaves an existing file untouched.
  if (!GrImageEncode(name, mem, palette, format, size, ChainOf(size, levelLimit), &bytes)) return 0;
  uint32_t error = 0;
  HFile file = FileOpen(name, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
  if (!file) return 0;
  // A failed or short write is a failure, not a saved file.
  const bool written = FileWrite(file, bytes.Data(), bytes.Count());
  HandleClose(file);
  return written ? 1 : 0;
}

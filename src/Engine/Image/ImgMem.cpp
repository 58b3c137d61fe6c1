// Image memory: allocation, re-targeting to another size, and validation.
// The smallest level lies first, so adding or removing top levels only
// changes the end of a block.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

namespace {

// Keeps all levels of an image in one heap block: a table of level pointers, an optional palette,
// then the level data. ImgMemLayout computes the offsets for allocation, resizing and validation
// alike, so a change there affects all three. The returned table is the start of the block and so
// also the pointer to free. The table's capacity is stored nowhere; it is worked out from the
// address of the smallest level, directly behind table and palette. Cube memory puts six face
// pointers in front of six such areas of equal size.
bool ImgMemIsPow2(uint32_t v) { return v && !(v & (v - 1)); }

// Slack the heap may add to a block; a block larger than that is not ours.
constexpr uint64_t kSizeSlack = 4096;

// A request of 0, or one beyond the full chain, gives the full chain.
uint32_t LevelsFor(ImgSize size, uint32_t requested) {
  const uint32_t full = ImgCalcLevelCount(size);
  return requested && requested < full ? requested : full;
}

void CheckBlock(ImgSize blockSize) {
  EDASSERTMSG(ImgMemIsPow2(blockSize.width) && ImgMemIsPow2(blockSize.height),
              "ImgMem: block side is not a power of two");
}

void CheckFormat(PixelFormat format) {
  EDASSERTMSG(format < PIXEL_FORMAT_COUNT, "ImgMem: format out of range");
}

void FillTable(uint8_t* base, void** table, const ImgLayout& layout) {
  for (uint32_t k = 0; k < layout.levels; ++k) table[k] = base + layout.offset[k];
  // Unused slots must be null: CountLevels stops at the first one, and CheckTable rejects a table
  // with anything else there.
  for (uint32_t k = layout.levels; k < layout.slots; ++k) table[k] = nullptr;
}

uint8_t* Allocate(uint64_t total) {
  EDASSERTMSG(total <= MEM_MAX_REQUEST, "ImgMem: image memory above the heap's largest request");
  return static_cast<uint8_t*>(MEMALLOC(size_t(total), 0));
}

// Leading non-null entries of a level table.
uint32_t CountLevels(void* const* table) {
  uint32_t n = 0;
  while (n < IMG_MAX_LEVELS && table[n]) ++n;
  return n;
}

// The table of one block or face at `base`, checked against its layout for
// `levels` levels: the capacity comes from where level L - 1 lies. Reads
// nothing at or past `limit` bytes from `base`. Fills `layout` on success.
bool CheckTable(const uint8_t* base, uint64_t limit, uint32_t bitsPerPixel, ImgSize blockSize,
                ImgSize size, uint32_t levels, bool palette, ImgLayout* layout) {
  // Room for the level entries and one null behind them, tested before the table is first read: 9
  // levels need more than 80 bytes.
  if (limit <= 8 * uint64_t(levels + 1)) return false;
  void* const* table = reinterpret_cast<void* const*>(base);
  const uintptr_t last = reinterpret_cast<uintptr_t>(table[levels - 1]);
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uint64_t paletteBytes = palette ? IMG_PALETTE_BYTES : 0;
  // The differences are unsigned, so a pointer below the base, or one too close to it for the
  // palette, has to be turned away before subtracting.
  if (last < start || last - start < paletteBytes) return false;
  const uint64_t tableBytes = last - start - paletteBytes;
  if (tableBytes % sizeof(void*)) return false;
  // With 9 levels and the usual 14 slots the smallest level lies 112 bytes in, or 1,136 with a
  // palette; less the palette and divided by 8, both give 14.
  const uint64_t slots = tableBytes / sizeof(void*);
  // One slot must remain for the closing null, and the whole table must lie within the limit
  // before the loops below read it.
  if (slots <= levels || tableBytes + paletteBytes > limit) return false;
  ImgMemLayout(bitsPerPixel, blockSize, size, levels, uint32_t(slots), palette, layout);
  if (layout->total > limit) return false;
  for (uint32_t k = 0; k < levels; ++k) {
    if (table[k] != base + layout->offset[k]) return false;
  }
  for (uint64_t k = levels; k < slots; ++k) {
    if (table[k]) return false;
  }
  return true;
}

}  // namespace

void ImgMemLayout(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels,
                  uint32_t slots, bool palette, ImgLayout* out) {
  EDASSERTMSG(levels && levels <= IMG_MAX_LEVELS, "ImgMem: level count out of range");
  out->levels = levels;
  out->slots = slots ? slots : (levels + 5 > 12 ? levels + 5 : 12);
  uint64_t at = uint64_t(out->slots) * sizeof(void*) + (palette ? IMG_PALETTE_BYTES : 0);
  // Runs from the smallest level to level 0, rounding each end up to 4 bytes. For 8 x 8 texels of
  // 8 bits with 4 levels, the 12 slots take 96 bytes; levels 3, 2, 1 and 0 then start at 96, 100,
  // 104 and 120, and the total is 184.
  for (uint32_t k = levels; k-- > 0;) {
    out->offset[k] = at;
    at = (at + ImgLevelBytesRaw(bitsPerPixel, blockSize, size, k) + 3) & ~uint64_t(3);
  }
  out->total = at;
}

ImgLevelTable ImgMemAlloc(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels,
                          uint32_t** paletteOut) {
  CheckBlock(blockSize);
  ImgLayout layout;
  // paletteOut is also the request for a palette: when it is null, no space is reserved.
  ImgMemLayout(bitsPerPixel, blockSize, size, LevelsFor(size, levels), 0, paletteOut != nullptr, &layout);
  uint8_t* base = Allocate(layout.total);
  void** table = reinterpret_cast<void**>(base);
  FillTable(base, table, layout);
  if (paletteOut) *paletteOut = reinterpret_cast<uint32_t*>(base + uint64_t(layout.slots) * sizeof(void*));
  return table;
}

ImgLevelTable ImgMemAlloc(PixelFormat format, ImgSize size, uint32_t levels, uint32_t** paletteOut) {
  CheckFormat(format);
  const bool paletted = ImgPixelFormatInfo(format) & IMG_FMT_PALETTE;
  // The call below gets a null paletteOut for such a format and would leave the caller's pointer
  // unset.
  if (paletteOut && !paletted) *paletteOut = nullptr;
  return ImgMemAlloc(ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, levels,
                     paletted ? paletteOut : nullptr);
}

ImgLevelTable* ImgMemAllocCube(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels) {
  CheckBlock(blockSize);
  ImgLayout layout;
  ImgMemLayout(bitsPerPixel, blockSize, size, LevelsFor(size, levels), 0, false, &layout);
  // With a layout total of 184 bytes the faces start at 48, 232, 416 and so on, and the block
  // takes 48 + 6 * 184 = 1,152 bytes.
  const uint64_t face = ImgCubeFaceBytes(layout);
  uint8_t* base = Allocate(IMG_CUBE_TABLE_BYTES + 6 * face);
  ImgLevelTable* faces = reinterpret_cast<ImgLevelTable*>(base);
  for (int i = 0; i < 6; ++i) {
    uint8_t* faceBase = base + IMG_CUBE_TABLE_BYTES + i * face;
    faces[i] = reinterpret_cast<void**>(faceBase);
    FillTable(faceBase, faces[i], layout);
  }
  return faces;
}

ImgLevelTable* ImgMemAllocCube(PixelFormat format, ImgSize size, uint32_t levels) {
  CheckFormat(format);
  EDASSERTMSG(!(ImgPixelFormatInfo(format) & IMG_FMT_PALETTE), "ImgMem: cube memory of a paletted format");
  return ImgMemAllocCube(ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, levels);
}

// Adds or drops levels at the large end and returns the table to use from then on, as the old one
// may have been freed. Levels are matched from the smallest up, so the new size is expected to
// share its small levels with the old one.
ImgLevelTable ImgMemResizeLevels(ImgLevelTable mem, uint32_t bitsPerPixel, ImgSize blockSize,
                                 ImgSize newSize, uint32_t levels) {
  EDASSERTMSG(mem, "ImgMem: no image memory to resize");
  CheckBlock(blockSize);
  const uint32_t newCount = LevelsFor(newSize, levels);
  const uint32_t oldCount = CountLevels(mem);
  EDASSERTMSG(oldCount, "ImgMem: empty level table");
  if (newCount == oldCount) return mem;

  uint8_t* base = reinterpret_cast<uint8_t*>(mem);
  // The distance to the smallest level gives the slot count. An address below the base turns into
  // a huge number, which the upper limit in the next test rejects.
  const uint64_t slots = (static_cast<uint8_t*>(mem[oldCount - 1]) - base) / sizeof(void*);
  if (slots >= newCount + 1 && slots < (1u << 16)) {
    ImgLayout layout;
    // Keeping the slot count keeps the shared small levels at their offsets, so an in-place change
    // moves no pixel data.
    ImgMemLayout(bitsPerPixel, blockSize, newSize, newCount, uint32_t(slots), false, &layout);
    // The heap shrinks in place and grows only into its slack; a block left
    // larger than its layout allows would fail validation, so copy instead.
    if (layout.total <= MEM_MAX_REQUEST && MEMREALLOC(base, size_t(layout.total), MEM_FLAG_INPLACE) &&
        MemSize(base) <= layout.total + kSizeSlack) {
      // Only the indices shift: from 4 to 5 levels, the pointer in entry 0 moves to entry 1, and
      // entry 0 gets the new top level.
      FillTable(base, mem, layout);
      return mem;
    }
  }

  ImgLevelTable fresh = ImgMemAlloc(bitsPerPixel, blockSize, newSize, newCount, nullptr);
  const int64_t shift = int64_t(newCount) - int64_t(oldCount);
  // Asked after the in-place attempt, which may have changed the block's size. The old table is
  // still intact here, since FillTable rewrites it only right before returning.
  const uint8_t* oldEnd = base + MemSize(base);
  for (uint32_t i = 0; i < newCount; ++i) {
    // From 4 to 5 levels the shift is 1: new level 1 takes old level 0, and new level 0 gets j =
    // -1 and is left for the caller to fill. From 5 to 4, new level 0 takes old level 1.
    const int64_t j = int64_t(i) - shift;
    if (j < 0 || j >= oldCount) continue;
    // An old level ends where the next larger one starts (level 0: the block's end).
    const uint8_t* from = static_cast<const uint8_t*>(mem[j]);
    const uint8_t* end = j ? static_cast<const uint8_t*>(mem[j - 1]) : oldEnd;
    uint64_t bytes = ImgLevelBytesRaw(bitsPerPixel, blockSize, newSize, i);
    const uint64_t room = end > from ? uint64_t(end - from) : 0;
    // Keeps the copy inside the old level's area when the new size asks for more bytes than it
    // holds.
    if (bytes > room) bytes = room;
    MemCopy(fresh[i], from, size_t(bytes));
  }
  MemFree(mem);
  return fresh;
}

ImgLevelTable ImgMemResizeLevels(ImgLevelTable mem, PixelFormat format, ImgSize newSize, uint32_t levels) {
  CheckFormat(format);
  // The resize lays blocks out without a palette and would count the 1,024 palette bytes as 128
  // more table slots.
  EDASSERTMSG(!(ImgPixelFormatInfo(format) & IMG_FMT_PALETTE), "ImgMem: resizing a paletted format");
  return ImgMemResizeLevels(mem, ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), newSize, levels);
}

bool ImgMemValidate(const void* mem, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                    uint32_t levels, bool palette) {
  // Null and unsuitable block sides give false here, where allocation asserts.
  if (!mem || !ImgMemIsPow2(blockSize.width) || !ImgMemIsPow2(blockSize.height)) return false;
  const uint32_t full = ImgLevelCountRaw(size);
  if (!full) return false;
  const uint32_t count = levels && levels < full ? levels : full;
  const uint64_t usable = MemSize(mem);
  ImgLayout layout;
  if (!CheckTable(static_cast<const uint8_t*>(mem), usable, bitsPerPixel, blockSize, size, count, palette,
                  &layout)) {
    return false;
  }
  // A matching table is not enough: the block may exceed its layout by at most 4,096 bytes, the
  // same limit ImgMemResizeLevels applies after an in-place change.
  return usable >= layout.total && usable <= layout.total + kSizeSlack;
}

bool ImgMemValidate(const void* mem, PixelFormat format, ImgSize size, uint32_t levels, bool palette) {
  CheckFormat(format);
  // The palette argument counts only for a paletted format; for others the block is checked as
  // having none.
  const bool paletted = ImgPixelFormatInfo(format) & IMG_FMT_PALETTE;
  return ImgMemValidate(mem, ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, levels,
                        palette && paletted);
}

bool ImgMemValidateCube(const void* mem, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                        uint32_t levels) {
  if (!mem || !ImgMemIsPow2(blockSize.width) || !ImgMemIsPow2(blockSize.height)) return false;
  const uint32_t full = ImgLevelCountRaw(size);
  if (!full) return false;
  const uint32_t count = levels && levels < full ? levels : full;
  const uint64_t usable = MemSize(mem);
  // Ensures that the face pointers and the smallest possible table of face 0 can be read.
  if (usable <= 8 * uint64_t(count + 1) + IMG_CUBE_TABLE_BYTES) return false;
  const uint8_t* base = static_cast<const uint8_t*>(mem);
  void* const* faces = static_cast<void* const*>(mem);
  if (faces[0] != base + IMG_CUBE_TABLE_BYTES) return false;
  // Face 0 gives the capacity and so the face size; the others must match it.
  ImgLayout layout;
  if (!CheckTable(base + IMG_CUBE_TABLE_BYTES, usable - IMG_CUBE_TABLE_BYTES, bitsPerPixel, blockSize,
                  size, count, false, &layout)) {
    return false;
  }
  const uint64_t face = ImgCubeFaceBytes(layout);
  const uint64_t total = IMG_CUBE_TABLE_BYTES + 6 * face;
  // Tested before the loop, so all six face areas are known to lie inside the block when their
  // tables are read.
  if (usable < total || usable > total + kSizeSlack) return false;
  for (int i = 1; i < 6; ++i) {
    const uint8_t* faceBase = base + IMG_CUBE_TABLE_BYTES + i * face;
    ImgLayout other;
    // The pointer is compared first, so only the expected area is read. The slot counts come last
    // because CheckTable fills the layout only on the way to success.
    if (faces[i] != faceBase ||
        !CheckTable(faceBase, face, bitsPerPixel, blockSize, size, count, false, &other) ||
        other.slots != layout.slots) {
      return false;
    }
  }
  return true;
}

bool ImgMemValidateCube(const void* mem, PixelFormat format, ImgSize size, uint32_t levels) {
  CheckFormat(format);
  return ImgMemValidateCube(mem, ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format), size, levels);
}

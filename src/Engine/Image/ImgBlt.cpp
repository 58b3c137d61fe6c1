// The blitter registry and the two conversion drivers: whole levels (ImgBlt)
// and rectangles across a mip chain (ImgBltRect).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

#include <algorithm>
#include <cstring>

namespace {

// Built by the first registration, before any conversion runs; read-only after start-up.
Hash<ImgBlitter>& ImgBltRegistry() {
  // A function-local static is constructed on first use, so blitters with static storage in
  // different source files can register in whatever order they are initialized. The registry is
  // complete before the first such blitter's constructor ends, so it is destroyed after them and
  // their destructors can still remove themselves.
  static Hash<ImgBlitter> registry(HASH_LINK_OFFSET(ImgBlitter, link), HASH_INITIAL_BUCKETS,
                                   HASH_DEFAULT_AUTO_LIMIT);
  return registry;
}

// Clearing the lowest set bit leaves zero for a power of two: 8 & 7 is 0, but 6 & 5 is 4. Zero
// would pass that test, so it is refused first.
bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }
uint32_t Log2(uint32_t v) {
  uint32_t r = 0;
  while (v > 1) v >>= 1, ++r;
  return r;
}
uint32_t Half(uint32_t v) { return v > 1 ? v >> 1 : 1; }

// Palettes reach the blitters only for a paletted format, and it must have one.
uint32_t* SidePalette(PixelFormat format, const uint32_t* palette) {
  // The caller's pointer is dropped for a format without a palette. Two such formats both yield
  // null, so the palette comparison in ImgBlt and ImgBltRect comes out equal whatever was passed
  // in.
  if (!(ImgPixelFormatInfo(format) & IMG_FMT_PALETTE)) return nullptr;
  EDASSERTMSG(palette, "ImgBlt: a paletted format without its palette");
  return const_cast<uint32_t*>(palette);
}

// Rows of the intermediate ARGB 8888 strip of a two-step conversion: a
// multiple of 4 so strips hold whole block rows, sized to stay in cache.
// 0 (a test seam) takes whole levels.
constexpr size_t kStripBytes = 64 * 1024;
uint32_t g_stripRows = 1;  // 1: size from kStripBytes

uint32_t StripRows(uint32_t width, uint32_t height) {
  if (g_stripRows == 0) return height;
  if (g_stripRows > 1) return g_stripRows;
  // Width 0 counts as 1 to avoid dividing by zero. A width of 100 takes 400 bytes a row, so 163
  // rows fit.
  const size_t rows = kStripBytes / (size_t(width ? width : 1) * 4);
  // Rounded down to a multiple of 4, so 163 becomes 160. Very wide images still get 4 rows, even
  // past the byte target: at width 8192 only 2 rows would fit.
  const uint32_t r = rows < 4 ? 4 : uint32_t(std::min<size_t>(rows, 1u << 20) & ~size_t(3));
  return r;
}

// One call's resources: blitters, strip buffer and the palette index table.
struct Conversion {
  // Null second means a direct conversion, where first writes the destination itself. Otherwise
  // first decodes to ARGB 8888 and second encodes from there.
  const ImgBlitter* first = nullptr;
  const ImgBlitter* second = nullptr;
  uint32_t* destPalette = nullptr;
  const uint32_t* sourcePalette = nullptr;
  // Created by the callers for a paletted destination and shared by the levels of one call; Finish
  // frees it.
  uint8_t* map = nullptr;
  void* buffer = nullptr;
  // Set by Prepare for a two-step conversion and left at 0 for a direct one, where Run does not
  // read it.
  uint32_t stripRows = 0;
  uint32_t destBlockHeight = 1;
  uint32_t sourceBlockHeight = 1;

  // For a two-step conversion: the buffer for areas up to this size.
  void Prepare(PixelFormat destFormat, PixelFormat sourceFormat, uint32_t width, uint32_t height) {
    // The blitters must be chosen before this call, since a null second is what skips the buffer.
    if (!second) return;
    destBlockHeight = ImgFormatBlockSize(destFormat).height;
    sourceBlockHeight = ImgFormatBlockSize(sourceFormat).height;
    stripRows = StripRows(width, height);
    // The buffer holds one strip, not the whole area, and the product is taken in 64 bits so that
    // it cannot wrap. Callers pass the level 0 area; later levels are no larger and reuse the same
    // buffer.
    const uint64_t pixels = uint64_t(width) * std::min(height, stripRows);
    EDASSERTMSG(pixels <= (SIZE_MAX >> 2), "ImgBlt: intermediate buffer size overflows");
    if (pixels) buffer = MEMALLOC(size_t(pixels) * 4, 0);
  }

  // Converts one area; the pointers already address its first block. The palettes and the map go
  // to whichever blitter touches that side, so the ARGB strip in between gets null for them.
  void Run(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, ImgSize size) const {
    if (!second) {
      first->Blit(dest, destPalette, map, destPitch, source, sourcePalette, sourcePitch, size);
      return;
    }
    uint8_t* d = static_cast<uint8_t*>(dest);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    // y is a multiple of stripRows, so dividing it by a block height of 1, 2 or 4 is exact. At y =
    // 64 a source with 4-row blocks has advanced 16 pitches, while one with single rows has
    // advanced 64.
    for (uint32_t y = 0; y < size.height; y += stripRows) {
      const ImgSize strip{size.width, std::min(stripRows, size.height - y)};
      // The strip is packed tightly at width * 4 bytes a row, and the second step must be given
      // that same pitch to read it back.
      first->Blit(buffer, nullptr, nullptr, size.width * 4, s + size_t(y / sourceBlockHeight) * sourcePitch,
                  sourcePalette, sourcePitch, strip);
      second->Blit(d + size_t(y / destBlockHeight) * destPitch, destPalette, map, destPitch, buffer, nullptr,
                   size.width * 4, strip);
    }
  }
  // There is no destructor, so both drivers must end here to release the map and the buffer. The
  // result pointer is optional.
  void Finish(uint32_t* result) {
    if (map) ImgPalInverseMapFree(map);
    if (result) *result = second ? IMG_BLT_TWO_STEP : IMG_BLT_DIRECT;
    if (buffer) MemFree(buffer);
  }
};

}  // namespace

ImgBlitter::ImgBlitter(PixelFormat dest, PixelFormat source, uint32_t flags_, ImgBltFunc func_)
    : destFormat(dest),
      sourceFormat(source),
      flags(flags_),
      hash(ImgBltKeyHash(dest, source, flags_)),
      func(func_),
      link{} {
  // Added in the body, once the fields are set, because a lookup compares the formats and flags of
  // the entries. The registry is given this object's own address, so a blitter must not move while
  // it is registered.
  ImgBltRegistry().Add(this, hash);
}

ImgBlitter::~ImgBlitter() { ImgBltRegistry().Remove(this); }

// The hash only narrows the search; the full key is compared because different keys can share a
// hash. Flags must match exactly, so a plain copy is not found when blending is requested. Returns
// null when nothing matches.
const ImgBlitter* ImgBltLookup(PixelFormat dest, PixelFormat source, uint32_t flags) {
  return ImgBltRegistry().Find(ImgBltKeyHash(dest, source, flags), [&](const ImgBlitter& b) {
    return b.destFormat == dest && b.sourceFormat == source && b.flags == flags;
  });
}

uint32_t ImgBltRegisteredCount() { return ImgBltRegistry().Count(); }
uint32_t ImgBltRegistryBucketCount() { return ImgBltRegistry().BucketCount(); }
const ImgBlitter* ImgBltRegistryFirst() { return ImgBltRegistry().First(); }
const ImgBlitter* ImgBltRegistryNext(const ImgBlitter* blitter) { return ImgBltRegistry().Next(blitter); }

// Prefers one direct blitter and otherwise goes through ARGB 8888. The decoder is looked up with
// flags 0 because blending and preserving concern the destination, which the second step writes. A
// null second tells Conversion that the direct route was found.
void ImgBltFindBlitters(PixelFormat dest, PixelFormat source, uint32_t flags, bool samePalette,
                        const ImgBlitter** first, const ImgBlitter** second) {
  *second = nullptr;
  // One format with different palettes is re-encoded, not copied.
  const bool skipDirect = dest == source && !(flags & IMG_BLT_BLEND) && !samePalette;
  if (!skipDirect) {
    *first = ImgBltLookup(dest, source, flags);
    if (*first) return;
  }
  *first = ImgBltLookup(PIXEL_ARGB8888, source, 0);
  *second = ImgBltLookup(dest, PIXEL_ARGB8888, flags);
  EDASSERTMSG(*first, "ImgBlt: no decoder for the source format");
  EDASSERTMSG(*second, "ImgBlt: no blitter or encoder for this destination format and flags");
}

// Follows the search order of ImgBltFindBlitters but answers false where that one asserts, so
// callers can ask first. The range check comes before the formats are used for any lookup.
bool ImgBltCanConvert(PixelFormat dest, PixelFormat source, uint32_t flags) {
  if (dest >= PIXEL_FORMAT_COUNT || source >= PIXEL_FORMAT_COUNT) return false;
  constexpr uint32_t kPreserve = IMG_BLT_PRESERVE_RGB | IMG_BLT_PRESERVE_ALPHA;
  if ((flags & kPreserve) == kPreserve) return false;
  const uint32_t info = ImgPixelFormatInfo(dest);
  if ((flags & IMG_BLT_PRESERVE_RGB) && !(info & IMG_FMT_COLOR)) return false;
  if ((flags & IMG_BLT_PRESERVE_ALPHA) && !(info & IMG_FMT_ALPHA)) return false;
  if (ImgBltLookup(dest, source, flags)) return true;
  return ImgBltLookup(PIXEL_ARGB8888, source, 0) && ImgBltLookup(dest, PIXEL_ARGB8888, flags);
}

void ImgBltTestSetStripRows(uint32_t rows) {
  // 0 and 1 are the special settings for whole levels and automatic size. Larger values must be
  // multiples of 4, or Run's division by the block height would restart a strip inside a block
  // row.
  EDASSERTMSG(rows <= 1 || rows % 4 == 0, "ImgBlt: strips hold whole block rows");
  g_stripRows = rows;
}

// A pitch is the bytes of one row of blocks, not of one pixel row, which is how Run and ImgBltRect
// step through a level.
void ImgBltLevelPitches(uint32_t* pitches, PixelFormat format, uint32_t width, uint32_t levels) {
  const ImgSize block = ImgFormatBlockSize(format);
  const uint32_t bpp = ImgFormatBitsPerPixel(format);
  uint32_t w = width;
  for (uint32_t i = 0; i < levels; ++i) {
    // Partial blocks count as whole ones. With 4 by 4 blocks at 4 bits a pixel, width 10 makes 3
    // blocks of 8 bytes, a pitch of 24; the next levels, 5, 2 and 1 wide, give 16, 8 and 8.
    const uint64_t pitch = uint64_t((w + block.width - 1) / block.width) * block.width * block.height * bpp / 8;
    EDASSERTMSG(pitch <= UINT32_MAX, "ImgBlt: row pitch out of range");
    pitches[i] = uint32_t(pitch);
    w = Half(w);
  }
}

void ImgBlt(void* const* destLevels, uint32_t* destPalette, PixelFormat destFormat, const uint32_t* destPitches,
            const void* const* sourceLevels, const uint32_t* sourcePalette, PixelFormat sourceFormat,
            const uint32_t* sourcePitches, ImgSize size, uint32_t levels, uint32_t flags, uint32_t* result) {
  Conversion c;
  c.destPalette = SidePalette(destFormat, destPalette);
  c.sourcePalette = SidePalette(sourceFormat, sourcePalette);
  EDASSERTMSG(levels <= IMG_BLT_MAX_LEVELS, "ImgBlt: too many levels");
  uint32_t destDefault[IMG_BLT_MAX_LEVELS], sourceDefault[IMG_BLT_MAX_LEVELS];
  // Without pitches from the caller the rows are taken to be packed with no padding.
  if (!destPitches) {
    ImgBltLevelPitches(destDefault, destFormat, size.width, levels);
    destPitches = destDefault;
  }
  if (!sourcePitches) {
    ImgBltLevelPitches(sourceDefault, sourceFormat, size.width, levels);
    sourcePitches = sourceDefault;
  }
  // Checked for the whole chain before the first conversion writes anything.
  for (uint32_t i = 0; i < levels; ++i) EDASSERTMSG(destLevels[i] && sourceLevels[i], "ImgBlt: a missing level");
  // Must precede Prepare, which needs to know whether there is a second step, and follow
  // SidePalette, whose filtered pointers are compared here.
  ImgBltFindBlitters(destFormat, sourceFormat, flags, c.destPalette == c.sourcePalette, &c.first, &c.second);
  // Level 0 is the largest, so a buffer prepared for it serves the smaller levels too.
  if (levels) c.Prepare(destFormat, sourceFormat, size.width, size.height);
  if (c.destPalette && levels) c.map = ImgPalInverseMapCreate(c.destPalette);
  ImgSize s = size;
  for (uint32_t i = 0; i < levels; ++i) {
    c.Run(destLevels[i], destPitches[i], sourceLevels[i], sourcePitches[i], s);
    s = {Half(s.width), Half(s.height)};
  }
  c.Finish(result);
}

// ---------------------------------------------------------------------------
// Rectangles

namespace {

// An edge position on a level: whole blocks plus num / den (den a power of two).
struct Edge {
  // The fraction records where the edge falls inside a block once it no longer divides evenly. num
  // stays below den. A left edge at block 5 becomes 2 + 1/2, then 1 + 1/4, then 0 + 5/8.
  uint32_t whole;
  uint64_t num;
  uint64_t den;

  // The first whole block at or after the edge: 2 + 1/2 gives 3.
  uint32_t Ceil() const { return whole + (num ? 1 : 0); }
  // The distance from the edge to that block, in units of 1 / den, so 1 + 1/4 gives 3.
  int64_t Skip() const { return num ? int64_t(den - num) : 0; }
  void Halve() {
    // An odd whole part leaves half a block behind, which joins the fraction as den over the
    // doubled denominator. An even one just halves the fraction, and a zero fraction needs no new
    // denominator.
    if (whole & 1) {
      num += den;
      den *= 2;
    } else if (num) {
      den *= 2;
    }
    whole >>= 1;
  }
};

// The narrower side's start moved so both sides start on the same pixel.
void AlignStarts(uint32_t destLog, uint32_t sourceLog, const Edge& dest, const Edge& source, uint32_t* destStart,
                 uint32_t* sourceStart) {
  // Both skips are brought to the narrower side's blocks, and their difference is how far that
  // start must advance. Take a 4-pixel destination block at 0 + 1/2 and a 1-pixel source at 2: the
  // destination starts at block 1, pixel 4, and the source moves by (1 * 1 * 4 - 0) / 2 = 2, also
  // to pixel 4. Equal block sizes need no move, as PhasesDiffer has already stopped edges with
  // unequal fractions.
  const int64_t dd = int64_t(dest.den), sd = int64_t(source.den);
  if (destLog > sourceLog) {
    const int64_t shift = int64_t(1) << (destLog - sourceLog);
    *sourceStart = uint32_t(int64_t(*sourceStart) + (dest.Skip() * sd * shift - source.Skip() * dd) / (sd * dd));
  } else if (sourceLog > destLog) {
    const int64_t shift = int64_t(1) << (sourceLog - destLog);
    *destStart = uint32_t(int64_t(*destStart) + (source.Skip() * dd * shift - dest.Skip() * sd) / (sd * dd));
  }
}

// Whether the two edges lie on different pixels, or different positions
// within the narrower block, of the next level.
bool PhasesDiffer(const Edge& dest, const Edge& source, uint32_t destBlock, uint32_t sourceBlock) {
  // Over the common denominator m, the remainders are the fractional parts of the two positions in
  // pixels. With 1-pixel blocks, starts at 3 and 2 become 1 + 1/2 and 1, so level 1 pixels would
  // average different pairs of level 0 pixels.
  const uint64_t m = source.den * dest.den;
  if ((dest.num * destBlock * source.den) % m != (source.num * sourceBlock * dest.den) % m) return true;
  // Whole-pixel agreement is not enough for blocks. Two 4-pixel formats starting at blocks 1 and 2
  // become 1/2 and 1: both lie on whole pixels, but the first is in the middle of a block.
  if (destBlock > 1 || sourceBlock > 1) {
    const uint32_t dl = Log2(destBlock), sl = Log2(sourceBlock);
    const uint64_t a = source.den * dest.num << (dl > sl ? dl - sl : 0);
    const uint64_t b = source.num * dest.den << (sl > dl ? sl - dl : 0);
    if (a % m != b % m) return true;
  }
  return false;
}

}  // namespace

void ImgBltRegenerateRect(void* const* levels, PixelFormat format, ImgSize size, const uint32_t* pitches,
                          ImgSize blockSize, uint32_t bytesPerBlock, ImgRect rect, uint32_t level) {
  // The rectangle is in blocks of the given level. The level above must already be final over the
  // doubled area, so callers work from larger levels to smaller ones.
  EDASSERTMSG(IsPowerOfTwo(size.width) && IsPowerOfTwo(size.height), "ImgBlt: sizes must be powers of two");
  EDASSERTMSG(rect.left < rect.right && rect.top < rect.bottom, "ImgBlt: empty rectangle to rebuild");
  EDASSERTMSG(level >= 1, "ImgBlt: level 0 cannot be rebuilt");
  const uint8_t* upper = static_cast<const uint8_t*>(levels[level - 1]);
  uint8_t* lower = static_cast<uint8_t*>(levels[level]);
  EDASSERTMSG(upper && lower, "ImgBlt: a missing level");
  // Doubling the block coordinates finds the matching area one level up, and the two pointers then
  // pose as a two-level chain of their own.
  void* view[2] = {const_cast<uint8_t*>(upper) + 2 * (size_t(rect.left) * bytesPerBlock +
                                                      size_t(rect.top) * pitches[level - 1]),
                   lower + size_t(rect.left) * bytesPerBlock + size_t(rect.top) * pitches[level]};
  uint64_t w = uint64_t(2) * (rect.right - rect.left) * blockSize.width;
  uint64_t h = uint64_t(2) * (rect.bottom - rect.top) * blockSize.height;
  // Past the level's edge (small levels of block formats) the area is the whole level.
  if ((w << (level - 1)) > size.width) w = std::max(1u, size.width >> (level - 1));
  // For 4-row blocks and a height of 8, one block row at level 2 asks for 8 rows of level 1, which
  // has just 4, so h becomes 4.
  if ((h << (level - 1)) > size.height) h = std::max(1u, size.height >> (level - 1));
  const uint32_t viewPitches[2] = {pitches[level - 1], pitches[level]};
  ImgMipGenerate(reinterpret_cast<ImgLevelTable>(view), format, ImgSize{uint32_t(w), uint32_t(h)}, viewPitches, 1,
                 2);
}

void ImgBltRect(void* const* destLevels, uint32_t* destPalette, PixelFormat destFormat, ImgPoint destPoint,
                ImgSize destSize, const uint32_t* destPitches, const void* const* sourceLevels,
                const uint32_t* sourcePalette, PixelFormat sourceFormat, ImgRect sourceRect, ImgSize sourceSize,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t flags, uint32_t* result) {
  Conversion c;
  c.destPalette = SidePalette(destFormat, destPalette);
  c.sourcePalette = SidePalette(sourceFormat, sourcePalette);
  EDASSERTMSG(IsPowerOfTwo(destSize.width) && IsPowerOfTwo(destSize.height) && IsPowerOfTwo(sourceSize.width) &&
                  IsPowerOfTwo(sourceSize.height),
              "ImgBlt: sizes must be powers of two");
  EDASSERTMSG(destPoint.x <= destSize.width && destPoint.y <= destSize.height,
              "ImgBlt: destination point outside the destination");
  EDASSERTMSG(sourceRect.left <= sourceRect.right && sourceRect.top <= sourceRect.bottom,
              "ImgBlt: source rectangle turned inside out");
  // The whole rectangle, not only its corner, must lie in the source.
  EDASSERTMSG(sourceRect.right <= sourceSize.width && sourceRect.bottom <= sourceSize.height,
              "ImgBlt: source rectangle outside the source");
  EDASSERTMSG((flags & (IMG_BLT_PRESERVE_RGB | IMG_BLT_PRESERVE_ALPHA)) !=
                  (IMG_BLT_PRESERVE_RGB | IMG_BLT_PRESERVE_ALPHA),
              "ImgBlt: preserve alpha and preserve rgb together");
  const uint32_t destInfo = ImgPixelFormatInfo(destFormat);
  EDASSERTMSG(!(flags & IMG_BLT_PRESERVE_RGB) || (destInfo & IMG_FMT_COLOR),
              "ImgBlt: preserve rgb onto a format without colour");
  EDASSERTMSG(!(flags & IMG_BLT_PRESERVE_ALPHA) || (destInfo & IMG_FMT_ALPHA),
              "ImgBlt: preserve alpha onto a format without alpha");

  const ImgSize db = ImgFormatBlockSize(destFormat), sb = ImgFormatBlockSize(sourceFormat);
  const uint32_t dlw = Log2(db.width), dlh = Log2(db.height), slw = Log2(sb.width), slh = Log2(sb.height);
  const uint32_t destBlockBytes = ImgFormatBitsPerPixel(destFormat) * db.width * db.height / 8;
  const uint32_t sourceBlockBytes = ImgFormatBitsPerPixel(sourceFormat) * sb.width * sb.height / 8;
  EDASSERTMSG(destSize.width % db.width == 0 && destSize.height % db.height == 0 &&
                  sourceSize.width % sb.width == 0 && sourceSize.height % sb.height == 0,
              "ImgBlt: sizes must be whole blocks");

  // Clipped to the destination's far edges; the source extent shrinks with it. The checks above
  // keep these subtractions from going below zero.
  const uint32_t cw = std::min(sourceRect.right - sourceRect.left, destSize.width - destPoint.x);
  const uint32_t ch = std::min(sourceRect.bottom - sourceRect.top, destSize.height - destPoint.y);
  const ImgRect dr = {destPoint.x, destPoint.y, destPoint.x + cw, destPoint.y + ch};
  EDASSERTMSG(levels >= 1, "ImgBlt: no level to convert");
  // Aligned edges on both sides let the Edge values below start as whole blocks with no fraction.
  EDASSERTMSG(dr.left % db.width == 0 && dr.right % db.width == 0 && dr.top % db.height == 0 &&
                  dr.bottom % db.height == 0 && sourceRect.left % sb.width == 0 && sourceRect.top % sb.height == 0 &&
                  (sourceRect.left + cw) % sb.width == 0 && (sourceRect.top + ch) % sb.height == 0,
              "ImgBlt: rectangle not aligned to the blocks");

  EDASSERTMSG(levels <= IMG_BLT_MAX_LEVELS, "ImgBlt: too many levels");
  ImgBltFindBlitters(destFormat, sourceFormat, flags, c.destPalette == c.sourcePalette, &c.first, &c.second);
  c.Prepare(destFormat, sourceFormat, cw, ch);
  uint32_t destDefault[IMG_BLT_MAX_LEVELS], sourceDefault[IMG_BLT_MAX_LEVELS];
  if (!destPitches) {
    ImgBltLevelPitches(destDefault, destFormat, destSize.width, levels);
    destPitches = destDefault;
  }
  if (!sourcePitches) {
    ImgBltLevelPitches(sourceDefault, sourceFormat, sourceSize.width, levels);
    sourcePitches = sourceDefault;
  }
  if (c.destPalette) c.map = ImgPalInverseMapCreate(c.destPalette);

  // Only starting edges are tracked for the source; its extent follows from the destination's, as
  // both cover the same pixels.
  Edge dl{dr.left >> dlw, 0, 1}, dt{dr.top >> dlh, 0, 1};
  Edge sl{sourceRect.left >> slw, 0, 1}, st{sourceRect.top >> slh, 0, 1};
  // The inner bounds round down to blocks the rectangle fully covers, the outer ones up to blocks
  // it touches. Right edge 7 gives 3 and 4 on the next level, then 1 and 2.
  uint32_t innerRight = dr.right >> dlw, innerBottom = dr.bottom >> dlh;
  uint32_t outerRight = innerRight, outerBottom = innerBottom;

  uint32_t level = 0;
  bool converting = true;
  for (;; ++level) {
    uint32_t innerLeft = dl.Ceil(), innerTop = dt.Ceil();
    uint32_t srcLeft = sl.Ceil(), srcTop = st.Ceil();
    AlignStarts(dlw, slw, dl, sl, &innerLeft, &srcLeft);
    AlignStarts(dlh, slh, dt, st, &innerTop, &srcTop);
    // The edges already belong to this level, so the rebuild below begins here without advancing
    // level. At level 0 there is nothing above to rebuild from, hence the assertion.
    if (innerLeft >= innerRight || innerTop >= innerBottom) {
      EDASSERTMSG(level > 0, "ImgBlt: the clipped rectangle holds no whole block");
      converting = false;
      break;
    }
    EDASSERTMSG(destLevels[level] && sourceLevels[level], "ImgBlt: a missing level");
    uint8_t* d = static_cast<uint8_t*>(destLevels[level]) + size_t(innerLeft) * destBlockBytes +
                 size_t(innerTop) * destPitches[level];
    const uint8_t* s = static_cast<const uint8_t*>(sourceLevels[level]) + size_t(srcLeft) * sourceBlockBytes +
                       size_t(srcTop) * sourcePitches[level];
    c.Run(d, destPitches[level], s, sourcePitches[level],
          ImgSize{(innerRight - innerLeft) * db.width, (innerBottom - innerTop) * db.height});

    // The blocks the rectangle covers only in part, rebuilt from the level above.
    const ImgRect strips[4] = {{dl.whole, dt.whole, outerRight, innerTop},
                               {dl.whole, innerBottom, outerRight, outerBottom},
                               {dl.whole, innerTop, innerLeft, innerBottom},
                               {innerRight, innerTop, outerRight, innerBottom}};
    for (const ImgRect& r : strips) {
      if (r.left < r.right && r.top < r.bottom)
        ImgBltRegenerateRect(destLevels, destFormat, destSize, destPitches, db, destBlockBytes, r, level);
    }
    if (level + 1 == levels) break;

    dl.Halve(), dt.Halve(), sl.Halve(), st.Halve();
    innerRight >>= 1, innerBottom >>= 1;
    outerRight = (outerRight + 1) >> 1, outerBottom = (outerBottom + 1) >> 1;
    // The edges have just been halved for the next level, so level must advance with them before
    // the rebuild takes over. Once the phases differ, source pixels no longer correspond to
    // destination pixels.
    if (innerRight <= dl.whole || innerBottom <= dt.whole || PhasesDiffer(dl, sl, db.width, sb.width) ||
        PhasesDiffer(dt, st, db.height, sb.height)) {
      ++level;
      converting = false;
      break;
    }
  }
  if (!converting) {
    uint32_t left = dl.whole, top = dt.whole;
    for (; level < levels; ++level) {
      ImgBltRegenerateRect(destLevels, destFormat, destSize, destPitches, db, destBlockBytes,
                           ImgRect{left, top, outerRight, outerBottom}, level);
      // Starts round down and ends round up, so each level includes every block touched by the one
      // above: 5 to 7 becomes 2 to 4, then 1 to 2.
      left >>= 1, top >>= 1;
      outerRight = (outerRight + 1) >> 1, outerBottom = (outerBottom + 1) >> 1;
    }
  }
  c.Finish(result);
}

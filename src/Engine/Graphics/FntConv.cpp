// FontConvert and its converters: coverage pieces into page pixels through a
// colour set's table, plain or with one effect, registered per pixel size.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/FntInternal.h"

#include <algorithm>
#include <cstring>

// Writes glyph coverage into font pages by looking up each pixel in a colour table. FontConvert
// picks a converter by pixel size and effect, then runs it on every mip level. The converters
// share the loop in Each and differ only in the index they compute: plain ones stay in the first
// 256 entries, while outline, glow and shadows also choose a composite block from nearby coverage.
// The registry is filled by static objects before use and only read afterwards.
#define FNT_ASSERT(expr) EDASSERTMSG(expr, "FntConv")

namespace {

struct FntConverter {
  uint32_t bytesPerPixel;
  uint32_t effects;
  FntConvProc proc;
  HashLink link;
};

// Different pairs may share a hash; Find settles it by comparing both fields.
uint32_t KeyHash(uint32_t bytesPerPixel, uint32_t effects) { return bytesPerPixel ^ (effects << 2); }

// Made before the first registration below (one translation unit, in order).
Hash<FntConverter> g_registry(HASH_LINK_OFFSET(FntConverter, link), 8);

// A registration for the program's life; its destructor empties the slot.
struct FntConvRegister {
  // The registry links to this member in place, so the object must not move while registered.
  FntConverter entry;
  FntConvRegister(uint32_t bytesPerPixel, uint32_t effects, FntConvProc proc)
      : entry{bytesPerPixel, effects, proc, {}} {
    g_registry.Add(&entry, KeyHash(bytesPerPixel, effects));
  }
  ~FntConvRegister() { g_registry.Remove(&entry); }
};

// x counts pixels, not bytes. The pixel must sit in the low bits of the value for the narrowing
// casts to keep it, and memcpy spares dst any alignment need.
template <uint32_t Bytes>
void Put(uint8_t* dst, uint32_t x, uint32_t value) {
  if constexpr (Bytes == 1) {
    dst[x] = uint8_t(value);
  } else if constexpr (Bytes == 2) {
    const uint16_t v = uint16_t(value);
    std::memcpy(dst + 2 * x, &v, 2);
  } else {
    std::memcpy(dst + 4 * x, &value, 4);
  }
}

// One pass over the piece; `index` gives the table entry of a pixel.
template <uint32_t Bytes, typename Index>
void Each(uint8_t* dst, uint32_t pitch, uint32_t w, uint32_t h, const uint32_t* table, Index index) {
  for (uint32_t y = 0; y < h; ++y) {
    // pitch is the page width in pixels, so it is scaled by Bytes here, whereas coverage rows are
    // packed w bytes apart.
    uint8_t* row = dst + size_t(y) * pitch * Bytes;
    for (uint32_t x = 0; x < w; ++x) Put<Bytes>(row, x, table[index(x, y)]);
  }
}

// The composite entry over a neighbourhood's coverage s, plain when s is 0.
inline uint32_t Over(uint32_t s, uint8_t cov) { return s ? 256 * ((std::min(s, 255u) >> 4) + 1) + cov : cov; }

// The sum of the coverage within `reach` rows and columns, inside the piece.
uint32_t Around(const uint8_t* cov, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t reach) {
  // Compared before subtracting, since x - reach would wrap below zero. w - 1 and h - 1 rely on a
  // piece of at least one pixel. The pixel itself is part of the sum.
  const uint32_t x0 = x >= reach ? x - reach : 0, x1 = std::min(w - 1, x + reach);
  const uint32_t y0 = y >= reach ? y - reach : 0, y1 = std::min(h - 1, y + reach);
  uint32_t s = 0;
  for (uint32_t yy = y0; yy <= y1; ++yy) {
    for (uint32_t xx = x0; xx <= x1; ++xx) s += cov[size_t(yy) * w + xx];
  }
  return s;
}

template <uint32_t Bytes>
void Plain(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table, [&](uint32_t x, uint32_t y) { return cov[size_t(y) * w + x]; });
}

template <uint32_t Bytes>
void Bold(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table, [&](uint32_t x, uint32_t y) {
    const uint8_t* row = cov + size_t(y) * w;
    // The larger of the pixel and its left neighbour widens strokes by one pixel to the right.
    // Column 0 has no left neighbour; row[-1] would belong to the row above.
    return x ? std::max(row[x], row[x - 1]) : row[x];
  });
}

template <uint32_t Bytes>
void Invert(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table,
              [&](uint32_t x, uint32_t y) { return 255u - cov[size_t(y) * w + x]; });
}

template <uint32_t Bytes>
void Outline(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table, [&](uint32_t x, uint32_t y) {
    // A lone neighbour of 255 gives 255 / 2 = 127, nibble 7, so an empty pixel reads entry 256 * 8
    // + 0 = 2048. A full 3x3 area sums to 2295, and Over caps the halved value at 255 to stay
    // within the last block.
    return Over(Around(cov, w, h, x, y, 1) / 2, cov[size_t(y) * w + x]);
  });
}

template <uint32_t Bytes>
void Glow(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table, [&](uint32_t x, uint32_t y) {
    // The wider reach is offset by a larger divisor: one neighbour of 255 gives 21, nibble 1,
    // hence block 2, much fainter than the outline's block 8.
    return Over(Around(cov, w, h, x, y, 2) / 12, cov[size_t(y) * w + x]);
  });
}

// The shadow falls one pixel right and down: the pixel up and left casts it.
template <uint32_t Bytes>
void ShadowDown(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table, [&](uint32_t x, uint32_t y) {
    const uint8_t c = cov[size_t(y) * w + x];
    // Pixels in the first row or column have no caster inside the piece and stay plain.
    const uint32_t nb = x && y ? cov[size_t(y - 1) * w + x - 1] : 0;
    // No cap is needed: a byte's nibble is at most 15, which selects block 16, the last one.
    return nb ? 256 * ((nb >> 4) + 1) + c : c;
  });
}

// The mirror of ShadowDown: the pixel down and right is the caster, so the last row and column
// stay plain.
template <uint32_t Bytes>
void ShadowUp(uint8_t* dst, uint32_t pitch, const uint8_t* cov, uint32_t w, uint32_t h, const uint32_t* table) {
  Each<Bytes>(dst, pitch, w, h, table, [&](uint32_t x, uint32_t y) {
    const uint8_t c = cov[size_t(y) * w + x];
    const uint32_t nb = x + 1 < w && y + 1 < h ? cov[size_t(y + 1) * w + x + 1] : 0;
    return nb ? 256 * ((nb >> 4) + 1) + c : c;
  });
}

// Effects without an entry for a pixel size, such as bold at 4 bytes, make FontConvert fall back
// to the plain converter.
const FntConvRegister g_converters[] = {
    {1, 0, Plain<1>},          {2, 0, Plain<2>},          {4, 0, Plain<4>},
    {2, GR_TEXT_BOLD, Bold<2>},
    {1, GR_TEXT_INVERT, Invert<1>}, {2, GR_TEXT_INVERT, Invert<2>}, {4, GR_TEXT_INVERT, Invert<4>},
    {2, GR_TEXT_OUTLINE, Outline<2>},
    {1, GR_TEXT_SHADOW_DOWN, ShadowDown<1>}, {2, GR_TEXT_SHADOW_DOWN, ShadowDown<2>},
    {4, GR_TEXT_SHADOW_DOWN, ShadowDown<4>},
    {2, GR_TEXT_SHADOW_UP, ShadowUp<2>},
    {2, GR_TEXT_GLOW, Glow<2>},
};

const FntConverter* Find(uint32_t bytesPerPixel, uint32_t effects) {
  return g_registry.Find(KeyHash(bytesPerPixel, effects), [&](const FntConverter& c) {
    return c.bytesPerPixel == bytesPerPixel && c.effects == effects;
  });
}

}  // namespace

// The table must hold pixels of bytesPerPixel size, and each coverage level must be packed to that
// level's own width. The caller keeps the piece inside the page; only its width is checked here.
void FontConvert(void* const* pageLevels, const uint32_t position[2], uint32_t pageWidth,
                 const uint8_t* const* coverageLevels, const uint32_t size[2], uint32_t levelCount,
                 uint32_t effects, const uint32_t* table, uint32_t bytesPerPixel) {
  FNT_ASSERT(pageWidth >= size[0]);
  // Drops unrelated flags, which would otherwise spoil the exact match in Find.
  effects &= GR_FONT_EFFECTS;
  const FntConverter* conv = Find(bytesPerPixel, effects);
  if (!conv) {
    LogMsg(2, "FontConvert(): No converter available for effects 0x%x", effects);
    // Text still appears, without its effect. A plain converter must exist for the pixel size, so
    // only 1, 2 and 4 bytes pass.
    conv = Find(bytesPerPixel, 0);
    FNT_ASSERT(conv);
  }
  for (uint32_t i = 0; i < levelCount; ++i) {
    // Each level halves everything, rounding down, with sizes kept at 1 or more. For a page 256
    // wide, position (20, 12) and size 10x6, level 1 has pitch 128, position (10, 6) and size 5x3;
    // at 2 bytes per pixel dst starts at byte 2 * (6 * 128 + 10) = 1556.
    const uint32_t pitch = std::max(1u, pageWidth >> i);
    const uint32_t x = position[0] >> i, y = position[1] >> i;
    const uint32_t w = std::max(1u, size[0] >> i), h = std::max(1u, size[1] >> i);
    uint8_t* dst = static_cast<uint8_t*>(pageLevels[i]) + size_t(bytesPerPixel) * (size_t(y) * pitch + x);
    conv->proc(dst, pitch, coverageLevels[i], w, h, table);
  }
}

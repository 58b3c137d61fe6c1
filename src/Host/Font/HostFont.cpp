// Fonts on FreeType with a cache of rendered glyphs per font.
#include "Host/Font/HostFontApi.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kRegularFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The library is shared by every font; FreeType wants one thread in it at a time.
std::mutex g_lock;
FT_Library g_library = nullptr;

struct Glyph {
  int32_t left = 0, top = 0, advance = 0;  // bitmap offset from the pen on the baseline
  uint32_t width = 0, rows = 0;
  std::vector<uint8_t> coverage;
};

// A cache entry's own cost beside its coverage: the node, the key and the glyph.
constexpr size_t kEntryBytes = 64 + sizeof(Glyph);
// Rendered glyphs kept per font.
constexpr size_t kCacheBytes = size_t(16) << 20;

uint32_t CodePointAt(const wchar* text, size_t count, size_t i, size_t* units) {
  uint32_t c = text[i];
  *units = 1;
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  return c;
}

}  // namespace

struct HostFont {
  FT_Face face = nullptr;
  bool underline = false;
  HostFontMetrics metrics = {};
  int32_t underlinePos = 0, underlineThickness = 1;
  std::unordered_map<uint32_t, Glyph> glyphs;
  size_t glyphBytes = 0;  // what `glyphs` holds, counted as kEntryBytes plus coverage
  Glyph missing;          // every character the face lacks draws this one box
  bool missingLoaded = false;

  // Under g_lock. The reference holds until the next call.
  const Glyph& Get(uint32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (index == 0) {
      // Text may hold any of a million characters the face lacks: they share
      // one rendering instead of a cache entry each.
      if (!missingLoaded) {
        missing = Render(0);
        missingLoaded = true;
      }
      return missing;
    }
    Glyph g = Render(index);
    size_t bytes = kEntryBytes + g.coverage.size();
    if (glyphBytes + bytes > kCacheBytes) {
      // Large fonts over many characters: start again rather than grow.
      glyphs.clear();
      glyphBytes = 0;
    }
    glyphBytes += bytes;
    return glyphs.emplace(c, std::move(g)).first->second;
  }

  Glyph Render(FT_UInt index) {
    Glyph g;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      FT_GlyphSlot slot = face->glyph;
      g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width && bm.rows) {
        g.width = bm.width;
        g.rows = bm.rows;
        g.coverage.resize(size_t(bm.width) * bm.rows);
        for (uint32_t row = 0; row < bm.rows; ++row) {
          const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
          std::copy(src, src + bm.width, g.coverage.begin() + ptrdiff_t(row) * bm.width);
        }
      }
    }
    return g;
  }
};

HostFont* HostFontCreate(int32_t height, bool bold, bool underline) {
  if (height == 0) height = -13;
  if (height > 1000 || height < -1000) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_library && FT_Init_FreeType(&g_library) != 0) {
    g_library = nullptr;
    return nullptr;
  }
  FT_Face face;
  if (FT_New_Face(g_library, bold ? kBoldFile : kRegularFile, 0, &face) != 0) return nullptr;
  // A cell height is the ascent and descent together; a character height is the em.
  FT_UInt pixels = static_cast<FT_UInt>(height < 0 ? -height : height);
  if (height > 0) {
    int32_t cell = face->ascender - face->descender;
    if (cell > 0) pixels = static_cast<FT_UInt>(std::max<int64_t>(1, (int64_t(height) * face->units_per_EM + cell / 2) / cell));
  }
  if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto* font = new HostFont;
  font->face = face;
  font->underline = underline;
  const FT_Size_Metrics& m = face->size->metrics;
  font->metrics.ascent = static_cast<int32_t>((m.ascender + 63) >> 6);
  font->metrics.descent = static_cast<int32_t>((-m.descender + 63) >> 6);
  font->metrics.height = font->metrics.ascent + font->metrics.descent;
  font->underlinePos = static_cast<int32_t>(-FT_MulFix(face->underline_position, m.y_scale) >> 6);
  font->underlineThickness =
      std::max<int32_t>(1, static_cast<int32_t>((FT_MulFix(face->underline_thickness, m.y_scale) + 32) >> 6));
  return font;
}

void HostFontDestroy(HostFont* font) {
  if (!font) return;
  std::lock_guard<std::mutex> hold(g_lock);
  FT_Done_Face(font->face);
  delete font;
}

void HostFontGetMetrics(const HostFont* font, HostFontMetrics* out) { *out = font->metrics; }

int32_t HostFontMeasure(HostFont* font, const wchar* text, size_t count, int32_t maxWidth,
                        size_t* fit) {
  std::lock_guard<std::mutex> hold(g_lock);
  int64_t width = 0;  // a long text passes the 32-bit range
  size_t fits = 0;
  for (size_t i = 0; i < count;) {
    size_t units;
    uint32_t c = CodePointAt(text, count, i, &units);
    width += font->Get(c).advance;
    i += units;
    if (width <= maxWidth) fits = i;
  }
  if (fit) *fit = fits;
  return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

void HostFontDraw(HostFont* font, const HostBitmap* target, const HostRect* clip, int32_t x,
                  int32_t y, uint32_t colour, const wchar* text, size_t count) {
  const int64_t left = std::max<int32_t>(clip->left, 0);
  const int64_t top = std::max<int32_t>(clip->top, 0);
  const int64_t right = std::min<int64_t>(clip->right, target->width);
  const int64_t bottom = std::min<int64_t>(clip->bottom, target->height);
  if (left >= right || top >= bottom) return;
  const uint8_t ink[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
  auto blend = [&](int64_t px, int64_t py, uint32_t alpha) {
    if (alpha == 0) return;
    uint8_t* p = target->pixels + size_t(py) * target->stride + size_t(px) * 3;
    for (int k = 0; k < 3; ++k) {
      p[k] = static_cast<uint8_t>((p[k] * (255 - alpha) + ink[k] * alpha + 127) / 255);
    }
  };
  std::lock_guard<std::mutex> hold(g_lock);
  // 64-bit positions: a long text runs far past the picture without wrapping.
  const int64_t baseline = int64_t(y) + font->metrics.ascent;
  int64_t pen = x;
  for (size_t i = 0; i < count;) {
    size_t units;
    const Glyph& g = font->Get(CodePointAt(text, count, i, &units));
    i += units;
    // Only the part of the glyph inside the clip is visited.
    const int64_t gx = pen + g.left;
    const int64_t gy = baseline - g.top;
    const int64_t col0 = std::max<int64_t>(0, left - gx);
    const int64_t col1 = std::min<int64_t>(g.width, right - gx);
    const int64_t row0 = std::max<int64_t>(0, top - gy);
    const int64_t row1 = std::min<int64_t>(g.rows, bottom - gy);
    for (int64_t row = row0; row < row1; ++row) {
      const uint8_t* coverage = &g.coverage[size_t(row) * g.width];
      for (int64_t col = col0; col < col1; ++col) blend(gx + col, gy + row, coverage[col]);
    }
    pen += g.advance;
  }
  if (font->underline) {
    const int64_t from = std::max<int64_t>(x, left);
    const int64_t to = std::min(pen, right);
    for (int32_t t = 0; t < font->underlineThickness; ++t) {
      const int64_t py = baseline + font->underlinePos + t;
      if (py < top || py >= bottom) continue;
      for (int64_t px = from; px < to; ++px) blend(px, py, 255);
    }
  }
}

size_t HostFontGlyphCoverage(HostFont* font, uint32_t codePoint, HostGlyphInfo* info, uint8_t* coverage,
                             size_t capacity) {
  std::lock_guard<std::mutex> hold(g_lock);
  const Glyph& g = font->Get(codePoint);
  *info = {g.left, g.top, g.advance, g.width, g.rows};
  if (coverage && capacity >= g.coverage.size()) std::copy(g.coverage.begin(), g.coverage.end(), coverage);
  return g.coverage.size();
}

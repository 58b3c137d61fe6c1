// Fonts on FreeType with a cache of rendered glyphs per font.
#include "Host/Font/HostFontApi.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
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

  // Under g_lock.
  const Glyph& Get(uint32_t c) {
    auto it = glyphs.find(c);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    FT_UInt index = FT_Get_Char_Index(face, c);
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
    return glyphs.emplace(c, std::move(g)).first->second;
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
  int32_t width = 0;
  size_t fits = 0;
  for (size_t i = 0; i < count;) {
    size_t units;
    uint32_t c = CodePointAt(text, count, i, &units);
    width += font->Get(c).advance;
    i += units;
    if (width <= maxWidth) fits = i;
  }
  if (fit) *fit = fits;
  return width;
}

void HostFontDraw(HostFont* font, const HostBitmap* target, const HostRect* clip, int32_t x,
                  int32_t y, uint32_t colour, const wchar* text, size_t count) {
  int32_t left = std::max<int32_t>(clip->left, 0);
  int32_t top = std::max<int32_t>(clip->top, 0);
  int32_t right = std::min<int32_t>(clip->right, static_cast<int32_t>(target->width));
  int32_t bottom = std::min<int32_t>(clip->bottom, static_cast<int32_t>(target->height));
  if (left >= right || top >= bottom) return;
  const uint8_t ink[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
  auto blend = [&](int32_t px, int32_t py, uint32_t alpha) {
    if (px < left || px >= right || py < top || py >= bottom || alpha == 0) return;
    uint8_t* p = target->pixels + size_t(py) * target->stride + size_t(px) * 3;
    for (int k = 0; k < 3; ++k) {
      p[k] = static_cast<uint8_t>((p[k] * (255 - alpha) + ink[k] * alpha + 127) / 255);
    }
  };
  std::lock_guard<std::mutex> hold(g_lock);
  int32_t baseline = y + font->metrics.ascent;
  int32_t pen = x;
  for (size_t i = 0; i < count;) {
    size_t units;
    const Glyph& g = font->Get(CodePointAt(text, count, i, &units));
    i += units;
    int32_t gx = pen + g.left;
    int32_t gy = baseline - g.top;
    for (uint32_t row = 0; row < g.rows; ++row) {
      for (uint32_t col = 0; col < g.width; ++col) {
        blend(gx + int32_t(col), gy + int32_t(row), g.coverage[size_t(row) * g.width + col]);
      }
    }
    pen += g.advance;
  }
  if (font->underline) {
    for (int32_t t = 0; t < font->underlineThickness; ++t) {
      for (int32_t px = x; px < pen; ++px) blend(px, baseline + font->underlinePos + t, 255);
    }
  }
}

#pragma once
// Text for windows that paint themselves: fonts by height, weight and
// underline, text widths, and drawing into a 24-bit picture. The faces are
// the DejaVu Sans files of the system's font folder.
#include "Base/rtl/BaseTypesApi.h"

struct HostFont;

// `height` as the dialog code gives it: above 0 the cell height (ascent plus
// descent), below 0 the character height; 0 picks 13. Null when the face file
// cannot be read or the height is beyond 1,000 pixels.
HostFont* HostFontCreate(int32_t height, bool bold, bool underline);
void HostFontDestroy(HostFont* font);

struct HostFontMetrics {
  int32_t ascent;   // pixels above the baseline
  int32_t descent;  // pixels below it
  int32_t height;   // ascent + descent: the cell
};
void HostFontGetMetrics(const HostFont* font, HostFontMetrics* out);

// Width of `count` units of text in pixels. With `fit`, the number of units
// whose run fits in `maxWidth`, never half a surrogate pair.
int32_t HostFontMeasure(HostFont* font, const wchar* text, size_t count, int32_t maxWidth,
                        size_t* fit);

// A 24-bit picture: rows of blue, green, red, top row first.
struct HostBitmap {
  uint8_t* pixels;
  uint32_t width, height, stride;
};
struct HostRect {
  int32_t left, top, right, bottom;
};

// Draws the text with its cell's top-left corner at x, y, blending the glyphs'
// coverage over what is there (a transparent background), clipped to `clip`
// and the picture. `colour` is blue | green << 8 | red << 16.
void HostFontDraw(HostFont* font, const HostBitmap* target, const HostRect* clip, int32_t x,
                  int32_t y, uint32_t colour, const wchar* text, size_t count);

// One glyph as 8-bit coverage: the bitmap's offset from the pen on the
// baseline (left, and top upward), the pen's advance and the bitmap's size.
struct HostGlyphInfo {
  int32_t left, top, advance;
  uint32_t width, rows;
};
// Fills `info` for the character and, when `coverage` holds at least
// width x rows bytes, copies the coverage there, rows top first. Returns the
// bytes the coverage needs.
size_t HostFontGlyphCoverage(HostFont* font, uint32_t codePoint, HostGlyphInfo* info, uint8_t* coverage,
                             size_t capacity);

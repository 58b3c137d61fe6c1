#pragma once
// Glyph records as the renderer's fonts read them: an encoder from coverage
// bitmaps and a nibble builder for crafting records by hand. No GoogleTest, so
// the built-in glyph tool and the fuzz seeds use it too.
#include <cstdint>
#include <string>
#include <vector>

struct GlyphBitmap {
  uint32_t top = 0;  // empty rows above the glyph on its line
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;  // width x height, rows top first
};

// The 16 coverage levels of a record, and the index of the level nearest a value.
extern const uint8_t kGlyphLevels[16];
uint32_t GlyphLevelIndex(uint8_t value);

// Nibbles in record order, packed low nibble first.
struct GlyphNibbles {
  std::vector<uint8_t> nibbles;
  GlyphNibbles& Raw(uint32_t nibble);
  GlyphNibbles& Small(uint32_t value);  // 0-127
  GlyphNibbles& Long(uint32_t count);   // 1 or more
  // top, width and height (each 1-128) and the mode.
  GlyphNibbles& Header(uint32_t top, uint32_t width, uint32_t height, uint32_t mode);
  std::vector<uint8_t> Bytes() const;
};

// The record of a bitmap, its coverage quantised to the 16 levels: two-level
// runs (mode 0 or 15 by the first pixel) when only 0 and 255 occur, else mode 1.
std::vector<uint8_t> GlyphEncode(const GlyphBitmap& glyph);
// Records back to back: a range file.
std::vector<uint8_t> GlyphEncodeRange(const std::vector<GlyphBitmap>& glyphs);
// A range file of `count` solid 3 x 5 glyphs written to a new file in /tmp:
// its path, empty when it could not be written. The caller removes it.
std::string GlyphWriteSolidRangeFile(uint32_t count);

struct HostFont;
// The glyph of a character of a Host/Font face on a line of `lineHeight` rows
// whose baseline is `ascent` rows down: rows above the line or below it are
// cut. False for a glyph without ink or wider than `maxWidth`.
bool GlyphFromHostFont(HostFont* font, uint32_t codePoint, int32_t ascent, int32_t lineHeight, uint32_t maxWidth,
                       GlyphBitmap* out);

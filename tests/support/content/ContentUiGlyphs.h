#pragma once
// The content set's glyph records (ContentUiGlyphs.cpp, made by the glyph
// tool: XqGlyphTool --faces): for each size the font table's faces declare,
// the records of code points 33 to 126 as a range file holds them, every
// glyph whole on the face's line and at most its maximum width; and those of
// the table's second range, code points 161 to 254, on the same lines
// (ContentUiGlyphsLatin.cpp, XqGlyphTool --latin).
#include <cstddef>
#include <cstdint>

struct ContentUiGlyphSet {
  uint32_t maxWidth, lineHeight;
  const uint8_t* records;
  uint32_t size;
};
extern const ContentUiGlyphSet kContentUiGlyphSets[];
extern const size_t kContentUiGlyphSetCount;
extern const ContentUiGlyphSet kContentUiGlyphSetsLatin[];
extern const size_t kContentUiGlyphSetLatinCount;

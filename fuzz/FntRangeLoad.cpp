// Font range files from outside: whatever the bytes, loading either indexes
// records that decode inside their glyphs or fails the range cleanly; a line
// measures within its limit and every indexed glyph draws inside its cell.
// The first byte picks the font's options, the rest is the range file.
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/FntInternal.h"

#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);

  const uint32_t options = data[0];
  const int metrics[2] = {18, int(1 + (options >> 3))};
  HGrFont font = GrFontCreate(options & 1, metrics);
  // Room for 1,024 records: more fail the range.
  GrFontTestLoadRange(font, 33, 33 + 1024, data + 1, uint32_t(size - 1));

  // Every glyph the range could hold near its start, with spaces and markers.
  std::vector<wchar> text;
  for (uint32_t c = 30; c < 200; ++c) text.push_back(c % 17 == 0 ? u'_' : wchar(c));
  const uint32_t flags = (options >> 1) & (GR_TEXT_BOLD | GR_TEXT_MNEMONIC);
  int fit = -1;
  float width = -1;
  GrFontMeasureText(font, text.data(), unsigned(text.size()), 400.0f, float(metrics[1]), flags, &fit, &width);
  Check(fit >= 0 && fit <= int(text.size()) && width >= 0 && width <= 401.0f);

  // Cells as wide and tall as any record can be: 128 columns, 128 + 127 rows.
  constexpr uint32_t kPitch = 128, kRows = 256;
  static std::vector<uint8_t> cell(kPitch * kRows);
  const int32_t clip[4] = {0, 0, int32_t(kPitch), int32_t(kRows)};
  CIGrFont* f = GrFontFromHandle(font);
  for (GrFontRange& range : f->ranges) {
    for (const GrGlyphEntry& entry : range.glyphs.entries) {
      if (!entry.code) continue;
      Check(entry.offset < range.data.Count());
      const GrGlyphSize glyph = FntGlyphSize(range.data.Data() + entry.offset);
      Check(glyph.width >= 1 && glyph.width <= 128 && glyph.height >= 1 && glyph.height <= 128);
      FntGlyphDraw(range.data.Data(), entry.offset, cell.data(), kPitch, clip);
    }
  }
  HandleClose(font);
  ExeSetContext(previous);
  return 0;
}

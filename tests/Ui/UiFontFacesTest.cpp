// The content set's faces as the start-up registers them: every face of the
// font table draws its glyphs whole, descenders and all, on its own line.
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

class UiFontFacesTest : public UiKit {
 protected:
  // The line rows (0 at the top) that hold strong ink in the glyph records of
  // `text` in a face, read whole from the records, whatever the line.
  static std::set<uint32_t> RecordRows(HGrFont handle, const std::u16string& text) {
    CIGrFont* font = GrFontFromHandle(handle);
    std::set<uint32_t> rows;
    for (char16_t c : text) {
      const GrGlyphEntry* glyph = GrFontFindGlyph(font, c);
      if (!glyph) {
        ADD_FAILURE() << "no glyph for " << char(c);
        continue;
      }
      const uint8_t* data = font->ranges[glyph->range].data.Data();
      FntRle rle;
      FntRleOpen(&rle, data + glyph->offset);
      const GrGlyphSize size = FntGlyphSize(data + glyph->offset);
      std::vector<uint8_t> cell(size_t(size.width) * (rle.top + size.height), 0);
      const int32_t clip[4] = {0, 0, int32_t(size.width), int32_t(rle.top + size.height)};
      FntGlyphDraw(data, glyph->offset, cell.data(), size.width, clip);
      for (uint32_t y = 0; y < rle.top + size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
          if (cell[y * size.width + x] >= 128) rows.insert(y);
    }
    return rows;
  }

  // The rows of a text model's glyph page that hold ink, by line row: the
  // page's rectangle on its sheet is the one its quad samples.
  static std::set<uint32_t> DrawnRows(HGrModel model) {
    std::set<uint32_t> rows;
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = ModelTexels(model, &w, &h);
    const std::vector<FrKitVertex> quad = ModelVertices(model);
    if (texels.empty() || quad.empty()) return rows;
    float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
    for (const FrKitVertex& q : quad) u0 = std::min(u0, q.u), u1 = std::max(u1, q.u), v0 = std::min(v0, q.v), v1 = std::max(v1, q.v);
    // The quad samples texel centres: its coordinates lie half a texel in.
    const uint32_t x0 = uint32_t(std::floor(u0 * float(w))), x1 = uint32_t(std::ceil(u1 * float(w)));
    const uint32_t y0 = uint32_t(std::floor(v0 * float(h))), y1 = uint32_t(std::ceil(v1 * float(h)));
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        if (texels[size_t(y) * w + x] >> 24) rows.insert(y - y0);
    return rows;
  }

  // "gjpqy" laid out in a frame in text style `style` of the selected fonts:
  // the ink rows the glyph records hold that the drawn line lacks, "" when
  // it lacks none.
  std::string MissingRows(uint32_t style) {
    const std::u16string text = u"gjpqy";
    const uint32_t proc = 0;
    Script(proc, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
      const float box[4] = {0, 0, 300, 100};
      FrAddText(msg->frameId, text.data(), uint32_t(text.size()), box, 0, int32_t(style), 0, 0, nullptr, nullptr, 1);
      return 0u;
    });
    const FrId frame = Create(host, proc);
    FrSetRect(frame, {10, 10}, {300, 100});
    Frame();
    Unscript(proc, FR_MSG_PAINT_LAYERS);
    const std::vector<HGrModel> models = LayerModels(frame, 1);
    std::string missing;
    if (models.size() != 1) missing = std::to_string(models.size()) + " text models";
    HGrFont font = nullptr;
    FrFontLookup(ConstGetTextStyle(style)->fontClass, &font, nullptr, nullptr);  // the style's slot, as the start defines it
    if (models.size() == 1) {
      const std::set<uint32_t> drawn = DrawnRows(models[0]);
      for (uint32_t row : RecordRows(font, text))
        if (!drawn.count(row)) missing += " " + std::to_string(row);
    }
    HandleClose(font);
    FrDestroy(frame);
    return missing;
  }
};

TEST_F(UiFontFacesTest, EveryFaceDrawsItsDescendersWhole) {
  UseUiFonts();
  // Every face with the body style, each in its own set and scale level.
  for (uint32_t row = 0; row < CONST_FONT_COUNT; ++row) {
    const ConstFontRec* face = ConstGetFont(row);
    FrSetFontSet(face->head[0], 0);
    FrSetUiScale(int32_t(face->head[1]));
    EXPECT_EQ(MissingRows(0), "") << "face " << row << " (line " << face->sizes[1] << ")";
  }
  // Every style of the start's face (set 0, level 0): effects and weights
  // keep the rows too.
  FrSetFontSet(0, 0);
  FrSetUiScale(0);
  for (uint32_t style = 0; style < CONST_TEXT_STYLE_COUNT; ++style) EXPECT_EQ(MissingRows(style), "") << "style " << style;
}

}  // namespace

// Text models: the visible window, pieces that share a column, pages of
// stacked pieces in the shared glyph sheets, underlines, the parts' geosets
// and materials, and the glyph page cache the fonts hold.
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexSheetInternal.h"
#include "support/Png.h"
#include "support/TestAssert.h"
#include "support/graphics/GlyphRecord.h"
#include "support/graphics/GrFontFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kWide[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
constexpr float kOrigin[3] = {0, 0, 0};
constexpr unsigned char kWhite[4] = {255, 255, 255, 255};

struct Quad {
  float left, right, top, bottom;  // model units
  uint32_t sheetX, sheetY;         // the piece's first texel in its sheet
};

class GrTextModelTest : public GrFontFixture {
 protected:
  void TearDown() override {
    GrFontFixture::TearDown();
    EXPECT_EQ(GrGlyphCacheGet(), nullptr) << "the last font takes the glyph cache with it";
  }
  // Line height 12, glyph width 8: '1' a solid block, '2' ink in column 6
  // only, '_' the last row. Digits and the underscore are laid edge to edge.
  HGrFont TestFont() {
    const int metrics[2] = {8, 12};
    HGrFont f = Keep(GrFontCreate(0, metrics));
    GlyphBitmap solid{0, 8, 12, std::vector<uint8_t>(96, 255)};
    GlyphBitmap column{0, 8, 12, std::vector<uint8_t>(96, 0)};
    for (uint32_t y = 0; y < 12; ++y) column.coverage[y * 8 + 6] = 255;
    GlyphBitmap underscore{11, 8, 1, std::vector<uint8_t>(8, 255)};
    const std::vector<uint8_t> digits = GlyphEncodeRange({solid, column});
    const std::vector<uint8_t> line = GlyphEncode(underscore);
    GrFontTestLoadRange(f, u'1', u'3', digits.data(), uint32_t(digits.size()));
    GrFontTestLoadRange(f, u'_', u'_' + 1, line.data(), uint32_t(line.size()));
    return f;
  }

  HGrModel Build(HGrFont font, const std::u16string& text, unsigned flags = 0, const float* clip = kWide,
                 float size = 12, const float* origin = kOrigin) {
    return Keep(GrFontBuildModel(font, text.data(), unsigned(text.size()), size, origin, clip, kWhite, flags));
  }

  static CIGrModel* Model(HGrModel m) { return GrModelFromHandle(m); }
  static const CIGrGeosetData* Geo(HGrModel m, uint32_t part) { return Model(m)->parts[part].geoset->data; }
  static std::vector<Quad> Quads(HGrModel m, uint32_t part) {
    const CIGrGeosetData* d = Geo(m, part);
    EXPECT_EQ(d->format, 257u);
    EXPECT_EQ(d->vertexCount % 4, 0u);
    EXPECT_EQ(d->indices.Count(), d->vertexCount / 4 * 6);
    const auto* f = reinterpret_cast<const float*>(d->vertices.Data());
    std::vector<Quad> out;
    for (uint32_t q = 0; q < d->vertexCount / 4; ++q) {
      const float* v = f + 20 * q;  // top left, top right, bottom left, bottom right
      EXPECT_EQ(v[1], v[6]);
      EXPECT_EQ(v[11], v[16]);
      EXPECT_EQ(v[0], v[10]);
      EXPECT_FLOAT_EQ(v[4], v[9]);
      const uint16_t* ix = d->indices.Data() + 6 * q;
      const uint16_t t = uint16_t(4 * q);
      EXPECT_EQ(std::vector<uint16_t>(ix, ix + 6),
                (std::vector<uint16_t>{t, uint16_t(t + 1), uint16_t(t + 2), uint16_t(t + 2), uint16_t(t + 1),
                                       uint16_t(t + 3)}));
      out.push_back({v[0], v[5], v[1], v[11], uint32_t(std::lround((v[3] - 1.0f / 512) * 256)),
                     uint32_t(std::lround((v[4] - 1.0f / 512) * 256))});
    }
    return out;
  }
  static CIGrTexture* PartTexture(HGrModel m, uint32_t part) {
    const CIGrTextureList* list = Model(m)->parts[part].material->texList;
    EXPECT_EQ(list->textures.Count(), 1u);
    return list->textures[0];
  }
  // Whether the sheet texel (x, y) under a part's texture has any alpha.
  static bool Inked(HGrModel m, uint32_t part, uint32_t x, uint32_t y) {
    auto* data = static_cast<CIGrTexture2dData*>(PartTexture(m, part)->data);
    EXPECT_EQ(data->format, PIXEL_ARGB4444);
    return (static_cast<const uint16_t*>(data->pixels[0])[y * 256 + x] >> 12) != 0;
  }
  // The inked columns of one row of a quad's piece, as a string of '#' and '.'.
  static std::string Row(HGrModel m, uint32_t part, const Quad& q, uint32_t row, uint32_t columns) {
    std::string s;
    for (uint32_t c = 0; c < columns; ++c) s += Inked(m, part, q.sheetX + c, q.sheetY + row) ? '#' : '.';
    return s;
  }

};

TEST_F(GrTextModelTest, NothingVisibleStillGivesOneFlatQuad) {
  HGrFont font = TestFont();
  const float right[4] = {100, -1e6f, 200, 1e6f};   // wholly right of the text
  const float above[4] = {-1e6f, 50, 1e6f, 60};     // wholly above it
  struct Case {
    const char* name;
    std::u16string text;
    const float* clip;
  } cases[] = {{"empty", u"", kWide}, {"right", u"1111", right}, {"above", u"1111", above}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel m = Build(font, c.text, 0, c.clip);
    ASSERT_EQ(Model(m)->partCount, 1u);
    const auto quads = Quads(m, 0);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].top, quads[0].bottom);
  }
}

TEST_F(GrTextModelTest, PartsCarryTheTextMaterialGeosetAndLayer) {
  HGrFont font = TestFont();
  HGrModel m = Build(font, u"1212");
  CIGrModel* model = Model(m);
  EXPECT_EQ(model->layer, 6u);
  const CIGrMaterial* mat = model->parts[0].material;
  EXPECT_EQ(mat->creatorFlags, 0x3E0u);
  ASSERT_EQ(mat->state->codes.Count(), 1u);
  EXPECT_EQ(mat->state->codes[0], 7u);
  EXPECT_EQ(mat->state->stageFlags[0], 0x19Au);
  // Size 24 on a 12-row line: two model units per text pixel; 32 columns,
  // the one before the line and the one after it, spanned centre to centre.
  const float origin[3] = {10, 20, 5};
  HGrModel big = Build(font, u"1111", 0, kWide, 24, origin);
  const auto q = Quads(big, 0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].left, 10);
  EXPECT_FLOAT_EQ(q[0].right, 10 + 2 * 33);
  EXPECT_FLOAT_EQ(q[0].bottom, 20);
  EXPECT_FLOAT_EQ(q[0].top, 20 + 2 * 12);
  EXPECT_EQ(reinterpret_cast<const float*>(Geo(big, 0)->vertices.Data())[2], 5.0f);
}

TEST_F(GrTextModelTest, LongLineIsCutIntoPiecesThatShareAColumn) {
  HGrFont font = TestFont();
  // 38 glyphs, 304 columns; the '2' at 248 straddles the cut at 254 with its
  // ink in column 254 itself.
  const std::u16string text = std::u16string(31, u'1') + u"2" + std::u16string(6, u'1');
  HGrModel m = Build(font, text);
  ASSERT_EQ(Model(m)->partCount, 1u);
  const auto q = Quads(m, 0);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[0].right - q[0].left, 255);  // 256 columns, text -1 to 254
  EXPECT_FLOAT_EQ(q[1].left, q[0].right);
  EXPECT_FLOAT_EQ(q[1].right - q[1].left, 50);   // text 254 to 304
  EXPECT_EQ(q[1].sheetY, q[0].sheetY + 16);      // stacked in one page
  // Columns 247 to 254 in the first piece, 254 to 257 in the second.
  for (uint32_t row = 0; row < 12; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Row(m, 0, {0, 0, 0, 0, q[0].sheetX + 248, q[0].sheetY}, row, 8), "#......#");
    EXPECT_EQ(Row(m, 0, {0, 0, 0, 0, q[1].sheetX, q[1].sheetY}, row, 4), "#.##");
  }
  EXPECT_EQ(Row(m, 0, q[0], 12, 8), "........");  // below the line
}

TEST_F(GrTextModelTest, SixteenPiecesFillAPageAndLaterPagesTryOlderSheetsFirst) {
  HGrFont font = TestFont();
  // 510 glyphs: 4080 columns, 17 pieces of a buffer 16 high.
  HGrModel m = Build(font, std::u16string(510, u'1'));
  ASSERT_EQ(Model(m)->partCount, 2u);
  const auto full = Quads(m, 0);
  ASSERT_EQ(full.size(), 16u);
  for (uint32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(full[k].sheetY, full[0].sheetY + 16 * k);
    EXPECT_EQ(full[k].sheetX, full[0].sheetX);
  }
  EXPECT_EQ(Quads(m, 1).size(), 1u);
  CIGrGlyphCache* cache = GrGlyphCacheGet();
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->sheets.Count(), 2u);  // the 256 x 256 page filled the first sheet
  EXPECT_EQ(PartTexture(m, 0)->data, cache->sheets[0]->texture->data);
  EXPECT_EQ(PartTexture(m, 1)->data, cache->sheets[1]->texture->data);
  EXPECT_TRUE(Inked(m, 0, full[15].sheetX + 100, full[15].sheetY + 5));

  // Freed rectangles return; a new page then goes to the oldest sheet with room.
  HandleClose(m);
  kept.erase(std::find(kept.begin(), kept.end(), m));
  EXPECT_EQ(cache->sheets[0]->packer.freeArea, 65536u);
  EXPECT_EQ(cache->sheets[1]->packer.freeArea, 65536u);
  HGrModel small = Build(font, u"11");
  EXPECT_EQ(PartTexture(small, 0)->data, cache->sheets[0]->texture->data);
  EXPECT_EQ(cache->sheets.Count(), 2u);
}

TEST_F(GrTextModelTest, UnderscoresAndUnderlines) {
  HGrFont font = TestFont();
  struct Case {
    const char* name;
    std::u16string text;
    unsigned flags;
    uint32_t row;
    const char* ink;  // text columns -1 to 16
  } cases[] = {
      {"marker underlines the next glyph", u"_2", GR_TEXT_MNEMONIC, 11, ".########........."},
      {"marker leaves other rows", u"_2", GR_TEXT_MNEMONIC, 10, ".......#.........."},
      {"doubled marker is one underscore", u"__2", GR_TEXT_MNEMONIC, 11, ".########......#.."},
      {"doubled marker does not underline", u"__2", GR_TEXT_MNEMONIC, 10, "...............#.."},
      {"without the flag both are glyphs", u"_2", 0, 11, ".########......#.."},
      {"without the flag nothing is underlined", u"_2", 0, 10, "...............#.."},
      {"whole-line underline", u"2", GR_TEXT_UNDERLINE, 11, "#########........."},
      {"strike-through in the middle", u"2", GR_TEXT_STRIKE, 6, "#########........."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel m = Build(font, c.text, c.flags);
    const auto q = Quads(m, 0);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(Row(m, 0, q[0], c.row, 18), c.ink);
  }
}

TEST_F(GrTextModelTest, ClipWindowsTheLineInTextPixels) {
  HGrFont font = TestFont();
  // Size 12: one unit per pixel. Clip columns 8 to 20 and rows 2 to 9 (from the top).
  const float clip[4] = {8, 2, 20, 10};
  HGrModel m = Build(font, u"1212", 0, clip);
  const auto q = Quads(m, 0);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].left, 8);
  EXPECT_FLOAT_EQ(q[0].bottom, 2);
  EXPECT_FLOAT_EQ(q[0].top, 2 + 8);        // rows 2 to 9 of the line
  EXPECT_FLOAT_EQ(q[0].right, 8 + 13);     // columns 7 to 20, centre to centre
  // The piece starts at text column 7 and row 2: the '2' at 8 shows its ink at 14.
  EXPECT_EQ(Row(m, 0, q[0], 0, 14), "#......#.#####");
  // With the top rows clipped away the underline still falls on the line's
  // last row, which is row 7 of the piece (text rows 4 to 11).
  const float lowered[4] = {-1e6f, -1e6f, 1e6f, 8};
  for (unsigned flags : {unsigned(GR_TEXT_UNDERLINE), unsigned(GR_TEXT_MNEMONIC)}) {
    SCOPED_TRACE(flags);
    HGrModel u = Build(font, flags == GR_TEXT_MNEMONIC ? u"_2" : u"2", flags, lowered);
    const auto uq = Quads(u, 0);
    ASSERT_EQ(uq.size(), 1u);
    EXPECT_FLOAT_EQ(uq[0].top - uq[0].bottom, 8);
    EXPECT_EQ(Row(u, 0, uq[0], 7, 9).substr(1), "########");
    EXPECT_EQ(Row(u, 0, uq[0], 6, 9), ".......#.");
  }
  // A one-piece line is trimmed to its rows before placement.
  uint32_t rows = 0;
  for (uint32_t y = 0; y < 16; ++y) rows += Inked(m, 0, q[0].sheetX, q[0].sheetY + y);
  EXPECT_EQ(rows, 8u);
}

TEST_F(GrTextModelTest, FontsHoldTheCacheAndCountItsSheets) {
  EXPECT_EQ(GrGlyphCacheGet(), nullptr);
  HGrFont a = TestFont();
  HGrFont b = Keep(GrFontCreateEx());
  ASSERT_NE(GrGlyphCacheGet(), nullptr);
  const uint32_t builds = GrFontBuildsThisFrame();
  Build(a, u"1");
  const uint32_t before = GrPerfGetCounter(GR_PERF_GLYPH_SHEETS, GR_PERF_CURRENT);
  EXPECT_EQ(GrFontBuildsThisFrame(), builds + 1);
  GrFontEndFrame();
  EXPECT_EQ(GrPerfGetCounter(GR_PERF_GLYPH_SHEETS, GR_PERF_CURRENT), before + 1);
  EXPECT_EQ(GrFontBuildsThisFrame(), 0u);
  HandleClose(a);
  kept.erase(kept.begin());
  EXPECT_NE(GrGlyphCacheGet(), nullptr);  // b still holds it
  (void)b;
  const float clip[4] = {0, 0, 1, 1};
  HGrModel none = nullptr;
  EXPECT_XQ_ASSERT(none = GrFontBuildModel(b, nullptr, 0, 12, kOrigin, clip, kWhite, 0), "GrFontBuildModel");
  EXPECT_XQ_ASSERT(none = GrFontBuildModel(b, u"1", 1, 0, kOrigin, clip, kWhite, 0), "GrFontBuildModel");
  EXPECT_EQ(none, nullptr);
}

TEST_F(GrTextModelTest, EveryPageIsDrawnAsOnePartWithItsGeoset) {
  HGrDevice device = MakeDevice();
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 10000, 1.5f);
  GrTransLookAt(GR_STACK_VIEW, {2000, 6, -3000}, {2000, 6, 0}, {0, 1, 0});
  HGrFont font = TestFont();
  HGrModel m = Build(font, std::u16string(510, u'1'));  // two pages
  CIGrModel* model = Model(m);
  ASSERT_EQ(model->partCount, 2u);
  GrModelSetCamera(m);
  capture->Clear();
  capture->pulls.clear();
  GrDeviceRenderModels(device, 1, &m, 0);
  GrDeviceEndScene(device);
  std::map<uint32_t, bool> ready{{GrDeviceFromHandle(device)->id, true}};
  for (const GrCapturedBuffer& b : capture->Buffers())
    for (const std::string& problem : GrCapture::Check(b.device, b.bytes, &ready, nullptr)) ADD_FAILURE() << problem;
  std::vector<uint32_t> drawn;
  std::vector<uint32_t> types;
  for (const GrTypedRecord& r : capture->Records()) {
    if (r.type == 25 || r.type == 22 || r.type == 24) types.push_back(r.type);
    if (r.type == 24) drawn.push_back(uint32_t(r.fields[1]));
  }
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 1}));
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0], 25u);
  // One material state, two sheets: a texture change before each part.
  EXPECT_EQ(std::count(types.begin(), types.end(), 22u), 2);
  for (uint32_t part = 0; part < 2; ++part) {
    const std::string pulled =
        "geoset " + std::to_string(model->parts[part].geoset->id) + ": " + std::to_string(Geo(m, part)->vertexCount);
    EXPECT_NE(std::find(capture->pulls.begin(), capture->pulls.end(), pulled), capture->pulls.end()) << pulled;
  }
}

TEST_F(GrTextModelTest, RandomLinesStayInsideTheirSheetsAndGiveEveryRectangleBack) {
  HGrFont font = Keep(GrFontCreateEx());
  std::mt19937 rng(11);
  const char16_t alphabet[] = {u'_', u' ', u'A', u'g', u'W', u'1', u'!', u'~', char16_t(0x4E00), char16_t(0xFFFF)};
  const float nan = std::nanf("");
  std::vector<HGrModel> models;
  for (int round = 0; round < 60; ++round) {
    std::u16string text(rng() % 700, u' ');
    for (char16_t& ch : text) ch = alphabet[rng() % std::size(alphabet)];
    const float size = std::array<float, 5>{0.5f, 7.5f, 21, 100, 400}[rng() % 5];
    const float origin[3] = {float(int(rng() % 200) - 100), float(int(rng() % 200) - 100), 0};
    // Mostly overlapping the line, now and then beside it or reversed.
    const float left = origin[0] + float(int(rng() % 300) - 100), bottom = origin[1] + float(int(rng() % 40) - 30);
    float clip[4] = {left, bottom, left + float(int(rng() % 4000) - 200), bottom + float(int(rng() % 500) - 20)};
    if (round % 10 == 3) clip[rng() % 4] = nan;
    const unsigned flags = rng() & 0x1FF;
    SCOPED_TRACE(round);
    HGrModel m = GrFontBuildModel(font, text.data(), unsigned(text.size()), size, origin, clip, kWhite, flags);
    ASSERT_NE(m, nullptr);
    models.push_back(m);
    CIGrModel* model = Model(m);
    ASSERT_GE(model->partCount, 1u);
    for (uint32_t part = 0; part < model->partCount; ++part) {
      const CIGrGeosetData* d = Geo(m, part);
      const auto* v = reinterpret_cast<const float*>(d->vertices.Data());
      for (uint32_t i = 0; i < d->vertexCount; ++i) {
        ASSERT_TRUE(v[5 * i + 3] >= 0 && v[5 * i + 3] <= 1 && v[5 * i + 4] >= 0 && v[5 * i + 4] <= 1)
            << "part " << part << " vertex " << i;
      }
    }
  }
  for (HGrModel m : models) HandleClose(m);
  for (CIGrTextureSheet* sheet : GrGlyphCacheGet()->sheets) {
    EXPECT_EQ(sheet->packer.freeArea, 65536u);
    EXPECT_EQ(sheet->packer.liveNodes, 1u);
  }
}

TEST_F(GrTextModelTest, BuiltInLineMatchesItsGolden) {
  HGrFont font = Keep(GrFontCreateEx());
  const unsigned char yellow[4] = {0, 255, 255, 255};
  const std::u16string text = u"Xq 42!";
  PngImage got;
  for (unsigned flags : {0u, unsigned(GR_TEXT_OUTLINE), unsigned(GR_TEXT_SHADOW_DOWN)}) {
    HGrModel m = Keep(GrFontBuildModel(font, text.data(), unsigned(text.size()), 21, kOrigin, kWide, yellow, flags));
    const auto q = Quads(m, 0);
    ASSERT_EQ(q.size(), 1u);
    const uint32_t columns = uint32_t(std::lround(q[0].right - q[0].left)) + 1;
    got.width = columns;
    auto* data = static_cast<CIGrTexture2dData*>(PartTexture(m, 0)->data);
    const auto* px = static_cast<const uint16_t*>(data->pixels[0]);
    // Over a grey ground, so both the glyphs and their outline show.
    for (uint32_t y = 0; y < 21; ++y) {
      for (uint32_t x = 0; x < columns; ++x) {
        const uint16_t p = px[(q[0].sheetY + y) * 256 + q[0].sheetX + x];
        const uint32_t a = (p >> 12 & 15) * 17;
        for (uint32_t shift : {8u, 4u, 0u}) {
          const uint32_t c = (p >> shift & 15) * 17;
          got.rgb.push_back(uint8_t((c * a + 0x60 * (255 - a)) / 255));
        }
      }
      ++got.height;
    }
  }
  // Colour sets round to 4 bits a channel: one step of tolerance.
  EXPECT_EQ(PngCompareGolden("tests/Engine/Graphics/data/GrTextLine.png", got, 17), 0u);
}

}  // namespace

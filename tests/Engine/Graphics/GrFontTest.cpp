// Fonts: the built-in block against the face it was rendered from, ranges and
// their states, the range cache, damaged range files, purging, the level pass,
// the pen and measuring.
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Image/ImgApi.h"
#include "Base/rtl/TimeApi.h"
#include "Host/Font/HostFontApi.h"
#include "support/Png.h"
#include "support/TestAssert.h"
#include "support/graphics/GlyphRecord.h"
#include "support/graphics/GrFontFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the font code with small glyph records built in memory, with range files on disk and with
// the built-in glyph block, then reads the outcome from measured extents, from the log and from
// the font object behind the handle. Records made by GlyphEncode reach a font through
// GrFontTestLoadRange, while ranges added by file name are loaded when a code in them is first
// looked up. Measuring a line also brings the level pass up to date, so glyph profiles are read
// after it. TakeLog empties the log, which is why it is called ahead of a step whose message is
// compared.
class GrFontTest : public GrFontFixture {
 protected:
  // A font of line height 24 with 'A' (a letter) and '1' (not one) as solid
  // blocks 3 wide, from records in memory.
  HGrFont BlockFont() {
    // The pair is glyph width, then line height, the order in which GrFontGetMetrics returns 18
    // and 21 for the built-in font.
    const int metrics[2] = {3, 24};
    HGrFont f = Keep(GrFontCreate(0, metrics));
    GlyphBitmap block;
    block.width = 3;
    block.height = 24;
    // 72 is 3 x 24, one coverage byte per pixel, so the count has to follow any change of the
    // block's size.
    block.coverage.assign(72, 255);
    const std::vector<uint8_t> records = GlyphEncode(block);
    // The end of a range is exclusive: '1' to '2' holds the single code '1'. The order of the two
    // loads fixes the range indexes, and the cache test and the device test rely on '1' being
    // range 0 and 'A' range 1.
    GrFontTestLoadRange(f, u'1', u'2', records.data(), uint32_t(records.size()));
    GrFontTestLoadRange(f, u'A', u'B', records.data(), uint32_t(records.size()));
    return f;
  }
  // The limit of 0xFFFFFFFF lets the whole line fit, so the result is the full extent in the
  // font's own pixels, before any scaling to a text size.
  static uint32_t Extent(HGrFont f, const std::u16string& text, uint32_t flags = 0) {
    return GrFontMeasureLine(GrFontFromHandle(f), text.data(), uint32_t(text.size()), 0xFFFFFFFFu, flags, nullptr);
  }
};

TEST_F(GrFontTest, BuiltInBlockHoldsTheNinetyFourPrintableGlyphs) {
  // The block passes the check of range files: 94 records ending at its end.
  uint32_t offset = 0, records = 0;
  // Records have no index; the length of one gives the start of the next. A length of 0 means a
  // bad record and has to stop the test, since the offset would no longer move and the loop would
  // not end.
  while (offset < g_grBuiltinGlyphBytes) {
    const uint32_t length = FntGlyphCheck(g_grBuiltinGlyphs, g_grBuiltinGlyphBytes, offset);
    ASSERT_GT(length, 0u) << "record " << records;
    const GrGlyphSize size = FntGlyphSize(g_grBuiltinGlyphs + offset);
    EXPECT_LE(size.width, uint32_t(GR_BUILTIN_MAX_WIDTH));
    offset += length;
    ++records;
  }
  EXPECT_EQ(offset, g_grBuiltinGlyphBytes);
  EXPECT_EQ(records, GR_BUILTIN_COUNT);

  HGrFont f = Keep(GrFontCreateEx());
  int metrics[2];
  GrFontGetMetrics(metrics, f);
  EXPECT_EQ(metrics[0], 18);
  EXPECT_EQ(metrics[1], 21);
  CIGrFont* font = GrFontFromHandle(f);
  // The whole 16-bit code range is tried, so a glyph reported for a code outside 33 to 126 fails
  // as surely as a missing one. Code 32 has no glyph: a space is only an advance.
  for (uint32_t c = 0; c < 0x10000; ++c) {
    ASSERT_EQ(GrFontFindGlyph(font, c) != nullptr, c >= 33 && c <= 126) << c;
  }
  EXPECT_EQ(font->ranges[0].end, 127u);
  // Everything else is laid out as a space: (21 + 3) / 4 pixels each.
  for (const std::u16string text : {u" ", u"\u00E9", u"\u4E2D", u"\x7F", u"  \u0100"}) {
    // 24 / 4 gives 6 pixels per code, so the last text, two spaces and a letter without a glyph,
    // measures 18.
    EXPECT_EQ(Extent(f, text), 6u * text.size());
  }
}

TEST_F(GrFontTest, BuiltInGlyphsMatchTheFaceTheyWereRenderedFrom) {
  HostFont* face = HostFontCreate(20, false, false);
  if (!face) GTEST_SKIP() << "the DejaVu face is not installed";
  HostFontMetrics m;
  HostFontGetMetrics(face, &m);
  uint32_t offset = 0, pixels = 0, outliers = 0;
  // The codes run in the order of the records, so `offset` reaches the record of `c` only if it is
  // advanced once per glyph, after the drawing that uses it.
  for (uint32_t c = 33; c <= 126; ++c) {
    GlyphBitmap want;
    ASSERT_TRUE(GlyphFromHostFont(face, c, m.ascent, 21, 18, &want)) << c;
    std::vector<uint8_t> cell(18 * 21, 0);
    const int32_t clip[4] = {0, 0, 18, 21};
    FntGlyphDraw(g_grBuiltinGlyphs, offset, cell.data(), 18, clip);
    offset += FntGlyphCheck(g_grBuiltinGlyphs, g_grBuiltinGlyphBytes, offset);
    for (uint32_t y = 0; y < 21; ++y) {
      for (uint32_t x = 0; x < 18; ++x) {
        // This `face` hides the font of the same name inside the loop; the font is visible again
        // where it is destroyed. It stays 0 outside the glyph's box, because `want` stores
        // coverage for the box alone, from column 0 and row `top`.
        uint8_t face = 0;
        if (x < want.width && y >= want.top && y < want.top + want.height) {
          face = want.coverage[(y - want.top) * want.width + x];
        }
        // Both bytes are turned into level indexes before they are compared, so the tolerance is
        // one level in either direction and not one unit of coverage.
        const int step = int(GlyphLevelIndex(face)) - int(GlyphLevelIndex(cell[y * 18 + x]));
        // Empty pixels count too: 94 cells of 378 pixels make 35,532, so the limit of one in fifty
        // lets 710 pixels differ.
        ++pixels;
        outliers += step > 1 || step < -1;
      }
    }
  }
  HostFontDestroy(face);
  // A newer renderer may move an edge here and there.
  EXPECT_LE(outliers, pixels / 50);
}

TEST_F(GrFontTest, BuiltInGlyphSheetMatchesItsGolden) {
  // 16 glyphs a row in cells of 18 x 21.
  constexpr uint32_t kWidth = 16 * 18, kHeight = 6 * 21;
  // 94 glyphs fill five rows and 14 cells of the sixth; the last two cells keep the zero they get
  // here.
  std::vector<uint8_t> gray(kWidth * kHeight, 0);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < GR_BUILTIN_COUNT; ++i) {
    const int32_t clip[4] = {0, 0, 18, 21};
    // The pointer is the corner of the cell and the stride is that of the sheet, so the clip is
    // relative to the cell. Glyph 17 is in row 1, column 1 and starts at 21 x 288 + 18 = 6066.
    FntGlyphDraw(g_grBuiltinGlyphs, offset, &gray[(i / 16) * 21 * kWidth + (i % 16) * 18], kWidth, clip);
    offset += FntGlyphCheck(g_grBuiltinGlyphs, g_grBuiltinGlyphBytes, offset);
  }
  PngImage got;
  got.width = kWidth;
  got.height = kHeight;
  for (uint8_t v : gray) got.rgb.insert(got.rgb.end(), {v, v, v});
  EXPECT_EQ(PngCompareGolden("tests/Engine/Graphics/data/FntBuiltinGlyphs.png", got, 0), 0u);
}

TEST_F(GrFontTest, RangeCacheSwapsAndAddingARangeClearsIt) {
  HGrFont f = BlockFont();  // ranges 0 ('1') and 1 ('A')
  CIGrFont* font = GrFontFromHandle(f);
  // -1 marks an empty cache entry; loading the two ranges has left both entries unset.
  EXPECT_EQ(font->recent, -1);
  GrFontFindGlyph(font, u'1');
  EXPECT_EQ(font->recent, 0);
  GrFontFindGlyph(font, u'A');
  EXPECT_EQ(font->recent, 1);
  EXPECT_EQ(font->previous, 0);
  EXPECT_NE(GrFontFindGlyph(font, u'1'), nullptr);
  EXPECT_EQ(font->recent, 0) << "a hit in the previous range swaps the entries";
  EXPECT_EQ(font->previous, 1);
  // The range holds 256 codes, 0x100 to 0x1FF, and the 257 in the message below is one more than
  // that. No lookup here reaches the range, so the file name does not matter.
  GrFontAddRange(f, 0x100, 0x200, u"unused.bin");
  EXPECT_EQ(font->recent, -1);
  EXPECT_EQ(font->previous, -1);
  EXPECT_EQ(font->ranges[2].glyphs.mask, 511u) << "the smallest power of two not below 257, less one";
}

// Ranges wider than the table share home slots: every code of a chain must
// still be found, whatever the order of insertion.
TEST_F(GrFontTest, GlyphTableFindsEveryCodeOfACollisionChain) {
  // The slot count is taken from a default table so that the codes collide whatever that size is:
  // with n slots, 7 and 7 + n reduce to the same slot under the mask. Code 8 has the neighbouring
  // home slot and is inserted in the middle, where the chain of 7 may already have spread.
  const uint32_t slots = FntHash().mask + 1;
  const uint32_t codes[] = {7, 7 + slots, 7 + 2 * slots, 8, 7 + 3 * slots};
  FntHash table;
  for (uint32_t i = 0; i < std::size(codes); ++i) {
    GrGlyphEntry entry = {};
    entry.code = uint16_t(codes[i]);
    // A different offset per entry shows that a lookup returned the entry of its own code and not
    // another one of the chain.
    entry.offset = 100 + i;
    FntHashInsert(&table, entry);
  }
  for (uint32_t i = 0; i < std::size(codes); ++i) {
    const GrGlyphEntry* found = FntHashFind(&table, codes[i]);
    ASSERT_NE(found, nullptr) << codes[i];
    EXPECT_EQ(found->offset, 100 + i) << codes[i];
  }
  // This code shares the home slot but was not inserted, so the search has to walk the chain and
  // end with null.
  EXPECT_EQ(FntHashFind(&table, 7 + 4 * slots), nullptr);
}

TEST_F(GrFontTest, MissingRangeFileLogsOnceAndIsNeverRetried) {
  const int metrics[2] = {10, 20};
  HGrFont f = Keep(GrFontCreate(0, metrics));
  GrFontAddRange(f, 0x100, 0x180, u"/nonexistent/xq-font-range.bin");
  TakeLog();
  // Both codes lie in the same range, so the second lookup would log a second message if the first
  // failure were not remembered.
  const std::u16string text = u"\u0120\u0121";
  EXPECT_EQ(Extent(f, text), 10u) << "two spaces of (20 + 3) / 4";
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Failed to load font range 0x100 - 0x180"});
  EXPECT_EQ(GrFontFromHandle(f)->ranges[0].state, uint32_t(GR_RANGE_FAILED));
  Extent(f, text);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GrFontTest, DamagedRangeFilesFailCleanly) {
  GlyphBitmap g;
  g.width = 2;
  g.height = 2;
  g.coverage = {0, 255, 255, 0};
  const std::vector<uint8_t> good = GlyphEncode(g);
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<uint8_t> cut = good;
  cut.pop_back();
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool loads;
  };
  // The range 0x41 to 0x43 needs exactly two records of 2 x 2 pixels. Each damaged case starts
  // with a good record, so the loader has to reject the range after accepting part of it. The run
  // of 4 in the mode case fills the glyph exactly and leaves the mode as the only error, while
  // runs of 3 and 3 cover 6 of 4 pixels.
  const Case cases[] = {
      {"two good records", join({good, good}), true},
      {"mode 7", join({good, GlyphNibbles().Header(0, 2, 2, 7).Long(4).Bytes()}), false},
      {"runs past width x height", join({good, GlyphNibbles().Header(0, 2, 2, 0).Long(3).Long(3).Bytes()}), false},
      {"a record past the data's end", join({good, cut}), false},
      {"one record too many", join({good, good, good}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int metrics[2] = {2, 8};
    HGrFont f = Keep(GrFontCreate(1, metrics));
    TakeLog();
    GrFontTestLoadRange(f, 0x41, 0x43, c.data.data(), uint32_t(c.data.size()));
    CIGrFont* font = GrFontFromHandle(f);
    EXPECT_EQ(font->ranges[0].state, c.loads ? uint32_t(GR_RANGE_LOADED) : uint32_t(GR_RANGE_FAILED));
    EXPECT_EQ(GrFontFindGlyph(font, 0x41) != nullptr, c.loads);
    EXPECT_EQ(GrFontFindGlyph(font, 0x42) != nullptr, c.loads);
    // Taken after both lookups, so the single message also shows that they did not report the
    // failure again.
    const std::vector<std::string> log = TakeLog();
    if (c.loads) {
      EXPECT_TRUE(log.empty());
    } else {
      EXPECT_EQ(log, std::vector<std::string>{"Failed to load font range 0x41 - 0x43"});
      // Measured before the space width is read, since measuring may run the level pass, which
      // settles the widths in the description.
      const uint32_t extent = Extent(f, u"AB");
      EXPECT_EQ(extent, 2 * font->desc.spaceWidth) << "laid out as spaces";
    }
  }
}

TEST_F(GrFontTest, UnusedRangesArePurgedAndReloadedWithANewLevelPass) {
  const std::string path = GlyphWriteSolidRangeFile(2);
  ASSERT_FALSE(path.empty());
  // Widens the path byte by byte, which is right for ASCII paths only.
  std::u16string name(path.begin(), path.end());

  const int metrics[2] = {3, 8};
  HGrFont f = Keep(GrFontCreate(0, metrics));
  GrFontAddRange(f, u'a', u'c', name.c_str());
  CIGrFont* font = GrFontFromHandle(f);
  GrFontRange& range = font->ranges[0];
  EXPECT_EQ(range.state, uint32_t(GR_RANGE_NEW));
  // Lookups stamp a range with the time of the last ended frame, so a frame ends here to make the
  // age count from now.
  GrFontEndFrame();
  Extent(f, u"ab");
  EXPECT_EQ(range.state, uint32_t(GR_RANGE_LOADED));
  EXPECT_EQ(FntHashFind(&range.glyphs, u'b')->profile.profiled, 1u);

  // The clock alone does not age a range: the frame has to end after the clock moves, so that the
  // purge sees the new time. The range is kept at 300,000 ms and goes at 300,001.
  AdvanceMs(GR_FONT_PURGE_MS);
  GrFontEndFrame();
  GrFontPurgeRanges();
  EXPECT_EQ(range.state, uint32_t(GR_RANGE_LOADED)) << "exactly 300,000 ms is kept";
  AdvanceMs(1);
  GrFontEndFrame();
  GrFontPurgeRanges();
  EXPECT_EQ(range.state, uint32_t(GR_RANGE_PURGED));
  EXPECT_EQ(range.data.Count(), 0u);
  EXPECT_EQ(range.glyphs.entries.Count(), 0u);

  // The purge dropped data and table but left the range in the font, so a plain lookup reads the
  // file again. It also marks the font dirty, and the next measuring fills the profile in the
  // entry `b` points to.
  const GrGlyphEntry* b = GrFontFindGlyph(font, u'b');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(range.state, uint32_t(GR_RANGE_LOADED));
  EXPECT_EQ(font->dirty, 1u);
  EXPECT_EQ(b->profile.profiled, 0u) << "not profiled until the next layout";
  Extent(f, u"b");
  EXPECT_EQ(font->dirty, 0u);
  EXPECT_EQ(b->profile.profiled, 1u);
  // The file has to exist until here, because the lookup after the purge reads it a second time.
  unlink(path.c_str());
}

TEST_F(GrFontTest, LevelPassChoosesThresholdsFromTheHistogram) {
  // Coverage: 102 x 10, 151 x 30, 198 x 5, 255 x 40, 0 x 15.
  GlyphBitmap g;
  g.width = 10;
  g.height = 10;
  // The counts add up to the 100 pixels of the glyph. Of the 45 pixels from 1 to 254 the middle
  // one is 151, which is also the most frequent value from there upward. Below 151 only 102
  // occurs. Above it, 198 covers 5 of 45 pixels, so 95 % is reached at 255.
  for (auto [value, count] : {std::pair{102, 10}, {151, 30}, {198, 5}, {255, 40}, {0, 15}}) {
    g.coverage.insert(g.coverage.end(), size_t(count), uint8_t(value));
  }
  const std::vector<uint8_t> records = GlyphEncode(g);
  const int metrics[2] = {10, 30};
  HGrFont f = Keep(GrFontCreate(1, metrics));
  GrFontTestLoadRange(f, u'x', u'y', records.data(), uint32_t(records.size()));
  // A range not loaded yet adds nothing to the histograms.
  GrFontAddRange(f, 0x400, 0x500, u"/nonexistent/xq-cyrillic.bin");
  CIGrFont* font = GrFontFromHandle(f);
  GrFontLevelPass(font);
  const GrFontDescription& d = font->desc;
  EXPECT_EQ(d.c0, 151) << "the peak from the median of 1-254 upward";
  EXPECT_EQ(d.t0, 0);
  EXPECT_EQ(d.t1, 102) << "90 % of 1 to c0 - 1";
  EXPECT_EQ(d.c1, 255) << "95 % of c0 + 1 to 255";
  EXPECT_EQ(d.profileThreshold, 51);
  EXPECT_EQ(d.letterSpacing, 2u);
  // The space follows the line height alone: (30 + 3) / 4 is 8.
  EXPECT_EQ(d.spaceWidth, 8u);
  EXPECT_EQ(FntHashFind(&font->ranges[0].glyphs, u'x')->profile.profiled, 1u);
}

TEST_F(GrFontTest, PenPlacesLettersBoxesAndSpaces) {
  // Blocks 3 wide, line height 24: letter spacing 1, space width 6. Hand-worked
  // extents with spacing s = 1 plain, 2 bold; boxes advance by 0, bold 1.
  HGrFont f = BlockFont();
  struct Case {
    std::u16string text;
    uint32_t flags, extent;
  };
  // "A A" is 4 + 6 + 4 = 14 and in bold 5 + 6 + 5 = 16. "11" is 3 + 3, in bold 4 + 4. 'Z' has no
  // glyph and advances like a space, so "AZA" is 14 as well. An extent of 0 stands for the value
  // of `oneUnderscore`.
  const Case cases[] = {
      {u"A", 0, 4},        {u"AA", 0, 8},        {u"AA", GR_TEXT_BOLD, 10},
      {u"11", 0, 6},       {u"11", GR_TEXT_BOLD, 8}, {u"A A", 0, 14},
      {u"A A", GR_TEXT_BOLD, 16}, {u"AZA", 0, 14},   {u"A1", 0, 7},
      {u"_A", GR_TEXT_MNEMONIC, 4}, {u"A__A", GR_TEXT_MNEMONIC, 0}, {u"A\0A", 0, 4},
  };
  // Two underscores draw one: measured as the text with one underscore, a missing glyph here.
  const uint32_t oneUnderscore = Extent(f, u"A_A");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(Extent(f, c.text, c.flags), c.extent ? c.extent : oneUnderscore);
  }
  uint32_t fit = 0;
  GrFontMeasureLine(GrFontFromHandle(f), u"_A_", 3, 0xFFFFFFFFu, GR_TEXT_MNEMONIC, &fit);
  EXPECT_EQ(fit, 3u) << "markers count as fitting";
}

TEST_F(GrFontTest, MeasureTextFitsAtTheLimitAndNotAPixelLess) {
  HGrFont f = Keep(GrFontCreateEx());
  const std::u16string text = u"Quick, brown fox! 0x7E";
  for (float size : {21.0f, 42.0f, 10.5f}) {
    for (uint32_t n = 1; n <= text.size(); ++n) {
      SCOPED_TRACE("size " + std::to_string(size) + ", n " + std::to_string(n));
      const uint32_t extent = Extent(f, text.substr(0, n));
      // Extents must grow strictly with each character, or a limit equal to one prefix would also
      // admit a longer one and the expected count would not be unique.
      if (n < text.size()) ASSERT_LT(extent, Extent(f, text.substr(0, n + 1)));
      int fit = -1;
      float width = -1;
      // The full text is passed each time and the limit alone cuts it. Sizes 21, 42 and 10.5 scale
      // the line height of 21 by 1, 2 and one half.
      GrFontMeasureText(f, text.data(), unsigned(text.size()), float(extent) * size / 21, size, 0, &fit, &width);
      EXPECT_EQ(fit, int(n));
      EXPECT_FLOAT_EQ(width, size * float(extent) / 21);
      GrFontMeasureText(f, text.data(), unsigned(text.size()), float(extent - 1) * size / 21, size, 0, &fit,
                        nullptr);
      EXPECT_EQ(fit, int(n - 1));
    }
  }
  int fit = -1;
  GrFontMeasureText(f, text.data(), unsigned(text.size()), -5.0f, 21, 0, &fit, nullptr);
  EXPECT_EQ(fit, 0) << "a negative width fits nothing";
  GrFontMeasureText(f, text.data(), unsigned(text.size()), 1e30f, 21, 0, &fit, nullptr);
  EXPECT_EQ(fit, int(text.size())) << "no limit";
  // The count pointer is required, while the width pointer may be null as in the calls above. A
  // size of 0 leaves no scale to convert the limit with.
  EXPECT_XQ_ASSERT(GrFontMeasureText(f, text.data(), 3, 100, 21, 0, nullptr, nullptr), "GrFont");
  EXPECT_XQ_ASSERT(GrFontMeasureText(f, text.data(), 3, 100, 0, 0, &fit, nullptr), "GrFont");
}

TEST_F(GrFontTest, DeviceFramesTakeTheFrameTimeAndTheLastDeviceFreesColourSets) {
  HGrDevice device = MakeDevice();
  HGrFont f = BlockFont();
  const uint8_t colour[4] = {1, 2, 3, 4}, t[2] = {0, 255}, c[2] = {255, 255};
  FntColorGet(PIXEL_ARGB8888, colour, t, c);
  AdvanceMs(16);
  // Read just before the present that ends the frame. The lookup happens 5 ms later and still has
  // to carry this time.
  const uint32_t presentTime = TimeGetMs();
  GrDevicePresent(device);
  AdvanceMs(5);
  GrFontFindGlyph(GrFontFromHandle(f), u'A');
  EXPECT_EQ(GrFontFromHandle(f)->ranges[1].lastUse, presentTime) << "lookups stamp the frame's time";
  EXPECT_EQ(FntColorCount(), 1u) << "one frame ages a set without freeing it";
  CloseDevice(device);
  EXPECT_EQ(FntColorCount(), 0u);
}

}  // namespace

// Text drawing and measuring: a clip only hides pixels, characters the face
// lacks all draw one box, and long texts neither wrap the width nor the pen.
#include "Host/Font/HostFontApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture of three bytes a pixel with no padding between rows, every byte 0x20 at first. The
// bitmap points into the vector's own storage, so it must not be used once this Picture is gone; a
// copy would still draw into the first one's pixels.
struct Picture {
  std::vector<uint8_t> pixels;
  HostBitmap bitmap;
  Picture(uint32_t width, uint32_t height) : pixels(size_t(width) * height * 3, 0x20) {
    bitmap = {pixels.data(), width, height, width * 3};
  }
  const uint8_t* At(uint32_t x, uint32_t y) const { return &pixels[size_t(y) * bitmap.stride + x * 3]; }
};

class HostFontTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs, then with font_ null.
    font_ = HostFontCreate(-16, false, true);
    if (!font_) GTEST_SKIP() << "the face file is not installed";
  }
  void TearDown() override { HostFontDestroy(font_); }
  HostFont* font_ = nullptr;
};

// Each case draws the text twice from the same pen, once clipped to the whole picture and once to
// its own clip. Inside the clip both must match byte for byte; outside it the background must be
// untouched.
TEST_F(HostFontTest, ClipHidesPixelsAndChangesNoOther) {
  const std::u16string text = u"Wg_|y\u00C9 quick";
  struct Case {
    const char* name;
    int32_t x;
    HostRect clip;
  };
  // Right and bottom are exclusive: {20, 0, 21, 24} lets through column 20 alone, and {0, 16, 120,
  // 24} rows 16 to 23.
  const Case cases[] = {
      {"inside", 4, {10, 3, 50, 15}},
      {"past every edge", 4, {-100, -100, 1000, 1000}},
      {"text starting left of the picture", -30, {0, 0, 40, 24}},
      {"one column", 4, {20, 0, 21, 24}},
      {"underline rows only", 4, {0, 16, 120, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture whole(120, 24), clipped(120, 24);
    const HostRect all = {0, 0, 120, 24};
    HostFontDraw(font_, &whole.bitmap, &all, c.x, 2, 0x0080FF, text.data(), text.size());
    HostFontDraw(font_, &clipped.bitmap, &c.clip, c.x, 2, 0x0080FF, text.data(), text.size());
    int inked = 0;
    for (uint32_t y = 0; y < 24; ++y) {
      for (uint32_t x = 0; x < 120; ++x) {
        // The casts matter: compared as unsigned, a clip edge of -100 would become a huge number
        // and no pixel would count as inside.
        const bool inside = int32_t(x) >= c.clip.left && int32_t(x) < c.clip.right &&
                            int32_t(y) >= c.clip.top && int32_t(y) < c.clip.bottom;
        static const uint8_t kBackground[3] = {0x20, 0x20, 0x20};
        const uint8_t* want = inside ? whole.At(x, y) : kBackground;
        ASSERT_EQ(std::memcmp(clipped.At(x, y), want, 3), 0) << x << "," << y;
        inked += inside && whole.At(x, y)[0] != 0x20;
      }
    }
    EXPECT_GT(inked, 0);  // the case draws something inside its clip
  }
}

TEST_F(HostFontTest, MissingCharactersDrawOneBox) {
  // Private-use characters: the face has none of them.
  std::u16string many;
  for (char16_t c = 0xE000; c < 0xE000 + 2000; ++c) many += c;
  const std::u16string one(1, u'\uE123');
  const int32_t width = HostFontMeasure(font_, one.data(), 1, INT32_MAX, nullptr);
  ASSERT_GT(width, 0);
  EXPECT_EQ(HostFontMeasure(font_, many.data(), many.size(), INT32_MAX, nullptr),
            width * int32_t(many.size()));

  Picture a(40, 24), b(40, 24);
  const HostRect all = {0, 0, 40, 24};
  HostFontDraw(font_, &a.bitmap, &all, 2, 2, 0xFFFFFF, one.data(), 1);
  HostFontDraw(font_, &b.bitmap, &all, 2, 2, 0xFFFFFF, many.data() + 500, 1);
  EXPECT_EQ(a.pixels, b.pixels);
  // Two blank pictures would be equal as well, so the box must also differ from an untouched one.
  EXPECT_NE(a.pixels, Picture(40, 24).pixels);
}

TEST(HostFont, GlyphCoverageIsWhatDrawingPaints) {
  HostFont* font = HostFontCreate(-16, false, false);
  if (!font) GTEST_SKIP() << "the face file is not installed";
  // White over black paints each pixel with the coverage itself.
  for (char16_t c : {u'A', u'g', u'\u00C9', u'\uE123', u'.'}) {
    SCOPED_TRACE(int(c));
    HostGlyphInfo info;
    const size_t bytes = HostFontGlyphCoverage(font, c, &info, nullptr, 0);
    ASSERT_EQ(bytes, size_t(info.width) * info.rows);
    ASSERT_GT(bytes, 0u);
    std::vector<uint8_t> coverage(bytes, 0x5A);
    // bytes is at least 1 here, so the subtraction cannot wrap. The 0x5A filler shows whether the
    // call with the short buffer wrote anything.
    std::vector<uint8_t> small(bytes - 1, 0x5A);
    EXPECT_EQ(HostFontGlyphCoverage(font, c, &info, small.data(), small.size()), bytes);
    EXPECT_EQ(small, std::vector<uint8_t>(bytes - 1, 0x5A)) << "too small a buffer is left alone";
    HostFontGlyphCoverage(font, c, &info, coverage.data(), coverage.size());
    EXPECT_EQ(HostFontMeasure(font, &c, 1, INT32_MAX, nullptr), info.advance);

    HostFontMetrics m;
    HostFontGetMetrics(font, &m);
    Picture p(48, 48);
    std::fill(p.pixels.begin(), p.pixels.end(), 0);
    const HostRect all = {0, 0, 48, 48};
    const int32_t x0 = 10, y0 = 8;
    HostFontDraw(font, &p.bitmap, &all, x0, y0, 0xFFFFFF, &c, 1);
    // The pen's y is the top of the line: the baseline lies ascent rows lower, and the glyph's
    // first row info.top above that. With an ascent of 13 and a top of 10, it lands on y = 8 + 13
    // - 10 = 11.
    const int32_t left = x0 + info.left, top = y0 + m.ascent - info.top;
    uint32_t painted = 0;
    for (uint32_t y = 0; y < 48; ++y) {
      for (uint32_t x = 0; x < 48; ++x) {
        const int32_t gx = int32_t(x) - left, gy = int32_t(y) - top;
        if (gx < 0 || gy < 0 || gx >= int32_t(info.width) || gy >= int32_t(info.rows)) continue;
        ASSERT_EQ(p.At(x, y)[0], coverage[size_t(gy) * info.width + size_t(gx)]) << x << "," << y;
        painted += p.At(x, y)[0] != 0;
      }
    }
    EXPECT_GT(painted, 0u);
  }
  HostFontDestroy(font);
}

TEST(HostFont, LongTextsStayInRange) {
  HostFont* font = HostFontCreate(-1000, true, true);
  if (!font) GTEST_SKIP() << "the face file is not installed";
  // Full blocks of about 700 pixels each: the run passes 2^31 pixels.
  const std::u16string text(4'000'000, u'\u2588');
  size_t fit = 0;
  // 4,000,000 blocks of some 700 pixels come to about 2,800,000,000, past INT32_MAX, so the width
  // stops there. The limit of 100000 holds about 142 of them, hence the bounds on fit.
  EXPECT_EQ(HostFontMeasure(font, text.data(), text.size(), 100000, &fit), INT32_MAX);
  EXPECT_GT(fit, 0u);
  EXPECT_LT(fit, 200u);
  // Drawn from far left of the picture: only the glyphs over it cost time,
  // and the blocks there cover it.
  HostFontMetrics m;
  HostFontGetMetrics(font, &m);
  Picture p(64, 64);
  const HostRect all = {0, 0, 64, 64};
  // The baseline is put at y = 300, so the picture's 64 rows lie inside the tall blocks. From x =
  // -2,000,000,000 about 2,857,000 blocks pass before the picture begins, fewer than the 4,000,000
  // there are.
  HostFontDraw(font, &p.bitmap, &all, -2'000'000'000, 300 - m.ascent, 0xFFFFFF, text.data(),
               text.size());
  EXPECT_EQ(p.At(0, 0)[0], 0xFF);
  EXPECT_EQ(p.At(63, 63)[2], 0xFF);
  HostFontDestroy(font);
}

}  // namespace

// Glyph records: the reader against records from the encoder and by hand, the
// check that refuses damaged records, drawing under clips, ink profiles, and
// the coverage histogram.
#include "Engine/Graphics/FntInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GlyphRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Decoded {
  uint32_t top = 0, width = 0, height = 0;
  std::vector<uint8_t> values;
  uint32_t bytes = 0;  // the record's length as the reader ends it
};

// Reads pixel by pixel until the reader reports the end, and only then takes the position, since
// the record's length is known once its last run is consumed.
Decoded Decode(const std::vector<uint8_t>& record) {
  FntRle r;
  FntRleOpen(&r, record.data());
  Decoded d{r.top, r.width, r.height, {}, 0};
  uint8_t v;
  while (FntRleRead(&r, &v)) d.values.push_back(v);
  d.bytes = uint32_t(FntRleCurrent(&r) - record.data());
  return d;
}

// A nibble of 15 adds 15 and asks for another; the first one below 15 adds itself plus 1 and ends
// the count. So 15, 15, 3 is 15 + 15 + 3 + 1 = 34, and a count can't be less than 1.
TEST(FntRle, LongCountsAddNibblesAfterEachFifteen) {
  struct Case {
    std::vector<uint32_t> nibbles;
    uint32_t length;
  };
  const Case cases[] = {{{0}, 1}, {{14}, 15}, {{15, 0}, 16}, {{15, 15, 3}, 34}, {{15, 15, 15, 14}, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    GlyphNibbles n;
    // The glyph is one row exactly as wide as the run, so the run fills it and the second
    // FntRleReadRun must fail.
    n.Header(0, c.length, 1, FNT_MODE_HIGH);
    for (uint32_t nibble : c.nibbles) n.Raw(nibble);
    const std::vector<uint8_t> record = n.Bytes();
    FntRle r;
    FntRleOpen(&r, record.data());
    uint8_t value = 0;
    uint32_t length = 0;
    ASSERT_TRUE(FntRleReadRun(&r, &value, &length));
    EXPECT_EQ(value, 255);
    EXPECT_EQ(length, c.length);
    EXPECT_FALSE(FntRleReadRun(&r, &value, &length));
    // On a good record the check returns its length in bytes; 0 means refusal.
    EXPECT_EQ(FntGlyphCheck(record.data(), uint32_t(record.size()), 0), record.size());
  }
}

TEST(FntRle, ModesGiveTheirRunValues) {
  struct Case {
    const char* name;
    GlyphNibbles record;
    std::vector<uint8_t> values;
  };
  // In mode 1 a nibble is a level index, and indexes 1 to 14 stand for a single pixel. Here 3
  // gives one 141, 15 with count 2 gives two 255s, 0 with count 1 one 0, and 7, 1 and 14 one pixel
  // each: 7 in all.
  const Case cases[] = {
      {"mode 15, one run covers the glyph", GlyphNibbles().Header(2, 3, 2, FNT_MODE_HIGH).Long(6),
       {255, 255, 255, 255, 255, 255}},
      {"mode 0 starts at 0 and alternates", GlyphNibbles().Header(0, 3, 2, FNT_MODE_LOW).Long(2).Long(3).Long(1),
       {0, 0, 255, 255, 255, 0}},
      {"mode 1: index runs, long counts for 0 and 15 only",
       GlyphNibbles().Header(0, 7, 1, FNT_MODE_LEVELS).Raw(3).Raw(15).Long(2).Raw(0).Long(1).Raw(7).Raw(1).Raw(14),
       {141, 255, 255, 0, 189, 102, 247}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> record = c.record.Bytes();
    const Decoded d = Decode(record);
    EXPECT_EQ(d.values, c.values);
    EXPECT_EQ(d.bytes, record.size());
    const GrGlyphSize size = FntGlyphSize(record.data());
    EXPECT_EQ(size.width * size.height, c.values.size());
  }
}

TEST(FntRle, EncoderRoundTripsQuantisedBitmaps) {
  std::mt19937 rng(72);
  for (int round = 0; round < 300; ++round) {
    GlyphBitmap g;
    g.top = rng() % 128;
    g.width = 1 + rng() % 40;
    g.height = 1 + rng() % 40;
    // Every third round uses 0 and 255 alone, the others any byte, so both two-level and
    // many-level bitmaps are encoded.
    const bool twoLevel = round % 3 == 0;
    g.coverage.resize(size_t(g.width) * g.height);
    // Runs of one value, as glyphs have them, so long counts get long.
    uint8_t value = 0;
    for (uint8_t& c : g.coverage) {
      if (rng() % 6 == 0) value = twoLevel ? uint8_t(rng() % 2 ? 255 : 0) : uint8_t(rng() % 256);
      c = value;
    }
    const std::vector<uint8_t> record = GlyphEncode(g);
    const Decoded d = Decode(record);
    ASSERT_EQ(d.top, g.top);
    ASSERT_EQ(d.width, g.width);
    ASSERT_EQ(d.height, g.height);
    ASSERT_EQ(d.bytes, record.size()) << "the record ends at the byte of its last nibble";
    for (size_t i = 0; i < g.coverage.size(); ++i) {
      // The record stores 16 levels, so the comparison is with the nearest stored level chosen by
      // GlyphLevelIndex, not with the original byte.
      ASSERT_EQ(d.values[i], kGlyphLevels[GlyphLevelIndex(g.coverage[i])]) << "round " << round << " pixel " << i;
    }
    ASSERT_EQ(FntGlyphCheck(record.data(), uint32_t(record.size()), 0), record.size());
    // The header of a record stays valid: skipping part of it lands where reading would.
    FntRle a, b;
    FntRleOpen(&a, record.data());
    FntRleOpen(&b, record.data());
    // The range includes the full pixel count; then both readers stand at the end and both reads
    // must fail.
    const uint32_t skip = rng() % (g.width * g.height + 1);
    ASSERT_TRUE(FntRleSkip(&a, skip));
    uint8_t va = 0, vb = 0;
    for (uint32_t i = 0; i < skip; ++i) FntRleRead(&b, &vb);
    // b still holds the value of its last skipped pixel. Clearing both keeps that leftover from
    // causing a mismatch when the reads fail.
    va = vb = 0;
    EXPECT_EQ(FntRleRead(&a, &va), FntRleRead(&b, &vb));
    EXPECT_EQ(va, vb);
  }
}

TEST(FntRle, SkipPastTheEndReportsRunningOut) {
  const std::vector<uint8_t> record = GlyphNibbles().Header(0, 2, 2, FNT_MODE_LOW).Long(4).Bytes();
  FntRle r;
  FntRleOpen(&r, record.data());
  EXPECT_FALSE(FntRleSkip(&r, 5));
  // The failed skip has already moved the reader, so the record is opened again before the exact
  // skip.
  FntRleOpen(&r, record.data());
  EXPECT_TRUE(FntRleSkip(&r, 4));
  uint8_t v;
  EXPECT_FALSE(FntRleRead(&r, &v));
}

TEST(FntRle, CheckRefusesDamagedRecords) {
  std::vector<uint8_t> manyFifteens = GlyphNibbles().Header(0, 4, 4, FNT_MODE_HIGH).Bytes();
  manyFifteens.resize(manyFifteens.size() + 4000, 0xFF);  // a count of 120,000 nibbles' worth
  // The runs cover 20 of the 64 pixels, so the reader would need nibbles beyond the last byte.
  std::vector<uint8_t> cut = GlyphNibbles().Header(0, 8, 8, FNT_MODE_LOW).Long(10).Long(10).Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  // The run cases overshoot narrowly: 3 + 2 = 5 pixels in a glyph of 4, and a run of 3 in a glyph
  // of 2.
  const Case cases[] = {
      {"mode 7", GlyphNibbles().Header(0, 2, 2, 7).Long(4).Bytes()},
      {"mode 2", GlyphNibbles().Header(0, 2, 2, 2).Raw(0).Raw(0).Bytes()},
      {"runs past width x height", GlyphNibbles().Header(0, 2, 2, FNT_MODE_LOW).Long(3).Long(2).Bytes()},
      {"a mode-1 run past the glyph", GlyphNibbles().Header(0, 2, 1, FNT_MODE_LEVELS).Raw(15).Long(3).Bytes()},
      {"a record past the data's end", cut},
      {"a header cut short", {0x89}},
      {"a count of fifteens without end", manyFifteens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FntGlyphCheck(c.data.data(), uint32_t(c.data.size()), 0), 0u);
  }
  const std::vector<uint8_t> good = GlyphNibbles().Header(0, 2, 2, FNT_MODE_LOW).Long(4).Bytes();
  EXPECT_EQ(FntGlyphCheck(good.data(), uint32_t(good.size()), uint32_t(good.size())), 0u) << "offset at the end";
}

TEST(FntRle, DrawKeepsTheLargerValueInsideTheClip) {
  GlyphBitmap g;
  g.top = 2;
  g.width = 5;
  g.height = 4;
  // 7 and 16 share no factor, so the first 16 pixels take each level once and the last 4 repeat
  // the first ones.
  for (uint32_t i = 0; i < 20; ++i) g.coverage.push_back(kGlyphLevels[(i * 7) % 16]);
  const std::vector<uint8_t> record = GlyphEncode(g);
  struct Case {
    const char* name;
    int32_t clip[4];  // glyph columns left, right; line rows top, bottom
  };
  const Case cases[] = {
      {"whole line", {0, 0, 5, 8}},   {"columns 1 to 3", {1, 0, 4, 8}}, {"rows inside the glyph", {0, 3, 5, 5}},
      {"right past the glyph", {2, 1, 9, 7}}, {"above the glyph", {0, 0, 5, 2}}, {"left past the width", {5, 0, 8, 8}},
      {"below the glyph", {0, 6, 5, 9}}, {"starting left of and above the line", {-2, -1, 4, 6}},
  };
  constexpr uint32_t kPitch = 12, kRows = 10;
  // The fill lies between two levels, 141 and 189, so some glyph pixels replace it and others lose
  // to it.
  constexpr uint8_t kFill = 150;  // what is already there; the larger value stays
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(kPitch * kRows, kFill);
    FntGlyphDraw(record.data(), 0, buffer.data(), kPitch, c.clip);
    for (uint32_t row = 0; row < kRows; ++row) {
      for (uint32_t col = 0; col < kPitch; ++col) {
        // Buffer position (0, 0) is the clip's left and top corner, not the glyph's. With clip
        // left 1, buffer column 0 shows glyph column 1; with left -2, glyph column 0 lands in
        // buffer column 2.
        const int32_t lineRow = int32_t(row) + c.clip[1], glyphCol = int32_t(col) + c.clip[0];
        const int32_t glyphRow = lineRow - int32_t(g.top);
        uint8_t want = kFill;
        if (lineRow < c.clip[3] && glyphCol >= 0 && glyphCol < c.clip[2] && glyphCol < 5 && glyphRow >= 0 &&
            glyphRow < 4) {
          want = std::max(kFill, g.coverage[size_t(glyphRow) * 5 + size_t(glyphCol)]);
        }
        ASSERT_EQ(buffer[row * kPitch + col], want) << "row " << row << " col " << col;
      }
    }
  }
}

TEST(FntRle, ProfilesMeasureInkPerBand) {
  // Line height 8, glyph from line row 0 to 7: band = row / 2. Ink (255) at
  // columns 1-2 in rows 0-1, none in rows 2-3, column 4 in row 5, all in row 7.
  GlyphBitmap g;
  g.width = 6;
  g.height = 8;
  g.coverage.assign(48, 0);
  g.coverage[1] = g.coverage[2] = g.coverage[6 + 2] = 255;
  g.coverage[5 * 6 + 4] = 255;
  // If this pixel counted, band 2 would start at column 3 with width 2 instead of column 4 with
  // width 1.
  g.coverage[4 * 6 + 3] = 102;  // below the threshold
  for (int c = 0; c < 6; ++c) g.coverage[7 * 6 + c] = 255;
  const std::vector<uint8_t> record = GlyphEncode(g);
  const int32_t metrics[2] = {6, 8};
  GrGlyphEntry e = {};
  FntGlyphProfile(record.data(), &e, metrics, 127, 1);
  EXPECT_EQ(e.profile.profiled, 1u);
  // A band without ink is marked by a left edge of 0xFFFFFFFF and width 0, which keeps it apart
  // from ink starting at column 0.
  const uint32_t left[4] = {1, 0xFFFFFFFFu, 4, 0};
  const uint32_t width[4] = {2, 0, 1, 6};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e.profile.left[k], left[k]) << "band " << k;
    EXPECT_EQ(e.profile.width[k], width[k]) << "band " << k;
  }
  // With the last argument 0 no ink is measured: each band reports the full glyph width from
  // column 0.
  FntGlyphProfile(record.data(), &e, metrics, 127, 0);
  EXPECT_EQ(e.profile.profiled, 0u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e.profile.left[k], 0u);
    EXPECT_EQ(e.profile.width[k], 6u);
  }
  // A glyph reaching below its line (top 6, height 8, line 8) counts in the last band.
  g.top = 6;
  const std::vector<uint8_t> low = GlyphEncode(g);
  FntGlyphProfile(low.data(), &e, metrics, 127, 1);
  EXPECT_EQ(e.profile.left[3], 0u);
  EXPECT_EQ(e.profile.width[3], 6u);
}

// Builds a one-row glyph from (level index, pixel count) pairs, kept in the given order; an index
// may occur more than once.
std::vector<uint8_t> LevelsRecord(const std::vector<std::pair<uint32_t, uint32_t>>& indexCounts) {
  GlyphBitmap g;
  for (auto [index, count] : indexCounts) g.coverage.insert(g.coverage.end(), count, kGlyphLevels[index]);
  g.width = uint32_t(g.coverage.size());
  g.height = 1;
  return GlyphEncode(g);
}

TEST(FntHist, PeakAndPercentile) {
  // The range checks at the end of the test expect an assert that throws, so the hook has to be in
  // place first.
  XqInstallThrowingAssertHook();
  // Two records: 102 x 4, 121 x 4, 0 x 9 and 255 x 2.
  std::vector<uint8_t> data = LevelsRecord({{1, 2}, {2, 4}, {0, 9}, {1, 2}});
  const std::vector<uint8_t> second = LevelsRecord({{15, 2}});
  data.insert(data.end(), second.begin(), second.end());
  // The records lie back to back with no table of offsets, so the build must find each next record
  // from the end of the one before.
  FntHistBuild(data.data(), data.data() + data.size());
  EXPECT_EQ(FntHistCount(0), 9u);
  EXPECT_EQ(FntHistCount(102), 4u);
  EXPECT_EQ(FntHistCount(121), 4u);
  EXPECT_EQ(FntHistCount(255), 2u);
  EXPECT_EQ(FntHistPeak(1, 254), 102u) << "a tie goes to the lowest value";
  EXPECT_EQ(FntHistPeak(0, 255), 0u);
  EXPECT_EQ(FntHistPeak(103, 200), 121u);
  struct Case {
    uint32_t lo, hi, percent, result;
  };
  // The target is the range's total times percent / 100, rounded down, and the result is the first
  // value whose running count exceeds it. Values 1 to 254 total 8: 49 % gives 3, passed by the 4
  // pixels of 102, while 50 % gives 4, passed only at 121. For 1 to 255 at 100 % the target is the
  // whole total of 10, which no count exceeds.
  const Case cases[] = {
      {1, 254, 50, 121},  // target 4: 102's 4 do not exceed it
      {1, 254, 49, 102},  // target 3
      {1, 255, 100, 255}, // the walk ends: hi
      {130, 250, 50, 130}, // empty: lo
      {0, 255, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FntHistPercentile(c.lo, c.hi, c.percent), c.result) << c.lo << "-" << c.hi << " " << c.percent;
  }
  EXPECT_XQ_ASSERT(FntHistPeak(5, 4), "FntHist");
  EXPECT_XQ_ASSERT(FntHistPercentile(5, 4, 50), "FntHist");
}

// The total times 100 would be 4,295,884,800, beyond 32 bits; one glyph fewer would still fit.
// Dividing by 100 first avoids this but drops the remainder, and the zero count is chosen to fall
// between the two targets.
TEST(FntHist, LargeTotalsTakeTheTargetFromTheHundredth) {
  // 2,622 glyphs of 128 x 128: a total of 42,958,848, above the bound. The
  // target of 50 % is then 429,588 x 50 = 21,479,400, where the exact half is
  // 21,479,424; 0 has 21,479,410, so only the coarse target picks 0.
  constexpr uint32_t kPixels = 128 * 128, kGlyphs = 2622, kZeros = 21479410;
  std::vector<uint8_t> data;
  uint32_t zerosLeft = kZeros;
  for (uint32_t i = 0; i < kGlyphs; ++i) {
    GlyphNibbles n;
    // Zeros fill glyphs from the front: 1,310 whole ones, then one with 16,370 zeros and 14 pixels
    // of 255, then 1,311 without any.
    const uint32_t zeros = std::min(zerosLeft, kPixels);
    zerosLeft -= zeros;
    // Mode 0 opens with a run of 0 at least one pixel long, so a glyph without zeros needs the
    // all-255 mode.
    if (zeros == 0) {
      n.Header(0, 128, 128, FNT_MODE_HIGH).Long(kPixels);
    } else {
      n.Header(0, 128, 128, FNT_MODE_LOW).Long(zeros);
      // A run of length 0 can't be written, so a glyph full of zeros gets no second run.
      if (zeros < kPixels) n.Long(kPixels - zeros);
    }
    const std::vector<uint8_t> record = n.Bytes();
    data.insert(data.end(), record.begin(), record.end());
  }
  FntHistBuild(data.data(), data.data() + data.size());
  ASSERT_EQ(FntHistCount(0), kZeros);
  ASSERT_EQ(FntHistCount(0) + FntHistCount(255), kPixels * kGlyphs);
  // With the exact half as target, 0 would fall 14 pixels short and the answer would be 255.
  EXPECT_EQ(FntHistPercentile(0, 255, 50), 0u);
}

}  // namespace

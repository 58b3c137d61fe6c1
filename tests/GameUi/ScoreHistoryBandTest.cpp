// The score history graph's arithmetic: samples under the labels of their
// time, the scroll range, the labels' texts and places, the band's budgets
// and its geometry.
#include "Base/rtl/StrApi.h"
#include "Game/Windows/Party/ScoreHistoryApi.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::string Label(uint32_t seconds) {
  wchar text[32] = {};
  ScoreLabelText(seconds, text, 32);
  std::string out;
  for (const wchar* c = text; *c; ++c) out += char(*c);
  return out;
}

struct Band {
  std::vector<ScoreBandVertex> vertices;
  std::vector<uint16_t> indices;
  uint32_t written = 0;
};
Band Build(const std::vector<uint32_t>& samples, uint32_t offset, float width, float height = 128) {
  Band b;
  const ScoreBandBudget budget = ScoreBandBudgetOf(uint32_t(samples.size()), offset, width);
  b.vertices.resize(budget.vertices);
  b.indices.resize(budget.indices);
  b.written = ScoreBandBuild(samples.data(), uint32_t(samples.size()), offset, width, height, b.vertices.data(),
                             b.indices.data(), budget);
  return b;
}

// A label shows only whole inside the view: one cut by its left or right
// edge is left out.
TEST(ScoreHistoryBandTest, ALabelShowsOnlyWholeInsideTheView) {
  struct Case {
    uint32_t x, offset;
    float labelWidth, width;
    bool shown;
  };
  const Case cases[] = {
      {64, 64, 20, 100, true},    // at the left edge
      {64, 65, 20, 100, false},   // one unit cut at the left
      {128, 64, 20, 100, true},   // ends 16 before the right edge
      {160, 64, 20, 100, false},  // its last 16 units past the right edge
      {144, 64, 20, 100, true},   // ends at the right edge
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScoreLabelShown(ScoreLabelPlace{c.x, 0}, c.labelWidth, c.offset, c.width), c.shown)
        << c.x << " in " << c.offset << " + " << c.width;
}

TEST(ScoreHistoryBandTest, SamplesLieUnderTheLabelOfTheirTime) {
  // The sample at 30 s is the 15th; a label every 30 s lies every 32 units.
  EXPECT_FLOAT_EQ(ScoreSampleX(15), 32.0f);
  EXPECT_FLOAT_EQ(ScoreSampleX(1800), 3840.0f) << "3,600 s: under the label 1:00:00";
  ScoreLabelPlace places[64];
  const uint32_t n = ScoreLabelPlaces(3840, 100, places, 64);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(places[0].x, 3840u);
  EXPECT_EQ(places[0].seconds, 3600u);
  EXPECT_EQ(Label(places[0].seconds), "1:00:00");
  // An offset of 65 draws from sample 31 (f = 30) at x = 66.13.
  EXPECT_EQ(ScoreFirstSample(64), 30u);
  EXPECT_NEAR(ScoreSampleX(ScoreFirstSample(64) + 1), 66.1333f, 1e-3);
}

TEST(ScoreHistoryBandTest, ScrollRangeOfSamplesAndWidth) {
  struct Case {
    uint32_t samples;
    float width;
    uint32_t range;
  };
  for (const Case& c : {Case{0, 400, 0}, Case{187, 400, 0}, Case{188, 400, 2}, Case{1800, 400, 3440},
                        Case{1800, 400.9f, 3440}, Case{1, 0, 3}}) {
    SCOPED_TRACE(std::to_string(c.samples) + " in " + std::to_string(c.width));
    EXPECT_EQ(ScoreScrollRange(c.samples, c.width), c.range);
  }
}

TEST(ScoreHistoryBandTest, LabelTextsAndPlaces) {
  struct Case {
    uint32_t seconds;
    const char* text;
  };
  for (const Case& c : {Case{0, "00:00"}, Case{30, "00:30"}, Case{3599, "59:59"}, Case{3600, "1:00:00"},
                        Case{36930, "10:15:30"}})
    EXPECT_EQ(Label(c.seconds), c.text) << c.seconds;
  // Independent of the C locale's numbers.
  const char* was = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = was ? was : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(Label(3600), "1:00:00");
    EXPECT_EQ(Label(30), "00:30");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  // From the offset rounded down to 32, while below floor(width) + start + 32.
  ScoreLabelPlace places[16];
  ASSERT_EQ(ScoreLabelPlaces(65, 100.5f, places, 16), 5u);
  std::vector<uint32_t> xs, seconds;
  for (uint32_t i = 0; i < 5; ++i) xs.push_back(places[i].x), seconds.push_back(places[i].seconds);
  EXPECT_EQ(xs, (std::vector<uint32_t>{64, 96, 128, 160, 192}));
  EXPECT_EQ(seconds, (std::vector<uint32_t>{60, 90, 120, 150, 180}));
}

TEST(ScoreHistoryBandTest, BudgetsBySamplesOffsetAndWidth) {
  struct Case {
    uint32_t samples, offset;
    float width;
    uint32_t vertices, indices;
  };
  const Case cases[] = {
      {0, 0, 400, 0, 0},     {1, 0, 400, 0, 0},       {2, 0, 400, 4, 6},     {3, 0, 400, 7, 15},
      {31, 64, 400, 0, 0},   {32, 64, 400, 4, 6},     {10, 0, 2, 4, 6},      {1000, 0, 100, 298, 888},
      {1000, 0, 0.5f, 0, 0}, {100000, 0, 50000, 65533, 196593},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " from " + std::to_string(c.offset) + " in " + std::to_string(c.width));
    const ScoreBandBudget b = ScoreBandBudgetOf(c.samples, c.offset, c.width);
    EXPECT_EQ(b.vertices, c.vertices);
    EXPECT_EQ(b.indices, c.indices);
  }
}

TEST(ScoreHistoryBandTest, BandFillsItsBudgetWithAThreeUnitStrip) {
  struct Case {
    const char* what;
    std::vector<uint32_t> samples;
    uint32_t offset;
    float width;
  };
  std::vector<uint32_t> saw, flat(40, 100), jagged;
  for (uint32_t i = 0; i < 60; ++i) saw.push_back(i % 10 < 5 ? i % 10 * 20 : (10 - i % 10) * 20);
  for (uint32_t i = 0; i < 60; ++i) jagged.push_back((i * 37) % 256);
  const Case cases[] = {
      {"level", flat, 0, 400},         {"two samples", {10, 200}, 0, 400},
      {"slow slopes", saw, 0, 400},    {"sharp bends", {0, 0, 0, 255, 255, 0, 0, 128, 128, 128}, 0, 400},
      {"jagged, scrolled", jagged, 66, 400},
      {"cut by the width", jagged, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Band b = Build(c.samples, c.offset, c.width);
    EXPECT_EQ(b.written, b.indices.size());
    const uint32_t f = ScoreFirstSample(c.offset);
    for (const ScoreBandVertex& v : b.vertices) {
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
      EXPECT_GE(v.x, ScoreSampleX(f) - 2);
      EXPECT_LE(v.x, ScoreSampleX(uint32_t(c.samples.size())) + 3);
      EXPECT_EQ(v.zero[0] | v.zero[1] | v.zero[2], 0u);
    }
    for (uint16_t i : b.indices) ASSERT_LT(i, b.vertices.size());
  }
}

TEST(ScoreHistoryBandTest, StraightRunsAreThreeUnitsThickAndBendsAreFilled) {
  // Level: every pair of a sample lies 3 units apart, straight across.
  const Band level = Build(std::vector<uint32_t>(12, 100), 0, 400);
  for (size_t i = 2; i + 1 < level.vertices.size(); i += 3) {
    const ScoreBandVertex &a = level.vertices[i], &b = level.vertices[i + 1];
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 3.0, 1e-4) << i;
  }
  // A sharp rise and its fall: each bend adds a triangle of real area on
  // the outer side (both signs of the change).
  const Band bend = Build({50, 50, 50, 250, 250, 250, 50, 50}, 0, 400, 255);
  uint32_t filled = 0;
  for (size_t t = 0; t + 2 < bend.indices.size(); t += 3) {
    const ScoreBandVertex &a = bend.vertices[bend.indices[t]], &b = bend.vertices[bend.indices[t + 1]],
                          &c = bend.vertices[bend.indices[t + 2]];
    const float area = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    if (t % 9 == 6 && area > 0.1f) ++filled;
  }
  EXPECT_EQ(filled, 4u) << "the bends at the rise's foot and top and the fall's top and foot";
}

}  // namespace

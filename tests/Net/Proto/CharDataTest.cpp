// The packed character word, levels, rank costs and prices.
#include "Net/Proto/CharDataApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

TEST(CharData, FieldTable) {
  struct Case {
    uint32_t field, shift, width;
  };
  const Case table[] = {{0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4},
                        {4, 30, 2}, {5, 1, 4},  {6, 0, 1},  {7, 5, 5}};
  uint32_t covered = 0;
  for (const Case& c : table) {
    SCOPED_TRACE(c.field);
    // Field 0, 5 bits wide at bit 15, gives 0x1F << 15 = 0xF8000.
    const uint32_t mask = ((1u << c.width) - 1) << c.shift;
    // A value too large for its field is cut to the width and does not spill into the neighbours.
    EXPECT_EQ(CharDataSetField(c.field, 0xFFFFFFFF), mask);
    EXPECT_EQ(CharDataGetField(c.field, mask), (1u << c.width) - 1);
    // All bits outside the field are set, and none may leak into the value.
    EXPECT_EQ(CharDataGetField(c.field, ~mask), 0u);
    covered |= mask;
  }
  // The widths add up to 32, so a full union also proves that no two fields overlap.
  EXPECT_EQ(covered, 0xFFFFFFFF);  // the eight fields fill the word
  EXPECT_EQ(CharDataGetField(3, 0x00F00000), 15u);
  EXPECT_EQ(CharDataSetField(6, 3), 1u);
  EXPECT_XQ_ASSERT(CharDataGetField(8, 0), "CHAR_DATA_FIELDS");
  EXPECT_XQ_ASSERT(CharDataSetField(8, 0), "CHAR_DATA_FIELDS");
}

TEST(CharData, LevelsFromExperience) {
  const struct {
    uint32_t xp, level;
  } edges[] = {{0, 0}, {1999, 0}, {2000, 1}, {168000, 21}, {182599, 21}, {182600, 22}};
  for (auto e : edges) EXPECT_EQ(CharDataLevelFromXp(e.xp), e.level) << e.xp;

  // Every boundary: one below the start of a level is the level before.
  for (uint32_t level = 1; level <= 30; ++level) {
    const uint32_t start = CharDataXpForLevel(level);
    EXPECT_EQ(CharDataLevelFromXp(start), level);
    EXPECT_EQ(CharDataLevelFromXp(start - 1), level - 1);
  }
  EXPECT_EQ(CharDataXpForLevel(21), 168000u);
  EXPECT_EQ(CharDataXpForLevel(22), 182600u);

  uint32_t start = 0, next = 0;
  // 2500 lies in level 1, which runs from 2000 up to the start of level 2 at 4600.
  CharDataLevelBounds(2500, &start, &next);
  EXPECT_EQ(start, 2000u);
  EXPECT_EQ(next, 4600u);
  CharDataLevelBounds(182600, &start, &next);
  EXPECT_EQ(start, 182600u);
  EXPECT_EQ(next, 197600u);
  // The top of the experience range: the next level would begin past 32
  // bits, and reads as the largest value.
  EXPECT_EQ(CharDataLevelFromXp(0xFFFFFFFF), (0xFFFFFFFFull + 147400) / 15000);
  // Levels are 15000 apart here. Level 286340 begins at 286340 * 15000 - 147400 = 4294952600, and
  // the next would begin at 4294967600, which is 305 past the largest 32-bit value.
  CharDataLevelBounds(0xFFFFFFFF, &start, &next);
  EXPECT_LE(start, 0xFFFFFFFFu);
  EXPECT_EQ(next, 0xFFFFFFFFu);
}

TEST(CharData, RankCostsAndPrices) {
  const uint32_t costs[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
  for (uint32_t r = 0; r <= 12; ++r) {
    EXPECT_EQ(CharDataRankCost(r), costs[r]) << r;
    // Rank 12 is the last, so its next cost reads as the largest value, while rank 13 itself
    // asserts.
    EXPECT_EQ(CharDataNextRankCost(r), r < 12 ? costs[r + 1] : 0xFFFFFFFFu) << r;
  }
  EXPECT_XQ_ASSERT(CharDataRankCost(13), "CHAR_RANK_MAX");
  EXPECT_XQ_ASSERT(CharDataNextRankCost(13), "CHAR_RANK_MAX");

  EXPECT_EQ(CharDataPrice(0), 50u);
  EXPECT_EQ(CharDataPrice(10), 250u);
  EXPECT_EQ(CharDataPrice(20), 1000u);
  // From 20 on the price stays at 1000, and even the largest argument must not wrap around to a
  // lower one.
  EXPECT_EQ(CharDataPrice(25), 1000u);
  EXPECT_EQ(CharDataPrice(0xFFFFFFFF), 1000u);
}

// Loading progress: nested shares of a range, and the callback told only
// when the fraction changed.
#include "Engine/Services/MsProgressApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Seen {
  uint32_t code, user;
  float fraction;
};
std::vector<Seen> g_seen;
void Record(uint32_t code, uint32_t user, float fraction) { g_seen.push_back({code, user, fraction}); }

class MsProgressTest : public testing::Test {
 protected:
  void SetUp() override { g_seen.clear(); }
  MsProgress progress{Record, 77};
};

TEST_F(MsProgressTest, NestedSharesMoveTheFractionToTheirEnds) {
  // Four shares of a quarter; the second split in two halves.
  MsProgressPush(&progress, 0.25f);
  MsProgressPop(&progress);
  MsProgressPush(&progress, 0.25f);
  MsProgressPush(&progress, 0.5f);
  MsProgressPop(&progress);
  EXPECT_FLOAT_EQ(progress.value, 0.375f);  // half-way through the second quarter
  MsProgressPush(&progress, 0.5f);
  MsProgressPop(&progress);
  MsProgressPop(&progress);
  MsProgressPush(&progress, 0.25f);
  MsProgressPop(&progress);
  MsProgressPush(&progress, 0.25f);
  MsProgressPop(&progress);

  const std::vector<float> expected = {0.25f, 0.375f, 0.5f, 0.75f, 1.0f};
  ASSERT_EQ(g_seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(g_seen[i].fraction, expected[i]) << i;
    EXPECT_EQ(g_seen[i].code, 0u);
    EXPECT_EQ(g_seen[i].user, 77u);
  }
  EXPECT_EQ(progress.ranges.Count(), 1u);
}

TEST_F(MsProgressTest, CallbackOnlyWhenTheFractionChanges) {
  // An empty share closes where it opened: nothing new to tell.
  MsProgressPush(&progress, 0.0f);
  MsProgressPop(&progress);
  EXPECT_TRUE(g_seen.empty());
  MsProgressPush(&progress, 0.5f);
  MsProgressPop(&progress);
  MsProgressReport(&progress, 0);
  MsProgressReport(&progress, 3);
  ASSERT_EQ(g_seen.size(), 1u);
  // Moved back, the same value is news again.
  progress.value = 0.0f;
  MsProgressReport(&progress, 3);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].code, 3u);
  EXPECT_FLOAT_EQ(g_seen[1].fraction, 0.0f);
}

TEST_F(MsProgressTest, SharesAddingUpToTheWholeStayInsideIt) {
  MsProgress quiet;
  for (int i = 0; i < 19; ++i) {
    MsProgressPush(&quiet, 1.0f / 19.0f);
    EXPECT_LE(quiet.ranges.Last().end, 1.0f);
    MsProgressPop(&quiet);
  }
  EXPECT_NEAR(quiet.value, 1.0f, 1e-6f);
}

TEST(MsProgressDeathTest, FractionAboveOneAndPopOfTheLastRangeAreFatal) {
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        MsProgress p;
        MsProgressPush(&p, 1.5f);
      },
      "fraction above 1");
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        MsProgress p;
        MsProgressPop(&p);
      },
      "pop of the last range");
}

}  // namespace

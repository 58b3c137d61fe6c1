// The matrix card's keypad: uniform places for the digits, a clear button
// that stays put, its reports and its preferred size.
#include "Ui/ActMatrixCardApi.h"

#include "Base/rtl/RandomApi.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

// Chi-square over the ten slots of every digit; the largest value. Nine
// degrees of freedom: above 27.877 has p < 0.001.
constexpr double kKeypadChiSquareLimit = 27.877;

template <typename Shuffle>
double KeypadWorstChiSquare(Shuffle shuffle) {
  constexpr int kRuns = 20000;
  std::array<std::array<int, 10>, 10> counts{};
  RandSeed(0x5EED1234u, 0x0BADF00Du);
  for (int run = 0; run < kRuns; ++run) {
    uint32_t slots[10];
    shuffle(slots);
    for (uint32_t d = 0; d < 10; ++d) ++counts[d][slots[d]];
  }
  double worst = 0;
  const double expected = kRuns / 10.0;
  for (const auto& digit : counts) {
    double chi = 0;
    for (int c : digit) chi += (c - expected) * (c - expected) / expected;
    worst = std::max(worst, chi);
  }
  return worst;
}

class ActMatrixCardKeypadTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
  }
  FrId Keypad() {
    const FrId pad = FrCreate(host, 0x300, 6, ActMatrixCardKeypadProc, 0, u"Keypad");
    FrSetRect(pad, {50, 50}, {200, 220});
    Frame();
    return pad;
  }
  static std::array<float, 4> RectOf(FrId f) {
    Vec2 pos{}, size{};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, size.x, size.y};
  }
};

TEST(ActMatrixCardKeypadShuffleTest, EveryDigitLandsInEverySlotEvenly) {
  EXPECT_LT(KeypadWorstChiSquare(ActMatrixCardKeypadShuffle), kKeypadChiSquareLimit);
  // The swap with a partner drawn from 0..8 alone, which the test must catch.
  auto biased = [](uint32_t slots[10]) {
    for (uint32_t i = 0; i < 10; ++i) slots[i] = i;
    for (uint32_t i = 0; i < 10; ++i) std::swap(slots[i], slots[RandRange(0, 9)]);
  };
  EXPECT_GT(KeypadWorstChiSquare(biased), kKeypadChiSquareLimit);
}

TEST_F(ActMatrixCardKeypadTest, DigitsMoveAtEveryPassAndClearStays) {
  const FrId pad = Keypad();
  const float g = FrGetLineHeight(pad) / 2, step = 32 + g, h = 220;
  // The ten places, three a row from the top, the first row at the top edge.
  std::set<std::pair<float, float>> places;
  for (uint32_t s = 0; s < 10; ++s) places.insert({step * float(s % 3), h + g - step * float(s / 3 + 1)});
  const std::array<float, 4> clear = {step, h + g - step * 4, step + 32, 32};
  std::set<std::vector<float>> layouts;
  for (int pass = 0; pass < 6; ++pass) {
    if (pass) {
      FrRequestLayout(pad);
      Frame();
    }
    std::set<std::pair<float, float>> taken;
    std::vector<float> layout;
    for (int32_t d = 0; d < 10; ++d) {
      const auto r = RectOf(FrGetChild(pad, d));
      EXPECT_EQ(r[2], 32.0f);
      EXPECT_EQ(r[3], 32.0f);
      taken.insert({r[0], r[1]});
      layout.insert(layout.end(), {r[0], r[1]});
    }
    EXPECT_EQ(taken, places);
    EXPECT_EQ(RectOf(FrGetChild(pad, ACT_MATRIX_KEYPAD_CLEAR_CHILD)), clear);
    layouts.insert(layout);
  }
  EXPECT_GT(layouts.size(), 1u);
}

TEST_F(ActMatrixCardKeypadTest, ButtonsReportTheirDigitOrClear) {
  const FrId pad = Keypad();
  for (int32_t d : {7, 0, 9}) ASSERT_EQ(Click(FrGetChild(pad, d)), 1u);
  ASSERT_EQ(Click(FrGetChild(pad, ACT_MATRIX_KEYPAD_CLEAR_CHILD)), 1u);
  std::vector<std::pair<uint32_t, uintptr_t>> heard;
  for (const UiKitNote& n : UiKitNotes())
    if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == 6 && n.code >= 6) heard.push_back({n.code, n.p1});
  EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, uintptr_t>>{
                       {ACT_MATRIX_KEYPAD_DIGIT, 7}, {ACT_MATRIX_KEYPAD_DIGIT, 0}, {ACT_MATRIX_KEYPAD_DIGIT, 9},
                       {ACT_MATRIX_KEYPAD_CLEAR, 10}}));
}

TEST_F(ActMatrixCardKeypadTest, PreferredSizeFollowsHalfTheLineHeight) {
  const FrId pad = Keypad();
  const float g = FrGetLineHeight(pad) / 2;
  ASSERT_GT(g, 0.0f);
  const Vec2 size = FrGetPreferredSize(pad, {0, 0});
  EXPECT_EQ(size.x, 96 + 2 * g);
  EXPECT_EQ(size.y, 128 + 3 * g);
  // At that size every key lies inside the keypad, the clear row on its
  // bottom edge (in the dialog the submit button lies right under it).
  FrSetRect(pad, {50, 50}, size);
  Frame();
  float low = size.y, high = 0;
  for (int32_t d = 0; d <= ACT_MATRIX_KEYPAD_CLEAR_CHILD; ++d) {
    const auto r = RectOf(FrGetChild(pad, d));
    EXPECT_GE(r[0], 0.0f) << "key " << d;
    EXPECT_LE(r[0] + r[2], size.x) << "key " << d;
    low = std::min(low, r[1]);
    high = std::max(high, r[1] + r[3]);
  }
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, size.y);
}

}  // namespace

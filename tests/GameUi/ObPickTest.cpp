// The pick history of automatic observing: unpicked matches first, closed
// categories skipped, the picked list walked backwards with one wrap and
// never the last pick, the refresh's pruning, and an unbiased shuffle.
#include "Base/rtl/RandomApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using ObIds = std::vector<uint32_t>;

class ObPickTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    RandSeed(7, 11);
  }
  static void Refresh(const ObIds& closed, const ObIds& open, bool full = true) {
    ObPickRefresh(closed.data(), uint32_t(closed.size()), open.data(), uint32_t(open.size()), full);
  }
  static ObIds Of(const Array<uint32_t>& a) { return ObIds(a.begin(), a.end()); }
  static ObIds Sorted(ObIds v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static ObIds Picks(int n) {
    ObIds out;
    for (int i = 0; i < n; ++i) out.push_back(ObPickNext());
    return out;
  }
};

TEST_F(ObPickTest, UnpickedMatchesComeFirstAndClosedOnesNever) {
  Refresh({9}, {1, 2, 3});
  EXPECT_EQ(Sorted(Of(ObPickUnpicked())), (ObIds{1, 2, 3}));
  const ObIds first = Picks(3);
  EXPECT_EQ(Sorted(first), (ObIds{1, 2, 3})) << "each unpicked match once";
  EXPECT_EQ(Of(ObPickPicked()), first) << "in pick order";
  EXPECT_TRUE(ObPickUnpicked().IsEmpty());
  // Then the picked list walked backwards, never the last pick twice in a row.
  uint32_t last = first.back();
  for (uint32_t pick : Picks(12)) {
    EXPECT_NE(pick, 0u);
    EXPECT_NE(pick, last);
    last = pick;
  }
}

TEST_F(ObPickTest, TheWalkSkipsClosedMatchesAndMayFindNothing) {
  struct Case {
    const char* what;
    ObIds closed, open;
    int picks;
    ObIds want;  // the picks in order; 0 for none
  } cases[] = {
      {"every open category empty: nothing to pick", {4, 5}, {}, 2, {0, 0}},
      {"a history of one never repicks it", {}, {1}, 3, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    ObPickReset();
    Refresh(c.closed, c.open);
    EXPECT_EQ(Picks(c.picks), c.want) << c.what;
  }
  // A category closed after its matches were picked: kept in the history but never picked.
  ObPickReset();
  Refresh({}, {1, 2, 3});
  Picks(3);
  Refresh({1, 2}, {3}, false);
  EXPECT_EQ(Of(ObPickPicked()).size(), 3u) << "the light refresh keeps the history";
  for (uint32_t pick : Picks(4)) EXPECT_TRUE(pick == 3u || pick == 0u) << pick;
}

TEST_F(ObPickTest, ARefreshPrunesVanishedMatchesAndAddsNewOnes) {
  Refresh({}, {1, 2, 3, 4});
  const ObIds picked = Picks(3);
  const uint32_t left = Of(ObPickUnpicked())[0];
  // Two picked matches and the unpicked one vanish; 7 is new.
  Refresh({}, {picked[2], 7});
  EXPECT_EQ(Of(ObPickPicked()), (ObIds{picked[2]}));
  EXPECT_EQ(Of(ObPickUnpicked()), (ObIds{7})) << "vanished: " << left;
  EXPECT_LE(ObPickCursor(), 1u);
  EXPECT_EQ(ObPickNext(), 7u);
}

TEST_F(ObPickTest, TheShuffleFavoursNoOrder) {
  std::map<ObIds, int> seen;
  constexpr int kRounds = 60000;
  for (int i = 0; i < kRounds; ++i) {
    Array<uint32_t> ids;
    for (uint32_t id : {1u, 2u, 3u}) ids.Add(id);
    ObPickShuffle(&ids);
    ++seen[Of(ids)];
  }
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [order, n] : seen)
    EXPECT_NEAR(double(n) / kRounds, 1.0 / 6, 0.01) << order[0] << order[1] << order[2];
}

}  // namespace

// The aggregate bag window: the bags it holds, apart or as one grid, and
// when it fills itself again.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvAggregateApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class InvAggregateTest : public InvKit {
 protected:
  // Bags 1 (`slots1` slots) and 3 (10 slots) besides the backpack's 20;
  // bag 2 absent.
  void Bags(uint32_t slots1) {
    Item(60, {.type = 3});
    Bag(60, 1, 9, slots1);
    Item(61, {.type = 3});
    Bag(61, 3, 11, 10);
  }
  FrId Open() {
    const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 19, InvAggregateProc);
    FrSetRect(w, {100, 100}, {300, 700});
    Frame();
    Frame();
    return w;
  }
  static FrId List(FrId w) { return CtlViewGetContent(FrGetChild(w, INV_AGGREGATE_CHILD_VIEW)); }
  static std::vector<int32_t> BagsShown(FrId w) {
    std::vector<int32_t> out;
    for (FrId f = FrGetRelative(List(w), 1, 0); f; f = FrGetRelative(List(w), 5, f)) out.push_back(FrGetChildId(f));
    return out;
  }
  static FrId BagFrame(FrId w, int32_t bag) { return FrGetChild(List(w), bag); }
  static float Top(FrId f) { return GmPosIn(f).y + GmSizeOf(f).y; }
  static float Bottom(FrId f) { return GmPosIn(f).y; }
};

TEST_F(InvAggregateTest, TheSeamOpensThisWindow) {
  EXPECT_EQ(GmWindows().InvAggregateProc, InvAggregateProcOwn);
  EXPECT_NE(GmWindows().InvAggregateProc, GmWindowsInterims().InvAggregateProc);
}

TEST_F(InvAggregateTest, BagsApartWithGapsOf4) {
  Bags(5);
  const FrId w = Open();
  EXPECT_EQ(BagsShown(w), (std::vector<int32_t>{0, 1, 3}));
  const FrId b0 = BagFrame(w, 0), b1 = BagFrame(w, 1), b3 = BagFrame(w, 3);
  EXPECT_FLOAT_EQ(Bottom(b0) - Top(b1), 4);
  EXPECT_FLOAT_EQ(Bottom(b1) - Top(b3), 4);
  // 7 columns at this width: 20 slots make 3 rows, under a caption strip of
  // 20 naming the bag.
  EXPECT_FLOAT_EQ(GmSizeOf(b0).y, 50 * 3 + 6 + 20);
  EXPECT_FLOAT_EQ(FrGetMargins(b1).y1, 20) << "the caption strip above the slots";
}

TEST_F(InvAggregateTest, OneGridWithPreference87) {
  Bags(1);
  PrSetBool(INV_AGGREGATE_PREF_CONTINUOUS, 1);
  const FrId w = Open();
  const FrId b0 = BagFrame(w, 0), b1 = BagFrame(w, 1), b3 = BagFrame(w, 3);
  ASSERT_TRUE(b0 && b1 && b3);
  EXPECT_FLOAT_EQ(Bottom(b0), Top(b1)) << "no gap";
  // Bag 1's one slot sits in the last row of bag 0 and takes up no row of
  // its own, so bag 3 continues that row too.
  EXPECT_LE(GmSizeOf(b1).y, 1.0001f);
  EXPECT_FLOAT_EQ(Top(b3), Top(b1));
  EXPECT_EQ(InvBagOffset(INV_AGGREGATE_BAG_STYLE_GRID, 3, 7), (20u + 1u) % 7u);
  PrSetBool(INV_AGGREGATE_PREF_CONTINUOUS, 0);
}

TEST_F(InvAggregateTest, FillsAgainOnThePreferenceAndOnABagsNewSlots) {
  Bags(5);
  const FrId w = Open();
  const FrId before = BagFrame(w, 0);
  PrSetBool(INV_AGGREGATE_PREF_CONTINUOUS, 1);
  const FrId grid = BagFrame(w, 0);
  EXPECT_NE(grid, before);
  EXPECT_TRUE(FrTestStyle(grid, INV_BAG_STYLE_CONTINUOUS));
  PrSetBool(INV_AGGREGATE_PREF_CONTINUOUS, 0);
  const FrId apart = BagFrame(w, 0);
  EXPECT_FALSE(FrTestStyle(apart, INV_BAG_STYLE_CONTINUOUS));
  GameEvtInvBagResizedRec resized{kInvKitOwner, 0, 20};
  GameEvtSend<GameEvtInvBagResized>(&resized);
  EXPECT_NE(BagFrame(w, 0), apart) << "a bag's code 7 fills the window again";
  EXPECT_EQ(BagsShown(w), (std::vector<int32_t>{0, 1, 3}));
}

}  // namespace

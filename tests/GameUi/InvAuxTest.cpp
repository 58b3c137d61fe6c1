// The auxiliary items window: bag 6's items in rows of four, "AcceptAll",
// and the count that closes the window when the last item has left.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Inventory/InvAuxApi.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills the auxiliary bag with server-style messages, opens the window over it, then checks the
// slot frames, the requests sent out and whether the window still exists. The bag is filled before
// the window opens; later inventory changes are followed by a Frame() before the window is checked
// again.
constexpr int32_t kIxChild = int32_t(GM_CHILD_WINDOW_FIRST) + 20;
constexpr uint32_t kIxBagId = 16, kIxFirstItem = 90;

class InvAuxTest : public InvKit {
 protected:
  // Bag 6 (kind 3) of `slots` slots with items in `filled`.
  void AuxBag(uint32_t slots, const std::vector<uint32_t>& filled) {
    // The bag has two numbers: its index INV_AUX_BAG, given only here, and its id 16, by which
    // items are placed and which AcceptAll sends.
    WsKitCore::Send(322, Fields({kInvKitOwner, 3, INV_AUX_BAG, kIxBagId, slots, 0}));
    for (uint32_t s : filled) {
      // The item id encodes the slot, so slot 4 holds item 94.
      Item(kIxFirstItem + s, {.type = 11});
      Place(kIxFirstItem + s, kIxBagId, s);
    }
  }
  FrId Open(Vec2 size = {200, 200}) {
    const FrId window = view().Open(kIxChild, InvAuxiliaryProc);
    FrSetRect(window, {100, 100}, size);
    Frame();
    // Drops whatever opening the window sent, so that later checks see only the test's own
    // requests.
    SentIds();
    return window;
  }
  static uint32_t SlotItem(FrId w, uint32_t slot) {
    return CtlGetMsg(FrGetChild(w, INV_AUX_CHILD_FIRST_SLOT + int32_t(slot)), 70, 0, 0);
  }
};

TEST_F(InvAuxTest, NineSlotsLayOutInRowsOfFourFourAndOne) {
  AuxBag(9, {0, 4, 8});
  const FrId w = Open({200, 200});
  EXPECT_EQ(Title(w), "802{}");
  for (uint32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const FrId slot = FrGetChild(w, INV_AUX_CHILD_FIRST_SLOT + int32_t(i));
    ASSERT_NE(slot, 0u);
    const Vec2 at = GmPosIn(slot);
    EXPECT_EQ(at.x, 41.0f * float(i % 4));
    // y grows upward, so rows descend from the top edge: slot 8 is in row 2, at 200 - 48 - 100 =
    // 52.
    EXPECT_EQ(at.y, 200.0f - 48 - 50.0f * float(i / 4));
    EXPECT_EQ(GmSizeOf(slot).x, 39.0f);
    EXPECT_EQ(GmSizeOf(slot).y, 48.0f);
  }
  EXPECT_EQ(FrGetChild(w, INV_AUX_CHILD_FIRST_SLOT + 9), 0u);
  EXPECT_EQ(SlotItem(w, 4), kIxFirstItem + 4);
  EXPECT_EQ(SlotItem(w, 5), 0u);
}

TEST_F(InvAuxTest, AcceptAllAsksForTheBagAndTheLastItemLeavingEndsTheWindow) {
  AuxBag(4, {0, 1, 3});
  const FrId w = Open();
  FrSendMsg(FrGetChild(w, INV_AUX_CHILD_ACCEPT), 70, 0, 0);
  EXPECT_EQ(SentOf(121), (std::vector<std::vector<uint32_t>>{{kIxBagId}}));
  // Moves elsewhere change nothing; each item leaving empties its slot.
  Item(99, {.type = 11});
  // Item 99 was never in this bag. Were its move counted, the count of three would run out after
  // two real departures and the window would close too early.
  Place(99, kInvKitBackpack, 3);
  MoveTo(99, kInvKitBackpack, 4);
  MoveTo(kIxFirstItem + 1, kInvKitBackpack, 0);
  Frame();
  EXPECT_EQ(SlotItem(w, 1), 0u);
  MoveTo(kIxFirstItem + 0, kInvKitBackpack, 1);
  Frame();
  ASSERT_TRUE(FrExists(w));
  EXPECT_EQ(SlotItem(w, 0), 0u);
  MoveTo(kIxFirstItem + 3, kInvKitBackpack, 2);
  Frame();
  EXPECT_FALSE(FrExists(w));
}

TEST_F(InvAuxTest, AnItemPlacedWhileOpenIsShownAndKeepsTheWindow) {
  AuxBag(4, {0});
  const FrId w = Open();
  Item(kIxFirstItem + 2, {.type = 11});
  // Raises the count from 1 to 2, so the first item leaving must not close the window.
  Place(kIxFirstItem + 2, kIxBagId, 2);
  Frame();
  EXPECT_EQ(SlotItem(w, 2), kIxFirstItem + 2);
  MoveTo(kIxFirstItem, kInvKitBackpack, 0);
  Frame();
  ASSERT_TRUE(FrExists(w));
  MoveTo(kIxFirstItem + 2, kInvKitBackpack, 1);
  Frame();
  EXPECT_FALSE(FrExists(w));
}

TEST_F(InvAuxTest, TheSlotsTakeNoDropButLetTheirItemsBeDraggedOut) {
  AuxBag(4, {0});
  Item(98, {.type = 11});
  Place(98, kInvKitBackpack, 5);
  const FrId w = Open();
  const FrId source = MakeDragSource();
  // Slot 1 is empty, so the refusal cannot come from the slot being occupied.
  const FrId slot = FrGetChild(w, INV_AUX_CHILD_FIRST_SLOT + 1);
  const Vec2 centre = FrMapPoint(slot, Vec2{19, 24}, 0);
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, 98, centre), 0);
  FrDestroy(source);
  // The filled slot starts an item drag of its item.
  const Vec2 from = FrMapPoint(FrGetChild(w, INV_AUX_CHILD_FIRST_SLOT), Vec2{19, 24}, 0);
  input().Press(FrButtonLeft, from);
  input().Move({from.x + 10, from.y + 10});
  input().Move({from.x + 30, from.y + 30});
  EXPECT_NE(FrGetChild(FrGetRoot(), FR_CHILD_CURSOR), 0u);
  // Cancelled before the button goes up, so the release drops nothing.
  FrCancelDrag();
  input().Release(FrButtonLeft, {from.x + 30, from.y + 30});
}

TEST_F(InvAuxTest, TheSeamAnswersWithTheWindow) { EXPECT_EQ(GmWindows().InvAuxiliaryProc, InvAuxProcOwn); }

}  // namespace

// The aggregate bag window drawn through the whole chain into pixels, in the
// content set's art: the backpack, the belt pouch and two bags one under
// the other with their captions and items, and one slot lit by an item
// dragged over it.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvAggregateApi.h"
#include "Game/Windows/Inventory/InvBagApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InvAggregateGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    UsePlainGoldenArt();
  }
  // A frame's bottom-left corner on the screen: each parent's place and
  // its margins added.
  static Vec2 OnScreenAt(FrId frame) {
    Vec2 at = GmPosIn(frame);
    for (FrId p = FrGetParent(frame); p; p = FrGetParent(p)) {
      const FrRect m = FrGetMargins(p);
      const Vec2 pos = GmPosIn(p);
      at.x += pos.x + m.x0;
      at.y += pos.y + m.y0;
    }
    return at;
  }
  static FrId SlotOf(FrId window, int32_t bag, uint32_t slot) {
    const FrId list = CtlViewGetContent(FrGetChild(window, INV_AGGREGATE_CHILD_VIEW));
    return FrGetChild(FrGetChild(list, bag), int32_t(slot) + INV_BAG_CHILD_FIRST_SLOT);
  }
};

TEST_F(InvAggregateGoldenTest, FourBagsAndASlotLitByADrag) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  // The bags' names as encoded literals (string 8 with parameter 7).
  const char* names[3] = {"Belt pouch", "Leather bag", "Canvas bag"};
  const uint32_t slots[3] = {5, 10, 10};
  for (uint32_t b = 0; b < 3; ++b) {
    Item(60 + b, {.type = 3});
    WsKitCore::Send(356, {{1, std::to_string(60 + b)}, {2, "0"}, {3, "1"},
                          {4, std::string("\"\\u0108\\u0107") + names[b] + "\\u0001\""}});
    Bag(60 + b, b + 1, 9 + b, slots[b]);
  }
  const uint32_t places[8][3] = {{40, 1, 0}, {41, 1, 3}, {42, 9, 0}, {43, 9, 2},
                                 {44, 10, 0}, {45, 10, 4}, {46, 11, 1}, {47, 11, 7}};
  for (const auto& [item, bag, slot] : places) {
    Item(item, {.type = 11, .quantity = item == 40 ? 10u : 1u});
    Place(item, bag, slot);
  }
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 19, InvAggregateProc);
  FrSetRect(window, {4, 4}, {304, 620});
  for (int i = 0; i < 3; ++i) Frame(100);
  // The potions picked up and held over the backpack's slot 9.
  const Vec2 from = OnScreenAt(SlotOf(window, 0, 0)), to = OnScreenAt(SlotOf(window, 0, 9));
  input().Press(FrButtonLeft, {from.x + 20, from.y + 24});
  input().Move({from.x + 26, from.y + 24});
  input().Move({to.x + 20, to.y + 24});
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvAggregate.png", 320, 632, 2);
  FrCancelDrag();
  input().Release(FrButtonLeft, {to.x + 20, to.y + 24});
}

}  // namespace

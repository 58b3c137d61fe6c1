// The inventory window drawn through the whole chain into pixels, in the
// content set's art: the roster, the equipment pane with the worn items and
// the gold, the bag bar, and the belt pouch open under them.
#include "Client/Mission/MsCliInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvWindowApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InvWindowGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    UseSetStrings();
    input().Move(Vec2{1000, 700});
    for (const ContentUiFile& f : ContentUiArtFiles(ContentUiArtStyle::kPlain))
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    for (const ContentUiFile& f : ContentUiWorldArt())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    UiIconTestSetItemMaker(GmItemIconKitFramedPicture);
    prefBefore_ = PrGetValue(INV_WIN_PREF_BAG);
    playerBefore_ = MsCliGetContext()->playerNumber;
  }
  void TearDown() override {
    PrSetValue(INV_WIN_PREF_BAG, prefBefore_);
    MsCliGetContext()->playerNumber = playerBefore_;
    InvKit::TearDown();
  }

 private:
  uint32_t prefBefore_ = 0, playerBefore_ = 0;
};

TEST_F(InvWindowGoldenTest, TheEquipmentTheBagBarAndTheBeltPouch) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Item(60, {.type = 3});
  WsKitCore::Send(356, {{1, "60"}, {2, "0"}, {3, "1"}, {4, "\"\\u0108\\u0107Belt pouch\\u0001\""}});
  Bag(60, 1, 9, 5);
  // Worn: a weapon, an off-hand, a chest piece and a helm; two items in the pouch, one a stack.
  const uint32_t worn[4][2] = {{40, 0}, {41, 1}, {42, 2}, {43, 4}};
  for (const auto& [item, slot] : worn) {
    Item(item, {.type = 2});
    Place(item, kInvKitEquipment, slot);
  }
  Item(44, {.type = 11, .quantity = 10});
  Place(44, 9, 0);
  Item(45, {.type = 11});
  Place(45, 9, 3);
  WsKitCore::Send(323, {{1, std::to_string(kInvKitOwner)}, {2, "12345"}});
  WsKitCore::Send(89, {{1, "3"}, {2, "30"}, {3, "0x100000"}, {4, "0"}, {5, "0"}, {6, "99"}, {7, "\"Hero\""}});
  MsCliGetContext()->playerNumber = 3;
  PrSetValue(INV_WIN_PREF_BAG, 2);
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 17, InvProc);
  FrSetRect(window, {4, 4}, {260, 560});
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvWindow.png", 272, 572, 2);
}

}  // namespace

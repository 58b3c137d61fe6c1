// The inventory window drawn through the whole chain into pixels, in the
// content set's art: the roster, the equipment pane with the worn items and
// the gold, the bag bar, and the belt pouch open under them.
#include "Client/Mission/MsCliInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvWindowApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmOwnCharacter.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InvWindowGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    UsePlainGoldenArt();
    prefBefore_ = PrGetValue(INV_WIN_PREF_BAG);
    playerBefore_ = MsCliGetContext()->playerNumber;
  }
  void TearDown() override {
    PrSetValue(INV_WIN_PREF_BAG, prefBefore_);
    MsCliGetContext()->playerNumber = playerBefore_;
    GmOwnCharacterForget();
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

// Every cell of the slots' shared list in an empty slot, five to a row as
// the list lays them out, cell 0 at the top left (15 is never drawn): the last column's cells (9, 14
// and 19: the costumes' slots and the bag bar's) lie past the texture's 256
// texels in the list's 260-wide layout, and a sheet that no texture may be
// shows none at all.
TEST_F(InvWindowGoldenTest, TheEmptySlotsCells) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  for (uint32_t cell = 0; cell < 20; ++cell) {
    const FrId slot = Slot(Vec2{8 + 44.0f * float(cell % 5), 8 + 52.0f * float(3 - cell / 5)}, 40 + int32_t(cell));
    FrSendMsg(slot, INV_SLOT_MSG_EMPTY_IMAGE, cell, 0);
  }
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvEmptyCells.png", 232, 224, 2);
}

// The equipment pane's template button (child 16) is the storage menu the
// templates family fills the seam with: dropped open for the player's
// equipment it lists load, save, the manager and the code item.
TEST_F(InvWindowGoldenTest, TheTemplateMenuDroppedOpen) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  WsKitCore::Send(89, {{1, "3"}, {2, "30"}, {3, "0x100000"}, {4, "0"}, {5, "0x800"}, {6, "99"}, {7, "\"Hero\""}});
  // The menu's icons are game-UI art.
  for (const ContentUiFile& f : ContentGameUiFiles(ContentUiArtStyle::kPlain))
    if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  GmOwnCharacter(30, 3, 0);
  WsKitCore::Send(35, {{1, "30"}, {2, "1"}});  // the own character, whose flag 11 shows the button
  MsCliGetContext()->playerNumber = 3;
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 17, InvProc);
  FrSetRect(window, {4, 4}, {260, 560});
  for (int i = 0; i < 3; ++i) Frame(100);
  const FrId menu = FrGetChild(FrGetChild(window, INV_WIN_CHILD_EQUIPMENT), 16);
  ASSERT_NE(menu, 0u);
  const FrId drop = FrGetChild(menu, 0);
  ASSERT_TRUE(FrHasHandler(drop, UiCtlDropMenuProc)) << "the seam's interim still stands for the menu";
  FrNotifyParent(FrGetChild(drop, 0), 7, 0, 0);
  ASSERT_NE(FrGetChild(drop, 1), 0u);
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvTemplateMenu.png", 272, 572, 2);
}

}  // namespace

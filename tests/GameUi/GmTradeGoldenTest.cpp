// The trade window and the amount dialogs drawn through the whole chain into
// pixels, in the content set's art and texts ("[id]"): the window in its
// invitation form and in its trading form after the partner submitted a
// changed offer (the warning over the partner's cart); the gold split
// dialog after Max and the item split dialog with an amount typed. The
// carts are still their pass-ons and draw nothing.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmTradeKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class GmTradeGoldenTest : public GmWindowGoldenOn<GmTradeKit> {
 protected:
  // The amount dialogs are modal popups, which sit centred on the screen:
  // the pictures hold the bottom-left 640 x 448, up to the dialog's top right.
  FrId OpenDialog(int32_t id, FrProc proc, const void* rec, uint32_t style) {
    const FrId d = view().Open(id, proc, reinterpret_cast<uintptr_t>(rec), style);
    FrAddHandler(d, UiCtlDlgProc, 0);
    FrSetRect(d, Vec2{0, 0}, Vec2{248, 120});
    return d;
  }
};

TEST_F(GmTradeGoldenTest, TheInvitation) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Place(Open(true), Vec2{320, 120}, 0x20);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTradeInvitation.png", 336, 136, 2);
}

TEST_F(GmTradeGoldenTest, TradingAfterThePartnerChangedAndSubmitted) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Open(false);
  Send(3, {{1, "1200"}});
  Send(8);
  Send(3, {{1, "900"}});
  ASSERT_TRUE(Shown(GM_TRADE_TXT_WARN_MODIFIED));
  Place(window, Vec2{400, 360}, 0x20);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTradeTrading.png", 416, 376, 2);
}

TEST_F(GmTradeGoldenTest, TheGoldSplitAfterMax) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  CarriedGold(750);
  const GmGoldSplitRec rec{TextFromId(809), TextFromId(810)};
  const FrId d = OpenDialog(105, GmGoldSplitProc, &rec, 0);
  FrNotifyParent(FrGetChild(d, GM_GOLD_SPLIT_MAX), 6, 0, 0);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmGoldSplit.png", 640, 448, 2);
}

TEST_F(GmTradeGoldenTest, TheItemSplitWithAnAmountTyped) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Item(700, 0, 25);
  const GmItemSplitRec rec{700, TextFromId(806), TextFromId(807)};
  const FrId d = OpenDialog(106, GmItemSplitProc, &rec, 48);
  const FrId edit = FrGetChild(d, GM_ITEM_SPLIT_EDIT);
  CtlEditSetText(edit, u"12");
  FrNotifyParent(edit, 6, 0, 0);
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmItemSplit.png", 640, 448, 2);
}

}  // namespace

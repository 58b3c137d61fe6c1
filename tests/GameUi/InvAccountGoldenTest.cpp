// The account storage window drawn through the whole chain into pixels, in
// the content set's art: the stored gold, the two gold buttons, the tabs
// with their icons and the material page with its counts.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InvAccountGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    UsePlainGoldenArt();
    prefBefore_ = PrGetValue(INV_ACCOUNT_PREF_PAGE);
  }
  void TearDown() override {
    PrSetValue(INV_ACCOUNT_PREF_PAGE, prefBefore_);
    InvKit::TearDown();
  }

 private:
  uint32_t prefBefore_ = 0;
};

TEST_F(InvAccountGoldenTest, TheMaterialPageWithItsCounts) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  WsKitCore::Send(322, Fields({kInvKitOwner, 4, 7, 6, 20, 0}));
  WsKitCore::Send(322, Fields({kInvKitOwner, 4, 8, 7, 20, 0}));
  WsKitCore::Send(322, Fields({kInvKitOwner, 5, 5, 8, 12, 0}));
  const uint32_t stored[3][3] = {{60, 1, 120}, {61, 4, 35}, {62, 5, 250}};
  for (const auto& [item, kind, quantity] : stored) {
    Item(item, {.type = 11, .quantity = quantity, .mods = {InvKitMod(592, kind)}});
    Place(item, 8, kind);
  }
  WsKitCore::Send(323, Fields({kInvKitOwner, 12345}));
  WsKitCore::Send(324, Fields({kInvKitOwner, 20000}));
  PrSetValue(INV_ACCOUNT_PREF_PAGE, INV_ACCOUNT_MATERIAL_PAGE);
  const uint32_t record[3] = {10, 1, 0};
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 18, InvAccountProc, reinterpret_cast<uintptr_t>(record));
  FrSetRect(window, {4, 4}, {300, 420});
  // The pictures' pages fill as their files arrive.
  for (int i = 0; i < 10; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvAccount.png", 312, 432, 2);
}

}  // namespace

// The salvage window and the auxiliary items window drawn through the whole
// chain into pixels, in the content set's art and words: the salvage window
// with two components and the materials, the first selected; the auxiliary
// window with its three items and its button.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Inventory/InvAuxApi.h"
#include "Game/Windows/Inventory/InvSalvageApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InvSalvageGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    UsePlainGoldenArt();
  }
  // An item with a name of its own (an encoded literal), a definition and flags.
  void Named(uint32_t id, uint32_t type, const char* name, uint32_t flags = 0) {
    Item(id, {.type = type, .flags = flags, .def = id});
    WsKitCore::Send(356, {{1, std::to_string(id)}, {2, "0"}, {3, "1"},
                          {4, std::string("\"\\u0108\\u0107") + name + "\\u0001\""}});
  }
};

TEST_F(InvSalvageGoldenTest, TwoComponentsAndTheMaterialsTheFirstSelected) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Named(42, 2, "Sword", 0x10000);
  Place(42, kInvKitBackpack, 0);
  Named(70, 29, "Kit");
  Place(70, kInvKitBackpack, 1);
  Named(72, 11, "Blade");
  Named(73, 11, "Hilt");
  const InvSalvageRec rec{42, {72, 73, 0}, 42, 70};
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 40, SalvageProc, reinterpret_cast<uintptr_t>(&rec));
  FrSetRect(window, {4, 4}, {300, 380});
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvSalvage.png", 320, 400, 2);
  FrDestroy(window);
}

TEST_F(InvSalvageGoldenTest, TheAuxiliaryWindowWithThreeItems) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  WsKitCore::Send(322, Fields({kInvKitOwner, 3, INV_AUX_BAG, 16, 4, 0}));
  const char* names[3] = {"Gift", "Scroll", "Gem"};
  for (uint32_t i = 0; i < 3; ++i) {
    Named(90 + i, 11, names[i]);
    Place(90 + i, 16, i);
  }
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 20, InvAuxiliaryProc);
  FrSetRect(window, {4, 4}, {170, 90});
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/InvAux.png", 192, 112, 2);
  FrDestroy(window);
}

}  // namespace

// The dye window drawn through the whole chain into pixels, in the content
// set's plain art and words, as the panels account's road shows it: the
// red dye and the blue one in the first two slots, the worn tunic as the
// target, Apply enabled. The preview is a character doll that draws no
// figure yet.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Panels/GmDyeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmUiArt.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GmDyeGoldenTest : public InvKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    InvKit::SetUp();
    GmUiArt::LoadInto(archive_, ContentUiArtStyle::kPlain);
    input().Move(Vec2{1000, 700});
    UiIconTestSetItemMaker(GmItemIconKitFramedPicture);
  }
  // An item with a name of its own (an encoded literal) and its colours.
  void Named(uint32_t id, uint32_t type, uint32_t quantity, const char16_t* name, uint32_t colours = 0) {
    Item(id, {.type = type, .def = id, .quantity = quantity});
    const std::u16string encoded = std::u16string(u"\u0108\u0107") + name + u"\u0001";
    const uint32_t mod = (590u << 20) | colours;
    ItCliItemSetDetails(id, 0, quantity, encoded.c_str(), 1, &mod);
  }
};

TEST_F(GmDyeGoldenTest, TwoDyesAndTheTunic) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Named(60, 10, 2, u"Red dye", 8);
  Named(61, 10, 1, u"Blue dye", 6);
  Named(62, 7, 1, u"Tunic");
  Place(60, kInvKitBackpack, 0);
  Place(61, kInvKitBackpack, 1);
  Place(62, kInvKitEquipment, 2);
  const uint32_t pair[2] = {60, 62};
  const FrId window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 11, DyeProc, reinterpret_cast<uintptr_t>(pair),
                                  0x20, u"Dye");
  FrId first = FrGetChild(window, GM_DYE_CHILD_SLOT_FIRST);
  FrSendMsg(first, GM_DYE_MSG_SHOW, 61, 0);
  FrNotifyParent(first, GM_DYE_NOTIFY_SLOT, 61, 0);
  // As the game view shows its row: the dialog frame of flags 0x59.
  FrAddHandler(window, UiCtlDlgProc, 0x59);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{400, 360});
  for (int i = 0; i < 3; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmDye.png", 416, 376, 2);
  FrDestroy(window);
}

}  // namespace

// The PvP equipment window drawn through the whole chain into pixels, in the
// content set's art and texts: the weapons page from the bag template, with
// the item list, the three upgrade lists (a locked upgrade grey) and the
// colour picker.
#include "Game/Controls/GmCtlColorPickApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmPvpKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class VnPvpGoldenTest : public GmWindowGoldenOn<GmPvpKit> {};

TEST_F(VnPvpGoldenTest, TheWeaponsPageWithItsListsAndThePicker) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Attribute(1, 10);
  Unlocks({kPvpSundering, kPvpFortitude, kPvpHonour});
  const FrId w = view().Open(kGmPvpKitChild, PvpItemCreateProc, 0, 0, u"PvpItemCreate");
  Template(kGmPvpKitBag, {{0, kPvpSword, 2, kPvpSundering, kPvpFortitude, 0, 3}});
  ShowPage(w, 1);
  FrSendMsg(FrGetChild(Pane(w, 1), PVP_PANE_CHILD_PICKER), GM_COLORPICK_SELECT, 2, 0);
  Place(w, Vec2{620, 520}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/VnPvpWeapons.png", 636, 536, 2);
}

// An entry's highlight lies under its name at every draw, whatever ids the
// renderer's materials got: a band at the name's depth would share its run.
TEST_F(VnPvpGoldenTest, EntryHighlightsDrawUnderTheirNames) {
  Unlocks({kPvpSundering});
  const FrId w = view().Open(kGmPvpKitChild, PvpItemCreateProc, 0, 0, u"PvpItemCreate");
  Template(kGmPvpKitBag, {{0, kPvpSword, 1, kPvpSundering, 0, 0, 0}});
  ShowPage(w, 1);
  Place(w, Vec2{620, 520}, 0x59);
  const FrId entries[] = {EntryOf(List(w, 1, PVP_PANE_CHILD_ITEMS), kPvpSword),
                          EntryOf(List(w, 1, PVP_PANE_CHILD_UPGRADES5), kPvpSundering)};
  for (FrId entry : entries) {
    ASSERT_NE(entry, 0u);
    EXPECT_LT(FrGetDrawDepth(FrGetChild(entry, PVP_ENTRY_CHILD_SELECTION)),
              FrGetDrawDepth(FrGetChild(entry, PVP_ENTRY_CHILD_NAME)))
        << entry;
  }
}

}  // namespace

// The party window drawn through the whole chain into pixels, in the
// content set's art and texts ("[id]"): the window on a map where parties
// form, its title counting the party, with the party-flag selector and the
// action buttons standing where the formation panel puts them (the panel
// itself is still its pass-on and lays out nothing); and the roster of an
// instance map.
#include "support/chain/GrChain.h"
#include "support/gameui/GmPartyKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class PtGoldenTest : public GmWindowGoldenOn<GmPartyKit> {};

TEST_F(PtGoldenTest, TheWindowWithTheSelectorAndTheActionButtons) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OnMap(1, 0);
  Player(2, 12, u"Ash");
  Player(3, 13, u"Bryn");
  OwnParty({1, 2, 3}, true);
  OpenParty();
  const FrId formation = Kid(PT_FRAME_CHILD_FORMATION);
  const FrId selector = FrCreate(formation, 0x300, 7, PtPartyFlagSelectorProc, 0, nullptr);
  const FrId remove = FrCreate(formation, 0x300, 1, PtActionButtonProc, 0, nullptr);
  const FrId leave = FrCreate(formation, 0x300, 2, PtActionButtonProc, 1, nullptr);
  FrSetRect(selector, Vec2{4, 84}, Vec2{220, 26});
  FrSetRect(remove, Vec2{4, 44}, Vec2{220, 30});
  FrSetRect(leave, Vec2{4, 8}, Vec2{220, 30});
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{240, 160});
  FrSetRect(formation, Vec2{0, 0}, Vec2{232, 120});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtPartyWindow.png", 256, 176, 2);
}

// The roster of an instance map: three players, the player's hero under
// its row with its numbered commander button, and a pet under its header.
TEST_F(PtGoldenTest, TheRosterOfThreePlayersAHeroAndAPet) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OnMap(1, 1);
  Player(2, 12, u"Ash");
  Player(3, 13, u"Bryn");
  OwnParty({1, 2, 3}, true);
  HeroJoins(1, 40, 1);
  Pet(50, kGmPartyKitPlayerAgent);
  PyCliAddExtraAgent(kGmPartyKitParty, 50);
  OpenParty();
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{240, 200});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtRosterWindow.png", 256, 216, 2);
}

}  // namespace

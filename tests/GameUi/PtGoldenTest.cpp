// The party window drawn through the whole chain into pixels, in the
// content set's art and texts ("[id]"): the formation panel on a map where
// parties form, its title counting the party, and the roster of an
// instance map.
#include "support/chain/GrChain.h"
#include "support/gameui/GmPartyKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class PtGoldenTest : public GmWindowGoldenOn<GmPartyKit> {};

// The formation panel where parties form: the leader's main button, the
// action buttons, the roster pane with its invite button and name field, and
// the join panel open under it with an inviting party selected.
TEST_F(PtGoldenTest, TheFormationPanelWithTheJoinPanelOpen) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OnMap(1, 0);
  Player(2, 12, u"Ash");
  Player(3, 13, u"Bryn");
  Player(4, 14, u"Cole");
  OwnParty({1, 2, 3}, true);
  BuildParty(6, {4});
  OpenParty();
  Send(458, {{1, "6"}});
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{240, 330});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtPartyWindow.png", 256, 440, 2);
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

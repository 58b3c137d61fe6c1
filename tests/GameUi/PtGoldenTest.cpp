// The party window drawn through the whole chain into pixels, in the
// content set's art and texts ("[id]"): the formation panel on a map where
// parties form, its title counting the party, and the roster of an
// instance map.
#include "Client/Mission/MsCliInternal.h"
#include "support/chain/GrChain.h"
#include "support/fakes/PrDefaultsScope.h"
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

// The party search window on its party page: the status line, the advertise
// box and the description pane, the column header over two categories, the
// own entry greyed, a party that asked to join first with its search-set
// icon, the button row for the selected party.
TEST_F(PtGoldenTest, ThePartySearchWindowOnItsPartyPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  PrDefaultsScope prefs;
  OnMap(1, 0);
  OwnParty({1}, true);
  auto entry = [this](const char* id, const char* size, const char* category, const char* text, const char* leader) {
    Send(482, {{1, id}, {2, "1"}, {3, "0"}, {4, size}, {5, "0"}, {6, category}, {7, "0"}, {8, text}, {9, leader},
               {10, "1"}, {11, "2"}, {12, "10"}, {13, id}});
  };
  entry("1", "2", "1", "\"Ours\"", "\"Hero\"");
  Send(483, {{1, "1"}});
  entry("2", "1", "1", "\"Raid\"", "\"Fenn\"");
  entry("3", "3", "2", "\"<a=1>x</a>\"", "\"Gale\"");
  Send(480, {{1, "3"}, {2, "1"}});
  window = view().Open(29, PartySearchDispatch, 0, kGmPartyKitStyle, u"PartySearch");
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{720, 460});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtSearchWindow.png", 736, 476, 2);
  FrDestroy(window);
  window = 0;
}

// The battle guide on a battle outpost: four battles in type order, each
// with its icon, title and description, the named battle selected with its
// name row shown over the buttons.
TEST_F(PtGoldenTest, TheBattleGuideWithTheNamedBattleSelected) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  MapIs(4);
  OnMap(1, 0);
  OwnParty({1}, true);
  Send(440, {{1, "1"}, {2, "0"}, {3, "\"\""}, {4, "0"}, {5, "0"}, {6, "0"}});
  Send(440, {{1, "2"}, {2, "3"}, {3, "\"\""}, {4, "0"}, {5, "0"}, {6, "0"}});
  Send(440, {{1, "3"}, {2, "2"}, {3, "\"Rats\""}, {4, "0"}, {5, "0"}, {6, "0"}});
  Send(440, {{1, "4"}, {2, "5"}, {3, "\"\""}, {4, "0"}, {5, "0"}, {6, "0"}});
  window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + 27), PtBattleGuideProc, 0, kGmPartyKitStyle, u"PartyBattle");
  const FrId list = CtlViewGetContent(FrGetChild(window, PT_BATTLE_CHILD_LIST));
  FrNotifyParent(CtlFrameListGetItem(list, 2), 7, 0, 0);
  FrShow(window, 1);
  FrSetRect(window, Vec2{4, 4}, Vec2{360, 420});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtBattleGuide.png", 368, 428, 2);
}

// The observe switch of an observed match: three party buttons tinted in
// their teams' colours (the first chosen, pressed and larger), then the
// observe button after a wider gap.
TEST_F(PtGoldenTest, TheObserveSwitchOfThreeParties) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  Observing(true);
  const char* names[] = {"Oaks", "Ravens", "Foxes"};
  for (uint32_t s = 1; s <= 3; ++s) {
    SendMember(s, 100 + s, MS_CLI_ROSTER_PLAYER, s, 0, names[s - 1]);
    SendPlayerRecord(s, 0, 0, names[s - 1]);
  }
  const FrId sw = FrCreate(0, 0x300, 0x7100, PtObserveSwitchProc, 0, nullptr);
  FrSetRect(sw, Vec2{12, 12}, Vec2{110, 40});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtObserveSwitch.png", 128, 128, 1);
  FrDestroy(sw);
}

// The score box of a match: three rows on the first line (label, icon and
// value; the first label emphasised) and the clock row on the second.
TEST_F(PtGoldenTest, TheScoreBoxOfFourRows) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OnMap(1, 1);
  const FrId box = FrCreate(0, 0x300, 0x7101, ScoreBoxProcOwn, 0, nullptr);
  FrSetRect(box, Vec2{4, 4}, Vec2{466, 208});
  MsCliContext* ms = MsCliGetContext();
  ms->MsCliClockAdd(0, 1, 0, u"\u0108\u01073\u0001", 0xFFFFFFFF, u"\u0108\u0107Oaks\u0001", 0xFFE0C060, 1, 1);
  ms->MsCliClockAdd(1, 0, 0, u"\u0108\u01072\u0001", 0xFFFFFFFF, u"\u0108\u0107Ravens\u0001", 0xFF80A0FF, 2, 2);
  ms->MsCliClockAdd(2, 0, 0, u"\u0108\u01070\u0001", 0xFFFFFFFF, u"\u0108\u0107Foxes\u0001", 0xFFFF9060, 3, 3);
  ms->MsCliClockAdd(3, 0, 0, nullptr, 0, u"\u0108\u0107Time left\u0001", 0xFFFFFFFF, 18, 1);
  Draw(), Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/PtScoreBox.png", 476, 216, 2);
  FrDestroy(box);
}

}  // namespace

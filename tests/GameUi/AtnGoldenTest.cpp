// The tournament window's view pane drawn through the whole chain into
// pixels, in the content set's art and texts: the detail block, the status
// line, the group list and the view-mode selector over the party list, whose
// pairs are set off by bands of two shades.
#include "support/gameui/GmTournKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class AtnGoldenTest : public GmWindowGoldenOn<GmTournKit> {
 protected:
  void ShowGroup(const std::vector<GmTournKitParty>& parties, uint32_t counter) {
    Tourn({.id = 1, .limit = 4, .counter = counter, .groups = 2, .shown = 12, .state = 2});
    Register(1, 1);
    Group(1, 1, parties);
    Open();
    FrSendMsg(window, 70, 1, 0);
    Place(window, Vec2{640, 600}, 0x59);
  }
  static GmTournKitParty P(const char* name, int32_t opponent, uint32_t state = 2) {
    GmTournKitParty p;
    p.name = name;
    p.tag = "T";
    p.opponent = opponent;
    p.state = state;
    p.round[3] = 2, p.round[1] = 1, p.round[4] = 7, p.round[5] = 12;
    return p;
  }
};

// Three pairs in the first round: the detail block above them.
TEST_F(AtnGoldenTest, TheViewPane) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  ShowGroup({P("Ash", 1), P("Birch", 0), P("Cedar", 3), P("Dale", 2), P("Elm", 5), P("Fern", 4)}, 1);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AtnView.png", 656, 616, 2);
}

// The last stage: one category of three pairs (bands of alpha 64, 32 and
// 64) and two parties alone after them.
TEST_F(AtnGoldenTest, ThePartyList) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  ShowGroup({P("Ash", 1), P("Birch", 0), P("Cedar", -1), P("Dale", 4), P("Elm", 3), P("Fern", 6), P("Gorse", 5),
             P("Holly", 0, 5)},
            4);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/AtnPartyList.png", 656, 616, 2);
}

}  // namespace

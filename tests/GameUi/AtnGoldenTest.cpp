// The tournament window's view pane drawn through the whole chain into
// pixels, in the content set's art and texts: the detail block, the status
// line, the group list and the view-mode selector over the party list, whose
// pairs are set off by bands of two shades.
#include "support/gameui/GmTournKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <vector>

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

// The view pane's places at one size, with the real texts' measures: the
// detail block at the top edge, a line below it the strip (the selector at
// the right, the group list left of it, the status line at the left), the
// back and close buttons in the bottom corner at their least width of 120,
// and the party list filling what is left between them.
TEST_F(AtnGoldenTest, TheViewPaneLayout) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  ShowGroup({P("Ash", 1), P("Birch", 0)}, 1);
  FrSendMsg(Pane(ATN_MAIN_VIEW), ATN_VIEW_MSG_BACK_SHOWN, 1, 0);
  Frame();
  const FrRect pane = GmInputDriver::RootRect(Pane(ATN_MAIN_VIEW));
  ASSERT_EQ(std::vector<float>({pane.x0, pane.y0, pane.x1, pane.y1}), std::vector<float>({18, 20, 630, 574}));
  struct Case {
    const char* what;
    int32_t child;
    FrRect rect;
  };
  const Case cases[] = {
      {"detail", ATN_VIEW_DETAIL, {18, 452, 630, 574}},
      {"back", ATN_VIEW_BACK, {390, 20, 510, 54}},
      {"close", ATN_VIEW_CLOSE, {510, 20, 630, 54}},
      {"status", ATN_VIEW_STATUS, {18, 414, 124.666672f, 428}},
      {"groups", ATN_VIEW_GROUPS, {476.666656f, 404, 606, 438}},
      {"mode", ATN_VIEW_MODE, {606, 409, 630, 433}},
      {"parties", ATN_VIEW_PARTIES, {18, 68, 630, 397}},
  };
  for (const Case& c : cases) {
    const FrRect r = GmInputDriver::RootRect(ViewChild(c.child));
    EXPECT_NEAR(r.x0, c.rect.x0, 0.01f) << c.what;
    EXPECT_NEAR(r.y0, c.rect.y0, 0.01f) << c.what;
    EXPECT_NEAR(r.x1, c.rect.x1, 0.01f) << c.what;
    EXPECT_NEAR(r.y1, c.rect.y1, 0.01f) << c.what;
  }
}

}  // namespace

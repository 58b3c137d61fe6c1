// The match overview's ring drawn through the whole chain into pixels, in
// the content set's plain art and words: the match account's four players
// (two teams, one unranked) on a map of kind 16, every card faded in, each
// card's portrait a framed window background (the doll is told no figure to
// draw on a card); and one card whose doll holds the demo person.
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "support/gameui/GmBackdrop.h"
#include "support/gameui/GmConstMapWhere.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"
#include "support/worldstate/MsCliRoster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class GmMatchGoldenTest : public GmWindowGoldenOn<MsCliRosterOn<GmUiKit>> {
 protected:
  void SetUp() override {
    artStyle_ = ContentUiArtStyle::kPlain;
    GmWindowGoldenOn<MsCliRosterOn<GmUiKit>>::SetUp();
    backdrop_ = std::make_unique<GmBackdrop>(view().frame(), 0xFF3A4A5C, -8);
  }
  void TearDown() override {
    if (overview_ && FrExists(overview_)) FrDestroy(overview_);
    backdrop_.reset();
    GmWindowGoldenOn<MsCliRosterOn<GmUiKit>>::TearDown();
  }

  std::unique_ptr<GmBackdrop> backdrop_;
  FrId overview_ = 0;
};

TEST_F(GmMatchGoldenTest, RingOfFourCardsAtFullOpacity) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const uint32_t map = GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] == 16; });
  Send(414, {{1, "3"}, {2, std::to_string(map)}, {3, "1"}, {4, "1"}, {5, "0"}});
  struct Player {
    uint32_t agent, team, territory, rank, rating;
    const char* name;
  } players[] = {
      {10, 1, 1, 3, 1520, "Hero"},
      {20, 1, 2, 1, 1710, "Ash"},
      {21, 2, 3, 2, 1650, "Bryn"},
      {22, 2, 7, 0, 0, "Cole"},  // no player record: unranked, the default rating
  };
  for (uint32_t i = 0; i < 4; ++i) {
    const Player& p = players[i];
    SendMember(i + 1, p.agent, p.rank ? MS_CLI_ROSTER_PLAYER : 0, p.team, p.territory, p.name);
    if (p.rank) SendPlayerRecord(i + 1, p.rank, p.rating, p.name);
  }
  overview_ = view().Open(int32_t(GM_CHILD_MATCH_OVERVIEW), GmMatchOverviewProcOwn);
  // The last card starts at 2.6 s and is in by 3.6 s; all hold until 12 s.
  for (int i = 0; i < 40; ++i) Frame(100);
  Frame(0);
  const FrId group = FrGetChild(overview_, GM_MATCH_CHILD_GROUP);
  ASSERT_TRUE(group);
  for (const Player& p : players) ASSERT_EQ(FrGetOpacity(FrGetChild(group, int32_t(p.agent))), 1) << p.name;
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMatchRing.png", 1024, 768, 2);
}

// A card's portrait frames its figure with the doll's focus 1, snapped: the
// camera turned to the chest point's facing, 13.5 below that point, and at
// that focus's field of view, over the team colour's backdrop. (The
// recording agent view draws the whole stand-in figure; in the run the part
// mask leaves only the emblem, which that framing centres.)
TEST_F(GmMatchGoldenTest, OneCardsPortraitFramesItsFigure) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  GmFigureStandIn(ArtArchive());
  const uint32_t map = GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_KIND] == 16; });
  Send(414, {{1, "3"}, {2, std::to_string(map)}, {3, "1"}, {4, "1"}, {5, "0"}});
  SendMember(1, 10, MS_CLI_ROSTER_PLAYER, 1, 1, "Hero");
  SendPlayerRecord(1, 3, 1520, "Hero");
  SendMember(2, 20, MS_CLI_ROSTER_PLAYER, 2, 2, "Ash");
  SendPlayerRecord(2, 1, 1710, "Ash");
  overview_ = view().Open(int32_t(GM_CHILD_MATCH_OVERVIEW), GmMatchOverviewProcOwn);
  // Two cards 100 from the group's centre, one above the other: Ash (rank 1)
  // first at the top, Hero's card at the screen's bottom left.
  FrSetRect(overview_, Vec2{0, 0}, Vec2{300, 296});
  for (int i = 0; i < 40; ++i) Frame(100);
  Frame(0);
  const FrId hero = FrGetChild(FrGetChild(overview_, GM_MATCH_CHILD_GROUP), 10);
  ASSERT_TRUE(hero);
  ASSERT_EQ(FrGetOpacity(hero), 1);
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmMatchCard.png", 300, 96, 3);
  GmFigureStandInForget();
}

}  // namespace

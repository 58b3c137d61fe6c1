// What the game view does with the notices: the map title when it comes
// up, captions of the mission client, and the quest complete display made
// on demand and handed its first event once.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/gameui/GmNoticeStub.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

namespace {

class GmNoticeViewTest : public GmViewKit {
 protected:
  void TearDown() override {
    GmLabelFadeAllOwn();
    GmViewKit::TearDown();
  }
  // The view's children of one id, oldest first.
  std::vector<FrId> Children(uint32_t id) {
    std::vector<FrId> out;
    for (FrId c = FrGetRelative(gameView(), 1, 0); c; c = FrGetRelative(gameView(), 5, c))
      if (FrGetChildId(c) == int32_t(id)) out.push_back(c);
    return out;
  }

  GmNoticeStub peers;
};

TEST_F(GmNoticeViewTest, TheViewShowsTheMapTitleAndCaptions) {
  CreateView();
  Frame();
  // The view's map belongs to guilds: its title waits for the guild client's answer.
  if (GmViewGetState().flags & GM_VIEW_TITLE_AFTER_GUILD) {
    EXPECT_EQ(Children(GM_CHILD_TITLE_LABEL).size(), 0u);
    GameEvtSend<GameEvtGuildLeft>();
  }
  ASSERT_EQ(Children(GM_CHILD_TITLE_LABEL).size(), 1u) << "the map title";
  const FrId map = Children(GM_CHILD_TITLE_LABEL)[0];
  EXPECT_EQ(GmLabelListAt(0), map);
  GameEvtMissionNoticeRec rec{TextFromId(800), TextFromId(801), 1, 0, 0xFFFFFFFF};
  GameEvtSend<GameEvtMissionNotice>(&rec);
  ASSERT_EQ(Children(GM_CHILD_TITLE_LABEL).size(), 2u) << "the caption beside the title fading out";
  EXPECT_EQ(GmLabelListCount(), 1u);
  EXPECT_NE(GmLabelListAt(0), map);
}

TEST_F(GmNoticeViewTest, TheQuestDisplayIsMadeOnceAndHandedTheEventOnce) {
  CreateView();
  Frame();
  peers.sequences[0x35E6AE29] = 2;
  const std::vector<GameEvtCharValueItem> gold{{4, 5, 6, 0}};
  GameEvtCharValueListRec rec{0, 1, gold.data()};
  GameEvtSend<GameEvtCharValueList108>(&rec);
  ASSERT_EQ(Children(GM_CHILD_QUEST_COMPLETE).size(), 1u);
  const FrId quest = Child(GM_CHILD_QUEST_COMPLETE);
  EXPECT_EQ(FrFromIdOrNull(quest)->relation.layer, 6);
  EXPECT_EQ(peers.Take(), (std::vector<std::string>{"ModelStart(301107, 0x35E6AE29)", "PostText(10, 61802{1:5,2:6})"}));
  // The next one reaches the display alone.
  GameEvtSend<GameEvtCharQuestReward>(&rec);
  EXPECT_EQ(Children(GM_CHILD_QUEST_COMPLETE).size(), 1u);
  EXPECT_EQ(peers.Take(), (std::vector<std::string>{"ModelClose", "ModelStart(301094, 0x35E6AE29)"}));
}

TEST_F(GmNoticeViewTest, ACinematicWithoutARecordKeepsItsLabelThroughTheViewsFadeOfLabels) {
  CreateView();
  Frame();
  GameEvtCinematicBegunRec begun{0};
  GameEvtSend<GameEvtCinematicBegun>(&begun);
  const FrId cinematic = Child(GM_CHILD_CINEMATIC);
  ASSERT_TRUE(cinematic);
  const FrId label = FrGetChild(cinematic, GM_CINE_CHILD_LABEL);
  ASSERT_TRUE(label) << "made after the view faded the labels out";

  for (int i = 0; i < 20; ++i) Frame(100);
  EXPECT_TRUE(FrExists(label));
  GameEvtSend<GameEvtCinematicEnded>();
  EXPECT_FALSE(FrExists(label));
}

}  // namespace

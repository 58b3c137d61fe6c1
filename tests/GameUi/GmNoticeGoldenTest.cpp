// The notices drawn through the whole chain into pixels on a 512 x 384
// screen over a plain backdrop, reduced 4 : 1: the map title with its
// subtitle at full opacity; a cinematic's letterbox with a subtitle, the
// counter and the skip button; the quest complete headline with two reward
// lines and its model. Texts by id show as "[id]" (the content set's strings).
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmBackdrop.h"
#include "support/gameui/GmNoticeStub.h"
#include "support/gameui/GmQuestModel.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GmNoticeGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmSkIconKit::SetUp();
    ScreenSize(512, 384);
    UseSetStrings();
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    input().Move(Vec2{500, 370});
    backdrop_ = std::make_unique<GmBackdrop>(view().frame(), 0xFF4A6078, -8);
  }
  void TearDown() override {
    GmLabelFadeAllOwn();
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    for (FrId c = FrGetRelative(view().frame(), 1, 0); c; c = FrGetRelative(view().frame(), 1, 0)) FrDestroy(c);
    backdrop_.reset();
    GmSkIconKit::TearDown();
  }
  FrId Open(int32_t child, FrProc proc) {
    frame_ = view().Open(child, proc, 0, 0x80);
    FrSetRect(frame_, Vec2{0, 0}, Vec2{512, 384});
    return frame_;
  }
  void Settle(float seconds) {
    for (float t = 0; t < seconds; t += 0.25f) Frame(250);
    Frame(0);
  }

  GmNoticeStub peers;
  std::unique_ptr<GmBackdrop> backdrop_;
  FrId frame_ = 0;
};

TEST_F(GmNoticeGoldenTest, MapTitleWithItsSubtitle) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  peers.mission.words[MISSION_W_NAME] = GM_CINE_PLAIN_TITLE;
  peers.displayType = 0;
  GmLabelShowMapNameOwn(view().frame());
  const FrId label = FrGetChild(view().frame(), int32_t(GM_CHILD_TITLE_LABEL));
  ASSERT_TRUE(label);
  FrSetRect(label, Vec2{0, 0}, Vec2{512, 384});
  Settle(6.5f);  // the delay, both fades, inside the hold
  ASSERT_EQ(FrGetOpacity(FrGetChild(label, GM_LABEL_CHILD_SUBTITLE)), 1);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmLabelMapTitle.png", 512, 384, 2, 4);
}

TEST_F(GmNoticeGoldenTest, LetterboxWithSubtitleCounterAndSkipButton) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Open(int32_t(GM_CHILD_CINEMATIC), GmCinematicEffectsProcOwn);
  Frame(0);
  GameEvtCinematicBegunRec begun{1};
  GameEvtSend<GameEvtCinematicBegun>(&begun);
  GameEvtCinematicServerValuesRec counter{2, 3};
  GameEvtSend<GameEvtCinematicServerValues>(&counter);
  GameEvtCinematicTextLineRec line{TextFromId(GM_CINE_PLAIN_SUBTITLE), 10000};
  GameEvtSend<GameEvtCinematicTextLine>(&line);
  Settle(1);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmCinematicLetterbox.png", 512, 384, 2, 4);
}

TEST_F(GmNoticeGoldenTest, QuestHeadlineWithTwoRewardLines) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Open(int32_t(GM_CHILD_QUEST_COMPLETE), GmQuestCompleteProcOwn);
  Frame(0);
  peers.mission.words[MISSION_W_ZONE_CLASS] = 2;
  // Tier 1 on a map of kind 2: model 175190 playing 0x31E4DA33.
  peers.realModels = true;
  GmNoticePutQuestModel(archive_, 175190, 0x31E4DA33, 5, 175191, 35);
  const std::vector<GameEvtCharLocationTag> rewards{{1, 10, 11, 12}, {2, 20, 21, 22}};
  GameEvtCharLocationTagsRec rec{TextFromId(GM_CINE_PLAIN_TITLE), 2, rewards.data(), 1};
  GameEvtSend<GameEvtCharLocationTags>(&rec);
  Settle(1.5f);
  ASSERT_EQ(peers.Take().front(), "ModelStart(175190, 0x31E4DA33)");
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmQuestCompleteTexts.png", 512, 384, 2, 4);
}

}  // namespace

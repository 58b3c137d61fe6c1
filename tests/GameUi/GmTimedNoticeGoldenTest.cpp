// The timed notices drawn through the whole chain into pixels, each at full
// opacity in the screen's bottom-left 512 x 256 (reduced 4 : 1): a hint with
// a skill icon on the left, a notify text, an unlock blurb of a skill, an
// agent dialogue (its portrait area empty while the doll draws nothing), and
// a notice blurb with two bulleted notices.
#include "AgentView/CpsApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentSkImage.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmTimedNoticeKit.h"

#include <gtest/gtest.h>

namespace {

class GmTimedNoticeGoldenTest : public GmTimedNoticeKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmTimedNoticeKit::SetUp();
    UiIconCreateImageList();
    input().Move(Vec2{1000, 700});
    // The plain art goes in first where a test asks for the run's look.
    if (plain_)
      for (const ContentUiFile& f : ContentUiArtFiles(ContentUiArtStyle::kPlain)) archive_.Add(f.id, 0, f.bytes);
    UseSetArt();
    for (const auto& [file, bytes] : ContentSkImageArt())
      if (!archive_.Has(file, 0)) archive_.Add(file, 0, bytes);
  }
  void TearDown() override {
    if (peers.image) HandleClose(peers.image);
    peers.image = nullptr;
    UiIconReleaseAll();
    GmTimedNoticeKit::TearDown();
  }
  // The first skill with an icon, its icon in the archive.
  uint32_t Skill() {
    for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
      if (const uint32_t icon = UiGetSkillIcon(skill)) {
        if (!archive_.Has(icon, 0)) archive_.Add(icon, 0, ContentSkImageIcon(icon));
        return skill;
      }
    return 0;
  }
  // Places an item in the queue's place and lets it fade in fully.
  FrId Place(FrProc proc, const void* record, Vec2 at, Vec2 size) {
    const FrId f = Host(proc, record);
    FrSetRect(host(), at, size);
    FrSetRect(f, Vec2{0, 0}, size);
    return f;
  }
  void Settle() {
    Run(1.4f, 200);
    Frame(0);
  }
  bool plain_ = false;
};

class GmTimedNoticePlainGoldenTest : public GmTimedNoticeGoldenTest {
 protected:
  GmTimedNoticePlainGoldenTest() { plain_ = true; }
};

TEST_F(GmTimedNoticeGoldenTest, SkillHint) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(325, 1);
  peers.slots[0] = Skill();
  ASSERT_NE(peers.slots[0], 0u);
  const GameEvtCharNotice122Rec skillHint{1, Literal(u"Use your first skill on the wolf."), 0, 20000, 6};
  Place(GmHintProcOwn, &skillHint, Vec2{16, 16}, Vec2{240, 96});
  Settle();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTimedNoticeHintSkill.png", 512, 256, 2, 4);
}

TEST_F(GmTimedNoticeGoldenTest, NotifyText) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(325, 2);
  const GmNotifyTextRec rec{Literal(u"The ruins are quiet tonight.")};
  Place(GmNotifyTextProcOwn, &rec, Vec2{16, 100}, Vec2{400, 40});
  Settle();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTimedNoticeNotifyText.png", 512, 256, 2, 4);
}

TEST_F(GmTimedNoticeGoldenTest, SkillUnlockBlurb) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(325, 3);
  const uint32_t skill = Skill();
  ASSERT_NE(skill, 0u);
  peers.description = Literal(u"Deals 20 damage to the target and its neighbours.");
  peers.skillNameId = 746;  // a title the content set holds, shown as "[746]"
  const GmUnlockBlurbRec rec{3, &skill};
  Place(GmUnlockBlurbProcOwn, &rec, Vec2{16, 16}, Vec2{400, 140});
  Settle();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTimedNoticeUnlockSkill.png", 512, 256, 2, 4);
}

TEST_F(GmTimedNoticeGoldenTest, AgentDialogue) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(325, 4);
  const GameEvtCharAgentSaysNamedRec rec{7, Literal(u"Mira"), Literal(u"Welcome, traveller! The ruins lie north."),
                                         20000, 1};
  Place(GmAgentDialogueProcOwn, &rec, Vec2{16, 16}, Vec2{400, 100});
  Settle();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTimedNoticeAgentDialogue.png", 512, 256, 2, 4);
}

// The speaker's portrait in the run's plain art: the demo person the agent
// view builds for her, framed on the eyes, her face beside her name.
TEST_F(GmTimedNoticePlainGoldenTest, AgentDialogueShowsTheSpeakersFace) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(325, 6);
  GmFigureStandIn(archive_);
  HModel model = nullptr;
  peers.doll = CpsCreatePlayer(0, 0, 0, nullptr, &model, nullptr);
  HandleCloseSafe(model);
  ASSERT_TRUE(peers.doll);
  const GameEvtCharAgentSaysNamedRec rec{7, Literal(u"Mira"), Literal(u"Welcome, traveller!"), 20000, 1};
  Place(GmAgentDialogueProcOwn, &rec, Vec2{16, 16}, Vec2{240, 90});
  Settle();
  GrChain::ExpectCorner(FrGetDevice(), "tests/GameUi/data/GmTimedNoticeAgentFace.png", 256, 128, 3);
  HandleClose(peers.doll);
  peers.doll = nullptr;
  GmFigureStandInForget();
}

TEST_F(GmTimedNoticeGoldenTest, BlurbWithTwoBulletedNotices) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(325, 5);
  peers.notices = {{Literal(u"The north gate is open."), 0}, {Literal(u"A merchant waits in town."), 0}};
  Place(GmBlurbProcOwn, nullptr, Vec2{16, 16}, Vec2{300, 80});
  Settle();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTimedNoticeBlurb.png", 512, 256, 2, 4);
}

}  // namespace

// The skill and upkeep tooltips drawn through the whole chain into pixels,
// in the content set's art and texts ("[id]"): the tip of skill 3 with its
// statistics and general description, and an upkeep tip on a character.
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

namespace {

class GmTipsGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmSkIconKit::SetUp();
    UseSetStrings();
    input().Move(Vec2{1000, 700});
    UseSetArt();
  }
  void TearDown() override {
    if (tip_ && FrExists(tip_)) FrDestroy(tip_);
    GmSkIconKit::TearDown();
  }
  // The tip at the screen's bottom left at its preferred size, drawn.
  void Show(FrProc proc, const void* rec) {
    tip_ = view().Open(0x3300, proc, reinterpret_cast<uintptr_t>(rec));
    Frame(0);
    FrSetRect(tip_, Vec2{4, 4}, FrGetPreferredSize(tip_, Vec2{0, 0}));
    for (int i = 0; i < 3; ++i) Frame(100);
    Frame(0);
  }
  FrId tip_ = 0;
  AvRecorderScope av_;
};

TEST_F(GmTipsGoldenTest, SkillTip) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const GmTipSkillRec rec{3, 0, 1, 0, 0};
  Show(GmTipSkillProcOwn, &rec);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmTipSkill.png", 256, 128, 2);
}

TEST_F(GmTipsGoldenTest, UpkeepTip) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  av_->DeclareView(21);
  av_->Edit(21)->agentKind = 219;
  const GmUpkeepInfoRec rec{1, 3, 21};
  Show(GmUpkeepInfoProc, &rec);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmUpkeepInfo.png", 256, 128, 2);
}

}  // namespace

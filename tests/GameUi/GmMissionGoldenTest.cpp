// The mission and progress windows drawn through the whole chain into
// pixels, each in the screen's bottom strip: the status panels 1 and 2 (a
// party message and a tournament count-down in its last 30 seconds, button
// 0 blinking) above the score box's interim; two progress items stacked in a
// wide window; the experience bar with its level text and the level-up button.
#include "Base/rtl/RandomApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmMissionKit.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

namespace {

class GmMissionGoldenTest : public GmMissionKitOf<GmSkIconKit> {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmMissionKitOf<GmSkIconKit>::SetUp();
    UseSetStrings();
    input().Move(Vec2{1000, 700});
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  }
  void Run(float seconds) {
    for (float t = 0; t < seconds - 0.0005f; t += 0.25f) Frame(250);
    Frame(0);
  }
};

TEST_F(GmMissionGoldenTest, StatusPanelsWithACountDownInItsLastSeconds) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(323, 1);
  Status(Vec2{0, 0}, Vec2{512, 116});
  PartyMessage(T(59866).c_str(), 1, 90);
  Tourn(T(742).c_str(), 1, 7, 40);
  Run(10.5f);
  ASSERT_EQ(Panel(2), "tip 742{} 00:30 b0");
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMissionStatus.png", 512, 128, 2);
}

TEST_F(GmMissionGoldenTest, TwoProgressItemsInAWideWindow) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(323, 2);
  peers.items[1] = {T(739), T(742), 3, 0, 0.3f, 0xFF40C040, 0xFFFFFFFF};
  peers.items[2] = {T(742), {}, 0, 0, 0.75f, 0xFFC04040, 0xFFFFFFFF};
  const FrId window = view().Open(GM_CHILD_MISSION_PROGRESS, GmMissionProgressProcOwn);
  FrSetRect(window, Vec2{16, 8}, Vec2{480, 112});
  Frame(0);
  GameEvtSend<GameEvtMissionProgressAdded>(1);
  GameEvtSend<GameEvtMissionProgressAdded>(2);
  Run(1.0f);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMissionProgress.png", 512, 128, 2);
  FrDestroy(window);
}

TEST_F(GmMissionGoldenTest, ExperienceBarWithItsLevelAndTheLevelUpButton) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(323, 3);
  peers.xp = 1600, peers.lower = 1000, peers.upper = 2000, peers.level = 7;
  peers.prefs[GM_LEVEL_PREF_BUTTON] = 1;
  const FrId window = view().Open(GM_CHILD_LEVEL_PROGRESS, GmLevelProgressProcOwn);
  FrSetRect(window, Vec2{16, 16}, Vec2{480, 36});
  Run(1.0f);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmLevelProgress.png", 512, 128, 2);
  FrDestroy(window);
}

}  // namespace

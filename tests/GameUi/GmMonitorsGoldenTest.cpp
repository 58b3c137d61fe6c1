// The HUD's skill monitors drawn through the whole chain into pixels: two
// warm-up bars (one half filled, one fading after its end), a target's
// panel with an activation entry and an instant entry offset from it, and
// the damage monitor on the right with three rows, one of them fading.
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmMonitorStub.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

namespace {

// The content set holds no skill names: the rows name skills by texts it
// has (the three monitors' titles, shown as "[id]").
class GmMonitorGoldenPeers : public GmMonitorStub {
 public:
  uint32_t SkillNameId(uint32_t skill) override {
    static constexpr uint32_t kTitles[] = {746, 747, 51742};
    return kTitles[skill % 3];
  }
};

class GmMonitorsGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmSkIconKit::SetUp();
    UiIconCreateImageList();
    UseSetStrings();
  }
  void TearDown() override {
    for (FrId f : opened_)
      if (FrExists(f)) FrDestroy(f);
    UiIconReleaseAll();
    GmSkIconKit::TearDown();
  }
  void AddArt() {
    input().Move(Vec2{1000, 700});
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    for (const auto& [file, bytes] : ContentSkImageArt())
      if (!archive_.Has(file, 0)) archive_.Add(file, 0, bytes);
  }
  FrId Open(int32_t child, FrProc proc, Vec2 at, Vec2 size) {
    const FrId f = view().Open(child, proc);
    FrSetRect(f, at, size);
    opened_.push_back(f);
    return f;
  }
  static void Timing(uint32_t agent, uint32_t skill, float seconds) {
    GameEvtAvSkillTimingRec rec{agent, skill, seconds, seconds};
    GameEvtSend<GameEvtAvSkillTiming>(&rec);
  }

  GmMonitorGoldenPeers peers;
  AvRecorderScope av;
  std::vector<FrId> opened_;
};

TEST_F(GmMonitorsGoldenTest, WarmupBars) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(324, 1);
  AddArt();
  const std::vector<uint32_t> s = Skills(2);
  ASSERT_EQ(s.size(), 2u);
  // Two windows, each told only what its bar needs: the upper one's
  // activation runs 4 s and is 2.5 s in; the lower one's ran 1 s of 2 and
  // ended half a second ago.
  const FrId lower = Open(104, GmSkWarmupProcOwn, Vec2{16, 40}, Vec2{224, 24});
  const FrId upper = Open(105, GmSkWarmupProcOwn, Vec2{16, 120}, Vec2{224, 24});
  Frame(0);
  FrUnlisten(lower, GameEvtAvSkillTiming::kNumber);
  Timing(peers.player, s[1], 4.0f);
  for (int i = 0; i < 5; ++i) Frame(200);
  FrListen(lower, GameEvtAvSkillTiming::kNumber);
  FrUnlisten(upper, GameEvtAvSkillTiming::kNumber);
  FrUnlisten(upper, GameEvtAvSkillActivated::kNumber);
  Timing(peers.player, s[0], 2.0f);
  for (int i = 0; i < 5; ++i) Frame(200);
  GameEvtAvSkillRec ended{peers.player, s[0]};
  GameEvtSend<GameEvtAvSkillActivated>(&ended);
  Frame(250);
  Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkWarmupBars.png", 256, 256, 2);
}

TEST_F(GmMonitorsGoldenTest, TargetPanelWithAnActivationAndAnInstantSkill) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(324, 2);
  AddArt();
  const std::vector<uint32_t> s = Skills(2);
  ASSERT_EQ(s.size(), 2u);
  constexpr uint32_t kFoe = 40;
  av->target_ = kFoe;
  Open(102, GmSkMonitorProcOwn, Vec2{64, 64}, Vec2{96, 96});
  Frame(0);
  Timing(kFoe, s[0], 4.0f);
  GameEvtCharAgentValueRec instant{kFoe, s[1]};
  GameEvtSend<GameEvtCharAgentValue48>(&instant);
  for (int i = 0; i < 8; ++i) Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkMonitorPanel.png", 256, 256, 2);
}

TEST_F(GmMonitorsGoldenTest, DamageMonitorOnTheRight) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(324, 3);
  AddArt();
  const std::vector<uint32_t> s = Skills(3);
  ASSERT_EQ(s.size(), 3u);
  // At the screen's right edge, beyond three quarters of its width: rows on
  // the right. The picture is the screen's bottom strip.
  const FrId monitor = Open(14, GmDmgMonitorProcOwn, Vec2{768, 0}, Vec2{256, 200});
  Frame(0);
  GameEvtAvDamageRec hit{40, s[0]};
  GameEvtSend<GameEvtAvDamage>(&hit);
  for (int i = 0; i < 18; ++i) Frame(250);
  hit.skill = s[1];
  GameEvtSend<GameEvtAvDamage>(&hit);
  GameEvtSend<GameEvtAvDamage>(&hit);
  hit.skill = s[2];
  GameEvtSend<GameEvtAvDamage>(&hit);
  // The first row passes 4.75 s and is half way out.
  Frame(250);
  Frame(120);
  Frame(0);
  (void)monitor;
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmDmgMonitorRight.png", 1024, 256, 2);
}

}  // namespace

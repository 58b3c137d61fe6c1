// The HUD bars drawn through the whole chain into pixels: the skill bar in
// its four orientations, locked and unlocked, one slot recharging and one
// disabled; the weapon bar with four sets, one active, with key labels. The
// backgrounds' test art tells its edges and the two variants apart, so a
// mirrored row or the wrong variant shows.
#include "Base/rtl/RandomApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentSkImage.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmSkBarKit.h"

#include <gtest/gtest.h>

namespace {

class GmHudStubIcons : public GmHudStub {
 public:
  HGrTexture ItemIcon(uint32_t item) override { return GrBuildSolidTexture(0xFF000000u | item * 0x3A5Fu); }
};

// The deck builder's answer to 0x1000018C: an agent is being edited.
uint32_t GmHudDeckBuilderEditingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GameEvtGmDeckBuilderQuery::kNumber) *GameEvtRecordOf<GameEvtGmDeckBuilderQuery>(p1)->out = 1;
  return FrCallNextProc(msg, p1, p2);
}

class GmHudBarsGoldenTest : public GmSkBarKit {
 protected:
  bool OnScreen() const override { return true; }
  void AddArt() {
    // The pointer away from the bars: a hovered slot lights up.
    input().Move(Vec2{1000, 700});
    for (const auto& [file, bytes] : ContentSkImageArt()) archive_.Add(file, 0, bytes);
    for (uint32_t i = 0; i < 4; ++i)
      archive_.Add(kContentHudBarFiles[i], 0, ContentHudFrameArt(i < 2 ? kContentHudLocked : kContentHudUnlocked));
    archive_.Add(kContentHudWeaponFile, 0, ContentHudWeaponArt());
  }
  // The player's bar: eight skills with their icons, slot 5 disabled.
  void FillBar() {
    uint32_t slot = 0;
    for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX && slot < GM_SKBAR_SLOTS; ++skill) {
      const uint32_t icon = UiGetSkillIcon(skill);
      if (!icon) continue;
      if (!archive_.Has(icon, 0)) archive_.Add(icon, 0, ContentSkImageIcon(icon));
      h.Put(h.player, slot++, skill);
    }
    h.At(h.player, 5).disabled = 1;
  }
  // Four bars, one a quadrant of the bottom-left 256 x 256, each placed in
  // its quadrant to face one way: wide at the bottom (0) and the top (3), tall
  // at the left (1) and the right (2); no background reaches into another
  // quadrant.
  void FourOrientations(uint32_t style) {
    struct Bar {
      Vec2 quadrant, at, size;
    };
    const Bar bars[4] = {
        {{0, 0}, {16, 8}, {96, 48}},
        {{128, 0}, {14, 16}, {48, 96}},
        {{0, 128}, {64, 16}, {48, 96}},
        {{128, 128}, {16, 72}, {96, 48}},
    };
    for (uint32_t i = 0; i < 4; ++i) {
      const FrId quadrant = view().Open(int32_t(200 + i), GmViewStandIn::Proc);
      FrSetRect(quadrant, bars[i].quadrant, Vec2{128, 128});
      const FrId bar = FrCreate(quadrant, style, 101, GmSkBarProcOwn, 0, nullptr);
      FrSetRect(bar, bars[i].at, bars[i].size);
      FrSendMsg(bar, GM_SKBAR_MSG_AGENT, h.player, 0);
    }
    for (int i = 0; i < 4; ++i) Frame(250);
    // The recharge starts once the art is in, so that its clock shows the
    // same time whatever frame times came before.
    GameEvtCharSkillRechargeRec recharge{h.player, h.At(h.player, 2).skill, 0, 5, 10};
    GameEvtSend<GameEvtCharSkillRecharge>(&recharge);
    Frame(0);
    Frame(0);
  }
};

TEST_F(GmHudBarsGoldenTest, SkillBarLockedFourWays) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(321, 1);
  AddArt();
  FillBar();
  h.instanceType = 1;
  FourOrientations(0xC000);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkBarLocked.png", 256, 256, 2);
}

TEST_F(GmHudBarsGoldenTest, SkillBarUnlockedFourWays) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(321, 2);
  AddArt();
  FillBar();
  h.instanceType = 0;
  FourOrientations(0xE000);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmSkBarUnlocked.png", 256, 256, 2);
}

// In the run the bars lie over the map, whose 3-D drawing leaves its depth
// behind: the outpost bar's slots dimmed for the deck builder look the same
// over a figure (standing for the map) as over nothing.
TEST_F(GmHudBarsGoldenTest, TheDeckBuildersDimmingShowsOverA3DDrawing) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  AddArt();
  FillBar();
  h.instanceType = 0;
  const FrId builder = view().Open(902, GmHudDeckBuilderEditingProc);
  FrListen(builder, GameEvtGmDeckBuilderQuery::kNumber);
  const auto DrawBar = [&] {
    MakeBar(0xE000, h.player);
    EXPECT_NE(FrGetChild(Slot(1), 0), 0u) << "no dimming overlay";
    for (int i = 0; i < 4; ++i) Frame(250);
    Frame(0);
    return GrChain::ScreenRect(FrGetDevice(), 0, 0, 400, 50);
  };
  const PngImage alone = DrawBar();
  FrDestroy(bar_);
  const FrId doll = GmFigureUnder(archive_, view().frame(), Vec2{0, 0}, Vec2{200, 200});  // legs under slots 1 and 2
  EXPECT_EQ(PngCountDifferent(alone, DrawBar(), 2), 0u);
  FrDestroy(doll);
  GmFigureStandInForget();
}

TEST_F(GmHudBarsGoldenTest, WeaponBarFourSets) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(321, 3);
  AddArt();
  GmHudStubIcons icons;
  for (uint32_t id = 13; id <= 16; ++id) icons.prefBool[id] = 1;
  icons.weaponSets = {{0, {301, 302}}, {1, {303, 0}}, {2, {0, 304}}};
  icons.activeSet = 1;
  for (uint32_t set = 0; set < 4; ++set) input().KeyOf(129 + set);
  const FrId bar = view().Open(113, GmWeaponBarProcOwn);
  FrSetRect(bar, Vec2{0, 0}, Vec2{256, 64});
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmWeaponBar.png", 256, 128, 2);
  FrDestroy(bar);
}

}  // namespace

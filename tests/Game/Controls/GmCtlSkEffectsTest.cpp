// The skill icon's effect children at work: the recharge clock's end, the
// count-down bar, the capture burst, the live requirement badges and the
// download placeholder.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class GmCtlSkEffectsTest : public GmSkIconKit {};

// A skill whose icon asks for a weapon.
uint32_t GmSkTestWeaponSkill() {
  for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
    if (GmSkIconSkillOf(skill).weaponBits) return skill;
  return 0;
}

TEST_F(GmCtlSkEffectsTest, TheRechargeClockRemovesItselfWhenItRunsOut) {
  const FrId icon = MakeIcon();
  const GmSkTimePair clock{1, 10};
  Send(icon, GM_SKIMG_ANIMATED, 1);
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&clock));
  EXPECT_EQ(GmSkIconKids(icon), "9- 12+");
  for (int i = 0; i < 3; ++i) Frame(250);
  EXPECT_EQ(GmSkIconKids(icon), "9- 12+");
  for (int i = 0; i < 3; ++i) Frame(250);
  EXPECT_EQ(GmSkIconKids(icon), "9+");  // the clock's end re-runs the priority
  const GmSkTimePair none{0, 10};
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&none));
  EXPECT_EQ(GmSkIconKids(icon), "9+");
  FrDestroy(icon);
}

TEST_F(GmCtlSkEffectsTest, TheCountdownBarRunsDownFromItsShare) {
  const FrId icon = MakeIcon();
  const GmSkTimePair half{5, 10}, still{std::numeric_limits<float>::infinity(), 10}, instant{5, 0};
  Send(icon, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(&half));
  const FrId bar = FrGetChild(FrGetChild(icon, GM_SKIMG_CHILD_COUNTDOWN), 0);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(CtlGetMsg(bar, 70, 0, 0), 5000u);
  // A thin bar filled in the colour of the skill's type, as the icon gives it.
  EXPECT_FLOAT_EQ(FrGetPreferredSize(bar, {40, 0}).y, 3 * FrGetPixelUnit());
  Frame(16);
  const std::vector<HGrModel> fill = GmSkIconModels(bar, 1);
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(GrModelFromHandle(fill[0])->parts[0].color, GmSkTypeColour(nullptr, false));
  for (int i = 0; i < 4; ++i) Frame(250);
  EXPECT_NEAR(CtlGetMsg(bar, 70, 0, 0), 4000.0, 50);
  Send(icon, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(&still));
  for (int i = 0; i < 4; ++i) Frame(250);
  EXPECT_EQ(CtlGetMsg(bar, 70, 0, 0), 10000u);
  Send(icon, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(&instant));
  Frame(250);
  EXPECT_EQ(CtlGetMsg(bar, 70, 0, 0), 0u);
  Send(icon, GM_SKIMG_COUNTDOWN, 0);
  EXPECT_EQ(GmSkIconKids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkEffectsTest, TheCaptureBurstFadesInAndOutThenGoes) {
  const FrId icon = MakeIcon();
  Send(icon, GM_SKIMG_CAPTURE);
  const FrId marker = FrGetChild(icon, GM_SKIMG_CHILD_CAPTURE);
  ASSERT_NE(marker, 0u);
  Frame(16);
  std::vector<HGrModel> models = GmSkIconModels(marker, 4);
  ASSERT_EQ(models.size(), 1u);
  HGrModel kept = HandleDuplicate(models[0]);  // past the marker's end
  CIGrModel* model = GrModelFromHandle(kept);
  // Frame times are smoothed: the first paint comes a few milliseconds in.
  EXPECT_LT(model->parts[0].color >> 24, 26u);
  std::vector<uint32_t> alphas;
  std::vector<float> centres;
  while (FrGetChild(icon, GM_SKIMG_CHILD_CAPTURE) && alphas.size() < 20) {
    if (alphas.size() == 4) FrSetRect(icon, Vec2{100, 100}, Vec2{128, 128});
    alphas.push_back(model->parts[0].color >> 24);
    centres.push_back(GrModelGetTransform(model, 2)->m[0][3]);
    Frame(250);
  }
  ASSERT_GE(alphas.size(), 12u);
  EXPECT_LE(alphas.size(), 13u);  // gone right after three seconds
  EXPECT_EQ(alphas[4], 255u);
  EXPECT_LT(alphas.back(), 255u);  // fading out in the last tenth
  EXPECT_EQ(centres[4], 32.0f);
  EXPECT_EQ(centres[5], 64.0f);  // rescaled at the frame after the resize
  HandleClose(kept);
  FrDestroy(icon);
}

TEST_F(GmCtlSkEffectsTest, LiveBadgesListenToTargetsAndTheOwnersWeaponSlot) {
  const uint32_t skill = GmSkTestWeaponSkill();
  ASSERT_NE(skill, 0u);
  GmSeamRecorder seam({"GmItemAgentBag"});
  seam.Answer("GmItemAgentBag", 40);
  const FrId plain = MakeIcon(GM_SKIMG_STYLE_TYPED);
  const FrId live = FrCreate(view().frame(), GM_SKIMG_STYLE_LIVE, 2, GmCtlSkImageProc, 0, nullptr);
  for (FrId icon : {plain, live}) {
    Send(icon, GM_SKIMG_SKILL, skill);
    Send(icon, GM_SKIMG_OWNER, 77);
  }
  // The live icon's weapon is unmet (nothing held), the plain one shows no weapon badge.
  uint32_t unmet = 0;
  FrSendMsg(FrGetChild(live, GM_SKIMG_CHILD_BADGES), GM_SKFX_SET, 0, reinterpret_cast<uintptr_t>(&unmet));
  EXPECT_EQ(unmet, 1u);
  const size_t start = seam.calls.size();
  auto evaluations = [&] { return seam.calls.size() - start; };

  GameEvtAvStateFlagsRec flags{5, 0x80, 0x80};  // not the target
  GameEvtSend<GameEvtAvStateFlags>(&flags);
  flags.agent = 0;
  GameEvtSend<GameEvtAvStateFlags>(&flags);
  EXPECT_EQ(evaluations(), 0u);
  GameEvtAvCharValueRec kind{5, 0};
  GameEvtSend<GameEvtAvDisplayState>(&kind);
  GameEvtAvTargetsRec targets{};
  GameEvtSend<GameEvtAvTargets>(&targets);
  EXPECT_EQ(evaluations(), 2u);  // one each, the live icon only

  // Bag events: the owner's equipment bag (one look-up to compare, one to
  // re-evaluate), another bag (the look-up only), another slot (nothing).
  GameEvtInvEquippedRec put{40, 9, 0, 1};
  GameEvtSend<GameEvtInvEquipped>(&put);
  EXPECT_EQ(evaluations(), 4u);
  GameEvtInvUnequippedRec taken{41, 9, 0};
  GameEvtSend<GameEvtInvUnequipped>(&taken);
  EXPECT_EQ(evaluations(), 5u);
  taken = {40, 9, 1};
  GameEvtSend<GameEvtInvUnequipped>(&taken);
  EXPECT_EQ(evaluations(), 5u);
  FrDestroy(live);
  FrDestroy(plain);
}

TEST_F(GmCtlSkEffectsTest, ThePlaceholderWaitsForTheIconFileThenFadesAway) {
  const FrId icon = MakeIcon();
  Send(icon, GM_SKIMG_SKILL, 5);
  Frame();
  const FrId shown = FrGetChild(icon, GM_SKIMG_CHILD_PLACEHOLDER);
  ASSERT_NE(shown, 0u);
  Send(icon, GM_SKIMG_SKILL, 0);  // a new skill takes its placeholder away
  EXPECT_EQ(FrGetChild(icon, GM_SKIMG_CHILD_PLACEHOLDER), 0u);

  // The placeholder itself, over a file no texture reads.
  constexpr uint32_t kFile = 424242;
  const FrId placeholder = FrCreate(icon, 128, GM_SKIMG_CHILD_PLACEHOLDER, GmSkFxPlaceholderProc, kFile, nullptr);
  for (int i = 0; i < 10; ++i) Frame(250);
  EXPECT_EQ(FrGetChild(icon, GM_SKIMG_CHILD_PLACEHOLDER), placeholder);
  EXPECT_EQ(FrGetOpacity(placeholder), 1.0f);
  archive_.Add(kFile, 0, {1, 2, 3, 4});
  for (int i = 0; i < 5; ++i) Frame(250);  // the next check within a second
  EXPECT_LT(FrGetOpacity(placeholder), 1.0f);
  for (int i = 0; i < 8; ++i) Frame(250);  // 1.5 s of fading
  EXPECT_EQ(FrGetChild(icon, GM_SKIMG_CHILD_PLACEHOLDER), 0u);
  FrDestroy(icon);
}

}  // namespace

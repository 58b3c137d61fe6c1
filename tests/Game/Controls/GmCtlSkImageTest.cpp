// The skill icon control in a frame tree: its messages, the children they
// make and remove, the overlay priority as shown, the icon's cache entries
// and picture, the recharge clock's end and the capture burst.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/content/Content.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

class GmCtlSkImageTest : public GmSkIconKit {
 protected:
  void SetUp() override {
    GmSkIconKit::SetUp();
    spy().NameProc(GmCtlSkImageProc, "SkImage");
    for (int32_t c = 0; c < GM_SKIMG_CHILDREN; ++c) spy().NameProc(GmSkChildProc(c), "fx" + std::to_string(c));
  }
  // The children by id, each with "+" shown or "-" hidden: "1+ 12+".
  static std::string Kids(FrId icon) {
    std::string s;
    for (int32_t c = 0; c < GM_SKIMG_CHILDREN; ++c) {
      const FrId f = FrGetChild(icon, c);
      if (!f) continue;
      if (!s.empty()) s += ' ';
      s += std::to_string(c) + (FrIsVisible(f) ? "+" : "-");
    }
    return s;
  }
};

TEST_F(GmCtlSkImageTest, ChargeClockAndOverlaysShareTheIconByPriority) {
  const FrId icon = MakeIcon();
  EXPECT_EQ(Kids(icon), "");
  const uint32_t half[2] = {2, 4}, full[2] = {4, 4};
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  EXPECT_EQ(Kids(icon), "1+");
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(full));
  EXPECT_EQ(Kids(icon), "");
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  Send(icon, GM_SKIMG_CHARGE, 0);
  EXPECT_EQ(Kids(icon), "");

  const GmSkTimePair clock{5, 10};
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&clock));
  EXPECT_EQ(Kids(icon), "1+ 12+");  // the sweep stays beside the clock
  Send(icon, GM_SKIMG_ANIMATED, 1);
  EXPECT_EQ(Kids(icon), "1+ 9- 12+");
  Send(icon, GM_SKIMG_HALF, 1);
  EXPECT_EQ(Kids(icon), "1- 4+ 9- 12-");
  Send(icon, GM_SKIMG_HIGHLIGHT, 1);
  EXPECT_EQ(Kids(icon), "1- 4+ 9- 12-");
  Send(icon, GM_SKIMG_HALF, 0);
  Send(icon, GM_SKIMG_RECHARGE, 0);
  EXPECT_EQ(Kids(icon), "1- 9+");
  Send(icon, GM_SKIMG_ANIMATED, 0);
  Send(icon, GM_SKIMG_CHARGE, 0);
  EXPECT_EQ(Kids(icon), "11+");  // the highlight only when nothing else shows
  Send(icon, GM_SKIMG_HIGHLIGHT, 0);
  EXPECT_EQ(Kids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, PlainTogglesAndTheKeyLabel) {
  const FrId icon = MakeIcon();
  for (uint32_t msg : {GM_SKIMG_SMALL3, GM_SKIMG_PICTURE5, GM_SKIMG_PICTURE8, GM_SKIMG_SMALL1, GM_SKIMG_PICTURE14})
    Send(icon, msg, 1);
  EXPECT_EQ(Kids(icon), "0+ 5+ 8+ 10+ 14+");
  for (uint32_t msg : {GM_SKIMG_SMALL3, GM_SKIMG_PICTURE5, GM_SKIMG_PICTURE8, GM_SKIMG_SMALL1, GM_SKIMG_PICTURE14})
    Send(icon, msg, 0);
  EXPECT_EQ(Kids(icon), "");

  Send(icon, GM_SKIMG_KEY, 33);
  Frame();
  const FrId key = FrGetChild(icon, GM_SKIMG_CHILD_KEY);
  ASSERT_NE(key, 0u);
  spy().NameFrame(u"");
  EXPECT_EQ(spy().Line(key), "#6 [fx6] style 0x100 layer 10 shown opacity 1 at (140, 140)-(164, 164) models 0:1");
  Send(icon, GM_SKIMG_KEY, 117);
  EXPECT_EQ(Kids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, ASkillHoldsItsIconEntryUntilAnotherReplacesIt) {
  const FrId icon = MakeIcon();
  const uint32_t a = UiGetSkillIcon(5), b = UiGetSkillIcon(6);
  ASSERT_NE(a, b);
  Send(icon, GM_SKIMG_SKILL, 5);
  Send(icon, GM_SKIMG_SKILL, 5);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(a), 1u);
  Send(icon, GM_SKIMG_SKILL, 6);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(a), 0u);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(b), 1u);
  Frame();
  GmSkImageModelRec rec{};
  Send(icon, GM_SKIMG_MODEL, reinterpret_cast<uintptr_t>(&rec));
  ASSERT_NE(rec.model, nullptr);
  EXPECT_EQ(rec.width, 1.0f);
  HandleClose(rec.model);
  FrDestroy(icon);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(b), 0u);
}

// The models a frame shows on one content layer.
std::vector<HGrModel> GmSkTestModels(FrId frame, uint32_t layer) {
  const FrameRec* f = FrFromIdOrNull(frame);
  std::vector<HGrModel> out;
  if (!f || layer >= f->content.layerCount || !f->content.layers[layer]) return out;
  for (HandleRec* m : *f->content.layers[layer]) out.push_back(m);
  return out;
}

TEST_F(GmCtlSkImageTest, TheRechargeClockRemovesItselfWhenItRunsOut) {
  const FrId icon = MakeIcon();
  const GmSkTimePair clock{1, 10};
  Send(icon, GM_SKIMG_ANIMATED, 1);
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&clock));
  EXPECT_EQ(Kids(icon), "9- 12+");
  for (int i = 0; i < 3; ++i) Frame(250);
  EXPECT_EQ(Kids(icon), "9- 12+");
  for (int i = 0; i < 3; ++i) Frame(250);
  EXPECT_EQ(Kids(icon), "9+");  // the clock's end re-runs the priority
  const GmSkTimePair none{0, 10};
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&none));
  EXPECT_EQ(Kids(icon), "9+");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, TheCountdownBarRunsDownFromItsShare) {
  const FrId icon = MakeIcon();
  const GmSkTimePair half{5, 10}, still{std::numeric_limits<float>::infinity(), 10}, instant{5, 0};
  Send(icon, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(&half));
  const FrId bar = FrGetChild(FrGetChild(icon, GM_SKIMG_CHILD_COUNTDOWN), 0);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(CtlGetMsg(bar, 70, 0, 0), 5000u);
  for (int i = 0; i < 4; ++i) Frame(250);
  EXPECT_NEAR(CtlGetMsg(bar, 70, 0, 0), 4000.0, 50);
  Send(icon, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(&still));
  for (int i = 0; i < 4; ++i) Frame(250);
  EXPECT_EQ(CtlGetMsg(bar, 70, 0, 0), 10000u);
  Send(icon, GM_SKIMG_COUNTDOWN, reinterpret_cast<uintptr_t>(&instant));
  Frame(250);
  EXPECT_EQ(CtlGetMsg(bar, 70, 0, 0), 0u);
  Send(icon, GM_SKIMG_COUNTDOWN, 0);
  EXPECT_EQ(Kids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, TheCaptureBurstFadesInAndOutThenGoes) {
  const FrId icon = MakeIcon();
  Send(icon, GM_SKIMG_CAPTURE);
  const FrId marker = FrGetChild(icon, GM_SKIMG_CHILD_CAPTURE);
  ASSERT_NE(marker, 0u);
  Frame(16);
  std::vector<HGrModel> models = GmSkTestModels(marker, 4);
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

// A skill whose icon asks for a weapon.
uint32_t GmSkTestWeaponSkill() {
  for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
    if (GmSkIconSkillOf(skill).weaponBits) return skill;
  return 0;
}

TEST_F(GmCtlSkImageTest, LiveBadgesListenToTargetsAndTheOwnersWeaponSlot) {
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

TEST_F(GmCtlSkImageTest, ThePlaceholderWaitsForTheIconFileThenFadesAway) {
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

TEST_F(GmCtlSkImageTest, DimmingAndTheEmptySlotRebuildThePicture) {
  const FrId icon = MakeIcon();
  std::vector<HGrModel> models = GmSkTestModels(icon, 5);
  ASSERT_EQ(models.size(), 1u);
  const HGrModel first = models[0];
  Send(icon, GM_SKIMG_DIMMED, 1);
  Frame();
  models = GmSkTestModels(icon, 5);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_NE(models[0], first);
  // The dimmed default material has the grey wash as its third stage.
  GmSkImageModelRec rec{};
  Send(icon, GM_SKIMG_MODEL, reinterpret_cast<uintptr_t>(&rec));
  ASSERT_NE(rec.model, nullptr);
  EXPECT_NE(rec.model, models[0]);  // a clone, the caller's own
  HandleClose(rec.model);
  FrDestroy(icon);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("aterial"), std::string::npos) << line;
}

// The capture device answers 0 (padded icons, as every other test here has
// them); a device that takes icons as they are starts the icons unpadded.
TEST_F(GmCtlSkImageTest, TheCachePadsIconsUnlessTheDeviceTakesThemAsTheyAre) {
  EXPECT_TRUE(GmSkPadsIcons(0));
  EXPECT_TRUE(GmSkPadsIcons(0x8200));
  EXPECT_FALSE(GmSkPadsIcons(0x8000));
  GrDeviceSetOption(FrGetDevice(), 2, 19, 0x8000);
  const FrId icon = MakeIcon();
  Send(icon, GM_SKIMG_SKILL, 5);
  Frame();
  EXPECT_EQ(GmSkTestModels(icon, 5).size(), 1u);
  FrDestroy(icon);
}

}  // namespace

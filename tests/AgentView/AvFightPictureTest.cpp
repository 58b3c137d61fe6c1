// The fight's pictures on the whole drawing chain at 128 x 128, from behind
// the player's shoulder as its blow swings: the player's composite (the
// catalogue's figure of upright part strips, flat across its facing, so it
// is seen from behind rather than from the side) twisting into its strike
// with the blade's streak behind the swing, its own textured shadow and the
// footprints of its steps back to the fight; the monster under its health
// bar and the target's marker, on its ring and its blob shadow; the
// monster's projectile in flight at the player's feet; in the demo map's
// valley under the wooded slope. The same frame in the cinematic view shows
// neither rings nor bars, and both shadows as blobs.
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvFootprintInternal.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "AgentView/AvStreakInternal.h"
#include "support/agentview/AvFightScene.h"
#include "support/agentview/AvFootprintKit.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentEnv.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr uint32_t kAvFightPictureSize = 128;
// Where the player steps back to before walking up to the fight again.
constexpr const char* kAvFightStepBack = "-760.0,1536.0";

class AvFightPictureTest : public AvFightScene {
 protected:
  bool OnScreen() const override { return true; }
  bool DrawsEveryFrame() const override { return false; }
  uint32_t PictureSize() const override { return kAvFightPictureSize; }
  void SetUp() override {
    AvFightScene::SetUp();
    // A fixed day's light, whatever the map's environment has blended to.
    MapState* map = MapGetCurrent();
    ASSERT_TRUE(map && map->environment);
    for (EnvSettings* light : {&map->environment->defaults.s, &map->environment->current}) {
      for (int i = 0; i < 3; ++i) light->ambientColor[i] = light->sunColor[i] = 255;
      light->ambientIntensity = 0.25f;
      light->sunIntensity = 0.2f;
    }
    // Shadows in mode 2 on a device with render targets: one texture, which
    // the focus (the player) takes; the monster's is a blob.
    archive.Add(AV_SHADOW_BLOB_TEXTURE, 0, ContentShadowBlobDds());
    GrDeviceSetOption(device, 2, 19, AV_SHADOW_TARGET_BIT);
    AvShadowShutdown();
    AvShadowSetMode(2);
    AvShadowInit();
    // A streak that stays a second in full colour, so that the swing shows.
    for (ConstStreakRec& r : streaks_) r = {40, 1.0f, 0, 0xFFE0E0FFu};
    AvStreakTestSetRecords(streaks_);
  }
  void TearDown() override {
    AvStreakShutdown();
    AvStreakTestSetRecords(nullptr);
    AvShadowShutdown();
    AvShadowSetMode(AV_SHADOW_START_MODE);
    AvFightScene::TearDown();
  }

  ConstStreakRec streaks_[AV_STREAK_KINDS];
};

const AvCharView* AvFightView(uint32_t agent) { return dynamic_cast<const AvCharView*>(AvGetAgentView(agent)); }

TEST_F(AvFightPictureTest, MidFightAndTheSameFrameInTheCinematicView) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  std::map<std::string, AvFightStep> steps;
  for (const AvFightStep& s : Script()) steps.emplace(s.name, s);
  ClickAgent(AV_FIGHT_MONSTER);
  for (const char* name : {"approach", "maxima", "rates"}) RunStep(steps.at(name), 0);
  // The player steps aside and walks back to its place, printing the ground.
  const auto walkTo = [](const char* where) {
    return AvFightStep{"step aside", {{{{42, {{1, std::to_string(AV_FIGHT_PLAYER)}, {2, where}, {3, "0"}, {4, "0"}}}}}}, 30};
  };
  RunStep(walkTo(kAvFightStepBack), 0);
  // Behind the player and off to one side, well above both; the frames
  // from here on are drawn (the ground's textures arrive over the first).
  fixedCamera = true;
  fixedEye = {-1024 - 240, 1536 - 150, AV_FIGHT_FLOOR - 360};
  fixedTarget = {-1024, 1590, AV_FIGHT_FLOOR - 50};
  drawing = true;
  RunStep(walkTo("-1024.0,1536.0"), 0);
  RunStep(steps.at("monster strikes"), 0);
  // The monster's projectile (a second in flight) half way to the player's
  // feet as the player's blow swings, six frames into it.
  AvFightStep shot = steps.at("projectile");
  shot.frames = 4;
  RunStep(shot, 0);
  AvFightStep swing = steps.at("player strikes");
  swing.frames = 6;
  RunStep(swing, 0);

  // What the frame shows.
  const AvCharView* player = AvFightView(AV_FIGHT_PLAYER);
  const AvCharView* monster = AvFightView(AV_FIGHT_MONSTER);
  ASSERT_TRUE(player && monster);
  ASSERT_TRUE(player->shadow && monster->shadow);
  EXPECT_GE(AvShadowOf(player->shadow)->cls, 0) << "the player's shadow is textured";
  EXPECT_LT(AvShadowOf(monster->shadow)->cls, 0) << "the monster's is a blob";
  EXPECT_NE(monster->ring, nullptr) << "the target's ring";
  EXPECT_FALSE(AvStreakList().IsEmpty()) << "the swing's streak";
  EXPECT_FALSE(AvProjActiveList().IsEmpty()) << "the projectile in flight";
  const AvFpGroup* printed = AvFootprintKit::AvFootprintKitGroupAt(-1024, 1536);
  ASSERT_NE(printed, nullptr);
  EXPECT_GT(printed->queue.size(), printed->queueFirst) << "the footprints";
  GrChain::ExpectGolden(device, "tests/AgentView/data/FightMidBlow.png");
  // The cinematic view hides the rings and bars and turns every shadow to a
  // blob (shadow mode 1 while it lasts).
  AvBeginCinematicView();
  FightFrame(0);
  GrChain::ExpectGolden(device, "tests/AgentView/data/FightCinematic.png");
  AvEndCinematicView();
}

}  // namespace

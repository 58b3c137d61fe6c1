// The fight's pictures on the whole drawing chain at 128 x 128, from behind
// the player's shoulder as its blow swings: the player's composite (the
// catalogue's figure of upright part strips, flat across its facing, so it
// is seen from behind rather than from the side) and the monster with its
// health bar and the target's marker over it in the demo map's valley under
// the wooded slope, and the same frame in the cinematic view, which shows
// neither.
#include "Engine/Environment/EnvApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/AgentView/AvApi.h"
#include "Game/AgentView/AvInternal.h"
#include "support/agentview/AvFightScene.h"
#include "support/chain/GrChain.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr uint32_t kAvFightPictureSize = 128;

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
  }
};

TEST_F(AvFightPictureTest, MidFightAndTheSameFrameInTheCinematicView) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  std::map<std::string, AvFightStep> steps;
  for (const AvFightStep& s : Script()) steps.emplace(s.name, s);
  ClickAgent(AV_FIGHT_MONSTER);
  for (const char* name : {"approach", "maxima", "rates"}) RunStep(steps.at(name), 0);
  // Behind the player and off to one side, a little above both; the frames
  // from here on are drawn (the ground's textures arrive over the first).
  fixedCamera = true;
  fixedEye = {-1024 - 240, 1536 - 150, AV_FIGHT_FLOOR - 160};
  fixedTarget = {-1024, 1590, AV_FIGHT_FLOOR - 50};
  drawing = true;
  RunStep(steps.at("monster strikes"), 0);
  // The player's blow: its swing is under way six frames in.
  AvFightStep swing = steps.at("player strikes");
  swing.frames = 6;
  RunStep(swing, 0);
  GrChain::ExpectGolden(device, "tests/Game/AgentView/data/FightMidBlow.png");
  AvBeginCinematicView();
  FightFrame(0);
  GrChain::ExpectGolden(device, "tests/Game/AgentView/data/FightCinematic.png");
  AvEndCinematicView();
}

}  // namespace

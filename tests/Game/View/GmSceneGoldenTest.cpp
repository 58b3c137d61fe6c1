// The scene of `make run` on the whole drawing chain: the demo map with its
// lights and textures, the player, the friendly NPC and the three monsters
// of the game server's script, drawn by the game view's own frame handlers
// at 512 x 384 with the HUD hidden, so the pictures show the world, the
// name plates and the target's ring. Each is reduced 4 : 1 before it is
// compared, so it keeps the layout and not each rasterised edge.
#include "Engine/Frame/FrApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewInternal.h"
#include "support/agentview/AvSceneKit.h"
#include "support/chain/GrChain.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GmSceneGoldenTest : public AvSceneKit {
 protected:
  bool OnScreen() const override { return true; }
  bool OnDemoMap() const override { return true; }
  void SetUp() override {
    AvSceneKit::SetUp();
    if (!chain || !chain->Ready()) return;
    DrawsTheWorldAt512x384();
  }
  static void ExpectScreen(const char* name) {
    GrChain::ExpectCornerReduced(FrGetDevice(), std::string("tests/Game/View/data/") + name + ".png", 512, 384, 2, 4);
  }
};

// The name plate the view keeps for an agent; 0 when none.
FrId GmSceneGoldenPlate(FrId view, uint32_t agent) {
  return FrGetChild(view, int32_t(GmViewChildId(GM_CHILD_NAME_BASE, agent)));
}

// Arrived: the camera settled behind the player over its head (the
// composite's parts below the middle), who faces north up the valley towards
// the hills and the wood,
// with the NPC's plate (the names of allies and NPCs held) over its figure
// ahead. Looked around and zoomed: a right-button drag turns the view off
// the player's back, two wheel notches bring it in. Targeted: Grub, the west
// monster, is the chosen target on an explorable, with its plate in the
// foe's colour and its ring under its feet.
TEST_F(GmSceneGoldenTest, ArrivedLookedAroundAndTargeted) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const uint32_t grub = GM_SCENE_MONSTER_AGENTS[0];
  Press(137);
  ViewFrames(40, 33);
  ASSERT_NE(GmSceneGoldenPlate(ViewStandIn(), GM_SCENE_NPC_AGENT), 0u);
  ExpectScreen("GmSceneArrived");

  GmCamMouseDrag(FrMaskRight, 40, 0);
  GmCamZoomSteps(2);
  ViewFrames(30, 33);
  ExpectScreen("GmSceneLookedAround");

  Release(137);
  AsExplorable();
  AvTargetSet(grub);
  ViewFrames(20, 33);
  ASSERT_EQ(AvGetChosenTarget(), grub);
  ASSERT_NE(GmSceneGoldenPlate(ViewStandIn(), grub), 0u);
  const AvAgent* view = AvGetAgentView(grub);
  ASSERT_TRUE(view && view->ring) << "no ring under the target";
  ExpectScreen("GmSceneTargeted");
}

}  // namespace

// The game view on the whole drawing chain: a forge map under the game
// camera, drawn by the view's own frame (map update, agent collection, the
// main pass and post-processing), with the player's HUD over it.
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Map/MapApi.h"
#include "Host/Win/HostWinApi.h"
#include "support/chain/GrChain.h"
#include "support/fixtures/SlopeMap.h"
#include "support/gameui/GmViewKit.h"

#include <gtest/gtest.h>

namespace {

Vec3 g_gmViewGoldenEye, g_gmViewGoldenTarget;

// The game camera as its part will answer once it follows an agent.
void GmViewGoldenCamera(Vec3* eye, Vec3* target, float, float* fov) {
  *eye = g_gmViewGoldenEye, *target = g_gmViewGoldenTarget, *fov = 1.0f;
}

class GmViewGoldenTest : public GmViewKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    GmViewTestSetWorld(nullptr);
    if (gameView()) FrDestroy(gameView());
    PostProcShutdown();
    MapSetCurrent(nullptr);
    GmViewKit::TearDown();
    // The chain's game window posts a quit as it closes; left in the queue it
    // would end the next test's event context at its first step.
    HostMsg message;
    while (HostPeekMessage(&message, true)) {
    }
  }
};

TEST_F(GmViewGoldenTest, AForgeMapUnderTheGameCamera) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ScreenSize(512, 384);
  MapState* map = SlopeMapMakeCurrent(1);
  ASSERT_TRUE(map);
  const Vec2 middle = SlopeMapLookDown(map);
  g_gmViewGoldenEye = {middle.x - 900, middle.y - 700, -900};
  g_gmViewGoldenTarget = {middle.x, middle.y, 0};
  PostProcInit();
  GmViewWorld world = GmViewWorldReal();
  world.camFrame = GmViewGoldenCamera;
  GmViewTestSetWorld(&world);
  CreateView();
  for (int i = 0; i < 4; ++i) Frame();
  GrChain::ExpectGolden(device, "tests/Game/View/data/GmViewForgeMap.png");
}

}  // namespace

// The game view's actions that reach past the windows: the compass's
// commands, the skill bar and the start menu through the windows seam, the
// camera's zoom.
#include "Client/Character/ChCliInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/gameui/GmChildMsgSpy.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKeysKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GmViewActionsReachTest : public GmViewKeysKit {
 protected:
  static constexpr uint32_t kOwnAgent = 40;
  // The player's character has its agent.
  static void PlayerAgent(uint32_t agent) {
    ChCliContext* ch = ChCliGetContext();
    ch->players.GrowToCount(GmWalkRecorder::kPlayer + 1);
    ch->players[GmWalkRecorder::kPlayer].agentId = agent;
  }
};

// Each action with what it reached: compass commands and the seam's
// services (175's requests need the own character: GmSceneTargetTest.cpp).
TEST_F(GmViewActionsReachTest, ActionsReachTheCompassAndTheSeam) {
  struct Case {
    uint32_t action;
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {214, {"13 74 0"}}, {217, {"13 74 3"}}, {258, {"13 74 4"}}, {261, {"13 74 7"}},
      {219, {"13 75 0"}}, {175, {"13 74 8"}},
      {164, {"GmSkUseBarSlot(40, 0)"}}, {171, {"GmSkUseBarSlot(40, 7)"}},
      {303, {"GmStartMenuToggle"}},
  };
  GmSeamRecorder seam({"GmSkUseBarSlot", "GmStartMenuToggle"});
  PlayerAgent(kOwnAgent);
  CreateView();
  GmChildMsgSpy compass;
  ASSERT_TRUE(Child(GM_CHILD_COMPASS));
  compass.Watch(Child(GM_CHILD_COMPASS));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    seam.calls.clear();
    input().Action(c.action);
    std::vector<std::string> got = compass.Take();
    for (const std::string& call : seam.calls)  // the bar's frame id is the framework's
      got.push_back(call.rfind("GmStartMenuToggle", 0) == 0 ? "GmStartMenuToggle" : call);
    EXPECT_EQ(got, c.effects);
  }
}

// The zoom keys step the camera's distance goal in (206) and out (207).
TEST_F(GmViewActionsReachTest, ZoomKeysStepTheCameraInAndOut) {
  CreateView();
  const float start = GmCamGet()->state.distanceGoal;
  input().Action(206);
  const float in = GmCamGet()->state.distanceGoal;
  EXPECT_LT(in, start);
  input().Action(207);
  EXPECT_GT(GmCamGet()->state.distanceGoal, in);
}

}  // namespace

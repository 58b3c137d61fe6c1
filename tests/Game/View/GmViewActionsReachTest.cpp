// The game view's actions that reach past the windows: the compass's
// commands, the server's requests, the skill bar and the start menu through
// the windows seam, the camera's zoom and rear view.
#include "Client/Character/ChCliInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKeysKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* s_reachCompass = nullptr;

// Pushed on the compass: its commands (74) and flag requests (75) as text.
uint32_t GmReachCompassSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (s_reachCompass && (msg->message == 74 || msg->message == 75))
    s_reachCompass->push_back("compass " + std::to_string(msg->message) + " " + std::to_string(p1));
  return FrCallNextProc(msg, p1, p2);
}

class GmViewActionsReachTest : public GmViewKeysKit {
 protected:
  static constexpr uint32_t kOwnAgent = 40;
  void SetUp() override {
    GmViewKeysKit::SetUp();
    s_reachCompass = &compass;
  }
  void TearDown() override {
    s_reachCompass = nullptr;
    GmViewKeysKit::TearDown();
  }
  // The player's character has its agent.
  static void PlayerAgent(uint32_t agent) {
    ChCliContext* ch = ChCliGetContext();
    ch->players.GrowToCount(GmWalkRecorder::kPlayer + 1);
    ch->players[GmWalkRecorder::kPlayer].agentId = agent;
  }
  void SpyOnCompass() {
    const FrId c = Child(GM_CHILD_COMPASS);
    ASSERT_TRUE(c);
    FrAddHandler(c, GmReachCompassSpy, 0);
  }
  std::vector<std::string> compass;
};

// Each action with what it reached: compass commands and the seam's
// services (175's requests need the own character: GmSceneTargetTest.cpp).
TEST_F(GmViewActionsReachTest, ActionsReachTheCompassTheServerAndTheSeam) {
  struct Case {
    uint32_t action;
    std::vector<std::string> effects;
  };
  const Case cases[] = {
      {214, {"compass 74 0"}}, {217, {"compass 74 3"}}, {258, {"compass 74 4"}}, {261, {"compass 74 7"}},
      {219, {"compass 75 0"}}, {175, {"compass 74 8"}},
      {164, {"GmSkUseBarSlot(40, 0)"}}, {171, {"GmSkUseBarSlot(40, 7)"}},
      {303, {"GmStartMenuToggle"}},
  };
  GmSeamRecorder seam({"GmSkUseBarSlot", "GmStartMenuToggle"});
  PlayerAgent(kOwnAgent);
  CreateView();
  SpyOnCompass();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    compass.clear();
    seam.calls.clear();
    input().Action(c.action);
    std::vector<std::string> got;
    got.insert(got.end(), compass.begin(), compass.end());
    for (const std::string& call : seam.calls) got.push_back(call.substr(0, call.find('(') == 17 ? 17 : call.size()));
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

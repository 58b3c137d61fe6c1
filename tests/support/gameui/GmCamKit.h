#pragma once
// The camera suites' fixture: the game-UI kit over the recording agent view
// without a map (the solver then meets no ground), the camera and its module
// values back at their start before and after each test, the views' and the
// agent world's helpers, and the player's own character.
//
//   class FollowTest : public GmCamKit {};
//   TEST_F(FollowTest, X) {
//     Agent(5, {0, 0, -100});
//     GmCamSetFollowed(5);
//     ASSERT_TRUE(Frames(30));
//   }
#include "Game/Camera/GmCamApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cmath>

class ChCliBase;

// The camera object, its state and its module values back at their start.
void GmCamKitRestart();
// The player's own character on agent `agent`, facing (fx, fy); null when
// the character client has no context.
ChCliBase* GmCamKitOwn(uint32_t agent, float fx, float fy);
// An agent of the agent world (no view) whose group code is `group`.
void GmCamKitWorldAgent(uint32_t agent, uint32_t group);
// Forgets the own character and empties the agent world.
void GmCamKitClearWorld();
// Makes `map` the mission client's current map id.
void GmCamKitSetMapId(uint32_t map);

class GmCamKit : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    GmCamKitRestart();
  }
  void TearDown() override {
    GmCamKitRestart();
    GmCamKitClearWorld();
    GmUiKit::TearDown();
  }
  // A character view of `agent` at `at`, facing `facing`, of `height`.
  AvRecView* Agent(uint32_t agent, Vec3 at, Vec2 facing = {1, 0}, float height = 100) {
    av->DeclareView(agent);
    av->SetPosition(agent, at);
    av->SetHeight(agent, height);
    AvRecView* v = av->Edit(agent);
    v->facing = facing;
    return v;
  }
  // n frames of dt; whether the last one produced a view.
  bool Frames(int n, float dt = 1.0f / 30) {
    bool viewed = false;
    for (int i = 0; i < n; ++i) viewed = GmCamFrame(&eye, &target, dt, &fov);
    return viewed;
  }
  // Frames of 1/30 s for about `seconds`.
  bool Run(float seconds) { return Frames(int(std::lround(seconds * 30)), 1.0f / 30); }
  // A view of `agent` (of height 100) at `at` that the camera follows.
  void Follow(uint32_t agent, Vec3 at, Vec2 facing) {
    Agent(agent, at, facing);
    GmCamSetFollowed(agent);
  }
  AvRecorderScope av;
  Vec3 eye{0, 0, 0}, target{0, 0, 0};
  float fov = 0;
};

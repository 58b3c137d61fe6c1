// The free camera's keys through the game view: the view takes them as
// hotkeys only once the free camera runs and the hotkeys are registered
// again (a change of the mission's path flags), and then they drive the
// camera, not the character.
#include "Client/Event/GameEventApi.h"
#include "Game/Camera/GmCamApi.h"
#include "support/gameui/GmViewKeysKit.h"

#include <gtest/gtest.h>

namespace {

using GmCamKeysTest = GmViewKeysKit;

constexpr uint32_t kCamKeysForward = 87, kCamKeysBack = 83, kCamKeysSlower = 7;

TEST_F(GmCamKeysTest, TheViewTakesTheFreeCamerasKeysOnceRegisteredAgain) {
  CreateView();
  GmCamSetRequest(GM_CAM_REQ_FREE, 1);
  input().ActionDown(kCamKeysForward);
  EXPECT_EQ(GmCamGetFreeKeys(), 0u) << "not a hotkey of the view yet";
  input().ActionUp(kCamKeysForward);

  GameEvtSend<GameEvtMissionPathFlags>();
  input().ActionDown(kCamKeysForward);
  const uint32_t forward = GmCamGetFreeKeys();
  EXPECT_NE(forward, 0u);
  walk.Take();
  input().ActionDown(kCamKeysBack);
  const uint32_t back = GmCamGetFreeKeys();
  EXPECT_NE(back, 0u);
  EXPECT_EQ(back & forward, 0u) << "back clears forward";
  input().ActionUp(kCamKeysBack);
  input().ActionUp(kCamKeysForward);
  EXPECT_EQ(GmCamGetFreeKeys(), 0u);
  EXPECT_TRUE(walk.Take().empty()) << "the character does not move";

  const float factor = GmCamGetFreeSpeedFactor();
  for (int i = 0; i < 3; ++i) input().Action(kCamKeysSlower);
  EXPECT_FLOAT_EQ(GmCamGetFreeSpeedFactor(), factor * 0.421875f);
}

}  // namespace

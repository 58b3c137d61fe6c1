// The camera's yaw against the player's own character: alignment within a
// degree across the wrap at pi, and turning the character to the yaw goal.
#include "Game/Camera/GmCamStateApi.h"

#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "support/worldstate/WsKitCore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the camera's yaw helpers against a live character record. The fixture creates an agent,
// fetches the record behind it and installs that record as the client context's own object. The
// tests then set the facing or the yaw goal and check the other against it.
constexpr uint32_t kCamPlOwnAgent = 30;

// The world-state core with the player's own character standing on agent 30.
class GmCamPlayerTest : public WsKitCore {
 protected:
  void SetUp() override {
    MsCliStartup();
    WsKitCore::SetUp();
  }
  void TearDown() override {
    // The own object is a record obtained from the agent, so the context lets go of it before the
    // world is cleared.
    if (ChCliContext* c = ChCliGetContext()) c->ownObject = nullptr;
    AgWorldClear(1);
    WsKitCore::TearDown();
  }
  ChCliBase* Own() {
    ChCliContext* c = ChCliGetContext();
    if (!c) return nullptr;
    AgSetMapBounds(-1000, -1000, 1000, 1000);
    AgCreateAgent(WsStandingAgent(kCamPlOwnAgent, 1, CH_CLI_ID_PLAYER + 1));
    uint32_t kind = 0;
    void* record = nullptr;
    AgGetAgentKindData(kCamPlOwnAgent, &kind, &record);
    c->ownObject = static_cast<ChCliBase*>(record);
    if (c->ownObject) c->ownObject->stateFlags = 0;
    return c->ownObject;
  }
};

TEST_F(GmCamPlayerTest, YawAlignedWithinADegreeOfTheFacing) {
  ChCliBase* own = Own();
  ASSERT_NE(own, nullptr);
  // One degree is 0.01745 rad, so 0.017 falls inside and 0.018 outside. Facing (-1, -0.001) is yaw
  // -3.1406; against 3.1366 the plain difference is 6.277, but the short way round is only 0.006.
  struct Case {
    const char* name;
    float fx, fy, yawGoal;
    bool aligned;
  } cases[] = {
      {"same direction", 0, 1, 1.5707964f, true},
      {"just inside a degree", 0, 1, 1.5707964f + 0.017f, true},
      {"just outside", 0, 1, 1.5707964f + 0.018f, false},
      {"across the wrap at pi", -1, -0.001f, 3.1366f, true},
      {"opposite", 1, 0, 3.1415926f, false},
  };
  for (const Case& c : cases) {
    own->facingTarget[0] = c.fx;
    own->facingTarget[1] = c.fy;
    GmCamState s;
    s.yawGoal = c.yawGoal;
    EXPECT_EQ(GmCamIsYawAligned(&s), c.aligned) << c.name;
  }
}

TEST_F(GmCamPlayerTest, FacePlayerTurnsTheCharacterToTheYawGoal) {
  ChCliBase* own = Own();
  ASSERT_NE(own, nullptr);
  GmCamState s;
  // A goal of 1 rad has to come out as the unit vector (0.540, 0.841).
  s.yawGoal = 1.0f;
  GmCamFacePlayer(&s);
  EXPECT_NEAR(own->facingTarget[0], std::cos(1.0f), 1e-5);
  EXPECT_NEAR(own->facingTarget[1], std::sin(1.0f), 1e-5);
  EXPECT_TRUE(GmCamIsYawAligned(&s));
}

}  // namespace

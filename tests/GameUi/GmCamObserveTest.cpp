// The observers' cameras on the recording agent view: the automatic one's
// look towards the opposing crowd, its pause after a drag, its distance
// while the group travels, the crowd's centroid, and the plain observer.
#include "Game/Camera/GmCamInternal.h"
#include "support/gameui/GmCamKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kCamObAgent = 5;

class GmCamObserveTest : public GmCamKit {
 protected:
  void Follow(Vec3 at) { GmCamKit::Follow(kCamObAgent, at, {0, 1}); }
  static GmCamState& S() { return GmCamGet()->state; }
};

TEST_F(GmCamObserveTest, TheAutomaticObserverLooksTowardsTheOpposingCrowdInEighthsOfATurn) {
  struct Case {
    float angle;     // where the crowd stands, 1500 units away
    float expected;  // the nearest eighth of a turn, the yaw the camera settles near
  } cases[] = {{0.36f, 0}, {1.13f, 0.7854f}, {-2.0f, -2.3562f}, {2.9671f, 3.1416f}};
  for (const Case& c : cases) {
    GmCamKitRestart();
    av->Reset();
    Follow({0, 0, -100});
    for (uint32_t i = 0; i < 3; ++i)
      Agent(20 + i, {1500 * std::cos(c.angle) + 30.0f * float(i), 1500 * std::sin(c.angle), -100});
    GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, 1);
    ASSERT_TRUE(Run(30));
    // It stops turning within the dead band of 0.19634955 around its aim.
    EXPECT_LE(std::fabs(GmCamAngleWrap(S().yawGoal - c.expected)), 0.2f) << c.angle;
  }
}

TEST_F(GmCamObserveTest, TheAutomaticObserverWaitsAfterADragAndComesBackOverFiveSeconds) {
  Follow({0, 0, -100});
  ASSERT_TRUE(Run(1));
  GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, 1);
  auto* ctl = dynamic_cast<GmCamObserveAutoCtl*>(GmCamGet()->controller.get());
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(S().minDistance, 500);
  EXPECT_EQ(S().maxDistance, 2250);
  ASSERT_TRUE(Run(12));
  EXPECT_NEAR(S().distanceGoal, 500, 1) << "no opposing crowd: the near distance";

  // A drag turns the camera away from the crowd: nothing turns it back for
  // 2 s, then it does.
  for (uint32_t i = 0; i < 3; ++i) Agent(20 + i, {1500, 30.0f * float(i), -100});
  ASSERT_TRUE(Run(20));
  GmCamMouseDrag(FrMaskRight, 600, 0);
  const float turned = S().yawGoal;
  ASSERT_TRUE(Run(1.9f));
  EXPECT_NEAR(S().yawGoal, turned, 1e-5);
  ASSERT_TRUE(Run(8));
  EXPECT_GT(std::fabs(GmCamAngleWrap(S().yawGoal - turned)), 0.2f);
}

TEST_F(GmCamObserveTest, TheAutomaticObserverDrawsBackWhileItsGroupIsFarAndTravels) {
  Follow({0, 0, -100});
  GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, 1);
  auto* ctl = dynamic_cast<GmCamObserveAutoCtl*>(GmCamGet()->controller.get());
  ASSERT_NE(ctl, nullptr);
  ASSERT_TRUE(Run(15));
  EXPECT_NEAR(S().distanceGoal, 500, 1);
  EXPECT_EQ(ctl->moveWeight, 0) << "arrived";

  av->SetPosition(kCamObAgent, {6000, 0, -100});
  ASSERT_TRUE(Run(1));
  EXPECT_GT(S().distanceGoal, 1000) << "towards 2250 while the group is 2000 or more away";
  EXPECT_FLOAT_EQ(ctl->moveWeight, 1);
  ASSERT_TRUE(Run(2));
  EXPECT_FLOAT_EQ(ctl->moveWeight, 2) << "at most 2";
  ASSERT_TRUE(Run(30));
  EXPECT_NEAR(target.x, 6000, 168) << "it lets go within 168 units of the group";
  EXPECT_NEAR(S().distanceGoal, 500, 1) << "arrived: near again";
}

TEST_F(GmCamObserveTest, TheCentroidAveragesTheRingAndSkipsTheExcludedGroup) {
  Follow({0, 0, -100});
  GmCamSetRequest(GM_CAM_REQ_OBSERVE_AUTO, 1);
  auto* ctl = dynamic_cast<GmCamObserveAutoCtl*>(GmCamGet()->controller.get());
  ASSERT_NE(ctl, nullptr);
  Agent(10, {1500, 0, -100});
  Agent(11, {1500, 200, -300});
  Agent(12, {2500, 0, -100});  // in the square, beyond the ring
  Agent(13, {500, 0, -100});   // inside the ring
  const Vec3 c = ctl->Centroid({0, 0, -100}, 1000, 2000, 0);
  EXPECT_FLOAT_EQ(c.x, 1500);
  EXPECT_FLOAT_EQ(c.y, 100);
  EXPECT_FLOAT_EQ(c.z, -200);
  GmCamKitWorldAgent(10, 0x41);
  GmCamKitWorldAgent(11, 0x42);
  const Vec3 other = ctl->Centroid({0, 0, -100}, 1000, 2000, 0x41);
  EXPECT_FLOAT_EQ(other.y, 200) << "agent 10's group left out";
  const Vec3 none = ctl->Centroid({-5000, -5000, -7}, 0, 100, 0);
  EXPECT_FLOAT_EQ(none.x, -5000) << "nobody: the centre";
  EXPECT_FLOAT_EQ(none.z, -7);
  EXPECT_EQ(ctl->agents.Count(), 0u);
}

TEST_F(GmCamObserveTest, ThePlainObserverFollowsAHundredUnitsAboveTheFeet) {
  Follow({300, 0, -100});
  GmCamSetRequest(GM_CAM_REQ_OBSERVE, 1);
  EXPECT_EQ(S().minDistance, 150);
  EXPECT_EQ(S().maxDistance, 1400);
  ASSERT_TRUE(Run(5));
  EXPECT_NEAR(target.x, 300, 1);
  EXPECT_NEAR(target.z, -200, 1) << "100 above the feet";
  GmCamSetRequest(GM_CAM_REQ_OBSERVE, 0);
  EXPECT_EQ(S().maxDistance, 900);
  EXPECT_EQ(S().flags & 0xC, 0u);
}

// An agent without a view is observed at its recorded entry (the character
// client's marker of that number, message 141).
TEST_F(GmCamObserveTest, AnEntryAgentIsObservedAtItsRecordedEntry) {
  GmCamSetRequest(GM_CAM_REQ_OBSERVE, 1);
  GmCamFollowEntryAgent(77);
  EXPECT_EQ(GmCamGet()->controller, nullptr) << "no entry yet";
  Send(141, {{1, "77"}, {2, "300.0,400.0"}, {3, "0"}});
  GmCamFollowEntryAgent(77);
  ASSERT_NE(dynamic_cast<GmCamObserveCtl*>(GmCamGet()->controller.get()), nullptr);
  ASSERT_TRUE(Run(5));
  EXPECT_NEAR(target.x, 300, 1);
  EXPECT_NEAR(target.y, 400, 1);
  EXPECT_NEAR(target.z, -100, 1) << "100 above the ground (none here: 0)";
}

}  // namespace

// The game camera's requests, modes and controller rebuilds, its effects,
// and the order the game view creates it in.
#include "Game/Camera/GmCamInternal.h"
#include "support/gameui/GmCamKit.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Raises and lowers the camera's numbered requests and checks which mode and which controller
// object come out of them. A test usually calls Follow() first, since some modes build no
// controller without a followed agent, and then reads the result from the shared state behind
// GmCamGet(). An unchanged pointer shows that the controller was kept, and its dynamic type shows
// which class was built. The effect tests rely on the camera storing effects itself, so that
// controllers built later receive them too.
constexpr uint32_t kCamModeAgent = 5;

class GmCamModeTest : public GmCamKit {
 protected:
  void Follow() {
    Agent(kCamModeAgent, {0, 0, -100});
    GmCamSetFollowed(kCamModeAgent);
  }
  // The camera owns the controller, so this pointer is only borrowed. A request, a look-at change
  // or a reset can replace the object, so fetch it again after such a call.
  static GmCamController* Ctl() { return GmCamGet()->controller.get(); }
  // The controller's class (void without one).
  static const std::type_info& Kind() {
    // The null check comes first because typeid of a dereferenced null pointer throws
    // std::bad_typeid.
    const GmCamController* c = Ctl();
    return c ? typeid(*c) : typeid(void);
  }
};

TEST_F(GmCamModeTest, TheFirstRaisedRequestInPriorityOrderChoosesTheMode) {
  // Read together, the rows give the priority order 2, 8, 7, 0, 1, 10, 6, 3, 4, highest first. The
  // mode is not the request number: 2 gives mode 3 and 10 gives mode 9. Requests 5 and 9 choose no
  // mode, so {5, 9, 4} still ends in the mode of request 4, which is 5.
  struct Case {
    std::vector<uint32_t> raised;
    uint32_t mode;
  } cases[] = {
      {{}, 0},
      {{4}, 5},
      {{4, 3}, 4},
      {{3, 6}, 6},
      {{6, 10}, 9},
      {{10, 1}, 2},
      {{1, 0}, 1},
      {{0, 7}, 7},
      {{7, 8}, 8},
      {{8, 2}, 3},
      {{0, 1, 3, 4, 6, 7, 8, 10, 2}, 3},
      {{5}, 0},
      {{9}, 0},
      {{5, 9, 4}, 5},
  };
  Follow();
  for (const Case& c : cases) {
    std::string name = "raised";
    for (uint32_t r : c.raised) name += " " + std::to_string(r);
    for (uint32_t r : c.raised) GmCamSetRequest(r, 1);
    EXPECT_EQ(GmCamGetMode(), c.mode) << name;
    // Losing the choice of mode does not lower a request: the slots raised together keep their
    // value.
    for (uint32_t r : c.raised) EXPECT_EQ(GmCamRequestValue(r), 1u) << name;
    // Lowering the whole range brings the mode back to 0, so no row inherits a request from the
    // one before.
    for (uint32_t r = 0; r < GM_CAM_REQUEST_COUNT; ++r) GmCamSetRequest(r, 0);
    EXPECT_EQ(GmCamGetMode(), 0u) << name << ", all lowered";
  }
}

TEST_F(GmCamModeTest, EachModeBuildsItsController) {
  Follow();
  struct Case {
    uint32_t request;
    // A reference is enough here, as type_info objects live until the program ends.
    const std::type_info& type;
  } cases[] = {
      {GM_CAM_REQ_FREE, typeid(GmCamFreeCtl)},
      {GM_CAM_REQ_OBSERVE_AUTO, typeid(GmCamObserveAutoCtl)},
      {GM_CAM_REQ_OBSERVE, typeid(GmCamObserveCtl)},
      {GM_CAM_REQ_CINEMATIC, typeid(GmCamCinematicCtl)},
      {GM_CAM_REQ_CIRCLE, typeid(GmCamCircleCtl)},
      {GM_CAM_REQ_PAIR, typeid(GmCamPairCtl)},
      {GM_CAM_REQ_MOUSE_WALK, typeid(GmCamMouseSteerCtl)},
      {GM_CAM_REQ_STEER, typeid(GmCamTurnSteerCtl)},
      {GM_CAM_REQ_WALK, typeid(GmCamWalkCtl)},
  };
  EXPECT_EQ(Kind(), typeid(GmCamFollowCtl));
  for (const Case& c : cases) {
    GmCamSetRequest(c.request, 1);
    ASSERT_NE(Ctl(), nullptr) << c.request;
    EXPECT_EQ(Kind(), c.type) << c.request;
    GmCamSetRequest(c.request, 0);
    // Lowering the request must rebuild the follow controller, which is also the starting point
    // the next row needs.
    EXPECT_EQ(Kind(), typeid(GmCamFollowCtl)) << c.request;
  }
}

TEST_F(GmCamModeTest, ARequestThatKeepsTheModeKeepsTheController) {
  Follow();
  GmCamSetRequest(GM_CAM_REQ_WALK, 1);
  GmCamController* walk = Ctl();
  ASSERT_TRUE(Frames(5));
  GmCamSetRequest(GM_CAM_REQ_MOUSE_HELD, 1);  // chooses nothing
  GmCamSetRequest(GM_CAM_REQ_WALK, 7);        // still mode 5
  GmCamSetRequest(GM_CAM_REQ_INSTANCE0, 1);
  EXPECT_EQ(Ctl(), walk);
  GmCamSetRequest(GM_CAM_REQ_STEER, 1);
  // Compared by type and not with `walk`: the old object is gone by now, and a new one could be
  // allocated at the same address.
  EXPECT_NE(Kind(), typeid(GmCamWalkCtl));
}

TEST_F(GmCamModeTest, ObserversWithoutAnAgentLeaveTheCameraWithoutAController) {
  GmCamSetRequest(GM_CAM_REQ_OBSERVE, 1);
  EXPECT_EQ(Ctl(), nullptr);
  // Marker values: with no controller the frame must return false and leave eye, target and fov as
  // they were passed in.
  eye = {1, 2, 3};
  target = {4, 5, 6};
  fov = 0.5f;
  EXPECT_FALSE(GmCamFrame(&eye, &target, 0.1f, &fov));
  EXPECT_EQ(eye.x, 1);
  EXPECT_EQ(target.z, 6);
  EXPECT_EQ(fov, 0.5f);

  // An entry agent without a recorded entry builds nothing either (logged).
  GmCamFollowEntryAgent(77);
  EXPECT_EQ(Ctl(), nullptr);
  EXPECT_EQ(log.Count("agent 77 has no recorded entry"), 1u);

  // The observe request is still raised from the start of the test, so following an agent is
  // enough to build the observer.
  Follow();
  ASSERT_NE(Ctl(), nullptr);
  EXPECT_EQ(Kind(), typeid(GmCamObserveCtl));
  EXPECT_TRUE(Frames(1));
}

TEST_F(GmCamModeTest, ResetThenFollowingAnAgentWithoutAViewReportsNoViewUntilItHasOne) {
  GmCamReset();
  // The controller is built from the agent's number alone. Frames fail until the agent has a view,
  // and the Agent() call below supplies it without a second GmCamSetFollowed.
  GmCamSetFollowed(kCamModeAgent);  // no view yet
  ASSERT_NE(Ctl(), nullptr);
  EXPECT_EQ(Kind(), typeid(GmCamFollowCtl));
  eye = {9, 9, 9};
  EXPECT_FALSE(Frames(3));
  EXPECT_EQ(eye.x, 9) << "outputs untouched";

  Agent(kCamModeAgent, {300, 400, -100});
  ASSERT_TRUE(Frames(60));
  EXPECT_GT(fov, 0);
  EXPECT_NEAR(target.x, 300, 1);
  EXPECT_NEAR(target.y, 400, 1);
}

TEST_F(GmCamModeTest, ForgettingAndLookAtRebuild) {
  Follow();
  GmCamController* first = Ctl();
  GmCamForgetAgent(99);  // not the followed one
  EXPECT_EQ(Ctl(), first);
  GmCamSetLookAtAgent(kCamModeAgent);  // the followed agent sets nothing
  EXPECT_EQ(Ctl(), first);
  Agent(6, {100, 0, -100});
  // Setting a look-at agent works as a toggle: a new number rebuilds the controller with it, and
  // the same number again sets lookAt back to 0.
  GmCamSetLookAtAgent(6);
  ASSERT_NE(Ctl(), first);
  EXPECT_EQ(static_cast<GmCamFollowCtl*>(Ctl())->lookAt, 6u);
  GmCamSetLookAtAgent(6);  // the current one clears it
  EXPECT_EQ(static_cast<GmCamFollowCtl*>(Ctl())->lookAt, 0u);
  GmCamForgetAgent(kCamModeAgent);
  EXPECT_EQ(GmCamGet()->followed, 0u);
  EXPECT_FALSE(Frames(1));
}

// ---- Effects -------------------------------------------------------------------------------

TEST_F(GmCamModeTest, EffectsAddedWithoutAControllerAreReplayedToTheFollowFamilyInOrder) {
  GmCamAddEffect({GM_CAM_EFFECT_RAISED, 0, 11});  // no controller yet: stored only
  GmCamAddEffect({GM_CAM_EFFECT_TRANSFORM, 0, 12});
  GmCamRemoveEffect(11);
  GmCamAddEffect({GM_CAM_EFFECT_RAISED, 0, 13});
  // Effects are removed by id and the rest keep the order they were added in: 11, 12 and 13
  // without 11 leaves 12, 13.
  ASSERT_EQ(GmCamGet()->effects.size(), 2u);
  EXPECT_EQ(GmCamGet()->effects[0].id, 12u);
  EXPECT_EQ(GmCamGet()->effects[1].id, 13u);
  Follow();
  struct Case {
    uint32_t request;
    bool replayed;
  } cases[] = {{GM_CAM_REQ_STEER, true},
               {GM_CAM_REQ_WALK, true},
               {GM_CAM_REQ_MOUSE_WALK, true},
               {GM_CAM_REQ_CIRCLE, false},
               {GM_CAM_REQ_FREE, false}};
  // The cast tells the families apart: it gives null for a controller that does not derive from
  // GmCamEffectCtl, as for the circle and free cameras.
  const auto* follow = dynamic_cast<GmCamEffectCtl*>(Ctl());
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->transform, 1u);
  EXPECT_EQ(follow->raised, 1u);
  for (const Case& c : cases) {
    GmCamSetRequest(c.request, 1);
    const auto* ctl = dynamic_cast<GmCamEffectCtl*>(Ctl());
    EXPECT_EQ(ctl != nullptr, c.replayed) << c.request;
    // One transform plus one raised makes 2, so a rebuild must replay each stored effect exactly
    // once.
    if (ctl) EXPECT_EQ(ctl->transform + ctl->raised, 2u) << c.request;
    GmCamSetRequest(c.request, 0);
  }
  // Removal also reaches the running controller: its transform count drops to 0 without a rebuild,
  // and the raised count stays.
  GmCamRemoveEffect(12);
  EXPECT_EQ(static_cast<GmCamEffectCtl*>(Ctl())->transform, 0u);
  EXPECT_EQ(static_cast<GmCamEffectCtl*>(Ctl())->raised, 1u);
}

// Both the map and the effect type must match. Type 2310 counts on map 686 but not on 685 or 689,
// and on map 686 types 2408 and 2410 count while 2409 between them does not.
TEST_F(GmCamModeTest, APairEffectOnThePairMapsRaisesRequestTen) {
  Follow();
  struct Case {
    uint32_t map, type;
    bool pair;
  } cases[] = {{686, 2310, true},  {687, 2327, true},  {688, 2401, true},  {686, 2408, true},  {686, 2410, true},
               {686, 2409, false}, {686, 2309, false}, {686, 2328, false}, {685, 2310, false}, {689, 2310, false}};
  for (const Case& c : cases) {
    const std::string name = "map " + std::to_string(c.map) + " type " + std::to_string(c.type);
    GmCamKitSetMapId(c.map);
    EXPECT_EQ(GmCamIsPairEffect(c.type), c.pair) << name;
    GmCamAddEffect({c.type, 0, 40});
    EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_PAIR), c.pair ? 1u : 0u) << name;
    EXPECT_EQ(GmCamGetMode(), c.pair ? 9u : 0u) << name;
    // Removing the effect must lower the request it raised, or the next row would start in mode 9.
    GmCamRemoveEffect(40);
    EXPECT_EQ(GmCamGetRequest(GM_CAM_REQ_PAIR), 0u) << name;
    EXPECT_EQ(GmCamGetMode(), 0u) << name;
  }
  GmCamRemoveEffect(12345);  // never added: nothing happens
  EXPECT_TRUE(GmCamGet()->effects.empty());
}

TEST_F(GmCamModeTest, ResetLowersEveryRequestAndForgetsEverything) {
  // Makes a request, an effect, a shake, the rear view and the followed agent all differ from
  // their reset values, so that the checks below can fail.
  Follow();
  GmCamSetRequest(GM_CAM_REQ_WALK, 1);
  GmCamSetRequest(GM_CAM_REQ_MOUSE_HELD, 1);
  GmCamAddEffect({GM_CAM_EFFECT_TRANSFORM, 0, 3});
  GmCamShake(10, 5);
  GmCamSetRearView(1);
  ASSERT_TRUE(Frames(2));
  GmCamReset();
  for (uint32_t r = 0; r < GM_CAM_REQUEST_COUNT; ++r) EXPECT_EQ(GmCamGetRequest(r), 0u) << r;
  const GmCamera* c = GmCamGet();
  EXPECT_EQ(c->controller, nullptr);
  EXPECT_EQ(c->followed, 0u);
  EXPECT_TRUE(c->effects.empty());
  EXPECT_EQ(c->shakeSeconds, 0);
  EXPECT_EQ(c->rearView, 0u);
  EXPECT_EQ(c->mode, 0u);
  // Not everything resets to zero: lastEye has x = 1 afterwards.
  EXPECT_EQ(c->lastEye.x, 1);
  EXPECT_FALSE(Frames(1));
}

}  // namespace

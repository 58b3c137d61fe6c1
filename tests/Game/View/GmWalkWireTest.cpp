// Movement input through the real character client to the game server: the
// kind code, walk vector and point of message 67 for each key combination,
// the stop (77), the walk to a clicked point (68) and the developer's
// request (78), as the server half of the protocol rig decodes them.
#include "Client/Mission/MsCliApi.h"
#include "support/gameui/GmWalkKit.h"
#include "support/gameui/GmWalkWire.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

class GmWalkWireTest : public GmWalkKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // the character client reads the mission client's map
    GmWalkKit::SetUp();
    wire_ = std::make_unique<GmWalkWire>();
    ASSERT_TRUE(wire_->ready);
    GmWalkSetPlayer(1);
    SentOf(0);
  }
  void TearDown() override {
    wire_.reset();
    GmWalkKit::TearDown();
  }

  std::unique_ptr<GmWalkWire> wire_;
};

float GmWalkWireFloat(uint32_t word) { return std::bit_cast<float>(word); }

// Message 67: the character's point, the walk vector (direction x 768) and
// the kind code 1 to 8 by the signs of forward and side.
TEST_F(GmWalkWireTest, KeyMovesCarryTheirKindCode) {
  struct Case {
    const char* name;
    std::vector<uint32_t> actions;
    Vec2 walk;
    uint32_t code;
  };
  const float kDiag = 768 * 0.70710678f;
  const Case cases[] = {
      {"forward", {GM_WALK_FORWARD}, {0, 768}, 1},
      {"forward left", {GM_WALK_FORWARD, GM_WALK_STRAFE_LEFT}, {-343.5f, 687}, 2},
      {"forward right", {GM_WALK_FORWARD, GM_WALK_STRAFE_RIGHT}, {343.5f, 687}, 3},
      {"backward", {GM_WALK_BACKWARD}, {0, -768}, 4},
      {"backward left", {GM_WALK_BACKWARD, GM_WALK_STRAFE_LEFT}, {-kDiag, -kDiag}, 5},
      {"backward right", {GM_WALK_BACKWARD, GM_WALK_STRAFE_RIGHT}, {kDiag, -kDiag}, 6},
      {"left", {GM_WALK_STRAFE_LEFT}, {-768, 0}, 7},
      {"right", {GM_WALK_STRAFE_RIGHT}, {768, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t a : c.actions) Press(a);
    Step();
    const std::vector<std::vector<uint32_t>> sent = SentOf(67);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 6u);
    EXPECT_EQ(GmWalkWireFloat(sent[0][0]), 0.0f);
    EXPECT_EQ(GmWalkWireFloat(sent[0][1]), 0.0f);
    EXPECT_NEAR(GmWalkWireFloat(sent[0][3]), c.walk.x, 2.0f);
    EXPECT_NEAR(GmWalkWireFloat(sent[0][4]), c.walk.y, 2.0f);
    EXPECT_EQ(sent[0][5], c.code);
    // The destination is the 768-unit target, marked as a direction target.
    EXPECT_NEAR(State().destination.x, c.walk.x, 2.0f);
    EXPECT_NEAR(State().destination.y, c.walk.y, 2.0f);
    EXPECT_EQ(State().destination.plane, GM_WALK_PLANE_DIRECTION);
    for (uint32_t a : c.actions) Release(a);
    Step();
    EXPECT_EQ(SentOf(67).size(), 0u);
    EXPECT_FALSE(AgPosIsSet(State().destination));
  }
}

// Letting go sends the stop with the point where the character stands.
TEST_F(GmWalkWireTest, ReleaseSendsTheStop) {
  Press(GM_WALK_FORWARD);
  Step();
  Release(GM_WALK_FORWARD);
  SentOf(0);
  Step();
  const std::vector<std::vector<uint32_t>> stop = SentOf(77);
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0], (std::vector<uint32_t>{0, 0, 0}));
}

// A ground click walks there (68); the developer's point request asks the
// server to take the character there (78); points outside the map go
// nowhere.
TEST_F(GmWalkWireTest, GroundPointsReachTheServer) {
  wire_->hitPlane = 0;
  GmWalkClickGround(Vec2{300, -400});
  EXPECT_EQ(SentOf(68), (std::vector<std::vector<uint32_t>>{
                          {std::bit_cast<uint32_t>(300.0f), std::bit_cast<uint32_t>(-400.0f), 0}}));
  GmWalkLeftRelease();
  GmWalkDevPointRequest(Vec2{-20, 50});
  EXPECT_EQ(SentOf(78), (std::vector<std::vector<uint32_t>>{
                          {std::bit_cast<uint32_t>(-20.0f), std::bit_cast<uint32_t>(50.0f), 0}}));
  GmWalkClickGround(Vec2{5000, 0});
  GmWalkDevPointRequest(Vec2{5000, 0});
  EXPECT_EQ(SentOf(68).size() + SentOf(78).size(), 0u);
}

}  // namespace

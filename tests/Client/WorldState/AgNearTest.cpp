// The agent world's scans for agents near one (avoidance, neighbour
// scheduling, the line check) look only at the agents that can matter; these
// cases put the one that matters where a too narrow look would miss it: far
// off, fast, beyond a nearer meeting, put there a moment ago, or with an
// avoid time that the clock going back has pushed away.
#include "Engine/Agent/AgentInternal.h"
#include "support/worldstate/WsKit.h"

#include <cmath>
#include <vector>

namespace {

void NrOnNotice(const AgNotice*) {}
AgKindAgent NrKind(uint32_t, uint32_t, uint32_t) { return {NrOnNotice, nullptr}; }

// Solid, radius 20: two of them keep 20 + 20 + 56 = 96 apart.
AgAgentDesc NrAgent(uint32_t id, float x, float y, float speed = 100) {
  AgAgentDesc d{};
  d.id = id;
  d.kind = 1;
  d.flags = AG_FLAG_SOLID;
  d.speed = speed;
  d.speedFactor = 1;
  d.radius = 20;
  d.innerRadius = 8;
  d.facing[0] = 1;
  d.position = {x, y, 0, 0};
  d.moveTarget = d.destination = AgPosUnset();
  return d;
}

class AgNearTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    world.map.rect = {-5000, -5000, 5000, 5000};
    AgRegisterKind(1, NrKind);
    AgSetMapBounds(-5000, -5000, 5000, 5000);
  }
  void TearDown() override {
    AgWorldClear(1);
    WsKit::TearDown();
  }
  static AgWorld* W() { return AgWorldGet(); }
  static AgentRec* Client(uint32_t id) { return AgFind(W(), AG_WORLD_CLIENT, id); }
  static AgentRec* Make(const AgAgentDesc& d) {
    AgCreateAgent(d);
    AgClockAdvance(0);
    return Client(d.id);
  }
  static uint32_t Now() { return AgGetClientTime(); }
  static void Move(uint32_t id, float x, float y) { AgAgentMove(W(), Client(id), {x, y, UINT32_MAX, 0}, 0); }
  static void RemoveAll() {
    AgWorldClear(1);
    AgClockAdvance(0);
  }
};

// Agent 1 leaves the origin for (4500, 0); its avoid time is the first
// meeting with any of the others, however far off they stand.
TEST_F(AgNearTest, AvoidanceFindsTheEarliestMeetingWhereverTheOtherIs) {
  struct Other {
    float x, y, speed;
    bool moves;
    float tx, ty;
  };
  struct Case {
    const char* name;
    float speed;  // agent 1's
    std::vector<Other> others;
    uint32_t ms;  // after the move; 0: no meeting
  };
  const Case cases[] = {
      {"standing close ahead", 100, {{300, 0, 100, false, 0, 0}}, 2040},
      {"standing far along the line", 100, {{4000, 50, 100, false, 0, 0}}, 39181},
      {"coming head-on from far", 100, {{3000, 0, 100, true, -3000, 0}}, 14520},
      {"crossing from the side", 100, {{2000, -2000, 100, true, 2000, 2000}}, 19322},
      {"fast from the far edge", 100, {{4900, 0, 1000, true, -4900, 0}}, 4368},
      {"a fast one beyond a nearer meeting", 100, {{200, 0, 100, false, 0, 0}, {3000, 0, 5000, true, -3000, 0}}, 570},
      {"behind", 100, {{-1000, 0, 100, false, 0, 0}}, 0},
      {"more than a minute off", 50, {{4000, 0, 100, false, 0, 0}}, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Standing agents well off the way, so that the grid holds more than the two.
    for (uint32_t i = 0; i < 8; ++i) Make(NrAgent(20 + i, -3000 + 300 * float(i), 3000));
    AgentRec* a = Make(NrAgent(1, 0, 0, c.speed));
    uint32_t id = 2;
    for (const Other& o : c.others) {
      Make(NrAgent(id, o.x, o.y, o.speed));
      if (o.moves) Move(id, o.tx, o.ty);
      ++id;
    }
    Move(1, 4500, 0);
    if (c.ms == 0) {
      EXPECT_EQ(a->avoidTime, 0u);
    } else {
      EXPECT_NEAR(double(a->avoidTime - Now()), c.ms, 1);
    }
    RemoveAll();
  }
}

TEST_F(AgNearTest, NeighbourSchedulingLowersAvoidTimesFarOff) {
  {
    SCOPED_TRACE("no meeting yet");
    AgentRec* a = Make(NrAgent(1, 0, 0));
    Move(1, 4500, 0);
    ASSERT_EQ(a->avoidTime, 0u);
    Make(NrAgent(2, 2000, 0));
    EXPECT_NEAR(double(a->avoidTime - Now()), 19040, 1);
    RemoveAll();
  }
  {
    SCOPED_TRACE("a later meeting");
    AgentRec* a = Make(NrAgent(1, 0, 0));
    Make(NrAgent(2, 3000, 0));
    Move(1, 4500, 0);
    ASSERT_NEAR(double(a->avoidTime - Now()), 29040, 1);
    Make(NrAgent(3, 2000, 0));
    EXPECT_NEAR(double(a->avoidTime - Now()), 19040, 1);
    RemoveAll();
  }
  {
    // Due in 540 ms; with the clock set back 10 s it is 10.54 s off, and
    // agent 1 stands at x = -1000 at the new time.
    SCOPED_TRACE("an avoid time the clock going back has moved away");
    AgentRec* a = Make(NrAgent(1, 0, 0));
    Make(NrAgent(2, 150, 0));
    Move(1, 4500, 0);
    ASSERT_NEAR(double(a->avoidTime - Now()), 540, 1);
    AgTimerSetTime(&W()->worlds[AG_WORLD_CLIENT].timer, Now() - 10000);
    Make(NrAgent(3, -500, 0));
    EXPECT_NEAR(double(a->avoidTime - Now()), 4040, 1);
    RemoveAll();
  }
}

TEST_F(AgNearTest, TheLineCheckSeesAnAgentPutThereAMomentAgo) {
  AgentRec* a = Make(NrAgent(1, 0, 0));
  AgentRec* b = Make(NrAgent(2, 0, 3000));
  Move(1, 4500, 0);
  const AgPos from = AgAgentPositionAt(W(), a, Now());
  const AgPos to{500, 0, 0, 0};
  EXPECT_TRUE(AgAgentLineFree(W(), a, from, to));
  AgAgentPut(W(), b, {60, 0, 0, 0});
  EXPECT_FALSE(AgAgentLineFree(W(), a, from, to));
  AgAgentPut(W(), b, {-60, 0, 0, 0});
  EXPECT_TRUE(AgAgentLineFree(W(), a, from, to));
}

}  // namespace

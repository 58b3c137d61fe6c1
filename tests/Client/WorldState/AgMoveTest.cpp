// Agents moving and turning in the agent world, on the kit's map stub (a flat
// rectangle, obstacles are circles the test places): arrival, facing modes,
// turns, collision distances, detours round obstacles and agents, cell
// registration, the speed-0 move, the copy between the worlds and the scans
// for agents near one.
#include "Engine/Agent/AgentInternal.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/worldstate/WsKit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct MvNotice {
  uint32_t kind, agent, value;
  bool operator==(const MvNotice&) const = default;
};
std::vector<MvNotice> s_mvSeen;

void MvOnNotice(const AgNotice* n) {
  if (n->kind != AG_NOTICE_CREATED) s_mvSeen.push_back({n->kind, n->agentId, n->value});
}
AgKindAgent MvKind(uint32_t, uint32_t, uint32_t) { return {MvOnNotice, nullptr}; }

AgAgentDesc MvAgent(uint32_t id, float x, float y, float speed = 100, uint32_t flags = AG_FLAG_SOLID) {
  AgAgentDesc d{};
  d.id = id;
  d.kind = 1;
  d.flags = flags;
  d.speed = speed;
  d.speedFactor = 1;
  d.radius = 20;
  d.innerRadius = 8;
  d.facing[0] = 1;
  d.position = {x, y, 0, 0};
  d.moveTarget = d.destination = AgPosUnset();
  return d;
}

constexpr float kPiF = std::numbers::pi_v<float>;

class AgMoveTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    s_mvSeen.clear();
    world.map.rect = {-5000, -5000, 5000, 5000};
    AgRegisterKind(1, MvKind);
    AgRegisterKind(2, MvKind);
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
    s_mvSeen.clear();
    return Client(d.id);
  }
  // Advances the client world `ms` in steps of `step`, delivering notices.
  static void Advance(uint32_t ms, uint32_t step = 16) {
    for (uint32_t done = 0; done < ms; done += step) ClientFrame(int32_t(std::min(step, ms - done)));
  }
  static uint32_t Now() { return AgGetClientTime(); }
  // The agent's avoid time lies `ms` from now (within 1 ms); 0: it has none.
  static void ExpectAvoidIn(const AgentRec* a, uint32_t ms) {
    if (ms == 0) {
      EXPECT_EQ(a->avoidTime, 0u);
    } else {
      EXPECT_NEAR(double(a->avoidTime - Now()), ms, 1);
    }
  }
  static void ClearAll() {
    AgWorldClear(1);
    AgClockAdvance(0);
    s_mvSeen.clear();
  }
  static AgPos Where(uint32_t id) {
    AgPos p;
    AgGetAgentPosition4(&p, id);
    return p;
  }
  // A client-world move as the message handlers make it.
  static void MoveTo(uint32_t id, float x, float y, uint32_t destinationAgent = 0, uint32_t notice = 0) {
    AgentRec* a = Client(id);
    a->moveNotice = notice;
    AgAgentMove(W(), a, {x, y, UINT32_MAX, 0}, destinationAgent);
  }
};

// ---- One agent ------------------------------------------------------------------------

TEST_F(AgMoveTest, MovesArriveAtTheirTimeWithTheArrivalNotice) {
  struct Case {
    const char* name;
    float speed, factor, tx, ty;
    uint32_t arrivalMs;  // after the move
    float vx;            // velocity right after the move
  };
  const Case cases[] = {
      {"within one unit", 100, 1, 0.6f, 0.6f, 1, 0},
      {"100 units at 50 x 0.5", 50, 0.5f, 100, 0, 4000, 25},
      {"diagonal 300 at 150", 150, 1, 0, -300, 2000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRec* a = Make(MvAgent(3, 0, 0, c.speed));
    AgMoveAgent(3, c.tx, c.ty, c.factor, 0, 77);
    EXPECT_FLOAT_EQ(a->velocity[0], c.vx);
    EXPECT_EQ(a->arrivalTime - Now(), c.arrivalMs);
    Advance(c.arrivalMs - 1, 1);
    EXPECT_TRUE(s_mvSeen.empty()) << "not yet arrived";
    Advance(1);
    EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_ARRIVED, 3, 77}}));
    const AgPos p = Where(3);
    EXPECT_NEAR(p.x, c.tx, 0.01);
    EXPECT_NEAR(p.y, c.ty, 0.01);
    EXPECT_EQ(a->velocity[0], 0);
    EXPECT_FALSE(AgPosIsSet(a->destination));
    EXPECT_EQ(AgTimerCount(&W()->worlds[AG_WORLD_CLIENT].timer), 0u) << "a standing agent leaves the queue";
    AgRemoveAgent(3);
    AgClockAdvance(0);
    s_mvSeen.clear();
  }
}

TEST_F(AgMoveTest, PositionsAreExtrapolatedAndStayInsideTheBounds) {
  AgentRec* a = Make(MvAgent(3, 0, 0, 100));
  AgMoveAgent(3, 1000, 0, 1, 0, 0);
  Advance(2500);
  EXPECT_NEAR(Where(3).x, 250, 0.01);
  // A velocity the server reported with an arrival hours away: the position
  // never leaves the bounds, however far ahead it is asked for.
  a->velocity[0] = 5000;
  a->velocity[1] = -3000;
  a->arrivalTime = Now() + 3 * 3600 * 1000;
  float b[4];
  AgGetMapBounds(b);
  for (uint32_t hours : {1u, 2u}) {
    const AgPos p = AgAgentPositionAt(W(), a, a->stateTime + hours * 3600 * 1000);
    EXPECT_EQ(p.x, b[2]);
    EXPECT_EQ(p.y, b[1]);
  }
}

TEST_F(AgMoveTest, FacingFollowsTheModeOfTheMove) {
  struct Case {
    uint32_t mode;
    float fx, fy;
  };
  // d = (1, 0): r = (0, -1), l = (0, 1). Modes 0 and 9-15 keep (0, 1).
  const float h = 1 / std::sqrt(5.0f);
  const float s = 1 / std::sqrt(2.0f);
  const Case cases[] = {{0, 0, 1},      {1, 1, 0},      {2, 2 * h, -h}, {3, 2 * h, h}, {4, -1, 0},  {5, -s, -s},
                        {6, -s, s},     {7, 0, -1},     {8, 0, 1},      {9, 0, 1},     {12, 0, 1}, {15, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    AgAgentDesc d = MvAgent(3, 0, 0);
    d.facing[0] = 0;
    d.facing[1] = 1;
    Make(d);
    AgMoveAgent(3, 200, 0, 1, c.mode, 0);
    float f[2];
    AgGetFacing(f, 3);
    EXPECT_NEAR(f[0], c.fx, 0.01);
    EXPECT_NEAR(f[1], c.fy, 0.01);
    AgRemoveAgent(3);
    AgClockAdvance(0);
  }
}

TEST_F(AgMoveTest, TurnsRunToTheirEndOrUntilStopped) {
  const float deg = kPiF / 180;
  AgentRec* a = Make(MvAgent(3, 0, 0));
  // 170 to -170 degrees turns 20 degrees through the back, at 1 rad/s.
  a->angle = 170 * deg;
  AgRotateAgent(3, -170 * deg, 1, 8);
  EXPECT_EQ(a->turnEndTime - Now(), uint32_t(std::floor(20 * deg * 1000)));
  Advance(175);
  float f[2];
  AgGetFacing(f, 3);
  EXPECT_NEAR(f[0], -1, 0.01);
  EXPECT_NEAR(f[1], 0, 0.01);
  Advance(200);
  AgGetFacing(f, 3);
  EXPECT_NEAR(std::atan2(f[1], f[0]), -170 * deg, 0.01);
  EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_TURN_ENDED, 3, 8}}));
  s_mvSeen.clear();

  // An endless turn goes on until stopped; the facing keeps turning.
  AgRotateAgent(3, INFINITY, 1, 9);
  Advance(600000, 1000);
  EXPECT_NE(a->turnEndTime, 0u);
  EXPECT_TRUE(s_mvSeen.empty());
  AgStopRotation(3, 10);
  AgClockAdvance(0);
  EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_TURN_STOPPED, 3, 10}}));
  EXPECT_EQ(a->turnEndTime, 0u);

  // An endless turn goes the way of its infinity: +infinity counter-clockwise
  // (the angle grows), -infinity clockwise, from 0 at 1 rad/s for 0.5 s.
  for (const float endless : {INFINITY, -INFINITY}) {
    SCOPED_TRACE(endless);
    a->angle = 0;
    a->facing[0] = 1, a->facing[1] = 0;
    AgRotateAgent(3, endless, 1, 0);
    Advance(500);
    AgGetFacing(f, 3);
    EXPECT_NEAR(std::atan2(f[1], f[0]), std::copysign(0.5f, endless), 0.01);
    AgStopRotation(3, 0);
    AgClockAdvance(0);
    AgGetFacing(f, 3);
    EXPECT_NEAR(std::atan2(f[1], f[0]), std::copysign(0.5f, endless), 0.01) << "where the stop left it";
  }
  s_mvSeen.clear();

  // A turn while moving is ignored; a move ends a running turn.
  AgMoveAgent(3, 1000, 0, 1, 0, 0);
  AgRotateAgent(3, 1, 1, 0);
  EXPECT_EQ(a->turnEndTime, 0u) << "ignored while moving";
  AgStopAgent(3, 0);
  AgRotateAgent(3, 1, 1, 0);
  EXPECT_NE(a->turnEndTime, 0u);
  AgMoveAgent(3, -1000, 0, 1, 0, 0);
  EXPECT_EQ(a->turnEndTime, 0u) << "the move ended it";

  // An agent that turns on its own turns while moving and keeps its turn.
  a->flags |= AG_FLAG_SELF_TURN;
  AgRotateAgent(3, 1, 1, 0);
  EXPECT_NE(a->turnEndTime, 0u);
  AgMoveAgent(3, 1000, 500, 1, 0, 0);
  EXPECT_NE(a->turnEndTime, 0u);
}

TEST_F(AgMoveTest, AMoveAtNoSpeedKeepsItsDestinationUntilASpeedComes) {
  AgentRec* a = Make(MvAgent(3, 0, 0, 0));
  AgMoveAgent(3, 100, 0, 1, 0, 5);
  EXPECT_EQ(a->arrivalTime, 0u);
  EXPECT_EQ(a->velocity[0], 0);
  EXPECT_EQ(a->destination.x, 100);
  Advance(5000);
  EXPECT_EQ(Where(3).x, 0);
  AgAgentSetSpeed(W(), a, 100);
  EXPECT_EQ(a->arrivalTime - Now(), 1000u);
  Advance(1000);
  EXPECT_NEAR(Where(3).x, 100, 0.01);
  EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_ARRIVED, 3, 5}}));
}

TEST_F(AgMoveTest, CellsAreRegisteredWithTheMarginAndTimedToTheirEdge) {
  AgentRec* a = Make(MvAgent(3, 2000, 0));
  // Margin 28 + 20 = 48: x from floor(1952 / 2048) - 1 to ceil(2048 / 2048) + 1.
  EXPECT_EQ(a->cells[AG_LAYER_OBSTACLE], (AgCellRect{-1, -2, 2, 2}));
  EXPECT_EQ(a->cells[AG_LAYER_SIGHT], (AgCellRect{-1, -2, 2, 2}));
  AgMoveAgent(3, 4900, 0, 1, 0, 0);
  // Leaves x < 2 cells once x + 48 passes 4096: 2048 units at 100 per second.
  EXPECT_EQ(a->cellTime - Now(), 20480u);
  // An obstacle that appears after the move is first seen when the
  // registration changes: the blocked check runs then.
  world.map.obstacles.push_back({{4600, 0}, 50});
  Advance(20479, 1000);
  EXPECT_EQ(a->blockedTime, 0u);
  Advance(1);
  EXPECT_EQ(a->cells[AG_LAYER_OBSTACLE].x0, 0) << "the rect moved on a cell";
  // From x 4048 to the contact at 4530.
  EXPECT_NEAR(double(a->blockedTime - Now()), 4820, 1);

  AgAgentDesc d = MvAgent(4, 0, 0);
  d.flags |= AG_FLAG_NO_OBSTACLE;
  AgentRec* b = Make(d);
  EXPECT_EQ(b->cells[AG_LAYER_OBSTACLE], AgCellRect{});
  EXPECT_EQ(b->cells[AG_LAYER_SIGHT], (AgCellRect{-2, -2, 2, 2}));
}

// ---- Two agents -----------------------------------------------------------------------

TEST_F(AgMoveTest, CollisionDistanceDependsOnKindStanceAndDestination) {
  struct Case {
    const char* name;
    uint32_t kindB, stanceA, stanceB, destinationAgent;
    float dist;
  };
  const Case cases[] = {
      {"same kind", 1, 0, 0, 0, 96},           {"same stance", 1, 5, 5, 0, 16},
      {"stance 0 never counts", 1, 0, 0, 0, 96}, {"other stance", 1, 5, 6, 0, 96},
      {"heading for the other", 1, 5, 5, 4, 96}, {"other kind", 2, 5, 5, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRec* a = Make(MvAgent(3, 0, 0));
    AgAgentDesc d = MvAgent(4, 500, 0);
    d.kind = c.kindB;
    AgentRec* b = Make(d);
    a->stanceCode = c.stanceA;
    b->stanceCode = c.stanceB;
    a->destinationAgent = c.destinationAgent;
    EXPECT_FLOAT_EQ(AgCollisionDistSq(W(), a, b), c.dist * c.dist);
    EXPECT_FLOAT_EQ(AgCollisionDistSq(W(), b, a), c.dist * c.dist);
    AgWorldClear(1);
  }
}

TEST_F(AgMoveTest, AnAgentHeadingForAnotherStopsAtItsDistance) {
  Make(MvAgent(4, 500, 0));
  Make(MvAgent(3, 0, 0));
  MoveTo(3, 500, 0, 4, 66);
  Advance(6000);
  EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_ARRIVED, 3, 66}}));
  EXPECT_NEAR(Where(3).x, 404, 0.5);
}

TEST_F(AgMoveTest, AHeadOnApproachDetoursRoundTheOther) {
  Make(MvAgent(4, 500, 0));
  AgentRec* a = Make(MvAgent(3, 0, 0));
  AgMoveAgent(3, 1000, 0, 1, 0, 12);
  float nearest = 1e9f;
  bool detoured = false;
  for (int i = 0; i < 1500 && s_mvSeen.empty(); ++i) {
    Advance(16);
    const AgPos p = Where(3);
    nearest = std::min(nearest, std::hypot(p.x - 500, p.y));
    detoured |= (a->flags & AG_FLAG_ON_DETOUR) != 0;
  }
  EXPECT_TRUE(detoured);
  // Only agents ahead count, so the stretch beyond the detour point may pass
  // closer than 96; it never runs into the other.
  EXPECT_GT(nearest, 80.0f);
  EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_ARRIVED, 3, 12}}));
  EXPECT_NEAR(Where(3).x, 1000, 0.01);
}

TEST_F(AgMoveTest, WithNoRoomToDetourTheAgentStops) {
  // A corridor too narrow for the detour point.
  world.map.rect = {-5000, -10, 5000, 10};
  Make(MvAgent(4, 500, 0));
  Make(MvAgent(3, 0, 0));
  AgMoveAgent(3, 1000, 0, 1, 0, 13);
  Advance(10000);
  EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_STOPPED, 3, 13}}));
  EXPECT_NEAR(Where(3).x, 404, 0.5);
}

TEST_F(AgMoveTest, AnAgentComingIntoViewLowersAMovingNeighboursAvoidTime) {
  AgentRec* a = Make(MvAgent(3, 0, 0));
  AgMoveAgent(3, 4000, 0, 1, 0, 0);
  EXPECT_EQ(a->avoidTime, 0u);
  const uint32_t t = Now();
  // Standing 1000 ahead: contact at (1000 - 96) / 100 s.
  Make(MvAgent(4, 1000, 0));
  EXPECT_EQ(a->avoidTime - t, 9040u);
  EXPECT_EQ(a->due, a->avoidTime);
}

// ---- Obstacles ------------------------------------------------------------------------

TEST_F(AgMoveTest, BlockedCheckStopsOrDetoursRoundAnObstacle) {
  enum Outcome { kStops, kDetours, kKeepsMove };
  struct Case {
    const char* name;
    float destination;
    std::function<void(WsMapStub&, AgentRec*)> setup;
    Outcome outcome;
  };
  const Case cases[] = {
      {"destination within the clearance", 480, nullptr, kStops},
      {"destination beyond", 1000, nullptr, kDetours},
      {"keeps going", 480, [](WsMapStub&, AgentRec* a) { a->flags |= AG_FLAG_KEEP_GOING; }, kKeepsMove},
      {"seventh detour", 1000, [](WsMapStub&, AgentRec* a) { a->detourCount = 6; }, kKeepsMove},
      {"detour point off the path map",
       1000, [](WsMapStub& m, AgentRec*) { m.obstacles.push_back({{430, 80}, 5}); }, kKeepsMove},
      {"second agent before the detour point",
       1000, [](WsMapStub&, AgentRec*) { Make(MvAgent(5, 430, 60, 100, 0)); }, kKeepsMove},
      {"walk leaves the plane",
       1000, [](WsMapStub& m, AgentRec*) { m.raised.push_back({{430, 80}, 5}); }, kKeepsMove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.map.obstacles = {{{500, 0}, 50}};
    world.map.raised.clear();
    AgentRec* a = Make(MvAgent(3, 0, 0));
    AgMoveAgent(3, c.destination, 0, 1, 0, 21);
    // Clearance 50 + 20: the walk meets the obstacle at x = 430.
    EXPECT_EQ(a->blockedTime - Now(), 4300u);
    if (c.setup) c.setup(world.map, a);
    Advance(4300, 100);
    const AgPos p = Where(3);
    EXPECT_NEAR(p.x, 430, 0.5);
    if (c.outcome == kStops) {
      EXPECT_EQ(s_mvSeen, (std::vector<MvNotice>{{AG_NOTICE_STOPPED, 3, 21}}));
      EXPECT_EQ(a->arrivalTime, 0u);
    } else if (c.outcome == kDetours) {
      EXPECT_TRUE(a->flags & AG_FLAG_ON_DETOUR);
      EXPECT_EQ(a->detourCount, 1u);
      // Away from the obstacle, clearance + 10 off the line.
      EXPECT_NEAR(a->moveTarget.x, 430, 0.5);
      EXPECT_NEAR(a->moveTarget.y, 80, 0.5);
      EXPECT_EQ(a->destination.x, 1000);
    } else {
      EXPECT_TRUE(s_mvSeen.empty());
      EXPECT_EQ(a->blockedTime, 0u);
      EXPECT_FALSE(a->flags & AG_FLAG_ON_DETOUR);
      EXPECT_NE(a->arrivalTime, 0u) << "the move is kept";
    }
    AgWorldClear(1);
    s_mvSeen.clear();
    world.map.obstacles.clear();
    world.map.raised.clear();
  }
}

// ---- Copy between the worlds ----------------------------------------------------------

TEST_F(AgMoveTest, CopyTakesTheServerAgentsMoveAndTurn) {
  AgCreateAgent(MvAgent(3, 0, 0));
  AgClockAdvance(0);
  AgentRec* server = AgFind(W(), AG_WORLD_SERVER, 3);
  AgentRec* client = Client(3);
  AgAgentMove(W(), server, {1000, 0, UINT32_MAX, 0}, 0);
  AgTimerAdvance(&W()->worlds[AG_WORLD_SERVER].timer, 2000);

  // The client world behind, at 500: the agent is at 50 and keeps the move.
  Advance(500);
  AgAgentCopy(W(), client, server, 0);
  EXPECT_NEAR(Where(3).x, 50, 0.01);
  EXPECT_EQ(client->arrivalTime, 10000u);
  EXPECT_EQ(client->destination.x, 1000);

  // Stopped there, the client world runs past the server's arrival: the
  // copy stands at the target. Facing input tracks the agent, so the
  // server's track does not steer it meanwhile.
  AgSetFacing(3, 1, 0, 0);
  AgStopAgent(3, 0);
  Advance(11000, 1000);
  EXPECT_NEAR(Where(3).x, 50, 0.01);
  AgAgentCopy(W(), client, server, 0);
  EXPECT_NEAR(Where(3).x, 1000, 0.01);
  EXPECT_EQ(client->arrivalTime, 0u);

  // With the rotation flag a running turn is copied, its angle capped at its end.
  const uint32_t t = Now();
  server->arrivalTime = 0;
  server->velocity[0] = server->velocity[1] = 0;
  server->angle = 0;
  server->stateTime = t;
  server->targetAngle = 1;
  server->turnRate = 1;
  server->turnEndTime = t + 1000;
  Advance(400);
  AgAgentCopy(W(), client, server, 1);
  float f[2];
  AgGetFacing(f, 3);
  EXPECT_NEAR(std::atan2(f[1], f[0]), 0.4, 0.01);
  EXPECT_EQ(client->turnEndTime, t + 1000);
  Advance(1000);
  AgGetFacing(f, 3);
  EXPECT_NEAR(std::atan2(f[1], f[0]), 1, 0.01);
}

// ---- Scans for agents near one --------------------------------------------------------
// Avoidance, neighbour scheduling and the line check look only at the agents
// that can matter; these cases put the one that matters where a too narrow
// look would miss it: far off, fast, beyond a nearer meeting, put there a
// moment ago, or with an avoid time that the clock going back has pushed away.

// Agent 1 leaves the origin for (4500, 0); its avoid time is the first
// meeting with any of the others, however far off they stand.
TEST_F(AgMoveTest, AvoidanceFindsTheEarliestMeetingWhereverTheOtherIs) {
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
      // A meeting 1.5 s off: the look goes no farther than that, yet as far
      // (the grid's fastest speed is 1000 here).
      {"a fast one just before a meeting found", 100, {{246, 0, 100, false, 0, 0}, {1700, 0, 1000, true, -1500, 0}},
       1459},
      {"a fast one well before a meeting found", 100, {{246, 0, 100, false, 0, 0}, {1500, 0, 1000, true, -1500, 0}},
       1277},
      {"a fast one just after a meeting found", 100, {{246, 0, 100, false, 0, 0}, {1800, 0, 1000, true, -1500, 0}},
       1500},
      {"a fast one beyond a nearer meeting", 100, {{200, 0, 100, false, 0, 0}, {3000, 0, 5000, true, -3000, 0}}, 570},
      {"behind", 100, {{-1000, 0, 100, false, 0, 0}}, 0},
      {"more than a minute off", 50, {{4000, 0, 100, false, 0, 0}}, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Standing agents well off the way, so that the grid holds more than the two.
    for (uint32_t i = 0; i < 8; ++i) Make(MvAgent(20 + i, -3000 + 300 * float(i), 3000));
    AgentRec* a = Make(MvAgent(1, 0, 0, c.speed));
    uint32_t id = 2;
    for (const Other& o : c.others) {
      Make(MvAgent(id, o.x, o.y, o.speed));
      if (o.moves) MoveTo(id, o.tx, o.ty);
      ++id;
    }
    MoveTo(1, 4500, 0);
    ExpectAvoidIn(a, c.ms);
    ClearAll();
  }
}

// With every agent in view on a move, the last look takes them all without
// the grid's walk; the earliest meeting is still found, and none where the
// other never comes within the distance.
TEST_F(AgMoveTest, AvoidanceAmongOnlyMovingAgentsFindsTheEarliestMeeting) {
  struct Case {
    const char* name;
    float x, y, speed, tx, ty;  // agent 2 and its move
    uint32_t ms;                // agent 1's avoid time after its move; 0: none
  };
  const Case cases[] = {
      {"coming head-on from far", 3000, 0, 100, -3000, 0, 14520},
      {"crossing from the side", 2000, -2000, 100, 2000, 2000, 19322},
      {"a slower one ahead caught up with", 1000, 0, 50, 4900, 0, 18080},
      {"a faster one ahead going away", 1000, 0, 200, 4900, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Others off the way, moving too, so that the grid holds more than the two.
    for (uint32_t i = 0; i < 4; ++i) {
      Make(MvAgent(20 + i, -3000 + 300 * float(i), 3000));
      MoveTo(20 + i, -3000 + 300 * float(i), 4000);
    }
    Make(MvAgent(2, c.x, c.y, c.speed));
    MoveTo(2, c.tx, c.ty);
    AgentRec* a = Make(MvAgent(1, 0, 0));
    MoveTo(1, 4500, 0);
    ExpectAvoidIn(a, c.ms);
    ClearAll();
  }
}

// An agent already within the distance ahead when the move starts is met at
// once, however far the mover goes in a moment; one beside or behind is not.
TEST_F(AgMoveTest, AvoidanceActsAtOnceOnAnAgentAlreadyWithinItsDistanceAhead) {
  struct Case {
    const char* name;
    float speed;  // agent 1's
    float x, y;   // where agent 2 stands
    bool acts;
  };
  const Case cases[] = {
      {"slow, close in front", 100, 30, 5, true},
      {"fast, in front", 1000, 60, 10, true},
      {"very fast, in front to the right", 5000, 90, -20, true},
      {"very fast, just inside the look ahead", 5000, 50, -75, true},
      {"fast, abreast", 1000, 0, 60, false},
      {"fast, behind", 1000, -30, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRec* a = Make(MvAgent(1, 0, 0, c.speed));
    Make(MvAgent(2, c.x, c.y));
    MoveTo(1, 4500, 0);
    const bool straight = AgIsMoving(a) && !(a->flags & AG_FLAG_ON_DETOUR) && a->velocity[1] == 0;
    EXPECT_EQ(!straight, c.acts);
    ClearAll();
  }
}

// Agent 1 leaves the origin for (4500, 0), with or without an agent standing
// ahead; then, after the clock is set back or not, another comes to stand
// ahead, and agent 1's avoid time falls to the meeting with it.
TEST_F(AgMoveTest, NeighbourSchedulingLowersAvoidTimesFarOff) {
  struct Case {
    const char* name;
    bool standing;  // an agent at x = `at` before the move
    float at;
    uint32_t beforeMs;  // agent 1's avoid time after the move; 0: none
    uint32_t backMs;    // the clock set back by
    float newAt;        // where the other comes to stand
    uint32_t afterMs;
  };
  const Case cases[] = {
      {"no meeting yet", false, 0, 0, 0, 2000, 19040},
      {"a later meeting", true, 3000, 29040, 0, 2000, 19040},
      // 10.54 s off after the clock goes back 10 s, agent 1 at x = -1000 then.
      {"an avoid time the clock going back has moved away", true, 150, 540, 10000, -500, 4040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentRec* a = Make(MvAgent(1, 0, 0));
    if (c.standing) Make(MvAgent(2, c.at, 0));
    MoveTo(1, 4500, 0);
    if (c.beforeMs == 0) {
      ASSERT_EQ(a->avoidTime, 0u);
    } else {
      ASSERT_NEAR(double(a->avoidTime - Now()), c.beforeMs, 1);
    }
    if (c.backMs) AgTimerSetTime(&W()->worlds[AG_WORLD_CLIENT].timer, Now() - c.backMs);
    Make(MvAgent(3, c.newAt, 0));
    EXPECT_NEAR(double(a->avoidTime - Now()), c.afterMs, 1);
    ClearAll();
  }
}

TEST_F(AgMoveTest, TheLineCheckSeesAnAgentPutThereAMomentAgo) {
  AgentRec* a = Make(MvAgent(1, 0, 0));
  AgentRec* b = Make(MvAgent(2, 0, 3000));
  MoveTo(1, 4500, 0);
  const AgPos from = AgAgentPositionAt(W(), a, Now());
  const AgPos to{500, 0, 0, 0};
  EXPECT_TRUE(AgAgentLineFree(W(), a, from, to));
  AgAgentPut(W(), b, {60, 0, 0, 0});
  EXPECT_FALSE(AgAgentLineFree(W(), a, from, to));
  AgAgentPut(W(), b, {-60, 0, 0, 0});
  EXPECT_TRUE(AgAgentLineFree(W(), a, from, to));
}

// ---- A crowd --------------------------------------------------------------------------

// Forty agents walking to random points from ids `first` on, for `frames` frames.
struct MvCrowd {
  uint32_t first;
  uint32_t seed = 7;
  float Next() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) % 4000) - 2000;
  }
  void Place(const std::function<void(const AgAgentDesc&)>& make) {
    for (uint32_t i = 0; i < 40; ++i) make(MvAgent(first + i, float(i % 8) * 300, float(i / 8) * 300));
  }
  void Walk(int frames, const std::function<void()>& frame) {
    for (int f = 0; f < frames; ++f) {
      for (uint32_t id = first; id < first + 40; ++id)
        if (AgFind(AgWorldGet(), AG_WORLD_CLIENT, id)->arrivalTime == 0) AgMoveAgent(id, Next(), Next(), 1, 1, 0);
      frame();
    }
  }
};

TEST_F(AgMoveTest, ACrowdStepsWithoutAllocatingOnceWarm) {
  MvCrowd crowd{1};
  crowd.Place([](const AgAgentDesc& d) { Make(d); });
  crowd.Walk(2000, [] { ClientFrame(16); });
  AllocCounter counter;
  crowd.Walk(10000, [] { ClientFrame(16); });
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

// The scans' sets and id lists hold the span of the crowd's ids, however high
// the server numbered them: at id 60,000 a scan once walked 1,900 words.
TEST_F(AgMoveTest, ACrowdOfHighIdsScansOnlyTheSpanOfItsIds) {
  MvCrowd crowd{60000};
  crowd.Place([](const AgAgentDesc& d) { Make(d); });
  const size_t span = 60039 / 32 - 60000 / 32 + 1;
  size_t widest = 0, longest = 0;
  crowd.Walk(500, [&] {
    ClientFrame(16);
    widest = std::max(widest, W()->nearScratch.words.size());
    for (const AgIdSet& seen : W()->avoidSeen) widest = std::max(widest, seen.words.size());
    longest = std::max(longest, W()->nearIds.size());
  });
  EXPECT_GT(widest, 0u);  // the scans ran
  EXPECT_LE(widest, span);
  EXPECT_LE(longest, span * 32);
}

}  // namespace

// The agent messages over the real parser, and the client clock's pacing:
// what each message does to both worlds, what a message that breaks the
// server's rules leaves behind (nothing, and one log line), and when the
// client tells the server that its clock stalls and recovers.
#include "Engine/Agent/AgentInternal.h"
#include "support/FuzzSeeds.h"
#include "support/MsgPackedRecord.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/WsSeeds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, uint32_t>> s_amNotices;  // kind, value

void AmNotice(const AgNotice* n) { s_amNotices.push_back({n->kind, n->value}); }
AgKindAgent AmKind(uint32_t, uint32_t, uint32_t) { return {AmNotice, nullptr}; }

// A record as the server lays it out: the id, then each field's slot.
using AmRec = MsgPackedRecord;

// Message 33's fields, standing at (x, y) unless a move is given.
struct AmEnter {
  uint32_t id = 5, kindValue = 77, kind = 1, flags = AG_FLAG_SOLID;
  float x = 100, y = 100, fx = 0, fy = 1;
  uint32_t mode = 0;
  float speed = 100, factor = 1, radius = 20;
  uint32_t stance = 0;
  float inner = 8;
  uint32_t arrival = 0, turnEnd = 0, stateTime = 0, detours = 0;
  float vx = 0, vy = 0, tx = 0, ty = 0;
  AmRec Rec() const {
    AmRec r(33);
    r.U(id).U(kindValue).U(kind).U(flags).P(x, y).F(fx).F(fy).U(mode).F(speed).F(factor).F(radius).U(stance).F(inner);
    r.U(arrival).U(turnEnd).U(stateTime).U(detours).F(vx).F(vy).P(tx, ty).U(0).P(tx, ty);
    return r;
  }
};

class AgMsgTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    s_amNotices.clear();
    AgRegisterKind(1, AmKind);
    AgSetMapBounds(-5000, -5000, 5000, 5000);
  }
  void TearDown() override {
    AgSetConnection(nullptr);
    AgWorldClear(1);
    WsKit::TearDown();
  }
  void Deliver(const AmRec& r) { rig.Deliver(r.bytes); }
  static AgWorld* W() { return AgWorldGet(); }
  static AgentRec* Server(uint32_t id) { return AgFind(W(), AG_WORLD_SERVER, id); }
  static AgentRec* Client(uint32_t id) { return AgFind(W(), AG_WORLD_CLIENT, id); }
  static uint32_t ServerTime() { return W()->worlds[AG_WORLD_SERVER].timer.clock; }
  static uint32_t ClientTime() { return W()->worlds[AG_WORLD_CLIENT].timer.clock; }
  static void ExpectAt(uint32_t id, float x, float y) {
    AgPos p;
    AgGetAgentPosition4(&p, id);
    EXPECT_NEAR(p.x, x, 0.01f) << "agent " << id;
    EXPECT_NEAR(p.y, y, 0.01f) << "agent " << id;
  }
};

// ---- Pacing ------------------------------------------------------------------------------

TEST_F(AgMsgTest, PacingStretchesTheStepByLagAndLead) {
  struct Row {
    const char* what;
    uint32_t lagBefore;
    int32_t lead;
    int32_t step;
    uint32_t advance;
  } rows[] = {
      {"lag 2250: half speed", 2234, 0, 16, 8},
      {"lag 3250: stopped", 3234, 0, 16, 0},
      {"lag 1250: full speed", 1234, 0, 16, 16},
      {"lead 300: 33/32", 0, 300, 320, 330},
      {"lead -60: 31/32", 0, -60, 320, 310},
      {"lead 100: 32/32", 0, 100, 320, 320},
  };
  for (const Row& r : rows) {
    W()->lag = W()->previousLag = r.lagBefore;
    W()->lead = r.lead;
    W()->paceRemainder = 0;
    const uint32_t before = ClientTime();
    AgClockAdvance(r.step);
    EXPECT_EQ(ClientTime() - before, r.advance) << r.what;
  }
  // Steps of 1 ms at 33/32: the remainder adds one ms every 32 frames.
  W()->lag = W()->previousLag = 0;
  W()->lead = 300;
  W()->paceRemainder = 0;
  const uint32_t before = ClientTime();
  for (int i = 0; i < 31; ++i) AgClockAdvance(1);
  EXPECT_EQ(ClientTime() - before, 31u);
  W()->lag = 0;
  AgClockAdvance(1);
  EXPECT_EQ(ClientTime() - before, 33u);
}

TEST_F(AgMsgTest, StallAndRecoveryAreSentOnceEachOnTheLagEdges) {
  // Without a connection both edges pass unsent, and nothing is kept for later.
  AgSetConnection(nullptr);
  AgClockAdvance(1300);
  Deliver(AmRec(31).U(0));
  AgClockAdvance(16);
  AgSetConnection(rig.client);
  for (int frame = 0; frame < 24; ++frame) AgClockAdvance(50);  // lag reaches 1250 at the 25th
  rig.ExpectNothingMore();
  AgClockAdvance(50);
  Expect(12);
  for (int frame = 0; frame < 15; ++frame) AgClockAdvance(50);  // 2 s without a server step
  rig.ExpectNothingMore();
  Deliver(AmRec(31).U(50));
  rig.ExpectNothingMore();
  AgClockAdvance(16);
  Expect(13);
  AgClockAdvance(16);
  rig.ExpectNothingMore();
}

// ---- A session -------------------------------------------------------------------------

TEST_F(AgMsgTest, ScriptedSessionMovesBothWorldsAndFreesTheId) {
  Deliver(AmRec(32).U(10000));
  EXPECT_EQ(ServerTime(), 10000u);
  EXPECT_EQ(ClientTime(), 10000u);
  // Enters moving east at 100 units/s, arriving at (300, 100) at 12000.
  AmEnter e;
  e.arrival = 12000;
  e.stateTime = 10000;
  e.vx = 100;
  e.tx = 300;
  e.ty = 100;
  Deliver(e.Rec());
  ASSERT_EQ(s_amNotices.size(), 1u);
  EXPECT_EQ(s_amNotices[0].first, uint32_t(AG_NOTICE_CREATED));
  EXPECT_TRUE(AgIsMoving(Client(5)));
  // The server steps 250 ms at a time while the client frames run at 16 ms.
  for (int i = 0; i < 4; ++i) {
    Deliver(AmRec(31).U(250));
    for (int f = 0; f < 16; ++f) AgClockAdvance(16);
  }
  EXPECT_EQ(ServerTime(), 11000u);
  EXPECT_EQ(ClientTime(), 11024u) << "a lead of 250 at most is not hurried";
  ExpectAt(5, 202.4f, 100);
  // A new move on the server world only; the client world follows the tracks.
  Deliver(AmRec(42).U(5).P(200, 300).U(0));
  EXPECT_TRUE(AgIsMoving(Server(5)));
  EXPECT_NEAR(Server(5)->moveTarget.y, 300, 0.01f);
  Deliver(AmRec(43).U(5).P(-200, 100).U(0).U(0));
  EXPECT_NEAR(Server(5)->moveTarget.x, -200, 0.01f);
  // A teleport puts both worlds at the point and stops them.
  Deliver(AmRec(45).U(5).P(-1000, -1000));
  EXPECT_FALSE(AgIsMoving(Server(5)));
  EXPECT_FALSE(AgIsMoving(Client(5)));
  ExpectAt(5, -1000, -1000);
  Deliver(AmRec(34).U(5));
  EXPECT_EQ(s_amNotices.back().first, uint32_t(AG_NOTICE_REMOVED));
  EXPECT_EQ(Server(5), nullptr);
  EXPECT_EQ(Client(5), nullptr);
  Deliver(AmEnter{}.Rec());
  EXPECT_EQ(AgIsAgentPresent(5), 1) << "the id is free again";
}

// ---- Edge cases --------------------------------------------------------------------------

TEST_F(AgMsgTest, TimeStepRecomputesTheLeadAndJumpsOnlyFarBehind) {
  struct Row {
    uint32_t step;
    uint32_t clientAdvance;
    int32_t lead;
  } rows[] = {{0, 0, 0}, {800, 0, 800}, {2500, 3300, 0}};
  for (const Row& r : rows) {
    W()->lag = 700;
    const uint32_t before = ClientTime();
    Deliver(AmRec(31).U(r.step));
    EXPECT_EQ(ClientTime() - before, r.clientAdvance) << "step " << r.step;
    EXPECT_EQ(W()->lead, r.lead) << "step " << r.step;
    EXPECT_EQ(W()->lag, 0u);
  }
  // Step 0 still delivers what waits.
  Deliver(AmEnter{}.Rec());
  s_amNotices.clear();
  AgNotifyQueue(W(), AG_NOTICE_SERVER_EVENT, Server(5), Server(5), 4);
  Deliver(AmRec(31).U(0));
  EXPECT_EQ(s_amNotices, (std::vector<std::pair<uint32_t, uint32_t>>{{AG_NOTICE_SERVER_EVENT, 4}}));
}

TEST_F(AgMsgTest, ServerEventsAndPositionChecks) {
  Deliver(AmEnter{}.Rec());
  s_amNotices.clear();
  Deliver(AmRec(35).U(9).U(1));  // no such agent: nothing
  Deliver(AmRec(35).U(5).U(6));
  EXPECT_EQ(s_amNotices, (std::vector<std::pair<uint32_t, uint32_t>>{{AG_NOTICE_SERVER_EVENT, 6}}));

  const AgentRec* a = Server(5);
  uint32_t x, y;
  memcpy(&x, &a->position.x, 4);
  memcpy(&y, &a->position.y, 4);
  const size_t lines = log.Lines().size();
  Deliver(AmRec(36).U(5).U(x ^ y));
  EXPECT_EQ(log.Lines().size(), lines) << "a matching check word logs nothing";
  Deliver(AmRec(36).U(5).U(x ^ y ^ 1));
  EXPECT_TRUE(log.Has("Agent 5 position out of sync with server"));
  AgSetPathingOutOfSync();
  const size_t after = log.Lines().size();
  Deliver(AmRec(36).U(5).U(x ^ y ^ 1));
  EXPECT_EQ(log.Lines().size(), after) << "known out of sync: silent";

  Deliver(AmRec(35).U(0).U(0));
  EXPECT_EQ(AgIsAgentPresent(5), 0) << "id 0 clears every agent";
}

TEST_F(AgMsgTest, EnteringArrivalTimesShiftIntoTheClientWorld) {
  Deliver(AmRec(32).U(1000));
  Deliver(AmEnter{}.Rec());
  EXPECT_FALSE(AgIsMoving(Client(5))) << "arrival 0: standing";
  // The client world 500 ms behind: an arrival at 500 would shift to 0.
  W()->worlds[AG_WORLD_CLIENT].timer.clock = 500;
  AmEnter e;
  e.id = 6;
  e.arrival = 500;
  e.stateTime = 1000;
  e.vx = 10;
  e.tx = 200;
  e.ty = 100;
  Deliver(e.Rec());
  EXPECT_EQ(Server(6)->arrivalTime, 500u);
  EXPECT_EQ(Client(6)->arrivalTime, 1u);
}

TEST_F(AgMsgTest, TimeSetDeliversAWaitingNoticeFirst) {
  Deliver(AmEnter{}.Rec());
  s_amNotices.clear();
  AgNotifyQueue(W(), AG_NOTICE_SERVER_EVENT, Server(5), Server(5), 3);
  Deliver(AmRec(32).U(777));
  EXPECT_EQ(s_amNotices, (std::vector<std::pair<uint32_t, uint32_t>>{{AG_NOTICE_SERVER_EVENT, 3}}));
  EXPECT_EQ(ServerTime(), 777u);
  EXPECT_EQ(ClientTime(), 777u);
}

// A time set moves every time an agent holds with the clock, as it moves
// the queued due times: a move under way goes on from where the agent stood
// and takes the time it had left, in both worlds.
TEST_F(AgMsgTest, TimeSetKeepsTheMovesUnderWay) {
  Deliver(AmRec(32).U(1000));
  AmEnter e;
  e.arrival = 11000;  // 1,000 units at 100 a second
  e.stateTime = 1000;
  e.vx = 100;
  e.tx = 1100;
  e.ty = 100;
  Deliver(e.Rec());
  Deliver(AmRec(31).U(2000));
  for (int f = 0; f < 10; ++f) ClientFrame(200);
  AgPos before[2];
  for (AgentRec* a : {Server(5), Client(5)}) before[a->world] = AgAgentPositionAt(W(), a, a->world ? ClientTime() : ServerTime());
  ASSERT_NEAR(before[AG_WORLD_SERVER].x, 300, 0.5f);
  const uint32_t left = Server(5)->arrivalTime - ServerTime();

  Deliver(AmRec(32).U(500000));
  for (AgentRec* a : {Server(5), Client(5)}) {
    SCOPED_TRACE(a->world);
    const AgPos now = AgAgentPositionAt(W(), a, 500000);
    EXPECT_NEAR(now.x, before[a->world].x, 0.01f);
    EXPECT_TRUE(AgIsMoving(a));
  }
  EXPECT_EQ(Server(5)->arrivalTime - ServerTime(), left);
  Deliver(AmRec(31).U(left - 100));
  EXPECT_TRUE(AgIsMoving(Server(5)));
  Deliver(AmRec(31).U(100));
  EXPECT_FALSE(AgIsMoving(Server(5)));
  EXPECT_NEAR(AgAgentPositionAt(W(), Server(5), ServerTime()).x, 1100, 0.01f);
}

TEST_F(AgMsgTest, ObstacleFlagOnAMovingAgentKeepsItMoving) {
  AmEnter e;
  e.arrival = 20000;
  e.vx = 100;
  e.tx = 2000;
  e.ty = 100;
  Deliver(e.Rec());
  for (int f = 0; f < 10; ++f) AgClockAdvance(16);
  ASSERT_NE(Client(5)->cells[AG_LAYER_OBSTACLE], AgCellRect{});
  Deliver(AmRec(39).U(5).U(AG_FLAG_SOLID | AG_FLAG_NO_OBSTACLE));
  for (AgentRec* a : {Server(5), Client(5)}) {
    EXPECT_EQ(a->cells[AG_LAYER_OBSTACLE], AgCellRect{}) << "out of the obstacle layer, world " << a->world;
    EXPECT_NE(a->cells[AG_LAYER_SIGHT], AgCellRect{});
    EXPECT_TRUE(AgIsMoving(a)) << "world " << a->world;
    EXPECT_TRUE(a->flags & AG_FLAG_NO_OBSTACLE);
    EXPECT_TRUE(a->flags & AG_FLAG_PLACED) << "local bits kept";
  }
  // A standing agent is placed again where it stands.
  AmEnter s;
  s.id = 6;
  Deliver(s.Rec());
  Deliver(AmRec(39).U(6).U(AG_FLAG_NO_OBSTACLE));
  EXPECT_EQ(Client(6)->flags & AG_FLAG_SERVER_MASK, AG_FLAG_NO_OBSTACLE);
  ExpectAt(6, 100, 100);
}

// The player's agent (tracked, or tracked last) keeps its local facing and
// turn; every other agent takes the server's in both worlds.
TEST_F(AgMsgTest, FacingAndTurnsLeaveThePlayersClientAgentAlone) {
  Deliver(AmEnter{}.Rec());
  AmEnter other;
  other.id = 6;
  Deliver(other.Rec());
  AgMoveAgent(5, 200, 100, 1, 0, 0);
  struct Row {
    const char* what;
    bool untrackFirst;
  } rows[] = {{"tracked", false}, {"tracked last", true}};
  for (const Row& r : rows) {
    if (r.untrackFirst) AgUntrackAgent(5);
    const float clientFacing = Client(5)->facing[0];
    for (uint32_t id : {5u, 6u}) {
      Deliver(AmRec(38).U(id).F(-1).F(0).U(1));
      Deliver(AmRec(47).U(id).F(-1.5f).F(1));
    }
    EXPECT_EQ(Server(5)->facing[0], -1) << r.what;
    EXPECT_NE(Server(5)->turnEndTime, 0u) << r.what;
    EXPECT_EQ(Client(5)->facing[0], clientFacing) << r.what;
    EXPECT_EQ(Client(5)->turnEndTime, 0u) << r.what;
    EXPECT_EQ(Client(6)->facing[0], -1) << r.what;
    EXPECT_NE(Client(6)->turnEndTime, 0u) << r.what;
    Deliver(AmRec(46).U(5));
    Deliver(AmRec(46).U(6));
  }
  // A new agent under the id is not the player's any more.
  Deliver(AmRec(34).U(5));
  Deliver(AmEnter{}.Rec());
  Deliver(AmRec(38).U(5).F(-1).F(0).U(1));
  EXPECT_EQ(Client(5)->facing[0], -1);
}

// Before a map is loaded no agent can stand anywhere, the origin included.
TEST_F(AgMsgTest, NoAgentEntersBeforeTheMapSetsTheBounds) {
  for (float& b : W()->bounds) b = 0;
  AmEnter e;
  e.x = e.y = 0;
  Deliver(e.Rec());
  EXPECT_EQ(Server(5), nullptr);
  EXPECT_TRUE(log.Has("AgCliEnter (agent 5): position (0, 0) unset or outside the map"));
}

// What a refused message must leave as it was.
struct AmState {
  float x, y, speed, factor, fx;
  uint32_t flags, mode, arrival, turnEnd, kindValue;
  bool operator==(const AmState&) const = default;
};
AmState StateOf(const AgentRec* a) {
  return {a->position.x, a->position.y, a->speed, a->speedFactor, a->facing[0], a->flags,
          a->facingMode, a->arrivalTime, a->turnEndTime, a->kindValue};
}

// ---- Refusals ----------------------------------------------------------------------------

TEST_F(AgMsgTest, MessagesBreakingTheRulesChangeNothingAndLogOnce) {
  AgRegisterKind(2, nullptr);
  Deliver(AmEnter{}.Rec());
  // Agent 5 is the subject of every row; 6 is the one a refused 33 would make.
  const float nan = std::nanf(""), inf = INFINITY;
  auto enter = [](auto change) {
    AmEnter e;
    e.id = 6;
    change(e);
    return e.Rec();
  };
  struct Row {
    const char* what;
    AmRec rec;
  } rows[] = {
      {"31 negative step", AmRec(31).U(0x80000000u)},
      {"33 id 0", enter([](AmEnter& e) { e.id = 0; })},
      {"33 id 65536", enter([](AmEnter& e) { e.id = 65536; })},
      {"33 id taken", enter([](AmEnter& e) { e.id = 5; })},
      {"33 kind 0", enter([](AmEnter& e) { e.kind = 0; })},
      {"33 kind 9", enter([](AmEnter& e) { e.kind = 9; })},
      {"33 kind unregistered", enter([](AmEnter& e) { e.kind = 2; })},
      {"33 position unset", enter([&](AmEnter& e) { e.x = e.y = inf; })},
      {"33 position not finite", enter([&](AmEnter& e) { e.x = nan; })},
      {"33 position outside", enter([](AmEnter& e) { e.x = 9000; })},
      {"33 move target outside", enter([](AmEnter& e) { e.arrival = 50, e.tx = -9000; })},
      {"33 speed negative", enter([](AmEnter& e) { e.speed = -1; })},
      {"33 speed not finite", enter([&](AmEnter& e) { e.speed = inf; })},
      {"33 speed factor 0", enter([](AmEnter& e) { e.factor = 0; })},
      {"33 speed factor 1.5", enter([](AmEnter& e) { e.factor = 1.5f; })},
      {"33 facing mode 16", enter([](AmEnter& e) { e.mode = 16; })},
      {"33 inner radius above", enter([](AmEnter& e) { e.inner = 30; })},
      {"34 no agent", AmRec(34).U(9)},
      {"37 no agent", AmRec(37).U(9).U(1)},
      {"38 no agent", AmRec(38).U(9).F(1).F(0).U(1)},
      {"38 mode 16", AmRec(38).U(5).F(1).F(0).U(16)},
      {"39 no agent", AmRec(39).U(0).U(1)},
      {"40 no agent", AmRec(40).U(9).F(1)},
      {"40 speed negative", AmRec(40).U(5).F(-5)},
      {"40 speed not finite", AmRec(40).U(5).F(nan)},
      {"41 no agent", AmRec(41).U(65536)},
      {"42 no agent", AmRec(42).U(9).P(0, 0).U(0)},
      {"42 target unset", AmRec(42).U(5).P(inf, inf).U(0)},
      {"42 target outside", AmRec(42).U(5).P(0, -9000).U(0)},
      {"43 target not finite", AmRec(43).U(5).P(nan, 0).U(0).U(0)},
      {"44 speed factor 0", AmRec(44).U(5).F(0).U(0)},
      {"44 mode 16", AmRec(44).U(5).F(0.5f).U(16)},
      {"45 position outside", AmRec(45).U(5).P(9000, 0)},
      {"46 no agent", AmRec(46).U(9)},
      {"47 rate 0", AmRec(47).U(5).F(1).F(0)},
      {"47 rate not finite", AmRec(47).U(5).F(1).F(inf)},
      {"47 angle outside", AmRec(47).U(5).F(4).F(1)},
      {"48 no agent", AmRec(48).U(9).U(1)},
  };
  for (const Row& r : rows) {
    const AmState before[2] = {StateOf(Server(5)), StateOf(Client(5))};
    const uint32_t times[2] = {ServerTime(), ClientTime()};
    const size_t lines = log.Lines().size();
    s_amNotices.clear();
    Deliver(r.rec);
    EXPECT_EQ(log.Lines().size(), lines + 1) << r.what;
    EXPECT_TRUE(s_amNotices.empty()) << r.what;
    EXPECT_EQ(Server(6), nullptr) << r.what;
    EXPECT_EQ(ServerTime(), times[0]) << r.what;
    EXPECT_EQ(ClientTime(), times[1]) << r.what;
    for (const AgentRec* a : {Server(5), Client(5)})
      EXPECT_TRUE(StateOf(a) == before[a->world]) << r.what << ", world " << a->world;
  }
}

// ---- Tracks -------------------------------------------------------------------------------

// The server's move reaches the client world through its track: the client
// agent walks the same line on its own clock and arrives on its own.
TEST_F(AgMsgTest, ClientWorldWalksTheServersTrack) {
  Deliver(AmRec(32).U(10000));
  AmEnter e;
  Deliver(e.Rec());
  Deliver(AmRec(31).U(200));
  Deliver(AmRec(42).U(5).P(100, 400).U(0));
  ASSERT_FALSE(AgIsMoving(Client(5))) << "the message itself leaves the client world alone";
  s_amNotices.clear();
  struct Check {
    uint32_t clientTime;
    float y;
  } checks[] = {{10000, 100}, {11000, 200}, {12500, 350}, {13500, 400}};
  size_t next = 0;
  // Server steps of 250 ms; client frames of 10 ms.
  for (uint32_t frame = 0; frame <= 460 && next < std::size(checks); ++frame) {
    if (ClientTime() == checks[next].clientTime) {
      ExpectAt(5, 100, checks[next].y);
      ++next;
    }
    if (frame % 25 == 0) Deliver(AmRec(31).U(250));
    ClientFrame(10);
  }
  EXPECT_EQ(next, std::size(checks));
  // Arrived in both worlds, the client world's notice once.
  std::vector<std::pair<uint32_t, uint32_t>> arrived;
  for (const auto& n : s_amNotices)
    if (n.first == AG_NOTICE_ARRIVED) arrived.push_back(n);
  EXPECT_EQ(arrived.size(), 1u);
  EXPECT_FALSE(AgIsMoving(Server(5)));
  EXPECT_FALSE(AgIsMoving(Client(5)));
}

// The client world takes up a server move once the move's time comes
// within 250 ms of its own clock, not before.
TEST_F(AgMsgTest, ClientTakesUpAServerMoveWithin250MsOfItsTime) {
  struct Row {
    uint32_t lead;
    uint32_t startsAt;  // client time of the frame that sets it going
  } rows[] = {{100, 10000}, {250, 10000}, {400, 10150}, {900, 10650}};
  uint32_t id = 5;
  for (const Row& r : rows) {
    Deliver(AmRec(32).U(10000));
    AmEnter e;
    e.id = id;
    e.x = -800.0f + 400.0f * float(id - 5);
    Deliver(e.Rec());
    Deliver(AmRec(31).U(r.lead));
    Deliver(AmRec(42).U(id).P(e.x, 900).U(0));
    uint32_t startedAt = 0;
    for (int f = 0; f < 100 && !startedAt; ++f) {
      const uint32_t t = ClientTime();
      ClientFrame(10);
      if (AgIsMoving(Client(id))) startedAt = t;
    }
    EXPECT_EQ(startedAt, r.startsAt) << "lead " << r.lead;
    ExpectAt(id, e.x, 100 + 0.1f * float(ClientTime() - r.startsAt));
    ++id;
  }
}

TEST_F(AgMsgTest, ClientAgentOffItsTrackIsPutBackOnlyPastTheStrayDistance) {
  struct Row {
    const char* what;
    float off;
    float xAfter;  // relative to the track
  } rows[] = {{"30 off: put back", 30, 0}, {"20 off: steered", 20, 20}};
  uint32_t id = 5;
  for (const Row& r : rows) {
    AmEnter e;
    e.id = id;
    e.x = -500.0f + 300.0f * float(id - 5);
    e.y = 0;
    Deliver(e.Rec());
    Deliver(AmRec(42).U(id).P(e.x, 500).U(0));
    AgAgentPut(W(), Client(id), {e.x + r.off, 0, 0, 0});
    ClientFrame(16);
    AgPos p;
    AgGetAgentPosition4(&p, id);
    EXPECT_NEAR(p.x, e.x + r.xAfter, 0.1f) << r.what;
    EXPECT_NEAR(p.y, 1.6f, 0.1f) << r.what;
    EXPECT_EQ(Client(id)->destination.y, 500) << r.what << ": heading along the track";
    ++id;
  }
}

// A client agent a little off its track is steered on, whatever the walk back
// costs; the walking distance is asked for only where the straight walk
// between them is not open: an obstacle on the line, a walk that climbs a
// plane on the way, or no walk at all.
TEST_F(AgMsgTest, AStepOffTheTrackAsksForAWalkingDistanceOnlyWhereTheStraightWalkIsNotOpen) {
  struct Row {
    const char* what;
    bool obstacle, raised, refuse;
    bool asks;
  } rows[] = {
      {"open ground", false, false, false, false},
      {"an obstacle on the line", true, false, false, true},
      {"a raised stretch on the line", false, true, false, true},
      {"no walk", false, false, true, true},
  };
  uint32_t id = 5;
  for (const Row& r : rows) {
    AmEnter e;
    e.id = id;
    e.x = -500.0f + 300.0f * float(id - 5);
    e.y = 0;
    Deliver(e.Rec());
    Deliver(AmRec(42).U(id).P(e.x, 500).U(0));
    AgAgentPut(W(), Client(id), {e.x + 20, 0, 0, 0});
    // Between the track's point and the agent, clear of both.
    const WsObstacle between{{e.x + 10, 0.8f}, 3};
    if (r.obstacle) world.map.obstacles = {between};
    if (r.raised) world.map.raised = {between}, world.map.walkSteps = 2;
    world.map.refuseWalks = r.refuse;
    world.map.distanceQueries = 0;
    ClientFrame(16);
    EXPECT_EQ(world.map.distanceQueries > 0, r.asks) << r.what;
    AgPos p;
    AgGetAgentPosition4(&p, id);
    // Put back, it would stand on the track; the obstacle's row steers round it.
    EXPECT_GT(p.x, e.x + 15) << r.what << ": steered, not put back";
    EXPECT_EQ(Client(id)->destination.y, 500) << r.what << ": heading along the track";
    world.map.obstacles.clear();
    world.map.raised.clear();
    world.map.walkSteps = 1;
    world.map.refuseWalks = false;
    ++id;
  }
}

// The player's agent moves at once; the server's later word on it either
// fits the prediction or resynchronises every agent.
TEST_F(AgMsgTest, ServerMotionOfTheTrackedAgentIsComparedWithThePrediction) {
  struct Row {
    const char* what;
    float off;            // of the server's position from the predicted line
    float otherY;         // where the other agent stands in the server world
    bool kept;
  } rows[] = {
      {"60 off: on the prediction", 60, -600, true},
      {"150 off: walks back to it", 150, -600, true},
      {"150 off, another agent in the way back", 150, 100, false},
      {"400 off", 400, -600, false},
  };
  for (const Row& r : rows) {
    AgWorldClear(1);
    Deliver(AmRec(32).U(0));
    AmEnter player;
    player.x = player.y = 0;
    player.fx = 1;
    player.fy = 0;
    Deliver(player.Rec());
    AmEnter other = player;
    other.id = 6;
    other.x = r.otherY > 0 ? 200 : 0;
    other.y = r.otherY;
    Deliver(other.Rec());
    AgMoveAgent(5, 800, 0, 1, 0, 0);
    for (int f = 0; f < 125; ++f) ClientFrame(16);
    ExpectAt(5, 200, 0);
    AgAgentPut(W(), Client(6), {other.x + 100, other.y, 0, 0});
    // Both face north on the server; a resync turns only the other agent.
    for (uint32_t id : {5u, 6u}) {
      Server(id)->facing[0] = 0;
      Server(id)->facing[1] = 1;
    }
    // The server had the agent elsewhere and sends its move from there.
    Server(5)->position = {200, r.off, 0, 0};
    Deliver(AmRec(42).U(5).P(800, r.off).U(0));
    EXPECT_EQ(W()->track.slots[5].tracked != 0, r.kept) << r.what;
    const AgentRec* c = Client(5);
    EXPECT_NEAR(c->destination.y, r.kept ? 0 : r.off, 0.01f) << r.what;
    // A copy takes the server's move where it is at the client time, 2 s on.
    ExpectAt(5, r.kept ? 200 : 400, r.kept ? 0 : r.off);
    ExpectAt(6, r.kept ? other.x + 100 : other.x, other.y);
    float facing[2];
    AgGetFacing(facing, 6);
    EXPECT_NEAR(facing[0], r.kept ? 1 : 0, 0.01f) << r.what;
    AgGetFacing(facing, 5);
    EXPECT_NEAR(facing[0], 1, 0.01f) << r.what << ": the player's agent keeps its own facing";
    EXPECT_TRUE(AgTrackIsTracked(W(), 5)) << r.what << ": still the player's agent for facing and turns";
  }
}

// A frame steers only the agents whose track or client agent changed: one
// walking its track is left as it is, frame after frame, while one pushed
// off its track is put back at the next frame.
TEST_F(AgMsgTest, SteeringLeavesAnAgentOnItsTrackAndSteersOneThatChanged) {
  Deliver(AmRec(32).U(10000));
  for (uint32_t id : {5u, 6u}) {
    AmEnter e;
    e.id = id;
    e.x = id == 5 ? -500.0f : 500.0f;
    e.y = 0;
    Deliver(e.Rec());
    Deliver(AmRec(42).U(id).P(e.x, 3000).U(0));
  }
  for (uint32_t frame = 0; frame < 100; ++frame) {
    if (frame % 25 == 0) Deliver(AmRec(31).U(250));
    ClientFrame(10);
  }
  AgTrack& tr = W()->track;
  ASSERT_TRUE(AgIsMoving(Client(5)));
  for (uint32_t id : {5u, 6u}) {
    EXPECT_TRUE(tr.slots[id].steady) << id << ": walking its track";
    EXPECT_FALSE(tr.steerDue.Has(id)) << id;
  }
  struct Kept {
    AgPos position;
    uint32_t stateTime, arrivalTime;
    float vy;
  };
  auto keep = [](const AgentRec* c) { return Kept{c->position, c->stateTime, c->arrivalTime, c->velocity[1]}; };
  const Kept before5 = keep(Client(5));
  const AgPos on6 = AgAgentPositionAt(W(), Client(6), ClientTime());
  AgAgentPut(W(), Client(6), {on6.x + 40, on6.y, 0, 0});
  EXPECT_TRUE(tr.steerDue.Has(6)) << "the put is seen";
  ClientFrame(10);
  const Kept after5 = keep(Client(5));
  EXPECT_EQ(std::memcmp(&after5.position, &before5.position, sizeof before5.position), 0);
  EXPECT_EQ(after5.stateTime, before5.stateTime);
  EXPECT_EQ(after5.arrivalTime, before5.arrivalTime);
  EXPECT_EQ(after5.vy, before5.vy);
  ExpectAt(6, 500, AgAgentPositionAt(W(), Client(6), ClientTime()).y);
  EXPECT_TRUE(AgIsMoving(Client(6))) << "back on its track and heading along it";
  EXPECT_EQ(Client(6)->destination.y, 3000);
}

// An agent sent on a new walk every frame leaves an outdated queue entry
// each frame; the queues keep a few entries an agent, not one a frame.
TEST_F(AgMsgTest, SteeringQueuesStayBoundedWhenAnAgentChangesEveryFrame) {
  AmEnter e;
  e.x = e.y = 0;
  Deliver(e.Rec());
  AgTrack& tr = W()->track;
  size_t most = 0;
  for (uint32_t frame = 0; frame < 1000; ++frame) {
    if (frame % 25 == 0) Deliver(AmRec(31).U(250));
    Deliver(AmRec(42).U(5).P(frame % 2 ? 900.0f : -900.0f, 0).U(0));
    ClientFrame(10);
    most = std::max({most, tr.staleQueue.size(), tr.steadyQueue.size()});
  }
  EXPECT_LE(most, 4 * tr.held.size() + 65);
}

// Steering only what changed leaves every agent where steering every agent
// every frame would: a crowd close enough to avoid each other, sent on
// walks, stopped, pushed about and left standing until their tracks go
// quiet, run both ways from the same start, agrees to the bit each frame.
TEST_F(AgMsgTest, SteeringWhatChangedMatchesSteeringEveryAgentEveryFrame) {
  constexpr uint32_t kAgents = 40, kFrames = 900;
  // With the path queries steering asked so far: skipping a frame's steer
  // that would have asked one shows there.
  struct Seen {
    float x, y, dx, dy;
    uint32_t arrival, queries;
  };
  size_t steady = 0;  // agents known steady after a frame
  auto run = [&](bool everyFrame) {
    AgWorldClear(1);
    Deliver(AmRec(32).U(10000));
    W()->track.steerEveryFrame = everyFrame;
    W()->track.pathQueries = 0;
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
      seed = seed * 1103515245u + 12345u;
      return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (uint32_t id = 1; id <= kAgents; ++id) {
      AmEnter e;
      e.id = id;
      e.x = float(id % 8) * 120 - 420;
      e.y = float(id / 8) * 120 - 300;
      Deliver(e.Rec());
    }
    std::vector<Seen> seen;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
      if (frame % 25 == 0) Deliver(AmRec(31).U(250));
      // Walks in the first half; then they stand until their tracks go quiet.
      if (frame < kFrames / 2 && frame % 3 == 0) {
        const uint32_t id = 1 + uint32_t(next(0, kAgents - 0.01f));
        if (frame % 7 == 0) {
          Deliver(AmRec(41).U(id));  // stop
        } else {
          Deliver(AmRec(42).U(id).P(next(-600, 600), next(-600, 600)).U(0));
        }
      }
      if (frame % 11 == 0) {
        AgentRec* c = Client(1 + uint32_t(next(0, kAgents - 0.01f)));
        const AgPos at = AgAgentPositionAt(W(), c, ClientTime());
        AgAgentPut(W(), c, {at.x + next(-40, 40), at.y + next(-40, 40), 0, 0});
      }
      ClientFrame(frame % 3 ? 10 : 17);
      for (uint32_t id = 1; id <= kAgents; ++id) {
        const AgentRec* c = Client(id);
        const AgPos p = AgAgentPositionAt(W(), c, ClientTime());
        seen.push_back({p.x, p.y, c->destination.x, c->destination.y, c->arrivalTime, W()->track.pathQueries});
        steady += W()->track.slots[id].steady;
      }
    }
    W()->track.steerEveryFrame = false;
    return seen;
  };
  const std::vector<Seen> every = run(true);
  steady = 0;
  const std::vector<Seen> changed = run(false);
  EXPECT_GT(steady, every.size() / 2) << "most agents were left alone most frames";
  ASSERT_EQ(every.size(), changed.size());
  size_t moved = 0;
  for (size_t i = 0; i < every.size(); ++i) {
    ASSERT_EQ(std::memcmp(&every[i], &changed[i], sizeof every[i]), 0)
        << "frame " << i / kAgents << ", agent " << 1 + i % kAgents << ": (" << every[i].x << ", " << every[i].y
        << ") against (" << changed[i].x << ", " << changed[i].y << "), path queries " << every[i].queries
        << " against " << changed[i].queries;
    if (i >= kAgents && every[i].x != every[i - kAgents].x) ++moved;
  }
  EXPECT_GT(moved, every.size() / 5) << "the crowd walked";
}

TEST_F(AgMsgTest, SilentTrackGetsAPointAfter3333Ms) {
  AmEnter e;
  e.x = e.y = 0;
  Deliver(e.Rec());
  Deliver(AmRec(42).U(5).P(0, 100).U(0));
  const AgTrackPoint* arrivedAt = nullptr;
  uint32_t staleFrame = 0;
  for (uint32_t frame = 0; frame < 600 && !staleFrame; ++frame) {
    if (frame % 25 == 0) Deliver(AmRec(31).U(250));
    const AgTrackPoint* before = W()->track.slots[5].newest;
    const uint32_t t = ClientTime();
    ClientFrame(10);
    const AgTrackPoint* now = W()->track.slots[5].newest;
    if (!arrivedAt && !AgIsMoving(Server(5))) arrivedAt = now;
    if (arrivedAt && now != before && before == arrivedAt) staleFrame = t;
  }
  ASSERT_NE(arrivedAt, nullptr);
  EXPECT_EQ(arrivedAt->time, 1000u) << "the arrival is a point of its own";
  EXPECT_EQ(staleFrame, 4340u) << "the first frame more than 3333 ms past the arrival";
  const AgTrackPoint* stale = W()->track.slots[5].newest;
  EXPECT_EQ(stale->time, ServerTime());
  EXPECT_EQ(stale->position.y, 100);
  EXPECT_EQ(stale->next, arrivedAt);
}

TEST_F(AgMsgTest, FullPointBlockIsReusedOnlyAfter5000MsAndNoHistoryReachesIntoIt) {
  AmEnter e;
  e.x = e.y = 0;
  Deliver(e.Rec());
  AgTrack& tr = W()->track;
  // Moves of 8 s or more: nothing arrives meanwhile.
  auto moves = [&](uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Deliver(AmRec(42).U(5).P(0, i % 2 ? 900.0f : 800.0f).U(0));
  };
  moves(AG_TRACK_BLOCK_POINTS);
  ASSERT_EQ(tr.blocks.size(), 1u);
  const AgTrackBlock* first = tr.blocks[0];
  Deliver(AmRec(31).U(5000));
  moves(AG_TRACK_BLOCK_POINTS);
  ASSERT_EQ(tr.blocks.size(), 2u) << "5000 ms old: not yet reused";
  Deliver(AmRec(31).U(1));
  moves(1);
  ASSERT_EQ(tr.blocks.size(), 2u);
  EXPECT_EQ(tr.blocks.back(), first) << "5001 ms old: the oldest block is the newest again";
  uint32_t points = 0;
  for (const AgTrackPoint* p = tr.slots[5].newest; p; p = p->next, ++points)
    ASSERT_GE(p->time, 5000u) << "point " << points << " reaches into the reused block's old points";
  EXPECT_EQ(points, AG_TRACK_BLOCK_POINTS + 1);
}

// A plane this client's path data lacks is kept on the agent, said once, and
// given to the path queries as the ground.
TEST_F(AgMsgTest, ServerPlanesBeyondThePathDataReachNoPathQuery) {
  AmEnter e;
  e.x = e.y = 0;
  Deliver(e.Rec());
  const size_t lines = log.Lines().size();
  Deliver(AmRec(42).U(5).P(0, 300, 7).U(0));
  EXPECT_EQ(log.Lines().size(), lines + 1);
  EXPECT_TRUE(log.Has("AgCliMove (agent 5): plane 7 beyond the map's 2 path planes; paths take the ground"));
  EXPECT_EQ(Server(5)->position.plane, 7u);
  for (int f = 0; f < 10; ++f) ClientFrame(16);
  EXPECT_GT(world.map.pathQueries, 0u);
  EXPECT_EQ(world.map.planesBeyond, 0u);
  EXPECT_TRUE(AgIsMoving(Client(5)));
}

// An agent entering, moving and leaving, for the game-session fuzz target.
TEST_F(AgMsgTest, GameSessionSeeds) {
  AmEnter e;
  e.arrival = 12000;
  e.stateTime = 10000;
  e.vx = 100;
  e.tx = 300;
  e.ty = 100;
  const std::vector<AmRec> session = {AmRec(32).U(10000), e.Rec(),
                                      AmRec(31).U(250),   AmRec(42).U(5).P(200, 300).U(0),
                                      AmRec(31).U(250),   AmRec(45).U(5).P(-1000, -1000),
                                      AmRec(34).U(5)};
  std::vector<std::vector<uint8_t>> records;
  for (const AmRec& r : session) {
    Deliver(r);
    records.push_back(r.bytes);
  }
  EXPECT_EQ(Server(5), nullptr) << "entered and left";
  const std::vector<uint8_t> stream = wsseeds::Stream(rig.table, records);
  ASSERT_FALSE(stream.empty());
  ExpectFuzzSeedsCurrent("GameSession", {{"agent-session", wsseeds::Whole(stream)},
                                         {"agent-session-cut", wsseeds::Cut(stream)}});
}

}  // namespace

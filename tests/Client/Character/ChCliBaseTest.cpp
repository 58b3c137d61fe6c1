// The per-agent character objects through the world-state kit: the agent
// world creates and tells them, the map stub walks, the server half of the
// rig receives the movement and turn requests, and the server world's clock
// runs the turn and facing timers.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Text/TextInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Net/Proto/CharDataApi.h"
#include "support/TestAssert.h"
#include "support/worldstate/ChCliKit.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using ChCliObjTest = ChCliObjKit;

uint32_t ObjBits(float f) { return std::bit_cast<uint32_t>(f); }

// ---- Walking -----------------------------------------------------------------------------

// The input's signs pick the code; backward walks and side steps are slower,
// and a first leg pointing away from the facing slows the walk to a third.
TEST_F(ChCliObjTest, WalkByDirectionPicksCodeAndSpeed) {
  ChCliBase* own = Own();
  struct Case {
    const char* name;
    int32_t forward, side;
    float scale;
    uint32_t code;
    float speed;
  };
  const Case cases[] = {
      {"forward", 1, 0, 100, 1, 1.0f},          {"forward left", 1, -1, 100, 2, 1.0f},
      {"forward right", 1, 1, 100, 3, 1.0f},    {"side left", 0, -1, 100, 7, 0.75f},
      {"no input", 0, 0, 100, 1, 1.0f},         {"side right", 0, 1, 100, 8, 0.75f},
      {"back left", -1, -1, 100, 5, 0.66f},     {"back", -1, 0, 100, 4, 0.66f},
      {"back right", -1, 1, 100, 6, 0.66f},     {"back, leg away", -1, 0, -100, 4, 0.66f * 0.33f},
      {"side, leg away", 0, 1, -100, 8, 0.75f * 0.33f},
  };
  const float dir[2] = {0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChCliWalkDirection(dir, c.forward, c.scale, c.side, 1);
    const AgentRec* a = Client(kChCliKitOwn);
    EXPECT_FLOAT_EQ(a->speedFactor, c.speed);
    EXPECT_EQ(a->destination.y, c.scale);
    EXPECT_EQ(a->moveNotice, own->moveSeq);
    EXPECT_EQ(own->walkMode, c.code);
    EXPECT_EQ(own->pointWalk, 0u);
    EXPECT_FALSE(AgPosIsSet(ctx->lastSentPosition));
    EXPECT_EQ(SentOf(67), (std::vector<std::vector<uint32_t>>{{0, 0, 0, ObjBits(dir[0] * c.scale), ObjBits(c.scale), c.code}}));
  }
}

// Points within a unit of the start are dropped; the rest wait for the
// arrivals that carry the current move value; an old value ends the walk.
TEST_F(ChCliObjTest, WayPointsChainThroughArrivals) {
  ChCliBase* own = Own();
  world.map.walkSteps = 4;  // 0, 0.75, 1.5, 2.25 and 3
  const float dir[2] = {0, 1};
  ChCliWalkDirection(dir, 1, 3, 0, 0);
  EXPECT_FLOAT_EQ(Client(kChCliKitOwn)->destination.y, 1.5f);
  EXPECT_FLOAT_EQ(own->waypoints[0].y, 2.25f);
  EXPECT_FLOAT_EQ(own->waypoints[1].y, 3.0f);
  EXPECT_FALSE(AgPosIsSet(own->waypoints[2]));
  const uint32_t seq = own->moveSeq;

  Notice(AG_NOTICE_ARRIVED, kChCliKitOwn, seq);
  EXPECT_FLOAT_EQ(Client(kChCliKitOwn)->destination.y, 2.25f);
  EXPECT_EQ(own->moveSeq, seq + 1);
  EXPECT_EQ(Client(kChCliKitOwn)->moveNotice, seq + 1);
  EXPECT_FLOAT_EQ(own->waypoints[0].y, 3.0f);

  own->timerFlags = 0;
  Notice(AG_NOTICE_ARRIVED, kChCliKitOwn, seq);  // an old move
  EXPECT_EQ(own->moveSeq, 0u);
  for (const AgPos& p : own->waypoints) EXPECT_FALSE(AgPosIsSet(p));
  EXPECT_EQ(own->timerFlags, CH_CLI_TIMER_TURN);
  EXPECT_FLOAT_EQ(Client(kChCliKitOwn)->destination.y, 2.25f) << "no further move";
}

// A walk the path data refuses stops the own character; the agent world is
// resynchronised only when the character stands off the path mesh.
TEST_F(ChCliObjTest, RefusedWalkStopsAndResyncsOffTheMesh) {
  Own();
  Create(40, CH_CLI_ID_PLAYER + 2, kChCliKitStance, 50, 50);
  world.map.refuseWalks = true;
  const float dir[2] = {0, 1};
  for (bool onMesh : {true, false}) {
    SCOPED_TRACE(onMesh ? "on the mesh" : "off the mesh");
    world.map.obstacles.clear();
    if (!onMesh) world.map.obstacles.push_back({Vec2{0, 0}, 5});
    Client(40)->position.x = 60;  // the client world drifted from the server's
    events.Take();
    ChCliWalkDirection(dir, 1, 100, 0, 0);
    EXPECT_EQ(events.Of<GameEvtCharOwnStopped>().size(), 1u);
    EXPECT_EQ(Client(40)->position.x, onMesh ? 60.0f : 50.0f);
  }
}

// Halted by the server's flags or by agent value code 8: the walk untracks
// the agent instead of moving it.
TEST_F(ChCliObjTest, HaltedCharacterUntracksInsteadOfWalking) {
  ChCliBase* own = Own();
  struct Case {
    const char* name;
    uint32_t stateFlags;
    uint32_t code8;
  };
  const Case cases[] = {
      {"state bit 8", CH_CLI_STATE_HALTED, 0},
      {"state bit 4", CH_CLI_STATE_CANNOT_ACT, 0},
      {"value code 8", 0, 1},
  };
  const AgPos start{0, 0, 0, 0};
  const float dir[2] = {0, 1}, walk[2] = {0, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    own->stateFlags = c.stateFlags;
    CharSetValueByCode(own, 8, 0, c.code8);
    ctx->lastSentPosition = start;
    const uint32_t seq = own->moveSeq;
    EXPECT_EQ(CharWalkDirection(own, start, dir, walk, 1), 1);
    EXPECT_EQ(own->moveSeq, seq);
    EXPECT_FALSE(AgPosIsSet(Client(kChCliKitOwn)->destination));
    EXPECT_FALSE(AgPosIsSet(ctx->lastSentPosition));
  }
}

// Only points inside the map rectangle (maximum exclusive) are walked to;
// a point within a unit turns the character without walking.
TEST_F(ChCliObjTest, WalkToPointInsideTheMap) {
  ChCliBase* own = Own();
  const AgPos outside{1000, 0, 0, 0};
  ChCliWalkToPoint(&outside);
  EXPECT_TRUE(SentOf(68).empty());
  EXPECT_FALSE(AgPosIsSet(Client(kChCliKitOwn)->destination));

  const AgPos near{0.5f, 0, 0, 0};
  ChCliWalkToPoint(&near);
  EXPECT_FALSE(AgPosIsSet(Client(kChCliKitOwn)->destination));
  EXPECT_EQ(own->facingTarget[0], 1.0f);
  EXPECT_EQ(SentOf(68), (std::vector<std::vector<uint32_t>>{{ObjBits(0.5f), 0, 0}}));

  const AgPos far{-200, 0, 0, 0};
  ChCliWalkToPoint(&far);
  EXPECT_EQ(Client(kChCliKitOwn)->destination.x, -200.0f);
  EXPECT_EQ(own->pointWalk, 1u);
  EXPECT_EQ(own->facingTarget[0], -1.0f);
  EXPECT_EQ(SentOf(68), (std::vector<std::vector<uint32_t>>{{ObjBits(-200.0f), 0, 0}}));
}

// A character that stops being the own one while its updates are armed
// (the map is left before the agent view clears the world, or another agent
// of the own player arrives) drops them when they fall due.
TEST_F(ChCliObjTest, UpdatesArmedForACharacterNoLongerOwnLapse) {
  struct Case {
    const char* what;
    void (*change)();
  } const cases[] = {
      {"the map is left", [] { ChCliReset(); }},
      {"another own agent arrives", [] { Create(kChCliKitOwn + 1, CH_CLI_ID_PLAYER + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChCliBase* own = Own();
    const AgPos far{0, 500, 0, 0};
    ChCliWalkToPoint(&far);
    CharSetFacingTarget(own, 1, 0);  // arms the turn update
    ASSERT_EQ(own->timerFlags, CH_CLI_TIMER_TURN | CH_CLI_TIMER_FACING);
    c.change();
    ASSERT_NE(ctx->ownObject, own);
    AgTimerAdvance(Server(), 2500);
    EXPECT_EQ(own->timerFlags, 0u);
    EXPECT_EQ(own->facingTarget[0], 1.0f) << "no facing update ran";
    AgWorldClear(1);
    rig.Sent();
  }
}

// While walking to a point the facing target follows the velocity; once the
// character stands, the facing timer lapses 2,000 ms after the last refresh.
TEST_F(ChCliObjTest, FacingFollowsAPointWalkForTwoSeconds) {
  ChCliBase* own = Own();
  const AgPos far{0, 500, 0, 0};
  ChCliWalkToPoint(&far);
  own->facingTarget[0] = 1;  // something else, to see the refresh
  own->facingTarget[1] = 0;
  AgTimerAdvance(Server(), 100);
  EXPECT_EQ(own->facingTarget[0], 0.0f);
  EXPECT_EQ(own->facingTarget[1], 1.0f);
  const uint32_t refreshed = own->facingTime;
  Stand(kChCliKitOwn);
  AgTimerAdvance(Server(), 1800);
  EXPECT_EQ(own->facingTime, refreshed) << "a standing character refreshes nothing";
  EXPECT_TRUE(own->timerFlags & CH_CLI_TIMER_FACING);
  AgTimerAdvance(Server(), 300);
  EXPECT_FALSE(own->timerFlags & CH_CLI_TIMER_FACING);
}

// ---- Position requests -------------------------------------------------------------------

TEST_F(ChCliObjTest, PositionIsSentWhenItMovesAUnitOrChangesPlane) {
  ChCliBase* own = Own();
  ChCliSendPointMsg77();
  EXPECT_EQ(SentOf(77), (std::vector<std::vector<uint32_t>>{{0, 0, 0}})) << "nothing sent before";
  Client(kChCliKitOwn)->position.x = 0.5f;
  ChCliSendPointMsg77();
  EXPECT_TRUE(SentOf(77).empty());
  Client(kChCliKitOwn)->position.plane = 1;
  ChCliSendPointMsg77();
  EXPECT_EQ(SentOf(77), (std::vector<std::vector<uint32_t>>{{ObjBits(0.5f), 0, 1}}));

  struct Case {
    const char* name;
    AgPos point;
    uint32_t flags;
    bool sent;
  };
  const Case cases[] = {
      {"inside, alive", {5, 6, 2, 0}, 0, true},
      {"at the maximum", {5, 1000, 0, 0}, 0, false},
      {"below the minimum", {-1001, 6, 0, 0}, 0, false},
      {"dead", {5, 6, 0, 0}, CH_CLI_STATE_CANNOT_ACT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    own->stateFlags = c.flags;
    ChCliSendGoToPoint(&c.point);
    const auto want = c.sent ? std::vector<std::vector<uint32_t>>{{ObjBits(c.point.x), ObjBits(c.point.y), c.point.plane}}
                             : std::vector<std::vector<uint32_t>>{};
    EXPECT_EQ(SentOf(78), want);
  }
}

// ---- Turning -----------------------------------------------------------------------------

// The turn timer turns the character to its facing target: small turns are
// not sent; half a rate step or more turns at full rate.
TEST_F(ChCliObjTest, TurnTimerTurnsTowardsTheFacingTarget) {
  ChCliBase* own = Own();
  CharSetCameraFacing(own, 1);
  struct Case {
    float turn;  // radians from the current facing (+y)
    float rate;  // 0: no request
  };
  const Case cases[] = {{0.1f, 0}, {-0.2f, 2 * 0.2f * 0.47746482f}, {1.2f, 1.0f}, {-3.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    const float base = std::atan2(Client(kChCliKitOwn)->facing[1], Client(kChCliKitOwn)->facing[0]);
    const float target = base + c.turn;
    ChCliSetPlayerFacing(std::array<float, 2>{std::cos(target), std::sin(target)}.data());
    AgTimerAdvance(Server(), 249);
    EXPECT_TRUE(SentOf(70).empty()) << "before the deadline";
    AgTimerAdvance(Server(), 1);
    const auto sent = SentOf(70);
    if (c.rate == 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(std::bit_cast<float>(sent[0][0]), std::atan2(std::sin(target), std::cos(target)), 1e-5);
    EXPECT_NEAR(std::bit_cast<float>(sent[0][1]), c.rate, 1e-5);
    AgClockAdvance(5000);  // the turn ends
  }
}

// A turn key held while walking is taken at once but the server hears of it
// only once the character stands; an NPC-like no-turn flag blocks the timer.
TEST_F(ChCliObjTest, TurnKeyWhileWalkingWaitsForTheStop) {
  ChCliBase* own = Own();
  const float dir[2] = {0, 1};
  ChCliWalkDirection(dir, 1, 100, 0, 0);
  ChCliSetOwnTurn(1);
  EXPECT_EQ(own->turnInput, 1.0f);
  EXPECT_TRUE(SentOf(70).empty());
  Stand(kChCliKitOwn);
  ChCliSetOwnTurn(1);
  EXPECT_EQ(SentOf(70), (std::vector<std::vector<uint32_t>>{{ObjBits(INFINITY), ObjBits(1.0f)}}));
  ChCliSetOwnTurn(1);
  EXPECT_TRUE(SentOf(70).empty()) << "the same request again";
  EXPECT_XQ_ASSERT(ChCliSetOwnTurn(1.5f), "outside");

  ChCliSetOwnTurn(0);
  SentOf(70);
  own->viewFlags |= CH_CLI_VIEW_NO_TURN | CH_CLI_VIEW_CAMERA;
  const float back[2] = {0, -1};
  ChCliSetPlayerFacing(back);
  AgTimerAdvance(Server(), 1000);
  EXPECT_TRUE(SentOf(70).empty());
}

// Message 32 sets the server clock back while the turn timer is armed: no
// failure, and the turn comes when the stored deadline does.
TEST_F(ChCliObjTest, ClockSetBackLeavesTheTurnToItsDeadline) {
  ChCliBase* own = Own();
  CharSetCameraFacing(own, 1);
  AgTimerAdvance(Server(), 20000);
  const float back[2] = {0, -1};
  ChCliSetPlayerFacing(back);
  const uint32_t due = own->turnDue;
  Send(32, {{1, std::to_string(Server()->clock - 10000)}});
  AgTimerAdvance(Server(), 9000);
  EXPECT_TRUE(SentOf(70).empty());
  AgTimerAdvance(Server(), int32_t(due - Server()->clock) - 1);
  EXPECT_TRUE(SentOf(70).empty());
  AgTimerAdvance(Server(), 1);
  EXPECT_EQ(SentOf(70).size(), 1u);
}

// A character that can no longer act stops moving and turning; once it can
// again, its turn timer is armed.
TEST_F(ChCliObjTest, CannotActStopsTheCharacterAndLaterArmsTheTurn) {
  ChCliBase* own = Own();
  ChCliSetOwnTurn(-0.5f);
  EXPECT_EQ(SentOf(70), (std::vector<std::vector<uint32_t>>{{ObjBits(-INFINITY), ObjBits(0.5f)}}));
  const float dir[2] = {0, 1};
  ChCliWalkDirection(dir, 1, 100, 0, 0);
  Send(241, {{1, "30"}, {2, "16"}});
  EXPECT_EQ(own->stateFlags, CH_CLI_STATE_CANNOT_ACT);
  EXPECT_EQ(own->turnInput, 0.0f);
  EXPECT_FALSE(AgPosIsSet(Client(kChCliKitOwn)->destination)) << "stopped";
  EXPECT_EQ(SentOf(70).size(), 1u) << "the turn's end";
  own->timerFlags = 0;
  Send(242, {{1, "30"}, {2, "0"}});
  EXPECT_EQ(own->timerFlags, CH_CLI_TIMER_TURN);
  Send(242, {{1, "30"}, {2, "256"}});
  EXPECT_EQ(own->stateFlags, CH_CLI_STATE_HALTED);
}

// Facing the camera arms the turn timer unless the view's flag 0 holds it back.
TEST_F(ChCliObjTest, CameraFacingArmsTheTurnUnlessTheViewHoldsIt) {
  ChCliBase* own = Own();
  struct Case {
    uint32_t viewWord, flag, armed;
  };
  const Case cases[] = {{0, 1, CH_CLI_TIMER_TURN}, {1, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    own->timerFlags = 0;
    av->SetViewFlags(c.viewWord);
    CharSetCameraFacing(own, c.flag);
    EXPECT_EQ(own->viewFlags & CH_CLI_VIEW_CAMERA, c.flag ? CH_CLI_VIEW_CAMERA : 0u);
    EXPECT_EQ(own->timerFlags, c.armed) << c.viewWord << " " << c.flag;
  }
}

// What the agent value codes and the equipment slots change.
TEST_F(ChCliObjTest, ValueCodesAndEquipment) {
  ChCliBase* own = Own();
  CharSetValueByCode2(own, 51, 9);
  EXPECT_EQ(own->codeValue, 9u);
  CharSetValueByCode2(own, 6, 3);
  EXPECT_EQ(own->codeValue, 9u) << "not a value code";
  CharSetValueByCode(own, 60, 0, 0);
  EXPECT_EQ(own->codeValue, 0u);
  CharSetValueByCode(own, 13, 0, 0x5);
  EXPECT_EQ(own->compositeMask, 0x5u);
  CharSetValueByCode(own, 4, 77, 0);  // an agent that is not there
  EXPECT_EQ(own->capturedTime, 0u);
  CharSetValueByCode(own, 8, 0, 1);
  EXPECT_EQ(own->viewFlags & CH_CLI_VIEW_HALTED, CH_CLI_VIEW_HALTED);
  CharSetValueByCode(own, 8, 0, 0);
  EXPECT_EQ(own->viewFlags & CH_CLI_VIEW_HALTED, 0u);

  ASSERT_TRUE(ItCliItemSet(700, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));
  const std::pair<uint32_t, uint32_t> items[] = {{700, 5}, {701, CH_CLI_WEAPON_NONE}, {0, CH_CLI_WEAPON_NONE}};
  for (const auto& [item, type] : items) {
    CharSetEquipment(own, 0, item);
    EXPECT_EQ(own->equipment[0], item);
    EXPECT_EQ(own->weaponType, type) << item;
  }
  CharSetEquipment(own, 8, 700);
  EXPECT_EQ(own->weaponType, CH_CLI_WEAPON_NONE) << "only slot 0 holds the weapon";
  EXPECT_XQ_ASSERT(CharSetEquipment(own, 9, 700), "slot");
  ItCliItemFree(700);
}

// ---- Creation, server events and removal -------------------------------------------------

// Flags the server reported before the agent existed are the new object's;
// an NPC takes its record's flags into its view flags.
TEST_F(ChCliObjTest, CreationTakesEarlierFlagsAndRecordBits) {
  Send(241, {{1, "41"}, {2, "272"}});  // 0x110
  ctx->npcRecords.GrowToCount(4);
  ctx->npcRecords[3].data[CH_CLI_DATA_FLAGS] = 0x1030;
  Create(41, CH_CLI_ID_NPC + 3);
  const ChCliBase* npc = ChCliBaseOf(41);
  EXPECT_EQ(npc->stateFlags, 0x110u);
  EXPECT_EQ(npc->viewFlags, CH_CLI_VIEW_NPC_BIT4 | CH_CLI_VIEW_NPC_BIT5 | CH_CLI_VIEW_NO_TURN);
  EXPECT_EQ(av->CallsOf("AvCreateCharView").size(), 1u);

  Send(242, {{1, "41"}, {2, "0"}});
  EXPECT_EQ(npc->stateFlags, 0u) << "later flags reach the object";
}

// Bit 0 makes the object the own one, bit 1 starts the agent's map: its
// missions go and the texts take the player's sex; a stance that differs
// from the own one is logged and does not stop it.
TEST_F(ChCliObjTest, ServerEventsMakeTheOwnCharacter) {
  Create(42, CH_CLI_ID_PLAYER + 7, 0x99);
  ctx->players.GrowToCount(8);
  ctx->players[7].character.data[CH_CLI_DATA_APPEARANCE] = CharDataSetField(6, 1);
  ctx->missions.GrowToCount(2);
  TextGetContext()->sex = 0;

  Notice(AG_NOTICE_SERVER_EVENT, 42, 1);
  EXPECT_EQ(ctx->ownObject, ChCliBaseOf(42));
  EXPECT_EQ(ctx->ownPlayerNumber, 7u);
  ASSERT_EQ(events.Of<GameEvtCharOwnKnown>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharOwnKnown>()[0]->Value(), 7u);
  EXPECT_EQ(log.Count("stance"), 1u);
  EXPECT_EQ(ctx->missions.Count(), 2u);

  Notice(AG_NOTICE_SERVER_EVENT, 42, 2);
  EXPECT_EQ(ctx->missions.Count(), 0u);
  EXPECT_EQ(TextGetContext()->sex, 1u);
  EXPECT_EQ(events.Of<GameEvtCharAgentInit>().size(), 1u);
  EXPECT_EQ(events.Of<GameEvtCharOwnKnown>().size(), 1u);
  EXPECT_EQ(av->CallsOf("AvSetFocusAgent").size(), 2u);
}

// The own player's character becomes the own object when it is made, even
// while the stance messages have not agreed yet (logged).
TEST_F(ChCliObjTest, OwnCharacterIsMadeWhateverTheStanceOrder) {
  ctx->ownStance = 0x99;
  ChCliBase* own = Own();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->viewFlags, CH_CLI_VIEW_OWN);
  EXPECT_EQ(log.Count("stance"), 1u);
  const auto views = av->CallsOf("AvCreateCharViewFrom");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].args[2].u32, 1u) << "the player number";
  Create(47, CH_CLI_ID_PLAYER + 2);
  EXPECT_EQ(ChCliBaseOf(47)->viewFlags, 0u) << "another player";
  EXPECT_EQ(ctx->ownObject, own);
}

// The own object's removal forgets the last sent position; an NPC's slot is
// cleared unless the NPC is in the party table; every view is destroyed.
TEST_F(ChCliObjTest, RemovalClearsWhatTheAgentOwned) {
  Own();
  ctx->lastSentPosition = {1, 2, 0, 0};
  Create(43, CH_CLI_ID_NPC + 1);
  Create(44, CH_CLI_ID_NPC + 1);
  Create(45, CH_CLI_ID_PLAYER + 3, 0x99);
  ctx->npcRecords.GrowToCount(3);
  ctx->npcRecords[2].data[CH_CLI_DATA_FLAGS] = 0x10;
  MsCliGetContext()->instanceType = 0;
  Create(46, CH_CLI_ID_NPC + 2);  // record bit 4 in instance type 0: its slot stays
  ctx->slots.GrowToCount(47);
  ctx->slots[43].word0 = ctx->slots[44].word0 = ctx->slots[46].word0 = 5;
  ctx->slots[43].name.Set(u"Npc");
  ctx->npcParty.Insert(0, {44, 1, CH_CLI_ID_NPC + 1});
  for (uint32_t id : {kChCliKitOwn, 43u, 44u, 45u, 46u}) AgRemoveAgent(id);
  Deliver();
  EXPECT_EQ(ctx->ownObject, nullptr);
  EXPECT_FALSE(AgPosIsSet(ctx->lastSentPosition));
  EXPECT_EQ(ctx->slots[43].word0, 0u);
  EXPECT_EQ(ctx->slots[43].name.Get(), nullptr);
  EXPECT_EQ(ctx->slots[44].word0, 5u);
  EXPECT_EQ(ctx->slots[46].word0, 5u);
  EXPECT_EQ(ctx->charObjects, nullptr);
  EXPECT_EQ(av->CallsOf("AvDestroyAgentView").size(), 5u);
  EXPECT_EQ(av->CallsOf("AvCharNotice62").size(), 1u) << "the player of another side";
}

// ---- Small answers -----------------------------------------------------------------------

TEST_F(ChCliObjTest, ActedRecentlyEndsAtTwoAndAHalfSeconds) {
  ChCliBase* own = Own();
  EXPECT_EQ(ChCliOwnActedRecently(), 0u);
  Create(46, CH_CLI_ID_PLAYER + 2, kChCliKitStance, 10, 20);
  AgTimerAdvance(Server(), 1000);
  CharSetValueByCode(own, 50, 46, 0);
  EXPECT_EQ(own->capturedPosition.x, 10.0f);
  AgTimerAdvance(Server(), 2499);
  EXPECT_EQ(ChCliOwnActedRecently(), 1u);
  AgTimerAdvance(Server(), 1);
  EXPECT_EQ(ChCliOwnActedRecently(), 0u);
}

TEST_F(ChCliObjTest, LevelValuesStopAtLevelTwenty) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 50}, {6, 125}, {14, 475}, {20, 1000}, {21, 1000}, {~0u, 1000}};
  for (const auto& [level, value] : cases) EXPECT_EQ(ChCliGetLevelValue(level), value) << level;
}

// ---- Morale ------------------------------------------------------------------------------

TEST_F(ChCliObjTest, MoraleIsKeptPerAgentAndAnnounced) {
  Send(157, {{1, "12"}, {2, "40"}});
  Send(157, {{1, "12"}, {2, "4294967286"}});
  Send(157, {{1, "13"}, {2, "5"}});
  EXPECT_EQ(ChCliMoraleQuery(12), uint32_t(-10));
  EXPECT_EQ(ChCliMoraleQuery(13), 5u);
  EXPECT_EQ(ChCliMoraleQuery(14), 0u);
  const auto kept = events.Of<GameEvtCharMorale>();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1]->RecordAs<GameEvtCharMorale>()->agent, 12u);
  EXPECT_EQ(kept[1]->RecordAs<GameEvtCharMorale>()->value, uint32_t(-10));
  ExpectRefused({{"ChCliMoraleMsg157", 157, {{1, "0"}, {2, "1"}}}});
  ChCliReset();
  EXPECT_EQ(ChCliMoraleQuery(12), 0u);
}

}  // namespace

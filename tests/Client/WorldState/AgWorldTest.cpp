// The agent world in the interactive context: notices to the kinds' modules,
// lookups, clearing, the property block's life, the local entry points'
// rules and the seams the protocol and connection layers reach it through.
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "support/fixtures/GcGameRig.h"
#include "Main/ExeStartupApi.h"
#include "Net/Proto/ItemTimerApi.h"
#include "support/CpuClock.h"
#include "support/TestAssert.h"
#include "support/worldstate/WsKit.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the fake kind modules were told, and whether the agent's record was
// still found while they were told.
struct AgSeen {
  uint32_t kind, agent, agentKind;
  uintptr_t record;
  uint32_t value;
  int foundDuring;
  bool operator==(const AgSeen&) const = default;
};
std::vector<AgSeen> s_agSeen;
std::function<void(const AgNotice*)> s_agOnNotice;

void AgFakeNotice(const AgNotice* n) {
  uint32_t kind = 0;
  void* record = nullptr;
  const int found = AgGetAgentKindData(n->agentId, &kind, &record);
  s_agSeen.push_back({n->kind, n->agentId, n->agentKind, uintptr_t(n->record), n->value, found});
  if (s_agOnNotice) s_agOnNotice(n);
}
// The module record is a tag: 1000 * kind + id.
AgKindAgent AgFakeKind1(uint32_t id, uint32_t, uint32_t) {
  return {AgFakeNotice, reinterpret_cast<void*>(uintptr_t(1000 + id))};
}
AgKindAgent AgFakeKind2(uint32_t id, uint32_t, uint32_t) {
  return {AgFakeNotice, reinterpret_cast<void*>(uintptr_t(2000 + id))};
}

AgAgentDesc AgStanding(uint32_t id, uint32_t kind, float x = 0, float y = 0) {
  return WsStandingAgent(id, kind, 77, x, y);
}

class AgWorldTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    s_agSeen.clear();
    s_agOnNotice = nullptr;
    AgRegisterKind(1, AgFakeKind1);
    AgRegisterKind(2, AgFakeKind2);
    AgSetMapBounds(-5000, -5000, 5000, 5000);
  }
  void TearDown() override {
    AgWorldClear(1);
    s_agOnNotice = nullptr;
    WsKit::TearDown();
  }
  static AgWorld* W() { return AgWorldGet(); }
  static void Deliver() { AgClockAdvance(0); }
  static AgSeen Created(uint32_t id, uint32_t kind) { return {AG_NOTICE_CREATED, id, kind, 1000 * kind + id, 0, 1}; }
  static AgSeen Removed(uint32_t id, uint32_t kind) { return {AG_NOTICE_REMOVED, id, kind, 1000 * kind + id, 0, 1}; }
};

TEST_F(AgWorldTest, CreationAndRemovalAreAnnouncedOnceAndFreeTheId) {
  AgCreateAgent(AgStanding(5, 1, 100, 200));
  EXPECT_TRUE(s_agSeen.empty()) << "notices wait for the delivery";
  Deliver();
  EXPECT_EQ(s_agSeen, std::vector<AgSeen>{Created(5, 1)});
  EXPECT_EQ(AgIsAgentPresent(5), 1);
  AgPos p;
  AgGetAgentPosition4(&p, 5);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 200);
  EXPECT_EQ(AgGetStanceCode(5), 0x41424344u);

  AgRemoveAgent(5);
  AgRemoveAgent(5);  // already removed: nothing more
  EXPECT_EQ(AgIsAgentPresent(5), 0);
  Deliver();
  Deliver();
  // The record was still found during the removal notice, and is gone after.
  EXPECT_EQ(s_agSeen, (std::vector<AgSeen>{Created(5, 1), Removed(5, 1)}));
  EXPECT_EQ(AgFind(W(), AG_WORLD_SERVER, 5), nullptr);
  EXPECT_EQ(AgFind(W(), AG_WORLD_CLIENT, 5), nullptr);
  uint32_t kind = 9;
  void* record = &kind;
  EXPECT_EQ(AgGetAgentKindData(5, &kind, &record), 0);
  // The id takes a new agent, of another kind.
  AgCreateAgent(AgStanding(5, 2));
  Deliver();
  EXPECT_EQ(s_agSeen.back(), Created(5, 2));
}

// A notice about an agent being removed is dropped; the removal is not.
// The clock's walks go over the live agents, not the id range: an agent of
// id 60,000 costs a frame what one of id 9 does.
TEST_F(AgWorldTest, AHighAgentIdCostsTheClockNoMoreThanALowOne) {
  for (uint32_t id = 1; id <= 8; ++id) AgCreateAgent(AgStanding(id, 1, float(id) * 100, 0));
  const auto cost = [] {
    return LeastCpuTime(15, [] {
      for (int i = 0; i < 20; ++i) AgClockAdvance(16);
    });
  };
  AgCreateAgent(AgStanding(9, 1, 900, 0));
  Deliver();
  const std::chrono::nanoseconds lowCost = cost();
  AgRemoveAgent(9);
  Deliver();
  AgCreateAgent(AgStanding(60000, 1, 900, 0));
  Deliver();
  EXPECT_LT(cost(), lowCost * 3);
}

TEST_F(AgWorldTest, NoticeAboutAnAgentBeingRemovedIsDropped) {
  AgCreateAgent(AgStanding(3, 1));
  AgCreateAgent(AgStanding(4, 2));
  Deliver();
  s_agSeen.clear();
  AgRemoveAgent(3);
  AgentRec* three = AgFind(W(), AG_WORLD_SERVER, 3);
  AgentRec* four = AgFind(W(), AG_WORLD_SERVER, 4);
  EXPECT_EQ(AgNotifyQueue(W(), AG_NOTICE_SERVER_EVENT, three, three, 9), AG_NOTICE_DROPPED);
  EXPECT_EQ(AgNotifyQueue(W(), AG_NOTICE_SERVER_EVENT, four, three, 9), AG_NOTICE_DROPPED) << "the other agent too";
  EXPECT_EQ(AgNotifyQueue(W(), AG_NOTICE_SERVER_EVENT, four, four, 9), 9u);
  Deliver();
  EXPECT_EQ(s_agSeen, (std::vector<AgSeen>{Removed(3, 1), {AG_NOTICE_SERVER_EVENT, 4, 2, 2004, 9, 1}}));
}

// A notice queued by a callback waits for the next delivery.
TEST_F(AgWorldTest, NoticeQueuedDuringDeliveryWaitsForTheNext) {
  s_agOnNotice = [](const AgNotice* n) {
    if (n->kind == AG_NOTICE_CREATED) {
      AgentRec* a = AgFind(AgWorldGet(), AG_WORLD_SERVER, n->agentId);
      AgNotifyQueue(AgWorldGet(), AG_NOTICE_SERVER_EVENT, a, a, 12);
    }
  };
  AgCreateAgent(AgStanding(8, 1));
  Deliver();
  ASSERT_EQ(s_agSeen.size(), 1u);
  Deliver();
  ASSERT_EQ(s_agSeen.size(), 2u);
  EXPECT_EQ(s_agSeen[1].kind, AG_NOTICE_SERVER_EVENT);
  EXPECT_EQ(s_agSeen[1].value, 12u);
}

TEST_F(AgWorldTest, ClearRemovesEveryAgentWithOneNoticeEach) {
  for (uint32_t id : {2u, 9u, 4u}) AgCreateAgent(AgStanding(id, id == 4 ? 2 : 1, float(id), 0));
  const uint32_t clientClock = AgGetClientTime();
  AgWorldClear(1);
  // The created notices go out first (the advance before), then one removal
  // per agent, the highest id first.
  EXPECT_EQ(s_agSeen, (std::vector<AgSeen>{Created(2, 1), Created(9, 1), Created(4, 2), Removed(9, 1), Removed(4, 2),
                                           Removed(2, 1)}));
  for (const AgWorldRec& wr : W()->worlds) {
    for (const AgentRec* a : wr.agents) EXPECT_EQ(a, nullptr);
    EXPECT_EQ(AgTimerCount(&wr.timer), 0u);
    for (const auto& layer : wr.map.layers)
      for (const AgIdSet& cell : layer) EXPECT_TRUE(cell.Empty());
  }
  EXPECT_EQ(AgGetClientTime(), clientClock);
  EXPECT_EQ(W()->clearDepth, 0u);
  EXPECT_TRUE(AgNotifyIsEmpty(&W()->notify));
}

// The shutdown callback's entry is the world's own clear, not the driver's
// stand-in (which logged "module not built" at every exit).
TEST_F(AgWorldTest, TheDriversClearEntryIsTheWorldsClear) {
  AgCreateAgent(AgStanding(3, 1));
  ASSERT_NE(ExeDriverGetServices()->agWorldClear, nullptr);
  ExeDriverGetServices()->agWorldClear(1);
  EXPECT_EQ(s_agSeen, (std::vector<AgSeen>{Created(3, 1), Removed(3, 1)}));
  ExeDriverGetServices()->agWorldClear(1);  // an empty world: nothing more
  EXPECT_EQ(s_agSeen.size(), 2u);
}

// Clearing with flag 0 leaves the clock alone: the removals wait.
TEST_F(AgWorldTest, ClearWithoutTheClockLeavesRemovalsQueued) {
  AgCreateAgent(AgStanding(6, 1));
  Deliver();
  AgWorldClear(0);
  EXPECT_EQ(s_agSeen.size(), 1u);
  EXPECT_NE(AgFind(W(), AG_WORLD_SERVER, 6), nullptr);
  EXPECT_EQ(AgIsAgentPresent(6), 0);
  Deliver();
  EXPECT_EQ(s_agSeen.back(), Removed(6, 1));
  EXPECT_EQ(AgFind(W(), AG_WORLD_CLIENT, 6), nullptr);
}

TEST_F(AgWorldTest, LookupsOfMissingAgentsAnswerZero) {
  AgCreateAgent(AgStanding(5, 1));
  AgCreateAgent(AgStanding(7, 1));
  Deliver();
  AgRemoveAgent(7);
  const size_t size = W()->worlds[AG_WORLD_CLIENT].agents.size();
  struct Case {
    const char* name;
    uint32_t id;
    int present, kindData;
  };
  const Case cases[] = {
      {"id 0", 0, 0, 0},
      {"a free id", 3, 0, 0},
      {"beyond the array", 40, 0, 0},
      {"removed, not yet delivered", 7, 0, 1},
      {"at the id limit", AG_AGENT_ID_LIMIT, 0, 0},
      {"far above it", 0xFFFFFFFFu, 0, 0},
      {"present", 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AgIsAgentPresent(c.id), c.present);
    uint32_t kind = 99;
    void* record = &kind;
    EXPECT_EQ(AgGetAgentKindData(c.id, &kind, &record), c.kindData);
    if (!c.kindData) {
      EXPECT_EQ(kind, 0u);
      EXPECT_EQ(record, nullptr);
    }
  }
  EXPECT_EQ(W()->worlds[AG_WORLD_CLIENT].agents.size(), size) << "lookups grow nothing";
  EXPECT_XQ_ASSERT(AgGetStanceCode(3), "no agent");
  EXPECT_XQ_ASSERT(AgCreateAgent(AgStanding(AG_AGENT_ID_LIMIT, 1)), "AG_AGENT_ID_LIMIT");
}

TEST_F(AgWorldTest, LocalEntriesKeepTheirArgumentRules) {
  AgCreateAgent(AgStanding(5, 1));
  Deliver();
  const AgentRec* a = AgFind(W(), AG_WORLD_CLIENT, 5);
  struct Rate {
    float asked, used;
  };
  for (const Rate& r : {Rate{100, 62.831856f}, Rate{0.001f, 0.03141593f}, Rate{3, 3}}) {
    AgRotateAgent(5, 1.0f, r.asked, 4);
    EXPECT_FLOAT_EQ(a->turnRate, r.used) << r.asked;
  }
  AgRotateAgent(5, INFINITY, 1, 4);  // an endless turn needs no angle in range
  EXPECT_XQ_ASSERT(AgRotateAgent(5, 3.2f, 1, 0), "angle");
  EXPECT_XQ_ASSERT(AgRotateAgent(5, 0, 0, 0), "turn rate");
  EXPECT_XQ_ASSERT(AgMoveAgent(5, 10, 10, 0.001f, 0, 0), "speed factor");
  EXPECT_XQ_ASSERT(AgMoveAgent(5, 6100, 0, 1, 0, 0), "map bounds");
  EXPECT_XQ_ASSERT(AgMoveAgent(5, INFINITY, INFINITY, 1, 0, 0), "unset");
  EXPECT_XQ_ASSERT(AgSetFacing(5, 1, 0, 16), "mode");
  EXPECT_XQ_ASSERT(AgRegisterKind(9, AgFakeKind1), "kind");
  EXPECT_XQ_ASSERT(AgClockAdvance(-1), "negative");
  // A stop tells the owner with the notice value once.
  AgStopAgent(5, 31);
  Deliver();
  EXPECT_EQ(s_agSeen.back(), (AgSeen{AG_NOTICE_STOPPED, 5, 1, 1005, 31, 1}));
  AgStopRotation(5, 0);  // the endless turn above would turn the facing on
  AgSetFacing(5, 0, 2, 4);
  float f[2];
  AgGetFacing(f, 5);
  EXPECT_EQ(f[0], -0.0f);
  EXPECT_EQ(f[1], -2.0f);
}

// The bounds are the map widened by 1024, kept where the cells reach.
TEST_F(AgWorldTest, MapBoundsAreWidenedAndKeptInsideTheCells) {
  struct Case {
    float rect[4];
    float bounds[4];
    AgCellRect cells;
  };
  const float far = 1e9f;
  const Case cases[] = {
      {{-5000, -4000, 5000, 4000}, {-6024, -5024, 6024, 5024}, {-3, -3, 4, 4}},
      {{0, 0, 100, 100}, {-1024, -1024, 1124, 1124}, {-1, -1, 2, 2}},
      {{-far, -far, far, far}, {-128 * 2048, -128 * 2048, 127 * 2048, 127 * 2048}, {-128, -128, 127, 127}},
      {{NAN, 0, NAN, 0}, {0, -1024, 0, 1024}, {0, -1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect[0]);
    AgSetMapBounds(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    float b[4];
    AgGetMapBounds(b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], c.bounds[i]) << i;
    for (const AgWorldRec& wr : W()->worlds) EXPECT_EQ(wr.map.rect, c.cells);
    // The corners of the bounds lie in the cells.
    AgMapCheckInside(&W()->worlds[AG_WORLD_CLIENT].map, b[0], b[1]);
    AgMapCheckInside(&W()->worlds[AG_WORLD_CLIENT].map, b[2], b[3]);
  }
}

// Every agent is due at once after its creation; the client step runs it.
TEST_F(AgWorldTest, NewAgentIsDueAtOnceAndThenRests) {
  AgCreateAgent(AgStanding(5, 1, 3000, -3000));
  const AgTimer& client = W()->worlds[AG_WORLD_CLIENT].timer;
  EXPECT_EQ(AgTimerCount(&client), 1u);
  AgClockAdvance(16);
  EXPECT_EQ(AgTimerCount(&client), 0u);
  // Registered in the cells around it, in both layers.
  AgIdSet near;
  AgMapQuery(&W()->worlds[AG_WORLD_CLIENT].map, AG_LAYER_OBSTACLE, {1, -2, 2, -1}, &near);
  EXPECT_TRUE(near.Has(5));
}

// ---- The protocol layer's timers run on the server world --------------------------------

struct AgItemTimerProbe final : ItemTimer {
  std::vector<std::pair<uint32_t, uint32_t>> fired;  // key, server time
  void OnEvent(uint32_t key, uint32_t) override { fired.push_back({key, AgGetServerTime()}); }
};

TEST_F(AgWorldTest, ItemTimerFiresOnTheServerClock) {
  AgTimer* server = &W()->worlds[AG_WORLD_SERVER].timer;
  auto* timer = new AgItemTimerProbe;
  ItemTimerAdd(timer, 1, 1500, 0);
  ItemTimerAdd(timer, 2, 2000, 0);
  AgTimerAdvance(server, 1499);
  EXPECT_TRUE(timer->fired.empty());
  AgClockAdvance(5000);  // the client clock does not run it
  EXPECT_TRUE(timer->fired.empty());
  AgTimerAdvance(server, 1);
  EXPECT_EQ(timer->fired, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1500}}));
  ItemTimerCancel(timer, 2);
  EXPECT_EQ(AgTimerCount(server), 0u);
  AgTimerAdvance(server, 1000);
  EXPECT_EQ(timer->fired.size(), 1u);
  ItemTimerDestroy(timer);
}

// ---- The connection hand-over ------------------------------------------------------------

uint32_t AgTestFrameTime() { return 1234; }

// A world in slot 2 of the current context for the life of the scope.
struct AgOwnWorld {
  void* saved = PropGet(PROP_SLOT_AGENT_WORLD);
  void* mine = nullptr;
  AgOwnWorld() {
    mine = AgWorldCreate();
    PropSetSlot(PROP_SLOT_AGENT_WORLD, mine);
  }
  ~AgOwnWorld() {
    AgWorldDestroy(mine);
    PropSetSlot(PROP_SLOT_AGENT_WORLD, saved);
  }
};

TEST_F(AgWorldTest, HookKeepsTheRenderersEntryAndTakesTheConnection) {
  const GcGameHooks saved = *GcGameGetHooks();
  const GcGameHooks renderer = {AgTestFrameTime, nullptr};
  GcGameSetHooks(&renderer);
  {
    AgOwnWorld own;
    EXPECT_EQ(GcGameGetHooks()->frameTime, AgTestFrameTime);
    ASSERT_NE(GcGameGetHooks()->setWorldConnection, nullptr);
    auto* conn = reinterpret_cast<MsgConn*>(uintptr_t(0x1000));
    AgSetConnection(conn);
    EXPECT_EQ(AgGetConnection(), conn);
    AgSetConnection(nullptr);
    EXPECT_EQ(AgGetConnection(), nullptr);
  }
  GcGameSetHooks(&saved);
}

// ---- The property block ------------------------------------------------------------------

TEST_F(AgWorldTest, WorldWithAgentsIsTornDownWholeAndANewOneStartsEmpty) {
  {
    AgOwnWorld own;
    AgRegisterKind(1, AgFakeKind1);
    AgSetMapBounds(-5000, -5000, 5000, 5000);
    for (uint32_t id = 1; id <= 20; ++id) AgCreateAgent(AgStanding(id, 1, float(id) * 100, 0));
    AgClockAdvance(250);
    AgTimerAdvance(&W()->worlds[AG_WORLD_SERVER].timer, 300);
    AgRemoveAgent(4);
    AgWorldClear(1);
  }
  {
    AgOwnWorld own;
    // Records left in the worlds without a clear are freed with the block.
    AgRegisterKind(2, AgFakeKind2);
    AgCreateAgent(AgStanding(3, 2));
  }
  AgOwnWorld fresh;
  EXPECT_EQ(AgGetServerTime(), 0u);
  EXPECT_EQ(AgGetClientTime(), 0u);
  for (const AgKindEntry& k : W()->kinds) EXPECT_EQ(k.ctor, nullptr);
}

}  // namespace

// ---- The hand-over between two loopback game servers ---------------------------------------

class AgHandOverTest : public gcgame::GcGameRigTest {};

// The keyed connection lands in the context's agent world, the second
// replaces the first, and leaving clears it.
TEST_F(AgHandOverTest, WorldHoldsTheCurrentGameConnection) {
  game1.SetScript(LoopbackScript().Expect(9));
  game2.SetScript(LoopbackScript().Expect(9));
  LoopbackScript authMore = TravelAnswer(1, "127.0.0.3", gcgame::kKey1, 300);
  authMore.Append(TravelAnswer(3, "127.0.0.4", gcgame::kKey2, 301));
  StartServers(authMore);
  auto held = [this] {
    MsgConn* world = reinterpret_cast<MsgConn*>(uintptr_t(1));
    MsgConn* layer = nullptr;
    InContext([&] {
      world = AgGetConnection();
      layer = GcGameConnection();
    });
    return std::pair{world, layer};
  };
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  const auto [world1, layer1] = held();
  ASSERT_NE(layer1, nullptr);
  EXPECT_EQ(world1, layer1);
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  const auto [world2, layer2] = held();
  ASSERT_NE(layer2, nullptr);
  EXPECT_NE(layer2, layer1);
  EXPECT_EQ(world2, layer2);
  InContext([] { GcGameDisconnect(); });
  ASSERT_TRUE(StepUntil([&] { return game2.Closed() == 1; }));
  ASSERT_TRUE(StepUntil([&] { return held().second == nullptr; }));
  EXPECT_EQ(held().first, nullptr);
  ExpectScriptRunsToItsEnd(game1.Log());
  ExpectScriptRunsToItsEnd(game2.Log());
}

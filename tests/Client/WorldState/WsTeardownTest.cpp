// Ending what a session holds: a context that ends without the map's reset
// or the world's clear, a client that ends while the agent world goes on,
// and the session after them in a fresh context. The sanitizer build tells a
// freed object touched or a record left behind.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Client/Item/ItCliApi.h"
#include "support/worldstate/WsKit.h"

#include <string>
#include <vector>

namespace {

// A context of the test's own, made as the program makes one and current
// while it lives; End() ends it as the program does, without a clear.
class WsOwnContext {
 public:
  WsOwnContext() : saved_(ExeGetContext()), mine_(PropCreate(PROP_FLAG_INTERACTIVE)) {
    ExeSetContext(mine_);
    AgSetMapBounds(-5000, -5000, 5000, 5000);
  }
  ~WsOwnContext() { End(); }
  WsOwnContext(const WsOwnContext&) = delete;
  WsOwnContext& operator=(const WsOwnContext&) = delete;
  void End() {
    if (!mine_) return;
    ExeSetContext(saved_);
    PropDestroy(mine_);
    mine_ = nullptr;
  }

 private:
  PropSet* saved_;
  PropSet* mine_;
};

// A timed object of no module: it counts its calls and leaves the queue.
struct WsTeardownProbe final : AgTimerLink {
  void OnDue() override {
    ++calls;
    AgTimerRemove(this);
  }
  uint32_t calls = 0;
};

class WsTeardownTest : public WsKit {
 protected:
  void SetUp() override {
    GdCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    WsKit::SetUp();
  }
  std::vector<uint32_t> AgentsTold(const char* op) const {
    std::vector<uint32_t> agents;
    for (const MsgRecordedCall& call : av->CallsOf(op)) agents.push_back(call.args[0].u32);
    return agents;
  }
  static void MakeGroundItem(uint32_t agent, uint32_t itemId) {
    ASSERT_TRUE(ItCliItemSet(itemId, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));
    const std::u16string name = {0x0100 + 1, 0};  // string 1
    ASSERT_TRUE(ItCliItemSetDetails(itemId, 0, 1, name.c_str(), 0, nullptr));
    CreateAgent(agent, 4, itemId);
  }
  static uint32_t LiveHandles() {
    uint32_t chunks = 0, live = 0;
    HandleTestGetPool(&chunks, &live);
    return live;
  }
};

// The character client ends first (a client replaced in its slot, or the
// context's slots ending above the world's): its objects stay with the agent
// world, which frees each at its agent's removal as the world steps on.
TEST_F(WsTeardownTest, CharacterClientEndedBeforeTheWorldStepsLeavesItNothingFreed) {
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    av->Reset();
    WsOwnContext own;
    for (uint32_t agent : {11u, 12u, 13u}) CreateAgent(agent, 1, CH_CLI_ID_PLAYER + agent);
    AgClockAdvance(0);
    ChCliContext* c = ChCliGetContext();
    ASSERT_NE(c, nullptr);
    c->ownObject = ChCliBaseOf(12);
    ASSERT_NE(c->ownObject, nullptr);
    CharSetFacingTarget(c->ownObject, 1, 0);  // arms the own object's timers

    PropSetSlot(PROP_SLOT_CHAR_CLIENT, nullptr);
    ChCliContextDestroy(c);
    AgRemoveAgent(12);
    AgClockAdvance(16);
    AgTimerAdvance(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer, 500);
    EXPECT_EQ(AgentsTold("AvDestroyAgentView"), std::vector<uint32_t>{12});
    own.End();
    EXPECT_EQ(AgentsTold("AvDestroyAgentView"), (std::vector<uint32_t>{12, 13, 11}));
  }
}

// A context that ends without the world's clear still tells every kind's
// owner that its agents went, so each frees its records: the items on the
// ground lose their views, the characters and gadgets theirs.
TEST_F(WsTeardownTest, ContextEndingWithoutAClearTellsEveryOwnerItsAgentsWent) {
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    av->Reset();
    {
      WsOwnContext own;
      MakeGroundItem(41, 9);
      CreateAgent(42, 1, CH_CLI_ID_PLAYER + 2);
      CreateAgent(43, GD_AGENT_KIND, 0);
      AgClockAdvance(0);
      ASSERT_NE(av->View(41), nullptr);
    }
    EXPECT_EQ(AgentsTold("AvItemAgentRemove"), std::vector<uint32_t>{41});
    EXPECT_EQ(AgentsTold("AvDestroyAgentView"), std::vector<uint32_t>{42});
    EXPECT_EQ(av->View(41), nullptr);
  }
}

// The world's queue ends with its context; an object still queued on it
// (one that outlives the context) leaves no queue behind to reach into.
TEST_F(WsTeardownTest, ObjectsQueuedOnAnEndedWorldAreInNoQueue) {
  WsTeardownProbe probe;
  {
    WsOwnContext own;
    AgScheduleServer(&probe, 500);
    ASSERT_TRUE(AgTimerIsQueued(&probe));
  }
  EXPECT_FALSE(AgTimerIsQueued(&probe));
  AgTimerRemove(&probe);  // what an owner does when it ends

  WsOwnContext next;
  AgScheduleServer(&probe, 100);
  AgTimerAdvance(&AgWorldGet()->worlds[AG_WORLD_SERVER].timer, 100);
  EXPECT_EQ(probe.calls, 1u);
}

// Sounds played at map points close with the context when no map reset came
// first; the next session's play and reset as usual.
TEST_F(WsTeardownTest, PointSoundsCloseWithAContextThatEndsWithoutAReset) {
  sound.Start();
  const uint32_t before = LiveHandles();
  const MsgPoint at{12, 0, 0, 0};
  {
    WsOwnContext own;
    ChCliPlayPointSound(&at, 258);
    ASSERT_EQ(ChCliGetContext()->pointSounds.Count(), 1u);
    EXPECT_GT(LiveHandles(), before);
  }
  EXPECT_EQ(LiveHandles(), before);

  WsOwnContext next;
  ChCliPlayPointSound(&at, 258);
  ASSERT_EQ(ChCliGetContext()->pointSounds.Count(), 1u);
  ChCliReset();
  EXPECT_EQ(LiveHandles(), before);
}

}  // namespace

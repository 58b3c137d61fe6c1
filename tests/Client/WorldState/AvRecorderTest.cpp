// The recording agent view: which agents have a view, the pending values
// kept for a view to come, deferred actions held until the test runs them,
// and the calls that break the view's preconditions.
#include "Client/Event/GameEventApi.h"
#include "support/worldstate/WsKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class AvRecorderTest : public testing::Test {
 protected:
  AvRecorderScope av;
};

TEST_F(AvRecorderTest, AViewDeclaredForOneAgentAnswersForItAndNotForAnother) {
  av->DeclareView(3);
  av->SetPosition(3, Vec3{1, 2, 3});
  av->SetHeight(3, 180);
  EXPECT_EQ(AvViewedAgentFlag(3), 1u);
  EXPECT_EQ(AvViewedAgentFlag(4), 0u);
  Vec3 at{9, 9, 9};
  AvGetAgentPos(3, &at);
  EXPECT_EQ(at.x, 1);
  EXPECT_EQ(at.z, 3);
  EXPECT_EQ(AvGetAgentHeight(3), 180);
  EXPECT_TRUE(av->Broken().empty());
  // The queries that need a view break for the agent without one.
  AvGetAgentPos(4, &at);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(AvGetAgentHeight(4), 0);
  EXPECT_EQ(av->Broken(), (std::vector<std::string>{"AvGetAgentPos (agent 4): no view",
                                                     "AvGetAgentHeight (agent 4): no view"}));
  const std::vector<MsgRecordedCall> calls = av->CallsOf("AvViewedAgentFlag");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args[0].u32, 4u);
}

struct PendingCase {
  const char* op;
  std::function<void(uint32_t agent, uint32_t value)> call;
  uint32_t selector;
};

TEST_F(AvRecorderTest, APendingValueIsKeptAndHandedToAViewCreatedAfterwards) {
  const std::vector<PendingCase> cases = {
      {"AvCharSetLevel", [](uint32_t a, uint32_t v) { AvCharSetLevel(a, v); }, 0},
      {"AvCharKindNotice30", [](uint32_t a, uint32_t v) { AvCharKindNotice30(a, v); }, 0},
      {"AvCharKindNotice41", [](uint32_t a, uint32_t v) { AvCharKindNotice41(a, 1, v); }, 1},
      {"AvCharFloatNotice33", [](uint32_t a, uint32_t v) { AvCharFloatNotice33(a, 0, float(v)); }, 0},
      {"AvCharNotice241", [](uint32_t a, uint32_t v) { AvCharNotice241(a, v); }, 0},
  };
  uint32_t agent = 10;
  for (const PendingCase& c : cases) {
    SCOPED_TRACE(c.op);
    ++agent;
    c.call(agent, 1);
    c.call(agent, 2);  // the later value replaces the earlier
    const MsgRecordedCall* kept = av->Pending(agent, c.op, c.selector);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(av->ViewValue(agent, c.op, c.selector), nullptr);
    const MsgRecordedCall copy = *kept;
    AvCreateCharViewFrom(agent, 0x30000001, 4);
    EXPECT_EQ(av->Pending(agent, c.op, c.selector), nullptr);
    const MsgRecordedCall* held = av->ViewValue(agent, c.op, c.selector);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->args.size(), copy.args.size());
    for (size_t i = 0; i < copy.args.size(); ++i) EXPECT_EQ(held->args[i].u32, copy.args[i].u32) << i;
    // Once the view exists, a value goes straight to it.
    c.call(agent, 3);
    EXPECT_EQ(av->Pending(agent, c.op, c.selector), nullptr);
  }
  // Selectors keep apart: which 0 and which 1 of one notice.
  AvCharFloatNotice43(40, 0, 1.5f);
  AvCharFloatNotice43(40, 1, 2.5f);
  EXPECT_NE(av->Pending(40, "AvCharFloatNotice43", 0), nullptr);
  EXPECT_NE(av->Pending(40, "AvCharFloatNotice43", 1), nullptr);
  // Operations that do not keep pending values keep nothing.
  AvCharKindNotice31(41, 7);
  EXPECT_EQ(av->Pending(41, "AvCharKindNotice31"), nullptr);
  EXPECT_TRUE(av->Broken().empty());
}

int s_avRecRuns = 0;

TEST_F(AvRecorderTest, ADeferredActionRunsOnlyWhenTheTestRunsIt) {
  s_avRecRuns = 0;
  AvDeferAction([] { ++s_avRecRuns; });
  EXPECT_EQ(s_avRecRuns, 0);
  EXPECT_EQ(av->DeferredCount(), 1u);
  // A removal between queuing and running: the view is gone when it runs.
  av->DeclareView(8);
  AvDeferAction([] { s_avRecRuns += AvViewedAgentFlag(8) ? 100 : 10; });
  AvDestroyAgentView(8);
  // An action that queues another: that one waits for the next run.
  AvDeferAction([] { AvDeferAction([] { s_avRecRuns += 1000; }); });
  EXPECT_EQ(av->RunDeferred(), 3u);
  EXPECT_EQ(s_avRecRuns, 11);
  EXPECT_EQ(av->DeferredCount(), 1u);
  EXPECT_EQ(av->RunDeferred(), 1u);
  EXPECT_EQ(s_avRecRuns, 1011);
  // With the queue off an action runs at once.
  av->SetQueueActive(false);
  AvDeferAction([] { ++s_avRecRuns; });
  EXPECT_EQ(s_avRecRuns, 1012);
}

struct BrokenCase {
  const char* name;
  std::function<void()> call;
  std::string line;  // empty: nothing broken
};

TEST_F(AvRecorderTest, CallsThatBreakAPreconditionAreRecordedAsBroken) {
  const std::vector<BrokenCase> cases = {
      {"professions of agent 0", [] { AvSetAgentProfessions(0, 1, 2); }, "AvSetAgentProfessions (agent 0): agent 0"},
      {"notice 158 of agent 0", [] { AvCharNotice158(0, 1, 2); }, "AvCharNotice158 (agent 0): agent 0"},
      {"equipment without a view", [] { AvCharSetEquipment(9, 1, 2); }, "AvCharSetEquipment (agent 9): no view"},
      {"equipment slot 9", [] { AvCharSetEquipment(20, 9, 2); }, "AvCharSetEquipment (agent 20): view slot above 8"},
      {"equipment slot 8", [] { AvCharSetEquipment(20, 8, 2); }, ""},
      {"override on a gadget", [] { AvCharSetOverrideId(21, 5); }, "AvCharSetOverrideId (agent 21): a view of another kind"},
      {"second gadget model", [] { AvGadgetCreate(21, 3); }, "AvGadgetCreate (agent 21): a second gadget model"},
      {"gadget colour without a model", [] { AvGadgetSetColor(22, 1); }, "AvGadgetSetColor (agent 22): no view"},
      {"gadget launch without a model", [] { AvGadgetLaunch(22); }, ""},
      {"view of an agent past the limit", [] { AvCreateCharView(70000, 1); }, "AvCreateCharView (agent 70000): agent id out of range"},
      {"level of agent 0", [] { AvCharSetLevel(0, 3); }, ""},
  };
  av->DeclareView(20);
  AvGadgetCreate(21, 2);
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = av->Broken().size();
    c.call();
    if (c.line.empty()) {
      EXPECT_EQ(av->Broken().size(), before);
    } else {
      ASSERT_EQ(av->Broken().size(), before + 1);
      EXPECT_EQ(av->Broken().back(), c.line);
    }
  }
}

// The destroyed view's event, through the frames.
class AvRecorderEventTest : public WsKit {};

TEST_F(AvRecorderEventTest, DestroyingAViewBroadcastsItsAgentOnlyWhenThereWasOne) {
  av->DeclareView(12);
  AvDestroyAgentView(12);
  AvDestroyAgentView(12);
  AvDestroyAgentView(13);
  const auto destroyed = events.Of<GameEvtAgentViewDestroyed>();
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0]->Value(), 12u);
  EXPECT_EQ(av->View(12), nullptr);
  // An item view replaces a character view; its removal is a destruction too.
  av->DeclareView(14);
  AvItemAgentCreate(14, 900);
  EXPECT_EQ(AvViewedAgentFlag(14), 0u);
  AvItemAgentRemove(14);
  EXPECT_EQ(events.Of<GameEvtAgentViewDestroyed>().size(), 2u);
}

}  // namespace

/*
 * Runs the trigger queue against a clock that moves only when the tests step it. Triggers are
 * scheduled with a delay, reach a view's handler or a plain callback, and the handlers append what
 * they saw to one shared list that the tests compare with the wanted order. Queue, clock and
 * record pool outlive a single test, so set-up, tear-down and each scenario reset them. Beyond the
 * order, the tests check that fired, cancelled and shut-down triggers leave the queue and their
 * owner's list, and give back their action records. The last test compares random schedules with a
 * sorted reference.
 */
#include "Base/rtl/RandomApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using IAgentView::CTrigger;

constexpr uint32_t kTrigAgent = 7;       // has a view
constexpr uint32_t kTrigNoView = 99;     // the agent world knows it, no view does

// What the handlers saw, as "who:type:valueA" in order.
std::vector<std::string> g_trigSeen;
// Run by the callback after it has recorded. It may capture a test's locals by reference, so
// set-up and tear-down both clear it.
std::function<void(CTrigger*)> g_trigCallbackThen;

void AvTrigCallback(CTrigger* t) {
  g_trigSeen.push_back("cb:" + std::to_string(t->type) + ":" + std::to_string(t->valueA));
  if (g_trigCallbackThen) g_trigCallbackThen(t);
}

class AvTriggerTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    AvTriggerResetClock();
    g_trigSeen.clear();
    g_trigCallbackThen = nullptr;
    const Vec2 p = Flat();
    view = View(kTrigAgent, p.x, p.y);
    Agent(kTrigNoView, p.x + 50, p.y);
    // The fired flag must already be set when the view is called, so a handler can tell a firing
    // trigger from a waiting one.
    view->onTrigger = [this](CTrigger* t) {
      EXPECT_TRUE(t->fired);
      g_trigSeen.push_back("view:" + std::to_string(t->type) + ":" + std::to_string(t->valueA));
      if (then) then(t);
    };
  }
  void TearDown() override {
    // The queue is emptied before the kit's own tear-down, so no trigger for this test's agents
    // stays scheduled.
    AvTriggerShutdown();
    AvTriggerResetClock();
    g_trigCallbackThen = nullptr;
    AvKit::TearDown();
  }

 public:
  // A trigger for the view with `actions` action records in its list.
  CTrigger* WithActions(uint32_t type, float delay, uint32_t valueA, uint32_t actions,
                        std::vector<IAgentView::ActionChar*>* made) {
    // The records are also noted in `made`, since the trigger's list is gone by the time the test
    // checks that they were freed.
    CTrigger* t = AvTriggerAdd(type, kTrigAgent, delay, valueA, 0);
    for (uint32_t i = 0; i < actions; ++i) {
      IAgentView::ActionChar* a = AvNewActionChar();
      t->actions.AddTail(a);
      made->push_back(a);
    }
    return t;
  }

  AvTestView* view = nullptr;
  std::function<void(CTrigger*)> then;  // the view's handler runs it after recording
  // Linked through the trigger's viewLink. The tests never unlink by hand: a trigger that fires,
  // is cancelled or is shut down must drop out by itself, so the list has to end up empty.
  List<CTrigger> owned{LIST_LINK_OFFSET(CTrigger, viewLink)};  // an owner's trigger list
};

// The pool hands freed blocks out again: new action records come from
// exactly the freed ones.
void AvTrigExpectFreed(std::vector<IAgentView::ActionChar*> freed) {
  // Takes as many records as were freed and compares the addresses. Both lists are sorted because
  // the order of reuse doesn't matter. The records go back at the end, so the next scenario can
  // make the same check.
  std::vector<IAgentView::ActionChar*> again;
  for (size_t i = 0; i < freed.size(); ++i) again.push_back(AvNewActionChar());
  std::vector<IAgentView::ActionChar*> got = again;
  std::sort(got.begin(), got.end());
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(got, freed);
  for (auto* a : again) AvFreeActionChar(a);
}

// One row of the scenario table. `run` is a plain function pointer, so its lambdas can't capture;
// they get the fixture as an argument, and what they use of it has to be public.
struct AvTrigScenario {
  const char* name;
  // Schedules and steps; returns the action records that must be free by the end.
  std::vector<IAgentView::ActionChar*> (*run)(AvTriggerTest*);
  std::vector<std::string> seen;
  double clock;
};

TEST_F(AvTriggerTest, ScenariosOnTheTriggerClock) {
  using T = AvTriggerTest;
  using Made = std::vector<IAgentView::ActionChar*>;
  const AvTrigScenario scenarios[] = {
      {"equal fire times fire in the order scheduled, after an earlier one",
       [](T*) {
         // Six triggers share the fire time 0.5, so only scheduling order can separate them. Type
         // 13 is scheduled last but due at 0.25, so it comes first. Quarters are exact in binary,
         // so the clock lands right on both times.
         for (uint32_t a = 1; a <= 6; ++a) AvTriggerAdd(a, kTrigAgent, 0.5f, a, 0);
         AvTriggerAdd(13, kTrigAgent, 0.25f, 0, 0);
         AvTriggerStep(0.25f);
         AvTriggerStep(0.25f);
         return Made{};
       },
       {"view:13:0", "view:1:1", "view:2:2", "view:3:3", "view:4:4", "view:5:5", "view:6:6"},
       0.5},
      {"a handler's trigger of delay 0 fires in the same step, a later one waits",
       [](T* f) {
         f->then = [](CTrigger* t) {
           // The test on valueA stops the chain: without it trigger 2, also of delay 0, would
           // schedule another like itself each time it fired, and the step would not end.
           if (t->valueA == 1) {
             AvTriggerAdd(2, kTrigAgent, 0, 2, 0);
             AvTriggerAdd(3, kTrigAgent, 0.1f, 3, 0);
           }
         };
         AvTriggerAdd(1, kTrigAgent, 0.1f, 1, 0);
         AvTriggerStep(0.1f);
         // A marker between the two steps, showing which step each trigger fired in.
         g_trigSeen.push_back("step");
         AvTriggerStep(0.1f);
         return Made{};
       },
       {"view:1:1", "view:2:2", "step", "view:3:3"},
       0.2},
      {"a trigger cancelled by its own handler is freed once, by its step",
       [](T* f) {
         Made made;
         CTrigger* t = f->WithActions(4, 0.2f, 1, 2, &made);
         f->owned.AddTail(t);
         f->then = [f](CTrigger* fired) {
           // Cancelling the trigger that is firing takes it off the owner's list but leaves the
           // record live, as the step still holds it. The step frees it once the handler returns.
           AvTriggerCancel(fired);
           EXPECT_FALSE(f->owned.IsLinked(fired));
           EXPECT_EQ(AvTriggerLiveCount(), 1u);
         };
         AvTriggerStep(0.5f);
         return made;
       },
       {"view:4:1"},
       0.5},
      {"a trigger of an agent without a view fires and is freed without a call",
       [](T* f) {
         Made made;
         CTrigger* t = AvTriggerAdd(5, kTrigNoView, 0, 1, 0);
         f->owned.AddTail(t);
         IAgentView::ActionChar* a = AvNewActionChar();
         t->actions.AddTail(a);
         made.push_back(a);
         // A step of length 0 is enough for a delay of 0. The agent has no view, so nothing is
         // recorded, yet the trigger and its action record must still be freed.
         AvTriggerStep(0);
         return made;
       },
       {},
       0},
      {"callbacks run at their time",
       [](T*) {
         // Due at 0.3: the first step stops the clock at 0.2, the second takes it to 0.4, so the
         // call lands after the marker.
         AvTriggerAddCallback(12, AvTrigCallback, 0.3f, 8, 0);
         AvTriggerAddCallback(12, nullptr, 0.1f, 9, 0);  // no callback: nothing to call
         AvTriggerStep(0.2f);
         g_trigSeen.push_back("step");
         AvTriggerStep(0.2f);
         return Made{};
       },
       {"step", "cb:12:8"},
       0.4},
      {"fire-and-free calls the view and frees its actions; cancel frees without a call",
       [](T* f) {
         Made made;
         CTrigger* fired = f->WithActions(14, 5, 1, 3, &made);
         CTrigger* cancelled = f->WithActions(15, 5, 2, 2, &made);
         f->owned.AddTail(fired);
         f->owned.AddTail(cancelled);
         AvTriggerFireAndFree(fired);
         AvTriggerCancel(cancelled);
         // Runs the clock past both delays of 5. Had either trigger stayed queued, it would fire
         // now and show up in the list.
         AvTriggerStep(10);
         return made;
       },
       {"view:14:1"},
       10},
      {"a delay that is not a number fires at the next step and holds back nothing; bad steps stand still",
       [](T*) {
         AvTriggerAdd(1, kTrigAgent, 0.2f, 1, 0);
         AvTriggerAdd(2, kTrigAgent, std::numeric_limits<float>::quiet_NaN(), 2, 0);
         AvTriggerAdd(3, kTrigAgent, 0.1f, 3, 0);
         // None of these three steps moves the clock. The infinite one would otherwise make
         // triggers 1 and 3 due before the marker, and the final clock would not be 0.2.
         AvTriggerStep(std::numeric_limits<float>::quiet_NaN());
         AvTriggerStep(-1);
         AvTriggerStep(std::numeric_limits<float>::infinity());
         g_trigSeen.push_back("step");
         AvTriggerStep(0.2f);
         return Made{};
       },
       {"view:2:2", "step", "view:3:3", "view:1:1"},
       0.2},
      {"fire outside a step hands over and leaves the queue; its cancel then frees nothing",
       [](T* f) {
         CTrigger* t = AvTriggerAdd(16, kTrigAgent, 5, 1, 0);
         f->owned.AddTail(t);
         AvTriggerFire(t);
         EXPECT_EQ(AvTriggerQueuedCount(), 0u);
         EXPECT_FALSE(f->owned.IsLinked(t));
         // The trigger has already left the queue, so the cancel finds nothing to take out and the
         // live count stays at 1.
         AvTriggerCancel(t);
         EXPECT_EQ(AvTriggerLiveCount(), 1u);
         AvTriggerFireAndFree(AvTriggerAdd(17, kTrigAgent, 5, 2, 0));  // the count's other side
         // The record is left to its owner: nothing frees a fired trigger but a step.
         AvTriggerShutdown();
         return Made{};
       },
       {"view:16:1", "view:17:2"},
       0},
  };
  for (const AvTrigScenario& s : scenarios) {
    g_trigSeen.clear();
    // All scenarios share one fixture, so the handler and clock of the one before must not carry
    // over.
    then = nullptr;
    AvTriggerResetClock();
    SCOPED_TRACE(s.name);
    const std::vector<IAgentView::ActionChar*> freed = s.run(this);
    EXPECT_EQ(g_trigSeen, s.seen);
    EXPECT_NEAR(AvTriggerClock(), s.clock, 1e-6);  // sums of float steps
    // Every scenario ends with nothing queued, nothing live and no link left in the owner's list,
    // whatever way its triggers went.
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
    EXPECT_EQ(AvTriggerLiveCount(), 0u);
    EXPECT_TRUE(owned.IsEmpty());
    AvTrigExpectFreed(freed);
  }
}

TEST_F(AvTriggerTest, ShutdownFreesTheQueuedTriggersAndTheirActions) {
  std::vector<IAgentView::ActionChar*> made;
  // The delays run 5, 4, 3, 2, 1, so each new trigger is due before those already queued and must
  // move to the front. They carry 0, 1, 2, 0 and 1 action records, four in all.
  for (uint32_t i = 0; i < 5; ++i) owned.AddTail(WithActions(uint32_t(i), float(5 - i), i, i % 3, &made));
  std::vector<const CTrigger*> inSlotOrder;
  for (uint32_t slot = 0; slot < AvTriggerQueuedCount(); ++slot) inSlotOrder.push_back(AvTriggerQueued(slot));
  ASSERT_EQ(inSlotOrder.size(), 5u);
  AvTriggerShutdown();
  EXPECT_TRUE(owned.IsEmpty());
  EXPECT_EQ(AvTriggerQueuedCount(), 0u);
  EXPECT_EQ(AvTriggerLiveCount(), 0u);
  EXPECT_TRUE(g_trigSeen.empty());
  AvTrigExpectFreed(made);
  // A trigger scheduled after the shutdown starts a new pool and queue.
  AvTriggerAdd(1, kTrigAgent, 0, 1, 0);
  AvTriggerStep(0);
  EXPECT_EQ(g_trigSeen, std::vector<std::string>{"view:1:1"});
}

TEST_F(AvTriggerTest, TheClockCountsStepsAndResets) {
  AvTriggerStep(0.25f);
  AvTriggerStep(0.5f);
  EXPECT_DOUBLE_EQ(AvTriggerClock(), 0.75);
  AvTriggerResetClock();
  EXPECT_EQ(AvTriggerClock(), 0.0);
  // A long session: the clock keeps its precision; the fire time is the
  // float next to it and still comes due on time.
  for (int i = 0; i < 100000; ++i) AvTriggerStep(0.9f);
  const CTrigger* t = AvTriggerAdd(1, kTrigAgent, 0.01f, 1, 0);
  EXPECT_NEAR(double(t->fireTime), AvTriggerClock() + 0.01, 0.01);
  AvTriggerStep(0.01f);
  EXPECT_EQ(g_trigSeen, std::vector<std::string>{"view:1:1"});
}

TEST_F(AvTriggerTest, FlushColumnOfEveryType) {
  bool fires[AV_TRIGGER_TYPES] = {};
  // The loop below covers the whole range, so types not listed here, such as 0, 9 and 17, must
  // answer false.
  for (uint32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 18, 19, 21}) fires[type] = true;
  for (uint32_t type = 0; type < AV_TRIGGER_TYPES; ++type)
    EXPECT_EQ(AvTriggerFiresOnFlush(type), fires[type]) << "type " << type;
}

// The queue after every change: each record knows its slot, no parent comes
// after its children.
void AvTrigExpectHeap() {
  const uint32_t n = AvTriggerQueuedCount();
  for (uint32_t i = 0; i < n; ++i) {
    const CTrigger* t = AvTriggerQueued(i);
    ASSERT_EQ(t->heap.slot, i);
    if (i == 0) continue;
    // The children of slot p sit at 2p + 1 and 2p + 2, so slots 5 and 6 both have parent 2.
    // Scheduling order breaks ties, which is why the comparison can be strict.
    const CTrigger* parent = AvTriggerQueued((i - 1) / 2);
    ASSERT_TRUE(parent->fireTime < t->fireTime || (parent->fireTime == t->fireTime && parent->order < t->order))
        << "slot " << i;
  }
}

TEST_F(AvTriggerTest, RandomSchedulesFireInTheOrderOfASortedReference) {
  // The reference: the queued triggers sorted by fire time, then scheduling order.
  struct Ref {
    float fireTime;
    uint64_t order;
    CTrigger* trigger;  // while queued
    uint32_t id;
  };
  const auto before = [](const Ref& a, const Ref& b) {
    return a.fireTime != b.fireTime ? a.fireTime < b.fireTime : a.order < b.order;
  };
  RandomObj rng;
  RandomInit(&rng, 240, 107);
  std::vector<uint32_t> fired;
  g_trigCallbackThen = [&](CTrigger* t) { fired.push_back(t->valueA); };
  for (int round = 0; round < 20; ++round) {
    std::vector<Ref> ref;
    std::vector<uint32_t> want;
    fired.clear();
    for (uint32_t op = 0, next = 0; op < 300; ++op) {
      const uint32_t kind = RandomUint(&rng) % 10;
      // Of ten draws six schedule, two cancel and two step, so the queue tends to grow. A cancel
      // drawn while nothing is queued becomes a step.
      if (kind < 6) {
        // Delays on eighths of a second: many equal fire times.
        CTrigger* t = AvTriggerAddCallback(12, AvTrigCallback, float(RandomUint(&rng) % 16) * 0.125f, next, 0);
        // The fire time is read back from the record, so the reference holds the same rounded
        // float. The id equals the valueA passed above, which is what the callback reports.
        const Ref r{t->fireTime, t->order, t, next++};
        ref.insert(std::upper_bound(ref.begin(), ref.end(), r, before), r);
      } else if (kind < 8 && !ref.empty()) {
        // Cancel one from anywhere in the queue.
        const auto it = ref.begin() + long(RandomUint(&rng) % ref.size());
        AvTriggerCancel(it->trigger);
        ref.erase(it);
      } else {
        AvTriggerStep(float(RandomUint(&rng) % 4) * 0.125f);
        // Fire times are floats, so the clock is narrowed before comparing; at full precision a
        // rounded-up fire time could look not yet due.
        const float now = float(AvTriggerClock());
        size_t due = 0;
        while (due < ref.size() && ref[due].fireTime <= now) want.push_back(ref[due++].id);
        ref.erase(ref.begin(), ref.begin() + long(due));
      }
      ASSERT_NO_FATAL_FAILURE(AvTrigExpectHeap());
    }
    ASSERT_EQ(fired, want) << "round " << round;
    // Triggers still waiting are dropped without a call, and the next round starts from an empty
    // queue at time 0.
    AvTriggerShutdown();
    AvTriggerResetClock();
  }
}

}  // namespace

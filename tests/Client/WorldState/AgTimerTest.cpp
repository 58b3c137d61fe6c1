// A world's timer queue: call order, clock and answer of an advance; the heap
// against a sorted model under random operations; the cap on objects due at
// one millisecond.
#include "Engine/Agent/AgentInternal.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A timed object that leaves the queue when due and notes its id and the clock.
struct AgTimerProbe final : AgTimerLink {
  AgTimer* timer = nullptr;
  std::vector<uint32_t>* calls = nullptr;
  std::vector<uint32_t>* clocks = nullptr;
  bool again = false;  // re-arms at the clock instead of leaving
  void OnDue() override {
    calls->push_back(tieBreak);
    if (clocks) clocks->push_back(timer->clock);
    if (again) {
      AgTimerSchedule(timer, this, timer->clock);
    } else {
      AgTimerUnqueue(this);
    }
  }
};

struct AgTimerProbes {
  AgTimer timer;
  std::vector<uint32_t> calls, clocks;
  std::vector<std::unique_ptr<AgTimerProbe>> probes;

  AgTimerProbe* Add(uint32_t due, uint32_t id) {
    auto p = std::make_unique<AgTimerProbe>();
    p->timer = &timer;
    p->calls = &calls;
    p->clocks = &clocks;
    p->tieBreak = id;
    p->due = due;
    AgTimerInsert(&timer, p.get());
    probes.push_back(std::move(p));
    return probes.back().get();
  }
  ~AgTimerProbes() {
    for (auto& p : probes) AgTimerUnqueue(p.get());
  }
};

struct AgTimerCase {
  const char* name;
  uint32_t clock;
  std::vector<std::pair<uint32_t, uint32_t>> objects;  // due, id
  int32_t advance;
  std::vector<uint32_t> order;
  uint32_t clockAfter;
  int32_t result;
};

TEST(AgTimer, AdvanceTable) {
  const AgTimerCase cases[] = {
      {"equal due times run by id", 0, {{10, 3}, {10, 1}, {12, 0}, {10, 2}}, 10, {1, 2, 3}, 10, 2},
      {"advance 0 runs what is due now", 100, {{100, 5}, {101, 6}, {100, 4}}, 0, {4, 5}, 100, 1},
      {"an empty timer moves its clock", 7, {}, 500, {}, 507, -1},
      {"everything run", 0, {{1, 1}, {499, 2}}, 500, {1, 2}, 500, -1},
      {"due times across the wrap", 0xFFFFFF00u, {{0x10, 2}, {0xFFFFFFF0u, 1}, {0x180, 3}}, 0x200, {1, 2}, 0x100,
       0x80},
  };
  for (const AgTimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    AgTimerProbes t;
    t.timer.clock = c.clock;
    for (auto [due, id] : c.objects) t.Add(due, id);
    EXPECT_EQ(AgTimerAdvance(&t.timer, c.advance), c.result);
    EXPECT_EQ(t.calls, c.order);
    EXPECT_EQ(t.timer.clock, c.clockAfter);
  }
}

// Each object runs with the clock at its own due time.
TEST(AgTimer, ObjectsRunAtTheirDueTime) {
  AgTimerProbes t;
  t.Add(30, 1);
  t.Add(5, 2);
  EXPECT_EQ(AgTimerAdvance(&t.timer, 100), -1);
  EXPECT_EQ(t.clocks, (std::vector<uint32_t>{5, 30}));
}

TEST(AgTimer, SetTimeKeepsDistancesToTheClock) {
  AgTimerProbes t;
  t.timer.clock = 1000;
  t.Add(1010, 1);
  t.Add(1020, 2);
  AgTimerSetTime(&t.timer, 0xFFFFFFF8u);
  EXPECT_EQ(t.probes[0]->due, 0xFFFFFFF8u + 10);
  EXPECT_EQ(t.probes[1]->due, 0xFFFFFFF8u + 20);
  EXPECT_EQ(AgTimerAdvance(&t.timer, 15), 5);
  EXPECT_EQ(t.calls, std::vector<uint32_t>{1});
}

TEST(AgTimer, ScheduleMovesAQueuedObject) {
  AgTimerProbes t;
  AgTimerProbe* a = t.Add(50, 1);
  t.Add(40, 2);
  AgTimerSchedule(&t.timer, a, 10);
  EXPECT_EQ(AgTimerEarliest(&t.timer), a);
  EXPECT_EQ(AgTimerCount(&t.timer), 2u);
}

// Insert, reschedule and remove at every row against a sorted model; the
// earliest object always matches, and draining gives the model's order. Due
// times come from a wide range and from a narrow one, where an object is often
// rescheduled to the time it already has and shares it with many others.
TEST(AgTimer, HeapMatchesASortedModelUnderRandomOperations) {
  std::mt19937 random(190);
  for (int round = 0; round < 40; ++round) {
    const uint32_t spread = round % 2 ? 4 : 300;
    SCOPED_TRACE(spread);
    AgTimerProbes t;
    t.timer.clock = 0xFFFFF000u + uint32_t(round) * 211;  // near the wrap
    std::set<std::pair<uint32_t, uint32_t>> model;         // (distance to clock, id)
    std::vector<AgTimerProbe*> queued;
    for (uint32_t id = 0; id < 200; ++id) {
      const uint32_t rel = random() % spread;
      queued.push_back(t.Add(t.timer.clock + rel, id));
      model.insert({rel, id});
    }
    for (int op = 0; op < 400; ++op) {
      const uint32_t row = uint32_t(random() % AgTimerCount(&t.timer));
      auto* p = static_cast<AgTimerProbe*>(AgTimerAt(&t.timer, row));
      model.erase({p->due - t.timer.clock, p->tieBreak});
      if (random() % 3 == 0) {
        AgTimerUnqueue(p);
        const uint32_t rel = random() % spread;
        p->due = t.timer.clock + rel;
        AgTimerInsert(&t.timer, p);
        model.insert({rel, p->tieBreak});
      } else if (random() % 2 == 0) {
        const uint32_t rel = random() % spread;
        AgTimerSchedule(&t.timer, p, t.timer.clock + rel);
        model.insert({rel, p->tieBreak});
      } else {
        AgTimerUnqueue(p);
      }
      ASSERT_EQ(AgTimerCount(&t.timer), model.size());
      if (!model.empty()) ASSERT_EQ(AgTimerEarliest(&t.timer)->tieBreak, model.begin()->second);
    }
    std::vector<uint32_t> expected;
    for (auto [rel, id] : model) expected.push_back(id);
    AgTimerAdvance(&t.timer, 400);
    EXPECT_EQ(t.calls, expected);
  }
}

// 5,000 objects due at once: the first step runs 4,095 and says so once, the
// next runs the rest; nothing fails.
TEST(AgTimer, RunOfObjectsDueAtOnceIsCutAndResumed) {
  LogLines log;
  AgTimerProbes t;
  t.timer.clock = 40;
  for (uint32_t id = 1; id <= 5000; ++id) t.Add(40, id);
  EXPECT_EQ(AgTimerAdvance(&t.timer, 16), 0);
  EXPECT_EQ(t.calls.size(), 4095u);
  EXPECT_EQ(t.timer.clock, 56u) << "the clock keeps the step";
  size_t lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find("in a row") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(AgTimerAdvance(&t.timer, 0), -1);
  EXPECT_EQ(t.calls.size(), 5000u);
  for (size_t i = 0; i < t.calls.size(); ++i) ASSERT_EQ(t.calls[i], i + 1);
}

// An object that re-arms at the same millisecond is pushed to the next one
// once a run is long, so it runs a bounded number of times per step.
TEST(AgTimer, SelfReschedulingObjectCannotSpin) {
  AgTimerProbes t;
  AgTimerProbe* p = t.Add(0, 1);
  p->again = true;
  AgTimerAdvance(&t.timer, 10);
  EXPECT_LE(t.calls.size(), size_t(AG_TIMER_RUNAWAY_AT + 1 + 10));
  EXPECT_GE(t.calls.size(), size_t(10));
  EXPECT_EQ(t.timer.clock, 10u);
}

}  // namespace

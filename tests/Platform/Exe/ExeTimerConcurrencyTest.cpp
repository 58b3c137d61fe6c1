// Platform timers on a fake clock: the timer thread only wakes when a test
// wakes it, so every case is decided by the clock, not by real time.
#include "Platform/Exe/ExeTimerApi.h"

#include "Base/rtl/PropApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeServiceApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

// Long enough that the thread never wakes by itself during a test.
constexpr int32_t kLong = 600000;

// What the timer procedures saw, shared with the test thread.
struct Calls {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<uintptr_t> order;
  std::vector<PropSet*> contexts;
  int returnValue = EXE_TIMER_NONE;
  int zeroReturnsLeft = 0;

  void Record(uintptr_t data) {
    std::lock_guard<std::mutex> hold(mutex);
    order.push_back(data);
    contexts.push_back(ExeGetContext());
    cond.notify_all();
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return order.size();
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> hold(mutex);
    return cond.wait_for(hold, std::chrono::seconds(10), [&] { return order.size() >= n; });
  }
};
Calls* g_calls;

int32_t RecordProc(uintptr_t data) {
  g_calls->Record(data);
  std::lock_guard<std::mutex> hold(g_calls->mutex);
  if (g_calls->zeroReturnsLeft > 0) {
    --g_calls->zeroReturnsLeft;
    return 0;
  }
  return g_calls->returnValue;
}

class ExeTimerConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    StartClockAt(0x12345);  // bit 7 clear: the clock starts near 0xFFFF0000
  }
  void TearDown() override {
    for (ExeTimerRec* timer : live) ExeTimerKill(timer, false);
    ExeTimerShutdown(10000);
    clock.reset();
    g_calls = nullptr;
  }
  // The clock as a run whose first reading is `firstReading` starts it.
  void StartClockAt(uint32_t firstReading) {
    clock.reset();
    clock.emplace(firstReading + ExeTimeStartOffset(firstReading));
  }
  ExeTimerRec* Create(int32_t delay, uintptr_t data, PropSet* block = nullptr) {
    ExeTimerRec* timer = nullptr;
    ExeTimerCreate(&timer, RecordProc, delay, data, block);
    live.push_back(timer);
    return timer;
  }
  void Forget(ExeTimerRec* timer) { live.erase(std::find(live.begin(), live.end(), timer)); }
  // Moves the clock; the timer thread has seen the new time on return.
  void Advance(uint32_t ms) { clock->Advance(ms); }
  void Settle() { clock->Advance(0); }
  uint32_t Due(ExeTimerRec* timer) {
    uint32_t due = 0;
    EXPECT_TRUE(ExeTimerTestGetDue(timer, &due));
    return due;
  }

  Calls calls;
  std::vector<ExeTimerRec*> live;
  std::optional<FakeClock> clock;
};

TEST_F(ExeTimerConcurrency, FiresOnTimeAcrossEitherWrap) {
  // First readings with bit 7 clear and set start the clock just before the
  // unsigned and the signed wrap; a timer due beyond the wrap fires neither
  // early (an unsigned or raw signed comparison) nor late.
  for (uint32_t first : {0x12345u, 0x80u}) {
    SCOPED_TRACE(first);
    StartClockAt(first);
    size_t before = calls.Count();
    uint32_t start = ExeTimeGetMs();
    const int32_t delay = 0x20000;
    ExeTimerRec* timer = Create(delay, first);
    EXPECT_EQ(Due(timer), start + static_cast<uint32_t>(delay));
    Settle();
    EXPECT_EQ(calls.Count(), before);
    Advance(delay - 1);
    EXPECT_EQ(calls.Count(), before);
    Advance(1);
    ASSERT_TRUE(calls.WaitFor(before + 1));
    Settle();
    EXPECT_EQ(calls.Count(), before + 1);
  }
}

TEST_F(ExeTimerConcurrency, ResultsOfTheProcedure) {
  // 0: called again at once; -1: left unqueued; another negative: 120 s.
  calls.zeroReturnsLeft = 4;
  ExeTimerRec* timer = Create(0, 7);
  ASSERT_TRUE(calls.WaitFor(5));
  Settle();
  EXPECT_EQ(calls.Count(), 5u);
  uint32_t due;
  EXPECT_FALSE(ExeTimerTestGetDue(timer, &due));

  calls.returnValue = -5;
  ExeTimerSetDelay(timer, 0, false);
  ASSERT_TRUE(calls.WaitFor(6));
  Settle();
  EXPECT_EQ(Due(timer), ExeTimeGetMs() + EXE_TIMER_NEGATIVE_DELAY_MS);
  calls.returnValue = EXE_TIMER_NONE;
  Advance(EXE_TIMER_NEGATIVE_DELAY_MS - 1);
  EXPECT_EQ(calls.Count(), 6u);
  Advance(1);
  ASSERT_TRUE(calls.WaitFor(7));

  // A negative delay given to ExeTimerSetDelay is replaced the same way.
  ExeTimerSetDelay(timer, -2, false);
  EXPECT_EQ(Due(timer), ExeTimeGetMs() + EXE_TIMER_NEGATIVE_DELAY_MS);
}

TEST_F(ExeTimerConcurrency, KilledWhileDueIsNeverCalled) {
  ExeTimerRec* timer = Create(kLong, 1);
  Settle();
  uint32_t liveBefore = ExeTimerTestLiveCount();
  clock->AdvanceUnseen(kLong);  // due, but the sleeping thread does not know yet
  ExeTimerKill(timer, false);
  Forget(timer);
  Settle();
  EXPECT_EQ(calls.Count(), 0u);
  EXPECT_EQ(ExeTimerTestLiveCount(), liveBefore - 1);
}

TEST_F(ExeTimerConcurrency, ReArmingEarlierOnly) {
  ExeTimerRec* timer = Create(kLong, 1);
  uint32_t now = ExeTimeGetMs();
  ExeTimerSetDelay(timer, kLong + 1000, true);
  EXPECT_EQ(Due(timer), now + kLong);
  ExeTimerSetDelay(timer, 1000, true);
  EXPECT_EQ(Due(timer), now + 1000);
  ExeTimerSetDelay(timer, EXE_TIMER_NONE, true);  // earlier-only never unqueues
  EXPECT_EQ(Due(timer), now + 1000);
  ExeTimerSetDelay(timer, kLong, false);
  EXPECT_EQ(Due(timer), now + kLong);
  ExeTimerSetDelay(timer, EXE_TIMER_NONE, false);
  uint32_t due;
  EXPECT_FALSE(ExeTimerTestGetDue(timer, &due));
  // Earlier-only on an unqueued timer queues it.
  ExeTimerSetDelay(timer, 5, true);
  EXPECT_EQ(Due(timer), now + 5);
}

TEST_F(ExeTimerConcurrency, ManyTimersFireInDueOrder) {
  // Creation, re-arming and kills in random order against a plain model.
  std::mt19937 rng(1234);
  struct Model {
    ExeTimerRec* timer;
    uint32_t due;
    bool alive;
  };
  std::vector<Model> model;
  uint32_t now = ExeTimeGetMs();
  for (uintptr_t i = 0; i < 60; ++i) {
    int32_t delay = static_cast<int32_t>(rng() % 50000) + 1;
    model.push_back({Create(delay, i), now + static_cast<uint32_t>(delay), true});
  }
  for (int step = 0; step < 80; ++step) {
    Model& m = model[rng() % model.size()];
    if (!m.alive) continue;
    if (rng() % 5 == 0) {
      ExeTimerKill(m.timer, false);
      Forget(m.timer);
      m.alive = false;
    } else {
      int32_t delay = static_cast<int32_t>(rng() % 50000) + 1;
      ExeTimerSetDelay(m.timer, delay, false);
      m.due = now + static_cast<uint32_t>(delay);
    }
  }
  // Step the clock through every due time: after each step exactly the
  // timers due by then have fired, and they fired in due order.
  std::vector<uint32_t> offsets;
  for (auto& m : model) {
    if (m.alive) offsets.push_back(m.due - now);
  }
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  uint32_t at = 0;
  for (uint32_t offset : offsets) {
    Advance(offset - at);
    at = offset;
    size_t dueCount = 0;
    for (auto& m : model) dueCount += m.alive && m.due - now <= offset;
    ASSERT_EQ(calls.Count(), dueCount) << "at +" << offset;
  }
  std::lock_guard<std::mutex> hold(calls.mutex);
  for (size_t i = 1; i < calls.order.size(); ++i) {
    EXPECT_LE(model[calls.order[i - 1]].due - now, model[calls.order[i]].due - now);
  }
}

TEST_F(ExeTimerConcurrency, ProcedureRunsInItsPropertyBlock) {
  PropSet* block = PropCreate(PROP_FLAG_NO_CTORS);
  Create(0, 1, block);
  ASSERT_TRUE(calls.WaitFor(1));
  Create(0, 2);
  ASSERT_TRUE(calls.WaitFor(2));
  std::lock_guard<std::mutex> hold(calls.mutex);
  EXPECT_EQ(calls.contexts[0], block);
  EXPECT_EQ(calls.contexts[1], nullptr);  // the block is not left current
  PropDestroy(block);
}

TEST_F(ExeTimerConcurrency, ShutdownCancelsAQueuedTimerThatItsOwnerStillHolds) {
  // A process ending without its modules' shut-down: no fatal assertion, a
  // log line, and the record stays its owner's (killed by the tear-down).
  LogLines log;
  ExeTimerRec* queued = Create(kLong, 1);
  ExeTimerRec* killed = Create(kLong, 2);
  ExeTimerKill(killed, false);
  Forget(killed);
  ExeTimerShutdown(10000);
  EXPECT_TRUE(log.Has("ExeTimerShutdown: 1 timers still queued; cancelled"));
  EXPECT_EQ(ExeTimerTestLiveCount(), 1u);
  uint32_t due = 0;
  EXPECT_FALSE(ExeTimerTestGetDue(queued, &due));
  EXPECT_EQ(calls.Count(), 0u);
}

// ---- Kill with wait ----

struct Blocking {
  OsEvent* entered = OsEventCreate(true, false);
  OsEvent* release = OsEventCreate(true, false);
  ExeTimerRec* self = nullptr;
  std::atomic<bool> selfKillAsserted{false};
  ~Blocking() {
    OsEventDestroy(entered);
    OsEventDestroy(release);
  }
};
Blocking* g_blocking;

int32_t BlockingProc(uintptr_t) {
  OsEventSet(g_blocking->entered);
  OsEventWait(g_blocking->release, OS_WAIT_INFINITE);
  return EXE_TIMER_NONE;
}

int32_t SelfKillProc(uintptr_t) {
  try {
    ExeTimerKill(g_blocking->self, true);
  } catch (const XqAssertion& e) {
    g_blocking->selfKillAsserted = std::string(e.what()).find("inside") != std::string::npos;
  }
  OsEventSet(g_blocking->entered);
  return EXE_TIMER_NONE;
}

TEST_F(ExeTimerConcurrency, KillWithWaitWaitsForTheRunningProcedure) {
  Blocking blocking;
  g_blocking = &blocking;
  ExeTimerRec* timer = nullptr;
  ExeTimerCreate(&timer, BlockingProc, 0, 0, nullptr);
  ASSERT_TRUE(OsEventWait(blocking.entered, 10000));
  std::atomic<bool> returned{false};
  std::thread killer([&] {
    ExeTimerKill(timer, true);
    returned = true;
  });
  // The killer must be past its kill and waiting, or the check below proves nothing.
  for (int i = 0; i < 10000 && !ExeTimerTestIsKilled(timer); ++i) OsSleepMs(1);
  EXPECT_TRUE(ExeTimerTestIsKilled(timer));
  OsSleepMs(20);
  EXPECT_FALSE(returned.load());
  OsEventSet(blocking.release);
  killer.join();
  EXPECT_TRUE(returned.load());
  Settle();
  EXPECT_EQ(ExeTimerTestLiveCount(), 0u);
}

TEST_F(ExeTimerConcurrency, KillWithWaitFromItsOwnProcedureIsRefused) {
  Blocking blocking;
  g_blocking = &blocking;
  ExeTimerCreate(&blocking.self, SelfKillProc, 0, 0, nullptr);
  live.push_back(blocking.self);
  ASSERT_TRUE(OsEventWait(blocking.entered, 10000));
  EXPECT_TRUE(blocking.selfKillAsserted.load());
}

uint32_t ServiceB(uint32_t, uint32_t) { return 7; }

// The timers and the service list: the test's own start-up slot keeps the
// workers from running the services behind its back.
class ExeServiceConcurrency : public ExeTimerConcurrency {
 protected:
  void SetUp() override {
    ExeTimerConcurrency::SetUp();
    m_startup = ExeIoGetProcs()->startup;
    ExeIoGetProcs()->startup = [] {};
  }
  void TearDown() override {
    ExeIoGetProcs()->startup = m_startup;
    ExeTimerConcurrency::TearDown();
  }
  void (*m_startup)() = nullptr;
};

TEST_F(ExeServiceConcurrency, ThreadThatRanTheServicesMayNotWaitForATimer) {
  EXPECT_EQ(ExeRunServices(0, 1), 0xFFFFFFFFu);
  ExeTimerRec* timer = Create(kLong, 1);
  EXPECT_XQ_ASSERT(ExeTimerKill(timer, true), "AssertCanWait");
  ExeServiceTestClearThreadFlag();
}

TEST_F(ExeServiceConcurrency, ShutdownRemovesAServiceStillRegistered) {
  LogLines log;
  ExeAddService(ServiceB);
  ExeTimerShutdown(10000);
  EXPECT_TRUE(log.Has("ExeTimerShutdown: 1 services still registered; removed"));
  // Gone: a later start-up's workers would not run it.
  EXPECT_EQ(ExeRunServices(0, 1), 0xFFFFFFFFu);
  ExeServiceTestClearThreadFlag();
}

}  // namespace

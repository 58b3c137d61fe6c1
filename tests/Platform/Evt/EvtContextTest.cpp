// Event contexts and the scheduler, driven by the fake clock: the scheduler is
// called directly as a worker would call it, and sleeping moves the clock.
#include "Platform/Evt/EvtInternal.h"

#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/TestAssert.h"
#include "support/fixtures/ContextTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
int g_exitHooks;
std::string g_trace;
std::vector<uint64_t> g_drawAt;
std::vector<uint32_t> g_elapsed;
EvtContext* g_ctx;
std::vector<uint8_t> g_startData;

uint64_t NowUs() { return FakeClock::Current()->ElapsedUs(); }
void ExitHook() { ++g_exitHooks; }

void OnTick(const EvtDispatchInfo* info, const void* data) {
  g_trace += 'T';
  EXPECT_EQ(info->flags, uint32_t(EVT_DISPATCH_MARKED));
  g_elapsed.push_back(*static_cast<const uint32_t*>(data));
}
void OnDraw(const EvtDispatchInfo* info, const void*) {
  g_trace += 'D';
  EXPECT_NE(info->extra, nullptr);
  g_drawAt.push_back(NowUs());
}
void OnPosted(const EvtDispatchInfo*, const void* data) {
  EvtPostBody body;
  std::memcpy(&body, data, sizeof body);
  g_trace += "P" + std::to_string(body.code) + "/" + std::to_string(body.source) + "/" +
             std::string(static_cast<const char*>(data) + 12, body.bytes);
}
void OnShutdown(const EvtDispatchInfo*, const void*) { g_trace += 'X'; }
void OnTimer(const EvtDispatchInfo*, const void* data) {
  g_trace += "t" + std::to_string(static_cast<const EvtTimerInfo*>(data)->userData);
}

void OnStart(const EvtDispatchInfo* info, const void* data) {
  g_trace += 'S';
  g_ctx = EvtGetContext();
  EvtStartHeader header;
  ASSERT_GE(info->size, sizeof header);
  std::memcpy(&header, data, sizeof header);
  g_startData.assign(static_cast<const uint8_t*>(data) + sizeof header,
                     static_cast<const uint8_t*>(data) + sizeof header + header.dataSize);
  EvtRegister(EVT_TICK, OnTick, 0);
  EvtRegister(EVT_DRAW, OnDraw, 0);
  EvtRegister(EVT_POSTED, OnPosted, 0);
  EvtRegister(EVT_SHUTDOWN, OnShutdown, 0);
}

// The harness ends whatever a failed test left behind.
class EvtContextTest : public ContextTest {
 protected:
  void SetUp() override { Forget(); }
  void Forget() {
    g_exitHooks = 0;
    g_trace.clear();
    g_drawAt.clear();
    g_elapsed.clear();
    g_ctx = nullptr;
    clock.ClearSleeps();
  }
  static uint32_t Now() { return TimeGetRealMs(); }
  void Advance(uint32_t ms) { clock.Advance(ms); }
};
}  // namespace

TEST_F(EvtContextTest, StartThenFrameEventsAndPostsInOrder) {
  const char data[] = "settings";
  EvtRun(OnStart, sizeof data, data, nullptr);
  EXPECT_EQ(harness.Services(), 1);
  EXPECT_EQ(EvtTestContextCount(), 1u);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "S");
  EXPECT_EQ(std::memcmp(g_startData.data(), data, sizeof data), 0);
  ASSERT_TRUE(g_ctx);
  EXPECT_EQ(ExeGetContext(), nullptr);  // the worker leaves with no block
  g_trace.clear();
  EXPECT_EQ(EvtPost(g_ctx, 9, 42, "hi", 2), 1);
  EXPECT_EQ(EvtPost(g_ctx, 8, 43, "", 0), 1);
  Advance(20);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "TP42/9/hiP43/8/D");
  EXPECT_EQ(g_elapsed.back(), 20u);
  EXPECT_EQ(harness.Quits(), 0);
}

TEST_F(EvtContextTest, InteractiveContextIsPinnedToTheFirstWorker) {
  EvtRun(OnStart, 0, nullptr, nullptr);
  EXPECT_EQ(EvtRunContexts(Now(), 2), 0u);  // worker 2 steps first: pinned there
  EXPECT_EQ(g_trace, "S");
  Advance(5);
  EXPECT_EQ(EvtRunContexts(Now(), 1), 1u);  // worker 1 must give up the role
  EXPECT_EQ(g_trace, "S");
  EvtRunContexts(Now(), 2);
  EXPECT_EQ(g_trace, "STD");
}

// A background context that comes first in the queue but is not yet due must
// not make the game's worker give up the service role: the role's holder
// takes no file requests, the other worker does.
TEST_F(EvtContextTest, PinnedWorkerKeepsTheRoleWhenAnotherContextComesFirst) {
  EvtSetFrameRate(30);
  EvtRun(OnStart, 0, nullptr, nullptr);
  EXPECT_EQ(EvtRunContexts(Now(), 1), 0u);  // pinned to worker 1
  EvtStartRecord start = {0, OnStart, 0, nullptr, nullptr, nullptr, nullptr};
  EvtContext* background = EvtContextNew(0, &start);
  ASSERT_EQ(EvtSchedule(background), 1);
  size_t frames = g_drawAt.size();
  for (int i = 0; i < 100; ++i) {
    ExeSetContext(background->block);
    EvtSetTimer(OnTimer, 9, 0.004f);  // due before the game's next frame
    ExeSetContext(nullptr);
    EXPECT_EQ(EvtRunContexts(Now(), 1), 0u) << "pass " << i;
  }
  EXPECT_GT(g_drawAt.size(), frames);  // the game went on meanwhile
  EXPECT_NE(EvtRunContexts(Now(), 2), 0u);  // the other worker does not hold on
}

TEST_F(EvtContextTest, PacingNeverStartsAFrameEarly) {
  for (uint32_t fps : {60u, 144u, 400u}) {
    SCOPED_TRACE(fps);
    EvtSetFrameRate(fps);
    const uint64_t period = 1000000 / fps;
    EvtRun(OnStart, 0, nullptr, nullptr);
    while (g_drawAt.size() < 40) {
      EXPECT_EQ(EvtRunContexts(Now(), 1), 0u);  // the pinned worker keeps the role
      if (g_drawAt.size() == 20) Advance(3 * period / 2000);  // a long frame
    }
    for (size_t i = 1; i < g_drawAt.size(); ++i) {
      uint64_t gap = g_drawAt[i] - g_drawAt[i - 1];
      EXPECT_GE(gap, period) << "frame " << i;
      // After the long frame the next starts at once; otherwise on time.
      if (i != 20) {
        EXPECT_LT(gap, period + 300) << "frame " << i;
      }
    }
    // Sleeps of 1 ms while 2 ms or more remain, yields below that; the last
    // 250 us are spun.
    uint32_t ones = 0, yields = 0;
    for (uint32_t s : clock.Sleeps()) {
      EXPECT_LE(s, 1u);
      (s ? ones : yields)++;
    }
    EXPECT_GT(ones, 0u);
    EXPECT_GT(yields, 0u);
    EXPECT_LT(ones, 40 * (period / 1000));
    ASSERT_TRUE(harness.EndContexts());
    EvtTestResetScheduler();
    Forget();
  }
}

// The wait between paced frames sleeps, and stops sleeping early enough that
// a sleep waking late does not delay the frame: by a table of how late a
// 1 ms sleep wakes (quiet, loaded, very loaded), after the first frames the
// wait has learnt it.
TEST_F(EvtContextTest, PacedWaitSleepsMostOfThePeriodAndKeepsTime) {
  constexpr uint32_t kYieldUs = 20;
  for (uint32_t lateUs : {80u, 1200u, 2500u}) {
    SCOPED_TRACE(lateUs);
    clock.SetCosts(5, lateUs, kYieldUs);
    EvtSetFrameRate(60);
    const uint64_t period = 1000000 / 60;
    EvtRun(OnStart, 0, nullptr, nullptr);
    constexpr size_t kFrames = 40, kLearning = 3;
    while (g_drawAt.size() < kFrames) EvtRunContexts(Now(), 1);
    for (size_t i = kLearning; i < g_drawAt.size(); ++i) {
      const uint64_t gap = g_drawAt[i] - g_drawAt[i - 1];
      EXPECT_GE(gap, period) << "frame " << i;
      EXPECT_LT(gap, period + 300) << "frame " << i;
    }
    // Yields fill at most the last sleep's length, its lateness and the spin
    // before each frame (twice that for slack), not the period.
    uint64_t yieldedUs = 0;
    for (uint32_t ms : clock.Sleeps()) yieldedUs += ms ? 0 : kYieldUs;
    EXPECT_LT(yieldedUs, kFrames * 2 * (1000 + lateUs + 250));
    ASSERT_TRUE(harness.EndContexts());
    EvtTestResetScheduler();
    Forget();
  }
}

TEST_F(EvtContextTest, NoPacingAtRateZero) {
  EvtSetFrameRate(0);
  EvtRun(OnStart, 0, nullptr, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(EvtRunContexts(Now(), 1), 0u);
  EXPECT_EQ(g_drawAt.size(), 9u);
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(EvtContextTest, ElapsedTimeIsCapped) {
  EvtRun(OnStart, 0, nullptr, nullptr);
  EvtRunContexts(Now(), 1);
  Advance(700000);  // a debugger pause
  EvtRunContexts(Now(), 1);
  Advance(17);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_elapsed, (std::vector<uint32_t>{600000, 17}));
}

TEST_F(EvtContextTest, QuitGivesEachContextOneShutdownAndQuitsOnce) {
  EvtRun(OnStart, 0, nullptr, nullptr);
  EvtRunContexts(Now(), 1);
  EvtContext* interactive = g_ctx;
  // A second, non-interactive context.
  EvtStartRecord start = {7, OnStart, 0, nullptr, nullptr, nullptr, nullptr};
  EvtContext* other = EvtContextNew(0, &start);
  ASSERT_EQ(EvtSchedule(other), 1);
  EXPECT_EQ(EvtTestContextCount(), 2u);
  Advance(1);
  EvtRunContexts(Now(), 1);
  ASSERT_EQ(g_ctx, other);
  EvtSetExitHook(ExitHook);
  g_trace.clear();
  EvtQuit();
  EXPECT_EQ(EvtPost(interactive, 1, 1, "", 0), 1);  // still open until its step
  Advance(1);
  for (int i = 0; i < 3; ++i) EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "XX");
  EXPECT_EQ(EvtTestContextCount(), 0u);
  EXPECT_EQ(harness.Quits(), 1);
  EXPECT_EQ(g_exitHooks, 1);
  EXPECT_EQ(harness.Services(), 0);
  // The scheduler refuses contexts from now on.
  EvtRun(OnStart, 0, nullptr, nullptr);
  EXPECT_EQ(EvtTestContextCount(), 0u);
}

TEST_F(EvtContextTest, QuitWithoutContextsQuitsAtOnce) {
  EvtQuit();
  EXPECT_EQ(harness.Quits(), 1);
}

namespace {
void ClosesOnTick(const EvtDispatchInfo*, const void*) { EvtContextClose(); }
void SetsTimers(const EvtDispatchInfo*, const void*) {
  EvtSetTimer(OnTimer, 1, 0.0f);
  EvtSetTimer(OnTimer, 2, 0.05f);
  EvtSetTimer(OnTimer, 3, 0.05f);
  EvtKillTimer(OnTimer, 3);
  EvtUnregister(EVT_TICK, SetsTimers);
}
}  // namespace

TEST_F(EvtContextTest, TimersFireAtDrawInContextTime) {
  EvtRun(OnStart, 0, nullptr, nullptr);
  EvtRunContexts(Now(), 1);
  {
    ExeSetContext(g_ctx->block);  // as its own code would
    EvtRegister(EVT_TICK, SetsTimers, 10);
    ExeSetContext(nullptr);
  }
  g_trace.clear();
  Advance(10);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "Tt1D");  // a 0.0 s timer fires at this step's draw
  g_trace.clear();
  Advance(30);
  EvtRunContexts(Now(), 1);
  Advance(30);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "TDTt2D");
}

TEST_F(EvtContextTest, CloseEndsTheContextAndTheProgram) {
  EvtRun(OnStart, 0, nullptr, nullptr);
  EvtRunContexts(Now(), 1);
  ExeSetContext(g_ctx->block);
  EvtRegister(EVT_TICK, ClosesOnTick, 0);
  EvtSetExitHook(ExitHook);
  EXPECT_XQ_ASSERT(EvtRegister(EVT_TIMER, OnTick, 0), "EvtRegister");
  ExeSetContext(nullptr);
  EXPECT_XQ_ASSERT(EvtGetContext(), "EvtGetContext");
  g_trace.clear();
  Advance(16);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "TX");  // no draw once closing
  EXPECT_EQ(EvtTestContextCount(), 0u);
  EXPECT_EQ(EvtRunContexts(Now(), 1), 0xFFFFFFFFu);  // nothing left to run
  EXPECT_EQ(harness.Quits(), 1);
  EXPECT_EQ(g_exitHooks, 1);
}

TEST_F(EvtContextTest, NonInteractiveContextWakesForPostsAndTimers) {
  EvtStartRecord start = {0, OnStart, 0, nullptr, nullptr, nullptr, nullptr};
  EvtContext* c = EvtContextNew(0, &start);
  ASSERT_EQ(EvtSchedule(c), 1);
  EXPECT_EQ(EvtRunContexts(Now(), 1), 16u);  // stepped at once: the start event waited
  EXPECT_EQ(g_trace, "S");
  // Nothing to do: next due after the time slice, at most 16 ms asked.
  EXPECT_EQ(EvtContextNextDue(c) - c->lastStepMs, EVT_TIME_SLICE_MS);
  EXPECT_EQ(EvtRunContexts(Now(), 1), 16u);
  Advance(5);
  EvtPost(c, 1, 5, "x", 1);  // wakes it
  g_trace.clear();
  EXPECT_EQ(EvtRunContexts(Now(), 1), 16u);
  EXPECT_EQ(g_trace, "TP5/1/xD");
  ExeSetContext(c->block);
  EvtSetTimer(OnTimer, 4, 0.2f);
  ExeSetContext(nullptr);
  EXPECT_EQ(EvtContextNextDue(c) - c->lastStepMs, 200u);
  g_trace.clear();
  Advance(199);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "");
  Advance(1);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "Tt4D");
}

namespace {
void Reposts(const EvtDispatchInfo*, const void* data) {
  EvtPostBody body;
  std::memcpy(&body, data, sizeof body);
  g_trace += "r" + std::to_string(body.code);
  if (body.code < 3) EvtPost(EvtGetContext(), 1, body.code + 1, nullptr, 0);
}
}  // namespace

TEST_F(EvtContextTest, EventsPostedDuringThePassAreReadInIt) {
  EvtRun(OnStart, 0, nullptr, nullptr);
  EvtRunContexts(Now(), 1);
  ExeSetContext(g_ctx->block);
  EvtUnregister(EVT_POSTED, OnPosted);
  EvtRegister(EVT_POSTED, Reposts, 0);
  ExeSetContext(nullptr);
  EvtPost(g_ctx, 1, 1, nullptr, 0);
  g_trace.clear();
  Advance(1);
  EvtRunContexts(Now(), 1);
  EXPECT_EQ(g_trace, "Tr1r2r3D");
}

// The scheduler while other threads post to its contexts, as the socket,
// lookup and worker threads do: the posts get through while a frame waits for
// its time, and every post arrives once and in its poster's order.
#include "Platform/Evt/EvtInternal.h"

#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/W9x/W9xInternal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint64_t> g_us;  // the fake clock, in microseconds
std::atomic<int> g_quits;
std::atomic<EvtContext*> g_started;  // the context whose start handler ran last

uint32_t FakeTickMs() { return static_cast<uint32_t>(g_us.load() / 1000); }
uint64_t RealNowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}
void RealSleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}
void NoService(ExeServiceFn) {}
void FakeQuit() { g_quits.fetch_add(1); }

// Posts received, by source: each poster numbers its posts from 0, so a post
// is in order when its code equals the count received so far.
constexpr uint32_t kPosters = 3;
std::vector<uint32_t> g_received[2][kPosters];
std::atomic<int> g_outOfOrder{0};

void OnStart(const EvtDispatchInfo*, const void*) { g_started = EvtGetContext(); }
void OnPosted(const EvtDispatchInfo*, const void* data) {
  EvtPostBody body;
  std::memcpy(&body, data, sizeof body);
  uint32_t target = body.source / kPosters, poster = body.source % kPosters;
  if (target >= 2) return;
  auto& seen = g_received[target][poster];
  if (body.code != seen.size()) g_outOfOrder.fetch_add(1);
  seen.push_back(body.code);
}

class EvtContextConcurrency : public testing::Test {
 protected:
  void SetUp() override {
    g_quits = 0;
    for (auto& target : g_received) {
      for (auto& poster : target) poster.clear();
    }
    g_outOfOrder = 0;
    EvtTestResetScheduler();
  }
  void TearDown() override {
    if (EvtTestContextCount()) {
      EvtQuit();
      auto deadline = Clock::now() + std::chrono::seconds(10);
      while (EvtTestContextCount() && Clock::now() < deadline) {
        g_us += 20000;
        EvtRunContexts(TimeGetRealMs(), 1);
      }
    }
    EXPECT_EQ(EvtTestContextCount(), 0u);
    EvtTestResetScheduler();
    EvtTestSetPlatform(nullptr);
    ExeTimeTestSetTickSource(nullptr);
    ExeSetContext(nullptr);
  }

  // The interactive context, stepped once by worker 1, and a background one.
  static void StartContexts(EvtContext** game, EvtContext** background) {
    EvtRun(OnStart, 0, nullptr, nullptr);
    EvtRunContexts(TimeGetRealMs(), 1);
    *game = g_started;
    ExeSetContext((*game)->block);
    EvtRegister(EVT_POSTED, OnPosted, 0);
    ExeSetContext(nullptr);
    EvtStartRecord start = {0, OnStart, 0, nullptr, nullptr, nullptr, nullptr};
    *background = EvtContextNew(0, &start);
    ASSERT_EQ(EvtSchedule(*background), 1);
    ExeSetContext((*background)->block);
    EvtRegister(EVT_POSTED, OnPosted, 0);
    ExeSetContext(nullptr);
  }
};

// The probe: on the clock reading that the frame's last microseconds spin
// on, another thread posts to the background context (which takes the
// scheduler's lock to wake it) and the clock waits up to a second for the
// post to get through.
EvtContext* g_probeTarget;
std::atomic<int> g_probeAt{0};  // the reading to probe on, counted down; 0: none
std::atomic<bool> g_probeDone{false};
std::atomic<int> g_probes{0}, g_blocked{0};
std::thread g_poster;

uint64_t ProbingNowUs() {
  uint64_t now = g_us.fetch_add(5) + 5;
  if (g_probeAt.load() > 0 && g_probeAt.fetch_sub(1) == 1) {
    g_probeDone = false;
    g_poster = std::thread([] {
      EvtPost(g_probeTarget, 0, 0, nullptr, 0);
      g_probeDone = true;
    });
    auto deadline = Clock::now() + std::chrono::seconds(1);
    while (!g_probeDone.load() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g_probes.fetch_add(1);
    if (!g_probeDone.load()) g_blocked.fetch_add(1);
  }
  return now;
}

TEST_F(EvtContextConcurrency, PostsGetThroughWhileAFrameWaitsForItsTime) {
  g_us = 7000000000ull;
  ExeTimeTestSetTickSource(FakeTickMs);
  EvtPlatform platform = {NoService, NoService, FakeQuit, ProbingNowUs, RealSleepMs, nullptr};
  EvtTestSetPlatform(&platform);
  EvtSetFrameRate(400);  // a 2,500 us period
  EvtContext *game, *background;
  StartContexts(&game, &background);
  g_probeTarget = background;
  g_probes = g_blocked = 0;
  for (int frame = 0; frame < 5; ++frame) {
    // 100 us before the frame is due: the pass spins for the rest. Its
    // first reading decides that; the second is inside the spin.
    g_us = game->frameStartUs + 2500 - 100;
    g_probeAt = 2;
    EvtRunContexts(TimeGetRealMs(), 1);
    if (g_poster.joinable()) g_poster.join();
  }
  EXPECT_EQ(g_probes.load(), 5);
  EXPECT_EQ(g_blocked.load(), 0) << "a post waited for the frame's spin";
}

// Three threads post to the game and to a background context while a worker
// runs the scheduler on the real clock at 400 frames per second.
TEST_F(EvtContextConcurrency, EveryPostArrivesOnceAndInOrder) {
  EvtPlatform platform = {NoService, NoService, FakeQuit, RealNowUs, RealSleepMs, nullptr};
  EvtTestSetPlatform(&platform);
  EvtSetFrameRate(400);
  EvtContext *game, *background;
  StartContexts(&game, &background);
  constexpr uint32_t kPosts = 2000;
  std::atomic<uint32_t> postersDone{0};
  std::vector<std::thread> posters;
  for (uint32_t p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (uint32_t i = 0; i < kPosts; ++i) {
        // Game posts carry source p, background posts kPosters + p.
        EXPECT_EQ(EvtPost(game, p, i, "g", 1), 1);
        EXPECT_EQ(EvtPost(background, kPosters + p, i, "b", 1), 1);
        // Now and then a pause, so posts meet frames at every stage.
        if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      postersDone.fetch_add(1);
    });
  }
  auto complete = [] {
    for (auto& target : g_received) {
      for (auto& poster : target) {
        if (poster.size() != kPosts) return false;
      }
    }
    return true;
  };
  std::thread worker([&] {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!(postersDone.load() == kPosters && complete()) && Clock::now() < deadline) {
      EvtRunContexts(TimeGetRealMs(), 1);
    }
  });
  for (auto& t : posters) t.join();
  worker.join();
  EXPECT_EQ(g_outOfOrder.load(), 0);
  for (uint32_t target = 0; target < 2; ++target) {
    for (uint32_t p = 0; p < kPosters; ++p) {
      EXPECT_EQ(g_received[target][p].size(), kPosts) << "target " << target << " poster " << p;
    }
  }
}

// ---- With the platform's workers ---------------------------------------------------

// A file request that blocks its worker for a while, as a slow disk does.
class SlowRequest final : public W9xObject {
 public:
  void Execute(void*, uint32_t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    std::lock_guard<std::mutex> hold(m_mutex);
    m_threads.push_back(std::this_thread::get_id());
  }
  void Complete(void*) override {}
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_threads;
  }

 protected:
  void Destroy() override { delete this; }

 private:
  std::mutex m_mutex;
  std::vector<std::thread::id> m_threads;
};

std::mutex g_gameMutex;
std::vector<std::thread::id> g_gameThreads;  // the thread of every game frame
std::atomic<int> g_backgroundTimers{0};

void OnGameDraw(const EvtDispatchInfo*, const void*) {
  std::lock_guard<std::mutex> hold(g_gameMutex);
  g_gameThreads.push_back(std::this_thread::get_id());
}
void OnGameStart(const EvtDispatchInfo*, const void*) { EvtRegister(EVT_DRAW, OnGameDraw, 0); }
void OnBackgroundTimer(const EvtDispatchInfo*, const void*) {
  g_backgroundTimers.fetch_add(1);
  EvtSetTimer(OnBackgroundTimer, 0, 0.004f);
}
void OnBackgroundStart(const EvtDispatchInfo*, const void*) {
  EvtSetTimer(OnBackgroundTimer, 0, 0.004f);
}

// The game at 30 frames per second and a background context with a 4 ms
// timer, which often comes first in the queue: the worker that steps the
// game keeps the service role, so every blocking request runs on the other
// worker and no frame waits behind one.
TEST_F(EvtContextConcurrency, GameWorkerTakesNoFileRequests) {
  EvtPlatform platform = {ExeAddService, ExeRemoveService, FakeQuit, RealNowUs, RealSleepMs,
                          ExeWakeServices};
  EvtTestSetPlatform(&platform);
  {
    std::lock_guard<std::mutex> hold(g_gameMutex);
    g_gameThreads.clear();
  }
  EvtSetFrameRate(30);
  EvtRun(OnGameStart, 0, nullptr, nullptr);
  EvtStartRecord start = {0, OnBackgroundStart, 0, nullptr, nullptr, nullptr, nullptr};
  EvtContext* background = EvtContextNew(0, &start);
  ASSERT_EQ(EvtSchedule(background), 1);
  auto frames = [] {
    std::lock_guard<std::mutex> hold(g_gameMutex);
    return g_gameThreads.size();
  };
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while ((frames() < 2 || g_backgroundTimers.load() < 2) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto* object = new SlowRequest;
  for (int round = 0; round < 3; ++round) {
    uint32_t last = 0;
    for (int i = 0; i < 4; ++i) last = W9xQueueWork(object, nullptr);
    EXPECT_EQ(W9xRequestWait(last, OS_WAIT_INFINITE), 1u);
  }
  std::vector<std::thread::id> requests = object->Threads();
  object->Release();
  EvtQuit();
  while (EvtTestContextCount() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(EvtTestContextCount(), 0u);
  // The last pass of the scheduler returns before its platform is swapped.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::lock_guard<std::mutex> hold(g_gameMutex);
  ASSERT_GT(g_gameThreads.size(), 2u);
  for (std::thread::id frame : g_gameThreads) EXPECT_EQ(frame, g_gameThreads[0]);
  ASSERT_EQ(requests.size(), 12u);
  int onGameWorker = 0;
  for (std::thread::id request : requests) onGameWorker += request == g_gameThreads[0];
  EXPECT_EQ(onGameWorker, 0) << "requests that ran on the worker that steps the game";
}

// The workers may run the services between a context's creation (which adds
// the scheduler as a service) and its scheduling, find nothing queued and
// wait without a time limit: scheduling the context wakes them.
std::atomic<int> g_probeRuns{0};
uint32_t ProbeService(uint32_t, uint32_t) {
  g_probeRuns.fetch_add(1);
  return OS_WAIT_INFINITE;
}

TEST_F(EvtContextConcurrency, ContextScheduledWhileBothWorkersWaitRuns) {
  EvtPlatform platform = {ExeAddService, ExeRemoveService, FakeQuit, RealNowUs, RealSleepMs,
                          ExeWakeServices};
  EvtTestSetPlatform(&platform);
  ExeAddService(ProbeService);  // runs first in every pass of the services
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // both workers idle
  g_started = nullptr;
  int before = g_probeRuns.load();
  EvtStartRecord start = {0, OnStart, 0, nullptr, nullptr, nullptr, nullptr};
  EvtContext* c = EvtContextNew(0, &start);
  // Adding the scheduler woke a worker: let its pass find nothing queued.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (g_probeRuns.load() == before && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(EvtSchedule(c), 1);
  while (g_started.load() != c && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(g_started.load(), c) << "the scheduled context never started";
  EvtQuit();
  while (EvtTestContextCount() && Clock::now() < deadline + std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ExeRemoveService(ProbeService);
  ASSERT_EQ(EvtTestContextCount(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the last pass returns
}

}  // namespace

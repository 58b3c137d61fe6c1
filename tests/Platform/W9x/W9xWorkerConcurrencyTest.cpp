// The two workers: the service role, the work queue, request waits and the
// draining shut-down.
#include "Platform/W9x/W9xInternal.h"

#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Exe/ExeServiceApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A gate that requests can be held at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_open = true;
    m_cond.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_cond.wait(hold, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_open = false;
};

// A platform object whose requests record the order they ran in, on which
// thread, and may wait at a gate.
class FakeObject final : public W9xObject {
 public:
  struct Arg {
    int tag;
    Gate* gate;
    std::atomic<bool>* started;
    int busyUs;  // how long the request keeps its worker
    bool shares = false;  // may run beside the object's other sharing requests
  };

  void Execute(void* arg, uint32_t) override {
    auto* a = static_cast<Arg*>(arg);
    if (a->started) a->started->store(true);
    if (a->gate) a->gate->Pass();
    if (a->busyUs) {
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(a->busyUs);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    std::lock_guard<std::mutex> hold(m_mutex);  // sharing requests run side by side
    order.push_back(a->tag);
    threads.push_back(std::this_thread::get_id());
  }
  void Complete(void* arg) override { delete static_cast<Arg*>(arg); }
  bool Shares(void* arg) const override { return static_cast<Arg*>(arg)->shares; }

  uint32_t Queue(int tag, Gate* gate = nullptr, std::atomic<bool>* started = nullptr,
                 int busyUs = 0, bool shares = false) {
    return W9xQueueWork(this, new Arg{tag, gate, started, busyUs, shares});
  }
  // Read after the last request is waited for.
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  static std::atomic<int> destroyed;

 private:
  std::mutex m_mutex;

 protected:
  void Destroy() override {
    destroyed.fetch_add(1);
    delete this;
  }

};
std::atomic<int> FakeObject::destroyed{0};

TEST(W9xWorkerConcurrency, RequestsOnOneObjectRunInQueueOrder) {
  ExeIoStartup();
  int destroyedBefore = FakeObject::destroyed.load();
  auto* object = new FakeObject;
  uint32_t last = 0;
  for (int i = 0; i < 500; ++i) last = object->Queue(i);
  EXPECT_EQ(W9xRequestWait(last, OS_WAIT_INFINITE), 1u);
  std::vector<int> expected(500);
  for (int i = 0; i < 500; ++i) expected[i] = i;
  EXPECT_EQ(object->order, expected);
  object->Release();
  EXPECT_EQ(FakeObject::destroyed.load(), destroyedBefore + 1);
}

TEST(W9xWorkerConcurrency, WaitWithTimeOutZeroOnARunningRequest) {
  ExeIoStartup();
  auto* object = new FakeObject;
  Gate gate;
  std::atomic<bool> started{false};
  uint32_t running = object->Queue(1, &gate, &started);
  uint32_t pending = object->Queue(2);
  EXPECT_NE(running, 0u);
  EXPECT_NE(pending, running);
  while (!started.load()) std::this_thread::yield();
  EXPECT_EQ(W9xRequestWait(running, 0), 0u);
  EXPECT_EQ(W9xRequestWait(pending, 0), 0u);
  EXPECT_EQ(W9xRequestWait(running, 20), 0u);  // times out; the request goes on
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  EXPECT_EQ(W9xRequestWait(pending, OS_WAIT_INFINITE), 1u);
  opener.join();
  EXPECT_EQ(W9xRequestWait(running, 0), 1u);       // finished
  EXPECT_EQ(W9xRequestWait(0x7FFFFFF0u, 0), 1u);  // never queued
  EXPECT_EQ(object->order, (std::vector<int>{1, 2}));
  object->Release();
}

TEST(W9xWorkerConcurrency, ManyWaitersOnOneRequest) {
  ExeIoStartup();
  auto* object = new FakeObject;
  Gate gate;
  uint32_t id = object->Queue(1, &gate);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      released += static_cast<int>(W9xRequestWait(id, OS_WAIT_INFINITE));
      // The request's results are visible to every released waiter (the
      // thread sanitizer checks the read against the worker's write).
      EXPECT_EQ(object->order.size(), 1u);
    });
  }
  gate.Open();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
  object->Release();
}

// Time-outs that end as the request finishes: whichever side wins, the wait
// answers consistently, a finished wait sees the request's results, and the
// worker is done with the waiter before the waiting frame goes (the
// sanitizers watch the stack word). The requests take about as long as the
// 1 ms time-out, so it ends on either side of their end.
TEST(W9xWorkerConcurrency, WaitsThatTimeOutAsTheRequestFinishes) {
  ExeIoStartup();
  auto* object = new FakeObject;
  for (int round = 0; round < 300; ++round) {
    uint32_t id = object->Queue(round, nullptr, nullptr, round % 2 ? 600 + round % 7 * 100 : 0);
    uint32_t first = W9xRequestWait(id, round % 2);  // 0 or 1 ms
    if (first == 1) {
      EXPECT_EQ(object->order.size(), size_t(round) + 1);
    }
    uint32_t second = W9xRequestWait(id, OS_WAIT_INFINITE);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(object->order.size(), size_t(round) + 1);
    if (first == 1) {
      EXPECT_EQ(W9xRequestWait(id, 0), 1u);
    }
  }
  object->Release();
}

// Sharing requests (reads) run side by side on both workers; a request that
// does not share waits until every one before it has finished, and holds
// back the sharing requests behind it.
TEST(W9xWorkerConcurrency, SharingRequestsRunSideBySideAndHoldBackTheOthers) {
  ExeIoStartup();
  auto* object = new FakeObject;
  Gate gate;
  std::atomic<bool> firstStarted{false}, secondStarted{false}, aloneStarted{false}, lastStarted{false};
  object->Queue(1, &gate, &firstStarted, 0, true);
  object->Queue(2, &gate, &secondStarted, 0, true);
  uint32_t alone = object->Queue(3, nullptr, &aloneStarted);
  uint32_t last = object->Queue(4, nullptr, &lastStarted, 0, true);
  while (!firstStarted.load() || !secondStarted.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(aloneStarted.load());
  EXPECT_FALSE(lastStarted.load());
  EXPECT_EQ(W9xRequestWait(last, 0), 0u);  // not taken by the waiter past the one alone
  gate.Open();
  EXPECT_EQ(W9xRequestWait(alone, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(W9xRequestWait(last, OS_WAIT_INFINITE), 1u);
  ASSERT_EQ(object->order.size(), 4u);
  EXPECT_EQ(object->order[2], 3);
  EXPECT_EQ(object->order[3], 4);
  object->Release();
}

// A waiter runs a pending sharing request itself. When that lets a request
// behind it start (one that does not share, which the workers passed over
// while the waiter's ran), a worker is woken for it: they may all be asleep.
TEST(W9xWorkerConcurrency, AWaiterRunsAPendingSharingRequestAndWakesAWorkerAfter) {
  ExeIoStartup();
  auto* busy1 = new FakeObject;
  auto* busy2 = new FakeObject;
  auto* object = new FakeObject;
  Gate holdWorkers, holdWaiter;
  std::atomic<bool> started1{false}, started2{false}, stolenStarted{false};
  uint32_t b1 = busy1->Queue(1, &holdWorkers, &started1);
  uint32_t b2 = busy2->Queue(2, &holdWorkers, &started2);
  while (!started1.load() || !started2.load()) std::this_thread::yield();
  uint32_t shared = object->Queue(10, &holdWaiter, &stolenStarted, 0, true);
  uint32_t alone = object->Queue(11);
  std::thread waiter([&] { EXPECT_EQ(W9xRequestWait(shared, OS_WAIT_INFINITE), 1u); });
  while (!stolenStarted.load()) std::this_thread::yield();
  holdWorkers.Open();
  EXPECT_EQ(W9xRequestWait(b1, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(W9xRequestWait(b2, OS_WAIT_INFINITE), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both workers asleep
  holdWaiter.Open();
  waiter.join();
  EXPECT_EQ(W9xRequestWait(alone, 2000), 1u);
  ASSERT_EQ(object->threads.size(), 2u);
  EXPECT_NE(object->threads[0], std::this_thread::get_id());
  EXPECT_EQ(object->order, (std::vector<int>{10, 11}));
  busy1->Release();
  busy2->Release();
  object->Release();
}

// An object whose last release (by its last request, under the workers'
// lock) takes longer than a waiter's time-out.
class SlowToDestroyObject final : public W9xObject {
 public:
  void Execute(void*, uint32_t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the waiter gets in line
  }
  void Complete(void*) override {}
  static std::atomic<int> destroyed;

 protected:
  void Destroy() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    destroyed.fetch_add(1);
    delete this;
  }
};
std::atomic<int> SlowToDestroyObject::destroyed{0};

// The time-out ends after the request left the queue but before its worker
// released the waiters (the worker is still under the lock, letting go of the
// object): the wait answers that the request finished, not that it timed
// out, and waits for its release. A round whose request had not even ended
// by the time-out answers 0, rightly.
TEST(W9xWorkerConcurrency, WaitThatTimesOutAfterTheRequestLeftTheQueue) {
  ExeIoStartup();
  int finished = 0;
  const int destroyedBefore = SlowToDestroyObject::destroyed.load();  // by an earlier run of this test
  for (int round = 1; round <= 8; ++round) {
    auto* object = new SlowToDestroyObject;
    uint32_t id = W9xQueueWork(object, nullptr);
    object->Release();  // the request holds the last reference
    if (W9xRequestWait(id, 20) == 1) {
      ++finished;
      EXPECT_EQ(SlowToDestroyObject::destroyed.load(), destroyedBefore + round);  // its object let go first
    }
    EXPECT_EQ(W9xRequestWait(id, OS_WAIT_INFINITE), 1u);
    EXPECT_EQ(SlowToDestroyObject::destroyed.load(), destroyedBefore + round);
  }
  EXPECT_GT(finished, 0);
}

// The service role: at most one worker runs the services; while they ask to
// run again at once, the holder keeps the role and the other worker takes
// the queue.
std::atomic<int> s_inService{0};
std::atomic<int> s_overlap{0};
std::atomic<int> s_calls{0};
std::atomic<uint32_t> s_serviceWorker{0};
std::atomic<bool> s_serviceSwitch{false};

uint32_t BusyService(uint32_t, uint32_t worker) {
  if (s_inService.fetch_add(1) != 0) s_overlap.fetch_add(1);
  uint32_t first = 0;
  if (!s_serviceWorker.compare_exchange_strong(first, worker) && first != worker) {
    s_serviceSwitch.store(true);  // the role moved while the service kept asking for it
  }
  s_calls.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  s_inService.fetch_sub(1);
  return 0;  // run again at once: keep the role
}

TEST(W9xWorkerConcurrency, ServiceRoleIsHeldByOneWorkerAndTheOtherTakesTheQueue) {
  // What an earlier run of this test saw, perhaps on workers since replaced.
  s_inService = s_overlap = s_calls = 0;
  s_serviceWorker = 0;
  s_serviceSwitch = false;
  ExeAddService(BusyService);
  ExeIoStartup();
  while (s_calls.load() < 10) std::this_thread::yield();
  auto* object = new FakeObject;
  uint32_t last = 0;
  for (int i = 0; i < 50; ++i) last = object->Queue(i);
  EXPECT_EQ(W9xRequestWait(last, OS_WAIT_INFINITE), 1u);
  // The holder keeps running the services: under load the queue may finish
  // before its next call, so wait (bounded) for one more instead of counting
  // on one having happened already.
  int callsAtQueueEnd = s_calls.load();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s_calls.load() <= callsAtQueueEnd && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  int callsAfter = s_calls.load();
  ExeRemoveService(BusyService);
  EXPECT_GT(callsAfter, callsAtQueueEnd);
  EXPECT_EQ(s_overlap.load(), 0);
  EXPECT_FALSE(s_serviceSwitch.load());
  ASSERT_EQ(object->order.size(), 50u);
  // Every request ran on the worker that does not hold the role.
  for (size_t i = 1; i < object->threads.size(); ++i) EXPECT_EQ(object->threads[i], object->threads[0]);
  object->Release();
}

std::atomic<int> s_idleCalls{0};
uint32_t IdleService(uint32_t, uint32_t) {
  s_idleCalls.fetch_add(1);
  return 5;  // nothing due for 5 ms: the role is given up between runs
}

TEST(W9xWorkerConcurrency, ServicesWithNothingDueStillRunAndLeaveTheQueueFree) {
  const int callsBefore = s_idleCalls.load();
  ExeAddService(IdleService);
  ExeIoStartup();
  auto* object = new FakeObject;
  uint32_t last = 0;
  for (int i = 0; i < 20; ++i) last = object->Queue(i);
  EXPECT_EQ(W9xRequestWait(last, OS_WAIT_INFINITE), 1u);
  while (s_idleCalls.load() < callsBefore + 3) std::this_thread::yield();
  ExeRemoveService(IdleService);
  EXPECT_EQ(object->order.size(), 20u);
  object->Release();
}

std::atomic<int> s_lateCalls{0};
uint32_t LateService(uint32_t, uint32_t) {
  s_lateCalls.fetch_add(1);
  return OS_WAIT_INFINITE;  // nothing more to do until woken
}

// Both workers wait without a time limit when there is no service and no
// request; a service added then still runs, and again when a second is added.
TEST(W9xWorkerConcurrency, ServiceAddedWhileBothWorkersWaitRuns) {
  ExeIoStartup();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both go idle
  for (int round = 1; round <= 2; ++round) {
    int before = s_lateCalls.load();
    ExeAddService(LateService);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (s_lateCalls.load() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(s_lateCalls.load(), before) << "round " << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // idle again
  }
  ExeRemoveService(LateService);
  ExeRemoveService(LateService);
}

TEST(W9xWorkerConcurrency, ShutdownDrainsTheQueueThenRefusesWork) {
  ExeIoStartup();
  auto* object = new FakeObject;
  Gate gate;
  for (int i = 0; i < 10; ++i) object->Queue(i, i == 0 ? &gate : nullptr);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate.Open();
  });
  W9xShutdown(OS_WAIT_INFINITE);
  opener.join();
  EXPECT_EQ(W9xTestQueuedCount(), 0u);
  EXPECT_EQ(object->order.size(), 10u);
  EXPECT_XQ_ASSERT(W9xQueueWork(object, nullptr), "shutting down");
  object->Release();
  ExeIoStartup();  // the platform runs again, as the test found it
}

// A request stuck in its object (a system call that never returns) does not
// keep the process from ending: with nothing finishing for a whole time-out,
// the shut-down stops waiting for the queue and for the stuck worker.
TEST(W9xWorkerConcurrency, ShutdownLeavesBehindARequestThatMakesNoProgress) {
  ExeIoStartup();
  auto* object = new FakeObject;
  Gate gate;
  std::atomic<bool> started{false};
  uint32_t stuck = object->Queue(1, &gate, &started);
  uint32_t behind = object->Queue(2);
  while (!started.load()) std::this_thread::yield();
  auto shutdown = std::async(std::launch::async, [] { W9xShutdown(100); });
  bool ended = shutdown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  gate.Open();
  shutdown.wait();
  EXPECT_TRUE(ended) << "the shut-down waited for the stuck request";
  // Let go, the stuck worker finishes what it holds and ends; the platform
  // starts again with two new workers.
  EXPECT_EQ(W9xRequestWait(stuck, OS_WAIT_INFINITE), 1u);
  ExeIoStartup();
  EXPECT_EQ(W9xRequestWait(behind, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(object->order, (std::vector<int>{1, 2}));
  object->Release();
}

// A slow queue that keeps finishing requests is drained, however long that
// takes compared with the time-out.
TEST(W9xWorkerConcurrency, ShutdownWaitsForASlowQueueThatMakesProgress) {
  ExeIoStartup();
  auto* object = new FakeObject;
  // Each request leaves 250 ms of slack under the limit, so a loaded machine
  // does not end the wait early; the whole queue still needs far longer.
  for (int i = 0; i < 16; ++i) object->Queue(i, nullptr, nullptr, 50000);  // 50 ms each
  W9xShutdown(300);  // less than the 800 ms the queue needs
  EXPECT_EQ(W9xTestQueuedCount(), 0u);
  EXPECT_EQ(object->order.size(), 16u);
  object->Release();
  ExeIoStartup();
}

}  // namespace

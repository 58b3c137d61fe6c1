// Running and quitting from other threads, start-up from many threads at once, and sockets and
// lookups through the table up to the platform's shut-down.
#include "Platform/Exe/ExeIoApi.h"

#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/W9x/W9xInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A quit is never undone within a process: each case starts from a stopped
// platform that was never asked to quit, and leaves it so.
class ExeRunConcurrency : public testing::Test {
 protected:
  void SetUp() override { ExeIoTestReset(); }
  void TearDown() override { ExeIoTestReset(); }
};

TEST_F(ExeRunConcurrency, BlocksUntilQuitFromAnotherThread) {
  ExeIoStartup();
  auto done = std::async(std::launch::async, [] { ::ExeRun(); });
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  std::thread quitter([] {
    ExeQuit();
    ExeQuit();  // idempotent
  });
  quitter.join();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// Uses the resetting fixture: a worker left running would read whatever test clock the
// next case installs, after that case has freed it.
using ExeIoStartupConcurrency = ExeRunConcurrency;

TEST_F(ExeIoStartupConcurrency, StartingFromManyThreadsAtOnceIsSafe) {
  std::thread threads[4];
  for (auto& t : threads) t = std::thread([] {
    for (int i = 0; i < 20; ++i) ExeIoStartup();
  });
  for (auto& t : threads) t.join();
  ExeQuit();
  ::ExeRun();
}

// ---- Sockets and lookups through the table ------------------------------------------

bool ThreadRuns(const char16_t* name) {
  std::pair<const char16_t*, bool> probe{name, false};
  ExeThreadEnum(
      [](const ExeThreadRec* thread, void* ctx) {
        auto* p = static_cast<std::pair<const char16_t*, bool>*>(ctx);
        p->second = p->second || std::u16string(thread->name) == p->first;
      },
      &probe);
  return probe.second;
}

// What the socket's owner and the lookups saw.
struct Seen {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<uint32_t> events;
  std::vector<uint32_t> lookupCounts;
  std::atomic<int> connectCalls{0};
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> hold(mutex);
    return cond.wait_for(hold, std::chrono::seconds(20), done);
  }
  void Add(std::vector<uint32_t>* to, uint32_t value) {
    std::lock_guard<std::mutex> hold(mutex);
    to->push_back(value);
    cond.notify_all();
  }
};
Seen* g_seen;
ExeIoProcs g_realProcs;

int OnSocket(HExeSocket, uint32_t event, void*, uintptr_t*) {
  g_seen->Add(&g_seen->events, event);
  return 1;
}

void OnLookup(uintptr_t, const wchar*, uint32_t count, const SockAddr*) {
  g_seen->Add(&g_seen->lookupCounts, count);
}

// Holds every answer until the shut-down has begun, so lookups are pending when it comes.
uint32_t ResolveAtShutdown(const char*, uint32_t* addrs, uint32_t) {
  while (!ExeAddrTestStopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  addrs[0] = htonl(INADDR_LOOPBACK);
  return 1;
}

TEST(ExeIoSocketConcurrency, ConnectThroughTheTableAndShutdownStopsSocketsAndLookups) {
  Seen seen;
  g_seen = &seen;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof(in);
  getsockname(listener, reinterpret_cast<sockaddr*>(&in), &size);
  SockAddr to{SOCK_ADDR_FAMILY_INET, in.sin_port, in.sin_addr.s_addr, {}};

  // The entry point reaches the socket through the table: a test's slot sees the call.
  ExeIoProcs* procs = ExeIoGetProcs();
  g_realProcs = *procs;
  procs->socketConnect = [](HExeSocket* out, const SockAddr* dest, SockNotifyFn notify,
                            uintptr_t user, const void* data, uint32_t length, uintptr_t a,
                            uintptr_t b, uintptr_t c, uint32_t sendSize, uint32_t recvSize) {
    ++g_seen->connectCalls;
    return g_realProcs.socketConnect(out, dest, notify, user, data, length, a, b, c, sendSize,
                                     recvSize);
  };
  HExeSocket s = nullptr;
  uint32_t result = ExeSocketConnect(&s, &to, OnSocket, 0, "hi", 2, 65535, 65535);
  procs->socketConnect = g_realProcs.socketConnect;
  EXPECT_TRUE(result == 0 || result == SOCK_ERR_WOULD_BLOCK) << result;
  EXPECT_EQ(seen.connectCalls.load(), 1);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(seen.WaitFor([&] { return !seen.events.empty(); }));
  {
    std::lock_guard<std::mutex> hold(seen.mutex);
    EXPECT_EQ(seen.events[0], SOCK_EVENT_CONNECTED);
  }
  ExeSocketSetNoDelay(s, 0);
  EXPECT_EQ(ExeSocketSend(s, "!", 1), 1);
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  char got[3] = {};
  ASSERT_EQ(recv(peer, got, 3, MSG_WAITALL), 3);
  EXPECT_EQ(std::string(got, 3), "hi!");

  // Two lookups: one held in the resolver, one queued behind it.
  ExeAddrSetResolver(ResolveAtShutdown);
  ExeAddrLookup(nullptr, OnLookup, u"one.test", 1, 1);
  ExeAddrLookup(nullptr, OnLookup, u"two.test", 1, 2);
  EXPECT_TRUE(ThreadRuns(u"W9xSock"));
  EXPECT_TRUE(ThreadRuns(u"ExeLookup"));

  ExeIoShutdown();
  EXPECT_FALSE(ThreadRuns(u"W9xSock"));
  EXPECT_FALSE(ThreadRuns(u"ExeLookup"));
  EXPECT_EQ(seen.lookupCounts, (std::vector<uint32_t>{0, 0})) << "pending lookups fail";
  ExeAddrSetResolver(nullptr);

  // The open socket outlives the stop; a later connect starts the thread again
  // and the socket's close arrives.
  close(peer);
  HExeSocket late = nullptr;
  ExeSocketConnect(&late, &to, OnSocket, 0, nullptr, 0, 0, 0);
  ASSERT_TRUE(seen.WaitFor([&] {
    return std::count(seen.events.begin(), seen.events.end(), SOCK_EVENT_CLOSED) == 1 &&
           std::count(seen.events.begin(), seen.events.end(), SOCK_EVENT_CONNECTED) == 2;
  }));
  ExeSocketClose(s);
  ExeSocketShutdown(late, 1);
  ASSERT_TRUE(seen.WaitFor([&] {
    return std::count(seen.events.begin(), seen.events.end(), SOCK_EVENT_CLOSED) == 2;
  }));
  ExeSocketClose(late);
  close(listener);
  ExeIoShutdown();
  g_seen = nullptr;
}

// A host lookup that never answers does not keep the process from ending:
// the shut-down at exit waits a bounded time, leaves the lookup thread behind
// and completes the lookup with no addresses.
std::atomic<bool> g_resolverEntered{false};
std::atomic<bool> g_resolverRelease{false};
std::atomic<int> g_hungCalls{0};
std::atomic<uint32_t> g_hungCount{99};

uint32_t ResolveNever(const char*, uint32_t* addrs, uint32_t) {
  g_resolverEntered = true;
  while (!g_resolverRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  addrs[0] = htonl(INADDR_LOOPBACK);
  return 1;
}

void OnHungLookup(uintptr_t, const wchar*, uint32_t count, const SockAddr*) {
  g_hungCount = count;
  g_hungCalls.fetch_add(1);
}

TEST(ExeIoShutdownConcurrency, AHungLookupDoesNotKeepTheProcessAlive) {
  ExeIoTestSetShutdownTimeout(100);
  ExeThreadTestSetWaits(0, 100);  // the named threads' wait, which the hung thread outlasts
  ExeAddrSetResolver(ResolveNever);
  ExeAddrLookup(nullptr, OnHungLookup, u"hung.test", 1, 0);
  while (!g_resolverEntered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto shutdown = std::async(std::launch::async, [] { ExeIoShutdown(); });
  bool ended = shutdown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  g_resolverRelease = true;
  shutdown.wait();
  EXPECT_TRUE(ended) << "the shut-down waited for the hung lookup";
  // The abandoned thread's late answer is dropped: the lookup failed.
  for (int i = 0; i < 10000 && g_hungCalls.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(g_hungCalls.load(), 1);
  EXPECT_EQ(g_hungCount.load(), 0u);
  ExeAddrSetResolver(nullptr);
  ExeThreadTestSetWaits(0, 0);
  ExeIoTestSetShutdownTimeout(0);
}

}  // namespace

// Posting from other threads into a window's queue while its thread waits.
#include "Host/Win/HostWinApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::vector<uint32_t> g_last;  // per poster, the last sequence number seen
int g_received = 0;
bool g_outOfOrder = false;

intptr_t CountingProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == HOST_MSG_APP) {
    uint32_t poster = uint32_t(wParam), seq = uint32_t(lParam);
    if (seq != g_last[poster] + 1) g_outOfOrder = true;
    g_last[poster] = seq;
    ++g_received;
  }
  return HostDefWindowProc(win, message, wParam, lParam);
}

TEST(HostWinConcurrency, PostsFromManyThreadsArriveOnceAndInOrder) {
  constexpr uint32_t kPosters = 4, kEach = 2000;
  g_last.assign(kPosters, 0);
  HostWinDesc desc = {"q", 0, 0, 8, 8, 0, CountingProc, 0};
  HWin win = HostWinCreate(&desc);
  std::vector<std::thread> posters;
  for (uint32_t p = 0; p < kPosters; ++p) {
    posters.emplace_back([win, p] {
      for (uint32_t i = 1; i <= kEach; ++i) {
        while (!HostPostMessage(win, HOST_MSG_APP, p, intptr_t(i))) std::this_thread::yield();
      }
    });
  }
  HostMsg msg;
  while (g_received < int(kPosters * kEach) && HostGetMessage(&msg)) HostDispatchMessage(&msg);
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(g_received, int(kPosters * kEach));
  EXPECT_FALSE(g_outOfOrder);
  // A message for another thread's window is not dispatched here.
  std::thread([win] {
    HostMsg m = {win, HOST_MSG_APP, 0, 1, 0};
    EXPECT_EQ(HostDispatchMessage(&m), 0);
    EXPECT_FALSE(HostWinDestroy(win));  // only its own thread destroys it
  }).join();
  EXPECT_TRUE(HostWinDestroy(win));
  EXPECT_FALSE(HostPostMessage(win, HOST_MSG_APP, 0, 0));
}

intptr_t PlainProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return HostDefWindowProc(win, message, wParam, lParam);
}

TEST(HostWinConcurrency, RestoreFromAnotherThreadWakesTheWaitingThread) {
  HostWinDesc desc = {"r", 0, 0, 8, 8, 0, PlainProc, 0};
  HWin win = HostWinCreate(&desc);
  ASSERT_NE(win, 0u);
  HostWinSetMinimized(win, true);
  HostMsg msg;
  EXPECT_FALSE(HostPeekMessage(&msg, false)) << "a minimized window is not painted";
  std::atomic<bool> woken{false};
  std::thread restorer([win, &woken] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the owner is waiting by now
    HostWinSetMinimized(win, false);
    // A lost wake-up would leave the owner waiting for ever: free it and let the check fail.
    for (int i = 0; i < 500 && !woken.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!woken.load()) HostPostMessage(win, HOST_MSG_APP, 0, 0);
  });
  ASSERT_TRUE(HostGetMessage(&msg));
  woken.store(true);
  restorer.join();
  EXPECT_EQ(msg.win, win);
  EXPECT_EQ(msg.message, HOST_MSG_PAINT);
  EXPECT_TRUE(HostWinDestroy(win));
}

}  // namespace

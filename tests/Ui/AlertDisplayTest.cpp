// Smoke test on a real display: the question window shown through a virtual X
// server and answered with Enter sent through the display's own queue.
#include "Ui/AlertApi.h"

#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<HWin> g_alertDisplayWin{0};

void AlertDisplayPressEnter(CDnDlg* dialog) {
  const HWin win = OsWindowHandle(dialog);
  g_alertDisplayWin = win;
  HostWinDisplayPushKey(win, 0x1C, false, true);
  HostWinDisplayPushKey(win, 0x1C, false, false);
}

TEST(AlertDisplay, EnterAnswersYes) {
  VirtualDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no virtual X server could start";
  [[maybe_unused]] IgnoreLibraryLeaks ignore;
  DisplayEnvironment environment;
  environment.Use(display);
  OsInputTestReset();
  AlertSetStartProc(AlertDisplayPressEnter);
  // Should the key never come back, the window is closed after a while (answer 0).
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!finished && g_alertDisplayWin) HostInjectClose(g_alertDisplayWin);
  });
  const uint32_t answer = AlertAsk("A smoke test of the alert window.", "Answer Yes?", 1);
  finished = true;
  watchdog.join();
  AlertSetStartProc(nullptr);
  const bool shown = HostWinHasDisplay();
  OsInputTestReset();
  if (!shown) GTEST_SKIP() << "the display did not open";
  EXPECT_EQ(answer, 1u) << "Enter did not reach the window through the display";
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

}  // namespace

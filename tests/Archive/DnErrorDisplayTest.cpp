// Smoke test on a real display: the error window shown through a virtual X
// server, its OK button pressed with keys sent through the display's own queue.
#include "Archive/DnDlgApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

void (*s_realSleep)(uint32_t) = nullptr;
int s_sleeps = 0;
bool s_forced = false;
std::chrono::steady_clock::time_point s_deadline;

// At the window's first pump: Tab to the button, Space to press it. Should
// the keys never come back, the window is closed after a while instead.
void Sleep(uint32_t ms) {
  HWin win = OsWindowLastHandle();
  if (s_sleeps++ == 0) {
    for (uint32_t scan : {0x0Fu, 0x39u}) {
      HostWinDisplayPushKey(win, scan, false, true);
      HostWinDisplayPushKey(win, scan, false, false);
    }
  } else if (std::chrono::steady_clock::now() > s_deadline && !s_forced) {
    s_forced = true;
    HostInjectClose(win);
  }
  s_realSleep(ms);
}

TEST(DnErrorDisplay, OkPressedThroughTheDisplay) {
  VirtualDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no virtual X server could start";
  [[maybe_unused]] IgnoreLibraryLeaks ignore;
  DisplayEnvironment environment;
  environment.Use(display);
  OsInputTestReset();

  s_realSleep = ExeIoGetProcs()->sleep;
  ExeIoGetProcs()->sleep = Sleep;
  s_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  DnErrorShow("Already Running\n\nA smoke test of the error window.");
  ExeIoGetProcs()->sleep = s_realSleep;
  const bool shown = HostWinHasDisplay();
  OsInputTestReset();
  if (!shown) GTEST_SKIP() << "the display did not open";
  EXPECT_GE(s_sleeps, 1);
  EXPECT_FALSE(s_forced) << "OK was not pressed through the display";
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

}  // namespace

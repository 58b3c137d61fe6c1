// Smoke test on a real display: a virtual X server started here, a window
// shown through it, a key sent through the display's own event queue and read
// back as an event of the interactive context.
#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Evt/EvtQueueRead.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

intptr_t GameProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!OsInputImeMessage(win, message, wParam, lParam) || message == HOST_MSG_CLOSE) return 0;
  return HostDefWindowProc(win, message, wParam, lParam);
}

TEST(OsWindowDisplay, KeyThroughTheDisplayBecomesAnEvent) {
  VirtualDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no virtual X server could start";
  [[maybe_unused]] IgnoreLibraryLeaks ignore;
  DisplayEnvironment environment;
  environment.Use(display);
  HostWinDesc desc = {"Xq", 10, 10, 160, 120, 0, GameProc, 0};
  HWin win = HostWinCreate(&desc);
  ASSERT_NE(win, 0u);
  if (!HostWinHasDisplay()) {
    HostWinDestroy(win);
    GTEST_SKIP() << "the display did not open";
  }
  std::vector<uint8_t> picture(160 * 120 * 3, 0x80);
  EXPECT_TRUE(HostWinPresent(win, picture.data(), 160 * 3));
  ASSERT_TRUE(HostWinDisplayPushKey(win, 0x1E, false, true));  // A
  ASSERT_TRUE(HostWinDisplayPushKey(win, 0x4B, true, true));   // Left arrow

  std::vector<uint32_t> keys;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    EvtQueue q;
    EvtPumpInput(&q);
    EvtQueueReadAll(&q, [&](uint32_t type, uint32_t, bool, const void* d) {
      if (type == EVT_KEY_DOWN) keys.push_back(static_cast<const EvtKeyData*>(d)->key);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(keys, (std::vector<uint32_t>{OS_KEY_A, OS_KEY_LEFT}));
  HostInjectFocus(win, false);  // lets go of the keys, which later tests would find held
  HostWinDestroy(win);
}

}  // namespace


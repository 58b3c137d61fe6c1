// Stops asked from outside: what they do to the windows' loops, and the loss
// of the display as one of them. The signals themselves are sent to the
// program in the tests that run it (tests/Archive/ProgramLoopbackTest.cpp).
#include "Platform/Os/OsStopApi.h"

#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsWindowApi.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

class OsStop : public ::testing::Test {
 protected:
  void TearDown() override {
    OsStopTestReset();
    // The stop asked the event system, and through it the platform, to quit.
    EvtTestResetScheduler();
    ExeIoTestReset();
    HostWinTestResetDisplay();
  }
};

TEST_F(OsStop, EndsALoopWaitingForAMessageAndEveryLoopAfterIt) {
  LogLines log;
  std::atomic<HWin> shown{0};
  // A box waiting for a click, as the install menu does, on a thread of its own.
  auto loop = std::async(std::launch::async, [&] {
    COsWindow box;
    OsWindowCreate(&box, "box", 64, 64, true);
    shown = OsWindowHandle(&box);
    int passes = 0;
    while (OsWindowPump(true)) ++passes;
    // A window made after the stop gets no loop either.
    COsWindow later;
    OsWindowCreate(&later, "later", 64, 64, true);
    return OsWindowPump(true);
  });
  while (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it wait
  OsStopRequest(OS_STOP_EXIT_SIGNAL, "SIGTERM received");
  ASSERT_EQ(loop.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the loop still waits";
  EXPECT_EQ(loop.get(), 0);
  EXPECT_FALSE(HostWinIsWindow(shown)) << "the window was asked to close";
  EXPECT_TRUE(OsStopRequested());
  EXPECT_EQ(OsStopExitStatus(), OS_STOP_EXIT_SIGNAL);
  EXPECT_TRUE(log.Has("OsStop: SIGTERM received; the program stops"));
  // Only the first request counts.
  OsStopRequest(OS_STOP_EXIT_DISPLAY_LOST, "the display connection was lost");
  EXPECT_EQ(OsStopExitStatus(), OS_STOP_EXIT_SIGNAL);
  EXPECT_TRUE(log.Has("the program is already stopping"));
}

TEST_F(OsStop, ALostDisplayIsAStopWithItsOwnStatusReportedOnce) {
  LogLines log;
  COsWindow box;
  OsWindowCreate(&box, "box", 64, 64, true);
  EXPECT_EQ(OsWindowPump(false), 1);
  HostWinTestLoseDisplay();
  OsWindowPump(false);  // the pump finds the broken connection
  EXPECT_TRUE(HostWinDisplayLost());
  EXPECT_TRUE(OsStopRequested());
  EXPECT_EQ(OsStopExitStatus(), OS_STOP_EXIT_DISPLAY_LOST);
  EXPECT_EQ(OsWindowPump(false), 0);
  int lines = 0;
  for (const std::string& line : log.Lines()) lines += line.find("the display connection was lost") != std::string::npos;
  EXPECT_EQ(lines, 1);
  OsWindowDestroy(&box);
}

}  // namespace

// Input fed from a file (XQ_INPUT): each line's messages, the lines refused,
// and the file read as it grows into the newest shown window.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Win/HostWinApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

intptr_t HwFeedTestProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return HostDefWindowProc(win, message, wParam, lParam);
}

void HwFeedTestDrain() {
  HostMsg msg;
  for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
  }
}

struct HwFeedTestWindow {
  HWin win;
  explicit HwFeedTestWindow(bool shown) {
    HostWinDesc desc = {"feed", 0, 0, 64, 48, 0, HwFeedTestProc, 0};
    win = HostWinCreate(&desc);
    HostWinShow(win, shown);
  }
  ~HwFeedTestWindow() {
    HostWinDestroy(win);
    HwFeedTestDrain();
  }
};

// "message:wParam" of the window's posted messages, as they wait now.
std::vector<std::string> HwFeedTestTake(HWin win) {
  std::vector<std::string> out;
  HostMsg msg;
  // A shown window always has a paint waiting, after every posted message.
  while (HostPeekMessage(&msg, true) && msg.message != HOST_MSG_PAINT) {
    if (msg.win == win) out.push_back(std::to_string(msg.message) + ":" + std::to_string(msg.wParam));
  }
  return out;
}

std::string HwFeedTestMsg(uint32_t message, uintptr_t wParam) {
  return std::to_string(message) + ":" + std::to_string(wParam);
}

TEST(HostWinFeed, EachLineMakesTheMessagesOfItsAction) {
  HwFeedTestWindow w(true);
  const std::string enterDown = HwFeedTestMsg(HOST_MSG_KEYDOWN, 0x0D), enterUp = HwFeedTestMsg(HOST_MSG_KEYUP, 0x0D);
  struct Case {
    const char* line;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"key 0x1C", {enterDown, enterUp}},
      {"  key 28  ", {enterDown, enterUp}},
      {"down 0x11", {HwFeedTestMsg(HOST_MSG_KEYDOWN, 'W')}},
      {"up 0x11", {HwFeedTestMsg(HOST_MSG_KEYUP, 'W')}},
      // Bit 8: the extended key (the keypad's Enter is Enter too).
      {"key 0x11C", {enterDown, enterUp}},
      // Text is typed as a person types it: each character while its key
      // is held (the framework gives a character to the focus only then),
      // Shift held for a shifted one, a key the layout does not know for a
      // character no key prints.
      {"text a b", {HwFeedTestMsg(HOST_MSG_KEYDOWN, 'A'), HwFeedTestMsg(HOST_MSG_CHAR, 'a'), HwFeedTestMsg(HOST_MSG_KEYUP, 'A'),
                    HwFeedTestMsg(HOST_MSG_KEYDOWN, ' '), HwFeedTestMsg(HOST_MSG_CHAR, ' '), HwFeedTestMsg(HOST_MSG_KEYUP, ' '),
                    HwFeedTestMsg(HOST_MSG_KEYDOWN, 'B'), HwFeedTestMsg(HOST_MSG_CHAR, 'b'), HwFeedTestMsg(HOST_MSG_KEYUP, 'B')}},
      {"text 7.", {HwFeedTestMsg(HOST_MSG_KEYDOWN, '7'), HwFeedTestMsg(HOST_MSG_CHAR, '7'), HwFeedTestMsg(HOST_MSG_KEYUP, '7'),
                   HwFeedTestMsg(HOST_MSG_KEYDOWN, 0xBE), HwFeedTestMsg(HOST_MSG_CHAR, '.'), HwFeedTestMsg(HOST_MSG_KEYUP, 0xBE)}},
      {"text Q@", {HwFeedTestMsg(HOST_MSG_KEYDOWN, HOST_VK_SHIFT), HwFeedTestMsg(HOST_MSG_KEYDOWN, 'Q'),
                   HwFeedTestMsg(HOST_MSG_CHAR, 'Q'), HwFeedTestMsg(HOST_MSG_KEYUP, 'Q'), HwFeedTestMsg(HOST_MSG_KEYUP, HOST_VK_SHIFT),
                   HwFeedTestMsg(HOST_MSG_KEYDOWN, HOST_VK_SHIFT), HwFeedTestMsg(HOST_MSG_KEYDOWN, '2'),
                   HwFeedTestMsg(HOST_MSG_CHAR, '@'), HwFeedTestMsg(HOST_MSG_KEYUP, '2'), HwFeedTestMsg(HOST_MSG_KEYUP, HOST_VK_SHIFT)}},
      {"text \xC3\xA9\xE2\x82\xAC", {HwFeedTestMsg(HOST_MSG_KEYDOWN, 0xFF), HwFeedTestMsg(HOST_MSG_CHAR, 0xE9), HwFeedTestMsg(HOST_MSG_KEYUP, 0xFF),
                                      HwFeedTestMsg(HOST_MSG_KEYDOWN, 0xFF), HwFeedTestMsg(HOST_MSG_CHAR, 0x20AC), HwFeedTestMsg(HOST_MSG_KEYUP, 0xFF)}},
      {"click 5 6", {HwFeedTestMsg(HOST_MSG_MOUSEMOVE, 0), HwFeedTestMsg(HOST_MSG_LBUTTONDOWN, 0),
                     HwFeedTestMsg(HOST_MSG_LBUTTONUP, 0)}},
      {"close", {HwFeedTestMsg(HOST_MSG_CLOSE, 0)}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(HostWinFeedApply(w.win, c.line)) << c.line;
    EXPECT_EQ(HwFeedTestTake(w.win), c.messages) << c.line;
  }
  EXPECT_TRUE(HostWinFeedApply(w.win, "focus"));
  const std::vector<std::string> focus = HwFeedTestTake(w.win);
  ASSERT_FALSE(focus.empty());
  EXPECT_EQ(focus.back(), HwFeedTestMsg(HOST_MSG_SETFOCUS, 0));
}

TEST(HostWinFeed, ALineThatIsNoActionIsRefusedAndPostsNothing) {
  HwFeedTestWindow w(true);
  for (const char* line : {"", "jump", "key", "key 0", "key 0x200", "key W", "key 28 29", "down", "up 1x",
                           "click 5", "click -1 6", "click 5 6 7", "click 5 99999", "focus now", "close 1",
                           "text \xC3", "text \xFF", "KEY 28"}) {
    EXPECT_FALSE(HostWinFeedApply(w.win, line)) << line;
    EXPECT_EQ(HwFeedTestTake(w.win), std::vector<std::string>{}) << line;
  }
  EXPECT_FALSE(HostWinFeedApply(0, "key 28")) << "no window";
}

TEST(HostWinFeed, NewestShownWindowIsTheTarget) {
  HwFeedTestWindow first(true);
  EXPECT_EQ(HostWinNewestShown(), first.win);
  {
    HwFeedTestWindow hidden(false);
    EXPECT_EQ(HostWinNewestShown(), first.win) << "a hidden window takes no input";
    HwFeedTestWindow dialog(true);
    EXPECT_EQ(HostWinNewestShown(), dialog.win);
  }
  EXPECT_EQ(HostWinNewestShown(), first.win);
}

std::mutex g_hwFeedTestLock;
std::vector<std::string> g_hwFeedTestLog;
void HwFeedTestSink(int, const wchar* text) {
  char line[512];
  StrUtf16ToUtf8(line, text, sizeof line);
  std::lock_guard<std::mutex> hold(g_hwFeedTestLock);
  if (std::string(line).rfind("HostWinFeed:", 0) == 0) g_hwFeedTestLog.push_back(line);
}

// The file is read as it grows: lines written before the window is shown
// wait for it; comments and blank lines are skipped; a bad or overlong line
// is logged with its number and the lines after it still come.
TEST(HostWinFeed, TheFileIsReadAsItGrowsIntoTheShownWindow) {
  const std::string path = ::testing::TempDir() + "hwfeed-input-" + std::to_string(getpid());
  std::ofstream(path) << "# the road\n\nkey 0x1C\nfly away\n" << std::string(600, 'x') << "\nkey 0x11 # W\n";
  {
    std::lock_guard<std::mutex> hold(g_hwFeedTestLock);
    g_hwFeedTestLog.clear();
  }
  LogAddSink(HwFeedTestSink);
  setenv(HOST_WIN_INPUT_VARIABLE, path.c_str(), 1);
  HostWinFeedFromEnvironment();
  unsetenv(HOST_WIN_INPUT_VARIABLE);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  HwFeedTestWindow w(true);
  auto collect = [&](size_t count) {
    std::vector<std::string> got;
    for (int i = 0; i < 500 && got.size() < count; ++i) {
      for (const std::string& m : HwFeedTestTake(w.win)) got.push_back(m);
      if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  };
  EXPECT_EQ(collect(4), (std::vector<std::string>{HwFeedTestMsg(HOST_MSG_KEYDOWN, 0x0D), HwFeedTestMsg(HOST_MSG_KEYUP, 0x0D),
                                                  HwFeedTestMsg(HOST_MSG_KEYDOWN, 'W'), HwFeedTestMsg(HOST_MSG_KEYUP, 'W')}));
  // A line written later, in two pieces: taken once it is whole.
  std::ofstream(path, std::ios::app) << "text o";
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(HwFeedTestTake(w.win), std::vector<std::string>{});
  std::ofstream(path, std::ios::app) << "k\n";
  EXPECT_EQ(collect(6), (std::vector<std::string>{HwFeedTestMsg(HOST_MSG_KEYDOWN, 'O'), HwFeedTestMsg(HOST_MSG_CHAR, 'o'),
                                                  HwFeedTestMsg(HOST_MSG_KEYUP, 'O'), HwFeedTestMsg(HOST_MSG_KEYDOWN, 'K'),
                                                  HwFeedTestMsg(HOST_MSG_CHAR, 'k'), HwFeedTestMsg(HOST_MSG_KEYUP, 'K')}));
  HostWinFeedStop();
  LogRemoveSink(HwFeedTestSink);
  std::remove(path.c_str());
  std::lock_guard<std::mutex> hold(g_hwFeedTestLock);
  EXPECT_EQ(g_hwFeedTestLog, (std::vector<std::string>{"HostWinFeed: input from " + path,
                                                       "HostWinFeed: line 4 is not an action; skipped",
                                                       "HostWinFeed: line 5 is longer than 512 bytes; skipped"}));
}

}  // namespace

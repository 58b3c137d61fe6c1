// Window shape, the desktop, cursor images and the sticky-keys stand-in.
#include "Host/Win/HostWinApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Moves and sizes as "message:x,y", in order of arrival. Proc appends while the call under test
// still runs, so a test can compare the list without pumping the queue.
std::vector<std::string> g_heard;

intptr_t Proc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // lParam packs two signed 16-bit halves. The int16_t casts bring negatives back: x = -5 travels
  // as 0xFFFB and would print as 65531 without them.
  if (message == HOST_MSG_MOVE || message == HOST_MSG_SIZE)
    g_heard.push_back(std::to_string(message) + ":" + std::to_string(int16_t(lParam & 0xFFFF)) + "," +
                      std::to_string(int16_t(lParam >> 16 & 0xFFFF)));
  return HostDefWindowProc(win, message, wParam, lParam);
}

struct Window {
  HWin win;
  Window() {
    HostWinDesc desc = {"shape", 10, 20, 64, 48, 0, Proc, 0};
    win = HostWinCreate(&desc);
    // Drops whatever creation itself reported, and what an earlier test left, so each test starts
    // from an empty list.
    g_heard.clear();
  }
  ~Window() {
    HostWinDestroy(win);
    HostMsg msg;
    // Empties the queue so that no message leaks into the next test; the limit ends the loop even
    // if messages keep coming.
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
  }
};

TEST(HostWinShape, ClientRectangleMovesAndSizesWithMessages) {
  Window w;
  ASSERT_TRUE(HostWinSetClientRect(w.win, -5, 30, 100, 50));
  // The move (3) must come before the size (5), and both within the call.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"3:-5,30", "5:100,50"}));
  int32_t x, y;
  uint32_t width, height;
  HostWinGetRect(w.win, &x, &y, &width, &height);
  EXPECT_EQ((std::vector<int64_t>{x, y, width, height}), (std::vector<int64_t>{-5, 30, 100, 50}));
  uint32_t bw, bh;
  ASSERT_TRUE(HostWinBackBuffer(w.win, &bw, &bh));
  EXPECT_EQ(bw, 100u);
  // Nothing changed: nothing heard; a zero size becomes 1 x 1.
  g_heard.clear();
  HostWinSetClientRect(w.win, -5, 30, 100, 50);
  EXPECT_TRUE(g_heard.empty());
  HostWinSetClientRect(w.win, -5, 30, 0, 0);
  // The position is unchanged, so a size comes without a move.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"5:1,1"}));
  EXPECT_FALSE(HostWinSetClientRect(0, 0, 0, 1, 1));
}

TEST(HostWinShape, StyleTextAndVisibility) {
  Window w;
  EXPECT_EQ(HostWinGetStyle(w.win), HOST_WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(HostWinIsVisible(w.win));
  HostWinSetStyle(w.win, HOST_WS_POPUP | HOST_WS_SYSMENU | HOST_WS_VISIBLE, true);
  EXPECT_TRUE(HostWinIsVisible(w.win));
  EXPECT_TRUE(HostWinIsTopMost(w.win));
  HostWinShow(w.win, false);
  // Hiding takes HOST_WS_VISIBLE out of the style itself; the other bits stay as they were set.
  EXPECT_EQ(HostWinGetStyle(w.win), HOST_WS_POPUP | HOST_WS_SYSMENU);
  const HostWinRect framed = HostWinFrameOf(HOST_WS_OVERLAPPEDWINDOW), bare = HostWinFrameOf(HOST_WS_POPUP);
  EXPECT_GT(framed.top, framed.left);
  EXPECT_EQ(bare.left + bare.top + bare.right + bare.bottom, 0);

  char text[6];
  EXPECT_EQ(HostWinGetText(w.win, text, sizeof text), 5u);
  EXPECT_STREQ(text, "shape");
  HostWinSetText(w.win, "a longer title");
  // The result is the full length, not what fitted: the title has 14 bytes, while the 6-byte
  // buffer takes "a lon" and the terminator.
  EXPECT_EQ(HostWinGetText(w.win, text, sizeof text), 14u);
  EXPECT_STREQ(text, "a lon");
  EXPECT_EQ(HostWinGetText(0, text, sizeof text), 0u);
  // With no window the buffer is still terminated, so the earlier "a lon" cannot be mistaken for a
  // title.
  EXPECT_STREQ(text, "");
}

TEST(HostWinShape, DisplayModeChangesReachEveryWindow) {
  Window w;
  // The mode outlives the window, so it is saved here and put back at the end for the tests that
  // follow.
  const HostDisplayMode before = HostGetDisplayMode();
  HostTestSetDisplayMode({800, 600, 16, 75});
  uint32_t sw, sh;
  HostScreenSize(&sw, &sh);
  EXPECT_EQ(sw, 800u);
  const HostWinRect work = HostWorkArea();
  EXPECT_EQ(work.right, 800);
  const HostWinRect panel = {0, 0, 800, 560};
  HostTestSetWorkArea(&panel);
  EXPECT_EQ(HostWorkArea().bottom, 560);
  HostTestSetWorkArea(nullptr);
  HostMsg msg;
  bool heard = false;
  // This message waits in the queue instead of reaching Proc directly. wParam is the colour depth,
  // and lParam has the width in its low 16 bits and the height above them: 800 | 600 << 16.
  for (int i = 0; i < 100 && HostPeekMessage(&msg, true); ++i)
    heard |= msg.message == HOST_MSG_DISPLAYCHANGE && msg.wParam == 16 && msg.lParam == (800 | 600 << 16);
  EXPECT_TRUE(heard);
  HostTestSetDisplayMode(before);
}

TEST(HostWinShape, CursorImages) {
  Window w;
  uint16_t pixels[32 * 32];
  for (uint32_t i = 0; i < 32 * 32; ++i) pixels[i] = uint16_t(i);
  HostCursorDesc desc{};
  desc.andMask[0] = 0x80;
  desc.bitsPerPixel = 16;
  desc.pixels = pixels;
  // 31 is the last valid column of a 32-pixel image; the hotspot of 32 tried below is the first
  // one refused.
  desc.hotX = 31;
  HCursorImage cursor = HostCursorCreate(&desc);
  ASSERT_NE(cursor, 0u);
  HostCursorDesc bad = desc;
  bad.bitsPerPixel = 24;
  EXPECT_EQ(HostCursorCreate(&bad), 0u);
  bad = desc;
  bad.hotY = 32;
  EXPECT_EQ(HostCursorCreate(&bad), 0u);

  HostCursorDesc read;
  // Room for 32 x 32 pixels of 4 bytes; the 16-bit image read here fills 2048 of them.
  uint8_t copy[4096];
  ASSERT_TRUE(HostCursorRead(cursor, &read, copy));
  EXPECT_EQ(read.andMask[0], 0x80);
  EXPECT_EQ(std::memcmp(copy, pixels, sizeof pixels), 0);
  // The current shape and the window's class cursor are held separately, so destroying the image
  // has to clear both.
  HostCursorSetShape(cursor);
  HostWinSetClassCursor(w.win, cursor);
  EXPECT_EQ(HostCursorGetShape(), cursor);
  EXPECT_EQ(HostWinGetClassCursor(w.win), cursor);
  // A destroyed cursor is neither shown nor any window's.
  EXPECT_TRUE(HostCursorDestroy(cursor));
  EXPECT_EQ(HostCursorGetShape(), 0u);
  EXPECT_EQ(HostWinGetClassCursor(w.win), 0u);
  EXPECT_FALSE(HostCursorDestroy(cursor));
  // A stale handle must not bring the destroyed image back.
  HostCursorSetShape(cursor);
  EXPECT_EQ(HostCursorGetShape(), 0u);
}

TEST(HostWinShape, CursorClipAndStickyKeys) {
  const HostWinRect clip = {10, 20, 30, 40};
  HostCursorSetClip(&clip);
  int32_t l, t, r, b;
  HostCursorGetClip(&l, &t, &r, &b);
  EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{10, 20, 30, 40}));
  HostCursorSetClip(nullptr);
  HostCursorGetClip(&l, &t, &r, &b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(HostStickyKeysGet(), 0u);
  HostStickyKeysSet(HOST_STICKYKEYS_HOTKEY);
  EXPECT_EQ(HostStickyKeysGet(), HOST_STICKYKEYS_HOTKEY);
  // The flags belong to the process, and this test expects 0 when it starts, so they go back to 0.
  HostStickyKeysSet(0);
}

TEST(HostWinShape, AltEnterAndAltAloneMakeTheKeyMenuCommand) {
  Window w;
  struct Case {
    uint32_t scan;
    intptr_t command;
    bool sysChar;
  };
  // Scan code 0x1C is Alt+Enter: the command carries '\r' and a system character comes too. Scan
  // code 0 is Alt pressed alone: the command carries 0 and no character comes.
  for (const Case& c : {Case{0x1C, '\r', true}, Case{0, 0, false}}) {
    ASSERT_TRUE(HostInjectAltKey(w.win, c.scan));
    HostMsg msg;
    bool command = false, sysChar = false;
    for (int i = 0; i < 100 && HostPeekMessage(&msg, true); ++i) {
      // Plain assignment lets the last key menu command decide, so a wrong one after a right one
      // still fails.
      if (msg.message == HOST_MSG_SYSCOMMAND && msg.wParam == HOST_SC_KEYMENU) command = msg.lParam == c.command;
      sysChar |= msg.message == HOST_MSG_SYSCHAR;
      // A paint comes after the posted messages, so nothing more is due.
      if (msg.message == HOST_MSG_PAINT) break;
    }
    EXPECT_TRUE(command) << c.scan;
    EXPECT_EQ(sysChar, c.sysChar) << c.scan;
    EXPECT_FALSE(HostKeyIsDown(HOST_VK_MENU));
  }
}

}  // namespace

/*
 * These tests feed window messages into the input queue and check the records that come out. Some
 * call OsInputTranslate on a single message, some post messages and read them back, and some
 * inject keys and characters through a host window whose procedure feeds the queue. The queue, the
 * held buttons and the mouse capture are state shared by the whole process, so each test on the
 * OsInput fixture starts from a reset. Messages leave the queue by being read or by
 * OsInputCompact, and the later tests check which of the two frees a block or carries out a close
 * request.
 */
#include "Platform/Os/OsInputApi.h"

#include "Base/rtl/MemApi.h"

#include "Host/Win/HostWinApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The game window's procedure: every message goes to the input queue.
intptr_t GameProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A zero from OsInputImeMessage ends the handling here. A close request also stops here after it
  // is queued, because the tests expect the window to live until that request is read or dropped
  // by compaction.
  if (!OsInputImeMessage(win, message, wParam, lParam) || message == HOST_MSG_CLOSE) return 0;
  return HostDefWindowProc(win, message, wParam, lParam);
}

// Reads the queue until it is empty, so a test can count records from zero. This also discards
// whatever was queued earlier, so make the windows before posting anything.
HWin MakeGameWindow() {
  HostWinDesc desc = {"game", 0, 0, 320, 200, 0, GameProc, 0};
  HWin win = HostWinCreate(&desc);
  OsInputRecord r;
  while (OsNextInput(&r)) {
  }  // the creation message
  return win;
}

// Packs a key message's lParam: repeat count 1 in the low bits, the scan code from bit 16 and the
// two flags. KeyBits(0x1E, false) is 0x1E0001.
intptr_t KeyBits(uint32_t scan, bool extended, bool repeat = false) {
  return intptr_t((scan << 16) | (extended ? HOST_KEY_EXTENDED : 0) | (repeat ? HOST_KEY_WAS_DOWN : 0) | 1);
}

// Packs x into the low 16 bits and y into the next 16. The masks keep a negative x from spilling
// into y: Point(-5, 7) is 0x0007FFFB.
intptr_t Point(int32_t x, int32_t y) { return intptr_t((uint32_t(x) & 0xFFFF) | (uint32_t(y) & 0xFFFF) << 16); }

// Resets on both sides of a test, so a queue or held button left by one test cannot change the
// result of the next.
class OsInput : public ::testing::Test {
 protected:
  void SetUp() override { OsInputTestReset(); }
  void TearDown() override {
    // A test that stops at a failed ASSERT skips its own clean-up, so the capture is let go here.
    // This comes before the reset because a capture change can itself queue a message.
    HostReleaseCapture();
    OsInputTestReset();
  }
  // Messages that yield no record are skipped by OsNextInput, so the size of the result counts
  // records, not queued messages.
  std::vector<OsInputRecord> ReadAll() {
    std::vector<OsInputRecord> out;
    OsInputRecord r;
    while (OsNextInput(&r)) out.push_back(r);
    return out;
  }
};

TEST(OsKeyTable, BothOrdersHoldTheSameRows) {
  uint32_t nKey, nVk;
  const OsKeyRow* byKey = OsKeyTableByKey(&nKey);
  const OsKeyRow* byVk = OsKeyTableByVk(&nVk);
  ASSERT_EQ(nKey, nVk);
  for (uint32_t i = 0; i < nKey; ++i) {
    // The first row has no row before it. Strictly rising values also rule out duplicate rows.
    if (i) {
      EXPECT_LT(byKey[i - 1].key, byKey[i].key);
      EXPECT_LT(byVk[i - 1].vk, byVk[i].vk);
    }
    // Print Screen has no row in the table, yet the next test expects code 16 for it, found by
    // wParam.
    EXPECT_NE(byKey[i].key, uint32_t(OS_KEY_PRINT_SCREEN));
    EXPECT_LT(byKey[i].key, uint32_t(OS_KEY_OTHER));
    bool found = false;
    // The counts are equal and the byKey rows are distinct, so finding each of them in byVk proves
    // that both tables hold the same set.
    for (uint32_t j = 0; j < nVk; ++j) found |= byVk[j].vk == byKey[i].vk && byVk[j].key == byKey[i].key;
    EXPECT_TRUE(found) << "key " << byKey[i].key;
  }
}

TEST(OsKeyTable, ScanCodesGiveKeyCodes) {
  // The scan code and the extended flag decide together: with wParam 0x25, scan 0x4B gives 29
  // (Left arrow) when extended and 99 (keypad 4) when not. Print Screen comes with scan 0 and is
  // known by its wParam, while scan 0 with another wParam gives 116, the code for an unknown key.
  struct Case {
    const char* name;
    uintptr_t wParam;
    uint32_t scan;
    bool extended;
    uint32_t key;
  } cases[] = {
      {"A", 0x41, 0x1E, false, 65},          {"1", 0x31, 0x02, false, 49},
      {"Left arrow", 0x25, 0x4B, true, 29},  {"keypad 4", 0x25, 0x4B, false, 99},
      {"Delete", 0x2E, 0x53, true, 19},      {"keypad .", 0x2E, 0x53, false, 92},
      {"Enter", 0x0D, 0x1C, false, 20},      {"keypad Enter", 0x0D, 0x1C, true, 105},
      {"/", 0xBF, 0x35, false, 15},          {"keypad /", 0x6F, 0x35, true, 93},
      {"Ctrl", 0x11, 0x1D, false, 1},        {"right Ctrl", 0x11, 0x1D, true, 115},
      {"Alt", 0x12, 0x38, false, 0},         {"right Alt", 0x12, 0x38, true, 114},
      {"right Shift", 0x10, 0x36, false, 2}, {"Num Lock", 0x90, 0x45, true, 11},
      {"F4", 0x73, 0x3E, false, 35},         {"F12", 0x7B, 0x58, false, 43},
      {"Print Screen by wParam", 0x2C, 0x00, false, 16},
      {"Windows key: unknown", 0x5B, 0x5B, true, 116},
      {"scan 0: unknown", 0xFF, 0x00, false, 116},
      {"Num Lock scan without its flag", 0x90, 0x45, false, 116},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsInputKeyFromScan(c.wParam, KeyBits(c.scan, c.extended)), c.key) << c.name;
  }
}

TEST(OsKeyTable, KeyCharacters) {
  EXPECT_EQ(OsInputKeyChar(65), uint32_t('A'));
  EXPECT_EQ(OsInputKeyChar(15), uint32_t('/'));
  EXPECT_EQ(OsInputKeyChar(21), uint32_t(' '));
  EXPECT_EQ(OsInputKeyChar(94), uint32_t('*'));
  EXPECT_EQ(OsInputKeyChar(29), 0u);  // Left arrow prints nothing
  EXPECT_EQ(OsInputKeyChar(16), 0u);  // not in the table
  EXPECT_EQ(OsInputKeyChar(116), 0u);
  // A code far past the table gives 0 as well, so 0 covers keys that print nothing, keys without a
  // row and codes out of range.
  EXPECT_EQ(OsInputKeyChar(500), 0u);
}

TEST_F(OsInput, KeyQueriesFollowTheKeyboard) {
  HWin win = MakeGameWindow();
  EXPECT_EQ(OsKeyIsDown(OS_KEY_SHIFT), 0);
  HostInjectKey(win, 0x2A, false, true);  // left Shift
  EXPECT_EQ(OsKeyIsDown(OS_KEY_SHIFT), 1);
  EXPECT_EQ(OsInputIsModifierDown(OS_KEY_SHIFT), 1);
  HostInjectKey(win, 0x2A, false, false);
  EXPECT_EQ(OsInputIsModifierDown(OS_KEY_SHIFT), 0);
  // The toggle may be on or off when the test starts, so the test notes the state and checks only
  // that it flipped.
  int caps = OsInputKeyToggled(OS_KEY_CAPS_LOCK);
  HostInjectKey(win, 0x3A, false, true);
  HostInjectKey(win, 0x3A, false, true);  // a repeat does not toggle again
  HostInjectKey(win, 0x3A, false, false);
  EXPECT_EQ(OsInputKeyToggled(OS_KEY_CAPS_LOCK), !caps);
  // Each query serves only certain keys and asserts on others, so a caller cannot take a
  // meaningless 0 for "not down".
  EXPECT_XQ_ASSERT(OsKeyIsDown(OS_KEY_A), "OsKeyIsDown");
  EXPECT_XQ_ASSERT(OsInputIsModifierDown(OS_KEY_CTRL), "only Shift");
  EXPECT_XQ_ASSERT(OsInputKeyToggled(OS_KEY_NUM_LOCK), "only Caps Lock");
  HostWinDestroy(win);
}

// One message into one input record, or none.
TEST_F(OsInput, TranslationTable) {
  // got is the expected return value of OsInputTranslate, and want lists kind, x, y, value, flags
  // and attached block. Signed halves matter: the wheel row's 0xFF88 reads as -120. Buttons are
  // numbered left 0, middle 1, right 2, and the extra buttons 1 and 2 become 3 and 4. Alt+Enter
  // yields nothing when pressed but does yield a record when released.
  struct Case {
    const char* name;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int got;
    OsInputRecord want;
  } cases[] = {
      {"char", HOST_MSG_CHAR, 'a', 1, 1, {0, 0, 0, 'a', 0, nullptr}},
      {"char repeat", HOST_MSG_CHAR, 0x263A, HOST_KEY_WAS_DOWN, 1, {0, 0, 0, 0x263A, 0x4000, nullptr}},
      {"char high half ignored", HOST_MSG_CHAR, 0x10041, 1, 1, {0, 0, 0, 'A', 0, nullptr}},
      {"control char", HOST_MSG_CHAR, 31, 1, 0, {}},
      {"delete char", HOST_MSG_CHAR, 127, 1, 0, {}},
      {"second source char", OS_MSG_CHAR, 'b', 0, 1, {7, 0, 0, 'b', 0, nullptr}},
      {"device arrival", HOST_MSG_DEVICECHANGE, 0x8000, 0, 1, {1, 0, 0, 1, 0, nullptr}},
      {"device removal", HOST_MSG_DEVICECHANGE, 0x8004, 0, 1, {1, 0, 0, 0, 0, nullptr}},
      {"other device change", HOST_MSG_DEVICECHANGE, 7, 0, 0, {}},
      {"presented", OS_MSG_PRESENTED, 0, 0, 1, {2, 0, 0, 0, 0, nullptr}},
      {"device reset", OS_MSG_DEVICE_RESET, 0, 0, 1, {3, 0, 0, 0, 0, nullptr}},
      {"key down", HOST_MSG_KEYDOWN, 0x41, KeyBits(0x1E, false), 1, {13, 0, 0, 65, 0, nullptr}},
      {"key repeat", HOST_MSG_KEYDOWN, 0x41, KeyBits(0x1E, false, true), 1, {13, 0, 0, 65, 0x4000, nullptr}},
      {"key up", HOST_MSG_KEYUP, 0x25, KeyBits(0x4B, true), 1, {14, 0, 0, 29, 0, nullptr}},
      {"Alt+Enter", HOST_MSG_SYSKEYDOWN, 0x0D, KeyBits(0x1C, false), 0, {}},
      {"Alt+F4", HOST_MSG_SYSKEYDOWN, 0x73, KeyBits(0x3E, false), 0, {}},
      {"Alt+F5", HOST_MSG_SYSKEYDOWN, 0x74, KeyBits(0x3F, false), 1, {13, 0, 0, 36, 0, nullptr}},
      {"Alt+Enter release", HOST_MSG_SYSKEYUP, 0x0D, KeyBits(0x1C, false), 1, {14, 0, 0, 20, 0, nullptr}},
      {"input method key", HOST_MSG_KEYDOWN, 229, KeyBits(0x1E, false), 0, {}},
      {"focus lost", HOST_MSG_KILLFOCUS, 0, 0, 1, {15, 0, 0, 0, 0, nullptr}},
      {"focus gained", HOST_MSG_SETFOCUS, 0, 0, 1, {25, 0, 0, 0, 0, nullptr}},
      {"mouse leave", HOST_MSG_MOUSELEAVE, 0, 0, 1, {17, 0, 0, 0, 0, nullptr}},
      {"wheel", HOST_MSG_MOUSEWHEEL, uintptr_t(0xFF88) << 16, Point(10, 20), 1, {21, 10, 20, -120, 0, nullptr}},
      {"window moved", HOST_MSG_MOVE, 0, Point(-5, 7), 1, {22, -5, 7, 0, 0, nullptr}},
      {"app active", HOST_MSG_ACTIVATEAPP, 1, 0, 1, {23, 0, 0, 1, 0, nullptr}},
      {"deactivated (minimised)", HOST_MSG_ACTIVATE, 0x10000, 0, 1, {24, 0, 0, 0, 0, nullptr}},
      {"activated by click", HOST_MSG_ACTIVATE, 2, 0, 1, {24, 0, 0, 1, 0, nullptr}},
      {"size", HOST_MSG_SIZE, 0, Point(640, 480), 1, {26, 640, 480, 0, 0, nullptr}},
      {"timer", HOST_MSG_TIMER, 1, 0, 1, {27, 0, 0, 0, 0, nullptr}},
      {"left double click", HOST_MSG_LBUTTONDBLCLK, 0, Point(3, 4), 1, {16, 3, 4, 0, 1, nullptr}},
      {"right down", HOST_MSG_RBUTTONDOWN, 0, Point(3, 4), 1, {16, 3, 4, 2, 0, nullptr}},
      {"middle up", HOST_MSG_MBUTTONUP, 0, Point(-1, 4), 1, {19, -1, 4, 1, 0, nullptr}},
      {"first extra button", HOST_MSG_XBUTTONDOWN, 1u << 16, 0, 1, {16, 0, 0, 3, 0, nullptr}},
      {"second extra button", HOST_MSG_XBUTTONDOWN, 2u << 16, 0, 1, {16, 0, 0, 4, 0, nullptr}},
      {"capture change with no button held", HOST_MSG_CAPTURECHANGED, 0, 0, 0, {}},
      {"composition without an input method", HOST_MSG_IME_COMPOSITION, 0, 0, 0, {}},
      {"input-method program message", 0x8005, 0, 0, 0, {}},
      {"anything else", 0x0400, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    // Rows must not see each other's state: several press a button and never release it, which
    // would make the row "capture change with no button held" fail.
    OsInputTestReset();
    OsMsgRecord msg = {0, c.message, c.wParam, c.lParam, 0};
    OsInputRecord got;
    // A wrong count ends the test, and a row that expects no record skips the field checks,
    // because got then holds nothing to compare.
    ASSERT_EQ(OsInputTranslate(&msg, &got), c.got) << c.name;
    if (!c.got) continue;
    EXPECT_EQ(got.kind, c.want.kind) << c.name;
    EXPECT_EQ(got.x, c.want.x) << c.name;
    EXPECT_EQ(got.y, c.want.y) << c.name;
    EXPECT_EQ(got.value, c.want.value) << c.name;
    EXPECT_EQ(got.flags, c.want.flags) << c.name;
  }
}

TEST_F(OsInput, ButtonsTakeTheCaptureOnceInAnyOrder) {
  HWin win = MakeGameWindow();
  // Both release orders must behave alike, whichever button went down first.
  for (bool rightFirst : {false, true}) {
    int takes = 0, releases = 0;
    HWin before = HostGetCapture();
    // Posts and reads one message at a time, so the capture can be looked at after each step. A
    // failed ASSERT in here leaves only the lambda, not the test.
    auto press = [&](uint32_t message) {
      OsMsgRecord m = {win, message, 0, Point(1, 1), 0};
      OsInputPostMessage(&m);
      std::vector<OsInputRecord> got = ReadAll();
      ASSERT_EQ(got.size(), 1u);  // the capture change queued on release yields nothing
      HWin now = HostGetCapture();
      // Counts changes, not calls: none to win is a take, held to none is a release. The right
      // press finds the capture already with win and adds nothing.
      takes += !before && now == win;
      releases += before && !now;
      before = now;
    };
    press(HOST_MSG_LBUTTONDOWN);
    press(HOST_MSG_RBUTTONDOWN);
    press(rightFirst ? HOST_MSG_RBUTTONUP : HOST_MSG_LBUTTONUP);
    press(rightFirst ? HOST_MSG_LBUTTONUP : HOST_MSG_RBUTTONUP);
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(releases, 1);
  }
  HostWinDestroy(win);
}

TEST_F(OsInput, LosingTheCaptureWhileHoldingReportsIt) {
  HWin win = MakeGameWindow();
  HWin other = MakeGameWindow();
  OsMsgRecord down = {win, HOST_MSG_LBUTTONDOWN, 0, Point(1, 1), 0};
  OsInputPostMessage(&down);
  // The press is read first, so the one record found later can only come from the capture change.
  // With no button held that change yields nothing, as the table above shows.
  ASSERT_EQ(ReadAll().size(), 1u);
  HostSetCapture(other);  // another window takes the mouse
  std::vector<OsInputRecord> got = ReadAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, uint32_t(OS_INPUT_CAPTURE_LOST));
  HostWinDestroy(other);
  HostWinDestroy(win);
}

TEST_F(OsInput, ReadingEmptiesTheQueueAndSkipsUselessRecords) {
  HWin win = MakeGameWindow();
  OsInputImeMessage(win, HOST_MSG_CHAR, 5, 0);  // yields nothing
  OsInputImeMessage(win, HOST_MSG_CHAR, 'x', 0);
  OsInputImeMessage(win, HOST_MSG_CHAR, 'y', 0);
  OsInputRecord r;
  ASSERT_EQ(OsNextInput(&r), 1);
  EXPECT_EQ(r.value, 'x');
  // One record took two queue entries: the control character at position 0, skipped, and 'x' at
  // position 1.
  EXPECT_EQ(OsInputReadPos(), 2u);
  ASSERT_EQ(OsNextInput(&r), 1);
  EXPECT_EQ(OsInputQueuedCount(), 0u);  // the last read empties it at once
  EXPECT_EQ(OsNextInput(&r), 0);
  EXPECT_XQ_ASSERT(OsNextInput(nullptr), "null record");
  HostWinDestroy(win);
}

TEST_F(OsInput, CompactionDropsWhatTwoFramesLeftUnread) {
  HWin win = MakeGameWindow();
  OsInputImeMessage(win, HOST_MSG_CHAR, 'a', 0);
  OsInputImeMessage(win, HOST_MSG_CHAR, 'b', 0);
  OsInputCompact(win);  // frame 1: remembers the level
  EXPECT_EQ(OsInputQueuedCount(), 2u);
  OsInputImeMessage(win, HOST_MSG_CHAR, 'c', 0);
  OsInputCompact(win);  // frame 2: nothing older than two frames yet
  EXPECT_EQ(OsInputQueuedCount(), 3u);
  OsInputCompact(win);  // frame 3: 'a' and 'b' were there two compactions ago
  EXPECT_EQ(OsInputQueuedCount(), 1u);
  // 'c' arrived between frames 1 and 2, so it was present at frame 2 and goes now, at frame 4.
  OsInputCompact(win);
  EXPECT_EQ(OsInputQueuedCount(), 0u);
  OsInputRecord r;
  EXPECT_EQ(OsNextInput(&r), 0);

  // What was read goes at the next compaction.
  OsInputImeMessage(win, HOST_MSG_CHAR, 'd', 0);
  OsInputImeMessage(win, HOST_MSG_CHAR, 'e', 0);
  ASSERT_EQ(OsNextInput(&r), 1);
  // 'd' has been read and 'e' has not. The compaction removes 'd' and moves the read position from
  // 1 back to 0, so 'e' is neither lost nor skipped.
  OsInputCompact(win);
  EXPECT_EQ(OsInputQueuedCount(), 1u);
  EXPECT_EQ(OsInputReadPos(), 0u);
  ASSERT_EQ(OsNextInput(&r), 1);
  EXPECT_EQ(r.value, 'e');
  HostWinDestroy(win);
}

// Input-method messages carry blocks their translation takes over: one dropped
// unread, by compaction or by a full queue, is translated and its block freed.
int g_translated = 0;
// Stands in for an input method's translation. It counts its calls and passes the block from
// lParam to the record, so whoever receives the record must free the block.
int AttachBlock(const OsMsgRecord* msg, OsInputRecord* out) {
  ++g_translated;
  out->kind = 12;
  out->attached = reinterpret_cast<OsInputAttached*>(msg->lParam);
  return 1;
}
// Allocates the header plus 8 bytes, and size counts only those 8. The block must come from
// MemAlloc because it is freed with MemFree. Once posted, it belongs to the queue.
void PostBlock(HWin win, uint32_t message) {
  auto* block = static_cast<OsInputAttached*>(MemAlloc(sizeof(OsInputAttached) + 8, 0, __FILE__, __LINE__));
  block->size = 8;
  const OsMsgRecord msg = {win, message, 0, reinterpret_cast<intptr_t>(block), 0};
  OsInputPostMessage(&msg);
}

TEST_F(OsInput, InputMethodBlocksDroppedUnreadAreFreed) {
  OsImeLayer layer{};
  layer.translate = AttachBlock;
  OsInputSetImeLayer(&layer);
  HWin win = MakeGameWindow();
  // Zeroed after the window is made, so only the blocks posted below are counted.
  g_translated = 0;
  PostBlock(win, OS_MSG_IME_FIRST);
  PostBlock(win, OS_MSG_IME_FIRST + 3);
  OsInputCompact(win);
  OsInputCompact(win);
  EXPECT_EQ(g_translated, 0);
  OsInputCompact(win);  // both were there two compactions ago, never read
  EXPECT_EQ(OsInputQueuedCount(), 0u);
  EXPECT_EQ(g_translated, 2);

  // A full queue drops what comes next, block and all; a read block is the reader's.
  for (uint32_t i = 0; i < 65536; ++i) OsInputImeMessage(win, HOST_MSG_CHAR, 'a', 0);
  g_translated = 0;
  // The 65536 characters have filled the queue, so this block is refused. It is translated during
  // the post itself, without a read or a compaction, because nothing else would free it.
  PostBlock(win, OS_MSG_IME_LAST);
  EXPECT_EQ(g_translated, 1);
  OsInputTestReset();
  // The layer is installed again after the reset, since the next block needs it to be translated.
  OsInputSetImeLayer(&layer);
  PostBlock(win, OS_MSG_IME_LAST);
  OsInputRecord r;
  ASSERT_EQ(OsNextInput(&r), 1);
  ASSERT_NE(r.attached, nullptr);
  MemFree(r.attached);
  OsInputCompact(win);
  OsInputCompact(win);
  OsInputCompact(win);
  // One translation came from the full queue and one from the read. A third would hand out a block
  // that has already been freed.
  EXPECT_EQ(g_translated, 2);  // the read one is not translated again
  // layer is a local variable, so it is taken out of use before the test returns.
  OsInputSetImeLayer(nullptr);
  HostWinDestroy(win);
}

TEST_F(OsInput, AnUnreadCloseStillDestroysTheWindow) {
  HWin win = MakeGameWindow();
  OsInputImeMessage(win, HOST_MSG_CHAR, 'a', 0);
  OsInputImeMessage(win, HOST_MSG_CLOSE, 0, 0);
  OsInputImeMessage(win, HOST_MSG_CHAR, 'b', 0);
  OsInputCompact(win);
  OsInputCompact(win);
  EXPECT_TRUE(HostWinIsWindow(win));
  // The third compaction finds the close request two compactions old. It carries the request out
  // instead of just dropping it, or the user's click on the close button would be lost.
  OsInputCompact(win);
  EXPECT_FALSE(HostWinIsWindow(win));
  OsInputRecord left;
  EXPECT_EQ(OsNextInput(&left), 0);  // 'b' went with it

  // Read, the close destroys the window at once.
  HWin second = MakeGameWindow();
  OsInputImeMessage(second, HOST_MSG_CLOSE, 0, 0);
  OsInputRecord r;
  // A close request yields no record, so the read returns 0 although it has destroyed the window.
  EXPECT_EQ(OsNextInput(&r), 0);
  EXPECT_FALSE(HostWinIsWindow(second));

  // A close request read while later input waits is not carried out again by
  // a compaction: one without a window would otherwise end the game window.
  HWin game = MakeGameWindow();
  OsMsgRecord close = {0, HOST_MSG_CLOSE, 0, 0, 0};
  OsInputPostMessage(&close);
  OsInputImeMessage(game, HOST_MSG_CHAR, 'c', 0);
  // 'd' stays unread on purpose. Reading the last entry would empty the queue, and the compactions
  // below would never meet the close request that was already read.
  OsInputImeMessage(game, HOST_MSG_CHAR, 'd', 0);
  ASSERT_EQ(OsNextInput(&r), 1);
  EXPECT_EQ(r.value, 'c');
  OsInputCompact(game);
  OsInputCompact(game);
  OsInputCompact(game);
  EXPECT_TRUE(HostWinIsWindow(game));
  HostWinDestroy(game);
}

TEST_F(OsInput, AQueueNobodyReadsIsBounded) {
  HWin win = MakeGameWindow();
  for (int i = 0; i < 70000; ++i) OsInputImeMessage(win, HOST_MSG_CHAR, 'a', 0);
  // Of 70000 characters, the last 4464 are refused.
  EXPECT_EQ(OsInputQueuedCount(), 65536u);
  OsInputImeMessage(win, HOST_MSG_CLOSE, 0, 0);  // a close request is never refused
  EXPECT_EQ(OsInputQueuedCount(), 65537u);
  OsInputCompact(win);
  OsInputCompact(win);
  OsInputCompact(win);
  EXPECT_FALSE(HostWinIsWindow(win));
}

TEST_F(OsInput, PumpDispatchesAndReportsQuit) {
  HWin win = MakeGameWindow();
  int quit = 0;
  // The result tells whether messages were handled, not whether there is input: the paint gives 1
  // here but leaves no record to read.
  EXPECT_EQ(OsPumpMessages(&quit), 1);  // the first paint
  OsInputRecord r;
  EXPECT_EQ(OsNextInput(&r), 0);
  EXPECT_EQ(OsPumpMessages(&quit), 0);
  HostInjectChar(win, 'q', false);
  EXPECT_EQ(OsPumpMessages(&quit), 1);
  EXPECT_EQ(quit, 0);
  ASSERT_EQ(OsNextInput(&r), 1);
  EXPECT_EQ(r.value, 'q');
  HostPostQuitMessage(0);
  // The quit message counts as handled too, so the result is 1 and only the quit flag tells the
  // caller to stop.
  EXPECT_EQ(OsPumpMessages(&quit), 1);
  EXPECT_EQ(quit, 1);
  HostWinDestroy(win);
}

TEST_F(OsInput, MouseLookReportsMovementFromTheCentre) {
  HostTestSetScreenSize(1000, 800);
  HWin win = MakeGameWindow();
  HostWinMove(win, 100, 50);
  // This is the position that the release must bring back.
  HostCursorSetPos(130, 70);
  ASSERT_EQ(OsInputCaptureMouse(), 1);
  // A second capture must not save the cursor position again, or the release would return it to
  // 500, 400 instead of 130, 70.
  EXPECT_EQ(OsInputCaptureMouse(), 1);  // already captured
  int32_t x, y;
  HostCursorGetPos(&x, &y);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 400);
  // Client 410, 345 plus the window's origin 100, 50 is screen 510, 395. Less the screen centre
  // 500, 400, that is a movement of 10, -5.
  OsMsgRecord move = {win, HOST_MSG_MOUSEMOVE, 0, Point(410, 345), 0};  // screen 510, 395
  OsInputRecord r;
  ASSERT_EQ(OsInputTranslate(&move, &r), 1);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, -5);
  HostCursorGetPos(&x, &y);
  EXPECT_EQ(x, 500);  // back at the centre
  OsInputReleaseMouse();
  HostCursorGetPos(&x, &y);
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 70);
  // Showing the cursor raises its count by one, so a result of 1 means the count was 0 before. The
  // next line takes the extra step back.
  EXPECT_EQ(HostCursorShow(true), 1);  // shown again: the count is back where it was
  HostCursorShow(false);
  ASSERT_EQ(OsInputTranslate(&move, &r), 1);
  EXPECT_EQ(r.x, 410);  // a client position again
  HostWinDestroy(win);
}

}  // namespace

/*
 * Drives windows through creation, input, timers, painting, closing and slot reuse on the host
 * layer. The fixture fixes the screen size and resets input, a recording window object notes what
 * it is told, and Settle pumps waiting messages so that the checks see a finished state. Input is
 * injected by native handle and comes back through the pump as records. Painting is asked for with
 * OsWindowRedraw, which has run the paint closure by the time it returns, so results that the
 * closure stores in the test's locals can be checked on the next line.
 */
#include "Platform/Os/OsWindowApi.h"

#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "support/Png.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The owner's side of a window: idle calls are counted, input is kept in order of arrival, and a
// paint is handed on to a closure that a test may replace between two redraws.
class TestWindow : public COsWindow {
 public:
  std::function<void(TestWindow*, uint8_t*, uint32_t)> paint;
  std::vector<OsInputRecord> inputs;
  int idles = 0;
  uint32_t paintWidth = 0;
  void OnIdle() override { ++idles; }
  void OnInput(const OsInputRecord& r) override { inputs.push_back(r); }
  void OnPaint(uint8_t* pixels, uint32_t width) override {
    // Noted before the closure is looked at, so a test that sets no closure still learns the
    // width.
    paintWidth = width;
    if (paint) paint(this, pixels, width);
  }
};

// Centring depends on the screen size, so a known one is set before each test; a test that needs
// another sets it afterwards. Input is reset on both sides, so that keys or buttons left held do
// not leak into a neighbouring test.
class OsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
  }
  void TearDown() override { OsInputTestReset(); }
  // Runs the pump until nothing waits (idle calls then return at once).
  void Settle() {
    // The cap of 50 rounds ends the loop even if handling a message keeps raising new ones; Settle
    // then returns with messages still waiting.
    for (int i = 0; i < 50; ++i) {
      HostMsg m;
      if (!HostPeekMessage(&m, false)) return;
      OsWindowPump(false);
    }
  }
};

// 301 is 75 * 4 + 1 and becomes 304, 198 is 49 * 4 + 2 and becomes 200. The position follows from
// the rounded size: x is (1024 - 304) / 2 = 360 and y is (768 - 200) / 2 = 284.
TEST_F(OsWindow, SizesRoundUpToMultiplesOfFour) {
  TestWindow w;
  OsWindowCreate(&w, "Update", 301, 198, true);
  Settle();
  EXPECT_EQ(w.paintWidth, 304u);
  uint32_t width, height;
  ASSERT_NE(HostWinBackBuffer(OsWindowHandle(&w), &width, &height), nullptr);
  EXPECT_EQ(width, 304u);
  EXPECT_EQ(height, 200u);
  int32_t x, y;
  HostWinGetRect(OsWindowHandle(&w), &x, &y, nullptr, nullptr);
  EXPECT_EQ(x, (1024 - 304) / 2);  // centred
  EXPECT_EQ(y, (768 - 200) / 2);
  EXPECT_EQ(OsWindowLastHandle(), OsWindowHandle(&w));
}

TEST_F(OsWindow, FreedSlotsAreReused) {
  auto a = std::make_unique<TestWindow>();
  TestWindow b, c;
  OsWindowCreate(a.get(), "a", 40, 40, false);
  OsWindowCreate(&b, "b", 40, 40, false);
  // Read while the object still exists. Later c gets this slot although b was created after a, and
  // the last handle follows the latest creation, not the highest slot.
  int32_t freed = a->Slot();
  a.reset();  // destroying the object frees its slot
  OsWindowCreate(&c, "c", 40, 40, false);
  EXPECT_EQ(c.Slot(), freed);
  EXPECT_EQ(OsWindowLastHandle(), OsWindowHandle(&c));
  // A closed window keeps its slot; the pump then skips it.
  EXPECT_EQ(OsWindowClose(&b), 1);
  EXPECT_EQ(OsWindowClose(&b), 0);
  EXPECT_GE(b.Slot(), 0);
  EXPECT_EQ(OsWindowHandle(&b), 0u);
  Settle();
  EXPECT_EQ(OsWindowPump(false), 1);
  EXPECT_EQ(b.idles, 0);
  EXPECT_EQ(c.idles, 1);
}

TEST_F(OsWindow, PumpWithoutWaitReturnsAfterTheIdleCalls) {
  EXPECT_EQ(OsWindowPump(false), 0);  // no window
  TestWindow a, b;
  OsWindowCreate(&a, "a", 20, 20, false);
  OsWindowCreate(&b, "b", 20, 20, false);
  Settle();
  int before = a.idles;
  EXPECT_EQ(OsWindowPump(false), 1);
  EXPECT_EQ(a.idles, before + 1);
  EXPECT_EQ(b.idles, before + 1);
  // An idle call that closes the last window does not leave the pump waiting.
  struct Closer : TestWindow {
    void OnIdle() override { OsWindowClose(this); }
  } closer;
  // With these two gone the closer is the only window, so its idle call closes the last one. The
  // first pump still reports 1, and the next finds no open window and reports 0 without waiting.
  OsWindowDestroy(&a);
  OsWindowDestroy(&b);
  OsWindowCreate(&closer, "c", 20, 20, false);
  Settle();
  EXPECT_EQ(OsWindowPump(true), 1);
  EXPECT_EQ(OsWindowPump(true), 0);
}

TEST_F(OsWindow, InputTimersAndCloseReachTheOwner) {
  TestWindow w;
  OsWindowCreate(&w, "w", 100, 100, true);
  Settle();
  // Kept because OsWindowHandle gives 0 after the close, and the old handle is needed to ask
  // whether the native window is gone.
  HWin win = OsWindowHandle(&w);
  HostInjectKey(win, 0x01, false, true);  // Esc
  HostInjectButton(win, FrButtonLeft, true, 10, 20, false);
  Settle();
  EXPECT_EQ(HostGetCapture(), win);
  HostInjectButton(win, FrButtonLeft, false, 10, 20, false);
  Settle();
  EXPECT_EQ(HostGetCapture(), 0u);
  // The window lets the mouse go before the release is translated, so the
  // owner hears of the lost capture first.
  ASSERT_EQ(w.inputs.size(), 4u);
  EXPECT_EQ(w.inputs[0].kind, uint32_t(OS_INPUT_KEY_DOWN));
  EXPECT_EQ(w.inputs[0].value, int32_t(OS_KEY_ESC));
  EXPECT_EQ(w.inputs[1].kind, uint32_t(OS_INPUT_BUTTON_DOWN));
  EXPECT_EQ(w.inputs[1].y, 20);
  EXPECT_EQ(w.inputs[2].kind, uint32_t(OS_INPUT_CAPTURE_LOST));
  EXPECT_EQ(w.inputs[3].kind, uint32_t(OS_INPUT_BUTTON_UP));

  // Emptied so that the loop below ends on the first record to arrive after the timer is set.
  w.inputs.clear();
  OsWindowSetTimer(&w, 5);
  while (w.inputs.empty()) OsWindowPump(true);
  EXPECT_EQ(w.inputs[0].kind, uint32_t(OS_INPUT_TIMER));
  OsWindowKillTimer(&w);

  HostInjectClose(win);
  Settle();
  EXPECT_FALSE(HostWinIsWindow(win));
  // The close takes away the native window but not the object's slot, which stays taken until the
  // object is destroyed.
  EXPECT_EQ(OsWindowHandle(&w), 0u);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  EXPECT_GE(w.Slot(), 0);
  OsWindowRedraw(&w);  // nothing without a window
}

TEST_F(OsWindow, FontsAndTheirClasses) {
  TestWindow w;
  OsWindowCreate(&w, "w", 100, 100, false);
  uint32_t small = OsWindowAddFont(&w, -11, false, false);
  uint32_t middle = OsWindowAddFont(&w, 17, true, false);
  uint32_t large = OsWindowAddFont(&w, -18, false, true);
  EXPECT_EQ(OsWindowFontHeight(&w, small), 11u);
  EXPECT_EQ(OsWindowFontHeight(&w, middle), 17u);
  // Three fonts were added, so index 3 is out of range.
  EXPECT_XQ_ASSERT(OsWindowFontHeight(&w, 3), "bad font index");
  // The language is looked up at the call and not stored with the font: the same large font gives
  // 3 here and 0 once the locale changes.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(OsWindowFontClass(&w, small), 1u);
  EXPECT_EQ(OsWindowFontClass(&w, middle), 2u);
  EXPECT_EQ(OsWindowFontClass(&w, large), 3u);
  setenv("LC_ALL", "C", 1);  // no known language
  EXPECT_EQ(OsWindowFontClass(&w, large), 0u);
  unsetenv("LC_ALL");
  // Text has no width outside a paint, which is why the wrap tests measure inside their closures;
  // the height is known without one.
  EXPECT_EQ(OsWindowTextWidth(&w, small, "outside a paint"), 0u);
  EXPECT_EQ(OsWindowMeasureText(&w, middle, "x").height, 17u);
}

// 100 by 50 on 800 by 600 gives (800 - 100) / 2 = 350 and (600 - 50) / 2 = 275. For 1000 by 700
// the same sum gives -100 and -50, which must become 0. The windows start at 5, 5, so a result of
// 0, 0 shows that they were moved.
TEST_F(OsWindow, CentringKeepsTheWindowOnTheScreen) {
  HostTestSetScreenSize(800, 600);
  struct Case {
    uint32_t width, height;
    int32_t x, y;
  } cases[] = {{100, 50, 350, 275}, {800, 600, 0, 0}, {1000, 700, 0, 0}};
  for (const Case& c : cases) {
    HostWinDesc d = {"c", 5, 5, c.width, c.height, 0, HostDefWindowProc, 0};
    HWin win = HostWinCreate(&d);
    OsCenterWindow(win);
    int32_t x, y;
    HostWinGetRect(win, &x, &y, nullptr, nullptr);
    EXPECT_EQ(x, c.x) << c.width;
    EXPECT_EQ(y, c.y) << c.width;
    OsMinimizeWindow(win);
    EXPECT_TRUE(HostWinIsMinimized(win));
    OsRestoreWindow(win);
    EXPECT_FALSE(HostWinIsMinimized(win));
    HostWinDestroy(win);
  }
}

// Column of the rightmost pixel that is not the face colour.
int32_t InkRight(const uint8_t* pixels, uint32_t width, uint32_t height) {
  // Stays -1 when nothing was drawn, which the test for ink greater than 0 then catches.
  int32_t right = -1;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows follow each other without padding, three bytes to a pixel: at width 400, pixel 2 of
      // row 1 starts at byte (400 + 2) * 3 = 1206.
      const uint8_t* p = pixels + (size_t(y) * width + x) * 3;
      if (p[0] != 0xF0 || p[1] != 0xF0 || p[2] != 0xF0) right = std::max(right, int32_t(x));
    }
  }
  return right;
}

TEST_F(OsWindow, WrapEndsALineAtTheLastSpaceThatFits) {
  TestWindow w;
  OsWindowCreate(&w, "w", 400, 40, false);
  uint32_t font = OsWindowAddFont(&w, -13, false, false);
  const char* text = "alpha beta gamma delta";
  struct Result {
    const char* next;
    int32_t ink;
    uint32_t twoWords, threeWords;
  } r = {};
  w.paint = [&](TestWindow* self, uint8_t* pixels, uint32_t width) {
    r.twoWords = OsWindowTextWidth(self, font, "alpha beta ");
    r.threeWords = OsWindowTextWidth(self, font, "alpha beta gamma");
    // Makes sure that the line below has room for two words: if they take 60 pixels, three take at
    // least 65, and the right edge lies at 62 or beyond.
    ASSERT_LT(r.twoWords + 4, r.threeWords);
    OsRect rect = {0, 0, int32_t(r.threeWords) - 3, 20};  // "gamma" does not fit
    OsWindowDrawText(self, font, 0, &rect, OS_TEXT_WRAP, text, &r.next);
    r.ink = InkRight(pixels, width, 40);
  };
  OsWindowRedraw(&w);
  EXPECT_EQ(r.next, text + std::strlen("alpha beta "));
  EXPECT_GT(r.ink, 0);
  EXPECT_LT(r.ink, int32_t(r.twoWords));  // nothing of "gamma" was drawn

  // A word wider than the line still makes progress, one character or more.
  const char* word = "abcdefghijklmnop\nnext";
  w.paint = [&](TestWindow* self, uint8_t*, uint32_t) {
    OsRect rect = {0, 0, 3, 20};
    OsWindowDrawText(self, font, 0, &rect, OS_TEXT_WRAP, word, &r.next);
  };
  OsWindowRedraw(&w);
  // The step of at least one character lets a caller that loops on next reach the end of any text,
  // however narrow the line.
  EXPECT_EQ(r.next, word + 1);
  // Without wrap the line ends at the line feed, which is skipped.
  w.paint = [&](TestWindow* self, uint8_t*, uint32_t) {
    OsRect rect = {0, 0, 3, 20};
    OsWindowDrawText(self, font, 0, &rect, 0, word, &r.next);
  };
  OsWindowRedraw(&w);
  EXPECT_EQ(r.next, word + std::strlen("abcdefghijklmnop\n"));
}

TEST_F(OsWindow, WrapKeepsDoubleByteCharactersWhole) {
  ASSERT_TRUE(OsSetAnsiCodePage(932));
  TestWindow w;
  OsWindowCreate(&w, "w", 400, 40, false);
  uint32_t font = OsWindowAddFont(&w, -13, false, false);
  // Four two-byte characters (hiragana a, i, u, e), no spaces.
  const char text[] = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6";
  const char* next = nullptr;
  w.paint = [&](TestWindow* self, uint8_t*, uint32_t) {
    uint32_t one = OsWindowTextWidth(self, font, "\x82\xA0");
    // Two and a half characters wide, so the edge falls inside the third one. Two fit, which is
    // four bytes; a cut made by bytes could end at an odd offset, in the middle of a character.
    OsRect rect = {0, 0, int32_t(one * 2 + one / 2), 20};
    OsWindowDrawText(self, font, 0, &rect, OS_TEXT_WRAP, text, &next);
  };
  OsWindowRedraw(&w);
  OsSetAnsiCodePage(1252);
  EXPECT_EQ(next, text + 4);
}

TEST_F(OsWindow, DestroyingDuringAPaintIsRefused) {
  TestWindow w;
  OsWindowCreate(&w, "w", 20, 20, false);
  // Shows that the closure ran; without it the test would pass even if no paint took place.
  bool checked = false;
  w.paint = [&](TestWindow* self, uint8_t*, uint32_t) {
    EXPECT_XQ_ASSERT(OsWindowDestroy(self), "paint is in progress");
    checked = true;
  };
  OsWindowRedraw(&w);
  EXPECT_TRUE(checked);
}

// A painted window against a stored picture. XQ_UPDATE_GOLDEN=1 writes it anew.
TEST_F(OsWindow, PaintedWindowMatchesTheGoldenPicture) {
  TestWindow w;
  OsWindowCreate(&w, "Golden", 120, 48, false);
  uint32_t plain = OsWindowAddFont(&w, -13, false, false);
  uint32_t bold = OsWindowAddFont(&w, -15, true, true);
  w.paint = [&](TestWindow* self, uint8_t* pixels, uint32_t width) {
    for (uint32_t y = 30; y < 48; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = pixels + (size_t(y) * width + x) * 3;
        // Bytes are in the order blue, green, red, the order PngFromBgr is given below.
        p[0] = 0x80, p[1] = 0x30, p[2] = 0x10;  // a dark blue band
      }
    }
    OsRect top = {0, 2, int32_t(width), 20};
    OsWindowDrawText(self, bold, 0x000000, &top, OS_TEXT_CENTER, "Xq Update", nullptr);
    OsRect band = {4, 30, int32_t(width) - 4, 48};
    OsWindowDrawText(self, plain, 0xFFFFFF, &band, OS_TEXT_RIGHT | OS_TEXT_VCENTER, "47%", nullptr);
  };
  OsWindowRedraw(&w);
  uint32_t width, height;
  const uint8_t* back = HostWinBackBuffer(OsWindowHandle(&w), &width, &height);
  ASSERT_NE(back, nullptr);
  PngImage got = PngFromBgr(back, width, height, width * 3);
  const std::string path = "tests/Platform/data/OsWindowPaint.png";
  // After writing, the test goes on to read the file back and compare, so an update run checks the
  // stored picture too.
  if (const char* update = std::getenv("XQ_UPDATE_GOLDEN"); update && *update == '1') {
    ASSERT_TRUE(PngWrite(path, got));
  }
  PngImage want;
  ASSERT_TRUE(PngRead(path, &want)) << path;
  // Glyph edges may shift a little between FreeType versions.
  EXPECT_LE(PngCountDifferent(got, want, 64), width * height / 50);
  // The band alone covers 18 rows of the width, 120 * 18 = 2160 pixels, so a count above that
  // needs the title's pixels as well.
  EXPECT_GT(PngCountDifferent(got, PngImage{width, height, std::vector<uint8_t>(width * height * 3, 0xF0)}, 0),
            width * 18);  // and the picture is not blank
}

}  // namespace

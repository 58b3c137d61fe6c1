// The multi-line edit through the frame test kit with the fixed-advance test
// font (advance 10, line height 20, lines 22 apart), so every break, line
// and page is known by hand.
#include "Engine/Controls/CtlEditMultiInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlEditKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Notes = std::vector<uint32_t>;
using SelPair = std::pair<uint32_t, uint32_t>;

class CtlEditMultiTest : public CtlEditKit {
 protected:
  static constexpr uint32_t kMulti = CTL_EDIT_MULTI_LINE, kNoBar = CTL_EDIT_NO_SCROLL_BAR;

  // A multi-line edit 200 units wide (without the bar: 20 characters a line)
  // and `height` high (100: four lines).
  FrId Multi(uint32_t style = kNoBar, float height = 100) { return Edit(kMulti | style, 200, true, height); }
  static CEditMulti* M(FrId e) { return static_cast<CEditMulti*>(Obj(e)); }
  static FrId Bar(FrId e) { return FrGetChild(e, 0); }
  // Lines "L0" to "L<n-1>", one per line.
  static std::u16string Lines(uint32_t n) {
    std::u16string s;
    for (uint32_t i = 0; i < n; ++i) {
      if (i) s += u'\n';
      const std::string number = "L" + std::to_string(i);
      s.append(number.begin(), number.end());
    }
    return s;
  }
  // The first line the last drawing showed.
  std::u16string FirstShown() const {
    const std::u16string& d = drawn.back();
    return d.substr(0, d.find(u'\n'));
  }
  std::u16string Redrawn() {
    Frame();
    return FirstShown();
  }
  void Wheel(int32_t turn) { Mouse(EVT_MOUSE_WHEEL, uint32_t(turn), 50, 50, 0); }
  static uint32_t BarPage(FrId e) { return CtlGetMsg(Bar(e), CTL_SCROLL_MSG_GET_PAGE, 0, 0); }
  static uint32_t BarPos(FrId e) { return CtlGetMsg(Bar(e), CTL_SCROLL_MSG_GET_POS, 0, 0); }
  static CtlScrollRange BarRange(FrId e) { return CtlScrollGetRange(Bar(e)); }
  // A skin over the edit that names its own scroll bar procedure (request 81).
  static uint32_t SkinWithOwnBar(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) {
      CtlClassSetBase(p1, CtlEditProc);
      return 0;
    }
    if (msg->message == CTL_EDIT_MSG_CHILD_PROCS) {
      auto* procs = reinterpret_cast<CtlEditChildProcsRec*>(p1);
      EXPECT_EQ(procs->scrollBar, &CtlScrollProc) << "preset to the default";
      procs->scrollBar = Proc(3);
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }
};

TEST_F(CtlEditMultiTest, AnEditWithTheStyleGetsTheMultiLineClassAndItsBar) {
  FrId e = Edit(kMulti);
  ASSERT_NE(dynamic_cast<CEditMulti*>(Obj(e)), nullptr);
  ASSERT_NE(Bar(e), 0u);
  EXPECT_TRUE(FrIsVisible(Bar(e)));
  EXPECT_TRUE(FrHasHandler(Bar(e), CtlScrollProc));
  FrId one = Edit(0);
  EXPECT_EQ(dynamic_cast<CEditMulti*>(Obj(one)), nullptr);
  EXPECT_EQ(FrGetChild(one, 0), 0u);
}

TEST_F(CtlEditMultiTest, ASkinMayNameTheScrollBarsProcedure) {
  FrId e = FrCreate(parent, kMulti | kNoBar, 1, SkinWithOwnBar, 0, nullptr);
  ASSERT_NE(Bar(e), 0u);
  EXPECT_TRUE(FrHasHandler(Bar(e), Proc(3)));
  EXPECT_FALSE(FrHasHandler(Bar(e), CtlScrollProc));
  EXPECT_FALSE(FrIsVisible(Bar(e))) << "hidden by the style";
}

TEST_F(CtlEditMultiTest, ATextThatFitsShowsEveryLine) {
  for (uint32_t n : {1u, 3u, 4u}) {
    FrId e = Multi();
    CtlEditSetText(e, Lines(n).c_str());
    Frame();
    EXPECT_EQ(drawn.back(), Lines(n)) << n;
    EXPECT_EQ(BarPage(e), n);
    EXPECT_EQ(BarRange(e).minimum, 0);
    EXPECT_EQ(BarRange(e).maximum, int32_t(n - 1));
    const CEditMulti* m = M(e);
    const CtlEditRange all = {0, uint32_t(Lines(n).size() + 1)};
    for (const CtlEditRange& r : {m->view, m->lineUp, m->lineDown, m->pageUp, m->pageDown, m->caretView})
      EXPECT_EQ(r, all) << n;
    FrDestroy(e);
  }
  FrId e = Multi();
  Frame();
  EXPECT_EQ(M(e)->view, (CtlEditRange{0, 1})) << "an empty text fits";
  EXPECT_EQ(BarPage(e), 1u) << "one empty line";
}

TEST_F(CtlEditMultiTest, AnOverflowingTextGetsAPagedBarAndALastPage) {
  struct Case {
    uint32_t lines;
    float height;
    uint32_t shown;      // whole lines in the height
    uint32_t lastFirst;  // the last page's first line, by hand
  } cases[] = {
      {5, 100, 4, 1},   // four lines fit in 100 (86); the walk reaches line 0, so the last page starts at 1
      {10, 100, 4, 6},  // the walk stops where the tops reach 110 (line 4), one line further down
      {10, 60, 2, 8},   // two lines (42) fit in 60, three (64) do not
      {3, 41, 1, 2},    // one line only
  };
  for (const Case& c : cases) {
    FrId e = Multi(kNoBar, c.height);
    const std::u16string text = Lines(c.lines);
    CtlEditSetText(e, text.c_str());
    Frame();
    EXPECT_EQ(BarPage(e), 1u) << c.lines << " " << c.height;
    EXPECT_EQ(BarRange(e).maximum, int32_t(c.lastFirst)) << c.lines << " " << c.height;
    EXPECT_EQ(FirstShown(), u"L0");
    EXPECT_EQ(drawn.back(), Lines(c.shown) + u"\n") << "whole lines from the first";
    // Asking the bar for a line beyond the last page shows the last page.
    FrNotifyParent(Bar(e), CTL_NOTIFY_SCROLL_TO, c.lines, 0);
    const std::string last = "L" + std::to_string(c.lastFirst);
    EXPECT_EQ(Redrawn(), std::u16string(last.begin(), last.end())) << c.lines << " " << c.height;
    EXPECT_EQ(BarPos(e), c.lastFirst);
    FrDestroy(e);
  }
}

TEST_F(CtlEditMultiTest, TheWheelAndTheBarMoveTheView) {
  FrId e = Multi();
  CtlEditSetText(e, Lines(12).c_str());
  Frame();
  Wheel(120);
  EXPECT_EQ(Redrawn(), u"L0") << "wheel up on the first page";
  Wheel(-120);
  EXPECT_EQ(Redrawn(), u"L1");
  Wheel(-120);
  EXPECT_EQ(Redrawn(), u"L2");
  Wheel(120);
  EXPECT_EQ(Redrawn(), u"L1");

  struct Step {
    uint32_t code, value;
    const char16_t* first;
  } steps[] = {
      {CTL_NOTIFY_SCROLL_LINE_FORWARD, 0, u"L2"},
      {CTL_NOTIFY_SCROLL_LINE_BACK, 0, u"L1"},
      {CTL_NOTIFY_SCROLL_PAGE_FORWARD, 0, u"L5"},  // the partly shown line tops the next page
      {CTL_NOTIFY_SCROLL_PAGE_FORWARD, 0, u"L8"},
      {CTL_NOTIFY_SCROLL_PAGE_BACK, 0, u"L4"},  // the lines above whose bottoms fit
      {CTL_NOTIFY_SCROLL_TO, 3, u"L3"},
      {CTL_NOTIFY_SCROLL_TO, 0, u"L0"},
  };
  for (const Step& s : steps) {
    FrNotifyParent(Bar(e), s.code, s.value, 0);
    EXPECT_EQ(Redrawn(), s.first) << s.code << " " << s.value;
  }
  FrNotifyParent(Bar(e), CTL_NOTIFY_SCROLL_TO, 20, 0);
  EXPECT_EQ(Redrawn(), u"L8") << "the last page";
  Wheel(-120);
  EXPECT_EQ(Redrawn(), u"L8") << "wheel down on the last page";
  const FrNotifyRec negative = {Bar(e), 0, CTL_NOTIFY_SCROLL_TO, uintptr_t(-1), 0, 0};
  EXPECT_XQ_ASSERT(M(e)->ChildNotify(&negative), "negative scroll position");
}

TEST_F(CtlEditMultiTest, ScrollingStepsOverEmptyLinesOneAtATime) {
  FrId e = Multi(kNoBar, 60);  // two lines
  CtlEditSetText(e, u"a\n\n\nb\n\nc");  // lines start at 0, 2, 3, 4, 6, 7
  Frame();
  const uint32_t starts[] = {2, 3, 4, 6, 6};
  for (uint32_t start : starts) {
    Wheel(-120);
    Frame();
    EXPECT_EQ(M(e)->view.start, start);
  }
  EXPECT_EQ(drawn.back(), u"\nc");
}

TEST_F(CtlEditMultiTest, UpAndDownKeepTheDesiredColumn) {
  FrId e = Multi();
  CtlEditSetText(e, u"abcdefgh\nab\nabcdefgh\nx");  // starts 0, 9, 12, 21
  Frame();
  EXPECT_EQ(Sel(e), SelPair(0, 0)) << "setting the text puts the caret at the start";
  struct Step {
    uint32_t key, mods;
    SelPair sel;
  } steps[] = {
      {OS_KEY_UP, 0, {0, 0}},  // at 0 on the first line: stays
      {OS_KEY_RIGHT, 0, {1, 1}},     {OS_KEY_RIGHT, 0, {2, 2}},     {OS_KEY_RIGHT, 0, {3, 3}},
      {OS_KEY_RIGHT, 0, {4, 4}},     {OS_KEY_RIGHT, 0, {5, 5}},     // column 5
      {OS_KEY_DOWN, 0, {11, 11}},    // "ab" is shorter: its end
      {OS_KEY_DOWN, 0, {17, 17}},    // back to column 5
      {OS_KEY_DOWN, kShift, {22, 17}},  // the last line "x": its end, selecting
      {OS_KEY_DOWN, 0, {22, 17}},    // on the last line at the end: stays, and so does the selection
      {OS_KEY_UP, 0, {17, 17}},
      {OS_KEY_HOME, 0, {12, 12}},
      {OS_KEY_END, 0, {20, 20}},     // before the line feed
      {OS_KEY_DOWN, 0, {22, 22}},
      {OS_KEY_HOME, kCtrl, {0, 0}},
      {OS_KEY_END, kCtrl, {22, 22}},
  };
  for (const Step& s : steps) {
    Down(s.key, s.mods);
    Frame();
    EXPECT_EQ(Sel(e), s.sel) << s.key << " " << s.mods;
  }
}

TEST_F(CtlEditMultiTest, PagesAndTypingMoveTheViewWithTheCaret) {
  FrId e = Multi();
  CtlEditSetText(e, Lines(12).c_str());  // "L0\nL1\n..." starts 0, 3, 6, ... 30, 34
  Frame();
  Down(OS_KEY_PAGE_DOWN);
  EXPECT_EQ(Redrawn(), u"L4") << "the line that was cut off tops the next page";
  EXPECT_EQ(Sel(e), SelPair(12, 12));
  Down(OS_KEY_PAGE_DOWN);
  EXPECT_EQ(Redrawn(), u"L8");
  Down(OS_KEY_PAGE_UP);
  EXPECT_EQ(Redrawn(), u"L4");
  EXPECT_EQ(Sel(e), SelPair(12, 12));

  // Down past the view's last line scrolls one line.
  for (int i = 0; i < 4; ++i) Down(OS_KEY_DOWN), Frame();
  EXPECT_EQ(FirstShown(), u"L5");
  // Ctrl+Home brings the view to the caret at once.
  Down(OS_KEY_HOME, kCtrl);
  EXPECT_EQ(Redrawn(), u"L0");

  // Typing at the bottom: the view follows the caret at the next key.
  Down(OS_KEY_END, kCtrl);
  EXPECT_EQ(Redrawn(), u"L8");
  Down(OS_KEY_PAGE_DOWN);
  EXPECT_EQ(Redrawn(), u"L8");
  EXPECT_EQ(Sel(e), SelPair(37, 37)) << "no page below the last: the caret stays";
  Type(u"\n\n\n");
  Frame();
  Type(u"z");
  EXPECT_EQ(Redrawn(), u"L11") << "the caret's lines";
  EXPECT_EQ(drawn.back(), u"L11\n\n\nz");
}

TEST_F(CtlEditMultiTest, EnterTypesALineFeedThenNotifies) {
  struct Case {
    uint32_t style;
    const char16_t* text;
    Notes notes;
  } cases[] = {
      {kNoBar, u"a\n", {CTL_NOTIFY_EDIT_CHANGED, CTL_NOTIFY_EDIT_ENTER}},
      {kNoBar | CTL_EDIT_NO_LINE_FEED, u"a", {CTL_NOTIFY_EDIT_ENTER}},
  };
  for (const Case& c : cases) {
    FrId e = Multi(c.style);
    Type(u"a");
    notes.clear();
    Down(OS_KEY_PAD_ENTER);
    EXPECT_EQ(Stored(e), c.text);
    EXPECT_EQ(notes, c.notes);
    FrDestroy(e);
  }
}

TEST_F(CtlEditMultiTest, TheBarTakesWidthUnlessHidden) {
  struct Case {
    uint32_t style;
    uint32_t imeStatus;
    float x0, x1;
  } cases[] = {
      {0, 0, 0, 200 - 12 - 5},  // the bar's width and a quarter line
      {kNoBar, 0, 0, 200},
      {kNoBar, 1, 24, 200},     // the indicator's width
  };
  for (const Case& c : cases) {
    FrId e = Multi(c.style);
    EXPECT_EQ(FrIsVisible(Bar(e)), !(c.style & kNoBar));
    M(e)->imeStatus = c.imeStatus;
    CtlEditSetText(e, u"0123456789012345678901234");
    Frame();
    EXPECT_FLOAT_EQ(M(e)->textRect.x0, c.x0);
    EXPECT_FLOAT_EQ(M(e)->textRect.x1, c.x1);
    EXPECT_FLOAT_EQ(drawnRects.back().x0, c.x0);
    EXPECT_FLOAT_EQ(drawnRects.back().x1, c.x1);
    EXPECT_EQ(drawnFlags.back(), 0u);
    FrDestroy(e);
  }
}

TEST_F(CtlEditMultiTest, TheHighlightTakesOneRectanglePerLineAndTheCaretItsLine) {
  FrId e = Multi();  // lines 22 apart from the top at 100
  CtlEditSetText(e, u"abcd\nefgh\nijkl");
  CtlEditSetSelection(e, 12, 2);
  Frame();
  const std::vector<Quad> highlight = Quads(e, 8);
  ASSERT_EQ(highlight.size(), 3u);
  ExpectQuad(highlight[0], 20, 80, 50, 100, 0x60A096DC, "from the anchor to the line feed");
  ExpectQuad(highlight[1], 0, 58, 50, 78, 0x60A096DC, "the whole middle line");
  ExpectQuad(highlight[2], 0, 36, 20, 56, 0x60A096DC, "up to the caret");
  CtlEditSetSelection(e, 7, 7);
  Frame();
  const std::vector<Quad> caret = Quads(e, 7);
  ASSERT_EQ(caret.size(), 1u);
  ExpectQuad(caret[0], 19, 58, 21, 78, 0xFFF0F0F0, "on the middle line");
}

TEST_F(CtlEditMultiTest, APressTakesTheNearerBoundaryOnAShownLine) {
  FrId e = Multi(kNoBar, 66);  // three lines: tops at 66, 44, 22 from the bottom
  CtlEditSetText(e, u"abcd\nefgh\nijkl\nmnop\nqrst");
  Frame();
  struct Case {
    float x, y;
    uint32_t caret;
  } cases[] = {
      {14, 60, 1}, {16, 60, 2}, {100, 60, 4},  // first line
      {21, 30, 7},                              // second line (starts at 5)
      {5, 10, 10}, {36, 10, 14},                // third line: the nearer boundary, its end
      {21, 2, 14},                              // below the last shown line: stays
  };
  for (const Case& c : cases) {
    Click(c.x, c.y);
    EXPECT_EQ(Sel(e), SelPair(c.caret, c.caret)) << c.x << "," << c.y;
  }
}

}  // namespace

// The input-method reading and candidate windows: their sizes and layouts,
// what a candidate record shows, and what choosing and paging send back to
// the input method.
#include "Engine/Controls/CtlApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlImeKit.h"
#include "support/controls/CtlKit.h"

#include <string>
#include <vector>

namespace {

// ---- The reading window -------------------------------------------------------------

// A reading as the framework delivers it: each character its own string.
struct Reading {
  std::u16string chars;  // (character, 0) pairs
  FrImeReadingRec rec;
  // The record points into this object's own string, so a copy would still refer to the first
  // object's buffer; use a Reading where it was made. The text "ab" becomes four words, a, 0, b,
  // 0, and the byte count is 8.
  Reading(uint32_t layout, const std::u16string& text, uint32_t highlighted) {
    for (char16_t c : text) chars += c, chars += u'\0';
    rec = {layout, uint32_t(text.size()), highlighted, uint32_t(chars.size() * 2), chars.data()};
  }
};

// The backgrounds the window drew: kind and rectangle.
struct Drawn {
  uint32_t kind;
  FrRect rect;
};
// The spy is a plain function without access to the fixture, so it finds the running test's vector
// through this pointer. While it is null, nothing is recorded.
std::vector<Drawn>* s_backgrounds = nullptr;
// Takes a note of the background and passes the message on, so the window still draws as it would
// without the spy.
uint32_t BackgroundSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAW_BACKGROUND && s_backgrounds) {
    const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
    s_backgrounds->push_back({rec->word0, rec->rect});
  }
  return FrCallNextProc(msg, p1, p2);
}

class CtlImeReadingTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    reading = FrCreate(0, 0x120, 2, CtlImeReadingProc, 0, nullptr);
    s_backgrounds = &backgrounds;
  }
  void TearDown() override {
    // Cleared before the kit goes down, so a late draw cannot reach the vector of a finished test.
    s_backgrounds = nullptr;
    CtlKit::TearDown();
  }
  // The record is sent first because the size is worked out from the strings last delivered. No
  // frame has to be painted in between.
  Vec2 Size(const Reading& r) {
    FrSendMsg(reading, CTL_IME_MSG_DATA, reinterpret_cast<uintptr_t>(&r.rec), 0);
    return FrGetPreferredSize(reading, {0, 0});
  }
  FrId reading = 0;
  std::vector<Drawn> backgrounds;
};

// A stack of up to four full rows comes to 4 * 20 + 3 * 2 = 86, and five rows to 5 * 20 + 4 * 2 =
// 108. Side by side, three strings take 3 * 10 + 2 * 3 = 36. The margins then add 6 to the width
// and 4 to the height.
TEST_F(CtlImeReadingTest, SizesHoldTheStringsAndAStackIsAtLeastFourRowsHigh) {
  // Line height 20, advance 10; margins 3 left and right, 2 below and above.
  struct Case {
    const char* what;
    uint32_t layout;
    std::u16string text;
    float width, height;
  } cases[] = {
      {"one string stacked: three line heights plus 6 more", 0, u"a", 20, 20 + 3 * 20 + 6},
      {"no strings stacked", 0, u"", 20, 4 * 20 + 6},
      {"three stacked", 0, u"abc", 20, 3 * 20 + 20 + 6},
      {"five stacked, gaps of 2", 0, u"abcde", 20, 5 * 20 + 4 * 2},
      {"side by side, gaps of 3", 1, u"abc", 3 * 10 + 2 * 3, 20},
      {"nothing side by side", 1, u"", 0, 20},
      {"at most 20 strings", 0, std::u16string(25, u'x'), 20, 20 * 20 + 19 * 2},
  };
  for (const Case& c : cases) {
    // The temporary Reading lives until the call has returned, through both the message and the
    // size query. A highlight of -1 marks no string.
    const Vec2 size = Size(Reading(c.layout, c.text, uint32_t(-1)));
    EXPECT_EQ(size.x, c.width + 6) << c.what;
    EXPECT_EQ(size.y, c.height + 4) << c.what;
  }
}

TEST_F(CtlImeReadingTest, TheHighlightedStringOfAStackLiesOnTheHighlight) {
  FrAddHandler(reading, BackgroundSpy, 0);
  const Reading r(0, u"abc", 1);
  FrSendMsg(reading, CTL_IME_MSG_DATA, reinterpret_cast<uintptr_t>(&r.rec), 0);
  FrSetRect(reading, {100, 100}, {100, 120});
  Frame();
  std::vector<Drawn> highlights;
  for (const Drawn& d : backgrounds)
    if (d.kind == CTL_IME_BG_HIGHLIGHT) highlights.push_back(d);
  ASSERT_EQ(highlights.size(), 1u);
  // The client area is 94 x 116: the first string from 96 to 116, the second 2 below it.
  EXPECT_EQ(highlights[0].rect.x0, 0);
  EXPECT_EQ(highlights[0].rect.x1, 94);
  // The highlighted string has index 1, so it lies one row of 20 and a gap of 2 below the top:
  // from 94 down to 74.
  EXPECT_EQ(highlights[0].rect.y1, 116 - 20 - 2);
  EXPECT_EQ(highlights[0].rect.y0, 116 - 20 - 2 - 20);
  EXPECT_EQ(LayerModels(reading, 4).size(), 1u) << "the highlight alone, nothing drawn over it";
  EXPECT_EQ(LayerModels(reading, 6).size(), 3u);
}

TEST_F(CtlImeReadingTest, StringsAreReadOnlyWithinTheBytesGiven) {
  // Two characters claimed, but only one pair of words delivered.
  const std::u16string chars(u"a\0", 2);
  // The count says 2 but the 4 bytes hold only "a" and its closing 0. The second string counts as
  // a row without height, which gives 20 + 0 + 40 + 6 + 4 = 70; a second character would have made
  // it 90.
  const FrImeReadingRec rec = {0, 2, uint32_t(-1), 4, chars.data()};
  FrSendMsg(reading, CTL_IME_MSG_DATA, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_EQ(FrGetPreferredSize(reading, {0, 0}).y, 20 + 0 + 2 * 20 + 6 + 4) << "the second string is empty";
}

// ---- The candidate window ---------------------------------------------------------

struct Candidates {
  std::u16string strings;
  FrImeCandidatesRec rec;
  // vertical, total, first label, selected, page start, page size, strings on the page.
  Candidates(uint32_t vertical, uint32_t total, uint32_t label, uint32_t selected, uint32_t start, uint32_t pageSize,
             uint32_t onPage) {
    // The strings on the page are "a", "b", "c" and so on, each closed by a 0, so a row's text
    // tells its place on the page.
    for (uint32_t i = 0; i < onPage; ++i) strings += std::u16string(1, char16_t(u'a' + i)) + u'\0';
    // The record points into the strings member, so a Candidates must be used where it was made
    // and not copied.
    rec = {vertical, total, label, selected, start, pageSize, onPage, uint32_t(strings.size() * 2), strings.data()};
  }
};

class CtlImeCandTest : public CtlImeKitOf<CtlKit> {
 protected:
  void SetUp() override {
    CtlImeKitOf::SetUp();
    cand = FrCreate(0, 0x120, 1, CtlImeCandProc, 0, nullptr);
  }
  void Send(const Candidates& c) { FrSendMsg(cand, CTL_IME_MSG_DATA, reinterpret_cast<uintptr_t>(&c.rec), 0); }
  // The tests reach the parts by id: 0 and 1 are the next and previous page buttons, 2 to 11 the
  // ten rows, 13 the scroll bar and 14 the label.
  FrId Child(int32_t id) { return FrGetChild(cand, id); }
  std::u16string Label() {
    Array<wchar> text(16);
    CtlTextGetDisplayText(Child(14), &text);
    return text.Data();
  }
  std::u16string RowText(uint32_t k) {
    Array<wchar> text(16);
    CtlTextSelectableGetText(Child(2 + int32_t(k)), &text);
    return text.Data();
  }
  // The row writes its number through the second parameter of message 72.
  int32_t RowNumber(uint32_t k) {
    CtlTextSelectableNumber n = {};
    FrSendMsg(Child(2 + int32_t(k)), 72, 0, reinterpret_cast<uintptr_t>(&n));
    return n.number;
  }
  uint32_t ShownRows() {
    uint32_t n = 0;
    for (int32_t id = 2; id <= 11; ++id) n += FrIsVisible(Child(id)) ? 1 : 0;
    return n;
  }
  FrId cand = 0;
};

TEST_F(CtlImeCandTest, TheLabelShowsThePageOrTheSelectedCandidate) {
  // The value -1 in the selected field means that no candidate is selected.
  const uint32_t none = uint32_t(-1);
  // Without a selection the label counts pages: a start of 18 with 9 to a page is page 18 / 9 + 1
  // = 3, and 30 candidates need 4 pages. With one, it counts candidates from 1, so index 20 shows
  // as 21.
  struct Case {
    const char* what;
    Candidates c;
    std::u16string label;
  } cases[] = {
      {"page 3 of 4", {0, 30, 1, none, 18, 9, 9}, u"3/4"},
      {"candidate 20 selected", {0, 30, 1, 20, 18, 9, 9}, u"21/30"},
      {"page size 0: one page", {0, 30, 1, none, 18, 0, 0}, u"1/1"},
      {"an empty list", {0, 0, 1, none, 0, 9, 0}, u"1/0"},
  };
  for (const Case& c : cases) {
    Send(c.c);
    EXPECT_EQ(Label(), c.label) << c.what;
    EXPECT_TRUE(FrIsVisible(Child(14))) << c.what;
  }
  Send(Candidates(1, 30, 1, none, 18, 9, 9));
  EXPECT_FALSE(FrIsVisible(Child(14))) << "no label on a vertical list";
}

TEST_F(CtlImeCandTest, RowsFollowThePageSizeAndTheCandidatesOnThePage) {
  const uint32_t none = uint32_t(-1);
  // The page starts at 25 of 30, so 5 candidates are left for 9 rows. The other 4 rows stay
  // visible, but disabled and without text.
  Send(Candidates(0, 30, 1, none, 25, 9, 5));
  EXPECT_EQ(ShownRows(), 9u);
  for (uint32_t k = 0; k < 9; ++k) {
    EXPECT_EQ(FrIsEnabled(Child(2 + int32_t(k))), k < 5 ? 1 : 0) << k;
    EXPECT_EQ(RowText(k), k < 5 ? std::u16string(1, char16_t(u'a' + k)) : u"") << k;
    EXPECT_EQ(RowNumber(k), int32_t(k + 1)) << k;
  }
  EXPECT_FALSE(FrIsVisible(Child(11)));

  // Ten rows at most; the tenth is numbered 0.
  Send(Candidates(0, 30, 1, none, 0, 12, 12));
  EXPECT_EQ(ShownRows(), 10u);
  EXPECT_EQ(RowNumber(9), 0);
  EXPECT_EQ(RowText(9), u"j");
  EXPECT_EQ(CtlGetMsg73Zero(Child(2)), 0u) << "rows are selectable only with a selected candidate";
}

TEST_F(CtlImeCandTest, TheSelectedCandidateIsHighlightedOnItsPage) {
  // Candidate 20 on a page that starts at 18 is row 20 - 18 = 2, which is child 4.
  Send(Candidates(0, 30, 1, 20, 18, 9, 9));
  EXPECT_EQ(CtlGetMsg74Zero(Child(2 + 2)), 1u);
  EXPECT_EQ(CtlGetMsg73Zero(Child(2)), 1u);
  // One candidate back, the highlight has to leave child 4 as well as appear on child 3.
  Send(Candidates(0, 30, 1, 19, 18, 9, 9));
  EXPECT_EQ(CtlGetMsg74Zero(Child(2 + 2)), 0u);
  EXPECT_EQ(CtlGetMsg74Zero(Child(2 + 1)), 1u);
  // Candidate 5 lies outside the page from 18 to 26, so no row may be highlighted.
  Send(Candidates(0, 30, 1, 5, 18, 9, 9));
  for (int32_t id = 2; id <= 11; ++id) EXPECT_EQ(CtlGetMsg74Zero(Child(id)), 0u) << "off the page";
}

TEST_F(CtlImeCandTest, ChoosingARowSelectsItsCandidateAndClosesTheList) {
  Send(Candidates(0, 30, 1, 20, 18, 9, 9));
  // The rows need a rectangle and a painted frame before their geometry can be used to aim the
  // mouse.
  FrSetRect(cand, {100, 100}, {600, 40});
  Frame();
  // Reading the operations also empties the record, so what is compared below comes from the press
  // alone.
  ImeOps();
  // A press in the middle of the third row.
  const FrId row = Child(4);
  Vec2 pos = {0, 0}, size = {0, 0};
  FrGetGeometry(row, &pos, &size, nullptr, nullptr);
  const Vec2 at = FrMapPoint(row, {size.x / 2 - 1, size.y / 2 - 1}, 0);
  const Vec2 screen = FrGetScreenSize();
  // The mouse event takes its position as a fraction of the screen, hence the division.
  MouseEvent(EVT_MOUSE_DOWN, {0, 0, at.x / screen.x, at.y / screen.y, 1, 0});
  // The third row is index 2 on the page, so the candidate chosen is 18 + 2 = 20. It has to be
  // selected before the list is closed.
  EXPECT_EQ(ImeOps(), (std::vector<std::vector<uint64_t>>{{3, 0, 20}, {2, 0, 0}}));
}

TEST_F(CtlImeCandTest, PageButtonsPressPageKeysForTheInputMethod) {
  const uint32_t none = uint32_t(-1);
  Send(Candidates(0, 30, 1, 20, 18, 9, 9));
  EXPECT_TRUE(FrIsVisible(Child(0)) && FrIsVisible(Child(1)));
  EXPECT_TRUE(FrIsEnabled(Child(0)) && FrIsEnabled(Child(1)));
  CtlSendMsg70(Child(0));  // click
  CtlSendMsg70(Child(1));
  EXPECT_EQ(PageKeys(), (std::vector<uintptr_t>{34, 33})) << "Page Down, then Page Up";

  // The page from 27 would be followed by one at 27 + 9 = 36, past the 30 candidates, so the next
  // button is off.
  Send(Candidates(0, 30, 1, 27, 27, 9, 3));
  EXPECT_FALSE(FrIsEnabled(Child(0))) << "no page after the last";
  Send(Candidates(0, 30, 1, 2, 0, 9, 9));
  EXPECT_FALSE(FrIsEnabled(Child(1))) << "no page before the first";
  // The page at 9 has neighbours on both sides, so it is the missing selection that hides the
  // buttons.
  Send(Candidates(0, 30, 1, none, 9, 9, 9));
  EXPECT_FALSE(FrIsVisible(Child(0)) || FrIsVisible(Child(1))) << "without a selection";
}

TEST_F(CtlImeCandTest, TheBarOfAVerticalListPagesTheInputMethod) {
  Send(Candidates(1, 50, 1, 20, 18, 9, 9));
  const FrId bar = Child(13);
  ASSERT_TRUE(FrIsVisible(bar));
  // Positions on the bar are candidate indexes, so 50 candidates run from 0 to 49. The page is 9
  // and the position is the page start.
  EXPECT_EQ(CtlScrollGetRange(bar).maximum, 49);
  EXPECT_EQ(CtlGetMsg(bar, CTL_SCROLL_MSG_GET_PAGE, 0, 0), 9u);
  EXPECT_EQ(CtlGetMsg(bar, CTL_SCROLL_MSG_GET_POS, 0, 0), 18u);
  ImeOps();
  // The steps count from the page start of 18 in the last record, not from the position sent
  // before: after 7, a line on still gives 19. A page step keeps one row in view, 18 + 9 - 1 = 26
  // and 18 - 9 + 1 = 10. The last page starts at 50 - 9 = 41.
  struct Case {
    uint32_t code;
    uint32_t value;
    uint64_t position;
  } cases[] = {
      {10, 7, 7},     // to the value
      {6, 0, 19},     // a line on from the page start
      {7, 0, 17},
      {8, 0, 18 + 9 - 1},
      {9, 0, 18 - 9 + 1},
      {10, 100, 41},  // clamped by the bar to the last page
  };
  for (const Case& c : cases) {
    FrNotifyParent(bar, c.code, c.value, 0);
    EXPECT_EQ(ImeOps(), (std::vector<std::vector<uint64_t>>{{4, 0, c.position}})) << c.code;
  }
}

TEST_F(CtlImeCandTest, SideChildrenStandRightOfTheRows) {
  Send(Candidates(0, 30, 1, 20, 18, 3, 3));
  FrSetRect(cand, {100, 100}, {400, 40});
  Frame();
  // Turns position and size into edges, so neighbouring parts can be compared directly.
  auto rect = [](FrId f) {
    Vec2 pos = {0, 0}, size = {0, 0};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return FrRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  };
  const FrRect label = rect(Child(14)), next = rect(Child(0)), prev = rect(Child(1));
  const FrRect row0 = rect(Child(2)), row1 = rect(Child(3)), row2 = rect(Child(4));
  EXPECT_EQ(label.x1, 400) << "the label at the right edge";
  // From the right edge leftwards come the label, a gap of 6, the next button, the previous
  // button, a gap of at least 2, and then the rows, which start at the left edge.
  EXPECT_EQ(next.x1, label.x0 - 6);
  EXPECT_EQ(prev.x1, next.x0);
  EXPECT_EQ(row0.x0, 0);
  EXPECT_EQ(row1.x0, row0.x1);
  EXPECT_EQ(row2.x0, row1.x1);
  EXPECT_LE(row2.x1, prev.x0 - 2);
  const Vec2 want = FrGetPreferredSize(cand, {0, 0});
  // Adds up the same chain with the smallest gap of 2. The first row's width is taken three times,
  // as the rows are equally wide.
  EXPECT_EQ(want.x, label.x1 - label.x0 + 6 + (next.x1 - next.x0) + (prev.x1 - prev.x0) + 2 + 3 * (row0.x1 - row0.x0));
}

TEST_F(CtlImeCandTest, AVerticalListStacksItsRowsAtLeastSixtyWide) {
  Send(Candidates(1, 30, 1, uint32_t(-1), 0, 3, 3));
  const Vec2 want = FrGetPreferredSize(cand, {0, 0});
  EXPECT_GE(want.x, 60);
  const float rowHeight = FrGetPreferredSize(Child(2), {0, 0}).y;
  EXPECT_EQ(want.y, 3 * rowHeight);
  // Gives the window just the size it asked for, so the three rows fill it from top to bottom.
  FrSetRect(cand, {100, 100}, {want.x, want.y});
  Frame();
  Vec2 pos0 = {0, 0}, pos2 = {0, 0};
  FrGetGeometry(Child(2), &pos0, nullptr, nullptr, nullptr);
  FrGetGeometry(Child(4), &pos2, nullptr, nullptr, nullptr);
  // y counts upwards, so the first row's bottom is one row height below the top and the third row
  // stands on 0.
  EXPECT_EQ(pos0.y, want.y - rowHeight) << "the first row at the top";
  EXPECT_EQ(pos2.y, 0);
}

}  // namespace

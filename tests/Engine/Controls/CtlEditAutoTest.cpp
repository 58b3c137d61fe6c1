// The auto-complete edit: completion from the first matching candidate in
// natural order, filtering, stepping with Up and Down, choosing with the
// mouse, candidate sets changing under an open popup, and where the popup
// hangs.
#include "support/TestAssert.h"
#include "support/controls/CtlEditKit.h"
#include "support/controls/CtlStringFiles.h"

#include <string>
#include <vector>

namespace {

// Drives an auto-complete edit with keys, mouse and focus changes, then reads back its text, its
// selection and the rows of its popup. Apart from the password test, which calls the control's
// procedure directly, a test goes through the same order: Names fills the string file, Auto
// creates the edit, Candidates sends the encoded names, and typing or focus opens the popup. The
// popup is looked up again through the edit at each check, because it comes and goes. Auto also
// attaches LookSkin, which answers from the two variables here, so a test must set them before its
// popup opens.
CtlEditAutoLook s_look = {};
// While false, LookSkin passes the request on unanswered and the control keeps its own look.
// TearDown resets it so that one test's look does not leak into the next.
bool s_answerLook = false;

// A skin answering the look request with s_look.
uint32_t LookSkin(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Only four fields are written; the others keep what the sender put there. The message still
  // goes to the next procedure afterwards.
  if (msg->message == CTL_EDITAUTO_MSG_LOOK && s_answerLook) {
    auto* look = reinterpret_cast<CtlEditAutoLook*>(p1);
    look->x = s_look.x, look->widthAdjust = s_look.widthAdjust;
    look->spaceAbove = s_look.spaceAbove, look->spaceBelow = s_look.spaceBelow;
  }
  return FrCallNextProc(msg, p1, p2);
}

class CtlEditAutoTest : public CtlEditKit {
 protected:
  using Pair = std::pair<uint32_t, uint32_t>;
  using Texts = std::vector<std::u16string>;

  void SetUp() override {
    // The string files open before the kit and close after it, so they outlast the frames that
    // show their texts.
    strings.Open();
    CtlEditKit::SetUp();
  }
  void TearDown() override {
    s_answerLook = false;
    CtlEditKit::TearDown();
    strings.Close();
  }

  // Names 1 to n of the string file; the file arrives unless `later`.
  void Names(const Texts& names, bool later = false) {
    // Entry 0 is an empty text, so names[0] gets id 1 and the ids in the tests count from 1.
    Texts file = {u""};
    file.insert(file.end(), names.begin(), names.end());
    strings.Use(file);
    if (!later) strings.Arrive();
  }
  // Message 82 with names 1.. by their encoded strings (ids as given).
  void Candidates(FrId e, const std::vector<uint32_t>& ids) {
    Array<wchar> block(128);
    for (uint32_t id : ids) {
      const wchar* text = strings.Encoded(id);
      // The added 1 copies the terminator too, which is what divides one candidate from the next
      // inside the block.
      block.Append(text, uint32_t(StrLenW(text)) + 1);
    }
    FrSendMsg(e, CTL_EDITAUTO_MSG_CANDIDATES, reinterpret_cast<uintptr_t>(&block), 0);
  }
  // An auto-complete edit 200 x 20 inside its margins at (100, y) of the parent, focused.
  FrId Auto(uint32_t style = 0, float y = 400, bool focus = true) {
    const FrId e = FrCreate(parent, style, 1, CtlEditAutoProc, 0, u"auto");
    FrAddHandler(e, LookSkin, 0);
    // The margins take 4 units on each side: 208 - 8 = 200 wide and 28 - 8 = 20 high.
    FrSetRect(e, {100, y}, {208, 28});
    Frame();
    if (focus) FrSetFocus(e);
    Frame();
    // Drops the notes from creation and focus, so a test counts only what its own input causes.
    notes.clear();
    return e;
  }
  // The popup is the edit's child 0; a zero result means that it is closed.
  static FrId Popup(FrId e) { return FrGetChild(e, 0); }
  // The display texts of the popup's shown rows, in list order.
  static Texts Shown(FrId e) {
    Texts out;
    const FrId popup = Popup(e);
    if (!popup) return out;
    // Holds the child id of the row just found, which the next step starts from. The walk ends
    // when a step returns no row.
    int32_t child = 0;
    for (FrId row = CtlFrameListStepShown(popup, CTL_FLIST_FIRST, 0, &child); row;
         row = CtlFrameListStepShown(popup, CTL_FLIST_NEXT, child, &child))
      out.push_back(RowText(row));
    return out;
  }
  static std::u16string RowText(FrId row) {
    Array<wchar> text(16);
    CtlTextSelectableGetText(row, &text);
    return text.Data();
  }
  // The selected row's text, "" for none.
  static std::u16string Selected(FrId e) {
    int32_t child = 0;
    if (!CtlFrameListGetSelection(Popup(e), &child)) return u"";
    return RowText(CtlFrameListGetItem(Popup(e), child));
  }
  // The rectangle is in the parent's coordinates with y pointing up, so y1 is the top edge and y0
  // the bottom.
  static FrRect Rect(FrId f) {
    Vec2 pos = {0, 0}, size = {0, 0};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }

  CtlStringFiles strings;
};

TEST_F(CtlEditAutoTest, TypingFiltersTheRowsAndCompletesWithTheFirstInNaturalOrder) {
  Names({u"alice", u"bob", u"al10", u"albert", u"al9"});
  const FrId e = Auto();
  Candidates(e, {1, 2, 3, 4, 5});
  EXPECT_FALSE(Popup(e)) << "no popup before typing";

  Type(u"a");
  ASSERT_TRUE(Popup(e));
  // Digits compare as a number, so al9 comes before al10, and both come before the letters of
  // albert. The row for bob is filtered out.
  EXPECT_EQ(Shown(e), (Texts{u"al9", u"al10", u"albert", u"alice"}));
  EXPECT_EQ(Stored(e), u"al9");
  // The pair is the caret, then the anchor. One typed letter became three, so the caret stands at
  // 3 and the anchor at 1, just after the typed part.
  EXPECT_EQ(Sel(e), Pair(3, 1)) << "the completed part selected";

  Type(u"l");
  EXPECT_EQ(Stored(e), u"al9") << "the next letter replaces the selection and completes again";
  EXPECT_EQ(Sel(e), Pair(3, 2));

  // The letter replaces the selected 9, giving alB, which only albert matches. The stored text
  // then takes the row's spelling, with a small b.
  Type(u"B");
  EXPECT_EQ(Shown(e), (Texts{u"albert"})) << "ASCII case is ignored";
  EXPECT_EQ(Stored(e), u"albert");
  EXPECT_EQ(Sel(e), Pair(6, 3));

  // Backspace never completes: the selection goes, the rows are filtered.
  Down(OS_KEY_BACKSPACE);
  EXPECT_EQ(Stored(e), u"alb") << "the completion took the row's case";
  // The first Backspace removed the selected completion; with no selection left, this one deletes
  // the b itself.
  Down(OS_KEY_BACKSPACE);
  EXPECT_EQ(Stored(e), u"al");
  EXPECT_EQ(Shown(e), (Texts{u"al9", u"al10", u"albert", u"alice"}));
  EXPECT_EQ(Selected(e), u"");

  Type(u"x");
  EXPECT_EQ(Stored(e), u"alx") << "nothing to complete with";
  EXPECT_TRUE(Shown(e).empty());
  // Three letters, two Backspaces and the x make six notes: a completion is reported together with
  // its keystroke, not as a second change.
  EXPECT_EQ(notes, (std::vector<uint32_t>{6, 6, 6, 6, 6, 6})) << "the parent hears every change";
}

TEST_F(CtlEditAutoTest, UpAndDownWalkTheShownRows) {
  Names({u"alice", u"bob", u"al10", u"albert", u"al9"});
  const FrId e = Auto();
  Candidates(e, {1, 2, 3, 4, 5});
  Type(u"a");
  // Typing completes to al9 but selects no row, so the first Down lands on al9 and not on al10.
  const std::u16string steps[] = {u"al9", u"al10", u"albert", u"alice"};
  for (const std::u16string& s : steps) {
    Down(OS_KEY_DOWN);
    EXPECT_EQ(Selected(e), s);
    EXPECT_EQ(Stored(e), s);
  }
  Down(OS_KEY_DOWN);
  EXPECT_EQ(Selected(e), u"") << "past the last shown row";
  // What returns is the typed a, not the completed al9, so the edit has to remember the typed part
  // apart from the text it shows.
  EXPECT_EQ(Stored(e), u"a") << "the typed text comes back";
  Down(OS_KEY_UP);
  EXPECT_EQ(Selected(e), u"alice") << "Up from no selection takes the last";
  Down(OS_KEY_UP);
  EXPECT_EQ(Selected(e), u"albert");
  // The one note comes from typing the a; the seven steps after it add none.
  EXPECT_TRUE(notes.size() == 1u) << "stepping sets the text without telling the parent";
}

TEST_F(CtlEditAutoTest, ARowChosenWithTheMouseFillsTheEditAndClosesThePopup) {
  Names({u"alice", u"albert"});
  const FrId e = Auto();
  Candidates(e, {1, 2});
  Type(u"a");
  Frame();
  const FrId popup = Popup(e);
  ASSERT_EQ(Shown(e), (Texts{u"albert", u"alice"}));
  FrRect r = {0, 0, 0, 0};
  // Row ids start at 1024 and follow the order in which candidates were sent, not the sorted
  // order: alice is 1024 although she is shown second.
  CtlFrameListGetItemRect(popup, 1024, &r);  // alice, the first candidate
  const Vec2 screen = FrGetScreenSize();
  // Mouse positions are fractions of the screen, so the middle of the row is divided by the screen
  // size on both axes.
  const EvtMouseData at = {0, 0, (r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y, 1, 0};
  MouseEvent(EVT_MOUSE_DOWN, at);
  EXPECT_TRUE(FrExists(popup)) << "rows activate on the release";
  MouseEvent(EVT_MOUSE_UP, {0, 0, at.x, at.y, 0, 0});
  EXPECT_FALSE(FrExists(popup));
  EXPECT_EQ(Stored(e), u"alice");
  EXPECT_EQ(Sel(e), Pair(5, 0)) << "all of it selected";
}

TEST_F(CtlEditAutoTest, ThePopupClosesOnLosingTheFocusAndWithAnEmptyText) {
  Names({u"alice", u"bob"});
  const FrId e = Auto();
  Candidates(e, {1, 2});
  Type(u"b");
  ASSERT_TRUE(Popup(e));
  FrSetFocus(0);
  EXPECT_FALSE(Popup(e));
  EXPECT_EQ(Stored(e), u"bob") << "the text stays";

  FrSetFocus(e);
  EXPECT_FALSE(Popup(e)) << "gaining the focus opens nothing without the style";
  Down(OS_KEY_BACKSPACE);
  Type(u"a");
  ASSERT_TRUE(Popup(e));
  Down(OS_KEY_BACKSPACE);
  Down(OS_KEY_BACKSPACE);
  EXPECT_EQ(Stored(e), u"");
  EXPECT_FALSE(Popup(e)) << "an empty text closes it";

  // Created without the focus, so that the candidates are in place before gaining it opens the
  // popup.
  const FrId open = Auto(CTL_EDITAUTO_STYLE_OPEN_ON_FOCUS, 300, false);
  Candidates(open, {1, 2});
  FrSetFocus(open);
  ASSERT_TRUE(Popup(open)) << "opened on the focus";
  EXPECT_EQ(Shown(open), (Texts{u"alice", u"bob"}));
  Type(u"a");
  // The first Backspace takes away the selected completion and leaves the a; the second empties
  // the text.
  Down(OS_KEY_BACKSPACE);
  Down(OS_KEY_BACKSPACE);
  EXPECT_EQ(Stored(open), u"");
  EXPECT_EQ(Shown(open), (Texts{u"alice", u"bob"})) << "open with every candidate while empty";
}

TEST_F(CtlEditAutoTest, AnOpenPopupFollowsTheCandidateSet) {
  Names({u"alice", u"bob", u"amy", u"anna"});
  const FrId e = Auto();
  Array<wchar> block(64);
  Candidates(e, {1, 2, 1});
  Type(u"a");
  EXPECT_EQ(Shown(e), (Texts{u"alice"})) << "a candidate named twice has one row";
  // Leaves the bare a as the filter for the next set, with no completion in the way.
  Down(OS_KEY_BACKSPACE);
  EXPECT_EQ(Stored(e), u"a") << "the completion deleted";

  Candidates(e, {2, 3, 4});
  EXPECT_EQ(Shown(e), (Texts{u"amy", u"anna"})) << "alice's row went; the new ones came in order";
  // Shown skips hidden rows, so looking up the id proves that the row is gone and not just
  // filtered out.
  EXPECT_FALSE(CtlFrameListGetItem(Popup(e), 1024)) << "alice's row";

  // Empty texts in the block are skipped.
  block.Add(0);
  block.Add(0);
  FrSendMsg(e, CTL_EDITAUTO_MSG_CANDIDATES, reinterpret_cast<uintptr_t>(&block), 0);
  EXPECT_TRUE(Shown(e).empty());
  // An empty Shown could also mean that rows are merely hidden; this checks that the list itself
  // holds none.
  EXPECT_EQ(CtlFrameListIsEmpty(Popup(e)), 1);
}

TEST_F(CtlEditAutoTest, RowsWhoseTextArrivesLaterArePlacedInOrderAndFiltered) {
  Names({u"carl", u"bob", u"bea", u"abe"}, true);
  const FrId e = Auto();
  Candidates(e, {1, 2, 3, 4});
  Type(u"b");
  ASSERT_TRUE(Popup(e));
  EXPECT_TRUE(Shown(e).empty()) << "rows without their text stay hidden";
  EXPECT_EQ(Stored(e), u"b") << "nothing to complete with yet";
  strings.Arrive();
  EXPECT_EQ(Shown(e), (Texts{u"bea", u"bob"}));
  int32_t first = 0;
  // This step also visits hidden rows, unlike the one in Shown, so it finds abe although the typed
  // b filters it out.
  CtlFrameListStep(Popup(e), CTL_FLIST_FIRST, 0, &first);
  EXPECT_EQ(RowText(CtlFrameListGetItem(Popup(e), first)), u"abe") << "hidden rows are sorted too";
}

TEST_F(CtlEditAutoTest, ThePopupHangsBelowTheEditOrStandsAboveNearTheBottom) {
  Names({u"alice", u"bob"});
  s_answerLook = true;
  s_look = {nullptr, nullptr, 5, 10, 3, 2, 0};
  const FrId e = Auto();
  Candidates(e, {1, 2});
  Type(u"a");
  Frame();
  const FrRect below = Rect(Popup(e));
  EXPECT_EQ(below.x0, 5);
  EXPECT_EQ(below.x1 - below.x0, 200 - 5 + 10);
  // The origin is the lower left corner of the edit's content, so a top edge at 2 overlaps the
  // edit by 2 units.
  EXPECT_EQ(below.y1, 2) << "its top at the edit's bottom plus d";
  EXPECT_GT(below.y1 - below.y0, 0);

  // At y = 5 there is hardly any room below the edit, which forces the popup to the other side.
  // Auto moves the focus here, so the typing reaches this edit.
  const FrId low = Auto(0, 5);
  Candidates(low, {1, 2});
  Type(u"a");
  Frame();
  const FrRect above = Rect(Popup(low));
  EXPECT_EQ(above.y0, 3 + 20) << "standing above: c plus the edit's height";
}

TEST_F(CtlEditAutoTest, TheSelectedRowIsScrolledIntoView) {
  Texts names;
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 12; ++i) names.push_back(u"n" + std::u16string(1, char16_t(u'a' + i))), ids.push_back(i + 1);
  Names(names);
  const FrId e = Auto();
  Candidates(e, ids);
  Type(u"n");
  Frame();
  const FrId popup = Popup(e);
  EXPECT_LE(Rect(popup).y1 - Rect(popup).y0, 100) << "at most the largest height";
  EXPECT_EQ(CtlViewGetScrollV(popup).position, 0);
  // With no row selected, Up jumps straight to the twelfth row, nl, which lies outside the visible
  // part.
  Down(OS_KEY_UP);
  Frame();
  EXPECT_EQ(Selected(e), u"nl");
  EXPECT_GT(CtlViewGetScrollV(popup).position, 0) << "the last row brought into view";
}

// Completion shows candidates in plain text and keeps copies of what was
// typed: a password edit never completes, as it never takes an input method.
TEST_F(CtlEditAutoTest, ThePasswordStyleIsRefused) {
  struct Case {
    uint32_t style;
    bool refused;
  } cases[] = {{CTL_EDIT_PASSWORD, true}, {CTL_EDIT_PASSWORD | CTL_EDITAUTO_STYLE_OPEN_ON_FOCUS, true},
               {CTL_EDITAUTO_STYLE_OPEN_ON_FOCUS, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The query takes a pointer to the style, so it needs a copy that is not const.
    uint32_t style = c.style;
    FrProc base = nullptr;
    uint32_t baseFlags = 0;
    uintptr_t baseData = 0;
    const FrClassQueryRec query = {0, &style, 0, &base, &baseFlags, &baseData};
    const FrMsgRec msg = {0, FR_MSG_CLASS_QUERY, nullptr, 0, 0, 0};
    if (c.refused) {
      EXPECT_XQ_ASSERT(CtlEditAutoProc(&msg, reinterpret_cast<uintptr_t>(&query), 0), "password");
    } else {
      CtlEditAutoProc(&msg, reinterpret_cast<uintptr_t>(&query), 0);
      // A reported base class shows that the query ran to its answer and did not merely pass
      // without an assertion.
      EXPECT_EQ(base, &CtlEditProc);
    }
  }
}

}  // namespace

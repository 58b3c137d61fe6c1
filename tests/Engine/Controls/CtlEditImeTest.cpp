// The edit's hint, its Caps Lock warning and input-method composition with
// the reading and candidate windows, through the frame test kit and the
// scripted input method.
#include "Engine/Frame/FrInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlEditKit.h"
#include "support/controls/CtlImeKit.h"
#include "support/controls/CtlStringFiles.h"
#include "support/frame/FrImeEventBytes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds an edit scripted input-method events, a faked Caps Lock state and texts from a string
// file, then checks its text, selection, notes and child windows. Compose, OpenCandidates and
// ShowReading pack their arguments into event bytes that the kit delivers. A composition is taken
// only by an edit with the input-method style, after FrKeySetInputState has made the input method
// active and while the edit is not read-only. The windows are found by child id: 1 for the
// candidates, 2 for the reading and 3 for the Caps Lock warning.
int s_capsLock = 0;
const wchar* s_capsText = nullptr;

// A skin that answers the Caps Lock request with s_capsText.
uint32_t CapsSkin(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // A null s_capsText goes out as it is and stands for having no warning to show.
  if (msg->message == CTL_EDIT_MSG_CAPS_HINT) reinterpret_cast<CtlEditCapsHintRec*>(p1)->text = s_capsText;
  return FrCallNextProc(msg, p1, p2);
}

class CtlEditImeTest : public CtlImeKitOf<CtlEditKit> {
 protected:
  using Ops = std::vector<std::vector<uint64_t>>;
  using Pair = std::pair<uint32_t, uint32_t>;

  void SetUp() override {
    strings.Open();
    CtlImeKitOf::SetUp();
    // Taken after the kit's own set-up, so the copy includes whatever layer the kit works with.
    // Only the Caps Lock query is replaced; the other entries go on working.
    m_layer = EvtGetInputLayer();
    EvtInputLayer layer = m_layer;
    // The lambda captures nothing, which is why the state it reports lives in a file-level
    // variable.
    layer.capsLockToggled = [] { return s_capsLock; };
    EvtSetInputLayer(&layer);
  }
  void TearDown() override {
    // The saved layer goes back before the kit is torn down, the reverse of the order in SetUp.
    EvtSetInputLayer(&m_layer);
    s_capsLock = 0;
    s_capsText = nullptr;
    CtlImeKitOf::TearDown();
    strings.Close();
  }

  // A composition of `text` (its terminator added) with one clause over all of it.
  void Compose(const std::u16string& text, uint32_t caret, uint32_t composing = 1) {
    // The text abc becomes four characters, so the event gives 8 bytes of text, while the clause
    // ends at 3 and leaves out the terminator.
    const std::u16string chars = text + u'\0';
    const uint32_t n = uint32_t(text.size());
    EventBytes(23, FrImeEventBytes({caret, caret, 0, composing, 0, 1, uint32_t(chars.size() * 2), 12}, chars, {0, n, 1}));
  }
  // The candidate list opens with a page of `count` one-letter candidates.
  void OpenCandidates(uint32_t count) {
    std::u16string chars;
    // Every candidate carries its own terminator: a count of 3 gives a, b and c with a zero after
    // each, 6 characters or 12 bytes.
    for (uint32_t i = 0; i < count; ++i) chars += std::u16string(1, char16_t(u'a' + i)) + u'\0';
    EventBytes(17, FrImeEventBytes({0, count, 1, 0, 0, count, count, uint32_t(chars.size() * 2)}, chars));
  }
  void ShowReading(const std::u16string& text) {
    std::u16string chars;
    // Each letter of the reading is a terminated string of its own, so ab takes 4 characters or 8
    // bytes.
    for (char16_t c : text) chars += c, chars += u'\0';
    EventBytes(20, FrImeEventBytes({1, uint32_t(text.size()), 0, uint32_t(chars.size() * 2)}, chars));
  }
  // The edit's windows are popups, kept on the screen: room for them below and left.
  void MoveAway(FrId e) {
    Vec2 size = {0, 0};
    FrGetGeometry(e, nullptr, &size, nullptr, nullptr);
    // The size is read first and passed back unchanged, so only the position moves. The frame
    // after it settles the layout before anything is measured.
    FrSetRect(e, {400, 400}, size);
    Frame();
  }
  // In the parent's coordinates with y pointing up: y1 is the top edge.
  static FrRect Rect(FrId f) {
    Vec2 pos = {0, 0}, size = {0, 0};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }

  CtlStringFiles strings;

 private:
  EvtInputLayer m_layer = {};
};

// ---- Hint ------------------------------------------------------------------------------

TEST_F(CtlEditImeTest, TheHintStandsInTheEmptyFieldOnceDecoded) {
  strings.Use({u"", u"Your name"});
  const FrId e = Edit(0, 200, false);
  // The hint is handed over in its encoded form, so there is nothing to draw until the string file
  // arrives.
  CtlSendMsg76(e, reinterpret_cast<uintptr_t>(strings.Encoded(1)));
  Frame();
  EXPECT_EQ(drawn.back(), u"") << "nothing before its display text arrives";
  strings.Arrive();
  Frame();
  EXPECT_EQ(drawn.back(), u"Your name");

  FrSetFocus(e);
  Type(u"x");
  Frame();
  EXPECT_EQ(drawn.back(), u"x") << "typing hides it";
  Down(OS_KEY_BACKSPACE);
  Frame();
  EXPECT_EQ(drawn.back(), u"Your name") << "deleting the last character shows it again";

  // The focused edit shows the whole hint selected, and copying copies it.
  const std::vector<Quad> selection = Quads(e, 8);
  ASSERT_EQ(selection.size(), 1u);
  // Nine characters at 10 units each: the selection covers the whole hint although the stored text
  // is empty.
  EXPECT_EQ(selection[0].x1 - selection[0].x0, 90);
  Down(kKeyC, kCtrl);
  EXPECT_EQ(Clipboard(), u"Your name");

  // Fonts changed: decoded anew (at once now that the file is there).
  FrSetFontSet(0, 0);
  Frame();
  EXPECT_EQ(drawn.back(), u"Your name");

  CtlSendMsg76(e, 0);
  Frame();
  EXPECT_EQ(drawn.back(), u"") << "no hint";
  // Gaining the focus sends 7, typing and deleting the x send 6 each. Setting the hint, copying it
  // and changing the fonts send nothing.
  EXPECT_EQ(notes, (std::vector<uint32_t>{7, 6, 6}));
}

// ---- Caps Lock -------------------------------------------------------------------------

TEST_F(CtlEditImeTest, CapsLockWarningFadesInBelowAPasswordFieldAndOut) {
  strings.Use({u"", u"", u"Caps Lock is on"});
  strings.Arrive();
  s_capsText = strings.Encoded(2);
  s_capsLock = 1;
  // Created without the focus, so that the skin is attached before gaining the focus makes the
  // edit ask for the warning text.
  const FrId e = Edit(CTL_EDIT_PASSWORD, 200, false);
  FrAddHandler(e, CapsSkin, 0);
  MoveAway(e);
  FrSetFocus(e);
  const FrId hint = FrGetChild(e, 3);
  ASSERT_TRUE(hint);
  EXPECT_EQ(FrGetOpacity(hint), 0);
  // Frames of 16 ms: half way after 80 ms, done after 0.15 s.
  std::vector<float> in;
  // Entry i is read after (i + 1) * 16 ms. Entry 4 is at 80 of 150 ms, about 0.53; entry 7 at 128
  // ms, about 0.85; entry 10 at 176 ms, past the end.
  for (int i = 0; i < 11; ++i) Frame(16), in.push_back(FrGetOpacity(hint));
  EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));
  EXPECT_GT(in[4], 0.4);
  EXPECT_LT(in[4], 0.7);
  EXPECT_LT(in[7], 1);
  EXPECT_EQ(in[10], 1);

  // 16 units left of the visible rectangle (the edit's outer edge, 4 left of
  // its content), its top at the rectangle's bottom.
  const FrRect r = Rect(hint);
  EXPECT_EQ(r.x1, -4 - 16);
  EXPECT_EQ(r.y1, -4);
  EXPECT_GT(r.x1 - r.x0, 100);

  // The state must change before the key goes down, because the edit learns it from the layer's
  // query and not from the key.
  s_capsLock = 0;
  Down(OS_KEY_CAPS_LOCK);
  std::vector<float> out;
  // The warning may be destroyed once it has faded, so a missing frame counts as opacity 0.
  for (int i = 0; i < 11; ++i) Frame(16), out.push_back(FrExists(hint) ? FrGetOpacity(hint) : 0);
  // Sorted when read backwards means that the opacity never rises on the way out.
  EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
  EXPECT_GT(out[4], 0.3);
  EXPECT_LT(out[4], 0.6);
  EXPECT_GT(out[7], 0);
  EXPECT_EQ(out[10], 0);
  EXPECT_FALSE(FrExists(hint) && FrGetOpacity(hint) > 0) << "faded out";
}

TEST_F(CtlEditImeTest, NoWarningWithoutATextOrForAnotherField) {
  // Caps Lock stays on throughout, so a missing warning can only come from the missing text in the
  // first half and the plain field in the second.
  s_capsLock = 1;
  s_capsText = nullptr;
  const FrId password = Edit(CTL_EDIT_PASSWORD, 200, false);
  FrAddHandler(password, CapsSkin, 0);
  FrSetFocus(password);
  EXPECT_FALSE(FrGetChild(password, 3)) << "the request answered no text";
  strings.Use({u"", u"Caps"});
  s_capsText = strings.Encoded(1);
  const FrId plain = Edit(0, 200, false);
  FrAddHandler(plain, CapsSkin, 0);
  FrSetFocus(plain);
  EXPECT_FALSE(FrGetChild(plain, 3)) << "not a password field";
}

// ---- Composition -----------------------------------------------------------------------

TEST_F(CtlEditImeTest, ACompositionReplacesTheTextWhileTheInputMethodIsActive) {
  const FrId e = Edit(CTL_EDIT_IME);
  EXPECT_EQ(ImeOps(), (Ops{{1, 0, 0}})) << "opened on gaining the focus";
  EXPECT_EQ(ImeIndicatorState(), 5u);
  Compose(u"abc", 1);
  EXPECT_EQ(Stored(e), u"") << "ignored while the input method's status is 0";
  FrKeySetInputState(1, 3);
  Compose(u"abc", 1);
  EXPECT_EQ(Stored(e), u"abc");
  EXPECT_EQ(Sel(e), std::make_pair(1u, 1u));
  EXPECT_EQ(Obj(e)->composing, 1u);
  ASSERT_EQ(Obj(e)->clauses.Count(), 1u);
  EXPECT_EQ(Obj(e)->clauses[0].end, 3u);
  // A single note: the composition that was ignored did not report a change.
  EXPECT_EQ(notes, (std::vector<uint32_t>{6}));

  // A selection from the input method: the anchor is the third value, or the
  // second when the third equals the first; indices stay within the text.
  const struct {
    uint32_t first, second, third;
    // With 2, 0, 3 the third value differs from the first and becomes the anchor. With 2, 0, 2
    // they are equal, so the anchor is the second, 0. With 9, 1, 7 the values are compared before
    // being limited to the text's length of 3; comparing afterwards would find 3 and 3 equal and
    // wrongly pick 1.
    Pair want;
  } selections[] = {{2, 0, 3, {2, 3}}, {2, 0, 2, {2, 0}}, {9, 1, 7, {3, 3}}};
  for (const auto& c : selections) {
    Event(22, {c.first, c.second, c.third});
    EXPECT_EQ(Sel(e), c.want) << c.first << " " << c.second << " " << c.third;
  }

  // Indices beyond the text are kept within it.
  EventBytes(23, FrImeEventBytes({9, 7, 0, 1, 0, 1, 6, 12}, std::u16string(u"xy\0", 3), {1, 40, 1}));
  EXPECT_EQ(Stored(e), u"xy");
  // The event named 9 and 7 for the selection and 40 for the clause end; all three are cut to the
  // new length of 2.
  EXPECT_EQ(Sel(e), std::make_pair(2u, 2u));
  EXPECT_EQ(Obj(e)->clauses[0].end, 2u);

  CtlSendMsg75(e, 1);
  EXPECT_EQ(ImeOps(), (Ops{{6, 0, 0}})) << "read-only completes the composition";
  Compose(u"zzz", 1);
  EXPECT_EQ(Stored(e), u"xy") << "ignored while read-only";
}

TEST_F(CtlEditImeTest, LosingTheFocusDropsTheCompositionAndItsWindows) {
  const FrId e = Edit(CTL_EDIT_IME);
  FrKeySetInputState(1, 3);
  Compose(u"abc", 3);
  OpenCandidates(3);
  ShowReading(u"ab");
  ASSERT_TRUE(FrGetChild(e, 1));
  ASSERT_TRUE(FrGetChild(e, 2));
  // Reading the operations also empties the record, so the check below sees only those caused by
  // losing the focus.
  ImeOps();
  notes.clear();
  FrSetFocus(0);
  // The order is part of the check, not just the set of operations.
  EXPECT_EQ(ImeOps(), (Ops{{5, 0, 0}, {2, 0, 0}, {0, 0, 0}}));
  EXPECT_FALSE(FrGetChild(e, 1));
  EXPECT_FALSE(FrGetChild(e, 2));
  EXPECT_EQ(Obj(e)->composing, 0u);
  EXPECT_EQ(ImeIndicatorState(), 0u);
  EXPECT_EQ(ImeIndicatorValue(), 1u) << "the mode stays";
  // The change note reaches the parent before the note about the lost focus.
  EXPECT_EQ(notes, (std::vector<uint32_t>{6, 8}));
}

TEST_F(CtlEditImeTest, TheInputMethodClosesItsWindowsByMessage) {
  const FrId e = Edit(CTL_EDIT_IME);
  FrKeySetInputState(1, 3);
  OpenCandidates(3);
  ShowReading(u"ab");
  EventBytes(16, {});
  EXPECT_FALSE(FrGetChild(e, 1));
  EventBytes(21, {});
  EXPECT_FALSE(FrGetChild(e, 2));
  // The length 6 is given explicitly because the text contains zeros and would otherwise end after
  // the first letter.
  EventBytes(15, FrImeEventBytes({0, 3, 1, 0, 0, 3, 3, 12}, std::u16string(u"a\0b\0c\0", 6)));
  EXPECT_FALSE(FrGetChild(e, 1)) << "a change of a closed list makes no window";
}

TEST_F(CtlEditImeTest, TextAndSelectionReachTheInputMethodFromTheOwnerWithTheStyle) {
  const FrId ime = Edit(CTL_EDIT_IME);
  Type(u"ab");
  EXPECT_EQ(std::u16string(state->text.begin(), state->text.end()), u"ab");
  EXPECT_EQ(state->caret, 2u);
  Down(OS_KEY_LEFT);
  EXPECT_EQ(state->caret, 1u);
  // Creating this edit moves the focus to it, so the typing below goes here while the input method
  // still holds the other edit's text.
  const FrId plain = Edit(0);
  Type(u"xyz");
  EXPECT_EQ(std::u16string(state->text.begin(), state->text.end()), u"ab") << "not from an edit without the style";
  EXPECT_EQ(state->caret, 1u);
  (void)ime, (void)plain;
}

// ---- Placement ---------------------------------------------------------------------

TEST_F(CtlEditImeTest, TheWindowsHangBelowTheCompositionSideBySide) {
  const FrId e = Edit(CTL_EDIT_IME, 400);
  MoveAway(e);
  FrKeySetInputState(1, 3);
  Compose(u"abc", 1);
  ShowReading(u"ab");
  OpenCandidates(3);
  Frame();
  Frame();
  // The anchor is in the same coordinates as the child rectangles, so they compare directly. The
  // reading window starts at the anchor and the candidates start where it ends.
  const Vec2 anchor = Obj(e)->imeAnchor;
  const FrRect reading = Rect(FrGetChild(e, 2)), cand = Rect(FrGetChild(e, 1));
  EXPECT_EQ(reading.x0, anchor.x);
  EXPECT_EQ(reading.y1, anchor.y) << "hanging below the anchor point";
  EXPECT_EQ(cand.x0, reading.x1);
  EXPECT_EQ(cand.y1, anchor.y);
  EXPECT_GT(cand.x1, cand.x0);
}

TEST_F(CtlEditImeTest, AWideCandidateWindowEndsAtTheContentsRightEdgeButNeverLeftOfZero) {
  for (float width : {120.0f, 20.0f}) {
    const FrId e = Edit(CTL_EDIT_IME, width);
    MoveAway(e);
    FrKeySetInputState(1, 3);
    Compose(u"ab", 2);
    OpenCandidates(3);
    Frame();
    Frame();
    const FrRect cand = Rect(FrGetChild(e, 1));
    const float w = cand.x1 - cand.x0;
    // Makes sure that the 20 wide edit is narrower than the window, so that 20 - w is negative and
    // the limit at 0 is really reached.
    ASSERT_GT(w, 20);
    EXPECT_EQ(cand.x0, std::max(0.0f, width - w)) << width;
    // Removed before the next round, so that only one edit exists at a time.
    FrDestroy(e);
  }
}

TEST_F(CtlEditImeTest, TheCompositionRectangleRunsFromTheAnchorToTheContentsCorner) {
  const FrId e = Edit(CTL_EDIT_IME, 200);
  MoveAway(e);  // content from (404, 404) to (604, 424) of the 1200 x 900 root
  FrKeySetInputState(1, 3);
  Compose(u"abc", 2);
  Frame();
  const float x = Obj(e)->imeAnchor.x;
  int32_t rect[4] = {0, 0, 0, 0};
  ASSERT_TRUE(CtlEditImeRect(Obj(e), rect));
  // Window pixels, y down from the top.
  EXPECT_EQ(rect[0], int32_t(404 + x));
  // Frame coordinates run upwards and window pixels downwards, so the edges swap: the content's
  // top at 424 becomes 476 and its bottom at 404 becomes 496.
  EXPECT_EQ(rect[1], 900 - 424);
  EXPECT_EQ(rect[2], 604);
  EXPECT_EQ(rect[3], 900 - 404);
}

}  // namespace

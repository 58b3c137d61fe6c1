// The selectable text row: its decoded text, its number column, how presses,
// releases and moves ask the parent for the selection, and the natural order
// the rows are sorted in.
#include "Engine/Controls/CtlApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <string>
#include <vector>

namespace {

// Compares character by character, taking a run of digits as one unit. A difference between two
// numbers is remembered and decides only if nothing else differs: "a10b" against "a9c" gives -1
// because b comes before c, although 10 is above 9.
TEST(StrCompareNaturalTest, NumbersCompareByValueOnlyWhenTheRestIsEqual) {
  // Thirty digits overflow any built-in integer. Lengths are compared first, and numbers of equal
  // length digit by digit.
  const std::u16string thirty(30, u'9'), twentyNine(29, u'9');
  struct Case {
    std::u16string a, b;
    // A result of 0 does not mean identical strings, since leading zeros are ignored: "a007" and
    // "a7" are equal. The exact values -1, 0 and 1 are expected, not just the sign.
    int expected;
  } cases[] = {
      {u"a2", u"a10", -1},
      {u"a10", u"a2", 1},
      {u"a10b", u"a9c", -1},  // the characters after the numbers decide first
      {u"a9c", u"a10b", 1},
      {u"abc", u"abc", 0},
      {u"", u"", 0},
      {u"a007", u"a7", 0},
      {u"a007x", u"a7y", -1},
      {u"a1b2", u"a2b1", -1},  // the first pair decides at the second
      {u"a1b2", u"a1b3", -1},  // equal first pair, the last decides at the end
      {u"x" + thirty, u"x" + twentyNine, 1},  // longer than any integer: by length
      {u"x" + twentyNine + u"8", u"x" + thirty, -1},
      {u"x0" + thirty, u"x" + thirty, 0},
      {u"ab", u"abc", -1},
      {u"a", u"1", 1},
      {u"Bob", u"alice", -1},  // case is not folded
  };
  for (const Case& c : cases)
    EXPECT_EQ(StrCompareNatural(c.a.c_str(), c.b.c_str()), c.expected)
        << std::string(c.a.begin(), c.a.end()) << " vs " << std::string(c.b.begin(), c.b.end());
}

TEST(StrCompareNaturalTest, NullIsFatal) {
  EXPECT_XQ_ASSERT(StrCompareNatural(nullptr, u"a"), "null");
  EXPECT_XQ_ASSERT(StrCompareNatural(u"a", nullptr), "null");
}

// What the row drew through its own messages 80 and 81.
struct Drawn {
  uint32_t msg;
  std::u16string text;
  float x0, x1;
};
// A plain function serves as the handler and has no access to the fixture, so the list is reached
// through this pointer. The fixture sets it in SetUp and clears it in TearDown, before the list
// goes away.
std::vector<Drawn>* s_drawn = nullptr;

uint32_t DrawSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if ((msg->message == 80 || msg->message == 81) && s_drawn) {
    const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
    // The text is copied here, so the list does not depend on the message record after the call.
    s_drawn->push_back({msg->message, rec->text, rec->rect[0], rec->rect[2]});
  }
  // Passing the message on lets the row draw as usual, which keeps the layer checks valid with the
  // spy attached.
  return FrCallNextProc(msg, p1, p2);
}

// Holds rows under a parent that plays the owner's part. A row does not select itself: it sends a
// request, and the scripted parent answers with message 71. Mouse helpers send real input events,
// so hit testing takes part as well.
class CtlTextSelectableTest : public CtlKit {
 protected:
  void SetUp() override {
    CtlKit::SetUp();
    parent = Create(0, 0);
    FrSetRect(parent, {100, 100}, {400, 300});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Recorded before the answer below, so a request comes ahead of anything that answer causes.
      if (rec->code >= FR_NOTIFY_FIRST_PROGRAM) codes.push_back(rec->code);
      // Selects the row from inside its own notification, so the row's state changes while its
      // press is still being handled.
      if (rec->code == CTL_NOTIFY_SELTEXT_SELECT && selectOnRequest) CtlSendMsg71(rec->frameId, 0);
      return 0u;
    });
    s_drawn = &drawn;
  }
  void TearDown() override {
    s_drawn = nullptr;
    CtlKit::TearDown();
  }

  FrId Row(const wchar* text, uint32_t style = 0) {
    FrId row = FrCreate(parent, style, 1, CtlTextSelectableProc, reinterpret_cast<uintptr_t>(text), nullptr);
    FrSetRect(row, {0, 200}, {300, 40});
    FrSetTransparent(row, 0);
    return row;
  }
  static std::u16string Text(FrId row) {
    Array<wchar> text(16);
    CtlTextSelectableGetText(row, &text);
    return text.Data();
  }
  // Points in the parent's coordinates (it lies at (100, 100) of the 1200 x 900 root).
  void Press(float x, float y) { MouseEvent(EVT_MOUSE_DOWN, At(0, x, y, 1)); }
  void Release(float x, float y) { MouseEvent(EVT_MOUSE_UP, At(0, x, y, 0)); }
  void Move(float x, float y) { MouseEvent(EVT_MOUSE_MOVE, At(5, x, y, 0)); }
  // Input positions are fractions of the root, so the parent's offset is added first: x = 10
  // becomes 110 / 1200 and y = 210 becomes 310 / 900.
  static EvtMouseData At(uint32_t value, float x, float y, uint32_t buttons) {
    return {value, 0, (100 + x) / 1200, (100 + y) / 900, buttons, 0};
  }

  FrId parent = 0;
  std::vector<uint32_t> codes;
  // Set to false to watch requests that go unanswered, which leaves the row unselected.
  bool selectOnRequest = true;
  std::vector<Drawn> drawn;
};

TEST_F(CtlTextSelectableTest, TextIsDecodedOnceAndAgainAfterAFontChange) {
  UseStrings({u"", u"alice", u"bob"});
  FrId row = Row(Encoded(1));
  EXPECT_EQ(Text(row), u"") << "nothing to show before the decoding";
  Arrive();
  EXPECT_EQ(Text(row), u"alice");
  EXPECT_EQ(codes, (std::vector<uint32_t>{CTL_NOTIFY_SELTEXT_ARRIVED}));

  codes.clear();
  CtlSendMsg78(row, reinterpret_cast<uintptr_t>(Encoded(1)));
  EXPECT_TRUE(codes.empty()) << "the same text asks for no new decoding";
  CtlSendMsg78(row, reinterpret_cast<uintptr_t>(Encoded(2)));
  // No Arrive is needed here, as the strings are already present and the new text is decoded at
  // once.
  EXPECT_EQ(Text(row), u"bob");
  EXPECT_EQ(codes, (std::vector<uint32_t>{CTL_NOTIFY_SELTEXT_ARRIVED}));

  codes.clear();
  FrSetFontSet(0, 0);
  EXPECT_EQ(codes, (std::vector<uint32_t>{CTL_NOTIFY_SELTEXT_ARRIVED})) << "decoded anew";
  EXPECT_EQ(Text(row), u"bob");

  codes.clear();
  CtlSendMsg79(row, reinterpret_cast<uintptr_t>(u"as given"));
  // A font change decodes encoded text again but must leave text set by message 79 alone.
  FrSetFontSet(0, 0);
  EXPECT_EQ(Text(row), u"as given");
  EXPECT_TRUE(codes.empty()) << "a text shown as given is never decoded";
  CtlSendMsg78(row, 0);
  EXPECT_EQ(Text(row), u"");
}

TEST_F(CtlTextSelectableTest, ANumberTakesItsColumnAndTheTextFollows) {
  UseStrings({u"", u"alice"});
  Arrive();
  FrId row = Row(Encoded(1));
  FrAddHandler(row, DrawSpy, 0);
  CtlTextSelectableSetNumber(row, 3, 30);
  Frame();
  // The number comes first, as message 81, then the text as message 80. The column's right edge at
  // 30 is where the text begins.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].msg, 81u);
  EXPECT_EQ(drawn[0].text, u"3");
  EXPECT_EQ(drawn[0].x0, 0);
  EXPECT_EQ(drawn[0].x1, 30);
  EXPECT_EQ(drawn[1].msg, 80u);
  EXPECT_EQ(drawn[1].text, u"alice");
  EXPECT_EQ(drawn[1].x0, 30);
  EXPECT_EQ(LayerModels(row, 6).size(), 2u);

  // A column wider than the row ends at its right edge.
  drawn.clear();
  CtlTextSelectableSetNumber(row, -12, 1000);
  Frame();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].text, u"-12");
  // 300 less the 2 units of margins. The width read back below is still the 1000 that was asked
  // for, so the limit applies to drawing and not to the stored value.
  EXPECT_EQ(drawn[0].x1, 298) << "the client width inside the margins";

  CtlTextSelectableNumber got = {};
  FrSendMsg(row, 72, 0, reinterpret_cast<uintptr_t>(&got));
  EXPECT_EQ(got.number, -12);
  EXPECT_EQ(got.columnWidth, 1000);
}

// Code 7 asks for the selection and 8 activates. The request goes out at the press if the row is
// not yet selected; activation follows at once or, with style 0x2000, waits for a release inside
// the row.
TEST_F(CtlTextSelectableTest, PressesAndReleasesAskForTheSelectionAndActivate) {
  UseStrings({u"", u"alice"});
  Arrive();
  struct Case {
    const char* what;
    uint32_t style;
    bool selected;
    bool releaseInside;
    std::vector<uint32_t> afterPress, afterRelease;
  } cases[] = {
      {"unselected", 0, false, true, {7, 8}, {}},
      {"selected", 0, true, true, {8}, {}},
      {"on release", 0x2000, false, true, {7}, {8}},
      {"on release, selected", 0x2000, true, true, {}, {8}},
      {"on release, released outside", 0x2000, false, false, {7}, {}},
  };
  for (const Case& c : cases) {
    FrId row = Row(Encoded(1), c.style);
    Frame();
    // Selected before codes is cleared, so the lists hold only what the mouse causes.
    if (c.selected) CtlSendMsg71(row, 0);
    codes.clear();
    Press(10, 210);
    EXPECT_EQ(codes, c.afterPress) << c.what;
    EXPECT_EQ(CtlGetMsg74Zero(row), 1u) << c.what << ": the parent selected it";
    codes.clear();
    // The row spans 0 to 300, so 350 is outside it.
    Release(c.releaseInside ? 10 : 350, 210);
    EXPECT_EQ(codes, c.afterRelease) << c.what;
    // Each case puts its row in the same place, so the old one has to go before the next press.
    FrDestroy(row);
    Frame();
  }
}

// The parent may destroy the row while answering a request. The press would go on to send 8, so
// the row has to notice that it is gone after the 7.
TEST_F(CtlTextSelectableTest, APressStopsWhereTheParentDestroysTheRow) {
  UseStrings({u"", u"alice"});
  Arrive();
  FrId row = Row(Encoded(1));
  Frame();
  // Removes the fixture's answer, which would select the row instead of destroying it.
  Unscript(0, FR_MSG_CHILD_NOTIFY);
  Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code < FR_NOTIFY_FIRST_PROGRAM) return 0u;
    codes.push_back(rec->code);
    FrDestroy(rec->frameId);
    return 0u;
  });
  codes.clear();
  Press(10, 210);
  EXPECT_EQ(codes, (std::vector<uint32_t>{7}));
  EXPECT_FALSE(FrExists(row));
}

TEST_F(CtlTextSelectableTest, SelectionFollowsTheMouseWithItsStyle) {
  UseStrings({u"", u"alice"});
  Arrive();
  // With the automatic answer off, the test decides itself when the row counts as selected.
  selectOnRequest = false;
  FrId plain = Row(Encoded(1));
  FrId follows = FrCreate(parent, 0x8000, 2, CtlTextSelectableProc, reinterpret_cast<uintptr_t>(Encoded(1)), nullptr);
  FrSetRect(follows, {0, 100}, {300, 40});
  FrSetTransparent(follows, 0);
  Frame();
  codes.clear();
  Move(10, 210);
  EXPECT_TRUE(codes.empty()) << "without the style";
  Move(10, 110);
  EXPECT_EQ(codes, (std::vector<uint32_t>{7}));
  CtlSendMsg71(follows, 0);
  codes.clear();
  Move(20, 115);
  EXPECT_TRUE(codes.empty()) << "a selected row asks no more";
  CtlSendMsg77(follows, 0);
  // Code 6 tells the owner that the row should be deselected. The row stays selected until message
  // 70 arrives.
  EXPECT_EQ(codes, (std::vector<uint32_t>{6})) << "made unselectable while selected";
  codes.clear();
  CtlSendMsg70(follows);
  Move(10, 110);
  Press(10, 110);
  EXPECT_TRUE(codes.empty()) << "an unselectable row neither asks nor activates";
  (void)plain;
}

// Also fixes the order in which the owner may send messages: 71 needs a selectable row that is not
// selected, and 70 needs a selected one. Breaking either rule is a fatal assert.
TEST_F(CtlTextSelectableTest, ADisabledRowStaysSelectedUntilItsOwnerDeselects) {
  UseStrings({u"", u"alice"});
  Arrive();
  FrId row = Row(Encoded(1));
  CtlSendMsg71(row, 0);
  codes.clear();
  FrEnable(row, 0);
  // The second call changes nothing, so it must not send another 6.
  FrEnable(row, 0);
  EXPECT_EQ(codes, (std::vector<uint32_t>{6})) << "once";
  EXPECT_EQ(CtlGetMsg74Zero(row), 1u);
  CtlSendMsg70(row);
  EXPECT_EQ(CtlGetMsg74Zero(row), 0u);
  EXPECT_XQ_ASSERT(CtlSendMsg70(row), "not selected");
  CtlSendMsg77(row, 0);
  EXPECT_EQ(CtlGetMsg73Zero(row), 0u);
  EXPECT_XQ_ASSERT(CtlSendMsg71(row, 0), "not selectable");
  CtlSendMsg77(row, 1);
  CtlSendMsg71(row, 0);
  EXPECT_XQ_ASSERT(CtlSendMsg71(row, 0), "selected row");
  EXPECT_XQ_ASSERT(CtlTextSelectableGetText(row, nullptr), "null");
}

TEST_F(CtlTextSelectableTest, TheBarShowsTheSelectionAndTheHover) {
  UseStrings({u"", u"alice"});
  Arrive();
  FrId row = Row(Encoded(1));
  Frame();
  // Layer 0 may hold a background below the bar.
  const size_t none = LayerModels(row, 0).size();
  CtlSendMsg71(row, 0);
  Frame();
  EXPECT_EQ(LayerModels(row, 0).size(), none + 1) << "selected";
  // Deselected before the mouse moves in, so the bar found next can come only from the hover.
  CtlSendMsg70(row);
  Move(10, 210);
  Frame();
  EXPECT_EQ(LayerModels(row, 0).size(), none + 1) << "under the mouse";
  // The mouse is still over the row here; being unselectable is enough to remove the bar.
  CtlSendMsg77(row, 0);
  Frame();
  EXPECT_EQ(LayerModels(row, 0).size(), none) << "no bar on an unselectable row";
}

TEST_F(CtlTextSelectableTest, PreferredSizeIsTheTextPlusTheColumnAndTheMargins) {
  UseStrings({u"", u"alice"});
  Arrive();
  struct Case {
    const char* what;
    uint32_t style;
    const wchar* text;
    // A negative value means that no number is set on the row, which differs from a column of
    // width 0.
    float column;
    float width, height;
  } cases[] = {
      {"one line, no text", 0x4000, nullptr, -1, 0, 20},
      {"no text", 0, nullptr, -1, 0, 0},
      {"text", 0, Encoded(1), -1, 50, 20},
      {"text and number", 0, Encoded(1), 30, 80, 20},
      {"number alone", 0, nullptr, 30, 30, 20},
  };
  for (const Case& c : cases) {
    FrId row = FrCreate(parent, c.style, 1, CtlTextSelectableProc, reinterpret_cast<uintptr_t>(c.text), nullptr);
    if (c.column >= 0) CtlTextSelectableSetNumber(row, 1, c.column);
    const Vec2 size = FrGetPreferredSize(row, {0, 0});
    // The margins add 2 in each direction, so "alice" with a column of 30 measures 50 + 30 + 2 =
    // 82. An empty row has no line height unless style 0x4000 or a number gives it one of 20.
    EXPECT_EQ(size.x, c.width + 2) << c.what;
    EXPECT_EQ(size.y, c.height + 2) << c.what;
    FrDestroy(row);
  }
}

}  // namespace

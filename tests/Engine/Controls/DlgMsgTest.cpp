// The message dialog: its buttons by style and the keys they answer, the
// results it reports and when it closes, the check box, links, icons from the
// program-wide list, skins, and its size.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/DlgMsgInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Image/ImgApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives DlgMsgProc as a live dialog and checks what it reports to its parent. Dialog() builds one
// for a style and lays it out, the tests then send keys or messages to it or its children, and
// Results() picks its entries out of the notices the kit gathers, so a test clears the notices
// before the step it measures. Buttons are found by the child ids 2, 4, 5 and 6, and each reports
// its id plus 5. The icon list is shared by the whole program and has to be shut down between
// tests.
constexpr uint32_t kPair = DLG_MSG_STYLE_PAIR_A | DLG_MSG_STYLE_PAIR_B;

class DlgMsgTest : public CtlKit {
 protected:
  // The order of the strings matters: tests name them by index through Encoded(), 0 for the plain
  // question, 1 for the one with a link, 2 for the short text and 3 for the 200 characters that
  // have to wrap.
  void SetUp() override {
    CtlKit::SetUp();
    std::u16string longText;
    for (int i = 0; i < 40; ++i) longText += u"word ";
    UseStrings({u"Overwrite the file?", u"Really? <a=5>Details</a>", u"OK", longText});
    parent = WatchingParent();
  }
  // The base class goes last, after the dialog's own list handle and the handles the test made are
  // closed.
  void TearDown() override {
    DlgMsgOnShutdown(nullptr, nullptr);  // the program-wide list goes with the test
    for (HandleRec* h : m_handles) HandleClose(h);
    CtlKit::TearDown();
  }
  // A dialog of 400 x 200 at (100, 100) with the message, laid out.
  FrId Dialog(uint32_t style, const wchar* text = nullptr) {
    // The record is a local, so the dialog may not read it after this function returns.
    DlgMsgCreateRec rec = {text};
    const FrId f = Spied(DlgMsgProc, parent, style, reinterpret_cast<uintptr_t>(&rec), {100, 100, 400, 200});
    Frame();
    return f;
  }
  // Keeps the order of arrival and any repeats, so comparing the whole vector also proves that
  // nothing was reported twice.
  std::vector<Notice> Results(FrId dialog) const {
    std::vector<Notice> out;
    for (const Notice& n : notices)
      if (n.frame == dialog) out.push_back(n);
    return out;
  }
  // Probes the child ids in ascending order whatever the layout, which is why callers sort their
  // expected ids first. The check box has an id in the same range and is left out.
  static std::vector<int32_t> Buttons(FrId dialog) {
    std::vector<int32_t> out;
    for (int32_t id = 2; id <= 6; ++id)
      if (id != DLG_MSG_CHILD_CHECKBOX && FrGetChild(dialog, id)) out.push_back(id);
    return out;
  }
  static Vec2 Pos(FrId f) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return pos;
  }
  static Vec2 Size(FrId f) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return size;
  }
  // Sends both halves of a key stroke, so a test passes whichever half the dialog acts on, and a
  // single report shows that it acts on one of them only.
  void Press(uint32_t key) {
    Event(EVT_KEY_DOWN, {key, 0, 0});
    Event(EVT_KEY_UP, {key, 0, 0});
  }
  // An icon list of 32 x 32 cells 0, 1 and 2, each filled with its own colour.
  HFrameImageList Icons() {
    HFrameImageList list = FrImgListCreate(PIXEL_ARGB8888, 7, 0, 32, 32, 0);
    m_handles.push_back(list);
    const uint32_t colours[3] = {0xFFE04040, 0xFF40C040, 0xFF4060E0};
    for (uint32_t cell = 0; cell < 3; ++cell) {
      // The styles choose a cell by its number, so the list has to hand out 0, 1 and 2 in this
      // order for the colours to match.
      EXPECT_EQ(FrImgListAlloc(list), cell);
      ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {32, 32}, 1, nullptr);
      std::fill_n(static_cast<uint32_t*>(mem[0]), 32 * 32, colours[cell]);
      HGrTexture t = GrTextureCreate(mem, PIXEL_ARGB8888, {32, 32}, 1, GR_TEX_MODIFIABLE | GR_TEX_ONE_LEVEL);
      // The texture was created without GR_TEX_TAKE_OVER, so the pixels still belong to this
      // function.
      MemFree(mem);
      FrImgListCopyTexture(list, cell, t, {0, 0}, 0, 0);
      HandleClose(t);
    }
    return list;
  }
  // The smallest texture coordinates of the icon's image.
  static Vec2 IconOrigin(FrId dialog) {
    // Starts far above any real coordinate. If the icon drew nothing, the result stays at 1e9 and
    // the comparison with the cell's origin fails.
    Vec2 uv = {1e9f, 1e9f};
    for (HGrModel m : LayerModels(FrGetChild(dialog, DLG_MSG_CHILD_ICON), 5))
      for (const FrKitVertex& v : ModelVertices(m)) uv = {std::min(uv.x, v.u), std::min(uv.y, v.v)};
    return uv;
  }
  // Looks into the event context's own list, because a handler registered twice could not be told
  // from one by its effect. Nodes with a nonzero marker are not counted.
  static uint32_t ShutdownHandlers() {
    uint32_t n = 0;
    for (const EvtHandlerNode* node : EvtGetContext()->handlers.lists[EVT_SHUTDOWN])
      n += node->marker == 0 && node->proc == DlgMsgOnShutdown;
    return n;
  }

  FrId parent = 0;

 private:
  // Handles closed by TearDown, so a test may return early from a failed assertion without leaking
  // them.
  std::vector<HandleRec*> m_handles;
};

// In each case Enter takes the leftmost button and Escape the rightmost. With 6, 4 and 2 from the
// left, Enter gives 6 + 5 = 11 and Escape 2 + 5 = 7; a lone button answers both keys.
TEST_F(DlgMsgTest, ButtonsByStyleWithTheirKeysAndResults) {
  struct Case {
    const char* what;
    uint32_t style;
    // The first id sits at the right edge, and each later one directly to the left of the one
    // before it.
    std::vector<int32_t> rightToLeft;
    uint32_t enter, escape;  // the results
  } cases[] = {
      {"plain: one button for both keys", 0, {2}, 7, 7},
      {"0x8000 and 0x1000: 5 and 2", DLG_MSG_STYLE_SINGLE5 | DLG_MSG_STYLE_MORE, {2, 5}, 10, 7},
      {"0x8000 alone: 5 for both keys", DLG_MSG_STYLE_SINGLE5, {5}, 10, 10},
      {"the pair with 0x1000: 6, 4 and 2", kPair | DLG_MSG_STYLE_MORE, {2, 4, 6}, 11, 7},
      {"the pair alone: 6 and 4", kPair, {4, 6}, 11, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t key : {OS_KEY_ENTER, OS_KEY_ESC}) {
      // A key closes the dialog, so each key needs a fresh one.
      const FrId dialog = Dialog(c.style);
      std::vector<int32_t> sorted = c.rightToLeft;
      std::sort(sorted.begin(), sorted.end());
      ASSERT_EQ(Buttons(dialog), sorted);
      for (size_t i = 0; i < c.rightToLeft.size(); ++i) {
        const FrId b = FrGetChild(dialog, c.rightToLeft[i]);
        EXPECT_GE(Size(b).x, 120) << "button " << c.rightToLeft[i];
        EXPECT_EQ(Pos(b).y, 0) << "along the bottom";
        // Positions are relative to the dialog and y counts from its bottom, so the first button
        // ends at the dialog's width of 400. The next line asks that each further button ends
        // exactly where its neighbour begins, with no gap.
        if (i == 0) EXPECT_EQ(Pos(b).x + Size(b).x, 400) << "at the right";
        if (i > 0) EXPECT_EQ(Pos(b).x + Size(b).x, Pos(FrGetChild(dialog, c.rightToLeft[i - 1])).x);
      }
      // Drops anything reported while the dialog was built, since the comparison below is exact.
      notices.clear();
      Press(key);
      const uint32_t result = key == OS_KEY_ENTER ? c.enter : c.escape;
      EXPECT_EQ(Results(dialog), (std::vector<Notice>{{dialog, result, 0, 0}})) << "key " << key;
      EXPECT_FALSE(FrExists(dialog)) << "closed";
      // A frame with the dialog gone, so that work still pending for it would show up here and not
      // in the next case.
      Frame();
    }
  }
}

TEST_F(DlgMsgTest, ResultsCloseTheDialogUnlessItStaysAndTheCheckBoxNeverCloses) {
  // Each button reports its code, then the dialog is gone.
  for (int32_t id : {2, 4, 6}) {
    const FrId dialog = Dialog(kPair | DLG_MSG_STYLE_MORE);
    notices.clear();
    // Message 70 presses the button without going through mouse or keyboard.
    CtlSendMsg70(FrGetChild(dialog, id));
    const uint32_t result = id == 2 ? 7 : id == 4 ? 9 : 11;
    EXPECT_EQ(Results(dialog), (std::vector<Notice>{{dialog, result, 0, 0}}));
    EXPECT_FALSE(FrExists(dialog));
  }
  // With 0x100000 it reports and stays.
  FrId dialog = Dialog(DLG_MSG_STYLE_STAY | DLG_MSG_STYLE_CHECKBOX);
  notices.clear();
  CtlSendMsg70(FrGetChild(dialog, 2));
  // The second press shows that the first left both the dialog and its button working.
  CtlSendMsg70(FrGetChild(dialog, 2));
  EXPECT_EQ(Results(dialog), (std::vector<Notice>{{dialog, 7, 0, 0}, {dialog, 7, 0, 0}}));
  EXPECT_TRUE(FrExists(dialog));

  // The check box reports 8 with its state; message 74 sets it quietly.
  dialog = Dialog(DLG_MSG_STYLE_CHECKBOX);
  const FrId box = FrGetChild(dialog, DLG_MSG_CHILD_CHECKBOX);
  ASSERT_TRUE(box);
  // The result is compared with the whole mask, not with zero, so every bit of the check box style
  // has to be set.
  EXPECT_EQ(FrTestStyle(box, CTL_BTN_STYLE_CHECKBOX), CTL_BTN_STYLE_CHECKBOX);
  notices.clear();
  // The box starts unchecked: the first press reports state 1 and the second state 0.
  CtlSendMsg70(box);
  CtlSendMsg70(box);
  EXPECT_EQ(Results(dialog), (std::vector<Notice>{{dialog, 8, 1, 0}, {dialog, 8, 0, 0}}));
  EXPECT_TRUE(FrExists(dialog));
  notices.clear();
  CtlSendMsg74(dialog, 1);
  EXPECT_EQ(CtlGetMsg71(dialog), 1u);
  EXPECT_TRUE(notices.empty());
  // Message 71 writes its answer through the last parameter, so a null there is an assertion and
  // not a silent no-op.
  EXPECT_XQ_ASSERT(FrSendMsg(dialog, 71, 0, 0), "null result");

  // Without a check box, its messages are code errors.
  const FrId plain = Dialog(0);
  EXPECT_XQ_ASSERT(CtlGetMsg71(plain), "check box");
  EXPECT_XQ_ASSERT(CtlSendMsg74(plain, 1), "check box");
  // Captions of buttons that do not exist are ignored.
  CtlSendMsg(plain, 76, reinterpret_cast<uintptr_t>(Encoded(2)));
  CtlSendMsg(plain, 79, 0);  // no icon frame either
}

// The parent destroys the dialog from inside its notification. When that call returns, the
// dialog's code is still running for a frame that no longer exists, and it must not close it again
// or report once more.
TEST_F(DlgMsgTest, ADialogItsParentDestroysWhileItReportsEndsQuietly) {
  const FrId dialog = Dialog(0);
  const FrId button = FrGetChild(dialog, 2);
  uint32_t reports = 0;
  Script(0, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    // Only this dialog's button result triggers the destruction; other notifications pass through
    // untouched.
    if (rec->frameId == dialog && rec->code == DLG_MSG_RESULT_BUTTON2) ++reports, FrDestroy(dialog);
    return 0u;
  });
  CtlSendMsg70(button);
  EXPECT_EQ(reports, 1u);
  EXPECT_FALSE(FrExists(dialog));
  EXPECT_FALSE(FrExists(button));
  Frame();
}

TEST_F(DlgMsgTest, ALinkInTheMessageReportsItsValueAndCloses) {
  const FrId dialog = Dialog(0, Encoded(1));
  // The message is encoded text, so it has to arrive and be laid out before the link has a button
  // to look up.
  Arrive();
  Frame();
  const FrId content = CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW));
  ASSERT_TRUE(content);
  const FrId link = FrGetChild(content, 2);  // the link's text button
  ASSERT_TRUE(link);
  notices.clear();
  const uint32_t flags = 0;
  CtlSendMsg(link, 70, reinterpret_cast<uintptr_t>(&flags));
  // The 5 is the value in the link's own tag in string 1; it travels as the notice's first
  // parameter, where the check box puts its state.
  EXPECT_EQ(Results(dialog), (std::vector<Notice>{{dialog, DLG_MSG_RESULT_LINK, 5, 0}}));
  EXPECT_FALSE(FrExists(dialog));
}

TEST_F(DlgMsgTest, TheIconCellFollowsTheStyleFromTheProgramWideList) {
  // Without a list the icon frame stays empty and nothing fails.
  FrId dialog = Dialog(DLG_MSG_STYLE_ICON2);
  ASSERT_TRUE(FrGetChild(dialog, DLG_MSG_CHILD_ICON));
  EXPECT_TRUE(LayerModels(FrGetChild(dialog, DLG_MSG_CHILD_ICON), 5).empty());
  EXPECT_FALSE(FrGetChild(Dialog(0), DLG_MSG_CHILD_ICON)) << "no icon style, no icon frame";

  const HFrameImageList list = Icons();
  // Has to come before the dialogs below are created, as they take their icon from this list.
  DlgMsgSetIconImages(list);
  struct Case {
    const char* what;
    uint32_t style, cell;
  } cases[] = {
      {"0x20000", DLG_MSG_STYLE_ICON2, 2},
      {"0x40000", DLG_MSG_STYLE_ICON1, 1},
      {"0x80000", DLG_MSG_STYLE_ICON0, 0},
      {"0x20000 wins", DLG_MSG_STYLE_ICON2 | DLG_MSG_STYLE_ICON0 | DLG_MSG_STYLE_ICON1, 2},
      {"then 0x80000", DLG_MSG_STYLE_ICON0 | DLG_MSG_STYLE_ICON1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog = Dialog(c.style);
    Vec2 extent, origin;
    // The call hands out a handle that has to be closed; only the cell's place in the texture is
    // wanted here.
    HandleClose(FrImgListGetCell(list, c.cell, &extent, &origin));
    // The smallest coordinates drawn equal the origin of the expected cell, which tells the cells
    // apart without reading pixels. With all three styles set, 0x20000 comes first and cell 2 is
    // expected; without it, 0x80000 beats 0x40000.
    const Vec2 uv = IconOrigin(dialog);
    EXPECT_NEAR(uv.x, origin.x, 1e-4);
    EXPECT_NEAR(uv.y, origin.y, 1e-4);
    const FrId icon = FrGetChild(dialog, DLG_MSG_CHILD_ICON);
    EXPECT_EQ(Size(icon).x, 56);
    EXPECT_EQ(Size(icon).y, 56);
  }
}

TEST_F(DlgMsgTest, TheIconListIsKeptWithItsOwnHandleAndClosedOnceAtShutdown) {
  const HFrameImageList first = Icons(), second = Icons();
  // A fresh list counts 1, the test's own handle; the dialog code adds 1 while it keeps the list.
  auto refs = [](HFrameImageList l) { return HandleGetObject(l, 0)->RefCount(); };
  EXPECT_EQ(refs(first), 1);
  DlgMsgSetIconImages(first);
  EXPECT_EQ(refs(first), 2);
  DlgMsgSetIconImages(second);
  // Setting the same list again must give back the handle taken before, or the count would climb
  // to 3.
  DlgMsgSetIconImages(second);
  EXPECT_EQ(refs(first), 1) << "the old one closed";
  EXPECT_EQ(refs(second), 2) << "one handle of its own";
  EXPECT_EQ(ShutdownHandlers(), 1u) << "registered once";
  // Called directly in place of the shutdown event. TearDown calls it once more, so it also has to
  // cope with no list being set.
  DlgMsgOnShutdown(nullptr, nullptr);
  EXPECT_EQ(refs(second), 1);
  EXPECT_EQ(DlgMsgIconImages(), nullptr);
  EXPECT_XQ_ASSERT(DlgMsgSetIconImages(nullptr), "null icon list");
}

TEST_F(DlgMsgTest, SkinsAnsweredToMessage70ArePushedOnTheButtonsAndTheView) {
  spyOwn.insert(70);
  Script(kSpy, 70, [](const FrMsgRec*, uintptr_t, uintptr_t p2) {
    *reinterpret_cast<DlgMsgSkinRec*>(p2) = {Proc(1), Proc(2)};
    return 0u;
  });
  const FrId dialog = Dialog(kPair | DLG_MSG_STYLE_MORE | DLG_MSG_STYLE_CHECKBOX);
  // Walks all child ids; those this style does not create, such as button 5, are skipped.
  for (int32_t id = 0; id <= 6; ++id) {
    const FrId child = FrGetChild(dialog, id);
    if (!child) continue;
    SCOPED_TRACE(id);
    // Comparing two truth values checks both directions: the buttons have the first skin, and the
    // view does not.
    EXPECT_EQ(bool(FrHasHandler(child, Proc(1))), id >= 2) << "every button, the check box too";
    EXPECT_EQ(bool(FrHasHandler(child, Proc(2))), id == DLG_MSG_CHILD_VIEW);
  }
}

TEST_F(DlgMsgTest, PreferredSize) {
  // A long message wraps within the base width less the insets and the icon.
  constexpr uint32_t kLong = 3, kShort = 2;
  // Long texts get a range because lines break between words and rarely fill the limit. The icon
  // case has the plain limit plus the icon's share, 360 + 40 = 400.
  struct Case {
    const char* what;
    uint32_t style, text;
    float minWidth, maxWidth;
  } cases[] = {
      {"a short message: at least 330 wide", 0, kShort, 330, 330},
      {"a long message: up to 360", 0, kLong, 340, 360},
      {"wide: up to 560", DLG_MSG_STYLE_WIDE, kLong, 540, 560},
      {"an icon adds 40", DLG_MSG_STYLE_ICON1, kLong, 360, 400},
  };
  Arrive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId dialog = Dialog(c.style, Encoded(c.text));
    const Vec2 size = FrGetPreferredSize(dialog, {0, 0});
    EXPECT_GE(size.x, c.minWidth);
    EXPECT_LE(size.x, c.maxWidth);
    EXPECT_GE(size.y, 130);
    if (c.text == kShort) EXPECT_EQ(size.y, 130) << "at least 130 high";
  }
  // A longer message grows the height through the view's preferred size.
  const FrId one = Dialog(0, Encoded(kShort));
  const FrId many = Dialog(0, Encoded(kShort));
  // Both dialogs start with the short text, so the extra height can only come from the replacement
  // by message 72.
  CtlSendMsg(many, 72, reinterpret_cast<uintptr_t>(Encoded(kLong)));
  EXPECT_GT(FrGetPreferredSize(many, {0, 0}).y, FrGetPreferredSize(one, {0, 0}).y + 20);
  EXPECT_GT(FrGetPreferredSize(many, {0, 0}).y, 130);
}

}  // namespace

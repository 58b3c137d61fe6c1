// The scroll view: its bars and layout, scrolling through the bars, the
// wheel and rectangles, the relays to its parent and the stand-in for its
// content. Contents are sized test frames.
#include "Engine/Controls/CtlApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlSizedFrame.h"
#include "support/frame/FrKit.h"

#include <vector>

namespace {

// One notification as the owner received it. For the content size code, value is just the address
// of the sender's record, so tests read the copy in size; for other codes size stays zeroed.
struct Note {
  FrId frame;
  uint32_t code;
  uintptr_t value;
  CtlViewSizeRec size;  // code 0x7fffffff: the record as it was during the call
};

// A skin of the bars, and a handler above a view that offers it.
uint32_t BarSkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
// Answers the skin query by writing the handler's address through p2, then passes the message on
// like the others, so the view's own handler still runs.
uint32_t OffersSkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == CTL_VIEW_MSG_BAR_SKIN) *reinterpret_cast<uintptr_t*>(p2) = reinterpret_cast<uintptr_t>(&BarSkinProc);
  return FrCallNextProc(msg, p1, p2);
}

constexpr uint32_t kVert = CTL_VIEW_VERT, kHorz = CTL_VIEW_HORZ;

// The fixture places views in an owner frame whose parent, the root, is scripted to collect
// notifications from the controls. MakeView creates a view and runs a frame, so bars and
// rectangles are settled when a test starts. Tests then compare rectangles within a parent,
// positions in root space, the collected notes and the calls logged by the sized content.
class CtlViewTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    // Mouse events take positions as fractions of the screen, so the tests divide their
    // coordinates by this 1024 and 768.
    ScreenSize(1024, 768);
    owner = Create(0, 0);
    FrSetRect(owner, {100, 100}, {500, 500});
    FrSetTransparent(owner, 0);
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // Codes below the program range are skipped; otherwise the checks for an empty list or a
      // single note would count the frame system's own notifications too.
      if (n->code < FR_NOTIFY_FIRST_PROGRAM) return 0u;
      Note note = {n->frameId, n->code, n->p1, {}};
      if (n->code == CTL_NOTIFY_VIEW_CONTENT_SIZE) note.size = *reinterpret_cast<const CtlViewSizeRec*>(n->p1);
      notes.push_back(note);
      return 0u;
    });
    // The call log lives outside the fixture, so it is cleared before and after a test to keep one
    // test's calls out of the next one's counts.
    CtlSizedCalls().clear();
    Frame();
  }
  void TearDown() override {
    CtlSizedCalls().clear();
    FrKit::TearDown();
  }

  // A view at the owner's corner with sized content (none when `content` is 0).
  FrId MakeView(uint32_t style, Vec2 size, uintptr_t content) {
    // The record is a local and the view gets its address, so it serves for creation and must not
    // be relied on once this function has returned. Without content the view gets 0 in place of a
    // record.
    CtlViewContentRec rec = {0, CtlSizedProc, content};
    FrId view = FrCreate(owner, style, 1, CtlViewProc, content ? reinterpret_cast<uintptr_t>(&rec) : 0, nullptr);
    FrSetRect(view, {0, 0}, size);
    FrSetTransparent(view, 0);
    Frame();
    return view;
  }
  // Turns position and size into corners in the parent's space. Y grows upwards, so y1 is the top
  // edge: a bar along the top of a view 100 high is {0, 88, 200, 100}.
  static FrRect RectOf(FrId frame) {
    Vec2 pos = {0, 0}, size = {0, 0};
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  // Maps the frame's lower left corner to root space. This lets frames with different parents be
  // compared, and it shows a scroll whichever frame on the way up carries the offset.
  static Vec2 RootOf(FrId frame) { return FrMapPoint(frame, {0, 0}, 0); }
  static uint32_t MouseMask(FrId frame) { return FrGetRecord(frame)->mouse.mask; }
  static std::vector<float> V(const FrRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }
  // The widths the content was offered, in order.
  static std::vector<float> OfferedWidths() {
    std::vector<float> out;
    for (const CtlSizedCall& c : CtlSizedCalls())
      if (c.msg == FR_MSG_PREFERRED_SIZE) out.push_back(c.offered.x);
    return out;
  }
  // Advances time in ticks. Smooth scrolling needs several of them: the tests use 20, which is 340
  // ms at the default 17, before they read a final position.
  void Frames(int n, uint32_t ms = 17) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }

  FrId owner = 0;
  std::vector<Note> notes;
};

// ---- Bars ------------------------------------------------------------------------------

TEST_F(CtlViewTest, BarsComeOnlyWhenTheContentDoesNotFitOrStyle80000KeepsThem) {
  // The second row is 0.05 too tall, which counts as fitting. The wheel is expected with either
  // bar, so the "wider" row must take it with a horizontal bar alone.
  struct Case {
    const char* what;
    uint32_t style;
    Vec2 view;
    uintptr_t content;
    bool vbar, hbar;
  } cases[] = {
      {"fits", kVert | kHorz, {200, 100}, CtlSized(150, 80), false, false},
      {"taller by less than 0.1", kVert, {200, 99.95f}, CtlSized(150, 100), false, false},
      {"taller", kVert, {200, 100}, CtlSized(150, 101), true, false},
      {"wider", kVert | kHorz, {200, 100}, CtlSized(300, 50), false, true},
      {"wider, but horizontal scrolling is off", kVert, {200, 100}, CtlSized(300, 50), false, false},
      {"kept without need", kVert | CTL_VIEW_KEEP_BARS, {200, 100}, CtlSized(150, 80), true, false},
      {"both kept", kVert | CTL_VIEW_HORZ_TOP | CTL_VIEW_KEEP_BARS, {200, 100}, CtlSized(150, 80), true, true},
  };
  for (const Case& c : cases) {
    FrId view = MakeView(c.style, c.view, c.content);
    FrId v = FrGetChild(view, CTL_VIEW_CHILD_VBAR), h = FrGetChild(view, CTL_VIEW_CHILD_HBAR);
    EXPECT_EQ(v != 0, c.vbar) << c.what;
    EXPECT_EQ(h != 0, c.hbar) << c.what;
    EXPECT_EQ((MouseMask(view) & FrMaskWheel) != 0, c.vbar || c.hbar) << c.what << ": the wheel with a bar";
    if (v) EXPECT_TRUE(FrHasHandler(v, CtlScrollProc));
    if (h) EXPECT_EQ(FrTestStyle(h, CTL_SCROLL_HORZ), CTL_SCROLL_HORZ) << c.what;
    FrDestroy(view);
  }
}

TEST_F(CtlViewTest, AVerticalBarNarrowsTheContentAndTheHorizontalDecisionStands) {
  // A content width of 0 follows the offer, so the second measuring shows directly in the result:
  // 200 - 12 for the bar - 4 for the gap = 184.
  FrId view = MakeView(kVert, {200, 100}, CtlSized(0, 500));  // as wide as offered
  std::vector<float> offered = OfferedWidths();
  // The min keeps a list that is too short as it is; a plain resize to 2 would pad it with a zero.
  offered.resize(std::min<size_t>(offered.size(), 2));  // the new bar lays the view out once more
  EXPECT_EQ(offered, (std::vector<float>{200, 184})) << "measured again without the bar's 12 and 4";
  FrRect bar = RectOf(FrGetChild(view, CTL_VIEW_CHILD_VBAR));
  EXPECT_EQ(V(bar), (std::vector<float>{188, 0, 200, 100})) << "right edge, full height";
  EXPECT_EQ(V(RectOf(FrGetChild(view, CTL_VIEW_CHILD_CLIP))), (std::vector<float>{0, 0, 184, 100}));
  EXPECT_EQ(RectOf(CtlViewGetContent(view)).x1, 184);
  FrDestroy(view);

  // Content 195 wide fits 200 but not the 184 left beside the bar: still no horizontal bar.
  view = MakeView(kVert | kHorz, {200, 100}, CtlSized(195, 500));
  EXPECT_NE(FrGetChild(view, CTL_VIEW_CHILD_VBAR), 0u);
  EXPECT_EQ(FrGetChild(view, CTL_VIEW_CHILD_HBAR), 0u);
  FrDestroy(view);

  // A left bar takes the left side.
  view = MakeView(CTL_VIEW_VERT_LEFT, {200, 100}, CtlSized(0, 500));
  EXPECT_EQ(V(RectOf(FrGetChild(view, CTL_VIEW_CHILD_VBAR))), (std::vector<float>{0, 0, 12, 100}));
  EXPECT_EQ(V(RectOf(FrGetChild(view, CTL_VIEW_CHILD_CLIP))), (std::vector<float>{16, 0, 200, 100}));
}

TEST_F(CtlViewTest, ATopBarPutsTheHeaderBelowItDirectlyAboveTheContent) {
  // From the top down: the bar takes 100 to 88, a gap of 4 leads to 84, the header of 20 reaches
  // 64, and the clip gets the rest. Content 50 high hangs from the clip's top, so its bottom is at
  // 64 - 50 = 14.
  FrId view = MakeView(CTL_VIEW_HORZ_TOP, {200, 100}, CtlSized(400, 50));
  CtlViewCreateExtraFrame(view, 0, CtlSizedProc, CtlSized(0, 20));
  Frame();
  FrId extra = CtlViewGetExtraFrame(view);
  ASSERT_NE(extra, 0u);
  EXPECT_EQ(V(RectOf(FrGetChild(view, CTL_VIEW_CHILD_HBAR))), (std::vector<float>{0, 88, 200, 100}));
  EXPECT_EQ(V(RectOf(extra)), (std::vector<float>{0, 64, 200, 84}));
  EXPECT_EQ(V(RectOf(FrGetChild(view, CTL_VIEW_CHILD_CLIP))), (std::vector<float>{0, 0, 200, 64}));
  EXPECT_EQ(V(RectOf(CtlViewGetContent(view))), (std::vector<float>{0, 14, 400, 64})) << "its top at the clip's top";

  // Hidden, the header gives its room back.
  CtlViewShowExtraFrame(view, 0);
  Frame();
  EXPECT_EQ(V(RectOf(FrGetChild(view, CTL_VIEW_CHILD_CLIP))), (std::vector<float>{0, 0, 200, 84}));
  EXPECT_XQ_ASSERT(CtlViewShowExtraFrame(MakeView(0, {50, 50}, CtlSized(10, 10)), 1), "no extra frame");
}

TEST_F(CtlViewTest, ContentSmallerThanTheViewSitsByItsStyle) {
  // The content is 50 x 40 in 200 x 100, which leaves 150 across and 60 up. With y growing
  // upwards, 60 is the top and 0 the bottom, so style 0 means top left.
  struct Case {
    uint32_t style;
    float x, y;
  } cases[] = {
      {0, 0, 60},
      {CTL_VIEW_RIGHT, 150, 60},
      {CTL_VIEW_BOTTOM, 0, 0},
      {CTL_VIEW_RIGHT | CTL_VIEW_BOTTOM, 150, 0},
  };
  for (const Case& c : cases) {
    FrId view = MakeView(c.style | kVert | kHorz, {200, 100}, CtlSized(50, 40));
    FrRect r = RectOf(CtlViewGetContent(view));
    EXPECT_EQ(r.x0, c.x) << "style " << c.style;
    EXPECT_EQ(r.y0, c.y) << "style " << c.style;
    FrDestroy(view);
  }
}

// ---- Range and scrolling -----------------------------------------------------------------

TEST_F(CtlViewTest, TheLastPositionPutsTheContentsEndAtTheClipsEdge) {
  FrId view = MakeView(kVert | kHorz, {200, 100}, CtlSized(150, 500));
  // The range runs from 0 to the content's height less one, while the furthest reachable position
  // is the height less a page: 500 - 100 = 400. That is why the 1000 set below ends at 400 and not
  // at 499.
  CtlScrollState v = CtlViewGetScrollV(view);
  EXPECT_EQ(v.page, 100u);
  EXPECT_EQ(v.minimum, 0);
  EXPECT_EQ(v.maximum, 499) << "500 positions";
  EXPECT_EQ(v.position, 0);
  CtlScrollState h = CtlViewGetScrollH(view);
  EXPECT_EQ(h.page, 0u) << "no horizontal bar";

  FrId clip = FrGetChild(view, CTL_VIEW_CHILD_CLIP), content = CtlViewGetContent(view);
  // Both sides are top edges: the content's origin plus its height of 500, and the clip's origin
  // plus its height of 100.
  EXPECT_EQ(RootOf(content).y + 500, RootOf(clip).y + 100) << "the top shows first";
  CtlViewSetScrollPosV(view, 1000);
  Frame();
  EXPECT_EQ(CtlViewGetScrollV(view).position, 400);
  EXPECT_EQ(RootOf(content).y, RootOf(clip).y) << "the content's bottom at the clip's bottom";
}

TEST_F(CtlViewTest, ContentTallerThanThePositionsCountStopsAtTheLargestRange) {
  // MakeView can't be used because this content has its own handler. It answers a height of 1e10,
  // beyond what an int32_t position can hold, so the range has to be limited before the
  // conversion.
  CtlViewContentRec rec = {0, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) -> uint32_t {
    if (msg->message == FR_MSG_PREFERRED_SIZE) *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = {150, 1e10f};
    return 0;
  }, 0};
  FrId view = FrCreate(owner, kVert, 1, CtlViewProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrSetRect(view, {0, 0}, {200, 100});
  Frame();
  EXPECT_EQ(CtlViewGetScrollV(view).maximum, INT32_MAX);
}

TEST_F(CtlViewTest, TheClipOffsetFollowsBothBars) {
  FrId view = MakeView(kVert | kHorz, {200, 100}, CtlSized(400, 300));
  FrId content = CtlViewGetContent(view);
  // Taken before scrolling, so the checks compare movements and do not depend on where the owner
  // or the clip lies.
  Vec2 start = RootOf(content);
  CtlViewSetScrollPosV(view, 30);
  CtlViewSetScrollPosH(view, 20);
  Frame();
  Vec2 moved = RootOf(content);
  EXPECT_EQ(moved.x, start.x - 20) << "the content moves left";
  EXPECT_EQ(moved.y, start.y + 30) << "and up, showing its lower part";
}

TEST_F(CtlViewTest, BarStepsAndTheWheelScrollSmoothlyByTheLineStepOrAPage) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 1000));
  FrId bar = FrGetChild(view, CTL_VIEW_CHILD_VBAR);
  // The page is 100 and the line step 32, so a page step moves 100 - 32 = 68. The rows continue
  // from one another: 500, 532, 600, 568 and back to 500.
  struct Case {
    const char* what;
    uint32_t code;
    int32_t by;
  } cases[] = {
      {"line forward", CTL_NOTIFY_SCROLL_LINE_FORWARD, 32},
      {"page forward: the page less a line", CTL_NOTIFY_SCROLL_PAGE_FORWARD, 68},
      {"line back", CTL_NOTIFY_SCROLL_LINE_BACK, -32},
      {"page back", CTL_NOTIFY_SCROLL_PAGE_BACK, -68},
  };
  // Starts in the middle, far from both ends of the range (0 and 900), so that no step is cut
  // short.
  CtlViewSetScrollPosV(view, 500);
  for (const Case& c : cases) {
    int32_t before = CtlViewGetScrollV(view).position;
    FrNotifyParent(bar, c.code, 0, 0);  // as the bar tells its owner
    // After a single tick the position must have left the start without having reached the target,
    // which tells a smooth scroll from a jump.
    Frame(17);
    int32_t partway = CtlViewGetScrollV(view).position;
    EXPECT_NE(partway, before) << c.what << ": under way after a tick";
    EXPECT_NE(partway, before + c.by) << c.what << ": not at once";
    Frames(20);
    EXPECT_EQ(CtlViewGetScrollV(view).position, before + c.by) << c.what;
  }

  // A line step of the caller's, and the wheel: a turn away goes towards the start.
  CtlViewSetLineStep(view, 10);
  int32_t before = CtlViewGetScrollV(view).position;
  // The point (150, 150) lies inside the view, whose corner is at (100, 100). A positive turn of
  // 120 lowers the position by one line step, here 10, and the negative turn below brings it back.
  MouseEvent(EVT_MOUSE_WHEEL, {120, 0, 150.f / 1024, 150.f / 768, 0, 0});
  Frames(20);
  EXPECT_EQ(CtlViewGetScrollV(view).position, before - 10);
  MouseEvent(EVT_MOUSE_WHEEL, {uint32_t(-120), 0, 150.f / 1024, 150.f / 768, 0, 0});
  Frames(20);
  EXPECT_EQ(CtlViewGetScrollV(view).position, before);
}

TEST_F(CtlViewTest, ARealArrowPressScrollsByTheLineStep) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 1000));
  FrId bar = FrGetChild(view, CTL_VIEW_CHILD_VBAR);
  FrRect r = RectOf(bar);
  Vec2 root = RootOf(view);
  // The bar spans x 188 to 200 in the view, so its middle is 194. Five units above its bottom edge
  // is on the arrow that scrolls forward.
  float x = root.x + (r.x0 + r.x1) / 2, y = root.y + 5;  // on the bottom arrow
  MouseEvent(EVT_MOUSE_DOWN, {FrButtonLeft, 0, x / 1024, y / 768, FrMaskLeft, 0});
  // Released before time advances, so the press counts as a single step of 32.
  MouseEvent(EVT_MOUSE_UP, {FrButtonLeft, 0, x / 1024, y / 768, 0, 0});
  Frames(20);
  EXPECT_EQ(CtlViewGetScrollV(view).position, 32);
}

TEST_F(CtlViewTest, RectanglesScrollIntoViewAtOnce) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 500));  // the top shows content y 400 to 500
  // At position p the clip shows content y from 400 - p to 500 - p. A bottom of 100 therefore
  // gives 400 - 100 = 300, and a top of 480 gives 500 - 480 = 20. The last row depends on the 20
  // left by the one before, where 380 to 480 shows.
  struct Case {
    const char* what;
    FrRect rect;
    int32_t position;
  } cases[] = {
      {"below: its bottom at the clip's bottom", {0, 100, 10, 150}, 300},
      {"above: its top at the clip's top", {0, 450, 10, 480}, 20},
      {"visible: no move", {0, 420, 10, 470}, 20},
  };
  FrId clip = FrGetChild(view, CTL_VIEW_CHILD_CLIP), content = CtlViewGetContent(view);
  for (const Case& c : cases) {
    CtlViewScrollRectIntoView(view, &c.rect);
    // Read without a Frame in between: unlike bar steps, this scroll is not spread over ticks.
    EXPECT_EQ(CtlViewGetScrollV(view).position, c.position) << c.what;
  }
  // Goes back to the first rectangle, whose bottom is 100 above the content's, and checks where it
  // lands on screen as well as the position.
  CtlViewScrollRectIntoView(view, &cases[0].rect);
  Frame();
  EXPECT_EQ(RootOf(content).y + 100, RootOf(clip).y) << "the rectangle's bottom at the clip's bottom";
  // The bottom, 50, is above the top, 40.
  FrRect unordered = {0, 50, 10, 40};
  EXPECT_XQ_ASSERT(CtlViewScrollRectIntoView(view, &unordered), "out of order");
}

// ---- Relays and the stand-in ---------------------------------------------------------------

TEST_F(CtlViewTest, TheContentsNotificationsReachTheParentFromTheView) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 80));
  notes.clear();
  // Sent as if by the content. The view passes code and value on unchanged but puts itself in as
  // the sender, so the parent need not know the content's id.
  FrNotifyParent(CtlViewGetContent(view), 9, 33, 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].frame, view);
  EXPECT_EQ(notes[0].code, 9u);
  EXPECT_EQ(notes[0].value, 33u);

  // A selection list as the content: its codes arrive as the view's.
  FrId lists = MakeView(kVert, {200, 100}, 0);
  CtlViewCreateContent(lists, 0, CtlFrameListSelectProc, 0);
  FrId list = CtlViewGetContent(lists);
  CtlFrameListAddFrame(list, 0, 5, CtlSizedProc, CtlSized(0, 10));
  notes.clear();
  // The message travels down through the view to the list, and the list's notification travels
  // back up the same way. The 5 is the code the frame was added with.
  CtlSendMsg88(lists, 5);  // through the view, which stands in for the list
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].frame, lists);
  EXPECT_EQ(notes[0].code, CTL_NOTIFY_FLIST_SELECTED);
  EXPECT_EQ(notes[0].value, 5u);

  // The extra frame's are not relayed.
  CtlViewCreateExtraFrame(view, 0, CtlSizedProc, CtlSized(0, 10));
  notes.clear();
  FrNotifyParent(CtlViewGetExtraFrame(view), 9, 1, 0);
  EXPECT_TRUE(notes.empty());
}

TEST_F(CtlViewTest, OnlyALayoutThatResizesTheContentTellsTheParent) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 80));
  notes.clear();
  // Asks for a layout although nothing has changed, which must not produce a report.
  FrRequestLayout(view);
  Frame();
  EXPECT_TRUE(notes.empty()) << "same size";

  // Changes the height alone. 300 needs a vertical bar, yet the width of 150 still fits the 184
  // left beside it, so the report shows the same width before and after.
  FrSendMsg(CtlViewGetContent(view), CTL_SIZED_SET, CtlSized(150, 300), 0);
  FrRequestLayout(view);
  Frame();
  ASSERT_EQ(notes.size(), 1u);
  const CtlViewSizeRec& s = notes[0].size;
  EXPECT_EQ(notes[0].code, CTL_NOTIFY_VIEW_CONTENT_SIZE);
  EXPECT_EQ(s.oldWidth, 150);
  EXPECT_EQ(s.oldHeight, 80);
  EXPECT_EQ(s.newWidth, 150);
  EXPECT_EQ(s.newHeight, 300);
  // A page of 0 stands for an axis without a bar, so the report also tells that the vertical bar
  // appeared with this layout.
  EXPECT_EQ(s.oldV.page, 0u) << "no bar before";
  EXPECT_EQ(s.newV.page, 100u);
  EXPECT_EQ(s.newV.maximum, 299);
  EXPECT_EQ(s.newH.page, 0u);
}

TEST_F(CtlViewTest, ControlMessagesGoToTheContentAndAreDroppedWithoutOne) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 80));
  FrId content = CtlViewGetContent(view);
  // Creating the view has already logged measuring calls on the content; without this the count of
  // one below would fail.
  CtlSizedCalls().clear();
  FrSendMsg(view, 85, 7, 0);
  ASSERT_EQ(CtlSizedCalls().size(), 1u);
  EXPECT_EQ(CtlSizedCalls()[0].frame, content);
  EXPECT_EQ(CtlSizedCalls()[0].msg, 85u);
  EXPECT_EQ(CtlSizedCalls()[0].p1, 7u);

  FrId empty = MakeView(kVert, {200, 100}, 0);
  EXPECT_EQ(CtlViewGetContent(empty), 0u);
  // The log is shared by all sized contents, so an empty log shows that the message did not end up
  // at the first view's content either.
  CtlSizedCalls().clear();
  FrSendMsg(empty, 85, 7, 0);
  CtlViewSetScrollPosV(empty, 5);  // no bar: ignored
  EXPECT_TRUE(CtlSizedCalls().empty());
  Frame();

  // A new content replaces the old one.
  CtlViewCreateContent(view, 0, CtlSizedProc, CtlSized(20, 20));
  // The id was taken before the replacement, so this shows that the old frame is destroyed and not
  // just unlinked from the view.
  EXPECT_FALSE(FrExists(content));
  EXPECT_NE(CtlViewGetContent(view), 0u);
}

TEST_F(CtlViewTest, PreferredSizeIsTheContentsWithinTheOffer) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 80));
  // The axes are limited separately: the width is cut from 150 to the offered 100, while the
  // height stays 80 because 200 is more than enough.
  Vec2 got = FrGetPreferredSize(view, {100, 200});
  EXPECT_EQ(got.x, 100);
  EXPECT_EQ(got.y, 80);
}

TEST_F(CtlViewTest, BarsTakeTheOfferedSkinAndFollowTheShownFlag) {
  FrId view = FrCreate(owner, kVert, 1, CtlViewProc, 0, nullptr);
  // The handler has to be in place before the content is created: the view asks for a skin when it
  // makes a bar, and content 500 high gets its bar in the first layout.
  FrAddHandler(view, OffersSkinProc, 0);
  FrSetRect(view, {0, 0}, {200, 100});
  CtlViewCreateContent(view, 0, CtlSizedProc, CtlSized(150, 500));
  Frame();
  FrId bar = FrGetChild(view, CTL_VIEW_CHILD_VBAR);
  ASSERT_NE(bar, 0u);
  EXPECT_TRUE(FrHasHandler(bar, BarSkinProc));
  EXPECT_TRUE(FrIsVisible(bar));

  CtlViewShowBars(view, 0);
  Frame();
  // The same id is checked hidden here and visible again below, so hiding must keep the bar frame
  // and not destroy it.
  EXPECT_FALSE(FrIsVisible(bar));
  EXPECT_EQ(MouseMask(view) & FrMaskWheel, 0u) << "no wheel without a shown bar";
  CtlViewShowBars(view, 1);
  Frame();
  EXPECT_TRUE(FrIsVisible(bar));
}

TEST_F(CtlViewTest, MisuseIsFatal) {
  FrId view = MakeView(kVert, {200, 100}, CtlSized(150, 80));
  // These queries write their answer through p2, so a null p2 leaves them nowhere to put it.
  for (uint32_t query : {CTL_VIEW_MSG_GET_SCROLL_V, CTL_VIEW_MSG_GET_SCROLL_H, CTL_VIEW_MSG_GET_CONTENT,
                         CTL_VIEW_MSG_GET_EXTRA})
    EXPECT_XQ_ASSERT(FrSendMsg(view, query, 0, 0), "without a result");

  // Called straight: both sides at once, for each axis.
  for (uint32_t style : {CTL_VIEW_VERT | CTL_VIEW_VERT_LEFT, CTL_VIEW_HORZ | CTL_VIEW_HORZ_TOP}) {
    // Stands for the frame's data slot. It must still be 0 afterwards, which shows that the styles
    // are checked before the view stores its state there.
    uintptr_t slot = 0, datum = 0;
    const FrMsgRec rec = {view, FR_MSG_ATTACH, &slot, style, 0, 0};
    EXPECT_XQ_ASSERT(CtlViewProc(&rec, reinterpret_cast<uintptr_t>(&datum), 0), "on both sides");
    EXPECT_EQ(slot, 0u);
  }
}

}  // namespace

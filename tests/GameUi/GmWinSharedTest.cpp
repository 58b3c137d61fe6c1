// The handlers the game windows share: sizes and layouts, notifications,
// child operations, tooltip sides, selectable rows, instance data and the
// names other windows call them by.
#include "Game/Windows/Common/GmWinSharedApi.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmEventHeard.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Scripted procedures: the window, and children of fixed preferred sizes.
constexpr uint32_t kShWindow = 1, kShChildA = 2, kShChildB = 3, kShChildC = 4;

// Fixture for handlers called on real frames. Windows and children run scripted procedures known
// by number, and the kit logs what each procedure receives, so a test can check both the resulting
// geometry and the messages sent.
class GmWinSharedTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    // Child A prefers 30 x 12 and child B 10 x 5; the expected numbers below derive from these.
    // Child C has no size until a test scripts one.
    Script(kShChildA, FR_MSG_PREFERRED_SIZE, Prefer(30, 12));
    Script(kShChildB, FR_MSG_PREFERRED_SIZE, Prefer(10, 5));
  }
  // A window under the game view at (x, y), with children of the given
  // procedures as child ids 0, 1, ...
  FrId Window(Vec2 at, Vec2 size, std::vector<uint32_t> kids = {}) {
    const FrId w = view().Open(40, Proc(kShWindow));
    FrSetRect(w, at, size);
    // The position in kids becomes the child id. The order matters, because the shared handlers
    // look up children 0 and 1 by id.
    for (size_t i = 0; i < kids.size(); ++i) Create(w, kids[i], 0, 0, int32_t(i));
    Frame();
    return w;
  }
  // Taking the codes also empties the log, so each check sees just what was notified since the
  // previous one.
  std::vector<uint32_t> Codes() { return view().TakeCodes(); }
  // The first parameter of each message `msg` a scripted procedure got
  // since the log was last cleared.
  std::vector<uintptr_t> Got(uint32_t proc, uint32_t msg) const {
    std::vector<uintptr_t> out;
    for (const FrKitCall& c : calls)
      if (c.proc == proc && c.msg == msg) out.push_back(c.p1);
    return out;
  }
};

TEST_F(GmWinSharedTest, SizeHandlersAnswerOrGrowThePreferredSize) {
  using Handler = void (*)(FrId, const FrPreferredSizeRec*);
  struct Case {
    const char* what;
    Handler handler;
    bool child0;
    Vec2 before, after;
  };
  // Child 0 prefers 30 x 12 in a window of 100 x 50. Measuring takes the larger of each side: {50,
  // 4} becomes {50, 12}. Placing takes the offered width 100 and adds the child's height to what
  // is there: 4 + 12 = 16.
  const Case cases[] = {
      {"64 square", [](FrId, const FrPreferredSizeRec* r) { CtlSizeRequest64(r); }, false, {3, 4}, {64, 64}},
      {"child 0's size", CtlSizeFromChild0, true, {3, 4}, {30, 12}},
      {"no child 0 leaves the answer", CtlSizeFromChild0, false, {3, 4}, {3, 4}},
      {"measure child 0: the larger of each", CtlMeasureChild0, true, {50, 4}, {50, 12}},
      {"measure child 0 from nothing", CtlMeasureChild0, true, {0, 0}, {30, 12}},
      {"place child 0: full width, its height added", CtlPlaceChild0, true, {0, 4}, {100, 16}},
      {"place child 0 without one", CtlPlaceChild0, false, {7, 8}, {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId w = Window({100, 100}, {100, 50}, c.child0 ? std::vector<uint32_t>{kShChildA} : std::vector<uint32_t>{});
    Vec2 answer = c.before;
    // The record carries a pointer to the answer, so a handler can change the answer although the
    // record itself is const.
    const FrPreferredSizeRec rec{100, 50, &answer};
    c.handler(w, &rec);
    EXPECT_FLOAT_EQ(answer.x, c.after.x);
    EXPECT_FLOAT_EQ(answer.y, c.after.y);
    FrDestroy(w);
  }
}

TEST_F(GmWinSharedTest, FrameListRowSumsTheWidthsAndTakesTheTallest) {
  Script(kShChildC, FR_MSG_PREFERRED_SIZE, Prefer(20, 9));
  // The window's procedure gets a size too, because the third item below is created from it.
  Script(kShWindow, FR_MSG_PREFERRED_SIZE, Prefer(30, 7));
  const FrId w = Window({0, 0}, {500, 100}, {kShChildB, kShChildC});
  Array<FrId> items;
  items.Add(FrGetChild(w, 0));
  items.Add(FrGetChild(w, 1));
  items.Add(Create(w, kShWindow, 0, 0, 2));  // 30 x 7
  // Starting from 99 shows that the answer is overwritten, not added to. The widths give 10 + 20 +
  // 30 = 60, and the tallest of 5, 9 and 7 is 9.
  Vec2 answer{99, 99};
  const FrPreferredSizeRec rec{500, 100, &answer};
  CtlFrameListMeasureRow(&items, &rec);
  EXPECT_FLOAT_EQ(answer.x, 60);
  EXPECT_FLOAT_EQ(answer.y, 9);
  // An empty row answers nothing at all.
  Array<FrId> none;
  // The answer still holds 60 x 9 here, so the zeros checked below must have been written by this
  // call.
  CtlFrameListMeasureRow(&none, &rec);
  EXPECT_FLOAT_EQ(answer.x, 0);
  EXPECT_FLOAT_EQ(answer.y, 0);
}

TEST_F(GmWinSharedTest, PlaceChildrenPutsChild0AcrossTheTopAndChild1CentredBelow) {
  const FrId w = Window({100, 100}, {100, 50}, {kShChildA, kShChildB});
  const float size[2] = {100, 50};
  CtlPlaceChildren01(w, size);
  Frame();
  const FrId a = FrGetChild(w, 0), b = FrGetChild(w, 1);
  // y grows upward: the top edge is y = 50.
  EXPECT_FLOAT_EQ(GmPosIn(a).x, 0);
  // Child 0 is stretched to the full width and keeps its height of 12, so its lower edge lies at
  // 50 - 12 = 38.
  EXPECT_FLOAT_EQ(GmPosIn(a).y, 38);
  EXPECT_FLOAT_EQ(GmSizeOf(a).x, 100);
  EXPECT_FLOAT_EQ(GmSizeOf(a).y, 12);
  // Child 1 keeps its own size: centred at (100 - 10) / 2 = 45, and directly under child 0 at 38 -
  // 5 = 33.
  EXPECT_FLOAT_EQ(GmPosIn(b).x, 45);
  EXPECT_FLOAT_EQ(GmPosIn(b).y, 33);
  EXPECT_FLOAT_EQ(GmSizeOf(b).x, 10);
  EXPECT_FLOAT_EQ(GmSizeOf(b).y, 5);
}

TEST_F(GmWinSharedTest, ClickOrDoubleTakesCompletedLeftPressesOnly) {
  const FrId w = Window({100, 100}, {100, 50});
  struct Case {
    uint32_t button, inside, doubleClick;
    std::vector<uint32_t> codes;
  };
  // Just the left button released inside notifies: 7 for a click, 8 for a double click. The other
  // rows expect silence and a return of 0, which leaves the message unhandled.
  const Case cases[] = {
      {FrButtonLeft, 1, 0, {7}},   {FrButtonLeft, 1, 1, {8}},   {FrButtonLeft, 0, 0, {}},
      {FrButtonLeft, 0, 1, {}},    {FrButtonRight, 1, 0, {}},   {FrButtonRight, 1, 1, {}},
      {FrButtonRight, 0, 1, {}},   {FrButtonMiddle, 1, 0, {}},  {FrButtonMiddle, 1, 1, {}},
      {FrButtonMiddle, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " inside " << c.inside << " double " << c.doubleClick);
    const FrMouseMsgRec rec{c.button, c.doubleClick, 5, 5, c.inside, 0, 0, 105, 105};
    EXPECT_EQ(CtlNotifyClickOrDoubleB(w, &rec), c.codes.empty() ? 0u : 1u);
    EXPECT_EQ(Codes(), c.codes);
    // The other names reach the same handler.
    CtlNotifyClickOrDouble(w, &rec);
    EXPECT_EQ(Codes(), c.codes);
  }
  // Through the framework: a row handling its presses with it.
  Script(kShWindow, FR_MSG_MOUSE_DOWN, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    // The script belongs to the procedure, not to one frame, so it also takes effect on the window
    // that is already open.
    return CtlNotifyClickOrDoubleB(msg->frameId, reinterpret_cast<const FrMouseMsgRec*>(p1));
  });
  // The mask names all three buttons, so that the silence of the right and middle clicks below
  // comes from the handler.
  FrSetMouseMask(w, FrMaskLeft | FrMaskRight | FrMaskMiddle, 0);
  input().Click(FrButtonLeft, {150, 120});
  // The last argument marks the press as a double one, so its release gives code 8 where the plain
  // click before gave 7.
  input().Press(FrButtonLeft, {150, 120}, true);
  input().Release(FrButtonLeft, {150, 120});
  input().Click(FrButtonRight, {150, 120});
  input().Click(FrButtonMiddle, {150, 120});
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{7, 8}));
}

TEST_F(GmWinSharedTest, NotificationsToTheParent) {
  const FrId w = Window({100, 100}, {100, 50});
  CtlNotifyCode6B(w);
  CtlNotifyCode6(w);
  CtlNotifyCode7(w);
  CtlNotifyCode7B(w);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{6, 6, 7, 7}));
  // Code 10 goes up for a zero value alone; any other value, like 0x1234 below, sends nothing.
  CtlNotify10IfNull(w, 0);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{10});
  CtlNotify10IfNull(w, 0x1234);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{});
  // A list's filter: a double click goes up and is consumed, a click comes back.
  EXPECT_EQ(CtlForwardDoubleClick(w, 8), 0u);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{8});
  // The return value is the code left for the caller: 0 after a double click was passed up, the
  // code itself otherwise.
  EXPECT_EQ(CtlForwardDoubleClick(w, 7), 7u);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{});
}

TEST_F(GmWinSharedTest, ChildOperationsReachChild0) {
  const FrId w = Window({100, 100}, {100, 50}, {kShChildA, kShChildB});
  const FrId a = FrGetChild(w, 0), b = FrGetChild(w, 1);
  // Creating the window may already have sent messages to the children, so the log is cleared
  // before counting.
  ClearLog();
  CtlSendMsg70ToFirstChild(w, 0x55);
  CtlTextMlMsg70Child0(w);
  // The second helper sends the same message 70 with a parameter of 0. Child 1 gets neither.
  EXPECT_EQ(Got(kShChildA, 70), (std::vector<uintptr_t>{0x55, 0}));
  EXPECT_EQ(Got(kShChildB, 70), std::vector<uintptr_t>{});
  CtlEnableChild0(w, 0);
  EXPECT_FALSE(FrIsEnabled(a));
  EXPECT_TRUE(FrIsEnabled(b));
  CtlEnableChild0(w, 1);
  EXPECT_TRUE(FrIsEnabled(a));
  // A window without children: nothing to reach, nothing breaks.
  const FrId bare = Window({300, 100}, {50, 50});
  CtlSendMsg70ToFirstChild(bare, 1);
  CtlEnableChild0(bare, 0);
  // With child 0 missing, the call must not fall back on the window and disable that instead.
  EXPECT_TRUE(FrIsEnabled(bare));
}

TEST_F(GmWinSharedTest, ShowChildrenHidesAndShowsEveryChildButNotTheFrame) {
  const FrId bare = Window({300, 100}, {50, 50});
  // Without children there is nothing to hide, and the frame itself has to stay visible.
  FrShowChildren(bare, 0);
  EXPECT_TRUE(FrIsVisible(bare));
  const FrId w = Window({100, 100}, {100, 50}, {kShChildA, kShChildB, kShChildC});
  const FrId kids[] = {FrGetChild(w, 0), FrGetChild(w, 1), FrGetChild(w, 2)};
  FrShowChildren(w, 0);
  EXPECT_TRUE(FrIsVisible(w));
  for (FrId k : kids) {
    EXPECT_FALSE(FrIsVisible(k)) << k;
    EXPECT_TRUE(FrIsEnabled(k)) << "hidden, not disabled";
  }
  FrShowChildren(w, 1);
  for (FrId k : kids) EXPECT_TRUE(FrIsVisible(k)) << k;
}

// The tooltip hangs below the frame on the side away from the screen's edge
// it is near: right of the frame for a frame left of the middle (or at it),
// left of the frame otherwise.
TEST_F(GmWinSharedTest, TooltipGoesToTheSideAwayFromTheFrame) {
  Script(kShWindow, FR_MSG_PLACED, [](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    // The side is chosen in the procedure of the window that owns the tooltip, with that window's
    // own frame id, not in the tip's procedure.
    CtlTipPlaceBySide(msg->frameId);
    return 0u;
  });
  Script(kShChildC, FR_MSG_PREFERRED_SIZE, Prefer(40, 20));
  struct Case {
    const char* what;
    float x;
    bool tipOnTheRight;
  };
  // The screen is 1024 wide: its middle is x = 512; the frames are 100 wide.
  const Case cases[] = {
      {"left of the middle", 300, true},
      {"centre on the middle", 462, true},
      {"right of the middle", 600, false},
  };
  // What counts is the window's centre, x + 50: 350 and exactly 512 put the tip on the right, 650
  // puts it on the left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId w = Window({c.x, 300}, {100, 50});
    FrSetTooltip(w, 0, Proc(kShChildC), nullptr, 0);
    input().HoverIn(w);
    Frame();
    // The tooltip is a child of the root, not of its window, so it is looked up there and measured
    // in root coordinates.
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    ASSERT_NE(tip, 0u);
    const FrRect r = GmInputDriver::RootRect(tip);
    // On the right the tip's left edge touches the window's right edge, 300 + 100 = 400 in the
    // first row. On the left its right edge touches the window's left edge, so the 40 wide tip
    // spans 560 to 600.
    if (c.tipOnTheRight) {
      EXPECT_FLOAT_EQ(r.x0, c.x + 100);
    } else {
      EXPECT_FLOAT_EQ(r.x1, c.x);
    }
    // With y growing upward the window's lower edge is y = 300, and the tip's top edge meets it.
    EXPECT_FLOAT_EQ(r.y1, 300) << "hangs below the frame, no offset";
    // The hover is ended and the window destroyed before the next row, so the lookup above cannot
    // find the previous row's tip.
    input().HoverOut(w);
    FrDestroy(w);
  }
}

TEST_F(GmWinSharedTest, RowsColourTheirTextAndLightTheirHighlight) {
  const FrId row = Window({100, 100}, {100, 20}, {kShChildA, kShChildB});
  ClearLog();
  AtnCategoryRowSetSelected(row);
  // Child 0 is the highlight and takes 1 or 0 by message 71. Child 1 is the text and takes its
  // colour by message 74.
  EXPECT_EQ(Got(kShChildA, 71), std::vector<uintptr_t>{1});
  // The colour word holds alpha in the top byte, then red, green and blue: 255, 184, 234, 255
  // become FF, B8, EA, FF.
  EXPECT_EQ(Got(kShChildB, 74), std::vector<uintptr_t>{0xFFB8EAFF});  // (184, 234, 255, 255)
  ClearLog();
  AtnCategoryRowSetNormal(row);
  EXPECT_EQ(Got(kShChildA, 71), std::vector<uintptr_t>{0});
  EXPECT_EQ(Got(kShChildB, 74), std::vector<uintptr_t>{0xFFF0F0F0});  // (240, 240, 240, 255)
}

TEST_F(GmWinSharedTest, DefaultPairsOnlyForType0) {
  const AtnPair untouched[1] = {{9, 9}};
  // The table pointer and the 77 are marks: a type other than 0 must leave both outputs exactly as
  // the caller set them.
  const AtnPair* table = untouched;
  uint32_t count = 77;
  AtnDefaultPairs(1, &table, &count);
  EXPECT_EQ(table, untouched);
  EXPECT_EQ(count, 77u);
  AtnDefaultPairs(0, &table, &count);
  // The count is asserted, not just expected, because the reads below index the table up to 1.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(table[0].first, 1u);
  EXPECT_EQ(table[0].second, 0u);
  EXPECT_EQ(table[1].first, 0u);
  EXPECT_EQ(table[1].second, 1u);
}

// Class queries name the base a frame's stack gets under the procedure.
TEST_F(GmWinSharedTest, ClassQueriesNameTheDefaultOrTheButtonBase) {
  // Both scripts have to be set before the frames are created, because the class query is answered
  // while a frame's handler stack is being built.
  Script(kShChildA, FR_MSG_CLASS_QUERY, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    CtlSetTextDrawProc(p1);
    return 0u;
  });
  Script(kShChildB, FR_MSG_CLASS_QUERY, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    CtlBaseIsDefault(p1);
    return 0u;
  });
  const FrId button = Create(view().frame(), kShChildA, 0, 0, 41);
  const FrId plain = Create(view().frame(), kShChildB, 0, 0, 42);
  // Despite its name, CtlSetTextDrawProc gives the frame the button procedure as its base, and the
  // default procedure is then absent from the stack.
  EXPECT_TRUE(FrHasHandler(button, CtlBtnProc));
  EXPECT_FALSE(FrHasHandler(button, CtlDefProc));
  EXPECT_TRUE(FrHasHandler(plain, CtlDefProc));
}

// The UI's Game frame turns this event into the return travel (its own
// suite, UiGameTest, sends it by the same row).
TEST_F(GmWinSharedTest, ScreenRequestIsTheLeaveGuildHallEvent) {
  // The listener has to exist before the broadcast, and it is given this one event number.
  GmEventHeard heard({GameEvtGmLeaveGuildHall::kNumber});
  UiBroadcastScreenReq();
  EXPECT_EQ(heard.Take(), std::vector<std::string>{"event 0x10000179 0"});
}

// ---- Control-instance data ----------------------------------------------------------------

struct GmShObject : CtlWindow {
  uint32_t kind = 0x11, count = 0x22;
  static inline int s_alive = 0;
  GmShObject() { ++s_alive; }
  ~GmShObject() override { --s_alive; }
};

TEST_F(GmWinSharedTest, InstanceDataIsFoundFreedAndRead) {
  // Plays the part of a frame's instance slot: the message points at it, and CtlObjectNew stores
  // the new object's address in it.
  uintptr_t slot = 0;
  const FrMsgRec msg{0, FR_MSG_ATTACH, &slot, 0, 0, 0};
  CtlObjectNew<GmShObject>(&msg, "GmWinSharedTest", __LINE__, true);
  ASSERT_EQ(GmShObject::s_alive, 1);
  GmShObject* object = UiCtlInstanceGetData<GmShObject>(&msg);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(object), slot);

  uint32_t result = 0;
  // The template argument picks the field to read. The value is returned and also written through
  // the address passed as the second parameter.
  EXPECT_EQ(CtlGetInstanceWord2<&GmShObject::kind>(object, reinterpret_cast<uintptr_t>(&result)), 0x11u);
  EXPECT_EQ(result, 0x11u);
  EXPECT_EQ(CtlGetInstanceWord3<&GmShObject::count>(object, reinterpret_cast<uintptr_t>(&result)), 0x22u);
  EXPECT_EQ(result, 0x22u);
  EXPECT_EQ(CtlGetInstanceWord3<&GmShObject::count>(object, 0), 0x22u) << "no result word: only the answer";

  // Freeing as CtlWindow still has to run GmShObject's destructor, or the count would stay at 1.
  // The slot is zeroed as well, and object dangles from here on.
  CtlInstanceFreeData<CtlWindow>(&msg);  // through the window's virtual destructor
  EXPECT_EQ(GmShObject::s_alive, 0);
  EXPECT_EQ(slot, 0u);
  // A missing object or instance is the program's own error.
  EXPECT_XQ_ASSERT(UiCtlInstanceGetData<GmShObject>(&msg), "no object");
  EXPECT_XQ_ASSERT(CtlInstanceFreeData<GmShObject>(&msg), "no object");
  // A message without any slot is a different error from a slot that holds 0, and it has its own
  // assertion text.
  const FrMsgRec noSlot{0, FR_MSG_DETACH, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiCtlInstanceGetData<GmShObject>(&noSlot), "no instance record");

  // Both fields start nonzero, so the check shows that word is cleared and owner replaced by the
  // given 321.
  CtlZeroOwnerRec rec{5, 6};
  CtlRecInitZeroOwner(&rec, 321);
  EXPECT_EQ(rec.word, 0u);
  EXPECT_EQ(rec.owner, 321u);
}

}  // namespace

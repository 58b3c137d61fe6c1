// The start menu's shortcut icon through the input driver: the cell each
// look draws, the drag with its threshold, cursors and ends, the tooltip's
// anchors and absence, the hover cursor, and the shared picture list's life.
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"
#include "Game/Windows/Hud/GmStartMenuIconApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One notification as the host's handler saw it. The position of a move arrives by pointer, so it
// is copied into point and p1 is stored as 0; for the other codes p1 keeps its raw value and point
// stays zero.
struct GmSmIconTestNote {
  uint32_t code;
  uintptr_t p1;
  Vec2 point;
};
// A function-local static, because the frame procedures are plain functions with no access to the
// fixture. It outlives a test, so SetUp and TearDown both clear it.
std::vector<GmSmIconTestNote>& GmSmIconTestNotes() {
  static std::vector<GmSmIconTestNote> notes;
  return notes;
}
// What a drop target of the test answers to a drag over it, and the answer
// the host got at the end of a drag it began.
int32_t g_gmSmIconTestSinkAnswer = 0;
// Holds its value until the next drag end, so a test that reads it presets a number it does not
// expect.
uintptr_t g_gmSmIconTestHostAnswer = 0;
// In a drag-over record the answer field is the address to write the reply to, while in the
// drag-end record read by GmSmIconTestParent the same field carries the reply itself. The message
// still goes on to the next handler after the write.
uint32_t GmSmIconTestSink(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAG_OVER && p1)
    *reinterpret_cast<int32_t*>(reinterpret_cast<const FrDragMsgRec*>(p1)->answer) = g_gmSmIconTestSinkAnswer;
  return FrCallNextProc(msg, p1, p2);
}
uint32_t GmSmIconTestParent(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAG_END && p1) g_gmSmIconTestHostAnswer = reinterpret_cast<const FrDragMsgRec*>(p1)->answer;
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    // Notifications outside these codes are passed on without a note, so the tests can count the
    // noted ones exactly.
    if (n->code >= 9 && n->code <= 11) {
      const Vec2 at = n->code == GM_SM_ICON_NOTIFY_MOVED && n->p1 ? *reinterpret_cast<const Vec2*>(n->p1) : Vec2{};
      GmSmIconTestNotes().push_back({n->code, n->code == GM_SM_ICON_NOTIFY_MOVED ? 0 : n->p1, at});
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// The cursor and tooltip calls, as text.
class GmSmIconTestPeers : public GmStartMenuIconPeers {
 public:
  // The frame is left out of the text: tests compare the file and the hot spot, not which frame
  // asked.
  void CursorImage(FrId, uint32_t file, uint32_t hotX, uint32_t hotY) override {
    calls.push_back("image " + std::to_string(file) + " " + std::to_string(hotX) + "," + std::to_string(hotY));
  }
  void CursorName(FrId, uint32_t file) override { calls.push_back("name " + std::to_string(file)); }
  void TipPlacement(FrId, uint32_t frameAlign, uint32_t tipAlign) override {
    calls.push_back("tip " + std::to_string(frameAlign) + "," + std::to_string(tipAlign));
  }
  std::vector<std::string> calls;
};

class GmSmIconTestHost : public UiCtlInstance {};

using Calls = std::vector<std::string>;

class GmStartMenuIconTest : public GmUiKit {
 protected:
  // The recorder goes in before the host exists, so it is there for the first icon's calls. The
  // host sits at 100,100, which puts an icon placed at 50,50 in it at 150,150 in the view.
  void SetUp() override {
    GmUiKit::SetUp();
    GmSmIconTestNotes().clear();
    GmStartMenuIconTestSetPeers(&peers);
    host = view().Open(90, UiCtlInstanceProc<GmSmIconTestHost>);
    FrAddHandler(host, GmSmIconTestParent, 0);
    FrSetRect(host, {100, 100}, {800, 600});
  }
  // The host goes first and a frame runs while the recorder is still installed, so calls made
  // during the teardown still have it to land in. After that the peers and the icons' shared state
  // are reset for the next test.
  void TearDown() override {
    FrDestroy(host);
    Frame();
    GmStartMenuIconTestSetPeers(nullptr);
    GmStartMenuIconTestReset();
    GmSmIconTestNotes().clear();
    GmUiKit::TearDown();
  }
  // The frame run here lays the icon out before a test maps points on it. Icons that live side by
  // side under the host are given different ids by the tests.
  FrId Make(uint32_t entry, Vec2 at, uint32_t style = 0, int32_t id = 0) {
    const FrId icon = FrCreate(host, style, id, GmStartMenuIconProc, entry, nullptr);
    FrSetRect(icon, at, {24, 24});
    Frame();
    // Placing it set its tooltip's anchors; later calls start afresh.
    placed = peers.calls;
    peers.calls.clear();
    return icon;
  }
  // The notifications other than hover changes.
  static std::vector<GmSmIconTestNote> Ends() {
    // Hover changes come whenever the pointer crosses an icon, so the outcome of a drag is counted
    // without them.
    std::vector<GmSmIconTestNote> ends;
    for (const GmSmIconTestNote& n : GmSmIconTestNotes())
      if (n.code != GM_SM_ICON_NOTIFY_HOVER) ends.push_back(n);
    return ends;
  }
  // A point of the icon's in root coordinates.
  static Vec2 Root(FrId icon, Vec2 local) { return FrMapPoint(icon, local, 0); }

  GmSmIconTestPeers peers;
  // Overwritten by each Make, so it describes the latest icon only.
  Calls placed;
  FrId host = 0;
};

// The cell is a base per entry, plus 2 when held, plus 1 when lit: entry 6 starts at 68, so held
// and lit gives 68 + 2 + 1 = 71. Entries 13 and 14 share the base 52.
TEST(GmStartMenuIconCells, ByEntryHeldAndLit) {
  struct Case {
    uint32_t entry;
    bool held, lit;
    uint32_t cell;
  };
  for (const Case& c : {Case{6, false, false, 68}, Case{6, false, true, 69}, Case{6, true, false, 70},
                        Case{6, true, true, 71}, Case{0, false, false, 8}, Case{0, false, true, 9},
                        Case{0, true, false, 10}, Case{0, true, true, 11}, Case{13, false, false, 52},
                        Case{14, false, false, 52}, Case{14, true, true, 55}, Case{1, false, false, 0}})
    EXPECT_EQ(GmStartMenuIconCell(c.entry, c.held, c.lit), c.cell) << c.entry << c.held << c.lit;
}

// Frame and tip share the horizontal bit, 2 on the left or 4 on the right, and take opposite
// vertical bits, 1 and 8. At 512,384 the position is exactly half the screen and counts as left
// and low, although the icon's centre, 524,396, lies past the middle: the corner decides, not the
// centre.
TEST(GmStartMenuIconTip, AnchorsByTheQuadrant) {
  struct Case {
    float x, y;
    uint32_t frame, tip;
  };
  // y grows upward: an icon low on the screen opens its tip above it.
  for (const Case& c : {Case{10, 10, 2 + 8, 2 + 1}, Case{1000, 10, 4 + 8, 4 + 1}, Case{10, 700, 2 + 1, 2 + 8},
                        Case{1000, 700, 4 + 1, 4 + 8}, Case{512, 384, 2 + 8, 2 + 1}}) {
    // Position, size and screen size, in that order.
    const float placed[6] = {c.x, c.y, 24, 24, 1024, 768};
    const GmStartMenuIconAnchors a = GmStartMenuIconTipAnchors(placed);
    EXPECT_EQ(a.frame, c.frame) << c.x << "," << c.y;
    EXPECT_EQ(a.tip, c.tip) << c.x << "," << c.y;
  }
}

TEST_F(GmStartMenuIconTest, DrawsTheCellOfItsLook) {
  const FrId icon = Make(0, {50, 50});
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 8u);
  input().Move(Root(icon, {12, 12}));
  Frame();
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 9u);
  // The pointer is still on the icon while the button is down, so it is held and lit at once: 8 +
  // 2 + 1 = 11.
  input().Press(FrButtonLeft, Root(icon, {12, 12}));
  Frame();
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 11u);
  input().Release(FrButtonLeft, Root(icon, {12, 12}));
  // 200,200 from the icon's corner is far outside its 24 units, so the hover light goes too.
  input().Move(Root(icon, {200, 200}));
  Frame();
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 8u);
  // Lit by the highlight message, whatever the pointer does.
  FrSendMsg(icon, GM_SM_ICON_MSG_HIGHLIGHT, 1, 0);
  Frame();
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 9u);
  FrSendMsg(icon, GM_SM_ICON_MSG_HIGHLIGHT, 0, 0);
  Frame();
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 8u);
  // And by the keyboard focus.
  FrSetFocus(icon);
  Frame();
  EXPECT_EQ(GmStartMenuIconPaintedCell(icon), 9u);
  EXPECT_EQ(FrGetPreferredSize(icon, {0, 0}).x, 24);
  EXPECT_EQ(FrGetPreferredSize(icon, {0, 0}).y, 24);
}

TEST_F(GmStartMenuIconTest, DragStartsAtEightUnitsAndMovesOntoAnotherIcon) {
  const FrId a = Make(6, {50, 50}, 0, 0);
  const FrId b = Make(0, {200, 50}, 0, 1);
  input().Press(FrButtonLeft, Root(a, {12, 12}));
  input().Move(Root(a, {19, 12}));  // 7 units: nothing yet
  Frame();
  // This icon has no hover cursor style, so a call logged here would mean a drag begun too early.
  EXPECT_EQ(peers.calls, Calls{});
  EXPECT_FALSE(FrGetChild(0, FR_CHILD_CURSOR));
  input().Move(Root(a, {20, 12}));  // 8 units: the drag, over the icon itself, which takes it
  Frame();
  ASSERT_FALSE(peers.calls.empty());
  EXPECT_EQ(peers.calls.back(), "image 9075 0,0");
  const FrId cursor = FrGetChild(0, FR_CHILD_CURSOR);
  ASSERT_TRUE(cursor);
  Vec2 size{};
  FrGetGeometry(cursor, nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 24);
  EXPECT_EQ(size.y, 24);
  peers.calls.clear();
  // In the host this is 150,150, clear of the second icon, which covers 200 to 224 across and 50
  // to 74 up.
  input().Move(Root(a, {100, 100}));  // over the host, which refuses
  Frame();
  // Each answer comes once on the move and again with the frame.
  EXPECT_EQ(peers.calls, (Calls{"image 8957 0,0", "name 89820", "image 8957 0,0", "name 89820"}));
  peers.calls.clear();
  input().Move(Root(b, {12, 12}));
  Frame();
  EXPECT_EQ(peers.calls, (Calls{"image 9075 0,0", "image 9075 0,0"}));
  // In the host this is 210,58, so the reported corner has to be 198,46. A drop on the centre
  // would give 200,50, the target icon's own corner, and could not tell the two apart.
  const Vec2 drop = Root(b, {10, 8});
  input().Release(FrButtonLeft, drop);
  Frame();
  EXPECT_FALSE(FrGetChild(0, FR_CHILD_CURSOR));
  ASSERT_EQ(Ends().size(), 1u);
  const GmSmIconTestNote n = Ends()[0];
  EXPECT_EQ(n.code, GM_SM_ICON_NOTIFY_MOVED);
  // The picture's corner, 12 units left of and below the drop point, in the host.
  const Vec2 want = FrMapPoint(0, {drop.x - 12, drop.y - 12}, host);
  EXPECT_FLOAT_EQ(n.point.x, want.x);
  EXPECT_FLOAT_EQ(n.point.y, want.y);
}

TEST_F(GmStartMenuIconTest, ARightButtonMoveStartsNothing) {
  const FrId a = Make(6, {50, 50});
  input().Press(FrButtonRight, Root(a, {12, 12}));
  // 28 units, far past the 8 that start a drag with the left button.
  input().Move(Root(a, {40, 12}));
  input().Release(FrButtonRight, Root(a, {40, 12}));
  Frame();
  EXPECT_EQ(peers.calls, Calls{});
  EXPECT_EQ(Ends().size(), 0u);
}

TEST_F(GmStartMenuIconTest, TheTargetsAnswerDecidesTheEnd) {
  const FrId sink = FrCreate(host, 0, 5, UiCtlInstanceProc<GmSmIconTestHost>, 0, nullptr);
  FrAddHandler(sink, GmSmIconTestSink, 0);
  FrSetMouseMask(sink, 8, 0);
  FrSetRect(sink, {300, 300}, {60, 60});
  const FrId a = Make(6, {50, 50}, 0, 1);
  struct Case {
    int32_t answer;
    std::vector<uint32_t> codes;
  };
  // Answer 9 ends in one "gone" notification, while 3 and 0 send the host nothing. The icon and
  // the sink serve all three rounds, so the notes are cleared each time.
  for (const Case& c : {Case{9, {GM_SM_ICON_NOTIFY_GONE}}, Case{3, {}}, Case{0, {}}}) {
    GmSmIconTestNotes().clear();
    g_gmSmIconTestSinkAnswer = c.answer;
    input().Press(FrButtonLeft, Root(a, {12, 12}));
    // This move, 18 units on both axes, starts the drag; the next one brings it over the sink,
    // which gives its answer on being dragged over and so before the release.
    input().Move(Root(a, {30, 30}));
    input().Move(FrMapPoint(sink, {30, 30}, 0));
    input().Release(FrButtonLeft, FrMapPoint(sink, {30, 30}, 0));
    Frame();
    std::vector<uint32_t> codes;
    for (const GmSmIconTestNote& n : Ends()) codes.push_back(n.code);
    EXPECT_EQ(codes, c.codes) << c.answer;
    EXPECT_FALSE(FrGetChild(0, FR_CHILD_CURSOR));
  }
}

TEST_F(GmStartMenuIconTest, OnlyIconDragsAreAccepted) {
  const FrId b = Make(0, {200, 50});
  const uint32_t entry = 3;
  for (const uint32_t kind : {9u, 10u}) {
    // A 99 left standing would show that no drag end reached the host, which a refusal, 0, could
    // not.
    g_gmSmIconTestHostAnswer = 99;
    input().DragPayload(host, kind, &entry, sizeof entry, FrMapPoint(host, {5, 5}, 0), Root(b, {12, 12}));
    Frame();
    EXPECT_EQ(g_gmSmIconTestHostAnswer, kind == 10 ? 10u : 0u) << kind;
  }
}

TEST_F(GmStartMenuIconTest, TheDragPictureIsAModelOfTheAskedSize) {
  const FrId a = Make(6, {50, 50});
  const float spec[4] = {24, 24, 12, 12};
  HGrModel picture = nullptr;
  FrSendMsg(a, GM_SM_ICON_MSG_PICTURE, reinterpret_cast<uintptr_t>(spec), reinterpret_cast<uintptr_t>(&picture));
  ASSERT_NE(picture, nullptr);
  // The picture's handle came back through the second parameter, and closing it falls to the
  // asker.
  HandleClose(picture);
}

TEST_F(GmStartMenuIconTest, TooltipUnlessStyledOutAndTheHoverCursor) {
  const FrId plain = Make(6, {50, 50}, 0, 0);
  EXPECT_EQ(placed, Calls{"tip 10,3"});  // low on the left half of the screen
  const FrId bare = Make(6, {100, 50}, GM_SM_ICON_STYLE_NO_TIP, 1);
  const FrId high = Make(6, {780, 560}, 0, 3);
  EXPECT_EQ(placed, Calls{"tip 5,12"});  // high on the right half
  FrDestroy(high);
  EXPECT_TRUE(FrHasTooltip(plain));
  EXPECT_FALSE(FrHasTooltip(bare));
  const FrId cursor = Make(0, {150, 50}, GM_SM_ICON_STYLE_CURSOR, 2);
  peers.calls.clear();
  GmSmIconTestNotes().clear();
  input().Move(Root(cursor, {12, 12}));
  Frame();
  input().Move(Root(cursor, {12, 200}));
  Frame();
  // Entering sets the styled cursor with its hot spot at 7,14; leaving puts back 8957, the image
  // also seen over a refusing target.
  EXPECT_EQ(peers.calls, (Calls{"image 134684 7,14", "image 8957 0,0"}));
  ASSERT_EQ(GmSmIconTestNotes().size(), 2u);
  EXPECT_EQ(GmSmIconTestNotes()[0].code, GM_SM_ICON_NOTIFY_HOVER);
  EXPECT_EQ(GmSmIconTestNotes()[0].p1, 1u);
  EXPECT_EQ(GmSmIconTestNotes()[1].p1, 0u);
}

TEST_F(GmStartMenuIconTest, TheSharedListLivesWithTheIcons) {
  const FrId icons[3] = {Make(1, {10, 10}, 0, 0), Make(2, {40, 10}, 0, 1), Make(3, {70, 10}, 0, 2)};
  EXPECT_EQ(GmStartMenuIconListUsers(), 3u);
  for (FrId icon : icons) FrDestroy(icon);
  // The users are counted after a frame has run on the destroyed icons.
  Frame();
  EXPECT_EQ(GmStartMenuIconListUsers(), 0u);
  const FrId fourth = Make(4, {10, 10}, 0, 3);
  EXPECT_EQ(GmStartMenuIconListUsers(), 1u);
  // An icon made after the count fell to zero still draws its cell, so the list can be built
  // again.
  EXPECT_EQ(GmStartMenuIconPaintedCell(fourth), 32u);
}

}  // namespace

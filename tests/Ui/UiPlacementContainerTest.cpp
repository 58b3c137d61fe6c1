// The placement container: anchor flags from where it sits in its parent,
// its children laid out by them, children created, found and destroyed on
// request.
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

namespace {

// Places a container in the kit's host frame and checks how it lays out its children and how it
// answers requests to create, find and destroy them by id. The children share a procedure with a
// fixed preferred size, so each expected position can be worked out by hand. Layout is read back
// after frames have run, because a changed rectangle takes effect there.
constexpr Vec2 kPcChildSize = {40, 30};

// Writes the size through the answer pointer in the record that p1 points to, and passes other
// messages on.
uint32_t PcChildProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = kPcChildSize;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

class UiPlacementContainerTest : public UiKit {
 protected:
  // The position is relative to the parent: a child in a box at 1000, 800 is expected at 160, 70.
  static Vec2 PosOf(FrId frame) {
    Vec2 pos{}, size{}, parent{};
    uint32_t flags = 0;
    FrGetGeometry(frame, &pos, &size, &parent, &flags);
    return pos;
  }
};

TEST_F(UiPlacementContainerTest, ContainerAnchorsItsChildrenToTheEdgesItSitsNear) {
  struct Case {
    const char* name;
    Vec2 at;
    Vec2 child;
  };
  // A 200 x 100 container in the 1200 x 900 host; children are 40 x 30; y grows upward.
  const Case cases[] = {
      {"left low", {0, 0}, {0, 0}},
      {"right high", {1000, 800}, {160, 70}},
      {"right low", {1000, 0}, {160, 0}},
      {"left high", {0, 800}, {0, 70}},
      {"left, centred vertically", {0, 400}, {0, 35}},
      {"centred", {500, 400}, {80, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId box = FrCreate(host, 0, 1, UiPlacementContainerProc, 0, u"Box");
    FrSetRect(box, c.at, {200, 100});
    UiPlacementChildRec rec = {0, 4, PcChildProc, 0};
    const FrId child = FrSendMsg(box, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&rec), 0);
    Frame();
    Frame();
    // At the far edges a child sits at 200 - 40 = 160 and 100 - 30 = 70; centred, it sits at half
    // of that, 80 and 35.
    EXPECT_EQ(PosOf(child).x, c.child.x);
    EXPECT_EQ(PosOf(child).y, c.child.y);
    FrDestroy(box);
  }
}

TEST_F(UiPlacementContainerTest, ContainerRelaysOutOnlyWhenItsAnchorFlagsChange) {
  const FrId box = FrCreate(host, 0, 1, UiPlacementContainerProc, 0, u"Box");
  FrSetRect(box, {0, 0}, {200, 100});
  UiPlacementChildRec rec = {0, 4, PcChildProc, 0};
  const FrId child = FrSendMsg(box, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&rec), 0);
  Frame();
  Frame();
  // No anchoring would put the child at 5, 5, so finding it there after the small move shows that
  // the container left it alone.
  FrSetRect(child, {5, 5}, kPcChildSize);
  FrSetPos(box, {10, 10});  // still near the left and low edges
  Frame();
  EXPECT_EQ(PosOf(child).x, 5);
  // Now near the right and high edges, so the flags change and the new layout overrides the
  // position set by hand.
  FrSetPos(box, {1000, 800});
  Frame();
  Frame();
  EXPECT_EQ(PosOf(child).x, 160);
  EXPECT_EQ(PosOf(child).y, 70);
}

TEST_F(UiPlacementContainerTest, ContainerCreatesFindsAndDestroysChildrenAndTakesTheOfferedSize) {
  const FrId box = FrCreate(host, 0, 1, UiPlacementContainerProc, 0, u"Box");
  UiPlacementChildRec rec = {0x4000, 9, PcChildProc, 0};
  const FrId child = FrSendMsg(box, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&rec), 0);
  ASSERT_NE(child, 0u);
  // The record asked for 0x4000 only; the 0x300 bits are added when the child is created.
  EXPECT_EQ(FrTestStyle(child, 0x4300), 0x4300u);
  EXPECT_EQ(FrSendMsg(box, UI_PLACEMENT_MSG_FIND, 9, 0), child);
  EXPECT_EQ(FrSendMsg(box, UI_PLACEMENT_MSG_FIND, 8, 0), 0u);
  // The container takes all of the offered size, whatever its 40 x 30 child would prefer.
  const Vec2 size = FrGetPreferredSize(box, {300, 120});
  EXPECT_EQ(size.x, 300);
  EXPECT_EQ(size.y, 120);
  FrSendMsg(box, UI_PLACEMENT_MSG_DESTROY, 9, 0);
  EXPECT_FALSE(FrExists(child));
  // Destroying an id that is no longer there asserts, whereas finding an unknown id just answers
  // 0.
  EXPECT_XQ_ASSERT(FrSendMsg(box, UI_PLACEMENT_MSG_DESTROY, 9, 0), "does not have");
}

}  // namespace

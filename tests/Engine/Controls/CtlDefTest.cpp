// Tab-stop focus traversal through real key and mouse events: Tab and
// Shift+Tab inside focus groups, what a walk skips, groups that gain the
// focus or become active, clicks, and a group's enabled state reaching its
// descendants.
#include "Engine/Controls/CtlApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <vector>

namespace {

class CtlDefTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);
  }

  // A drawn frame at (x, y) of the parent, 40 x 20 unless given.
  FrId Make(FrId parent, FrProc proc, uint32_t style = 0, float x = 0, float y = 0, float w = 40, float h = 20) {
    FrId f = FrCreate(parent, style, 0, proc, 0, u"f");
    FrSetRect(f, {x, y}, {w, h});
    FrSetTransparent(f, 0);
    return f;
  }
  FrId Stop(FrId parent, float x = 0, float y = 0) { return Make(parent, CtlDefTabStopProc, CTL_STYLE_TAB_STOP, x, y); }
  FrId Container(FrId parent) { return Make(parent, Proc(0)); }

  // A press and its release (a second press of a held key would be a repeat).
  void Down(uint32_t key, uint32_t mods) {
    Event(EVT_KEY_DOWN, {key, 0, mods});
    Event(EVT_KEY_UP, {key, 0, mods});
  }
  // Root units, y from the bottom.
  void Press(uint32_t button, float x, float y) {
    MouseEvent(EVT_MOUSE_MOVE, {5, 0, x / 1024, y / 768, 0, 0});
    MouseEvent(EVT_MOUSE_DOWN, {button, 0, x / 1024, y / 768, 1u << button, 0});
    MouseEvent(EVT_MOUSE_UP, {button, 0, x / 1024, y / 768, 0, 0});
  }
};

TEST_F(CtlDefTest, TabWalksTabStopsInsideItsGroup) {
  // Group g: a, container c (a tab stop itself) with c1 and c2, n (tab-stop
  // procedure without the style bit), h hidden, d disabled, e disabled with
  // e1, hc hidden with hc1, b. Outside any group: o and o2.
  FrId g = Make(0, CtlDefGroupProc, 0, 0, 0, 600, 400);
  FrId a = Stop(g);
  FrId c = Make(g, CtlDefTabStopProc, CTL_STYLE_TAB_STOP, 0, 30, 200, 100);
  FrId c1 = Stop(c), c2 = Stop(c, 50);
  FrId n = Make(g, CtlDefTabStopProc);
  FrId h = Stop(g), d = Stop(g);
  FrId e = Container(g);
  FrId e1 = Stop(e);
  FrId hc = Container(g);
  FrId hc1 = Stop(hc);
  FrId b = Stop(g);
  FrId o = Stop(0, 700, 0), o2 = Stop(0, 700, 100);
  FrShow(h, 0), FrShow(hc, 0);
  FrEnable(d, 0), FrEnable(e, 0);
  Frame();
  (void)n, (void)e1, (void)hc1, (void)o2;

  const uint32_t kShift = EVT_MOD_SHIFT, kCtrl = EVT_MOD_CTRL;
  struct Case {
    const char* what;
    FrId from;
    uint32_t mods;
    FrId to;
  };
  const Case cases[] = {
      {"forward: children of a container before the container", a, 0, c1},
      {"forward: the next sibling inside the container", c1, 0, c2},
      {"forward: the walk leaves the container and skips what cannot take the focus", c2, 0, b},
      {"forward: a container that is a tab stop skips its own children", c, 0, b},
      {"forward: past the last stop wraps to the first", b, 0, a},
      {"backward: skips disabled, hidden and unstyled frames into the container", b, kShift, c2},
      {"backward: the previous child inside the container", c2, kShift, c1},
      {"backward: the first stop wraps to the last", a, kShift, b},
      {"ctrl+tab does nothing", a, kCtrl, a},
      {"ctrl+shift+tab does nothing", a, kCtrl | kShift, a},
      {"tab outside any group does nothing", o, 0, o},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FrSetFocus(k.from);
    ASSERT_EQ(FrGetFocus(), k.from);
    Down(OS_KEY_TAB, k.mods);
    EXPECT_EQ(FrGetFocus(), k.to);
  }
}

TEST_F(CtlDefTest, NestedGroupsKeepTheirOwnRing) {
  // outer: x, inner group (y1, y2), z. Tab on y2 wraps inside the inner group.
  FrId outer = Make(0, CtlDefGroupProc, 0, 0, 0, 600, 400);
  FrId x = Stop(outer);
  FrId inner = Make(outer, CtlDefGroupProc, 0, 0, 50, 300, 100);
  FrId y1 = Stop(inner), y2 = Stop(inner, 50);
  FrId z = Stop(outer);
  Frame();
  FrSetFocus(y2);
  Down(OS_KEY_TAB, 0);
  EXPECT_EQ(FrGetFocus(), y1);
  FrSetFocus(x);
  Down(OS_KEY_TAB, 0);
  EXPECT_EQ(FrGetFocus(), y1);
  (void)z;
}

TEST_F(CtlDefTest, GroupGainingTheFocusPassesItOnOrDropsIt) {
  FrId g = Make(0, CtlDefGroupProc, 0, 0, 0, 300, 300);
  FrId plain = Container(g);
  FrId stop = Stop(g);
  FrId empty = Make(0, CtlDefGroupProc, 0, 400, 0, 100, 100);
  Container(empty);
  FrId bare = Make(0, CtlDefGroupProc, 0, 600, 0, 100, 100);  // no children at all
  Frame();
  (void)plain;

  FrSetFocus(g);
  EXPECT_EQ(FrGetFocus(), stop);
  FrSetFocus(empty);
  EXPECT_EQ(FrGetFocus(), 0u);
  FrSetFocus(stop);
  FrSetFocus(bare);
  EXPECT_EQ(FrGetFocus(), 0u);
}

// A handler above the group that places the focus itself as the group gains
// it (a dialog choosing its first empty field) keeps that place; one that
// places nothing leaves the walk to the group.
FrId g_ctlDefChosenStop = 0;
uint32_t CtlDefChoosingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_FOCUS && p1 && g_ctlDefChosenStop) FrSetFocus(g_ctlDefChosenStop);
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(CtlDefTest, GroupGainingTheFocusKeepsAStopItsOwnHandlerChose) {
  FrId g = Make(0, CtlDefGroupProc, 0, 0, 0, 300, 300);
  FrId first = Stop(g), second = Stop(g, 50);
  FrAddHandler(g, CtlDefChoosingProc, 0);
  Frame();
  for (FrId chosen : {second, FrId(0)}) {
    g_ctlDefChosenStop = chosen;
    FrSetFocus(0);
    FrSetFocus(g);
    EXPECT_EQ(FrGetFocus(), chosen ? chosen : first);
  }
  g_ctlDefChosenStop = 0;
}

TEST_F(CtlDefTest, LeftPressFocusesATabStopAndAGroupFocusesItsFirstStop) {
  FrId g = Make(0, CtlDefGroupProc, 0, 0, 0, 400, 400);
  FrId first = Stop(g, 10, 10);
  FrId second = Stop(g, 100, 10);
  FrId unstyled = Make(g, CtlDefTabStopProc, 0, 200, 10);
  FrId outside = Stop(0, 600, 10);
  FrSetMouseMask(second, FrMaskRight, 0);  // the right press reaches the tab stop
  Frame();

  struct Case {
    const char* what;
    FrId focus;
    uint32_t button;
    float x, y;
    FrId expected;
  };
  const Case cases[] = {
      {"left press on a tab stop takes the focus", outside, FrButtonLeft, 110, 20, second},
      {"right press leaves the focus", outside, FrButtonRight, 110, 20, outside},
      {"a stop without the style bit does not take it", outside, FrButtonLeft, 210, 20, outside},
      {"press on the group's own area: the first stop", outside, FrButtonLeft, 300, 300, first},
      {"press on the group with the focus inside keeps it", second, FrButtonLeft, 300, 300, second},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FrSetFocus(k.focus);
    Press(k.button, k.x, k.y);
    EXPECT_EQ(FrGetFocus(), k.expected);
  }
  (void)unstyled;
}

TEST_F(CtlDefTest, ActivatedGroupFocusesItsFirstStopUnlessTheFocusIsInside) {
  FrId p = Make(0, CtlDefGroupProc, FR_STYLE_POPUP, 0, 0, 300, 300);
  FrId p1 = Stop(p), p2 = Stop(p, 60);
  FrId q = Make(0, Proc(0), FR_STYLE_POPUP, 400, 0, 100, 100);
  FrId outside = Stop(0, 600, 0);
  Frame();

  FrSetFocus(outside);
  FrBringToFront(p);
  EXPECT_EQ(FrGetFocus(), p1);
  FrSetFocus(p2);
  FrBringToFront(q);
  FrBringToFront(p);
  EXPECT_EQ(FrGetFocus(), p2);
}

TEST_F(CtlDefTest, GroupEnablingReachesDescendantsButNotOwnStateSubtrees) {
  FrId g = Make(0, CtlDefGroupProc, 0, 0, 0, 400, 400);
  FrId leaf = Container(g);
  FrId box = Container(g);
  FrId deep = Container(box);
  FrId own = Make(g, Proc(0), CTL_STYLE_OWN_ENABLE);
  FrId ownChild = Container(own);
  FrId ownOff = Container(own);
  FrEnable(ownOff, 0);  // its own state, kept through the group's changes
  const FrId all[] = {leaf, box, deep, own, ownChild, ownOff};
  auto states = [&] {
    std::vector<int> out;
    for (FrId f : all) out.push_back(FrIsEnabled(f));
    return out;
  };

  FrEnable(g, 0);
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 1, 1, 0}));
  FrEnable(g, 1);
  EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1, 1, 0}));
}

TEST_F(CtlDefTest, TabStopProcSwallowsOnlyTheDefaultBackground) {
  // The tab stop's base replaced by a recorder, which sees what passes.
  FrId f = Make(0, CtlDefTabStopProc, CTL_STYLE_TAB_STOP, 0, 0, 100, 100);
  ASSERT_TRUE(FrHasHandler(f, FrSolidBackgroundProc));
  FrSetHandler(f, 0, Proc(3), 0);
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // (message, background kind or parameter 1)
  for (uint32_t m : {1u, 30u, 31u, 75u})
    Script(3, m, [&seen, m](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      uint32_t word = m == 1 ? reinterpret_cast<const FrBackgroundRec*>(p1)->word0
                    : m == 30 ? reinterpret_cast<const FrKeyMsgRec*>(p1)->code
                              : uint32_t(p1);
      seen.push_back({m, word});
      return 0u;
    });
  FrRect r = {0, 0, 10, 10};
  for (uint32_t kind : {0u, 1u, 7u}) FrDrawBackground(f, kind, 0, &r, 4, nullptr);
  FrSendMsg(f, 75, 5, 0);
  FrSetFocus(f);
  Down(OS_KEY_TAB, 0);  // outside any group: nothing moves, the press goes on
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 1}, {1, 7}, {75, 5}, {31, 1}, {30, OS_KEY_TAB}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(FrGetFocus(), f);
}

TEST_F(CtlDefTest, WalkOverAMissingFrameIsFatal) {
  FrId gone = Stop(0);
  FrDestroy(gone);
  EXPECT_XQ_ASSERT(CtlDefSearchTree(gone, 0, 0, CtlDefFocusIfTabStop), "missing frame");
}

}  // namespace

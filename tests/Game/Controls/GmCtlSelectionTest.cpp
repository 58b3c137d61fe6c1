// The selection highlight: repaints only on a change of state, draws the
// border only while highlighted or selected, and lets clicks through.
#include "Game/Controls/GmCtlSelectionApi.h"
#include "support/gameui/GmItemIconKit.h"

#include <gtest/gtest.h>

namespace {

// Plain globals, because the frame procedures below are free functions with no object to keep a
// count in. Each test zeroes the one it reads.
uint32_t g_gmSelTestPaints = 0;
uint32_t g_gmSelTestPresses = 0;

// The message is passed on after counting, so the control still paints as usual.
uint32_t GmSelTestCountPaintsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_PAINT_LAYERS) ++g_gmSelTestPaints;
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GmSelTestBelowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_MOUSE_DOWN) ++g_gmSelTestPresses;
  return FrCallNextProc(msg, p1, p2);
}

class GmCtlSelectionTest : public GmItemIconKit {
 protected:
  // The closing frame gets the first paint over with, so a test that counts paints starts from a
  // settled control.
  FrId MakeSelection() {
    const FrId sel = FrCreate(view().frame(), 0, 21, GmCtlSelectionProc, 0, nullptr);
    FrSetRect(sel, Vec2{100, 100}, Vec2{80, 20});
    FrSetLayer(sel, 5);
    Frame();
    return sel;
  }
};

TEST_F(GmCtlSelectionTest, AStateSetTwiceRepaintsOnce) {
  const FrId sel = MakeSelection();
  FrAddHandler(sel, GmSelTestCountPaintsProc, 0);
  g_gmSelTestPaints = 0;
  struct Step {
    uint32_t message;
    uintptr_t value;
    uint32_t paints;
  };
  // The third number is the running total and not the paints of that step. A repeated value leaves
  // it alone, as does clearing a highlight that was never set. The last step still paints although
  // the highlight keeps the border visible: any change of state counts.
  const Step steps[] = {{GM_SELECTION_SELECT, 1, 1},    {GM_SELECTION_SELECT, 1, 1},
                        {GM_SELECTION_HIGHLIGHT, 0, 1}, {GM_SELECTION_HIGHLIGHT, 1, 2},
                        {GM_SELECTION_HIGHLIGHT, 1, 2}, {GM_SELECTION_SELECT, 0, 3}};
  for (const Step& s : steps) {
    FrSendMsg(sel, s.message, s.value, 0);
    Frame();
    EXPECT_EQ(g_gmSelTestPaints, s.paints) << s.message << " " << s.value;
  }
  FrDestroy(sel);
}

TEST_F(GmCtlSelectionTest, TheBorderShowsWhileHighlightedOrSelected) {
  const FrId sel = MakeSelection();
  // The closing pair of zeros checks that the border goes away again once both states are off.
  const std::pair<uintptr_t, uintptr_t> states[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}};
  for (const auto& [highlighted, selected] : states) {
    FrSendMsg(sel, GM_SELECTION_HIGHLIGHT, highlighted, 0);
    FrSendMsg(sel, GM_SELECTION_SELECT, selected, 0);
    Frame();
    EXPECT_EQ(GmSkIconModels(sel, 0).empty(), !highlighted && !selected) << highlighted << selected;
  }
  FrDestroy(sel);
}

TEST_F(GmCtlSelectionTest, AClickReachesTheFrameBelow) {
  const FrId below = FrCreate(view().frame(), 0, 20, GmSelTestBelowProc, 0, nullptr);
  FrSetRect(below, Vec2{100, 100}, Vec2{80, 20});
  // The selection covers the same rectangle on layer 5 and is selected next, so its border is
  // showing when the click at (140, 110) falls inside both frames.
  const FrId sel = MakeSelection();
  FrSendMsg(sel, GM_SELECTION_SELECT, 1, 0);
  g_gmSelTestPresses = 0;
  input().Click(FrButtonLeft, {140, 110});
  Frame();
  EXPECT_EQ(g_gmSelTestPresses, 1u);
  FrDestroy(sel);
  FrDestroy(below);
}

}  // namespace

// The damage monitor: a row per skill with its summed damage and hit count,
// which row a hit takes (its own, a free one, a new one, the oldest), the
// rows' ageing and fading and what holds it, trimming on a new size, the
// layout by screen side, and the server values it refuses.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Ui/UiIconApi.h"
#include "support/gameui/GmMonitorKit.h"
#include "support/gameui/GmSeamRecorder.h"

#include <gtest/gtest.h>

namespace {

// Damage events are sent to a live monitor and its rows are read back as one string, so a single
// comparison shows which row a hit took, its sum and its count. Make sizes the monitor in row
// heights, Hit sends the event, and Run lets time pass for ageing and fading. Only the latest
// monitor is remembered, so a test that makes several destroys each before the next, and TearDown
// destroys whichever is left.
class GmDmgMonitorTest : public GmMonitorKit {
 protected:
  // The game view makes the icons' shared sheet; the rows draw with it.
  void SetUp() override {
    GmMonitorKit::SetUp();
    UiIconCreateImageList();
  }
  void TearDown() override {
    // The rows draw with the icons, so the monitor goes before they are released. A test that
    // loops over cases has already destroyed its own.
    if (monitor_ && FrExists(monitor_)) FrDestroy(monitor_);
    UiIconReleaseAll();
    GmMonitorKit::TearDown();
  }
  // A monitor at x with room for `rows` rows (and a little more), drawn once.
  FrId Make(float rows, float x = 0, float width = 200) {
    monitor_ = view().Open(GM_CHILD_DAMAGE_MONITOR, GmDmgMonitorProcOwn);
    // The row height comes from the monitor's own line height, so the frame has to exist before it
    // can be sized. The extra 1 keeps rounding from costing a row: for 3 rows the height is 3 *
    // step_ + 1, which still divides down to 3.
    step_ = GmDmgRowHeight(FrGetLineHeight(monitor_));
    FrSetRect(monitor_, Vec2{x, 100}, Vec2{width, rows * step_ + 1});
    Frame();
    return monitor_;
  }
  static void Hit(int32_t points, uint32_t skill) {
    GameEvtAvDamageRec rec{points, skill};
    GameEvtSend<GameEvtAvDamage>(&rec);
  }
  FrId List() const { return FrGetChild(monitor_, GM_DMG_CHILD_LIST); }
  // Every row in list order: "damage/skill" and " x<count text>" while its counter shows.
  std::string Rows() const {
    // The walk continues from the current row's child id. Free rows are listed too, with skill 0.
    std::string out;
    for (FrId row = CtlFrameListStep(List(), CTL_FLIST_FIRST, 0, nullptr); row;
         row = CtlFrameListStep(List(), CTL_FLIST_NEXT, FrGetChildId(row), nullptr)) {
      GmDmgRowContent c{0, 0};
      FrSendMsg(row, GM_DMGROW_GET, reinterpret_cast<uintptr_t>(&c), 0);
      out += (out.empty() ? "" : " ") + std::to_string(c.damage) + "/" + std::to_string(c.skill);
      const FrId counter = FrGetChild(row, GM_DMGROW_CHILD_COUNTER);
      if (FrIsVisible(counter)) out += " x" + Text(counter);
    }
    return out;
  }
  FrId Row(uint32_t index) const {
    // Index 0 is the first row; an index past the last gives 0.
    FrId row = CtlFrameListStep(List(), CTL_FLIST_FIRST, 0, nullptr);
    while (row && index--) row = CtlFrameListStep(List(), CTL_FLIST_NEXT, FrGetChildId(row), nullptr);
    return row;
  }
  static std::string Text(FrId text) {
    // The coded text is fetched from the control and spelled out as its id and arguments, as in
    // "55319{1:2}" for a count of 2. No text gives an empty string.
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : "";
  }
  static FrRect RootRect(FrId f) {
    Vec2 size{0, 0};
    FrGetGeometry(f, nullptr, &size, nullptr, nullptr);
    // Mapping the origin to the root lets rectangles of frames with different parents be compared.
    // y grows upwards, so y1 is the top edge.
    const Vec2 at = FrMapPoint(f, Vec2{0, 0}, 0);
    return {at.x, at.y, at.x + size.x, at.y + size.y};
  }

  FrId monitor_ = 0;
  float step_ = 0;
};

TEST_F(GmDmgMonitorTest, HitsOfOneSkillShareARow) {
  GmSeamRecorder seam({"GmHelpGuideNoteSkill", "GmTipSkillProc"});
  Make(3);
  Hit(30, 12);
  EXPECT_EQ(Rows(), "30/12");
  EXPECT_EQ(Text(FrGetChild(Row(0), GM_DMGROW_CHILD_NAME)), "50012{}");
  Hit(20, 12);
  // One hit shows no counter; the second brings it up with 2 and the sum 20 + 30 = 50.
  EXPECT_EQ(Rows(), "50/12 x55319{1:2}");
  Hit(5, 13);
  Hit(1, 12);
  EXPECT_EQ(Rows(), "51/12 x55319{1:3} 5/13");
  // Noted once for each hit, not once for each new row: skill 12 appears again after 13.
  EXPECT_EQ(seam.CallsOf("GmHelpGuideNoteSkill"), (std::vector<std::string>{"12", "12", "13", "12"}));
  // Sums of server values stay within 32 bits.
  Hit(INT32_MAX, 13);
  // 5 + INT32_MAX would overflow, so the sum stops at INT32_MAX while the count still goes up to
  // 2.
  EXPECT_EQ(Rows(), "51/12 x55319{1:3} " + std::to_string(INT32_MAX) + "/13 x55319{1:2}");
}

TEST_F(GmDmgMonitorTest, AFullMonitorTakesTheRowUpdatedLongestAgo) {
  Make(2);
  Hit(1, 11);
  Hit(2, 12);
  Hit(3, 13);
  EXPECT_EQ(Rows(), "3/13 2/12") << "of equal ages, the first";
  Run(1.0f);
  // This hit makes row 0 fresh again (3 + 4 = 7), leaving row 1 the older one, so skill 14 takes
  // row 1.
  Hit(4, 13);
  Hit(5, 14);
  EXPECT_EQ(Rows(), "7/13 x55319{1:2} 5/14") << "the row not hit for longest; its counter starts again";
}

TEST_F(GmDmgMonitorTest, ARowFadesAfterItsLastHitAndIsThenFree) {
  Make(3);
  Hit(10, 11);
  Hit(20, 12);
  Run(4.7f);
  // Only row 1 starts its time again. Row 0 goes on to 4.85 s, a tenth of a second into its fade,
  // and then to 5.15 s, when row 1 is just 0.45 s past its last hit.
  Hit(30, 12);
  EXPECT_EQ(FrGetOpacity(Row(0)), 1.0f);
  Run(0.15f);
  const float fading = FrGetOpacity(Row(0));
  EXPECT_LT(fading, 0.9f) << "past 4.75 s it fades over a quarter second";
  EXPECT_GT(fading, 0.1f);
  Run(0.3f);
  EXPECT_EQ(Rows(), "10/0 50/12 x55319{1:2}") << "below 0.05 the row is free: its skill cleared";
  // A free row is taken before a new one is added, and shows again at once.
  Hit(7, 15);
  // The freed row's old damage of 10 is replaced, not added to.
  EXPECT_EQ(Rows(), "7/15 50/12 x55319{1:2}");
  EXPECT_EQ(FrGetOpacity(Row(0)), 1.0f);
}

TEST_F(GmDmgMonitorTest, WhatKeepsARowFromFading) {
  struct Case {
    const char* what;
    uint32_t deadState, flag4;
    bool hover, fades;
  };
  const Case cases[] = {
      {"alive", 0, 0, false, true},
      {"the player is dead", 0x10, 0, false, false},
      {"dead, but mission flag 4", 0x10, 1, false, true},
      {"the mouse over the icon", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    av->DeclareView(peers.player);
    // The state is kept in two places; both are set so that they agree.
    av->Edit(peers.player)->healthState = c.deadState;
    av->Edit(peers.player)->health.state = c.deadState;
    peers.flag4 = c.flag4;
    Make(3);
    Hit(10, 11);
    Frame();
    const FrRect icon = RootRect(FrGetChild(Row(0), GM_DMGROW_CHILD_EFFECT));
    // The other cases park the pointer well away from the icon, so that hovering cannot hold their
    // rows.
    input().Move(c.hover ? Vec2{(icon.x0 + icon.x1) / 2, (icon.y0 + icon.y1) / 2} : Vec2{900, 700});
    // Longer than the 4.75 s wait and the quarter second of fading together, so a row that may
    // fade is free by now.
    Run(5.5f);
    EXPECT_EQ(Rows(), c.fades ? "10/0" : "10/11") << c.what;
    FrDestroy(monitor_);
    av->Reset();
  }
}

TEST_F(GmDmgMonitorTest, ANewSizeRemovesTheRowsBeyondIt) {
  Make(4);
  for (uint32_t s = 11; s <= 14; ++s) Hit(1, s);
  EXPECT_EQ(Rows(), "1/11 1/12 1/13 1/14");
  // All four rows are equally old, so the first one is taken.
  Hit(1, 15);
  EXPECT_EQ(Rows(), "1/15 1/12 1/13 1/14") << "full: no fifth row";
  // floor(h / step) = 1: the rows after index 1 go, row 1 stays.
  FrSetRect(monitor_, Vec2{0, 100}, Vec2{200, 1.5f * step_});
  Frame();
  EXPECT_EQ(Rows(), "1/15 1/12");
}

TEST_F(GmDmgMonitorTest, RowsLayOutBySide) {
  struct Case {
    const char* what;
    float x, width;
    bool right, name;
  };
  // The right-hand cases end exactly at 1000 (700 + 300 and 880 + 120). At a width of 120 the name
  // is hidden.
  const Case cases[] = {
      {"left, wide", 0, 300, false, true},
      {"right, wide", 700, 300, true, true},
      {"left, narrow", 0, 120, false, false},
      {"right, narrow", 880, 120, true, false},
  };
  for (const Case& c : cases) {
    Make(3, c.x, c.width);
    Hit(10, 11);
    // A second hit of the same skill, so that the counter shows and can be measured.
    Hit(10, 11);
    Frame();
    const FrId row = Row(0);
    const FrRect r = RootRect(row), icon = RootRect(FrGetChild(row, GM_DMGROW_CHILD_EFFECT));
    const FrRect counter = RootRect(FrGetChild(row, GM_DMGROW_CHILD_COUNTER));
    EXPECT_EQ(icon.x1 - icon.x0, GM_DMG_ICON) << c.what;
    EXPECT_EQ(icon.y1, r.y1) << c.what << ": the icon at the top";
    if (c.right) {
      EXPECT_EQ(icon.x1, r.x1) << c.what;
      EXPECT_LT(counter.x1, icon.x0) << c.what << ": the counter left of the icon";
    } else {
      EXPECT_EQ(icon.x0, r.x0) << c.what;
      EXPECT_GT(counter.x0, icon.x1) << c.what;
    }
    EXPECT_GE(counter.x1 - counter.x0, GM_DMG_COUNTER_WIDTH) << c.what;
    EXPECT_EQ(FrIsVisible(FrGetChild(row, GM_DMGROW_CHILD_NAME)) != 0, c.name) << c.what;
    FrDestroy(monitor_);
  }
  // With the other two arguments equal, 700 counts as right and 650 does not, so the change lies
  // between them and not at half of 1000.
  EXPECT_TRUE(GmDmgRowOnRight(700, 100, 1000));
  EXPECT_FALSE(GmDmgRowOnRight(650, 100, 1000));
}

TEST_F(GmDmgMonitorTest, TheIconsTipOpensAwayFromTheScreenEdge) {
  GmSeamRecorder seam({"GmTipSkillProc"});
  struct Case {
    const char* what;
    float x;
    bool right;
  };
  for (const Case& c : {Case{"left", 0, false}, Case{"right", 600, true}}) {
    Make(3, c.x);
    Hit(10, 11);
    Frame();
    const FrRect icon = RootRect(FrGetChild(Row(0), GM_DMGROW_CHILD_EFFECT));
    input().Move(Vec2{(icon.x0 + icon.x1) / 2, (icon.y0 + icon.y1) / 2});
    // Time for the tip to open over the resting pointer.
    Run(2.0f);
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    ASSERT_TRUE(tip) << c.what;
    const FrRect r = RootRect(tip);
    // The tip's top corner on the icon's top corner nearer the screen's middle.
    EXPECT_EQ(r.y1, icon.y1) << c.what;
    // On the right the tip ends where the icon begins and reaches left; on the left it starts
    // where the icon ends.
    EXPECT_EQ(c.right ? r.x1 : r.x0, c.right ? icon.x0 : icon.x1) << c.what;
    // Leaving the icon lets this tip close, so the next case does not find it.
    input().Move(Vec2{500, 700});
    Run(0.5f);
    FrDestroy(monitor_);
  }
}

TEST_F(GmDmgMonitorTest, BlowsWithoutASkillOfTheTable) {
  GmSeamRecorder seam({"GmHelpGuideNoteSkill"});
  Make(3);
  Hit(10, 0);
  Hit(10, 3422);
  Hit(10, 0xFFFFFFFF);
  // Skills 0, 3422 and 0xFFFFFFFF are refused outright: they add no row and send no help note.
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(seam.calls, std::vector<std::string>{});
}

TEST_F(GmDmgMonitorTest, PreferredSizes) {
  Make(3);
  Hit(1, 11);
  EXPECT_EQ(FrGetPreferredSize(Row(0), Vec2{200, 0}).y, step_);
  // Neither the 500 offered nor the three rows of room count, only the rows present.
  EXPECT_EQ(FrGetPreferredSize(monitor_, Vec2{200, 500}).y, step_) << "the list's: one row";
}

}  // namespace

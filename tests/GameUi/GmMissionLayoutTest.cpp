// The mission status window's arrangement: panels side by side around the
// centre or stacked, the score box beside them, the preferred sizes, and a
// panel's own column of text, clock and buttons.
#include "support/gameui/GmMissionKit.h"

#include "Game/Windows/Party/PtPartyApi.h"

#include <gtest/gtest.h>

namespace {

// Checks the placing of the panels and the score box twice: first as plain arithmetic on given
// sizes, then in a live window whose children are measured after a frame. Positions are lower-left
// corners with y growing upward, so the first item in a column has the highest y, and a top edge
// is position plus size. The score box's shape picks the arrangement: a wide one leaves the panels
// in a band above it, a tall one turns everything into a single column. Neighbours stand 10 apart
// in both. The fixture's messages create the panels, so Status has to come before them.
TEST(GmMissionArrange, PanelsStandAroundTheCentreOrStackAndTheScoreBoxBesideThem) {
  const Vec2 sizes[GM_MISSION_PANELS] = {{100, 30}, {80, 20}, {60, 40}};
  const Vec2 wide{120, 40}, tall{40, 120};
  struct Case {
    const char* what;
    Vec2 size;
    bool p1, p2, p3, score;
    Vec2 scoreSize;
    const char* panels;  // "p1 p2 p3 score" lower-left corners, "-" when absent
    const char* preferred;
  } cases[] = {
      {"one panel is centred", {400, 100}, true, false, false, false, wide, "(150, 70) - - -", "(400, 100)"},
      {"panel 2 right of the centre beside panel 1", {400, 100}, true, true, false, false, wide,
       "(95, 70) (205, 80) - -", "(400, 100)"},
      {"panel 2 left of the centre beside panel 3", {400, 100}, false, true, true, false, wide,
       "- (115, 80) (205, 60) -", "(400, 100)"},
      {"three: panel 2 centred, 1 and 3 ten beside it", {400, 100}, true, true, true, false, wide,
       "(50, 70) (160, 80) (250, 60) -", "(400, 100)"},
      {"three wanting more room than offered", {0, 0}, true, true, true, false, wide,
       "(-150, -30) (-40, -20) (50, -40) -", "(260, 40)"},
      {"the score box under the band", {400, 100}, false, false, true, true, wide,
       "- - (170, 60) (140, 10)", "(400, 100)"},
      {"the score box's height and 10 are wanted", {0, 0}, false, false, true, true, wide,
       "- - (-30, -40) (-60, -90)", "(60, 90)"},
      {"the score box alone", {400, 100}, false, false, false, true, wide, "- - - (140, 50)", "(400, 100)"},
      {"a tall score box stacks 1, 3, 2 from the top", {400, 300}, true, true, true, true, tall,
       "(150, 270) (160, 190) (170, 220) (180, 60)", "(400, 300)"},
      {"stacked sizes", {0, 0}, true, true, true, true, tall, "(-50, -30) (-40, -110) (-30, -80) (-20, -240)",
       "(100, 240)"},
  };
  for (const Case& c : cases) {
    const bool present[GM_MISSION_PANELS] = {c.p1, c.p2, c.p3};
    const GmMissionArrangement a = GmMissionArrange(c.size, present, sizes, c.score, c.scoreSize);
    std::string got;
    for (uint32_t i = 0; i < GM_MISSION_PANELS; ++i) got += (i ? " " : "") + (present[i] ? GmMissionPoint(a.panel[i]) : "-");
    got += " " + (c.score ? GmMissionPoint(a.score) : "-");
    EXPECT_EQ(got, c.panels) << c.what;
    EXPECT_EQ(GmMissionPoint(a.preferred), c.preferred) << c.what;
  }
}

class GmMissionLayoutTest : public GmMissionKit {
 protected:
  static Vec2 Size(FrId f) {
    Vec2 size{0, 0};
    FrGetGeometry(f, nullptr, &size, nullptr, nullptr);
    return size;
  }
  // The position is relative to the parent, so a child can be compared with its siblings and with
  // the parent's Size, but not with frames elsewhere in the tree.
  static Vec2 Pos(FrId f) {
    Vec2 pos{0, 0};
    FrGetGeometry(f, &pos, nullptr, nullptr, nullptr);
    return pos;
  }
  // A score box taller than wide, in the seam while a test needs it.
  static uint32_t TallBox(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // This is the one message answered here; the rest go on to the next handler, so the frame
    // otherwise behaves as usual.
    if (msg->message == FR_MSG_PREFERRED_SIZE) {
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Vec2{40, 120};
      // Returning without FrCallNextProc keeps a later handler from replacing the 40 x 120 answer.
      return 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }
};

TEST_F(GmMissionLayoutTest, TheContentPlacesItsPanelsAndTheScoreBox) {
  Status();
  const FrId score = FrGetChild(Content(), GM_MISSION_CHILD_SCORE);
  // The content is 400 wide, so a 466 wide box starts at 200 - 233 = -33 and sticks out on both
  // sides. The 10 above it is kept even with no panel: 208 + 10 makes the content 218 high and
  // puts the box at y 0.
  EXPECT_EQ(Rect(score), "(-33, 0) 466 x 208") << "the wide score box, centred, 10 under the empty band";
  Tourn(T(200).c_str(), 4, 7, 0);
  MissionClock(1, 1, T(400).c_str());
  Frame();
  const FrId p2 = FrGetChild(Content(), 2), p3 = FrGetChild(Content(), 3);
  // Measured again after the frame, because the new panels raise the height the content asks for.
  const Vec2 content = Size(Content());
  const float c = content.x / 2;
  // Half of the gap of 10 falls on each side of the centre line, hence 5 here and 5 for panel 3.
  EXPECT_FLOAT_EQ(Pos(p2).x + Size(p2).x, c - 5) << "panel 2 takes the left side";
  EXPECT_FLOAT_EQ(Pos(p3).x, c + 5);
  EXPECT_FLOAT_EQ(Pos(p2).y + Size(p2).y, content.y) << "against the edge at the content's top";
  EXPECT_FLOAT_EQ(Pos(p3).y + Size(p3).y, content.y);
  // The container gives the content what it prefers: at least its own size.
  EXPECT_GE(content.y, std::max(Size(p2).y, Size(p3).y));
  EXPECT_GE(content.x, 400.0f);
}

TEST_F(GmMissionLayoutTest, ATallScoreBoxStacksThePanels) {
  const GmWindowsTable own{.ScoreBoxProc = ScoreBoxProcOwn}, tall{.ScoreBoxProc = TallBox};
  // The seam is switched before Status, since the score box is created with whatever procedure is
  // filled in at that moment. The own entry is taken out first and put back at the end for the
  // tests that follow.
  GmWindowsUnfill(own);
  GmWindowsFill(tall);
  Status();
  // The messages create the panels in the order 2, 3, 1, so the 1, 3, 2 stacking checked below
  // can't come from creation order.
  Tourn(T(200).c_str(), 4, 7, 0);
  MissionClock(1, 1, T(400).c_str());
  PartyMessage(T(100).c_str(), 0, 0);
  Frame();
  const FrId p1 = FrGetChild(Content(), 1), p2 = FrGetChild(Content(), 2), p3 = FrGetChild(Content(), 3);
  const Vec2 content = Size(Content());
  EXPECT_FLOAT_EQ(Pos(p1).y + Size(p1).y, content.y) << "panel 1 on top";
  EXPECT_FLOAT_EQ(Pos(p3).y + Size(p3).y, Pos(p1).y - 10) << "then panel 3";
  EXPECT_FLOAT_EQ(Pos(p2).y + Size(p2).y, Pos(p3).y - 10) << "then panel 2";
  // The 20 is the two gaps between three panels. The score box and its own gap come on top, so
  // this is a lower bound.
  EXPECT_GE(content.y, Size(p1).y + Size(p2).y + Size(p3).y + 20);
  // The window goes while TallBox is still filled in, so no live score box is left over from it
  // when the seam changes back. The checks above are EXPECTs, which let a failing run reach these
  // lines too.
  FrDestroy(FrGetParent(Content()));
  GmWindowsUnfill(tall);
  GmWindowsFill(own);
}

TEST_F(GmMissionLayoutTest, APanelIsAColumnOfTextClockAndButtons) {
  Status();
  // The first 7 brings up buttons 0, 1 and 2, where other tests pass 1 for button 0 alone. With 45
  // seconds left the count-down is clear of its last 30, when button 0 is made anew and an id
  // fetched earlier would go stale.
  Tourn(T(200).c_str(), 7, 7, 45);
  Frame();
  const FrId panel = FrGetChild(Content(), 2);
  const FrId text = FrGetChild(panel, GM_MISSION_PANEL_TEXT), clock = FrGetChild(panel, GM_MISSION_PANEL_CLOCK);
  const FrId b0 = FrGetChild(panel, 0), b1 = FrGetChild(panel, 1), b2 = FrGetChild(panel, 2);
  // Children stand in the client rectangle, inside the tip's margins.
  const FrRect m = FrGetMargins(panel);
  // Child positions start at the client rectangle's lower edge, so the top to compare with is the
  // panel's height less both vertical margins.
  const float client = Size(panel).y - m.y0 - m.y1;
  EXPECT_LE(Size(text).x, 300.0f);
  EXPECT_FLOAT_EQ(Pos(text).y + Size(text).y, client) << "the text on top";
  EXPECT_FLOAT_EQ(Pos(clock).y + Size(clock).y, Pos(text).y - 4) << "the clock 4 below it";
  EXPECT_FLOAT_EQ(Pos(b2).y + Size(b2).y, Pos(clock).y - 4) << "then buttons 2, 0 and 1";
  // The buttons touch one another; the gap of 4 stands just above and below the clock.
  EXPECT_FLOAT_EQ(Pos(b0).y + Size(b0).y, Pos(b2).y);
  EXPECT_FLOAT_EQ(Pos(b1).y + Size(b1).y, Pos(b0).y);
  for (FrId b : {b0, b1, b2}) EXPECT_GE(Size(b).x, 100.0f);
  // The preferred size measures the same column.
  const float column = Size(text).y + Size(clock).y + Size(b0).y + Size(b1).y + Size(b2).y + 8;
  EXPECT_FLOAT_EQ(client, column);
  // An offer of 0 x 0 brings out what the panel wants by itself: the column plus the margins that
  // were taken off above.
  EXPECT_FLOAT_EQ(FrGetPreferredSize(panel, Vec2{0, 0}).y, column + m.y0 + m.y1);
}

}  // namespace

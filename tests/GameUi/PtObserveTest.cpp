// Observer mode's party views: the switch's buttons, layout and choice, the
// party button's tint, cells and margins, the observe panel over the chosen
// roster, and the display of the ranked parties in columns in its corner.
#include "Client/Const/ConstApi.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Mission parties: slot s has agent key 100 + s.
constexpr uint32_t kObsTestKeyBase = 100;

// Drives the observer frames by message and event, then checks what they notify, where they sit
// and what they answer. A frame under test is a child of a host whose procedure turns its
// notifications into text lines, and a test takes those lines after each step to compare them. The
// display of ranked parties has a derived fixture instead, which creates the control through an
// event, counts its size changes and lists its visible columns. Parties must be sent before the
// frames that show them, and a frame pass has to run before geometry is read.
class PtObserveTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    Observing(true);
  }
  void TearDown() override {
    // The host goes while the kit is still up, and its children go with it. The notes are static
    // and outlive the fixture, so without the clear a later test would start with old lines.
    if (host_ && FrExists(host_)) FrDestroy(host_);
    Notes().clear();
    GmPartyKit::TearDown();
  }
  // Parties in slots 1 to n, on teams 1, 2, ...
  void Parties(uint32_t n) {
    for (uint32_t s = 1; s <= n; ++s) {
      const std::string name = "Side" + std::to_string(s);
      SendMember(s, kObsTestKeyBase + s, MS_CLI_ROSTER_PLAYER, s, 0, name.c_str());
      SendPlayerRecord(s, 0, 0, name.c_str());
    }
  }
  // A frame of `proc` under a host of the root that notes its notifications.
  FrId Make(FrProc proc, Vec2 size, uint32_t style = 0x300) {
    host_ = FrCreate(0, 0, 906, HostProc, 0, nullptr);
    FrSetRect(host_, Vec2{0, 0}, size);
    const FrId f = FrCreate(host_, style, 0, proc, 0, nullptr);
    FrSetRect(f, Vec2{0, 0}, size);
    Frame();
    return f;
  }
  // Static because a frame procedure is a plain function with no fixture to reach, so HostProc and
  // the tests meet here.
  static std::vector<std::string>& Notes() {
    static std::vector<std::string> s_notes;
    return s_notes;
  }
  // Reading also empties the list, so each expectation covers only what was notified since the
  // previous call.
  static std::vector<std::string> Take() { return std::exchange(Notes(), {}); }
  static uint32_t HostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CHILD_NOTIFY || !p1) return FrCallNextProc(msg, p1, p2);
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    // Codes outside the observe range are answered with 0 and leave no note, so unrelated child
    // notifications cannot upset the exact comparisons.
    if (n->code < PT_OBSERVE_NOTIFY_PARTY || n->code > PT_OBSERVE_NOTIFY_RESIZED) return 0;
    char line[96];
    // A split notification carries a pointer to a record, which is read here while the call is
    // still running. The other codes carry a plain number, so party 3 chosen becomes "6 3".
    if (n->code == PT_OBSERVE_NOTIFY_SPLIT && n->p1) {
      const auto* r = reinterpret_cast<const PtObserveSplitRec*>(n->p1);
      std::snprintf(line, sizeof line, "7 (%g, %g, %g, %g) %u", double(r->left), double(r->bottom), double(r->right),
                    double(r->top), r->party);
    } else {
      std::snprintf(line, sizeof line, "%u %u", n->code, uint32_t(n->p1));
    }
    Notes().push_back(line);
    return 0;
  }
  static std::string At(FrId f) {
    Vec2 pos{0, 0};
    FrGetGeometry(f, &pos, nullptr, nullptr, nullptr);
    char out[48];
    std::snprintf(out, sizeof out, "(%g, %g)", double(pos.x), double(pos.y));
    return out;
  }
  static void Ranking(const std::vector<uint32_t>& slots) {
    std::vector<uint32_t> keys;
    for (uint32_t s : slots) keys.push_back(kObsTestKeyBase + s);
    // The record only points at the keys, so the vector has to live until the send returns. Slots
    // {1, 3} go out as keys 101 and 103, in ranking order.
    GameEvtCharObserverRankingRec rec{uint32_t(keys.size()), keys.data()};
    GameEvtSend<GameEvtCharObserverRanking>(&rec);
  }

  FrId host_ = 0;
};

TEST_F(PtObserveTest, TheSwitchWrapsItsButtonsInCells) {
  Parties(5);
  const FrId sw = Make(PtObserveSwitchProc, Vec2{100, 200});
  std::string got;
  // A party's button has child id party + 1, so party 1 is child 2. Buttons are 24 square at a
  // pitch of 25, and y grows upward: in a height of 200 the first row is at 200 - 24 = 176 and the
  // next at 151. The fifth button ends at x 24, so the observe button starts at 32.
  for (uint32_t s = 1; s <= 5; ++s) got += At(FrGetChild(sw, int32_t(s + 1))) + " ";
  got += At(FrGetChild(sw, PT_OBSERVE_SWITCH_OBSERVE));
  EXPECT_EQ(got, "(0, 176) (25, 176) (50, 176) (75, 176) (0, 151) (32, 151)")
      << "a row of four, the fifth on the next row, the observe button 8 after it";
  // The measured height answers every row break.
  struct Case {
    // Rows are 24 high with 1 between them. At 200 all six buttons fit in one row. At 100 there
    // are two rows, 24 + 1 + 24 = 49. At 50 the parties take rows of 2, 2 and 1, and the observe
    // button would end at 32 + 24 = 56, so it opens a fourth row: 4 * 24 + 3 = 99.
    float width, height;
  } cases[] = {{200, 24}, {100, 49}, {50, 99}};
  for (const Case& c : cases)
    EXPECT_EQ(FrGetPreferredSize(sw, Vec2{c.width, 200}).y, c.height) << "width " << c.width;
  // The first party is chosen: its button pressed, on layer 1.
  EXPECT_EQ(CtlGetMsg(sw, PT_OBSERVE_SWITCH_MSG_PARTY, 0, 0), 1u);
  EXPECT_EQ(CtlGetMsg72(FrGetChild(sw, 2)), 1u);
  EXPECT_EQ(CtlGetMsg72(FrGetChild(sw, 3)), 0u);
}

TEST_F(PtObserveTest, ChoosingAPartyAndAskingToObserve) {
  Parties(3);
  const FrId sw = Make(PtObserveSwitchProc, Vec2{200, 100});
  // Drops whatever was notified during creation, so the next check sees only the press.
  Take();
  FrSendMsg(FrGetChild(sw, 2), 70, 0, 0);  // the chosen party's button
  EXPECT_EQ(Take(), std::vector<std::string>{}) << "choosing the chosen party notifies nobody";
  // Child 4 is party 3's button. The choice moves the pressed state off party 1's button as well
  // as notifying the host.
  FrSendMsg(FrGetChild(sw, 4), 70, 0, 0);
  EXPECT_EQ(Take(), std::vector<std::string>{"6 3"});
  EXPECT_EQ(CtlGetMsg72(FrGetChild(sw, 2)), 0u);
  EXPECT_EQ(CtlGetMsg72(FrGetChild(sw, 4)), 1u);
  // Message 71 chooses by the record's fifth word, quietly.
  const uint32_t rec[5] = {0, 0, 0, 0, 2};
  FrSendMsg(sw, PT_OBSERVE_SWITCH_MSG_CHOOSE, reinterpret_cast<uintptr_t>(rec), 0);
  EXPECT_EQ(CtlGetMsg(sw, PT_OBSERVE_SWITCH_MSG_PARTY, 0, 0), 2u);
  EXPECT_EQ(Take(), std::vector<std::string>{});
  // The observe button: its rectangle (x 0 .. 24 after three buttons and the gap) and the chosen party.
  FrSendMsg(FrGetChild(sw, PT_OBSERVE_SWITCH_OBSERVE), 70, 0, 0);
  // Three buttons end at 50 + 24 = 74, and the gap of 8 puts the observe button at 82 to 106. In a
  // height of 100 its row spans 76 to 100. The party is 2 because message 71 changed the choice
  // just before.
  EXPECT_EQ(Take(), std::vector<std::string>{"7 (82, 76, 106, 100) 2"});
}

TEST_F(PtObserveTest, ThePartyButtonsTintCellsAndMargins) {
  float solid[5], icon[5], solid7[5], icon7[5];
  PtObserveTeamAdjust(0, solid, icon);
  PtObserveTeamAdjust(7, solid7, icon7);
  const ConstColorRecord* seven = ConstGetColor(7);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(solid[i], solid7[i]) << "team 0 takes team 7's colour";
  // The solid colour is darkened by 0.3 and the icon colour lightened by 0.6, while the icon's
  // fourth component passes through unchanged.
  EXPECT_FLOAT_EQ(solid[0], seven->v[0] - 0.3f);
  EXPECT_FLOAT_EQ(icon[0], seven->v[0] + 0.6f);
  EXPECT_EQ(icon[3], seven->v[3]);
  // In these rows pressed wins over everything and gives cell 1. Otherwise a held button without
  // the press style shows 2 wherever the pointer is, while one with the style follows the pointer:
  // 3 under it, 0 away from it. A button not held shows 3 under the pointer and 0 elsewhere.
  struct Cell {
    bool pressed, held, hover, pressStyle;
    uint32_t cell;
  } cells[] = {
      {true, false, false, false, 1}, {true, true, true, true, 1},   {false, false, false, false, 0},
      {false, false, true, false, 3}, {false, true, false, false, 2}, {false, true, true, false, 2},
      {false, true, true, true, 3},   {false, true, false, true, 0},
  };
  for (const Cell& c : cells)
    EXPECT_EQ(PtObserveFrameCell(c.pressed, c.held, c.hover, c.pressStyle), c.cell)
        << c.pressed << c.held << c.hover << c.pressStyle;
  float m[4];
  PtObserveButtonMargins(false, m);
  EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{2, 2, 2, 2}));
  // Bottom and top still add up to 4, so the pressed content keeps its size and only moves down by
  // 1.
  PtObserveButtonMargins(true, m);
  EXPECT_EQ(std::vector<float>(m, m + 4), (std::vector<float>{2, 1, 2, 3})) << "(left, bottom, right, top)";
}

TEST_F(PtObserveTest, ThePanelShowsTheChosenPartysRoster) {
  Parties(3);
  host_ = FrCreate(0, 0, 906, HostProc, 0, nullptr);
  const FrId p = FrCreate(host_, 0x300, 0, PtObserveProc, 0, nullptr);
  EXPECT_EQ(Take(), std::vector<std::string>{"6 1"}) << "at creation it shows the switch's party";
  const FrId view = FrGetChild(p, PT_OBSERVE_CHILD_VIEW);
  ASSERT_NE(view, 0u);
  // Another party destroys the roster view and makes a new one.
  FrSendMsg(FrGetChild(FrGetChild(p, PT_OBSERVE_CHILD_SWITCH), 3), 70, 0, 0);
  EXPECT_EQ(Take(), std::vector<std::string>{"6 2"});
  const FrId view2 = FrGetChild(p, PT_OBSERVE_CHILD_VIEW);
  EXPECT_NE(view2, view);
  EXPECT_FALSE(FrExists(view));
  // The switch's pop-out record goes on as 7; 70 answers the view's height.
  FrSendMsg(FrGetChild(FrGetChild(p, PT_OBSERVE_CHILD_SWITCH), PT_OBSERVE_SWITCH_OBSERVE), 70, 0, 0);
  const std::vector<std::string> notes = Take();
  // Only the code and the party are compared, since the rectangle in between depends on the
  // panel's layout.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].substr(0, 2), "7 ");
  EXPECT_EQ(notes[0].substr(notes[0].size() - 2), " 2");
  // A start value no real height is expected to match, so a message left unanswered fails the
  // comparison.
  uint32_t height = 9999;
  FrSendMsg(p, PT_OBSERVE_MSG_VIEW_HEIGHT, 0, reinterpret_cast<uintptr_t>(&height));
  EXPECT_EQ(float(height), std::round(FrGetPreferredSize(view2, Vec2{0, 0}).y));
}

class PtObservedTest : public PtObserveTest {
 protected:
  // The display under the root at `pos`, its control made by the event.
  FrId Display(Vec2 pos, Vec2 size) {
    display_ = FrCreate(0, 0, 907, PtObservedPartiesHudProc, 0, nullptr);
    FrSetRect(display_, pos, size);
    // The control does not exist until this event, so the spy can only be attached afterwards and
    // does not count the layouts made during creation.
    GameEvtSend<GameEvtPartyFlag100>();
    control_ = FrGetChild(display_, PT_OBSERVED_HUD_CONTROL);
    FrAddHandler(control_, LayoutSpy, 0);
    Frame();
    return control_;
  }
  void TearDown() override {
    if (display_ && FrExists(display_)) FrDestroy(display_);
    PtObserveTest::TearDown();
  }
  static uint32_t& Layouts() {
    static uint32_t n = 0;
    return n;
  }
  static uint32_t LayoutSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Counts the size change and still passes it on, so the control lays itself out as usual.
    if (msg->message == FR_MSG_SIZE_CHANGED) ++Layouts();
    return FrCallNextProc(msg, p1, p2);
  }
  std::vector<FrId> Shown() const {
    std::vector<FrId> out;
    // Walks the control's children from the first to the next sibling. Hidden columns remain
    // children, so visibility is tested as well as the id. Callers rely on the walk giving the
    // columns from left to right.
    for (FrId c = FrGetRelative(control_, 1, 0); c; c = FrGetRelative(control_, 5, c))
      if (FrGetChildId(c) >= int32_t(PT_OBSERVED_COLUMN_BASE) && FrIsVisible(c)) out.push_back(c);
    return out;
  }
  FrId display_ = 0, control_ = 0;
};

TEST_F(PtObservedTest, ColumnsFollowTheWidthAndTheRanking) {
  Parties(3);
  const FrId control = Display(Vec2{0, 0}, Vec2{219, 300});
  EXPECT_FALSE(FrIsVisible(control)) << "hidden until a ranking names a party";
  Ranking({1, 2, 3});
  Frame();
  EXPECT_TRUE(FrIsVisible(control));
  // The counts fit the width divided by 220 and rounded up: 440 gives 2, and 441 already gives 3.
  struct Case {
    float width;
    size_t columns;
  } cases[] = {{219, 1}, {220, 1}, {440, 2}, {441, 3}};
  // The control's own width counts; its panel's margins come on top.
  const FrRect m = FrGetMargins(control);
  for (const Case& c : cases) {
    FrSetSize(display_, Vec2{c.width + m.x0 + m.x1, 300});
    Frame(), Frame();
    EXPECT_EQ(Shown().size(), c.columns) << "width " << c.width;
  }
  // Left to right at W / v with gaps of 4.
  const std::vector<FrId> cols = Shown();
  ASSERT_EQ(cols.size(), 3u);
  // Each column is 147 wide, so the second starts at 151 and the third at 302. The gaps are added
  // between the columns and not taken out of their widths.
  const float w = 441.0f / 3;
  EXPECT_EQ(At(cols[0]).substr(0, 3), "(0,");
  Vec2 p1{0, 0}, s1{0, 0}, p2{0, 0};
  FrGetGeometry(cols[1], &p1, &s1, nullptr, nullptr);
  FrGetGeometry(cols[2], &p2, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s1.x, w);
  EXPECT_FLOAT_EQ(p1.x, w + 4);
  EXPECT_FLOAT_EQ(p2.x, 2 * (w + 4));
  // The same ranking again lays nothing out.
  Layouts() = 0;
  Ranking({1, 2, 3});
  Frame(), Frame();
  EXPECT_EQ(Layouts(), 0u);
  // A party that leaves and comes back has its old column.
  const FrId second = FrGetChild(control, int32_t(PT_OBSERVED_COLUMN_BASE + 2));
  Ranking({1, 3});
  Frame(), Frame();
  EXPECT_EQ(Shown().size(), 2u);
  EXPECT_FALSE(FrIsVisible(second));
  Ranking({1, 2, 3});
  Frame(), Frame();
  EXPECT_EQ(FrGetChild(control, int32_t(PT_OBSERVED_COLUMN_BASE + 2)), second);
  EXPECT_TRUE(FrIsVisible(second));
  // Unknown ids are skipped; an empty ranking hides the control.
  GameEvtCharObserverRankingRec unknown{1, &kObsTestKeyBase};
  GameEvtSend<GameEvtCharObserverRanking>(&unknown);
  EXPECT_FALSE(FrIsVisible(control));
}

TEST_F(PtObservedTest, ARankingUnderThePointerIsIgnored) {
  Parties(3);
  const FrId control = Display(Vec2{0, 0}, Vec2{700, 300});
  Ranking({1, 2});
  Frame(), Frame();
  input().HoverIn(control);
  Frame();
  // Had this been applied, one column would be left instead of two. It is sent again once the
  // pointer is gone, and then it takes effect.
  Ranking({3});
  Frame(), Frame();
  EXPECT_EQ(Shown().size(), 2u) << "the columns stay under the pointer";
  input().HoverOut(control);
  Frame();
  Ranking({3});
  Frame(), Frame();
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(PtObservedTest, TheControlKeepsToTheNearestCorner) {
  Parties(1);
  // The positions put the display's far edges at 424 + 600 = 1024 and 468 + 300 = 768, so each
  // case favours a different corner.
  struct Case {
    Vec2 pos;
    const char* at;  // the control's corner in the display of 600 x 300
  } cases[] = {
      {{0, 0}, "(0, 0)"},
      {{424, 0}, "(600 - w, 0)"},
      {{0, 468}, "(0, 300 - h)"},
      {{424, 468}, "(600 - w, 300 - h)"},
  };
  for (const Case& c : cases) {
    const FrId control = Display(c.pos, Vec2{600, 300});
    Ranking({1});
    Frame(), Frame();
    Vec2 pos{0, 0}, size{0, 0};
    FrGetGeometry(control, &pos, &size, nullptr, nullptr);
    const FrRect m = FrGetMargins(control);
    EXPECT_EQ(size.x - m.x0 - m.x1, 280) << "one party wants 280";
    std::string want = c.at;
    // Fills in the measured size, which includes the margins: a control 280 wide would turn "600 -
    // w" into "320". A placeholder that the case lacks is skipped.
    for (const auto& [text, value] : {std::pair{std::string("600 - w"), 600 - size.x}, {"300 - h", 300 - size.y}})
      if (const size_t k = want.find(text); k != std::string::npos) want.replace(k, text.size(), std::to_string(int(value)));
    EXPECT_EQ(At(control), want) << "display at " << c.pos.x << ", " << c.pos.y;
    // Display overwrites the member on the next pass, so this one is destroyed first. The zero
    // keeps TearDown from handling it again.
    FrDestroy(display_);
    display_ = 0;
  }
}

}  // namespace

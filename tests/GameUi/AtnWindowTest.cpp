// The tournament window: its presence broadcasts, the sorted tournament
// list and its selection by click and double click, the group a shown tournament opens with, the
// refresh timer's group requests, the view pane's status line and group
// list, the detail block's lines, and the context and seam slots.
#include "Client/Event/GameEventApi.h"
#include "Client/Const/ConstApi.h"
#include "Game/View/GmViewApi.h"
#include "support/TestAssert.h"
#include "support/gameui/GmTournKit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Drives a tournament window through the kit's messages and input, then reads the results back
// from the frame tree, the kept events and the requests it sent. A test usually fills the
// tournament table, opens the window, shows a tournament and runs a frame before it looks at any
// child. Table changes made while the window is open also need a frame before the list or the
// panes are read. The window handle and the kept events are shared through the fixture, so helpers
// that read events also drain them, and tests with several cases close the window between cases.
class AtnWindowTest : public GmTournKit {
 protected:
  // Copies the values out before Take empties the store, so a second call reports just the
  // broadcasts sent since the first. Take is not limited to busy events, so kept events of other
  // types must be read before this call.
  std::vector<uint32_t> Busy() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : events.Of<GameEvtGmAutoTournBusy>()) out.push_back(e->Value());
    events.Take();
    return out;
  }
  // The receiver answers by writing through the pointer in the record. The variable starts at 0,
  // so a query that nobody answers reads the same as "not busy".
  uint32_t AskOpen() {
    uint32_t busy = 0;
    GameEvtGmAutoTournBusyQueryRec rec{&busy};
    GameEvtSend<GameEvtGmAutoTournBusyQuery>(&rec);
    return busy;
  }
  // Shows tournament `id` as the window's control message does.
  void Show(uint32_t id) {
    FrSendMsg(window, 70, id, 0);
    // The frame lets the view pane build and fill its children, so callers may read them as soon
    // as Show returns.
    Frame();
  }
  uint32_t ShownGroup() const {
    // The drop list counts its rows from 0 and groups count from 1, so row 2 is group 3.
    return uint32_t(CtlDropListGetSelection(ViewChild(ATN_VIEW_GROUPS)) + 1);
  }
};

TEST_F(AtnWindowTest, TheUiStartUpMakesTheRealContextAndTheSlotsAnswer) {
  EXPECT_EQ(AtnContextEntries(), 0u);
  // Creating the context a second time must assert, which proves that start-up has already made
  // it.
  EXPECT_XQ_ASSERT(AtnContextCreate(), "the tournament context exists");
  // The id is above 2147483647, so it would turn negative if it were held as a signed 32-bit
  // number, and storage sized by id would grow enormous.
  Tourn({.id = 4000000000u, .groups = 2});
  Open();
  EXPECT_TRUE(FrHasHandler(Pane(ATN_MAIN_LIST), AtnTournamentListPaneProc)) << "the window slot answers";
  Show(4000000000u);
  EXPECT_EQ(AtnContextEntries(), 1u) << "a large id stores one entry";
  GmContextReset();
  EXPECT_EQ(AtnContextEntries(), 0u);
}

TEST_F(AtnWindowTest, PresenceAndTitle) {
  // Drops what was kept during set-up, so the exact comparison below sees the broadcast of this
  // opening alone.
  events.Take();
  Open();
  EXPECT_EQ(Busy(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(AskOpen(), 1u);
  EXPECT_EQ(Title(window), "63120{}") << "no agent in the opening record";
  Close();
  EXPECT_EQ(Busy(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(AskOpen(), 0u);
}

TEST_F(AtnWindowTest, TheListSortsByStartThenIdAndFollowsTheTable) {
  Table({{.id = 9, .start = 300}, {.id = 7, .start = 100}, {.id = 3, .start = 100}, {.id = 5, .start = 200}});
  Register(5, 1);
  Open();
  // Tournaments 3 and 7 both start at 100, so the lower id goes first; 5 follows at 200 and 9 at
  // 300.
  EXPECT_EQ(ListedIds(), (std::vector<uint32_t>{3, 7, 5, 9}));
  EXPECT_EQ(Selected(), 3u) << "the first row of a list that was empty";
  EXPECT_TRUE(FrIsEnabled(ListPaneChild(ATN_LPANE_OPEN)));
  // The registration marker on tournament 5's row only.
  for (uint32_t id : {3u, 7u, 5u, 9u})
    EXPECT_EQ(FrGetChild(CtlFrameListGetItem(ListRows(), int32_t(id)), ATN_ROW_MARKER) != 0, id == 5) << id;

  // The selected tournament leaves the table: selection 0, open disabled.
  Table({{.id = 9, .start = 300}, {.id = 7, .start = 100}});
  Frame();
  EXPECT_EQ(ListedIds(), (std::vector<uint32_t>{7, 9}));
  // The list still has rows here, so the selection is cleared and does not move to tournament 7.
  // Picking the first row is kept for a list that was empty.
  EXPECT_EQ(Selected(), 0u);
  EXPECT_FALSE(FrIsEnabled(ListPaneChild(ATN_LPANE_OPEN)));
  // An empty table empties the list; tournaments arriving later select the first.
  Table({});
  // This frame runs while the table is empty, so the next table arrives at an emptied list, the
  // state in which a first row gets selected.
  Frame();
  EXPECT_TRUE(ListedIds().empty());
  Table({{.id = 2, .start = 50}, {.id = 1, .start = 60}});
  Frame();
  EXPECT_EQ(ListedIds(), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(Selected(), 2u);
  // Open shows the selected tournament.
  Press(ListPaneChild(ATN_LPANE_OPEN));
  Frame();
  EXPECT_TRUE(FrIsVisible(Pane(ATN_MAIN_VIEW)));
  EXPECT_FALSE(FrIsVisible(Pane(ATN_MAIN_LIST)));
}

TEST_F(AtnWindowTest, TheGroupShownFirst) {
  struct Case {
    // A remembered or own value of 0 means there is none: the loop then skips the call that would
    // set it.
    const char* what;
    uint32_t remembered, groups, own, shown;
  };
  const Case cases[] = {
      {"remembered, the last group", 3, 3, 2, 3},
      {"remembered above the groups: the own group", 4, 3, 2, 2},
      {"remembered above the groups, none own: 1", 4, 3, 0, 1},
      {"none remembered: the own group", 0, 3, 2, 2},
      {"none remembered, none own: 1", 0, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the group stored by the case before, which would otherwise count as remembered in
    // this one.
    GmContextReset();
    Table({{.id = 1, .groups = c.groups}});
    if (c.own) Register(1, c.own);
    if (c.remembered) AtnContextSetGroup(1, c.remembered);
    Open();
    Show(1);
    EXPECT_EQ(ShownGroup(), c.shown);
    // The fallback is written back: with 4 remembered, 3 groups and own group 2, the context holds
    // 2 afterwards.
    EXPECT_EQ(AtnContextGroup(1), c.shown);
    Close();
    // Sets tournament 1 back to group 0 after the case. The third case needs this, as it expects
    // no own group although the second registered group 2.
    Send(379, {{1, "1"}, {2, "0"}});
  }
  // Chosen in the drop list, the group survives the window and is
  // forgotten with the game-UI context.
  Table({{.id = 1, .groups = 3}});
  Open();
  Show(1);
  // The notification carries the drop list's row, so 2 chooses group 3.
  FrNotifyParent(ViewChild(ATN_VIEW_GROUPS), 6, 2, 0);
  Frame();
  EXPECT_EQ(ShownGroup(), 3u);
  Close();
  Open();
  Show(1);
  EXPECT_EQ(ShownGroup(), 3u);
  Close();
  GmContextReset();
  // The reset happened while the window was closed, so the new window finds nothing remembered
  // and, with no own group, falls back to group 1.
  Open();
  Show(1);
  EXPECT_EQ(ShownGroup(), 1u);
}

TEST_F(AtnWindowTest, TheRefreshTimerRequestsTheShownGroup) {
  Table({{.id = 1, .groups = 3}});
  Open();
  // Six seconds is longer than the refresh period, so a timer running behind the list pane would
  // have sent something by now.
  Step(6000);
  EXPECT_TRUE(Requests().empty()) << "the list pane asks for nothing";
  Show(1);
  // Showing a tournament asks at once, without waiting for the timer. The pair is the tournament,
  // then the group, and reading the requests also clears them for the next check.
  EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{1, 1}}));
  Step(5000);
  EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{1, 1}})) << "five seconds later, again";
  // A group's data for the shown group refreshes the list; another's does not.
  Group(1, 2, {{.name = "Other"}});
  Frame();
  EXPECT_TRUE(Categories().empty());
  Group(1, 1, {{.name = "Mine"}});
  Frame();
  EXPECT_EQ(Categories().size(), 1u);
}

TEST_F(AtnWindowTest, StatusLineAndGroupList) {
  struct Case {
    uint32_t state, counter;
    std::string status;
  };
  // The line is chosen by the state. State 2 nests a second text that takes the limit 4 as
  // argument 1 and the counter 1 as argument 2.
  const Case cases[] = {
      {0, 0, "59860{}"},
      {1, 0, "59858{}"},
      {2, 1, "73505{10:73504{1:4,2:1}}"},
      {5, 0, "59860{}"},
  };
  for (const Case& c : cases) {
    Table({{.id = 1, .limit = 4, .counter = c.counter, .groups = 3, .state = c.state}});
    Register(1, 2);
    Open();
    Show(1);
    EXPECT_EQ(TextOf(ViewChild(ATN_VIEW_STATUS)), c.status) << c.state;
    const FrId groups = ViewChild(ATN_VIEW_GROUPS);
    ASSERT_EQ(CtlDropListGetCount(groups), 3u);
    std::vector<uint32_t> entries, want;
    for (uint32_t g = 1; g <= 3; ++g) {
      // The item data counts groups from 0, as the rows do, so three groups must give 0, 1 and 2.
      entries.push_back(CtlDropListGetItemData(groups, int32_t(g - 1)));
      want.push_back(g - 1);
    }
    EXPECT_EQ(entries, want) << c.state;
    EXPECT_EQ(ShownGroup(), 2u) << "the own group";
    EXPECT_EQ(FrIsVisible(ViewChild(ATN_VIEW_MODE)) != 0, c.state != 1) << c.state;
    Close();
  }
  // Without groups both the drop list and the selector hide.
  Table({{.id = 1, .counter = 1, .groups = 0}});
  Open();
  Show(1);
  EXPECT_FALSE(FrIsVisible(ViewChild(ATN_VIEW_GROUPS)));
  EXPECT_FALSE(FrIsVisible(ViewChild(ATN_VIEW_MODE)));
}

TEST(AtnGroupEntryTest, TextByStageAndOwnGroup) {
  struct Case {
    uint32_t stage, group, own, text;
  };
  // At stage 0 the own group gets the same text as another. From stage 1 on, group 2 with own
  // group 2 gives 63060 and the others 63059; own 0 matches no group.
  for (const Case& c : {Case{0, 2, 2, 63454}, Case{0, 1, 2, 63454}, Case{1, 2, 2, 63060}, Case{3, 1, 2, 63059},
                        Case{2, 1, 0, 63059}})
    EXPECT_EQ(AtnGroupEntryText(c.stage, c.group, c.own), c.text) << c.stage << " " << c.group << " " << c.own;
}

TEST_F(AtnWindowTest, ModeChoiceIsKept) {
  Table({{.id = 1, .counter = 1, .groups = 1}});
  Open();
  Show(1);
  // The opponent values are positions in this same list, so the two parties point at each other
  // and form one pair.
  Group(1, 1, {{.opponent = 1}, {.opponent = 0}});
  const FrId items = CtlViewGetContent(FrGetChild(ViewChild(ATN_VIEW_PARTIES), ATN_PLIST_VIEW));
  // Walks from the category to its first row on every call, because a mode change may replace the
  // rows and a kept row id would then be stale.
  auto margin = [&] { return FrGetMargins(CtlFrameListGetItem(FrGetChild(CtlFrameListGetItem(items, 1), ATN_CAT_ROWS), 1)).x0; };
  EXPECT_EQ(margin(), 11) << "pairs before the first choice (the stored 2)";
  FrNotifyParent(ViewChild(ATN_VIEW_MODE), 7, 1, 0);
  Frame();
  EXPECT_EQ(PrGetValue(ATN_PREF_VIEW_MODE), 1u);
  EXPECT_EQ(margin(), 0) << "one by one at once";
  const AtnModeCell none = AtnViewModeCell(1, 2);
  // A list of all ones means that this part has no cell for the value, so callers must test it
  // before using the cell.
  EXPECT_EQ(none.list, ~0u);
  struct Case {
    uint32_t part, value, list, cell;
  };
  // Parts 4 and 5 share list 0, and the value picks the cell: from value 0 to 1, part 4 goes from
  // cell 3 to 1 and part 5 from 2 to 0.
  for (const Case& c : {Case{1, 0, 1, 2}, Case{2, 1, 1, 1}, Case{3, 0, 2, 0}, Case{4, 0, 0, 3}, Case{4, 1, 0, 1},
                        Case{5, 0, 0, 2}, Case{5, 1, 0, 0}}) {
    const AtnModeCell got = AtnViewModeCell(c.part, c.value);
    EXPECT_EQ(got.list, c.list) << c.part << " " << c.value;
    EXPECT_EQ(got.cell, c.cell) << c.part << " " << c.value;
  }
}

TEST_F(AtnWindowTest, DetailBlock) {
  // Both count seconds from the start of 2001: 816436800 is 9449.5 days, which is noon on 15
  // November 2026.
  const uint32_t november = 816436800, february = 792158400;  // 2026-11-15, 2026-02-07
  struct Case {
    const char* what;
    GmTournKitRecord t;
    bool countShown, nameShown, countsShown, stateShown;
    std::string name, state;
  };
  // The two kind 1 cases share format 76879 but differ in month, and the arguments of the name
  // change with it. A counter left out reads as 0, hence 2:0 in the February state text.
  const Case cases[] = {
      {"kind 0, no count, state 5", {.id = 1, .kind = 0, .format = 76877, .shown = 0, .state = 5}, false, true,
       true, true, "76877{10:76871{},11:76873{},12:76875{}}", "62465{10:59879{}}"},
      {"kind 1 in November, count shown, state 3", {.id = 1, .kind = 1, .format = 76879, .second = november,
       .counter = 1, .shown = 6, .state = 3}, true, true, true, true,
       "76879{10:41160{},11:88057{10:22078{},11:10678{},12:22072{}},12:22084{}}",
       "62465{10:73510{10:73504{1:4,2:1}}}"},
      {"kind 1 in February", {.id = 1, .kind = 1, .format = 76879, .second = february, .state = 4}, false, true,
       true, true, "76879{10:39738{},11:88057{10:22084{},11:22072{},12:22078{}},12:10696{}}",
       "62465{10:73511{10:73504{1:4,2:0}}}"},
      {"no name line; kind 2 and state 6 hidden (server values)", {.id = 1, .kind = 2, .format = 100298, .state = 6},
       false, false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table({c.t});
    Open();
    Show(1);
    const FrId detail = ViewChild(ATN_VIEW_DETAIL);
    EXPECT_EQ(FrIsVisible(FrGetChild(detail, 1)) != 0, c.countShown);
    EXPECT_EQ(FrIsVisible(FrGetChild(detail, 0)) != 0, c.nameShown);
    EXPECT_EQ(FrIsVisible(FrGetChild(detail, 4)) != 0, c.countsShown);
    EXPECT_EQ(FrIsVisible(FrGetChild(detail, 5)) != 0, c.stateShown);
    // The text is compared just for a visible line, since the last case hides both and leaves its
    // expected strings empty.
    if (c.nameShown) EXPECT_EQ(MlSource(FrGetChild(detail, 0)), c.name);
    if (c.stateShown) EXPECT_EQ(MlSource(FrGetChild(detail, 5)), c.state);
    Close();
  }
}

TEST_F(AtnWindowTest, AVanishedTournamentGoesBackOrCloses) {
  Table({{.id = 1, .groups = 1}});
  Open();
  Press(ListPaneChild(ATN_LPANE_OPEN));
  Frame();
  ASSERT_TRUE(FrIsVisible(Pane(ATN_MAIN_VIEW)));
  Table({{.id = 2, .groups = 1}});
  Frame();
  EXPECT_TRUE(FrIsVisible(Pane(ATN_MAIN_LIST))) << "with a back button: the list";
  Table({{.id = 1, .groups = 1}});
  // The same window is now shown by message, not by its open button, and this last way in decides
  // what happens when the tournament vanishes.
  Show(1);
  Table({{.id = 2, .groups = 1}});
  Frame();
  EXPECT_FALSE(FrExists(window)) << "opened by the control message: closed";
  // The window has closed itself, so the fixture's handle is cleared and does not go on naming a
  // destroyed frame.
  window = 0;
}

TEST_F(AtnWindowTest, ADoubleClickOnARowOpensItAndASingleClickSelects) {
  // Tournament 7 starts earlier and is selected on opening, so a click on 3 has to change the
  // selection to pass.
  Table({{.id = 7, .start = 100, .groups = 1}, {.id = 3, .start = 200, .groups = 1}});
  Open();
  ASSERT_EQ(Selected(), 7u);
  const FrRect r = GmInputDriver::RootRect(CtlFrameListGetItem(ListRows(), 3));
  const Vec2 at{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  input().Click(FrButtonLeft, at);
  Frame();
  EXPECT_EQ(Selected(), 3u);
  EXPECT_TRUE(FrIsVisible(Pane(ATN_MAIN_LIST))) << "a single click only selects";
  EXPECT_TRUE(Requests().empty());
  // The true marks this press as the second of a double click. It follows the single click at the
  // same point, as it would from a real mouse.
  input().Press(FrButtonLeft, at, true);
  input().Release(FrButtonLeft, at);
  Frame();
  EXPECT_TRUE(FrIsVisible(Pane(ATN_MAIN_VIEW)));
  EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{3, 1}})) << "the double-clicked tournament is shown";
}

// The selector's tip names the current mode, and opens where the mouse is:
// over the selector's face, which covers it.
TEST_F(AtnWindowTest, TheSelectorsTipNamesTheMode) {
  Table({{.id = 1, .groups = 2}});
  Open();
  FrSetRect(window, Vec2{100, 100}, Vec2{600, 500});
  Show(1);
  for (const auto& [mode, text] : {std::pair{0u, "64052{}"}, std::pair{1u, "64054{}"}}) {
    // The mode is set before the mouse enters, so the tip that opens is built for the new mode.
    FrNotifyParent(ViewChild(ATN_VIEW_MODE), 7, mode, 0);
    Frame();
    input().HoverIn(ViewChild(ATN_VIEW_MODE));
    Frame();
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    ASSERT_TRUE(tip) << mode;
    EXPECT_EQ(MlSource(FrGetChild(tip, 0)), text);
    // Leaving the selector ends this tip, so the next round opens a fresh one and does not read
    // the old text.
    input().HoverOut(ViewChild(ATN_VIEW_MODE));
    Frame();
  }
}

}  // namespace

// The announcement window, the animation monitor and the performance
// monitor: what each shows for what it is told, and the shared timer and
// graph of the performance frames.
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Hud/GmHudApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the announcement window, the animation monitor and the performance frames with events and
// clock steps, then reads the outcome back from the frame tree. Monitor() must run before the row
// helpers, which look inside the frame it stores. Reports and departures are only sent as events,
// and the tests step a frame before they read the rows. Texts are compared in the spy's readable
// form, a text id with its arguments in braces.
class GmDevWindowsTest : public GmUiKit {
 protected:
  FrId Monitor() {
    monitor_ = view().Open(int32_t(GM_CHILD_ANIM_MONITOR), GmAnimMonitorProcOwn, 0, 0, u"AnimMonitor");
    FrSetRect(monitor_, Vec2{0, 0}, Vec2{400, 300});
    Frame();
    return monitor_;
  }
  FrId List() const { return CtlViewGetContent(FrGetChild(monitor_, GM_ANIM_CHILD_VIEW)); }
  static void Report(uint32_t agent, const wchar* animation) {
    GameEvtGmAnimReportRec rec{agent, u"Ann", u"walk", animation};
    GameEvtSend<GameEvtGmAnimReport>(&rec);
  }
  static void Gone(uint32_t agent) { GameEvtSend<GameEvtAvCharGone>(agent); }
  // Child ids are the agent numbers, returned in list order. A row being destroyed can still be
  // linked in the list, so it is left out.
  std::vector<int32_t> Rows() const {
    std::vector<int32_t> ids;
    for (FrId r = FrGetRelative(List(), 1, 0); r; r = FrGetRelative(List(), 5, r))
      if (!FrIsDestroying(r)) ids.push_back(FrGetChildId(r));
    return ids;
  }
  // A text control's source text.
  static std::string Source(FrId text) {
    Array<wchar> s;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&s));
    // A count of 0 or 1 leaves nothing beyond a terminator, so both give an empty string.
    return s.Count() > 1 ? GmTextSpy(s.Data()) : "";
  }
  // The context clock and its event timers move by `ms`.
  void Advance(uint32_t ms) {
    // The event context keeps its own copy of the time. Moving the clock alone would fire no
    // timer, so the new time is stored there and the due timers are run by hand.
    AdvanceMs(ms);
    EvtContext* c = EvtGetContext();
    c->contextMs = TimeGetMs();
    EvtTimerRunDue(&c->timers, c->contextMs);
  }

  FrId monitor_ = 0;
};

TEST_F(GmDevWindowsTest, AnnouncementShowsItsTextInTheScrollView) {
  const wchar* text = TextFormatId(TextIdLiteral, 7, u"Doors open at dusk", 0);
  // The window receives this record by address, so it has to stay alive through the opening call.
  const GameEvtCharTextRec rec{text};
  const FrId w = view().Open(int32_t(GM_CHILD_WINDOW_FIRST + 7), AnnouncementProcOwn, reinterpret_cast<uintptr_t>(&rec));
  Frame();
  const FrId scroll = FrGetChild(w, GM_ANNOUNCE_CHILD_VIEW);
  ASSERT_NE(scroll, 0u);
  Array<wchar> source;
  CtlTextMlGetSourceText(CtlViewGetContent(scroll), &source);
  EXPECT_EQ(GmTextSpy(source.Data()), GmTextSpy(text));
}

TEST_F(GmDevWindowsTest, AnimationMonitorShowsWhileItHasRows) {
  // Each step: the event, then the rows and whether the window shows.
  struct Step {
    const char* what;
    char kind;  // r report, g gone, c close
    uint32_t agent;
    std::vector<int32_t> rows;
    bool shown;
  } steps[] = {
      {"the first report shows it", 'r', 10, {10}, true},
      {"a second report of the agent adds nothing", 'r', 10, {10}, true},
      {"another agent adds a row", 'r', 11, {10, 11}, true},
      {"an agent without a row going changes nothing", 'g', 12, {10, 11}, true},
      {"closing hides it, rows kept", 'c', 0, {10, 11}, false},
      {"the next report shows it again", 'r', 11, {10, 11}, true},
      {"one row going leaves it shown", 'g', 10, {11}, true},
      {"the last row going hides it", 'g', 11, {}, false},
  };
  Monitor();
  EXPECT_FALSE(FrIsVisible(monitor_));
  // The steps build on each other: each starts from the rows and visibility the previous one left,
  // so their order matters.
  for (const Step& s : steps) {
    if (s.kind == 'r') Report(s.agent, u"idle");
    if (s.kind == 'g') Gone(s.agent);
    if (s.kind == 'c') {
      // Closing returns 0 and only hides the monitor. The frame and its rows live on, which is why
      // a later report can show it again.
      EXPECT_EQ(FrClose(monitor_), 0) << s.what;
    }
    Frame();
    EXPECT_EQ(Rows(), s.rows) << s.what;
    EXPECT_EQ(FrIsVisible(monitor_) != 0, s.shown) << s.what;
  }
}

TEST_F(GmDevWindowsTest, AnimationRowTextsFollowTheReports) {
  Monitor();
  Report(10, u"idle");
  Report(10, u"run");
  Frame();
  const FrId row = CtlFrameListGetItem(List(), 10);
  ASSERT_NE(row, 0u);
  // Child 0 shows the agent number, child 2 the sequence and child 3 the animation. The second
  // report changed the same row, so "run" has replaced "idle".
  EXPECT_EQ(Source(FrGetChild(row, 0)), "4{1:10}");
  EXPECT_EQ(Source(FrGetChild(row, 2)), "8{7:\"walk\"}");
  EXPECT_EQ(Source(FrGetChild(row, 3)), "8{7:\"run\"}");
}

TEST_F(GmDevWindowsTest, AnimationColumns) {
  // Start and width as fractions of the whole: at 400, column 1 starts at 40 and is 134 wide, so
  // it ends at 174, short of column 2 at 180.
  const float want[GM_ANIM_COLUMNS][2] = {{0, 0.085f}, {0.1f, 0.335f}, {0.45f, 0.16f}, {0.625f, 0.39f}};
  for (uint32_t c = 0; c < GM_ANIM_COLUMNS; ++c) {
    const GmAnimColumn col = GmAnimColumnAt(c, 400);
    EXPECT_FLOAT_EQ(col.x, want[c][0] * 400) << c;
    EXPECT_FLOAT_EQ(col.width, want[c][1] * 400) << c;
  }
  Monitor();
  Report(10, u"idle");
  Frame();
  // The headers stand at the column positions of the window's inner width.
  const float inner = GmPosIn(FrGetChild(monitor_, GM_ANIM_CHILD_HEADER_FIRST + 3)).x / 0.625f;
  // The inner width was worked back from header 3, so that one agrees by construction and the
  // other three carry the check.
  for (uint32_t c = 0; c < GM_ANIM_COLUMNS; ++c)
    EXPECT_NEAR(GmPosIn(FrGetChild(monitor_, GM_ANIM_CHILD_HEADER_FIRST + int32_t(c))).x,
                GmAnimColumnAt(c, inner).x, 0.01f);
}

TEST_F(GmDevWindowsTest, PerfFiguresLine) {
  // The load is passed as a fraction: 0.1234 comes out as 12.34%, in a second text joined to the
  // figures.
  EXPECT_EQ(GmTextSpy(GmPerfFiguresText(120, 60, 2048, 0.1234f)),
            "1115{1:120,2:60,3:2048}+1864{7:\" SrvCpu\",8:\"12.34%\"}");
}

TEST_F(GmDevWindowsTest, PerfFramesShareTheTimerAndTheGraph) {
  EXPECT_FALSE(GmPerfTestTimerRuns());
  const FrId a = view().Open(int32_t(GM_CHILD_PERF), GmPerfProcOwn, 0, 0, u"Perf");
  FrSetRect(a, Vec2{0, 0}, Vec2{400, 20});
  HandleRec* graph = GmPerfTestGraph();
  EXPECT_NE(graph, nullptr);
  EXPECT_TRUE(GmPerfTestTimerRuns());
  const FrId b = view().Open(100, GmPerfProcOwn, 0, 0, nullptr);
  EXPECT_EQ(GmPerfTestGraph(), graph);
  Advance(1);
  Frame();
  // The frame that was opened first is destroyed first, which shows that the graph and timer do
  // not depend on it. They go only with the last frame.
  FrDestroy(a);
  EXPECT_EQ(GmPerfTestGraph(), graph);
  EXPECT_TRUE(GmPerfTestTimerRuns());
  FrDestroy(b);
  EXPECT_EQ(GmPerfTestGraph(), nullptr);
  EXPECT_FALSE(GmPerfTestTimerRuns());
}

}  // namespace

// The attributes window: its children and pages, the page kept between
// windows, the doll's settings, the professions line, the header's layout,
// the points pane and its value lines.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmAttribKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the doll's character doll heard: "message:words".
std::vector<std::string> s_attribDollHeard;
void AttribDollListen(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  const auto* w = reinterpret_cast<const uint32_t*>(p1);
  std::string line = std::to_string(msg->message) + ":";
  if (msg->message == GM_DOLL_MSG_VIEW && w)
    line += std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]);
  else if (msg->message == GM_DOLL_MSG_LOOK && w)
    line += std::to_string(w[0]) + "," + std::to_string(w[1]);
  else
    return;
  s_attribDollHeard.push_back(line);
}

struct AttribRect {
  float x, y, w, h;
};
AttribRect RectOf(FrId frame) {
  Vec2 pos{0, 0}, size{0, 0};
  FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
  return {pos.x, pos.y, size.x, size.y};
}

class AttribWindowTest : public GmAttribKit {
 protected:
  void SetUp() override {
    GmAttribKit::SetUp();
    s_attribDollHeard.clear();
    GmDollTestSetListener(AttribDollListen);
  }
  void TearDown() override {
    GmDollTestSetListener(nullptr);
    GmAttribKit::TearDown();
  }
  // A tab's button clicked (its control message 70).
  void ClickTab(int32_t page) { FrSendMsg(FrGetChild(Pages(), ~page), 70, 0, 0); }
};

TEST_F(AttribWindowTest, TheWindowIsBuiltWithItsChildrenPagesAndDoll) {
  Open();
  EXPECT_EQ(GmWindows().AttributesProc, FrProc(AttribFrameProc)) << "the seam's slot answers with this window";
  EXPECT_NE(GmWindows().AttributesProc, GmWindowsInterims().AttributesProc);
  struct Case {
    int32_t id;
    FrProc proc;
    uint32_t style;
  };
  const Case children[] = {
      {ATTRIB_CHILD_STATS, AttribStatsProc, 0x100},     {ATTRIB_CHILD_DOLL, GmAgentDollProc, 0x2100},
      {ATTRIB_CHILD_PAGES, UiCtlPageProc, 0x100},       {ATTRIB_CHILD_NAME, CtlTextProc, 0x80100},
      {ATTRIB_CHILD_PROFESSIONS, CtlTextProc, 0x80100},
  };
  for (const Case& c : children) {
    SCOPED_TRACE(c.id);
    const FrId child = Child(c.id);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(FrHasHandler(child, c.proc));
    EXPECT_TRUE(FrTestStyle(child, c.style));
  }
  ASSERT_NE(ChCliGetAgentName(kGmAttribKitAgent), nullptr);
  EXPECT_NE(TextOf(Child(ATTRIB_CHILD_NAME)), "(empty)");
  EXPECT_EQ(TextOf(Child(ATTRIB_CHILD_NAME)), GmTextSpy(ChCliGetAgentName(kGmAttribKitAgent)));
  // The doll: the own agent, the focus {0, snap} and the view {0, none, 14}.
  EXPECT_NE(std::find(s_attribDollHeard.begin(), s_attribDollHeard.end(), "82:0,1"), s_attribDollHeard.end());
  EXPECT_NE(std::find(s_attribDollHeard.begin(), s_attribDollHeard.end(), "77:0,0,14"), s_attribDollHeard.end());
  // The pages, their contents, and their tabs left to right in the order 1, 2, 0.
  EXPECT_TRUE(FrHasHandler(Page(ATTRIB_PAGE_FACTIONS), AttribFactionsProc));
  EXPECT_TRUE(FrHasHandler(Page(ATTRIB_PAGE_TITLES), AttribTitlesProc));
  EXPECT_TRUE(FrHasHandler(Page(ATTRIB_PAGE_POINTS), UiCtlViewProc));
  EXPECT_TRUE(FrHasHandler(Pane(), AttribListPaneProc));
  const float t1 = RectOf(FrGetChild(Pages(), ~1)).x, t2 = RectOf(FrGetChild(Pages(), ~2)).x,
              t0 = RectOf(FrGetChild(Pages(), ~0)).x;
  EXPECT_LT(t1, t2);
  EXPECT_LT(t2, t0);
  EXPECT_EQ(CurrentPage(), ATTRIB_PAGE_POINTS) << "no page chosen yet";
}

TEST_F(AttribWindowTest, ThePageChosenLastOpensTheNextWindow) {
  Open();
  ClickTab(ATTRIB_PAGE_TITLES);
  EXPECT_EQ(CurrentPage(), ATTRIB_PAGE_TITLES);
  EXPECT_EQ(AttribChosenPage(), ATTRIB_PAGE_POINTS) << "kept when the pages go, not before";
  Close();
  EXPECT_EQ(AttribChosenPage(), ATTRIB_PAGE_TITLES);
  Open();
  EXPECT_EQ(CurrentPage(), ATTRIB_PAGE_TITLES);
  ClickTab(ATTRIB_PAGE_FACTIONS);
  Close();
  Open();
  EXPECT_EQ(CurrentPage(), ATTRIB_PAGE_FACTIONS);
  Close();
  GmWinResetAll();
  Open();
  EXPECT_EQ(CurrentPage(), ATTRIB_PAGE_POINTS) << "after the kit's reset";
}

TEST_F(AttribWindowTest, TheProfessionsLineNamesWhatTheAgentHas) {
  const std::string name1 = std::to_string(ConstGetProfessionNameId(1)) + "{}";
  const std::string name6 = std::to_string(ConstGetProfessionNameId(6)) + "{}";
  struct Case {
    uint32_t primary, secondary;
    std::string line;
  };
  const Case cases[] = {
      {1, 6, "767{10:" + name1 + ",11:" + name6 + "}"},
      {1, 0, name1},
      {0, 0, "(empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Professions(c.primary, c.secondary);
    Open();
    EXPECT_EQ(TextOf(Child(ATTRIB_CHILD_PROFESSIONS)), c.line);
    Close();
  }
  // The line follows the event for the own agent only.
  Professions(0, 0);
  Open();
  Professions(1, 6);
  GameEvtAvProfessionsRec other{kGmAttribKitAgent + 1, 1, 6};
  GameEvtSend<GameEvtAvProfessions>(&other);
  EXPECT_EQ(TextOf(Child(ATTRIB_CHILD_PROFESSIONS)), "(empty)") << "another agent's professions";
  GameEvtAvProfessionsRec own{kGmAttribKitAgent, 1, 6};
  GameEvtSend<GameEvtAvProfessions>(&own);
  EXPECT_EQ(TextOf(Child(ATTRIB_CHILD_PROFESSIONS)), cases[0].line);
}

TEST_F(AttribWindowTest, TheHeaderKeepsTheDollAndStacksTheBarAndPagesBelow) {
  Send(89, {{1, N(kGmAttribKitPlayer)}, {2, N(kGmAttribKitAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
            {7, "\"Aldebaran Quillwrit\""}});
  Professions(1, 6);
  Open(Vec2{360, 420});
  const AttribRect pages = RectOf(Pages()), stats = RectOf(Child(ATTRIB_CHILD_STATS));
  const AttribRect doll = RectOf(Child(ATTRIB_CHILD_DOLL)), name = RectOf(Child(ATTRIB_CHILD_NAME));
  const AttribRect professions = RectOf(Child(ATTRIB_CHILD_PROFESSIONS));
  // The client's size from the pages, which fill it below the bar.
  const float w = pages.w, top = doll.y + doll.h;
  EXPECT_EQ(pages.x, 0);
  EXPECT_EQ(pages.y, 0);
  EXPECT_EQ(doll.x, 0);
  EXPECT_EQ(doll.w, 52);
  EXPECT_EQ(doll.h, 52);
  EXPECT_EQ(name.x, 62) << "10 right of the doll";
  EXPECT_EQ(name.y + name.h, top - 8);
  EXPECT_EQ(professions.x, 62);
  EXPECT_EQ(professions.y + professions.h, name.y - 6);
  const float header = std::max(52.0f, top - professions.y);
  EXPECT_EQ(stats.x, 0);
  EXPECT_EQ(stats.w, w);
  EXPECT_EQ(stats.y + stats.h, top - header - 2);
  EXPECT_EQ(pages.y + pages.h, stats.y - 4);
  EXPECT_GT(stats.h, 0);
}

class AttribPaneTest : public GmAttribKit {
 protected:
  FrId Text(int32_t id) const { return FrGetChild(Pane(), id); }
};

TEST_F(AttribPaneTest, TheEventTextFollowsTheContextRecordsName) {
  Open();
  EXPECT_FALSE(FrIsVisible(Text(ATTRIB_PANE_CHILD_EVENT))) << "no record";
  EXPECT_FALSE(FrIsVisible(Text(ATTRIB_PANE_CHILD_NOTE))) << "its string does not exist here";
  Context("Dawn Run", {0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(FrIsVisible(Text(ATTRIB_PANE_CHILD_EVENT)));
  EXPECT_EQ(MlOf(Text(ATTRIB_PANE_CHILD_EVENT)), "59947{7:\"Dawn Run\"}");
  Send(50, {{1, "\"\""}});
  EXPECT_FALSE(FrIsVisible(Text(ATTRIB_PANE_CHILD_EVENT))) << "renamed to nothing";
}

class AttribPaneNoteTest : public AttribPaneTest {
 protected:
  void SetUp() override {
    withNote = true;
    AttribPaneTest::SetUp();
  }
};

TEST_F(AttribPaneNoteTest, TheNoteShowsWhereItsStringExistsAndFollowsItsEvents) {
  Open();
  const FrId note = Text(ATTRIB_PANE_CHILD_NOTE);
  ASSERT_TRUE(FrIsVisible(note));
  EXPECT_EQ(MlOf(note), "59946{}");
  // Rewritten by its events only with the first word 549.
  struct Case {
    uint32_t first;
    bool rewritten;
  };
  for (const Case& c : {Case{549, true}, Case{548, false}}) {
    SCOPED_TRACE(c.first);
    CtlTextMlSetText(note, u"");
    GameEvtCharHeroRec hero{};
    std::memcpy(&hero, &c.first, sizeof c.first);
    GameEvtSend<GameEvtCharHeroAdded>(&hero);
    EXPECT_EQ(MlOf(note), c.rewritten ? "59946{}" : "(empty)");
  }
}

// The pane's texts stack above its rows, so the pane is as wide as the wider
// of them, not as both side by side: a pane wider than its page would lay
// the note out in one line running past the page's edge.
TEST_F(AttribPaneNoteTest, ThePaneIsNoWiderThanItsPage) {
  Open();
  Context("Dawn Run", {0, 0, 0, 0, 0, 0});
  Frame();
  const float page = RectOf(Page(ATTRIB_PAGE_POINTS)).w;
  ASSERT_GT(page, ATTRIB_PANE_ROWS_WIDTH);
  EXPECT_LE(RectOf(Pane()).w, page);
  EXPECT_LE(RectOf(Text(ATTRIB_PANE_CHILD_NOTE)).w, page);
}

// The value lines of the points pane's rows control (kind 1: one line of kind
// 2) and each kind on its own, from the context record.
TEST_F(AttribPaneTest, ValueLinesShowTheirContextValues) {
  Open();
  const FrId rows = FrGetChild(Pane(), ATTRIB_PANE_CHILD_ROWS);
  ASSERT_TRUE(FrHasHandler(rows, AttribListRowsProc));
  EXPECT_EQ(TextOf(FrGetChild(rows, ATTRIB_ROWS_CHILD_TITLE)), "68600{}");
  const FrId list = FrGetChild(rows, ATTRIB_ROWS_CHILD_LIST);
  EXPECT_EQ(ShownRows(list), std::vector<int32_t>{0});

  Context("Dawn Run", {11, 22, 0, 44, 55, 66});
  struct Case {
    uint32_t kind;
    std::string value;
  };
  const Case cases[] = {
      // Kind 4 reads value 3, which is 0: an absent value leaves the line empty.
      {0, "4{1:55}"}, {1, "4{1:22}"}, {2, "4{1:66}"}, {3, "4{1:44}"}, {4, "(empty)"}, {5, "4{1:11}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const FrId line = FrCreate(window, 0x300, 100 + int32_t(c.kind), AttribBtnsProc, c.kind, nullptr);
    const FrId stat = FrGetChild(line, 0);
    ASSERT_TRUE(FrHasHandler(stat, UiCtlStatProc));
    EXPECT_EQ(TextOf(FrGetChild(stat, 1)), c.value);
    EXPECT_TRUE(FrHasTooltip(stat));
    FrDestroy(line);
  }
  // Kind 3 without its value (4) shows 63456; the record's new values reach the lines.
  Send(51, {{1, "11"}, {2, "22"}, {3, "33"}, {4, "0"}, {5, "55"}, {6, "66"}});
  const FrId kind3 = FrCreate(window, 0x300, 103, AttribBtnsProc, 3, nullptr);
  EXPECT_EQ(TextOf(FrGetChild(FrGetChild(kind3, 0), 1)), "63456{}");
  Send(51, {{1, "11"}, {2, "22"}, {3, "33"}, {4, "9"}, {5, "55"}, {6, "66"}});
  EXPECT_EQ(TextOf(FrGetChild(FrGetChild(kind3, 0), 1)), "4{1:9}");
}

}  // namespace

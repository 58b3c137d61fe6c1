// The feats board: the set named by the agent state event, the requests on
// opening, on a tab change and every 30 seconds (the mission client answering
// from its cache within a minute), the pages filled from the lists, the
// entry rows' medals, texts and bands, and the detail tip's names.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Feats/FeatsApi.h"
#include "support/gameui/GmAttribKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFeatRow = 12;
constexpr uint32_t kSet = 3;

class FeatBoardTest : public GmAttribKit {
 protected:
  FrId OpenBoard() {
    window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + kFeatRow, FeatBoardProc, 0, 0x20, u"FeatBoard");
    FrSetRect(window, Vec2{40, 40}, Vec2{420, 400});
    Frame();
    return window;
  }
  // The server's agent state notice as the character client broadcasts it.
  static void Name(uint32_t agent, uint32_t set) {
    GameEvtCharAgentValueRec rec{agent, set};
    GameEvtSend<GameEvtCharAgentState2>(&rec);
  }
  // An entry of a list (407) and the list complete (408).
  void Entry(uint32_t set, uint32_t page, uint32_t place, uint32_t score, const std::string& name) {
    Send(407, {{1, N(set)}, {2, "0"}, {3, N(page)}, {4, N(place)}, {5, N(score)}, {6, "\"" + name + "\""}});
  }
  void Done(uint32_t set, uint32_t page) { Send(408, {{1, N(set)}, {2, N(page)}}); }
  FrId Pages() const { return FrGetChild(window, FEAT_CHILD_PAGES); }
  FrId PageContent(int32_t page) const { return CtlViewGetContent(CtlPageGetPage(Pages(), page)); }
  FrId List(int32_t page) const { return FrGetChild(PageContent(page), FEAT_PAGE_CHILD_LIST); }
  std::vector<int32_t> Rows(int32_t page) const { return ShownRows(List(page)); }
  FrId Row(int32_t page, uint32_t place) const { return CtlFrameListGetItem(List(page), int32_t(place)); }
  // The page control shows the page and tells the board, as a click on its tab does.
  void ChooseTab(int32_t page) {
    FrSendMsg(Pages(), 77, uintptr_t(page), 0);
    FrNotifyParent(Pages(), 6, uintptr_t(page), 0);
  }
  std::vector<std::vector<uint32_t>> Requests() { return SentOf(147); }
  // Time passes on the clock the mission client reads and on the frames' timers.
  void Wait(uint32_t ms) {
    TimeAdvanceFake(ms);
    Frame(ms);
    Frame();
  }
};

TEST_F(FeatBoardTest, TheAgentStateNamesTheSetAndAsksForThePageShown) {
  OpenBoard();
  EXPECT_TRUE(Requests().empty()) << "nothing to ask for before a set is named";

  Name(0, kSet);
  EXPECT_EQ(GmUiKit::Title(window), "") << "agent 0 leaves the title";
  EXPECT_EQ(MlOf(FrGetChild(window, FEAT_CHILD_DESCRIPTION)), GmTextSpy(TextFromId(ConstGetFeat(kSet)->textId)));
  EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{kSet, 0}}));

  // A named agent that is not present leaves the title; once present it names the board.
  Name(kGmAttribKitAgent, kSet);
  EXPECT_EQ(GmUiKit::Title(window), "");
  CreateAgent(kGmAttribKitAgent, 1, 0x30000000 + kGmAttribKitPlayer);
  Frame();
  ASSERT_TRUE(AgIsAgentPresent(kGmAttribKitAgent));
  Name(kGmAttribKitAgent, kSet);
  EXPECT_EQ(GmUiKit::Title(window), GmTextSpy(ChCliGetAgentName(kGmAttribKitAgent)));
  EXPECT_EQ(Requests().size(), 2u);

  // Server data above the table's sets: logged and ignored.
  Name(kGmAttribKitAgent, FEAT_SETS);
  EXPECT_TRUE(Requests().empty());
  bool logged = false;
  for (const std::string& line : log.Lines()) logged = logged || line.find("feat set 13") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(FeatBoardTest, TabsAndTheTimerAskAgainAndTheCacheAnswersWithinAMinute) {
  OpenBoard();
  Name(0, kSet);
  Entry(kSet, 0, 0, 900, "Ash");
  Done(kSet, 0);
  SentOf(147);

  ChooseTab(1);
  EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{kSet, 1}}));
  ChooseTab(0);
  EXPECT_TRUE(Requests().empty()) << "page 0's list is held: answered from the cache";
  EXPECT_EQ(Rows(0), (std::vector<int32_t>{0}));

  // Every 30 s another request; past a minute the list is asked for again.
  events.Take();
  Wait(30000);
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(events.Of<GameEvtMissionFeats>().empty()) << "the cache answered at once";
  Wait(30000);
  EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{kSet, 0}}));
}

TEST_F(FeatBoardTest, ListsFillTheirPagesKeyedByPlace) {
  OpenBoard();
  Name(0, kSet);
  // A list out of order; another set's list and a page not shown.
  Entry(kSet, 0, 2, 100, "Eve");
  Entry(kSet, 0, 0, 900, "Ash");
  Entry(kSet, 0, 1, 700, "Bryn");
  Entry(kSet + 1, 0, 2, 500, "Cole");
  Entry(kSet, 2, 0, 50, "Dana");
  Done(kSet + 1, 0);
  EXPECT_TRUE(Rows(0).empty()) << "another set's list is ignored";
  Done(kSet, 2);
  EXPECT_EQ(Rows(2), (std::vector<int32_t>{0})) << "a page not shown is still filled";
  Done(kSet, 0);
  EXPECT_EQ(Rows(0), (std::vector<int32_t>{0, 1, 2})) << "rows keyed by place";

  // A list again replaces the rows.
  Entry(kSet, 0, 0, 950, "Ash");
  Done(kSet, 0);
  EXPECT_EQ(Rows(0), (std::vector<int32_t>{0}));
}

TEST_F(FeatBoardTest, EntryRowsByPlace) {
  struct Case {
    uint32_t place;
    bool medal;
    float medalSize;
    uint32_t textStyle;
  };
  const Case cases[] = {{0, true, 32, 8}, {1, true, 24, 7}, {2, true, 24, 7}, {3, false, 0, 0}, {4, false, 0, 0}};
  OpenBoard();
  Name(0, kSet);
  for (const Case& c : cases) Entry(kSet, 0, c.place, 1000 - c.place, "P" + N(c.place));
  Done(kSet, 0);
  Frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    const FrId row = Row(0, c.place);
    ASSERT_TRUE(row);
    const FrId medal = FrGetChild(row, FEAT_ROW_CHILD_MEDAL), placeText = FrGetChild(row, FEAT_ROW_CHILD_PLACE);
    EXPECT_EQ(medal != 0, c.medal);
    EXPECT_EQ(placeText != 0, !c.medal);
    if (medal) {
      Vec2 size{0, 0};
      FrGetGeometry(medal, nullptr, &size, nullptr, nullptr);
      EXPECT_EQ(size.x, c.medalSize);
      EXPECT_EQ(size.y, c.medalSize);
    } else {
      EXPECT_EQ(TextOf(placeText), GmTextSpy(TextFormatId(FEAT_TEXT_PLACE, 1, c.place + 1, 0)));
    }
    const FrId score = FrGetChild(row, FEAT_ROW_CHILD_SCORE), name = FrGetChild(row, FEAT_ROW_CHILD_NAME);
    EXPECT_EQ(TextOf(score), GmTextSpy(TextFormatId(4, 1, 1000 - c.place, 0)));
    const std::u16string own = u"P" + std::u16string(1, char16_t(u'0' + c.place));
    EXPECT_EQ(TextOf(name), GmTextSpy(TextEncodedOrLiteral(own.c_str())));
    EXPECT_EQ(FrGetLineHeight(name), FrGetStyleLineHeight(int32_t(c.textStyle)));
    // The place and the score are as high as their line, on one level with the name.
    for (const FrId column : {placeText, score}) {
      if (!column) continue;
      Vec2 at{0, 0}, size{0, 0}, nameAt{0, 0}, nameSize{0, 0};
      FrGetGeometry(column, &at, &size, nullptr, nullptr);
      FrGetGeometry(name, &nameAt, &nameSize, nullptr, nullptr);
      EXPECT_EQ(size.y, FrGetPreferredSize(column, Vec2{size.x, 0}).y);
      EXPECT_NEAR(at.y + size.y / 2, nameAt.y + nameSize.y / 2, 1);
    }
    EXPECT_FALSE(FrHasTooltip(row)) << "no member names, no tip";
  }
}

TEST_F(FeatBoardTest, EvenPlacesLieOnABandOverTheWholeRow) {
  OpenBoard();
  Name(0, kSet);
  for (uint32_t place = 0; place < 5; ++place) Entry(kSet, 0, place, 1000 - place, "P" + N(place));
  Done(kSet, 0);
  Frame();
  for (uint32_t place = 0; place < 5; ++place) {
    SCOPED_TRACE(place);
    const FrId row = Row(0, place);
    ASSERT_TRUE(row);
    const std::vector<HGrModel> band = LayerModels(row, 0);
    ASSERT_EQ(band.size(), place % 2 ? 0u : 1u);
    if (band.empty()) continue;
    Vec2 size{0, 0};
    FrGetGeometry(row, nullptr, &size, nullptr, nullptr);
    ASSERT_GT(size.x, 0);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const FrKitVertex& v : ModelVertices(band[0]))
      x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    EXPECT_NEAR(x1 - x0, size.x, 1.0f) << "the band spans the row";
    EXPECT_NEAR(y1 - y0, size.y, 1.0f);
  }
}

TEST_F(FeatBoardTest, TheDetailTipOfAnEntryWithMembers) {
  OpenBoard();
  Name(0, kSet);
  Entry(kSet, 0, 0, 900, "Ash");
  Entry(kSet, 0, 1, 700, "Bryn");
  const wchar names[3][20] = {u"Ash", u"Bryn", u"Cole"};
  MsCliGetContext()->MsCliFeatAdd(kSet, 1, 0, 2, 640, u"Ash's party", 3, reinterpret_cast<const uint32_t*>(names));
  Done(kSet, 0);
  const FrId row = Row(0, 2);
  ASSERT_TRUE(row);
  EXPECT_TRUE(FrHasTooltip(row));

  const FeatDetailRec rec{kSet, 0, 2};
  const FrId tip = FrCreate(window, 0, 99, FeatDetailProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(TextOf(FrGetChild(tip, FEAT_TIP_CHILD_NAME0 + int32_t(i))), GmTextSpy(TextFormatId(8, 7, names[i], 0)));
  EXPECT_TRUE(FrGetChild(tip, FEAT_TIP_CHILD_BULLET0)) << "a bullet between the first two names";
  EXPECT_TRUE(FrGetChild(tip, FEAT_TIP_CHILD_BULLET0 + 1));
  EXPECT_FALSE(FrGetChild(tip, FEAT_TIP_CHILD_BULLET0 + 2));
  EXPECT_EQ(TextOf(FrGetChild(tip, FEAT_TIP_CHILD_SUMMARY)),
            GmTextSpy(TextFormatId(FEAT_TEXT_SUMMARY, 10, TextFromId(FeatPageTextsOf(0).tab), 11,
                                   TextFormatId(FEAT_TEXT_PLACE, 1, 3, 0), 1, 640, 0)));
  const Vec2 size = FrGetPreferredSize(tip, Vec2{0, 0});
  EXPECT_GE(size.x, FEAT_TIP_MIN_WIDTH + FEAT_TIP_EXTRA_WIDTH);
  EXPECT_GE(size.y, FEAT_TIP_MIN_HEIGHT);

  // No entry at that place: nothing is built.
  const FeatDetailRec none{kSet, 0, 5};
  const FrId empty = FrCreate(window, 0, 98, FeatDetailProc, reinterpret_cast<uintptr_t>(&none), nullptr);
  EXPECT_FALSE(FrGetChild(empty, FEAT_TIP_CHILD_MEDAL));
}

// Names flow left to right: one that would cross the right edge (x + width +
// 9) starts a new line at the left and the bullet before it is hidden.
TEST_F(FeatBoardTest, NamesFlowOverLines) {
  struct Case {
    const char* what;
    std::vector<float> widths;
    float right;
    std::vector<float> xs;
    std::vector<uint32_t> lines;
    std::vector<bool> bullets;
  };
  const Case cases[] = {
      {"all on one line", {40, 30, 20}, 200, {0, 51, 92}, {0, 0, 0}, {false, true, true}},
      {"the second breaks", {40, 60}, 100, {0, 0}, {0, 1}, {false, false}},
      {"exactly at the edge stays", {40, 40}, 91, {0, 51}, {0, 0}, {false, true}},
      {"one past the edge breaks", {40, 41}, 91, {0, 0}, {0, 1}, {false, false}},
      {"a break, then on the new line", {50, 60, 10}, 100, {0, 0, 71}, {0, 1, 1}, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FeatNameSpot> spots(c.widths.size());
    FeatFlowNames(c.widths.data(), uint32_t(c.widths.size()), c.right, spots.data());
    for (size_t i = 0; i < spots.size(); ++i) {
      EXPECT_EQ(spots[i].x, c.xs[i]) << i;
      EXPECT_EQ(spots[i].line, c.lines[i]) << i;
      EXPECT_EQ(spots[i].bulletBefore, c.bullets[i]) << i;
    }
  }
}

TEST_F(FeatBoardTest, TheTipGoesToTheSideAwayFromTheScreenEdge) {
  EXPECT_EQ(FeatTipPlacementAt(700, 1024).frameAlign, 2u);
  EXPECT_EQ(FeatTipPlacementAt(700, 1024).tipAlign, 4u);
  EXPECT_EQ(FeatTipPlacementAt(300, 1024).frameAlign, 4u);
  EXPECT_EQ(FeatTipPlacementAt(300, 1024).tipAlign, 2u);
}

TEST_F(FeatBoardTest, TheSeamSlotAnswersWithTheBoard) {
  EXPECT_EQ(GmWindows().FeatBoardProc, FeatBoardOwnProc);
}

// The board's first page drawn in the content set's art and words: the set's
// description, the tabs, the header and five rows (three medals, then
// places 4 and 5), every other row on a band.
class FeatBoardGoldenTest : public GmWindowGoldenOn<FeatBoardTest> {
 protected:
  FeatBoardGoldenTest() { ownStrings = false; }
};

TEST_F(FeatBoardGoldenTest, TheFirstPage) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  window = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + kFeatRow, FeatBoardProc, 0, 0x20, u"FeatBoard");
  Name(0, kSet);
  const char* names[] = {"Hero's party", "Ash's party", "The Quill Keepers", "Bryn's party", "Oak Watch"};
  const uint32_t scores[] = {1840, 1620, 1555, 1210, 980};
  for (uint32_t place = 0; place < 5; ++place) Entry(kSet, 0, place, scores[place], names[place]);
  Done(kSet, 0);
  Place(window, Vec2{420, 320}, 0x59);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/FeatBoard.png", 436, 336, 2);
}

}  // namespace

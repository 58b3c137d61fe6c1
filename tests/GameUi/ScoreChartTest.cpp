// The score chart and its history graph: the remembered kind, the scroll
// bar's steps and the graph's offset, following the newest samples, the
// teams from the score table in their colours, the bands read back from
// their buffers against their budgets, hiding a team, a resize, the label
// cache and the labels' font.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Party/ScoreChartApi.h"
#include "Game/Windows/Party/ScoreHistoryApi.h"
#include "support/content/ContentGameUi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiSpy.h"
#include "support/loopback/LoopbackScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kChartChild = int32_t(GM_CHILD_WINDOW_FIRST + 41);

class ScoreChartTest : public GmUiKit {
 protected:
  void TearDown() override {
    Close();
    GmUiKit::TearDown();
  }
  FrId Open() {
    window = view().Open(kChartChild, ScoreChartProc, 0, 0x20, u"ScoreChart");
    FrSetRect(window, Vec2{100, 100}, Vec2{440, 200});
    FrSetRect(Kid(SCORE_CHART_CHILD_HISTORY), Vec2{0, 30}, Vec2{400, 128});
    Frame();
    return window;
  }
  void Close() {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
  }
  FrId Kid(int32_t id) const { return FrGetChild(window, id); }
  ScoreHistoryState Graph() const {
    ScoreHistoryState s{};
    FrSendMsg(Kid(SCORE_CHART_CHILD_HISTORY), SCORE_HISTORY_MSG_STATE, 0, reinterpret_cast<uintptr_t>(&s));
    return s;
  }
  int32_t Position() const { return int32_t(CtlGetMsg(Kid(SCORE_CHART_CHILD_SCROLL), CTL_SCROLL_MSG_GET_POS, 0, 0)); }
  int32_t Maximum() const { return CtlScrollGetRange(Kid(SCORE_CHART_CHILD_SCROLL)).maximum; }
  void Bar(uint32_t code, uintptr_t value = 0) { FrNotifyParent(Kid(SCORE_CHART_CHILD_SCROLL), code, value, 0); }
  // The graph reports its largest useful offset.
  void Useful(uint32_t a) { FrNotifyParent(Kid(SCORE_CHART_CHILD_HISTORY), 6, a, 0); }

  // The score table: `rows` samples for each team (a column of the mask),
  // three words a sample.
  void Table(uint32_t rows, const std::vector<uint32_t>& teams) {
    std::vector<uint32_t> words;
    uint32_t mask = 0;
    for (uint32_t team : teams) {
      mask |= 1u << team;
      for (uint32_t r = 0; r < rows; ++r) words.insert(words.end(), {r % 256, (r * 3) % 256, (r * 7) % 256});
    }
    for (size_t at = 0; at < words.size(); at += 48) {
      std::vector<uint32_t> part(words.begin() + long(at), words.begin() + long(std::min(words.size(), at + 48)));
      Send(192, {{2, LoopbackHexWords(part)}});
    }
    Send(194, {{1, std::to_string(rows)}, {2, std::to_string(mask)}});
  }
  void Row(uint32_t row, const std::vector<uint32_t>& teams) {
    std::vector<uint32_t> words;
    uint32_t mask = 0;
    for (uint32_t team : teams) mask |= 1u << team, words.insert(words.end(), {10, 20, 30});
    Send(192, {{2, LoopbackHexWords(words)}});
    Send(195, {{1, std::to_string(row)}, {2, std::to_string(mask)}});
  }

  // A team's band as the graph wrote it through its buffer's locks.
  struct Band {
    uint32_t vertices = 0, indices = 0;
    std::vector<uint8_t> bytes;
  };
  static Band Held(HGrDynaset line) {
    auto* d = dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(line));
    if (!d) return {};
    Band b{d->vertexCount, d->indices.Count(), {}};
    b.bytes.assign(d->vertexBytes.Data(), d->vertexBytes.Data() + size_t(d->vertexCount) * d->vertexSize);
    return b;
  }

  FrId window = 0;
};

TEST_F(ScoreChartTest, RemembersTheKindAcrossCharts) {
  Open();
  EXPECT_EQ(CtlDropListGetSelection(Kid(SCORE_CHART_CHILD_DROP)), 0);
  EXPECT_EQ(Graph().kind, 2u);
  FrNotifyParent(Kid(SCORE_CHART_CHILD_DROP), 6, 1, 0);
  EXPECT_EQ(Graph().kind, 0u);
  Close();
  EXPECT_EQ(ScoreChartRememberedKind(), 0u);
  Open();
  EXPECT_EQ(CtlDropListGetSelection(Kid(SCORE_CHART_CHILD_DROP)), 1);
  EXPECT_EQ(Graph().kind, 0u);
  // A new process starts on kind 2 again.
  Close();
  GmWinResetAll();
  EXPECT_EQ(ScoreChartRememberedKind(), 2u);
}

TEST_F(ScoreChartTest, ScrollStepsMoveTheGraphWithTheBar) {
  Open();
  Useful(400);  // range 0 to 432; the view follows to the end
  ASSERT_EQ(Maximum(), 432);
  struct Case {
    uint32_t code;
    uintptr_t value;
    int32_t position;
  };
  const Case cases[] = {
      {CTL_NOTIFY_SCROLL_LINE_BACK, 0, 400},  {CTL_NOTIFY_SCROLL_PAGE_BACK, 0, 272},
      {CTL_NOTIFY_SCROLL_LINE_FORWARD, 0, 304}, {CTL_NOTIFY_SCROLL_PAGE_FORWARD, 0, 432},
      {CTL_NOTIFY_SCROLL_LINE_FORWARD, 0, 432}, {CTL_NOTIFY_SCROLL_TO, 17, 17},
      {CTL_NOTIFY_SCROLL_PAGE_BACK, 0, 0},      {CTL_NOTIFY_SCROLL_TO, 1000, 432},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.value));
    Bar(c.code, c.value);
    EXPECT_EQ(Position(), c.position);
    EXPECT_EQ(Graph().offset, uint32_t(c.position) & ~1u) << "the graph shows where the bar is";
  }
}

TEST_F(ScoreChartTest, NewSamplesFollowOnlyAtTheNewestEnd) {
  Open();
  // At the end, the view follows; the graph gets the bar's clamped position.
  Useful(100);
  EXPECT_EQ(Maximum(), 132);
  EXPECT_EQ(Position(), 132);
  EXPECT_EQ(Graph().offset, 132u);
  Useful(200);
  EXPECT_EQ(Maximum(), 232);
  EXPECT_EQ(Position(), 232);
  EXPECT_EQ(Graph().offset, 232u);
  // The same maximum again changes nothing.
  Useful(200);
  EXPECT_EQ(Position(), 232);
  // Scrolled back more than 32: only the range widens.
  Bar(CTL_NOTIFY_SCROLL_TO, 100);
  Useful(300);
  EXPECT_EQ(Maximum(), 332);
  EXPECT_EQ(Position(), 100);
  EXPECT_EQ(Graph().offset, 100u);
}

TEST_F(ScoreChartTest, TeamsFromTheScoreTableAndHidingOne) {
  Table(40, {1, 2});
  Open();
  ScoreHistoryState s = Graph();
  ASSERT_EQ(s.teams, 2u);
  EXPECT_EQ(s.team[0], 1u);
  EXPECT_EQ(s.team[1], 2u);
  // Background, grid, the labels, then both lines.
  EXPECT_EQ(s.rendered, 2 + s.labels + 2);
  ScoreTeamShown hide{1, 0};
  FrSendMsg(window, SCORE_CHART_MSG_TEAM_SHOWN, reinterpret_cast<uintptr_t>(&hide), 0);
  s = Graph();
  EXPECT_EQ(s.shown[1], 0u);
  EXPECT_EQ(s.rendered, 2 + s.labels + 1);
  // A reload brings every team back shown, in the table's order; a column
  // 0 (no team) is drawn without a team colour.
  Table(41, {0, 1, 2});
  s = Graph();
  ASSERT_EQ(s.teams, 3u);
  EXPECT_EQ(s.team[0], 0u);
  EXPECT_EQ(s.shown[2], 1u);
  EXPECT_EQ(log.Count("no team"), 1u);
}

TEST_F(ScoreChartTest, BandsFillTheirBudgetsInTheirTeamsColoursAtAlpha192) {
  Table(300, {1, 2});
  Open();
  const FrId graph = Kid(SCORE_CHART_CHILD_HISTORY);
  const float width = GmSizeOf(graph).x;
  ScoreHistoryState s = Graph();
  ASSERT_EQ(s.teams, 2u);
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_EQ(s.colour[i], (ConstGetTeamColor(s.team[i]) & 0x00FFFFFFu) | 0xC0000000u) << s.team[i];
  // At several offsets each band holds exactly its budget's vertices and indices.
  for (uint32_t code : {0u, CTL_NOTIFY_SCROLL_PAGE_BACK, CTL_NOTIFY_SCROLL_PAGE_BACK, CTL_NOTIFY_SCROLL_LINE_FORWARD}) {
    if (code) Bar(code);
    Frame();
    s = Graph();
    const ScoreBandBudget want = ScoreBandBudgetOf(300, s.offset, width);
    ASSERT_GT(want.vertices, 0u);
    for (uint32_t i = 0; i < 2; ++i) {
      const Band b = Held(s.line[i]);
      EXPECT_EQ(b.vertices, want.vertices) << "offset " << s.offset << " team " << s.team[i];
      EXPECT_EQ(b.indices, want.indices) << "offset " << s.offset << " team " << s.team[i];
    }
  }
  // Hiding a team leaves its band as it was and only takes it off the render list.
  const Band before = Held(s.line[0]);
  ScoreTeamShown hide{0, 0};
  FrSendMsg(window, SCORE_CHART_MSG_TEAM_SHOWN, reinterpret_cast<uintptr_t>(&hide), 0);
  Frame();
  const Band after = Held(Graph().line[0]);
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(Graph().rendered, 2 + Graph().labels + 1);
}

TEST_F(ScoreChartTest, AResizeRebuildsGridAndBackgroundAndKeepsTheOffset) {
  Table(300, {1});
  Open();
  const FrId graph = Kid(SCORE_CHART_CHILD_HISTORY);
  Bar(CTL_NOTIFY_SCROLL_PAGE_BACK);
  Frame();
  const uint32_t offset = Graph().offset;
  ASSERT_GT(offset, 0u);
  struct Case {
    float width;
  } cases[] = {{200}, {520}};
  for (const Case& c : cases) {
    FrSetRect(graph, Vec2{0, 30}, Vec2{c.width, 128});
    Frame();
    const ScoreHistoryState s = Graph();
    EXPECT_EQ(s.offset, offset) << c.width;
    ASSERT_TRUE(s.background && s.grid) << c.width;
    ScoreLabelPlace places[64];
    // The labels across the new width whose text lies whole inside the view
    // ("mm:ss", all as wide as "00:30"): the last place runs past its edge.
    const uint32_t placed = ScoreLabelPlaces(s.offset, c.width, places, 64);
    uint32_t whole = 0;
    for (uint32_t i = 0; i < placed; ++i)
      if (places[i].x >= s.offset && float(places[i].x - s.offset) + s.labelWidth <= c.width) ++whole;
    EXPECT_LT(whole, placed) << c.width;
    EXPECT_EQ(s.labels, whole) << c.width;
    EXPECT_EQ(Held(s.line[0]).vertices, ScoreBandBudgetOf(300, s.offset, c.width).vertices) << c.width;
  }
}

TEST_F(ScoreChartTest, ARowReportsTheRangeAndLabelsAreCached) {
  Table(300, {1});
  Open();
  // 300 samples span ceil(32 * 300 / 15) = 640 units; the view is 400 wide.
  EXPECT_EQ(Maximum(), 240 + 32);
  Row(300, {1});
  EXPECT_EQ(Maximum(), 243 + 32) << "ceil(32 * 301 / 15) - 400";
  // Times seen before add no label model when scrolled over again.
  const uint32_t seen = Graph().cachedLabels;
  for (uint32_t code : {CTL_NOTIFY_SCROLL_PAGE_BACK, CTL_NOTIFY_SCROLL_PAGE_BACK, CTL_NOTIFY_SCROLL_PAGE_FORWARD,
                        CTL_NOTIFY_SCROLL_PAGE_FORWARD})
    Bar(code);
  EXPECT_EQ(Graph().cachedLabels, seen);
  Frame();
}

// The time labels are set in the small font of their own file, read at a
// line of 7: the built-in font (a line of 21) shrunk to 7 is unreadable.
// Without the file they still show, in the built-in font.
class ScoreChartFontTest : public ScoreChartTest {
 protected:
  void SetUp() override {
    // The default archive is set outside the event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    ScoreChartTest::SetUp();
  }
  void TearDown() override {
    ScoreChartTest::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
  }
  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
};

TEST_F(ScoreChartFontTest, TimeLabelsTakeTheSmallFontOfTheirFile) {
  Open();
  EXPECT_EQ(Graph().labelLine, 21) << "no file: the built-in font";
  EXPECT_GT(Graph().labelWidth, 0.0f);
  Close();
  const ContentBytes font = ContentScoreLabelFont();
  ASSERT_FALSE(font.empty());
  archive_.Add(SCORE_LABEL_FONT_FILE, 0, font);
  Open();
  const ScoreHistoryState s = Graph();
  EXPECT_EQ(s.labelLine, 7);
  // Every glyph of the label found in the file, each narrower than the line.
  EXPECT_GT(s.labelWidth, 5 * 2.0f);
  EXPECT_LT(s.labelWidth, 5 * 7.0f);
  EXPECT_GT(s.labels, 0u);
}

}  // namespace

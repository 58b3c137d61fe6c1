// The attributes window's experience bar and factions page: the bar within
// the level's range and its tooltip, which factions show and in what order,
// the rows' separators, bars, tooltips and heights.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmAttribKit.h"
#include "support/gameui/GmConstMapWhere.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The helpers look their frames up on every call and keep none, so a test that closes and reopens
// the window gets the current frames. Call them after Open().
class AttribPagesTest : public GmAttribKit {
 protected:
  FrId Stats() const { return Child(ATTRIB_CHILD_STATS); }
  FrId XpBar() const { return FrGetChild(Stats(), ATTRIB_STATS_CHILD_BAR); }
  FrId Row(int32_t faction) const { return CtlFrameListGetItem(FactionList(), faction); }
  // Searches the constant map records by their kind word, so a test asks for the property it needs
  // and does not depend on a particular map id.
  static uint32_t MapOfKind(uint32_t kind) {
    return GmConstMapWhere([kind](const uint32_t* w) { return w[MISSION_W_KIND] == kind; });
  }
};

TEST_F(AttribPagesTest, TheBarShowsTheExperienceWithinItsLevel) {
  // Level bounds come from the level table: a value inside a level, its start, the last level.
  uint32_t start = 0, end = 0;
  // The bounds around 1500 are read from the table, so the texts expected further down follow it
  // if its levels change.
  ChCliUnpackCharWord(1500, &start, &end);
  ASSERT_LT(start, 1500u);
  struct Case {
    const char* what;
    uint32_t x, start, end;
    AttribXpBar bar;
  };
  // The bar counts from the level's start: 1500 in 1000..2000 gives a maximum of 2000 - 1000 =
  // 1000, a value of 500 and 500 to go. An end of 0xFFFFFFFF marks the last level and is tested
  // before the range, so 10 against a start of 4000000 still gives a full 1/1 and is not reported
  // as clamped.
  const Case cases[] = {
      {"inside the level", 1500, 1000, 2000, {1000, 500, 500, false}},
      {"at its start", 1000, 1000, 2000, {1000, 0, 1000, false}},
      {"the last level is full", 5000000, 4000000, 0xFFFFFFFFu, {1, 1, 0, false}},
      {"the last level before the range check", 10, 4000000, 0xFFFFFFFFu, {1, 1, 0, false}},
      {"below the range: clamped", 900, 1000, 2000, {1000, 0, 1000, true}},
      {"above the range: clamped", 2100, 1000, 2000, {1000, 1000, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AttribXpBar got = AttribXpBarOf(c.x, c.start, c.end);
    EXPECT_EQ(got.maximum, c.bar.maximum);
    EXPECT_EQ(got.value, c.bar.value);
    EXPECT_EQ(got.toGo, c.bar.toGo);
    EXPECT_EQ(got.clamped, c.bar.clamped);
  }

  // The window's bar from the character client, its label and the refresh on counter 0 only.
  Counters({{0, 1500}, {3, 5}});
  Open();
  EXPECT_EQ(Bar(XpBar()), std::to_string(1500 - start) + "/" + std::to_string(end - start));
  Spy(XpBar());
  // Counter 0 repeats its value and only counter 3 changes, from 5 to 7, so a message to the bar
  // here could only come from counter 3.
  Counters({{0, 1500}, {3, 7}});
  EXPECT_TRUE(TakeSpied().empty()) << "counter 3 is not the bar's";
  Counters({{0, 1600}, {3, 7}});
  // The maximum (74) goes out before the value (72), both relative to the level's start, while the
  // label (76) carries the raw experience, 1600.
  EXPECT_EQ(TakeSpied(), (std::vector<std::string>{"74:" + std::to_string(end - start),
                                                   "72:" + std::to_string(1600 - start), "76:776{1:1600}"}));
}

TEST_F(AttribPagesTest, TheTooltipCountsWhatIsLeftWithTheLevelsString) {
  uint32_t start = 0, end = 0;
  ChCliUnpackCharWord(1500, &start, &end);
  const std::string left = std::to_string(end - 1500);
  struct Case {
    uint32_t level;
    std::string text;
  };
  // Counter 9 picks the string: 19 and 20 lie on either side of the switch from 774 to 775, and
  // the amount left stays the same.
  for (const Case& c : {Case{19, "774{1:" + left + "}"}, Case{20, "775{1:" + left + "}"}}) {
    SCOPED_TRACE(c.level);
    Counters({{0, 1500}, {9, c.level}});
    EXPECT_EQ(GmTextSpy(AttribXpTipText()), c.text);
  }
}

TEST_F(AttribPagesTest, TheStatsChildrenAndLayout) {
  Open();
  EXPECT_TRUE(FrHasHandler(FrGetChild(Stats(), ATTRIB_STATS_CHILD_LEVEL), GmCharStatProc));
  EXPECT_TRUE(FrHasHandler(FrGetChild(Stats(), ATTRIB_STATS_CHILD_OTHER), GmCharStatProc));
  EXPECT_TRUE(FrHasTooltip(XpBar()));
  Vec2 barPos{}, barSize{}, levelPos{}, levelSize{}, otherPos{}, otherSize{}, statsSize{};
  FrGetGeometry(Stats(), nullptr, &statsSize, nullptr, nullptr);
  FrGetGeometry(XpBar(), &barPos, &barSize, nullptr, nullptr);
  FrGetGeometry(FrGetChild(Stats(), ATTRIB_STATS_CHILD_LEVEL), &levelPos, &levelSize, nullptr, nullptr);
  FrGetGeometry(FrGetChild(Stats(), ATTRIB_STATS_CHILD_OTHER), &otherPos, &otherSize, nullptr, nullptr);
  EXPECT_EQ(barPos.y, 0) << "the bar at the lower edge";
  EXPECT_EQ(barSize.x, statsSize.x);
  EXPECT_EQ(levelPos.x, 0) << "the level statistic at the left";
  EXPECT_EQ(otherPos.x + otherSize.x, statsSize.x) << "the other at the right";
  // Heights count up from the lower edge, so a statistic whose y equals the bar's height sits
  // directly on top of the bar.
  EXPECT_EQ(levelPos.y, barSize.y);
  EXPECT_EQ(statsSize.y, barSize.y + std::max(levelSize.y, otherSize.y)) << "its preferred height";
}

TEST_F(AttribPagesTest, WhichFactionsShowAndInWhatOrder) {
  struct Case {
    const char* what;
    uint32_t mapKind;
    std::map<uint32_t, uint32_t> counters;
    std::vector<int32_t> shown;
  };
  // The list's order is not the numeric one: faction 2 leads, and it is also the row that shows
  // when no condition is met.
  const std::vector<int32_t> all{2, 0, 1, 3};
  const Case cases[] = {
      {"none met, an ordinary map", 0, {}, {2}},
      {"a map of mission type 2", 2, {}, all},
      {"counter 2", 0, {{2, 5}}, all},
      {"counter 4", 0, {{4, 5}}, all},
      {"counter 6 alone", 0, {{6, 5}}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Map and counters are in place before the window opens, so each case checks the page as it is
    // first built.
    OnMap(MapOfKind(c.mapKind));
    Counters(c.counters);
    Open();
    EXPECT_EQ(ShownRows(FactionList()), c.shown);
    Close();
  }
  // A change of counter 6 alone brings the rows while the page is open.
  OnMap(MapOfKind(0));
  // The empty set has to clear the 6 left by the last case, or the page would open with all four
  // rows.
  Counters({});
  Open();
  EXPECT_EQ(ShownRows(FactionList()), std::vector<int32_t>{2});
  Counters({{6, 3}});
  CounterChanged(6);
  EXPECT_EQ(ShownRows(FactionList()), all);
}

TEST_F(AttribPagesTest, TheLastShownRowHasNoSeparatorUntilARowBelowShows) {
  OnMap(MapOfKind(0));
  Counters({});
  Open();
  // A separator is a child frame that exists or does not, so an id of 0 means the row has none.
  auto separator = [this](int32_t f) { return FrGetChild(Row(f), ATTRIB_FROW_CHILD_SEPARATOR) != 0; };
  EXPECT_FALSE(separator(2)) << "faction 2 alone is the last shown row";
  // Counter 2 brings in rows below faction 2, whose existing row must then gain the separator it
  // was built without.
  Counters({{2, 1}});
  CounterChanged(2);
  EXPECT_TRUE(separator(2));
  EXPECT_TRUE(separator(0));
  EXPECT_TRUE(separator(1));
  EXPECT_FALSE(separator(3)) << "the last row";
}

TEST_F(AttribPagesTest, ARowShowsItsStandingAgainstItsMaximum) {
  // The values all differ, so a row reading the wrong counter fails. Non-zero counters 2, 4 and 6
  // also make every faction show.
  Counters({{1, 40}, {2, 7}, {3, 50}, {4, 8}, {5, 60}, {6, 9}, {11, 70}, {12, 10}});
  for (uint32_t f = 0; f < ATTRIB_FACTIONS; ++f) FactionValue(f, 1000 * (f + 1));
  Open();
  // Message 70 clicks the tab, which the pages control holds under the complement of the page's
  // id.
  FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_FACTIONS), 70, 0, 0);
  Frame();
  struct Case {
    int32_t faction;
    uint32_t value, maximum, tipCounter;
  };
  // Faction 2 takes its standing from counter 11 (70), its tooltip's number from counter 12 (10)
  // and its maximum from 1000 * (2 + 1) = 3000. Faction 3 uses counters 5 and 6, so the pairs do
  // not follow the faction numbers.
  const Case cases[] = {{0, 40, 1000, 7}, {1, 50, 2000, 8}, {2, 70, 3000, 10}, {3, 60, 4000, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faction);
    const FrId row = Row(c.faction);
    ASSERT_TRUE(FrHasHandler(row, AttribFactionRowProc));
    const FrId bar = FrGetChild(row, ATTRIB_FROW_CHILD_BAR);
    EXPECT_EQ(Bar(bar), std::to_string(c.value) + "/" + std::to_string(c.maximum));
    EXPECT_EQ(TextOf(FrGetChild(row, ATTRIB_FROW_CHILD_NAME)),
              std::to_string(ConstGetCharKindWord(uint32_t(c.faction))) + "{}");
    const AttribFaction f = AttribFactionOf(uint32_t(c.faction));
    EXPECT_EQ(GmTextSpy(AttribFactionTipText(uint32_t(c.faction))),
              std::to_string(f.tooltip) + "{1:" + std::to_string(c.tipCounter) + "}");
    EXPECT_TRUE(FrHasTooltip(row));
    // The faction value's event refreshes the bar with its label.
    Spy(bar);
    // Only the maximum changes, yet the value is sent again after it and the label is rebuilt from
    // both numbers.
    FactionValue(uint32_t(c.faction), 5000);
    EXPECT_EQ(TakeSpied(), (std::vector<std::string>{"74:5000", "72:" + std::to_string(c.value),
                                                     "76:31262{1:" + std::to_string(c.value) + ",2:5000}"}));
    // A row is at least as tall as its icon.
    Vec2 size{};
    FrGetGeometry(row, nullptr, &size, nullptr, nullptr);
    EXPECT_GE(size.y, ATTRIB_FACTION_ICON);
  }
  // The rows above cover factions 0 to 3, so 4 is the first index past them and gets a plain
  // string without arguments.
  EXPECT_EQ(GmTextSpy(AttribFactionTipText(4)), "3{}") << "a faction outside the table";
}

}  // namespace

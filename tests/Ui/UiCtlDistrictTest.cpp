// The district chooser: the regions a home territory offers, what a region
// and a shown language report, the district numbers from the counts, the
// wait for counts (and its end after a failed query), the notifications,
// choices from the server that the lists cannot show, and the layout.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlDistrictApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiDistrictKit.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the district chooser frame by setting a choice, working its three drop lists and two
// buttons, and comparing what it shows and reports. The chooser reads home and current territory
// when it fills, so tests set those before giving it a choice. Region and shown language together
// decide the territory and district language that are reported, and these with the map select the
// counts behind the number list. The parent's script copies each report into reports, which tests
// clear after the setup steps they do not mean to measure.
constexpr uint32_t kUiDistMap = 28;
constexpr uint32_t kUiDistParentProc = 0;

class UiCtlDistrictTest : public UiKit {
 protected:
  // Home and current territory start at 0, which offers four regions. The throwing assert hook is
  // needed by the tests that expect an assert, as it lets them catch it and go on.
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    counts = std::make_unique<UiDistrictCountsScope>();
    UiDistrictSetTerritories(0, 0);
    // The parent keeps what the chooser reports (its choices live only for the call).
    parent = Create(host, kUiDistParentProc);
    FrSetRect(parent, {0, 0}, {1200, 900});
    Script(kUiDistParentProc, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // Codes below 70 are not the chooser's own reports and are passed over before p1 is read as
      // a choice.
      if (rec->code < 70) return 0u;
      const auto* choice = reinterpret_cast<const DistrictChoice*>(rec->p1);
      // Cancel sends no choice, so a null pointer is stored as an empty DistrictChoice and can be
      // compared like the others.
      reports.push_back({rec->code, choice ? *choice : DistrictChoice{}});
      return 0u;
    });
  }
  void TearDown() override {
    counts.reset();
    UiDistrictSetTerritories(0, 0);
    UiKit::TearDown();
  }

  // The chooser comes back with no choice set; a test calls Set before it reads the lists or
  // expects reports.
  FrId MakeChooser(uint32_t style = 0) {
    const FrId chooser = FrCreate(parent, style, 0, UiCtlDistrictChooserProc, 0, u"Chooser");
    FrSetRect(chooser, {100, 300}, {700, 120});
    Frame();
    return chooser;
  }
  // The message points to the local parameter, so the address must not be relied on after the
  // call.
  static void Set(FrId chooser, DistrictChoice choice) {
    FrSendMsg(chooser, UI_CTL_DISTRICT_MSG_SET, uintptr_t(&choice), 0);
  }
  static FrId List(FrId chooser, int32_t id) { return FrGetChild(chooser, id); }
  static std::vector<int32_t> Values(FrId list) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) out.push_back(int32_t(CtlDropListGetItemData(list, int32_t(i))));
    return out;
  }
  // Gives the value of the selected item, not its index, or -1 when nothing is selected.
  static int32_t Selected(FrId list) {
    const int32_t index = CtlDropListGetSelection(list);
    return index < 0 ? -1 : int32_t(CtlDropListGetItemData(list, index));
  }
  // The player picks an item: the drop list selects it and tells its parent.
  static void Choose(FrId list, int32_t value) {
    // Looks the value up in the list as it stands, so a language can be chosen only after the
    // region that offers it. A missing value ends this helper but not the test.
    const std::vector<int32_t> values = Values(list);
    const auto at = std::find(values.begin(), values.end(), value);
    ASSERT_NE(at, values.end()) << value << " not listed";
    const int32_t index = int32_t(at - values.begin());
    // Selecting alone would change only the drop list; notification 6 is what makes the chooser
    // react.
    CtlSendMsg81(list, uintptr_t(index));
    FrNotifyParent(list, 6, uintptr_t(index), 0);
  }
  // The player presses the district list open.
  void PressOpen(FrId chooser) {
    Frame();
    MouseClick(List(chooser, UI_CTL_DISTRICT_NUMBERS));
  }
  // Language n gets firstCount + step × n. The step defaults to 1, so a test that wants the same
  // count for every language has to pass 0.
  void Reply(uint32_t map, int32_t territory, uint32_t result, uint32_t firstCount, uint32_t step = 1) {
    const GcDistrictCountsRecord rec = UiDistrictCountsReply(map, territory, result, firstCount, step);
    PostConn(GC_EVENT_DISTRICT_COUNTS, 0, &rec, sizeof rec);
  }
  // Counts known for a pair: asked and answered.
  void Known(uint32_t map, int32_t territory, uint32_t firstCount, uint32_t step = 1) {
    UiDistrictCountsRequest(map, territory);
    Reply(map, territory, 0, firstCount, step);
  }
  // The order is numbers, languages, regions, and the expected vectors rely on it.
  std::vector<bool> Enabled(FrId chooser) {
    return {bool(FrIsEnabled(List(chooser, UI_CTL_DISTRICT_NUMBERS))),
            bool(FrIsEnabled(List(chooser, UI_CTL_DISTRICT_LANGUAGES))),
            bool(FrIsEnabled(List(chooser, UI_CTL_DISTRICT_REGIONS)))};
  }
  // Takes the log while searching it, so look for a line once, right after the call that should
  // have written it.
  bool Logged(const std::string& text) {
    bool found = false;
    for (const std::string& line : TakeLog()) found |= line.find(text) != std::string::npos;
    return found;
  }

  // Code and every field of the choice are compared, so a wrong map or language fails as surely as
  // a wrong code.
  struct Report {
    uint32_t code;
    DistrictChoice choice;
    bool operator==(const Report&) const = default;
  };
  std::unique_ptr<UiDistrictCountsScope> counts;
  FrId parent = 0;
  std::vector<Report> reports;
};

using UiDistValues = std::vector<int32_t>;

// The three arrays are read by the same index. Territories 1, 3 and 4 share region 3 and are told
// apart by the shown language alone, 1, 6 and 8, so region 3 with language 6 leads back to
// territory 3.
TEST_F(UiCtlDistrictTest, TablesOfTerritoriesRegionsAndShownLanguages) {
  const int32_t territories[] = {0, 1, 2, 3, 4, 5, 6, -2};
  const int32_t regions[] = {0, 3, 4, 3, 3, 2, 1, 5};
  const int32_t shown[] = {9, 1, 9, 6, 8, 7, 7, 9};  // of district language 9
  for (size_t i = 0; i < std::size(territories); ++i) {
    EXPECT_EQ(UiDistrictRegionOfTerritory(territories[i]), regions[i]) << territories[i];
    EXPECT_EQ(UiDistrictDisplayLanguage(territories[i], 9), shown[i]) << territories[i];
    // The way back from what the lists show.
    EXPECT_EQ(UiDistrictTerritoryOfRegion(regions[i], shown[i]), territories[i]) << territories[i];
  }
  // A known region with a language it does not show yields "no territory", whereas a region or
  // territory outside the tables asserts.
  EXPECT_EQ(UiDistrictTerritoryOfRegion(3, 0), UI_DISTRICT_TERRITORY_NONE);
  EXPECT_EQ((std::vector<uint32_t>{UiDistrictRegionName(0), UiDistrictRegionName(1), UiDistrictRegionName(3),
                                   UiDistrictRegionName(4), UiDistrictRegionName(5)}),
            (std::vector<uint32_t>{68161, 68162, 68162, 68163, 68164}));
  EXPECT_XQ_ASSERT(UiDistrictRegionOfTerritory(7), "unknown territory");
  EXPECT_XQ_ASSERT(UiDistrictTerritoryOfRegion(6, 0), "unknown region");
  EXPECT_XQ_ASSERT(UiDistrictRegionName(-1), "unknown region");
}

// Homes 5 and 6 are each confined to their own region; the others get regions 0, 4, 3 and 5 in
// that fixed order. For home 1 the language list shows 1, 6 and 8, yet the selection reports
// language 0, because shown and district languages are separate codes.
TEST_F(UiCtlDistrictTest, RegionsOfferedFollowTheHomeTerritoryInTheirOrder) {
  struct Case {
    int32_t home;
    UiDistValues regions;
    UiDistValues languages;  // of the home territory's region
  };
  const Case cases[] = {
      {5, {2}, {7}},
      {6, {1}, {7}},
      {0, {0, 4, 3, 5}, {0}},
      {1, {0, 4, 3, 5}, {1, 6, 8}},
      {2, {0, 4, 3, 5}, {0, 2, 3, 4, 5, 9, 10}},
      {3, {0, 4, 3, 5}, {1, 6, 8}},
      {4, {0, 4, 3, 5}, {1, 6, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    UiDistrictSetTerritories(c.home, c.home);
    const FrId chooser = MakeChooser();
    Set(chooser, {kUiDistMap, c.home, 0, 0});
    EXPECT_EQ(Values(List(chooser, UI_CTL_DISTRICT_REGIONS)), c.regions);
    EXPECT_EQ(Selected(List(chooser, UI_CTL_DISTRICT_REGIONS)), UiDistrictRegionOfTerritory(c.home));
    EXPECT_EQ(Values(List(chooser, UI_CTL_DISTRICT_LANGUAGES)), c.languages);
    const UiDistrictSelection sel = UiCtlDistrictChooserSelection(chooser);
    EXPECT_EQ(sel.territory, c.home);
    EXPECT_EQ(sel.language, 0);
    FrDestroy(chooser);
  }
  // The names the region list shows.
  const FrId chooser = MakeChooser();
  Set(chooser, {kUiDistMap, 0, 0, 0});
  Frame();
  std::vector<std::u16string> names;
  // Item i follows the offered order, so the names come as those of regions 0, 4, 3 and 5 and not
  // sorted by region.
  for (int32_t i = 0; i < 4; ++i) {
    wchar text[32] = {};
    CtlDropListGetItemText(List(chooser, UI_CTL_DISTRICT_REGIONS), i, 32, text);
    names.push_back(text);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Text 68161", u"Text 68163", u"Text 68162", u"Text 68164"}));
}

// Region 3 with shown language 6 must report territory 3 and language 0, while region 4 with 9
// reports territory 2 and keeps 9. Region 5 hides its language list; region 0 has a single
// language too but leaves the list visible.
TEST_F(UiCtlDistrictTest, ARegionAndShownLanguageReportTheirTerritoryAndDistrictLanguage) {
  struct Case {
    int32_t region, shown;  // shown -1: the region's only language
    int32_t territory, language;
    UiDistValues languages;
    bool languageShown;
  };
  const Case cases[] = {
      {3, 6, 3, 0, {1, 6, 8}, true},
      {3, 1, 1, 0, {1, 6, 8}, true},
      {4, 9, 2, 9, {0, 2, 3, 4, 5, 9, 10}, true},
      {5, -1, -2, 0, {0}, false},
      {0, -1, 0, 0, {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region * 100 + c.shown);
    const FrId chooser = MakeChooser();
    Set(chooser, {kUiDistMap, 0, 0, 0});
    // Drops anything that arrived while the choice was being set, so the count below covers the
    // picks alone.
    reports.clear();
    Choose(List(chooser, UI_CTL_DISTRICT_REGIONS), c.region);
    EXPECT_EQ(Values(List(chooser, UI_CTL_DISTRICT_LANGUAGES)), c.languages);
    if (c.shown >= 0) Choose(List(chooser, UI_CTL_DISTRICT_LANGUAGES), c.shown);
    EXPECT_EQ(bool(FrIsVisible(List(chooser, UI_CTL_DISTRICT_LANGUAGES))), c.languageShown);
    const DistrictChoice expected = {kUiDistMap, c.territory, c.language, 0};
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (Report{UI_CTL_DISTRICT_NOTIFY_CHANGED, expected}));
    // Picking the region already selected counts as well: the last row picks region 0 over region
    // 0 and still expects one report.
    EXPECT_EQ(reports.size(), c.shown >= 0 ? 2u : 1u) << "one report a change";
    FrDestroy(chooser);
  }
}

// The first item means any district, so 4 counted districts make 5 items. District 7 set over a
// count of 4 is appended, giving 0, 1, 2, 3, 4, 7. A count of 100000 stops at number 4095. Unknown
// and zero counts both leave "any" and number 1.
TEST_F(UiCtlDistrictTest, DistrictNumbersFollowTheCountsBoundedAndKeepTheSetOne) {
  struct Case {
    const char* name;
    int64_t count;  // -1: unknown
    int32_t district;
    size_t items;
    int32_t last, selected;
  };
  const Case cases[] = {
      {"unknown", -1, 0, 2, 1, 0},
      {"four", 4, 0, 5, 4, 0},
      {"none counted", 0, 0, 2, 1, 0},
      {"set above the count", 4, 7, 6, 7, 7},
      {"too many", 100000, 3, 4096, 4095, 3},
  };
  uint32_t map = kUiDistMap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts are kept by map and territory, so a new map keeps one row's counts away from the
    // next.
    ++map;  // a pair of its own
    // Step 0 matters because the choice uses language 9: with step 1 a first count of 4 would
    // become 13.
    if (c.count >= 0) Known(map, 2, uint32_t(c.count), 0);
    const FrId chooser = MakeChooser();
    Set(chooser, {map, 2, 9, c.district});
    const FrId numbers = List(chooser, UI_CTL_DISTRICT_NUMBERS);
    const UiDistValues values = Values(numbers);
    ASSERT_EQ(values.size(), c.items);
    EXPECT_EQ(values[0], UI_DISTRICT_NUMBER_ANY);
    // Skips the last value, which may lie beyond the run, as 7 does after 4.
    for (size_t i = 1; i + 1 < values.size(); ++i) EXPECT_EQ(values[i], int32_t(i));
    EXPECT_EQ(values.back(), c.last);
    EXPECT_EQ(Selected(numbers), c.selected);
    EXPECT_TRUE(FrIsEnabled(numbers)) << "two items or more";
    FrDestroy(chooser);
  }
}

// Both passes must behave alike, whether the pair was never asked for or its counts are 31 seconds
// old. All three lists lock with the query, so the choice cannot change while its answer is
// awaited.
TEST_F(UiCtlDistrictTest, OpeningWithoutFreshCountsAsksOnceAndLocksUntilTheirEvent) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "stale" : "unknown");
    // The second pass takes another map, since the first has left fresh counts for its own.
    const uint32_t map = stale ? kUiDistMap + 1 : kUiDistMap;
    if (stale) {
      Known(map, 2, 1, 0);
      AdvanceMs(31000);
    }
    // Known has asked a query in the stale pass; clearing leaves only what the press causes.
    counts->queries.clear();
    const FrId chooser = MakeChooser();
    Set(chooser, {map, 2, 9, 0});
    const FrId numbers = List(chooser, UI_CTL_DISTRICT_NUMBERS);
    EXPECT_EQ(Enabled(chooser), (std::vector<bool>{true, true, true}));

    PressOpen(chooser);
    EXPECT_FALSE(CtlDropListIsOpen(numbers));
    ASSERT_EQ(counts->queries.size(), 1u);
    EXPECT_EQ(counts->queries[0].map, map);
    EXPECT_EQ(counts->queries[0].territory, 2);
    EXPECT_EQ(Enabled(chooser), (std::vector<bool>{false, false, false}));

    // Counts of other pairs change nothing.
    Known(map + 10, 2, 4, 0);
    Known(map, 3, 4, 0);
    EXPECT_EQ(Enabled(chooser), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(CtlDropListIsOpen(numbers));

    Reply(map, 2, 0, 0, 1);  // language 9 counts 9
    EXPECT_EQ(Enabled(chooser), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(CtlDropListIsOpen(numbers));
    EXPECT_EQ(Values(numbers), (UiDistValues{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Fresh counts: the list opens again at once, without a query.
    CtlDropListClose(numbers);
    // The two foreign pairs above were requested through Known and so added queries; they are
    // cleared before checking that the next press adds none.
    counts->queries.clear();
    PressOpen(chooser);
    EXPECT_TRUE(counts->queries.empty());
    EXPECT_TRUE(CtlDropListIsOpen(numbers));
    EXPECT_EQ(Enabled(chooser), (std::vector<bool>{true, true, true}));
    FrDestroy(chooser);
  }
}

// A failed count query used to leave the lists locked for good.
TEST_F(UiCtlDistrictTest, AFailedCountQueryUnlocksAndOpensWithWhatIsKnown) {
  const FrId chooser = MakeChooser();
  Set(chooser, {kUiDistMap, 2, 9, 0});
  PressOpen(chooser);
  ASSERT_EQ(counts->queries.size(), 1u);
  ASSERT_EQ(Enabled(chooser), (std::vector<bool>{false, false, false}));
  // Result 7 marks the query as failed. The record still carries counts, 4 + 9 = 13 for language
  // 9, but they must not be used: the list opens with "any" and number 1.
  Reply(kUiDistMap, 2, 7, 4);
  EXPECT_EQ(Enabled(chooser), (std::vector<bool>{true, true, true}));
  const FrId numbers = List(chooser, UI_CTL_DISTRICT_NUMBERS);
  EXPECT_TRUE(CtlDropListIsOpen(numbers));
  EXPECT_EQ(Values(numbers), (UiDistValues{0, 1}));
}

// Either button sends exactly one report and then closes the chooser, so the loop destroys nothing
// itself. The travel style alters the accept caption but not the report.
TEST_F(UiCtlDistrictTest, AcceptAndCancelNotifyAndCloseTheChooser) {
  struct Case {
    uint32_t style;
    int32_t button;
    std::u16string acceptCaption;
    std::vector<Report> reports;
  };
  const DistrictChoice chosen = {kUiDistMap, 2, 9, 0};
  const Case cases[] = {
      {0, UI_CTL_DISTRICT_ACCEPT, u"Text 35", {{UI_CTL_DISTRICT_NOTIFY_ACCEPT, chosen}}},
      {UI_CTL_DISTRICT_TRAVEL, UI_CTL_DISTRICT_ACCEPT, u"Text 687", {{UI_CTL_DISTRICT_NOTIFY_ACCEPT, chosen}}},
      {0, UI_CTL_DISTRICT_CANCEL, u"Text 35", {{UI_CTL_DISTRICT_NOTIFY_CANCEL, {}}}},
  };
  for (const Case& c : cases) {
    // Joins button and style in one number for the failure message; the last digit is 1 when a
    // style is set.
    SCOPED_TRACE(c.button * 10 + (c.style != 0));
    const FrId chooser = MakeChooser(c.style);
    EXPECT_TRUE(FrTestStyle(chooser, FR_STYLE_POPUP));
    EXPECT_TRUE(FrHasHandler(chooser, UiCtlDlgProc));
    EXPECT_EQ(TextSentToDraw(FrGetChild(chooser, UI_CTL_DISTRICT_ACCEPT), 79), c.acceptCaption);
    EXPECT_EQ(TextSentToDraw(FrGetChild(chooser, UI_CTL_DISTRICT_CANCEL), 79), u"Text 24");
    Set(chooser, chosen);
    // Leaves only the button's own report to compare, without any from setting the choice.
    reports.clear();
    Click(FrGetChild(chooser, c.button));
    EXPECT_EQ(reports, c.reports);
    EXPECT_FALSE(FrExists(chooser));
  }
}

// A refused choice must change nothing at all, neither part of the selection nor the map. The
// chooser first gets a valid choice, territory 2, language 9, district 3, and each bad one is then
// tried over it.
TEST_F(UiCtlDistrictTest, ServerChoicesTheListsCannotShowAreLoggedAndLeaveThem) {
  // A current territory of no region: the fill starts from the first region
  // offered (logged), and the set choice's region is selected over it.
  UiDistrictSetTerritories(0, 7);
  Known(kUiDistMap, 2, 4, 0);
  const FrId chooser = MakeChooser();
  // Discards the lines written so far, so the message looked for next stems from Set.
  TakeLog();
  Set(chooser, {kUiDistMap, 2, 9, 3});
  EXPECT_TRUE(Logged("current territory 7"));
  EXPECT_EQ(Selected(List(chooser, UI_CTL_DISTRICT_REGIONS)), 4);

  struct Case {
    DistrictChoice choice;
    const char* logged;
  };
  // The bad choices name another map for which no counts are known. Had the chooser taken over
  // just the map, the number list would shrink to 0 and 1 instead of staying at 0 to 4.
  const Case cases[] = {
      {{kUiDistMap + 1, 9, 0, 0}, "unknown territory 9"},
      {{kUiDistMap + 1, 2, 1, 0}, "language 1 in territory 2"},
      {{kUiDistMap + 1, -2, 3, 0}, "language 3 in territory -2"},
      {{kUiDistMap + 1, 0, 0, -1}, "district -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Set(chooser, c.choice);
    EXPECT_TRUE(Logged(c.logged));
    const UiDistrictSelection sel = UiCtlDistrictChooserSelection(chooser);
    EXPECT_EQ((std::vector<int32_t>{sel.territory, sel.language, sel.district}), (std::vector<int32_t>{2, 9, 3}));
    EXPECT_EQ(Values(List(chooser, UI_CTL_DISTRICT_NUMBERS)), (UiDistValues{0, 1, 2, 3, 4}));
  }
  // The map stayed too: a change reports the first choice's map.
  reports.clear();
  Choose(List(chooser, UI_CTL_DISTRICT_NUMBERS), 4);
  EXPECT_EQ(reports, (std::vector<Report>{{UI_CTL_DISTRICT_NOTIFY_CHANGED, {kUiDistMap, 2, 9, 4}}}));
}

// Positions are checked edge against edge, with y growing upwards: a list's lower edge y0 may not
// lie below the buttons' upper edge y1.
TEST_F(UiCtlDistrictTest, ButtonsSitBottomRightWithTheListsAboveThemDistrictRightmost) {
  const FrId chooser = MakeChooser();
  Set(chooser, {kUiDistMap, 2, 9, 0});
  Frame();
  // Turns position and size into the four edges of the frame.
  auto box = [](FrId f) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return FrRect{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  };
  const FrRect accept = box(List(chooser, UI_CTL_DISTRICT_ACCEPT)), cancel = box(List(chooser, UI_CTL_DISTRICT_CANCEL));
  const FrRect numbers = box(List(chooser, UI_CTL_DISTRICT_NUMBERS));
  const FrRect languages = box(List(chooser, UI_CTL_DISTRICT_LANGUAGES));
  const FrRect regions = box(List(chooser, UI_CTL_DISTRICT_REGIONS));
  EXPECT_FLOAT_EQ(accept.x1, cancel.x0) << "accept, then cancel at the right";
  EXPECT_FLOAT_EQ(cancel.y0, accept.y0);
  EXPECT_FLOAT_EQ(numbers.x1, cancel.x1) << "both at the right edge";
  for (const FrRect& list : {numbers, languages, regions}) EXPECT_GE(list.y0, std::max(accept.y1, cancel.y1));
  EXPECT_FLOAT_EQ(languages.x1, numbers.x0);
  EXPECT_FLOAT_EQ(regions.x1, languages.x0);
  EXPECT_FLOAT_EQ(regions.x0, 0) << "the region list takes the rest";
  EXPECT_GT(accept.x1 - accept.x0, 99.0f) << "buttons at least 100 wide";

  // The preferred size counts each list at the widest it has been, the
  // hidden language list included.
  float widths[3] = {}, tallest = 0;
  auto measure = [&] {
    // Uses the id as index, which needs the ids of numbers, languages and regions to follow one
    // another; a gap would write past the three entries.
    for (int32_t id = UI_CTL_DISTRICT_NUMBERS; id <= UI_CTL_DISTRICT_REGIONS; ++id) {
      const Vec2 size = FrGetPreferredSize(List(chooser, id), {0, 0});
      widths[id - UI_CTL_DISTRICT_NUMBERS] = std::max(widths[id - UI_CTL_DISTRICT_NUMBERS], size.x);
      tallest = std::max(tallest, size.y);
    }
  };
  // Measured once with the language list visible and again after the international region hides
  // it, so both states count towards the maxima.
  measure();
  Choose(List(chooser, UI_CTL_DISTRICT_REGIONS), UI_DISTRICT_REGION_INTL);
  Frame();
  measure();
  EXPECT_FALSE(FrIsVisible(List(chooser, UI_CTL_DISTRICT_LANGUAGES)));
  EXPECT_FLOAT_EQ(box(List(chooser, UI_CTL_DISTRICT_REGIONS)).x1, box(List(chooser, UI_CTL_DISTRICT_NUMBERS)).x0)
      << "the region list takes the language list's room";
  const Vec2 a = FrGetPreferredSize(List(chooser, UI_CTL_DISTRICT_ACCEPT), {0, 0});
  const Vec2 b = FrGetPreferredSize(List(chooser, UI_CTL_DISTRICT_CANCEL), {0, 0});
  // Entries 0 and 2 are the margins across, 1 and 3 those up and down; they are taken off so that
  // only the content is compared.
  const std::array<float, 4> margins = MarginsOf(chooser);  // the dialog frame's
  const Vec2 preferred = FrGetPreferredSize(chooser, {0, 0});
  const float lists = widths[0] + widths[1] + widths[2];
  // Makes sure the next check really tests the lists: if the buttons were wider, they could decide
  // the width instead.
  EXPECT_GT(lists, a.x + b.x) << "the lists are the wider part here";
  EXPECT_FLOAT_EQ(preferred.x - margins[0] - margins[2], lists);
  // The height stacks one row of lists on one row of buttons, so the tallest of each row counts.
  EXPECT_FLOAT_EQ(preferred.y - margins[1] - margins[3], tallest + std::max(a.y, b.y));
}

}  // namespace

// The tournament party list: the stage, the pairing into categories and
// rows, the rows' cells, and the categories the list shows for a group.
#include "Base/rtl/StrApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmTournKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A party record built in code: opponent index (-1 none), active flag, state.
MsCliBracketItem AtnTestParty(int32_t opponent, uint32_t active = 1, uint32_t state = 2) {
  // Zeroing the record first leaves the fields not set below at 0, so a case differs from another
  // only in opponent, active flag and state.
  MsCliBracketItem p{};
  // The index is not range-checked here, which lets a case name an opponent outside its group,
  // such as 9 among four parties.
  p.value = opponent < 0 ? ATN_NO_OPPONENT : uint32_t(opponent);
  p.values[13] = active;
  p.values[15] = state;
  return p;
}

// Flattens the rows into one string, so a single comparison checks their number, order and
// contents, and a failure prints the whole list.
std::string AtnTestRows(const std::vector<AtnRow>& rows) {
  std::string out;
  for (const AtnRow& r : rows)
    out += (out.empty() ? "" : " ") + std::to_string(r.category) + "/" + std::to_string(r.value) + "/" +
           std::to_string(r.party);
  return out;
}

// In state 2 the counter decides between stages 1 and 2: 0 gives 1, and 3 of 4 gives 2. The two
// rows of stage 3 have the counter at its limit and past it.
TEST(AtnStageTest, StateCounterAndLimit) {
  struct Case {
    uint32_t state, counter, limit, stage;
  };
  const Case cases[] = {
      {1, 3, 4, 0},  // before the start, whatever the counter
      {2, 0, 4, 1},
      {2, 3, 4, 2},
      {3, 4, 4, 3},
      {4, 9, 4, 3},
  };
  for (const Case& c : cases) {
    MsCliTournament t{};
    t.words[ATN_T_STATE] = c.state, t.words[ATN_T_PROGRESS_COUNTER] = c.counter, t.words[ATN_T_PROGRESS_LIMIT] = c.limit;
    EXPECT_EQ(AtnTournStage(t), c.stage) << c.state << " " << c.counter << " " << c.limit;
  }
}

// Two parties pair only when each names the other and they are not both in state 5. A row's value
// is 0 or 1 for the first and second party of a pair, 2 or 3 in the next pair's band, and 4 for a
// party alone. Three pairs therefore give 0 1, 2 3, 0 1. Pairs come first, ordered here by their
// lower index, and the parties left over follow.
TEST(AtnPairPartiesTest, PairsSinglesAndCategories) {
  struct Case {
    const char* what;
    std::vector<MsCliBracketItem> parties;
    // The stage picks the categories: 0, 1 and 3 give category 0, 1 and 2 alone, while stage 2
    // gives category 1 and then category 2, so an active party appears twice. Pair mode pairs
    // category 1 at stages 1 and 2, but category 2 only at stage 3.
    uint32_t stage, mode;
    std::string rows;  // category/value/party
  };
  const Case cases[] = {
      {"three pairs alternate their bands",
       {AtnTestParty(1), AtnTestParty(0), AtnTestParty(3), AtnTestParty(2), AtnTestParty(5), AtnTestParty(4)}, 1, ATN_MODE_PAIRS,
       "1/0/0 1/1/1 1/2/2 1/3/3 1/0/4 1/1/5"},
      {"both in state 5 stay apart", {AtnTestParty(1, 1, 5), AtnTestParty(0, 1, 5)}, 1, ATN_MODE_PAIRS, "1/4/0 1/4/1"},
      {"one in state 5 still pairs", {AtnTestParty(1, 1, 5), AtnTestParty(0, 1, 2)}, 1, ATN_MODE_PAIRS, "1/0/0 1/1/1"},
      {"an opponent that does not name it back: alone, after the pairs",
       {AtnTestParty(2), AtnTestParty(3), AtnTestParty(-1), AtnTestParty(1)}, 1, ATN_MODE_PAIRS, "1/0/1 1/1/3 1/4/0 1/4/2"},
      {"an index outside the group and one naming itself: alone (no crash, no double)",
       {AtnTestParty(9), AtnTestParty(1), AtnTestParty(3), AtnTestParty(2)}, 1, ATN_MODE_PAIRS, "1/0/2 1/1/3 1/4/0 1/4/1"},
      {"inactive parties leave category 1, stay in category 2",
       {AtnTestParty(-1, 0), AtnTestParty(-1)}, 2, ATN_MODE_ONE_BY_ONE, "1/4/1 2/4/0 2/4/1"},
      {"stage 2 pairs category 1, lists category 2 alone", {AtnTestParty(1), AtnTestParty(0)}, 2, ATN_MODE_PAIRS,
       "1/0/0 1/1/1 2/4/0 2/4/1"},
      {"stage 0: category 0 only, alone, inactive too", {AtnTestParty(1, 0), AtnTestParty(0)}, 0, ATN_MODE_PAIRS, "0/4/0 0/4/1"},
      {"stage 3 pairs into category 2", {AtnTestParty(1, 0), AtnTestParty(0)}, 3, ATN_MODE_PAIRS, "2/0/0 2/1/1"},
      {"one by one keeps the group's order", {AtnTestParty(1), AtnTestParty(0)}, 3, ATN_MODE_ONE_BY_ONE, "2/4/0 2/4/1"},
  };
  for (const Case& c : cases) {
    std::vector<const MsCliBracketItem*> ptrs;
    // The reference is needed: a loop variable taken by value would leave every pointer aimed at a
    // copy that is gone. A row's party number is the position in this array.
    for (const MsCliBracketItem& p : c.parties) ptrs.push_back(&p);
    EXPECT_EQ(AtnTestRows(AtnPairParties(ptrs.data(), uint32_t(ptrs.size()), c.stage, c.mode)), c.rows) << c.what;
  }
}

class AtnPartyListTest : public GmTournKit {};

// Category 1 reads values 6 to 11, the others values 0 to 5. With the numbers filled in below,
// category 1 shows 17 and 18 with their sum 35, and the others 11 and 12 with 23. Serial 0 gets a
// text of its own instead of a number.
TEST_F(AtnPartyListTest, Cells) {
  MsCliBracketItem p{};
  StrCopyW(p.name, u"Elm", MS_CLI_BRACKET_NAME_CHARS);
  p.serial = 3;
  for (uint32_t i = 0; i < 12; ++i) p.values[i] = 10 + i;  // all: 10..15, round: 16..21
  p.values[15] = 5;
  struct Case {
    const char* what;
    const char16_t* tag;
    uint32_t shown, serial, f, category, stage;
    std::vector<std::string> cells;
    uint32_t colour;
  };
  const Case cases[] = {
      {"with a tag and a shown number, category 1", u"EG", 9, 3, 7, 1, 1,
       {"61757{10:2654{7:\"Elm\",8:\"EG\"},1:9}", "4{1:3}", "59857{1:35,2:17,3:18}", "59855{1:21,7:\"007\"}",
        "63121{}"},
       ATN_CELL_NORMAL},
      {"no tag, the stage suffix, category 2 at stage 2 dimmed; a long F is whole", u"", 0, 0, 1234, 2, 2,
       {"64873{10:8{7:\"Elm\"}}", "63455{}", "59857{1:23,2:11,3:12}", "59855{1:15,7:\"1234\"}", "63121{}"},
       ATN_CELL_DIMMED},
      {"before the start: the bare name", u"", 0, 1, 0, 0, 0,
       {"8{7:\"Elm\"}", "4{1:1}", "59857{1:23,2:11,3:12}", "59855{1:15,7:\"000\"}", "63121{}"}, ATN_CELL_NORMAL},
  };
  for (const Case& c : cases) {
    StrCopyW(p.tag, c.tag, MS_CLI_BRACKET_TAG_CHARS);
    p.values[12] = c.shown, p.serial = c.serial;
    // This replaces the fifth value of the six the category reads, and it must come after the
    // fill. The cell pads it to three digits, so 7 shows as 007.
    p.values[c.category == 1 ? 10 : 4] = c.f;
    const AtnCells cells = AtnPartyCells(p, c.category, c.stage);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(GmTextSpy(cells.text[i].c_str()), c.cells[i]) << c.what << " cell " << i;
    EXPECT_EQ(cells.colour, c.colour) << c.what;
  }
  // Every state has its text; others show none.
  const uint32_t texts[] = {100298, 61760, 61761, 61762, 61763, 63121, 63126, 61764,
                            61765,  63123, 63122, 100298, 63125, 63247, 100298};
  // States 0, 11 and 14 share the text 100298; 14 also checks a state beyond the last one with its
  // own text.
  for (uint32_t s = 0; s < 15; ++s) EXPECT_EQ(AtnPartyStateText(s), texts[s]) << s;
}

// Counter 2 of 4 in state 2 is stage 2, the stage that shows both categories.
TEST_F(AtnPartyListTest, CategoriesFollowStageAndPreferences) {
  Tourn({.id = 1, .limit = 4, .counter = 2, .groups = 1, .state = 2});
  Group(1, 1, {{.opponent = 1}, {.opponent = 0}, {.active = 0}});
  PrSetBool(ATN_PREF_CLOSED_ALL, 1);
  Open();
  FrSendMsg(window, 70, 1, 0);
  Frame();
  EXPECT_EQ(Categories(), (std::vector<std::string>{"1", "2 closed"})) << "preference 1 closes category 2";
  const FrId items = CtlViewGetContent(FrGetChild(ViewChild(ATN_VIEW_PARTIES), ATN_PLIST_VIEW));
  const FrId round = CtlFrameListGetItem(items, 1);

  // Closing category 1 by its header stores the negated state; the window opened again keeps it.
  FrNotifyParent(FrGetChild(round, ATN_CAT_HEADER), 6, 0, 0);
  EXPECT_EQ(PrGetBool(ATN_PREF_CLOSED_ROUND), 1u);
  EXPECT_FALSE(FrIsVisible(FrGetChild(round, ATN_CAT_ROWS)));
  // The new window has only the stored preferences to go by. Category 2 is still closed because
  // its preference was set at the start and not touched since.
  Close();
  Open();
  FrSendMsg(window, 70, 1, 0);
  Frame();
  EXPECT_EQ(Categories(), (std::vector<std::string>{"1 closed", "2 closed"}));
}

TEST_F(AtnPartyListTest, AnEmptyGroupShowsItsMessage) {
  struct Case {
    uint32_t state, counter, text;
  };
  for (const Case& c : {Case{1, 0, ATN_TEXT_EMPTY_BEFORE}, Case{2, 1, ATN_TEXT_EMPTY_AFTER}}) {
    // The tournament announces one group, but no Group call gives it parties, so the list has
    // nothing to show.
    Tourn({.id = 1, .counter = c.counter, .groups = 1, .state = c.state});
    Open();
    FrSendMsg(window, 70, 1, 0);
    Frame();
    const FrId list = ViewChild(ATN_VIEW_PARTIES);
    EXPECT_FALSE(FrIsVisible(FrGetChild(list, ATN_PLIST_VIEW)));
    const FrId empty = FrGetChild(list, ATN_PLIST_EMPTY);
    EXPECT_TRUE(FrIsVisible(empty));
    EXPECT_EQ(TextOf(CtlViewGetContent(empty)), std::to_string(c.text) + "{}");
    Close();
  }
}

// Parties 0 and 1 form a pair and party 2 stands alone. Paired rows are indented by 11, with a gap
// of 4 above the first and below the second, so they are 36 high against 32 for the single row.
TEST_F(AtnPartyListTest, RowGeometry) {
  Tourn({.id = 1, .limit = 4, .counter = 1, .groups = 1, .state = 2});
  Group(1, 1, {{.opponent = 1}, {.opponent = 0}, {.opponent = -1}});
  Open();
  FrSendMsg(window, 70, 1, 0);
  Frame();
  const FrId items = CtlViewGetContent(FrGetChild(ViewChild(ATN_VIEW_PARTIES), ATN_PLIST_VIEW));
  const FrId rows = FrGetChild(CtlFrameListGetItem(items, 1), ATN_CAT_ROWS);
  struct Case {
    int32_t row;
    FrRect margins;  // left, bottom, right, top
  };
  const Case cases[] = {{1, {11, 0, 0, 4}}, {2, {11, 4, 0, 0}}, {3, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    const FrId row = CtlFrameListGetItem(rows, c.row);
    ASSERT_NE(row, 0u) << c.row;
    const FrRect m = FrGetMargins(row);
    EXPECT_EQ(m.x0, c.margins.x0) << c.row;
    EXPECT_EQ(m.y0, c.margins.y0) << c.row;
    EXPECT_EQ(m.y1, c.margins.y1) << c.row;
    EXPECT_EQ(FrGetPreferredSize(row, Vec2{400, 0}).y, ATN_ROW_HEIGHT + m.y0 + m.y1) << "32 and the margins";
  }
  // Cells 1, 4, 2 and 3 are 40, 100, 80 and 80 wide, two apart.
  const FrId row = CtlFrameListGetItem(rows, 3);
  Vec2 pos[5], size[5];
  for (int32_t i = 0; i < 5; ++i) FrGetGeometry(FrGetChild(row, i), &pos[i], &size[i], nullptr, nullptr);
  EXPECT_EQ(size[1].x, 40);
  EXPECT_EQ(size[4].x, 100);
  EXPECT_EQ(size[2].x, 80);
  EXPECT_EQ(size[3].x, 80);
  // Child numbers do not follow the order on screen: from the left, cell 3 comes before 2 and 2
  // before 4, while cell 1 stands before 0. Cell 3 thus starts 164 left of cell 4, two widths of
  // 80 and two gaps of 2.
  EXPECT_EQ(pos[2].x + 80 + 2, pos[4].x);
  EXPECT_EQ(pos[3].x + 80 + 2, pos[2].x);
  EXPECT_EQ(pos[1].x + 40 + 2, pos[0].x);
}

}  // namespace

// The attributes window's titles page: the order of the titles, their
// progress bars and labels, the tier texts and tooltips, the check button's
// requests and the rows' separators.
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "support/gameui/GmAttribKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kTop = ATTRIB_TITLE_TOP;

class AttribTitlesTest : public GmAttribKit {
 protected:
  void SetUp() override {
    GmAttribKit::SetUp();
    // Tiers: 0 none yet, 1 and 2 ranked, 3 ranked without a name.
    Tier(0, 0, "");
    Tier(1, 1, "Novice");
    Tier(2, 2, "Adept");
    Tier(3, 3, "");
  }
  FrId TitleList() const { return CtlViewGetContent(FrGetChild(Page(ATTRIB_PAGE_TITLES), 0)); }
  FrId Row(uint32_t title) const { return CtlFrameListGetItem(TitleList(), int32_t(title)); }
  FrId Check(uint32_t title) const { return FrGetChild(Row(title), ATTRIB_TROW_CHILD_CHECK); }
  void ShowTitles() {
    FrSendMsg(FrGetChild(Pages(), ~ATTRIB_PAGE_TITLES), 70, 0, 0);
    Frame();
  }
};

// {flags, points, tier, start, next tier, next points, lowest, rank}
TEST_F(AttribTitlesTest, TheOrderOfTwoTitles) {
  const AttribTitle top{0, 500, 2, 400, 3, kTop, 0, 2};
  const AttribTitle rank2Half{0, 150, 2, 100, 3, 200, 0, 2};
  const AttribTitle rank2Quarter{0, 125, 2, 100, 3, 200, 0, 2};
  const AttribTitle rank1{0, 150, 1, 100, 2, 200, 0, 1};
  const AttribTitle perMille{ATTRIB_TITLE_PER_MILLE, 900, 2, 0, 3, 1000, 0, 2};
  const AttribTitle noTier{0, 50, 0, 0, 1, 100, 0, 0};
  struct Case {
    const char* what;
    AttribTitle a, b;
    bool after;
  };
  const Case cases[] = {
      {"the one at its top tier first", rank2Half, top, true},
      {"... either way round", top, rank2Half, false},
      {"no tier after group 0", noTier, rank2Half, true},
      {"no tier after group 1", noTier, perMille, true},
      {"group 0 before group 1", rank2Half, perMille, false},
      {"group 1 after group 0", perMille, rank2Half, true},
      {"the higher rank first", rank1, rank2Half, true},
      {"the greater fraction first", rank2Quarter, rank2Half, true},
      {"... either way round", rank2Half, rank2Quarter, false},
      {"equal in everything: a after b", rank2Half, rank2Half, true},
  };
  for (const Case& c : cases) EXPECT_EQ(AttribTitleAfter(c.a, c.b), c.after) << c.what;
}

TEST_F(AttribTitlesTest, TheProgressOfATitle) {
  struct Case {
    const char* what;
    uint32_t flags, points, start, next;
    AttribTitleProgress progress;
  };
  const Case cases[] = {
      {"per mille, capped", ATTRIB_TITLE_PER_MILLE, 1200, 0, 2000, {1000, 1000}},
      {"per mille", ATTRIB_TITLE_PER_MILLE, 300, 100, 2000, {300, 1000}},
      {"the top tier", 0, 1200, 1000, kTop, {1, 1}},
      {"within the tier", 0, 1200, 1000, 2000, {200, 1000}},
      {"points below the tier's start", 0, 900, 1000, 2000, {0, 1000}},
      {"a goal not above the start", 0, 900, 1000, 1000, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AttribTitleProgress p = AttribTitleProgressOf({c.flags, c.points, 1, c.start, 2, c.next, 0, 1});
    EXPECT_EQ(p.value, c.progress.value);
    EXPECT_EQ(p.maximum, c.progress.maximum);
  }
}

TEST_F(AttribTitlesTest, ThePageListsTheTitlesInOrderWithTheirTexts) {
  Title(3, {0, 150, 1, 100, 2, 200, 0, 0}, "Trk");
  Title(5, {0, 500, 2, 400, 3, kTop, 0, 0}, "Chmp");
  Title(7, {0, 50, 0, 0, 1, 100, 0, 0}, "Wand");
  Title(9, {ATTRIB_TITLE_GOAL_LABEL, 130, 1, 100, 2, 200, 0, 0}, "Goal");
  Open();
  ShowTitles();
  // Top tier, then rank 1 by fraction (title 3's half before title 9's 30 of 100), no tier last.
  EXPECT_EQ(ShownRows(TitleList()), (std::vector<int32_t>{5, 3, 9, 7}));
  // The top tier's bar is full; the title without a tier names the title.
  EXPECT_EQ(Bar(FrGetChild(Row(5), ATTRIB_TROW_CHILD_BAR)), "1/1");
  EXPECT_EQ(Bar(FrGetChild(Row(3), ATTRIB_TROW_CHILD_BAR)), "50/100");
  EXPECT_EQ(TextOf(FrGetChild(Row(5), ATTRIB_TROW_CHILD_TIER)), "8{7:\"Adept\"}");
  EXPECT_EQ(TextOf(FrGetChild(Row(7), ATTRIB_TROW_CHILD_TIER)),
            "30909{10:" + std::to_string(ConstGetTitle(7)->nameId) + "{}}");
  // Labels: the title's label string with the points, or the points against the goal.
  EXPECT_EQ(GmTextSpy(AttribTitleLabel(3)), "8{10:4{1:150}}");
  EXPECT_EQ(GmTextSpy(AttribTitleLabel(9)), "8{10:32924{1:130,2:200}}");
  // The last shown row alone has no separator.
  for (uint32_t title : {5u, 9u, 3u})
    EXPECT_NE(FrGetChild(Row(title), ATTRIB_TROW_CHILD_SEPARATOR), 0u) << title;
  EXPECT_EQ(FrGetChild(Row(7), ATTRIB_TROW_CHILD_SEPARATOR), 0u);
  // A new title arrives as a row below the others: the former last gets its separator.
  Title(11, {0, 10, 0, 0, 1, 100, 0, 0}, "Late");
  EXPECT_EQ(ShownRows(TitleList()), (std::vector<int32_t>{5, 3, 9, 7, 11}));
  EXPECT_NE(FrGetChild(Row(7), ATTRIB_TROW_CHILD_SEPARATOR), 0u);
  EXPECT_EQ(FrGetChild(Row(11), ATTRIB_TROW_CHILD_SEPARATOR), 0u);
}

TEST_F(AttribTitlesTest, TheCheckButtonAsksToDisplayTheTitleAndTheServersAnswerReSorts) {
  Title(3, {0, 150, 1, 100, 2, 200, 0, 0});
  Title(5, {0, 180, 1, 100, 2, 200, 0, 0});
  Title(6, {0, 140, 1, 100, 2, 200, 2, 0});  // below its lowest displayable tier
  Displayed(1);
  Open();
  ShowTitles();
  EXPECT_FALSE(FrIsVisible(Check(6))) << "tier 1 below the lowest displayable tier 2";
  SentWords();
  FrSendMsg(Check(3), 70, 0, 0);  // unchecks: tier 1 is displayed
  EXPECT_EQ(SentOf(95).size(), 1u);
  FrSendMsg(Check(3), 70, 0, 0);
  const auto shown = SentOf(94);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::vector<uint32_t>{3});
  // The server's answer: title 3 gains points and moves before title 5.
  EXPECT_EQ(ShownRows(TitleList()), (std::vector<int32_t>{5, 3, 6}));
  Send(246, {{1, "3"}, {2, "190"}});
  EXPECT_EQ(ShownRows(TitleList()), (std::vector<int32_t>{3, 5, 6}));
}

TEST_F(AttribTitlesTest, TheTooltipNamesTheNextTierOrTheTopTiersDescription) {
  Title(3, {0, 150, 1, 100, 2, 200, 0, 0});
  Title(5, {0, 500, 2, 400, 3, kTop, 0, 0});
  Title(6, {0, 150, 1, 100, 2, 200, 2, 0});
  Title(8, {0, 250, 2, 200, 3, 300, 0, 0});  // tier 3 has no name
  const uint32_t logged = uint32_t(log.Lines().size());
  const std::string adept = "8{7:\"Adept\"}";
  EXPECT_EQ(GmTextSpy(AttribTitleTipText(3)), "8{10:" + adept + ",11:4{1:200}}");
  EXPECT_EQ(GmTextSpy(AttribTitleTipText(5)), "27531{10:" + adept + ",11:8{7:\"Tip\"}}");
  EXPECT_EQ(GmTextSpy(AttribTitleTipText(6)), "8{10:" + adept + ",11:4{1:200}}+7{}+32619{10:" + adept + "}");
  EXPECT_EQ(GmTextSpy(AttribTitleTipText(8)), "8{10:3{},11:4{1:300}}");
  EXPECT_EQ(log.Lines().size(), logged + 1) << "one line for the missing name";
}

}  // namespace

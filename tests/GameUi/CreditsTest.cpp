// The credits: the table's rows by chapter, a block's texts split into its
// single- and two-column children, the dialog's chapter list and the roll.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Feats/FeatsApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the credits from the table up: the rows of a chapter, the splitting of texts inside one
// block, and the whole window as a dialog with a chapter list and as a roll moved by the fake
// clock. A chapter is chosen by sending CREDITS_MSG_CHAPTER, and the list then holds a block for
// each row, under the row's table index plus one. The open window's id is kept in window_, which
// the clean-up relies on. This constant fills the text fields of a row that should give a block no
// heading.
constexpr uint32_t kNone = 100298;

class CreditsTest : public GmUiKit {
 protected:
  void TearDown() override {
    // A roll destroys its own window at the end, so the id may be stale and is checked first.
    if (window_ && FrExists(window_)) FrDestroy(window_);
    GmUiKit::TearDown();
  }
  // Every row CreditsRowNext answers for a chapter, as table indexes.
  static std::vector<uint32_t> RowsOf(uint32_t chapter) {
    std::vector<uint32_t> out;
    uint32_t cursor = 0;
    while (CreditsRowNext(chapter, &cursor)) out.push_back(cursor - 1);
    return out;
  }
  // The ids of a frame's children, in id order.
  static std::vector<int32_t> Children(FrId frame) {
    std::vector<int32_t> ids;
    // Single-column and two-column children have separate id ranges, and only the first eight ids
    // of each are looked at.
    for (int32_t id = 0; id < 8; ++id)
      if (FrGetChild(frame, id)) ids.push_back(id);
    for (int32_t id = CREDITS_BLOCK_TWO; id < CREDITS_BLOCK_TWO + 8; ++id)
      if (FrGetChild(frame, id)) ids.push_back(id);
    return ids;
  }
  FrId Block(const ConstCreditRec& row) {
    window_ = view().Open(int32_t(GM_CHILD_WINDOW_FIRST) + 12, CreditsOwnProc, 0, 0x20, u"Credits");
    // The row goes in by address as the creation parameter; the caller's row outlives the block.
    return FrCreate(window_, 0, 50, CreditsCategoryProc, reinterpret_cast<uintptr_t>(&row), nullptr);
  }
  FrId window_ = 0;
};

TEST_F(CreditsTest, RowsByChapterInTableOrder) {
  struct Case {
    uint32_t chapter;
    uint32_t count, first;
  };
  // The chapters lie one after another in the table: 41 rows put chapter 3 at 41, and 41 + 85 =
  // 126 is where chapter 4 starts. Chapters without rows give an empty list.
  const Case cases[] = {{1, 0, 0}, {2, 41, 0}, {3, 85, 41}, {4, 83, 126}, {5, 0, 0}, {9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chapter);
    const std::vector<uint32_t> rows = RowsOf(c.chapter);
    ASSERT_EQ(rows.size(), c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(rows[i], c.first + i);
  }
}

// Splitting, as one table {single-column text?, area, texts in turn} -> the
// block's children after the last text.
TEST_F(CreditsTest, TextsSplitIntoTheirAreas) {
  struct Case {
    const char* what;
    bool hasSingle;
    int32_t first, limit;
    std::vector<const char16_t*> texts;
    std::vector<int32_t> children;
  };
  // Each token takes the next id of its area, so "A;B;C;D" in two columns gives 0x1000003 to
  // 0x1000006. A lone token moves to the single area only when the block has no single text, which
  // hasSingle tells.
  const Case cases[] = {
      {"three single-column lines", true, CREDITS_BLOCK_SINGLE, CREDITS_BLOCK_SINGLE_LIMIT, {u"A;B;C"}, {2, 3, 4}},
      {"two columns of two", false, CREDITS_BLOCK_TWO, CREDITS_BLOCK_TWO_LIMIT, {u"A;B;C;D"},
       {0x1000003, 0x1000004, 0x1000005, 0x1000006}},
      {"a lone two-column token without a single text: centred", false, CREDITS_BLOCK_TWO, CREDITS_BLOCK_TWO_LIMIT,
       {u"A"}, {2}},
      {"a lone two-column token beside a single text stays", true, CREDITS_BLOCK_TWO, CREDITS_BLOCK_TWO_LIMIT, {u"A"},
       {0x1000003}},
      {"a shorter text after a longer destroys the rest", true, CREDITS_BLOCK_SINGLE, CREDITS_BLOCK_SINGLE_LIMIT,
       {u"A;B;C;D", u"E;F"}, {2, 3}},
      {"empty tokens are passed over", true, CREDITS_BLOCK_SINGLE, CREDITS_BLOCK_SINGLE_LIMIT, {u";;A;;B;"}, {2, 3}},
  };
  const ConstCreditRec none{2, kNone, kNone, kNone, kNone};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId block = Block(none);
    EXPECT_TRUE(Children(block).empty()) << "no heading, no subheading";
    // The texts go to the same block in turn, so a later one reuses the children: after "A;B;C;D",
    // "E;F" keeps ids 2 and 3 while 4 and 5 go.
    for (const char16_t* t : c.texts) CreditsCategorySetText(block, t, c.first, c.limit, c.hasSingle);
    EXPECT_EQ(Children(block), c.children);
    // Block() overwrites window_, so each case destroys its window here; the clean-up at the end
    // would find only the last one.
    FrDestroy(window_);
  }
}

TEST_F(CreditsTest, TheDialogOpensOnTheFifthChapterAndShowsAChosenOne) {
  window_ = view().Open(int32_t(GM_CHILD_CREDITS), CreditsProc, 0, 0x1020, u"Credits");
  FrSetRect(window_, Vec2{362, 234}, Vec2{300, 300});
  FrSendMsg(window_, CREDITS_MSG_CHAPTER, 5, 0);
  Frame();
  const FrId chapters = FrGetChild(window_, CREDITS_CHILD_CHAPTERS);
  const FrId list = CtlViewGetContent(FrGetChild(window_, CREDITS_CHILD_LIST));
  ASSERT_TRUE(chapters && list);
  // Selections count from 0, so chapter 5 is entry 4, while an entry's data holds the chapter
  // number itself: entry 2 gives 3.
  EXPECT_EQ(CtlDropListGetSelection(chapters), 4);
  EXPECT_EQ(CtlDropListGetItemData(chapters, 2), 3u);
  EXPECT_FALSE(CtlFrameListGetItem(list, 1)) << "chapter 5 has no rows";

  FrSendMsg(window_, CREDITS_MSG_CHAPTER, 3, 0);
  Frame();
  EXPECT_EQ(CtlDropListGetSelection(chapters), 2);
  EXPECT_TRUE(CtlFrameListGetItem(list, 42)) << "the chapter's first row, table index 41";
  EXPECT_TRUE(CtlFrameListGetItem(list, 126)) << "its last, table index 125";
  // Id 127 would be table index 126, chapter 4's first row, so this shows that the list stops at
  // the chapter's end.
  EXPECT_FALSE(CtlFrameListGetItem(list, 127));
  FrSendMsg(window_, CREDITS_MSG_CHAPTER, 2, 0);
  // No frame runs after the message, so the blocks have to be exchanged while it is handled.
  // Chapter 2 then holds ids 1 to 41.
  EXPECT_FALSE(CtlFrameListGetItem(list, 42)) << "the previous chapter's blocks are gone";
  EXPECT_TRUE(CtlFrameListGetItem(list, 41));
}

// The roll: 16 units a second of the clock; gone once past its limit.
TEST_F(CreditsTest, TheRollMovesWithTimeAndLeavesAtTheEnd) {
  struct Case {
    const char* what;
    uint32_t chapter;
  };
  for (const Case& c : {Case{"an empty chapter", 5}, Case{"chapter 2", 2}}) {
    SCOPED_TRACE(c.what);
    window_ = view().Open(int32_t(GM_CHILD_CREDITS_CHAPTER), CreditsProc, 0, 128, u"Credits");
    FrSendMsg(window_, CREDITS_MSG_CHAPTER, c.chapter, 0);
    Frame();
    const FrId list = FrGetChild(window_, CREDITS_CHILD_LIST);
    Vec2 size{0, 0}, windowSize{0, 0};
    FrGetGeometry(list, nullptr, &size, nullptr, nullptr);
    FrGetGeometry(window_, nullptr, &windowSize, nullptr, nullptr);
    // The roll is over once it has covered the list's height and the window's together, so even an
    // empty chapter takes time to leave.
    const float limit = size.y + windowSize.y;
    const float y0 = FrMapPoint(list, Vec2{0, 0}, 0).y;
    TimeAdvanceFake(1000);
    Frame();
    EXPECT_NEAR(FrMapPoint(list, Vec2{0, 0}, 0).y - y0, 16.0f, 1.0f) << "a second: 16 units";
    // Turns the limit into milliseconds, less the second already spent. At 16 units a second a
    // limit of 800 takes 50000 ms, which leaves 49000. The two advances below then stop 100 ms
    // before the limit and 100 ms after it.
    const uint32_t toEnd = uint32_t(limit / CREDITS_ROLL_PER_MS) - 1000;
    TimeAdvanceFake(toEnd - 100);
    Frame();
    EXPECT_TRUE(FrExists(window_)) << "not yet past the limit";
    TimeAdvanceFake(200);
    Frame();
    EXPECT_FALSE(FrExists(window_)) << "past the list's height and the window's";
    window_ = 0;
  }
}

// The shared window table has to lead to the credits' own procedure, so that callers going through
// it open this window.
TEST_F(CreditsTest, TheSeamSlotAnswersWithTheCredits) { EXPECT_EQ(GmWindows().CreditsProc, CreditsOwnProc); }

// Chapter 3 rolling in the content set's art and words, halfway through:
// headings, subheadings and the two-column blocks crossing the window.
class CreditsGoldenTest : public GmWindowGoldenOn<CreditsTest> {};

TEST_F(CreditsGoldenTest, TheRollHalfway) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  window_ = view().Open(int32_t(GM_CHILD_CREDITS_CHAPTER), CreditsProc, 0, 128, u"Credits");
  FrSendMsg(window_, CREDITS_MSG_CHAPTER, 3, 0);
  Frame();
  // The game view gives the roll the whole screen.
  Vec2 size{0, 0}, screen{0, 0};
  FrGetGeometry(FrGetChild(window_, CREDITS_CHILD_LIST), nullptr, &size, nullptr, nullptr);
  FrGetGeometry(window_, nullptr, &screen, nullptr, nullptr);
  // Half the distance after which the roll ends, so the window still exists when the picture is
  // taken.
  TimeAdvanceFake(uint32_t((size.y + screen.y) / 2 / CREDITS_ROLL_PER_MS));
  Draw();
  ASSERT_TRUE(FrExists(window_));
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CreditsRoll.png", 1024, 768, 4);
}

}  // namespace

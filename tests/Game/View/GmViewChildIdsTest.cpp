#include "Client/Event/GameEventApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Every fixed child has a number of its own, outside the window and
// start-menu icon ranges that the registry fills by kind and entry.
TEST(GmViewChildIds, EveryFixedChildHasANumberOfItsOwnOutsideTheRanges) {
  std::set<uint32_t> seen;
  for (uint32_t id : kGmViewFixedChildIds) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(seen.insert(id).second) << "named twice";
    EXPECT_FALSE(id >= GM_CHILD_WINDOW_FIRST && id <= GM_CHILD_WINDOW_LAST);
    EXPECT_FALSE(id >= GM_CHILD_START_ICON_FIRST && id <= GM_CHILD_START_ICON_LAST);
    EXPECT_LT(id, GM_CHILD_FLOAT_BASE);
  }
  // The hide mask covers every HUD child up to the world map overlay.
  EXPECT_EQ(GM_CHILD_WINDOW_LAST, 74u);
  EXPECT_EQ(GM_CHILD_START_ICON_LAST, 130u);
  EXPECT_LT(GM_CHILD_WORLD_MAP, GM_CHILD_HIDE_MASK_SIZE);
}

// The title labels, the animation monitor and the match overview used to
// share child 0, so whichever came first kept the others out.
TEST(GmViewChildIds, TitleLabelsAnimationMonitorAndMatchOverviewAreApart) {
  EXPECT_EQ(GM_CHILD_TITLE_LABEL, 0u);
  EXPECT_EQ(GM_CHILD_ANIM_MONITOR, 5u);
  EXPECT_EQ(GM_CHILD_MATCH_OVERVIEW, 131u);
}

TEST(GmViewChildIds, ChildIdAddsTheOffsetToItsBase) {
  struct Case {
    uint32_t base, n, id;
  };
  const Case cases[] = {
      {GM_CHILD_WINDOW_FIRST, 0, 18},
      {GM_CHILD_WINDOW_FIRST, 56, 74},
      {GM_CHILD_START_ICON_FIRST, 16, 130},
      {GM_CHILD_FLOAT_BASE, 1, 0x1000001},
      {GM_CHILD_NAME_BASE, 65535, 0x300FFFF},
      {GM_CHILD_PARTY_BASE, GM_CHILD_LABEL_SPAN - 1, 0x4FFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(GmViewChildId(c.base, c.n), c.id) << c.base << " + " << c.n;
}

// An offset that would reach the next label range, or a sum past 32 bits, is
// the program's own misuse: the real fatal path, in a child process.
TEST(GmViewChildIdsDeathTest, AnOffsetPastTheLabelSpanOrAnOverflowIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        GmViewChildId(GM_CHILD_FLOAT_BASE, GM_CHILD_LABEL_SPAN);
      },
      "offset out of range");
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        GmViewChildId(0xFFFFFFF0u, 0x10);
      },
      "past 32 bits");
}

// The rows the game view listens to before their senders exist: typed
// records of pointer-sized texts and targets, registered under the game view.
TEST(GmViewEventRows, RowsAreRegisteredWithTheirRecords) {
  struct Case {
    uint32_t number;
    const char* name;
    GameEvtKind kind;
    size_t size;
  };
  const Case cases[] = {
      {GameEvtGmSelectChar::kNumber, "GameEvtGmSelectChar", GAME_EVT_KIND_RECORD, 8},
      {GameEvtGmShowCredits::kNumber, "GameEvtGmShowCredits", GAME_EVT_KIND_NONE, 0},
      {GameEvtGmCommanderQuery::kNumber, "GameEvtGmCommanderQuery", GAME_EVT_KIND_RECORD, 16},
      {GameEvtGmTemplateClose::kNumber, "GameEvtGmTemplateClose", GAME_EVT_KIND_RECORD, 4},
      {GameEvtGmTemplateQuery::kNumber, "GameEvtGmTemplateQuery", GAME_EVT_KIND_RECORD, 16},
      {GameEvtGmTemplateLoad::kNumber, "GameEvtGmTemplateLoad", GAME_EVT_KIND_RECORD, 24},
      {GameEvtGmTemplateManage::kNumber, "GameEvtGmTemplateManage", GAME_EVT_KIND_RECORD, 4},
      {GameEvtGmTemplateSave::kNumber, "GameEvtGmTemplateSave", GAME_EVT_KIND_RECORD, 24},
      {GameEvtGmTemplateCode::kNumber, "GameEvtGmTemplateCode", GAME_EVT_KIND_RECORD, 24},
      {GameEvtGmAnimReport::kNumber, "GameEvtGmAnimReport", GAME_EVT_KIND_RECORD, 32},
  };
  const uint32_t numbers[] = {0x100000B2, 0x1000016B, 0x100001AC, 0x100001B4, 0x100001B5,
                              0x100001B6, 0x100001B7, 0x100001B8, 0x100001B9, 0x10000015};
  ASSERT_EQ(std::size(cases), std::size(numbers));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.number, numbers[i]);
    const GameEvtRow* row = GameEvtFindRow(c.number);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, c.name);
    EXPECT_STREQ(row->module, "GameView");
    EXPECT_EQ(row->kind, c.kind);
    EXPECT_EQ(row->recordSize, c.size);
  }
  // Texts and targets are addresses, not 32-bit words.
  EXPECT_EQ(offsetof(GameEvtGmCommanderQueryRec, open), 8u);
  EXPECT_EQ(offsetof(GameEvtGmTemplateCodeRec, label), 16u);
  EXPECT_EQ(offsetof(GameEvtGmAnimReportRec, animation), 24u);
}

}  // namespace

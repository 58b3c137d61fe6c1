// The model layout of the book viewer: the panel's geometry as it unrolls,
// the page or the match list it opens on, items dropped to pick the pages
// they fill, and the panel rolling up for an insert or a take-out.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Game/Windows/Book/BkModelInternal.h"
#include "support/gameui/BkKit.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMdBook = 70, kMdStranger = 71, kMdPage1 = 72;
// The text id whose string the match list must show when nothing is selected.
constexpr uint32_t kMdNoMatch = 72194;
constexpr Vec2 kMdPoint{300, 300};

// Below 0.75 only the panel grows: at 0.5, r is 2/3, so it is 256 wide and its content is shifted
// by 256 - 384 = -128. Above that the strip takes (o - 0.75) / 0.25 of its 128 units: at 0.9 that
// is 76.8, which moves the panel from 127.5 to 204.3 and the arrow from 372.5 to 449.3.
TEST(BkModelGeometryTest, ThePanelUnrollsFirstAndTheStripGrowsLast) {
  struct Case {
    float o;
    bool strip;
    Vec2 stripSize, stripOffset, panelPos, panelSize, panelOffset, arrow;
  };
  // w 512, h 490: the panel is 384 wide when whole; r = o / 0.75 below 0.75.
  const Case cases[] = {
      {0.5f, false, {0, 0}, {0, 0}, {127.5f, 20}, {256, 450}, {-128, 0}, {244.5f, 400}},
      {0.75f, false, {0, 0}, {0, 0}, {127.5f, 20}, {384, 450}, {0, 0}, {372.5f, 400}},
      {0.9f, true, {76.8f, 450}, {-12.8f, 0}, {204.3f, 20}, {384, 450}, {0, 0}, {449.3f, 400}},
      {1.0f, true, {128, 450}, {0, 0}, {255.5f, 20}, {384, 450}, {0, 0}, {500.5f, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.o);
    const BkModelGeometry g = BkModelGeometryOf(c.o, 512, 490);
    EXPECT_EQ(g.strip, c.strip);
    const std::pair<Vec2, Vec2> pairs[] = {{g.panelPos, c.panelPos}, {g.panelSize, c.panelSize},
                                           {g.panelOffset, c.panelOffset}, {g.arrow, c.arrow}};
    for (const auto& [got, want] : pairs) {
      // Values such as 0.9 and 76.8 have no exact float form, so a small tolerance replaces
      // equality.
      EXPECT_NEAR(got.x, want.x, 1e-3);
      EXPECT_NEAR(got.y, want.y, 1e-3);
    }
    // The strip's numbers are compared only where it is shown; in the other rows the zeros are
    // fillers.
    if (c.strip) {
      EXPECT_NEAR(g.stripSize.x, c.stripSize.x, 1e-3);
      EXPECT_NEAR(g.stripSize.y, c.stripSize.y, 1e-3);
      EXPECT_NEAR(g.stripOffset.x, c.stripOffset.x, 1e-3);
    }
  }
}

class BkModelTest : public BkKit {
 protected:
  static uint32_t Kind() { return kGdBookOfLayout[1]; }
  static uint32_t Model(uint32_t slot) { return ConstGetItemRecord33(Kind())->pages[slot - 1].model; }
  // The row gives its pages as a begin and an end pointer, so their distance is the page count.
  static uint32_t Pages() {
    const auto* row = ConstGetItemRecord33(Kind());
    return uint32_t(row->pagesEnd - row->pages);
  }
  // The mask decides which panel is open at first: with bit 0 set the page view, child 3, and with
  // no bit set the match list, child 2.
  void OpenModel(uint32_t mask) {
    Book(kMdBook, Kind(), mask, 0);
    Open(kMdBook);
    Frame();
  }
  FrId Panel(int32_t id) { return FrGetChild(FrGetChild(Content(), id), 0); }
  FrId MatchList() { return Panel(2); }
  FrId PageView() { return Panel(3); }
  // A row's child id is 100 + slot, and child 0 of the same list is its message text. Probing the
  // slots in order gives an ascending result, empty when no page is listed.
  std::vector<uint32_t> Rows() {
    std::vector<uint32_t> rows;
    for (uint32_t slot = 1; slot <= Pages(); ++slot)
      if (FrGetChild(MatchList(), int32_t(100 + slot))) rows.push_back(slot);
    return rows;
  }
};

// The item dragged here fits slot 1, the page the book already holds, so the refusal comes from
// the page being present and not from an unknown item.
TEST_F(BkModelTest, ABookWithAPageShowsItAndRefusesEveryDrop) {
  Page(kMdPage1, Model(1), 3);
  OpenModel(1);
  ASSERT_TRUE(FrHasHandler(Content(), BkModelLayoutProc));
  EXPECT_TRUE(FrIsVisible(FrGetChild(Content(), 3)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(Content(), 2)));
  const Vec2 size = FrGetPreferredSize(Content(), Vec2{0, 0});
  EXPECT_EQ(size.x, 512);
  EXPECT_EQ(size.y, 490);
  const FrId source = MakeDragSource();
  EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, kMdPage1, kMdPoint), 0);
}

// The cases build on each other and must keep their order: the second selects the item, and the
// third needs that selection to be refused with 0 while the row stays listed.
TEST_F(BkModelTest, DroppingTheItemOfAMissingPageSelectsItAndListsItsPages) {
  Page(kMdStranger, 5, 2);
  Page(kMdPage1, Model(1), 3);
  OpenModel(0);
  EXPECT_TRUE(FrIsVisible(FrGetChild(Content(), 2)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(Content(), 3)));
  // Nothing selected: no page is listed and the list says so.
  EXPECT_EQ(Rows(), std::vector<uint32_t>{});
  const FrId source = MakeDragSource();
  struct Case {
    const char* what;
    uint32_t item;
    int32_t answer;
    std::vector<uint32_t> rows;
  };
  const Case cases[] = {
      {"an item of no page", kMdStranger, 0, {}},
      {"the item of the missing page", kMdPage1, 3, {1}},
      {"the selected item again", kMdPage1, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, c.item, kMdPoint), c.answer);
    DroppedAt(source, INV_DRAG_ITEM, &c.item, sizeof c.item, kMdPoint);
    Frame();
    EXPECT_EQ(Rows(), c.rows);
  }
  // The selected item leaving the inventory clears the selection.
  GameEvtInvItemSlotRec left{};
  left.itemId = kMdPage1;
  // The event is raised directly with only itemId filled in, so the layout has to clear its
  // selection by that id alone.
  GameEvtSend<GameEvtInvItemLeft>(&left);
  Frame();
  EXPECT_EQ(Rows(), std::vector<uint32_t>{});
  EXPECT_TRUE(FrIsVisible(FrGetChild(MatchList(), 0)));
  Array<wchar> shown;
  CtlTextMlGetSourceText(FrGetChild(MatchList(), 0), &shown);
  const wchar* want = TextFromId(kMdNoMatch);
  // Both strings are built with explicit lengths, the wanted one ending where TextTermOf finds its
  // terminator, so the comparison covers the source text in full.
  EXPECT_EQ(std::u16string(shown.Data(), shown.Count()), std::u16string(want, TextTermOf(want) - want));
}

TEST_F(BkModelTest, AnInsertRollsThePanelUpUntilTheBookHoldsThePage) {
  Page(kMdPage1, Model(1), 3);
  OpenModel(0);
  const uint32_t item = kMdPage1;
  DroppedAt(MakeDragSource(), INV_DRAG_ITEM, &item, sizeof item, kMdPoint);
  Frame();
  ASSERT_EQ(Rows(), std::vector<uint32_t>{1});
  SentOf(0);
  // This stands in for a click in row 101, the row of slot 1. The layout answers with request 108,
  // whose last field is the page index 0.
  FrNotifyParent(FrGetChild(MatchList(), 101), 7, 1, 0);
  Frame();
  EXPECT_EQ(SentOf(108), (std::vector<std::vector<uint32_t>>{{kMdBook, kMdPage1, 0}}));
  // One disabled frame of the two is enough, since the list cannot be used when either it or its
  // host is disabled.
  EXPECT_FALSE(FrIsEnabled(MatchList()) && FrIsEnabled(FrGetChild(Content(), 2)));
  EXPECT_FALSE(FrIsEnabled(FrGetChild(PageView(), 0)));
  // The book still has no page: the panel stays rolled up however long it waits.
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_FALSE(FrIsEnabled(FrGetChild(PageView(), 0)));
  // The book now holds the page: the panel reopens on it.
  BkContextGet()->presentMask = 1;
  // The count bounds the wait: if the panel never reopens, the loop ends and the check after it
  // fails instead of hanging.
  for (int i = 0; i < 600 && !FrIsEnabled(FrGetChild(PageView(), 0)); ++i) Frame();
  EXPECT_TRUE(FrIsEnabled(FrGetChild(PageView(), 0)));
  EXPECT_TRUE(FrIsVisible(FrGetChild(Content(), 3)));
}

TEST_F(BkModelTest, TheTakeOutAsksForTheShownPageAndTurnsToTheMatchList) {
  OpenModel(1);
  ASSERT_TRUE(FrIsEnabled(FrGetChild(PageView(), 0)));
  SentOf(0);
  // Child 0 of the page view is the take-out, and its code 6 leads to request 109.
  FrNotifyParent(FrGetChild(PageView(), 0), 6, 0, 0);
  Frame();
  const auto taken = SentOf(109);
  // This must stop the test when nothing was sent, because the next lines index the first request.
  // Only its book and page index are compared.
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0][0], kMdBook);
  EXPECT_EQ(taken[0][1], 0u) << "the page index of slot 1";
  EXPECT_FALSE(FrIsEnabled(FrGetChild(PageView(), 0)));
  // The page is out: the panel reopens on the match list.
  BkContextGet()->presentMask = 0;
  // The wait watches the match list's host, since the take-out belongs to the page view, which
  // must be hidden at the end.
  for (int i = 0; i < 600 && !FrIsVisible(FrGetChild(Content(), 2)); ++i) Frame();
  EXPECT_TRUE(FrIsVisible(FrGetChild(Content(), 2)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(Content(), 3)));
}

}  // namespace

// The grid layout of the book viewer: its cells in rows of three from the
// top, the dialog's close, item drops that insert a missing page, and page
// cells dragged out onto an inventory slot.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "support/gameui/BkKit.h"
#include "support/gamedata/GameDataFixtures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The seven-page grid book with page 3 missing; page 1 has no removable
// bit, pages 2 and 3 have it.
constexpr uint32_t kGrBook = 60, kGrStranger = 61, kGrPage3 = 62, kGrPage2 = 63;
// Bit slot - 1 stands for a page, so of the seven bits only bit 2, that of slot 3, is clear.
constexpr uint32_t kGrMask = 0b1111011;

class BkGridTest : public BkKit {
 protected:
  // Slots count from 1 and the row's pages from 0, so slot 0 must not be passed: it would index
  // outside the array.
  static uint32_t Model(uint32_t slot) { return ConstGetItemRecord33(kGdBookGrid7)->pages[slot - 1].model; }
  void OpenGrid(uint32_t mask = kGrMask) {
    Book(kGrBook, kGdBookGrid7, mask, 0);
    Open(kGrBook);
    Frame();
  }
  // The frame list is child 0 of the content's child 1. It is looked up on each call instead of
  // being kept, because the viewer's frames are made anew by OpenGrid.
  FrId List() { return FrGetChild(FrGetChild(Content(), 1), 0); }
  // Items are keyed by the slot number itself. A slot without a cell gives 0, which the size test
  // uses for slot 8.
  FrId Cell(uint32_t slot) { return CtlFrameListGetItem(List(), int32_t(slot)); }
  FrRect CellRect(uint32_t slot) {
    FrRect r{};
    CtlFrameListGetItemRect(List(), int32_t(slot), &r);
    return r;
  }
  // The cell's rectangle is already in the space that input() takes, so the drag test presses this
  // point without mapping it.
  Vec2 CellCentre(uint32_t slot) {
    const FrRect r = CellRect(slot);
    return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
  // A point of the dialog outside the grid.
  static constexpr Vec2 kDialogPoint{120, 120};
};

// The expected places follow from 64-unit cells with y growing upwards: x is (slot - 1) % 3 * 64
// and y is (2 - (slot - 1) / 3) * 64. Slot 6 has index 5, so column 2 and row 1, which gives 128,
// 64. Seven pages need three rows, hence a grid of 192 by 192.
TEST_F(BkGridTest, SevenPagesFillRowsOfThreeFromTheTopOfA256Dialog) {
  OpenGrid();
  ASSERT_TRUE(FrHasHandler(Content(), BkGridLayoutProc));
  // The dialog's client area; its frame adds the decoration.
  const Vec2 dialog = FrGetPreferredSize(Content(), Vec2{0, 0});
  const FrRect margins = FrGetMargins(Content());
  EXPECT_EQ(dialog.x - margins.x0 - margins.x1, 256);
  EXPECT_EQ(dialog.y - margins.y0 - margins.y1, 256);
  const Vec2 grid = FrGetPreferredSize(List(), Vec2{0, 0});
  EXPECT_EQ(grid.x, 192);
  EXPECT_EQ(grid.y, 192);
  // Subtracting the list's own origin from each cell keeps the expected numbers independent of
  // where the dialog stands.
  const Vec2 origin = FrMapPoint(List(), Vec2{0, 0}, 0);
  struct Case {
    uint32_t slot;
    float x, y;  // from the grid's lower-left corner
  };
  const Case cases[] = {{1, 0, 128}, {2, 64, 128}, {3, 128, 128}, {4, 0, 64}, {5, 64, 64}, {6, 128, 64}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const FrRect r = CellRect(c.slot);
    EXPECT_EQ(r.x0 - origin.x, c.x);
    EXPECT_EQ(r.y0 - origin.y, c.y);
    EXPECT_EQ(r.x1 - r.x0, 64);
    EXPECT_EQ(r.y1 - r.y0, 64);
    // A missing page's picture is at half opacity.
    EXPECT_EQ(FrGetOpacity(FrGetChild(Cell(c.slot), 3)), c.slot == 3 ? 0.5f : 1.0f);
  }
  EXPECT_EQ(Cell(8), 0u);
}

TEST_F(BkGridTest, TheDialogsCloseClosesTheViewer) {
  OpenGrid();
  FrClose(Content());
  EXPECT_TRUE(ViewerGone());
}

// An answer of 3 accepts the item and 0 refuses it. A refused item is dropped all the same, to
// show that such a drop sends nothing. Request 108 carries the book, the item and the page index,
// so slot 3 is sent as 2.
TEST_F(BkGridTest, OnlyTheItemOfAMissingPageIsAcceptedAndDroppingItAsksForTheInsert) {
  Page(kGrStranger, 5, 3);
  Page(kGrPage3, Model(3), 4);
  Page(kGrPage2, Model(2), 5);
  OpenGrid();
  const FrId source = MakeDragSource();
  struct Case {
    const char* what;
    uint32_t item;
    int32_t answer;
    std::vector<std::vector<uint32_t>> sent;  // request 108
  };
  const Case cases[] = {
      {"an item of no page", kGrStranger, 0, {}},
      {"the item of the missing page", kGrPage3, 3, {{kGrBook, kGrPage3, 2}}},
      {"the item of a present page", kGrPage2, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HeldOver(source, INV_DRAG_ITEM, c.item, kDialogPoint), c.answer);
    // SentOf takes out what was sent so far; its result is dropped here so that the check below
    // sees this drop's requests alone.
    SentOf(0);
    DroppedAt(source, INV_DRAG_ITEM, &c.item, sizeof c.item, kDialogPoint);
    Frame();
    EXPECT_EQ(SentOf(108), c.sent);
  }
}

// A drag needs a present page, the removable bit and enough movement; each refused case lacks
// exactly one of the three.
TEST_F(BkGridTest, APresentRemovablePageDragsOutOntoAnInventorySlot) {
  OpenGrid();
  const FrId slot = Slot(Vec2{20, 20});
  FrSendMsg(slot, INV_SLOT_MSG_ITEM, 0, 0);
  std::vector<std::pair<uint32_t, uint32_t>> pages;
  Script(3, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code == INV_SLOT_NOTIFY_BOOK) {
      const auto* page = reinterpret_cast<const InvBookDragRec*>(rec->p1);
      pages.push_back({page->item, page->index});
    }
    return 0u;
  });
  FrAddHandler(view().frame(), Proc(3), 0);
  struct Case {
    const char* what;
    uint32_t slot;
    float moved;
    bool dragged;
  };
  const Case cases[] = {
      {"a removable page moved 3 units", 2, 3, true},
      {"a removable page moved 2 units", 2, 2, false},
      {"a page without the removable bit", 1, 10, false},
      {"a missing removable page", 3, 10, false},
  };
  const Vec2 target{39, 44};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pages.clear();
    const Vec2 at = CellCentre(c.slot);
    input().Press(FrButtonLeft, at);
    // This first move decides the drag: after only 2 units, the long move to the target that
    // follows must not start one either.
    input().Move(Vec2{at.x + c.moved, at.y});
    input().Move(target);
    input().Release(FrButtonLeft, target);
    Frame();
    const std::vector<std::pair<uint32_t, uint32_t>> want =
        c.dragged ? std::vector<std::pair<uint32_t, uint32_t>>{{kGrBook, c.slot - 1}}
                  : std::vector<std::pair<uint32_t, uint32_t>>{};
    // Comparing the whole list also catches a second notification for one drag. The index counts
    // from 0, so slot 2 arrives as 1.
    EXPECT_EQ(pages, want);
    EXPECT_EQ(FrCloseCursorFrame(), 0) << "the drag's end closed the cursor frame";
  }
}

TEST_F(BkGridTest, ACellsTooltipNamesThePageOrTheItemThatFillsIt) {
  ItCliLabelSet(kGdBookGrid7, 0, TextEncodedOrLiteral(u"The harbour"), nullptr, nullptr, nullptr);
  Page(kGrPage3, Model(3), 4);
  // Bits 2 and 3 are clear, so slots 3 and 4 are missing. Only slot 3's item was given above,
  // which separates the last two cases.
  OpenGrid(0b1110011);
  struct Case {
    const char* what;
    uint32_t slot;
    bool tip;
  };
  const Case cases[] = {
      {"a present page with a title", 1, true},
      {"a present page without one", 2, false},
      {"a missing page whose item is held", 3, true},
      {"a missing page whose item is not", 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FrHasTooltip(Cell(c.slot)) != 0, c.tip) << c.what;
}

}  // namespace

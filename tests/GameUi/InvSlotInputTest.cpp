// The inventory slot as a source and as a cell: presses, clicks and drags,
// the cursor's feedback, the hover timer, what it paints and the display
// flags it gives its icon, the item leaving during a drag, and the shared
// image list's lifetime.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/TestAssert.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kInItem = 30, kInBagItem = 31, kInOther = 32;

// The tests drive the slot with mouse input and messages, and look at it from three sides: the
// notification codes its parent collects, the flags its icon holds and the frame the cursor
// carries during a drag. The items are made before the slot; a test then gives the slot one by
// message.
class InvSlotInputTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    Item(kInItem, {.type = 11});
    Place(kInItem, kInvKitBackpack, 0);
    Item(kInBagItem, {.type = 3});
    Item(kInOther, {.type = 11});
    Place(kInOther, kInvKitBackpack, 1);
    slot = Slot({100, 100});
  }
  // Taking also empties the list, so a bare call drops what earlier steps reported before the step
  // under test.
  std::vector<uint32_t> Codes() { return view().TakeCodes(); }
  // The slot's item, empty cell, highlight and options, in that order.
  void Set(uint32_t item, uint32_t empty, uint32_t highlight, uint32_t options) {
    Send80(slot, INV_SLOT_MSG_ITEM, item);
    Send80(slot, INV_SLOT_MSG_EMPTY_IMAGE, empty);
    Send80(slot, INV_SLOT_MSG_HIGHLIGHT, highlight);
    Send80(slot, INV_SLOT_MSG_OPTIONS, options);
  }
  // The root has this child while a drag runs and none afterwards, so the tests use it as the sign
  // of a drag.
  static FrId CursorFrame() { return FrGetChild(FrGetRoot(), FR_CHILD_CURSOR); }
  FrId slot = 0;
};

// The slot is at (100, 100), 39 x 48; presses at (110, 110).
TEST_F(InvSlotInputTest, AMoveOfThreeUnitsStartsTheDragAndLessDoesNot) {
  struct Row {
    const char* what;
    uint32_t item, options;
    Vec2 to;
    bool drags;
    uint32_t kind;
  };
  // The distance counts from the press at x 110: 112.9 is 2.9 away and stays a press, 113 is
  // exactly 3 and drags. The locked and the empty row move 10 units, so distance is not what stops
  // them.
  const Row rows[] = {
      {"2.9 units", kInItem, 0, {112.9f, 110}, false, 0},
      {"3 units", kInItem, 0, {113, 110}, true, 5},
      {"a bag item drags as kind 6", kInBagItem, 0, {113, 110}, true, 6},
      {"locked: no drag", kInItem, 0x100, {120, 110}, false, 0},
      {"empty: no drag", 0, 0, {120, 110}, false, 0},
  };
  uint32_t kind = 0;
  Script(1, FR_MSG_DRAG_OVER, [&kind](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    kind = reinterpret_cast<const FrDragMsgRec*>(p1)->kind;
    return 0u;
  });
  const FrId target = view().Open(41, Proc(1));
  FrSetRect(target, {400, 400}, {50, 50});
  FrSetMouseMask(target, FrMaskDrop, 0);
  Frame();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Send80(slot, INV_SLOT_MSG_ITEM, r.item);
    Send80(slot, INV_SLOT_MSG_OPTIONS, r.options);
    Codes();
    input().Press(FrButtonLeft, {110, 110});
    input().Move(r.to);
    EXPECT_EQ(CursorFrame() != 0, r.drags);
    if (r.drags) {
      Frame();
      const Vec2 size = GmSizeOf(CursorFrame());
      EXPECT_FLOAT_EQ(size.x, 39);
      EXPECT_FLOAT_EQ(size.y, 48);
      EXPECT_TRUE(IconFlags() & 0x1000) << "lifted while the drag runs";
      // Cleared so that the kind compared below comes from this row's move and not from an earlier
      // one.
      kind = 0;
      input().Move({425, 425});
      EXPECT_EQ(kind, r.kind);
    }
    input().Release(FrButtonLeft, {425, 425});
    EXPECT_EQ(CursorFrame(), 0u);
    EXPECT_FALSE(IconFlags() & 0x1000);
    // The release happens over the target in each row. A drag reports its end as 12; a press
    // without one reports nothing, since a click needs the release over the slot.
    EXPECT_EQ(Codes(), r.drags ? std::vector<uint32_t>{12} : std::vector<uint32_t>{}) << "no click elsewhere";
  }
}

TEST_F(InvSlotInputTest, ClicksAndDoubleClicks) {
  Vec2 point{-1, -1};
  Script(2, FR_MSG_CHILD_NOTIFY, [&point](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->code == INV_SLOT_NOTIFY_CLICK || rec->code == INV_SLOT_NOTIFY_DOUBLE)
      point = *reinterpret_cast<const Vec2*>(rec->p1);
    // Passing the message on lets the game view's own procedure see it too, which Codes() depends
    // on.
    return FrCallNextProc(msg, p1, p2);
  });
  FrAddHandler(view().frame(), Proc(2), 0);
  Send80(slot, INV_SLOT_MSG_ITEM, kInItem);
  Codes();
  input().Click(FrButtonLeft, {110, 120});
  EXPECT_EQ(Codes(), std::vector<uint32_t>{7});
  EXPECT_FLOAT_EQ(point.x, 110) << "the game view covers the screen from (0, 0)";
  EXPECT_FLOAT_EQ(point.y, 120);
  // The last argument marks the press as the second of a double click. The slot answers it with 8
  // alone, without a 7 for the release.
  input().Press(FrButtonLeft, {110, 120}, true);
  input().Release(FrButtonLeft, {110, 120});
  EXPECT_EQ(Codes(), std::vector<uint32_t>{8});
  input().Click(FrButtonRight, {110, 120});
  input().Click(FrButtonMiddle, {110, 120});
  EXPECT_EQ(Codes(), std::vector<uint32_t>{}) << "only the left button";
  Send80(slot, INV_SLOT_MSG_ITEM, 0);
  input().Press(FrButtonLeft, {110, 120}, true);
  input().Release(FrButtonLeft, {110, 120});
  EXPECT_EQ(Codes(), std::vector<uint32_t>{}) << "an empty slot has no double click";
  input().Click(FrButtonLeft, {110, 120});
  EXPECT_EQ(Codes(), std::vector<uint32_t>{7}) << "but a click";
  // A release over another frame after a press is no click.
  input().Press(FrButtonLeft, {110, 120});
  input().Release(FrButtonLeft, {300, 300});
  EXPECT_EQ(Codes(), std::vector<uint32_t>{});
}

// The cursor at the source follows the target's answer.
TEST_F(InvSlotInputTest, FeedbackAtTheSource) {
  Send80(slot, INV_SLOT_MSG_ITEM, kInItem);
  int32_t answer = 0;
  Script(1, FR_MSG_DRAG_OVER, [&answer](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *reinterpret_cast<int32_t*>(reinterpret_cast<const FrDragMsgRec*>(p1)->answer) = answer;
    return 0u;
  });
  const FrId target = view().Open(41, Proc(1));
  FrSetRect(target, {400, 400}, {50, 50});
  FrSetMouseMask(target, FrMaskDrop, 0);
  Frame();
  const HGrTexture texture = GrTextureCreateBlank(PIXEL_ARGB8888, ImgSize{32, 32}, 0, 0);
  struct Row {
    uint32_t kind;
    int32_t answer;
    std::vector<std::string> lines;
  };
  // The lines follow both the kind and the answer. For kind 5, answer 3 is accepted and 0 adds the
  // name 89820. Kinds 11 to 13 show their texture either way. For kind 14, answer 11 has its own
  // cursor, 8 and 12 keep 111825 with no name, and 3, which kind 5 accepts, counts as a refusal.
  const Row rows[] = {
      {5, 3, {"cursor 9075 0 0"}},
      {5, 0, {"cursor 8957 0 0", "name 89820"}},
      {11, 2, {"cursor 9085 0 0", "texture"}},
      {12, 0, {"cursor 9085 0 0", "texture", "name 89820"}},
      {13, 13, {"cursor 9085 0 0", "texture"}},
      {14, 8, {"cursor 111825 0 0"}},
      {14, 12, {"cursor 111825 0 0"}},
      {14, 11, {"cursor 265534 0 0"}},
      {14, 0, {"cursor 111825 0 0", "name 89820"}},
      {14, 3, {"cursor 111825 0 0", "name 89820"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " answer " << r.answer);
    answer = r.answer;
    // An item drag begins with the mouse itself, while the apply kinds are started by a message
    // that hands the slot the kind and the texture.
    if (r.kind == 5) {
      input().Press(FrButtonLeft, {110, 110});
      input().Move({120, 110});
    } else {
      const InvSlotApplyDragRec rec{r.kind, texture};
      FrSendMsg(slot, INV_SLOT_MSG_APPLY_DRAG, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    peers.Take();
    input().Move({425, 425});
    EXPECT_EQ(peers.Take(), r.lines);
    // Cancelling before the release means that nothing is dropped on the target. It also lets go
    // of the texture; if that were still held, the next row's apply drag would hit the assertion
    // tested below.
    FrCancelDrag();
    input().Release(FrButtonLeft, {425, 425});
    peers.Take();
  }
  HandleClose(texture);
}

TEST_F(InvSlotInputTest, ASecondApplyDragWhileATextureIsHeldIsFatal) {
  Send80(slot, INV_SLOT_MSG_ITEM, kInItem);
  const HGrTexture texture = GrTextureCreateBlank(PIXEL_ARGB8888, ImgSize{32, 32}, 0, 0);
  const InvSlotApplyDragRec rec{13, texture};
  FrSendMsg(slot, INV_SLOT_MSG_APPLY_DRAG, reinterpret_cast<uintptr_t>(&rec), 0);
  EXPECT_XQ_ASSERT(FrSendMsg(slot, INV_SLOT_MSG_APPLY_DRAG, reinterpret_cast<uintptr_t>(&rec), 0),
                   "an apply drag while another one's texture is held");
  FrCancelDrag();
  HandleClose(texture);
}

// A drag entering starts the half-second timer; leaving stops it.
TEST_F(InvSlotInputTest, HoverReportsOnceAfterHalfASecond) {
  Send80(slot, INV_SLOT_MSG_ITEM, kInOther);
  Send80(slot, INV_SLOT_MSG_OPTIONS, INV_SLOT_OPT_ITEMS);
  const FrId source = view().Open(41, Proc(1));
  FrSetRect(source, {400, 400}, {50, 50});
  Frame();
  uint32_t payload = kInItem;
  auto begin = [&] {
    input().Press(FrButtonLeft, {425, 425});
    FrBeginDrag(source, FrButtonLeft, 0, 5, &payload, sizeof payload);
    input().Move({110, 110});
  };
  begin();
  Codes();
  // The first stay is 400 ms, short of the 500, and a further 400 ms away add nothing. After the
  // return the three frames reach 300, 600 and 900 ms: the report is due in the second, and the
  // third must not repeat it.
  Frame(400);
  input().Move({300, 300});
  Frame(400);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{}) << "left after 0.4 s";
  input().Move({110, 110});
  Frame(300);
  Frame(300);
  Frame(300);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{9}) << "stayed: once";
  FrCancelDrag();
  input().Release(FrButtonLeft, {110, 110});
}

TEST_F(InvSlotInputTest, DisplayFlagsForTheIcon) {
  struct Row {
    const char* what;
    uint32_t options, item, highlight, empty, flags;
  };
  // The comparison is exact, so a stray bit fails a row. Option bits are translated, not copied:
  // 0x40 becomes 0x80, 0x80 becomes 0x100 and 0x400 becomes 0x800. Cell 13 over an item gives 0x3,
  // but with option 8 it gives 0x6. Lifting or a highlight leaves 0x1000 alone, even with option 8
  // set.
  const Row rows[] = {
      {"empty, no cell", 0, 0, 0, 15, 0},
      {"empty with a cell", 0, 0, 0, 3, 0x1},
      {"item", 0, kInItem, 0, 3, 0},
      {"cells 13 and 16 over an item", 0, kInItem, 0, 13, 0x3},
      {"cell 16", 0, 0, 0, 16, 0x3},
      {"unavailable", 8, kInItem, 0, 13, 0x6},
      {"overlay A and quantity", 0x20 | 0x800, kInItem, 0, 15, 0x40 | 0x20},
      {"overlay B", 0x40, kInItem, 0, 15, 0x80},
      {"tip above", 0x80, kInItem, 0, 15, 0x100},
      {"framed", 0x400, kInItem, 0, 15, 0x800},
      {"lifted wins", 0x1000 | 8, kInItem, 0, 13, 0x1000},
      {"highlight wins", 8, kInItem, 1, 13, 0x1000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Set(r.item, r.empty, r.highlight, r.options);
    EXPECT_EQ(IconFlags(), r.flags);
  }
}

// The empty cell, on layer 0: 13 and 16 over an item too, the others only
// while empty, 15 never, none while lifted, unavailable or highlighted.
TEST_F(InvSlotInputTest, PaintsTheEmptyCellByItsRules) {
  struct Row {
    const char* what;
    uint32_t empty, item, options, highlight;
    size_t models;
  };
  // The last three rows use cell 13, which is painted even over an item, so an empty layer there
  // is due to the option or the highlight.
  const Row rows[] = {
      {"cell 3, empty", 3, 0, 0, 0, 1},   {"cell 3 under an item", 3, kInItem, 0, 0, 0},
      {"cell 13 under an item", 13, kInItem, 0, 0, 1}, {"cell 16 under an item", 16, kInItem, 0, 0, 1},
      {"cell 15", 15, 0, 0, 0, 0},        {"lifted", 13, 0, 0x1000, 0, 0},
      {"unavailable", 13, 0, 8, 0, 0},    {"highlighted", 13, 0, 0, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Set(r.item, r.empty, r.highlight, r.options);
    FrInvalidate(slot);
    Frame();
    EXPECT_EQ(LayerModels(slot, 0).size(), r.models);
  }
}

TEST_F(InvSlotInputTest, TheItemLeavingDuringItsDragCancelsIt) {
  Send80(slot, INV_SLOT_MSG_ITEM, kInItem);
  input().Press(FrButtonLeft, {110, 110});
  input().Move({120, 110});
  ASSERT_NE(CursorFrame(), 0u);
  Codes();
  // Another item leaving changes nothing.
  GameEvtInvItemSlotRec other{kInvKitOwner, kInOther, 0, 5};
  // The events are sent by hand and the items stay in the backpack, so the slot has just the item
  // id in the record to go by: item 32 leaves the drag running, item 30 ends it.
  GameEvtSend<GameEvtInvItemLeft>(&other);
  EXPECT_NE(CursorFrame(), 0u);
  GameEvtInvItemSlotRec own{kInvKitOwner, kInItem, 0, 0};
  GameEvtSend<GameEvtInvItemLeft>(&own);
  EXPECT_EQ(CursorFrame(), 0u);
  EXPECT_FALSE(IconFlags() & 0x1000);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{12}) << "the drag's end reached the slot";
  input().Release(FrButtonLeft, {120, 110});
}

TEST_F(InvSlotInputTest, TheImageListLivesWithTheSlots) {
  EXPECT_EQ(InvSlotLiveCount(), 1u);
  EXPECT_NE(InvSlotImageList(), nullptr);
  const FrId second = Slot({200, 100}, 42);
  EXPECT_EQ(InvSlotLiveCount(), 2u);
  FrDestroy(second);
  FrDestroy(slot);
  EXPECT_EQ(InvSlotLiveCount(), 0u);
  // The count goes from 1 to 2 and back to 0, and the list goes with the last slot, so a pointer
  // to it must not be kept beyond that.
  EXPECT_EQ(InvSlotImageList(), nullptr);
}

// The list reset under a live slot (as the kit does after a test): a cell
// set then is the program's own error.
TEST_F(InvSlotInputTest, AnEmptyImageWithoutTheListIsFatal) {
  GmWinResetAll();
  // The reset takes the count and the list away while the slot's frame still exists, which is the
  // state the assertion needs.
  EXPECT_EQ(InvSlotLiveCount(), 0u);
  EXPECT_XQ_ASSERT(Send80(slot, INV_SLOT_MSG_EMPTY_IMAGE, 3), "an empty image before the shared image list");
}

}  // namespace

// The grid layout: a dialog holding one cell per page, rows of three from
// the top. A page goes in by dropping its item on the dialog and comes out by
// dragging its cell onto an inventory slot.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Text/TextApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Client/Item/ItCliApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <cmath>

namespace {

constexpr uint32_t kBkGridDialogFlags = UI_CTL_DLG_CLOSE_BOX | UI_CTL_DLG_CAPTION;
constexpr uint32_t kBkGridListStyle = 768, kBkGridDropMask = 8;
constexpr uint32_t kBkGridBackFile = 332773, kBkCellBackFile = 332775;
constexpr uint32_t kBkImageTextureFlags = 48, kBkImageCode = 7, kBkImageStage = 18, kBkImageMaterialFlags = 992;
constexpr uint32_t kBkFillFlags = FR_PLACE_FILL_X | FR_PLACE_FILL_Y, kBkCentreFlags = FR_PLACE_CENTRE;
constexpr float kBkGridSize = 256, kBkCellSize = 64, kBkCellsPerRow = 3;
// A squared distance, which spares the root: the drag starts 3 units from the press.
constexpr float kBkDragDistance2 = 9;
constexpr uint32_t kBkCursorAccept = 9075, kBkCursorRefuse = 8957, kBkCursorRefuseName = 89820;
constexpr uint32_t kBkTipEnd = 255;
constexpr int32_t kBkAnswerInsert = 3;

// An image control of a whole file, `size` units, showing `extent` of its texture.
FrId BkFileImage(FrId parent, int32_t id, uint32_t file, Vec2 size, Vec2 extent) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HGrTexture texture = GrTextureLoad(name, kBkImageTextureFlags);
  // If the file does not load, the image control is still created, with a null material, so
  // callers can go on using the returned frame.
  HGrMaterial material = texture ? GrMaterialCreate(1, &texture, &kBkImageCode, &kBkImageStage, nullptr, nullptr,
                                                    kBkImageMaterialFlags, 0)
                                 : nullptr;
  const CtlImgRec rec{material, extent, Vec2{0, 0}, size};
  const FrId image = FrCreate(parent, 0, id, CtlImgProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrSetMouseMask(image, 0, ~0u);
  // These are this function's own references and are released once the control has been created.
  HandleReleaseIfSet(&material);
  HandleReleaseIfSet(&texture);
  return image;
}

// The page an item of kind 5 fills, 0 when it is no page of the book.
uint32_t BkGridPageOf(const FrDragMsgRec& rec) {
  // The kind is tested before the payload is read, because only an item drag is known here to
  // carry an item number.
  if (rec.kind != INV_DRAG_ITEM || !rec.payload) return 0;
  const int32_t slot = BkFindPageOfItem(*static_cast<const uint32_t*>(rec.payload));
  // Pages start at slot 1, so 0 is free to mean "no page", and a negative search result is folded
  // into it.
  return slot > 0 ? uint32_t(slot) : 0;
}

void BkLogEmptyGrid() {
  static bool logged = false;
  // Both the placing and the measuring of an empty grid end up here, again and again, so the
  // message is written once per run.
  if (logged) return;
  logged = true;
  // The book table gave a grid book no pages: the grid shows nothing.
  LogMsg(2, "BkGrid: a grid book (kind %u) without pages", BkContextGet()->kind);
}

// ---- The page cell -----------------------------------------------------------------------
class BkPageCell : public UiCtlInstance {
 public:
  // Child 0 is the cell's background on layer 0, child 3 the picture on layer 1. Layout and Show
  // find them by these numbers. The presses are handled by the cell, not by its children.
  void OnAttach(uintptr_t) override {
    FrSetLayer(BkFileImage(frameId, 0, kBkCellBackFile, Vec2{kBkCellSize, kBkCellSize}, Vec2{1, 1}), 0);
    const FrId picture = FrCreate(frameId, 0, 3, BkButtonProc, 0, nullptr);
    FrSetLayer(picture, 1);
    FrSetMouseMask(picture, 0, ~0u);
  }
  void OnDetach() override {
    // A cell can be destroyed in the middle of its drag, for instance when the grid is refilled.
    // The cursor frame it opened must then be closed here.
    if (dragging_) CtlCloseCursorFrame();
  }
  // A press only arms the cell. The drag starts in OnMouseMove, so a plain click never lifts the
  // page.
  void OnButtonDown(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!m || m->value != FrButtonLeft || !Removable()) return;
    armed_ = true;
    // Root coordinates are kept because the move is measured in them too.
    press_ = Vec2{m->rootX, m->rootY};
  }
  void OnMouseMove(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!m || !armed_) return;
    const float dx = m->rootX - press_.x, dy = m->rootY - press_.y;
    // A move of 2 by 2 gives 8 and is still a click; 3 by 0 gives 9 and starts the drag.
    if (dx * dx + dy * dy < kBkDragDistance2) return;
    // Disarmed first, so that further moves cannot start a second drag.
    armed_ = false;
    StartDrag();
  }
  void OnButtonUp(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (m && m->value == FrButtonLeft) armed_ = false;
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, 0), kBkFillFlags, &r, nullptr);
    const FrId picture = FrGetChild(frameId, 3);
    if (FrIsVisible(picture)) {
      // The rectangle is passed by address to both placements, so it is filled afresh for the
      // second.
      r = FrRect{0, 0, size[0], size[1]};
      FrPlaceInRect(picture, kBkCentreFlags, &r, nullptr);
    }
  }
  void OnPreferredSize(uintptr_t p) override { CtlSizeSquare(reinterpret_cast<const FrPreferredSizeRec*>(p), kBkCellSize); }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // Here p is the slot number itself, not a pointer as in the picture button's BK_MSG_OPEN.
    if (message == BK_MSG_OPEN) Show(uint32_t(p));
    return 0;
  }

  // Clearing dragging_ keeps OnDetach from closing the cursor frame a second time.
  void DragEnded() {
    dragging_ = false;
    CtlCloseCursorFrame();
  }
  // Shows during the drag whether the place under the mouse takes the page. Drags of another kind
  // keep their cursor, and only a refusal also sets a cursor name.
  void Feedback(const FrDragMsgRec& rec) const {
    if (rec.kind != INV_DRAG_BOOK) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(rec.answer ? kBkCursorAccept : kBkCursorRefuse, name);
    FrSetCursorImage(frameId, name, 0, 0);
    if (rec.answer) return;
    FileIdToName(kBkCursorRefuseName, name);
    FrSetCursorName(frameId, name);
  }

 private:
  bool Removable() const {
    // Slot 0 means that Show has not yet given the cell a page. A page can be taken out only if
    // its entry allows it and it is in the book now.
    const BookPageEntry* entry = slot_ ? BkUtilGetPageEntry(slot_) : nullptr;
    return entry && (entry->flags & BK_PAGE_REMOVABLE) && BkIsPagePresent(slot_);
  }
  BkPictureRec Picture(bool greyed) const {
    const BookPageEntry* entry = BkUtilGetPageEntry(slot_);
    return BkPictureRec{(entry->flags & BK_PAGE_PORTRAIT) ? 0u : 1u, entry->picture, 0, greyed ? 1u : 0u};
  }
  void Show(uint32_t slot) {
    // An invalid slot leaves the cell as it was.
    if (slot == 0 || slot >= BkContextGet()->slots) return;
    slot_ = slot;
    // A press begun on the former page must not drag the new one.
    armed_ = false;
    const bool present = BkIsPagePresent(slot);
    // A missing page is still shown, but greyed and at half opacity.
    const BkPictureRec rec = Picture(!present);
    const FrId picture = FrGetChild(frameId, 3);
    FrSendMsg(picture, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
    FrSetOpacity(picture, present ? 1.0f : 0.5f);
    Tooltip(BkPageInfoGet(slot));
  }
  // A present page shows its title. A missing one whose item is held shows the item's text or, if
  // that is empty, the full item tip. With nothing to show, the old tooltip is removed, since the
  // cell may have had another page before.
  void Tooltip(const BookPageInfo& info) const {
    const wchar* text = nullptr;
    if (info.present) {
      text = info.texts.title;
    } else if (info.heldItem) {
      ItCliGetItemTexts(info.heldItem, 0, 1, 0, &text, nullptr);
      if (!text || !*text) {
        const uint32_t tip[2] = {info.heldItem, kBkTipEnd};
        FrSetTooltip(frameId, 0, GmTipItemProc, tip, sizeof tip);
        return;
      }
    }
    if (!text || !*text) {
      FrClearTooltip(frameId);
      return;
    }
    // The length is given in bytes: the characters up to the end pointer times the size of one.
    FrSetTooltip(frameId, 0, UiTipStaticProc, text, uint32_t((TextTermOf(text) - text) * sizeof(wchar)));
  }
  void StartDrag() {
    // Never greyed, because only a present page gets as far as a drag.
    const BkPictureRec rec = Picture(false);
    // The cursor carries a second picture button of 64 by 64, held at its centre, 32 by 32.
    const FrId cursor = FrOpenCursorFrame(0, BkButtonProc, 0, Vec2{kBkCellSize, kBkCellSize},
                                          Vec2{kBkCellSize / 2, kBkCellSize / 2});
    if (cursor) FrSendMsg(cursor, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
    // The receiver gets the book's item and a page index, which is converted from the slot because
    // the two numberings are separate.
    const InvBookDragRec payload{BkContextGet()->bookItem, BkSlotToPageIndex(slot_)};
    // Set before the call, so that an end of the drag arriving within it is not overwritten.
    dragging_ = true;
    FrBeginDrag(frameId, FrButtonLeft, 0, INV_DRAG_BOOK, &payload, sizeof payload);
  }

  uint32_t slot_ = 0;
  bool armed_ = false, dragging_ = false;
  Vec2 press_{0, 0};
};

// ---- The grid ----------------------------------------------------------------------------
// Rows of three from the list's high-y edge down.
void BkGridPlace(const Array<FrId>* items, const float* layout) {
  if (items->Count() == 0) {
    BkLogEmptyGrid();
    return;
  }
  // The first cell's size stands for all of them, so the cells must be of equal size.
  const Vec2 cell = FrGetPreferredSize((*items)[0], Vec2{0, 0});
  float x = 0, y = layout[1];
  for (uint32_t i = 0; i < items->Count(); ++i) {
    // Each third cell opens a new row one cell lower. With height 192 and 64-unit cells, cells 0
    // to 2 sit at y 128, 3 to 5 at 64 and cell 6 at 0.
    if (i % 3 == 0) x = 0, y -= cell.y;
    FrSetRect((*items)[i], Vec2{x, y}, cell);
    x += cell.x;
  }
}

void BkGridSize(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  if (!rec->answer) return;
  if (items->Count() == 0) {
    BkLogEmptyGrid();
    *rec->answer = Vec2{0, 0};
    return;
  }
  const Vec2 cell = FrGetPreferredSize((*items)[0], Vec2{0, 0});
  // Seven cells make ceil(7 / 3) = 3 rows, so 192 by 192. The count is made a float first, since
  // whole-number division would drop the unfinished row.
  const float rows = std::ceil(float(items->Count()) / kBkCellsPerRow);
  *rec->answer = Vec2{kBkCellsPerRow * cell.x, rows * cell.y};
}

// Holds one list frame and lends it BkGridPlace and BkGridSize as its layout and measure
// functions. Opening it fills the list from the current book.
class BkGrid : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId list = FrCreate(frameId, 0, 0, CtlFrameListProc, 0, nullptr);
    CtlSendMsg82(list, reinterpret_cast<uintptr_t>(&BkGridPlace));
    CtlSendMsg83(list, reinterpret_cast<uintptr_t>(&BkGridSize));
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, 0), Vec2{0, 0}, Vec2{size[0], size[1]});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = FrGetPreferredSize(FrGetChild(frameId, 0), Vec2{rec->availWidth, rec->availHeight});
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message != BK_MSG_OPEN) return 0;
    const FrId list = FrGetChild(frameId, 0);
    // The list gets its message 70 before the cells are added anew, since the same grid is opened
    // again at each refresh.
    FrSendMsg(list, 70, 0, 0);
    const uint32_t slots = BkContextGet()->slots;
    // Slot 0 is no page. The slot also serves as the cell's number in the list.
    for (uint32_t slot = 1; slot < slots; ++slot) {
      const FrId cell = CtlFrameListAddFrame(list, 0, int32_t(slot), BkMainPageProc, 0);
      FrSendMsg(cell, BK_MSG_OPEN, slot, 0);
    }
    // Asked for once, after the last cell, because the number of rows depends on them all.
    FrRequestLayout(frameId);
    return 0;
  }
};

// ---- The layout --------------------------------------------------------------------------
class BkGridLayout : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // Layout 2 tests bit 4, which no row of the art table carries. The call therefore frees the
    // former layout's materials and leaves an empty set; the grid loads its own two files.
    BkArtBuild(2);
    // The extent of 1 by 0.5 shows the full width and half the height of the texture.
    FrSetLayer(BkFileImage(frameId, 0, kBkGridBackFile, Vec2{kBkGridSize, 2 * kBkGridSize}, Vec2{1, 0.5f}), 0);
    FrSetLayer(FrCreate(frameId, kBkGridListStyle, 1, BkMainPageItemProc, 0, nullptr), 1);
    FrAddHandler(frameId, UiCtlDlgProc, kBkGridDialogFlags);
    FrSetMouseMask(frameId, kBkGridDropMask, 0);
  }
  // The dialog does not close itself: it answers the query and leaves the closing to its parent.
  void OnCloseQuery(uintptr_t r) override {
    if (r) *reinterpret_cast<uint32_t*>(r) = 1;
    FrNotifyParent(frameId, BK_NOTIFY_CLOSE, 0, 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, 0), kBkFillFlags, &r, nullptr);
    r = FrRect{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, 1), kBkCentreFlags, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // The dialog is 256 wide and three cells take 192, so the centred grid keeps 32 units free on
    // either side.
    if (rec->answer) *rec->answer = Vec2{kBkGridSize, kBkGridSize};
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == BK_MSG_OPEN) {
      // The title is set only on opening, and a book without a name keeps the title already there.
      const wchar* name = BkGetBookName();
      if (name) FrSetTitle(frameId, name);
    }
    // Opening, refreshing and reloading all rebuild the cells, so each cell reads its page's
    // presence afresh.
    if (message == BK_MSG_OPEN || message == BK_MSG_REFRESH || message == BK_MSG_RELOAD) {
      const FrId grid = FrGetChild(frameId, 1);
      FrEnable(grid, 1);
      FrSendMsg(grid, BK_MSG_OPEN, 0, 0);
      FrRequestLayout(frameId);
    }
    return 0;
  }

  void Drop(const FrDragMsgRec& rec) const {
    // The drop changes nothing here: the parent is told the slot and does the inserting.
    if (const uint32_t slot = BkGridPageOf(rec)) FrNotifyParent(frameId, BK_NOTIFY_INSERT, slot, 0);
  }
  static void DragOver(const FrDragMsgRec& rec) {
    const uint32_t slot = BkGridPageOf(rec);
    // Only a page of this book that is still missing is accepted. The slot is tested first, so 0
    // never reaches the presence check.
    const int32_t answer = slot && !BkIsPagePresent(slot) ? kBkAnswerInsert : 0;
    if (rec.answer) *reinterpret_cast<int32_t*>(rec.answer) = answer;
  }
};

}  // namespace

uint32_t BkGridLayoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Both drag messages are taken out before the general dispatch. Without a record they go on to
  // UiCtlInstanceProc like any other message.
  if ((msg->message == FR_MSG_DROP || msg->message == FR_MSG_DRAG_OVER) && p1) {
    const auto& rec = *reinterpret_cast<const FrDragMsgRec*>(p1);
    if (msg->message == FR_MSG_DROP) static_cast<BkGridLayout*>(UiCtlInstanceGet(msg))->Drop(rec);
    else BkGridLayout::DragOver(rec);
    return 0;
  }
  return UiCtlInstanceProc<BkGridLayout>(msg, p1, p2);
}

// Despite its name this runs the whole grid; the single cells run under BkMainPageProc.
uint32_t BkMainPageItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkGrid>(msg, p1, p2);
}

uint32_t BkMainPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAG_END || msg->message == FR_MSG_DRAG_MOVE) {
    auto* cell = static_cast<BkPageCell*>(UiCtlInstanceGet(msg));
    // A move needs its record for the feedback, while the end is handled even without one, so the
    // cursor frame is closed in either case.
    if (p1 && msg->message == FR_MSG_DRAG_MOVE) cell->Feedback(*reinterpret_cast<const FrDragMsgRec*>(p1));
    if (msg->message == FR_MSG_DRAG_END) cell->DragEnded();
    return 0;
  }
  return UiCtlInstanceProc<BkPageCell>(msg, p1, p2);
}

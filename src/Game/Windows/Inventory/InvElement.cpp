// The material storage page and its elements.
#include "Game/Windows/Inventory/InvElementApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <vector>

namespace {

constexpr uint32_t kInvElTypes = 41;      // item-type records 0-40
constexpr uint32_t kInvElNoElement = 0x4;  // the type record's flag bit 2
// Three columns fill the page width: the last element starts at 4 + 2 * 70 = 144 and ends at 204,
// which leaves the same margin of 4 on the right.
constexpr float kInvElLeft = 4, kInvElPitch = 70, kInvElWidth = 60, kInvElHeight = 16, kInvElRow = 20,
                kInvElPageWidth = 208;
constexpr uint32_t kInvElRowsExtra = 4, kInvElColumns = 3;
constexpr uint32_t kInvElBackground = 134698, kInvElBackgroundLayer = 5, kInvElBackgroundOp = 7,
                   kInvElBackgroundFlags = 26;
// The cell's background a layer below its icon: on one layer the two would
// share a run, where the renderer orders them by their textures' ids.
constexpr uint32_t kInvElCellBackLayer = 6, kInvElCellLayer = 8;
// A paint record's mask has one bit for each layer, so this selects the two layers of the cell.
constexpr uint32_t kInvElCellLayers = (1u << kInvElCellBackLayer) | (1u << kInvElCellLayer);
constexpr uint32_t kInvElTextStyle = 0x28000, kInvElTextCount = 4;
constexpr float kInvElTextRight = 23, kInvElTextDrop = -3;
constexpr uint32_t kInvElListFormatStage = 7, kInvElListFormatFlags = 384;
// Bits of input_. The pressed bit stays set during a drag, with the dragging bit added to it.
constexpr uint32_t kInvElInputPressed = 1, kInvElInputDragging = 4;
// The square of 3, compared with the squared distance so that no root is needed.
constexpr float kInvElDragDistance2 = 9;
constexpr uint32_t kInvElCursorIconFlags = 42;
constexpr Vec2 kInvElCursorHotspot{19.5f, 24};
constexpr uint32_t kInvElCursorAccept = 9075, kInvElCursorRefuse = 8957, kInvElCursorRefuseName = 89820;
constexpr uint32_t kInvElCursorHotX = 7, kInvElCursorHotY = 14;
constexpr uint32_t kInvElTipEnd = 255;
constexpr uint32_t kInvElTipPressedFrame = 10, kInvElTipPressedTip = 5, kInvElTipFrame = 12, kInvElTipTip = 3;
constexpr uint32_t kInvElTypeBag = 3;
constexpr uint32_t kInvElAnswerMaterial = 3;

// The position of a material kind's element, INV_ELEMENT_NONE for none.
uint32_t InvElPosition(uint32_t kind) {
  // Comes first so that a kind beyond the type records is never looked up.
  if (kind >= kInvElTypes) return INV_ELEMENT_NONE;
  const ConstItemTypeRec* rec = ConstGetItemType(kind);
  if (!rec || (rec->flag & kInvElNoElement)) return INV_ELEMENT_NONE;
  // Values from 41 up count as no element, so positions run from 0 to 40 and child ids from 1 to
  // 41.
  return rec->value < INV_ELEMENT_NONE ? rec->value : INV_ELEMENT_NONE;
}

// ---- The elements' class-wide pictures ------------------------------------------------------
struct InvElClass {
  // Indexed by ListIndex: 0 while highlighted, 1 with a count, 2 without one.
  HFrameImageList lists[INV_ELEMENT_LISTS] = {};
  HFrameImageList background = nullptr;
  // The number of attached elements. The first one loads the pictures and the last one to go
  // closes them.
  uint32_t live = 0;
};
InvElClass s_invElClass;

// Clears the count along with the handles. It is also registered as a reset function, so it may
// run apart from the counting in InvElClassRemove.
void InvElClassReset() {
  for (HFrameImageList& list : s_invElClass.lists)
    if (list) HandleClose(list);
  if (s_invElClass.background) HandleClose(s_invElClass.background);
  s_invElClass = {};
}
// The variable exists only to make the registration run during static initialization.
const bool s_invElResetRegistered = GmWinResetRegister("InvElementSlot", InvElClassReset);

// The icon sheet and the background as the archive has them: the loader
// fills their pages when the files arrive, so the cells are never drawn
// from a texture still loading.
HFrameImageList InvElLoad(uint32_t file, uint32_t page, uint32_t cells) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  // kInvElHeight gives both sides of a cell, 16 x 16. A page of 128 x 128 has room for 8 * 8 = 64
  // of them, more than the 38 icons.
  return FrImgListLoad(PIXEL_DXT5, kInvElListFormatStage, kInvElListFormatFlags, uint32_t(kInvElHeight),
                       uint32_t(kInvElHeight), page, page, name, cells);
}
void InvElClassAdd() {
  // The old count is tested, so only the step from 0 to 1 goes on to load.
  if (s_invElClass.live++) return;
  for (HFrameImageList& list : s_invElClass.lists) list = InvElLoad(INV_ELEMENT_FILE_ICONS, 128, INV_ELEMENT_CELLS);
  s_invElClass.background = InvElLoad(INV_ELEMENT_FILE_BACKGROUND, 16, 1);
}
void InvElClassRemove() {
  // Keeps the unsigned count from wrapping below 0 when InvElClassReset has already cleared it
  // before an element detaches.
  if (!s_invElClass.live) return;
  if (--s_invElClass.live == 0) InvElClassReset();
}

// ---- One element ---------------------------------------------------------------------------
class InvElSlot {
 public:
  InvElSlot(FrId frame, uint32_t kind) : frame_(frame), kind_(kind) {}

  // The one place where item_ changes, and the tooltip and cursor follow it here. It must not
  // return early for an unchanged id: the page sends the same id again when the item's data
  // changed, and the repaint is what picks up the new count.
  void SetItem(uint32_t item) {
    item_ = item;
    FrInvalidate(frame_);
    Tooltip();
    OwnCursor();
  }
  void SetHighlight(bool on) {
    highlight_ = on;
    FrInvalidate(frame_);
  }
  // An id the item client does not know counts as 0, so the element then looks empty.
  uint32_t Count() const { return InvItemKnown(item_) ? ItCliGetItemQuantity(item_) : 0; }
  // The list a paint draws from and the count's colour.
  uint32_t ListIndex() const { return highlight_ ? 0 : Count() ? 1 : 2; }
  uint32_t Colour() const {
    return highlight_ ? INV_ELEMENT_COLOUR_LIT : Count() ? INV_ELEMENT_COLOUR_HELD : INV_ELEMENT_COLOUR_EMPTY;
  }

  // Creates the count text on the first paint, then brings text and colour up to date, and last
  // draws the cell.
  void Paint(const FrPaintRec& rec) {
    FrId text = FrGetChild(frame_, INV_ELEMENT_CHILD_COUNT);
    if (!text) {
      text = FrCreate(frame_, kInvElTextStyle, INV_ELEMENT_CHILD_COUNT, CtlTextProc, 0, nullptr);
      FrSetMouseMask(text, 0, ~0u);
      // A size message that came before the text existed had nothing to place, so the new text is
      // placed here from the paint's own size.
      Layout(Vec2{rec.width, rec.height});
    }
    // The text is set again only when it changes: each setting decodes anew.
    const uint32_t count = Count(), colour = Colour();
    if (count != shownCount_) CtlTextSetText(text, TextFormatId(kInvElTextCount, 1, count, 0));
    if (colour != shownColour_) CtlTextMlSetColor(text, colour);
    shownCount_ = count, shownColour_ = colour;
    const HFrameImageList list = s_invElClass.lists[ListIndex()];
    // Tested only after the text is updated, so the count stays right even when no icon is drawn.
    // Kinds 38 to 40 have no cell in the icon sheet and show the count alone.
    if (!(rec.mask & kInvElCellLayers) || !list || kind_ >= INV_ELEMENT_CELLS) return;
    // Both layers are drawn at once; a paint of only one of them asks for both.
    if ((rec.mask & kInvElCellLayers) != kInvElCellLayers) return FrInvalidateLayers(frame_, kInvElCellLayers);
    // The icon keeps its square at the element's right end.
    const float side = rec.client.y1 - rec.client.y0;
    // In an element of 60 x 16 the side is 16, so the cell spans x from 44 to 60. The text ends at
    // 60 - 23 = 37, clear of the icon.
    const FrRect cell{rec.client.x1 - side, rec.client.y0, rec.client.x1, rec.client.y1};
    if (s_invElClass.background)
      FrAddImageListCell(frame_, &cell, s_invElClass.background, 0, kInvElCellBackLayer, nullptr);
    FrAddImageListCell(frame_, &cell, list, kind_, kInvElCellLayer, nullptr);
  }
  // Does nothing until the first paint has made the text child.
  void Layout(Vec2 size) const {
    if (const FrId text = FrGetChild(frame_, INV_ELEMENT_CHILD_COUNT))
      FrSetRect(text, Vec2{0, kInvElTextDrop}, Vec2{size.x - kInvElTextRight, size.y});
  }

  // Only notes where the press began. Move or Release decides later whether it becomes a drag or a
  // click.
  void Press(const FrMouseMsgRec& rec) {
    if (rec.value != FrButtonLeft) return;
    press_ = Vec2{rec.rootX, rec.rootY};
    input_ |= kInvElInputPressed;
    Tooltip();
  }
  void Move(const FrMouseMsgRec& rec) {
    if (!(input_ & kInvElInputPressed) || (input_ & kInvElInputDragging) || !item_) return;
    const float dx = rec.rootX - press_.x, dy = rec.rootY - press_.y;
    // A move by (2, 2) gives 8 and is still a click; a move by (3, 0) gives 9 and starts the drag.
    if (dx * dx + dy * dy < kInvElDragDistance2) return;
    const GmItemImageCreateRec icon{kInvElCursorIconFlags, 0, item_, GM_ITIMG_KIND_ITEM};
    FrOpenCursorFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon),
                      Vec2{INV_SLOT_CURSOR_WIDTH, INV_SLOT_CURSOR_HEIGHT}, kInvElCursorHotspot);
    const bool bag = InvItemKnown(item_) && ItCliGetItemData(item_)->type == kInvElTypeBag;
    // A member rather than a local, so that the address given to FrBeginDrag outlives this call.
    // It is separate from item_, which SetItem may change while the drag runs.
    payload_ = item_;
    input_ |= kInvElInputDragging;
    // Says that this element has the cursor frame open. Release clears the dragging bit but not
    // this flag, which stays until DragEnded, so a detach in between still closes the frame.
    lifted_ = true;
    FrBeginDrag(frame_, FrButtonLeft, 0, bag ? INV_DRAG_BAG : INV_DRAG_ITEM, &payload_, sizeof payload_);
  }
  void Release(const FrMouseMsgRec& rec) {
    if (rec.value != FrButtonLeft) return;
    // The old bits are kept because they are cleared before Tooltip, which places the tip by them,
    // while the click test below still needs them.
    const uint32_t was = input_;
    input_ &= ~(kInvElInputPressed | kInvElInputDragging);
    Tooltip();
    // A click needs a press that began here, did not turn into a drag and was released inside the
    // element.
    if (!(was & kInvElInputPressed) || (was & kInvElInputDragging) || !rec.inside) return;
    const FrId parent = FrGetParent(frame_);
    const Vec2 point = FrMapPoint(0, Vec2{rec.rootX, rec.rootY}, parent);
    // point is a local, so the receiver may use the address only during the notification.
    FrNotifyParent(frame_, INV_ELEMENT_NOTIFY_CLICK, reinterpret_cast<uintptr_t>(&point), 0);
  }
  // Undoes what the drag set up: the flag, the cursor frame, and the accept or refuse cursor that
  // Feedback put on this frame. The page is told last, when the element is back in its resting
  // state.
  void DragEnded() {
    lifted_ = false;
    CtlCloseCursorFrame();
    OwnCursor();
    FrNotifyParent(frame_, INV_ELEMENT_NOTIFY_DRAG_ENDED, 0, 0);
  }
  // Shows on the dragging element's cursor whether the drop would be taken; an answer of 0 means
  // refused. Other kinds of drag leave the cursor alone.
  void Feedback(const FrDragMsgRec& rec) const {
    if (rec.kind != INV_DRAG_ITEM && rec.kind != INV_DRAG_BAG) return;
    InvPeers& peers = InvPeersGet();
    if (rec.answer) {
      peers.CursorImage(frame_, kInvElCursorAccept, 0, 0);
      return;
    }
    peers.CursorImage(frame_, kInvElCursorRefuse, 0, 0);
    peers.CursorName(frame_, kInvElCursorRefuseName);
  }
  uint32_t item() const { return item_; }
  bool lifted() const { return lifted_; }

 private:
  // An empty element still explains itself, with the tip of its material type in place of the
  // item's. Called on a new item and on each left press and release, since the placement depends
  // on the pressed bit.
  void Tooltip() const {
    if (item_) {
      const uint32_t tip[2] = {item_, kInvElTipEnd};
      FrSetTooltip(frame_, 0, GmTipItemProc, tip, sizeof tip);
    } else {
      const uint32_t type = kind_;
      FrSetTooltip(frame_, 0, GmTipItemTypeProc, &type, sizeof type);
    }
    const bool pressed = input_ & kInvElInputPressed;
    FrSetTooltipPlacement(frame_, pressed ? kInvElTipPressedFrame : kInvElTipFrame,
                          pressed ? kInvElTipPressedTip : kInvElTipTip, Vec2{0, 0});
  }
  // Only an element with something to lift sets a cursor of its own; an empty one clears it.
  void OwnCursor() const {
    if (item_)
      InvPeersGet().CursorImage(frame_, INV_SLOT_FILE_CURSOR, kInvElCursorHotX, kInvElCursorHotY);
    else
      InvPeersGet().CursorClear(frame_);
  }

  FrId frame_;
  uint32_t kind_;
  uint32_t item_ = 0;
  uint32_t input_ = 0;
  uint32_t payload_ = 0;
  bool highlight_ = false;
  bool lifted_ = false;
  // Start values that no real state has, since the three text colours are all nonzero. The first
  // paint therefore sets both text and colour, even for a count of 0.
  uint32_t shownCount_ = ~0u, shownColour_ = 0;
  Vec2 press_{0, 0};
};

// ---- The page ------------------------------------------------------------------------------
class InvElBag {
 public:
  InvElBag(FrId frame, uint32_t bag) : frame_(frame), bag_(bag) {}

  // The fetch comes first because the size of items_ sets how many kinds are tried. Elements are
  // made only here; a later Refresh fills the existing ones and adds none.
  void Create(uint32_t style) {
    FrSetMouseMask(frame_, FrMaskDrop, 0);
    Fetch();
    for (uint32_t n = 0; n < items_.size(); ++n) {
      const int32_t child = InvElementChildOf(n);
      // A nonzero child id also proves that n is below 41, so byKind_[n] stays in range however
      // many slots the bag has.
      if (!child) continue;
      const FrId element = FrCreate(frame_, 0, child, InvElementSlotProc, n, nullptr);
      if (!element) continue;
      // order_ is for the layout, byKind_ for finding the element of a kind.
      order_.push_back(element);
      byKind_[n] = element;
    }
    SetAll();
    if (!(style & INV_ELEMENT_STYLE_PLAIN)) FrAddHandler(frame_, UiCtlCaptionProc, 0);
    // Both the contents and the size of the bag refetch every element: a
    // compaction or a resize leaves the kept copy stale otherwise.
    for (uint32_t event : {GameEvtInvBagCompacted::kNumber, GameEvtInvBagResized::kNumber,
                           GameEvtInvItemPlaced::kNumber, GameEvtInvItemLeft::kNumber, GameEvtItemChanged::kNumber})
      FrListen(frame_, event);
  }

  // Clears first, so that without a player inventory the page holds nothing rather than old ids.
  void Fetch() {
    items_.clear();
    if (ItCliHasPlayerInventory()) ItCliBagFindItem(bag_, &items_);
  }
  // Kinds of one position share a child id: the page keeps each kind's own.
  FrId Element(uint32_t kind) const { return kind < INV_ELEMENT_NONE ? byKind_[kind] : 0; }
  // A kind without an element is skipped, and one beyond items_ is sent 0, which empties its
  // element.
  void Set(uint32_t kind) const {
    if (const FrId element = Element(kind)) FrSendMsg(element, INV_ELEMENT_MSG_ITEM, kind < items_.size() ? items_[kind] : 0, 0);
  }
  void SetAll() const {
    for (uint32_t n = 0; n < items_.size(); ++n) Set(n);
  }

  // The material kind of a dragged item, INV_ELEMENT_NONE without an element.
  uint32_t KindOf(uint32_t item) const {
    // The kind is read only from an item the client knows. Element then turns down kinds from 41
    // up and kinds that have no element.
    if (!InvItemKnown(item)) return INV_ELEMENT_NONE;
    const uint32_t kind = ItCliGetItemMod592(item);
    return Element(kind) ? kind : INV_ELEMENT_NONE;
  }
  // Keeps at most one kind marked as hovered. DragOver calls it for every message, so an unchanged
  // kind returns at once without a repaint. INV_ELEMENT_NONE needs no special case, as Element
  // gives 0 for it.
  void Hover(uint32_t kind) {
    if (kind == hovered_) return;
    if (const FrId old = Element(hovered_)) FrSendMsg(old, INV_ELEMENT_MSG_HIGHLIGHT, 0, 0);
    hovered_ = kind;
    if (const FrId now = Element(kind)) FrSendMsg(now, INV_ELEMENT_MSG_HIGHLIGHT, 1, 0);
    FrInvalidate(frame_);
  }
  // The pointer's position plays no part: the element of the dragged item's own kind lights up
  // wherever the drag is on the page. Bags and items without an element are answered with 0.
  void DragOver(const FrDragMsgRec& rec) {
    const uint32_t kind = rec.kind == INV_DRAG_ITEM && rec.payload
                              ? KindOf(*static_cast<const uint32_t*>(rec.payload))
                              : INV_ELEMENT_NONE;
    *reinterpret_cast<uint32_t*>(rec.answer) = kind != INV_ELEMENT_NONE ? kInvElAnswerMaterial : 0;
    Hover(kind);
  }
  void Drop(const FrDragMsgRec& rec) {
    // Bit 4 of the modifiers asks for a split. Add drops items without an element, and the
    // highlight is cleared below in either case.
    if (rec.kind == INV_DRAG_ITEM && rec.payload)
      Add(*static_cast<const uint32_t*>(rec.payload), (rec.modifiers & 4) ? 1 : 0);
    Hover(INV_ELEMENT_NONE);
  }
  // Moves the item into its own element.
  void Add(uint32_t item, uint32_t split) {
    const uint32_t kind = KindOf(item);
    if (kind == INV_ELEMENT_NONE) return;
    Hover(INV_ELEMENT_NONE);
    // The kind serves as the slot number, since slot n of this bag holds kind n. A split of a
    // single item is sent as a whole move.
    GameEvtGmItemMoveRec move{item, bag_, kind, split && ItCliGetItemQuantity(item) >= 2 ? 1u : 0u};
    GameEvtSend<GameEvtGmItemMove>(&move);
  }
  // A drop onto an element takes the same path as one onto the page, so the item goes to the
  // element of its own kind, not the one it was dropped on. Clicks are not passed on.
  void Notify(const FrNotifyRec& rec) {
    if (rec.code == INV_ELEMENT_NOTIFY_PLACE && rec.p1) {
      const auto* place = reinterpret_cast<const InvSlotPlaceRec*>(rec.p1);
      Add(place->item, place->split);
    } else if (rec.code == INV_ELEMENT_NOTIFY_DRAG_ENDED) {
      FrNotifyParent(frame_, INV_ELEMENT_NOTIFY_PAGE_DRAG_ENDED, 0, 0);
    }
  }
  // Compaction and resize fetch the whole bag again, while a placed or left item changes just its
  // one entry. Events of other owners or other bags are ignored.
  void Event(uint32_t message, uintptr_t p1) {
    switch (message) {
      case GameEvtInvBagCompacted::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagCompacted>(p1);
        if (InvIsPlayers(rec->ownerKey) && rec->bagIndex == bag_) Refresh();
        return;
      }
      case GameEvtInvBagResized::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagResized>(p1);
        if (InvIsPlayers(rec->ownerKey) && rec->bagIndex == bag_) Refresh();
        return;
      }
      case GameEvtInvItemPlaced::kNumber:
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = reinterpret_cast<const GameEvtInvItemSlotRec*>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->bagIndex != bag_) return;
        // The kept copy is out of step with the bag here. Fetching again avoids writing past the
        // end of items_.
        if (rec->slot >= items_.size()) {
          LogMsg(2, "InvElementBag (item %u, slot %u): a slot beyond the bag's %u; fetched again", rec->itemId,
                 rec->slot, uint32_t(items_.size()));
          Refresh();
          return;
        }
        items_[rec->slot] = message == GameEvtInvItemPlaced::kNumber ? rec->itemId : 0;
        Set(rec->slot);
        return;
      }
      case GameEvtItemChanged::kNumber: {
        const uint32_t item = GameEvtValueOf<GameEvtItemChanged>(p1);
        // This event carries only an item id, so the search itself finds out whether the item is
        // on this page. An id of 0 is skipped, as it would match every empty slot.
        for (uint32_t n = 0; item && n < items_.size(); ++n)
          if (items_[n] == item) Set(n);
        return;
      }
      default: return;
    }
  }
  void Refresh() {
    Fetch();
    SetAll();
  }

  void Paint(const FrPaintRec& rec) const {
    // Each layer has its own bit in the mask, so nothing is added when a paint leaves out the
    // background layer.
    if (!(rec.mask & (1u << kInvElBackgroundLayer))) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kInvElBackground, name);
    const uint32_t size[2] = {32, 32};
    FrAddNineGrid(frame_, &rec.client, name, size, kInvElBackgroundOp, kInvElBackgroundFlags,
                  kInvElBackgroundLayer, nullptr);
  }
  // Three to a row in creation order, the first row at the top.
  void Layout(const float* size) const {
    uint32_t j = 0;
    // y counts upward and marks an element's lower edge. At a height of 100 the first row lies at
    // y = 80 and the next at 60, with x at 4, 74 and 144.
    float y = size[1] - kInvElRow;
    for (const FrId child : order_) {
      FrSetRect(child, Vec2{kInvElLeft + kInvElPitch * float(j), y}, Vec2{kInvElWidth, kInvElHeight});
      if (++j == kInvElColumns) j = 0, y -= kInvElRow;
    }
  }
  uint32_t elements() const { return uint32_t(order_.size()); }

 private:
  FrId frame_;
  uint32_t bag_;
  std::vector<FrId> order_;  // the elements in creation order
  // Indexed by material kind, not by position or child id; 0 for a kind without an element.
  FrId byKind_[INV_ELEMENT_NONE] = {};
  uint32_t hovered_ = INV_ELEMENT_NONE;
  // The item id in each slot of the bag, 0 for none. The index is both slot number and material
  // kind.
  std::vector<uint32_t> items_;
};

}  // namespace

// Positions are shifted up by one so that 0 can mean no element: position 0 becomes child 1.
int32_t InvElementChildOf(uint32_t kind) {
  const uint32_t position = InvElPosition(kind);
  return position == INV_ELEMENT_NONE ? 0 : int32_t(position) + 1;
}

HFrameImageList InvElementImageList(uint32_t list) {
  return list < INV_ELEMENT_LISTS ? s_invElClass.lists[list] : nullptr;
}

Vec2 InvElementPreferredSize(uint32_t elements) {
  // Rounds up to whole rows: 38 elements give (38 + 2) / 3 = 13. With the 4 extra rows the page is
  // 17 * 20 = 340 high.
  const uint32_t rows = (elements + kInvElColumns - 1) / kInvElColumns;
  return Vec2{kInvElPageWidth, kInvElRow * float(rows + kInvElRowsExtra)};
}

uint32_t InvBagElementProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      InvElBag* bag = CTL_OBJECT_NEW(InvElBag, msg, true, msg->frameId, uint32_t(CtlCreationDatum(p1)));
      bag->Create(msg->style);
      return 0;
    }
    case FR_MSG_DETACH: CtlObjectDelete<InvElBag>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvElBag* bag = CtlObject<InvElBag>(msg);
  if (!bag) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    // Breaks instead of returning, so the next handler gets the paint message too.
    case FR_MSG_PAINT_LAYERS: bag->Paint(*reinterpret_cast<const FrPaintRec*>(p1)); break;
    case FR_MSG_DROP: bag->Drop(*reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_DROP_TARGET:
      // A null p1 takes the highlight away. Otherwise nothing happens here, because DragOver picks
      // the kind.
      if (!p1) bag->Hover(INV_ELEMENT_NONE);
      return 0;
    case FR_MSG_DRAG_OVER: bag->DragOver(*reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_CHILD_NOTIFY: bag->Notify(*reinterpret_cast<const FrNotifyRec*>(p1)); return 0;
    case FR_MSG_SIZE_CHANGED: bag->Layout(reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = InvElementPreferredSize(bag->elements());
      return 0;
    case INV_ELEMENT_MSG_ADD:
      if (const auto* rec = reinterpret_cast<const InvSlotPlaceRec*>(p1)) bag->Add(rec->item, rec->split);
      return 0;
    default:
      // Every game event ends here, including those that Event ignores.
      if (msg->message >= 0x10000000) {
        bag->Event(msg->message, p1);
        return 0;
      }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t InvElementSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // Every attach counts once and is matched by the InvElClassRemove in the detach, so the
      // shared pictures last as long as any element does.
      InvElClassAdd();
      CTL_OBJECT_NEW(InvElSlot, msg, true, msg->frameId, uint32_t(CtlCreationDatum(p1)));
      FrListen(msg->frameId, GameEvtUiIconItemChanged::kNumber);
      return 0;
    }
    case FR_MSG_DETACH:
      // An element that goes away in the middle of a drag closes its cursor frame itself. The flag
      // has to be read before the object is deleted.
      if (InvElSlot* slot = CtlObject<InvElSlot>(msg); slot && slot->lifted()) CtlCloseCursorFrame();
      CtlObjectDelete<InvElSlot>(msg);
      InvElClassRemove();
      return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvElSlot* slot = CtlObject<InvElSlot>(msg);
  if (!slot) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: slot->Paint(*reinterpret_cast<const FrPaintRec*>(p1)); break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      slot->Layout(Vec2{size[0], size[1]});
      return 0;
    }
    // The three mouse messages also go on to the next handler, while the drag messages below end
    // here.
    case FR_MSG_MOUSE_DOWN: slot->Press(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_MOVE: slot->Move(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_UP: slot->Release(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_DRAG_END: slot->DragEnded(); return 0;
    case FR_MSG_DRAG_MOVE: slot->Feedback(*reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case INV_ELEMENT_MSG_HIGHLIGHT: slot->SetHighlight(p1 != 0); return 0;
    case INV_ELEMENT_MSG_ITEM: slot->SetItem(uint32_t(p1)); return 0;
    case GameEvtUiIconItemChanged::kNumber:
      // Repaints only the element that shows the changed item. The test for 0 keeps empty elements
      // from matching an id of 0.
      if (slot->item() && GameEvtValueOf<GameEvtUiIconItemChanged>(p1) == slot->item()) FrInvalidate(msg->frameId);
      return 0;
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}

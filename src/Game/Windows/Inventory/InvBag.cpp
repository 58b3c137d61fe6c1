// The bag control: a grid of inventory slots mirroring one bag.
#include "Game/Windows/Inventory/InvBagApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <vector>

namespace {

// Mirrors one bag as a row-by-row grid of slot frames, with a copy of its item ids in which 0 is
// an empty slot. Messages enter through InvBagProc: game events bring the copy and the slots up to
// date, while slot notifications become moves, uses or apply drags. A move is only asked for here;
// the copy changes when the placed and left events come back. The free functions for columns,
// offset and size serve both layout and measuring, which must agree on where a row starts.
constexpr uint32_t kInvBagUseByType = 0x1000000;
constexpr uint32_t kInvBagTypeBag = 3, kInvBagTypeComponent = 8, kInvBagTypeDye = 10, kInvBagTypeType21 = 21,
                   kInvBagTypeKit = 29;
constexpr uint32_t kInvBagTexComponent = 111825, kInvBagTexDye = 9079, kInvBagTexKit = 152353;
constexpr uint32_t kInvBagSoundDye = 91633, kInvBagSoundKit = 91621;
constexpr uint32_t kInvBagKeyFirstBag = 178;
constexpr uint32_t kInvBagNameFlags = 2;
constexpr uint32_t kInvBagPrefSlotTint = 88;
// Sent in place of a slot number when the item was given to the bag as a whole.
constexpr uint32_t kInvBagSlotAnywhere = 255;
// The bag's background: a nine-grid of a 32 x 32 texture on layer 5.
constexpr uint32_t kInvBagBackground = 134698, kInvBagBackgroundLayer = 5, kInvBagBackgroundOp = 7,
                   kInvBagBackgroundFlags = 26;
constexpr float kInvBagSlotWidth = 39, kInvBagSlotHeight = 48, kInvBagLeft = 4, kInvBagMargin = 4,
                kInvBagMarginContinuous = 2, kInvBagPad = 6;


// A texture of the archive for an apply drag's cursor; the caller closes it.
// A texture to tint is an object of its own over the shared data.
constexpr uint32_t kInvBagTextureOwn = 0x40;
HGrTexture InvBagTexture(uint32_t file, uint32_t flags = 0) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  return GrTextureLoad(name, flags);
}
// The dye's cursor in the dye's own colours (plain for the default dye).
HGrTexture InvBagDyeTexture(uint32_t dye) {
  // The item data is read without a null test, so the caller must have checked the item; Use does
  // so through InvItemKnown.
  const ItCliItemData* data = ItCliGetItemData(dye);
  if (ConstItemDyeIsDefault(data->auxShort, data->flags)) return InvBagTexture(kInvBagTexDye);
  const HGrTexture texture = InvBagTexture(kInvBagTexDye, kInvBagTextureOwn);
  // A texture that fails to load only leaves the drag without a picture, since ApplyDrag accepts
  // null.
  if (!texture) return nullptr;
  float colours[5];
  ConstGetItemDyeColors(data->auxShort, data->flags, data->auxByte, colours);
  GrTextureAdjustColor(texture, colours[0], colours[1], colours[2], colours[3], colours[4]);
  return texture;
}

// The index into items_, the slot number and the child id (less INV_BAG_CHILD_FIRST_SLOT) name the
// same position, so the copy and the slot frames must keep the same length.
class InvBag {
 public:
  InvBag(FrId frame, uint32_t bag) : frame_(frame), bag_(bag) {}

  void Create() {
    FrSetMouseMask(frame_, 0, ~0u);
    // The fetch comes before MakeSlots because the number of ids fetched decides how many slot
    // frames are made.
    Fetch();
    MakeSlots();
    Title();
    // The caption strip shows the bag's name above its slots.
    if (!(style_ & INV_BAG_STYLE_PLAIN)) FrAddHandler(frame_, UiCtlCaptionProc, 0);
    for (uint32_t event : {GameEvtInvBagResized::kNumber, GameEvtInvItemPlaced::kNumber, GameEvtInvItemLeft::kNumber,
                           GameEvtItemChanged::kNumber, GameEvtTradeItemAdded::kNumber,
                           GameEvtTradeItemRemoved::kNumber, PR_MSG_BOOL_CHANGED, uint32_t(FR_BCAST_KEY_MAP),
                           GameEvtInvBagCompacted::kNumber, GameEvtInvBagsSwapped::kNumber,
                           GameEvtInvBagRemoved::kNumber})
      FrListen(frame_, event);
    // A trade may already be open when the bag is made. Its added events have passed by then, so
    // the offers are read from the session.
    HighlightOffered();
  }

  // ---- The items and the slots -------------------------------------------------------------
  void Fetch() {
    // Cleared first, so that without an inventory the bag has no slots rather than old ones.
    items_.clear();
    if (ItCliHasPlayerInventory()) ItCliGetBagItems(bag_, &items_);
  }
  FrId SlotFrame(uint32_t slot) const { return FrGetChild(frame_, int32_t(slot) + INV_BAG_CHILD_FIRST_SLOT); }
  // Sends the copy's item to the slot frame. The caller keeps slot below the size of items_; a
  // missing frame is skipped.
  void SetSlot(uint32_t slot) const {
    const FrId frame = SlotFrame(slot);
    if (!frame) return;
    FrSendMsg(frame, INV_SLOT_MSG_ITEM, items_[slot], 0);
    // The mark is only asked for an item that is known; any other slot content gets the plain
    // options.
    const bool marked = InvItemKnown(items_[slot]) && ItCliItemMarked(items_[slot]);
    FrSendMsg(frame, INV_SLOT_MSG_OPTIONS, marked ? INV_BAG_SLOT_OPTIONS_MARKED : INV_BAG_SLOT_OPTIONS, 0);
  }
  // Expects no slot children yet, which is why Rebuild destroys the old ones before calling this.
  void MakeSlots() const {
    for (uint32_t i = 0; i < items_.size(); ++i) {
      FrCreate(frame_, 0, int32_t(i) + INV_BAG_CHILD_FIRST_SLOT, InvSlotProc, 0, nullptr);
      SetSlot(i);
    }
  }
  // The way to follow a changed slot count. New slot frames have lost their highlights, so the
  // trade's offers are marked again, and the placement is refreshed because the preferred size
  // depends on the count.
  void Rebuild() {
    Fetch();
    FrDestroyChildren(frame_);
    MakeSlots();
    HighlightOffered();
    FrRefreshPlacement(frame_);
    // Comes last because the aggregate window answers by filling its list again; no member is
    // touched after it.
    FrNotifyParent(frame_, INV_BAG_NOTIFY_REBUILT, 0, 0);
  }
  // The slot a server's event names: beyond the bag's copy, the copy is stale.
  bool SlotInRange(const char* op, uint32_t item, uint32_t slot) {
    if (slot < items_.size()) return true;
    LogMsg(2, "InvBag %s (item %u, bag %u, slot %u): a slot beyond the bag's %u; fetched again", op, item, bag_,
           slot, uint32_t(items_.size()));
    // The fresh fetch reads the bag's whole current state, so the caller drops the event instead
    // of writing its item into the copy.
    Rebuild();
    return false;
  }
  // Marks every slot that holds the item. An item that is not in this bag matches nothing, so
  // callers need not check where it lies.
  void Highlight(uint32_t item, uintptr_t on) const {
    for (uint32_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) FrSendMsg(SlotFrame(i), INV_SLOT_MSG_HIGHLIGHT, on, 0);
  }
  void HighlightOffered() const {
    uint32_t gold = 0, count = 0;
    const TrdCliEntry* entries = nullptr;
    TrdCliGetSession(&gold, &count, &entries);
    // A null entry list ends the loop at once, whatever the count says.
    for (uint32_t i = 0; entries && i < count; ++i) Highlight(entries[i].item, 1);
  }

  // ---- The title ---------------------------------------------------------------------------
  void Title() const {
    // Bags outside the range, and bags whose own bag item is not known, keep the title they have.
    if (!ItCliCheckRange4(bag_) || !ItCliHasPlayerInventory()) return;
    const uint32_t bagItem = ItCliGetInventoryBagId(bag_);
    if (!InvItemKnown(bagItem)) return;
    FrSetTitle(frame_, ItCliGetItemName(bagItem, kInvBagNameFlags, 0));
    // A key map without the bag's key takes the old key's name away.
    uint32_t index = 0, physical = 0;
    // The key code is 178 plus the bag number, so bag 2 looks up 180.
    const bool keyed = FrFindKeyMapping(kInvBagKeyFirstBag + bag_, &index, &physical);
    FrSetTitleKey(frame_, keyed ? ConstGetKeyName(physical) : u"");
  }

  // ---- Events ------------------------------------------------------------------------------
  // Answers 1 when the frame was destroyed.
  int Event(uint32_t message, uintptr_t p1, uintptr_t p2) {
    switch (message) {
      case GameEvtInvBagCompacted::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagCompacted>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->bagIndex != bag_) return 0;
        // Compacting moves items within the bag, so the slot frames are kept and each is sent its
        // new content.
        Fetch();
        for (uint32_t i = 0; i < items_.size(); ++i) SetSlot(i);
        return 0;
      }
      case GameEvtInvBagsSwapped::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagsSwapped>(p1);
        if (!InvIsPlayers(rec->ownerKey) || (rec->first != bag_ && rec->second != bag_)) return 0;
        // The bag number is fixed when the control is made, so a swapped bag is not followed. The
        // control ends itself, and the aggregate window makes new ones on the same event. No
        // member may be used after this call.
        FrDestroy(frame_);
        return 1;
      }
      case GameEvtInvBagRemoved::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagRemoved>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->bagIndex != bag_) return 0;
        FrDestroy(frame_);
        return 1;
      }
      case GameEvtInvBagResized::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagResized>(p1);
        // Another slot count needs other slot frames, so sending new items to the old ones is not
        // enough.
        if (InvIsPlayers(rec->ownerKey) && rec->bagIndex == bag_) Rebuild();
        return 0;
      }
      case GameEvtInvItemPlaced::kNumber:
      case GameEvtInvItemLeft::kNumber: {
        // Both events carry the same slot record, so one cast serves for the two.
        const auto* rec = reinterpret_cast<const GameEvtInvItemSlotRec*>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->bagIndex != bag_) return 0;
        const bool placed = message == GameEvtInvItemPlaced::kNumber;
        // Must come before the write below, which indexes the copy with the slot from the event.
        if (!SlotInRange(placed ? "item placed" : "item left", rec->itemId, rec->slot)) return 0;
        // An item 7 that goes from slot 2 to slot 5 gives two events: left writes 0 to slot 2 and
        // placed writes 7 to slot 5.
        items_[rec->slot] = placed ? rec->itemId : 0;
        SetSlot(rec->slot);
        return 0;
      }
      case GameEvtItemChanged::kNumber: {
        const uint32_t item = GameEvtValueOf<GameEvtItemChanged>(p1);
        bool held = false;
        for (uint32_t i : items_) held |= i == item;
        // Empty slots hold 0, so an item id of 0 would match them; it is refused here.
        if (!item || !held) return 0;
        // The whole copy is read again, but only the slots that now hold the changed item are sent
        // to their frames.
        Fetch();
        for (uint32_t i = 0; i < items_.size(); ++i)
          if (items_[i] == item) SetSlot(i);
        return 0;
      }
      case GameEvtTradeItemAdded::kNumber:
        Highlight(GameEvtRecordOf<GameEvtTradeItemAdded>(p1)->item, 1);
        return 0;
      case GameEvtTradeItemRemoved::kNumber:
        Highlight(GameEvtRecordOf<GameEvtTradeItemRemoved>(p1)->item, 0);
        return 0;
      case PR_MSG_BOOL_CHANGED:
        // The tint matters only to painting, so the slots are redrawn without being sent their
        // items again.
        if (uint32_t(p1) == kInvBagPrefSlotTint)
          for (uint32_t i = 0; i < items_.size(); ++i) FrInvalidate(SlotFrame(i));
        return 0;
      // The title also shows the bag's key, so a new key map sets it again.
      case FR_BCAST_KEY_MAP: Title(); return 0;
      default: (void)p2; return 0;
    }
  }

  // ---- The slots' notifications ------------------------------------------------------------
  void SlotNotify(const FrNotifyRec& rec) {
    // Signed, so that a child id below the first slot gives a negative number and is turned away
    // by the next test.
    const int32_t slot = rec.childId - INV_BAG_CHILD_FIRST_SLOT;
    if (slot < 0 || uint32_t(slot) >= items_.size()) return;
    switch (rec.code) {
      case INV_SLOT_NOTIFY_BOOK: {
        const auto* page = reinterpret_cast<const InvBookDragRec*>(rec.p1);
        // The page index is checked against its limit before the request, which names this bag and
        // slot as the page's destination.
        if (page && page->index <= INV_BOOK_INDEX_MAX)
          ItCliSendBookRemovePage(page->item, page->index, int32_t(bag_), uint32_t(slot));
        return;
      }
      case INV_SLOT_NOTIFY_DOUBLE: Use(items_[uint32_t(slot)]); return;
      case INV_SLOT_NOTIFY_PLACE:
        // The copy is left alone here; the placed and left events update it once the move has
        // happened.
        Move(*reinterpret_cast<const InvSlotPlaceRec*>(rec.p1), uint32_t(slot));
        return;
      case INV_SLOT_NOTIFY_DRAG_ENDED: FrNotifyParent(frame_, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0); return;
      default: return;
    }
  }
  // The move asked of the game view; split only for a stack to split.
  void Move(const InvSlotPlaceRec& rec, uint32_t slot) const {
    // A split asked of a single item becomes a plain move: quantity 1 gives 0, quantity 2 or more
    // gives 1.
    const uint32_t split = rec.split && InvItemKnown(rec.item) && ItCliGetItemQuantity(rec.item) >= 2 ? 1 : 0;
    GameEvtGmItemMoveRec move{rec.item, bag_, slot, split};
    GameEvtSend<GameEvtGmItemMove>(&move);
  }

  // ---- Using an item -----------------------------------------------------------------------
  void Use(uint32_t item) {
    // Tests the item once for all the paths below, which read its data without a further check.
    if (!InvItemKnown(item)) return;
    const ItCliItemData* data = ItCliGetItemData(item);
    // This flag is tested first and decides alone: such an item never reaches the class and bag
    // tests below.
    if (data->flags & kInvBagUseByType) return UseByType(item, data->type);
    if (ItCliItemClassTest(item)) {
      // Starts with the player's own agent. A receiver of the query may write another agent into
      // the record, and the use event then names whichever is left there.
      GameEvtGmEquipTargetRec query{ChCliGetPlayerAgentId()};
      GameEvtSend<GameEvtGmEquipTarget>(&query);
      GameEvtGmItemUseRec use{item, query.agent};
      GameEvtSend<GameEvtGmItemUse>(&use);
      return;
    }
    if (data->type == kInvBagTypeBag) {
      uint32_t place = IT_BAG_INDEX_NONE, used = 0;
      ItCliGetItemEquipPlace(item, &place, &used);
      // Only a bag that has no equip place yet is placed; double-clicking one already in place
      // does nothing.
      if (place == IT_BAG_INDEX_NONE) ItCliPlaceBag(item, -1);
    }
  }
  void UseByType(uint32_t item, uint32_t type) {
    // The last slot that holds it begins the drag.
    FrId slot = 0;
    for (uint32_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) slot = SlotFrame(i);
    // Also covers an item that has left the copy: without a slot frame there is nothing to start a
    // drag from.
    if (!slot) return;
    switch (type) {
      case kInvBagTypeComponent: ApplyDrag(slot, INV_DRAG_COMPONENT, InvBagTexture(kInvBagTexComponent)); return;
      // These types are used at once, without a drag to choose a target.
      case 9:
      case 31:
      case 33:
      case 34:
      case 43: ItCliUseItem(item); return;
      case kInvBagTypeDye:
        ApplyDrag(slot, INV_DRAG_DYE, InvBagDyeTexture(item));
        // The sound plays even when the cursor texture could not be loaded.
        InvPeersGet().PlaySound(kInvBagSoundDye);
        return;
      case kInvBagTypeType21: ApplyDrag(slot, INV_DRAG_TYPE21, InvBagTexture(kInvBagTexDye)); return;
      case kInvBagTypeKit: UseKit(item, slot); return;
      default: return;
    }
  }
  // The modifier value picks the kind of drag. Cases that break reach the sound at the end; the
  // two that return, 10 and 7, start no drag and stay silent.
  void UseKit(uint32_t item, FrId slot) {
    const uint32_t m = ItCliGetItemMod606(item);
    switch (m) {
      case 10: return;  // no modifier: no kit to apply
      case 7: ItCliUseItem(item); return;
      case 1: ApplyDrag(slot, INV_DRAG_KIT, InvBagTexture(kInvBagTexKit)); break;
      case 2:
      case 3:
      // No picture is supplied for this kind of drag, hence the null texture.
      case 6: ApplyDrag(slot, INV_DRAG_SALVAGE, nullptr); break;
      default: ApplyDrag(slot, INV_DRAG_KIT, InvBagTexture(kInvBagTexComponent)); break;
    }
    InvPeersGet().PlaySound(kInvBagSoundKit);
  }
  // The slot keeps its own handle on the texture.
  static void ApplyDrag(FrId slot, uint32_t kind, HGrTexture texture) {
    // The record lives on the stack, so it is valid for the slot only during the message.
    const InvSlotApplyDragRec rec{kind, texture};
    FrSendMsg(slot, INV_SLOT_MSG_APPLY_DRAG, reinterpret_cast<uintptr_t>(&rec), 0);
    // Closed after the message, so that the slot can take its own handle while this one is still
    // open. Null needs no close.
    if (texture) HandleClose(texture);
  }

  // ---- Painting ----------------------------------------------------------------------------
  void Paint(const FrPaintRec& rec) const {
    // Drawn only when the background layer is being painted: layer 5 is mask bit 32. A continuous
    // bag has no background, which would show borders inside the common grid.
    if (!(rec.mask & (1u << kInvBagBackgroundLayer)) || (style_ & INV_BAG_STYLE_CONTINUOUS)) return;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kInvBagBackground, name);
    const uint32_t size[2] = {32, 32};
    FrAddNineGrid(frame_, &rec.client, name, size, kInvBagBackgroundOp, kInvBagBackgroundFlags,
                  kInvBagBackgroundLayer, nullptr);
  }

  // ---- Layout ------------------------------------------------------------------------------
  void Layout(const float* size) const {
    // The columns come from the real width here but from the available width in
    // InvBagPreferredSize. If the two gave different counts, the rows would not fit the measured
    // height.
    const uint32_t n = InvBagColumns(style_, size[0]);
    const uint32_t k = InvBagOffset(style_, bag_, n);
    const float margin = !(style_ & INV_BAG_STYLE_CONTINUOUS) ? kInvBagMargin : k == 0 ? kInvBagMarginContinuous : 0;
    // Y is a slot's lower edge, counted upward. In a height of 100 a separate bag's first row is
    // at 100 - 4 - 48 = 48, and a continuous one starting at column 0 is at 100 - 2 - 48 = 50.
    // With a starting column above 0 it is at 100, above this frame, in the last row of the bag
    // before.
    float y = k == 0 ? size[1] - margin - kInvBagSlotHeight : size[1] - margin;
    uint32_t c = k;
    for (uint32_t i = 0; i < items_.size(); ++i) {
      const FrId slot = SlotFrame(i);
      if (slot) {
        FrSetPos(slot, Vec2{kInvBagLeft + INV_BAG_CELL_WIDTH * float(c), y});
        FrSetSize(slot, Vec2{kInvBagSlotWidth, kInvBagSlotHeight});
      }
      // At the end of a row the column returns to 0, and y drops by one cell; for a continued row
      // this is the step into the bag's own frame.
      if (++c == n) c = 0, y -= INV_BAG_CELL_HEIGHT;
    }
  }
  uint32_t Slots() const { return uint32_t(items_.size()); }
  uint32_t bag() const { return bag_; }
  // Must be called before Create, which looks at the style to decide on the caption.
  void SetStyle(uint32_t style) { style_ = style; }

 private:
  FrId frame_;
  uint32_t bag_;
  uint32_t style_ = 0;
  std::vector<uint32_t> items_;
};

}  // namespace

// Without the fit style the count is fixed. With it, the whole cells that fit are counted and a
// part cell is dropped; a narrow or zero width still gives the minimum. Callers divide by the
// result.
uint32_t InvBagColumns(uint32_t style, float width) {
  if (!(style & INV_BAG_STYLE_FIT)) return INV_BAG_COLUMNS_MIN;
  const float fit = width / INV_BAG_CELL_WIDTH;
  return fit >= float(INV_BAG_COLUMNS_MIN) ? uint32_t(fit) : INV_BAG_COLUMNS_MIN;
}

// The column at which this bag starts in the continuous grid. With 10 columns and earlier bags of
// 20 and 5 slots, bag 2 starts at 25 % 10 = 5. Separate bags start at 0.
uint32_t InvBagOffset(uint32_t style, uint32_t bagIndex, uint32_t columns) {
  if (!(style & INV_BAG_STYLE_CONTINUOUS) || !ItCliHasPlayerInventory()) return 0;
  uint32_t before = 0;
  for (uint32_t b = 0; b < bagIndex; ++b) before += ItCliGetBagSlotCount(b);
  return before % columns;
}

Vec2 InvBagPreferredSize(uint32_t style, uint32_t bagIndex, uint32_t slots, float width) {
  const uint32_t n = InvBagColumns(style, width);
  const uint32_t k = InvBagOffset(style, bagIndex, n);
  // The first n - k slots fill up the row before and need no height here. With n = 10 and k = 5,
  // 12 slots leave 7, which is one row; 4 slots leave -1, hence the signed type, and no row.
  const int64_t rest = int64_t(slots) - (k ? int64_t(n - k) : 0);
  const uint32_t rows = rest <= 0 ? 0 : uint32_t((rest + n - 1) / n);
  // The height of 1 stays below the limit that InvAggPlace tests, which is how the aggregate
  // window sees that the bag added no row.
  if (!rows) return Vec2{INV_BAG_CELL_WIDTH * float(n) + kInvBagPad, 1};
  // The padding makes room for the margins of a separate bag; between continuous bags it would
  // break the even row distance.
  const float pad = (style & INV_BAG_STYLE_CONTINUOUS) ? 0 : kInvBagPad;
  return Vec2{INV_BAG_CELL_WIDTH * float(n) + kInvBagPad, INV_BAG_CELL_HEIGHT * float(rows) + pad};
}

uint32_t InvBagProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The creation datum is the bag number, and it stays the same for the life of the control.
      InvBag* bag = CTL_OBJECT_NEW(InvBag, msg, true, msg->frameId, uint32_t(CtlCreationDatum(p1)));
      bag->SetStyle(msg->style);
      bag->Create();
      return 0;
    }
    case FR_MSG_DETACH: CtlObjectDelete<InvBag>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvBag* bag = CtlObject<InvBag>(msg);
  if (!bag) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY: bag->SlotNotify(*reinterpret_cast<const FrNotifyRec*>(p1)); return 0;
    // Breaks instead of returning, so that the next procedure also gets the paint message.
    case FR_MSG_PAINT_LAYERS: bag->Paint(*reinterpret_cast<const FrPaintRec*>(p1)); break;
    case FR_MSG_SIZE_CHANGED: bag->Layout(reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = InvBagPreferredSize(msg->style, bag->bag(), bag->Slots(), rec->availWidth);
      return 0;
    }
    case INV_BAG_MSG_ADD: {
      const auto* rec = reinterpret_cast<const InvSlotPlaceRec*>(p1);
      // The item was given to the bag rather than to one of its slots, so the move names no
      // particular slot.
      if (rec) bag->Move(*rec, kInvBagSlotAnywhere);
      return 0;
    }
    default:
      // Messages from 0x10000000 up and the key map broadcast go to Event and end here, even those
      // that Event does not handle.
      if (msg->message >= 0x10000000 || msg->message == FR_BCAST_KEY_MAP) {
        if (bag->Event(msg->message, p1, p2)) return 0;
        return 0;
      }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

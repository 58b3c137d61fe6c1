// The inventory slot: one item cell, its drags and its drops.
#include "Game/Windows/Inventory/InvSlotApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Client/Item/ItCliApi.h"

namespace {

// Item type bytes, flags and modifiers the rules read.
constexpr uint32_t kInvTypeBag = 3, kInvTypeSalvageBad1 = 9, kInvTypeSalvageBad2 = 18, kInvTypeKit = 29,
                   kInvTypeSalvageBad3 = 31;
// kInvFlagComponentFree is read from the component and kInvFlagTakesAny from the item under it: a
// component carrying the first flag is answered only when the target carries the second.
constexpr uint32_t kInvFlagComponentFree = 0x4000000, kInvFlagTakesAny = 0x8000000, kInvFlagPvp = 0x10000000;
constexpr uint32_t kInvFlagSound1 = 0x10000, kInvFlagSound2 = 0x100000;
constexpr uint32_t kInvFlagSalvageA = 0x100, kInvFlagSalvageB = 0x1000, kInvFlagSalvageC = 0x800000;
// The first mask is three flags already named above: 0x4000000, 0x100000 and 0x10000. An item with
// one of those bits set passes the test, so a change to the sound or component flags must be
// matched here.
constexpr uint32_t kInvFlagSalvageAny = 0x4110000, kInvFlagSalvageRare = 0x420000;
constexpr uint32_t kInvMod603Plain = 46, kInvMod606Expert = 3, kInvMod606Perfect = 6;
constexpr uint32_t kInvSlotKindUnequipped = 9;
constexpr uint32_t kInvBagSlotTop = 4;

// Drop answers.
constexpr int32_t kInvAnswerComponent = 2, kInvAnswerPlace = 3, kInvAnswerEquip = 6, kInvAnswerDye = 7,
                  kInvAnswerPlacedBag = 8, kInvAnswerSalvage = 11, kInvAnswerSalvageRare = 12,
                  kInvAnswerKit = 13;

// Input states and the drag threshold (squared frame units).
constexpr uint32_t kInvInputPressed = 1, kInvInputDragged = 2;
// Compared with dx * dx + dy * dy, so the drag starts 3 units from the press: a move of (2, 2)
// gives 8 and stays a click, while (3, 0) gives 9 and starts it.
constexpr float kInvDragDistance2 = 9;
constexpr uint32_t kInvHoverTimer = 0;

// Cursors and sounds.
constexpr uint32_t kInvCursorHotX = 7, kInvCursorHotY = 14;
constexpr uint32_t kInvCursorAccept = 9075, kInvCursorRefuse = 8957, kInvCursorRefuseName = 89820,
                   kInvCursorApply = 9085, kInvCursorSalvage = 111825, kInvCursorSalvageRare = 265534;
constexpr uint32_t kInvSoundDye = 91632, kInvSoundKit = 91622, kInvSoundComponent = 144762;
// The icon's creation flags for the cursor frame of an item drag.
constexpr uint32_t kInvCursorIconFlags = 42;
constexpr Vec2 kInvCursorHotspot{19.5f, 24};

// The shared image list's geometry.
constexpr uint32_t kInvCellWidth = 52, kInvCellHeight = 64, kInvPageWidth = 260, kInvPageHeight = 256,
                   kInvCells = 20, kInvStageOp = 7, kInvStageFlags = 0;

// The component sounds by modifier 603: {603, with flag 0x10000, with flag 0x100000}.
struct InvComponentSound {
  uint32_t mod603, sound1, sound2;
};
constexpr InvComponentSound kInvComponentSounds[] = {
    {2, 144763, 144764},  {5, 144765, 144766},  {15, 144767, 144768}, {26, 144769, 144770},
    {27, 144771, 144772}, {32, 144771, 144772}, {35, 144770, 144770}, {36, 144770, 144770},
};

// State shared by the slots and by callers of InvSlotImagesAcquire. The list exists while live is
// above zero, so each acquire needs exactly one release.
struct InvSlotClass {
  HFrameImageList images = nullptr;
  uint32_t live = 0;
};
InvSlotClass s_invSlotClass;

// Sets the count to zero along with the handle. Users still alive at that point will call
// InvSlotClassRemove later, which is why that function accepts a count of zero.
void InvSlotClassReset() {
  if (s_invSlotClass.images) HandleClose(s_invSlotClass.images);
  s_invSlotClass = {};
}
const bool s_invSlotResetRegistered = GmWinResetRegister("InvSlot", InvSlotClassReset);

void InvSlotClassAdd() {
  // The count goes up on every call, but only the step from 0 to 1 loads the list. The choice of
  // cell file is therefore made once and holds until the last user has gone and a new first one
  // arrives.
  if (s_invSlotClass.live++) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(InvPeersGet().AppearanceField6() ? INV_SLOT_FILE_CELLS_ALT : INV_SLOT_FILE_CELLS, name);
  // The geometry must agree with itself: 260 / 52 gives 5 columns and 256 / 64 gives 4 rows, which
  // makes the 20 cells.
  s_invSlotClass.images = FrImgListLoad(PIXEL_DXT5, kInvStageOp, kInvStageFlags, kInvCellWidth, kInvCellHeight,
                                        kInvPageWidth, kInvPageHeight, name, kInvCells);
}
void InvSlotClassRemove() {
  // A test's reset may have emptied the class while slots still lived.
  if (!s_invSlotClass.live) return;
  if (--s_invSlotClass.live == 0) InvSlotClassReset();
}

// Reads through the returned pointer without a null test, as does InvItemFlags, so callers check
// the item with InvItemKnown or InvValidPair first.
uint32_t InvItemType(uint32_t item) { return ItCliGetItemData(item)->type; }
uint32_t InvItemFlags(uint32_t item) { return ItCliGetItemData(item)->flags; }
// Both known and different.
bool InvValidPair(uint32_t a, uint32_t own) { return a != own && InvItemKnown(a) && InvItemKnown(own); }

// A bag item placed in a bag slot; its place is written when it is one.
bool InvPlacedBag(uint32_t item, uint32_t* place) {
  if (!InvItemKnown(item) || InvItemType(item) != kInvTypeBag) return false;
  // Both outputs start at "not placed", so the result is well defined even if the lookup writes
  // nothing. A known bag that is not placed still gets IT_BAG_INDEX_NONE written to its place.
  uint32_t bag = IT_BAG_INDEX_NONE, used = 0;
  ItCliGetItemEquipPlace(item, &bag, &used);
  if (place) *place = bag;
  return bag != IT_BAG_INDEX_NONE;
}
bool InvBagOfSlot4(uint32_t item) {
  uint32_t place = IT_BAG_INDEX_NONE;
  return InvPlacedBag(item, &place) && place == kInvBagSlotTop;
}
// Returns the second output of the place lookup and drops the bag index. Answer tests it for zero
// to tell the two INV_DRAG_BAG options apart.
uint32_t InvSecondPlacement(uint32_t item) {
  uint32_t bag = IT_BAG_INDEX_NONE, used = 0;
  ItCliGetItemEquipPlace(item, &bag, &used);
  return used;
}

uint32_t InvComponentSoundOf(uint32_t component) {
  const uint32_t flags = InvItemFlags(component);
  if (!(flags & (kInvFlagSound1 | kInvFlagSound2))) return kInvSoundComponent;
  const uint32_t mod603 = ItCliGetItemMod603(component);
  // A component with both flags takes the first sound. For example, modifier 26 with only 0x100000
  // set gives 144770, and a modifier that is not in the table falls through to the common sound.
  for (const InvComponentSound& row : kInvComponentSounds)
    if (row.mod603 == mod603) return (flags & kInvFlagSound1) ? row.sound1 : row.sound2;
  return kInvSoundComponent;
}
// The order of the tests decides when several flags are set: 0x10000 wins over 0x100000, which
// wins over 0x4000000. The code goes into the upgrade query record.
uint32_t InvComponentClassCode(uint32_t component) {
  const uint32_t flags = InvItemFlags(component);
  if (flags & kInvFlagSound1) return 0;
  if (flags & kInvFlagSound2) return 1;
  if (flags & kInvFlagComponentFree) return 2;
  return 3;
}

// Plays the component's sound and asks the game view for the upgrade preview.
void InvApplyComponent(uint32_t component, uint32_t item) {
  InvPeersGet().PlaySound(InvComponentSoundOf(component));
  GameEvtItemUpgradeQueryRec rec{0, InvComponentClassCode(component), item, component};
  GameEvtSend<GameEvtItemUpgradeQuery>(&rec);
}

// The salvage answer (kind 14) of kit `a` over item `own`; 0 refuses.
int32_t InvSalvageAnswer(uint32_t a, uint32_t own) {
  if (!InvValidPair(a, own)) return 0;
  const uint32_t f = InvItemFlags(own), type = InvItemType(own);
  if (f & kInvFlagPvp) return 0;
  if (type == kInvTypeBag || type == kInvTypeSalvageBad1 || type == kInvTypeSalvageBad2 || type == kInvTypeKit ||
      type == kInvTypeSalvageBad3)
    return 0;
  if (ItCliGetItemMod603(own) != kInvMod603Plain) return 0;
  const uint32_t m = ItCliGetItemMod606(a);
  // The exception that lets an item through without one of the kInvFlagSalvageAny bits, and also
  // lets it through despite kInvFlagSalvageC. It needs a definition id, a kit modifier other than
  // 6, and neither of the flags 0x100 and 0x1000.
  const bool free = ItCliGetItemDefId(own) != IT_DEF_NONE && m != kInvMod606Perfect &&
                    !(f & (kInvFlagSalvageA | kInvFlagSalvageB));
  // Reduces to this: the item passes if free is true, or if it has a kInvFlagSalvageAny bit and
  // lacks kInvFlagSalvageC. With flags 0x810000 and free false, the C bit refuses it; with 0x10000
  // alone it passes.
  if (!(!(f & kInvFlagSalvageC) || free) || !((f & kInvFlagSalvageAny) || free)) return 0;
  // A kit of modifier 3 skips this branch and gets 12 for whatever passed above. Another kit gets
  // 12 only when free holds and no bit of either mask is set: flags 0 with free true give 12,
  // flags 0x10000 give 11.
  if (m != kInvMod606Expert && (!free || (f & kInvFlagSalvageAny) || (f & kInvFlagSalvageRare)))
    return kInvAnswerSalvage;
  return kInvAnswerSalvageRare;
}

// One slot's state, made on attach and deleted on detach. It owns its duplicate of the drag
// texture, which is why it cannot be copied: two copies would close the same handle.
class InvSlot {
 public:
  explicit InvSlot(FrId frame) : frame_(frame) {}
  ~InvSlot() { ReleaseTexture(); }
  InvSlot(const InvSlot&) = delete;
  InvSlot& operator=(const InvSlot&) = delete;

  void Create() {
    // Lets the frame take drops. The two events listened for arrive in InvSlotProc as ordinary
    // messages: one ends a drag whose item has left, the other repaints the icon.
    FrSetMouseMask(frame_, FrMaskDrop, 0);
    FrListen(frame_, GameEvtInvItemLeft::kNumber);
    FrListen(frame_, GameEvtUiIconItemChanged::kNumber);
    Display();
  }

  // ---- The icon's display flags and the painting ------------------------------------------
  uint32_t DisplayFlags() const {
    // Moves option bits 5 and 6 to display bits 6 and 7, and the mask drops the higher ones.
    // Options 0x60 give 0xC0, and option bit 7 would land on 0x100 and is cut off.
    uint32_t a = ((options_ >> 5) << 6) & 0xFF;
    if (options_ & INV_SLOT_OPT_QUANTITY) a |= GM_ITIMG_QUANTITY_SHOWN;
    if (lit_ || (options_ & INV_SLOT_OPT_FRAMED)) a |= GM_ITIMG_DROP_HIGHLIGHT;
    if ((options_ & INV_SLOT_OPT_LIFTED) || highlight_) a |= GM_ITIMG_DRAGGED;
    if (options_ & INV_SLOT_OPT_TIP_ABOVE) a |= GM_ITIMG_TIP_ABOVE;
    // A lifted or highlighted slot stops here, so neither the unavailable flags nor the background
    // flags are added. Paint leaves out its own cell in the same states; the two methods have to
    // be changed together.
    if (a & GM_ITIMG_DRAGGED) return a;
    if (options_ & INV_SLOT_OPT_UNAVAILABLE) return a | GM_ITIMG_NO_BACKGROUND2 | GM_ITIMG_DISABLED;
    // For these two empty images the slot paints its cell even with an item present, so both icon
    // backgrounds are turned off.
    if (empty_ == INV_SLOT_EMPTY_OVER_A || empty_ == INV_SLOT_EMPTY_OVER_B)
      return a | GM_ITIMG_NO_BACKGROUND | GM_ITIMG_NO_BACKGROUND2;
    if (item_) return a;
    // An empty slot gives up the icon's background only if it has a cell of its own to draw in
    // that place.
    return empty_ == INV_SLOT_EMPTY_NONE ? a : a | GM_ITIMG_NO_BACKGROUND;
  }
  void Display() {
    FrSendMsg(frame_, GM_ITIMG_FLAGS, DisplayFlags(), 0);
    FrInvalidate(frame_);
  }
  void Paint(const FrPaintRec& rec) const {
    if (!(rec.mask & 1) || !s_invSlotClass.images) return;
    if ((options_ & (INV_SLOT_OPT_LIFTED | INV_SLOT_OPT_UNAVAILABLE)) || highlight_) return;
    if (empty_ == INV_SLOT_EMPTY_NONE) return;
    // With an item present only the two OVER images are still drawn. InvSlotProc passes the paint
    // message on to the icon after this method has added the cell.
    if (item_ && empty_ != INV_SLOT_EMPTY_OVER_A && empty_ != INV_SLOT_EMPTY_OVER_B) return;
    FrAddImageListCell(frame_, &rec.client, s_invSlotClass.images, empty_, 0, nullptr);
  }

  // ---- Owner's messages -------------------------------------------------------------------
  void Control(uint32_t message, uintptr_t p1) {
    switch (message) {
      case INV_SLOT_MSG_APPLY_DRAG: ApplyDrag(*reinterpret_cast<const InvSlotApplyDragRec*>(p1)); return;
      case INV_SLOT_MSG_EMPTY_IMAGE:
        EDASSERTMSG(s_invSlotClass.images, "InvSlot: an empty image before the shared image list");
        empty_ = uint32_t(p1);
        Display();
        return;
      case INV_SLOT_MSG_CLASS_MASK: classMask_ = uint32_t(p1); return;
      case INV_SLOT_MSG_OPTIONS:
        // Replaces the whole word, including INV_SLOT_OPT_LIFTED, which the slot itself sets for
        // the length of a drag.
        options_ = uint32_t(p1);
        Display();
        return;
      case INV_SLOT_MSG_KEY: FrSendMsg(frame_, GM_ITIMG_KEY, p1, 0); return;
      case INV_SLOT_MSG_ITEM: SetItem(uint32_t(p1)); return;
      case INV_SLOT_MSG_HIGHLIGHT:
        highlight_ = uint32_t(p1);
        Display();
        return;
      default: return;
    }
  }
  void SetItem(uint32_t item) {
    // Setting the same item again does nothing at all, so it also leaves a highlight in place.
    // Only a real change clears the highlight.
    if (item == item_) return;
    item_ = item;
    const GmItemImageItemRec rec{0, item, GM_ITIMG_KIND_ITEM};
    FrSendMsg(frame_, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
    highlight_ = 0;
    Display();
    OwnCursor();
  }
  void OwnCursor() {
    if (item_)
      InvPeersGet().CursorImage(frame_, INV_SLOT_FILE_CURSOR, kInvCursorHotX, kInvCursorHotY);
    else
      InvPeersGet().CursorClear(frame_);
  }

  // ---- Pointer input ----------------------------------------------------------------------
  void ButtonDown(const FrMouseMsgRec& rec) {
    if (rec.value != FrButtonLeft) return;
    // A double click does not set the pressed bit, so the release that follows it does not also
    // report a click.
    if (rec.doubleClick & 1) {
      if (item_) NotifyPoint(INV_SLOT_NOTIFY_DOUBLE, rec);
      return;
    }
    press_ = Vec2{rec.rootX, rec.rootY};
    input_ |= kInvInputPressed;
  }
  void Move(const FrMouseMsgRec& rec) {
    // Once dragged is set, further moves cannot start a second drag from the same press.
    if (!(input_ & kInvInputPressed) || (input_ & kInvInputDragged)) return;
    const float dx = rec.rootX - press_.x, dy = rec.rootY - press_.y;
    if (dx * dx + dy * dy < kInvDragDistance2 || !item_ || (options_ & INV_SLOT_OPT_LOCKED)) return;
    StartItemDrag();
  }
  void ButtonUp(const FrMouseMsgRec& rec) {
    if (rec.value != FrButtonLeft) return;
    const uint32_t was = input_;
    input_ &= ~(kInvInputPressed | kInvInputDragged);
    // Works on the state saved before the bits were cleared. A click needs a press that began
    // here, did not become a drag and was released inside the frame.
    if ((was & kInvInputPressed) && !(was & kInvInputDragged) && rec.inside) NotifyPoint(INV_SLOT_NOTIFY_CLICK, rec);
  }
  void NotifyPoint(uint32_t code, const FrMouseMsgRec& rec) const {
    const FrId parent = FrGetParent(frame_);
    const Vec2 root{rec.rootX, rec.rootY};
    // The parent gets the point in its own coordinates, or in root coordinates if it is the root
    // or there is no parent. The record is a local, so a receiver must not keep its address.
    const Vec2 point = parent && parent != FrGetRoot() ? FrMapPoint(0, root, parent) : root;
    FrNotifyParent(frame_, code, reinterpret_cast<uintptr_t>(&point), 0);
  }

  // ---- Drags begun here -------------------------------------------------------------------
  void StartItemDrag() {
    const GmItemImageCreateRec icon{kInvCursorIconFlags, 0, item_, GM_ITIMG_KIND_ITEM};
    FrOpenCursorFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon),
                      Vec2{INV_SLOT_CURSOR_WIDTH, INV_SLOT_CURSOR_HEIGHT}, kInvCursorHotspot);
    const uint32_t kind = InvItemKnown(item_) && InvItemType(item_) == kInvTypeBag ? INV_DRAG_BAG : INV_DRAG_ITEM;
    // The payload is held in a member rather than a local, so the address given to FrBeginDrag is
    // still valid after this method returns. It is also separate from item_, so a later SetItem
    // does not change what is being dragged.
    dragPayload_ = item_;
    input_ |= kInvInputDragged;
    options_ |= INV_SLOT_OPT_LIFTED;
    Display();
    FrBeginDrag(frame_, FrButtonLeft, 0, kind, &dragPayload_, sizeof dragPayload_);
  }
  void ApplyDrag(const InvSlotApplyDragRec& rec) {
    EDASSERTMSG(!texture_, "InvSlot: an apply drag while another one's texture is held");
    if (texture_) return;
    // The slot takes a duplicate of its own, so the caller's handle remains the caller's to close.
    // EndLift or the destructor closes this one.
    texture_ = rec.texture ? HandleDuplicate(rec.texture) : nullptr;
    options_ |= INV_SLOT_OPT_LIFTED;
    Display();
    dragPayload_ = item_;
    FrBeginDrag(frame_, FrButtonLeft, FR_DRAG_UNTIL_PRESS, rec.kind, &dragPayload_, sizeof dragPayload_);
  }
  void DragEnded() {
    EndLift();
    FrNotifyParent(frame_, INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
  }
  // Shared by the normal end of a drag and by ItemLeft. Repeating it does no harm to the slot's
  // own state: the lifted bit is already clear and the texture is already null.
  void EndLift() {
    options_ &= ~INV_SLOT_OPT_LIFTED;
    ReleaseTexture();
    CtlCloseCursorFrame();
    OwnCursor();
    Display();
  }
  void ReleaseTexture() {
    if (texture_) HandleClose(texture_);
    texture_ = nullptr;
  }
  void Feedback(const FrDragMsgRec& rec) const {
    InvPeers& peers = InvPeersGet();
    // Here the field holds the answer itself, cast to an integer. In DragOver and Drop the same
    // field is the address of the answer.
    const auto answer = int32_t(uint32_t(rec.answer));
    switch (rec.kind) {
      case INV_DRAG_ITEM:
      case INV_DRAG_BAG:
        if (answer) {
          peers.CursorImage(frame_, kInvCursorAccept, 0, 0);
        } else {
          peers.CursorImage(frame_, kInvCursorRefuse, 0, 0);
          peers.CursorName(frame_, kInvCursorRefuseName);
        }
        return;
      case INV_DRAG_SALVAGE:
        if (answer == kInvAnswerPlacedBag || answer == kInvAnswerSalvageRare) {
          peers.CursorImage(frame_, kInvCursorSalvage, 0, 0);
        } else if (answer == kInvAnswerSalvage) {
          peers.CursorImage(frame_, kInvCursorSalvageRare, 0, 0);
        } else {
          peers.CursorImage(frame_, kInvCursorSalvage, 0, 0);
          peers.CursorName(frame_, kInvCursorRefuseName);
        }
        return;
      default:
        // Kinds outside the cases above show the apply cursor with the texture held since
        // ApplyDrag, and a refusal adds the refusing name on top.
        peers.CursorImage(frame_, kInvCursorApply, 0, 0);
        peers.CursorTexture(frame_, texture_);
        if (!answer) peers.CursorName(frame_, kInvCursorRefuseName);
        return;
    }
  }
  // The own item left its bag while its drag ran from here.
  void ItemLeft(uint32_t item) {
    if (!item_ || item != item_ || !(options_ & INV_SLOT_OPT_LIFTED)) return;
    // The lift ends before the drag is cancelled, so the slot is already back to rest for whatever
    // the cancel sends. The owner hears INV_SLOT_NOTIFY_DRAG_ENDED only through DragEnded.
    EndLift();
    FrCancelDrag();
  }

  // ---- Drops onto this slot ---------------------------------------------------------------
  bool OfAcceptedClass(uint32_t a) const {
    // classMask_ is a set of class bits that must share one with the item's class. It starts at 0,
    // so a slot accepts no class until its owner sends INV_SLOT_MSG_CLASS_MASK.
    return InvItemKnown(a) && ItCliItemClassTest(a) && (ItCliGetItemClass(a) & classMask_) &&
           !(options_ & INV_SLOT_OPT_LOCKED);
  }
  // Kinds 5 and 6 hovering an item to place: 3, or 0 when the own item is the
  // bag of slot 4 and `a` could not go into it.
  int32_t PlaceAnswer(uint32_t a) {
    // Remembered before the test, so the hover timer can repeat the same test later, even when the
    // answer here is 0.
    hovered_ = a;
    if (InvBagOfSlot4(item_) && !(InvItemKnown(a) && ItCliItemClassTest(a))) return 0;
    return kInvAnswerPlace;
  }
  // A placed bag held by the slot answers 8 to every kind but 1 unless a
  // rule of the kind gives an answer of its own ("nothing" keeps the 8).
  int32_t Answer(uint32_t kind, const void* payload) {
    // Cleared for every kind, so an item remembered from an earlier drag cannot affect the hover
    // timer; PlaceAnswer sets it again.
    hovered_ = 0;
    const int32_t base = kind != INV_DRAG_BOOK && InvPlacedBag(item_, nullptr) ? kInvAnswerPlacedBag : 0;
    const uint32_t a = kind == INV_DRAG_BOOK || !payload ? 0 : *static_cast<const uint32_t*>(payload);
    switch (kind) {
      case INV_DRAG_BOOK: return item_ ? base : kInvAnswerPlace;
      case INV_DRAG_ITEM:
        // Equipping is tried before placing, so a slot that allows both answers 6 for an item of
        // an accepted class. DropAction keeps the same order.
        if (OfAcceptedClass(a)) return kInvAnswerEquip;
        if (!(options_ & INV_SLOT_OPT_ITEMS) || a == item_) return base;
        if (item_ && (options_ & INV_SLOT_OPT_UNEQUIPPED_ONLY) &&
            !(InvItemKnown(a) && ItCliGetItemSlotKind(a) == kInvSlotKindUnequipped))
          return base;
        return PlaceAnswer(a);
      case INV_DRAG_BAG: {
        if (a == item_ || !InvItemKnown(a)) return base;
        // A second value of 0 needs INV_SLOT_OPT_BAGS_LOOSE and any other value needs
        // INV_SLOT_OPT_BAGS_PLACED. A slot with both options takes either sort of bag.
        const uint32_t second = InvSecondPlacement(a);
        if (((options_ & INV_SLOT_OPT_BAGS_LOOSE) && second == 0) ||
            ((options_ & INV_SLOT_OPT_BAGS_PLACED) && second != 0))
          return PlaceAnswer(a);
        return base;
      }
      case INV_DRAG_COMPONENT:
        if (!InvValidPair(a, item_) || !ItCliUpgradeFits(a, item_)) return base;
        if (!(InvItemFlags(a) & kInvFlagComponentFree) || (InvItemFlags(item_) & kInvFlagTakesAny))
          return kInvAnswerComponent;
        return base;
      case INV_DRAG_DYE: return InvItemKnown(item_) && GmItemCanDye(item_) ? kInvAnswerDye : base;
      case INV_DRAG_KIT: return InvValidPair(a, item_) ? kInvAnswerKit : base;
      case INV_DRAG_SALVAGE: {
        const int32_t answer = InvSalvageAnswer(a, item_);
        return answer ? answer : base;
      }
      default: return 0;  // kind 15 and any other: no slot takes them
    }
  }
  void DragOver(const FrDragMsgRec& rec) {
    const int32_t answer = Answer(rec.kind, rec.payload);
    *reinterpret_cast<int32_t*>(rec.answer) = answer;
    // Any answer other than 0 lights the slot, including the 8 of a placed bag, although Drop then
    // takes no action for it.
    SetLit(answer != 0);
  }
  void SetLit(bool lit) {
    // Drag-over messages can repeat with the same result, so the icon is updated only when the
    // state changes.
    if (lit == lit_) return;
    lit_ = lit;
    Display();
  }
  void Enter(uintptr_t entered) {
    // Nonzero means the drag has come over the slot, zero that it has left. Leaving must stop the
    // timer, or the hover would be reported for a slot the pointer is no longer on.
    if (entered) {
      FrRestartTimer(frame_, kInvHoverTimer, INV_SLOT_HOVER_SECONDS);
      return;
    }
    FrKillTimer(frame_, kInvHoverTimer);
    SetLit(false);
  }
  void Timer(const FrTimerRec& rec) const {
    if (rec.id != kInvHoverTimer) return;
    // The same rule as PlaceAnswer, applied to the item it remembered: the bag of slot 4 reports a
    // hover only for an item that passes the class test.
    if (InvBagOfSlot4(item_) && !(InvItemKnown(hovered_) && ItCliItemClassTest(hovered_))) return;
    FrNotifyParent(frame_, INV_SLOT_NOTIFY_HOVER, item_, 0);
  }
  void Drop(const FrDragMsgRec& rec) {
    const int32_t recorded = rec.answer ? *reinterpret_cast<const int32_t*>(rec.answer) : 0;
    // Only a recorded 8 stops the action. A missing answer pointer counts as 0 and still reaches
    // DropAction, which makes its own tests for each kind.
    if (recorded != kInvAnswerPlacedBag) DropAction(rec);
    SetLit(false);
  }
  void DropAction(const FrDragMsgRec& rec) {
    // Reduces modifier bit 4 to 0 or 1 for the owner: modifiers 5 give 1, modifiers 3 give 0.
    const uint32_t split = (rec.modifiers & 4) ? 1 : 0;
    // Handled before the rest because its payload is a record, not the single item id that the
    // other kinds carry.
    if (rec.kind == INV_DRAG_BOOK) return DropBook(static_cast<const InvBookDragRec*>(rec.payload));
    if (!rec.payload) return;
    const uint32_t a = *static_cast<const uint32_t*>(rec.payload);
    switch (rec.kind) {
      case INV_DRAG_ITEM:
        if (OfAcceptedClass(a)) {
          FrNotifyParent(frame_, INV_SLOT_NOTIFY_EQUIP, a, 0);
          return;
        }
        if (options_ & INV_SLOT_OPT_ITEMS) NotifyPlace(a, split);
        return;
      case INV_DRAG_BAG: NotifyPlace(a, split); return;
      case INV_DRAG_COMPONENT:
        if (InvValidPair(a, item_)) InvApplyComponent(a, item_);
        return;
      case INV_DRAG_DYE:
        if (!InvValidPair(a, item_)) return;
        // If the own item's type has slot kind 9, it is the item being used, with the dragged one
        // as the only entry in the list. Otherwise the dye window is opened for the pair and
        // nothing is applied yet.
        if (ItCliTypeSlotKind(InvItemType(item_)) == kInvSlotKindUnequipped) {
          const uint32_t ids[1] = {a};
          ItCliUseOnItems(item_, 1, ids);
          InvPeersGet().PlaySound(kInvSoundDye);
        } else {
          GameEvtGmDyeOpenRec open{a, item_};
          GameEvtSend<GameEvtGmDyeOpen>(&open);
        }
        return;
      case INV_DRAG_KIT:
        if (!InvValidPair(a, item_)) return;
        ItCliApplyItem(a, item_);
        InvPeersGet().PlaySound(kInvSoundKit);
        return;
      case INV_DRAG_SALVAGE: {
        if (!InvValidPair(a, item_)) return;
        // The pair is announced before the salvage request goes out, so listeners know both items
        // first. The record puts the salvaged item ahead of the kit, the reverse of the call's
        // last two arguments.
        GameEvtItemSalvagePairRec pair{item_, a};
        GameEvtSend<GameEvtItemSalvagePair>(&pair);
        ItCliSalvageItem(ItCliGetItemContainer(item_), a, item_);
        InvPeersGet().PlaySound(kInvSoundKit);
        return;
      }
      default: return;
    }
  }
  void DropBook(const InvBookDragRec* rec) const {
    if (!rec) return;
    // INV_BOOK_INDEX_MAX itself is still valid. A larger index is logged and dropped, so the owner
    // does not receive a page outside the range.
    if (rec->index > INV_BOOK_INDEX_MAX) {
      LogMsg(2, "InvSlot drop (item %u, index %u): a page index past %u", rec->item, rec->index, INV_BOOK_INDEX_MAX);
      return;
    }
    FrNotifyParent(frame_, INV_SLOT_NOTIFY_BOOK, reinterpret_cast<uintptr_t>(rec), 0);
  }
  void NotifyPlace(uint32_t a, uint32_t split) const {
    const InvSlotPlaceRec rec{a, split};
    FrNotifyParent(frame_, INV_SLOT_NOTIFY_PLACE, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  // Child 0 asking for a component to be applied to an item.
  void ChildNotify(const FrNotifyRec& rec) const {
    if (rec.childId != 0 || rec.code != INV_SLOT_NOTIFY_EQUIP) return;
    // Starts as two zeros, so if the child fills in nothing, both ids are equal and InvValidPair
    // refuses the pair.
    InvSlotComponentPair pair{0, 0};
    FrSendMsg(FrGetChild(frame_, 0), INV_SLOT_CHILD_ASK_PAIR, reinterpret_cast<uintptr_t>(&pair), 0);
    if (InvValidPair(pair.component, pair.item)) InvApplyComponent(pair.component, pair.item);
  }

  uint32_t item() const { return item_; }

 private:
  FrId frame_;
  // Serves both as the state tested in DisplayFlags and as the cell index Paint passes to the
  // image list.
  uint32_t empty_ = INV_SLOT_EMPTY_NONE;
  Vec2 press_{0, 0};
  HGrTexture texture_ = nullptr;
  uint32_t classMask_ = 0;
  uint32_t item_ = 0;
  uint32_t options_ = 0;
  uint32_t input_ = 0;
  // Set while a drag over the slot has a nonzero answer; unlike highlight_, it is not touched by
  // the owner's messages.
  bool lit_ = false;
  uint32_t highlight_ = 0;
  uint32_t hovered_ = 0;
  uint32_t dragPayload_ = 0;
};

}  // namespace

uint32_t InvSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // The icon lies under the slot: it answers every control message it
      // gets, so the slot sees its own first and passes the icon's down.
      CtlClassSetBase(p1, GmCtlItemImageProc);
      return 0;
    case FR_MSG_ATTACH: {
      // Taken before the slot is created and given back after it is deleted, so the image list
      // lasts as long as the object that paints from it.
      InvSlotClassAdd();
      InvSlot* slot = CTL_OBJECT_NEW(InvSlot, msg, true, msg->frameId);
      slot->Create();
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<InvSlot>(msg);
      InvSlotClassRemove();
      return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvSlot* slot = CtlObject<InvSlot>(msg);
  // Messages that arrive while no slot object exists go straight down to the icon.
  if (!slot) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS:
      slot->Paint(*reinterpret_cast<const FrPaintRec*>(p1));
      // Paint, mouse and child messages break out of the switch so the icon handles them as well.
      // The drag, drop and timer cases return 0 and end here.
      break;
    case FR_MSG_MOUSE_DOWN: slot->ButtonDown(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_MOVE: slot->Move(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_MOUSE_UP: slot->ButtonUp(*reinterpret_cast<const FrMouseMsgRec*>(p1)); break;
    case FR_MSG_DRAG_END: slot->DragEnded(); return 0;
    case FR_MSG_DRAG_MOVE: slot->Feedback(*reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_DROP: slot->Drop(*reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_DROP_TARGET: slot->Enter(p1); return 0;
    case FR_MSG_DRAG_OVER: slot->DragOver(*reinterpret_cast<const FrDragMsgRec*>(p1)); return 0;
    case FR_MSG_CHILD_NOTIFY: slot->ChildNotify(*reinterpret_cast<const FrNotifyRec*>(p1)); break;
    case FR_MSG_TIMER: slot->Timer(*reinterpret_cast<const FrTimerRec*>(p1)); return 0;
    case GameEvtInvItemLeft::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p1)) slot->ItemLeft(rec->itemId);
      return 0;
    case GameEvtUiIconItemChanged::kNumber:
      // The test for an item comes first, so an event with value 0 does not match an empty slot.
      if (slot->item() && GameEvtValueOf<GameEvtUiIconItemChanged>(p1) == slot->item()) FrInvalidate(msg->frameId);
      return 0;
    default:
      // Control messages are recognised by range, so a new one must lie between these two ids to
      // reach Control. An id inside the range that Control has no case for is swallowed, not
      // passed to the icon.
      if (msg->message >= INV_SLOT_MSG_APPLY_DRAG && msg->message <= INV_SLOT_MSG_HIGHLIGHT) {
        slot->Control(msg->message, p1);
        return 0;
      }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The handle stays the property of the shared class, so callers must not close it. It is null
// while nobody holds the list.
HFrameImageList InvSlotImageList() { return s_invSlotClass.images; }
uint32_t InvSlotLiveCount() { return s_invSlotClass.live; }
// Lets code without a slot hold the shared list under the same count. Each call must be matched by
// one InvSlotImagesRelease, or the list outlives its last slot.
void InvSlotImagesAcquire() { InvSlotClassAdd(); }
void InvSlotImagesRelease() { InvSlotClassRemove(); }

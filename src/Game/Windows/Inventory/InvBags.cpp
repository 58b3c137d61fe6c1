// The bag bar: five bag slots and the trash.
#include "Game/Windows/Inventory/InvBagsApi.h"

#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"

namespace {

constexpr const wchar* kInvBagsNames[INV_BAGS_SLOTS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};
// Each bag slot's own empty picture; the selected bag's shows kInvBagsEmptySelected.
constexpr uint32_t kInvBagsEmpty[INV_BAGS_SLOTS] = {10, 12, 11, 11, 12};
constexpr uint32_t kInvBagsEmptySelected = 13;
// 255 goes where a slot number is expected and names no particular slot of the target bag.
constexpr uint32_t kInvBagsTypeBag = 3, kInvBagsSlotKindUnequipped = 9, kInvBagsSlotAnywhere = 255;
// Without the form the slots stand in one row, the trash last.
constexpr float kInvBagsCell = 41, kInvBagsSlotWidth = 39, kInvBagsSlotHeight = 48, kInvBagsMargin = 4;

// Keeps bags_ as its own copy of the five bag item ids, 0 for an empty bag slot. The copy is
// filled at creation and then follows the attached, swapped and removed events. A drop never
// touches it: Drop only sends a request, and the slots change when one of those events arrives.
class InvBags {
 public:
  explicit InvBags(FrId frame) : frame_(frame) {}

  // The children come first, because SetSlot, Select and KeyLabels all reach them by child id.
  void Create() {
    FrSetMouseMask(frame_, 0, ~0u);
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i) FrCreate(frame_, 0, int32_t(i), InvSlotProc, 0, kInvBagsNames[i]);
    FrCreate(frame_, 0, INV_BAGS_CHILD_TRASH, InvTrashProc, 0, u"Trash");
    // The result decides who places the children. With the form, Layout does nothing and the size
    // messages go on to the next handler.
    formed_ = FrApplyForm(frame_, u"Inventory-Bags") != 0;
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i) {
      // Without a player inventory the entries start at 0, and later attached events fill them.
      bags_[i] = ItCliHasPlayerInventory() ? ItCliGetInventoryBagId(i) : 0;
      SetSlot(i);
      FrSendMsg(Slot(i), INV_SLOT_MSG_EMPTY_IMAGE, kInvBagsEmpty[i], 0);
    }
    KeyLabels();
    for (uint32_t event : {GameEvtInvBagAttached::kNumber, GameEvtInvBagsSwapped::kNumber,
                           GameEvtInvBagRemoved::kNumber, uint32_t(FR_BCAST_KEY_MAP)})
      FrListen(frame_, event);
  }

  FrId Slot(uint32_t i) const { return FrGetChild(frame_, int32_t(i)); }
  // Pushes the entry of bags_ to its slot, so bags_[i] has to be updated before the call.
  void SetSlot(uint32_t i) const {
    FrSendMsg(Slot(i), INV_SLOT_MSG_ITEM, bags_[i], 0);
    FrSendMsg(Slot(i), INV_SLOT_MSG_OPTIONS, INV_BAGS_SLOT_OPTIONS, 0);
  }
  // Sends a picture to all five slots, so the slot selected before gets its own one back without
  // being remembered. INV_BAGS_NONE_SELECTED (21) equals no i and therefore resets them all.
  void Select(uint32_t bag) const {
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i)
      FrSendMsg(Slot(i), INV_SLOT_MSG_EMPTY_IMAGE, i == bag ? kInvBagsEmptySelected : kInvBagsEmpty[i], 0);
  }
  // Each bag key's label: the last key-map entry mapping to it, 0 for none;
  // the fifth bag has no key.
  void KeyLabels() const {
    uint32_t map[INV_BAGS_KEY_MAP] = {};
    FrGetKeyMap(INV_BAGS_KEY_MAP, map);
    uint32_t labels[INV_BAGS_SLOTS] = {};
    // The index k is the key and map[k] the code it maps to. If map[30] is 179, labels[179 - 178]
    // becomes 30 and the second slot shows key 30. Codes 178 to 181 pass the test, so labels[4]
    // stays 0.
    for (uint32_t k = 0; k < INV_BAGS_KEY_MAP; ++k)
      if (map[k] >= INV_BAGS_KEY_FIRST && map[k] < INV_BAGS_KEY_FIRST + INV_BAGS_KEYS)
        labels[map[k] - INV_BAGS_KEY_FIRST] = k;
    for (uint32_t i = 0; i < INV_BAGS_SLOTS; ++i) FrSendMsg(Slot(i), INV_SLOT_MSG_KEY, labels[i], 0);
  }

  // Each case updates bags_ before it calls SetSlot. Records of other owners are dropped, and so
  // are bag indices from 5 up, which have no slot here and would run past the end of bags_.
  void Event(uint32_t message, uintptr_t p1) {
    switch (message) {
      case GameEvtInvBagAttached::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagAttached>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->bagIndex >= INV_BAGS_SLOTS) return;
        bags_[rec->bagIndex] = rec->bagItemId;
        SetSlot(rec->bagIndex);
        return;
      }
      case GameEvtInvBagsSwapped::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagsSwapped>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->first >= INV_BAGS_SLOTS || rec->second >= INV_BAGS_SLOTS) return;
        std::swap(bags_[rec->first], bags_[rec->second]);
        SetSlot(rec->first);
        SetSlot(rec->second);
        return;
      }
      case GameEvtInvBagRemoved::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvBagRemoved>(p1);
        if (!InvIsPlayers(rec->ownerKey) || rec->bagIndex >= INV_BAGS_SLOTS) return;
        bags_[rec->bagIndex] = 0;
        SetSlot(rec->bagIndex);
        return;
      }
      case FR_BCAST_KEY_MAP: KeyLabels(); return;
      default: return;
    }
  }

  void ChildNotify(const FrNotifyRec& rec) {
    // This drops what the trash (child 5) reports. For the rest the child id is the bag index and
    // is passed on as such.
    if (rec.childId < 0 || rec.childId >= int32_t(INV_BAGS_SLOTS)) return;
    const uint32_t i = uint32_t(rec.childId);
    switch (rec.code) {
      case INV_SLOT_NOTIFY_CLICK: FrNotifyParent(frame_, INV_BAGS_NOTIFY_OPEN, i, 0); return;
      case INV_SLOT_NOTIFY_HOVER: FrNotifyParent(frame_, INV_BAGS_NOTIFY_HOVER, i, 0); return;
      case INV_SLOT_NOTIFY_PLACE:
        if (rec.p1) Drop(i, *reinterpret_cast<const InvSlotPlaceRec*>(rec.p1));
        return;
      default: return;
    }
  }

  // A bag goes into bag slot i (or, when one is there, into that bag); an
  // item goes into bag i.
  void Drop(uint32_t i, const InvSlotPlaceRec& rec) const {
    const uint32_t b = rec.item;
    // Has to come before ItCliGetItemData, whose result is used without a null check.
    if (!InvItemKnown(b)) return;
    if (ItCliGetItemData(b)->type == kInvBagsTypeBag) {
      // place stays IT_BAG_INDEX_NONE for a bag that is in no bag slot; second is the number of
      // items the bag holds.
      uint32_t place = IT_BAG_INDEX_NONE, second = 0;
      ItCliGetItemEquipPlace(b, &place, &second);
      // A bag already in a bag slot trades places with slot i if it holds items or if slot i is
      // empty. Only an empty bag dropped on an occupied slot goes inside the bag there: with
      // second 0 and bags_[1] set, a drop on slot 1 moves it into bag 1.
      if (place != IT_BAG_INDEX_NONE) {
        if (second != 0 || !bags_[i])
          ItCliSwapBagSlots(int32_t(place), int32_t(i));
        else
          ItCliMoveToBag(b, i, kInvBagsSlotAnywhere);
        return;
      }
      // A bag in no bag slot holds nothing: the item client's view is stale.
      if (second != 0) {
        LogMsg(2, "InvBags (bag item %u onto bag slot %u): a loose bag that holds %u items; nothing sent", b, i,
               second);
        return;
      }
      // A loose bag is attached to an empty bag slot. On an occupied one it is stored in that bag
      // like any other item.
      if (!bags_[i]) {
        ItCliPlaceBag(b, int32_t(i));
        return;
      }
      return Move(b, i, rec.split);
    }
    // Worn equipment comes off into the bag; equipment lying in a bag (no
    // one holds its bag) moves as any item.
    const uint32_t kind = ItCliGetItemSlotKind(b);
    // holder is 0 both for unequipped items and for a container no one holds, so both cases reach
    // the plain Move below.
    const uint32_t holder = kind != kInvBagsSlotKindUnequipped ? GmItemHolderOfBag(ItCliGetItemContainer(b)) : 0;
    if (holder) {
      GmItemUnequip(holder, kind, i, kInvBagsSlotAnywhere);
      return;
    }
    Move(b, i, rec.split);
  }
  // Moves nothing itself but sends the request as an event. A split is asked for only with a
  // quantity of at least 2; with a single item the flag goes out as 0.
  static void Move(uint32_t item, uint32_t bag, uint32_t split) {
    GameEvtGmItemMoveRec move{item, bag, kInvBagsSlotAnywhere,
                              split && ItCliGetItemQuantity(item) >= 2 ? 1u : 0u};
    GameEvtSend<GameEvtGmItemMove>(&move);
  }

  // Without the form: the bag slots in a row, the trash after them.
  void Layout(const float* size) const {
    if (formed_) return;
    // The bound is inclusive, since the trash is child 5 and takes the sixth cell, at x = 4 + 41 *
    // 5 = 209.
    for (int32_t i = 0; i <= INV_BAGS_CHILD_TRASH; ++i) {
      const FrId child = FrGetChild(frame_, i);
      if (!child) continue;
      // y counts upward, so the row keeps its margin of 4 to the top edge: at height 56, y is 56 -
      // 4 - 48 = 4.
      FrSetPos(child, Vec2{kInvBagsMargin + kInvBagsCell * float(i), size[1] - kInvBagsMargin - kInvBagsSlotHeight});
      FrSetSize(child, Vec2{kInvBagsSlotWidth, kInvBagsSlotHeight});
    }
  }
  bool formed() const { return formed_; }

 private:
  FrId frame_;
  uint32_t bags_[INV_BAGS_SLOTS] = {};
  bool formed_ = false;
};

}  // namespace

uint32_t InvBagsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: CTL_OBJECT_NEW(InvBags, msg, true, msg->frameId)->Create(); return 0;
    case FR_MSG_DETACH: CtlObjectDelete<InvBags>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvBags* bar = CtlObject<InvBags>(msg);
  // Messages that come before the attach or after the detach find no object and are only passed
  // on.
  if (!bar) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY: bar->ChildNotify(*reinterpret_cast<const FrNotifyRec*>(p1)); return 0;
    case FR_MSG_SIZE_CHANGED:
      if (bar->formed()) break;
      bar->Layout(reinterpret_cast<const float*>(p1));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      // Without the form the answer is 2 * 4 + 41 * 5 + 39 = 252 wide and 2 * 4 + 48 = 56 high,
      // just enough for the row that Layout makes.
      if (bar->formed()) break;
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer =
          Vec2{2 * kInvBagsMargin + kInvBagsCell * float(INV_BAGS_SLOTS) + kInvBagsSlotWidth,
               2 * kInvBagsMargin + kInvBagsSlotHeight};
      return 0;
    case INV_BAGS_MSG_SELECTED: bar->Select(uint32_t(p1)); return 0;
    default:
      // Game events are told by their number, from 0x10000000 up. The key map broadcast is named
      // separately so that it reaches Event as well. Both end here, even when Event ignores them.
      if (msg->message >= 0x10000000 || msg->message == FR_BCAST_KEY_MAP) {
        bar->Event(msg->message, p1);
        return 0;
      }
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

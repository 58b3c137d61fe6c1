// The player inventory pane of the vendor pages that take the player's
// items: the equipped items and bags 0-4 under their headings, the bags
// chosen with the bag selector, one selected item that moves on when its
// row goes away or its bag is hidden.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <vector>

namespace {

// The pane shows the player's items in a list of lists: each slot has a heading and an inner list,
// and each row's child id is its item id, so rows are found by item. Fill and the inventory events
// feed Add and Remove, while the bag selector decides which slots are shown. The selection is the
// pair selected_ and selectedSlot_, written only by Select, which also tells the parent of the
// change. When the selected row is removed or its slot is hidden, SelectNext looks for a
// replacement. Headings are refreshed after rows change, because they say whether a slot has a
// shown row.
constexpr uint32_t kVnInvGoldTextStyle = 0x10000, kVnInvGoldStyle = 0xC000, kVnInvListStyle = 0x20000;
constexpr uint32_t kVnInvHeadingStyle = 0xA4000;
constexpr uint32_t kVnInvTextGold = 1043, kVnInvTextEquipped = 1042, kVnInvTextEmpty = 1041;
constexpr uint32_t kVnInvGoldColour = 0xFFFFEAB8;
constexpr uint32_t kVnInvEquipSlots = 9, kVnInvItemTypeHidden = 6, kVnInvNameFlags = 2;
constexpr uint32_t kVnInvRowClick = 7, kVnInvRowDouble = 8;
constexpr size_t kVnInvSlotCount = sizeof VN_INV_SLOTS / sizeof VN_INV_SLOTS[0];

// The slot's place in the cycle order; the slot of a list child id (-1: none).
size_t VnInvSlotIndex(int32_t slot) {
  for (size_t i = 0; i < kVnInvSlotCount; ++i)
    if (VN_INV_SLOTS[i] == slot) return i;
  // A slot that is not in the table gives the table's size, one past the last valid index.
  return kVnInvSlotCount;
}
// Undoes VnInvListId by building the id of each slot in turn and comparing, so the two cannot
// drift apart.
int32_t VnInvSlotOfList(int32_t childId) {
  for (int32_t slot : VN_INV_SLOTS)
    if (VnInvListId(slot) == childId) return slot;
  return -1;
}

class VnPlayerInventory : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* params = reinterpret_cast<const VnPlayerInventoryParams*>(CtlCreationDatum(p));
    EDASSERTMSG(params, "VnPlayerInventory: no creation record");
    if (!params) return;
    for (uint32_t event : {GameEvtInvItemPlaced::kNumber, GameEvtInvEquipped::kNumber, GameEvtInvItemLeft::kNumber,
                           GameEvtInvUnequipped::kNumber, GameEvtItemChanged::kNumber})
      FrListen(frameId, event);
    // These three must be set before Fill, since Add creates rows with rowProc_ and hides them by
    // filter_ and context_.
    filter_ = params->filter;
    context_ = params->context;
    rowProc_ = params->rowProc;

    const FrId gold = FrCreate(frameId, kVnInvGoldTextStyle, VN_INV_CHILD_GOLD_TEXT, CtlTextProc, 0, u"TxtGold");
    CtlTextSetText(gold, TextFromId(kVnInvTextGold));
    CtlTextMlSetColor(gold, kVnInvGoldColour);
    FrCreate(frameId, kVnInvGoldStyle, VN_INV_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    FrCreate(frameId, params->selectorStyle, VN_INV_CHILD_SELECTOR, VnBagSelectProc, 0, u"BagSelect");
    const CtlViewContentRec content{0, CtlFrameListProc, 0};
    const FrId view = FrCreate(frameId, kVnInvListStyle, VN_INV_CHILD_LIST, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), u"ListItems");
    FrAddHandler(view, UiCtlPanelProc, 0);
    const FrId items = CtlViewGetContent(view);
    // Heading and list are added in pairs, so each heading stands directly above its own rows. All
    // pairs exist before the next loop looks them up by id.
    for (int32_t slot : VN_INV_SLOTS) {
      CtlFrameListAddFrame(items, kVnInvHeadingStyle, VnInvHeadingId(slot), UiCtlHeadingProc, 0);
      CtlFrameListAddFrame(items, 0, VnInvListId(slot), CtlFrameListProc, 0);
    }
    for (int32_t slot : VN_INV_SLOTS) {
      const bool shown = Shown(slot);
      ShowSlot(slot, shown);
      // Add refreshes the heading only of a slot that receives an item, so a slot that stays empty
      // gets its text here.
      if (shown) RefreshHeading(slot);
    }
    Fill();
    FrApplyForm(frameId, u"VnPlayerInventory");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == VN_INV_CHILD_SELECTOR) {
      const int32_t slot = int32_t(n->p1);
      if (n->code == VN_BAG_SELECT_NOTIFY_SHOWN) {
        ShowSlot(slot, true);
        RefreshHeading(slot);
        // With nothing selected, the newly shown slot may hold the first row that can be chosen.
        if (!selected_) SelectNext();
      } else if (n->code == VN_BAG_SELECT_NOTIFY_HIDDEN) {
        ShowSlot(slot, false);
        // Only a selection inside the hidden slot has to move; one in another slot stays.
        if (selected_ && selectedSlot_ == slot) SelectNext();
      }
      return;
    }
    // A row's click or double click, through its slot's list and the pane's list.
    if (n->childId != VN_INV_CHILD_LIST || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    // The notifications are nested: the outer record holds the one from the slot's list, whose
    // child id gives the slot, and that holds the one from the row, whose child id is the item.
    const auto* list = reinterpret_cast<const FrNotifyRec*>(n->p1);
    const int32_t slot = VnInvSlotOfList(list->childId);
    if (slot < 0 || list->code != CTL_NOTIFY_FLIST_ITEM || !list->p1) return;
    const auto* row = reinterpret_cast<const FrNotifyRec*>(list->p1);
    // A click changes the selection, while a double click only reports the item to the parent.
    if (row->code == kVnInvRowClick) Select(slot, uint32_t(row->childId));
    else if (row->code == kVnInvRowDouble) FrNotifyParent(frameId, VN_INV_NOTIFY_ACTIVATED, uint32_t(row->childId), 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case VN_INV_MSG_ROW:
      case VN_INV_MSG_SHOWN: {
        EDASSERTMSG(p && r, "VnPlayerInventory: a row query without an item or a result");
        if (!p || !r) return 0;
        int32_t slot = -1;
        const FrId row = BagRow(uint32_t(p), &slot);
        // One query answers with the row's frame, the other with 1 or 0 for whether the row is
        // shown in its list, without asking the selector about the bag. Both give 0 for an item
        // not found in bags 0-4.
        const uint32_t answer =
            message == VN_INV_MSG_ROW ? row : row && CtlFrameListIsItemShown(List(slot), int32_t(p)) ? 1 : 0;
        *reinterpret_cast<uint32_t*>(r) = answer;
        return answer;
      }
      case GameEvtInvItemPlaced::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemPlaced>(p);
        // Items placed in bags past the carried ones are ignored, as the pane has no list for
        // them.
        if (rec && Own(rec->ownerKey) && rec->bagIndex < IT_CARRIED_BAGS) Add(int32_t(rec->bagIndex), rec->itemId);
        return 0;
      }
      case GameEvtInvEquipped::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvEquipped>(p);
        if (rec && Own(rec->ownerKey)) Add(VN_BAG_SLOT_EQUIPPED, rec->itemId);
        return 0;
      }
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        if (rec && Own(rec->ownerKey) && rec->bagIndex < IT_CARRIED_BAGS) Remove(int32_t(rec->bagIndex), rec->itemId);
        return 0;
      }
      case GameEvtInvUnequipped::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvUnequipped>(p);
        if (rec && Own(rec->ownerKey)) Remove(VN_BAG_SLOT_EQUIPPED, rec->itemId);
        return 0;
      }
      case GameEvtItemChanged::kNumber: {
        const uint32_t item = GameEvtValueOf<GameEvtItemChanged>(p);
        int32_t slot = -1;
        if (item && BagRow(item, &slot)) {
          // The filter is asked again, since its answer can depend on what changed. The heading
          // follows because showing or hiding a row can change whether the slot counts as empty.
          CtlFrameListShowItem(List(slot), int32_t(item), !Hidden(item));
          RefreshHeading(slot);
        }
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Items() const { return CtlViewGetContent(FrGetChild(frameId, VN_INV_CHILD_LIST)); }
  FrId List(int32_t slot) const { return CtlFrameListGetItem(Items(), VnInvListId(slot)); }
  FrId Heading(int32_t slot) const { return CtlFrameListGetItem(Items(), VnInvHeadingId(slot)); }
  // The tick state lives in the selector alone; the pane keeps no copy that could go stale.
  bool Shown(int32_t slot) const {
    return FrSendMsg(FrGetChild(frameId, VN_INV_CHILD_SELECTOR), VN_BAG_SELECT_MSG_TICKED, uintptr_t(slot), 0) != 0;
  }
  // Without a filter nothing is hidden; otherwise any non-zero answer hides the item.
  bool Hidden(uint32_t item) const { return filter_ && filter_(item, context_) != 0; }
  // Events name an inventory by its owner key; only the player's is listed.
  static bool Own(uint32_t ownerKey) { return ItCliHasPlayerInventory() && ownerKey == ItCliGetFirstBag(); }

  // The item's row in bags 0-4 (the equipped items are not looked up).
  FrId BagRow(uint32_t item, int32_t* slotOut) const {
    // The slot is written only when a row is found, so callers set it to -1 beforehand and test
    // the returned frame.
    for (int32_t slot = 0; slot < int32_t(IT_CARRIED_BAGS); ++slot)
      if (const FrId row = CtlFrameListGetItem(List(slot), int32_t(item))) {
        *slotOut = slot;
        return row;
      }
    return 0;
  }

  void ShowSlot(int32_t slot, bool shown) {
    const FrId items = Items();
    CtlFrameListShowItem(items, VnInvHeadingId(slot), shown);
    CtlFrameListShowItem(items, VnInvListId(slot), shown);
  }

  void RefreshHeading(int32_t slot) {
    const FrId heading = Heading(slot);
    if (!heading) return;
    const wchar* name = nullptr;
    if (slot == VN_BAG_SLOT_EQUIPPED) {
      name = TextFromId(kVnInvTextEquipped);
    } else {
      // A bag place without a bag keeps what it showed.
      const uint32_t bag = ItCliHasPlayerInventory() ? ItCliGetInventoryBagId(uint32_t(slot)) : 0;
      if (!bag) return;
      name = ItCliGetItemName(bag, kVnInvNameFlags, 0);
    }
    // Only shown rows count: a bag whose rows are all hidden by the filter is labelled empty too.
    if (!CtlFrameListStepShown(List(slot), CTL_FLIST_FIRST, 0, nullptr))
      name = TextFormatId(kVnInvTextEmpty, 10, name, 0);
    CtlTextSetText(heading, name);
  }

  void Fill() {
    // Without an inventory the lists stay empty, and Own turns events away until there is one.
    if (!ItCliHasPlayerInventory()) return;
    const uint32_t owner = ItCliGetFirstBag();
    for (uint32_t s = 0; s < kVnInvEquipSlots; ++s) {
      uint32_t visible = 0;
      if (const uint32_t item = ItCliGetBagSlotItem(owner, s, &visible)) Add(VN_BAG_SLOT_EQUIPPED, item);
    }
    std::vector<uint32_t> ids;
    ids.reserve(64);
    for (uint32_t bag = 0; bag < IT_CARRIED_BAGS; ++bag) {
      const uint32_t count = ItCliBagFindItem(bag, &ids);
      // Both limits hold, so a count larger than the list of ids cannot read past its end: a count
      // of 20 with 18 ids stops after 18.
      for (uint32_t i = 0; i < count && i < ids.size(); ++i)
        if (ids[i]) Add(int32_t(bag), ids[i]);
    }
  }

  void Add(int32_t slot, uint32_t item) {
    if (!item || !ItCliItemExists(item)) {
      LOG_AT(2, "VnPlayerInventory (item %u): not held", item);
      return;
    }
    if (ItCliGetItemData(item)->type == kVnInvItemTypeHidden) return;
    const FrId list = List(slot);
    if (!list) return;
    // A repeated event for the same item replaces its row, so an item id stays unique within the
    // list.
    if (const FrId old = CtlFrameListGetItem(list, int32_t(item))) FrDestroy(old);
    uint32_t id = item;
    CtlFrameListAddFrame(list, 0, int32_t(item), rowProc_, reinterpret_cast<uintptr_t>(&id));
    // A filtered item still gets a row, so a later item change can show it without making it
    // again.
    if (Hidden(item)) CtlFrameListShowItem(list, int32_t(item), 0);
    RefreshHeading(slot);
    // The selected item's row made again keeps its highlight.
    if (selected_ == item && selectedSlot_ == slot) FrSendMsg(CtlFrameListGetItem(list, int32_t(item)), VN_ITEM_MSG_SELECT, 0, 0);
    // The first shown item becomes the selection when there is none. Fill adds equipped items
    // first, so with that slot ticked one of them is chosen before anything in a bag.
    if (!selected_ && Shown(slot) && CtlFrameListIsItemShown(list, int32_t(item))) Select(slot, item);
    FrNotifyParent(frameId, VN_INV_NOTIFY_ADDED, item, 0);
  }

  void Remove(int32_t slot, uint32_t item) {
    const FrId list = List(slot);
    const FrId row = list ? CtlFrameListGetItem(list, int32_t(item)) : 0;
    if (!row) return;
    // The selection moves while the row still exists, because SelectNext steps from it to its
    // neighbours and Select takes its highlight away.
    if (selected_ == item && selectedSlot_ == slot) SelectNext();
    FrDestroy(row);
    RefreshHeading(slot);
  }

  void Select(int32_t slot, uint32_t item) {
    // Choosing the selected item again does nothing. For item 0 the slot is not compared, so
    // clearing an already empty selection sends no second notification.
    if (item == selected_ && (!item || slot == selectedSlot_)) return;
    if (selected_)
      if (const FrId old = CtlFrameListGetItem(List(selectedSlot_), int32_t(selected_))) FrSendMsg(old, VN_ITEM_MSG_UNSELECT, 0, 0);
    selected_ = item;
    if (!item) {
      selectedSlot_ = -1;
      FrNotifyParent(frameId, VN_INV_NOTIFY_SELECTED, 0, 0);
      return;
    }
    selectedSlot_ = slot;
    const FrId row = CtlFrameListGetItem(List(slot), int32_t(item));
    // Starts as the requested item, so the notification has an id even if the row is missing.
    uint32_t id = item;
    if (row) {
      FrSendMsg(row, VN_ITEM_MSG_SELECT, 0, 0);
      FrSendMsg(row, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&id));
    }
    // The parent gets the address of a local, good only during this call. The added and activated
    // notifications carry the item id itself instead.
    FrNotifyParent(frameId, VN_INV_NOTIFY_SELECTED, reinterpret_cast<uintptr_t>(&id), 0);
  }

  // The first (or last) shown row of a shown slot, after (or before) `from`
  // when it is non-zero; 0 when none.
  int32_t ShownRow(int32_t slot, uint32_t mode, int32_t from) const {
    if (!Shown(slot)) return 0;
    int32_t child = 0;
    if (!CtlFrameListStepShown(List(slot), mode, from, &child)) return 0;
    return child;
  }

  // The selection moves on: forward from the selected item through the
  // slots in cycle order, then backward from it; nothing when no row is left.
  void SelectNext() {
    // Without a selection the search starts at the first slot with its first shown row.
    const size_t start = selected_ ? VnInvSlotIndex(selectedSlot_) : 0;
    const int32_t from = selected_ ? int32_t(selected_) : 0;
    int32_t found = from ? ShownRow(VN_INV_SLOTS[start], CTL_FLIST_NEXT, from)
                         : ShownRow(VN_INV_SLOTS[start], CTL_FLIST_FIRST, 0);
    size_t at = start;
    for (size_t i = start + 1; !found && i < kVnInvSlotCount; ++i) {
      found = ShownRow(VN_INV_SLOTS[i], CTL_FLIST_FIRST, 0);
      at = i;
    }
    // The backward search needs a selected item; without one the forward pass has already tried
    // every slot.
    if (!found && from) {
      found = ShownRow(VN_INV_SLOTS[start], CTL_FLIST_PREV, from);
      at = start;
      // Walks backward through all other slots and wraps at the front. Adding the count less one
      // avoids going below zero: with six slots, 0 leads to (0 + 5) % 6 = 5. From index 2 the
      // order is 1, 0, 5, 4, 3, each tried from its last shown row.
      for (size_t i = (start + kVnInvSlotCount - 1) % kVnInvSlotCount; !found && i != start;
           i = (i + kVnInvSlotCount - 1) % kVnInvSlotCount) {
        found = ShownRow(VN_INV_SLOTS[i], CTL_FLIST_LAST, 0);
        // Keeps the slot beside the row found in it, so the final Select gets a matching pair.
        at = i;
      }
    }
    if (!found) {
      Select(-1, 0);
      return;
    }
    Select(VN_INV_SLOTS[at], uint32_t(found));
  }

  VnItemFilter filter_ = nullptr;
  uintptr_t context_ = 0;
  FrProc rowProc_ = VnItemProc;
  // Has a meaning only while selected_ is non-zero; it is -1 otherwise.
  int32_t selectedSlot_ = -1;
  uint32_t selected_ = 0;
};

}  // namespace

uint32_t VnPlayerInventoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnPlayerInventory>(msg, p1, p2);
}

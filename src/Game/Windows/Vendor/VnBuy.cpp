// The merchant buy page: the merchant's offers in a list, the chosen one in
// a detail box with a quantity bounded by the player's gold, and the purchase.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <bit>
#include <cstdint>
#include <new>

namespace {

// Fills a list with the merchant's offers, mirrors the selected one in a detail box and sends the
// purchase. List rows and the detail box run the same row procedure; both ask the page for its
// price factor by notification, and only the detail box reports whether its total is affordable.
// The Buy button follows two page flags, affordable and pending. Buy sets pending after a
// successful send, and the answer handled in OnControl updates it.
constexpr uint32_t kVnBuyHelpStyle = 0x40000, kVnBuyGoldStyle = 0xC000, kVnBuyGoldTextStyle = 0x28000,
                   kVnBuyListStyle = 0x20000, kVnBuyListContentStyle = 0x18000, kVnBuyDetailStyle = 0x1001,
                   kVnBuyBtnStyle = 0x20002, kVnBuyExitStyle = 0x20000;
constexpr uint32_t kVnBuyRowGoldStyle = 0x20000, kVnBuyRowQuantityStyle = 1;
constexpr uint32_t kVnBuyTextHelp = 965, kVnBuyTextGold = 1043, kVnBuyTextBuy = 964, kVnBuyTextExit = 967;
constexpr uint32_t kVnBuyGoldColour = 0xFFFFEAB8;
// Both caps fit in one byte, which is how Buy sends the number of pieces.
constexpr uint32_t kVnBuyFlagStackable = 0x80000, kVnBuyCapStackable = 250, kVnBuyCapSingle = 10;
constexpr uint32_t kVnBuyRowDouble = 8;

// ---- The row ----------------------------------------------------------------------------------
class VnBuyRow : public VnItem {
 public:
  void MakeChildren(FrId row) {
    FrCreate(row, kVnBuyRowGoldStyle, VN_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
    // Only the detail box gets a quantity edit. The other methods look the edit up and take its
    // absence as a list row, which is priced for one piece.
    if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL))
      FrCreate(row, kVnBuyRowQuantityStyle, VN_BUY_ROW_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
  }

  void RefreshTexts(uint32_t apply) override {
    VnItem::RefreshTexts(apply);
    if (!item || !ItCliItemExists(item)) return;
    // Bounds runs before Price, because Price reads the quantity that Bounds may have just limited
    // or reset.
    Bounds(apply != 0);
    Price(apply != 0);
  }

  // The unit price with the page's factor; false when the offer has none.
  bool Unit(uint32_t* unit) const {
    float factor = 1.0f;
    // The page writes its factor through this pointer while the notification runs, so the local
    // must still be alive then. If nobody answers, the factor stays 1.
    FrNotifyParent(frame, VN_BUY_ROW_NOTIFY_FACTOR, 0, reinterpret_cast<uintptr_t>(&factor));
    return VnBuyUnitPrice(item, factor, unit);
  }

  // Sets the largest quantity from the gold carried and the item's cap. With 1000 gold and a unit
  // price of 30 the gold allows 33; a stackable item keeps 33, another is cut to 10. A free item
  // is limited by the cap alone, and an offer without a price gets 1.
  void Bounds(bool reset) {
    const FrId edit = FrGetChild(frame, VN_BUY_ROW_CHILD_QUANTITY);
    if (!edit) return;
    uint32_t unit = 0;
    const bool priced = Unit(&unit);
    uint32_t maximum = !priced ? 1 : unit ? GmGoldPlayerCarried() / unit : UINT32_MAX;
    // Too little gold for one piece would give 0. The quantity still stays at 1, and Price is what
    // marks the offer as unaffordable.
    if (!maximum) maximum = 1;
    const uint32_t cap =
        ItCliGetItemData(item)->flags & kVnBuyFlagStackable ? kVnBuyCapStackable : kVnBuyCapSingle;
    if (maximum > cap) maximum = cap;
    FrSendMsg(edit, VN_QUANTITY_MSG_MAXIMUM, maximum, 0);
    // With a maximum of 1 there is nothing to choose, so the edit is hidden but still answers
    // quantity queries.
    FrShow(edit, maximum > 1);
    if (reset) FrSendMsg(edit, VN_QUANTITY_MSG_SET, 1, 0);
  }

  void Price(bool force) {
    const FrId edit = FrGetChild(frame, VN_BUY_ROW_CHILD_QUANTITY);
    const uint32_t quantity = edit ? FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0) : 1;
    uint32_t unit = 0;
    const bool priced = Unit(&unit);
    // The product is taken in 64 bits, since 250 pieces at 20,000,000 make 5,000,000,000, more
    // than 32 bits hold. The display is clamped to the 32-bit maximum, while the affordability
    // test below uses the full total.
    const uint64_t total = uint64_t(unit) * quantity;
    FrSendMsg(FrGetChild(frame, VN_ROW_CHILD_GOLD), GM_GOLD_MSG_SET, total > UINT32_MAX ? UINT32_MAX : total, 0);
    if (!Detail()) return;
    const bool can = priced && total <= GmGoldPlayerCarried();
    // Unforced calls notify only on a change. Forcing matters when another item is shown, because
    // the page clears its own flag on deselection while this row keeps its last value.
    if (!force && can == affordable) return;
    affordable = can;
    FrNotifyParent(frame, VN_BUY_ROW_NOTIFY_AFFORDABLE, affordable ? 1 : 0, 0);
  }

  // The last result sent to the page; list rows return from Price before using it.
  bool affordable = false;
};

VnBuyRow* VnBuyRowOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData && *msg->userData, "VnBuyRow: no object");
  // The word is read back as a VnItem pointer and only then cast down to the row, so this is valid
  // only for frames run by VnBuyRowProc.
  return static_cast<VnBuyRow*>(reinterpret_cast<VnItem*>(*msg->userData));
}

// ---- The page ---------------------------------------------------------------------------------
class VnBuy : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_BUY, "VnBuy: no record of page kind 1");
    // The record carries the factor as the raw bits of a float in an integer field, so the bits
    // are reinterpreted, not converted. Without a record the factor stays 1.
    if (rec) factor_ = std::bit_cast<float>(rec->first);
    Text(VN_BUY_CHILD_HELP, kVnBuyHelpStyle, u"TxtHelp", kVnBuyTextHelp);
    FrCreate(frameId, kVnBuyGoldStyle, VN_BUY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    Text(VN_BUY_CHILD_GOLD_TEXT, kVnBuyGoldTextStyle, u"TxtGold", kVnBuyTextGold);
    CtlTextMlSetColor(Child(VN_BUY_CHILD_GOLD_TEXT), kVnBuyGoldColour);
    const FrId view = FrCreate(frameId, kVnBuyListStyle, VN_BUY_CHILD_LIST, UiCtlViewProc, 0, u"ListItems");
    CtlViewCreateContent(view, kVnBuyListContentStyle, CtlFrameListSelectProc, 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    // The detail box starts with item id 0 and hidden; selecting a list row gives it an item and
    // shows it.
    const uint32_t none = 0;
    FrShow(FrCreate(frameId, kVnBuyDetailStyle, VN_BUY_CHILD_DETAIL, VnBuyRowProc, reinterpret_cast<uintptr_t>(&none),
                    u"Detail"),
           0);
    Button(VN_BUY_CHILD_BUY, kVnBuyBtnStyle, u"BtnBuy", kVnBuyTextBuy);
    FrEnable(Child(VN_BUY_CHILD_BUY), 0);
    Button(VN_BUY_CHILD_EXIT, kVnBuyExitStyle, u"BtnExit", kVnBuyTextExit);
    // Rows belong to the view's content frame, not to the view itself, so both the duplicate check
    // and the insertion use this frame.
    const FrId items = CtlViewGetContent(view);
    for (uint32_t i = 0; rec && i < rec->count; ++i) {
      uint32_t id = rec->values[i];
      if (!id || !ItCliItemExists(id)) {
        LOG_AT(2, "VnBuy (item %u): an offer the client does not hold", id);
        continue;
      }
      // The item id is also the row's id, so an item offered twice gets a single row.
      if (CtlFrameListGetItem(items, int32_t(id))) continue;
      CtlFrameListAddFrame(items, 0, int32_t(id), VnBuyRowProc, reinterpret_cast<uintptr_t>(&id));
    }
    // The form is applied after the page's children have been created.
    FrApplyForm(frameId, u"VnBuy");
    FrListen(frameId, GameEvtCharService199::kNumber);
    FrListen(frameId, GameEvtCharService205::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_BUY_CHILD_LIST: OnList(n); return;
      case VN_BUY_CHILD_DETAIL: OnRow(n); return;
      case VN_BUY_CHILD_BUY:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Buy();
        return;
      case VN_BUY_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // VnPageAnswer receives pending_ by address and can change it, so a true result calls for
    // recomputing the Buy button.
    if (VnPageAnswer(frameId, VN_PAGE_BUY, message, p, &pending_, VN_BUY_CHILD_BOX, VN_SOUND_PURCHASE)) Enable();
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Text(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    CtlTextSetText(FrCreate(frameId, style, id, CtlTextProc, 0, name), TextFromId(text));
  }
  void Button(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, style, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  // Buy needs an affordable total and no purchase awaiting its answer. Each change to either flag
  // has to be followed by a call here.
  void Enable() { FrEnable(Child(VN_BUY_CHILD_BUY), affordable_ && !pending_ ? 1 : 0); }

  // A row's own notification, from the list or the detail box.
  void OnRow(const FrNotifyRec* n) {
    if (n->code == VN_BUY_ROW_NOTIFY_FACTOR) {
      // List rows and the detail box share this answer, so they price with the same factor that
      // Buy uses.
      if (n->p2) *reinterpret_cast<float*>(n->p2) = factor_;
    } else if (n->code == VN_BUY_ROW_NOTIFY_AFFORDABLE && n->childId == VN_BUY_CHILD_DETAIL) {
      affordable_ = n->p1 != 0;
      Enable();
    } else if (n->code == kVnBuyRowDouble && n->childId != VN_BUY_CHILD_DETAIL) {
      // The double notification on a list row is routed through the Buy button instead of calling
      // Buy directly.
      FrSendMsg(Child(VN_BUY_CHILD_BUY), 70, 0, 0);
    }
  }

  void OnList(const FrNotifyRec* n) {
    const FrId detail = Child(VN_BUY_CHILD_DETAIL);
    if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      // The list wraps a row's notification in its own, with the row's record in p1, so it is
      // unwrapped before handling.
      OnRow(reinterpret_cast<const FrNotifyRec*>(n->p1));
    } else if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      const FrId row = CtlFrameListGetItem(CtlViewGetContent(Child(VN_BUY_CHILD_LIST)), int32_t(n->p1));
      EDASSERTMSG(row, "VnBuy: a selected row that does not exist");
      if (!row) return;
      uint32_t item = 0;
      // The item is fetched from the row into a local, whose address is then passed on to the
      // detail box.
      FrSendMsg(row, VN_ITEM_MSG_GET_ITEM, 0, reinterpret_cast<uintptr_t>(&item));
      FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
      FrShow(detail, 1);
    } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
      FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
      FrShow(detail, 0);
      // The page's flag is cleared by hand, since hiding the box does not go through Price.
      affordable_ = false;
      Enable();
    }
  }

  void Buy() {
    const FrId detail = Child(VN_BUY_CHILD_DETAIL);
    uint32_t item = 0;
    FrSendMsg(detail, VN_ITEM_MSG_GET_ITEM2, 0, reinterpret_cast<uintptr_t>(&item));
    EDASSERTMSG(item, "VnBuy: a purchase without an item");
    // A purchase in progress ends the call here too, so Buy does not depend on the button being
    // disabled.
    if (!item || pending_ || !ItCliItemExists(item)) return;
    uint32_t quantity = 0;
    FrSendMsg(detail, VN_ROW_MSG_QUANTITY, 0, reinterpret_cast<uintptr_t>(&quantity));
    uint32_t unit = 0;
    // The price is worked out again from the item and factor, not read from the display, which may
    // be clamped. Five pieces at 100 send 500 gold.
    const bool priced = VnBuyUnitPrice(item, factor_, &unit);
    const uint64_t gold = uint64_t(unit) * quantity;
    // The quantity must fit one byte and the total 32 bits, because both are narrowed for the send
    // below. A price of zero is allowed as long as the offer has one.
    if (!priced || !quantity || quantity > UINT8_MAX || gold > UINT32_MAX) {
      LOG_AT(2, "VnBuy (item %u): %u pieces cannot be bought", item, quantity);
      return;
    }
    const uint8_t pieces = uint8_t(quantity);
    // The item and piece count are passed as arrays of length one. If sending fails, pending_
    // stays false and the player can try again.
    if (!ChCliSendTransact(VN_PAGE_BUY, uint32_t(gold), 0, nullptr, nullptr, 0, 1, &item, &pieces)) return;
    pending_ = true;
    Enable();
  }

  float factor_ = 1.0f;
  bool affordable_ = false, pending_ = false;
};

}  // namespace

uint32_t VnBuyRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // The allocation is sized for the derived row, so its own field fits behind the VnItem part.
      auto* row = new (VnItemAlloc(sizeof(VnBuyRow))) VnBuyRow();
      row->MakeChildren(msg->frameId);
      FrListen(msg->frameId, GameEvtInvCarriedGold::kNumber);
      // The children already exist at this point, so work on the row's item can reach the gold
      // display and the edit.
      VnItemAttach(msg, row, p1);
      FrApplyForm(msg->frameId, FrTestStyle(msg->frameId, VN_ITEM_STYLE_DETAIL) ? u"VnBuy-Item-Detail" : u"VnBuy-Item");
      return 0;
    }
    case FR_MSG_DETACH: VnItemDetach(msg); return 0;
    case FR_MSG_CHILD_NOTIFY: {
      // Children notify while the row makes them, before its object is attached.
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // The user-data word is tested before VnBuyRowOf, which asserts that an object is present.
      if (n && n->childId == VN_BUY_ROW_CHILD_QUANTITY && n->code == VN_QUANTITY_NOTIFY_CHANGED && *msg->userData)
        if (VnBuyRow* row = VnBuyRowOf(msg); row->item) row->Price(false);
      return FrCallNextProc(msg, p1, p2);
    }
    case VN_ROW_MSG_QUANTITY: {
      const FrId edit = FrGetChild(msg->frameId, VN_BUY_ROW_CHILD_QUANTITY);
      EDASSERTMSG(VnBuyRowOf(msg)->item && edit && p2, "VnBuyRow: a quantity without an item, the edit or a result");
      // A row without the edit reports 0, which Buy refuses.
      const uint32_t value = edit ? FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0) : 0;
      if (p2) *reinterpret_cast<uint32_t*>(p2) = value;
      return value;
    }
    case GameEvtInvCarriedGold::kNumber: {
      VnBuyRow* row = VnBuyRowOf(msg);
      // List rows show a unit price that does not depend on the player's gold, so only the detail
      // box reacts.
      if (row->Detail() && row->item && ItCliItemExists(row->item)) {
        // Passing false keeps the quantity the player chose, subject to the new maximum, instead
        // of resetting it to 1.
        row->Bounds(false);
        row->Price(false);
      }
      return 0;
    }
    default: return VnItemProc(msg, p1, p2);
  }
}

uint32_t VnBuyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnBuy>(msg, p1, p2);
}

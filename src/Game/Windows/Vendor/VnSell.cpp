// The merchant sell page: the player's items in the inventory pane, the
// chosen one in a detail box with its quantity and price, a confirmation
// for items worth keeping, and the sale.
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

#include <cstdint>
#include <new>

namespace {

// Runs the sale of one selected item at a time. The inventory pane reports a selection, Select
// fills the detail row and enables the button, Sell asks for confirmation where needed, and Send
// reads the quantity from the detail row and sends the transaction. From then until VnPageAnswer
// deals with the reply, pending_ blocks a second sale. The detail box and the inventory rows share
// VnSellRowProc, and a style flag decides whether a row gets a quantity edit or a plain text.
constexpr uint32_t kVnSellHelpStyle = 0x40000, kVnSellDetailStyle = 0x1001, kVnSellBtnStyle = 0x20002,
                   kVnSellExitStyle = 0x20000, kVnSellConfirmStyle = 0x254000;
constexpr uint32_t kVnSellTextHelp = 1046, kVnSellTextSell = 1045, kVnSellTextExit = 967, kVnSellTextConfirm = 36303,
                   kVnSellTextYes = 25, kVnSellTextNo = 26, kVnSellTextQuantity = 1044;
constexpr uint32_t kVnSellConfirmMsgYes = 78, kVnSellConfirmMsgNo = 76, kVnSellConfirmNotifyYes = 11;
constexpr uint32_t kVnSellQuantityTextStyle = 0x20000, kVnSellQuantityTextMsg = 75, kVnSellQuantityTextValue = 16;
constexpr uint32_t kVnSellNameFlags = 255;

// ---- The row ----------------------------------------------------------------------------------
class VnSellRow : public VnItem {
 public:
  // Takes the frame id as an argument because it runs before VnItemAttach is given the row.
  void MakeChildren(FrId row) {
    FrCreate(row, 0, VN_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
    if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL)) {
      FrCreate(row, 0, VN_SELL_ROW_CHILD_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
    } else {
      const FrId text = FrCreate(row, kVnSellQuantityTextStyle, VN_SELL_ROW_CHILD_QUANTITY_TEXT, CtlTextProc, 0,
                                 u"TxtQuantity");
      FrSendMsg(text, kVnSellQuantityTextMsg, kVnSellQuantityTextValue, 0);
    }
  }

  // Runs for both kinds of row. A non-zero apply resets the edit to the full stack; otherwise the
  // player's choice is kept as far as the stack allows: 12 chosen from 20 stays 12 if 15 are left
  // and becomes 8 if 8 are left.
  void RefreshTexts(uint32_t apply) override {
    VnItem::RefreshTexts(apply);
    if (!item || !ItCliItemExists(item)) return;
    const uint32_t q = ItCliGetItemQuantity(item);
    uint32_t shown = q;
    if (Detail()) {
      const FrId edit = FrGetChild(frame, VN_SELL_ROW_CHILD_QUANTITY);
      // The maximum goes before the value, which would otherwise be clamped to the previous item's
      // stack.
      FrSendMsg(edit, VN_QUANTITY_MSG_MAXIMUM, q, 0);
      // A new item offers its whole stack.
      if (apply) FrSendMsg(edit, VN_QUANTITY_MSG_SET, q, 0);
      FrShow(edit, q > 1);
      // Read back after clamping. The edit doesn't notify for values set by message, so the price
      // has to be refreshed here as well.
      shown = FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0);
    } else if (const FrId text = FrGetChild(frame, VN_SELL_ROW_CHILD_QUANTITY_TEXT)) {
      if (q > 1) CtlTextSetText(text, TextFormatId(kVnSellTextQuantity, 1, q, 0));
      FrShow(text, q > 1);
    }
    ShowPrice(shown);
  }

  // An item without a price shows 0, since unit starts there. The product is made in 64 bits and
  // capped for display: 250 pieces at 20000000 come to 5000000000 and show as 4294967295. Send
  // refuses such a total.
  void ShowPrice(uint32_t quantity) {
    uint32_t unit = 0;
    VnSellUnitPrice(item, &unit);
    const uint64_t total = uint64_t(unit) * quantity;
    FrSendMsg(FrGetChild(frame, VN_ROW_CHILD_GOLD), GM_GOLD_MSG_SET, total > UINT32_MAX ? UINT32_MAX : total, 0);
  }
};

VnSellRow* VnSellRowOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData && *msg->userData, "VnSellRow: no object");
  // The slot is read as the base pointer first and then cast down, so the compiler can adjust the
  // address if the two differ.
  return static_cast<VnSellRow*>(reinterpret_cast<VnItem*>(*msg->userData));
}

// ---- The page ---------------------------------------------------------------------------------
class VnSell : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_SELL, "VnSell: no record of page kind 11");
    Text(VN_SELL_CHILD_HELP, kVnSellHelpStyle, u"TxtHelp", kVnSellTextHelp);
    // This zero and the params below are locals passed by address, so they are valid only while
    // this method runs. The detail row starts with no item and stays hidden until Select shows it.
    const uint32_t none = 0;
    const FrId detail = FrCreate(frameId, kVnSellDetailStyle, VN_SELL_CHILD_DETAIL, VnSellRowProc,
                                 reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
    FrShow(detail, 0);
    Button(VN_SELL_CHILD_SELL, kVnSellBtnStyle, u"BtnSell", kVnSellTextSell);
    FrEnable(Child(VN_SELL_CHILD_SELL), 0);
    Button(VN_SELL_CHILD_EXIT, kVnSellExitStyle, u"BtnExit", kVnSellTextExit);
    // Every item is offered: no filter.
    const VnPlayerInventoryParams params{0, nullptr, 0, VnSellRowProc};
    FrCreate(frameId, 0, VN_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&params),
             u"PlayerInventory");
    FrApplyForm(frameId, u"VnSell");
    FrListen(frameId, GameEvtCharService199::kNumber);
    FrListen(frameId, GameEvtCharService205::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_SELL_CHILD_INVENTORY:
        // p1 differs by code: a selection carries a pointer to the item id, or null for none,
        // while an activation carries the id itself. Activating an item that isn't the selected
        // one does nothing.
        if (n->code == VN_INV_NOTIFY_SELECTED) Select(n->p1 ? *reinterpret_cast<const uint32_t*>(n->p1) : 0);
        else if (n->code == VN_INV_NOTIFY_ACTIVATED && selected_ && uint32_t(n->p1) == selected_)
          FrSendMsg(Child(VN_SELL_CHILD_SELL), 70, 0, 0);
        return;
      case VN_SELL_CHILD_SELL:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Sell();
        return;
      case VN_SELL_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      case VN_SELL_CHILD_CONFIRM:
        if (n->code == kVnSellConfirmNotifyYes) Send();
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // VnPageAnswer works on pending_ through the pointer; when it reports true, the button is set
    // again from the new state.
    if (VnPageAnswer(frameId, VN_PAGE_SELL, message, p, &pending_, VN_SELL_CHILD_BOX, VN_SOUND_SALE)) Enable();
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

  // The sale button: an item worth something, and no sale out.
  void Enable() {
    uint32_t unit = 0;
    const bool priced = selected_ && ItCliItemExists(selected_) && VnSellUnitPrice(selected_, &unit);
    FrEnable(Child(VN_SELL_CHILD_SELL), priced && unit && !pending_ ? 1 : 0);
  }

  void Select(uint32_t item) {
    // An open confirmation names the old item, and its Yes would sell whatever is selected by
    // then, so it is closed before the selection changes.
    if (const FrId dialog = Child(VN_SELL_CHILD_CONFIRM)) FrDestroy(dialog);
    const FrId detail = Child(VN_SELL_CHILD_DETAIL);
    selected_ = item;
    if (item) {
      FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
      FrShow(detail, 1);
    } else {
      FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
      FrShow(detail, 0);
    }
    Enable();
  }

  // Both paths end in Send: directly, or through the dialog's Yes, which comes back to
  // OnChildNotify as a child notification.
  void Sell() {
    EDASSERTMSG(selected_, "VnSell: a sale without a selection");
    if (!selected_ || pending_) return;
    if (!VnSellNeedsConfirm(selected_)) {
      Send();
      return;
    }
    const wchar* text = TextFormatId(kVnSellTextConfirm, 10, ItCliGetItemName(selected_, kVnSellNameFlags, 0), 0);
    UiCtlOpenMsgDialog(frameId, VN_SELL_CHILD_CONFIRM, kVnSellConfirmStyle, UiCtlMsgDlgProc, text,
                       {{kVnSellConfirmMsgYes, kVnSellTextYes}, {kVnSellConfirmMsgNo, kVnSellTextNo}});
  }

  void Send() {
    if (const FrId dialog = Child(VN_SELL_CHILD_CONFIRM)) FrDestroy(dialog);
    // Checked again because the confirmation may have been open for a while, during which the item
    // can disappear.
    if (!selected_ || pending_ || !ItCliItemExists(selected_)) return;
    uint32_t quantity = 0;
    FrSendMsg(Child(VN_SELL_CHILD_DETAIL), VN_ROW_MSG_QUANTITY, 0, reinterpret_cast<uintptr_t>(&quantity));
    uint32_t unit = 0;
    const uint64_t gold = VnSellUnitPrice(selected_, &unit) ? uint64_t(unit) * quantity : 0;
    // The piece count travels in 8 bits and the gold in 32, so 1 to 255 pieces and a total that is
    // neither zero nor above the 32-bit limit can go out. The casts below rely on this.
    if (!quantity || quantity > UINT8_MAX || !gold || gold > UINT32_MAX) {
      LOG_AT(2, "VnSell (item %u): %u pieces cannot be sold", selected_, quantity);
      return;
    }
    const uint32_t item = selected_;
    const uint8_t pieces = uint8_t(quantity);
    // The whole stack goes as the plain transaction.
    const bool whole = quantity == ItCliGetItemQuantity(item);
    if (!ChCliSendTransact(VN_PAGE_SELL, 0, 1, &item, whole ? nullptr : &pieces, uint32_t(gold), 0, nullptr,
                           nullptr))
      return;
    // Set only after the send succeeded, or a failed one would leave the button disabled with no
    // reply to wait for.
    pending_ = true;
    Enable();
  }

  uint32_t selected_ = 0;
  bool pending_ = false;
};

}  // namespace

uint32_t VnSellRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      // Built in place in memory from VnItemAlloc, so its release is left to VnItemDetach rather
      // than a plain delete.
      auto* row = new (VnItemAlloc(sizeof(VnSellRow))) VnSellRow();
      row->MakeChildren(msg->frameId);
      VnItemAttach(msg, row, p1);
      FrApplyForm(msg->frameId, FrTestStyle(msg->frameId, VN_ITEM_STYLE_DETAIL) ? u"VnSell-Item-Detail" : u"VnSell-Item");
      return 0;
    }
    case FR_MSG_DETACH: VnItemDetach(msg); return 0;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // The object slot is tested because VnSellRowOf asserts on an empty one, and the children
      // exist before the row is attached. The notification is passed on afterwards in either case.
      if (n && n->childId == VN_SELL_ROW_CHILD_QUANTITY && n->code == VN_QUANTITY_NOTIFY_CHANGED && *msg->userData)
        VnSellRowOf(msg)->ShowPrice(uint32_t(n->p1));
      return FrCallNextProc(msg, p1, p2);
    }
    case VN_ROW_MSG_QUANTITY: {
      const FrId edit = FrGetChild(msg->frameId, VN_SELL_ROW_CHILD_QUANTITY);
      EDASSERTMSG(edit && p2, "VnSellRow: a quantity without the edit or a result");
      // A row without the edit answers 0, which Send refuses to sell.
      const uint32_t value = edit ? FrSendMsg(edit, VN_QUANTITY_MSG_GET, 0, 0) : 0;
      if (p2) *reinterpret_cast<uint32_t*>(p2) = value;
      return value;
    }
    default: return VnItemProc(msg, p1, p2);
  }
}

uint32_t VnSellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnSell>(msg, p1, p2);
}

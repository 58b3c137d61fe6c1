// The customize page: the player's items that can carry their own text, or
// carry it already (in grey, tagged), the chosen one with the vendor's
// price, and the customize request.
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

// Runs the vendor page on which the player picks one item and pays to have it customized. The page
// takes its price from the creation record and passes each choice from the inventory list to a
// detail row, together with that price. The row works out whether the item can be customized and
// affordable at that price, and notifies the page when the answer changes. The page enables its
// button from that answer, the selection and the pending flag, then sends the transaction and
// waits for OnControl to see the reply. List rows and the detail row share one class and one proc,
// told apart by a style bit.
constexpr uint32_t kVnCustHelpStyle = 0x40000, kVnCustDetailStyle = 0x1001, kVnCustBtnStyle = 0x20002,
                   kVnCustExitStyle = 0x20000, kVnCustSelectorStyle = 0x1000;
constexpr uint32_t kVnCustRowGoldStyle = 0x20000, kVnCustRowTagStyle = 0x28000, kVnCustRowTagTextStyle = 2;
constexpr uint32_t kVnCustTextHelp = 978, kVnCustTextCustomize = 977, kVnCustTextExit = 967, kVnCustTextTag = 979;
constexpr uint32_t kVnCustDataFlag = 0x2000000;
constexpr uint32_t kVnCustMsgThirdColour = 77;

// ---- The row ----------------------------------------------------------------------------------
class VnCustomizeRow : public VnItem {
 public:
  // The frame comes in as a parameter because VnCustomizeRowProc calls this before VnItemAttach. A
  // detail row gets a gold child and no tag, a list row the reverse, so later lookups of either
  // child must allow for 0.
  void MakeChildren(FrId row) {
    if (FrTestStyle(row, VN_ITEM_STYLE_DETAIL)) {
      FrCreate(row, kVnCustRowGoldStyle, VN_CUSTOMIZE_ROW_CHILD_GOLD, GmGoldProc, 0, u"Gold");
    } else {
      const FrId tag = FrCreate(row, kVnCustRowTagStyle, VN_CUSTOMIZE_ROW_CHILD_TAG, CtlTextProc, 0, u"TxtCustomized");
      FrSetTextStyle(tag, kVnCustRowTagTextStyle);
      FrShow(tag, 0);
    }
  }

  void RefreshTexts(uint32_t apply) override {
    VnItem::RefreshTexts(apply);
    const bool customized = item && ItCliItemExists(item) && (ItCliGetItemState(item) & IT_STATE_COMPLETE) &&
                            ItCliItemHasCustomText(item);
    // Sent in both cases, so a row that showed a customized item before goes back to the plain
    // colour.
    FrSendMsg(FrGetChild(frame, VN_ITEM_CHILD_NAME), kVnCustMsgThirdColour,
              customized ? VN_CUSTOMIZE_NAME_GREY : VN_CUSTOMIZE_NAME_PLAIN, 0);
    if (const FrId tag = Detail() ? 0 : FrGetChild(frame, VN_CUSTOMIZE_ROW_CHILD_TAG)) {
      if (customized) CtlTextSetText(tag, TextFromId(kVnCustTextTag));
      FrShow(tag, customized);
    }
    Evaluate();
  }

  // Whether the player can have the item customized now; a change goes to
  // the page from the detail row.
  void Evaluate() {
    // The existence test comes before the item is queried. Carrying exactly the price is enough:
    // at price 100, 100 gold passes and 99 does not.
    const bool can = item && ItCliItemExists(item) && GmGoldPlayerCarried() >= price && ItCliItemCanCustomize(item);
    // Only a change gets past here. Row and page both start at false, so a first result of false
    // needs no notification.
    if (can == affordable) return;
    affordable = can;
    if (Detail()) FrNotifyParent(frame, VN_CUSTOMIZE_ROW_NOTIFY_AFFORDABLE, affordable ? 1 : 0, 0);
  }

  bool affordable = false;
  // Set only by VN_CUSTOMIZE_ROW_MSG_PRICE, which the page sends to the detail row alone; list
  // rows stay at 0.
  uint32_t price = 0;
};

VnCustomizeRow* VnCustomizeRowOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData && *msg->userData, "VnCustomizeRow: no object");
  // The stored value is read as a VnItem pointer first and cast down from there, so the result
  // stays right wherever the base sits inside the row.
  return static_cast<VnCustomizeRow*>(reinterpret_cast<VnItem*>(*msg->userData));
}

// ---- The page ---------------------------------------------------------------------------------
class VnCustomize : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_CUSTOMIZE, "VnCustomize: no record of page kind 4");
    if (rec) price_ = rec->value;
    FrListen(frameId, GameEvtInvCarriedGold::kNumber);
    FrListen(frameId, GameEvtCharService199::kNumber);
    FrListen(frameId, GameEvtCharService205::kNumber);
    CtlTextSetText(FrCreate(frameId, kVnCustHelpStyle, VN_CUSTOMIZE_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                   TextFromId(kVnCustTextHelp));
    // The row takes its item by address, so "no item" needs a variable holding 0.
    const uint32_t none = 0;
    FrShow(FrCreate(frameId, kVnCustDetailStyle, VN_CUSTOMIZE_CHILD_DETAIL, VnCustomizeRowProc,
                    reinterpret_cast<uintptr_t>(&none), u"ItemDetail"),
           0);
    Button(VN_CUSTOMIZE_CHILD_CUSTOMIZE, kVnCustBtnStyle, u"BtnCustomize", kVnCustTextCustomize);
    FrEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), 0);
    Button(VN_CUSTOMIZE_CHILD_EXIT, kVnCustExitStyle, u"BtnExit", kVnCustTextExit);
    const VnPlayerInventoryParams params{kVnCustSelectorStyle, VnCustomizeFilter, 0, VnCustomizeRowProc};
    FrCreate(frameId, 0, VN_CUSTOMIZE_CHILD_INVENTORY, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&params),
             u"PlayerInventory");
    FrApplyForm(frameId, u"VnCustomize");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case VN_CUSTOMIZE_CHILD_INVENTORY:
        // The two notifications use p1 differently: here it points to the item id, and null clears
        // the selection, while for an activation it is the id itself. Activating counts only for
        // the item already selected.
        if (n->code == VN_INV_NOTIFY_SELECTED) Select(n->p1 ? *reinterpret_cast<const uint32_t*>(n->p1) : 0);
        else if (n->code == VN_INV_NOTIFY_ACTIVATED && selected_ && uint32_t(n->p1) == selected_)
          FrSendMsg(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), 70, 0, 0);
        return;
      case VN_CUSTOMIZE_CHILD_DETAIL:
        if (n->code == VN_CUSTOMIZE_ROW_NOTIFY_AFFORDABLE) {
          affordable_ = n->p1 != 0;
          Enable();
        }
        return;
      case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) Customize();
        return;
      case VN_CUSTOMIZE_CHILD_EXIT:
        if (n->code == CTL_NOTIFY_BTN_CLICKED) CtlNotifyCode6B(frameId);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // After a refusal or a success the button follows the detail row's
    // current word: nothing else would enable it again.
    if (VnPageAnswer(frameId, VN_PAGE_CUSTOMIZE, message, p, &pending_, VN_CUSTOMIZE_CHILD_BOX, VN_SOUND_CUSTOMIZE))
      Enable();
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Button(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, style, id, UiCtlBtnProc, 0, name), TextFromId(text));
  }
  // Must be called after any change to the selection, the row's answer or the pending flag, since
  // the button holds no link to them.
  void Enable() { FrEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), selected_ && affordable_ && !pending_ ? 1 : 0); }

  void Select(uint32_t item) {
    const FrId detail = Child(VN_CUSTOMIZE_CHILD_DETAIL);
    // Stored before the messages go out, so a notification the row sends while handling them meets
    // the new selection in Enable.
    selected_ = item;
    if (item) {
      FrSendMsg(detail, VN_ITEM_MSG_SHOW, reinterpret_cast<uintptr_t>(&item), 0);
      // Follows the item, because the row evaluates on receiving the price and must judge the new
      // item, not the previous one.
      FrSendMsg(detail, VN_CUSTOMIZE_ROW_MSG_PRICE, price_, 0);
      FrShow(detail, 1);
    } else {
      FrSendMsg(detail, VN_ITEM_MSG_FORGET, 0, 0);
      // The row keeps its word: the page's copy stays equal to it.
      FrShow(detail, 0);
    }
    Enable();
  }

  void Customize() {
    EDASSERTMSG(selected_, "VnCustomize: a customize without a selection");
    // The item may have gone since it was selected, and a pending request blocks a second one.
    if (!selected_ || pending_ || !ItCliItemExists(selected_)) return;
    const uint32_t item = selected_;
    if (!ChCliSendTransact(VN_PAGE_CUSTOMIZE, price_, 1, &item, nullptr, 0, 0, nullptr, nullptr)) return;
    // Reached only when the send succeeded; a failed send leaves the button usable for another
    // try.
    pending_ = true;
    Enable();
  }

  uint32_t price_ = 0, selected_ = 0;
  bool affordable_ = false, pending_ = false;
};

}  // namespace

// Returns 1 to leave an item out and 0 to list it. An item that already has custom text stays
// listed even if it cannot be customized again, and the player's gold plays no part.
uint32_t VnCustomizeFilter(uint32_t item, uintptr_t) {
  if (!item || !ItCliItemExists(item) || !(ItCliGetItemData(item)->flags & kVnCustDataFlag)) return 1;
  if (!(ItCliGetItemState(item) & IT_STATE_COMPLETE)) return 1;
  return ItCliItemHasCustomText(item) || ItCliItemCanCustomize(item) ? 0 : 1;
}

uint32_t VnCustomizeRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      auto* row = new (VnItemAlloc(sizeof(VnCustomizeRow))) VnCustomizeRow();
      row->MakeChildren(msg->frameId);
      FrListen(msg->frameId, GameEvtInvCarriedGold::kNumber);
      VnItemAttach(msg, row, p1);
      FrApplyForm(msg->frameId, FrTestStyle(msg->frameId, VN_ITEM_STYLE_DETAIL) ? u"VnCustomize-Item-Detail"
                                                                                 : u"VnCustomize-Item");
      return 0;
    }
    case FR_MSG_DETACH: VnItemDetach(msg); return 0;
    case VN_CUSTOMIZE_ROW_MSG_PRICE: {
      VnCustomizeRow* row = VnCustomizeRowOf(msg);
      row->price = uint32_t(p1);
      if (const FrId gold = FrGetChild(msg->frameId, VN_CUSTOMIZE_ROW_CHILD_GOLD))
        FrSendMsg(gold, GM_GOLD_MSG_SET, p1, 0);
      row->Evaluate();
      return 0;
    }
    // With price 100, a drop from 120 to 80 gold turns the detail row's answer to false, and the
    // page disables its button.
    case GameEvtInvCarriedGold::kNumber: VnCustomizeRowOf(msg)->Evaluate(); return 0;
    default: return VnItemProc(msg, p1, p2);
  }
}

uint32_t VnCustomizeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnCustomize>(msg, p1, p2);
}

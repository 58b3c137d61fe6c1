// The auxiliary items window.
#include "Game/Windows/Inventory/InvAuxApi.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kInvAuxButtonStyle = 0x20000;
// The slots show the quantity, take no drop, and let their items be dragged out.
constexpr uint32_t kInvAuxSlotOptions = INV_SLOT_OPT_QUANTITY;
// Without a form the button sits under the slots.
constexpr float kInvAuxButtonHeight = 24, kInvAuxButtonWidth = 100, kInvAuxGap = 6;

class InvAux {
 public:
  explicit InvAux(FrId frame) : frame_(frame) {}

  void Create() {
    FrSetTitle(frame_, TextFromId(INV_AUX_TEXT_TITLE));
    // Opened before the player's inventory exists (a saved open state), it shows no items.
    if (ItCliHasPlayerInventory()) ItCliBagFindItem(INV_AUX_BAG, &items_);
    // What is shown is what is counted: a used-slot word out of step with
    // the items would close the window too early or never.
    for (size_t i = 0; i < items_.size(); ++i) {
      const FrId slot = FrCreate(frame_, 0, INV_AUX_CHILD_FIRST_SLOT + int32_t(i), InvSlotProc, 0, nullptr);
      FrSendMsg(slot, INV_SLOT_MSG_ITEM, items_[i], 0);
      FrSendMsg(slot, INV_SLOT_MSG_OPTIONS, kInvAuxSlotOptions, 0);
      if (items_[i]) ++remaining_;
    }
    const FrId accept = FrCreate(frame_, kInvAuxButtonStyle, INV_AUX_CHILD_ACCEPT, UiCtlBtnProc, 0, u"AcceptAll");
    CtlBtnSetText(accept, TextFromId(INV_AUX_TEXT_ACCEPT));
    formed_ = FrApplyForm(frame_, u"Inventory-Aux") != 0;
    FrListen(frame_, GameEvtInvItemLeft::kNumber);
    FrListen(frame_, GameEvtInvItemPlaced::kNumber);
  }

  // Returns true when the window destroyed itself.
  bool Left(const GameEvtInvItemSlotRec& rec) {
    if (rec.bagIndex != INV_AUX_BAG || !InvIsPlayers(rec.ownerKey)) return false;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i] || items_[i] != rec.itemId) continue;
      items_[i] = 0;
      FrSendMsg(FrGetChild(frame_, INV_AUX_CHILD_FIRST_SLOT + int32_t(i)), INV_SLOT_MSG_ITEM, 0, 0);
      if (remaining_) --remaining_;
    }
    if (remaining_) return false;
    FrDestroy(frame_);
    return true;
  }
  // An item put into the bag while the window is open is shown and counted.
  void Placed(const GameEvtInvItemSlotRec& rec) {
    if (rec.bagIndex != INV_AUX_BAG || !InvIsPlayers(rec.ownerKey) || !rec.itemId) return;
    if (rec.slot >= items_.size()) {
      const size_t before = items_.size();
      items_.resize(rec.slot + 1, 0);
      for (size_t i = before; i < items_.size(); ++i) {
        const FrId slot = FrCreate(frame_, 0, INV_AUX_CHILD_FIRST_SLOT + int32_t(i), InvSlotProc, 0, nullptr);
        FrSendMsg(slot, INV_SLOT_MSG_OPTIONS, kInvAuxSlotOptions, 0);
      }
      FrRequestLayout(frame_);
    }
    if (items_[rec.slot] == rec.itemId) return;
    if (!items_[rec.slot]) ++remaining_;
    items_[rec.slot] = rec.itemId;
    FrSendMsg(FrGetChild(frame_, INV_AUX_CHILD_FIRST_SLOT + int32_t(rec.slot)), INV_SLOT_MSG_ITEM, rec.itemId, 0);
  }

  void Accept() const {
    if (remaining_) ItCliAcceptAll();
  }

  void Layout(const float* size) const {
    // Without the form the window may open smaller than the slots and the
    // button need: its frame is held at least that large (with its margins).
    if (!formed_) {
      const Vec2 need = Measure();
      if (size[0] < need.x || size[1] < need.y) {
        const FrRect m = FrGetMargins(frame_);
        FrSetMinSize(frame_, uint32_t(need.x + m.x0 + m.x1 + 0.5f), uint32_t(need.y + m.y0 + m.y1 + 0.5f));
      }
    }
    const float h = size[1];
    for (size_t i = 0; i < items_.size(); ++i) {
      const FrId slot = FrGetChild(frame_, INV_AUX_CHILD_FIRST_SLOT + int32_t(i));
      if (!slot) continue;
      const float x = INV_AUX_STEP_X * float(i % INV_AUX_ROW);
      const float y = h - INV_AUX_SLOT_HEIGHT - INV_AUX_STEP_Y * float(i / INV_AUX_ROW);
      FrSetRect(slot, Vec2{x, y}, Vec2{INV_AUX_SLOT_WIDTH, INV_AUX_SLOT_HEIGHT});
    }
    if (formed_) return;
    if (const FrId accept = FrGetChild(frame_, INV_AUX_CHILD_ACCEPT))
      FrSetRect(accept, Vec2{0, 0}, Vec2{size[0], kInvAuxButtonHeight});
  }
  Vec2 Measure() const {
    const uint32_t rows = uint32_t((items_.size() + INV_AUX_ROW - 1) / INV_AUX_ROW);
    const uint32_t columns = items_.size() < INV_AUX_ROW ? uint32_t(items_.size()) : INV_AUX_ROW;
    const float width = columns ? INV_AUX_STEP_X * float(columns - 1) + INV_AUX_SLOT_WIDTH : 0;
    const float height = rows ? INV_AUX_STEP_Y * float(rows - 1) + INV_AUX_SLOT_HEIGHT : 0;
    return Vec2{std::max(width, kInvAuxButtonWidth), height + kInvAuxGap + kInvAuxButtonHeight};
  }
  bool formed() const { return formed_; }

 private:
  FrId frame_;
  std::vector<uint32_t> items_;
  uint32_t remaining_ = 0;
  bool formed_ = false;
};

}  // namespace

uint32_t InvAuxProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: CTL_OBJECT_NEW(InvAux, msg, true, msg->frameId)->Create(); return 0;
    case FR_MSG_DETACH: CtlObjectDelete<InvAux>(msg); return FrCallNextProc(msg, p1, p2);
    default: break;
  }
  InvAux* window = CtlObject<InvAux>(msg);
  if (!window) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY:
      if (const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
          rec && rec->childId == INV_AUX_CHILD_ACCEPT && rec->code == CTL_NOTIFY_BTN_CLICKED)
        window->Accept();
      return 0;
    case FR_MSG_SIZE_CHANGED: window->Layout(reinterpret_cast<const float*>(p1)); return 0;
    case FR_MSG_PREFERRED_SIZE:
      if (window->formed()) return FrCallNextProc(msg, p1, p2);
      if (const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1); rec && rec->answer)
        *rec->answer = window->Measure();
      return 0;
    case GameEvtInvItemLeft::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p1)) window->Left(*rec);
      return 0;
    case GameEvtInvItemPlaced::kNumber:
      if (const auto* rec = GameEvtRecordOf<GameEvtInvItemPlaced>(p1)) window->Placed(*rec);
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

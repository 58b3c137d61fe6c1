// The trash slot: destroys a dropped item once the player confirms it.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Inventory/InvBagsApi.h"
#include "Game/Windows/Inventory/InvInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Asks the player before an item dropped here is destroyed. A drag is judged by InvTrashAnswer
// both while it hovers and when it is dropped, and an accepted drop opens one dialog child. The
// item id in question is kept only as that dialog's app value: the OK notification reads it back
// to destroy the item, and the item-left event compares against it to close a question that no
// longer applies.
constexpr int32_t kInvTrashAnswer = 4;
constexpr uint32_t kInvTrashNameFlags = 255;
// The dialog's buttons: OK (child 5, result 10) and Cancel (button 2).
constexpr uint32_t kInvTrashDialogStyle = DLG_MSG_STYLE_SINGLE5 | DLG_MSG_STYLE_MORE;
constexpr uint32_t kInvTrashMsgOk = 77, kInvTrashMsgCancel = 73;
constexpr uint32_t kInvTrashStageOp = 7, kInvTrashStageFlags = 26;

// Whether the trash takes a drag: any item; a bag only when it holds
// nothing and is not the backpack.
int32_t InvTrashAnswer(uint32_t kind, const void* payload) {
  // A null payload or another drag kind gives 0, which refuses the drag, so the payload is read
  // below only for the item and bag kinds.
  if (!payload || (kind != INV_DRAG_ITEM && kind != INV_DRAG_BAG)) return 0;
  if (kind == INV_DRAG_ITEM) return kInvTrashAnswer;
  const uint32_t bag = *static_cast<const uint32_t*>(payload);
  if (!InvItemKnown(bag)) return 0;
  uint32_t place = IT_BAG_INDEX_NONE, second = 0;
  ItCliGetItemEquipPlace(bag, &place, &second);
  // For example place 2 with second 0 gives 4 and is taken, while place 0, or second 5 at any
  // place, gives 0.
  return second == 0 && place != 0 ? kInvTrashAnswer : 0;
}

FrId InvTrashDialog(FrId trash) { return FrGetChild(trash, INV_TRASH_CHILD_DIALOG); }

// Opens the question and returns at once; the answer arrives later as a child notification. An
// unknown item opens nothing.
void InvTrashConfirm(FrId trash, uint32_t item) {
  if (!InvItemKnown(item)) return;
  const wchar* name = ItCliGetItemName(item, kInvTrashNameFlags, 0);
  const wchar* text = TextFormatId(INV_TRASH_TEXT, 10, name ? name : TextFromId(TextIdEmpty), 0);
  const FrId dialog =
      UiCtlOpenMsgDialog(trash, INV_TRASH_CHILD_DIALOG, kInvTrashDialogStyle, UiCtlMsgDlgProc, text,
                         {{kInvTrashMsgOk, INV_TRASH_TEXT_OK}, {kInvTrashMsgCancel, INV_TRASH_TEXT_CANCEL}});
  if (!dialog) return;
  // Ties the question to its item. Without this value InvTrashConfirmed would find 0 and destroy
  // nothing, and the item-left event could not match the dialog.
  FrSetAppValue(dialog, item);
}

// Looks the item up again, because it may have disappeared between the question and the answer. An
// app value of 0 is handled like an item that is gone.
void InvTrashConfirmed(FrId dialog) {
  const uint32_t item = FrGetAppValue(dialog);
  if (!item || !ItCliItemExists(item)) {
    LogMsg(2, "InvTrash: item %u is gone since the question; nothing destroyed", item);
    return;
  }
  ItCliDestroyItem(item);
}

void InvTrashPaint(FrId frame, const FrPaintRec& rec) {
  // The mask has one bit per layer; a paint pass that does not ask for the trash's layer adds
  // nothing.
  if (!(rec.mask & (1u << INV_TRASH_LAYER))) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(INV_TRASH_TEXTURE, name);
  const uint32_t size[2] = {32, 32}, origin[2] = {0, 0};
  FrAddTexturedRect(frame, &rec.client, name, size, origin, size, kInvTrashStageOp, kInvTrashStageFlags,
                    INV_TRASH_LAYER, nullptr);
}

}  // namespace

uint32_t InvTrashProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH:
      FrSetMouseMask(frame, FrMaskDrop, 0);
      // An item asked about that leaves its slot meanwhile closes the question.
      FrListen(frame, GameEvtInvItemLeft::kNumber);
      return 0;
    case FR_MSG_PAINT_LAYERS: InvTrashPaint(frame, *reinterpret_cast<const FrPaintRec*>(p1)); break;
    case FR_MSG_DRAG_OVER: {
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      *reinterpret_cast<int32_t*>(rec->answer) = InvTrashAnswer(rec->kind, rec->payload);
      return 0;
    }
    case FR_MSG_DROP: {
      const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
      // Repeats the hover test at the drop, so a bag whose placement changed in between is judged
      // by its present state.
      if (InvTrashAnswer(rec->kind, rec->payload))
        InvTrashConfirm(frame, *static_cast<const uint32_t*>(rec->payload));
      return 0;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->childId != INV_TRASH_CHILD_DIALOG) break;
      // Only button 5, the OK button, destroys the item. Every other notification of the dialog,
      // Cancel included, ends here without effect.
      if (rec->code == DLG_MSG_RESULT_BUTTON5) InvTrashConfirmed(rec->frameId);
      return 0;
    }
    case GameEvtInvItemLeft::kNumber: {
      const FrId dialog = InvTrashDialog(frame);
      const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p1);
      // The event counts only for an item of the player's own and only if it is the one asked
      // about; the loss of another item leaves the question open.
      if (dialog && InvIsPlayers(rec->ownerKey) && rec->itemId == FrGetAppValue(dialog)) FrDestroy(dialog);
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}

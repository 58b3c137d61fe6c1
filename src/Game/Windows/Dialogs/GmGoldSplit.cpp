// The gold split dialog: a prompt, the money edit, "Max", OK and Cancel; OK
// tells the parent the amount (notification 6) and closes.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Dialogs/GmDialogsInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

namespace {

// The dialog keeps no amount of its own: the money edit holds it, and the dialog reacts to the
// edit's notifications. A value notice switches OK on or off, a maximum notice captions the Max
// button, and a gone notice closes the dialog. When OK is clicked the amount is read back from the
// edit, sent to the parent, and the dialog destroys itself if it still exists.
constexpr uint32_t kGmGoldStyleMax = 0x20000, kGmGoldStyleOk = 0x24000, kGmGoldStyleCancel = 0x22000;
constexpr uint32_t kGmGoldTextCancel = 24, kGmGoldTextMax = 963;

class GmGoldSplitDlg : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return GmDlgClassQuery(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmGoldSplitRec*>(CtlCreationDatum(p));
    // The record is required, but its prompt and OK texts are optional and are set only when
    // given.
    EDASSERTMSG(rec, "GmGoldSplit: created without its record");
    const FrId prompt = FrCreate(frameId, 0, GM_GOLD_SPLIT_PROMPT, CtlTextProc, 0, u"TxtPrompt");
    if (rec->prompt) CtlTextSetText(prompt, rec->prompt);
    // The edit's look follows the dialog's own style bits.
    uint32_t editStyle = GM_GOLD_EDIT_STYLE_C;
    // Style A wins when the dialog carries both bits; C is used when it has neither.
    if (FrTestStyle(frameId, GM_GOLD_EDIT_STYLE_A))
      editStyle = GM_GOLD_EDIT_STYLE_A;
    else if (FrTestStyle(frameId, GM_GOLD_EDIT_STYLE_B))
      editStyle = GM_GOLD_EDIT_STYLE_B;
    const FrId edit = FrCreate(frameId, editStyle, GM_GOLD_SPLIT_EDIT, GmGoldEditProc, 0, u"GoldEdit");
    FrSetFocus(edit);
    FrCreate(frameId, kGmGoldStyleMax, GM_GOLD_SPLIT_MAX, UiCtlBtnProc, 0, u"BtnMax");
    const FrId ok = FrCreate(frameId, kGmGoldStyleOk, GM_GOLD_SPLIT_OK, UiCtlBtnProc, 0, u"BtnOk");
    if (rec->ok) CtlBtnSetText(ok, rec->ok);
    // OK starts disabled, and the edit's notice of a value other than 0 enables it.
    FrEnable(ok, 0);
    const FrId cancel = FrCreate(frameId, kGmGoldStyleCancel, GM_GOLD_SPLIT_CANCEL, UiCtlBtnProc, 0, u"BtnCancel");
    CtlBtnSetText(cancel, TextFromId(kGmGoldTextCancel));
    // Applied after all five children have been created, so that the form meets a complete dialog.
    FrApplyForm(frameId, u"GmGoldSplit");
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GM_GOLD_SPLIT_EDIT:
        if (n->code == GM_GOLD_EDIT_NOTIFY_VALUE) {
          // The notice carries the amount in p1, so an amount of 0 disables OK.
          FrEnable(Child(GM_GOLD_SPLIT_OK), n->p1 != 0);
        } else if (n->code == GM_GOLD_EDIT_NOTIFY_MAXIMUM) {
          // The edit is created before the Max button, so a notice sent that early would find no
          // button to caption.
          if (const FrId max = Child(GM_GOLD_SPLIT_MAX))
            CtlBtnSetText(max, TextFormatId(kGmGoldTextMax, 10, ItCliComposeMoneyText(uint32_t(n->p1), true), 0));
        } else if (n->code == GM_GOLD_EDIT_NOTIFY_GONE) {
          FrDestroy(frameId);
        }
        return;
      case GM_GOLD_SPLIT_MAX:
        if (n->code != kGmDlgNotifyClick) return;
        // The edit goes to its own maximum; the dialog never stores that number.
        FrSendMsg(Child(GM_GOLD_SPLIT_EDIT), GM_GOLD_EDIT_MSG_TO_MAXIMUM, 0, 0);
        FrEnable(Child(GM_GOLD_SPLIT_OK), 1);
        return;
      case GM_GOLD_SPLIT_OK: {
        if (n->code != kGmDlgNotifyClick) return;
        uint32_t amount = 0;
        // The edit writes its value through the last parameter. The amount starts at 0, which is
        // what the parent gets if nothing is written.
        FrSendMsg(Child(GM_GOLD_SPLIT_EDIT), GM_GOLD_EDIT_MSG_VALUE, 0, reinterpret_cast<uintptr_t>(&amount));
        // The parent may destroy the dialog while it handles the answer, and this object could go
        // with it. The id is therefore copied first, and the frame is destroyed only if it still
        // exists.
        const FrId self = frameId;
        FrNotifyParent(self, kGmDlgNotifyAnswer, amount, 0);
        if (FrExists(self)) FrDestroy(self);
        return;
      }
      case GM_GOLD_SPLIT_CANCEL:
        // Cancel closes without sending the parent an answer.
        if (n->code == kGmDlgNotifyClick) FrDestroy(frameId);
        return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t, uintptr_t, uintptr_t) { return 0; }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
};

}  // namespace

uint32_t GmGoldSplitProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmGoldSplitDlg>(msg, p1, p2);
}

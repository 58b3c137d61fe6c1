// The change-of-e-mail dialog: the new address twice and the password, checked
// here before the connection layer is asked to change the address.
#include "Ui/ActDlgValidationApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Check/GmNameApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiErrorApi.h"

namespace {

// Builds a dialog with three edits, checks what was typed and asks for the change through the
// login hooks. Submit is the centre: it either refuses with a message box or disables the dialog,
// shows the wait dialog and sends the request, whose answer comes back to OnPosted. The dialog
// stays disabled while a box or a request is up, and both OnChild and OnPosted can enable it
// again. On success it is left disabled and the parent is notified.
constexpr int32_t kEmailTitle = 0, kEmailFirst = 1, kEmailSecond = 2, kEmailPass = 3, kEmailFirstLabel = 4,
                  kEmailSecondLabel = 5, kEmailPassLabel = 6, kEmailSubmit = 7, kEmailCancel = 8, kEmailWait = 9,
                  kEmailMessage = 10;
constexpr uint32_t kEmailTitleStyle = 0x40000, kEmailSubmitStyle = 0x224002, kEmailCancelStyle = 0x222000;
constexpr uint32_t kEmailTitleText = 310, kEmailBadPattern = 1276, kEmailSameAddress = 317, kEmailMismatch = 316;
constexpr uint32_t kEmailResultOk = 0, kEmailResultCancelled = 1;

struct ChangeEmailEdit {
  int32_t id, label;
  uint32_t labelText, maxChars, style;
  const wchar* name;
  const wchar* labelName;
};
// OnCreate makes a label and an edit per row in this order, and RefreshSubmit asks each row's edit
// for text.
constexpr ChangeEmailEdit kEmailEdits[3] = {
    {kEmailFirst, kEmailFirstLabel, 312, ACT_CHANGE_EMAIL_ADDRESS_CHARS, 0, u"EditEmail1", u"TxtEmail1"},
    {kEmailSecond, kEmailSecondLabel, 313, ACT_CHANGE_EMAIL_ADDRESS_CHARS, 0, u"EditEmail2", u"TxtEmail2"},
    {kEmailPass, kEmailPassLabel, 172, ACT_CHANGE_EMAIL_FIELD_CHARS, CTL_EDIT_PASSWORD, u"EditPass", u"TxtPass"},
};

class ChangeEmailDlg : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    wchar current[ACT_CHANGE_EMAIL_ADDRESS_CHARS] = {};
    // The buffer starts zeroed, so the title gets an empty name if the hook writes nothing.
    ActLoginGetHooks().accountName(current, ACT_CHANGE_EMAIL_ADDRESS_CHARS);
    FrCreate(frameId, kEmailTitleStyle, kEmailTitle, CtlTextProc,
             reinterpret_cast<uintptr_t>(TextFormatId(kEmailTitleText, 7, current, 0)), u"TxtTitle");
    for (const ChangeEmailEdit& e : kEmailEdits) {
      FrCreate(frameId, 0, e.label, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(e.labelText)), e.labelName);
      const FrId edit = FrCreate(frameId, e.style, e.id, UiCtlEditHostProc, 0, e.name);
      FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, e.maxChars, 0);
    }
    FrCreate(frameId, kEmailSubmitStyle, kEmailSubmit, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(33)),
             u"BtnSubmit");
    FrCreate(frameId, kEmailCancelStyle, kEmailCancel, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(24)),
             u"BtnCancel");
    // The edits are still empty here, so the submit button starts disabled.
    RefreshSubmit();
    FrApplyForm(frameId, u"ActCtlChangeEmail");
  }

  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case FR_MSG_CHILD_NOTIFY:
        OnChild(*reinterpret_cast<const FrNotifyRec*>(p1));
        return 0;
      case FR_BCAST_POSTED:
        OnPosted(*reinterpret_cast<const FrPostedRec*>(p1));
        return 0;
      default:
        return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Only asks that no edit is empty; what they contain is checked in Submit.
  void RefreshSubmit() {
    bool full = true;
    for (const ChangeEmailEdit& e : kEmailEdits) full = full && CtlEditGetTextLength(Child(e.id)) != 0;
    FrEnable(Child(kEmailSubmit), full);
  }

  // The dialog stays disabled until the box's answer reaches OnChild.
  void Refuse(const wchar* text) {
    FrEnable(frameId, 0);
    UiMessageBoxCreate(frameId, kEmailMessage, text, 0, 0);
  }

  // The first failed check decides the message: the pattern, then equality with the current
  // address, then the second entry. Nothing is sent unless all three pass, and the password is not
  // read before that.
  void Submit() {
    wchar address[ACT_CHANGE_EMAIL_ADDRESS_CHARS] = {}, checked[ACT_CHANGE_EMAIL_ADDRESS_CHARS] = {};
    CtlEditGetText(Child(kEmailFirst), ACT_CHANGE_EMAIL_ADDRESS_CHARS, address);
    if (NameCheckPattern(checked, address, ACT_CHANGE_EMAIL_ADDRESS_CHARS, 0) != NAME_OK)
      return Refuse(TextFormatId(kEmailBadPattern, 7, address, 0));
    wchar other[ACT_CHANGE_EMAIL_FIELD_CHARS] = {};
    ActLoginGetHooks().accountName(other, ACT_CHANGE_EMAIL_FIELD_CHARS);
    if (StrCmpW(address, other) == 0) return Refuse(TextFromId(kEmailSameAddress));
    // The buffer that held the current address is used again for the second entry.
    CtlEditGetText(Child(kEmailSecond), ACT_CHANGE_EMAIL_FIELD_CHARS, other);
    if (StrCmpW(address, other) != 0) return Refuse(TextFromId(kEmailMismatch));
    wchar password[ACT_CHANGE_EMAIL_FIELD_CHARS] = {};
    CtlEditGetText(Child(kEmailPass), ACT_CHANGE_EMAIL_FIELD_CHARS, password);
    FrEnable(frameId, 0);
    // A wait dialog that is still there is kept rather than doubled under the same id.
    if (!Child(kEmailWait)) FrCreate(frameId, 0, kEmailWait, DlgNetCancelProc, 0, nullptr);
    // Listening starts before the request goes out, so its answer cannot be missed.
    FrListen(frameId, FR_BCAST_POSTED);
    ActLoginGetHooks().changeEmail(address, password);
    // Clears the plain-text copy from the stack once the hook has returned.
    MemWipe(password, sizeof password);
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kEmailFirst:
      case kEmailSecond:
      case kEmailPass:
        if (n.code == CTL_NOTIFY_EDIT_CHANGED) RefreshSubmit();
        break;
      case kEmailSubmit:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) Submit();
        break;
      case kEmailCancel:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, ACT_CHANGE_EMAIL_CANCEL, 0, 0);
        break;
      case kEmailWait:
        if (n.code == 7) {
          // Disabled so that the cancel is not asked for twice; the dialog itself goes when the
          // answer reaches OnPosted.
          FrEnable(Child(kEmailWait), 0);
          ActLoginGetHooks().cancelCommands(GC_REQ_CHANGE_ACCOUNT_NAME);
        }
        break;
      case kEmailMessage:
        if (n.code != 6 && n.code != 7) break;
        // A box still up would stand beside the next one under the same id.
        if (const FrId box = Child(kEmailMessage)) FrDestroy(box);
        // Code 7 tries again with the fields as they stand, running every check anew. Code 6
        // returns to the dialog, where the password must be typed again.
        if (n.code == 7) {
          Submit();
        } else {
          CtlEditSetText(Child(kEmailPass), u"");
          // Enabled before the focus is set, since the edit to be focused lies inside the disabled
          // dialog.
          FrEnable(frameId, 1);
          FrSetFocus(Child(kEmailPass));
        }
        break;
      default:
        break;
    }
  }

  void OnPosted(const FrPostedRec& posted) {
    if (posted.words[0] != GC_EVENT_ACCOUNT_RENAMED) return;
    if (const FrId wait = Child(kEmailWait)) FrDestroy(wait);
    // Ends the listening begun in Submit; each new request starts it again.
    FrUnlisten(frameId, FR_BCAST_POSTED);
    GcAccountNameRecord rec{};
    // The third word is the byte count. The result code must be there in full; a shorter name
    // leaves zeros, and a longer record is cut to the size of `rec`.
    if (posted.words[2] >= sizeof rec.result && posted.rest)
      MemCopy(&rec, posted.rest, posted.words[2] < sizeof rec ? posted.words[2] : sizeof rec);
    else rec.result = ~0u;  // an answer without its code is a failure
    if (rec.result == kEmailResultOk) {
      // The record is a local, so the parent must take what it needs while it handles the
      // notification.
      FrNotifyParent(frameId, ACT_CHANGE_EMAIL_DONE, reinterpret_cast<uintptr_t>(&rec), 0);
    } else if (rec.result == kEmailResultCancelled) {
      // A cancelled request leaves all fields as typed, password included.
      FrEnable(frameId, 1);
    } else {
      UiErrorRecord error{};
      error.code = rec.result;
      // Uses the same child id as the refusals, so OnChild handles its buttons the same way.
      UiErrorShowDialog(frameId, kEmailMessage, GC_EVENT_ACCOUNT_RENAMED, &error);
    }
  }
};

}  // namespace

uint32_t ActCtlChangeEmailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlSetDefProc(p1);
    return 0;
  }
  return CtlInstance<ChangeEmailDlg>::Proc(msg, p1, p2);
}

// The re-authentication dialog: the portal login again for the signed-in
// account, inside the error screen's account container.
#include "Ui/UiReauthApi.h"

#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/ActLoginApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgNetCancelApi.h"
#include "Ui/UiErrorApi.h"

#include <algorithm>

namespace {

// Builds the login form inside its parent and runs one login attempt at a time through it. A click
// on Login fills the credentials from the login control, disables the dialog, starts listening for
// posted events and hands the request to the login hooks. The answer arrives later as a posted
// login event, which ends the listening, removes the wait child and either tells the parent, hands
// the form back or opens an error child. Closing that error child enables the form again, so the
// dialog stays disabled from the click until one of these outcomes.
constexpr int32_t kAuthTitle = 0, kAuthCtl = 1, kAuthLogin = 2, kAuthCancel = 3, kAuthWait = 4, kAuthError = 5,
                  kAuthErrorShown = 6, kAuthErrorOther = 7;
constexpr uint32_t kAuthTitleText = 343, kAuthLoginText = 344, kAuthCancelText = 345;
constexpr uint32_t kAuthLoginStyle = 0x224002, kAuthCancelStyle = 0x222000;
constexpr uint32_t kAuthResultOk = 0, kAuthResultCancelled = 1, kAuthResultLoggedIn = 8, kAuthResultNoAccount = 11,
                   kAuthResultShownAs247 = 3039, kAuthResultShown = 247;

class AuthDlg : public CtlWindow {
 public:
  ~AuthDlg() override { MemWipe(&result, sizeof result); }

  void OnCreate(uintptr_t) {
    const FrId title = FrCreate(frameId, 0, kAuthTitle, CtlTextProc,
                                reinterpret_cast<uintptr_t>(TextFromId(kAuthTitleText)), u"TxtTitle");
    FrSetTextStyle(title, 1);
    const ActLoginHooks& hooks = ActLoginGetHooks();
    hooks.accountName(account, ACT_LOGIN_ACCOUNT_CHARS);
    uint32_t style = ACT_DLG_AUTH_LOGIN_IDLE;
    const wchar* playing = hooks.playingCharacter();
    // The character being played wins; only when that leaves third empty is the stored preference
    // copied in, and the login control is then created in its idle style.
    if (playing && playing[0]) CtCopyLeadingWords(third, playing, ACT_LOGIN_THIRD_CHARS);
    if (third[0]) style = ACT_DLG_AUTH_LOGIN_PLAYING;
    else StrCopyW(third, PrGetString(ACT_LOGIN_PREF_THIRD), ACT_LOGIN_THIRD_CHARS);
    const ActLoginInitial initial = {account, third};
    FrCreate(frameId, style, kAuthCtl, ActCtlLoginProc, reinterpret_cast<uintptr_t>(&initial), u"CtlLogin");
    FrCreate(frameId, kAuthLoginStyle, kAuthLogin, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kAuthLoginText)),
             u"BtnLogin");
    FrCreate(frameId, kAuthCancelStyle, kAuthCancel, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(kAuthCancelText)), u"BtnCancel");
    FrApplyForm(frameId, u"ActDlgAuth");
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

  // The listener is in place before the request goes out, so an answer cannot be posted unheard.
  // The account name comes from the member filled in OnCreate; only the password and third are
  // taken from the control's record.
  void Login() {
    ActLoginCredentials rec;
    FrSendMsg(Child(kAuthCtl), ACT_LOGIN_MSG_FILL, reinterpret_cast<uintptr_t>(&rec), 0);
    if (!Child(kAuthWait)) FrCreate(frameId, 0, kAuthWait, DlgNetCancelProc, 0, nullptr);
    FrListen(frameId, FR_BCAST_POSTED);
    FrEnable(frameId, 0);
    ActLoginGetHooks().loginPortal(account, rec.password, nullptr, rec.third);
    // The password was copied onto the stack, so the record is wiped once the call has returned.
    MemWipe(&rec, sizeof rec);
  }

  // Closing an error dialog hands the form back with the focus on `focusMsg`'s field.
  void CloseError(int32_t id, uint32_t focusMsg) {
    if (const FrId error = Child(id)) FrDestroy(error);
    FrEnable(frameId, 1);
    FrSendMsg(Child(kAuthCtl), focusMsg, 0, 0);
  }

  void OnChild(const FrNotifyRec& n) {
    switch (n.childId) {
      case kAuthCtl:
        if (n.code == 6) FrEnable(Child(kAuthLogin), n.p1 != 0);
        break;
      case kAuthLogin:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) Login();
        break;
      case kAuthCancel:
        if (n.code == CTL_NOTIFY_BTN_CLICKED) FrNotifyParent(frameId, ACT_DLG_AUTH_CANCEL, 0, 0);
        break;
      case kAuthWait:
        // This only asks for the request to be cancelled. The dialog stays disabled and listening
        // until the login event arrives, and disabling the wait child stops a second cancel.
        if (n.code == 7) {
          ActLoginGetHooks().cancelCommands(GC_REQ_LOGIN);
          FrEnable(Child(kAuthWait), 0);
        }
        break;
      // The shown-as-247 dialog closes as the other failures do; left disabled
      // the dialog could only be cancelled.
      case kAuthError:
      case kAuthErrorShown:
        if (n.code == 6) CloseError(n.childId, ACT_LOGIN_MSG_FOCUS_FIRST);
        break;
      case kAuthErrorOther:
        if (n.code == 6) CloseError(n.childId, ACT_LOGIN_MSG_FOCUS_ACCOUNT);
        break;
      default:
        break;
    }
  }

  void OnPosted(const FrPostedRec& posted) {
    const uint32_t size = posted.words[2];
    // Other events are dropped before the unlisten, so the dialog keeps waiting for its own
    // answer.
    if (posted.words[0] != GC_EVENT_LOGIN) return;
    FrUnlisten(frameId, FR_BCAST_POSTED);
    if (const FrId wait = Child(kAuthWait)) FrDestroy(wait);
    MemWipe(&result, sizeof result);
    // A longer answer is cut to the record and a shorter one leaves the tail as wiped, but one too
    // short to hold the result code becomes ~0u and takes the default branch.
    if (size >= sizeof result.result && posted.rest) MemCopy(&result, posted.rest, std::min<size_t>(size, sizeof result));
    else result.result = ~0u;  // an answer without its code is a failure
    UiErrorRecord error = ActLoginErrorRecord(result);
    // The child id chosen for an error decides where CloseError puts the focus: kAuthErrorOther
    // goes to the account field, the other two to the first field.
    switch (result.result) {
      case kAuthResultOk:
        MsCliResetDerivedMasks();
        FrNotifyParent(frameId, ACT_DLG_AUTH_SIGNED_IN, 0, 0);
        break;
      case kAuthResultCancelled:
        FrEnable(frameId, 1);
        break;
      case kAuthResultLoggedIn:
        ActLoginGetHooks().logout();
        UiErrorShowDialog(frameId, kAuthErrorOther, GC_EVENT_LOGIN, &error);
        break;
      case kAuthResultNoAccount:
        UiErrorShowDialog(frameId, kAuthError, GC_EVENT_LOGIN, &error);
        break;
      case kAuthResultShownAs247:
        // The record was built from 3039, so only its code is replaced by 247 for display.
        error.code = kAuthResultShown;
        UiErrorShowDialog(frameId, kAuthErrorShown, GC_EVENT_LOGIN, &error);
        break;
      default:
        UiErrorShowDialog(frameId, kAuthErrorOther, GC_EVENT_LOGIN, &error);
        break;
    }
  }

  wchar account[ACT_LOGIN_ACCOUNT_CHARS] = {};
  wchar third[ACT_LOGIN_THIRD_CHARS] = {};
  GcLoginRecord result{};
};

}  // namespace

uint32_t ActDlgAuthProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
    *query->style |= ACT_DLG_AUTH_STYLE;
    CtlSetDefProc(p1);
    return 0;
  }
  return CtlInstance<AuthDlg>::Proc(msg, p1, p2);
}

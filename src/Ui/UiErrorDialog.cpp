// Error dialogs and the message box: a text shown in a message dialog whose
// buttons notify the parent.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiReauthApi.h"

namespace {

// All three dialog procs create their inner dialog under this one child id, and the popup
// activation in UiMsgBoxProc finds it again by the same id, so the two must stay equal.
constexpr int32_t kUiErrDlgInner = 0;
constexpr uint32_t kUiErrDlgFirstText = 23, kUiErrDlgSecondText = 24;
// The message dialog's caption messages of buttons 2 and 5.
constexpr uint32_t kUiErrDlgCaption2 = 73, kUiErrDlgCaption5 = 77;
constexpr uint32_t kUiErrDlgBoxStyle = DLG_MSG_STYLE_STAY | DLG_MSG_STYLE_SINGLE5;
constexpr uint32_t kUiErrDlgAskStyle = DLG_MSG_STYLE_MORE | DLG_MSG_STYLE_SINGLE5 | DLG_MSG_STYLE_ICON1;
constexpr uint32_t kUiErrDlgAccountStyle = 48;
constexpr uint32_t kUiErrDlgYes = 6, kUiErrDlgNo = 7;
// Links 1 to 9 of a message open these pages of the URL table.
constexpr uint32_t kUiErrDlgLinkPages[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// Builds the inner dialog for the message box and the question. The creation record lives on this
// stack frame, so its address holds only while FrCreate runs. The caption goes in by message
// afterwards because the record carries the text alone.
FrId UiErrDlgCreateInner(FrId frame, uint32_t style, const wchar* text) {
  DlgMsgCreateRec rec{text};
  const FrId inner =
      FrCreate(frame, style, kUiErrDlgInner, UiCtlMsgDlgProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrAddHandler(inner, UiCtlDlgProc, 0);
  FrSendMsg(inner, kUiErrDlgCaption5, reinterpret_cast<uintptr_t>(TextFromId(kUiErrDlgFirstText)), 0);
  return inner;
}

// Tells the parent and goes, unless the parent's answer destroyed it already.
void UiErrDlgAnswer(FrId frame, uint32_t code) {
  FrNotifyParent(frame, code, 0, 0);
  // The notification above can run parent code that destroys this frame, so the id is tested for
  // existence before anything else is asked of it.
  if (FrExists(frame) && !FrIsDestroying(frame)) FrDestroy(frame);
}

}  // namespace

// The frame itself is a shell: attaching turns its two style bits into inner dialog styles, and
// the inner dialog's results come back here as child notifications. Each message still goes on to
// the next handler.
uint32_t UiMsgBoxProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      uint32_t style = kUiErrDlgBoxStyle | (FrTestStyle(frame, UI_ERROR_STYLE_NO_ICON) ? 0 : DLG_MSG_STYLE_ICON0);
      if (FrTestStyle(frame, UI_ERROR_STYLE_WIDE)) style |= DLG_MSG_STYLE_WIDE;
      UiErrDlgCreateInner(frame, style, reinterpret_cast<const wchar*>(CtlCreationDatum(p1)));
      break;
    }
    case FR_MSG_POPUP_ACTIVATE:
      if (p1) FrBringToFront(FrGetChild(frame, kUiErrDlgInner));
      break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      if (note->code == DLG_MSG_RESULT_LINK) {
        // The link number counts from 1: link 1 opens page 17 and link 9 opens page 12, while 0 or
        // 10 opens nothing. A link leaves the box open; just button 5 answers and closes it.
        if (note->p1 >= 1 && note->p1 <= 9) UiOpenUrl(kUiErrDlgLinkPages[note->p1 - 1]);
      } else if (note->code == DLG_MSG_RESULT_BUTTON5) {
        UiErrDlgAnswer(frame, kUiErrDlgYes);
      }
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The question uses the same shell with a second caption for button 2. Button 5 reports 7 to the
// parent and button 2 reports 6, so a parent can tell the two answers apart by code alone.
uint32_t UiErrorAskDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const auto* text = reinterpret_cast<const wchar*>(CtlCreationDatum(p1));
      const FrId inner = UiErrDlgCreateInner(frame, kUiErrDlgAskStyle, text);
      FrSendMsg(inner, kUiErrDlgCaption2, reinterpret_cast<uintptr_t>(TextFromId(kUiErrDlgSecondText)), 0);
      break;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const uint32_t code = reinterpret_cast<const FrNotifyRec*>(p1)->code;
      if (code == DLG_MSG_RESULT_BUTTON5) UiErrDlgAnswer(frame, kUiErrDlgNo);
      else if (code == DLG_MSG_RESULT_BUTTON2) UiErrDlgAnswer(frame, kUiErrDlgYes);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Wraps the sign-in dialog so that a parent hears the same codes as from the question. Unlike the
// other two it takes no text: its creation datum is unused.
uint32_t UiErrorAccountDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const FrId inner = FrCreate(frame, kUiErrDlgAccountStyle, kUiErrDlgInner, ActDlgAuthProc, 0, nullptr);
      FrAddHandler(inner, UiCtlDlgProc, 0);
      break;
    }
    case FR_MSG_CHILD_NOTIFY: {
      // The inner dialog's yes is the parent's 7, its no the parent's 6.
      const uint32_t code = reinterpret_cast<const FrNotifyRec*>(p1)->code;
      if (code == kUiErrDlgYes) UiErrDlgAnswer(frame, kUiErrDlgNo);
      else if (code == kUiErrDlgNo) UiErrDlgAnswer(frame, kUiErrDlgYes);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

FrProc UiErrorDlgProcFor(uint32_t code) { return code == UI_ERROR_CODE_ASK ? UiErrorAskDlgProc : UiMsgBoxProc; }

// Picks the dialog from the code. Code 14 leaves first, so its text is dropped; code 104 shows its
// text unchanged; the remaining codes get the message box with the code appended, and 227 also
// gets the wide style.
FrId UiErrorCreateDialog(FrId parent, int32_t childId, const wchar* text, uint32_t code) {
  if (code == UI_ERROR_CODE_REAUTH)
    return FrCreate(parent, UI_ERROR_STYLE_ACCOUNT, childId, UiErrorAccountDlgProc, 0, nullptr);
  const FrProc proc = UiErrorDlgProcFor(code);
  EDASSERTMSG(proc, "UiErrorDialog.cpp: a code without a dialog");
  if (proc == UiMsgBoxProc) text = UiErrorAppendCode(code, text);
  const uint32_t style = UI_ERROR_STYLE_DIALOG | (code == UI_ERROR_CODE_WIDE ? UI_ERROR_STYLE_WIDE : 0);
  return FrCreate(parent, style, childId, proc, reinterpret_cast<uintptr_t>(text), nullptr);
}

FrId UiErrorShowDialog(FrId parent, int32_t childId, uint32_t kind, const UiErrorRecord* record) {
  uint32_t code = 0;
  const wchar* text = UiErrorBuildText(kind, record, &code);
  return UiErrorCreateDialog(parent, childId, text, code);
}

// Does not go through UiErrorCreateDialog: the code is appended whichever proc is chosen, and the
// frame gets style 128 instead of 0xA0.
FrId UiErrorShowForCode(FrId parent, int32_t childId, uint32_t code, const wchar* name) {
  const wchar* text = UiErrorAppendCode(code, UiErrorTextForShowCode(code, name));
  return FrCreate(parent, UI_ERROR_STYLE_ACCOUNT, childId, UiErrorDlgProcFor(code), reinterpret_cast<uintptr_t>(text),
                  nullptr);
}

// Passes null for the address flag because a bare code has no server address to show.
FrId UiErrorShowCode(FrId parent, int32_t childId, uint32_t code) {
  return UiErrorCreateDialog(parent, childId, UiErrorBaseText(code, nullptr), code);
}

FrId UiMessageBoxCreate(FrId parent, int32_t childId, const wchar* text, uint32_t noIcon, uint32_t wide) {
  uint32_t style = UI_ERROR_STYLE_DIALOG;
  if (noIcon) style |= UI_ERROR_STYLE_NO_ICON;
  if (wide) style |= UI_ERROR_STYLE_WIDE;
  return FrCreate(parent, style, childId, UiMsgBoxProc, reinterpret_cast<uintptr_t>(text), nullptr);
}

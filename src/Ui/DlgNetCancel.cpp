// The network wait dialog: hidden until its timer, then shown with the focus.
#include "Ui/DlgNetCancelApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/Controls/UiCtlApi.h"

namespace {

// Hidden at creation, one button, kept after the button reports.
constexpr uint32_t kDlgNetCancelStyle = FR_STYLE_HIDDEN | DLG_MSG_STYLE_MORE | DLG_MSG_STYLE_STAY;
constexpr uint32_t kDlgNetCancelButtonText = 24, kDlgNetCancelMessageText = 342;
// The only timer id used here; the timer message asserts on it.
constexpr uint32_t kDlgNetCancelTimer = 0;
constexpr float kDlgNetCancelDelay = 3.0f;
// The platform parameter that shows the dialog at once.
constexpr uint32_t kDlgNetCancelParamAtOnce = 7;
constexpr uint32_t kDlgNetCancelSetMessage = 72, kDlgNetCancelSetButton = 73;

}  // namespace

// Works as a layer over UiCtlMsgDlgProc, which the class query names as the base. That query is
// answered here; every other message also goes on to the next procedure, so attach and timer are
// passed along after the work done here.
uint32_t DlgNetCancelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= kDlgNetCancelStyle;
      *query->baseProc = UiCtlMsgDlgProc;
      return 0;
    }
    case FR_MSG_ATTACH:
      FrSendMsg(frame, kDlgNetCancelSetButton, reinterpret_cast<uintptr_t>(TextFromId(kDlgNetCancelButtonText)), 0);
      FrSendMsg(frame, kDlgNetCancelSetMessage, reinterpret_cast<uintptr_t>(TextFromId(kDlgNetCancelMessageText)),
                0);
      // Even with a delay of 0 the dialog is shown from the timer message and not here, so both
      // cases share one path.
      FrSetTimer(frame, kDlgNetCancelTimer, ParamGetFlag(kDlgNetCancelParamAtOnce) ? 0.0f : kDlgNetCancelDelay);
      FrAddHandler(frame, UiCtlDlgProc, 0);
      break;
    case FR_MSG_TIMER:
      EDASSERTMSG(reinterpret_cast<const FrTimerRec*>(p1)->id == kDlgNetCancelTimer,
                  "DlgNetCancel.cpp: a timer the dialog never set");
      // The frame was created hidden, so it is shown first and given the focus second; until this
      // point the code here leaves the focus alone.
      FrShow(frame, 1);
      FrSetFocus(frame);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

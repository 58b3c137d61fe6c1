// The styled text: a text control in the UI's text style 3.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

uint32_t UiCtlTextStyledProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case FR_MSG_ATTACH:
      FrSetTextStyle(msg->frameId, 3);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The edit box of the guild and party windows: its own notifications 9, 10
// and 11 give the keyboard focus up unless the handler flags keep it.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"

uint32_t UiCtlEditFocusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlEditHostProc);
      return 0;
    case FR_MSG_OWN_NOTIFY: {
      const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
      if (note && note->code >= 9 && note->code <= 11 && !(msg->handlerFlags & (1u << (note->code - 9))))
        FrSetFocus(0);
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

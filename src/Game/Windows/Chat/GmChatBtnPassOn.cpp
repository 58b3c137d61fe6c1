// The chat state button's pass-on procedure until its own look is built: a
// plain UI button, which tells the window of a click.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Ui/Controls/UiCtlApi.h"

uint32_t GmChatBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, UiCtlBtnProc);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

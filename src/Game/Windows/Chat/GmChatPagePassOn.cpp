// The chat tabs' pass-on procedure until their own drawing is built: the
// UI's page control as it is.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Ui/Controls/UiCtlApi.h"

uint32_t GmChatPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, UiCtlPageProc);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The character action button's pass-on procedure until its own control is
// built: a plain UI button.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Ui/Controls/UiCtlApi.h"

uint32_t GmCharActionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  CtlClassSetBase(p1, UiCtlBtnProc);
  *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= UI_CTL_BTN_FACE;
  return 0;
}

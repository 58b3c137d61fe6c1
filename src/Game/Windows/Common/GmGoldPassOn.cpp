// The money display's pass-on procedure until its own window is built: a
// text showing the amount it was last given.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Item/ItCliApi.h"

uint32_t GmGoldProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case GM_GOLD_MSG_SET:
      CtlTextSetText(msg->frameId, ItCliComposeMoneyText(uint32_t(p1), false));
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

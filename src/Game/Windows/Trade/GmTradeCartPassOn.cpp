// The trade cart's pass-on procedure until its own window is built: a plain
// control that keeps nothing and draws nothing; the trade window's messages
// to it end here.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"

uint32_t GmTradeCartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, CtlDefProc);
    return 0;
  }
  if (msg->message >= GM_TRADE_CART_ADD && msg->message <= GM_TRADE_CART_FREEZE) return 0;
  return FrCallNextProc(msg, p1, p2);
}

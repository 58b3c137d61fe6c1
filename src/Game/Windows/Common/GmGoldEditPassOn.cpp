// The money edit's pass-on procedure until its own window is built: a text
// that shows an amount, which "Max" raises to the carried gold. The amount
// lives in the handler's user-data word.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Item/ItCliApi.h"

uint32_t GmGoldEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlTextProc);
      return 0;
    case FR_MSG_ATTACH:
      if (msg->userData) *msg->userData = 0;
      return FrCallNextProc(msg, p1, p2);
    case GM_GOLD_EDIT_MSG_FOLLOW:
      return 0;
    case GM_GOLD_EDIT_MSG_VALUE: {
      const uint32_t amount = msg->userData ? uint32_t(*msg->userData) : 0;
      if (p2) *reinterpret_cast<uint32_t*>(p2) = amount;
      return amount;
    }
    case GM_GOLD_EDIT_MSG_TO_MAXIMUM: {
      const uint32_t amount = ItCliGetCarriedGold();
      if (msg->userData) *msg->userData = amount;
      CtlTextSetText(msg->frameId, ItCliComposeMoneyText(amount, false));
      FrNotifyParent(msg->frameId, GM_GOLD_EDIT_NOTIFY_VALUE, amount, 0);
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

// The trade as the server reports it: the result of the player's request and
// the messages about the trade and the partner's offer.
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Trade/TrdCliInternal.h"

namespace {

void SendItemEvent(bool added, uint32_t item) {
  GameEvtTradeItemRec rec{item};
  if (added)
    GameEvtSend<GameEvtTradeItemAdded>(&rec);
  else
    GameEvtSend<GameEvtTradeItemRemoved>(&rec);
}

void SendOpened(uint32_t prompt, uint32_t value) {
  GameEvtTradeOpenedRec rec{prompt, value};
  GameEvtSend<GameEvtTradeOpened>(&rec);
}

}  // namespace

void TrdCliContext::Close(bool ended) {
  // Indexed, and the count read again each time: a listener may change the offer.
  for (uint32_t i = 0; i < myOffer.entries.Count(); ++i) SendItemEvent(false, myOffer.entries[i].item);
  if (ended)
    GameEvtSend<GameEvtTradeEnded>();
  else
    GameEvtSend<GameEvtTradeClosed>();
  Clear();
}

void TrdCliContext::TrdCliOpenSession(uint32_t value) {
  flags |= TRD_FLAG_OPEN;
  TrdCliMsgSend0(value);
  SendOpened(1, value);
}

void TrdCliContext::TrdCliSessionNotice(uint32_t value) {
  flags |= TRD_FLAG_OPEN;
  SendOpened(0, value);
}

void TrdCliContext::TrdCliReply(uint32_t result) {
  // A result after the trade closed answers nothing any more.
  if (!(flags & TRD_FLAG_OPEN)) return;
  switch (result) {
    case 0: {
      if (pending == TRD_PENDING_ADD) {
        myOffer.entries.Add({pendingItem, pendingQuantity});
        SendItemEvent(true, pendingItem);
      } else if (pending == TRD_PENDING_ACCEPT) {
        // The partner's change (message 7) may have come while the accept was
        // on its way; the server took the accept after it, so it holds.
        flags |= TRD_FLAG_ACCEPTED;
      } else if (pending == TRD_PENDING_UNACCEPT) {
        flags &= ~(TRD_FLAG_SUBMITTED | TRD_FLAG_ACCEPTED);
      } else if (pending == TRD_PENDING_REMOVE) {
        // Only the entry asked for: when it changed meanwhile, nothing goes.
        Array<TrdCliEntry>& entries = myOffer.entries;
        for (uint32_t i = 0; i < entries.Count(); ++i) {
          if (entries[i].item == pendingItem && entries[i].quantity == pendingQuantity) {
            entries.DeleteAt(i);
            SendItemEvent(false, pendingItem);
            break;
          }
        }
      } else if (pending == TRD_PENDING_UNSUBMIT) {
        flags &= ~TRD_FLAG_SUBMITTED;
      } else if (pending == TRD_PENDING_SUBMIT) {
        myOffer.gold = pendingItem;
      }
      ForgetPendingValues();
      pending = TRD_PENDING_NONE;
      GameEvtSend<GameEvtTradeRequestDone>();
      return;
    }
    case 1:
      if (pending == TRD_PENDING_ACCEPT) flags &= ~TRD_FLAG_ACCEPTED;
      if (pending == TRD_PENDING_SUBMIT) flags &= ~TRD_FLAG_SUBMITTED;
      ForgetPendingValues();
      pending = TRD_PENDING_NONE;
      GameEvtSend<GameEvtTradeRequestRefused>();
      return;
    case 2:
      Close(false);
      return;
    case 3:
      GameEvtSend<GameEvtTradeLocked>();
      return;
    default:
      LogMsg(2, "TrdCliReply (result %u): no such result", result);
      return;
  }
}

void TrdCliContext::TrdCliDoMsg2(uint32_t flag, uint32_t value) {
  if (flag != 0) {
    LogMsg(2, "TrdCliDoMsg2 (flag %u, value %u): the flag must be 0", flag, value);
    return;
  }
  GameEvtTradeStatusRec rec{value};
  GameEvtSend<GameEvtTradeStatus>(&rec);
}

void TrdCliContext::TrdCliSetPartnerGold(uint32_t gold) {
  partnerOffer.gold = gold;
  GameEvtSend<GameEvtTradePartnerGold>();
}

void TrdCliContext::TrdCliOtherAddItem(uint32_t item, uint32_t quantity) {
  if (partnerOffer.entries.Count() >= TRD_PARTNER_ENTRY_LIMIT) {
    LogMsg(2, "TrdCliOtherAddItem (item %u, quantity %u): the partner's offer already holds %u entries", item,
           quantity, TRD_PARTNER_ENTRY_LIMIT);
    return;
  }
  partnerOffer.entries.Add({item, quantity});
}

void TrdCliContext::TrdCliDoMsg6() { GameEvtSend<GameEvtTradePartnerNotice>(); }

void TrdCliContext::TrdCliOtherClearLocked() {
  partnerOffer.Clear();
  flags &= ~TRD_FLAG_ACCEPTED;  // the offer the player accepted is gone
  GameEvtSend<GameEvtTradePartnerOfferChanged>();
}

void TrdCliContext::TrdCliOtherClear() {
  partnerOffer.Clear();
  GameEvtSend<GameEvtTradePartnerOfferChanged>();
}

void TrdCliContext::TrdCliEndSession() { Close(true); }

#pragma once
// The trade window (row 53 of the game view's window table, "DlgTrade") and
// the trade carts it hosts. The window turns each player action into one
// trade-client request at a time; its creation datum is the trade-opened
// record (GameEvtTradeOpenedRec: invitation flag, partner).
#include "Engine/Frame/FrApi.h"
#include "Engine/Text/TextApi.h"

#include <cstdint>

uint32_t DlgTradeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The accept warning over the partner's offer (the trade client's): the
// names of its customized items and of its items whose data carry flag
// 0x40000000, each list with its own text, into `out`; null when neither
// list has a name (the accept needs no warning).
const wchar* GmTradeWarningText(TextArray* out);

// The window's states and requests in flight.
enum GmTradeState : uint32_t {
  GM_TRADE_INVITED = 0,
  GM_TRADE_EDITING = 1,
  GM_TRADE_SUBMITTED = 2,
  GM_TRADE_ACCEPTED = 3,
  GM_TRADE_LOCKED = 4,
  GM_TRADE_CLOSING = 5,
};
enum GmTradeRequest : uint32_t {
  GM_TRADE_REQ_NONE = 0,
  GM_TRADE_REQ_CANCEL = 1,
  GM_TRADE_REQ_ACCEPT = 2,
  GM_TRADE_REQ_UNACCEPT = 3,
  GM_TRADE_REQ_OFFER = 4,
  GM_TRADE_REQ_REMOVE = 5,
  GM_TRADE_REQ_SUBMIT = 6,
  GM_TRADE_REQ_RETRACT = 7,
};

// Children.
enum : int32_t {
  GM_TRADE_BTN_MODIFY = 0,
  GM_TRADE_BTN_CANCEL = 1,
  GM_TRADE_BTN_ACCEPT = 2,
  GM_TRADE_TXT_PARTNER_OFFER = 3,
  GM_TRADE_TXT_PARTNER_MODIFYING = 4,
  GM_TRADE_TXT_WARN_MODIFIED = 5,
  GM_TRADE_TXT_PLAYER_OFFER = 6,
  GM_TRADE_CART_PARTNER = 7,
  GM_TRADE_CART_PLAYER = 8,
  GM_TRADE_GOLD_PARTNER = 9,
  GM_TRADE_GOLD_PLAYER = 10,
  GM_TRADE_WARNING = 11,
  GM_TRADE_TXT_PROMPT = 12,
  GM_TRADE_BTN_DECLINE = 13,
  GM_TRADE_BTN_VIEW = 14,
};

// The window's messages: 70 views the pending invitation; 71 answers 1 while
// a trade is being viewed (state not 0), 72 the partner; both also write the
// answer to the word parameter 1 points at, when given.
enum : uint32_t {
  GM_TRADE_MSG_VIEW = 70,
  GM_TRADE_MSG_IS_TRADING = 71,
  GM_TRADE_MSG_PARTNER = 72,
};
// Its notifications to the game view: 6 the trade is over, 7 trading began.
constexpr uint32_t GM_TRADE_NOTIFY_OVER = 6, GM_TRADE_NOTIFY_STARTED = 7;

// The trade cart (GmTradeCartProc, a pass-on until its window lands).
// Messages: 70 an entry (p1 item, p2 quantity); 71 the placed item stays
// (p1 item); 72 empties the cart; 73 the placed item goes back (p1 item); 74
// locked (p1 1) or open to changes (0); 75 frozen (p1 1).
// Notifications: 6 an item placed (p1 item, p2 quantity); 7 taken out (p1 item).
uint32_t GmTradeCartProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  GM_TRADE_CART_ADD = 70,
  GM_TRADE_CART_KEEP = 71,
  GM_TRADE_CART_CLEAR = 72,
  GM_TRADE_CART_UNDO = 73,
  GM_TRADE_CART_LOCK = 74,
  GM_TRADE_CART_FREEZE = 75,
};
constexpr uint32_t GM_TRADE_CART_NOTIFY_PLACED = 6, GM_TRADE_CART_NOTIFY_TAKEN = 7;

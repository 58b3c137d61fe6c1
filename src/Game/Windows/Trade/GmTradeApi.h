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

// The trade cart (GmTradeCartProc): one side's offer as a row of seven item
// slots under a summary text of the items. Style 0x1000 starts it locked.
// Messages: 70 adds an item without notifying (p1 item, p2 quantity); 71 the
// item placed last stays (changes nothing: it stands in its slot already);
// 72 empties the cart (each item notifies 7); 73 takes back the item placed
// last without notifying (p1 the item, when the cart holds it); 74 locked (p1
// 1) or open to the player (0); 75 frozen (p1 1): nothing can be taken out.
// Notifications: 6 the player placed an item (p1 item, p2 quantity); 7 an
// item was taken out (p1 item, p2 quantity).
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
constexpr uint32_t GM_TRADE_CART_STYLE_LOCKED = 0x1000;
constexpr uint32_t GM_TRADE_CART_CAPACITY = 7;
// Children: the summary text, the slot list (slots 0 to 6), the quantity
// prompt while it is open.
constexpr int32_t GM_TRADE_CART_SUMMARY = 0, GM_TRADE_CART_SLOTS = 1, GM_TRADE_CART_PROMPT = 2;
// The quantity prompt's button and question; the summary's line for one
// item of a stack of one, and the separator between items.
constexpr uint32_t GM_TRADE_CART_PROMPT_OK = 1097, GM_TRADE_CART_PROMPT_TEXT = 1098;
constexpr uint32_t GM_TRADE_CART_ONE_TEXT = 75295, GM_TRADE_CART_SEPARATOR_TEXT = 8;
// The locked overlay's colour and content layer.
constexpr uint32_t GM_TRADE_CART_OVERLAY = 0x80FFFFFF, GM_TRADE_CART_OVERLAY_LAYER = 8;

// A slot of the cart: an item icon (GmCtlItemImageProc is its base) that
// drags its item out (kind 7, the item id) and takes items dropped onto it.
// It asks its cart through notifications, which the slot list forwards:
// 6 may the player change the cart (p2: uint32_t* answer, 1 locked), 7 is
// the item free (p1 item; p2 answer, 1 when no slot holds it), 8 a drop or
// a take-out (p1 the item dropped, 0 to take the slot's own item out).
uint32_t GmTradeCartSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_TRADE_SLOT_ASK_LOCKED = 6, GM_TRADE_SLOT_ASK_FREE = 7, GM_TRADE_SLOT_DROP = 8;
// Drags it takes (items from the inventory) and makes; the drop answer.
constexpr uint32_t GM_TRADE_SLOT_DRAG_ITEM = 5, GM_TRADE_SLOT_DRAG_BAG = 6, GM_TRADE_SLOT_DRAG_OUT = 7;
constexpr uint32_t GM_TRADE_SLOT_ANSWER = 3;
// The drag's travel before it starts (squared), its cursor frame, the drag
// result that means the item went elsewhere; the slot's preferred size.
constexpr float GM_TRADE_SLOT_DRAG_DISTANCE2 = 9;
constexpr float GM_TRADE_SLOT_CURSOR_WIDTH = 39, GM_TRADE_SLOT_CURSOR_HEIGHT = 48;
constexpr float GM_TRADE_SLOT_HOT_X = 19.5f, GM_TRADE_SLOT_HOT_Y = 24;
constexpr uint32_t GM_TRADE_SLOT_RESULT_MOVED = 5;
constexpr float GM_TRADE_SLOT_WIDTH = 52, GM_TRADE_SLOT_HEIGHT = 64;
constexpr uint32_t GM_TRADE_SLOT_CURSOR_ACCEPTED = 9075, GM_TRADE_SLOT_CURSOR_REFUSED = 8957,
                   GM_TRADE_SLOT_CURSOR_REFUSED_NAME = 89820;

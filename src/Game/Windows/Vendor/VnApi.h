#pragma once
// The vendor window (rows 54 "Vendor" and 55 "NPCInteract" of the game
// view's window table) and the small pieces its pages share: the quantity
// edit, the bag selector and the cost line. The window is a dialog frame
// whose only child is a tabbed page control; every dialog notice the server
// sends about the NPC adds one tab with the page of its kind.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Text/TextApi.h"

#include <cstdint>

// The record that opens a page (game event 0x100000B3, then message 70 to
// the window and the page's creation datum). Pages read it by field name
// while they are created and keep copies of what they need.
using VnPageRecord = GameEvtCharDialogRec;

enum VnPageKind : uint32_t {
  VN_PAGE_ACCT_NAME = 0,
  VN_PAGE_BUY = 1,
  VN_PAGE_COLLECT = 2,
  VN_PAGE_CRAFT = 3,
  VN_PAGE_CUSTOMIZE = 4,
  VN_PAGE_GUILD_ADD_SERVICE = 5,
  VN_PAGE_GUILD_FACTION = 6,
  VN_PAGE_UNASSIGNED = 7,
  VN_PAGE_GUILD_REGISTER = 8,
  VN_PAGE_GUILD_TABARD = 9,
  VN_PAGE_LEARN_SKILL = 10,
  VN_PAGE_SELL = 11,
  VN_PAGE_TRADE_BUY = 12,
  VN_PAGE_TRADE_SELL = 13,
  VN_PAGE_UNLOCK_HERO = 14,
  VN_PAGE_UNLOCK_ITEM = 15,
  VN_PAGE_UNLOCK_SKILL = 16,
  VN_PAGE_KINDS = 17,
};

// A row of the page table: the page's frame procedure and its tab title.
// A kind whose page is not built yet (and kind 7, which has none) gets an
// empty frame, VnPageEmptyProc.
struct VnPageRow {
  FrProc proc;
  uint32_t titleText;
};
// The row of a kind below VN_PAGE_KINDS; a larger kind is a caller error.
const VnPageRow& VnPageRowOf(uint32_t kind);
uint32_t VnPageEmptyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The window's procedure (both seam slots VendorProc and VnFrameProc hold
// it). Message 70 with a VnPageRecord* adds a page; every page gets message
// 70 without a record when the player switches tabs, and closes the whole
// window by notifying code 6 about itself (CtlNotifyCode6B).
uint32_t VnFrameProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_FRAME_MSG_ADD_PAGE = 70;
constexpr uint32_t VN_PAGE_MSG_TAB_SWITCH = 70;
constexpr int32_t VN_FRAME_CHILD_PAGES = 0;
constexpr uint32_t VN_FRAME_PAGES_STYLE = 0x2280;

// The text id of the box a page shows when the server refuses a request of
// page kind `kind` with result `code`.
uint32_t VnErrorTextId(uint32_t kind, uint32_t code);
// The boolean preference that remembers a bag's check box: slots 0-4 give
// 61, 62, 63, 64 and 79; any other slot 93 (none).
uint32_t VnBagPrefIdOwn(uint32_t bag);
constexpr uint32_t VN_BAG_PREF_NONE = 93;

// ---- Quantity edit ("VnQuantity") -------------------------------------------------------------
// A number between a step and a maximum, rounded down to a multiple of the
// step, typed into child 0 or stepped with the spinner (child 1). Creation
// datum: a VnQuantityParams* or null (1, 1, 1). Messages: 70 the value; 71
// the step (the value stays); 72 the maximum (the value clamped again); 73
// the value (both without a notification). Notification 6 (p1 the value)
// when the player changed it.
struct VnQuantityParams {
  uint32_t step;
  uint32_t maximum;
  uint32_t value;
};
uint32_t VnQuantityProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  VN_QUANTITY_MSG_GET = 70,
  VN_QUANTITY_MSG_STEP = 71,
  VN_QUANTITY_MSG_MAXIMUM = 72,
  VN_QUANTITY_MSG_SET = 73,
};
constexpr uint32_t VN_QUANTITY_NOTIFY_CHANGED = 6;
constexpr int32_t VN_QUANTITY_CHILD_EDIT = 0, VN_QUANTITY_CHILD_SPINNER = 1, VN_QUANTITY_CHILD_LABEL = 2;
constexpr uint32_t VN_QUANTITY_EDIT_CHARS = 10;
// The clamp: the maximum first, then the step, then rounded down to the step.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum);

// ---- Bag selector ("BagSelect") ---------------------------------------------------------------
// Six check buttons, child ids 21 (the equipped items) and 0-4 (the bags).
// Style 0x1000 starts slot 21 ticked. Message 70 (p1 the slot) answers
// whether its button is ticked. Notifications: 6 a slot is shown, 7 hidden
// (p1 the slot). The buttons of bags 0-4 keep their state in preferences.
uint32_t VnBagSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnBagSelectButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_BAG_SELECT_MSG_TICKED = 70;
constexpr uint32_t VN_BAG_SELECT_NOTIFY_SHOWN = 6, VN_BAG_SELECT_NOTIFY_HIDDEN = 7;
constexpr uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;
constexpr int32_t VN_BAG_SLOT_EQUIPPED = 21;
constexpr uint32_t VN_BAG_BUTTON_MSG_SIZE = 80, VN_BAG_BUTTON_MSG_SLOT = 81;
// The image cell a bag button draws: state + 4 x picture; -1 draws nothing.
int32_t VnBagButtonCell(int32_t slot, bool enabled, bool ticked, bool held);

// ---- Cost line ----------------------------------------------------------------------------------
// Appends a price of character points and gold to `out`, the parts the
// player cannot pay wrapped in the warning colour when `warn`; true when
// the player has both.
bool VnAppendCost(TextArray* out, uint32_t gold, uint32_t points, bool warn);

#pragma once
// The vendor window (rows 54 "Vendor" and 55 "NPCInteract" of the game
// view's window table) and the small pieces its pages share: the quantity
// edit, the bag selector and the cost line. The window is a dialog frame
// whose only child is a tabbed page control; every dialog notice the server
// sends about the NPC adds one tab with the page of its kind.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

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
// The page control's style: 0x2280, and 0x20000 so that tabs past the
// window's width go on to a new row; a dozen tabs in one row leave each too
// narrow for its title.
constexpr uint32_t VN_FRAME_PAGES_STYLE = 0x2280 | 0x20000;

// The text id of the box a page shows when the server refuses a request of
// page kind `kind` with result `code`.
uint32_t VnErrorTextId(uint32_t kind, uint32_t code);
// The boolean preference that remembers a bag's check box: slots 0-4 give
// 61, 62, 63, 64 and 79; any other slot 93 (none).
uint32_t VnBagPrefIdOwn(uint32_t bag);
constexpr uint32_t VN_BAG_PREF_NONE = GM_VN_BAG_PREF_NONE;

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

// ---- Item entry ("VnItem") --------------------------------------------------------------------
// One item as a list row (icon, name) or, with style 0x1000, as a detail box
// with the description; style 0x2000 applies the entry's own form. Creation
// datum: a pointer to the initial item id (0: none). A page specialises the
// entry with a row class derived from VnItem and a procedure of a few lines,
// VnItemRowProc<RowClass>, which makes the row object and passes the rest on
// to VnItemProc.
constexpr uint32_t VN_ITEM_STYLE_DETAIL = 0x1000, VN_ITEM_STYLE_OWN_FORM = 0x2000;
constexpr int32_t VN_ITEM_CHILD_ICON = 0, VN_ITEM_CHILD_SELECTION = 1, VN_ITEM_CHILD_DESC = 2, VN_ITEM_CHILD_NAME = 3;
enum : uint32_t {
  VN_ITEM_MSG_UNSELECT = 70,
  VN_ITEM_MSG_SELECT = 71,
  VN_ITEM_MSG_FORGET = 72,
  VN_ITEM_MSG_GET_ITEM = 73,  // p2: the result word (also 74)
  VN_ITEM_MSG_GET_ITEM2 = 74,
  VN_ITEM_MSG_SHOW = 75,      // p1: a const uint32_t* item id
  VN_ITEM_MSG_QUANTITY = 76,  // p1: the display quantity (0: the item's own)
};
// Notifications to the parent: 7 a click, 8 a double click.
constexpr uint32_t VN_ITEM_NOTIFY_CLICK = 7, VN_ITEM_NOTIFY_DOUBLE = 8;
// The text flags of the entry's texts: with and without a display quantity.
constexpr uint32_t VN_ITEM_TEXT_FLAGS = 77, VN_ITEM_TEXT_FLAGS_QUANTITY = 79;

class VnItem {
 public:
  VnItem() = default;
  VnItem(const VnItem&) = delete;
  VnItem& operator=(const VnItem&) = delete;
  virtual ~VnItem() = default;
  // May change the text flags before the texts are fetched.
  virtual void AdjustTextFlags(uint32_t* flags);
  // Fetches and sets the texts; a row class also applies its form when `apply`.
  virtual void RefreshTexts(uint32_t apply);
  // Installs the tooltip (the item tooltip {item, 255}).
  virtual void SetTooltip();

  // The children, the events it hears and the initial item (message 9).
  void Create(uintptr_t datum);
  // Every message after creation but 9 and 11.
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  bool Detail() const;
  // The icon's display flags: 66 for a placed item that is marked or not of
  // slot kind 9, else 2.
  uint32_t IconFlags() const;
  void RefreshIcon();
  void Show(uint32_t id);

  FrId frame = 0;
  uint32_t item = 0;
  uint32_t displayQuantity = 0;
};

uint32_t VnItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The procedure of a row class: its object on message 9, freed through the
// virtual destructor on 11, everything else to VnItemProc.
void* VnItemAlloc(size_t size);
void VnItemFree(VnItem* item);
void VnItemAttach(const FrMsgRec* msg, VnItem* item, uintptr_t p1);
void VnItemDetach(const FrMsgRec* msg);
template <class Row>
uint32_t VnItemRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  static_assert(std::is_base_of_v<VnItem, Row>, "a row class derives from VnItem");
  if (msg->message == FR_MSG_ATTACH) {
    VnItemAttach(msg, new (VnItemAlloc(sizeof(Row))) Row(), p1);
    return 0;
  }
  if (msg->message == FR_MSG_DETACH) {
    VnItemDetach(msg);
    return 0;
  }
  return VnItemProc(msg, p1, p2);
}

// ---- Reward points and account features ------------------------------------------------------
// A mode names what a reward-point price is for: 0 and 1 item unlocks, 2 a
// skill, 3 an elite skill, 4 nothing selected. Its account feature type
// (0-4, 5 none) is the one that could cover the price.
constexpr uint32_t VN_REWARD_MODE_NONE = 4;
uint32_t VnModeFeatureType(uint32_t mode);
// The reward-point display: style 0x2000 the player's balance, else a price
// in a mode; style 0x1000 marks what cannot be paid in red. Messages (not
// for the balance): 70 whether the player can pay (p1 the result word); 71
// the amount; 72 the mode.
uint32_t VnRewardPointsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_REWARD_STYLE_WARN = 0x1000, VN_REWARD_STYLE_BALANCE = 0x2000;
constexpr uint32_t VN_REWARD_MSG_CAN_PAY = 70, VN_REWARD_MSG_AMOUNT = 71, VN_REWARD_MSG_MODE = 72;
constexpr uint32_t VN_REWARD_COLOUR_PLAIN = 0xFFFFEAB8, VN_REWARD_COLOUR_SHORT = 0xFFFC423B;
// Whether a price of `amount` points in `mode` can be paid: a feature the
// account holds covers it, else the balance must reach it.
bool VnRewardPointsCanPay(uint32_t mode, uint32_t amount);
// The account features summary (style 0x1000): the features the account
// holds, the one of its mode highlighted. Messages: 70 whether the account
// holds none (p1 the result word); 71 the mode.
uint32_t VnAccountFeaturesSummaryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_SUMMARY_STYLE = 0x1000;
constexpr uint32_t VN_SUMMARY_MSG_NONE_HELD = 70, VN_SUMMARY_MSG_MODE = 71;
// The summary's text for a mode.
const wchar* VnAccountFeaturesText(uint32_t mode);
// Tests: the name id of each feature type from `source` (nullptr: the
// account's own; the window kit's reset restores it), to show a feature
// whose name the content lacks.
void VnSetFeatureNameSourceForTest(uint32_t (*source)(uint32_t type));

// ---- Profession button ------------------------------------------------------------------------
// A square toggle button (a button with the button's messages and
// notifications) standing for a profession 0-11. Messages: 81 the profession
// (p1 the result word); 82 the profession (its name becomes the tooltip).
uint32_t VnProfessionButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_PROFESSION_MSG_GET = 81, VN_PROFESSION_MSG_SET = 82;
constexpr uint32_t VN_PROFESSION_NONE = 11;
// The cell of the profession icons a button draws: 2 x slot, plus 1 held.
uint32_t VnProfessionCell(uint32_t profession, bool held);
// The tooltip placement of the unlock pages' buttons: alignment 8 to the
// frame, 1 for the tip.
void VnSetTooltipPlacement(FrId frame);

// ---- Player inventory pane ("VnPlayerInventory") ---------------------------------------------
// The player's items bag by bag: the equipped items (slot 21) and bags 0-4,
// each under a heading, the bags chosen with the bag selector (child 0). A
// page filters the items through its filter (non-zero hides the item) and
// makes the rows with its row procedure. One item is selected at a time.
// Creation datum: a VnPlayerInventoryParams* (required).
using VnItemFilter = uint32_t (*)(uint32_t item, uintptr_t context);
struct VnPlayerInventoryParams {
  uint32_t selectorStyle;  // the bag selector's style word
  VnItemFilter filter;     // null: every item shown
  uintptr_t context;       // passed to the filter
  FrProc rowProc;          // the rows' class: the page's row procedure
};
uint32_t VnPlayerInventoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t VN_INV_CHILD_SELECTOR = 0, VN_INV_CHILD_GOLD = 1, VN_INV_CHILD_LIST = 2, VN_INV_CHILD_GOLD_TEXT = 3;
// Messages (bags 0-4 only; p1 the item id, p2 the result word): 70 the
// item's row frame (0 when none); 71 whether its row is shown.
constexpr uint32_t VN_INV_MSG_ROW = 70, VN_INV_MSG_SHOWN = 71;
// Notifications: 6 an item activated (a double click; p1 the item id), 7 an
// item added (p1 the item id), 8 the selection changed (p1 a const uint32_t*
// to the selected item id, or null when nothing is selected).
constexpr uint32_t VN_INV_NOTIFY_ACTIVATED = 6, VN_INV_NOTIFY_ADDED = 7, VN_INV_NOTIFY_SELECTED = 8;
// The slots in cycle order, and the child ids of a slot's heading and item
// list in the pane's list (child 2's content).
constexpr int32_t VN_INV_SLOTS[6] = {VN_BAG_SLOT_EQUIPPED, 0, 1, 2, 3, 4};
constexpr int32_t VnInvHeadingId(int32_t slot) { return slot == VN_BAG_SLOT_EQUIPPED ? 0 : slot + 1; }
constexpr int32_t VnInvListId(int32_t slot) { return slot == VN_BAG_SLOT_EQUIPPED ? 7 : slot + 8; }

// ---- Merchant pages ("VnSell", kind 11; "VnBuy", kind 1) --------------------------------------
// The merchant buys any item of the player's for its value a piece and sells
// its offers for twice their value times its price factor, one request at a
// time: the action button is disabled from the request to the server's answer.
uint32_t VnSellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnBuyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Their rows (row classes of VnItem); message 77 answers the quantity chosen
// (p2 the result word). A buy row tells its parent whether the player can pay
// (9, p1 0 or 1) and asks for the price factor (10, p2 a float* preset to 1).
uint32_t VnSellRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnBuyRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_ROW_MSG_QUANTITY = 77;
constexpr uint32_t VN_BUY_ROW_NOTIFY_AFFORDABLE = 9, VN_BUY_ROW_NOTIFY_FACTOR = 10;
enum : int32_t {
  VN_SELL_CHILD_EXIT = 0,
  VN_SELL_CHILD_SELL = 1,
  VN_SELL_CHILD_DETAIL = 2,
  VN_SELL_CHILD_INVENTORY = 3,
  VN_SELL_CHILD_HELP = 4,
  VN_SELL_CHILD_BOX = 5,
  VN_SELL_CHILD_CONFIRM = 6,
};
enum : int32_t {
  VN_BUY_CHILD_BUY = 0,
  VN_BUY_CHILD_EXIT = 1,
  VN_BUY_CHILD_LIST = 2,
  VN_BUY_CHILD_GOLD = 3,
  VN_BUY_CHILD_DETAIL = 4,
  VN_BUY_CHILD_HELP = 5,
  VN_BUY_CHILD_GOLD_TEXT = 6,
  VN_BUY_CHILD_BOX = 7,
};
// The rows' children beside the entry's: the price, and the quantity (an
// edit in the detail form, else a text).
constexpr int32_t VN_ROW_CHILD_GOLD = 4, VN_SELL_ROW_CHILD_QUANTITY_TEXT = 5, VN_SELL_ROW_CHILD_QUANTITY = 6,
                  VN_BUY_ROW_CHILD_QUANTITY = 5;
// Unit prices in gold: false when the item cannot be priced (a value or
// factor out of range, logged once).
bool VnSellUnitPrice(uint32_t item, uint32_t* unit);
bool VnBuyUnitPrice(uint32_t item, float factor, uint32_t* unit);
// Sale confirmation: the item carries its own text, is not of slot kind 9,
// is marked, or has data flag 0x10 or 0x20000.
bool VnSellNeedsConfirm(uint32_t item);
constexpr uint32_t VN_SOUND_SALE = 144761, VN_SOUND_PURCHASE = 144759, VN_SOUND_COLLECT = 144760;

// The server's answer to a page's request (0x100000B4 refused, 0x100000B9
// done): for the page's kind while a request is out, clears `pending`;
// a refusal replaces the message box child `box` with its text. True when
// the answer was the page's.
bool VnPageAnswer(FrId page, uint32_t kind, uint32_t message, uintptr_t record, bool* pending, int32_t box,
                  uint32_t doneSound);

// ---- Collect page (kind 2) ---------------------------------------------------------------------
// The collector's text, the item asked for (a sample whose quantity is the
// number required) with how many are still missing, the rewards and the
// chosen one's box; the exchange gives the player's matching stacks,
// smallest first, for the chosen reward. One exchange at a time.
uint32_t VnCollectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_COLLECT_CHILD_COUNT = 0,
  VN_COLLECT_CHILD_MISSING = 1,
  VN_COLLECT_CHILD_TEXT = 2,
  VN_COLLECT_CHILD_ICON = 3,
  VN_COLLECT_CHILD_LIST = 4,
  VN_COLLECT_CHILD_DETAIL = 5,
  VN_COLLECT_CHILD_COLLECT = 6,
  VN_COLLECT_CHILD_EXIT = 7,
  VN_COLLECT_CHILD_BOX = 8,
};

// ---- Trader pages ("VnTradeSell", kind 13; "VnTradeBuy", kind 12) -----------------------------
// A trader prices one batch at a time: the player asks for a quote of the
// chosen item, and only the quoted batch can be traded. The record's first
// field is the trader's category, its second the batch size.
uint32_t VnTradeSellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnTradeBuyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The rows: message 77 the price of one batch (0: not known yet); the sell
// row's 78 the batch size.
uint32_t VnTradeSellRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnTradeBuyRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_TRADE_ROW_MSG_PRICE = 77, VN_TRADE_ROW_MSG_BATCH = 78;
// Which of the player's items a trader of `category` takes: 0 offers it.
uint32_t VnTradeSellFilter(uint32_t item, uintptr_t category);
enum : int32_t {
  VN_TSELL_CHILD_BACKGROUND = 0,
  VN_TSELL_CHILD_EXIT = 1,
  VN_TSELL_CHILD_QUOTE = 2,
  VN_TSELL_CHILD_SELL = 3,
  VN_TSELL_CHILD_BOX = 4,
  VN_TSELL_CHILD_DETAIL = 5,
  VN_TSELL_CHILD_INVENTORY = 6,
  VN_TSELL_CHILD_HELP = 7,
  VN_TSELL_CHILD_HELP_QUOTE = 8,
};
enum : int32_t {
  VN_TBUY_CHILD_BACKGROUND = 0,
  VN_TBUY_CHILD_BUY = 1,
  VN_TBUY_CHILD_EXIT = 2,
  VN_TBUY_CHILD_PROFESSION_FIRST = 3,  // 3-13: profession buttons, trader category 257 only
  VN_TBUY_CHILD_PROFESSION_LAST = 13,
  VN_TBUY_CHILD_QUOTE = 14,
  VN_TBUY_CHILD_BOX = 15,
  VN_TBUY_CHILD_GOLD = 16,
  VN_TBUY_CHILD_DETAIL = 17,
  VN_TBUY_CHILD_LIST = 18,
  VN_TBUY_CHILD_GOLD_TEXT = 19,
  VN_TBUY_CHILD_HELP = 20,
  VN_TBUY_CHILD_HELP_QUOTE = 21,
};
// The rows' children beside the entry's (the detail box has only the price).
constexpr int32_t VN_TRADE_ROW_CHILD_GOLD = 4, VN_TRADE_ROW_CHILD_GOLD_LABEL = 5, VN_TRADE_ROW_CHILD_GOLD_UNKNOWN = 6,
                  VN_TRADE_ROW_CHILD_QUANTITY = 7;
// The trader category with profession buttons, and the one with its own help.
constexpr uint32_t VN_TRADE_CATEGORY_PROFESSIONS = 257, VN_TRADE_CATEGORY_OWN_HELP = 14;
constexpr uint32_t VN_SOUND_TRADE = 144759;

// ---- Crafting material cache -------------------------------------------------------------------
// The materials the player carries (items of type 11, material number 0-40
// in modifier 592): per number the total and the stacks, smallest first.
// One cache at a time, made by the craft page and gone with it. Every
// operation but the build and the destroy needs the cache.
constexpr uint32_t VN_ELEMENT_MATERIALS = 41, VN_ELEMENT_NONE = 41;
void VnElementCacheBuild();    // every carried item added
void VnElementCacheDestroy();  // allowed without a cache
bool VnElementCacheExists();
uint32_t VnElementCacheGetTotal(uint32_t material);
// 1 when the item is (now) in the cache; an item it holds already is
// re-sorted, not counted twice.
uint32_t VnElementCacheAddItem(uint32_t item);
// 1 when a held stack (item flag bit 2) moved to its new quantity's place.
uint32_t VnElementCacheUpdateItem(uint32_t item);
uint32_t VnElementCacheRemoveItem(uint32_t item);  // 1 when it was held
// A walk over one material's stacks, smallest first: start with cursor 0;
// each call answers an item id and moves the cursor; 0 ends the walk.
uint32_t VnElementCacheNext(uint32_t material, int32_t* cursor);

// ---- Craft page (kind 3) ------------------------------------------------------------------------
// The crafter's offers with their formulas' costs (gold, skill points of
// counter 13, up to four materials times the item's batch factor), the
// chosen one with a quantity, what the player lacks in red, and the craft:
// the gold and whole material stacks, smallest first, for the items.
uint32_t VnCraftProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnCraftRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnCraftMaterialsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnCraftMaterialProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnCraftPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_CRAFT_CHILD_CRAFT = 0,
  VN_CRAFT_CHILD_EXIT = 1,
  VN_CRAFT_CHILD_LIST = 2,
  VN_CRAFT_CHILD_GOLD = 3,
  VN_CRAFT_CHILD_DETAIL = 4,
  VN_CRAFT_CHILD_HELP = 5,
  VN_CRAFT_CHILD_GOLD_TEXT = 6,
  VN_CRAFT_CHILD_BOX = 7,
};
constexpr int32_t VN_CRAFT_ROW_CHILD_FORMULA = 4, VN_CRAFT_ROW_CHILD_GOLD = 5, VN_CRAFT_ROW_CHILD_QUANTITY = 6,
                  VN_CRAFT_ROW_CHILD_POINTS = 7;
// Row messages: 77 the chosen quantity (p2 the result word); 78 a material's
// stock changed (p1 its number, 41 any). Notification 9 (p1 0 or 1) from the
// detail row: whether the player can craft one.
constexpr uint32_t VN_CRAFT_ROW_MSG_STOCK = 78, VN_CRAFT_ROW_NOTIFY_CRAFTABLE = 9;
// The materials pane's and a material entry's message 70, and the skill
// point pane's (p1 the amount).
struct VnCraftFormulaRec {
  uint32_t definition, batch, quantity;
};
struct VnCraftMaterialRec {
  uint32_t material, required, carried;
};
constexpr uint32_t VN_CRAFT_MSG_SET = 70;
constexpr int32_t VN_CRAFT_MATERIAL_CHILD_COUNT = 0, VN_CRAFT_MATERIAL_CHILD_ICON = 1;
constexpr int32_t VN_CRAFT_PANE_CHILD_TEXT = 0, VN_CRAFT_PANE_CHILD_IMAGE = 1;
constexpr uint32_t VN_CRAFT_STYLE_COUNT = 0x1000, VN_CRAFT_STYLE_TIP = 0x2000;
constexpr uint32_t VN_CRAFT_COLOUR_SHORT = 0xFFFC423B, VN_CRAFT_COLOUR_PLAIN = 0xFFFFEAB8;
// The icon cell of a material: its number, but 38 and 40 trade places.
uint32_t VnCraftMaterialCell(uint32_t material);
// The most pieces of `item` the player can pay for and make at once: gold,
// counter 13 and the cached materials, then the cap of its kind (1 for data
// flag 2, 250 for 0x80000, else 10). 0 for an item without a formula.
uint32_t VnCraftLargest(uint32_t item);
// The stacks a craft of `quantity` pieces hands over, smallest first per
// material, while their sum stays below the need.
std::vector<uint32_t> VnCraftStacks(uint32_t item, uint32_t quantity);
constexpr uint32_t VN_CRAFT_STACKS_MAX = 16;
constexpr uint32_t VN_SOUND_CRAFT = 144760;

// ---- Customize page (kind 4) --------------------------------------------------------------------
// The player's items that can carry their own text (or carry it already,
// in grey), the chosen one with the vendor's price, and the customize.
uint32_t VnCustomizeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t VnCustomizeRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Which of the player's items the page lists: 0 lists it.
uint32_t VnCustomizeFilter(uint32_t item, uintptr_t context);
enum : int32_t {
  VN_CUSTOMIZE_CHILD_EXIT = 0,
  VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1,
  VN_CUSTOMIZE_CHILD_DETAIL = 2,
  VN_CUSTOMIZE_CHILD_INVENTORY = 3,
  VN_CUSTOMIZE_CHILD_HELP = 4,
  VN_CUSTOMIZE_CHILD_BOX = 5,
};
constexpr int32_t VN_CUSTOMIZE_ROW_CHILD_GOLD = 4, VN_CUSTOMIZE_ROW_CHILD_TAG = 5;
// Row message 77: the price (p1). Notification 9 (p1 0 or 1) from the detail row.
constexpr uint32_t VN_CUSTOMIZE_ROW_MSG_PRICE = 77, VN_CUSTOMIZE_ROW_NOTIFY_AFFORDABLE = 9;
constexpr uint32_t VN_CUSTOMIZE_NAME_PLAIN = 0xFFF0F0F0, VN_CUSTOMIZE_NAME_GREY = 0xFFA0A0A0;
constexpr uint32_t VN_SOUND_CUSTOMIZE = 144762;

// ---- Skill learning page (kind 10) -------------------------------------------------------------
// A trainer's skills (the record's pairs: skill, flag) with their state for
// the player's character, the cost of learning the chosen one (a skill
// point and the gold price by skills bought) and one learn request at a time.
uint32_t VnLearnSkillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_LEARN_CHILD_LEARN = 0,
  VN_LEARN_CHILD_CLOSE = 1,
  VN_LEARN_CHILD_BOX = 2,
  VN_LEARN_CHILD_LIST = 3,
  VN_LEARN_CHILD_COST = 4,
};
// Entry states: 4 an elite skill (the pair's flag), 3 one the character knows (cannot be chosen).
constexpr uint32_t VN_LEARN_STATE_ELITE = 0x4, VN_LEARN_STATE_KNOWN = 0x3;
// Whether the current map lists skills as their variants (map flag 0x40000 or map kind 4).
bool VnLearnSkillVariantMode();
// The list entry of a taught skill: its state, and in variant mode a skill
// with an alternate but without the variant flag listed as its alternate.
struct GmSkListRecord;
GmSkListRecord VnLearnSkillEntry(uint32_t skill, uint32_t flag, bool variant);
// The skill a learn request names for a listed one: a variant's base skill.
uint32_t VnLearnSkillRequestId(uint32_t skill);
constexpr uint32_t VN_SOUND_LEARN = 144759;

// ---- Hero unlock page (kind 14) ----------------------------------------------------------------
// The heroes the server offers to unlock for the account (message 120's
// records): a list of entries, the chosen hero's figure, name, profession and
// description, its price in reward points or that it is unlocked already,
// and one unlock request at a time.
uint32_t VnUnlockHeroProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_UHERO_CHILD_HEADING = 0,
  VN_UHERO_CHILD_BALANCE = 1,
  VN_UHERO_CHILD_STATUS = 2,
  VN_UHERO_CHILD_LIST = 3,
  VN_UHERO_CHILD_UNLOCK = 4,
  VN_UHERO_CHILD_CLOSE = 5,
  VN_UHERO_CHILD_BOX = 6,
};
// What an entry keeps of a hero record, and what the detail panel shows.
struct VnUnlockHeroData {
  uint32_t hero, profession, second, first, price, flags;
};
constexpr uint32_t VN_UHERO_FLAG_UNLOCKED = 0x2;
// The hero list: child 0 the detail panel, child 1 the view of the entries
// (an entry's child id is its hero id). Messages: 70 adds an entry (p1 a
// hero record's thirty words), 71 copies hero p1's data into p2, 72 marks
// hero p1 unlocked, 73 removes every entry. Notifications to the parent: 7
// with the selected hero (0: none), 6 when an entry is double-clicked.
uint32_t VnUnlockHeroListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { VN_UHERO_LIST_CHILD_DETAIL = 0, VN_UHERO_LIST_CHILD_VIEW = 1 };
enum : uint32_t {
  VN_UHERO_LIST_MSG_ADD = 70,
  VN_UHERO_LIST_MSG_GET = 71,
  VN_UHERO_LIST_MSG_MARK = 72,
  VN_UHERO_LIST_MSG_CLEAR = 73,
};
constexpr uint32_t VN_UHERO_NOTIFY_SELECTED = 7, VN_UHERO_NOTIFY_ACTIVATED = 6;
// A hero entry (creation datum: the hero record): name line, status, highlight.
// Messages: 70 unselect, 71 select, 72 copy the data out (p1), 73 mark unlocked.
uint32_t VnUnlockHeroEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { VN_UHERO_ENTRY_CHILD_NAME = 0, VN_UHERO_ENTRY_CHILD_STATUS = 2, VN_UHERO_ENTRY_CHILD_SELECTION = 3 };
enum : uint32_t { VN_UHERO_ENTRY_MSG_GET = 72, VN_UHERO_ENTRY_MSG_MARK = 73 };
// The detail panel: 70 clears it (children disabled), 71 shows a VnUnlockHeroData.
uint32_t VnUnlockHeroDetailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_UHERO_DETAIL_CHILD_FIGURE = 0,
  VN_UHERO_DETAIL_CHILD_NAME = 1,
  VN_UHERO_DETAIL_CHILD_PROFESSION = 2,
  VN_UHERO_DETAIL_CHILD_DESCRIPTION = 3,
};
enum : uint32_t { VN_UHERO_DETAIL_MSG_CLEAR = 70, VN_UHERO_DETAIL_MSG_SHOW = 71 };
// Status colours of a hero: unlocked, too dear, affordable.
constexpr uint32_t VN_UHERO_COLOUR_UNLOCKED = 0xFFA0A0A0, VN_UHERO_COLOUR_SHORT = 0xFFFC423B,
                   VN_UHERO_COLOUR_AFFORDABLE = 0xFFF0F0F0;

// ---- Skill unlock page (kind 16) ---------------------------------------------------------------
// One profession's skills the server offers to unlock for the account, the
// unlocked ones marked; the chosen one priced in reward points. One unlock
// request at a time; a profession button asks for that profession's list.
uint32_t VnUnlockSkillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_USKILL_CHILD_SUMMARY = 0,
  VN_USKILL_CHILD_UNLOCK = 1,
  VN_USKILL_CHILD_CLOSE = 2,
  VN_USKILL_CHILD_BOX = 3,
  VN_USKILL_CHILD_LIST = 4,
  VN_USKILL_CHILD_BALANCE = 5,
  VN_USKILL_CHILD_PRICE = 6,
  VN_USKILL_CHILD_HEADING = 7,
  VN_USKILL_CHILD_PROFESSION_FIRST = 8,  // 8-17: left to right professions 1-8, 10, 9
  VN_USKILL_CHILD_PROFESSION_LAST = 17,
};
// The dialog choice that unlocks `skill`: a variant (flag 0x400000) is
// unlocked through its alternate, its base skill.
struct ConstSkillRec;
uint32_t VnUnlockSkillRequest(const ConstSkillRec& skill);
// The entry the account's unlock of `skill` re-marks: a skill with an
// alternate but without the variant flag stands for its variant.
uint32_t VnUnlockSkillListedId(const ConstSkillRec& skill);
// The profession of a profession button's child id (0 for another child).
uint32_t VnUnlockSkillProfession(int32_t child);
constexpr uint32_t VN_SOUND_UNLOCK = 144759;

// ---- Item unlock page (kind 15) ----------------------------------------------------------------
// The items of one unlock category the server offers to unlock for the
// account: grouped by profession (category 0) or in one flat group, the
// chosen one shown in a detail box and priced in reward points. Twelve
// category buttons ask for another category's list.
uint32_t VnUnlockItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_UITEM_CHILD_SUMMARY = 0,
  VN_UITEM_CHILD_UNLOCK = 1,
  VN_UITEM_CHILD_CLOSE = 2,
  VN_UITEM_CHILD_BOX = 3,
  VN_UITEM_CHILD_DETAIL = 4,
  VN_UITEM_CHILD_GROUPS = 5,
  VN_UITEM_CHILD_BALANCE = 6,
  VN_UITEM_CHILD_PRICE = 7,
  VN_UITEM_CHILD_HEADING = 8,
  VN_UITEM_CHILD_CATEGORY_FIRST = 9,  // 9-20: categories 0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40
  VN_UITEM_CHILD_CATEGORY_LAST = 20,
};
// The category of a category button's child id (46, none, for another child).
uint32_t VnUnlockItemCategory(int32_t child);
constexpr uint32_t VN_UITEM_CATEGORY_NONE = 46;
// The reward-point mode of an item's unlock category: 0 for 0, 1 for the
// categories of upgrades, 4 (nothing covers it) for any other.
uint32_t VnUnlockItemMode(uint32_t category);
// The category button: the profession button's control standing for an
// unlock category (messages 81 and 82 as the profession button's; the
// tooltip names the category's item types).
uint32_t VnUnlockItemCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The icon slot of a category (its cell: 2 x slot, plus 1 held); 12 for a
// category without a button.
uint32_t VnUnlockItemCategorySlot(uint32_t category);
// The tooltip text of a category button.
std::u16string VnUnlockItemCategoryTip(uint32_t category);
// A group of the list: user data a profession 0-10, or 11 for the flat group
// (no header). Messages: 70 clears its selection; 72 adds a row (p1 a const
// uint32_t* item id); 74 the selected item (p1 the result word, 0 none).
// Notifications: 7 then 10 (p1 the item) on a selection, 9 when cleared, 8
// on a double click.
uint32_t VnUnlockItemGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_UITEM_GROUP_FLAT = 11;
constexpr int32_t VN_UITEM_GROUP_CHILD_HEADER = 0, VN_UITEM_GROUP_CHILD_ROWS = 1;
constexpr uint32_t VN_UITEM_GROUP_MSG_CLEAR = 70, VN_UITEM_GROUP_MSG_ADD = 72, VN_UITEM_GROUP_MSG_SELECTED = 74;
constexpr uint32_t VN_UITEM_NOTIFY_ACTIVATED = 8, VN_UITEM_NOTIFY_CLEARED = 9, VN_UITEM_NOTIFY_SELECTED = 10;
// The item row (also the detail box): the entry with the "unlocked" tag.
uint32_t VnUnlockItemRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t VN_UITEM_ROW_CHILD_TAG = 4;

// ---- PvP equipment creation ("PvpItemCreate", row 38) -----------------------------------------
// The player equips the own character or a hero with ready-made PvP items,
// up to three upgrades and a dye, which the server creates on request. The
// window (built only for a character with flag 11) holds the roster of the
// player and the heroes, eight pages (one per kind of equipment), the
// creation button and the option to equip the item at once. The button
// waits for two answers: the account's unlocks and the agent's bag template.
constexpr uint32_t PVP_PAGES = 8, PVP_SLOT_NONE = 9, PVP_TYPE_NONE = 46, PVP_PROFESSION_ANY = 11;
constexpr uint32_t PVP_ITEM_LAST = 339, PVP_UPGRADE_LAST = 389;
// A page's equipment slot (9 outside 0-7), tab title and item types.
uint32_t PvpPageSlot(uint32_t page);
uint32_t PvpPageTitle(uint32_t page);
struct PvpTypeList {
  const uint32_t* types;
  uint32_t count;
};
PvpTypeList PvpPageTypes(uint32_t page);  // empty outside 0-7
bool PvpPageHasType(uint32_t page, uint32_t type);
// The item type a template entry without an item stands for in its slot.
uint32_t PvpSlotDefaultType(uint32_t slot);
// Whether an upgrade made for item type `upgradeType` goes on an item of `itemType`.
bool PvpUpgradeFits(uint32_t itemType, uint32_t upgradeType);
// The dye of each colour picker position.
extern const uint32_t kPvpDyes[8];
// The three upgrade lists of a page, in the order their upgrades are sent:
// child id and kind mask.
struct PvpUpgradeList {
  int32_t child;
  uint32_t mask;
};
extern const PvpUpgradeList kPvpUpgradeLists[3];
// Whether the account has unlocked upgrade `id` (0, "none", counts as unlocked).
bool PvpUpgradeUnlocked(uint32_t id);

// The window (seam slot PvpItemCreateProc).
uint32_t PvpItemCreateProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  PVP_CHILD_ROSTER = 0,
  PVP_CHILD_CREATE = 1,
  PVP_CHILD_EQUIP = 2,
  PVP_CHILD_PAGES = 3,
  PVP_CHILD_NOTE = 4,
  PVP_CHILD_NOTICE = 6,
  PVP_CHILD_CONFIRM = 7,
};
// The confirmation's yes, and the notice's close.
constexpr uint32_t PVP_CONFIRM_NOTIFY_YES = 11, PVP_NOTICE_NOTIFY_CLOSED = 10;

// A page ("pane"): creation record {agent, page}. Messages: 70 refresh from
// the agent's bag template; 71 the choice (p1 a PvpChoice*); 72 another
// agent (p1); 73 the colour picker's position (p1). Notifications: 6 a
// colour picked (p1 its position), 7 an item picked.
struct PvpPaneCreateRec {
  uint32_t agent, page;
};
struct PvpChoice {
  uint32_t item;
  uint32_t upgrades[3];  // of lists 5, 6 and 3; 0 none
  uint32_t dye;          // 0 while the picker is hidden
};
uint32_t PvpItemCreatePaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t { PVP_PANE_MSG_REFRESH = 70, PVP_PANE_MSG_CHOICE = 71, PVP_PANE_MSG_AGENT = 72, PVP_PANE_MSG_COLOUR = 73 };
constexpr uint32_t PVP_PANE_NOTIFY_COLOUR = 6, PVP_PANE_NOTIFY_ITEM = 7;
enum : int32_t {
  PVP_PANE_CHILD_PICKER = 0,
  PVP_PANE_CHILD_HEADING = 2,
  PVP_PANE_CHILD_UPGRADES3 = 3,
  PVP_PANE_CHILD_ITEMS = 4,
  PVP_PANE_CHILD_UPGRADES5 = 5,
  PVP_PANE_CHILD_UPGRADES6 = 6,
};

// A list of PvP items (mode 0) or upgrades (mode 1): creation record
// {agent, kind mask, mode}. Messages: 70 the selected id (p1 a uint32_t*,
// -1 none); 71 whether it is empty (p1 a uint32_t*); 72 select an id
// without notifying; 73 the filter (p1 a PvpListFilter*); 74 clear the
// entries' marks. Notification 6 (p1 the id) when the player picks one.
struct PvpListCreateRec {
  uint32_t agent, mask, mode;
};
struct PvpListFilter {
  uint32_t agent, page, type, profession, slot;
};
uint32_t PvpItemListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  PVP_LIST_MSG_SELECTED = 70,
  PVP_LIST_MSG_EMPTY = 71,
  PVP_LIST_MSG_SELECT = 72,
  PVP_LIST_MSG_FILTER = 73,
  PVP_LIST_MSG_CLEAR_MARKS = 74,
};
constexpr uint32_t PVP_LIST_NOTIFY_PICKED = 6;
constexpr int32_t PVP_LIST_CHILD_HEADING = 0, PVP_LIST_CHILD_VIEW = 1;
constexpr uint32_t PVP_SELECTED_NONE = 0xFFFFFFFFu;
// The entries of a list's view, in their order (tests and the scroll).
FrId PvpItemListEntries(FrId list);

// An entry: creation record {agent, id, item type, slot, mode}. Messages: 70
// its id (p1 a uint32_t*); 71 highlight (p1 0 or 1); 72 recompute and clear
// the mark. Notifications: 6 a click (p1 the id), 7 a double click, 8 ready
// (both texts decoded).
struct PvpEntryCreateRec {
  uint32_t agent, id, type, slot;
};
uint32_t PvpItemEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t PvpItemUpgradeEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t { PVP_ENTRY_MSG_ID = 70, PVP_ENTRY_MSG_HIGHLIGHT = 71, PVP_ENTRY_MSG_RECHECK = 72 };
constexpr uint32_t PVP_ENTRY_NOTIFY_CLICK = 6, PVP_ENTRY_NOTIFY_DOUBLE = 7, PVP_ENTRY_NOTIFY_READY = 8;
constexpr int32_t PVP_ENTRY_CHILD_ICON = 0, PVP_ENTRY_CHILD_NAME = 1, PVP_ENTRY_CHILD_DESC = 2,
                  PVP_ENTRY_CHILD_SELECTION = 3;
constexpr uint32_t PVP_SOUND_PICK = 175330;
// An entry's colours: name and description, available or not; the
// description of an item whose attribute requirement the agent misses.
constexpr uint32_t PVP_COLOUR_NAME = 0xFFFFEAB8, PVP_COLOUR_DESC = 0xFFF0F0F0, PVP_COLOUR_DESC_SHORT = 0xFFACACAC,
                   PVP_COLOUR_NAME_OFF = 0xFFB4B4B4, PVP_COLOUR_DESC_OFF = 0xFFA0A0A0;

// ---- Guild tabard pickers ------------------------------------------------------------------------
// The tabard design the server keeps for a guild, in its word order: 0 the
// background colour, 1 the pattern colour, 2 the emblem colour (each a
// packed colour: index x 16 + brightness), 3 the pattern (0-8), 4 the
// variant (0-31), 5 the emblem (0-171), 6 a word the designer carries over.
struct VnGuildTabardDesign {
  uint32_t words[7];
};
constexpr uint32_t VN_TABARD_PATTERNS = 9, VN_TABARD_VARIANTS = 32, VN_TABARD_EMBLEMS = 172;
// The three pickers answer the same messages; their creation datum is the
// guild's current design (a const VnGuildTabardDesign*) or null. A word out
// of its range is taken as 0, with a log line. Each notifies its parent with
// code 6 when the player changed its part.
enum : uint32_t {
  VN_TABARD_MSG_RANDOM = 70,  // pick this part at random
  VN_TABARD_MSG_WRITE = 71,   // p2: VnGuildTabardDesign* that takes this part
  VN_TABARD_MSG_READ = 72,    // p1: const VnGuildTabardDesign* to take this part from
};
constexpr uint32_t VN_TABARD_NOTIFY_CHANGED = 6;
// The colour picker: slot 0 background, 1 emblem, 2 pattern (child ids of
// their buttons), the palette and the brightness slider. Message 73 (tests,
// p2 a uint32_t[7]): the current slot, then {index, brightness} of slots 0-2.
uint32_t VnGuildTabardColorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_TABARD_COLOR_CHILD_BACKGROUND = 0,
  VN_TABARD_COLOR_CHILD_EMBLEM = 1,
  VN_TABARD_COLOR_CHILD_PATTERN = 2,
  VN_TABARD_COLOR_CHILD_BRIGHTNESS = 3,
  VN_TABARD_COLOR_CHILD_PALETTE = 4,
};
constexpr uint32_t VN_TABARD_COLOR_MSG_STATE = 73;
// The pattern picker: pattern and variant stepped with four arrow buttons.
uint32_t VnGuildTabardPatternProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_TABARD_PATTERN_CHILD_TEXT = 1,
  VN_TABARD_PATTERN_CHILD_LEFT_LARGE = 2,
  VN_TABARD_PATTERN_CHILD_LEFT = 3,
  VN_TABARD_PATTERN_CHILD_RIGHT = 4,
  VN_TABARD_PATTERN_CHILD_RIGHT_LARGE = 5,
};
// The emblem picker: a view over a two-row strip of 172 entries (child id
// and user data n); the selected entry is highlighted and scrolled to the
// view's left edge once the view knows its scroll range (timer 0, every 0.1 s).
uint32_t VnGuildTabardEmblemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr int32_t VN_TABARD_EMBLEM_CHILD_VIEW = 0;
constexpr uint32_t VN_TABARD_EMBLEM_TIMER = 0;
constexpr float VN_TABARD_EMBLEM_PERIOD = 0.1f;
// An emblem entry (creation datum n): emblem n's picture composed into cell n
// of the shared working list at each paint, over and under the frame cells;
// message 70 its highlight (p1 0 or 1); a left press notifies code 6.
uint32_t VnGuildTabardEmblemEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t VN_TABARD_ENTRY_MSG_HIGHLIGHT = 70;
constexpr uint32_t VN_TABARD_FILE_EMBLEM_FRAMES = 61201, VN_TABARD_FILE_BUTTONS = 111776;
// Pushed on a button (FrAddHandlerEx, user data the image choice 0, 1, 2, 4
// or 8): draws the button as its cell of the shared arrow images.
uint32_t VnGuildTabardBtnSkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The shared lists (tests: null before the first entry or button).
HFrameImageList VnGuildTabardEmblemFrames();
HFrameImageList VnGuildTabardEmblemCells();
HFrameImageList VnGuildTabardButtonImages();

// ---- Guild tabard designer page (kind 9) ---------------------------------------------------------
// A player in a guild composes the guild's tabard with the pickers, sees it
// on his character's doll and buys it for the record's value; without a
// guild the page shows a help text and a cancel button. Message 80 (tests,
// p2 a VnGuildTabardDesign*): the page's design; answers the layout (1 no
// guild, 2 the designer).
uint32_t VnGuildTabardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_TABARD_CHILD_HELP = 0,
  VN_TABARD_CHILD_DOLL = 1,
  VN_TABARD_CHILD_COLOR = 2,
  VN_TABARD_CHILD_EMBLEM = 3,
  VN_TABARD_CHILD_PATTERN = 4,
  VN_TABARD_CHILD_ZOOM = 5,
  VN_TABARD_CHILD_ACCEPT = 6,
  VN_TABARD_CHILD_RANDOM = 7,
  VN_TABARD_CHILD_CANCEL = 8,
  VN_TABARD_CHILD_GOLD = 9,
  // The refusal's message box: child 0 is the help text.
  VN_TABARD_CHILD_BOX = 10,
};
constexpr uint32_t VN_TABARD_PAGE_MSG_DESIGN = 80;

// ---- Guild register page (kind 8) ----------------------------------------------------------------
// A player without a guild names a guild and its tag and founds it for the
// record's value; a member sees his guild's name and a cancel button, and
// the page turns into the register form when he leaves the guild.
uint32_t VnGuildRegisterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The register layout's children, and the member layout's (text 3, cancel 1).
enum : int32_t {
  VN_GREG_CHILD_ACCEPT = 0,
  VN_GREG_CHILD_CANCEL = 1,
  VN_GREG_CHILD_VIEW = 2,
  VN_GREG_CHILD_MEMBER_TEXT = 3,
  VN_GREG_CHILD_GOLD = 4,
  VN_GREG_CHILD_BOX = 5,
};
// Message 80 (tests): the layout, 0 none, 1 member, 2 register.
constexpr uint32_t VN_GREG_MSG_STATE = 80;
// The form inside the page's view: the name entries of the guild name (0,
// kind 1) and the tag (1, kind 2) under their labels (2, 3). Messages 70
// the name and 71 the tag (p1 the buffer's size with the terminator, p2 the
// buffer); 72 answers whether both are valid, the tag asked first.
uint32_t VnGuildRegisterRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_GREG_ROW_CHILD_NAME = 0,
  VN_GREG_ROW_CHILD_TAG = 1,
  VN_GREG_ROW_CHILD_NAME_LABEL = 2,
  VN_GREG_ROW_CHILD_TAG_LABEL = 3,
};
enum : uint32_t { VN_GREG_ROW_MSG_NAME = 70, VN_GREG_ROW_MSG_TAG = 71, VN_GREG_ROW_MSG_VALID = 72 };
// The widths the page reads the entries with, terminator included.
constexpr uint32_t VN_GREG_NAME_CHARS = 32, VN_GREG_TAG_CHARS = 5;

// ---- Guild faction page (kind 6) -----------------------------------------------------------------
// A guild member whose alliance sides with the vendor's faction gives 5,000
// of his own points of it, after typing his character's name.
uint32_t VnGuildAdjustFactionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_GFACT_CHILD_STATUS = 0,
  VN_GFACT_CHILD_OFFER = 1,
  VN_GFACT_CHILD_ACCEPT = 2,
  VN_GFACT_CHILD_CANCEL = 3,
  VN_GFACT_CHILD_ROW = 4,
  VN_GFACT_CHILD_BOX = 5,
};
constexpr uint32_t VN_GFACT_FACTIONS = 2, VN_GFACT_AMOUNT = 5000, VN_GFACT_NAME_CHARS = 20;
// A faction's row of twelve words: 0 the character counter of its points,
// 2 the other faction's, 3 the offer text, 4-9 the status texts, 10 the
// confirmation heading, 11 its prompt.
extern const uint32_t kVnGuildFaction[VN_GFACT_FACTIONS][12];
// The status word (4-9) for the player's allegiance, guild, alliance
// faction and points.
uint32_t VnGuildFactionStatusWord(uint32_t faction, uint32_t allegiance, bool guild, uint32_t allianceFaction,
                                  uint32_t points);
// The confirmation row: heading 0, prompt 1, the name edit 2. Messages: 70
// the match flag (p1 a uint32_t*); 71 the expected name (p1). Notifications:
// 6 the flag changed (p1), 7 Enter with a match, 8 asks for the name (p1 a const wchar**).
uint32_t VnGuildAdjustFactionRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { VN_GFACT_ROW_CHILD_HEADING = 0, VN_GFACT_ROW_CHILD_PROMPT = 1, VN_GFACT_ROW_CHILD_EDIT = 2 };
enum : uint32_t { VN_GFACT_ROW_MSG_MATCH = 70, VN_GFACT_ROW_MSG_NAME = 71 };
enum : uint32_t { VN_GFACT_ROW_NOTIFY_MATCH = 6, VN_GFACT_ROW_NOTIFY_ENTER = 7, VN_GFACT_ROW_NOTIFY_NAME = 8 };

// ---- Guild services page (kind 5) ----------------------------------------------------------------
// The guild services the vendor offers (bits 1-14 of the record's first
// value), those the guild owns (its second) marked, the chosen one in a
// detail panel, bought one at a time.
uint32_t VnGuildAddServiceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_GSVC_CHILD_TEXT = 0,
  VN_GSVC_CHILD_BUY = 1,
  VN_GSVC_CHILD_CANCEL = 2,
  VN_GSVC_CHILD_LIST = 3,
  VN_GSVC_CHILD_DETAIL = 4,
  VN_GSVC_CHILD_BOX = 5,
};
constexpr uint32_t VN_GSVC_NONE = 15, VN_GSVC_LAST = 14, VN_GSVC_ICON_NONE = 14;
// A service's texts and icon cell (service 0 to 14).
struct VnGuildServiceRow {
  uint32_t name, description, icon;
};
const VnGuildServiceRow& VnGuildServiceOf(uint32_t service);
// The services a mask names, lowest first (bits 1-14; the others are not services).
std::vector<uint32_t> VnGuildServicesOf(uint32_t mask);
// An entry (the detail panel with style 0x1000, else a list entry); creation
// datum a VnGuildServiceEntryRec* or null. Messages: 70 and 71 the looks,
// 72 the owned flag (p1), 73 the service (p1).
struct VnGuildServiceEntryRec {
  uint32_t service, owned;
};
uint32_t VnGuildServiceEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_GSVC_ENTRY_CHILD_ICON = 0,
  VN_GSVC_ENTRY_CHILD_OWNED = 1,
  VN_GSVC_ENTRY_CHILD_NAME = 2,
  VN_GSVC_ENTRY_CHILD_DESC = 3,
  VN_GSVC_ENTRY_CHILD_COST = 4,
  VN_GSVC_ENTRY_CHILD_SELECTION = 5,
};
enum : uint32_t {
  VN_GSVC_ENTRY_MSG_UNSELECT = 70,
  VN_GSVC_ENTRY_MSG_SELECT = 71,
  VN_GSVC_ENTRY_MSG_OWNED = 72,
  VN_GSVC_ENTRY_MSG_SERVICE = 73,
};
constexpr uint32_t VN_GSVC_ENTRY_STYLE_DETAIL = 0x1000;
constexpr uint32_t VN_GSVC_FILE_ICONS = 175137;
HFrameImageList VnGuildServiceImages();  // tests: null while no entry lives

// ---- Account name page (kind 0) ------------------------------------------------------------------
// The player chooses which of his characters' names his account shows: the
// account's characters and the own character listed by name, the one in use
// marked; a confirmation in which he types the chosen name again, then one
// request. A success posts a chat line and closes the window.
uint32_t VnAcctNameSetProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_ACCT_CHILD_TEXT = 0,
  VN_ACCT_CHILD_LIST = 1,
  VN_ACCT_CHILD_CANCEL = 2,
  VN_ACCT_CHILD_ACCEPT = 3,
  VN_ACCT_CHILD_CONFIRM = 4,
  VN_ACCT_CHILD_BOX = 5,
};
constexpr uint32_t VN_ACCT_NAME_CHARS = 20;
// The account's name in use: the current title record's name, null when
// there is none or it is empty.
const wchar* ChCurrentNameOrNull();
// A row: creation record {child id, name, in-use flag}. Children: 0 the
// highlight, 1 the name, 2 the in-use text (only in use). Messages 70 and 71
// the looks; 72 the shown name (p1 an Array<wchar>*). Notifications 7 a
// click, 8 a double click.
struct VnAcctNameRowRec {
  int32_t childId;
  const wchar* name;
  uint32_t inUse;
};
uint32_t VnAcctNameSetRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { VN_ACCT_ROW_CHILD_SELECTION = 0, VN_ACCT_ROW_CHILD_NAME = 1, VN_ACCT_ROW_CHILD_IN_USE = 2 };
constexpr uint32_t VN_ACCT_ROW_MSG_NAME = 72;
// The confirmation (creation datum the chosen name): the question 0, the
// name edit 1, accept 2 (enabled only on an exact match), cancel 3.
// Notifications 6 confirmed, 7 cancelled.
uint32_t VnAcctNameConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  VN_ACCT_CONFIRM_CHILD_TEXT = 0,
  VN_ACCT_CONFIRM_CHILD_EDIT = 1,
  VN_ACCT_CONFIRM_CHILD_ACCEPT = 2,
  VN_ACCT_CONFIRM_CHILD_CANCEL = 3,
};
constexpr uint32_t VN_ACCT_CONFIRM_NOTIFY_YES = 6, VN_ACCT_CONFIRM_NOTIFY_NO = 7;

// ---- Component-removal confirmation ---------------------------------------------------------------
// Whether an item needs the removal confirmation before an action on it:
// never (0). Every window that could ask (the game view, dye, weapon bar,
// trade cart, inventory and vendor windows) acts at once.
uint32_t ReturnZero(uintptr_t item);
// A small modal question about an action on an item, answered by a
// notification to the parent with the item: 6 confirmed, 7 cancelled (the
// cancel button or the close query); the frame then goes. Creation datum a
// MarpConfirmRemovalRec*. A caller may park a word or a pair in it while
// it waits: messages 73 (p1 the word) and 74 (p1 two words) park them, 71
// and 72 read them back (p1 where to), 70 the item (p1 where to).
struct MarpConfirmRemovalRec {
  uint32_t item, component, kind;  // kind 0 or 2 to 9
};
uint32_t MarpConfirmRemovalProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { MARP_CHILD_CONFIRM = 0, MARP_CHILD_CANCEL = 1, MARP_CHILD_TEXT = 2 };
enum : uint32_t {
  MARP_MSG_ITEM = 70,
  MARP_MSG_WORD = 71,
  MARP_MSG_PAIR = 72,
  MARP_MSG_PARK_WORD = 73,
  MARP_MSG_PARK_PAIR = 74,
};
constexpr uint32_t MARP_NOTIFY_CONFIRMED = 6, MARP_NOTIFY_CANCELLED = 7;
constexpr uint32_t MARP_KINDS = 10;
// The question's text id of a kind (0 for kind 1 and above 9: none).
uint32_t MarpQuestionText(uint32_t kind);

#pragma once
// What the in-game windows share: the skill texts and the use of a bar slot
// (GmSk*), the core actions a player performs on another agent and their
// drop menu (GmCoreAction*), and the item gestures turned into requests
// (GmItem*). A name the windows seam (Game/Controls/GmWindowsApi.h) holds is
// defined here as <Name>Own and fills its slot at start-up: callers use the
// plain name, which the seam declares.
//
// The rules of the game view (Game/View/GmViewApi.h) hold for every window
// library under Game/Windows as well, across all of them: rule 10 among them,
// so a window procedure or helper of a family not built yet starts in its
// own file as a pass-on procedure or with the interim answer its family will
// give; rule 1 likewise: a skill id beyond the table, a missing record, a
// count that contradicts another, events out of order, or an agent that lost
// its view between a click and the action is logged at level 2 ("Function
// (arguments): problem") and ignored or shown as text id 3.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmWindowsApi.h"

#include <cstdint>

// ---- Skill description helpers ------------------------------------------------------------
// Texts are encoded strings in the thread's text buffers: valid until the
// next flush, never freed by the caller.
// The rank 0-15 the character has in the skill's attribute (or its title).
uint32_t GmSkGetAttributeRankOwn(uint32_t skill, uint32_t agent);
// 1 when the skill may be used on the current map (skill 0 may).
uint32_t GmSkIsAvailableOwn(uint32_t skill);
// Uses the skill of the player's bar slot 0-7 on the best target its kind
// accepts; the character client's answer (0 for an empty slot).
uint32_t GmSkUseBarSlotOwn(uint32_t agent, uint32_t slot);
float GmSkGetSecondsOwn(uint32_t skill);
// The attribute's name; text id 1 (empty) for a skill without one.
const wchar* GmSkGetAttributeTextOwn(uint32_t skill);
// The type text of the short form.
const wchar* GmSkGetTypeTextOwn(uint32_t skill);
// 1: the skill shows no type; 3: no text describes it (logged).
uint32_t GmSkGetTypeTextIdOwn(uint32_t skill, uint32_t shortForm);
// The description over the skill's whole range of ranks in the player's
// chosen form (boolean preference 50: concise), at one rank, or in a given form.
const wchar* GmSkGetDescriptionOwn(uint32_t skill);
const wchar* GmSkGetDescriptionAtRankOwn(uint32_t skill, uint32_t rank);
const wchar* GmSkGetDescriptionRangeOwn(uint32_t skill, uint32_t concise);
const wchar* GmSkBuildDescriptionOwn(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise);
// One quoted number into `out` (emptied first): the value at the low and the
// high rank, coloured when `varies` (the record's two bounds differ).
const wchar* GmSkFormatNumber(Array<wchar>* out, uint32_t lowValue, uint32_t highValue, uint32_t varies);
// A count of seconds in quarters ("2¾"); a negative or non-finite value
// gives the empty text (logged).
const wchar* GmSkFormatQuartersOwn(float value);
// The names other windows call them by.
inline uint32_t GmSkAttributeRank(uint32_t skill, uint32_t agent) { return GmSkGetAttributeRank(skill, agent); }
inline const wchar* GmSkDescription(uint32_t skill) { return GmSkGetDescription(skill); }
inline const wchar* GmSkDescriptionAtRank(uint32_t skill, uint32_t rank) {
  return GmSkGetDescriptionAtRank(skill, rank);
}

// ---- Core actions --------------------------------------------------------------------------
// Kinds 0-5 and 6 for none; the menu offers kind k as item 24 + k, and item 3
// pings the agent on the HUD.
constexpr uint32_t GM_CORE_ACTION_NONE = 6;
constexpr uint32_t GM_CORE_ACTION_ITEM_FIRST = 24;
constexpr uint32_t GM_CORE_ACTION_ITEM_PING = 3;
constexpr uint32_t GM_CORE_ACTION_ITEM_EMPTY = 31;
// The key-binding action whose held key announces an action to the party.
constexpr uint32_t GM_ANNOUNCE_ACTION = 148;
// The most characters a name subject keeps.
constexpr uint32_t GM_CORE_ACTION_NAME_CHARS = 20;

// The agent's default core action (6: none; an agent without a view: 6, logged).
uint32_t GmCoreActionKindOwn(uint32_t agent);
// Performs kind 0-5 on the agent; announced unless quiet and while the
// announce key is held.
void GmCoreActionPerformOwn(uint32_t kind, uint32_t agent, uint32_t quiet);
// 1 when the player holds an item of the carry kind in hand and no bundle.
uint32_t GmCoreActionHeldItem();
// 1 while a key bound to action 148 is held; always 0 under mission flag 4.
uint32_t GmAnnounceKeyHeldOwn();
inline uint32_t GmIsAnnounceKeyDown() { return GmAnnounceKeyHeld(); }

// The drop menu's subject: an agent, a name, or one of two further values;
// setting one clears the others.
struct GmCoreActionMenu {
  FrId frame = 0;
  uint32_t agent = 0;
  wchar name[GM_CORE_ACTION_NAME_CHARS + 1] = {};
  uintptr_t valueA = 0, valueB = 0;
  // The item ids of the list as last filled (31 alone: the disabled "none").
  Array<uint32_t> items{32};
};
// The menu's item ids for its subject agent, appended to `out`.
void GmCoreActionList(const GmCoreActionMenu* menu, Array<uint32_t>* out);
// The menu frame's procedure (child 0 the drop menu). Messages 70-73 set the
// subject: an agent, a name (wchar*), value A, value B.
uint32_t GmCoreActionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : uint32_t {
  GM_CORE_MENU_SET_AGENT = 70,
  GM_CORE_MENU_SET_NAME = 71,
  GM_CORE_MENU_SET_VALUE_A = 72,
  GM_CORE_MENU_SET_VALUE_B = 73,
};
// The menu object of a frame made with GmCoreActionProc; null otherwise.
const GmCoreActionMenu* GmCoreActionMenuOf(FrId frame);

// ---- Shared item functions -----------------------------------------------------------------
// Equipment slot masks have bits 0-8 (another bit is a fatal assertion).
uint32_t GmItemSlotMaskOthers(uint32_t mask);    // any of slots 2-8
uint32_t GmItemSlotMaskFirstTwo(uint32_t mask);  // slot 0 or 1
inline uint32_t GmItemSlotMaskTestHigh(uint32_t mask) { return GmItemSlotMaskOthers(mask); }
// The equipment bag of the player's character or a hero (0 for any other
// agent), and the agent whose bag it is (0 for any other bag).
uint32_t GmItemAgentBagOwn(uint32_t agent);
uint32_t GmItemBagOwnerOwn(uint32_t bag);
inline uint32_t GmItemHolderOfBag(uint32_t bag) { return GmItemBagOwner(bag); }
// Uses or equips the item on the player's character or a hero.
void GmItemUseOnAgentOwn(uint32_t item, uint32_t agent);
// Moves `amount` of the item to slot `slot` of bag index 0-20.
void GmItemMoveOwn(uint32_t item, uint32_t amount, uint32_t bag, uint32_t slot);
// Moves the agent's equipment of `slotKind` to a bag slot.
void GmItemMoveEquipmentOwn(uint32_t agent, uint32_t slotKind, uint32_t bag, uint32_t slot);
inline void GmItemUnequip(uint32_t agent, uint32_t slotKind, uint32_t bag, uint32_t slot) {
  GmItemMoveEquipment(agent, slotKind, bag, slot);
}
// 1 when the item may be offered for dyeing: an equipment item of slot kind
// 0-8 without flag 0x200, not of type 10, in a bag of the player's character.
uint32_t GmItemCanDye(uint32_t item);

// ---- Class styles --------------------------------------------------------------------------
// A class-query operation (frame message 4) that adds class style bit 0x20;
// a window's procedure answers message 4 with it.
uint32_t CtlClassAddStyle20(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Money edit and money display -----------------------------------------------------------
// The money edit (GmGoldEditProc): an amount typed or stepped as platinum and
// gold, kept between a minimum and a maximum, which can follow the player's
// money. The money display (GmGoldProc): an amount as platinum and gold with
// a coin after each number, or as one plain count; its coins (GmGoldCoinProc)
// drag carried or storage gold.
uint32_t GmGoldEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmGoldProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmGoldCoinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The edit's maximum (style bits; the first set wins): A what may be deposited,
// B what may be withdrawn, C the carried gold; none: set by message 75.
constexpr uint32_t GM_GOLD_EDIT_STYLE_A = 0x1000, GM_GOLD_EDIT_STYLE_B = 0x2000, GM_GOLD_EDIT_STYLE_C = 0x4000;
constexpr uint32_t GM_GOLD_EDIT_STYLE_DEPOSIT = GM_GOLD_EDIT_STYLE_A, GM_GOLD_EDIT_STYLE_WITHDRAW = GM_GOLD_EDIT_STYLE_B,
                   GM_GOLD_EDIT_STYLE_CARRIED = GM_GOLD_EDIT_STYLE_C;
enum : uint32_t {
  GM_GOLD_EDIT_MSG_FOLLOW = 70,       // p1: 1 follows the money of the edit's style, 0 stops
  GM_GOLD_EDIT_MSG_VALUE = 71,        // the amount, answered and written to the word p2 points at
  GM_GOLD_EDIT_MSG_MAXIMUM = 72,      // the maximum, answered and written to the word p2 points at
  GM_GOLD_EDIT_MSG_SET = 73,          // p1: the amount (clamped), no notification
  GM_GOLD_EDIT_MSG_TO_MAXIMUM = 74,   // the amount becomes the maximum, no notification
  GM_GOLD_EDIT_MSG_SET_MAXIMUM = 75,  // p1: the maximum (at most GM_GOLD_EDIT_LARGEST), no notification
  GM_GOLD_EDIT_MSG_SET_MINIMUM = 76,  // p1: the minimum, no notification
};
// The largest maximum the boxes can show: four digits of platinum, three of gold.
constexpr uint32_t GM_GOLD_EDIT_LARGEST = 9999999;
// Its notifications: the amount changed (p1), a new maximum (p1), the maximum
// fell below the minimum.
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_VALUE = 6, GM_GOLD_EDIT_NOTIFY_MAXIMUM = 7, GM_GOLD_EDIT_NOTIFY_GONE = 8;
// Its children, laid out by the form "GmGoldEdit".
enum : int32_t {
  GM_GOLD_EDIT_BOX_GOLD = 0,
  GM_GOLD_EDIT_BOX_PLAT = 1,
  GM_GOLD_EDIT_ICON_GOLD = 2,
  GM_GOLD_EDIT_ICON_PLAT = 3,
  GM_GOLD_EDIT_SPIN_GOLD = 4,
  GM_GOLD_EDIT_SPIN_PLAT = 5,
};

// The display's amount (p1).
constexpr uint32_t GM_GOLD_MSG_SET = 70;
// The display's style bits.
constexpr uint32_t GM_GOLD_STYLE_LEFT = 0x1000,             // laid out from the left edge
    GM_GOLD_STYLE_PLATINUM_ALWAYS = 0x2000,                  // the platinum part even below 1,000
    GM_GOLD_STYLE_NO_DRAG = 0x4000,                          // the coins start no drag
    GM_GOLD_STYLE_CARRIED = 0x8000,                          // shows and drags the carried gold
    GM_GOLD_STYLE_STORAGE = 0x10000,                         // shows and drags the storage gold
    GM_GOLD_STYLE_AFFORD_CARRIED = 0x20000,                  // red above the carried gold
    GM_GOLD_STYLE_AFFORD_ALL = 0x40000,                      // red above carried and storage gold
    GM_GOLD_STYLE_PLAIN = 0x80000;                           // one gold count and a word after it
// A coin's style: the money it drags.
constexpr uint32_t GM_GOLD_COIN_STYLE_CARRIED = 0x1000, GM_GOLD_COIN_STYLE_STORAGE = 0x2000;
// The display's notification when a coin's drag ended: p1 the drag's FrDragMsgRec.
constexpr uint32_t GM_GOLD_NOTIFY_DRAGGED = 6;
// Amounts, and amounts the player cannot afford.
constexpr uint32_t GM_GOLD_COLOUR_AMOUNT = 0xFFFFEAB8, GM_GOLD_COLOUR_SHORT = 0xFFFC423B;
// The coin pictures: a texture of two 32 x 32 cells, the coins' tips.
constexpr uint32_t GM_GOLD_COIN_FILE = 122674, GM_GOLD_CELL_PLATINUM = 0, GM_GOLD_CELL_GOLD = 1;
constexpr uint32_t GM_GOLD_TEXT_TIP_GOLD = 765, GM_GOLD_TEXT_TIP_PLATINUM = 766;
// The money limits of a character.
constexpr uint32_t GM_GOLD_CARRIED_LIMIT = 100000, GM_GOLD_STORAGE_LIMIT = 1000000;

// A new image list of the two coins (close it with HandleClose).
HFrameImageList GmGoldCoinListLoad();
// The player's carried and storage gold; 0 without a player inventory.
uint32_t GmGoldPlayerCarried();
uint32_t GmGoldPlayerStorage();
// Whether a gold event's owner key is the player's inventory.
bool GmGoldIsPlayers(uint32_t ownerKey);
// What may be moved into storage: 0 when the storage is full, else the
// carried gold up to the room left. What may be taken out: 0 when the
// carried gold is at its limit, else the storage gold up to the room left.
uint32_t GmGoldDepositLimit();
uint32_t GmGoldWithdrawLimit();

// ---- Layout helpers ------------------------------------------------------------------------
// Layout (message 51) of a frame whose first child fills it: that child gets
// the whole (width, height); a frame without children is left alone.
void CtlSetFirstChildExtent(FrId frame, const float size[2]);
// Drag end (message 36) of a dragging control: closes the frame that follows
// the mouse cursor, when one is open; the argument is ignored.
void CtlCloseCursorFrame(uintptr_t unused = 0);

// ---- Pets by their owner -------------------------------------------------------------------
struct ChCliPetInfo;
// 1 and a copy of the pet record whose owner is `owner` (an agent: the
// player's character or a hero); 0 when that agent keeps no pet, or for 0.
int GmPetOfOwner(uint32_t owner, ChCliPetInfo* out);

// ---- Character action button -----------------------------------------------------------------
// The button beside a player's name (the friends list's rows, the guild
// roster) that offers actions on that player: a press opens a pop-up list
// (child 0) with an entry for each of bits 0-5 of the mask, labelled with the
// action's text and the name; a second press closes it. A click on an entry
// (the list closes), or a release over one after dragging 4 units from the
// press (the list stays), notifies the parent 9 with the action.
struct GmCharActionRec {
  uint32_t actionMask;
  const wchar* name;
};
constexpr uint32_t GM_CHAR_ACTIONS = 6, GM_CHAR_ACTION_ALL = 0x3F, GM_CHAR_ACTION_NONE = 6;
constexpr uint32_t GM_CHAR_ACTION_NAME_CHARS = 20;  // the terminator included
constexpr int32_t GM_CHAR_ACTION_MENU = 0;
constexpr uint32_t GM_CHAR_ACTION_NOTIFY_CHOSEN = 9;
uint32_t GmCharActionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// An entry of the list (creation record: the action and the name). Message
// 70 lights it (parameter 1) or not; a left release notifies the list 6.
constexpr uint32_t GM_CHAR_ACTION_ENTRY_LIGHT = 70;
uint32_t GmCharActionEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The action of the list's entry under a point of the list, GM_CHAR_ACTION_NONE for none.
uint32_t GmCharActionEntryAt(FrId menu, Vec2 point);

// ---- Professions text ------------------------------------------------------------------------
// The encoded text of a primary and a secondary profession (their second
// names) and a level (GM_PROFESSION_NO_LEVEL for none): "p", "p/s" or the
// level alone, with the level when there is one; the empty text (id 1) for
// neither. A profession beyond the table shows as text id 3 (logged).
constexpr int32_t GM_PROFESSION_NO_LEVEL = -1;
const wchar* GmAgentProfessionsText(uint32_t primary, uint32_t secondary, int32_t level);
// The same for an agent, from its character view: its professions and, when
// asked, its level (none while the view knows no level).
const wchar* GmFormatAgentProfession(uint32_t agent, uint32_t withLevel);
// The names other windows call them by.
inline const wchar* GmFormatProfession(uint32_t primary, uint32_t secondary, int32_t level) {
  return GmAgentProfessionsText(primary, secondary, level);
}
inline const wchar* GmAgentProfessionText(uint32_t agent, uint32_t withLevel) {
  return GmFormatAgentProfession(agent, withLevel);
}

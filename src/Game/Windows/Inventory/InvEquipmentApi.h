#pragma once
// The equipment pane: the doll of the shown agent (the player's character or
// a hero) with its nine equipment slots around it, the cape slot, the gold
// display, the four visibility selectors, the equipment-set button, the
// template storage menu and (for some characters) the PvP item button. A
// class drop on a slot asks the game view to equip the item on the shown
// agent; the slots follow the item client's equipment events.
//
// The visibility selector: a drop menu whose options say whether the cape,
// the helm or a costume piece shows on the character, and which asks the
// character client to change it.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvEquipmentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// User data: the kind 0 cape, 1 helm, 2 and 3 the costume pieces.
uint32_t InvVisibilityStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Draws an option's icon (the drop menu's pictures).
uint32_t InvVisibilityIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Message 70: show the agent p1 (0: none).
constexpr uint32_t INV_EQUIP_MSG_AGENT = 70;
// Notifications to the parent: the equipment-set button; the PvP item button.
constexpr uint32_t INV_EQUIP_NOTIFY_SETS = 6, INV_EQUIP_NOTIFY_PVP = 7;

enum : int32_t {
  INV_EQUIP_CHILD_BACKGROUND = 0,
  INV_EQUIP_CHILD_SETS = 1,
  INV_EQUIP_CHILD_DOLL = 2,
  INV_EQUIP_CHILD_FIRST_SLOT = 3,  // slots 0-8 are children 3-11
  INV_EQUIP_CHILD_GOLD = 13,
  INV_EQUIP_CHILD_PVP = 14,
  INV_EQUIP_CHILD_CAPE = 15,
  INV_EQUIP_CHILD_TEMPLATES = 16,
  INV_EQUIP_CHILD_FIRST_VISIBILITY = 17,  // kinds 0-3 are children 17-20
};
constexpr uint32_t INV_EQUIP_SLOTS = 9, INV_VISIBILITY_KINDS = 4;

// The background picture: the player's character's, a hero's.
constexpr uint32_t INV_EQUIP_FILE_PLAYER = 134757, INV_EQUIP_FILE_HERO = 229440;
// The slot options: unavailable (a hidden item), tip above (the hands), locked (a hero's armour).
constexpr uint32_t INV_EQUIP_OPT_HIDDEN = 0x8, INV_EQUIP_OPT_HANDS = 0x80, INV_EQUIP_OPT_HERO_LOCKED = 0x100;
// The empty-image cell over an occupied slot; the cape's cells without and with a guild cape.
constexpr uint32_t INV_EQUIP_CELL_OCCUPIED = 16, INV_EQUIP_CELL_NO_CAPE = 17, INV_EQUIP_CELL_CAPE = 18;
// The guild state from which the guild cape exists.
constexpr uint32_t INV_EQUIP_CAPE_STATE = 20;
constexpr uint32_t INV_EQUIP_TEXT_CAPE = 804, INV_EQUIP_TEXT_NO_CAPE = 805;

// The visibility word's field of each kind, and the option of a kind for a word.
constexpr uint32_t INV_VISIBILITY_MASKS[INV_VISIBILITY_KINDS] = {3, 12, 48, 192};
constexpr uint32_t INV_VISIBILITY_NONE = 7;
uint32_t InvVisibilityOption(uint32_t kind, uint32_t word);
// The text of an option, the title of a kind.
uint32_t InvVisibilityOptionText(uint32_t option);
uint32_t InvVisibilityKindTitle(uint32_t kind);
// The icon of an option drawn in a drop-menu state: the list (0 none, 1 the
// 24 x 24 sheet of eight, 2 the pair, 3 the single 32 x 32 picture) and its cell.
struct InvVisibilityCell {
  uint32_t list, cell;
};
InvVisibilityCell InvVisibilityIconCell(uint32_t option, uint32_t state);
constexpr uint32_t INV_VISIBILITY_FILE_SHEET = 157730, INV_VISIBILITY_FILE_PAIR = 157732,
                   INV_VISIBILITY_FILE_SINGLE = 152636;

#pragma once
// The salvage window: the last step of salvaging an item with a kit. The game
// view opens it with the server's answer; the player takes one of up to three
// components or the common materials, and the window sends the choice or the
// cancel (the windows seam's SalvageProc). Its rows are InvSalvageItemProc.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvSalvageProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t InvSalvageItemProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The creation record, as the game view builds it.
struct InvSalvageRec {
  uint32_t named;          // the item the server's answer names
  uint32_t components[3];  // 0: none
  uint32_t item;           // the item being salvaged
  uint32_t kit;
};

enum : int32_t {
  INV_SALVAGE_CHILD_CONFIRM = 0,
  INV_SALVAGE_CHILD_CANCEL = 1,
  INV_SALVAGE_CHILD_SALVAGE = 2,
  INV_SALVAGE_CHILD_EXPLAIN = 3,
  INV_SALVAGE_CHILD_HEADER = 4,
  INV_SALVAGE_CHILD_LIST = 5,
  INV_SALVAGE_CHILD_IMAGE = 6,
};
// Rows 0-2 are the components, row 3 the common materials.
constexpr uint32_t INV_SALVAGE_MATERIALS = 3, INV_SALVAGE_COMPONENTS = 3;
// A row's children.
enum : int32_t { INV_SALVAGE_ROW_ICON = 0, INV_SALVAGE_ROW_SECOND = 1, INV_SALVAGE_ROW_NAME = 2 };
// A row's control messages: unselect, select, set the item.
constexpr uint32_t INV_SALVAGE_ROW_UNSELECT = 70, INV_SALVAGE_ROW_SELECT = 71, INV_SALVAGE_ROW_ITEM = 73;

constexpr uint32_t INV_SALVAGE_TEXT_TITLE = 38526, INV_SALVAGE_TEXT_STACK = 50580, INV_SALVAGE_TEXT_COMPONENTS = 38527,
                   INV_SALVAGE_TEXT_MATERIALS_ONLY = 51162, INV_SALVAGE_TEXT_MATERIALS = 52136,
                   INV_SALVAGE_TEXT_CHANCE = 38528, INV_SALVAGE_TEXT_CONFIRM = 44177;
// The player's title values whose sum lowers the component chance.
constexpr uint32_t INV_SALVAGE_TITLE_A = 45, INV_SALVAGE_TITLE_B = 46;
// A kit of this modifier 606 gives no materials row and no chance.
constexpr uint32_t INV_SALVAGE_KIT_NO_CHANCE = 6;

// The chance in percent of the component texts for title values a and b:
// trunc((0.5 - 0.03 (a + b)) x 100) in single precision, never below 0.
uint32_t InvSalvageChance(uint32_t a, uint32_t b);

// Image lists: the window's (cell 0 beside the materials) and the rows'
// choice list (cell 3 for a row without an item); a selected row draws the
// inventory slots' cell 13 behind its icon.
constexpr uint32_t INV_SALVAGE_FILE_IMAGES = 144535, INV_SALVAGE_FILE_CHOICES = 175137;
constexpr uint32_t INV_SALVAGE_CHOICE_NO_ITEM = 3, INV_SALVAGE_SLOT_SELECTED = 13;
HFrameImageList InvSalvageImages();
HFrameImageList InvSalvageRowChoices();

#pragma once
// The bag control: one bag of the player's inventory as a grid of inventory
// slots (child id = slot + 2), following the item client's bag events, and
// turning what its slots report into item moves and uses (it knows the bag
// and the slot, which a slot does not). The frame's user data is the bag
// index: 0-4 the carried bags, 5 the material storage, 6 the auxiliary bag,
// 7-20 the storage pages.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvBagProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Creation styles.
constexpr uint32_t INV_BAG_STYLE_PLAIN = 0x1000;       // no window-frame decoration
constexpr uint32_t INV_BAG_STYLE_FIT = 0x2000;         // as many columns as the width allows, at least 5
constexpr uint32_t INV_BAG_STYLE_CONTINUOUS = 0x4000;  // continues the rows of the bags before it, no background

// Message 70: add an item anywhere in this bag (const InvSlotPlaceRec*).
constexpr uint32_t INV_BAG_MSG_ADD = 70;
// The options the bag gives its slots: loose bags, items, unequipped items
// onto occupied slots, the quantity shown.
constexpr uint32_t INV_BAG_SLOT_OPTIONS = 0xA05;
// ... and for an item the item client marks (one of a weapon set), icon overlay A too.
constexpr uint32_t INV_BAG_SLOT_OPTIONS_MARKED = 0xA25;
constexpr int32_t INV_BAG_CHILD_FIRST_SLOT = 2;
// Notifications to the parent: a drag begun in this bag ended; the slots were made again.
constexpr uint32_t INV_BAG_NOTIFY_DRAG_ENDED = 6, INV_BAG_NOTIFY_REBUILT = 7;
// The grid: cells 41 x 50 apart, slots 39 x 48, at least 5 columns.
constexpr float INV_BAG_CELL_WIDTH = 41, INV_BAG_CELL_HEIGHT = 50;
constexpr uint32_t INV_BAG_COLUMNS_MIN = 5;

// The grid of a bag of `style` at width `width`: its columns, and the column
// its first slot takes (in a continuous grid, the slots of the bags before it
// modulo the columns; else 0).
uint32_t InvBagColumns(uint32_t style, float width);
uint32_t InvBagOffset(uint32_t style, uint32_t bagIndex, uint32_t columns);
// The preferred size of a bag of `slots` slots.
Vec2 InvBagPreferredSize(uint32_t style, uint32_t bagIndex, uint32_t slots, float width);

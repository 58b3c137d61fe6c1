#pragma once
// The bag bar: the row of the five carried bags' slots ("Slot1" to "Slot5",
// children 0-4, slot i showing the bag item of bag index i) and the trash
// ("Trash", child 5) of the inventory window. A click on a bag slot asks the
// parent to open that bag (code 6), a drag resting on one (code 7) too; a
// drop puts a bag into the bag slot or an item into the bag.
//
// The trash takes items and bags that may go (not the backpack) and destroys
// the dropped one once the player confirms it in a message dialog (its
// child 0).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvBagsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t InvTrashProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t INV_BAGS_SLOTS = 5;
constexpr int32_t INV_BAGS_CHILD_TRASH = 5;
// Message 70: the bag index shown by the window (21: none); its slot shows empty image 13.
constexpr uint32_t INV_BAGS_MSG_SELECTED = 70;
constexpr uint32_t INV_BAGS_NONE_SELECTED = 21;
// Notifications to the parent, with the bag index: open it (a click); a drag rests on it.
constexpr uint32_t INV_BAGS_NOTIFY_OPEN = 6, INV_BAGS_NOTIFY_HOVER = 7;
// The options of the bar's slots: bags loose or placed, and items.
constexpr uint32_t INV_BAGS_SLOT_OPTIONS = 7;
// The first of the bag keys' codes (bags 0-3), and the key map's length.
constexpr uint32_t INV_BAGS_KEY_FIRST = 178, INV_BAGS_KEYS = 4, INV_BAGS_KEY_MAP = 117;

// The confirmation dialog's text and its OK and Cancel captions.
constexpr uint32_t INV_TRASH_TEXT = 793, INV_TRASH_TEXT_OK = 23, INV_TRASH_TEXT_CANCEL = 24;
constexpr int32_t INV_TRASH_CHILD_DIALOG = 0;
// The trash's picture (32 x 32) on layer 7.
constexpr uint32_t INV_TRASH_TEXTURE = 122676, INV_TRASH_LAYER = 7;

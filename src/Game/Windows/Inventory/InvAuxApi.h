#pragma once
// The auxiliary items window: the items of bag 6, which the player drags into
// the inventory one by one or takes all at once; the window closes itself
// when the bag is empty (the windows seam's InvAuxiliaryProc).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvAuxProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t INV_AUX_BAG = 6;
// Child 0 is the button; slot i of the bag is child i + 1.
constexpr int32_t INV_AUX_CHILD_ACCEPT = 0, INV_AUX_CHILD_FIRST_SLOT = 1;
constexpr uint32_t INV_AUX_TEXT_TITLE = 802, INV_AUX_TEXT_ACCEPT = 803;
// Slots in rows of this many, each 39 x 48, 41 apart and rows 50 apart.
constexpr uint32_t INV_AUX_ROW = 4;
constexpr float INV_AUX_SLOT_WIDTH = 39, INV_AUX_SLOT_HEIGHT = 48, INV_AUX_STEP_X = 41, INV_AUX_STEP_Y = 50;

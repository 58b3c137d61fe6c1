#pragma once
// The selection highlight: a transparent frame that windows lay over a list
// row, a slot or a portrait to show it highlighted and/or selected. It draws
// only the shared selection border round its rectangle and never takes the
// mouse, so the element below keeps its clicks.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmCtlSelectionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Control messages, each with 1 or 0.
enum : uint32_t {
  GM_SELECTION_HIGHLIGHT = 70,
  GM_SELECTION_SELECT = 71,
};

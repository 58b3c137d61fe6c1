#pragma once
// The inventory window: the bag bar, the equipment pane of the agent chosen
// in the posse roster, and at most one open bag. It decides which bag is
// open (remembered in numeric preference 9 as the bag + 1), lays its
// children out one above the other and passes its children's requests to
// the game view (the windows seam's InvProc).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Children: the open bag's frame has the bag index as its id.
enum : int32_t {
  INV_WIN_CHILD_BAGS = 6,
  INV_WIN_CHILD_EQUIPMENT = 7,
  INV_WIN_CHILD_SEPARATOR = 8,
  INV_WIN_CHILD_ROSTER = 9,
};
constexpr uint32_t INV_WIN_BAGS = 5, INV_WIN_NO_BAG = 21;
constexpr uint32_t INV_WIN_PREF_BAG = 9;
// Messages from the game view: keep to bag 4 (the aggregate window opened);
// reopen the remembered bag (it closed); open and toggle the bag p1.
enum : uint32_t {
  INV_WIN_MSG_AGGREGATE_OPENED = 70,
  INV_WIN_MSG_AGGREGATE_CLOSED = 71,
  INV_WIN_MSG_OPEN = 72,
  INV_WIN_MSG_TOGGLE = 73,
};
// Notifications to the game view: a bag opened (p1 the bag); close the
// aggregate window; is it open (p1 an out word); the equipment sets; the PvP items.
enum : uint32_t {
  INV_WIN_NOTIFY_OPENED = 6,
  INV_WIN_NOTIFY_CLOSE_AGGREGATE = 7,
  INV_WIN_NOTIFY_QUERY_AGGREGATE = 8,
  INV_WIN_NOTIFY_SETS = 9,
  INV_WIN_NOTIFY_PVP = 10,
};
// The title, and with an agent's name.
constexpr uint32_t INV_WIN_TEXT_TITLE = 849, INV_WIN_TEXT_TITLE_AGENT = 51772;
// The hotkeys' flags.
constexpr uint32_t INV_WIN_HOTKEY_FLAGS = 4;

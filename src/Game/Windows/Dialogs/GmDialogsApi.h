#pragma once
// The amount dialogs: the gold split dialog (an amount of gold up to a limit)
// and the item split dialog (part of an item stack). The game view and the
// trade cart create them through the windows seam (GmGoldSplitProc,
// GmItemSplitProc, with their records in Game/Controls/GmWindowsApi.h) and
// push the dialog frame on them; each answers its parent with notification 6.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmGoldSplitProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmItemSplitProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Child ids of the two dialogs.
enum : int32_t {
  GM_GOLD_SPLIT_PROMPT = 0,
  GM_GOLD_SPLIT_EDIT = 1,
  GM_GOLD_SPLIT_MAX = 2,
  GM_GOLD_SPLIT_OK = 3,
  GM_GOLD_SPLIT_CANCEL = 4,
};
enum : int32_t {
  GM_ITEM_SPLIT_PROMPT = 0,
  GM_ITEM_SPLIT_EDIT = 1,
  GM_ITEM_SPLIT_SPINNER = 2,
  GM_ITEM_SPLIT_OK = 3,
  GM_ITEM_SPLIT_MAX = 4,
  GM_ITEM_SPLIT_CANCEL = 5,
};
// The item dialog's edit takes at most this many characters with the terminator.
constexpr uint32_t GM_ITEM_SPLIT_EDIT_LIMIT = 7;

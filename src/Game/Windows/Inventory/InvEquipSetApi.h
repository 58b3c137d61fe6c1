#pragma once
// The equipment-set options: one check box for each of the weapon sets F1 to
// F4, each showing and storing boolean preference 12 + its number (13-16),
// which the weapon bar reads (the windows seam's InvEquipSetProc).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvEquipSetProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Children: the explanation, then the check boxes of sets 1-4.
constexpr int32_t INV_EQUIP_SET_CHILD_TEXT = 0, INV_EQUIP_SET_CHILD_FIRST_CHECK = 1;
constexpr uint32_t INV_EQUIP_SET_COUNT = 4;
// The preference of set i (1-4) is this plus i.
constexpr uint32_t INV_EQUIP_SET_PREF_BASE = 12;
constexpr uint32_t INV_EQUIP_SET_TEXT_TITLE = 1161, INV_EQUIP_SET_TEXT = 1162, INV_EQUIP_SET_TEXT_CHECK = 1163;

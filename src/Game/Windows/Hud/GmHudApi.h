#pragma once
// The HUD bars: the skill bar (the player's bar on the HUD, a hero's in the
// deck builder and the commanders) and the weapon bar. The game view reaches
// the bars through the windows seam (GmSkBarProc, GmWeaponBarProc); the
// slot procedures are the bars' own.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmSkBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmWeaponBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmWeaponSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

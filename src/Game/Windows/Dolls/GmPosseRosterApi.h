#pragma once
// The posse roster: a row of agent-doll portraits of the player's character
// and the followers it owns, padded with empty frames to eight. Every roster
// shares one selection: a choice in one is the choice in all, and it lasts
// while any roster lives. A window that acts on one of the player's
// characters creates a frame with GmPosseRosterProc and hears notification
// GM_POSSE_NOTIFY_SELECTED when the choice moves.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmPosseRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

enum : uint32_t {
  GM_POSSE_MSG_SELECTED = 70,  // p1: uint32_t* that receives the selected agent
  GM_POSSE_MSG_SELECT = 71,    // p1: the agent to select
};
// To the parent when the selection moves from one agent to another; p1: the new one.
constexpr uint32_t GM_POSSE_NOTIFY_SELECTED = 6;
// A portrait's child id is its agent plus this; ids 0-7 are the empty frames.
constexpr uint32_t GM_POSSE_PORTRAIT_BASE = 0x1000000;

// The shared selected agent (0 while no roster lives).
uint32_t GmPosseRosterShared();
// Test seam: forgets the shared selection and the count of live rosters.
void GmPosseRosterTestReset();

#pragma once
// The second step of a portal sign-in: the player types the code the portal
// sent (at most 8 characters), chooses whether this computer is remembered,
// and submits both to the portal library. Creation datum: the portal's
// request kind (kind 4 explains another way of getting the code). The dialog
// notifies its parent ACT_SECONDARY_AUTH_CLOSE when it is to close: cancelled,
// or the login result arrived (connection event 14).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t ACT_SECONDARY_AUTH_CLOSE = 6;
constexpr uint32_t ACT_SECONDARY_AUTH_CODE_CHARS = 8;

uint32_t ActDlgSecondaryAuthProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

#pragma once
// The character-select screen: child 1 of the pre-game frame.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t UiChSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

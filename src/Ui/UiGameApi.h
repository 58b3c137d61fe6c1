#pragma once
// The Game frame: the child of the root frame that holds every screen.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t UiGameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

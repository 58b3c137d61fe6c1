#pragma once
// The pre-game frame: the login frame, the character-select screen and the
// play-type choice under the Game frame.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t UiPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

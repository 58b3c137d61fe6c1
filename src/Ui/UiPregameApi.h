#pragma once
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t UiPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

#pragma once
// The network wait dialog: a message dialog a screen creates as its child
// while a request to the servers runs. It stays hidden for its first 3
// seconds (at once with platform parameter 7), then shows with the keyboard
// focus; its one button notifies the parent DLG_MSG_RESULT_BUTTON2 (7). The
// dialog stays after that: its creator destroys it when the request ends or
// when it cancels the request.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t DlgNetCancelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

#pragma once
// The small frames the character-select screen opens for one character: the
// info panel beside the character cards, the rename dialogs and the delete
// confirmation.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- Delete confirmation -------------------------------------------------------------
// The player types the character's name before the delete button works.
// Creation datum: a pointer to a pointer to the name (null is a program
// error); the dialog keeps its own copy. Notifies the parent
// UI_CH_NOTIFY_CONFIRMED with the name (valid during the call only) or
// UI_CH_NOTIFY_CANCELLED, then destroys itself.
uint32_t UiChDeleteProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t UI_CH_NOTIFY_CONFIRMED = 6;
constexpr uint32_t UI_CH_NOTIFY_CANCELLED = 7;

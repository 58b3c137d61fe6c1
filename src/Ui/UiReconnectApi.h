#pragma once
// The reconnect dialog: asks whether to rejoin a lost map. Its yes button
// notifies the parent 6, its no button 7; the parent destroys the dialog.
// With the countdown the yes button is held back for 3 seconds, the time
// left shown beside it, so that no stray click reconnects.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The creation datum (required).
struct UiReconnectCreateRec {
  uint32_t countdown;    // 1 holds the yes button back
  const wchar* message;  // encoded
};

constexpr int32_t UI_RECONNECT_ICON = 0, UI_RECONNECT_MESSAGE = 1, UI_RECONNECT_TIMER = 2, UI_RECONNECT_YES = 3,
                  UI_RECONNECT_NO = 4;
constexpr uint32_t UI_RECONNECT_CLASS_FLAG = 0x10;

uint32_t UiReconnectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- countdowns: float seconds counting up towards 0 ------------------------------------
void UiTimerSet(float* countdown, int32_t seconds);
// Adds the seconds; true when the whole seconds changed.
bool UiTimerAdd(float* countdown, float seconds);
// Whole seconds, rounded towards minus infinity.
int32_t UiTimerSeconds(float countdown);
// Text 1130 with the minutes and seconds of the absolute value, two digits each.
const wchar* UiTimerFormat(int32_t seconds);

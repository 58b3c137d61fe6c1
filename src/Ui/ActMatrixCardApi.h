#pragma once
// The security matrix card's keypad: ten digit buttons that change places at
// every layout pass, so the places clicked do not give the digits away, and a
// clear button that stays put. Notifications to the parent:
// ACT_MATRIX_KEYPAD_DIGIT with the digit, ACT_MATRIX_KEYPAD_CLEAR with 10.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t ACT_MATRIX_KEYPAD_DIGIT = 6, ACT_MATRIX_KEYPAD_CLEAR = 7;
constexpr int32_t ACT_MATRIX_KEYPAD_CLEAR_CHILD = 10;
constexpr float ACT_MATRIX_KEYPAD_KEY = 32.0f;  // a key's side

uint32_t ActMatrixCardKeypadProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The slot of every digit for one layout pass: a uniform permutation of 0..9
// drawn from the current context's generator.
void ActMatrixCardKeypadShuffle(uint32_t slots[10]);

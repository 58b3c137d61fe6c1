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

// The card grid: 100 cells in rows and columns 0..9 (child id row x 10 +
// column), row 0 the column labels "A" to "I", column 0 the row labels "1" to
// "9", the three requested cells of its creation datum (three card cell
// numbers 0..80, or null for none) marked "1", "2" and "3".
uint32_t ActMatrixCardGridProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A cell: messages ACT_MATRIX_CELL_LABEL and ACT_MATRIX_CELL_REQUESTED with
// the character to show (a wchar in parameter 1).
constexpr uint32_t ACT_MATRIX_CELL_LABEL = 70, ACT_MATRIX_CELL_REQUESTED = 71;
uint32_t ActMatrixCardCellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The tints over a label and over a requested cell (ARGB).
constexpr uint32_t ACT_MATRIX_CELL_LABEL_TINT = 0x7F0000FFu, ACT_MATRIX_CELL_REQUESTED_TINT = 0x7F00FF00u;

// The dialog. Creation datum: the three cell numbers (const uint32_t[3]).
// Notifications to the parent: ACT_MATRIX_CANCEL, and ACT_MATRIX_ANSWER with
// the typed answer (a UTF-16 string, valid for the call). A cell beyond the
// card is logged and answered with ACT_MATRIX_CANCEL at once.
constexpr uint32_t ACT_MATRIX_CANCEL = 6, ACT_MATRIX_ANSWER = 7;
constexpr uint32_t ACT_MATRIX_CELLS = 81;  // cell numbers on the 9 x 9 card
constexpr uint32_t ACT_MATRIX_ANSWER_CHARS = 32, ACT_MATRIX_KEYPAD_CHARS = 31;
uint32_t ActMatrixCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

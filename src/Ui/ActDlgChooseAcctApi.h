#pragma once
// The game-account choice of the sign-in: a portal account that owns several
// game accounts lists their names, sorted, and the player picks one.
// Notifications to the parent: ACT_CHOOSE_ACCT_CHOSEN with the chosen name
// (a UTF-16 string, valid for the call) and ACT_CHOOSE_ACCT_CANCELLED.
//
// Its rows' layout and preferred size are shared with the other selectable
// rows of the interface (the tournament rows): a highlight (child 0) and a
// text (child 1), with an optional child 2 against the right edge.
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>

constexpr uint32_t ACT_CHOOSE_ACCT_CHOSEN = 6, ACT_CHOOSE_ACCT_CANCELLED = 7;
// The row's notifications to the list: a click, a double click.
constexpr uint32_t ACT_CHOOSE_ACCT_ROW_CLICK = 7, ACT_CHOOSE_ACCT_ROW_DOUBLE = 8;

uint32_t ActDlgChooseAcctProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The row class; its creation datum is the name (a null-terminated UTF-16 string).
uint32_t ActDlgChooseAcctRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Places children 0, 1 and (when it exists) 2 of `row` in `rect`.
void ActChooseAcctRowPlace(FrId row, FrRect rect);
// The row's wish for the room offered: that width, 32 high.
void ActChooseAcctRowWish(const FrPreferredSizeRec* rec);
// The order of the names: negative when a comes first, positive when b does,
// 0 when they are equal over the shorter length.
int ActChooseAcctCompare(const std::u16string& a, const std::u16string& b);
// The names the other screens know them by.
inline void ActDlgChooseAcctRowLayout(FrId row, FrRect rect) { ActChooseAcctRowPlace(row, rect); }
inline void ActDlgChooseAcctRowSize(const FrPreferredSizeRec* rec) { ActChooseAcctRowWish(rec); }

#pragma once
// The agreement dialog of the sign-in sequence (row 0 of the login frame's
// dialog table): the agreement of the account's territory in the player's
// language, one line item per laid-out line in a scrolling list.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Creation datum: the territory's ConstEulaRec (a territory above 6 is fatal).
// Notifications to the login frame: accepted (p1: the version), declined.
constexpr uint32_t ACT_EULA_ACCEPTED = 6, ACT_EULA_DECLINED = 7;
constexpr int32_t ACT_EULA_TITLE = 0, ACT_EULA_VIEW = 1, ACT_EULA_ACCEPT = 2, ACT_EULA_DECLINE = 3;
// Texts are laid out this much narrower than the dialog, and no taller than the limit.
constexpr float ACT_EULA_MARGIN = 20, ACT_EULA_HEIGHT_LIMIT = 100000;
uint32_t ActDlgEulaProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A line item: its creation datum is the FrTextLine to copy (a null text is
// fatal); it paints the line, asks for its width by its height plus 2 and,
// as a text control does (CtlTextGetDisplayText), gives its characters.
uint32_t ActDlgEulaLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

#pragma once
// Signing in again during play: the prompt (a text and a button that opens
// the error screen's account container) and the dialog inside that container,
// which runs the portal login for the signed-in account.
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// The prompt. Children: the button, the text, the container while it is open.
constexpr int32_t UI_REAUTH_BUTTON = 0, UI_REAUTH_TEXT = 1, UI_REAUTH_CONTAINER = 2;
uint32_t UiReauthProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The dialog: notifies its parent 6 once signed in again, 7 when cancelled.
constexpr uint32_t ACT_DLG_AUTH_SIGNED_IN = 6, ACT_DLG_AUTH_CANCEL = 7;
constexpr uint32_t ACT_DLG_AUTH_STYLE = 0x30;  // added by its class
// The login control's style: the account field fixed, no remember toggle;
// the third field fixed too while a character is in play.
constexpr uint32_t ACT_DLG_AUTH_LOGIN_PLAYING = 0x7000, ACT_DLG_AUTH_LOGIN_IDLE = 0x5000;
uint32_t ActDlgAuthProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

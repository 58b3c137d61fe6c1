#pragma once
// The e-mail validation dialog and the change-of-e-mail dialog of the sign-in
// sequence (rows 4 and 3 of the login frame's dialog table).
#include "Engine/Frame/FrApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <cstdint>

// The validation dialog's creation datum: the login result and the account's
// validation status (2 or 3; any other is fatal). Read during the creation.
struct ActValidationStart {
  const GcLoginRecord* result;
  uint32_t validation;
};
// Notifications to the login frame: change the address, cancel (log out),
// continue, the validation mail was sent.
constexpr uint32_t ACT_VALIDATION_CHANGE = 6, ACT_VALIDATION_CANCEL = 7, ACT_VALIDATION_CONTINUE = 8,
                   ACT_VALIDATION_SENT = 9;
// The three link texts' colours (marked-up text messages 77, 74, 76), ARGB
// words: the links are the login dialog's cream, not a blue.
constexpr uint32_t ACT_VALIDATION_SPAN_COLOUR = 0xFFF0F0F0u, ACT_VALIDATION_LINK_COLOUR = 0xFFFFEAB8u,
                   ACT_VALIDATION_HOVER_COLOUR = 0xFFFFF5DFu;
uint32_t ActDlgValidationErrorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Notifications to the login frame: the address changed (p1: the
// GcAccountNameRecord of the answer, valid during the call), cancelled.
constexpr uint32_t ACT_CHANGE_EMAIL_DONE = 6, ACT_CHANGE_EMAIL_CANCEL = 7;
constexpr uint32_t ACT_CHANGE_EMAIL_ADDRESS_CHARS = 64, ACT_CHANGE_EMAIL_FIELD_CHARS = 101;
uint32_t ActCtlChangeEmailProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

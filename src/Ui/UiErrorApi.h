#pragma once
// Error texts: a failed server request (the connection layer's event kind and
// its record) turned into a message in the player's language, optionally
// followed by the server's address and the result code.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Exe/ExeAddrApi.h"

#include <cstdint>

// The request an error answers: the server it went to and, for some kinds,
// the name it carried (null when none).
struct UiErrorRequest {
  SockAddr address;
  const wchar* name;
};

// The fields of a failed request's record that its message reads; the caller
// fills them from the connection layer's record of that event kind.
struct UiErrorRecord {
  uint32_t code;
  uint32_t subCode;        // the portal's code for codes 175 and 179
  const wchar* literal;    // a server's text (null when none)
  SockAddr address;        // kinds 22 and 30; all zero: none
  uint32_t fourth;         // kind 29: the record's fourth word
  const UiErrorRequest* request;  // null when none
  // Sign-in failures (kind 14).
  int32_t territory;
  uint16_t diag[4];        // shown only when the first is non-zero
  uint32_t suspendMinutes;
  uint32_t suspendReason;
};

// A non-zero address record.
bool UiErrorHasAddress(const SockAddr* address);
// The message of event `kind`; *code receives the code to report (fatal when null).
const wchar* UiErrorBuildText(uint32_t kind, const UiErrorRecord* record, uint32_t* code);
// The text with the address and, for code 7, the game server's address.
const wchar* UiErrorAddAddress(uint32_t code, const SockAddr* address, const wchar* text);
// The text of a code alone (1272 for codes without one); clears *addressShown when given.
const wchar* UiErrorBaseText(uint32_t code, uint32_t* addressShown);
const wchar* UiErrorTextKind14(const UiErrorRecord* record, uint32_t* addressShown);
const wchar* UiErrorSuspensionText(uint32_t minutes, uint32_t reason);
const wchar* UiErrorAppendDiag(const UiErrorRecord* record, const wchar* text);
const wchar* UiErrorTerritoryText(int32_t territory, const SockAddr* address, uint32_t* addressShown);
// Store and portal failures (kinds 55, 59, 60): a mapped portal sub-code
// reports sub-code + code x 10000.
const wchar* UiErrorTextForCode(const UiErrorRecord* record, uint32_t* code);
// The portal's text of a sub-code, 0 when unmapped.
uint32_t UiErrorPortalText(uint32_t subCode);
const wchar* UiErrorTextForShowCode(uint32_t code, const wchar* name);
// The text followed by the code as three digits at least.
const wchar* UiErrorAppendCode(uint32_t code, const wchar* text);

// ---- dialogs -------------------------------------------------------------------------
// Each is created as the parent's child `childId`; its buttons notify the
// parent (6 for the message box's button and the question's second; 7 for
// the question's first) and it then destroys itself.
constexpr uint32_t UI_ERROR_STYLE_DIALOG = 0xA0;
constexpr uint32_t UI_ERROR_STYLE_NO_ICON = 0x1000;  // message box: no icon
constexpr uint32_t UI_ERROR_STYLE_WIDE = 0x2000;     // message box: the wide dialog
constexpr uint32_t UI_ERROR_STYLE_ACCOUNT = 128;
constexpr uint32_t UI_ERROR_CODE_ASK = 104;          // asks a question: two buttons
constexpr uint32_t UI_ERROR_CODE_REAUTH = 14;        // signs in again
constexpr uint32_t UI_ERROR_CODE_WIDE = 227;

FrId UiErrorShowDialog(FrId parent, int32_t childId, uint32_t kind, const UiErrorRecord* record);
FrId UiErrorShowForCode(FrId parent, int32_t childId, uint32_t code, const wchar* name);
FrId UiErrorShowCode(FrId parent, int32_t childId, uint32_t code);
FrId UiMessageBoxCreate(FrId parent, int32_t childId, const wchar* text, uint32_t noIcon, uint32_t wide);
FrProc UiErrorDlgProcFor(uint32_t code);
FrId UiErrorCreateDialog(FrId parent, int32_t childId, const wchar* text, uint32_t code);

// The message box (the text is its user data); the question of code 104; the
// re-authentication wrapper.
uint32_t UiMsgBoxProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiErrorAskDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiErrorAccountDlgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

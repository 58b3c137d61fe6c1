#pragma once
// The sign-in screen: the login frame (child 0 of the pre-game frame) with
// the sequence of dialogs a sign-in may need, the login dialog with its
// login control, and the credential page inside that control.
//
// The credential page holds the account name (with the sign-in domain's
// suffix shown after it), the password, the remember toggle and a third
// field; the login control relays the page's control messages
// (ACT_LOGIN_MSG_*); the login dialog checks the name, starts the portal
// login and reports the result; the login frame runs the steps after it
// (validation, agreement, matrix card) and tells its parent when the
// player is signed in.
//
// Secrets: the password travels from the page's edit through an
// ActLoginCredentials record to the connection layer; every buffer on the
// way is wiped after the call.
#include "Base/rtl/BaseTypesApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrApi.h"
#include "Net/Connection/GcAccountApi.h"

#include <cstdint>

// ---- Credentials ------------------------------------------------------------------------
constexpr uint32_t ACT_LOGIN_ACCOUNT_CHARS = 64;    // terminator included
constexpr uint32_t ACT_LOGIN_PASSWORD_FIELD = 202;  // the record's password field
constexpr uint32_t ACT_LOGIN_PASSWORD_CHARS = 101;  // at most filled, terminator included
constexpr uint32_t ACT_LOGIN_PASSWORD_EDIT = 404;   // the password edit's maximum length
constexpr uint32_t ACT_LOGIN_THIRD_CHARS = 20;      // terminator included

// Message ACT_LOGIN_MSG_FILL's record.
struct ActLoginCredentials {
  wchar account[ACT_LOGIN_ACCOUNT_CHARS];  // the domain suffix appended
  wchar password[ACT_LOGIN_PASSWORD_FIELD];
  wchar third[ACT_LOGIN_THIRD_CHARS];
};

// The page's creation datum: the initial account name and third field (null
// or empty: none). Read during the creation.
struct ActLoginInitial {
  const wchar* account;
  const wchar* third;
};

// Control messages of the login control and its page.
enum : uint32_t {
  ACT_LOGIN_MSG_FILL = 1070,            // p1: ActLoginCredentials*
  ACT_LOGIN_MSG_CLEAR_ALL = 1071,       // account and password; focus the account
  ACT_LOGIN_MSG_CLEAR_PASSWORD = 1072,
  ACT_LOGIN_MSG_COMPLETE = 1073,        // p1: uint32_t*, 1 when account and password hold text
  ACT_LOGIN_MSG_FOCUS_ACCOUNT = 1074,
  ACT_LOGIN_MSG_FOCUS_FIRST = 1075,     // the password when the account holds text or is disabled
  ACT_LOGIN_MSG_DOMAIN = 1076,          // p1: the domain mode 0..2
};

// Style bits of the page (the login control passes its own bits 0x17000 on).
constexpr uint32_t ACT_LOGIN_STYLE_NO_ACCOUNT = 0x1000;  // the account field is disabled
constexpr uint32_t ACT_LOGIN_STYLE_NO_THIRD = 0x2000;    // the third field is disabled
constexpr uint32_t ACT_LOGIN_STYLE_NO_REMEMBER = 0x4000; // no remember toggle

// Preferences: the remember toggle; the remembered account and third field.
constexpr uint32_t ACT_LOGIN_PREF_REMEMBER = 45;
constexpr uint32_t ACT_LOGIN_PREF_ACCOUNT = 0, ACT_LOGIN_PREF_THIRD = 2;
// The hide-interface toggle's preference.
constexpr uint32_t ACT_LOGIN_PREF_HIDE_UI = 20;

// ---- Sign-in domains --------------------------------------------------------------------
// The suffix of an index (1, 3, 4, 5 or 6; null for any other). Each begins with '@'.
const wchar* ActLoginSuffix(uint32_t index);
// The suffix index for a domain mode (0..2), the text language and the
// region reported by the authentication connection (regionKnown false: not
// ready); 0 for none.
uint32_t ActLoginSuffixIndex(uint32_t mode, uint32_t language, bool regionKnown, int32_t region);
// The domain code the login dialog selects (7, 5 or 6) and its row's mode.
uint32_t ActLoginDomainCode(uint32_t language, bool regionKnown, int32_t region);
uint32_t ActLoginDomainMode(uint32_t code);  // 7 -> 0, 5 -> 1, 6 -> 2; others 0

// ---- What the screens ask of the rest of the program ------------------------------------
// The calls the sign-in screens make into the connection layer and the
// platform, as one table so a test can watch them. Each entry is set.
struct ActLoginHooks {
  int32_t (*authRegion)(int32_t* region);  // non-zero while the connection is not ready
  int32_t (*territory)();                  // the account's territory, -1 unknown
  uint32_t (*textLanguage)();
  int (*systemLanguage)();
  int (*countryClass)();                   // -1 other
  int32_t (*installedTerritory)();         // the registry's "Territory"
  void (*loginPortal)(const wchar* account, const wchar* password, const wchar* character, const wchar* third);
  void (*setPasswordLength)(uint32_t length);
  void (*logout)();
  void (*cancelCommands)(uint32_t kind);
  int32_t (*acceptEula)(uint32_t version);
  void (*sendMatrixAnswer)(const wchar* answer);
  void (*chooseGameAccount)(const wchar* name);
  void (*stopSounds)(uint32_t fadeMs);
  void (*runNetDiag)(const wchar* logPath);
  void (*resendValidation)();
  void (*changeEmail)(const wchar* newAddress, const wchar* password);
  void (*accountName)(wchar* buffer, uint32_t size);  // the connection layer's stored name
  const wchar* (*playingCharacter)();                 // the character in play; null or empty: none
};
// The program's table.
const ActLoginHooks& ActLoginDefaultHooks();
// The table in use; null restores the program's.
const ActLoginHooks& ActLoginGetHooks();
void ActLoginSetHooks(const ActLoginHooks* hooks);

// ---- The credential page ----------------------------------------------------------------
// Notification 6 to the parent: 1 when account and password hold text, else 0.
uint32_t ActCtlLoginLegacyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The account edit (base the UI's edit): its creation datum is unused; message
// 83 sets the domain mode (0..2, larger is fatal) and refreshes the suffix;
// 82 (p1 count, p2 buffer) copies the text with the suffix shown.
constexpr uint32_t ACT_LOGIN_EDIT_MSG_TEXT = 82, ACT_LOGIN_EDIT_MSG_MODE = 83;
uint32_t ActCtlLoginAccountEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The suffix label's colour: white at alpha 96.
constexpr uint32_t ACT_LOGIN_SUFFIX_COLOUR = 0x60FFFFFFu;

// ---- The login control ------------------------------------------------------------------
// Creation datum: an ActLoginInitial*. Notifies 6 with the completeness.
uint32_t ActCtlLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The login dialog -------------------------------------------------------------------
// Own messages: 70 submit with the password (p1, a string) and the control's
// account and third field; 71, 72, 73 the control's 1071, 1072, 1070; 74 the
// running login was cancelled by a later step (a portal login that was
// cancelled never answers): the dialog stops waiting, ignores a late answer
// and takes input again.
constexpr uint32_t ACT_DLG_LOGIN_MSG_SUBMIT = 70, ACT_DLG_LOGIN_MSG_CLEAR_ALL = 71,
                   ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72, ACT_DLG_LOGIN_MSG_FILL = 73,
                   ACT_DLG_LOGIN_MSG_ABANDON = 74;
// Notifications to the login frame: signed in (p1: ActLoginResult*, valid
// during the call), create an account, several game accounts, secondary
// authentication (p1: the portal's kind).
constexpr uint32_t ACT_DLG_LOGIN_SIGNED_IN = 6, ACT_DLG_LOGIN_CREATE = 7, ACT_DLG_LOGIN_FORGOT = 8,
                   ACT_DLG_LOGIN_CHOOSE = 9, ACT_DLG_LOGIN_SECONDARY = 10;
struct ActLoginResult {
  const GcLoginRecord* record;
  uint32_t validation;
};
// The three text buttons' colours, by address through their messages 75 and 77.
constexpr uint32_t ACT_DLG_LOGIN_LINK_COLOUR = 0xFFFFEAB8u, ACT_DLG_LOGIN_LINK_HOVER = 0xFFFFF5DFu;
uint32_t ActDlgLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- The login frame --------------------------------------------------------------------
// Notifications to the pre-game frame: signed in (p1: the address of a
// pointer to the stored login record, valid during the call), create an
// account (p1: the region value), the forgotten-password page.
constexpr uint32_t ACT_FR_LOGIN_SIGNED_IN = 6, ACT_FR_LOGIN_CREATE = 7, ACT_FR_LOGIN_FORGOT = 8;
constexpr uint32_t ACT_FR_LOGIN_ROWS = 7;
constexpr int32_t ACT_FR_LOGIN_FIRST_ROW_CHILD = 10;
uint32_t ActFrLoginProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Opens row 0..6 of the dialog table as child 10 + row; a row that is
// already open is destroyed first (logged). A row of 7 or more is fatal.
FrId ActFrLoginOpenDialog(FrId frame, uint32_t row, uint32_t style, uintptr_t data);
// Shows, enables and focuses the login dialog, and shows the news view.
void ActFrLoginShowLogin(FrId frame);
// Submits the login dialog with this password (the automatic sign-in).
void ActFrLoginAutoSubmit(FrId frame, const wchar* password);

// The login record's fields the sequence reads.
inline uint32_t ActLoginAcceptedEula(const GcLoginRecord& rec) { return rec.replyValue; }
inline bool ActLoginMatrixRequired(const GcLoginRecord& rec) { return rec.marker != 0; }
void ActLoginMatrixCells(const GcLoginRecord& rec, uint32_t out[3]);
// The error dialog's record of a failed login.
struct UiErrorRecord;
UiErrorRecord ActLoginErrorRecord(const GcLoginRecord& rec);
